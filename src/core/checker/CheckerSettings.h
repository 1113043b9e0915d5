#pragma once

#include <QString>
#include <QtGlobal>

// The checker station's reader and display settings: sections [READER], [SOUND], [COLOR]
// and [MARGINES] of zelvobrivo.conf. The running station and the settings dialog fall back
// to different defaults for some keys; both sets are kept as they are.

// Reader models that open no serial port (exact, case-sensitive names).
inline const QString ReaderModelNone = QStringLiteral("NONE");
inline const QString ReaderModelKeyboard = QStringLiteral("KBTYPE");
// A contactless USB reader served by the smart-card stack (pcscd): the station asks it for the UID.
inline const QString ReaderModelPcsc = QStringLiteral("PCSC");
// Port name that means "no port".
inline const QString ReaderPortNone = QStringLiteral("NONE");

// "MS7120", "CR-100" or "JST1320": serial readers run at 9600 baud, 8N1.
bool isSerialModel(const QString &model);
// Every model other than "NONE", "KBTYPE" and "PCSC" opens the port; an unknown one keeps the
// port's default framing.
bool readerOpensPort(const QString &model);
// "KBTYPE": the reader types the card number and Enter into the card-number box.
bool isKeyboardModel(const QString &model);
// "PCSC": a reader of the smart-card stack, watched through pcscd.
bool isPcscModel(const QString &model);

// The ranges of the settings dialog's boxes. A number read from the file is clamped to them
// (to the nearest limit), so a hand-edited file can never take the station outside them.
inline constexpr int ReaderLeftMin = 1;
inline constexpr int ReaderLeftMax = 20;
inline constexpr int ReaderLengthMin = 4;
inline constexpr int ReaderLengthMax = 20;
inline constexpr int ShowMillisecondsMin = 1000;
inline constexpr int ShowMillisecondsMax = 10000;
inline constexpr int TopMarginMin = 0;
// READER TIMEOUT, the station's deadline for one database call, in milliseconds.
inline constexpr int CheckTimeoutDefault = 5000;
inline constexpr int CheckTimeoutMin = 1000;
inline constexpr int CheckTimeoutMax = 30000;
// READER OFFLINEREFRESH, minutes between two refreshes of the station's local copy.
inline constexpr int OfflineRefreshDefault = 5;
inline constexpr int OfflineRefreshMin = 1;
inline constexpr int OfflineRefreshMax = 60;
// READER OFFLINEMAXAGE, days a local copy may be old for the station to start from it.
inline constexpr int OfflineMaxAgeDefault = 3;
inline constexpr int OfflineMaxAgeMin = 0;
inline constexpr int OfflineMaxAgeMax = 14;

// The readers below give the defaults for a file that exists but is not read (over 1 MiB,
// no permission) and then set *error to a text naming the file; otherwise *error is cleared.

struct ReaderSettings
{
    QString model = ReaderModelNone; // READER MODEL
    QString comPort = ReaderPortNone; // READER COMPORT
    int left = 1; // READER LEFT: first position (1-based) of the valid digits, 1..20
    int length = 8; // READER LENGTH: number of valid digits, 4..20
    bool dataCheck = false; // READER DATACHECK: the valid-digits option
    // READER PCSCREADER: the PC/SC reader whose name starts with this text; empty: the first one.
    QString pcscReader;
    // READER UIDFORMAT: how a PC/SC card's UID becomes the card number (CardUid.h), as stored.
    QString uidFormat = QStringLiteral("HEX");
    // READER TIMEOUT: how long the station waits for the database, 1000..30000 ms. Not shown
    // by the dialog, and not written by it.
    int checkTimeoutMs = CheckTimeoutDefault;
    // READER OFFLINE: decide from the local copy while the server does not answer (default on).
    // OFFLINEREFRESH: minutes between refreshes of the copy, 1..60. OFFLINEMAXAGE: the oldest copy,
    // in days, the station starts from when the server is down at start, 0..14. Not shown by the
    // dialog, and not written by it.
    bool offline = true;
    int offlineRefreshMinutes = OfflineRefreshDefault;
    int offlineMaxAgeDays = OfflineMaxAgeDefault;

    // What the station runs with: NONE, NONE, 1, 8, off, 5000, on, 5, 3.
    static ReaderSettings readForStation(const QString &confFileName, QString *error = nullptr);
    // What the dialog shows: NONE, NONE, 1, 5, off.
    static ReaderSettings readForDialog(const QString &confFileName, QString *error = nullptr);
};

// How long a verdict stays on screen for a stored SOUND SEC: the value itself within
// 1000..10000 ms, otherwise 1500.
int verdictDisplayMilliseconds(int sec);

struct DisplaySettings
{
    bool soundPlay = false; // SOUND PLAY
    int showMilliseconds = 1500; // SOUND SEC
    quint32 rgb = 0x676767; // COLOR RGB, a Windows colour value ($00BBGGRR); 0 keeps the design colours
    int topMargin = 0; // MARGINES TOP, pixels, 0 or more

    // What the station runs with: PLAY off, SEC 1500 (also for a value outside 1000..10000),
    // RGB 6776679, TOP 0.
    static DisplaySettings readForStation(const QString &confFileName, QString *error = nullptr);
    // What the dialog shows: PLAY on, SEC 1500 (clamped to 1000..10000), RGB 6776679, TOP 150.
    static DisplaySettings readForDialog(const QString &confFileName, QString *error = nullptr);
};

// Writes the nine keys in one save, in this order: READER MODEL, COMPORT, LEFT, LENGTH,
// DATACHECK, SOUND PLAY, SEC, COLOR RGB, MARGINES TOP (booleans as 1 or 0); for the model
// "PCSC" also READER PCSCREADER and UIDFORMAT, after DATACHECK. Other sections and keys are kept. The file is left readable by its owner only (it also holds the database
// password). False with *error set when the file cannot be written (or was not read: it is
// then never written over); it is then left as it was.
bool writeCheckerSettings(const QString &confFileName, const ReaderSettings &reader,
                          const DisplaySettings &display, QString *error = nullptr);
