#pragma once

#include "CardFraming.h"
#include "CardUid.h"
#include "CheckerSettings.h"

#include <QObject>
#include <QString>

class PcscCardWatch;
class QPlainTextEdit;
class QSerialPort;

// The contactless card reader on a serial port, or one of the smart-card stack (model "PCSC").
// Reads its settings from [READER] of the settings file, opens the port (serial models only) and
// cuts what arrives into card numbers, or watches the PC/SC reader and turns each card's UID into
// its card number ([READER] UIDFORMAT; with the valid-digits option cut and padded as a typed
// number is); emits one OnReadDataEvent per card, on the thread of the user interface.
class TCardScanner : public QObject
{
    Q_OBJECT

public:
    TCardScanner(const QString &confFileName, QPlainTextEdit *log, QObject *parent = nullptr);
    ~TCardScanner() override;

    // Opens the configured port; an open failure is reported through portOpenFailed.
    void open();

    // Reads whatever the port holds now (or the UIDs the PC/SC watch has read) and delivers the
    // complete card numbers in it. Called after a box closes, so nothing read is left unhandled.
    void drain();
    // When the station ends: stops reading (the PC/SC watch's wait is cancelled) and delivers
    // everything read until then.
    void close();


    bool PortReady() const { return m_portReady; }
    int TrimLeftStr() const { return m_settings.left; }
    int CardNoLength() const { return m_settings.length; }
    bool DataCheck() const { return m_settings.dataCheck; }
    QString Model() const { return m_settings.model; }
    QString portName() const { return m_settings.comPort; }
    // The [READER] settings as read at start-up (the station's database deadline among them).
    const ReaderSettings &settings() const { return m_settings; }
    // Why the PC/SC reader reads no card now, in Korean (no pcscd, no reader, an unknown
    // UIDFORMAT); empty while it reads, and for the other models.
    QString notice() const { return m_notice; }

signals:
    void OnReadDataEvent(QObject *sender, const QString &cardNo);
    void portOpenFailed(const QString &caption, const QString &message);
    // The port went away while running (unplugged reader); reported once.
    void portLost(const QString &message);
    // notice() changed.
    void noticeChanged();

private:
    void HandleRxChar();
    void ProcessChunk(const QByteArray &chunk);
    void handleError();
    bool diagnosticsVisible() const;
    void openPcsc();
    void showPcscState();
    void deliverUids();
    void setNotice(const QString &notice);

    QPlainTextEdit *m_log;
    QSerialPort *m_port = nullptr;
    PcscCardWatch *m_pcsc = nullptr;
    UidFormat m_uidFormat = UidFormat::Hex;
    QString m_notice;
    CardFraming m_framing;
    ReaderSettings m_settings;
    bool m_portReady = false;
    bool m_lostReported = false;
};
