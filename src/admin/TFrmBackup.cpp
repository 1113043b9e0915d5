/*
 * Runs a database backup from a dialog and reports each step in the log. The folder box is filled
 * from the INI file's BACKUPPATH/PATH entry when the window is first activated, or from the folder
 * chooser. RunBackup checks the folder, closes the data module's connection, attaches a
 * DatabaseBackup, streams its backup and verification lines into the log, then reconnects and
 * stores the typed folder. One function-local static holds the Hooks shared by every window of
 * this kind, and its empty members fall back to the real folder chooser, message boxes and clock.
 */
#include "TFrmBackup.h"

#include "BackupFailure.h"
#include "DatabaseBackup.h"
#include "FbError.h"
#include "IniFile.h"
#include "SiteSettings.h"
#include "TDm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The static is built on first use and replaced whole by setHooks, so each window reads whatever
// was stored last.
TFrmBackup::Hooks &hooks()
{
    static TFrmBackup::Hooks hooks;
    return hooks;
}

const QString Section = QStringLiteral("BACKUPPATH");
const QString Key = QStringLiteral("PATH");
// Logged only when verification passed, as the last line of a completed run.
const QString FinishedLine = QStringLiteral("백업 완료 -----------------------------");

} // namespace

void TFrmBackup::setHooks(Hooks newHooks)
{
    hooks() = std::move(newHooks);
}

TFrmBackup::TFrmBackup(TDm &dm, QWidget *parent)
    : LongRunDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBackup"));
    setWindowTitle(QStringLiteral("데이터 백업 하기"));
    resize(640, 480);

    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setPlaceholderText(QStringLiteral("저장할 경로를 입력하세요"));
    btnFolder1 = new QPushButton(QStringLiteral("지정"), this);
    btnFolder1->setObjectName(QStringLiteral("btnFolder1"));
    btnBackup = new QPushButton(QStringLiteral("백업"), this);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    Log = new QPlainTextEdit(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setReadOnly(true);
    Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *top = new QHBoxLayout;
    top->addWidget(edtPath, 1);
    top->addWidget(btnFolder1);
    top->addWidget(btnBackup);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Log, 1);

    connect(btnFolder1, &QPushButton::clicked, this, &TFrmBackup::btnFolder1Click);
    connect(btnBackup, &QPushButton::clicked, this, &TFrmBackup::btnBackupClick);
}

TFrmBackup::~TFrmBackup() = default;

bool TFrmBackup::event(QEvent *event)
{
    // Every activation reaches FormActivate; the m_folderRead flag there makes only the first one
    // read the INI file.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return LongRunDialog::event(event);
}

// The remembered folder, read when the window first becomes active: a later activation (back from
// the folder chooser) must not undo what the operator chose or typed.
void TFrmBackup::FormActivate()
{
    if (m_folderRead)
        return;
    m_folderRead = true;
    showFolder(IniFile(m_dm.IniFileName()).readString(Section, Key));
}

// The folder shown selected, so that typing one replaces it instead of adding to it.
void TFrmBackup::showFolder(const QString &folder)
{
    edtPath->setText(folder);
    edtPath->selectAll();
    edtPath->setFocus();
}

void TFrmBackup::btnFolder1Click()
{
    QString folder;
    if (hooks().chooseFolder)
        folder = hooks().chooseFolder(edtPath->text());
    else
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("폴더 선택"), edtPath->text());
    // Empty text means the chooser was cancelled, and the box keeps what it had.
    if (!folder.isEmpty())
        showFolder(folder);
}

void TFrmBackup::btnBackupClick()
{
    RunBackup();
}

void TFrmBackup::RunBackup()
{
    // A run already under way, marked by setBusy below, makes a second call return without doing
    // anything.
    if (isBusy())
        return;
    // The folder as it stood when the run began is the one used and remembered.
    const QString typed = edtPath->text();
    const QString folder = typed.trimmed();
    // The check runs before anything is closed, so a rejected folder leaves the connection and the
    // button as they were.
    if (const QString problem = DatabaseBackup::folderProblem(folder); !problem.isEmpty()) {
        showMessage(QMessageBox::Critical, QStringLiteral("오류"), problem);
        return;
    }
    setBusy(true);
    // The connection is closed before the service attaches, and each path below that gets past
    // this point calls ConnectDatabase again.
    m_dm.Database().close();

    DatabaseBackup::Server server = DatabaseBackup::serverOf(m_dm.DbInfo(), m_dm.alias(), m_dm.isServerComputer());
    // The server description comes from the data module's database info and alias and from whether
    // this computer is the server; the Firebird configuration folder comes from the site settings
    // file, which is read on every run.
    server.firebirdConfigFolder = SiteSettings::read(m_dm.ConfFileName()).firebirdConfigDir;
    auto backup = std::make_unique<DatabaseBackup>(std::move(server), hooks().clock);
    Log->clear();
    try {
        backup->attach();
    } catch (const FbError &error) {
        // No attachment: the folder is not stored and "백업" stays enabled.
        m_dm.ConnectDatabase();
        setBusy(false);
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error.message());
        return;
    }
    // Kept only after attach succeeded, so m_backup is never an unattached service.
    m_backup = std::move(backup);
    BackupServiceAttach();

    const auto notify = [this](const QString &line) { BackupServiceTextNotify(line); };
    bool completed = false;
    // Backup and verification run in order in one try, so an exception from either skips the rest
    // and becomes a single log line through BackupFailureText.
    try {
        const QString file = m_backup->backup(folder, notify);
        const DatabaseBackup::Verification verification = m_backup->verify(file, notify);
        for (const QString &notice : verification.notices)
            BackupServiceTextNotify(notice);
        BackupServiceTextNotify(verification.text);
        BackupServiceTextNotify(m_backup->fileLine(file));
        // A verification that did not pass still logs its text and the file line, but the run does
        // not count as completed.
        completed = verification.passed;
        if (completed)
            BackupServiceTextNotify(FinishedLine);
    } catch (const std::exception &error) {
        BackupServiceTextNotify(BackupFailureText(error));
    }

    // Reached on success and on a caught failure alike, so after an attached run the connection is
    // always restored and the folder always stored.
    m_dm.ConnectDatabase();
    IniFile::writeValue(m_dm.IniFileName(), Section, Key, typed);
    setBusy(false);
    // After a failure the operator may mend the cause (the folder, the server) and try again here.
    if (!completed)
        btnBackup->setEnabled(true);
}

void TFrmBackup::BackupServiceAttach()
{
    btnBackup->setEnabled(false);
}

void TFrmBackup::BackupServiceTextNotify(const QString &line)
{
    Log->appendPlainText(line);
    keepPainting();
}

void TFrmBackup::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // A set message hook takes the place of the box.
    if (hooks().message) {
        hooks().message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}
