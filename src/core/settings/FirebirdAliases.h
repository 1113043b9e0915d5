#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The database aliases a Firebird server knows, read from its configuration folder:
// databases.conf (Firebird 3 and later), or aliases.conf where only that file exists
// (Firebird 2). Lines are "alias = path"; '#' starts a comment outside double quotes; a path
// may be enclosed in double quotes; a block in braces after an alias line holds that
// database's own settings and names no alias. Alias names compare case-insensitively; the
// first line of a name counts.
class FirebirdAliases
{
public:
    // What is known about the file an alias names.
    enum class FileState {
        Exists,
        Missing, // the file (or a folder on its path) does not exist
        Unknown, // not to be told from here: a folder we may not enter, a path relative to the
                 // server or holding one of its $(...) names
    };

    // Reads the alias file of `configFolder` (Firebird's configuration folder, [SITE]
    // FBCONFDIR). A missing, unreadable or oversized file knows no alias and sets errorString().
    explicit FirebirdAliases(const QString &configFolder);

    // The file read, or the one that would have been read (databases.conf when neither exists).
    QString fileName() const { return m_fileName; }
    // The alias file of `configFolder`: databases.conf, or aliases.conf where only that exists.
    static QString fileNameIn(const QString &configFolder);
    QString errorString() const { return m_errorString; }

    bool contains(const QString &alias) const;
    // The path the alias names as written in the file; empty when it is not registered.
    QString databasePath(const QString &alias) const;
    // Every path the file names, as written.
    QStringList databasePaths() const;
    // How many lines register the alias (the server uses the first).
    int registrations(const QString &alias) const;

    static FileState fileState(const QString &databasePath);

    // Why nothing is created for an alias that contains() refuses: names the alias and the file.
    QString notRegisteredText(const QString &alias) const;

private:
    void parse(const QString &text);

    QString m_fileName;
    QString m_errorString;
    QHash<QString, QString> m_paths; // case-folded alias -> path
    QHash<QString, int> m_counts;    // case-folded alias -> lines registering it
};
