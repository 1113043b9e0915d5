/*
 * Sends the station's meal notice over one UDP socket that the object owns. setServerAddress works
 * out the destination once: empty text means the limited broadcast address, a literal address
 * applies at once, and a name goes to an asynchronous QHostInfo look-up whose callback stores the
 * first IPv4 answer. A non-null override address replaces both the address and the port. send
 * writes the payload to whichever destination is current. m_lookupId tracks the pending look-up so
 * it can be aborted.
 */
#include "MealNotice.h"

#include "NetworkLookup.h"

#include <QHostInfo>
#include <QUdpSocket>

const QByteArray MealNotice::Payload = QByteArrayLiteral("Data Add");

MealNotice::MealNotice(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
}

MealNotice::~MealNotice()
{
    // m_lookupId is -1 whenever no look-up is pending; a pending one is abandoned here.
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

QHostAddress MealNotice::destinationFor(const QString &serverAddress)
{
    const QString address = serverAddress.trimmed();
    if (address.isEmpty())
        return QHostAddress::Broadcast;
    QHostAddress parsed;
    if (parsed.setAddress(address))
        return parsed;
    // An implausible name never reaches the resolver, and a name without an IPv4 answer yields
    // QHostAddress of empty text; both give a null address.
    return isPlausibleHostName(address) ? QHostAddress(firstIPv4Of(QHostInfo::fromName(address))) : QHostAddress();
}

void MealNotice::setServerAddress(const QString &serverAddress)
{
    // The earlier look-up is aborted first, so its late answer cannot overwrite the destination
    // set below.
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    const QString address = serverAddress.trimmed();
    QHostAddress parsed;
    if (address.isEmpty()) {
        m_destination = QHostAddress::Broadcast;
    } else if (parsed.setAddress(address)) {
        m_destination = parsed;
    } else {
        // Cleared so that send returns false until the answer arrives, instead of using the
        // previous server.
        m_destination.clear();
        m_lookupId = QHostInfo::lookupHost(address, this, [this](const QHostInfo &answer) {
            m_lookupId = -1;
            m_destination = QHostAddress(firstIPv4Of(answer));
        });
    }
}

void MealNotice::overrideDestination(const QHostAddress &address, quint16 port)
{
    m_overrideAddress = address;
    m_overridePort = port;
}

QHostAddress MealNotice::destination() const
{
    return m_overrideAddress.isNull() ? m_destination : m_overrideAddress;
}

bool MealNotice::send()
{
    const bool overridden = !m_overrideAddress.isNull();
    const QHostAddress target = destination();
    if (target.isNull())
        return false;
    const quint16 port = overridden ? m_overridePort : Port;
    // The broadcast permission is needed for 255.255.255.255 (QUdpSocket sets SO_BROADCAST).
    return m_socket->writeDatagram(Payload, target, port) == Payload.size();
}
