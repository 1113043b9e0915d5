#pragma once

#include "FbConnection.h"
#include "FbService.h"
#include "VerificationRecords.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class TDbInfo;

// A backup of the system's database written by the database server through its services API,
// and the check that such a file restores completely.
//
// The backup: the server writes "<alias>_yyMMdd_hhmmss.fbk" into a folder on its own computer,
// given as an absolute path; every line of its verbose output is handed on as it arrives. An
// existing file is never written over: in a folder of this computer the name is chosen under a
// lock on the folder and gets "_2", "_3", ... when taken; a folder that cannot be looked into from
// here gets the milliseconds in the name as well.
//
// The check restores the file into a temporary database, counts every row of the system's tables
// against what the restore (and, for the backup just written, the backup) reported, requires the
// restore's closing line and checks the generators (RestoreCheck); then the temporary database goes.
// A file this computer can read is restored by the embedded engine in a child process
// (EmbeddedRestore), never by the server. Only the file this object has just had the server write
// whole is restored by the server, beside the backup (TemporaryDatabase). Restoring a cut-off file
// in the server makes it wait for a "next volume", which has brought servers down.
//
// What a check makes is recorded first (VerificationRecords) and removed through its record: a
// check removes what an earlier, killed check of this user left only when the record says so and
// the thing still holds the record's token. Nothing in a backup folder is ever dropped, deleted or
// opened for its name or age.
class DatabaseBackup
{
public:
    struct Server
    {
        QString address;
        QString port;
        QString user;
        QString password;
        QString alias = QStringLiteral("zelvobrivo"); // the database, as the server knows it
        bool isThisComputer = false; // the server runs here: its folders are ours to look at
        QString firebirdConfigFolder; // the server's aliases, when it runs here (empty: the one found here)
    };
    static Server serverOf(const TDbInfo &info, const QString &alias, bool isThisComputer);

    using LineSink = std::function<void(const QString &)>;
    using Clock = std::function<QDateTime()>;

    explicit DatabaseBackup(Server server, Clock clock = {});

    // Why a backup cannot go into `folder` (empty, not an absolute path of the server's computer,
    // or a name holding a control character), in Korean; empty when it can.
    static QString folderProblem(const QString &folder);

    // "<folder>/<alias>_yyMMdd_hhmmss[_zzz][_N].fbk": the milliseconds when asked, "_N" for a
    // sequence number from 2 on; the server's separator is "/".
    static QString backupFileName(const QString &folder, const QString &alias, const QDateTime &start,
                                  int sequence = 1, bool withMilliseconds = false);

    // Attaches to the server's service manager; throws FbError. Stays attached until destroyed.
    void attach();
    bool isAttached() const { return m_service.isAttached(); }

    // Asked while a check runs: true (SIGTERM or SIGINT came, by default) ends the restore early,
    // cleaned up, with a failed verification that says so.
    void setInterruption(std::function<bool()> interrupted);

    // Creates `folder` when it is missing on this computer (one level; when the server runs here,
    // so that the server's user may write into it), has the server back the database up into it
    // and returns the file's path. Throws std::runtime_error (FbError for the server's errors; a
    // full disk gets noSpaceText, a folder the server may not write in serverCannotWriteText).
    QString backup(const QString &folder, const LineSink &onLine);

    struct Verification
    {
        bool passed = false;
        bool interrupted = false;
        QString text;                    // "검증 완료: ..." or "검증 실패: ..."
        QMap<QString, qint64> rowsRead;  // rows counted in the restored database, by table
        QMap<QString, qint64> restored;  // rows the restore reported, by table
        QStringList notices;             // leftovers of earlier runs removed on the way, in Korean
    };
    // Restores `file` (an absolute path on the server's computer) into a temporary database and
    // checks it. Never throws: every failure is a failed verification with its reason. The
    // restore's output lines go to `onLine`. Anything but a regular file, or a name holding a
    // control character, is refused at once.
    Verification verify(const QString &file, const LineSink &onLine);

    // "백업 파일: <file>", with its size when the file is on this computer and can be looked at.
    QString fileLine(const QString &file) const;

    // Why a local backup file cannot be complete; empty when it looks complete: a regular file,
    // gbak's header, a whole number of the server's write units, and the end-of-backup record in
    // the last one. Only a first sieve: the trial restore is the proof.
    static QString completenessProblem(const QString &path);

    // Table name to row count, as gbak's verbose output reports them ("writing data for table X"
    // or "restoring data for table X", then "N records written/restored").
    static QMap<QString, qint64> reportedCounts(const QStringList &lines);

    // The tables whose rows are read and counted.
    static const QStringList &checkedTables();

    // What the server's account must be allowed to do, with the command that prepares the folder.
    static QString serverCannotWriteText(const QString &folder, const QString &file);
    // A backup that ran out of space: the folder and, when it is on this computer, the space left.
    static QString noSpaceText(const QString &folder, bool onThisComputer);

    // The name with each control character written out ("\n", "\x1b"), so that it shows on one line.
    static QString visibleName(const QString &name);

private:
    QString chooseFileName(const QString &folder, bool canLookInside) const;
    Verification verifyEmbedded(const QString &file, const LineSink &onLine);
    Verification verifyOnServer(const QString &file, const LineSink &onLine);
    Verification checkOnServer(const QString &file, const QString &temporary, const QString &token,
                               QStringList *restoreLines, bool *made, bool *dropped, const LineSink &onLine);
    Verification verdict(const QString &file, const QStringList &restoreLines, const QStringList &answers) const;
    QStringList removeLeftovers();
    VerificationRecords::Removal dropIfOurs(const QString &path, const QString &token);
    QString serverName() const;
    FbConnection openOnServer(const QString &path) const;
    bool interrupted() const;

    Server m_server;
    VerificationRecords m_records;
    Clock m_clock;
    std::function<bool()> m_interrupted;
    FbService m_service;
    // What the last backup of this object wrote: its file, output and whether it finished.
    QString m_lastFile;
    QStringList m_lastLines;
    bool m_lastFinished = false;
};
