#include "AutoUpgrader.h"

#include "NetworkLookup.h"
#include "WidgetUserInterface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

const QString UpgradeCaption = QStringLiteral("출시 안내");
const QString ErrorCaption = QStringLiteral("오류");
const QString RestartFailedText =
    QStringLiteral("새 버전을 설치했지만 시작하지 못했습니다.\r\n프로그램을 다시 시작하십시오.");

QString upgradeQuestion(int number)
{
    return QStringLiteral("새 버전(%1)이 출시되었습니다.\r\n지금 업데이트하시겠습니까?").arg(number);
}

AutoUpgrader::Hooks &hooks()
{
    static AutoUpgrader::Hooks hooks;
    return hooks;
}

// A restart waits until this process has let go of its one-instance lock: started at once, the new
// program would find the lock still held and end. The application object is destroyed after the
// data module has released the lock, and that is when the post routine runs.
struct PendingRestart
{
    QString program;
    QStringList arguments;
    QString workingFolder;
};

PendingRestart &pendingRestart()
{
    static PendingRestart pending;
    return pending;
}

void startPendingRestart()
{
    PendingRestart &pending = pendingRestart();
    if (!pending.program.isEmpty())
        QProcess::startDetached(pending.program, pending.arguments, pending.workingFolder);
    pending.program.clear();
}

bool scheduleRestart(const QString &program, const QStringList &arguments)
{
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return false;
    PendingRestart &pending = pendingRestart();
    if (pending.program.isEmpty())
        qAddPostRoutine(startPendingRestart);
    pending.program = file.absoluteFilePath();
    pending.arguments = arguments;
    pending.workingFolder = file.absolutePath();
    return true;
}

