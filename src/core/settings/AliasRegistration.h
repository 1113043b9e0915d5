#pragma once

#include <QByteArray>
#include <QString>

// Registering a database alias in the alias file of a Firebird configuration folder
// (databases.conf, or aliases.conf where only that exists).
//
// Only values the server reads back as written are taken: the alias is an identifier (a letter,
// then letters, digits, '_' or '$'; at most 31 bytes), the database file an absolute path without
// the characters the file gives a meaning ({ } " # =), line breaks, control characters or blanks
// at either end.
//
// Every line registering the alias is deleted: the text before its first '=', trimmed, equals the
// alias whatever the letter case (the server compares names that way). A block in braces that
// follows a deleted line holds that database's own settings and goes with it. Then
// "alias = databaseFile" is appended. Every other line stays byte for byte; the new line takes the
// file's line break (CR LF or LF, from the last line that has one; LF in a file without any), and a
// last line without a line break gets one so that the new line stands on its own.

// Why the alias cannot be registered, naming the character in Korean; empty when it can.
QString AliasNameProblem(const QString &alias);
// Why the database file cannot be registered, naming the character in Korean; empty when it can.
QString DatabaseFileProblem(const QString &databaseFile);

// The alias file's content after registering; pure text work, see above.
QByteArray AliasFileWithAlias(const QByteArray &content, const QString &alias, const QString &databaseFile);

// Rewrites the alias file of `configFolder` through a temporary file beside it (beside the target
// of a symbolic link, which stays a link), renamed over it with the old file's owner and mode.
// Reading, editing and writing hold an exclusive lock (a lock file beside the file, removed
// afterwards), so registrations started together all land. The file is then read back: unless it
// registers the alias exactly once with the database file, the previous content is put back and
// the registration fails. A missing file is not created: the server would not read it from a
// folder it does not use. False with a message for the user in *error when nothing was changed;
// *fileName is the alias file of the folder either way.
bool RegisterAlias(const QString &configFolder, const QString &alias, const QString &databaseFile,
                   QString *error, QString *fileName = nullptr);
