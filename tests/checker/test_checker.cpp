// The checker station end to end: a real window (offscreen), the real server, a serial reader on a
// socat pseudo-terminal and the meal notice on 127.0.0.1.
#include "FbStatement.h"
#include "FbTransaction.h"
#include "CardPipeline.h"
#include "IniFile.h"
#include "LocalStore.h"
#include "OfflineStart.h"
#include "TcpRelay.h"
#include "TestFiles.h"
#include "KoreanWeekday.h"
#include "ProgramUpdate.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "TCardScanner.h"
#include "TDm.h"
#include "TFrmChecker.h"
#include "TFrmUrlDownLoad.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "TerminationSignals.h"
#include "StationLink.h"
#include "VerdictSound.h"
#include "VisitListModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>

#include <QMessageBox>
#include <QTcpServer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {
const QString Alias = QStringLiteral("zbtest_checker");
const QString EveryDay = QStringLiteral("월화수목금토일");


// A serial line: the station opens one end, the test writes card bytes into the other.
class PseudoTerminal
{
public:
    explicit PseudoTerminal(const QString &folder)
        : station(folder + QStringLiteral("/ttyStation"))
        , reader(folder + QStringLiteral("/ttyReader"))
    {
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + station,
                                                QStringLiteral("pty,raw,echo=0,link=") + reader});
        for (int i = 0; i < 100 && !(QFile::exists(station) && QFile::exists(reader)); ++i)
            QTest::qWait(20);
    }
    ~PseudoTerminal() { stop(); }

    void send(const QByteArray &bytes)
    {
        QFile out(reader);
        if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            out.write(bytes);
    }
    void stop()
    {
        m_socat.kill();
        m_socat.waitForFinished();
    }

    const QString station;
    const QString reader;

private:
    QProcess m_socat;
};
} // namespace

