#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

// The notice a checker station sends after each accepted meal: the 8 bytes "Data Add" by UDP to
// port 3051 of the database server, or to the limited broadcast address when no server is set.
//
// The destination is worked out once, when the server address is set, never per notice: a
// server given by name is looked up in the background, so a slow name service never holds up
// the caller. Until the answer arrives (or when the name does not resolve) notices are dropped.
class MealNotice : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 3051;
    static const QByteArray Payload; // "Data Add"

    explicit MealNotice(QObject *parent = nullptr);
    ~MealNotice() override;

    // Where a notice for `serverAddress` goes: the address itself (a name is resolved, blocking),
    // or 255.255.255.255 when it is empty. A name that does not resolve gives a null address.
    static QHostAddress destinationFor(const QString &serverAddress);

    // Sets the destination from the database server's address: an empty text or a literal
    // address takes effect at once, a name when its background look-up answers.
    void setServerAddress(const QString &serverAddress);

    // Sends every notice to this address and port instead (tests stay on 127.0.0.1; a command
    // line tool that has resolved the address itself).
    void overrideDestination(const QHostAddress &address, quint16 port);

    QHostAddress destination() const;

    // Sends one notice; false when it could not be sent or no destination is known yet.
    bool send();

private:
    QUdpSocket *m_socket;
    QHostAddress m_destination;
    QHostAddress m_overrideAddress;
    quint16 m_overridePort = 0;
    int m_lookupId = -1;
};
