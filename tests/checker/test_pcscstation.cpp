// The checker station with a PC/SC reader, on an X server (Xvfb, started by the test command):
// a card played over vpcd's protocol to a pcscd of the test's own is served like any other, and a
// station whose pcscd is gone says so in Korean in its status bar and card area until it is back.
// With ZB_SCREENSHOTS=FOLDER the screens are saved there (docs/checker-pcsc-*.png).
#include "CheckerSettings.h"
#include "IniFile.h"
#include "PrivatePcscd.h"
#include "ReaderModels.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "Statements.h"
#include "TDm.h"
#include "TFrmChecker.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "VirtualCard.h"
#include "VisitListModel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {
const QString Alias = QStringLiteral("zbtest_pcscstation");
// 04 A2 2B 1A read little-endian: the number a keyboard-type reader types for this card.
const QByteArray Uid = QByteArray::fromHex("04A22B1A");
const QString CardNo = QStringLiteral("439067140");
} // namespace

class TestPcscStation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivatePcscd> m_pcscd;
    FbConnection m_db;
    QTemporaryDir m_folder;
    QTemporaryDir m_locks;
    QUdpSocket m_listener;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    std::unique_ptr<TFrmChecker> m_window;

    QString conf() const { return m_folder.filePath(QStringLiteral("zelvobrivo.conf")); }

    QLabel *cardAreaNotice() const { return m_window->findChild<QLabel *>(QStringLiteral("lbNoReader")); }

    void save(const QString &picture)
    {
        const QPixmap screen = m_window->grab();
        QVERIFY(!screen.isNull());
        const QString folder = qEnvironmentVariable("ZB_SCREENSHOTS", m_folder.path());
        QVERIFY(screen.save(QDir(folder).filePath(picture + QStringLiteral(".png"))));
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("runs on an X server (the test command starts it under xvfb-run)");
        const QString reason = PrivatePcscd::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private pcscd: ") + reason));
        m_pcscd = std::make_unique<PrivatePcscd>();
        qputenv("PCSCLITE_CSOCK_NAME", m_pcscd->socketPath().toLocal8Bit());
        QVERIFY2(m_pcscd->start(), qPrintable(m_pcscd->errorString()));

        // The station runs on the real clock (its status bar then shows no clock difference with
        // the server), with lunch served around now; not across midnight.
        if (QTime::currentTime() > QTime(23, 59, 30) || QTime::currentTime() < QTime(0, 0, 3))
            QTest::qWait(35000);
        const QTime now = QTime::currentTime();
        const QString lunchStart = now < QTime(1, 0) ? QStringLiteral("00:00:00") : now.addSecs(-3600).toString(QStringLiteral("HH:mm:ss"));
        const QString lunchEnd = now > QTime(22, 59) ? QStringLiteral("23:59:59") : now.addSecs(3600).toString(QStringLiteral("HH:mm:ss"));

        m_db = TestDatabase::recreate(Alias);
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
            " VALUES (1, '00:00:00', '00:00:00', '%1', '%2', '00:00:00', '00:00:00')").arg(lunchStart, lunchEnd));
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, LUNYN, LUNYOIL, DORMANCY)"
            " VALUES (1, '20315', ?, '김하늘', '2', '3', 15, 1, '월화수목금토일', 0)"), {CardNo});
        QVERIFY(m_listener.bind(QHostAddress::LocalHost, 0));

        WriteRunMode(conf(), false);
        TDbInfo::SaveDatabaseInfo(conf(), {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                  TestServer::sysdbaPassword(), TestServer::port());
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("READER"), QStringLiteral("MODEL"), ReaderModelPcsc));
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("READER"), QStringLiteral("UIDFORMAT"), QStringLiteral("DEC")));
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user,
                                     TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식  체크 프로그램"), m_locks.path()));
        QVERIFY(m_dm->load());

        TFrmChecker::Options options;
        options.message = [](QMessageBox::Icon, const QString &caption, const QString &text) {
            QFAIL(qPrintable(QStringLiteral("unexpected box %1: %2").arg(caption, text)));
        };
        options.noticeAddress = QHostAddress::LocalHost;
        options.noticePort = m_listener.localPort();
        options.autoUpgrade = false;
        m_window = std::make_unique<TFrmChecker>(*m_dm, options);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Without a window manager (Xvfb) nobody makes the window full screen.
        m_window->setGeometry(m_window->screen()->geometry());
        QTRY_VERIFY(m_window->isIdle());
        m_window->TimerCheckTimer();
        QTRY_VERIFY(m_window->isIdle());
        QCOMPARE(m_window->fchecktime(), 2); // lunch
    }

    void cleanupTestCase()
    {
        m_window.reset(); // ends the reader's wait (SCardCancel) with the window
        m_dm.reset();
        if (m_db.isConnected()) {
            m_db.close();
            TestDatabase::drop(Alias);
        }
    }

    void servesACardPresented()
    {
        QTRY_VERIFY(!cardAreaNotice() || !cardAreaNotice()->isVisible());
        VirtualCard card(Uid);
        card.present(m_pcscd->cardPort());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->dspMsg->text(), QStringLiteral("맛있게 식사 하세요..."), 10000);
        QCOMPARE(m_window->edtStdNo->text(), QStringLiteral("20315"));
        QCOMPARE(m_window->visitList()->rowCount(), 1);
        QCOMPARE(m_window->visitList()->visit(0).CARDNO, CardNo);
        QTest::qWait(100);
        save(QStringLiteral("checker-pcsc-accepted"));

        QFile log(m_window->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().endsWith(" , " + CardNo.toLatin1() + "\r\n"));
        card.takeAway();
    }

    // Status bar and card area while pcscd is gone; both as before once it is back.
    void saysSoWithoutPcscd()
    {
        const QString sellerLine = m_window->dspSaler->text();
        m_pcscd->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->dspSaler->text(), PcscNoServiceNotice, 10000);
        QVERIFY(cardAreaNotice() && cardAreaNotice()->isVisible());
        QVERIFY(cardAreaNotice()->text().contains(QStringLiteral("pcscd")));
        m_window->ShowTimerTimer();
        QTest::qWait(100);
        save(QStringLiteral("checker-pcsc-no-service"));

        QVERIFY2(m_pcscd->start(), qPrintable(m_pcscd->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->dspSaler->text(), sellerLine, 10000);
        QVERIFY(!cardAreaNotice()->isVisible());
    }
};

QTEST_MAIN(TestPcscStation)
#include "test_pcscstation.moc"
