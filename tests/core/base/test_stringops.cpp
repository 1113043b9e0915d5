/*
 * Checks the string helpers against tables of cases: each _data slot declares columns and adds one
 * named row per case, and the matching slot fetches that row and compares the helper's result.
 * Positions in these helpers count from 1, so 'cd' is found at 3 in 'abcdef'. Empty patterns,
 * out-of-range positions and counts of zero or less are rows of their own, which fixes the
 * fallback each helper must give.
 */
#include "StringOps.h"

#include <QTest>

class TestStringOps : public QObject
{
    Q_OBJECT

private slots:
    void matchAt_data();
    void matchAt();
    void leftRightPart_data();
    void leftRightPart();
    void lastPosOf_data();
    void lastPosOf();
    void stripSuffix_data();
    void stripSuffix();
    void removeReplaceAll_data();
    void removeReplaceAll();
    void insertRepeated_data();
    void insertRepeated();
};

// end is where comparing stopped. On success it is one past the match. On a mismatch it is one
// past the first differing character: 'abx' at 1 fails on x at 3, so end is 4. When the text runs
// out it is one past the text: 'efg' at 5 in a six-letter text gives 7. A rejected position, an
// empty pattern or an empty text leaves end at the position given.
void TestStringOps::matchAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("end");

    QTest::newRow("at start") << "abcdef" << "abc" << 1 << true << 4;
    QTest::newRow("in the middle") << "abcdef" << "cd" << 3 << true << 5;
    QTest::newRow("ends the text") << "abcdef" << "ef" << 5 << true << 7;
    QTest::newRow("mismatch stops after it") << "abcdef" << "abx" << 1 << false << 4;
    QTest::newRow("first character differs") << "abcdef" << "x" << 2 << false << 3;
    QTest::newRow("runs past the end") << "abcdef" << "efg" << 5 << false << 7;
    QTest::newRow("case-sensitive") << "SETUP.EXE" << "exe" << 7 << false << 8;
    QTest::newRow("position past the end") << "abc" << "c" << 4 << false << 4;
    QTest::newRow("position before the start") << "abc" << "a" << 0 << false << 0;
    QTest::newRow("empty pattern") << "abc" << "" << 1 << false << 1;
    QTest::newRow("empty text") << "" << "a" << 1 << false << 1;
    // Counting is by QString character: '길동' at 2 in a three-character text ends at 4.
    QTest::newRow("Korean") << "홍길동" << "길동" << 2 << true << 4;
}

void TestStringOps::matchAt()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, position);
    QFETCH(bool, matched);
    QFETCH(int, end);

    // Preset to -1, which no row expects, so the comparison proves MatchAt sets end on failures
    // too.
    int actualEnd = -1;
    QCOMPARE(MatchAt(text, pattern, position, &actualEnd), matched);
    QCOMPARE(actualEnd, end);
    // The call without the end pointer must give the same answer.
    QCOMPARE(MatchAt(text, pattern, position), matched);
}

// A count above the length gives an empty string, not the whole text; only a count equal to the
// length returns all of it.
void TestStringOps::leftRightPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    QTest::newRow("zero") << "abc" << 0 << "" << "";
    QTest::newRow("negative") << "abc" << -1 << "" << "";
    QTest::newRow("one") << "abc" << 1 << "a" << "c";
    QTest::newRow("whole") << "abc" << 3 << "abc" << "abc";
    QTest::newRow("longer than the text") << "abc" << 4 << "" << "";
    QTest::newRow("empty text") << "" << 1 << "" << "";
}

void TestStringOps::leftRightPart()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, left);
    QFETCH(QString, right);

    QCOMPARE(LeftPart(text, n), left);
    QCOMPARE(RightPart(text, n), right);
}

// position is where the n-th occurrence counted from the end begins, or 0 when there are fewer.
// Occurrences are taken from the right without overlap. In 'aaaa' the last 'aa' starts at 3 and
// the one before it at 1. In 'aaa' the last starts at 2, and the single 'a' left cannot hold a
// second one.
void TestStringOps::lastPosOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("position");

    QTest::newRow("last") << "abcabc" << "abc" << 1 << 4;
    QTest::newRow("second from the end") << "abcabc" << "abc" << 2 << 1;
    QTest::newRow("fewer than n") << "abcabc" << "abc" << 3 << 0;
    QTest::newRow("no overlap") << "aaaa" << "aa" << 2 << 1;
    QTest::newRow("no overlap, odd length") << "aaa" << "aa" << 2 << 0;
    QTest::newRow("whole text") << "exe" << "exe" << 1 << 1;
    QTest::newRow("pattern longer than text") << "ab" << "abc" << 1 << 0;
    QTest::newRow("absent") << "abc" << "x" << 1 << 0;
    QTest::newRow("case-sensitive") << "SETUP.EXE" << "exe" << 1 << 0;
    QTest::newRow("n below one") << "abcabc" << "abc" << 0 << 0;
    QTest::newRow("empty pattern") << "abc" << "" << 1 << 0;
}

