#pragma once

#include <QByteArray>
#include <QString>

// Registering a database alias in the alias file of a Firebird configuration folder
// (databases.conf, or aliases.conf where only that exists).
//
// Every line registering the alias is deleted: the text before its first '=', trimmed and
// lower-cased, equals `alias` as given (the given alias itself is not lower-cased, so an alias
// with capitals never matches and its old line stays). A block in braces that follows a deleted
// line holds that database's own settings and goes with it. Then "alias = databaseFile" is
// appended. Every other line stays byte for byte; the new line takes the file's line break
// (CR LF or LF, from the last line that has one; LF in a file without any), and a last line
// without a line break gets one so that the new line stands on its own.

// The alias file's content after registering; pure text work, see above.
QByteArray AliasFileWithAlias(const QByteArray &content, const QString &alias, const QString &databaseFile);

// Rewrites the alias file of `configFolder` through a temporary file beside it (beside the target
// of a symbolic link, which stays a link), renamed over it with the old file's owner and mode.
// A missing file is not created: the server would not read it from a folder it does not use.
// False with a message for the user in *error when nothing was changed; *fileName is the alias
// file of the folder either way.
bool RegisterAlias(const QString &configFolder, const QString &alias, const QString &databaseFile,
                   QString *error, QString *fileName = nullptr);