class TestChecker : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    QTemporaryDir m_locks;
    std::unique_ptr<PseudoTerminal> m_tty;
    QUdpSocket m_listener;
    QDateTime m_now;
    QStringList m_messages;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    std::unique_ptr<TFrmChecker> m_window;

    QString conf() const { return m_folder->filePath(QStringLiteral("zelvobrivo.conf")); }

    void writeConf(const QString &section, const QString &key, const QString &value)
    {
        QVERIFY(IniFile::writeValue(conf(), section, key, value));
    }

    // Starts the station in the test's program folder; the clock stands at m_now. Returns once the
    // station has read its meal times and today's visits.
    void startStation(bool standAlone = false, const QString &port = TestServer::port(), int checkTimeoutMs = 5000)
    {
        QVERIFY(loadDataModule(standAlone, port));
        openWindow(checkTimeoutMs);
    }

    // The data module as the station's program makes it: a server that does not answer at start is
    // left to the local copy when there is a recent enough one.
    bool loadDataModule(bool standAlone, const QString &port)
    {
        WriteRunMode(conf(), standAlone);
        if (!standAlone)
            TDbInfo::SaveDatabaseInfo(conf(), {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                      TestServer::sysdbaPassword(), port);
        TDm::Options options = TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식  체크 프로그램"), m_locks.path());
        options.mayStartUnconnected = [this](const TDm &dm) {
            return canStartOffline(dm.ConfFileName(), dm.ProgramFolder(), m_now);
        };
        options.noConnectionText = [](const TDm &dm) { return cannotStartText(dm.ConfFileName(), dm.ProgramFolder()); };
        m_dm = std::make_unique<TDm>(m_folder->path(), m_user, options);
        return m_dm->load();
    }

    // Returns once the station has read its meal times and today's visits.
    void openWindow(int checkTimeoutMs = 5000)
    {
        TFrmChecker::Options window;
        window.now = [this] { return m_now; };
        window.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        window.noticeAddress = QHostAddress::LocalHost;
        window.noticePort = m_listener.localPort();
        window.fullScreen = false;
        window.checkTimeoutMs = checkTimeoutMs;
        window.probeIntervalMs = 200;
        window.autoUpgrade = false;
        m_window = std::make_unique<TFrmChecker>(*m_dm, window);
        m_window->show();
        QTRY_VERIFY(m_window->isIdle());
        m_window->TimerCheckTimer();
        QTRY_VERIFY(m_window->isIdle());
    }

    int datagrams()
    {
        int count = 0;
        while (m_listener.hasPendingDatagrams()) {
            QByteArray data(int(m_listener.pendingDatagramSize()), '\0');
            m_listener.readDatagram(data.data(), data.size());
            if (data == "Data Add")
                ++count;
        }
        return count;
    }

    QStringList logLines() const
    {
        QFile log(m_folder->filePath(QStringLiteral("Log/Cardcheck_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")))));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }

    void lunchNow() { m_now = QDateTime(QDate::currentDate(), QTime(12, 0, 0)); }

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
        QVERIFY(m_listener.bind(QHostAddress::LocalHost, 0));
    }

    void init()
    {
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        const struct
        {
            int id;
            const char *card, *stdNo, *name;
            int lunch;
            QVariant days;
            int dormancy;
        } students[] = {
            {1, "11111111", "1001", "김철수", 1, EveryDay, 0},
            {2, "22222222", "1002", "이영희", 0, EveryDay, 0},
            {3, "33333333", "1003", "박민수", 1, QString(EveryDay).remove(KoreanWeekdayOf(QDate::currentDate())), 0},
            {4, "44444444", "1004", "최지우", 1, EveryDay, 1},
            {5, "00012345", "1005", "정하늘", 1, EveryDay, 0},
            {6, "   ", "1006", "한빈칸", 1, EveryDay, 0},
        };
        for (const auto &s : students)
            ExecuteStatement(m_db, QStringLiteral(
                "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, LUNYN, LUNYOIL, DORMANCY)"
                " VALUES (?, ?, ?, ?, '3', '2', 7, ?, ?, ?)"),
                    {s.id, QLatin1String(s.stdNo), QLatin1String(s.card), QString::fromUtf8(s.name), s.lunch, s.days, s.dormancy});
        m_folder = std::make_unique<QTemporaryDir>();
        m_tty = std::make_unique<PseudoTerminal>(m_folder->path());
        writeConf(QStringLiteral("READER"), QStringLiteral("MODEL"), QStringLiteral("MS7120"));
        writeConf(QStringLiteral("READER"), QStringLiteral("COMPORT"), m_tty->station);
        writeConf(QStringLiteral("SOUND"), QStringLiteral("PLAY"), QStringLiteral("1"));
        m_messages.clear();
        m_user.calls.clear();
        datagrams();
        lunchNow();
    }

    void cleanup()
    {
        m_window.reset();
        m_dm.reset();
        m_tty.reset();
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void everyVerdictThroughTheSerialReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("stdNo");
        QTest::newRow("served") << QByteArray("\x02" "11111111\r\n") << "맛있게 식사 하세요..." << true << "oksound" << "1001";
        QTest::newRow("not signed up") << QByteArray("22222222\r") << "미 신청 학생입니다." << false << "notregsound" << "1002";
        QTest::newRow("wrong weekday") << QByteArray("33333333\r") << "이용할 수 없는 요일 입니다." << false << "notyoilsound" << "1003";
        QTest::newRow("dormant card") << QByteArray("44444444\r") << "미등록카드 입니다." << false << "notregcardsound" << "학번";
        QTest::newRow("unknown card") << QByteArray("9999\r") << "미등록카드 입니다." << false << "notregcardsound" << "학번";
    }

    void everyVerdictThroughTheSerialReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(bool, accepted);
        QFETCH(QString, sound);
        QFETCH(QString, stdNo);
        startStation();
        QVERIFY(m_window->cardScanner()->PortReady());

        m_tty->send(bytes);
        QTRY_COMPARE(m_window->dspMsg->text(), message);
        QCOMPARE(m_window->ImageOk->isVisible(), accepted);
        QCOMPARE(m_window->ImageNo->isVisible(), !accepted);
        QVERIFY(!m_window->ImageReady->isVisible());
        QCOMPARE(m_window->sound()->lastPlayed(), sound);
        QCOMPARE(m_window->edtStdNo->text(), stdNo);
        QCOMPARE(m_window->visitList()->rowCount(), accepted ? 1 : 0);
        QCOMPARE(m_window->dspCount->text(), QStringLiteral("배식인원 :  %1 명").arg(accepted ? 1 : 0));
        if (accepted) {
            QCOMPARE(m_window->visitList()->visit(0).CUSTNAME, QStringLiteral("김*수"));
            QCOMPARE(m_window->visitList()->visit(0).INTIME, QTime(12, 0, 0));
        }
        const QString cardNo = QString::fromLatin1(bytes).remove(QRegularExpression(QStringLiteral("[^0-9]")));
        QCOMPARE(logLines(), QStringList{m_now.toString(QStringLiteral("yyyy-MM-dd , hh:mm:ss , ")) + cardNo});
        QTest::qWait(50);
        QCOMPARE(datagrams(), accepted ? 1 : 0);

        // The same card again is refused, and the display returns to waiting when its time is up.
        m_window->ShowTimerTimer();
        QVERIFY(m_window->ImageReady->isVisible());
        QCOMPARE(m_window->dspMsg->text(), QStringLiteral("카드를 읽어 주세요..."));
        QCOMPARE(m_window->edtStdNo->text(), QStringLiteral("학번"));
        if (accepted) {
            m_tty->send(bytes);
            QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("중복 이용자 입니다."));
            QCOMPARE(m_window->visitList()->rowCount(), 1);
        }
    }

    void mealClock()
    {
        // Today's earlier lunch is listed when lunch begins; rest empties the list.
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH) VALUES (1, 1, CURRENT_DATE, '월', '11:30:00', 1)"));
        m_now = QDateTime(QDate::currentDate(), QTime(11, 0, 0)); // a window end: rest
        startStation();
        QCOMPARE(m_window->fchecktime(), 0);
        QCOMPARE(m_window->dspKids->text(), QStringLiteral("휴식 시간"));
        QCOMPARE(m_window->dspMsg->text(), QStringLiteral("준비중 .. 입력은 싫어요 !.."));
        m_window->HandleCardNumber(QStringLiteral("11111111"));
        QCOMPARE(logLines(), QStringList()); // ignored, not logged
        QCOMPARE(m_window->dspMsg->text(), QStringLiteral("준비중 .. 입력은 싫어요 !.."));

        m_now = m_now.addSecs(1);
        m_window->TimerCheckTimer();
        QCOMPARE(m_window->fchecktime(), 2);
        QCOMPARE(m_window->dspKids->text(), QStringLiteral("점심 식사"));
        QCOMPARE(m_window->dstTime->text(), m_now.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(" 11:00:01 AM"));
        QTRY_COMPARE(m_window->visitList()->rowCount(), 1);
        QCOMPARE(m_window->dspCount->text(), QStringLiteral("배식인원 :  1 명"));

        m_now = QDateTime(QDate::currentDate(), QTime(16, 59, 59));
        m_window->TimerCheckTimer();
        QCOMPARE(m_window->fchecktime(), 0);
        QCOMPARE(m_window->visitList()->rowCount(), 0);
        QCOMPARE(m_window->dspCount->text(), QStringLiteral("배식인원 :  0 명"));
    }

    void mealTimesComeFromTheDatabase()
    {
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_SETUPTIME VALUES (1, '06:00:00', '08:00:00', '09:00:00', '10:00:00', '18:00:00', '19:00:00')"));
        m_now = QDateTime(QDate::currentDate(), QTime(9, 30, 0));
        startStation();
        QCOMPARE(m_window->fchecktime(), 2);
    }

    void keyboardReaderCutsPadsAndEmptiesTheBox()
    {
        writeConf(QStringLiteral("READER"), QStringLiteral("MODEL"), QStringLiteral("KBTYPE"));
        writeConf(QStringLiteral("READER"), QStringLiteral("DATACHECK"), QStringLiteral("1"));
        writeConf(QStringLiteral("READER"), QStringLiteral("LEFT"), QStringLiteral("3"));
        writeConf(QStringLiteral("READER"), QStringLiteral("LENGTH"), QStringLiteral("8"));
        startStation();
        QVERIFY(m_window->cardScanner()->PortReady());
        m_window->edtCardNo->setFocus();
        QTest::keyClicks(m_window->edtCardNo, QStringLiteral("AB12345"));
        QTest::keyClick(m_window->edtCardNo, Qt::Key_Return);
        QTRY_COMPARE(m_window->edtStdNo->text(), QStringLiteral("1005")); // card 00012345
        QCOMPARE(m_window->edtCardNo->text(), QString());
        // A second card typed during the verdict is read on its own.
        QTest::keyClicks(m_window->edtCardNo, QStringLiteral("XY11111111"));
        QTest::keyClick(m_window->edtCardNo, Qt::Key_Return);
        QCOMPARE(logLines().size(), 2);
        QVERIFY(logLines().at(1).endsWith(QStringLiteral(" , 11111111")));
        QTRY_COMPARE(m_window->visitList()->rowCount(), 2);
    }

    // A station without a reader model says so in its status bar and beside the card box, instead
    // of ignoring a typed card without a word; with a model set, nothing is added.
    void aStationWithoutAReaderSaysSo_data()
    {
        QTest::addColumn<QString>("model"); // "<none>": no reader settings at all, as a new program folder
        QTest::addColumn<bool>("notice");
        QTest::newRow("no model key") << "<none>" << true;
        QTest::newRow("NONE") << "NONE" << true;
        QTest::newRow("keyboard-type") << "KBTYPE" << false;
        QTest::newRow("serial") << "MS7120" << false;
    }

    void aStationWithoutAReaderSaysSo()
    {
        QFETCH(QString, model);
        QFETCH(bool, notice);
        if (model == "<none>")
            QVERIFY(QFile::remove(conf()));
        else
            writeConf(QStringLiteral("READER"), QStringLiteral("MODEL"), model);
        startStation();
        const QString text = QStringLiteral("카드 리더가 설정되지 않았습니다 · 우클릭 → 설정");
        const auto *label = m_window->pnFind->findChild<QLabel *>(QStringLiteral("lbNoReader"));
        QCOMPARE(label != nullptr, notice);
        QCOMPARE(m_window->dspSaler->text() == text, notice);
        if (notice) {
            QVERIFY(label->isVisible());
            QCOMPARE(label->text().replace(QChar::Nbsp, QLatin1Char(' ')), text); // blanks that do not break
            QVERIFY(m_window->dspSaler->toolTip().startsWith(QStringLiteral("고객지원(유료) : "))); // the seller line kept
        }
    }

    void serialModelIgnoresTheEnterKey()
    {
        startStation();
        QTest::keyClicks(m_window->edtCardNo, QStringLiteral("11111111"));
        QTest::keyClick(m_window->edtCardNo, Qt::Key_Return);
        QCOMPARE(logLines(), QStringList());
    }

    void keypadSearch()
    {
        startStation();
        QTest::mouseClick(m_window->btnKeyInput, Qt::LeftButton);
        QVERIFY(m_window->PnKey->isVisible());
        const auto press = [this](const char *name) {
            auto *button = m_window->PnKey->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY(button);
            button->click();
        };
        press("btnNum1");
        press("btnNum0");
        press("btnNum0");
        press("btnNum9");
        press("btnFind");
        QTRY_COMPARE(m_window->dspMessage->text(), QStringLiteral("검색한 학번이 없습니다."));
        QVERIFY(m_window->PnKey->isVisible());
        QCOMPARE(logLines(), QStringList());

        // Fix the last digit: caret at the end, backspace, then "1".
        m_window->edtFindStdNo->setFocus();
        m_window->edtFindStdNo->setCursorPosition(4);
        press("btnBS");
        press("btnNum1");
        QCOMPARE(m_window->edtFindStdNo->text(), QStringLiteral("1001"));
        press("btnFind");
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."));
        QVERIFY(!m_window->PnKey->isVisible());
        QCOMPARE(logLines().size(), 1);

        // A student without a card number is no card: nothing is logged or recorded.
        QTest::mouseClick(m_window->btnKeyInput, Qt::LeftButton);
        m_window->edtFindStdNo->setText(QStringLiteral("1006"));
        press("btnFind");
        QTRY_COMPARE(m_window->dspMessage->text(), QStringLiteral("검색한 학번이 없습니다."));
        QCOMPARE(logLines().size(), 1);
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 6")).at(0).at(0).toInt(), 0);
        press("btnESC");

        // Typing at the caret, ESC closes.
        QTest::mouseClick(m_window->btnKeyInput, Qt::LeftButton);
        m_window->edtFindStdNo->setText(QStringLiteral("13"));
        m_window->edtFindStdNo->setCursorPosition(1);
        press("btnNum2");
        QCOMPARE(m_window->edtFindStdNo->text(), QStringLiteral("123"));
        press("btnESC");
        QVERIFY(!m_window->PnKey->isVisible());
        QCOMPARE(m_window->edtFindStdNo->text(), QString());
    }

    void standAloneAcceptsEveryCardAndBroadcasts()
    {
        startStation(true);
        QCOMPARE(m_window->StatusDbConected->text(), QStringLiteral("연결 실패"));
        QCOMPARE(m_window->StatusIP->text(), QStringLiteral("접속IP:"));
        QVERIFY(m_window->dspSaler->text().startsWith(QStringLiteral("고객지원(유료) : ")));
        m_tty->send("98765432\r");
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."));
        QCOMPARE(m_window->visitList()->visit(0).CUSTNAME, QStringLiteral("이름"));
        QCOMPARE(logLines().size(), 1);
        QTest::qWait(50);
        QCOMPARE(datagrams(), 1);
    }

    void secondCardDuringAVerdict()
    {
        startStation();
        m_tty->send("11111111\r");
        QTRY_VERIFY(m_window->ImageOk->isVisible());
        QVERIFY(m_window->showTimer()->isActive());
        const int remaining = m_window->showTimer()->remainingTime();
        QTest::qWait(30);
        m_tty->send("22222222\r");
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("미 신청 학생입니다."));
        // Only the latest verdict's picture; the display time is not restarted.
        QVERIFY(!m_window->ImageOk->isVisible());
        QVERIFY(m_window->ImageNo->isVisible());
        QVERIFY(m_window->showTimer()->remainingTime() <= remaining);
    }

    void twoCardsInOneChunkAreTwoCards()
    {
        startStation();
        m_tty->send("11111111\r00012345\r");
        QTRY_COMPARE(m_window->visitList()->rowCount(), 2);
        QCOMPARE(logLines().size(), 2);
    }

    void readerThatDisappearsIsReportedOnceAndTheStationGoesOn()
    {
        startStation();
        m_tty->send(QByteArray(5000, 'x')); // noise without an end
        m_tty->stop();
        QTRY_VERIFY(!m_window->cardScanner()->PortReady());
        QTRY_VERIFY(m_window->dspSaler->text().startsWith(QStringLiteral("카드 리더기 연결이 끊겼습니다")));
        QCOMPARE(m_messages, QStringList()); // no modal box in front of the queue
        QTest::mouseClick(m_window->btnKeyInput, Qt::LeftButton);
        m_window->edtFindStdNo->setText(QStringLiteral("1001"));
        m_window->PnKey->findChild<QToolButton *>(QStringLiteral("btnFind"))->click();
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."));
    }

    void missingPortIsReported()
    {
        writeConf(QStringLiteral("READER"), QStringLiteral("COMPORT"), m_folder->filePath(QStringLiteral("no-such-tty")));
        startStation();
        QVERIFY(!m_window->cardScanner()->PortReady());
        QCOMPARE(m_messages.size(), 2);
        QVERIFY(m_messages[0].startsWith(QStringLiteral("리더기 포트 열기 오류 : ")));
        QCOMPARE(m_messages[1], QStringLiteral("카드 스캐너 오류 알림: 카드 스캐너 연결에 실패 하였습니다.\r\n관리자에게 문의 하세요.. "));
    }

    // "프로그램 업데이트" of the pop-up menu: the utility beside the station takes over, or its
    // download is offered into the station's folder.
    void updateMenuHandsOverToTheUtility_data()
    {
        QTest::addColumn<bool>("utilityPresent");
        QTest::addColumn<bool>("serverSet");
        QTest::newRow("utility beside the station") << true << true;
        QTest::newRow("no utility") << false << true;
        QTest::newRow("no update server") << true << false;
    }

    void updateMenuHandsOverToTheUtility()
    {
        QFETCH(bool, utilityPresent);
        QFETCH(bool, serverSet);
        if (utilityPresent) {
            QFile utility(m_folder->filePath(QStringLiteral("ZelvoUtil")));
            QVERIFY(utility.open(QIODevice::WriteOnly));
        }
        if (serverSet)
            writeConf(QStringLiteral("SITE"), QStringLiteral("UPDATESERVER"), QStringLiteral("http://127.0.0.1:9"));
        startStation(true);
        QStringList started, questions, targets, told;
        int quits = 0;
        ProgramUpdate::Hooks hooks;
        hooks.message = [&](const QString &, const QString &text) { told << text; };
        hooks.start = [&](const QString &program, const QStringList &arguments, const QString &) {
            started << program << arguments;
            return true;
        };
        hooks.question = [&](const QString &, const QString &text) {
            questions << text;
            return true;
        };
        hooks.showDialog = [&](TFrmUrlDownLoad &dialog) { targets << dialog.wwwURL << dialog.TargetFileName; };
        hooks.quit = [&] { ++quits; };
        ProgramUpdate::setHooks(hooks);
        m_window->PopupMenu->findChild<QAction *>(QStringLiteral("MenuUpdate"))->trigger();
        ProgramUpdate::setHooks({});

        const QString folder = QDir(m_folder->path()).absolutePath() + QLatin1Char('/');
        if (!serverSet) {
            // The station says so and keeps serving.
            QCOMPARE(told, QStringList{QStringLiteral("업데이트 서버가 설정되지 않았습니다.")});
            QCOMPARE(started, QStringList());
            QCOMPARE(quits, 0);
            QVERIFY(m_window->isVisible());
        } else if (utilityPresent) {
            QCOMPARE(started, (QStringList{folder + QStringLiteral("ZelvoUtil"),
                                           QFileInfo(QCoreApplication::applicationFilePath()).fileName()}));
            QCOMPARE(quits, 1);
            QCOMPARE(questions, QStringList());
        } else {
            QCOMPARE(started, QStringList());
            QCOMPARE(quits, 0);
            QCOMPARE(questions.size(), 1);
            QCOMPARE(targets, (QStringList{QStringLiteral("http://127.0.0.1:9/upfile/ZelvoUtil"),
                                           folder + QStringLiteral("ZelvoUtil")}));
        }
    }

    void diagnosticsWhileTheLogPaneIsShown()
    {
        startStation();
        QTest::mouseDClick(m_window->logView, Qt::LeftButton);
        QVERIFY(m_window->fLog->isVisible());
        m_tty->send("123\r");
        QTRY_VERIFY(m_window->fLog->toPlainText().contains(QStringLiteral("REV : 123")));
        QVERIFY(m_window->fLog->toPlainText().contains(QStringLiteral("읽은 데이터 : ")));

        // Noise without an end keeps the pane bounded, and the next card is still read.
        for (int i = 0; i < 300; ++i) {
            m_tty->send(QByteArray(4000, 'n'));
            QTest::qWait(5); // the station reads on this thread
        }
        m_tty->send("\r11111111\r");
        QTRY_COMPARE(m_window->visitList()->rowCount(), 1);
        QVERIFY(m_window->fLog->document()->blockCount() <= 1000);
        const QStringList lines = m_window->fLog->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(std::all_of(lines.begin(), lines.end(), [](const QString &line) { return line.size() <= 1000 + 20; }));
    }

    // The station reaches the server through a proxy process that the test stops: the window keeps
    // running, the cards presented meanwhile are logged when read and, with OFFLINE=0, end as verdict
    // 6 after the deadline; once the proxy runs again the next card is checked as usual.
    void stalledNetworkNeverFreezesTheStation()
    {
        writeConf(QStringLiteral("READER"), QStringLiteral("OFFLINE"), QStringLiteral("0"));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 proxyPort = probe.serverPort();
        probe.close();
        QProcess proxy;
        proxy.start(QStringLiteral("socat"), {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(proxyPort),
                                              QStringLiteral("TCP:127.0.0.1:%1").arg(TestServer::port())});
        QVERIFY(proxy.waitForStarted());
        QTest::qWait(300);
        startStation(false, QString::number(proxyPort), 1000);
        QVERIFY(m_dm->isConnected());
        QVERIFY(m_window->link());

        ::kill(pid_t(proxy.processId()), SIGSTOP);
        m_tty->send("11111111\r");
        QTRY_COMPARE(logLines().size(), 1);
        m_now = m_now.addSecs(2);
        m_tty->send("22222222\r");
        QTRY_COMPARE(logLines().size(), 2);
        QCOMPARE(logLines().at(1), m_now.toString(QStringLiteral("yyyy-MM-dd , hh:mm:ss , ")) + QStringLiteral("22222222"));
        // The clock goes on while the first check waits.
        m_now = m_now.addSecs(1);
        QTRY_VERIFY(m_window->dstTime->text().endsWith(m_now.toString(QStringLiteral("hh:mm:ss AP"))));

        QTRY_VERIFY(m_window->errorBox() && m_window->link()->unansweredCount() == 0);
        QCOMPARE(m_window->errorBox()->windowTitle(), QStringLiteral("오류 알림"));
        QVERIFY(m_window->errorBox()->text().startsWith(QStringLiteral("서버가 응답하지 않습니다.")));
        QCOMPARE(m_window->findChildren<QMessageBox *>().size(), 1); // one box for both cards
        const int sent = m_window->link()->jobsSent();

        ::kill(pid_t(proxy.processId()), SIGCONT);
        m_tty->send("00012345\r");
        QTRY_COMPARE_WITH_TIMEOUT(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."), 15000);
        QCOMPARE(m_window->link()->jobsSent(), sent + 1); // the second card never reached the server
        QCOMPARE(logLines().size(), 3);
        // The abandoned check recorded nothing; the log keeps it for the log apply.
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO IN (1, 2)")).at(0).at(0).toInt(), 0);
        m_window.reset();
        m_dm.reset();
        proxy.kill();
        proxy.waitForFinished();
    }

    // The server stops answering during lunch: the card that finds out and every card after it get
    // their verdict from the local copy, with the same pictures, texts and sounds, and a red banner
    // counts the decisions waiting for the server. A probe that answers starts the replay, and the
    // banner goes once it is through.
    void offlineBannerWhileTheServerIsAway()
    {
        TcpRelay relay(TestServer::port().toInt());
        startStation(false, QString::number(relay.port()), 1000);
        QVERIFY(!m_window->dspOffline->isVisible());
        QCOMPARE(m_window->StatusDbConected->text(), QStringLiteral("연결성공(공유)"));

        relay.pause();
        m_tty->send("11111111\r");
        QTRY_COMPARE_WITH_TIMEOUT(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."), 5000);
        QCOMPARE(m_window->sound()->lastPlayed(), QStringLiteral("oksound"));
        QCOMPARE(m_window->edtStdNo->text(), QStringLiteral("1001"));
        QCOMPARE(m_window->visitList()->rowCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->dspOffline->isVisible(), 5000);
        QCOMPARE(m_window->dspOffline->text(), QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 1건)"));
        QCOMPARE(m_window->StatusDbConected->text(), QStringLiteral("연결 끊김"));
        QCOMPARE(m_window->errorBox(), nullptr); // no box in front of the queue

        m_window->ShowTimerTimer();
        m_tty->send("11111111\r");
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("중복 이용자 입니다."));
        QCOMPARE(m_window->sound()->lastPlayed(), QStringLiteral("doublevisitsound"));
        QCOMPARE(m_window->dspOffline->text(), QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 1건)"));
        QCOMPARE(logLines().size(), 2);

        // Back: the accepted decision is replayed, the day's counts stay in the status bar and the
        // consoles are told (one notice for the accepted card, one after the replay).
        relay.resume();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->dspOffline->isVisible(), 10000);
        QCOMPARE(m_window->StatusDbConected->text(), QStringLiteral("연결성공(공유)"));
        QVERIFY2(m_window->dspStation->text().contains(
                     QStringLiteral("자체 판정 반영: 저장 1 · 이미 저장 0 · 중복 0 · 불일치 0 · 거절 1")),
                 qPrintable(m_window->dspStation->text()));
        QTest::qWait(50);
        QCOMPARE(datagrams(), 2);
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT LUNCH FROM TB_SALES WHERE SCUSTIDNO = 1")).at(0).at(0).toInt(), 1);
    }

    // A server that does not answer at start: a station with a recent enough copy starts from it
    // without the connection boxes or the settings dialog and shows the banner; with a copy older
    // than OFFLINEMAXAGE days it says so in one box, and the program ends.
    void startsFromItsCopyWhenTheServerIsDown_data()
    {
        QTest::addColumn<int>("copyAgeDays");
        QTest::addColumn<bool>("startsOffline");
        QTest::newRow("copy of today") << 0 << true;
        QTest::newRow("copy three days old") << 3 << true;
        QTest::newRow("copy four days old") << 4 << false;
    }

    void startsFromItsCopyWhenTheServerIsDown()
    {
        QFETCH(int, copyAgeDays);
        QFETCH(bool, startsOffline);
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_SETUPTIME VALUES (1, '11:30:00', '12:30:00', '13:00:00', '14:00:00', '18:00:00', '19:00:00')"));
        startStation(); // online once: the copy is made
        m_window.reset();
        m_dm.reset();
        m_now = m_now.addDays(copyAgeDays);

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(closed.serverPort());
        closed.close();
        m_user.calls.clear();
        const bool loaded = loadDataModule(false, port);
        QCOMPARE(loaded, startsOffline);
        if (!startsOffline) {
            // One box, without the connection string or the settings dialog, and the program ends.
            QCOMPARE(m_user.calls.size(), 2);
            QVERIFY2(m_user.calls[0].startsWith(QStringLiteral("warning [DB 접속 오류] 서버에 연결할 수 없고, 자체 판정에 쓸 사본도 없습니다.")),
                     qPrintable(m_user.calls[0]));
            QVERIFY(!m_user.calls[0].contains(port));
            QCOMPARE(m_user.calls[1], QStringLiteral("quit"));
            return;
        }
        QCOMPARE(m_user.calls, QStringList());
        openWindow(1000);
        QVERIFY(m_window->dspOffline->isVisible());
        QCOMPARE(m_window->dspOffline->text(), QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 0건)"));
        QCOMPARE(m_window->fchecktime(), int(mpBreakfast)); // the copy's meal times, not the built-in ones
        m_tty->send("00012345\r"); // signed up for lunch only
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("미 신청 학생입니다."));
        QCOMPARE(m_window->edtStdNo->text(), QStringLiteral("1005"));
        QCOMPARE(m_window->dspOffline->text(), QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 0건)"));
        QVERIFY(fileContents(m_window->logFilePath()).endsWith(" , 00012345\r\n"));
        QCOMPARE(m_messages, QStringList());
    }

    // On each connection the station compares its clock with the server's; a difference of more
    // than two minutes shows in the status bar.
    void clockDifferenceShows_data()
    {
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<QString>("shown"); // a pattern: the round trip may move it by a second
        QTest::newRow("same clock") << 0 << QString();
        QTest::newRow("a minute fast") << 60 << QString();
        QTest::newRow("five minutes fast") << 300 << QStringLiteral("^이 컴퓨터의 시계가 서버보다 (4분 5\\d|5분 \\d)초 빠릅니다$");
        QTest::newRow("two hours slow") << -7230 << QStringLiteral("^이 컴퓨터의 시계가 서버보다 2시간 0분 느립니다$");
    }

    void clockDifferenceShows()
    {
        QFETCH(int, offsetSeconds);
        QFETCH(QString, shown);
        m_now = QDateTime::currentDateTime().addSecs(offsetSeconds);
        startStation();
        if (shown.isEmpty())
            QCOMPARE(m_window->dspStation->text(), QString());
        else
            QVERIFY2(QRegularExpression(shown).match(m_window->dspStation->text()).hasMatch(),
                     qPrintable(m_window->dspStation->text()));
        QCOMPARE(m_window->dspStation->isVisible(), !shown.isEmpty());
    }

    // Cards keep coming while a message box is open: a serial card and a keyboard-type reader's
    // digits and Enter are logged at once and checked; the box is not answered by the reader.
    void cardsReadWhileABoxIsOpen_data()
    {
        QTest::addColumn<bool>("keyboardReader");
        QTest::newRow("serial reader") << false;
        QTest::newRow("keyboard-type reader") << true;
    }

    void cardsReadWhileABoxIsOpen()
    {
        QFETCH(bool, keyboardReader);
        if (keyboardReader)
            writeConf(QStringLiteral("READER"), QStringLiteral("MODEL"), QStringLiteral("KBTYPE"));
        startStation();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("오류 알림"), QStringLiteral("..."), QMessageBox::Ok, m_window.get());
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        box.button(QMessageBox::Ok)->setFocus();
        if (keyboardReader) {
            QTest::keyClicks(box.button(QMessageBox::Ok), QStringLiteral("11111111"));
            QTest::keyClick(box.button(QMessageBox::Ok), Qt::Key_Return);
        } else {
            m_tty->send("11111111\r");
        }
        QTRY_COMPARE(logLines().size(), 1);
        QVERIFY(logLines().at(0).endsWith(QStringLiteral(" , 11111111")));
        QTRY_COMPARE(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."));
        QVERIFY(box.isVisible()); // still waiting for a person to answer it
        // A person's own Enter still answers it.
        QTest::keyClick(box.button(QMessageBox::Ok), Qt::Key_Return);
        QVERIFY(!box.isVisible());
    }

    // SIGTERM ends a connected station cleanly: status 0, the card it read logged, the lock
    // released so that a new start right after works.
    void sigtermEndsTheStationCleanly()
    {
        QVERIFY(WriteRunMode(conf(), false));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf(), {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                          TestServer::sysdbaPassword(), TestServer::port()));
        for (int start = 1; start <= 2; ++start) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ZB_SIGTERM_FOLDER"), m_folder->path());
            environment.insert(QStringLiteral("ZB_SIGTERM_LOCKS"), m_locks.path());
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForReadyRead(20000));
            QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
            ::kill(pid_t(child.processId()), SIGTERM);
            QVERIFY(child.waitForFinished(20000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            QCOMPARE(logLines().size(), start);
        }
    }

    void cardLineSurvivesACrash()
    {
        // A child run of this test program handles one card and is killed at once.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZB_CRASH_FOLDER"), m_folder->path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QFile log(m_folder->filePath(QStringLiteral("Log/Cardcheck_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")))));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().endsWith(" , 55555555\r\n"));
    }
};

