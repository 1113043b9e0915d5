/*
 * Lists the reader models a station knows, with Korean descriptions, looks descriptions up by
 * exact code, and builds the station's PC/SC notices and the stable prefix of a PC/SC reader name.
 */
#include "ReaderModels.h"

#include "CheckerSettings.h"

#include <QRegularExpression>

const QList<ReaderModelInfo> &ReaderModelList()
{
    // Built once on first use; its order is the order of the dialog's list.
    static const QList<ReaderModelInfo> models{
        {ReaderModelNone, QStringLiteral("리더 없음")},
        {ReaderModelKeyboard, QStringLiteral("키보드형")},
        {ReaderModelPcsc, QStringLiteral("PC/SC 비접촉 리더 (USB)")},
        {QStringLiteral("MS7120"), QStringLiteral("시리얼")},
        {QStringLiteral("CR-100"), QStringLiteral("시리얼")},
        {QStringLiteral("JST1320"), QStringLiteral("시리얼")},
    };
    return models;
}

QString ReaderModelDescription(const QString &code)
{
    for (const ReaderModelInfo &model : ReaderModelList())
        if (model.code == code)
            return model.description;
    return {};
}

bool IsReaderModelMissing(const QString &model)
{
    return model == ReaderModelNone;
}

QString PcscReaderNotFoundNotice(const QString &prefix)
{
    return QStringLiteral("PC/SC 카드 리더 \"%1\"을(를) 찾을 수 없습니다 · 우클릭 → 설정").arg(prefix);
}

QString UidFormatUnknownNotice(const QString &stored)
{
    return QStringLiteral("카드번호 형식(UIDFORMAT) \"%1\"을(를) 알 수 없습니다 · 우클릭 → 설정").arg(stored);
}

QString PcscReaderPrefix(const QString &readerName)
{
    // Only two space-separated hex pairs at the very end are removed: "ACS ACR122U PICC Interface
    // 00 00" loses " 00 00", while a name ending in a single pair is kept whole.
    static const QRegularExpression numbers(QStringLiteral("( [0-9A-Fa-f]{2}){2}$"));
    QString prefix = readerName;
    prefix.remove(numbers);
    return prefix.trimmed();
}
