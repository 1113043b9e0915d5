#pragma once

#include <QList>
#include <QString>

// The card reader models a station knows, with what each one is, in Korean, for the settings
// dialog's list; and what the station says while no model is set.

struct ReaderModelInfo
{
    QString code;        // as stored in [READER] MODEL
    QString description; // Korean
};

// "NONE", "KBTYPE", "MS7120", "CR-100", "JST1320", in the dialog's order.
const QList<ReaderModelInfo> &ReaderModelList();

// The description of a model code (exact, case-sensitive); empty for a code typed by hand.
QString ReaderModelDescription(const QString &code);

// No reader model is set ("NONE", also what a missing key reads as): no card reaches the station
// but through the keypad. (Any other text opens the configured port.)
bool IsReaderModelMissing(const QString &model);

// Shown in the station's status bar and card area while no model is set.
inline const QString NoReaderNotice = QStringLiteral("카드 리더가 설정되지 않았습니다 · 우클릭 → 설정");
