// The utility's window with its boxes, dialogs, started programs, commands and killed processes
// captured: alias registration into a scratch configuration folder, signed downloads from a local
// HTTP server, the remote-support start with its account-control stand-in, the popup menu.
#include "TestFiles.h"
#include "AutoUpgrader.h"
#include "IniFile.h"
#include "ProgramUpgrade.h"
#include "SignedDownload.h"
#include "TMainForm.h"
#include "TestHttpServer.h"
#include "TestUpdates.h"
#include "UacRegistry.h"
#include "UpdateSignature.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// One message box the form asked to show, as captured by the message hook.
struct Box
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

} // namespace

class TestUtilityWindow : public QObject
{
    Q_OBJECT

private:
    // m_key is the key each case configures as UPDATEPUBKEY. Files signed with m_otherKey must
    // therefore fail verification.
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;
    std::unique_ptr<QTemporaryDir> m_folder; // the program folder of one case
    // Each list below records one kind of hook call during a case; init empties them all before
    // every row.
    QList<Box> m_boxes;
    QList<QPair<QString, QString>> m_questions;
    // The question hook returns this value as the user's answer.
    bool m_answer = true;
    // The file chooser hook returns this path; an empty string stands for a cancelled dialog.
    QString m_chosenFile;
    QList<QPair<QString, QString>> m_chooserCalls; // title, folder
    QStringList m_started;      // program | working folder
    QStringList m_commands;     // command lines run
    QStringList m_killed;       // names asked to kill
    // killProcess reports success only for names in this list.
    QStringList m_running;      // names the kill finds
    QList<QUrl> m_opened;

    // Joins a name onto the current case's program folder; newFolder must have been called first.
    QString path(const QString &name) const { return QDir(m_folder->path()).filePath(name); }

    // A fresh program folder with [SITE] settings.
    void newFolder(const QHash<QString, QString> &site)
    {
        // Replacing the pointer deletes the previous case's folder, so each case starts with an
        // empty one.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        IniFile conf(path(QStringLiteral("zelvobrivo.conf")));
        for (auto it = site.cbegin(); it != site.cend(); ++it)
            conf.writeString(QStringLiteral("SITE"), it.key(), it.value());
        QVERIFY(conf.save());
    }

    // The caller owns the returned form, which is already shown. selfUpgrade is set to false for
    // every form built here.
    std::unique_ptr<TMainForm> window(const QStringList &arguments)
    {
        TMainForm::Options options;
        options.programFolder = m_folder->path();
        options.arguments = arguments;
        options.selfUpgrade = false;
        auto form = std::make_unique<TMainForm>(options);
        form->show();
        return form;
    }

    // The body at the route, signed for the route's last segment by `key` (none: no signature).
    void serve(TestHttpServer &server, const QString &route, const QByteArray &body, const UpdateKeyPair *key)
    {
        // The signature is stored at the route plus ".sig" and is made for the route's last
        // segment, so "/upfile/BrivoAdmin" is signed as "BrivoAdmin".
        server.setFile(route, body);
        if (key)
            server.setFile(route + QStringLiteral(".sig"), signFor(route.section(QLatin1Char('/'), -1), body, *key));
    }

private slots:
    // The form's hooks are static, so they are installed once for every case. Each lambda records
    // its call in the members above and returns the value the current case set.
    void initTestCase()
    {
        QString error;
        QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
        QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
        TMainForm::Hooks hooks;
        hooks.message = [this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
            m_boxes << Box{icon, caption, text};
        };
        hooks.question = [this](const QString &caption, const QString &text) {
            m_questions << qMakePair(caption, text);
            return m_answer;
        };
        // The chooser ignores its last two arguments; only the title and the starting folder are
        // recorded.
        hooks.chooseFile = [this](const QString &title, const QString &folder, const QString &, bool) {
            m_chooserCalls << qMakePair(title, folder);
            return m_chosenFile;
        };
        hooks.startProgram = [this](const QString &program, const QString &folder) {
            m_started << program + QLatin1Char('|') + folder;
            return true;
        };
        hooks.runCommand = [this](const QString &commandLine, const QString &, QString *) {
            m_commands << commandLine;
            return true;
        };
        // A name is recorded even when the kill fails, so a case can see every name that was
        // tried.
        hooks.killProcess = [this](const QString &name) {
            m_killed << name;
            return m_running.contains(name);
        };
        hooks.openDocument = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        TMainForm::setHooks(hooks);
    }