void quitApplication()
{
    // At once for every loop that runs (a dialog's too), and once more queued for the main loop
    // when the upgrade ends before that loop has started (the console's login runs before it).
    QCoreApplication::quit();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

struct AutoUpgrader::Private
{
    AutoUpgrader *q;
    Options options;
    QThread *worker = nullptr;
    bool started = false;

    void runOnWorker(std::function<void()> work, std::function<void()> done);
    void checked(const UpgradeOffer &offer);
    bool reported(bool networkFailure, SignedDownloadResult::Outcome failure) const;
    void installed(const UpgradeInstall &result);
};

// Network failures only where the options ask for them; a stop at the program's end never.
bool AutoUpgrader::Private::reported(bool networkFailure, SignedDownloadResult::Outcome failure) const
{
    if (failure == SignedDownloadResult::Outcome::Cancelled)
        return false;
    return !networkFailure || options.reportTransferFailures;
}

void AutoUpgrader::setHooks(Hooks hooks)
{
    ::hooks() = std::move(hooks);
}

AutoUpgrader::AutoUpgrader(Options options, QObject *parent)
    : QObject(parent)
    , d(new Private{this, std::move(options)})
{
}

AutoUpgrader::~AutoUpgrader()
{
    // The worker reads only its own copies and emits progress on this object, which must outlive it.
    // Nothing waits on the network: the cancelled download ends within a fraction of a second.
    d->options.policy.cancel.cancel();
    if (d->worker) {
        d->worker->wait();
        delete d->worker;
    }
    delete d;
}

namespace {

bool askUser(QWidget *owner, const QString &caption, const QString &text)
{
    if (hooks().question)
        return hooks().question(caption, text);
    QMessageBox box(QMessageBox::Question, caption, displayText(text), QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void tellUser(QWidget *owner, const QString &caption, const QString &text, QMessageBox::Icon icon)
{
    if (hooks().message) {
        hooks().message(caption, text);
        return;
    }
    QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, owner);
    box.exec();
}

bool startProgram(const QString &program, const QStringList &arguments)
{
    if (hooks().start)
        return hooks().start(program, arguments);
    return scheduleRestart(program, arguments);
}

void quitProgram()
{
    if (hooks().quit)
        hooks().quit();
    else
        quitApplication();
}

} // namespace

void AutoUpgrader::start()
{
    if (d->started)
        return;
    d->started = true;

    // The worker gets copies: it never touches the options or any window.
    const UpgradeSource source = d->options.source;
    const int ownNumber = d->options.ownNumber;
    const DownloadPolicy policy = d->options.policy;
    auto offer = std::make_shared<UpgradeOffer>();
    d->runOnWorker([offer, source, ownNumber, policy] { *offer = CheckForUpgrade(source, ownNumber, policy); },
                   [this, offer] { d->checked(*offer); });
}

void AutoUpgrader::Private::runOnWorker(std::function<void()> work, std::function<void()> done)
{
    worker = QThread::create(std::move(work));
    QObject::connect(worker, &QThread::finished, q, [this, done = std::move(done)] {
        // finished comes from the thread's last steps: let it end before the object goes.
        worker->wait();
        delete worker;
        worker = nullptr;
        done();
    });
    worker->start();
}

void AutoUpgrader::Private::checked(const UpgradeOffer &offer)
{
    QWidget *owner = options.owner;
    switch (offer.outcome) {
    case UpgradeOffer::Outcome::UpToDate:
        emit q->finished();
        return;
    case UpgradeOffer::Outcome::Failed:
        if (reported(offer.networkFailure(), offer.failure))
            tellUser(owner, ErrorCaption, offer.message, QMessageBox::Warning);
        emit q->finished();
        return;
    case UpgradeOffer::Outcome::Offered:
        break;
    }

    // A folder the program cannot replace its file in: the package manager brings new versions.
    if (IsPackagedInstallation(QFileInfo(options.programPath).absolutePath())) {
        tellUser(owner, UpgradeCaption, PackageManagerUpdatesText, QMessageBox::Information);
        emit q->aborted();
        emit q->finished();
        return;
    }

    if (!askUser(owner, UpgradeCaption, upgradeQuestion(offer.offeredNumber))) {
        emit q->aborted();
        emit q->finished();
        return;
    }

    const UpgradeSource source = options.source;
    const UpgradeInfo offered = offer.info;
    const QString programPath = options.programPath;
    const DownloadPolicy policy = options.policy;
    AutoUpgrader *self = q;
    auto result = std::make_shared<UpgradeInstall>();
    // Progress is emitted from the worker; receivers in the GUI thread get it queued. The
    // upgrader outlives the worker (its destructor waits).
    runOnWorker(
        [self, result, source, offered, programPath, policy] {
            *result = InstallUpgrade(source, offered, programPath, policy, [self](qint64 received, qint64 total) {
                if (total > 0)
                    emit self->progress(int(qBound(qint64(0), received * 100 / total, qint64(100))));
            });
        },
        [this, result] { installed(*result); });
}

void AutoUpgrader::Private::installed(const UpgradeInstall &result)
{
    QWidget *owner = options.owner;
    if (!result.ok) {
        if (reported(result.networkFailure(), result.failure))
            tellUser(owner, ErrorCaption, result.message, QMessageBox::Warning);
        emit q->aborted();
        emit q->finished();
        return;
    }
    // The program file has been replaced: the new version takes over. When it cannot be started
    // the old one keeps running (a station keeps serving), and the next start runs the new version.
    if (!startProgram(options.programPath, options.restartArguments)) {
        tellUser(owner, UpgradeCaption, RestartFailedText, QMessageBox::Warning);
        emit q->finished();
        return;
    }
    emit q->finished();
    quitProgram();
}

AutoUpgrader *SetupAutoUpgrader(QWidget *owner, const QString &programPath, const SiteSettings &site)
{
    const std::optional<UpgradeSource> source = UpgradeSourceFor(QFileInfo(programPath).fileName(), site);
    if (!source || !IsInternetConnected())
        return nullptr;
    AutoUpgrader::Options options;
    options.programPath = programPath;
    options.ownNumber = OwnUpgradeNumber(source->programName);
    options.source = *source;
    options.policy = DownloadPolicy::forSite(site);
    options.owner = owner;
    auto *upgrader = new AutoUpgrader(std::move(options), owner);
    QObject::connect(upgrader, &AutoUpgrader::finished, upgrader, &QObject::deleteLater);
    upgrader->start();
    return upgrader;
}
