#pragma once

#include <QDate>
#include <QHostAddress>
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

    // The meal notice after an accepted check.
    struct NoticeSettings
    {
        bool send = true;
        QHostAddress address; // null: the configured server's address, port 3051 (as a station)
        quint16 port = 0;
    };

    Commands(const QString &programFolder, const QString &alias, QTextStream &out, QTextStream &err);

    QString confFileName() const { return m_confFileName; }

    // Shared mode with this server; the password is read from standard input.
    int configureShared(const ServerSettings &server);
    int configureStandalone();
    // Creates the database at the configured host/port:alias, only when the alias is registered
    // in the server's configuration folder ([SITE] FBCONFDIR). The creation password comes from
    // standard input when asked, else from the [SITE] settings.
    int createDatabase(bool passwordFromStdin);
    // Period -1: the one running now. An accepted meal sends the meal notice as a station does.
    int check(const QString &cardNo, int period, const NoticeSettings &notice);
    int seedDemo();
    // Writes report `index` (0 to Reports::Count - 1) for the period into `fileName` in the format
    // named by `format` (txt, csv, htm, rtf, xls, xlsx, pdf; png: the report's chart alone, 800 x
    // 500), with exactly the columns the report window shows, the footer row last for the totals
    // reports. Rows stream from the database cursor into the file.
    int report(int index, const QDate &first, const QDate &last, const QString &format, const QString &fileName);
    // Replaces the roster with the first sheet of an .xls or .xlsx file, all or nothing, as the
    // console's roster import does; a dry run does everything but the commit.
    int importRoster(const QString &fileName, bool dryRun);
    // Applies a checker's log file as the console's log-apply window does: per log line its line
    // number, date, time, card number and verdict text, then "합계" with the count of every verdict.
    // A run that went through also writes the results into `resultFile` (.xls or .xlsx) when given.
    // Failed when a line's date or time does not parse or the connection is lost.
    int applyLog(const QString &fileName, const QString &resultFile);
    // Has the configured server back the database up into `folder` on its computer: the server's
    // lines on `err`, the file's path on `out`. With `verify`, the restore check of verifyBackup.
    int backup(const QString &folder, bool verify);
    // Restores a backup file on the server's computer into a temporary database and checks it:
    // the restored row counts per table and the verdict on `out`; Failed when the check fails.
    int verifyBackup(const QString &fileName);
    // Makes a new update-signing key: the private key into `privateKeyFile` (readable by its owner
    // only; an existing file is never replaced), the public key as "UPDATEPUBKEY<TAB>base64" on `out`.
    int keygen(const QString &privateKeyFile);
    // Writes `fileName`.sig, the raw Ed25519 signature of the whole file by the private key in
    // `privateKeyFile`; the signature file's name on `out`.
    int sign(const QString &fileName, const QString &privateKeyFile);
    // Registers `alias` for `databaseFile` in the alias file of the Firebird configuration folder
    // ([SITE] FBCONFDIR), as the utility does; the alias file's path on `out`.
    int registerAlias(const QString &alias, const QString &databaseFile);
    // The automatic upgrade of `program` (BrivoAdmin, BrivoChecker or ZelvoUtil) in the program
    // folder, from the servers of [SITE], without questions: "updated<TAB>FROM<TAB>TO" or
    // "up-to-date<TAB>N" on `out`. The installed number is the one compiled into this build
    // (brivoctl cannot ask the other program). `checkOnly` prints "installed<TAB>N" and
    // "offered<TAB>N" and replaces nothing.
    int update(const QString &program, bool checkOnly);

private:
    bool checkFolder();
    bool loadServer(TDbInfo &info);
    bool connect(FbConnection &db, TDbInfo *server = nullptr);
    void sendNotice(const QString &serverAddress, const NoticeSettings &notice);
    bool readPassword(QString *password);
    int fail(const QString &message);

    QString m_programFolder;
    QString m_confFileName;
    QString m_alias;
    QTextStream &m_out;
    QTextStream &m_err;
};
