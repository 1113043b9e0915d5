#include "MealNotice.h"

#include <QHostInfo>
#include <QUdpSocket>

const QByteArray MealNotice::Payload = QByteArrayLiteral("Data Add");

MealNotice::MealNotice()
    : m_socket(new QUdpSocket)
{
}

MealNotice::~MealNotice()
{
    delete m_socket;
}

QHostAddress MealNotice::destinationFor(const QString &serverAddress)
{
    const QString address = serverAddress.trimmed();
    if (address.isEmpty())
        return QHostAddress::Broadcast;
    QHostAddress parsed;
    if (parsed.setAddress(address))
        return parsed;
    for (const QHostAddress &found : QHostInfo::fromName(address).addresses())
        if (found.protocol() == QAbstractSocket::IPv4Protocol)
            return found;
    return {};
}

void MealNotice::overrideDestination(const QHostAddress &address, quint16 port)
{
    m_overrideAddress = address;
    m_overridePort = port;
}

bool MealNotice::send(const QString &serverAddress)
{
    const bool overridden = !m_overrideAddress.isNull();
    const QHostAddress destination = overridden ? m_overrideAddress : destinationFor(serverAddress);
    if (destination.isNull())
        return false;
    const quint16 port = overridden ? m_overridePort : Port;
    // The broadcast permission is needed for 255.255.255.255 (QUdpSocket sets SO_BROADCAST).
    return m_socket->writeDatagram(Payload, destination, port) == Payload.size();
}