    // m_folder is not reset here, because each case makes its own folder through newFolder.
    void init()
    {
        m_boxes.clear();
        m_questions.clear();
        m_answer = true;
        m_chosenFile.clear();
        m_chooserCalls.clear();
        m_started.clear();
        m_commands.clear();
        m_killed.clear();
        m_running.clear();
        m_opened.clear();
    }

    void theWindow()
    {
        newFolder({});
        auto form = window({QStringLiteral(":zelvobrivo")});
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The window has a fixed 460 by 360 size and no frame.
        QCOMPARE(form->size(), QSize(460, 360));
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(form->dspCaption->text().startsWith(QStringLiteral("Zelvo 유틸리티 [")));
        QVERIFY(form->dspCaption->text().endsWith(QStringLiteral("] db :zelvobrivo")));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("파일 다운로드 "));
        QCOMPARE(form->dspSvFileName->text(), QStringLiteral("선택 :"));
        QCOMPARE(form->btnFinish->text(), QStringLiteral("  연결 종료"));
        QCOMPARE(form->StatusPane->text(), QStringLiteral("진행"));
        // The alias mode enables the database button; the download button does nothing.
        QVERIFY(form->btnDatabaseSetup->isEnabled());
        // In Alias mode no file is selected, so a click on the download button must show no box.
        QVERIFY(form->btnDown->isEnabled());
        QTest::mouseClick(form->btnDown, Qt::LeftButton);
        QVERIFY(m_boxes.isEmpty());

        // Right-clicks on the background and on the download button open the popup menu.
        QTest::mousePress(form->Image, Qt::RightButton, {}, QPoint(5, 350));
        // QTRY is used because the menu may only appear after events have been processed.
        QTRY_VERIFY(form->PopupMenu->isVisible());
        form->PopupMenu->hide();
        // The context-menu signal is emitted directly, as a right-click on the button would emit
        // it.
        QMetaObject::invokeMethod(form->btnDown, "customContextMenuRequested", Q_ARG(QPoint, QPoint(3, 3)));
        QTRY_VERIFY(form->PopupMenu->isVisible());
        form->PopupMenu->hide();

