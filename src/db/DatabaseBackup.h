#pragma once

#include "FbService.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>

class TDbInfo;

// A backup of the system's database written by the database server through its services API,
// and the check that such a file restores completely.
//
// The backup: the server writes "<alias>_yyMMdd_hhmmss.fbk" into a folder on its own computer;
// every line of its verbose output is handed on as it arrives.
//
// The check: the server restores the file into a temporary database in the same folder; every
// row of the system's tables is read there and counted against what the backup's and the
// restore's own output reported, the restore must have written its closing line, every
// generator must be at or above the highest id of its table; then the temporary database is
// dropped. Before any restore the file's completeness is checked here: restoring a cut-off file
// makes the server wait for a "next volume", which has brought servers down.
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
    };
    static Server serverOf(const TDbInfo &info, const QString &alias, bool isThisComputer);

    using LineSink = std::function<void(const QString &)>;
    using Clock = std::function<QDateTime()>;

    explicit DatabaseBackup(Server server, Clock clock = {});

    // "<folder>/<alias>_yyMMdd_hhmmss.fbk"; the server's separator is "/".
    static QString backupFileName(const QString &folder, const QString &alias, const QDateTime &start);

    // Attaches to the server's service manager; throws FbError. Stays attached until destroyed.
    void attach();
    bool isAttached() const { return m_service.isAttached(); }

    // Creates `folder` when it is missing on this computer (one level; when the server runs here,
    // so that the server's user may write into it), has the server back the database up into it
    // and returns the file's path. Throws std::runtime_error (FbError for the server's errors).
    QString backup(const QString &folder, const LineSink &onLine);

    struct Verification
    {
        bool passed = false;
        QString text;                    // "검증 완료: ..." or "검증 실패: ..."
        QMap<QString, qint64> rowsRead;  // rows read in the restored database, by table
        QMap<QString, qint64> restored;  // rows the restore reported, by table
    };
    // Restores `file` (a path on the server's computer) into a temporary database beside it and
    // checks it. Never throws: every failure is a failed verification with its reason. The
    // restore's output lines go to `onLine`.
    Verification verify(const QString &file, const LineSink &onLine);

    // Why a local backup file cannot be complete; empty when it looks complete: gbak's header,
    // a whole number of the server's write units, and the end-of-backup record in the last one.
    static QString completenessProblem(const QString &path);

    // Table name to row count, as gbak's verbose output reports them ("writing data for table X"
    // or "restoring data for table X", then "N records written/restored").
    static QMap<QString, qint64> reportedCounts(const QStringList &lines);

    // The tables whose rows are read and counted.
    static const QStringList &checkedTables();

private:
    Verification check(const QString &file, const QString &temporary, const QStringList &restoreLines);
    QString temporaryDatabaseName(const QString &file) const;
    void dropTemporary(const QString &path);

    Server m_server;
    Clock m_clock;
    FbService m_service;
    // What the last backup of this object wrote: its file, output and whether it finished.
    QString m_lastFile;
    QStringList m_lastLines;
    bool m_lastFinished = false;
};
