// The server stops in the middle of lunch. The station keeps reading cards: every card is in the
// daily log, the cards after the stop end on the lost-connection path, and once the server is back
// the console's log apply records exactly the meals the station could not, at the time each card
// was read. Runs on a private server instance, which it stops and starts itself.
#include "DailyLog.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "PrivateFirebird.h"
#include "StationLink.h"
#include "VisitLog.h"
#include "VisitLogApply.h"
#include "VisitRules.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {
const QString Alias = QStringLiteral("zbdrill_stop");
constexpr int Students = 12;
constexpr int ServedBeforeStop = 6; // students 1..6 eat before the stop, 7..12 after it
constexpr int StationDeadlineMs = 5000;

QString cardOf(int student)
{
    return QStringLiteral("D%1").arg(student, 4, 10, QLatin1Char('0'));
}

void execute(FbConnection &db, const QString &sql)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement statement(transaction, sql);
    statement.execute(transaction);
    transaction.commit();
}

// Students signed up for lunch on every day, and a lunch window over the whole day, so the live
// check and the log apply both see lunch whenever the drill runs.
void fill(FbConnection &db)
{
    execute(db, QStringLiteral("INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
                               " VALUES (1, '00:00:00', '00:00:00', '00:00:00', '23:59:59', '23:59:59', '23:59:59')"));
    for (int i = 1; i <= Students; ++i)
        execute(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM,"
                                   " CLASSNO, MONYN, LUNYN, LUNYOIL, DINYN, DORMANCY) VALUES (GEN_ID(GEN_TB_CUSTOMER_IDNO, 1),"
                                   " 'S%1', '%2', '학생 %1', '1', '1', %1, 0, 1, '월화수목금토일', 0, 0)")
                        .arg(i).arg(cardOf(i)));
}

// What the station showed for one card.
struct Answer
{
    StationReply::Status status = StationReply::Status::TimedOut;
    std::optional<CheckResult> result;
    bool lostConnection = false;
};
} // namespace

class TestDrillServerStop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lunchSurvivesAServerStop();

private:
    Answer present(StationLink &link, DailyLog &log, const QString &cardNo);

    PrivateFirebird m_server{{Alias}};
};

void TestDrillServerStop::initTestCase()
{
    const QString unavailable = PrivateFirebird::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    FbConnection db = m_server.createDatabase(Alias);
    fill(db);
}

// One card as the station takes it: the check is queued on the database thread at once, the log
// line is written and synced meanwhile, and the meal is written only once the line is on disk.
Answer TestDrillServerStop::present(StationLink &link, DailyLog &log, const QString &cardNo)
{
    auto logged = std::make_shared<std::atomic<bool>>(false);
    auto answer = std::make_shared<std::optional<Answer>>();
    link.submit(
        [cardNo, logged](StationJobContext &context) {
            const std::function<bool()> mayWrite = [&context, logged] {
                logged->wait(false);
                return !context.abandoned.load();
            };
            return std::any(context.engine.CheckCard(cardNo, mpLunch, mayWrite));
        },
        [answer](const StationReply &reply) {
            Answer a;
            a.status = reply.status;
            if (reply.status == StationReply::Status::Done) {
                a.result = std::any_cast<CheckResult>(reply.value);
                a.lostConnection = a.result->lostConnection;
            } else if (reply.error) {
                a.lostConnection = reply.error->isLostConnection();
            }
            *answer = a;
        },
        QDeadlineTimer(StationDeadlineMs, Qt::PreciseTimer));
    if (!log.writeLine(CardLogLine(QDateTime::currentDateTime(), cardNo)))
        qWarning() << log.errorString();
    logged->store(true);
    logged->notify_all();
    QDeadlineTimer wait(2 * StationDeadlineMs);
    while (!answer->has_value() && !wait.hasExpired())
        QTest::qWait(5);
    return answer->value_or(Answer{});
}

