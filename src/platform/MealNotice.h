#pragma once

#include <QHostAddress>
#include <QString>

class QUdpSocket;

// The notice a checker station sends after each accepted meal: the 8 bytes "Data Add" by UDP to
// port 3051 of the database server, or to the limited broadcast address when no server is set.
class MealNotice
{
public:
    static constexpr quint16 Port = 3051;
    static const QByteArray Payload; // "Data Add"

    MealNotice();
    ~MealNotice();
    MealNotice(const MealNotice &) = delete;
    MealNotice &operator=(const MealNotice &) = delete;

    // Where a notice for `serverAddress` goes: the address itself (a name is resolved), or
    // 255.255.255.255 when it is empty. A name that does not resolve gives a null address.
    static QHostAddress destinationFor(const QString &serverAddress);

    // Replaces the destination rule, for tests that must stay on 127.0.0.1.
    void overrideDestination(const QHostAddress &address, quint16 port);

    // Sends one notice; false when it could not be sent (nothing else happens then).
    bool send(const QString &serverAddress);

private:
    QUdpSocket *m_socket;
    QHostAddress m_overrideAddress;
    quint16 m_overridePort = 0;
};
