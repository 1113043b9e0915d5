// Every window of the console and the station on a screen of the size the programs must fit:
// 1024 x 768 unless ZB_SCREEN says another (for example 1280x1024). No text a window shows is
// cut off, the console opens inside the screen's free area, and at 1280 x 800 today's grid
// shows 이름 without scrolling. With ZB_SCREENSHOTS=FOLDER each window is saved there as a PNG.
//
// Under CTest the windows are drawn offscreen on a screen of that size; scripts/screenshots runs
// the same checks on an X server (Xvfb) of each size.
#include "ClippedTexts.h"
#include "DataGrid.h"
#include "DemoRoster.h"
#include "FbConnection.h"
#include "ProgramStartup.h"
#include "RunMode.h"
#include "SalerInfo.h"
#include "ScriptedUser.h"
#include "SiteSettings.h"
#include "Statements.h"
#include "StudentEdit.h"
#include "TDm.h"
#include "TFrmAbout.h"
#include "TFrmBrivoAdmin.h"
#include "TFrmChecker.h"
#include "TFrmCustInfo.h"
#include "TFrmLoadCustList.h"
#include "TFrmBackup.h"
#include "TFrmLoadVisitData.h"
#include "TFrmLogIn.h"
#include "TFrmReport.h"
#include "TFrmReaderSet.h"
#include "TFrmServerInfo.h"
#include "TFrmTimeSetup.h"
#include "TFrmUrlDownLoad.h"
#include "TFrmUserList.h"
#include "TFrmUserListInput.h"
#include "TMainForm.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "VisitListModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include "DateBox.h"
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <memory>

