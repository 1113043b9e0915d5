/*
 * Carries a Firebird error as an exception. It holds the formatted message, every gds code in the
 * status vector in order, the string arguments after each code, and a Kind classified from the
 * codes at construction. fromStatus reads a status vector into these parts; hasCode, argumentsOf
 * and isLockTimeout look them up.
 */
#include "FbError.h"

#include "FbClient.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>

FbError::FbError(const QString &message, std::vector<long> codes, std::vector<Arguments> arguments)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_codes(std::move(codes))
    , m_arguments(std::move(arguments))
    , m_kind(classify(m_codes))
{
}

FbError FbError::fromStatus(Firebird::IStatus *status)
{
    // The status vector is a list of clusters: isc_arg_gds code, isc_arg_string text, ... isc_arg_end.
    std::vector<long> codes;
    std::vector<Arguments> arguments;
    const intptr_t *vector = status->getErrors();
    // Each gds code starts a new Arguments entry, and strings before the first code are dropped. A
    // cstring cluster is three words (type, length, pointer), and every other cluster is two. So
    // gds c, string "t", end gives codes {c} and one entry {c, {"t"}}.
    while (vector && *vector != isc_arg_end) {
        const intptr_t argType = vector[0];
        if (argType == isc_arg_gds) {
            codes.push_back(static_cast<long>(vector[1]));
            arguments.push_back({static_cast<long>(vector[1]), {}});
        } else if (!arguments.empty() && argType == isc_arg_string) {
            arguments.back().texts << QString::fromUtf8(reinterpret_cast<const char *>(vector[1]));
        } else if (!arguments.empty() && argType == isc_arg_cstring) {
            arguments.back().texts << QString::fromUtf8(reinterpret_cast<const char *>(vector[2]), int(vector[1]));
        }
        vector += (argType == isc_arg_cstring) ? 3 : 2;
    }

    // formatStatus writes at most the buffer's size, so a longer message is cut short.
    char text[2048];
    FbClient::util()->formatStatus(text, sizeof text, status);
    return FbError(QString::fromUtf8(text).trimmed(), std::move(codes), std::move(arguments));
}

bool FbError::hasCode(long code) const
{
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

// The texts of the first entry with that code; empty when the code is absent.
QStringList FbError::argumentsOf(long code) const
{
    for (const Arguments &arguments : m_arguments)
        if (arguments.code == code)
            return arguments.texts;
    return {};
}

bool FbError::isLockTimeout() const
{
    return hasCode(isc_lock_timeout);
}

// Checked in order, so codes holding both a network error and a unique violation give
// LostConnection. A lock timeout counts as UpdateConflict here and is also what isLockTimeout
// reports.
FbError::Kind FbError::classify(const std::vector<long> &codes)
{
    const auto has = [&codes](long code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };

    static const long lostConnection[] = {isc_network_error, isc_net_read_err,  isc_net_write_err,
                                          isc_lost_db_connection, isc_conn_lost, isc_att_shutdown,
                                          isc_shutdown};
    for (long code : lostConnection)
        if (has(code))
            return Kind::LostConnection;
    if (has(isc_unique_key_violation) || has(isc_no_dup))
        return Kind::UniqueViolation;
    if (has(isc_update_conflict) || has(isc_deadlock) || has(isc_lock_conflict) || has(isc_lock_timeout))
        return Kind::UpdateConflict;
    return Kind::General;
}
