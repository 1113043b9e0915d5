#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace Firebird {
class IStatus;
}

// A failed database call: Firebird's message and its status codes, so callers can tell a lost
// connection or a unique violation from any other error without parsing text.
class FbError : public std::runtime_error
{
public:
    enum class Kind {
        General,
        LostConnection,  // server stopped, network broken, attachment shut down
        UniqueViolation, // unique or primary key constraint
        UpdateConflict,  // a concurrent transaction holds or changed the row (incl. lock time-out)
    };

    // The string arguments that follow one status code in the status vector, such as the names
    // of the constraint and table a unique-key refusal reports.
    struct Arguments
    {
        long code = 0;
        QStringList texts;
    };

    explicit FbError(const QString &message, std::vector<long> codes = {}, std::vector<Arguments> arguments = {});

    // Builds the error from a failed call's status vector.
    static FbError fromStatus(Firebird::IStatus *status);

    QString message() const { return m_message; }
    const std::vector<long> &codes() const { return m_codes; }
    Kind kind() const { return m_kind; }
    bool isLostConnection() const { return m_kind == Kind::LostConnection; }
    bool isUniqueViolation() const { return m_kind == Kind::UniqueViolation; }
    bool isUpdateConflict() const { return m_kind == Kind::UpdateConflict; }
    // Waited for a row lock until the transaction's lock time-out ran out.
    bool isLockTimeout() const;
    bool hasCode(long code) const;
    // The string arguments of the first occurrence of `code`; empty when it has none.
    QStringList argumentsOf(long code) const;

private:
    static Kind classify(const std::vector<long> &codes);

    QString m_message;
    std::vector<long> m_codes;
    std::vector<Arguments> m_arguments;
    Kind m_kind;
};
