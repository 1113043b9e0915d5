/*
 * Turns an isql-style script into a list of statements and runs them one at a time on a
 * connection. split walks the text once. It carries quoted text through unchanged, drops comments
 * and cuts at the current terminator. SET TERM statements change that terminator as they are met
 * and are not emitted. run then sorts each statement by its leading words into a dialect check,
 * ignored client settings, database creation, or an ordinary statement executed and committed in a
 * transaction of its own. The first FbError stops the run and is rethrown with the statement's
 * start attached.
 */
#include "FbScript.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbTransaction.h"

#include <QRegularExpression>

namespace {

// Function-local static, so the regex is compiled once on first use. The whole simplified
// statement must be "SET TERM" plus exactly one token, and that token becomes the new terminator.
const QRegularExpression &setTermPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Matches whole words only: "SET NAMES UTF8" starts with "SET NAMES", but "SET NAMESX" does not,
// and a statement with fewer words than wanted never matches.
bool startsWithWords(const QString &statement, const QString &words)
{
    // Compares word by word, so "SET   NAMES" and "set names" match "SET NAMES".
    const QStringList wanted = words.split(QLatin1Char(' '));
    const QStringList actual = statement.simplified().split(QLatin1Char(' '));
    if (actual.size() < wanted.size())
        return false;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (actual[i].compare(wanted[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

QStringList FbScript::split(const QString &script)
{
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype length = script.size();
    qsizetype i = 0;

    // Called at each terminator and once at the end; blank statements such as the gap in ";;" are
    // skipped. Example: with terminator ";", the text "SET TERM ^ ;" yields "SET TERM ^", which
    // switches the terminator to "^" instead of being emitted.
    const auto finishStatement = [&]() {
        const QString statement = current.trimmed();
        current.clear();
        if (statement.isEmpty())
            return;
        const auto match = setTermPattern().match(statement.simplified());
        if (match.hasMatch())
            terminator = match.captured(1);
        else
            statements << statement;
    };

    while (i < length) {
        const QChar c = script[i];
        // Tested before the terminator, so a terminator inside quotes never splits a statement. An
        // unclosed quote runs to the end of the script.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier; a doubled quote stands for itself.
            qsizetype end = i + 1;
            while (end < length) {
                if (script[end] == c) {
                    if (end + 1 < length && script[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            current += script.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < length && script[i + 1] == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            // The newline itself is left for the next pass, so it stays in the statement text.
            i = end < 0 ? length : end;
        } else if (c == QLatin1Char('/') && i + 1 < length && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? length : end + 2;
            current += QLatin1Char(' ');
        } else if (script.mid(i, terminator.size()) == terminator) {
            finishStatement();
            i += terminator.size();
        } else {
            current += c;
            ++i;
        }
    }
    // Picks up a last statement that has no terminator after it.
    finishStatement();
    return statements;
}

void FbScript::run(FbConnection &connection, const QString &script)
{
    const QStringList statements = split(script);
    for (const QString &statement : statements) {
        try {
            if (startsWithWords(statement, QStringLiteral("SET SQL DIALECT"))) {
                // Only the last character is tested: "SET SQL DIALECT 3" passes and "SET SQL
                // DIALECT 1" throws.
                if (!statement.simplified().endsWith(QLatin1Char('3')))
                    throw FbError(QStringLiteral("SQL dialect 3 만 지원합니다."));
            } else if (startsWithWords(statement, QStringLiteral("SET NAMES"))
                       || startsWithWords(statement, QStringLiteral("SET AUTODDL"))
                       || startsWithWords(statement, QStringLiteral("COMMIT"))
                       || startsWithWords(statement, QStringLiteral("ROLLBACK"))) {
                // The connection talks UTF-8 and every statement is committed on its own.
            } else if (startsWithWords(statement, QStringLiteral("CREATE DATABASE"))
                       || startsWithWords(statement, QStringLiteral("CREATE SCHEMA"))) {
                connection.executeCreateDatabase(statement);
            } else {
                // Each statement is committed before the next one starts, so a later failure
                // leaves the earlier statements in place.
                FbTransaction transaction = connection.startTransaction();
                connection.executeImmediate(transaction, statement);
                transaction.commit();
            }
        } catch (const FbError &error) {
            // The statement's start names the failing statement; a password in it is not shown.
            static const QRegularExpression password(QStringLiteral("PASSWORD\\s+'(?:[^']|'')*'"),
                                                     QRegularExpression::CaseInsensitiveOption);
            // Example: "CREATE DATABASE 'x' PASSWORD 'secret'" becomes "... PASSWORD '***'" before
            // being cut to 80 characters. The original status codes are passed on, so callers can
            // still test them.
            QString start = statement.simplified();
            start.replace(password, QStringLiteral("PASSWORD '***'"));
            start = start.left(80);
            throw FbError(error.message() + QStringLiteral("\n(") + start + QLatin1Char(')'), error.codes());
        }
    }
}
