#pragma once

#include <QString>
#include <QStringList>

class FbConnection;

// Runs a script in isql's syntax: statements ended by the terminator (";" unless SET TERM changes
// it), comments, SET SQL DIALECT, SET NAMES, SET AUTODDL, CREATE DATABASE (which attaches the
// connection to the new database), COMMIT and ROLLBACK. Every other statement runs in its own
// transaction and is committed at once, as isql does with DDL.
class FbScript
{
public:
    // Splits a script into its statements, without terminators and comments around them.
    static QStringList split(const QString &script);

    // Runs the script on `connection`; the first failing statement stops it with FbError, whose
    // message names the statement's start.
    static void run(FbConnection &connection, const QString &script);
};