void TestStringOps::lastPosOf()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, n);
    QFETCH(int, position);

    QCOMPARE(LastPosOf(text, pattern, n), position);
}

// n is how many times the suffix may come off the end. With 0 or less it comes off for as long as
// it is there, down to an empty text for 'exeexe'. An empty suffix changes nothing.
void TestStringOps::stripSuffix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("result");

    QTest::newRow("no limit") << "a.exe.exe" << ".exe" << 0 << "a";
    QTest::newRow("negative is no limit") << "a.exe.exe" << ".exe" << -1 << "a";
    QTest::newRow("once") << "a.exe.exe" << ".exe" << 1 << "a.exe";
    QTest::newRow("program name") << "BrivoAdmin.exe" << "exe" << 1 << "BrivoAdmin.";
    QTest::newRow("not at the end") << "exe.txt" << "exe" << 0 << "exe.txt";
    QTest::newRow("case-sensitive") << "SETUP.EXE" << "exe" << 1 << "SETUP.EXE";
    QTest::newRow("whole text") << "exeexe" << "exe" << 0 << "";
    QTest::newRow("empty suffix") << "abc" << "" << 0 << "abc";
}

void TestStringOps::stripSuffix()
{
    QFETCH(QString, text);
    QFETCH(QString, suffix);
    QFETCH(int, n);
    QFETCH(QString, result);

    QCOMPARE(StripSuffix(text, suffix, n), result);
}

// Matches are found left to right, never overlap, and inserted text is not searched again.
// Replacing 'a' with 'aa' in 'ab' gives 'aab', and 'aa' in 'aaa' is replaced once, leaving the
// last 'a'. RemoveAll gives what replacing with an empty string gives, as the alias row shows.
void TestStringOps::removeReplaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("removed");

    QTest::newRow("extension") << "BrivoAdmin.exe" << "exe" << "txt" << "BrivoAdmin.txt" << "BrivoAdmin.";
    // As C++ source the text is c:\bin\bin2; removing both 'bin' leaves c:\\2.
    QTest::newRow("every occurrence") << "c:\\bin\\bin2" << "bin" << "data" << "c:\\data\\data2"
                                      << "c:\\\\2";
    QTest::newRow("case-sensitive") << "SETUP.EXE" << "exe" << "txt" << "SETUP.EXE" << "SETUP.EXE";
    QTest::newRow("alias argument") << ":zelvobrivo:" << ":" << "" << "zelvobrivo" << "zelvobrivo";
    QTest::newRow("left to right, no overlap") << "aaa" << "aa" << "b" << "ba" << "a";
    QTest::newRow("replacement not rescanned") << "ab" << "a" << "aa" << "aab" << "b";
    QTest::newRow("masking a name") << "김민민" << "민" << "*" << "김**" << "김";
    QTest::newRow("empty pattern") << "abc" << "" << "x" << "abc" << "abc";
    QTest::newRow("empty text") << "" << "a" << "b" << "" << "";
}

void TestStringOps::removeReplaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, replaced);
    QFETCH(QString, removed);

    QCOMPARE(ReplaceAll(text, pattern, replacement), replaced);
    QCOMPARE(RemoveAll(text, pattern), removed);
}

// insert goes in count times before the character at position, counting from 1. A position past
// the end appends and one below 1 prepends. A count of 0 or less leaves the text as it was.
void TestStringOps::insertRepeated_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("result");

    QTest::newRow("middle") << "abcd" << "x" << 3 << 2 << "abxxcd";
    QTest::newRow("front") << "abcd" << "x" << 1 << 1 << "xabcd";
    QTest::newRow("append") << "abcd" << "yz" << 5 << 2 << "abcdyzyz";
    QTest::newRow("into empty text") << "" << "1" << 1 << 1 << "1";
    QTest::newRow("zero times") << "abcd" << "x" << 2 << 0 << "abcd";
    QTest::newRow("negative count") << "abcd" << "x" << 2 << -3 << "abcd";
    QTest::newRow("position past the end keeps the text") << "abcd" << "x" << 9 << 1 << "abcdx";
    QTest::newRow("position before the start keeps the text") << "abcd" << "x" << 0 << 1 << "xabcd";
}

void TestStringOps::insertRepeated()
{
    QFETCH(QString, text);
    QFETCH(QString, insert);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QString, result);

    QCOMPARE(InsertRepeated(text, insert, position, count), result);
}

QTEST_GUILESS_MAIN(TestStringOps)
#include "test_stringops.moc"
