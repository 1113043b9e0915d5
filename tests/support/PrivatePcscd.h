#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A pcscd of a test's own. Debian's pcscd has its socket and pid file compiled in (/run/pcscd), so it
// runs in a mount namespace of its own (unshare --mount) with a test folder bound over /run/pcscd
// (over /run where that folder does not exist, so nothing is made on the system), an empty folder
// over the USB drivers' folder (it never claims a reader of this computer) and a reader
// configuration of its own: one vpcd reader (vsmartcard-vpcd) whose slots listen on two free
// ports, or no reader at all. The system's /run/pcscd and any system pcscd are never used.
//
// Debian 12's pcscd (1.9.9, built for udev) keeps the readers of its configuration for its whole
// life: SIGUSR1 re-reads nothing there, and vpcd never reports its reader gone. A reader taken out
// and put back is therefore pcscd started again without it and then with it. Clients reach it through
// PCSCLITE_CSOCK_NAME = socketPath(), which a process must set before its first PC/SC call.
class PrivatePcscd
{
public:
    PrivatePcscd();
    ~PrivatePcscd();
    PrivatePcscd(const PrivatePcscd &) = delete;
    PrivatePcscd &operator=(const PrivatePcscd &) = delete;

    // Why no private pcscd can run here (a package missing, no mount namespace allowed); empty
    // when one can.
    static QString unavailableReason();

    // Returns once the daemon is ready, with the vpcd reader or without any; false with
    // errorString() otherwise. A later start (after stop) uses the same socket and ports.
    bool start(bool withReader = true);
    // SIGTERM, and waits for the end.
    void stop();
    bool isRunning() const { return m_daemon.state() != QProcess::NotRunning; }

    // Returns once the daemon has seen the card of the slot taken away (or never saw one). A card
    // put on the reader before that could take the place of the last one unseen.
    bool waitUntilEmpty(int slot = 0, int timeoutMs = 10000);

    QString socketPath() const;
    // Where a virtual card of slot 0 or 1 connects (127.0.0.1).
    quint16 cardPort(int slot = 0) const { return quint16(m_port + slot); }
    // The daemon's own name of slot 0 or 1: "Virtual PCD 00 00", "Virtual PCD 00 01".
    static QString readerName(int slot = 0);
    static QString readerPrefix() { return QStringLiteral("Virtual PCD"); }

    QString errorString() const { return m_error; }
    // What the daemon wrote (its log, info level), for a failing test's message.
    QString output();

private:
    bool writeConfiguration(bool withReader);

    QTemporaryDir m_root;
    quint16 m_port = 0;
    QProcess m_daemon;
    QByteArray m_output;
    QString m_error;
};
