#pragma once

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

// Listens for the checker stations' meal notices: UDP port 3051 on every local IPv4 address.
// Each datagram with bytes is reported as text; a port that cannot be opened is reported once.
class MealNoticeListener : public QObject
{
    Q_OBJECT

public:
    explicit MealNoticeListener(QObject *parent = nullptr);

    // Binds; false (and bindFailed) when the port cannot be opened.
    bool listen(quint16 port = 3051, const QHostAddress &address = QHostAddress::AnyIPv4);
    quint16 port() const;
    // Why the port could not be opened, in Korean; empty while listening.
    QString errorString() const { return m_error; }

    // A datagram is a meal notice when it is exactly these 8 bytes.
    static bool isMealNotice(const QByteArray &datagram);

signals:
    void datagramReceived(const QString &text);
    void mealNoticeReceived();
    void bindFailed(const QString &message);

private:
    void readPending();

    QUdpSocket *m_socket;
    QString m_error;
};
