#pragma once

#include <QString>
#include <QtGlobal>

// The checker station's reader and display settings: sections [READER], [SOUND], [COLOR]
// and [MARGINES] of zelvobrivo.conf. The running station and the settings dialog fall back
// to different defaults for some keys; both sets are kept as they are.

// Reader models that open no serial port (exact, case-sensitive names).
inline const QString ReaderModelNone = QStringLiteral("NONE");
inline const QString ReaderModelKeyboard = QStringLiteral("KBTYPE");
// Port name that means "no port".
inline const QString ReaderPortNone = QStringLiteral("NONE");

// "MS7120", "CR-100" or "JST1320": serial readers run at 9600 baud, 8N1.
bool isSerialModel(const QString &model);
// Every model other than "NONE" and "KBTYPE" opens the port; an unknown one keeps the
// port's default framing.
bool readerOpensPort(const QString &model);
// "KBTYPE": the reader types the card number and Enter into the card-number box.
bool isKeyboardModel(const QString &model);

struct ReaderSettings
{
    QString model = ReaderModelNone; // READER MODEL
    QString comPort = ReaderPortNone; // READER COMPORT
    int left = 1; // READER LEFT: first position (1-based) of the valid digits
    int length = 8; // READER LENGTH: number of valid digits
    bool dataCheck = false; // READER DATACHECK: the valid-digits option

    // What the station runs with: NONE, NONE, 1, 8, off; LEFT 0 when the file is missing.
    static ReaderSettings readForStation(const QString &confFileName);
    // What the dialog shows: NONE, NONE, 1, 5, off; values as stored (the boxes clamp them).
    static ReaderSettings readForDialog(const QString &confFileName);
};

// How long a verdict stays on screen for a stored SOUND SEC: the value itself within
// 1000..10000 ms, otherwise 1500.
int verdictDisplayMilliseconds(int sec);

struct DisplaySettings
{
    bool soundPlay = false; // SOUND PLAY
    int showMilliseconds = 1500; // SOUND SEC
    quint32 rgb = 0x676767; // COLOR RGB, a Windows colour value ($00BBGGRR); 0 keeps the design colours
    int topMargin = 0; // MARGINES TOP, pixels

    // What the station runs with: PLAY off, SEC 1500 (also for a value outside 1000..10000),
    // RGB 6776679, TOP 0.
    static DisplaySettings readForStation(const QString &confFileName);
    // What the dialog shows: PLAY on, SEC as stored (default 1500), RGB 6776679, TOP 150.
    static DisplaySettings readForDialog(const QString &confFileName);
};

// Writes the nine keys in one save, in this order: READER MODEL, COMPORT, LEFT, LENGTH,
// DATACHECK, SOUND PLAY, SEC, COLOR RGB, MARGINES TOP (booleans as 1 or 0). Other sections
// and keys are kept. False with *error set when the file cannot be written; it is then
// left as it was.
bool writeCheckerSettings(const QString &confFileName, const ReaderSettings &reader,
                          const DisplaySettings &display, QString *error = nullptr);
