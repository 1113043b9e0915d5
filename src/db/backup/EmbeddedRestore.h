#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A trial restore of a backup file on this computer by Firebird's embedded engine, in child
// processes of this program and never in the database server: "gbak -c" into a private temporary
// folder of its own (the database, FIREBIRD_LOCK and FIREBIRD_TMP all inside it), then isql runs
// the restore check's statements on the restored database. A damaged file can then harm nothing
// but the child reading it. The children get /dev/null as standard input (so a request for "the
// next volume" of a cut file ends the restore), a time limit, and die with this process; the
// folder is removed before run() returns.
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
    explicit EmbeddedRestore(std::function<bool()> interrupted = {}, int timeLimitMs = DefaultTimeLimitMs);

    // Restores `backupFile` (an absolute path) and runs `checkScript` on the result; each line of
    // gbak's output goes to `onLine` as it comes. Done means both children ran to their end with
    // status 0; what they said is for the caller to judge.
    Result run(const QString &backupFile, const QString &checkScript, const LineSink &onLine) const;

    // Private folders of earlier runs whose program has ended without removing them (killed, or
    // the computer went down): removed; their paths are returned.
    static QStringList removeStaleFolders();

private:
    Outcome runChild(const QString &program, const QStringList &arguments, const QString &folder, QStringList *lines,
                     const LineSink &onLine, QString *error) const;

    std::function<bool()> m_interrupted;
    int m_timeLimitMs;
};
