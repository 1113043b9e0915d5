/*
 * Wraps QHostInfo for blocking forward and reverse look-ups that keep only IPv4, with a syntactic
 * host-name check in front of the resolver. Every look-up reduces failure, including a caught
 * std::exception, to empty text. IsInternetConnected asks QNetworkInformation, loading its default
 * backend on first use.
 */
#include "NetworkLookup.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>

#include <exception>

namespace {

// Longest host name DNS allows.
constexpr int maxHostNameLength = 253;

} // namespace

bool isPlausibleHostName(const QString &name)
{
    // A 254-character name is refused. Only whitespace, control characters and slashes are
    // rejected; dots, digits and hyphens pass.
    if (name.isEmpty() || name.size() > maxHostNameLength)
        return false;
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

QString firstIPv4Of(const QHostInfo &info)
{
    // An answer with an error gives empty text even if it lists addresses.
    if (info.error() != QHostInfo::NoError)
        return {};
    // Addresses are taken in answer order and IPv6 ones are skipped; QHostAddress(v4) rebuilds the
    // dotted form.
    for (const QHostAddress &address : info.addresses()) {
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4)
            return QHostAddress(v4).toString();
    }
    return {};
}


QString GetLocalIP()
{
    try {
        return GetIPByHostName(QHostInfo::localHostName());
    } catch (const std::exception &) {
        return {};
    }
}

QString GetIPByHostName(const QString &name)
{
    if (!isPlausibleHostName(name))
        return {};
    try {
        return firstIPv4Of(QHostInfo::fromName(name));
    } catch (const std::exception &) {
        return {};
    }
}

QString GetHostNameByIP(const QString &address)
{
    QHostAddress parsed;
    // Only an IPv4 literal is looked up in reverse; "::1" or a name gives empty text.
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    try {
        // A literal address makes QHostInfo look the name up in reverse.
        const QHostInfo info = QHostInfo::fromName(parsed.toString());
        if (info.error() != QHostInfo::NoError)
            return {};
        const QString hostName = info.hostName();
        // An address without a name comes back as the address itself.
        if (hostName.isEmpty() || QHostAddress(hostName) == parsed)
            return {};
        return hostName;
    } catch (const std::exception &) {
        return {};
    }
}

bool IsInternetConnected()
{
    // When no backend can be loaded, the internet is assumed reachable.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return true;
    const QNetworkInformation::Reachability reachability = info->reachability();
    // Unknown also counts as connected; Disconnected, Local and Site give false.
    return reachability == QNetworkInformation::Reachability::Online
        || reachability == QNetworkInformation::Reachability::Unknown;
}
