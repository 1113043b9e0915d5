// Grid column layouts in the layout file: round trip, missing sections and damaged entries.
#include "GridLayout.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Field names in design order, passed to every readGridLayout call; the read rows show that fields
// with no entry keep this order, with width 0, visible and sort 0.
const QStringList statusFields{
    QStringLiteral("SDATE"), QStringLiteral("SYOIL"), QStringLiteral("BREAKFASTTIME"),
    QStringLiteral("BREAKFAST"), QStringLiteral("STDNO"), QStringLiteral("CUSTNAME")};

// "FIELD:width:visible:sort" per column, blank-separated: short, readable failure output.
QString describe(const GridLayout &layout)
{
    QStringList parts;
    for (const GridColumnState &column : layout.columns) {
        parts << QStringLiteral("%1:%2:%3:%4")
                     .arg(column.field)
                     .arg(column.width)
                     .arg(column.visible ? 1 : 0)
                     .arg(column.sortOrder);
    }
    return parts.join(u' ');
}

} // namespace

class TestGridLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function and every data row, so each starts in an empty
    // directory; replacing m_dir removes the previous one.
    void init();

    void roundTripKeepsOtherKeys();
    void missingSection();
    void read_data();
    void read();

private:
    QString writeFile(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestGridLayout::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Always the same file name, so a test holds at most one layout file; qFatal stops the whole run
// because QVERIFY can only be used in functions returning void.
QString TestGridLayout::writeFile(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestGridLayout::roundTripKeepsOtherKeys()
{
    // CR LF lines, a key the layout does not own, a stale SDATE width and a second section, so the
    // save must replace some lines, keep others and leave the rest alone.
    const QString path = writeFile("[MAIN_STATUS]\r\nOld=kept\r\nSDATE.Width=55\r\n"
                                   "[BACKUPPATH]\r\nPATH=/srv/backup\r\n");
    GridLayout layout;
    // The order differs from statusFields, and the entries use the largest kept width, hidden
    // columns and sort values 1 and 2.
    layout.columns = {{QStringLiteral("STDNO"), 120, true, 0},
                      {QStringLiteral("SDATE"), 80, true, 2},
                      {QStringLiteral("BREAKFAST"), 40, false, 0},
                      {QStringLiteral("SYOIL"), 30, true, 1},
                      {QStringLiteral("CUSTNAME"), 2000, true, 0},
                      {QStringLiteral("BREAKFASTTIME"), 10, false, 0}};
    {
        // Scoped so the writing IniFile is gone before the file is opened again, making the read
        // below come from disk.
        IniFile ini(path);
        saveGridLayout(ini, QStringLiteral("MAIN_STATUS"), layout);
        QVERIFY2(ini.save(), qPrintable(ini.errorString()));
    }

    const IniFile ini(path);
    // Lower-case section name: the lookup ignores case.
    const std::optional<GridLayout> read = readGridLayout(ini, QStringLiteral("main_status"), statusFields);
    QVERIFY(read.has_value());
    // Comparing every column also shows that SDATE's width 80 replaced the stale 55.
    QCOMPARE(describe(*read), describe(layout));
    QCOMPARE(ini.readString(QStringLiteral("MAIN_STATUS"), QStringLiteral("Old")), QStringLiteral("kept"));
    QCOMPARE(ini.readString(QStringLiteral("BACKUPPATH"), QStringLiteral("PATH")), QStringLiteral("/srv/backup"));
    QCOMPARE(ini.readString(QStringLiteral("MAIN_STATUS"), QStringLiteral("Columns")),
             QStringLiteral("STDNO,SDATE,BREAKFAST,SYOIL,CUSTNAME,BREAKFASTTIME"));
}

// No file, or a file without the section, gives no layout at all, unlike an empty section, which
// gives the design order.
void TestGridLayout::missingSection()
{
    const IniFile missingFile(m_dir->filePath(QStringLiteral("absent.ini")));
    QVERIFY(!readGridLayout(missingFile, QStringLiteral("MAIN_STATUS"), statusFields).has_value());

    const IniFile otherSections(writeFile("[MAIN_CUST]\nColumns=SDATE\n[BACKUPPATH]\nPATH=x\n"));
    QVERIFY(!readGridLayout(otherSections, QStringLiteral("MAIN_STATUS"), statusFields).has_value());
}

void TestGridLayout::read_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty section: design order, nothing changed")
        << QByteArray()
        << "SDATE:0:1:0 SYOIL:0:1:0 BREAKFASTTIME:0:1:0 BREAKFAST:0:1:0 STDNO:0:1:0 CUSTNAME:0:1:0";
    // Widths 10 and 2000 survive while 9 and 2001 fall back to 0, so this data treats 10 to 2000
    // as the kept range; text and negative values also leave 0.
    QTest::newRow("widths: limits kept, out of range and text ignored")
        << QByteArray("SDATE.Width=10\nSYOIL.Width=2000\nBREAKFASTTIME.Width=9\n"
                      "BREAKFAST.Width=2001\nSTDNO.Width=wide\nCUSTNAME.Width=-80\n")
        << "SDATE:10:1:0 SYOIL:2000:1:0 BREAKFASTTIME:0:1:0 BREAKFAST:0:1:0 STDNO:0:1:0 CUSTNAME:0:1:0";
    // Visible=0 hides a column but 'no' is ignored; Sort 1 and 2 are kept while 3 and -1 fall back
    // to 0.
    QTest::newRow("visibility and sort: only known values count")
        << QByteArray("SDATE.Visible=0\nSYOIL.Visible=no\nBREAKFASTTIME.Sort=1\n"
                      "BREAKFAST.Sort=2\nSTDNO.Sort=3\nCUSTNAME.Sort=-1\n")
        << "SDATE:0:0:0 SYOIL:0:1:0 BREAKFASTTIME:0:1:1 BREAKFAST:0:1:2 STDNO:0:1:0 CUSTNAME:0:1:0";
    // Trace: PHOTO is no field; 'sdate' matches SDATE despite case and takes second place; '
    // CUSTNAME ' is trimmed; the second STDNO, the empty entry and the later SDATE are dropped.
    QTest::newRow("unknown and repeated names skipped, first place wins")
        << QByteArray("Columns=STDNO,PHOTO,sdate, CUSTNAME ,STDNO,,SDATE,BREAKFAST,SYOIL,BREAKFASTTIME\n")
        << "STDNO:0:1:0 SDATE:0:1:0 CUSTNAME:0:1:0 BREAKFAST:0:1:0 SYOIL:0:1:0 BREAKFASTTIME:0:1:0";
    // Columns names three fields; BREAKFASTTIME, BREAKFAST and STDNO follow in statusFields order,
    // and the width still applies to CUSTNAME.
    QTest::newRow("fields added since go to the end in design order")
        << QByteArray("Columns=CUSTNAME,SDATE,SYOIL\nCUSTNAME.Width=90\n")
        << "CUSTNAME:90:1:0 SDATE:0:1:0 SYOIL:0:1:0 BREAKFASTTIME:0:1:0 BREAKFAST:0:1:0 STDNO:0:1:0";
    // No entry survives in Columns, so design order is used; the STDNO width still counts, while
    // SDATE.Width under [NEXT] belongs to another section.
    QTest::newRow("only garbage in the order")
        << QByteArray("Columns=;;;\nSTDNO.Width=100\n[NEXT]\nSDATE.Width=50\n")
        << "SDATE:0:1:0 SYOIL:0:1:0 BREAKFASTTIME:0:1:0 BREAKFAST:0:1:0 STDNO:100:1:0 CUSTNAME:0:1:0";
}

void TestGridLayout::read()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, expected);

    // Every row gets the MAIN_STATUS header with LF endings, so a layout always exists here, even
    // for the empty row.
    const IniFile ini(writeFile("[MAIN_STATUS]\n" + section));
    const std::optional<GridLayout> layout = readGridLayout(ini, QStringLiteral("MAIN_STATUS"), statusFields);
    QVERIFY(layout.has_value());
    QCOMPARE(describe(*layout), expected);
}

QTEST_GUILESS_MAIN(TestGridLayout)
#include "test_gridlayout.moc"
