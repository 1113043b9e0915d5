#pragma once

#include "ProgramUpgrade.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

// The automatic upgrade of a running program. The check and the download run on a worker thread,
// so the window (and a station's serving line) never waits on the network; the question, the
// replacement and the restart happen on the GUI thread.
//
//  1. fetch and verify the information file; a number not higher than the own one ends quietly;
//  2. ask, titled "출시 안내"; No ends;
//  3. download the program, check it against the information file and its signature, back the
//     running file up into "backup/", replace it;
//  4. start the new program with the restart arguments and quit this one.
//
// A failure of the network (no answer, a stall, a deadline passed) ends silently unless
// reportTransferFailures (the utility reports it). A signature that does not verify, a file that
// is not the one the information file names, a file too large, a failed replacement and a packaged
// installation are always reported. Destroying the upgrader (the window closing, the program
// ending on a signal) stops a running download at once and removes what it had written.
class AutoUpgrader : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString programPath;            // the running program's file
        int ownNumber = 0;              // OwnUpgradeNumber(...)
        UpgradeSource source;
        DownloadPolicy policy;          // key, size cap and time limits (DownloadPolicy::forSite)
        QStringList restartArguments;   // the utility: {"/+afterupgrade"}
        bool reportTransferFailures = false;
        QPointer<QWidget> owner;        // parent of the question and messages
    };

    // What the user sees and what is started; tests replace them. Empty members: QMessageBox,
    // QProcess::startDetached (deferred until the application object is gone, so that the new
    // program does not find this one's single-instance lock still held) and QCoreApplication::quit.
    struct Hooks
    {
        std::function<bool(const QString &caption, const QString &text)> question;
        std::function<void(const QString &caption, const QString &text)> message;
        std::function<bool(const QString &program, const QStringList &arguments)> start;
        std::function<void()> quit;
    };
    static void setHooks(Hooks hooks);

    explicit AutoUpgrader(Options options, QObject *parent = nullptr);
    ~AutoUpgrader() override; // stops a running download and waits for its worker

    void start(); // returns at once; the steps above follow from the event loop

signals:
    void progress(int percent); // of the program file's download
    void aborted();             // the upgrade stopped after it had begun (failure or No)
    void finished();            // every path ends here, also "up to date"

private:
    struct Private;
    Private *d;
};

// The console (at each login window) and the station (once at start) call this: nothing happens
// unless the system reports an internet connection and the upgrade server is set. Returns the
// upgrader started (owned by `owner`), or nullptr.
AutoUpgrader *SetupAutoUpgrader(QWidget *owner, const QString &programPath, const SiteSettings &site);