// A station of a child process: lunch time, boxes swallowed, notices discarded on 127.0.0.1.
static TFrmChecker::Options childWindowOptions()
{
    TFrmChecker::Options window;
    window.now = [] { return QDateTime(QDate::currentDate(), QTime(12, 0, 0)); };
    window.message = [](QMessageBox::Icon, const QString &, const QString &) {};
    window.noticeAddress = QHostAddress::LocalHost;
    window.noticePort = 9; // discard
    window.fullScreen = false;
    return window;
}

// The child of cardLineSurvivesACrash: a stand-alone station handles one card and is killed at once.
static int crashAfterACard(const QString &folder)
{
    QTemporaryDir locks;
    WriteRunMode(folder + QStringLiteral("/zelvobrivo.conf"), true);
    ScriptedUser user;
    TDm::Options options;
    options.applicationTitle = QStringLiteral("crash test");
    options.lockFolder = locks.path();
    options.localAddress = [] { return QStringLiteral("0.0.0.0"); };
    TDm dm(folder, user, options);
    if (!dm.load())
        return 1;
    const TFrmChecker::Options window = childWindowOptions();
    TFrmChecker station(dm, window);
    station.TimerCheckTimer();
    station.HandleCardNumber(QStringLiteral("55555555"));
    std::raise(SIGKILL);
    return 1;
}

// The child of sigtermEndsTheStationCleanly: a station connected like the program's, ended by a
// signal through the same handler the programs install.
static int runUntilTerminated(const QString &folder, const QString &locks)
{
    ScriptedUser user;
    TDm dm(folder, user, TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식  체크 프로그램"), locks));
    if (!dm.load() || !dm.isConnected())
        return 3;
    TerminationSignals::installQuitOnSignal(); // after connecting, as the programs do
    const TFrmChecker::Options window = childWindowOptions();
    auto station = std::make_unique<TFrmChecker>(dm, window);
    station->show();
    while (!station->isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    station->TimerCheckTimer();
    station->HandleCardNumber(QStringLiteral("99999999"));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const int status = QApplication::exec();
    station.reset();
    return status;
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString sigtermFolder = qEnvironmentVariable("ZB_SIGTERM_FOLDER");
    if (!sigtermFolder.isEmpty())
        return runUntilTerminated(sigtermFolder, qEnvironmentVariable("ZB_SIGTERM_LOCKS"));
    const QString crashFolder = qEnvironmentVariable("ZB_CRASH_FOLDER");
    if (!crashFolder.isEmpty())
        return crashAfterACard(crashFolder);
    TestChecker test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_checker.moc"
