// The keypad's search by student number without a window: when a search starts, one at a time,
// and what each answer becomes.
#include "StudentSearch.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

class TestStationSearch : public QObject
{
    Q_OBJECT

private:
    // Each student number the search passes to the finder is appended here in order, and m_answer
    // keeps the call-back of the latest request, so a test decides when and how the look-up
    // answers.
    QStringList m_asked;
    std::function<void(bool, const QString &)> m_answer;

    StudentSearch::Finder finder()
    {
        // The finder never answers by itself; the search stays pending until the test calls
        // m_answer.
        return [this](const QString &stdNo, std::function<void(bool, const QString &)> done) {
            m_asked << stdNo;
            m_answer = std::move(done);
        };
    }

private slots:
    void init()
    {
        m_asked.clear();
        // Dropping the previous test's call-back means a test can only answer a search it started
        // itself.
        m_answer = nullptr;
    }

    void whenASearchStarts()
    {
        StudentSearch search(finder());
        // An empty number and a time with no meal are both refused before the finder is asked, as
        // the empty m_asked below shows.
        QVERIFY(!search.start(QString(), true));             // no number
        QVERIFY(!search.start(QStringLiteral("1001"), false)); // no meal
        QCOMPARE(m_asked, QStringList());
        QVERIFY(search.start(QStringLiteral("1001"), true));
        QVERIFY(search.isPending());
        // While 1001 is unanswered a second start is refused and never reaches the finder, so
        // m_asked still holds only 1001.
        QVERIFY(!search.start(QStringLiteral("1002"), true)); // one at a time
        QCOMPARE(m_asked, QStringList{QStringLiteral("1001")});
        // Any answer ends the pending state, which lets 1002 start.
        m_answer(true, QStringLiteral("11111111"));
        QVERIFY(!search.isPending());
        QVERIFY(search.start(QStringLiteral("1002"), true));
        QCOMPARE(m_asked, (QStringList{QStringLiteral("1001"), QStringLiteral("1002")}));
    }

    void whatAnAnswerBecomes_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("card");    // the card to check, if any
        QTest::addColumn<QString>("message"); // the keypad's message, if any
        QTest::newRow("found") << true << "11111111" << "11111111" << QString();
        // An ok answer with an empty card number means no such student, while a failed look-up
        // gets its own message; neither gives a card to check.
        QTest::newRow("no such student") << true << QString() << QString() << "검색한 학번이 없습니다.";
        QTest::newRow("look-up failed") << false << QString() << QString() << "학번 검색 오류...";
    }

    void whatAnAnswerBecomes()
    {
        QFETCH(bool, ok);
        QFETCH(QString, cardNo);
        QFETCH(QString, card);
        QFETCH(QString, message);
        StudentSearch search(finder());
        QSignalSpy found(&search, &StudentSearch::cardFound);
        QSignalSpy notFound(&search, &StudentSearch::notFound);
        QVERIFY(search.start(QStringLiteral("1001"), true));
        m_answer(ok, cardNo);
        QCOMPARE(found.isEmpty() ? QString() : found.at(0).at(0).toString(), card);
        QCOMPARE(notFound.isEmpty() ? QString() : notFound.at(0).at(0).toString(), message);
        // Each answer yields exactly one of the two signals, never both and never none.
        QCOMPARE(found.size() + notFound.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStationSearch)
#include "test_stationsearch.moc"
