#pragma once

#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>

class DatabaseBackup;
class QTextStream;
class TDbInfo;
class FbConnection;
struct SiteSettings;

// What the subcommands of brivoctl do once their command line has been parsed. Each returns the
// program's exit status; records go to `out`, one per line, messages to `err`.
class Commands
{
public:
    enum ExitStatus { Done = 0, Failed = 1, UsageError = 2 };
    // What brivoctl says when a signal ends it.
    static constexpr const char *InterruptedText = "brivoctl: 중단되었습니다.\n";

    struct ServerSettings
    {
        QString host;
        QString port;
        QString user;
        QString comName;
        bool comNameGiven = false; // otherwise the stored COMNAME is kept
    };

    // The checker station's card reader, [READER] MODEL and COMPORT.
    struct ReaderChoice
    {
        bool given = false;
        QString model;        // NONE, KBTYPE, PCSC, MS7120, CR-100 or JST1320
        QString comPort;      // a serial reader's port: /dev/ttyUSB0, ttyS0 ...
        bool comPortGiven = false;
        QString pcscReader;   // a PC/SC reader's name prefix (empty: the first reader found)
        bool pcscReaderGiven = false;
        QString uidFormat;    // HEX, DEC or DECBE
        bool uidFormatGiven = false;
    };

    // The meal notice after an accepted check.
    struct NoticeSettings
    {
        bool send = true;
        QHostAddress address; // null: the configured server's address, port 3051 (as a station)
        quint16 port = 0;
    };

    // A meal period set by meal-times: mpBreakfast, mpLunch or mpDinner, hours and minutes.
    struct MealSpan
    {
        int period = 0;
        QTime start;
        QTime end;
    };

    Commands(const QString &programFolder, const QString &alias, QTextStream &out, QTextStream &err);

    QString confFileName() const { return m_confFileName; }

    // Shared mode with this server; the password is read from standard input.
    int configureShared(const ServerSettings &server);
    int configureStandalone();
    // False (with the reason on `err`) when the model is not one of the five or the port does not
    // fit it: a serial reader needs a port, NONE and KBTYPE open none.
    bool checkReader(const ReaderChoice &reader);
    // Writes the reader's model and port (NONE for a reader without one) and, for PCSC, its name
    // prefix and UID format (defaults: empty, HEX), keeping every other key.
    int configureReader(const ReaderChoice &reader);
    // Creates the database at the configured host/port:alias, only when the alias is registered
    // in the server's configuration folder ([SITE] FBCONFDIR). The creation password comes from
    // standard input when asked, else from the [SITE] settings.
    int createDatabase(bool passwordFromStdin);
    // Period -1: the one running now. An accepted meal sends the meal notice as a station does.
    int check(const QString &cardNo, int period, const NoticeSettings &notice);
    int seedDemo();
    // Prints the three meal periods as the meal time window shows them, one line each:
    // NAME<TAB>HH:mm<TAB>HH:mm<TAB>used|unused. With `changes`, first sets those periods under the
    // window's rules (stored as it stores them); a refusal fails with the window's message.
    int mealTimes(const QList<MealSpan> &changes);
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
    // Has the configured server back the database up into `folder` (absolute) on its computer and
    // checks the file as verifyBackup does: the file's path, then the verdict on `out`. With
    // `verbose` the server's and the restore's lines go to `err`.
    int backup(const QString &folder, bool verbose);
    // Restores a backup file into a temporary database and checks it: the restored row counts per
    // table and the verdict on `out`; Failed when the check fails or is interrupted. With `verbose`
    // the restore's lines go to `err`.
    int verifyBackup(const QString &fileName, bool verbose);
    // Makes a new update-signing key: the private key into `privateKeyFile` (readable by its owner
    // only; an existing file is never replaced), the public key as "UPDATEPUBKEY<TAB>base64" on `out`.
    int keygen(const QString &privateKeyFile);
    // Writes `fileName`.sig, the Ed25519 signature binding `name` (default: the file's own name) to
    // the file's SHA-256, by the private key in `privateKeyFile`; the signature file's name on `out`.
    int sign(const QString &fileName, const QString &privateKeyFile, const QString &name);
    // Publishes `programFile` (BrivoAdmin, BrivoChecker or ZelvoUtil) under upgrade number `number`:
    // writes the server layout into `outFolder` (upfile/<program>, update/<information file>, each
    // with its .sig) and their paths on `out`. Refused when the program does not carry `number` as
    // its marker, so that a published upgrade never offers itself again.
    int release(const QString &programFile, int number, const QString &privateKeyFile, const QString &outFolder);
    // Registers `alias` for `databaseFile` in the alias file of the Firebird configuration folder
    // ([SITE] FBCONFDIR), as the utility does; the alias file's path on `out`.
    int registerAlias(const QString &alias, const QString &databaseFile);
    // The automatic upgrade of `program` (BrivoAdmin, BrivoChecker or ZelvoUtil) in the program
    // folder, from the servers of [SITE], without questions: "updated<TAB>FROM<TAB>TO" or
    // "up-to-date<TAB>N" on `out`. The installed number is the one the program file carries (one
    // without a marker: the number compiled into this build). `checkOnly` prints "installed<TAB>N"
    // and "offered<TAB>N" and replaces nothing. Only a folder that this user owns and no one else
    // may write is used; a signal stops a download at once (status 1, nothing left behind).
    int update(const QString &program, bool checkOnly);

private:
    // A value printed inside a tab-separated record must not split it.
    static QString field(QString text);
    std::function<void(const QString &)> serverLines(bool verbose);
    int verification(DatabaseBackup &backup, const QString &file, bool verbose, bool counts);
    bool checkFolder();
    // configure sets a program folder up: a missing one is made (ProgramFolder.h).
    bool makeFolder();
    bool checkUpdateFolder();
    bool loadServer(TDbInfo &info);
    // The [SITE] settings; false (the reason on `err`) when the settings file is not read.
    bool readSite(SiteSettings &site);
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
