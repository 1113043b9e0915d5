// The console's meal notice listener on real UDP (127.0.0.1 only): which datagrams are notices,
// a port that cannot be opened, and a flood of notices merged into a few re-reads.
#include "MealNotice.h"
#include "MealNoticeListener.h"
#include "RequestMerger.h"

#include <QTest>
#include <QUdpSocket>

class TestMealNoticeListener : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheExactTextIsANotice_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("notice");
        QTest::newRow("Data Add") << QByteArray("Data Add") << true;
        QTest::newRow("lower case") << QByteArray("data add") << false;
        QTest::newRow("line break after") << QByteArray("Data Add\n") << false;
        QTest::newRow("two blanks") << QByteArray("Data  Add") << false;
    }

    void onlyTheExactTextIsANotice()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, notice);
        QCOMPARE(MealNoticeListener::isMealNotice(datagram), notice);
    }

    // A port another program holds: a Korean message naming the port, reported once.
    void aTakenPortIsReportedInKorean()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        MealNoticeListener listener;
        QStringList reported;
        connect(&listener, &MealNoticeListener::bindFailed, this, [&reported](const QString &text) { reported << text; });
        QVERIFY(!listener.listen(holder.localPort(), QHostAddress::LocalHost));
        const QString expected = QStringLiteral("배식 알림을 받을 수 없습니다. 다른 프로그램이 UDP %1 포트를 사용 중입니다.")
                                     .arg(holder.localPort());
        QCOMPARE(reported, QStringList{expected});
        QCOMPARE(listener.errorString(), expected);
    }

    // 5,000 notices sent within a second: a handful of re-reads, the last one after the last
    // notice taken, and the event loop served in between.
    void aFloodOfNoticesGivesFewRereads()
    {
        MealNoticeListener listener;
        QVERIFY(listener.listen(0, QHostAddress::LocalHost));
        int notices = 0;
        int noticesAtLastReread = -1;
        int ticks = 0;
        int ticksAtFirstReread = -1;
        RequestMerger merger([&] {
            noticesAtLastReread = notices;
            if (ticksAtFirstReread < 0)
                ticksAtFirstReread = ticks;
        });
        connect(&listener, &MealNoticeListener::mealNoticeReceived, &merger, [&] {
            ++notices;
            merger.request();
        });
        QTimer clock;
        connect(&clock, &QTimer::timeout, this, [&ticks] { ++ticks; });
        clock.start(0);

        QUdpSocket sender;
        for (int i = 0; i < 5000; ++i) {
            sender.writeDatagram(MealNotice::Payload, QHostAddress::LocalHost, listener.port());
            if (i % 100 == 99)
                QCoreApplication::processEvents(); // the console's loop runs while they come
        }
        QTRY_VERIFY(notices > 0 && !merger.isWaiting() && !merger.isRunning());
        QTest::qWait(100); // anything still in the socket
        QTRY_VERIFY(!merger.isWaiting());

        QVERIFY2(merger.runCount() >= 1 && merger.runCount() <= 3, qPrintable(QString::number(merger.runCount())));
        QVERIFY2(merger.runCount() < notices, qPrintable(QStringLiteral("%1 notices").arg(notices)));
        QCOMPARE(noticesAtLastReread, notices);
        QVERIFY(ticks > ticksAtFirstReread); // the clock went on ticking after the first re-read
    }
};

QTEST_GUILESS_MAIN(TestMealNoticeListener)
#include "test_mealnoticelistener.moc"
