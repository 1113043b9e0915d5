#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// Whether a configured server address is this computer: it is one of `interfaceAddresses`
// (the addresses of this computer's network interfaces, loopback included), any loopback
// address while the list holds one (127.0.1.1, which Debian gives the host name, is no
// interface's address), or a host name that resolves to such an address (a blocking
// look-up). Empty text or text that cannot be an address or host name is never this
// computer. Never throws.
bool isThisComputer(const QString &address, const QList<QHostAddress> &interfaceAddresses);

// The same over every address of this computer's interfaces (QNetworkInterface::allAddresses).
bool isThisComputer(const QString &address);
