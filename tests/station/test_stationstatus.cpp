// The station's words about its server without a window: the offline banner, the connection pane,
// the clock difference that matters and the day's replay outcomes in the station's own pane.
#include "DecisionJournal.h"
#include "StationStatus.h"

#include <QRegularExpression>
#include <QTest>

class TestStationStatus : public QObject
{
    Q_OBJECT

private slots:
    void bannerAndConnection()
    {
        // The banner carries the count of waiting decisions, and it is shown even when that count
        // is zero.
        QCOMPARE(StationStatus::offlineBanner(0), QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 0건)"));
        QCOMPARE(StationStatus::offlineBanner(12), QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 12건)"));
        QCOMPARE(StationStatus::connectionText(true), QStringLiteral("연결성공(공유)"));
        QCOMPARE(StationStatus::connectionText(false), QStringLiteral("연결 실패"));
        // connectionText also takes a Connection value, and Lost has a text of its own beside the
        // two yes/no results.
        QCOMPARE(StationStatus::connectionText(StationStatus::Connection::Lost), QStringLiteral("연결 끊김"));
    }

    void clockDifference_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("shown");
        // Differences of up to 120 seconds either way show nothing, so the pane stays empty.
        QTest::newRow("same clock") << qint64(0) << QString();
        QTest::newRow("two minutes fast") << qint64(120) << QString();
        QTest::newRow("two minutes slow") << qint64(-120) << QString();
        QTest::newRow("just over two minutes") << qint64(121) << "이 컴퓨터의 시계가 서버보다 2분 1초 빠릅니다";
        QTest::newRow("just over, slow") << qint64(-121) << "이 컴퓨터의 시계가 서버보다 2분 1초 느립니다";
        QTest::newRow("under an hour") << qint64(3599) << "이 컴퓨터의 시계가 서버보다 59분 59초 빠릅니다";
        // From 3600 seconds the text gives hours and minutes and drops the seconds, so -7230 (2 h
        // 0 min 30 s) shows as 2시간 0분, with the sign choosing fast or slow.
        QTest::newRow("an hour") << qint64(3600) << "이 컴퓨터의 시계가 서버보다 1시간 0분 빠릅니다";
        QTest::newRow("two hours slow") << qint64(-7230) << "이 컴퓨터의 시계가 서버보다 2시간 0분 느립니다";
        // Hours do not roll over into days: 86461 seconds shows as 24시간 1분.
        QTest::newRow("a day") << qint64(86400 + 61) << "이 컴퓨터의 시계가 서버보다 24시간 1분 빠릅니다";
    }

    void clockDifference()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, shown);
        StationStatus status;
        status.setClockDifference(seconds);
        QCOMPARE(status.paneText(), shown);
    }

    // The pane holds the clock difference and the replay outcomes, joined; a clock back in step
    // leaves the outcomes alone.
    void paneCombinesClockAndReplay()
    {
        using Outcome = LocalDecision::Outcome;
        std::array<int, 6> counts{};
        // Pending decisions are counted but left out of the pane text.
        counts[size_t(Outcome::Pending)] = 9; // not shown
        counts[size_t(Outcome::Recorded)] = 1;
        counts[size_t(Outcome::AlreadyRecorded)] = 2;
        counts[size_t(Outcome::Double)] = 3;
        counts[size_t(Outcome::Mismatch)] = 4;
        counts[size_t(Outcome::Refused)] = 5;
        const QString replay = QStringLiteral("자체 판정 반영: 저장 1 · 이미 저장 2 · 중복 3 · 불일치 4 · 거절 5");

        StationStatus status;
        // A fresh status has neither a clock difference nor replay counts, so its pane is empty.
        QCOMPARE(status.paneText(), QString());
        status.setReplayCounts(counts);
        QCOMPARE(status.paneText(), replay);
        status.setClockDifference(-300);
        // The clock text comes first and is joined to the replay outcomes with " · ".
        QCOMPARE(status.paneText(), QStringLiteral("이 컴퓨터의 시계가 서버보다 5분 0초 느립니다 · ") + replay);
        status.setClockDifference(30);
        // 30 seconds is within the two minutes allowed, so the clock part drops out and only the
        // replay outcomes remain.
        QCOMPARE(status.paneText(), replay);
    }
};

QTEST_GUILESS_MAIN(TestStationStatus)
#include "test_stationstatus.moc"
