#pragma once

#include <QString>

class QTextStream;
class TDbInfo;
class FbConnection;

// What the subcommands of brivoctl do once their command line has been parsed. Each returns the
// program's exit status; records go to `out`, one per line, messages to `err`.
class Commands
{
public:
    enum ExitStatus { Done = 0, Failed = 1, UsageError = 2 };

    struct ServerSettings
    {
        QString host;
        QString port;
        QString user;
        QString comName;
        bool comNameGiven = false; // otherwise the stored COMNAME is kept
    };

    Commands(const QString &programFolder, const QString &alias, QTextStream &out, QTextStream &err);

    QString confFileName() const { return m_confFileName; }

    // Shared mode with this server; the password is read from standard input.
    int configureShared(const ServerSettings &server);
    int configureStandalone();
    // The creation password comes from standard input when asked, else from the [SITE] settings.
    int createDatabase(bool passwordFromStdin);
    int check(const QString &cardNo, int period); // period -1: the one running now
    int seedDemo();

private:
    bool checkFolder();
    bool loadServer(TDbInfo &info);
    bool connect(FbConnection &db);
    bool readPassword(QString *password);
    int fail(const QString &message);

    QString m_programFolder;
    QString m_confFileName;
    QString m_alias;
    QTextStream &m_out;
    QTextStream &m_err;
};