        QTest::mouseClick(form->btnClose, Qt::LeftButton);
        // The close button hides the window.
        QVERIFY(!form->isVisible());
    }

    void aliasRegistration_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("aliasFile"); // empty: none in the configuration folder
        QTest::addColumn<QString>("chosen");       // relative to the program folder; empty: cancelled
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("icon");             // the box shown, -1: none
        QTest::addColumn<QString>("boxText");      // a part of its text
        QTest::addColumn<bool>("closes");

        // The file holds two lines for the same alias in different case, plus "zelvobrivo2". In
        // the "registered" row both case forms are removed, "zelvobrivo2" and the comment stay,
        // and the new line is appended last.
        const QByteArray existing = "# aliases\nzelvobrivo = old.fdb\nZELVOBRIVO = x\nzelvobrivo2 = y\n";
        QTest::newRow("registered") << ":zelvobrivo" << existing << "data/new.fdb"
                                    << QByteArray("# aliases\nzelvobrivo2 = y\nzelvobrivo = @/data/new.fdb\n")
                                    << int(QMessageBox::Information) << "다시 시작하지" << true;
        // Matching ignores case, but the new line keeps the argument's capitals.
        QTest::newRow("capitals replace every case") << ":ZelvoBrivo" << QByteArray("zelvobrivo = old.fdb\n") << "new.fdb"
                                                     << QByteArray("ZelvoBrivo = @/new.fdb\n")
                                                     << int(QMessageBox::Information) << "다시 시작하지" << true;
        // A chosen path containing '#' is refused with a critical box, and the alias file is left
        // exactly as it was.
        QTest::newRow("file name the alias file cannot hold")
            << ":zelvobrivo" << existing << "data/new#1.fdb" << existing << int(QMessageBox::Critical) << "'#'을(를) 쓸 수 없습니다"
            << true;
        // Without an alias file a critical box names databases.conf, and no file is created.
        QTest::newRow("no alias file") << ":zelvobrivo" << QByteArray() << "new.fdb" << QByteArray()
                                       << int(QMessageBox::Critical) << "databases.conf" << true;
        // A cancelled chooser shows nothing, changes nothing and keeps the window open.
        QTest::newRow("cancelled") << ":zelvobrivo" << existing << "" << existing << -1 << "" << false;
    }

    void aliasRegistration()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, aliasFile);
        QFETCH(QString, chosen);
        QFETCH(QByteArray, expected);
        QFETCH(int, icon);
        QFETCH(QString, boxText);
        QFETCH(bool, closes);

        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QString databases = QDir(config.path()).filePath(QStringLiteral("databases.conf"));
        if (!aliasFile.isEmpty())
            QVERIFY(writeTestFile(databases, aliasFile));
        // FBCONFDIR names the configuration folder with a trailing slash; databases.conf is looked
        // for there.
        newFolder({{QStringLiteral("FBCONFDIR"), config.path() + QLatin1Char('/')}});
        QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("bin")));
        // A program folder named bin: the dialog looks into the sibling data folder.
        TMainForm::Options options;
        // The program folder is the "bin" subfolder, so the chooser's starting folder depends on
        // the bin-to-data mapping.
        options.programFolder = path(QStringLiteral("bin"));
        options.arguments = {argument};
        options.selfUpgrade = false;
        // The settings are copied into "bin" because the form is given "bin" as its program
        // folder.
        QFile::copy(path(QStringLiteral("zelvobrivo.conf")), path(QStringLiteral("bin/zelvobrivo.conf")));
        TMainForm form(options);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A chosen path is made absolute under the top folder, not under "bin".
        m_chosenFile = chosen.isEmpty() ? QString() : path(chosen);

        QTest::mouseClick(form.btnDatabaseSetup, Qt::LeftButton);

        QCOMPARE(m_chooserCalls.size(), 1);
        QCOMPARE(m_chooserCalls.first().first, QStringLiteral("업데이트할 파일 선택"));
        // The chooser starts where DatabaseDialogFolder maps the bin folder to.
        QCOMPARE(m_chooserCalls.first().second, DatabaseDialogFolder(path(QStringLiteral("bin/"))));
        // "@" in the expected text becomes the top folder's encoded path, which gives the absolute
        // database path written to the file.
        expected.replace("@", QFile::encodeName(m_folder->path()));
        // The comparison expects "<missing>" when the case started without an alias file.
        QCOMPARE(fileContents(databases), aliasFile.isEmpty() ? QByteArray("<missing>") : expected);
        QCOMPARE(m_boxes.size(), icon < 0 ? 0 : 1);
        if (icon >= 0) {
            QCOMPARE(int(m_boxes.first().icon), icon);
            QVERIFY2(m_boxes.first().text.contains(boxText), qPrintable(m_boxes.first().text));
        }
        // Every row but the cancelled one closes the window.
        QCOMPARE(form.isVisible(), !closes);
    }

    // The utility never downloads itself; the exact name only.
    void chooseDownloadFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        // Only the exact name "ZelvoUtil" is refused; "zelvoutil" in lower case is accepted.
        QTest::newRow("ZelvoUtil") << "ZelvoUtil" << true;
        QTest::newRow("zelvoutil") << "zelvoutil" << false;
        QTest::newRow("BrivoAdmin") << "BrivoAdmin" << false;
    }

    void chooseDownloadFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        // The server address is never contacted; it only feeds the address built from the choice.
        newFolder({{QStringLiteral("UPDATESERVER"), QStringLiteral("http://127.0.0.1:9")}});
        auto form = window({});
        // With no argument nothing is selected, so the download button starts disabled.
        QVERIFY(!form->btnDown->isEnabled());
        QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("other")));
        m_chosenFile = path(QStringLiteral("other/") + name);
        QTest::mouseClick(form->btnOpen, Qt::LeftButton);
        if (refused) {
            QCOMPARE(m_boxes.size(), 1);
            QCOMPARE(m_boxes.first().icon, QMessageBox::Critical);
            QCOMPARE(m_boxes.first().caption, QStringLiteral("선택 오류"));
            QCOMPARE(m_boxes.first().text, QStringLiteral("유틸 자신은 다운로드 할 수 없습니다."));
            QVERIFY(form->Execfile.isEmpty());
            QVERIFY(!form->btnDown->isEnabled());
            QCOMPARE(form->dspSvFileName->text(), QStringLiteral("선택 :"));
        } else {
            QVERIFY(m_boxes.isEmpty());
            QCOMPARE(form->Execfile, name);
            // The address is built from the server base, but the target is the chosen path itself,
            // not a path in the program folder.
            QCOMPARE(form->SerFileName, QStringLiteral("http://127.0.0.1:9/upfile/") + name);
            QCOMPARE(form->dFileName, path(QStringLiteral("other/") + name));
            QCOMPARE(form->dspSvFileName->text(), QStringLiteral("파일 :") + name);
            QVERIFY(form->btnDown->isEnabled());
        }
    }

    void download_data()
    {
        QTest::addColumn<int>("offered");          // NUMBER of the served information file; 0: none served
        QTest::addColumn<int>("programSignature"); // 0 right key, 1 another key, 2 none, 3 not on the server
        QTest::addColumn<int>("notesSignature");   // the same for the notes
        QTest::addColumn<bool>("programWritten");
        QTest::addColumn<bool>("notesOpened");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message"); // the start of the one box shown; empty: none

        // Both signature failures, on the program and on the notes, show this same text.
        const QString notVerified = QStringLiteral("내려받은 파일의 서명을 확인할 수 없어 사용하지 않았습니다.");
        // Offering one above the number OwnUpgradeNumber returns for BrivoAdmin is accepted;
        // offering that number itself counts as older and is refused.
        const int newer = OwnUpgradeNumber(QStringLiteral("BrivoAdmin")) + 1;
        QTest::newRow("verified") << newer << 0 << 0 << true << true << true << QString();
        QTest::newRow("program signed by another key") << newer << 1 << 0 << false << false << false << notVerified;
        QTest::newRow("program without signature") << newer << 2 << 0 << false << false << false << notVerified;
        QTest::newRow("program not on the server") << newer << 3 << 0 << false << false << false << DownloadFailedText;
        QTest::newRow("no information file") << 0 << 0 << 0 << false << false << false << DownloadFailedText;
        // Never an older program than the one this utility was released with.
        QTest::newRow("an older program") << newer - 1 << 0 << 0 << false << false << false
                                          << OlderVersionText(QStringLiteral("BrivoAdmin"), newer - 1, newer - 1);
        // The program starts whether or not its notes came.
        QTest::newRow("notes signed by another key") << newer << 0 << 1 << true << false << true << notVerified;
        QTest::newRow("notes not on the server") << newer << 0 << 3 << true << false << true << DownloadFailedText;
    }

    void download()
    {
        QFETCH(int, offered);
        QFETCH(int, programSignature);
        QFETCH(int, notesSignature);
        QFETCH(bool, programWritten);
        QFETCH(bool, notesOpened);
        QFETCH(bool, started);
        QFETCH(QString, message);

        TestHttpServer server;
        // The program is 2000 copies of a 20-byte script, 40000 bytes in all.
        const QByteArray program = QByteArray("#!/bin/sh\necho new\n").repeated(2000);
        const QByteArray notes = "새 버전의 변경 사항\n";
        // Signature codes: 0 signs with m_key, 1 signs with m_otherKey, 2 serves no ".sig", and 3
        // serves nothing at all.
        const auto put = [&](const QString &route, const QByteArray &body, int signature) {
            if (signature == 3)
                return;
            serve(server, route, body, signature == 0 ? &m_key : signature == 1 ? &m_otherKey : nullptr);
        };
        // The information file is always signed with the right key; an offered number of 0 serves
        // none.
        if (offered > 0)
            serve(server, QStringLiteral("/update/brivoadmininf"),
                  informationFileFor(QStringLiteral("BrivoAdmin"), offered, program), &m_key);
        put(QStringLiteral("/upfile/BrivoAdmin"), program, programSignature);
        put(QStringLiteral("/update/brivoadmin.txt"), notes, notesSignature);
        newFolder({{QStringLiteral("UPDATESERVER"), server.baseUrl()},
                   {QStringLiteral("UPDATEPUBKEY"), m_key.publicKeyText()}});
        // With "old program" already in place, a failed download can be told apart from an
        // overwrite.
        QVERIFY(writeTestFile(path(QStringLiteral("BrivoAdmin")), "old program"));

        auto form = window({QStringLiteral("BrivoAdmin")});
        QCOMPARE(form->dspSvFileName->text(), QStringLiteral("파일 :BrivoAdmin"));
        QTest::mouseClick(form->btnDown, Qt::LeftButton);

        // The program is overwritten only after its signature has been verified and the offered
        // number accepted.
        QCOMPARE(fileContents(path(QStringLiteral("BrivoAdmin"))), programWritten ? program : QByteArray("old program"));
        // The notes are saved beside the program and opened only when their own signature
        // verifies.
        QCOMPARE(QFile::exists(path(QStringLiteral("brivoadmin.txt"))), notesOpened);
        QCOMPARE(m_opened, notesOpened ? QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("brivoadmin.txt")))} : QList<QUrl>{});
        // The downloaded program is started in the program folder, with no trailing slash.
        QCOMPARE(m_started, started ? QStringList{path(QStringLiteral("BrivoAdmin")) + QLatin1Char('|') + m_folder->path()}
                                    : QStringList{});
        QCOMPARE(m_boxes.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
            QCOMPARE(m_boxes.first().caption, QStringLiteral("오류"));
            QVERIFY2(m_boxes.first().text.startsWith(message), qPrintable(m_boxes.first().text));
        }
        // The notes are never requested unless the program was written first.
        if (!programWritten)
            QVERIFY(!server.requests().contains(QStringLiteral("/update/brivoadmin.txt")));
        if (notesOpened) {
            // Once the notes are opened, the label shows their path.
            QCOMPARE(form->dspSvFileName->text(), path(QStringLiteral("brivoadmin.txt")));
            QCOMPARE(form->StatusPane->text(), QStringLiteral("완료"));
        }
        // In every row, success or failure, the progress bar is back at 0 afterwards.
        QCOMPARE(form->Progressbar->value(), 0);
        // Nothing half-written is left beside the program.
        QCOMPARE(folderEntries(m_folder->path()).filter(QStringLiteral(".tmp")), QStringList());
    }

    // With no update server nothing is fetched: the buttons say why.
    void noUpdateServer_data()
    {
        // Button object names, looked up with findChild on the form.
        QTest::addColumn<QString>("button");
        QTest::newRow("download") << "btnDown";
        QTest::newRow("remote support, server 1") << "btnServer1";
        QTest::newRow("remote support, server 2") << "btnServer2";
    }

    void noUpdateServer()
    {
        QFETCH(QString, button);
        // Only WINVER is set, so neither the update server nor the remote server is known.
        newFolder({{QStringLiteral("WINVER"), QStringLiteral("6.1")}});
        auto form = window({QStringLiteral("BrivoAdmin")});
        QTest::mouseClick(form->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, NoUpdateServerText);
        QVERIFY(m_questions.isEmpty());
        QVERIFY(m_started.isEmpty());
        // Nothing is downloaded, and no account-control question comes before the refusal.
        QVERIFY(!QFile::exists(path(QStringLiteral("BrivoAdmin"))));
    }

    void remoteSupport_data()
    {
        QTest::addColumn<QString>("winVer");
        QTest::addColumn<int>("enableLua");
        QTest::addColumn<int>("consent");
        QTest::addColumn<int>("server");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("request"); // empty: nothing fetched
        QTest::addColumn<int>("consentAfter");

        // Server 1 fetches rc.exe from REMOTESERVER. The "8, server 2" row, with WINVER 6.2,
        // fetches rc8.exe from UPDATESERVER's base. Saying no leaves the prompt at 5 and fetches
        // nothing. Saying yes sets it to 0.
        QTest::newRow("7, asked, yes") << "6.1" << 1 << 5 << 1 << true << true << "/remote/upfile/rc.exe" << 0;
        QTest::newRow("7, asked, no") << "6.1" << 1 << 5 << 1 << false << true << "" << 5;
        QTest::newRow("8, server 2") << "6.2" << 1 << 2 << 2 << true << true << "/upfile/rc8.exe" << 0;
        QTest::newRow("10 reports 10.0") << "10.0" << 1 << 5 << 1 << true << true << "/remote/upfile/rc.exe" << 0;
        // The question is skipped when account control is off (prompt left at 5), when the prompt
        // is already 0, and on version 5.1.
        QTest::newRow("UAC off: not asked") << "6.1" << 0 << 5 << 1 << true << false << "/remote/upfile/rc.exe" << 5;
        QTest::newRow("no consent prompt: not asked") << "6.1" << 1 << 0 << 1 << true << false << "/remote/upfile/rc.exe" << 0;
        QTest::newRow("XP: not asked") << "5.1" << 1 << 5 << 1 << true << false << "/remote/upfile/rc.exe" << 5;
    }

    void remoteSupport()
    {
        QFETCH(QString, winVer);
        QFETCH(int, enableLua);
        QFETCH(int, consent);
        QFETCH(int, server);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QString, request);
        QFETCH(int, consentAfter);

        TestHttpServer http;
        const QByteArray client = "remote-support client";
        // All four routes are served, so the first request recorded shows which one was chosen.
        for (const QString &route : {QStringLiteral("/remote/upfile/rc.exe"), QStringLiteral("/remote/upfile/rc8.exe"),
                                     QStringLiteral("/upfile/rc.exe"), QStringLiteral("/upfile/rc8.exe")})
            serve(http, route, client, &m_key);
        QTemporaryDir registryFolder;
        const QString registry = QDir(registryFolder.path()).filePath(QStringLiteral("uac.ini"));
        // REGISTRYFILE names an INI file with the two values the form reads and writes through
        // UacRegistry.
        QVERIFY(writeTestFile(registry, QStringLiteral("[System]\nEnableLUA=%1\nConsentPromptBehaviorAdmin=%2\n")
                                        .arg(enableLua).arg(consent).toUtf8()));
        newFolder({{QStringLiteral("UPDATESERVER"), http.baseUrl()},
                   {QStringLiteral("REMOTESERVER"), http.baseUrl() + QStringLiteral("/remote")},
                   {QStringLiteral("UPDATEPUBKEY"), m_key.publicKeyText()},
                   {QStringLiteral("WINVER"), winVer},
                   {QStringLiteral("REGISTRYFILE"), registry}});
        m_answer = answer;
        auto form = window({});
        QTest::mouseClick(server == 1 ? form->btnServer1 : form->btnServer2, Qt::LeftButton);

        QCOMPARE(m_questions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(m_questions.first().second,
                     QStringLiteral("원활한 원격지원을 위하여\r\n사용자 계정 컨트롤를 꺼야 합니다.\r\n계속 진행하시겠습니까?"));
        const QString target = path(QStringLiteral("rc.exe"));
        if (request.isEmpty()) {
            QVERIFY(http.requests().isEmpty());
            QVERIFY(m_started.isEmpty());
        } else {
            QCOMPARE(http.requests().value(0), request);
            QCOMPARE(fileContents(target), client);
            // The client is started in the program folder given with a trailing slash, unlike the
            // downloaded program.
            QCOMPARE(m_started, QStringList{target + QLatin1Char('|') + m_folder->path() + QLatin1Char('/')});
        }
        QCOMPARE(UacRegistry(registry).GetConsentPromptBehavior(), consentAfter);
        QVERIFY(m_boxes.isEmpty());

        // Ending the client brings the saved consent prompt back.
        m_running = {QStringLiteral("PcHelpWare.exe")};
        QTest::mouseClick(form->btnFinish, Qt::LeftButton);
        QCOMPARE(m_killed, QStringList{QStringLiteral("PcHelpWare.exe")});
        QCOMPARE(UacRegistry(registry).GetConsentPromptBehavior(), consent);
    }

    // The consent prompt switched off for a client that never came is switched on again at once.
    void remoteSupportWithoutClient()
    {
        // No route is set, so fetching the client fails.
        TestHttpServer http; // serves nothing
        newFolder({{QStringLiteral("REMOTESERVER"), http.baseUrl()},
                   {QStringLiteral("UPDATEPUBKEY"), m_key.publicKeyText()},
                   {QStringLiteral("WINVER"), QStringLiteral("6.1")}});
        // With no REGISTRYFILE setting, the form uses registry.ini in the program folder, as this
        // case and the ones below rely on.
        QVERIFY(writeTestFile(path(QStringLiteral("registry.ini")), "[System]\nEnableLUA=1\nConsentPromptBehaviorAdmin=5\n"));
        auto form = window({});
        QTest::mouseClick(form->btnServer1, Qt::LeftButton);
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, DownloadFailedText);
        // The prompt was asked about, switched off and then written back to 5 once the download
        // failed.
        QCOMPARE(UacRegistry(path(QStringLiteral("registry.ini"))).GetConsentPromptBehavior(), 5);
        QVERIFY(m_started.isEmpty());
    }

    // Without the remote-support client the viewer is ended and the prompt stays as it is.
    void finishWithoutClient()
    {
        newFolder({});
        QVERIFY(writeTestFile(path(QStringLiteral("registry.ini")), "[System]\nEnableLUA=1\nConsentPromptBehaviorAdmin=0\n"));
        auto form = window({});
        // Setting FVista and FUAC by hand gives a saved prompt value of 5 that is not written
        // back, because the client kill fails.
        form->FVista = true;
        form->FUAC = 5;
        QTest::mouseClick(form->btnFinish, Qt::LeftButton);
        // When killing the client fails, the second name is tried.
        QCOMPARE(m_killed, (QStringList{QStringLiteral("PcHelpWare.exe"), QStringLiteral("winvnc.exe")}));
        QCOMPARE(UacRegistry(path(QStringLiteral("registry.ini"))).GetConsentPromptBehavior(), 0);
    }

    void popupMenu_data()
    {
        QTest::addColumn<QString>("winVer");
        QTest::addColumn<QByteArray>("registry"); // empty: no file (the key cannot be opened: UAC counts as on)
        QTest::addColumn<bool>("uacOnEnabled");
        QTest::addColumn<bool>("uacOffEnabled");
        QTest::newRow("7, on") << "6.1" << QByteArray("[System]\nEnableLUA=1\n") << false << true;
        QTest::newRow("7, off") << "6.1" << QByteArray("[System]\nEnableLUA=0\n") << true << false;
        QTest::newRow("10, off") << "10.0" << QByteArray("[System]\nEnableLUA=0\n") << true << false;
        // A missing file counts as account control on, so only the item that switches it off is
        // enabled.
        QTest::newRow("7, no file") << "6.1" << QByteArray() << false << true;
        // On version 5.1 both items stay disabled, whatever the file says.
        QTest::newRow("XP, off") << "5.1" << QByteArray("[System]\nEnableLUA=0\n") << false << false;
        QTest::newRow("XP, on") << "5.1" << QByteArray("[System]\nEnableLUA=1\n") << false << false;
    }

    void popupMenu()
    {
        QFETCH(QString, winVer);
        QFETCH(QByteArray, registry);
        QFETCH(bool, uacOnEnabled);
        QFETCH(bool, uacOffEnabled);
        newFolder({{QStringLiteral("WINVER"), winVer}});
        if (!registry.isEmpty())
            QVERIFY(writeTestFile(path(QStringLiteral("registry.ini")), registry));
        auto form = window({});
        // Calling the menu's handler directly sets the items' enabled state without showing the
        // menu.
        form->PopupMenuPopup();
        QCOMPARE(form->MenuUAC->isEnabled(), uacOnEnabled);
        QCOMPARE(form->MenuUACEnable->isEnabled(), uacOffEnabled);
        QVERIFY(form->MenuTaskmgr->isEnabled());
    }

    // Switching account control writes the value and offers the configured reboot.
    void uacSwitch_data()
    {
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("rebooted");
        // A question is asked only when the value actually changes, and the reboot command runs
        // only on a yes.
        QTest::newRow("on, reboot") << true << 0 << true << 1 << true;
        QTest::newRow("on, later") << true << 0 << false << 1 << false;
        QTest::newRow("on while on") << true << 1 << true << 1 << false;
        QTest::newRow("off, reboot") << false << 1 << true << 0 << true;
        QTest::newRow("off while off") << false << 0 << true << 0 << false;
    }

    void uacSwitch()
    {
        QFETCH(bool, turnOn);
        QFETCH(int, before);
        QFETCH(bool, answer);
        QFETCH(int, after);
        QFETCH(bool, rebooted);
        // Both commands come from the settings and reach the runCommand hook unchanged.
        newFolder({{QStringLiteral("REBOOTCMD"), QStringLiteral("reboot-stand-in --now")},
                   {QStringLiteral("TASKMGRCMD"), QStringLiteral("task-manager-stand-in")}});
        // EnableLUA is written as 0 or 1 from the row's starting value.
        QVERIFY(writeTestFile(path(QStringLiteral("registry.ini")), QStringLiteral("[System]\nEnableLUA=%1\n").arg(before).toUtf8()));
        m_answer = answer;
        auto form = window({});
        if (turnOn)
            form->MenuUAC->trigger();
        else
            form->MenuUACEnable->trigger();
        QCOMPARE(UacRegistry(path(QStringLiteral("registry.ini"))).IsUacEnabled(), after != 0);
        QCOMPARE(m_questions.size(), before != after ? 1 : 0);
        if (!m_questions.isEmpty())
            QCOMPARE(m_questions.first().second,
                     QStringLiteral("컴퓨터를 재부팅하여야 합니다. \r\r실행중인 응용 프로그램을 모두 종료하십시오\r\r지금 재부팅할까요?."));
        QCOMPARE(m_commands, rebooted ? QStringList{QStringLiteral("reboot-stand-in --now")} : QStringList{});

        form->MenuTaskmgr->trigger();
        // The task-manager item runs its configured command, which ends up last in the list.
        QCOMPARE(m_commands.last(), QStringLiteral("task-manager-stand-in"));
    }

    // The utility upgrades itself at every start: asked, replaced, restarted with "/+afterupgrade".
    void selfUpgrade_data()
    {
        QTest::addColumn<bool>("served");   // the information file is on the server
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("label"); // dspSvFileName afterwards
        QTest::addColumn<bool>("reported"); // a box told of a failure
        QTest::newRow("upgraded") << true << true << true << "선택 :" << false;
        QTest::newRow("declined") << true << false << false << "중지됨.." << false;
        QTest::newRow("information file missing") << false << true << false << "선택 :" << true;
    }

    void selfUpgrade()
    {
        QFETCH(bool, served);
        QFETCH(bool, answer);
        QFETCH(bool, replaced);
        QFETCH(QString, label);
        QFETCH(bool, reported);

        TestHttpServer http;
        // The new utility is 60000 bytes.
        const QByteArray newProgram = QByteArray("new utility\n").repeated(5000);
        // The information file offers number 99. The program itself is always served signed, so
        // the only difference between rows is the information file.
        if (served)
            serve(http, QStringLiteral("/update/zelvoutil.inf"), informationFileFor(QStringLiteral("ZelvoUtil"), 99, newProgram),
                  &m_key);
        serve(http, QStringLiteral("/upfile/ZelvoUtil"), newProgram, &m_key);
        newFolder({{QStringLiteral("UPDATESERVER"), http.baseUrl()},
                   {QStringLiteral("UPDATEPUBKEY"), m_key.publicKeyText()}});
        const QString program = path(QStringLiteral("ZelvoUtil"));
        QVERIFY(writeTestFile(program, "old utility"));

        QStringList questions;
        QStringList upgraderBoxes;
        QStringList restarts;
        bool quit = false;
        // These hooks belong to AutoUpgrader, apart from the form's, and capture locals by
        // reference; they are cleared once the wait ends so that no later case reaches them.
        AutoUpgrader::Hooks hooks;
        hooks.question = [&](const QString &, const QString &text) {
            questions << text;
            return answer;
        };
        hooks.message = [&](const QString &, const QString &text) { upgraderBoxes << text; };
        hooks.start = [&](const QString &started, const QStringList &arguments) {
            restarts << started + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            return true;
        };
        hooks.quit = [&] { quit = true; };
        AutoUpgrader::setHooks(hooks);

        TMainForm::Options options;
        options.programFolder = m_folder->path();
        // programPath names the file the upgrader replaces and restarts.
        options.programPath = program;
        TMainForm form(options);
        // With UPDATESERVER set and no selfUpgrade option given, the form creates its upgrader.
        QVERIFY(form.AutoUpgraderPro);
        QSignalSpy finished(form.AutoUpgraderPro, &AutoUpgrader::finished);
        // The upgrader works in the background, so the test waits up to 20 s for its finished
        // signal.
        QVERIFY(finished.wait(20000));
        AutoUpgrader::setHooks({});

        QCOMPARE(questions.size(), served ? 1 : 0);
        QCOMPARE(fileContents(program), replaced ? newProgram : QByteArray("old utility"));
        // After a replacement the new program is started with "/+afterupgrade", and the quit hook
        // is called.
        QCOMPARE(restarts, replaced ? QStringList{program + QStringLiteral(" /+afterupgrade")} : QStringList{});
        QCOMPARE(quit, replaced);
        QCOMPARE(form.dspSvFileName->text(), label);
        QCOMPARE(upgraderBoxes.size(), reported ? 1 : 0);
        // A completed upgrade leaves the progress bar full, at 100.
        if (replaced)
            QCOMPARE(form.Progressbar->value(), 100);
    }

    // Without an update server the utility checks nothing.
    void noSelfUpgradeWithoutServer()
    {
        newFolder({});
        TMainForm::Options options;
        options.programFolder = m_folder->path();
        TMainForm form(options);
        // Without settings there is no update server, and no upgrader is created.
        QVERIFY(!form.AutoUpgraderPro);
    }
};

// QTEST_MAIN, unlike the GUI-less main in the other files, provides the widget application the
// form needs.
QTEST_MAIN(TestUtilityWindow)
#include "test_utilitywindow.moc"
