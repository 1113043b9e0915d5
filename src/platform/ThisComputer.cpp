#include "ThisComputer.h"

#include "NetworkLookup.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>
#include <exception>

namespace {

bool isOneOf(const QHostAddress &address, const QList<QHostAddress> &interfaceAddresses)
{
    const bool loopback = address.isLoopback();
    return std::any_of(interfaceAddresses.cbegin(), interfaceAddresses.cend(), [&](const QHostAddress &own) {
        // Every 127.x.x.x reaches this computer as soon as it has a loopback interface.
        return address.isEqual(own, QHostAddress::TolerantConversion) || (loopback && own.isLoopback());
    });
}

} // namespace

bool isThisComputer(const QString &address, const QList<QHostAddress> &interfaceAddresses)
{
    // Qt would trim the blanks; a connection string with them would not reach the server.
    if (address.isEmpty() || address != address.trimmed())
        return false;
    QHostAddress literal;
    if (literal.setAddress(address))
        return isOneOf(literal, interfaceAddresses);
    if (!isPlausibleHostName(address))
        return false;
    try {
        const QHostInfo info = QHostInfo::fromName(address);
        if (info.error() != QHostInfo::NoError)
            return false;
        const QList<QHostAddress> resolved = info.addresses();
        return std::any_of(resolved.cbegin(), resolved.cend(),
                           [&](const QHostAddress &found) { return isOneOf(found, interfaceAddresses); });
    } catch (const std::exception &) {
        return false;
    }
}

bool isThisComputer(const QString &address)
{
    return isThisComputer(address, QNetworkInterface::allAddresses());
}
