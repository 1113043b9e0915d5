#pragma once

#include <QString>
#include <QStringList>

#include "VerificationRecords.h"

#include <functional>

// A trial restore of a backup file on this computer by Firebird's embedded engine, in child
// processes of this program and never in the database server: "gbak -c" into a private temporary
// folder of its own (the database, FIREBIRD_LOCK and FIREBIRD_TMP all inside it), then isql runs
// the restore check's statements on the restored database. A damaged file can then harm nothing
// but the child reading it. The children get /dev/null as standard input (so a request for "the
// next volume" of a cut file ends the restore), a time limit, and die with this process.
//
// The folder is recorded (VerificationRecords) before it is made and holds the record's token in
// a file of its own; it is removed before run() returns, and one left by a run that was killed is
// removed through its record by a later one (removeFolder), never found by its name.
class EmbeddedRestore
{
public:

    enum class Outcome { Done, Failed, Interrupted };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString error;            // for Failed: why, in Korean
        QStringList restoreLines; // gbak's verbose output
        QStringList answers;      // isql's output
    };
    using LineSink = std::function<void(const QString &)>;

    static constexpr int DefaultTimeLimitMs = 60 * 60 * 1000;

    // `interrupted` is asked while a child runs; once it answers true the child is killed.
    explicit EmbeddedRestore(VerificationRecords &records, std::function<bool()> interrupted = {},
                             int timeLimitMs = DefaultTimeLimitMs);

    // Restores `backupFile` (an absolute path) and runs `checkScript` on the result; each line of
    // gbak's output goes to `onLine` as it comes. Done means both children ran to their end with
    // status 0; what they said is for the caller to judge.
    Result run(const QString &backupFile, const QString &checkScript, const LineSink &onLine) const;

    // Removes the private folder at `folder` when it is one: a real folder (no link) of this user,
    // private to it, holding `token`. Its contents are removed through the opened folder, so
    // nothing outside it is reached whatever its entries are.
    static VerificationRecords::Removal removeFolder(const QString &folder, const QString &token);

private:
    void restoreInFolder(const QString &folder, const QString &backupFile, const QString &checkScript,
                         const LineSink &onLine, Result *result) const;
    Outcome runChild(const QString &program, const QStringList &arguments, const QString &folder, QStringList *lines,
                     const LineSink &onLine, QString *error) const;

    VerificationRecords &m_records;
    std::function<bool()> m_interrupted;
    int m_timeLimitMs;
};