namespace {
// Formats a rectangle for failure messages, for example "0,0 1024x768".
QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

const QString Alias = QStringLiteral("zbtest_screens");
const QString AdminTitle = QStringLiteral("학교 급식 관리자 프로그램");
// The station's title, kept exactly as its data module is given it, double space included.
const QString CheckerTitle = QStringLiteral("학교 급식  체크 프로그램");

// Reads ZB_SCREEN as WIDTHxHEIGHT: "1280x1024" splits at x into 1280 and 1024. When the variable
// is unset or the size is invalid, it is 1024 x 768.
QSize requestedScreen()
{
    const QStringList parts = qEnvironmentVariable("ZB_SCREEN", QStringLiteral("1024x768")).split(QLatin1Char('x'));
    const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
    return size.isValid() ? size : QSize(1024, 768);
}

// One window to look at: how to make it, and the picture's name.
struct Screen
{
    // Base name of the PNG, written only when ZB_SCREENSHOTS names a folder.
    QString picture;
    // Builds a fresh window on every call; nothingIsCutOff owns it and destroys it after its
    // checks.
    std::function<std::unique_ptr<QWidget>()> make;
};
} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;
    QTemporaryDir m_adminFolder;
    QTemporaryDir m_checkerFolder;
    QTemporaryDir m_locks;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_adminDm;
    std::unique_ptr<TDm> m_checkerDm;
    // Card numbers of the demo roster, the first tab-separated field of each seeded line; the
    // station test reads the first one.
    QStringList m_cards;
    // Keyed by the row names of nothingIsCutOff_data, so every name listed there needs an entry
    // set in listScreens.
    QHash<QString, Screen> m_screens;
    // Bound only when the notice-port screen is built; that console is then given this port,
    // already in use.
    QUdpSocket m_portHolder; // another program on the console's notice port
    QTemporaryDir m_backups{QDir::tempPath() + QStringLiteral("/backups-XXXXXX")}; // the server computer's folders

    QString folder() const { return qEnvironmentVariable("ZB_SCREENSHOTS"); }

    // Does nothing unless ZB_SCREENSHOTS is set; creates the folder as needed and fails the test
    // if the PNG cannot be written.
    void save(QWidget *window, const QString &picture)
    {
        if (folder().isEmpty())
            return;
        QDir().mkpath(folder());
        QVERIFY(window->grab().save(QDir(folder()).filePath(picture + QStringLiteral(".png"))));
    }

    // Writes the program folder's configuration (run mode, then the database server) before the
    // data module is built, since the module is loaded from it. It returns null when loading fails
    // or no connection is made, and initTestCase turns that into a failure.
    std::unique_ptr<TDm> startDm(const QTemporaryDir &programFolder, const QString &title)
    {
        const QString conf = QDir(programFolder.path()).filePath(QStringLiteral("zelvobrivo.conf"));
        WriteRunMode(conf, false);
        TDbInfo::SaveDatabaseInfo(conf, {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(),
                                  TestServer::port());
        auto dm = std::make_unique<TDm>(programFolder.path(), m_user, TestDatabase::dataModuleOptions(Alias, title, m_locks.path()));
        if (!dm->load() || !dm->isConnected())
            return nullptr;
        return dm;
    }

    std::unique_ptr<TFrmBrivoAdmin> console(quint16 noticePort = 0)
    {
        TFrmBrivoAdmin::Options options;
        // Stands in for the login dialog: marks the operator as logged in at level 1, so the
        // console opens without asking.
        options.login = [this] {
            m_adminDm->LogInInfo().FLogined = true;
            m_adminDm->LogInInfo().FUserName = QStringLiteral("마스터");
            m_adminDm->LogInInfo().FLevel = 1;
        };
        options.noticePort = noticePort;
        // Today at a fixed 12:34:56, so the clock the console shows does not change between runs.
        options.now = [] { return QDateTime(QDate::currentDate(), QTime(12, 34, 56)); };
        auto window = std::make_unique<TFrmBrivoAdmin>(*m_adminDm, options);
        // Runs the timer handler once, so the window shows its timed state without waiting for the
        // first tick.
        window->TimerTimer();
        return window;
    }

    // The backup window after a real run into a folder of this computer; a closed folder is the
    // test's alone, so the server may not write it.
    std::unique_ptr<QWidget> backupRun(const QString &name, bool closed)
    {
        const QString backupFolder = TestServer::reachableFolder(m_backups.path(), name);
        // Only a folder this call creates is locked to its owner; if mkdir fails because the
        // folder exists, its permissions stay as they are.
        if (closed && QDir().mkdir(backupFolder))
            QFile::setPermissions(backupFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The backup clock is fixed at 12:40 today for this one run, and the hooks are reset right
        // after so later windows use the defaults.
        TFrmBackup::Hooks hooks;
        hooks.clock = [] { return QDateTime(QDate::currentDate(), QTime(12, 40, 0)); };
        TFrmBackup::setHooks(hooks);
        auto window = std::make_unique<TFrmBackup>(*m_adminDm);
        window->edtPath->setText(backupFolder);
        // The backup runs before the window is shown, so its picture and checks show the finished
        // or failed run.
        window->RunBackup();
        TFrmBackup::setHooks({});
        return window;
    }

    void listScreens()
    {
        m_screens[QStringLiteral("console")] = {QStringLiteral("admin-main"), [this] { return console(); }};
        m_screens[QStringLiteral("console, notice port taken")] = {QStringLiteral("admin-main-notice-port-taken"), [this] {
            // Bound once, to a free port the system picks; later builds reuse the same held port.
            if (m_portHolder.state() != QAbstractSocket::BoundState)
                m_portHolder.bind(QHostAddress::AnyIPv4, 0);
            auto window = console(m_portHolder.localPort());
            // Clicking the log view makes the log pane show as well, so its texts are checked too.
            QTest::mouseClick(window->logView, Qt::LeftButton); // the log pane shown as well
            return window;
        }};
        m_screens[QStringLiteral("login")] = {QStringLiteral("admin-login"), [this] {
            return std::make_unique<TFrmLogIn>(*m_adminDm);
        }};
        m_screens[QStringLiteral("student editor")] = {QStringLiteral("admin-student-editor"), [this] {
            // The smallest customer id of the demo roster; the editor opens that student under an
            // edit lock on the same id.
            const int id = SelectRows(m_db, QStringLiteral("SELECT MIN(CUSTOMERIDNO) FROM TB_CUSTOMER")).value(0).value(0).toInt();
            auto editor = std::make_unique<TFrmCustInfo>(*m_adminDm, *Roster::refresh(m_adminDm->Database(), id));
            editor->editStudent(std::make_unique<StudentEditLock>(m_adminDm->Database(), id));
            return editor;
        }};
        m_screens[QStringLiteral("operator list")] = {QStringLiteral("admin-operators"), [this] {
            return std::make_unique<TFrmUserList>(*m_adminDm);
        }};
        m_screens[QStringLiteral("operator entry")] = {QStringLiteral("admin-operator-entry"), [] {
            auto entry = std::make_unique<TFrmUserListInput>();
            entry->setRecord(QStringLiteral("김영희"), 2);
            return entry;
        }};
        m_screens[QStringLiteral("meal times")] = {QStringLiteral("admin-meal-times"), [this] {
            return std::make_unique<TFrmTimeSetup>(*m_adminDm);
        }};
        m_screens[QStringLiteral("roster import")] = {QStringLiteral("admin-roster-import"), [this] {
            auto window = std::make_unique<TFrmLoadCustList>(*m_adminDm);
            // ZB_FIXTURES names the folder holding roster.xlsx.
            window->readFile(QDir(qEnvironmentVariable("ZB_FIXTURES")).filePath(QStringLiteral("roster.xlsx")));
            return window;
        }};
        m_screens[QStringLiteral("about")] = {QStringLiteral("admin-about"), [this] {
            return std::make_unique<TFrmAbout>(GetSalerInfo(m_adminFolder.path()), m_adminFolder.path(),
                                               SiteSettings::read(m_adminDm->ConfFileName()).blog);
        }};
        m_screens[QStringLiteral("report")] = {QStringLiteral("admin-report"), [this] {
            auto window = std::make_unique<TFrmReport>(*m_adminDm);
            // Last week up to today, which covers the sales initTestCase inserted for today.
            window->sDate->setDate(QDate::currentDate().addDays(-7));
            window->eDate->setDate(QDate::currentDate());
            window->repMenu->setCurrentIndex(2); // daily totals, with the footer
            window->repMenuChange();
            return window;
        }};
        m_screens[QStringLiteral("report, class rates")] = {QStringLiteral("admin-report-class-rates"), [this] {
            auto window = std::make_unique<TFrmReport>(*m_adminDm);
            window->sDate->setDate(QDate::currentDate().addDays(-7));
            window->eDate->setDate(QDate::currentDate());
            window->repMenu->setCurrentIndex(6); // rates per class, with its chart
            window->repMenuChange();
            return window;
        }};
        // A school's size: twelve classes more, every meal served on one day; read into the
        // window, then taken out again so the other screens stay as they are.
        m_screens[QStringLiteral("report, class rates of a school")] = {QStringLiteral("admin-report-class-rates-school"), [this] {
            // Worked numbers: i from 0 to 11 gives ids 9000 to 9011, grade 4 + i/6 is 4 or 5 and
            // room MOD(i,6)+1 is 1 to 6. Each student gets breakfast and dinner on 2001-01-01, and
            // lunch for every other one.
            ExecuteStatement(m_db, QStringLiteral(
                "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 12) DO BEGIN"
                " INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, MONYN, MONYOIL, LUNYN,"
                " LUNYOIL, DINYN, DINYOIL, DORMANCY) VALUES (9000 + :i, 'SC' || :i, 'SCREEN' || :i, '화면', 4 + :i / 6,"
                " MOD(:i, 6) + 1, 1, '월화수목금토일', 1, '월화수목금토일', 1, '월화수목금토일', 0);"
                " INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFAST, LUNCH, DINNER)"
                " VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 9000 + :i, DATE '2001-01-01', '월', 1, MOD(:i, 2), 1);"
                " i = i + 1; END END"));
            auto window = std::make_unique<TFrmReport>(*m_adminDm);
            window->sDate->setDate(QDate(2001, 1, 1));
            window->eDate->setDate(QDate(2001, 1, 7));
            window->repMenu->setCurrentIndex(6);
            window->repMenuChange();
            // The rows are deleted after the window has loaded its result, so the picture keeps
            // them while later screens see none.
            ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES WHERE SCUSTIDNO BETWEEN 9000 AND 9011"));
            ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO BETWEEN 9000 AND 9011"));
            return window;
        }};
        m_screens[QStringLiteral("log apply")] = {QStringLiteral("admin-log-apply"), [this] {
            return std::make_unique<TFrmLoadVisitData>(*m_adminDm);
        }};
        m_screens[QStringLiteral("backup")] = {QStringLiteral("admin-backup"), [this] {
            return std::make_unique<TFrmBackup>(*m_adminDm);
        }};
        m_screens[QStringLiteral("backup, done")] = {QStringLiteral("admin-backup-done"), [this] {
            return backupRun(QStringLiteral("backup"), false);
        }};
        m_screens[QStringLiteral("backup, server cannot write")] = {QStringLiteral("admin-backup-not-writable"), [this] {
            return backupRun(QStringLiteral("closed"), true);
        }};
        m_screens[QStringLiteral("server settings")] = {QStringLiteral("server-settings"), [this] {
            return std::make_unique<TFrmServerInfo>(m_adminDm->ConfFileName());
        }};
        m_screens[QStringLiteral("reader settings")] = {QStringLiteral("checker-reader-settings"), [this] {
            return std::make_unique<TFrmReaderSet>(m_checkerDm->ConfFileName(), m_checkerFolder.path());
        }};
        m_screens[QStringLiteral("download")] = {QStringLiteral("download-utility"), [] {
            auto window = std::make_unique<TFrmUrlDownLoad>();
            window->dspExplain->setText(QStringLiteral("Zelvo 유틸리티를 다운로드 합니다."));
            window->Progressbar->setValue(0);
            return window;
        }};
        m_screens[QStringLiteral("utility")] = {QStringLiteral("utility"), [this] {
            TMainForm::Options options;
            options.programFolder = m_adminFolder.path();
            options.arguments = {QStringLiteral(":zelvobrivo")};
            options.selfUpgrade = false;
            return std::make_unique<TMainForm>(options);
        }};
        m_screens[QStringLiteral("question box")] = {QStringLiteral("question-box"), [] {
            auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("학생 정보 삭제"),
                                                     QStringLiteral("선택한 학생의 정보를 삭제할까요?"),
                                                     QMessageBox::Yes | QMessageBox::No);
            // The message box is handed back as a QWidget pointer to match the factory's return
            // type.
            return std::unique_ptr<QWidget>(std::move(box));
        }};
    }

private slots:
    void initTestCase()
    {
        // Logs the screen size in use, so a run's output shows which size was checked.
        qInfo("screen %dx%d", QGuiApplication::primaryScreen()->size().width(), QGuiApplication::primaryScreen()->size().height());
        m_db = TestDatabase::recreate(Alias);
        for (const QString &line : SeedDemoRoster(m_db))
            m_cards << line.section(QLatin1Char('\t'), 0, 0);
        // Today's meals for the console's grid and head counts.
        const QList<QVariantList> students = SelectRows(m_db, QStringLiteral("SELECT FIRST 5 CUSTOMERIDNO FROM TB_CUSTOMER ORDER BY CUSTOMERIDNO"));
        int id = 0;
        // Five students get today's breakfast, and through ++id % 2 lunch goes to the first, third
        // and fifth (1, 0, 1, 0, 1); ids come from the generator.
        for (const QVariantList &student : students)
            // Numbered by the generator, as the station does, so that a backup of it passes its check.
            ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH)"
                                                  " VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), ?, CURRENT_DATE, '월', '07:31:05', 1, '12:01:00', ?)"),
                             {student.value(0), ++id % 2});
        m_adminDm = startDm(m_adminFolder, AdminTitle);
        QVERIFY(m_adminDm);
        m_checkerDm = startDm(m_checkerFolder, CheckerTitle);
        QVERIFY(m_checkerDm);
        listScreens();
    }

    void cleanupTestCase()
    {
        // Screens are cleared first; their lambdas capture this and reach the data modules that
        // are freed next.
        m_screens.clear();
        m_checkerDm.reset();
        m_adminDm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void nothingIsCutOff_data()
    {
        // Every name here must match a key set in listScreens, since the row name is the lookup
        // key.
        QTest::addColumn<QString>("screen");
        for (const char *name : {"console", "console, notice port taken", "login", "student editor", "operator list",
                                 "operator entry", "meal times", "roster import", "about", "report", "report, class rates",
                                 "report, class rates of a school", "log apply", "backup", "backup, done",
                                 "backup, server cannot write", "server settings", "reader settings", "download", "utility", "question box"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void nothingIsCutOff()
    {
        QFETCH(QString, screen);
        const Screen &entry = m_screens.value(screen);
        std::unique_ptr<QWidget> window = entry.make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A short wait lets pending layouts settle before the picture and the checks.
        QTest::qWait(50); // layouts settle
        save(window.get(), entry.picture);
        // The window's geometry must lie inside the screen's available area, and ClippedTexts must
        // list no text, printed line by line on failure.
        const QRect free = window->screen()->availableGeometry();
        QVERIFY2(free.contains(window->geometry()),
                 qPrintable(QStringLiteral("%1 lies outside %2").arg(text(window->geometry()), text(free))));
        const QStringList clipped = ClippedTexts(window.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("\n"))));
    }

    // The console is resizable down to 1024 x 700 (or the screen, when smaller), opens inside
    // the screen and comes back where it was closed.
    void theConsoleFitsTheScreen()
    {
        // Removing the ini file makes the first console open at its default placement.
        QFile::remove(m_adminDm->IniFileName());
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        QRect closed;
        {
            auto window = console();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QVERIFY2(free.contains(window->geometry()), qPrintable(text(window->geometry()) + " in " + text(free)));
            // 1024 x 700 at least, unless the screen has no room for that and the window's frame.
            const QRect frame = window->frameGeometry();
            const QRect client = window->geometry();
            // Room is the free area minus the frame's margins. Offscreen there are no frames, so
            // on 1024 x 768 the minimum is 1024 x 700; an 800 x 600 screen bounds it to 800 x 600.
            const QSize room = free.size() - QSize(frame.width() - client.width(), frame.height() - client.height());
            QCOMPARE(window->minimumSize(), QSize(1024, 700).boundedTo(room));
            // What the window holds never asks for more than that.
            QVERIFY2(window->minimumSizeHint().width() <= 1024,
                     qPrintable(QString::number(window->minimumSizeHint().width())));
            // Moved and made smaller by the operator, then closed.
            window->setGeometry(QRect(window->geometry().topLeft() + QPoint(0, 7), window->minimumSize()));
            // Moved 7 pixels down and shrunk to its minimum; the console made after this one is
            // destroyed must come back at exactly this geometry.
            closed = window->geometry();
            window->close();
        }
        auto again = console();
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QCOMPARE(again->geometry(), closed);
    }

    // At 1280 x 800 today's grid shows everything up to 이름 without scrolling.
    void todaysGridShowsTheNameAt1280x800()
    {
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        // 830 allows 800 plus room for a title bar; smaller screens skip the test.
        if (free.width() < 1280 || free.height() < 830)
            QSKIP("the screen is smaller than 1280 x 800 and a title bar");
        QFile::remove(m_adminDm->IniFileName());
        auto window = console();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // With no ini file the console opens at 1280 x 800 on this screen.
        QCOMPARE(window->size(), QSize(1280, 800));
        QTest::qWait(50);
        const DataGrid *grid = window->DBGridStatus;
        const int name = grid->recordModel()->columnOf(QStringLiteral("CUSTNAME"));
        const QHeaderView *header = grid->horizontalHeader();
        // An offset of 0 means the grid is not scrolled sideways; the name column's right edge,
        // its viewport position plus its width, must then fit in the viewport.
        QCOMPARE(header->offset(), 0);
        const int right = header->sectionViewportPosition(name) + header->sectionSize(name);
        QVERIFY2(right <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("이름 ends at %1, the grid shows %2").arg(right).arg(grid->viewport()->width())));
    }

    // The station is the lead's: its cut-offs are reported, not checked here.
    void station()
    {
        TFrmChecker::Options options;
        options.now = [] { return QDateTime(QDate::currentDate(), QTime(12, 0, 0)); };
        options.message = [](QMessageBox::Icon, const QString &caption, const QString &text) {
            qInfo("station box: %s: %s", qPrintable(caption), qPrintable(text));
        };
        options.noticeAddress = QHostAddress::LocalHost;
        // Port 9 on localhost is the discard port, so the station's notices reach no listener.
        options.noticePort = 9; // discard: nobody listens
        options.fullScreen = true;
        TFrmChecker station(*m_checkerDm, options);
        station.show();
        QVERIFY(QTest::qWaitForWindowExposed(&station));
        // Without a window manager (Xvfb) nobody makes the window full screen.
        if (station.geometry() != station.screen()->geometry())
            station.setGeometry(station.screen()->geometry());
        // Runs the check timer's handler once, so the waiting screen shows its state before its
        // texts are listed.
        station.TimerCheckTimer();
        QTest::qWait(50);
        for (const QString &line : ClippedTexts(&station))
            qInfo("station, waiting: %s", qPrintable(line));
        save(&station, QStringLiteral("checker-waiting"));
        // The keypad button is looked up by object name and may be absent; if found, its screen is
        // listed and saved, then btnESC, when present, leaves it.
        if (QWidget *keypad = station.findChild<QWidget *>(QStringLiteral("btnKeyInput"))) {
            QTest::mouseClick(keypad, Qt::LeftButton);
            QTest::qWait(50);
            for (const QString &line : ClippedTexts(&station))
                qInfo("station, keypad: %s", qPrintable(line));
            save(&station, QStringLiteral("checker-keypad"));
            if (QWidget *escape = station.findChild<QWidget *>(QStringLiteral("btnESC")))
                QTest::mouseClick(escape, Qt::LeftButton);
        }
        if (!m_cards.isEmpty()) {
            // The first seeded card is handled as if it were read; QTRY_VERIFY waits until the
            // visit list gains a row.
            station.HandleCardNumber(m_cards.first());
            QTRY_VERIFY(station.visitList()->rowCount() > 0);
            QTest::qWait(50);
            for (const QString &line : ClippedTexts(&station))
                qInfo("station, verdict: %s", qPrintable(line));
            save(&station, QStringLiteral("checker-verdict"));
        }
    }
};

int main(int argc, char **argv)
{
    // Offscreen (as under CTest) the screen takes the size asked for; on an X server it is the
    // server's own.
    QTemporaryDir config;
    // The offscreen platform takes its screen from a JSON file named in QT_QPA_PLATFORM, so the
    // file is written and the variable set before QApplication loads the platform; config lives
    // until main returns.
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
        const QSize size = requestedScreen();
        const QString path = config.filePath(QStringLiteral("screen.json"));
        QFile file(path);
        // Without the file the screen size cannot be set, so main ends with 1 before any test
        // runs.
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // No window frames, as on an X server without a window manager (scripts/screenshots).
        file.write(QStringLiteral("{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2,"
                                  " \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1.0}]}")
                       .arg(size.width())
                       .arg(size.height())
                       .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(path).toUtf8());
    }
    QApplication application(argc, argv);
    // Prepared with the console's title, as the screens above are built mostly from the console's
    // data module.
    prepareApplication(AdminTitle);
    TestScreens test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_screens.moc"
