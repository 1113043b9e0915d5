#pragma once

#include <QString>

class QHostInfo;

// Host-name look-ups (blocking) and the internet connection state. None of these throws;
// a failed look-up gives empty text.

// This computer's host name resolved: its first IPv4 address as dotted text.
QString GetLocalIP();

// First IPv4 address of name as dotted text; empty when name is empty, malformed or
// does not resolve. GetLocalIP is this applied to the local host name.
QString GetIPByHostName(const QString &name);

// Text that could be a host name: not empty, at most 253 characters, no blanks, control
// characters or slashes. Anything else never reaches the resolver.
bool isPlausibleHostName(const QString &name);

// The first IPv4 address of a look-up's answer as dotted text; empty after a failed look-up.
QString firstIPv4Of(const QHostInfo &info);

// Reverse look-up of a dotted IPv4 address: the host name, or empty.
QString GetHostNameByIP(const QString &address);

// False only when the system's network information reports that the internet is not
// reachable; true when no network information backend is available or it cannot tell.
bool IsInternetConnected();
