// The verdict display without a window: what each verdict shows and sounds, the display time, the
// return to waiting, and where the display block sits in windows of every height.
#include "DisplayPlacement.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "VerdictDisplay.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Picture = VerdictDisplay::Picture;
Q_DECLARE_METATYPE(Picture)

namespace {

CheckResult result(int verdict, bool studentFound = true)
{
    CheckResult r;
    r.verdict = verdict;
    r.studentFound = studentFound;
    if (studentFound) {
        r.student.StdNo = QStringLiteral("1001");
        r.student.Grade = QStringLiteral("3");
        r.student.ClassRoom = QStringLiteral("2");
        r.student.ClassNo = QStringLiteral("7");
        r.student.CustName = QStringLiteral("김철수");
    }
    if (verdict == ckDbError)
        r.errorText = QStringLiteral("서버가 응답하지 않습니다.");
    return r;
}

QStringList fields(const VerdictDisplay &display)
{
    const VerdictDisplay::Student &s = display.student();
    return {s.stdNo, s.grade, s.classRoom, s.classNo, s.custName};
}

const QStringList Placeholders = {QStringLiteral("학번"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                  QStringLiteral("이름")};
const QStringList Student1001 = {QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("7"),
                                 QStringLiteral("김철수")};

} // namespace

class TestStationDisplay : public QObject
{
    Q_OBJECT

private slots:
    void eachVerdictShowsItsPictureMessageAndSound_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("studentFound");
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sound");
        QTest::newRow("served") << int(ckServed) << true << Picture::Accepted << "맛있게 식사 하세요..." << "oksound";
        QTest::newRow("not signed up") << int(ckNotSignedUp) << true << Picture::Refused << "미 신청 학생입니다." << "notregsound";
        QTest::newRow("wrong weekday") << int(ckWrongWeekday) << true << Picture::Refused << "이용할 수 없는 요일 입니다."
                                       << "notyoilsound";
        QTest::newRow("unknown card") << int(ckUnknownCard) << false << Picture::Refused << "미등록카드 입니다."
                                      << "notregcardsound";
        QTest::newRow("already served") << int(ckAlreadyServed) << true << Picture::Refused << "중복 이용자 입니다."
                                        << "doublevisitsound";
    }

    void eachVerdictShowsItsPictureMessageAndSound()
    {
        QFETCH(int, verdict);
        QFETCH(bool, studentFound);
        QFETCH(Picture, picture);
        QFETCH(QString, message);
        QFETCH(QString, sound);
        VerdictDisplay display;
        display.setShowMilliseconds(60000);
        display.reset(true);
        QSignalSpy sounds(&display, &VerdictDisplay::playSound);
        QSignalSpy notices(&display, &VerdictDisplay::errorNotice);

        display.show(result(verdict, studentFound));
        QCOMPARE(display.picture(), picture);
        QCOMPARE(display.message(), message);
        QCOMPARE(fields(display), studentFound ? Student1001 : Placeholders);
        QCOMPARE(sounds.size(), 1);
        QCOMPARE(sounds.at(0).at(0).toString(), sound);
        QCOMPARE(notices.size(), 0);
        QVERIFY(display.showTimer()->isActive());
    }

    // A database error goes to the error notice; the picture and message stay as they were, no
    // sound plays, and the display time still runs so the screen returns to waiting.
    void aDatabaseErrorLeavesTheDisplayToTheNotice()
    {
        VerdictDisplay display;
        display.setShowMilliseconds(60000);
        display.reset(true);
        display.show(result(ckServed));
        display.showTimeUp();
        QSignalSpy sounds(&display, &VerdictDisplay::playSound);
        QSignalSpy notices(&display, &VerdictDisplay::errorNotice);

        display.show(result(ckDbError, false));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("서버가 응답하지 않습니다."));
        QCOMPARE(sounds.size(), 0);
        QCOMPARE(display.picture(), Picture::Ready);
        QCOMPARE(display.message(), VerdictDisplay::ReadyMessage);
        QCOMPARE(fields(display), Placeholders);
        QVERIFY(display.showTimer()->isActive());
    }

    // The display time starts with the first verdict; a second card during it shows its own
    // verdict without starting the time again. When it ends the display waits again.
    void displayTimeAndTheReturnToWaiting()
    {
        VerdictDisplay display;
        display.setShowMilliseconds(60000);
        display.reset(true);
        display.show(result(ckServed));
        const int remaining = display.showTimer()->remainingTime();
        QTest::qWait(20);
        display.show(result(ckNotSignedUp));
        QCOMPARE(display.picture(), Picture::Refused);
        QVERIFY(display.showTimer()->remainingTime() < remaining);

        QSignalSpy waiting(&display, &VerdictDisplay::waiting);
        display.showTimeUp();
        QVERIFY(!display.showTimer()->isActive());
        QCOMPARE(display.picture(), Picture::Ready);
        QCOMPARE(display.message(), VerdictDisplay::ReadyMessage);
        QCOMPARE(fields(display), Placeholders);
        QCOMPARE(waiting.size(), 1); // the window empties its input boxes

        // Already waiting: nothing to reset.
        display.showTimeUp();
        QCOMPARE(waiting.size(), 1);

        // The timer itself ends the display time.
        display.setShowMilliseconds(1);
        display.show(result(ckServed));
        QTRY_COMPARE(display.picture(), Picture::Ready);
        QCOMPARE(waiting.size(), 2);
    }

    // The meal ending during a verdict: the texts wait at once with the idle message, the picture
    // stays until the display time is up, and then the idle message stays.
    void theMealEndingDuringAVerdict()
    {
        VerdictDisplay display;
        display.setShowMilliseconds(60000);
        display.reset(true);
        display.show(result(ckServed));
        display.reset(false);
        QCOMPARE(display.picture(), Picture::Accepted);
        QCOMPARE(display.message(), VerdictDisplay::IdleMessage);
        QCOMPARE(fields(display), Placeholders);
        display.showTimeUp();
        QCOMPARE(display.picture(), Picture::Ready);
        QCOMPARE(display.message(), QStringLiteral("준비중 .. 입력은 싫어요 !.."));
    }

    void displayBlockPlacement_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("topMargin");
        QTest::addColumn<QRect>("block");
        QTest::newRow("room for block and margin") << 1005 << 100 << QRect(128, 100, 1024, 768);
        QTest::newRow("margin gives way first") << 800 << 100 << QRect(128, 32, 1024, 768);
        QTest::newRow("exactly the block") << 768 << 100 << QRect(128, 0, 1024, 768);
        QTest::newRow("then the block's middle") << 600 << 100 << QRect(128, 0, 1024, 600);
        QTest::newRow("down to half the block") << 300 << 0 << QRect(128, 0, 1024, 384);
        QTest::newRow("negative margin") << 1005 << -50 << QRect(128, 0, 1024, 768);
    }

    void displayBlockPlacement()
    {
        QFETCH(int, available);
        QFETCH(int, topMargin);
        QFETCH(QRect, block);
        QCOMPARE(DisplayPlacement::block(1280, available, topMargin), block);
    }
};

QTEST_GUILESS_MAIN(TestStationDisplay)
#include "test_stationdisplay.moc"
