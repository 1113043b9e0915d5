#pragma once

#include <QString>

class FbConnection;

// The creation script of the meal database, compiled into the programs.
namespace CreationScript {

// The script as shipped in sql/zelvobrivo.sql.
QString text();

// The script with the CREATE DATABASE statement pointed at `target` (host/port:alias, always
// the configured server: there is no default) and carrying `createPassword` instead of the
// shipped default.
QString prepared(const QString &createPassword, const QString &target);

// Creates the database, its objects and the additions beside the seed's schema (SchemaAdditions);
// `connection` stays attached to the new database.
void run(FbConnection &connection, const QString &createPassword, const QString &target);

} // namespace CreationScript
