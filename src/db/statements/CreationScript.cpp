/*
 * Builds the database creation script from the text compiled into the program. The CREATE DATABASE
 * target and the password are swapped for quoted caller values, and each swap insists on exactly
 * one match. run() executes the script and then adds the schema additions.
 */
#include "CreationScript.h"

#include "FbError.h"
#include "FbScript.h"
#include "SchemaAdditions.h"

namespace CreationScriptText {
extern const char *const script; // generated from sql/zelvobrivo.sql
}

namespace {

// Doubles embedded single quotes and wraps the value, so ab'c becomes 'ab''c'.
QString quoted(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

void replaceOnce(QString &script, const QString &shipped, const QString &replacement)
{
    // A fragment that appears zero or several times throws, so an edited script fails loudly
    // instead of keeping the shipped target or password.
    if (script.count(shipped) != 1)
        throw FbError(QStringLiteral("생성 스크립트에 %1 이(가) 정확히 한 번 있어야 합니다.").arg(shipped));
    script.replace(shipped, replacement);
}

} // namespace

namespace CreationScript {

QString text()
{
    return QString::fromUtf8(CreationScriptText::script);
}

QString prepared(const QString &createPassword, const QString &target)
{
    QString script = text();
    replaceOnce(script, QStringLiteral("CREATE DATABASE '127.0.0.1:zelvobrivo'"),
                QStringLiteral("CREATE DATABASE ") + quoted(target));
    replaceOnce(script, QStringLiteral("PASSWORD 'quillfern'"), QStringLiteral("PASSWORD ") + quoted(createPassword));
    return script;
}

void run(FbConnection &connection, const QString &createPassword, const QString &target)
{
    // The additions need the database that the script creates and attaches to, so they run second.
    FbScript::run(connection, prepared(createPassword, target));
    SchemaAdditions::createMissing(connection);
}

} // namespace CreationScript
