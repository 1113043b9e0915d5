// The station's database thread: answers in the order asked, each once; deadlines; a job stuck on
// the server holds back the next ones, which are answered TimedOut without being sent.
#include "FbConnection.h"
#include "FbError.h"
#include "MealCheckEngine.h"
#include "StationLink.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

struct Answer
{
    int job;
    StationReply::Status status;
    int value = 0;
};

} // namespace

class TestStationLink : public QObject
{
    Q_OBJECT

private:
    FbConnection m_connection; // never opened: these jobs do not touch the server

    std::unique_ptr<StationLink> makeLink(int timeoutMs)
    {
        return std::make_unique<StationLink>(m_connection, std::make_unique<MealCheckEngine>(m_connection), timeoutMs);
    }

    static StationLink::Done record(QList<Answer> &answers, int job)
    {
        return [&answers, job](const StationReply &reply) {
            answers.append({job, reply.status, reply.status == StationReply::Status::Done ? std::any_cast<int>(reply.value) : 0});
        };
    }

private slots:
    void answersInTheOrderAsked()
    {
        auto link = makeLink(5000);
        QList<Answer> answers;
        for (int job = 1; job <= 3; ++job) {
            link->submit([job](StationJobContext &) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30 * (4 - job))); // the first is slowest
                return std::any(job * 10);
            }, record(answers, job));
        }
        QTRY_VERIFY(link->isIdle());
        QCOMPARE(answers.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(answers[i].job, i + 1);
            QCOMPARE(answers[i].status, StationReply::Status::Done);
            QCOMPARE(answers[i].value, (i + 1) * 10);
        }
    }

    void errorsAreAnsweredAndTheNextJobRuns()
    {
        auto link = makeLink(5000);
        QList<Answer> answers;
        QString message;
        link->submit([](StationJobContext &) -> std::any { throw FbError(QStringLiteral("깨진 연결")); },
                     [&message](const StationReply &reply) {
                         QCOMPARE(reply.status, StationReply::Status::Failed);
                         message = reply.error->message();
                     });
        link->submit([](StationJobContext &) { return std::any(7); }, record(answers, 2));
        QTRY_VERIFY(link->isIdle());
        QCOMPARE(message, QStringLiteral("깨진 연결"));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].value, 7);
    }

    // The first job outlives its deadline: it is answered TimedOut and marked abandoned; the jobs
    // queued behind it expire unsent; once it ends, a new job runs as usual.
    void stuckJobHoldsBackAndExpiresTheQueue()
    {
        auto link = makeLink(200);
        QList<Answer> answers;
        std::atomic<bool> sawAbandoned{false};
        std::atomic<bool> release{false};
        link->submit([&](StationJobContext &context) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawAbandoned = context.abandoned.load();
            return std::any(1);
        }, record(answers, 1));
        link->submit([](StationJobContext &) { return std::any(2); }, record(answers, 2));
        QTest::qWait(100);
        link->submit([](StationJobContext &) { return std::any(3); }, record(answers, 3));

        QTRY_COMPARE(answers.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(answers[i].job, i + 1);
            QCOMPARE(answers[i].status, StationReply::Status::TimedOut);
        }
        QCOMPARE(link->jobsSent(), 1);
        QVERIFY(!link->isIdle()); // the first job still runs

        release = true;
        QTRY_VERIFY(link->isIdle());
        QVERIFY(sawAbandoned);
        QCOMPARE(answers.size(), 3); // its late result is not delivered

        link->submit([](StationJobContext &) { return std::any(4); }, record(answers, 4));
        QTRY_VERIFY(link->isIdle());
        QCOMPARE(answers.size(), 4);
        QCOMPARE(answers[3].status, StationReply::Status::Done);
        QCOMPARE(link->jobsSent(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStationLink)
#include "test_stationlink.moc"
