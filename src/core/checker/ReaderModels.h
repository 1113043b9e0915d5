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

// "NONE", "KBTYPE", "PCSC", "MS7120", "CR-100", "JST1320", in the dialog's order.
const QList<ReaderModelInfo> &ReaderModelList();

// The description of a model code (exact, case-sensitive); empty for a code typed by hand.
QString ReaderModelDescription(const QString &code);

// No reader model is set ("NONE", also what a missing key reads as): no card reaches the station
// but through the keypad. (Any other text opens the configured port.)
bool IsReaderModelMissing(const QString &model);

// Shown in the station's status bar and card area while no model is set.
inline const QString NoReaderNotice = QStringLiteral("카드 리더가 설정되지 않았습니다 · 우클릭 → 설정");

// What the station says while its PC/SC reader cannot read: in the status bar and the card area,
// as for a reader not set.
inline const QString PcscNoServiceNotice =
    QStringLiteral("PC/SC 서비스(pcscd)에 연결할 수 없습니다 · pcscd 패키지와 서비스를 확인하세요");
inline const QString PcscNoReaderNotice = QStringLiteral("PC/SC 카드 리더가 연결되어 있지 않습니다 · USB 연결을 확인하세요");
// A reader is connected, but none whose name starts with [READER] PCSCREADER.
QString PcscReaderNotFoundNotice(const QString &prefix);
// [READER] UIDFORMAT holds a text that names no format: no card is read rather than misread.
QString UidFormatUnknownNotice(const QString &stored);

// The part of a PC/SC reader's name that stays when it moves to another USB port: the name
// without the reader and slot numbers pcsc-lite adds at its end ("ACS ACR122U PICC Interface 00 00"
// gives "ACS ACR122U PICC Interface").
QString PcscReaderPrefix(const QString &readerName);
