#pragma once

#include "SignedDownload.h"
#include "SiteSettings.h"
#include "UtilityStartMode.h"

#include <QMessageBox>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class AutoUpgrader;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class UacRegistry;

// The utility's one window: registers the database alias with the local Firebird server, fetches
// program files with their release notes from the update server, fetches and starts the
// remote-support client, switches the account-control stand-in and opens the task manager. Every
// download is used only when its signature verifies for the name it was asked by; a program comes
// only through its information file, newer than the one this utility knows. Borderless; dragged by
// its background.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    static const QString ApplicationTitle; // "Zelvo 유틸리티"

    struct Options
    {
        QString programFolder;     // with or without trailing separator
        QStringList arguments;     // after the program name, without --dir
        QString programPath;       // the running program, for the self-upgrade; empty: this process
        bool selfUpgrade = true;   // tests switch the automatic upgrade off
    };

    // What leaves the window: boxes, dialogs, started programs and commands, killed processes.
    // Tests replace them; an empty member does the real thing.
    struct Hooks
    {
        std::function<void(QMessageBox::Icon, const QString &caption, const QString &text)> message;
        std::function<bool(const QString &caption, const QString &text)> question;
        // A file dialog; `mustExist` false lets a new name be typed. Empty text: cancelled.
        std::function<QString(const QString &title, const QString &folder, const QString &filter, bool mustExist)> chooseFile;
        std::function<bool(const QString &program, const QString &workingFolder)> startProgram;
        std::function<bool(const QString &commandLine, const QString &workingFolder, QString *error)> runCommand;
        std::function<bool(const QString &name)> killProcess;
        std::function<bool(const QUrl &document)> openDocument;
    };
    static void setHooks(Hooks hooks);

    explicit TMainForm(Options options, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The settings file could not be read (defaults are used): its message, else empty.
    QString siteError() const { return m_siteError; }

    void btnOpenClick();
    void btnDownClick();
    void btnDatabaseSetupClick();
    void btnServer1Click();
    void btnServer2Click();
    void btnFinishClick();
    void btnCloseClick();
    void MenuTaskmgrClick();
    void MenuUACClick();
    void MenuUACEnableClick();
    void PopupMenuPopup();

    // Read by tests and the screen checks.
    QString Path;
    QString Execfile;
    QString SerFileName;
    QString dFileName;
    QString DBAlias;
    QString DataBaseFileName;
    bool FVista = false;
    int FUAC = 0;

    QWidget *Image = nullptr;
    QToolButton *btnClose = nullptr;
    QLabel *dspCaption = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *dspSvFileName = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnDown = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QToolButton *btnServer1 = nullptr;
    QToolButton *btnServer2 = nullptr;
    QPushButton *btnFinish = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QToolButton *btnDatabaseSetup = nullptr;
    QLabel *StatusPane = nullptr;
    QProgressBar *Progressbar = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *MenuTaskmgr = nullptr;
    QAction *MenuUAC = nullptr;
    QAction *MenuUACEnable = nullptr;
    AutoUpgrader *AutoUpgraderPro = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void FormCreate(const QStringList &arguments);
    void startSelfUpgrade();
    void showPopupMenu(const QPoint &globalPosition);
    bool DownloadToFile(const QString &address, const QString &path, DownloadedFileKind kind);
    bool DownloadProgram(const QString &programName, const QString &path);
    FetchProgress downloadProgress();
    bool downloadDone(bool ok, const QString &message);
    void ChooseDownloadFile();
    void RegisterAlias();
    void StartRemoteSupport(int server);
    void rebootAfterUacChange();
    UacRegistry registry() const;

    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
    bool ask(const QString &text);
    bool startProgram(const QString &program, const QString &workingFolder);
    bool runCommand(const QString &commandLine, QString *error);

    Options m_options;
    SiteSettings m_site;
    QString m_siteError;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