void TestDrillServerStop::lunchSurvivesAServerStop()
{
    QTemporaryDir programFolder;
    QVERIFY(programFolder.isValid());
    DailyLog log;
    QVERIFY2(log.open(programFolder.path(), QDate::currentDate()), qPrintable(log.errorString()));

    QStringList presented; // every card handed to the station, in order
    {
        FbConnection station;
        station.open(m_server.params(Alias));
        StationLink link(station, std::make_unique<MealCheckEngine>(station), StationDeadlineMs);
        int lostReported = 0;
        link.setLostConnectionHandler([&lostReported](const FbError &) { ++lostReported; });

        for (int i = 1; i <= ServedBeforeStop; ++i) {
            presented << cardOf(i);
            const Answer answer = present(link, log, cardOf(i));
            QCOMPARE(answer.status, StationReply::Status::Done);
            QCOMPARE(answer.result->verdict, int(ckServed));
        }
        // A card shown twice before the stop is refused live.
        presented << cardOf(2);
        const Answer again = present(link, log, cardOf(2));
        QCOMPARE(again.status, StationReply::Status::Done);
        QCOMPARE(again.result->verdict, int(ckAlreadyServed));

        m_server.stop();
        QVERIFY(!m_server.isRunning());

        // Every card after the stop ends as a database error on the lost-connection path; none
        // is served, and the first tells the station that the connection is gone.
        for (int i = ServedBeforeStop + 1; i <= Students; ++i) {
            presented << cardOf(i);
            const Answer answer = present(link, log, cardOf(i));
            if (answer.status == StationReply::Status::Done)
                QCOMPARE(answer.result->verdict, int(ckDbError));
            if (i == ServedBeforeStop + 1)
                QVERIFY2(answer.lostConnection || lostReported > 0, "the stop was not seen as a lost connection");
        }
        QTRY_VERIFY(link.isIdle());
    }
    log.close();

    // No card is missing from the log, and they are in the order read.
    QList<VisitLogLine> lines;
    QString error;
    QVERIFY2(VisitLog::readFile(log.filePath(), lines, &error), qPrintable(error));
    QStringList logged;
    for (const VisitLogLine &line : lines)
        logged << line.cardNo;
    QCOMPARE(logged, presented);

    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));

    // The console applies the day's log: the meals recorded live are already served, the others
    // are recorded now.
    FbConnection console;
    console.open(m_server.params(Alias));
    VisitLogApply apply(console);
    QList<int> verdicts;
    const VisitLogApply::RunResult run = apply.run(lines, [&verdicts](int, const VisitLogApply::LineResult &result) {
        verdicts << result.verdict;
    });
    QCOMPARE(int(run.outcome), int(VisitLogApply::Outcome::Finished));
    QList<int> expected;
    for (const QString &card : presented) {
        const int student = card.mid(1).toInt();
        expected << (student <= ServedBeforeStop ? ckAlreadyServed : ckServed);
    }
    QCOMPARE(verdicts, expected);

    // TB_SALES holds one lunch per student, no other meal; the meals recorded by the apply carry
    // the time their card was read.
    QMap<QString, QTime> readAt;
    QDate lunchDate;
    for (const VisitLogLine &line : lines) {
        QDate date;
        QTime time;
        QVERIFY(VisitLog::parseMoment(line, &date, &time, &error));
        lunchDate = date;
        if (!readAt.contains(line.cardNo))
            readAt.insert(line.cardNo, time);
    }
    FbTransaction transaction = console.startTransaction();
    FbStatement select(transaction, QStringLiteral(
        "SELECT C.CARDNO, S.SDATE, S.BREAKFAST, S.LUNCH, S.DINNER, S.LUNCHTIME FROM TB_SALES S"
        " JOIN TB_CUSTOMER C ON C.CUSTOMERIDNO = S.SCUSTIDNO ORDER BY C.CARDNO"));
    select.open(transaction);
    QStringList cards;
    while (select.fetch()) {
        const QString card = select.asString(0);
        cards << card;
        QCOMPARE(select.asDate(1), lunchDate);
        QCOMPARE(select.asInt(2), 0);
        QCOMPARE(select.asInt(3), 1);
        QCOMPARE(select.asInt(4), 0);
        if (card.mid(1).toInt() > ServedBeforeStop)
            QCOMPARE(select.asTime(5), readAt.value(card));
    }
    select.close();
    transaction.commit();
    QStringList everyCard;
    for (int i = 1; i <= Students; ++i)
        everyCard << cardOf(i);
    QCOMPARE(cards, everyCard);
}

QTEST_GUILESS_MAIN(TestDrillServerStop)
#include "test_drill_serverstop.moc"
