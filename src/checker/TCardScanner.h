#pragma once

#include "CardFraming.h"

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
    int TrimLeftStr() const { return m_trimLeftStr; }
    int CardNoLength() const { return m_cardNoLength; }
    bool DataCheck() const { return m_dataCheck; }
    QString Model() const { return m_model; }
    QString portName() const { return m_portName; }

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
    QString m_model;
    QString m_portName;
    int m_trimLeftStr = 0;
    int m_cardNoLength = 8;
    bool m_dataCheck = false;
    bool m_portReady = false;
    bool m_lostReported = false;
};
