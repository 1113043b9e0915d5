#include "ReaderModels.h"

#include "CheckerSettings.h"

const QList<ReaderModelInfo> &ReaderModelList()
{
    static const QList<ReaderModelInfo> models{
        {ReaderModelNone, QStringLiteral("리더 없음")},
        {ReaderModelKeyboard, QStringLiteral("키보드형")},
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
