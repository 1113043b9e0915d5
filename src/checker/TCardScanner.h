#pragma once

#include "CardFraming.h"
#include "CheckerSettings.h"

#include <QObject>
#include <QString>

class QPlainTextEdit;
class QSerialPort;

// The contactless card reader on a serial port. Reads its settings from [READER] of the settings
// file, opens the port (serial models only), cuts what arrives into card numbers and emits one
// OnReadDataEvent per card, on the thread of the user interface.
class TCardScanner : public QObject
{
    Q_OBJECT

public:
    TCardScanner(const QString &confFileName, QPlainTextEdit *log, QObject *parent = nullptr);
    ~TCardScanner() override;

    // Opens the configured port; an open failure is reported through portOpenFailed.
    void open();

    // Reads whatever the port holds now and delivers the complete card numbers in it. Called after
    // a box closes and when the station ends, so nothing read is left unhandled.
    void drain();


    bool PortReady() const { return m_portReady; }
    int TrimLeftStr() const { return m_settings.left; }
    int CardNoLength() const { return m_settings.length; }
    bool DataCheck() const { return m_settings.dataCheck; }
    QString Model() const { return m_settings.model; }
    QString portName() const { return m_settings.comPort; }
    // The [READER] settings as read at start-up (the station's database deadline among them).
    const ReaderSettings &settings() const { return m_settings; }

signals:
    void OnReadDataEvent(QObject *sender, const QString &cardNo);
    void portOpenFailed(const QString &caption, const QString &message);
    // The port went away while running (unplugged reader); reported once.
    void portLost(const QString &message);

private:
    void HandleRxChar();
    void ProcessChunk(const QByteArray &chunk);
    void handleError();
    bool diagnosticsVisible() const;

    QPlainTextEdit *m_log;
    QSerialPort *m_port = nullptr;
    CardFraming m_framing;
    ReaderSettings m_settings;
    bool m_portReady = false;
    bool m_lostReported = false;
};
