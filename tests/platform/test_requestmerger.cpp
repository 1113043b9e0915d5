// Merging bursts of requests: one run at once after a quiet spell, the rest of a burst merged into
// one waiting run, never a run inside a run.
#include "RequestMerger.h"

#include <QTest>

class TestRequestMerger : public QObject
{
    Q_OBJECT

private slots:
    void aQuietRequestRunsAtOnce()
    {
        int runs = 0;
        RequestMerger merger([&runs] { ++runs; }, 500);
        merger.request();
        QCOMPARE(runs, 1);
        QVERIFY(!merger.isWaiting());
    }

    // However many requests follow within the interval, one run waits and then takes them all.
    void aBurstWaitsAsOneRun_data()
    {
        QTest::addColumn<int>("requests");
        QTest::newRow("two") << 2;
        QTest::newRow("a thousand") << 1000;
    }

    void aBurstWaitsAsOneRun()
    {
        QFETCH(int, requests);
        int runs = 0;
        RequestMerger merger([&runs] { ++runs; }, 200);
        for (int i = 0; i < requests; ++i)
            merger.request();
        QCOMPARE(runs, 1);
        QVERIFY(merger.isWaiting());
        QTRY_COMPARE(runs, 2);
        QVERIFY(!merger.isWaiting());
        // Nothing more comes: nothing more runs.
        QTest::qWait(300);
        QCOMPARE(runs, 2);
    }

    // A request made while the action runs (a box it shows runs an event loop) never starts a
    // run inside it; it is served by one run afterwards, from the event loop.
    void aRequestDuringARunWaitsForIt()
    {
        int depth = 0;
        int deepest = 0;
        int runs = 0;
        RequestMerger *self = nullptr;
        RequestMerger merger(
            [&] {
                ++runs;
                deepest = std::max(deepest, ++depth);
                if (runs == 1) {
                    self->request();
                    self->request();
                }
                --depth;
            },
            0);
        self = &merger;
        merger.request();
        QCOMPARE(runs, 1);
        QVERIFY(merger.isWaiting());
        QTRY_COMPARE(runs, 2);
        QCOMPARE(deepest, 1);
        QVERIFY(!merger.isWaiting());
        QCOMPARE(merger.runCount(), 2);
    }

    // The waiting run leaves the event loop its turn: a timer due at once fires before it.
    void theEventLoopIsServedBetweenRuns()
    {
        QStringList order;
        RequestMerger merger([&order] { order << QStringLiteral("run"); }, 50);
        merger.request();
        QTimer::singleShot(0, this, [&order] { order << QStringLiteral("clock"); });
        merger.request();
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList{"run", "clock", "run"}));
    }
};

QTEST_GUILESS_MAIN(TestRequestMerger)
#include "test_requestmerger.moc"
