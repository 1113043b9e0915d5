// The utility's one window answers all of its buttons and menus (alias registration, downloads and
// its own upgrade, remote support, account control, task manager); each is short and they share the
// window's settings and messages, so they stay in one unit.
#include "TMainForm.h"

#include "AliasRegistration.h"
#include "AutoUpgrader.h"
#include "ProcessControl.h"
#include "ProgramUpgrade.h"
#include "UacRegistry.h"
#include "UpdateNames.h"
#include "VersionText.h"
#include "WidgetUserInterface.h"
#include "WindowsVersion.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// Resources compiled into a static library are registered by hand (outside any namespace).
static void registerUtilityPictures()
{
    // The static local runs the lambda once, so the resources are registered for the first window
    // only, however many are made.
    static const bool registered = [] {
        Q_INIT_RESOURCE(util);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// The child geometries in buildControls are placed by hand against this width.
const QSize WindowSize(460, 360);
const QString SelectTitle = QStringLiteral("업데이트할 파일 선택");
const QString ErrorCaption = QStringLiteral("오류");
const QString NoticeCaption = QStringLiteral("알림");
const QString RebootQuestion = QStringLiteral(
    "컴퓨터를 재부팅하여야 합니다. \r\r실행중인 응용 프로그램을 모두 종료하십시오\r\r지금 재부팅할까요?.");
// The remote-support clients on this platform.
const QString RemoteClientProcess = QStringLiteral("PcHelpWare.exe");
const QString ViewerProcess = QStringLiteral("winvnc.exe");
// StartRemoteSupport saves the downloaded client under this name in the program folder;
// btnFinishClick ends processes by the other two names, not by this one.
const QString RemoteClientTarget = QStringLiteral("rc.exe");

// Shown when startProgram fails, with the path in the platform's separators.
QString cannotStart(const QString &program)
{
    return QStringLiteral("'%1' 프로그램을 시작할 수 없습니다.").arg(QDir::toNativeSeparators(program));
}

// One set of hooks for the whole process, shared by every window; each empty member makes its
// helper fall back to the real dialog, process or command.
TMainForm::Hooks &hooks()
{
    static TMainForm::Hooks hooks;
    return hooks;
}

// The window's background: the picture, scaled to the window.
class BackgroundPicture : public QWidget
{
public:
    // The picture is loaded from the resources once; paintEvent only renders it.
    explicit BackgroundPicture(QWidget *parent)
        : QWidget(parent)
        , m_renderer(QStringLiteral(":/images/util-background.svg"))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Stretched to the whole widget, so its proportions follow the window, not the picture.
        m_renderer.render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer m_renderer;
};

// A 28-pixel icon with its text beside it; the same text serves as the tooltip.
QToolButton *pictureButton(const QString &name, const QString &picture, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(28, 28));
    button->setText(text);
    button->setToolTip(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    return button;
}

} // namespace

const QString TMainForm::ApplicationTitle = QStringLiteral("Zelvo 유틸리티");

// Replaces every hook at once; the helpers read them on each call, so existing windows see the
// change.
void TMainForm::setHooks(Hooks newHooks)
{
    hooks() = std::move(newHooks);
}

TMainForm::TMainForm(Options options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_options(std::move(options))
{
    // Registered before buildControls, which loads the pictures from the resources.
    registerUtilityPictures();
    setObjectName(QStringLiteral("MainForm"));
    setFixedSize(WindowSize);
    buildControls();
    // Runs after buildControls because it sets texts and enabling on the controls made there.
    FormCreate(m_options.arguments);
    // Centred on the primary screen's available area; with no screen the window keeps its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), WindowSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TMainForm::~TMainForm() = default;

void TMainForm::buildControls()
{
    // Created first so later children paint above it; its event filter gives the right-click menu
    // and the dragging of the frameless window.
    Image = new BackgroundPicture(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(rect());
    Image->installEventFilter(this);

    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(QIcon(QStringLiteral(":/images/util-close.svg")));
    btnClose->setIconSize(QSize(20, 20));
    btnClose->setAutoRaise(true);
    btnClose->setToolTip(QStringLiteral("닫기"));
    // A 26-pixel button 8 pixels from the top right: x is 460 - 34 = 426.
    btnClose->setGeometry(WindowSize.width() - 34, 8, 26, 26);
    connect(btnClose, &QToolButton::clicked, this, &TMainForm::btnCloseClick);

    dspCaption = new QLabel(ApplicationTitle, this);
    dspCaption->setObjectName(QStringLiteral("dspCaption"));
    QFont bold = dspCaption->font();
    bold.setBold(true);
    dspCaption->setFont(bold);
    QPalette captionColours = dspCaption->palette();
    captionColours.setColor(QPalette::WindowText, Qt::white);
    dspCaption->setPalette(captionColours);
    dspCaption->setGeometry(14, 8, WindowSize.width() - 56, 40);
    // Presses on the caption move the window like presses on the picture.
    dspCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

    const int left = 14;
    // Each group spans 460 - 2 * 14 = 432 pixels between the margins.
    const int width = WindowSize.width() - 2 * left;

    GroupBox1 = new QGroupBox(QStringLiteral("파일 다운로드 "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Room for the title's trailing blank, which text measurement leaves out.
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox#GroupBox1::title { padding-right: 3px; }"));
    dspSvFileName = new QLabel(QStringLiteral("선택 :"), GroupBox1);
    dspSvFileName->setObjectName(QStringLiteral("dspSvFileName"));
    dspSvFileName->setMinimumWidth(120);
    // The ignored horizontal policy lets a long file name be cut instead of widening the group.
    dspSvFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnOpen = new QPushButton(QStringLiteral("선택"), GroupBox1);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnDown = new QPushButton(QStringLiteral("내려받기"), GroupBox1);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    // A right press on the download button opens the same menu as a right press on the background.
    btnDown->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *downloads = new QHBoxLayout(GroupBox1);
    downloads->addWidget(dspSvFileName, 1);
    downloads->addWidget(btnOpen);
    downloads->addWidget(btnDown);
    GroupBox1->setGeometry(left, 60, width, 72);
    connect(btnOpen, &QPushButton::clicked, this, &TMainForm::btnOpenClick);
    connect(btnDown, &QPushButton::clicked, this, &TMainForm::btnDownClick);
    connect(btnDown, &QPushButton::customContextMenuRequested, this,
            [this](const QPoint &position) { showPopupMenu(btnDown->mapToGlobal(position)); });

    GroupBox2 = new QGroupBox(QStringLiteral("원격 A/S 연결 요청"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    btnServer1 = pictureButton(QStringLiteral("btnServer1"), QStringLiteral(":/images/util-remote.svg"),
                               QStringLiteral("서버 1"), GroupBox2);
    btnServer2 = pictureButton(QStringLiteral("btnServer2"), QStringLiteral(":/images/util-remote.svg"),
                               QStringLiteral("서버 2"), GroupBox2);
    btnFinish = new QPushButton(QStringLiteral("  연결 종료"), GroupBox2);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    auto *remote = new QHBoxLayout(GroupBox2);
    remote->addWidget(btnServer1);
    remote->addWidget(btnServer2);
    remote->addStretch();
    remote->addWidget(btnFinish);
    GroupBox2->setGeometry(left, 140, width, 80);
    connect(btnServer1, &QToolButton::clicked, this, &TMainForm::btnServer1Click);
    connect(btnServer2, &QToolButton::clicked, this, &TMainForm::btnServer2Click);
    connect(btnFinish, &QPushButton::clicked, this, &TMainForm::btnFinishClick);

    GroupBox3 = new QGroupBox(QStringLiteral("데이터 설정"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    btnDatabaseSetup = pictureButton(QStringLiteral("btnDatabaseSetup"), QStringLiteral(":/images/util-database.svg"),
                                     QStringLiteral("데이터베이스 등록"), GroupBox3);
    // Stays disabled unless FormCreate enables it from the start arguments.
    btnDatabaseSetup->setEnabled(false);
    auto *data = new QHBoxLayout(GroupBox3);
    data->addWidget(btnDatabaseSetup);
    data->addStretch();
    GroupBox3->setGeometry(left, 228, width, 80);
    connect(btnDatabaseSetup, &QToolButton::clicked, this, &TMainForm::btnDatabaseSetupClick);

    StatusPane = new QLabel(QStringLiteral("진행"), this);
    StatusPane->setObjectName(QStringLiteral("StatusPane"));
    StatusPane->setFrameShape(QFrame::StyledPanel);
    StatusPane->setAlignment(Qt::AlignCenter);
    StatusPane->setGeometry(left, 320, 64, 26);
    Progressbar = new QProgressBar(this);
    Progressbar->setObjectName(QStringLiteral("Progressbar"));
    // Starts on 0..100; downloadProgress switches it to the byte total, and the upgrade's progress
    // handler sets 0..100 again.
    Progressbar->setRange(0, 100);
    Progressbar->setValue(0);
    Progressbar->setTextVisible(false);
    Progressbar->setGeometry(left + 72, 320, width - 72, 26);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    MenuTaskmgr = PopupMenu->addAction(QStringLiteral("작업관리자 열기"));
    MenuTaskmgr->setObjectName(QStringLiteral("MenuTaskmgr"));
    MenuUAC = PopupMenu->addAction(QStringLiteral("사용자 계정 컨트롤 사용"));
    MenuUAC->setObjectName(QStringLiteral("MenuUAC"));
    MenuUACEnable = PopupMenu->addAction(QStringLiteral("사용자 계정 컨트롤 사용 안함"));
    MenuUACEnable->setObjectName(QStringLiteral("MenuUACEnable"));
    // The two account-control entries are enabled afresh each time the menu is about to show.
    connect(PopupMenu, &QMenu::aboutToShow, this, &TMainForm::PopupMenuPopup);
    connect(MenuTaskmgr, &QAction::triggered, this, &TMainForm::MenuTaskmgrClick);
    connect(MenuUAC, &QAction::triggered, this, &TMainForm::MenuUACClick);
    connect(MenuUACEnable, &QAction::triggered, this, &TMainForm::MenuUACEnableClick);
}

void TMainForm::FormCreate(const QStringList &arguments)
{
    // Absolute, cleaned and ending in '/', so file names are appended to it directly.
    Path = QDir::cleanPath(QDir(m_options.programFolder).absolutePath());
    if (!Path.endsWith(u'/'))
        Path += u'/';
    // A read error goes into m_siteError; the settings are used as returned.
    m_site = SiteSettings::read(Path + QStringLiteral("zelvobrivo.conf"), &m_siteError);
    DataBaseFileName.clear();

    // The start arguments decide the preselected file, its server address and target, and which
    // buttons are enabled.
    const UtilityStartMode start = EvaluateStartArguments(arguments, Path, m_site.updateServer);
    Execfile = start.Execfile;
    DBAlias = start.DBAlias;
    SerFileName = start.SerFileName;
    dFileName = start.dFileName;
    if (!start.fileLabel.isEmpty())
        dspSvFileName->setText(start.fileLabel);
    btnDown->setEnabled(start.downEnabled);
    btnDatabaseSetup->setEnabled(start.databaseSetupEnabled);
    setWindowTitle(ApplicationTitle + start.captionSuffix);

    // Started after the settings are read, because the upgrade needs the update server.
    if (m_options.selfUpgrade)
        startSelfUpgrade();

    // The caption gets the version in brackets and the same suffix as the title.
    dspCaption->setText(ApplicationTitle + QStringLiteral(" [") + GetVersionText() + QStringLiteral("]")
                        + start.captionSuffix);
}

void TMainForm::startSelfUpgrade()
{
    // Nothing is checked while the update server is not set.
    const std::optional<UpgradeSource> source = UpgradeSourceFor(UpdateNames::Utility, m_site);
    // With no update server the upgrade returns quietly, creating no upgrader.
    if (!source)
        return;
    AutoUpgrader::Options options;
    // A program path given in the options takes the place of the running executable's own path.
    options.programPath = m_options.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.programPath;
    options.ownNumber = OwnUpgradeNumber(UpdateNames::Utility);
    options.source = *source;
    options.policy = DownloadPolicy::forSite(m_site);
    // Passed to the program when the upgrader restarts it.
    options.restartArguments = {QStringLiteral("/+afterupgrade")};
    // Network failures of the upgrade are shown to the user here as well.
    options.reportTransferFailures = true;
    options.owner = this;
    AutoUpgraderPro = new AutoUpgrader(options, this);
    // The range is reset and the percent clamped to 0..100, because a file download may have left
    // the bar on a byte range.
    connect(AutoUpgraderPro, &AutoUpgrader::progress, this, [this](int percent) {
        Progressbar->setRange(0, 100);
        Progressbar->setValue(std::clamp(percent, 0, 100));
    });
    connect(AutoUpgraderPro, &AutoUpgrader::aborted, this, [this] {
        dspSvFileName->setText(QStringLiteral("중지됨.."));
        Progressbar->setValue(0);
    });
    AutoUpgraderPro->start();
}

// --- Downloads ---------------------------------------------------------------------------------

bool TMainForm::DownloadToFile(const QString &address, const QString &path, DownloadedFileKind kind)
{
    // No information file: expectedSize stays -1, so only the signature is checked, not a size or
    // digest.
    FileDownload download;
    download.url = QUrl(address);
    download.path = path;
    download.kind = kind;
    download.progress = downloadProgress();
    const SignedDownloadResult result = DownloadVerifiedFile(download, DownloadPolicy::forSite(m_site));
    // The result decides both the return value and the message shown.
    return downloadDone(result.ok(), result.message);
}

bool TMainForm::DownloadProgram(const QString &programName, const QString &path)
{
    // Through the program's information file, and never older than this utility's release of it or
    // the program already there.
    const std::optional<UpgradeSource> source = ProgramSourceOn(m_site.updateServer, programName);
    // A missing update server address is a failure with the not-set message.
    if (!source)
        return downloadDone(false, NoUpdateServerText);
    // The floor is the higher of this utility's built-in number for the program and the number in
    // the file at path; with 1 built in and 3 installed the server must offer 4 or more, and a
    // file that cannot be read counts as 0.
    const int installed = std::max(OwnUpgradeNumber(programName), InstalledUpgradeNumber(path, 0));
    const UpgradeInstall result =
        DownloadOfferedProgram(*source, installed, path, DownloadPolicy::forSite(m_site), downloadProgress());
    return downloadDone(result.ok, result.message);
}

FetchProgress TMainForm::downloadProgress()
{
    // Reset before every download; it reads complete only after success.
    StatusPane->setText(QStringLiteral("진행"));
    return [this](qint64 received, qint64 total) {
        // An unknown total (0 or less) or one beyond int's range leaves the bar as it is; received
        // is capped at total, so the value never passes the maximum.
        if (total > 0 && total <= std::numeric_limits<int>::max()) {
            if (Progressbar->maximum() != int(total))
                Progressbar->setRange(0, int(total));
            Progressbar->setValue(int(std::min(received, total)));
        }
    };
}

bool TMainForm::downloadDone(bool ok, const QString &message)
{
    // The bar returns to 0 whatever the result.
    Progressbar->setValue(0);
    if (!ok) {
        if (!message.isEmpty()) // empty: stopped because the utility is ending
            showMessage(QMessageBox::Warning, ErrorCaption, message);
        return false;
    }
    StatusPane->setText(QStringLiteral("완료"));
    return true;
}

void TMainForm::btnOpenClick()
{
    ChooseDownloadFile();
}

void TMainForm::ChooseDownloadFile()
{
    // A file preset by the start arguments is used without a dialog, with its target in the
    // program folder.
    if (!Execfile.isEmpty()) {
        SerFileName = ServerFileAddress(m_site.updateServer, QStringLiteral("upfile"), Execfile);
        dFileName = Path + Execfile;
    } else {
        // The hook, when set, takes the place of the dialog; an empty answer or a cancelled dialog
        // leaves every field as it was.
        const QString chosen = hooks().chooseFile
                                   ? hooks().chooseFile(SelectTitle, Path, QStringLiteral("*"), true)
                                   : [this] {
                                         QFileDialog dialog(this, SelectTitle, Path, QStringLiteral("*"));
                                         dialog.setFileMode(QFileDialog::ExistingFile);
                                         return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
                                     }();
        if (chosen.isEmpty())
            return;
        const QFileInfo file(chosen);
        Execfile = file.fileName();
        // The utility replaces itself only through its own upgrade.
        if (Execfile == UpdateNames::Utility) {
            showMessage(QMessageBox::Critical, QStringLiteral("선택 오류"), QStringLiteral("유틸 자신은 다운로드 할 수 없습니다."));
            Execfile.clear();
            return;
        }
        SerFileName = ServerFileAddress(m_site.updateServer, QStringLiteral("upfile"), Execfile);
        // The target is in the chosen file's own folder, not in the program folder.
        dFileName = QDir(file.absolutePath()).filePath(Execfile);
    }
    dspSvFileName->setText(QStringLiteral("파일 :") + Execfile);
    dspSvFileName->setToolTip(dspSvFileName->text());
    // Download is enabled only while a file name is set.
    btnDown->setEnabled(!Execfile.isEmpty());
}

void TMainForm::btnDownClick()
{
    // With a file named but no update server, a notice replaces the download.
    if (!Execfile.isEmpty() && m_site.updateServer.trimmed().isEmpty()) {
        showMessage(QMessageBox::Information, NoticeCaption, NoUpdateServerText);
        return;
    }
    if (SerFileName.isEmpty())
        return;
    // Kept so both can be restored after the notes download overwrites SerFileName and dFileName.
    const QString programAddress = SerFileName;
    const QString programFile = dFileName;
    const QString folder = QFileInfo(programFile).absolutePath();
    // The program is started from the target folder under its own file name.
    const QString program = QDir(folder).filePath(Execfile);
    // A file that did not verify is neither kept nor started.
    if (!DownloadProgram(Execfile, programFile))
        return;

    // The notes are fetched as a document beside the program; failing to get them only shows a
    // message.
    const QString notesName = ReleaseNotesName(Execfile);
    SerFileName = ServerFileAddress(m_site.updateServer, QStringLiteral("update"), notesName);
    dFileName = QDir(folder).filePath(notesName);
    dspSvFileName->setText(SerFileName);
    dspSvFileName->setToolTip(SerFileName);
    dspSvFileName->repaint();
    if (DownloadToFile(SerFileName, dFileName, DownloadedFileKind::Document)) {
        dspSvFileName->setText(dFileName);
        dspSvFileName->setToolTip(dFileName);
        const QUrl notes = QUrl::fromLocalFile(dFileName);
        // An openDocument hook takes the place of the desktop's handler.
        if (hooks().openDocument)
            hooks().openDocument(notes);
        else
            QDesktopServices::openUrl(notes);
    }
    // The program starts whether or not its notes came.
    if (!startProgram(program, folder))
        showMessage(QMessageBox::Warning, ErrorCaption, cannotStart(program));
    // A second press fetches the program again, not its notes as a program.
    SerFileName = programAddress;
    dFileName = programFile;
}

// --- Alias registration ------------------------------------------------------------------------

void TMainForm::btnDatabaseSetupClick()
{
    const QString folder = DatabaseDialogFolder(Path);
    const QString filter = QStringLiteral("*.fdb");
    QString chosen;
    if (hooks().chooseFile) {
        chosen = hooks().chooseFile(SelectTitle, folder, filter, false);
    } else {
        // A new database's name may be typed: the file need not exist yet.
        QFileDialog dialog(this, SelectTitle, folder, filter);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.selectedFiles().value(0);
    }
    if (chosen.isEmpty())
        return;
    // Stored as an absolute path for the alias entry.
    DataBaseFileName = QFileInfo(chosen).absoluteFilePath();
    RegisterAlias();
}

void TMainForm::RegisterAlias()
{
    // Needs both an alias from the start arguments and a chosen database; otherwise nothing
    // happens.
    if (DBAlias.isEmpty() || DataBaseFileName.isEmpty())
        return;
    QString error;
    QString aliasFile;
    // The global function writes the alias in the configured folder and reports which file it
    // changed.
    if (::RegisterAlias(m_site.firebirdConfigDir, DBAlias, DataBaseFileName, &error, &aliasFile)) {
        showMessage(QMessageBox::Information, NoticeCaption,
                    QStringLiteral("데이터베이스 별칭 \"%1\"을(를) 등록했습니다.\r\n%2\r\n\r\n"
                                   "데이터베이스 서버는 연결할 때마다 이 파일을 읽으므로 서버를 다시 시작하지 않아도 됩니다.")
                        .arg(DBAlias, QDir::toNativeSeparators(aliasFile)));
    } else {
        showMessage(QMessageBox::Critical, QStringLiteral("별칭 등록 오류"), error);
    }
    // The window closes after either outcome.
    close();
}

// --- Remote support ----------------------------------------------------------------------------

UacRegistry TMainForm::registry() const
{
    // A new wrapper on each call, on the file the site settings name relative to Path.
    return UacRegistry(m_site.uacRegistryFile(Path));
}

void TMainForm::btnServer1Click()
{
    StartRemoteSupport(1);
}

void TMainForm::btnServer2Click()
{
    StartRemoteSupport(2);
}

void TMainForm::StartRemoteSupport(int server)
{
    // Server 1 uses the remote server, server 2 the update server.
    const QString base = server == 1 ? m_site.remoteServer : m_site.updateServer;
    if (base.trimmed().isEmpty()) {
        showMessage(QMessageBox::Information, NoticeCaption, NoUpdateServerText);
        return;
    }
    const TWinVerInfo version = GetWinVerInfo(m_site.winVer);
    UacRegistry uac = registry();
    // Major version 6 or above counts as having account control; FUAC keeps the prompt setting,
    // sign-extended from 16 bits, to restore later, and -1 otherwise.
    FVista = version.Version.Major >= 6;
    FUAC = FVista ? int(qint16(uac.GetConsentPromptBehavior())) : -1;
    bool promptSwitchedOff = false;
    // The user is asked only when control is enabled and the prompt setting is positive.
    if (FVista && uac.IsUacEnabled() && FUAC > 0) {
        if (!ask(QStringLiteral("원활한 원격지원을 위하여\r\n사용자 계정 컨트롤를 꺼야 합니다.\r\n계속 진행하시겠습니까?")))
            return;
        // 0 turns the prompt off; a failure stops before anything is downloaded.
        if (!uac.SetConsentPromptBehavior(0)) {
            showMessage(QMessageBox::Critical, NoticeCaption,
                        QStringLiteral("사용자 계정 컨트롤기능 끄기 실패\r\n수동으로 사용자 계정 컨트롤를 끄고 연결하십시오."));
            return;
        }
        promptSwitchedOff = true;
    }
    // The client file is chosen by major and minor version but is always saved under the same
    // target name in the program folder.
    const QString client = RemoteSupportClientFile(version.Version.Major, version.Version.Minor);
    const QString target = Path + RemoteClientTarget;
    if (DownloadToFile(ServerFileAddress(base, QStringLiteral("upfile"), client), target, DownloadedFileKind::Program)) {
        if (startProgram(target, Path))
            return;
        showMessage(QMessageBox::Warning, ErrorCaption, cannotStart(target));
    }
    // No client runs, so nobody would end it: the consent prompt comes back at once.
    if (promptSwitchedOff)
        uac.SetConsentPromptBehavior(FUAC);
}

void TMainForm::btnFinishClick()
{
    // The hook, when set, takes the place of ending processes by name.
    const auto kill = [](const QString &name) {
        return hooks().killProcess ? hooks().killProcess(name) : KillProcessByName(name);
    };
    // If the main client was not ended, only the viewer is ended and the prompt stays as it is;
    // otherwise the saved prompt is put back when account control applies and it was positive.
    if (!kill(RemoteClientProcess)) {
        kill(ViewerProcess);
        return;
    }
    if (FVista && FUAC > 0)
        registry().SetConsentPromptBehavior(FUAC);
}

void TMainForm::btnCloseClick()
{
    close();
}

// --- Popup menu: account control and task manager ----------------------------------------------

void TMainForm::showPopupMenu(const QPoint &globalPosition)
{
    // Non-blocking: the entries act through their triggered signals.
    PopupMenu->popup(globalPosition);
}

void TMainForm::PopupMenuPopup()
{
    // Enabling follows the platform's major version from the settings and whether control is now
    // enabled.
    const UacMenuEnabling enabling = UacMenuEnablingFor(GetWinVerInfo(m_site.winVer).Version.Major, registry().IsUacEnabled());
    MenuUAC->setEnabled(enabling.turnOn);
    MenuUACEnable->setEnabled(enabling.turnOff);
}

void TMainForm::MenuUACClick()
{
    UacRegistry uac = registry();
    // Acts only when control is off, and asks about a restart only after the write succeeded.
    if (!uac.IsUacEnabled() && uac.SetUacEnabled(true))
        rebootAfterUacChange();
}

void TMainForm::MenuUACEnableClick()
{
    UacRegistry uac = registry();
    // The reverse of MenuUACClick: acts only when control is on.
    if (uac.IsUacEnabled() && uac.SetUacEnabled(false))
        rebootAfterUacChange();
}

void TMainForm::rebootAfterUacChange()
{
    // No: the setting stays changed and takes effect at the next restart.
    if (!ask(RebootQuestion))
        return;
    QString error;
    // The restart command from the site settings, run in the program folder.
    if (!runCommand(m_site.rebootCommand, &error))
        showMessage(QMessageBox::Critical, ErrorCaption, error);
}

void TMainForm::MenuTaskmgrClick()
{
    QString error;
    if (!runCommand(m_site.taskManagerCommand, &error))
        showMessage(QMessageBox::Critical, ErrorCaption, error);
}

// --- Moving the borderless window ---------------------------------------------------------------

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the background picture is handled; the caption lets mouse events through to it.
    if (watched != Image)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            showPopupMenu(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            // The window system moves the window where it can; otherwise it follows the mouse.
            QWindow *handle = windowHandle();
            // Without a native window, or when the system move is refused, the window is moved by
            // hand on each mouse move.
            m_dragging = !(handle && handle->startSystemMove());
            // The offset from the frame's top left keeps the grabbed point under the cursor: a
            // press at (500,300) on a frame at (400,200) gives (100,100).
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            // Puts the frame so the grabbed point stays under the cursor.
            move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release always ends dragging and is still passed on.
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- What leaves the window ---------------------------------------------------------------------

void TMainForm::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // With a message hook, no dialog is shown.
    if (hooks().message) {
        hooks().message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, this);
    box.exec();
}

bool TMainForm::ask(const QString &text)
{
    if (hooks().question)
        return hooks().question(ApplicationTitle, text);
    // No is the default button, so pressing Enter declines.
    return QMessageBox::question(this, ApplicationTitle, displayText(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

bool TMainForm::startProgram(const QString &program, const QString &workingFolder)
{
    if (hooks().startProgram)
        return hooks().startProgram(program, workingFolder);
    // Started detached with no arguments, so it outlives the utility.
    return QProcess::startDetached(program, {}, workingFolder);
}

bool TMainForm::runCommand(const QString &commandLine, QString *error)
{
    if (hooks().runCommand)
        return hooks().runCommand(commandLine, Path, error);
    // The command runs in the program folder, like the hook's.
    return RunConfiguredCommand(commandLine, Path, error);
}
