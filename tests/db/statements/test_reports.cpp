// The reports on a small school: students and meals over two months and a weekend, and a week of
// March 2027 for the two reports of who was expected and who ate.
#include "FbConnection.h"
#include "ReportChart.h"
#include "ReportCursor.h"
#include "ReportExporter.h"
#include "ReportPrinter.h"
#include "Reports.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

namespace {
const QString Alias = QStringLiteral("zbtest_reports");

QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QTime t(const char *text)
{
    return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
}

// Rows sorted by their texts, since no report orders its rows.
QList<QStringList> texts(const ReportTable &table)
{
    QList<QStringList> rows;
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << ReportCellText(row.at(i), table.columns.at(i).type);
        rows << cells;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rows in the order the statement gives them.
QList<QStringList> orderedTexts(const ReportTable &table)
{
    QList<QStringList> rows;
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << ReportCellText(row.at(i), table.columns.at(i));
        rows << cells;
    }
    return rows;
}

QStringList footerTexts(const ReportTable &table)
{
    QStringList cells;
    const QVariantList footer = table.footerValues();
    for (int i = 0; i < footer.size(); ++i)
        cells << ReportCellText(footer.at(i), ReportFooterColumn(table.columns.at(i)));
    return cells;
}

// The office suite, headless, with a profile of its own in a private folder; each start converts
// several files. The office's own process is started directly, so the one process the test
// started is the one it ends when the time runs out.
class OfficeSuite
{
public:
    static QString program()
    {
        const QString office = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
        return QFileInfo::exists(office) ? office : QStandardPaths::findExecutable(QStringLiteral("soffice"));
    }

    // Converts the files into outDir; false with the office's output when it fails or takes longer
    // than the limit.
    bool convert(const QStringList &files, const QString &to, const QString &inputFilter, const QString &outDir,
                 QString *why)
    {
        QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile.path()).toString(),
                              QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                              QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"), outDir};
        if (!inputFilter.isEmpty())
            arguments << QStringLiteral("--infilter=") + inputFilter;
        arguments << files;
        // A new profile makes the first start end with 81 ("start me again"), as the launcher knows.
        for (int start = 0; start < 2; ++start) {
            QProcess office;
            office.setProcessChannelMode(QProcess::MergedChannels);
            office.start(program(), arguments);
            if (!office.waitForFinished(180000)) {
                office.kill();
                office.waitForFinished(5000);
                *why = QStringLiteral("the office suite did not finish in time: ") + QString::fromLocal8Bit(office.readAll());
                return false;
            }
            *why = QStringLiteral("exit %1: %2").arg(office.exitCode()).arg(QString::fromLocal8Bit(office.readAll()));
            if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 81)
                return office.exitStatus() == QProcess::NormalExit && office.exitCode() == 0;
        }
        return false;
    }

private:
    QTemporaryDir m_profile;
};

// Comma-separated values as the office writes them: quoted fields may hold commas.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields << field;
                field.clear();
            } else if (c != u'\r') {
                field += c;
            }
        }
        fields << field;
        rows << fields;
    }
    return rows;
}

// A value as it reads whatever the program's number format: thousands separators and trailing
// zeros of a fraction dropped ("1,234" is 1234, "25.0" is 25).
QString plain(QString text)
{
    static const QRegularExpression grouped(QStringLiteral("^-?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]+)?$"));
    static const QRegularExpression fraction(QStringLiteral("^-?[0-9]+\\.[0-9]*$"));
    text = text.trimmed();
    if (grouped.match(text).hasMatch())
        text.remove(QLatin1Char(','));
    if (fraction.match(text).hasMatch()) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QStringList captions(const ReportTable &table)
{
    QStringList list;
    for (const ReportColumn &column : table.columns)
        list << column.caption;
    return list;
}
} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
        const QString student = QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, GRADE, CLASSROOM, CLASSNO, MONYN,"
            " MONYOIL, DORMANCY) VALUES (?, ?, ?, ?, ?, '1', '2반', ?, 1, '월화수목금', ?)");
        ExecuteStatement(m_db, student, {1, "S1", "C1", "김하나", "02-1234-5678", 1, 0});
        ExecuteStatement(m_db, student, {2, "S2", "C2", "이둘", QVariant(), 12, 0});
        ExecuteStatement(m_db, student, {3, "S3", "C3", "박셋", QVariant(), 3, 0}); // no meals at all
        ExecuteStatement(m_db, student, {4, "S4", "C4", "최넷", QVariant(), 4, 1}); // dormant, with meals
        const QString meal = QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
            " DINNERTIME, DINNER) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QVariant none;
        // October's last day, a November weekend, November's last day and December's first days.
        ExecuteStatement(m_db, meal, {1, 1, d("2026-10-31"), "토", t("07:30:00"), 1, none, 0, none, 0});
        ExecuteStatement(m_db, meal, {2, 1, d("2026-11-01"), "일", t("07:31:00"), 1, t("12:00:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {3, 2, d("2026-11-01"), "일", none, 0, t("12:01:00"), 1, t("18:00:00"), 1});
        ExecuteStatement(m_db, meal, {4, 1, d("2026-11-30"), "월", none, 0, t("12:02:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {5, 4, d("2026-11-30"), "월", t("07:40:00"), 1, t("12:03:00"), 1, t("18:01:00"), 1});
        ExecuteStatement(m_db, meal, {6, 1, d("2026-12-01"), "화", t("07:32:00"), 1, t("12:04:00"), 1, t("18:02:00"), 1});
        ExecuteStatement(m_db, meal, {7, 2, d("2026-12-01"), "화", none, 0, t("12:05:00"), 1, none, 0});

        // Second grade, class 1: lunch on Monday, Wednesday and Friday; lunch every day and dinner
        // on no day (an empty list); a dormant one; one whose lunch list is NULL.
        const QString signedUp = QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, LUNYN,"
            " LUNYOIL, DINYN, DINYOIL, DORMANCY) VALUES (?, ?, ?, ?, '2', '1반', ?, 0, 1, ?, ?, ?, ?)");
        ExecuteStatement(m_db, signedUp, {5, "S5", "C5", "정다섯", 5, "월수금", 0, none, 0});
        ExecuteStatement(m_db, signedUp, {6, "S6", "C6", "한여섯", 6, "월화수목금토일", 1, "", 0});
        ExecuteStatement(m_db, signedUp, {7, "S7", "C7", "오일곱", 7, "월화수목금", 0, none, 1});
        ExecuteStatement(m_db, signedUp, {8, "S8", "C8", "유여덟", 8, none, 0, none, 0});
        // 2027-03-01 is a Monday; the 2nd has no meal at all (a holiday), the 6th is a Saturday with
        // lunch and dinner, the 7th lies outside the week asked for.
        ExecuteStatement(m_db, meal, {101, 1, d("2027-03-01"), "월", t("07:30:00"), 1, none, 0, none, 0});
        ExecuteStatement(m_db, meal, {102, 5, d("2027-03-01"), "월", none, 0, t("12:00:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {103, 7, d("2027-03-01"), "월", none, 0, t("12:01:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {104, 2, d("2027-03-03"), "수", t("07:31:00"), 1, none, 0, none, 0});
        ExecuteStatement(m_db, meal, {105, 6, d("2027-03-03"), "수", none, 0, t("12:02:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {106, 6, d("2027-03-06"), "토", none, 0, t("12:03:00"), 1, t("18:00:00"), 1});
        ExecuteStatement(m_db, meal, {107, 5, d("2027-03-07"), "일", none, 0, t("12:04:00"), 1, none, 0});
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void menuAndDefaults()
    {
        QCOMPARE(Reports::menuTexts(), (QStringList{"급식 학생 명부", "기간 식수 현황", "기간 일별 식수 합계",
                                                    "기간 월별 식수 합계", "기간 학생별 식수 합계", "급식 미이용 학생",
                                                    "학급별 이용률"}));
        QCOMPARE(Reports::defaultFirstDay(d("2026-02-14")), d("2026-02-01"));
        QCOMPARE(Reports::defaultLastDay(d("2028-02-14")), d("2028-02-29"));
        QCOMPARE(Reports::defaultLastDay(d("2026-12-31")), d("2026-12-31"));
    }

    void rosterListsEveryStudentWhateverThePeriod()
    {
        const ReportTable table = Reports::load(m_db, Reports::Roster, d("2030-01-01"), d("2000-01-01"));
        QCOMPARE(table.title, QStringLiteral("급식 학생 명부"));
        QCOMPARE(captions(table), (QStringList{"일련번호", "학번", "카드번호", "성명", "전화번호", "이동전화", "성별", "학년",
                                               "학급", "학급번호", "전공", "아침", "아침요일", "점심", "점심요일", "저녁",
                                               "저녁요일", "휴면"}));
        QCOMPARE(table.rows.size(), 8); // the dormant students too
        QVERIFY(!table.hasFooter);
        QCOMPARE(texts(table).first().mid(0, 5), (QStringList{"1", "S1", "C1", "김하나", "02-1234-5678"}));
    }

    void mealListIncludesBothEnds()
    {
        const ReportTable table = Reports::load(m_db, Reports::MealList, d("2026-11-01"), d("2026-11-30"));
        QCOMPARE(captions(table).mid(0, 4), (QStringList{"일련번호", "학생번호", "연월일", "요일"}));
        QCOMPARE(table.period, QStringLiteral("기간 : 2026-11-01 ~ 2026-11-30"));
        QCOMPARE(captions(table).at(13), QStringLiteral("집전화"));
        QVERIFY(table.columns.at(1).hidden);
        QCOMPARE(table.columns.at(2).type, ReportColumn::Type::Date);
        QCOMPARE(table.columns.at(4).type, ReportColumn::Type::Time);
        QCOMPARE(table.columns.at(5).type, ReportColumn::Type::Integer);
        QList<QStringList> rows = texts(table);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.first().mid(0, 12), (QStringList{"2", "1", "2026-11-01", "일", "07:31:00", "1", "12:00:00", "1",
                                                       "", "0", "S1", "C1"}));
        QCOMPARE(rows.last().at(12), QStringLiteral("최넷")); // a dormant student's meals are still listed
    }

    void totals_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("footer");

        QTest::newRow("daily, a weekend and a month's end")
            << int(Reports::DailyTotals) << d("2026-11-01") << d("2026-12-01")
            << QList<QStringList>{{"2026-11-01", "일", "1", "2", "1", "4"},
                                  {"2026-11-30", "월", "1", "2", "1", "4"},
                                  {"2026-12-01", "화", "1", "2", "1", "4"}}
            << QStringList{"합계", "", "3", "6", "3", "12"};
        QTest::newRow("monthly as yyyy-MM")
            << int(Reports::MonthlyTotals) << d("2026-10-01") << d("2026-12-31")
            << QList<QStringList>{{"2026-10", "1", "0", "0", "1"}, {"2026-11", "2", "4", "2", "8"}, {"2026-12", "1", "2", "1", "4"}}
            << QStringList{"합계", "4", "6", "3", "13"};
        QTest::newRow("per student, those without meals count 0")
            << int(Reports::StudentTotals) << d("2026-11-01") << d("2026-11-30")
            << QList<QStringList>{{"S1", "C1", "김하나", "1", "2반", "1", "1", "2", "0", "3"},
                                  {"S2", "C2", "이둘", "1", "2반", "12", "0", "1", "1", "2"},
                                  {"S3", "C3", "박셋", "1", "2반", "3", "0", "0", "0", "0"},
                                  {"S4", "C4", "최넷", "1", "2반", "4", "1", "1", "1", "3"},
                                  {"S5", "C5", "정다섯", "2", "1반", "5", "0", "0", "0", "0"},
                                  {"S6", "C6", "한여섯", "2", "1반", "6", "0", "0", "0", "0"},
                                  {"S7", "C7", "오일곱", "2", "1반", "7", "0", "0", "0", "0"},
                                  {"S8", "C8", "유여덟", "2", "1반", "8", "0", "0", "0", "0"}}
            << QStringList{"합계", "", "", "", "", "", "2", "4", "2", "8"};
        QTest::newRow("reversed period is empty")
            << int(Reports::DailyTotals) << d("2026-12-01") << d("2026-11-01") << QList<QStringList>{}
            << QStringList{"합계", "", "0", "0", "0", "0"};
    }

    void totals()
    {
        QFETCH(int, report);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, footer);
        const ReportTable table = Reports::load(m_db, report, first, last);
        QVERIFY(table.hasFooter);
        QCOMPARE(texts(table), rows);
        QCOMPARE(footerTexts(table), footer);
    }

    // Who was expected for a meal on a day with such meals and did not eat it, row for row in the
    // report's order: weekday lists decide, a dormant student and a day without meals count for
    // nothing, both ends of the period count, the weekend only for those whose list holds it.
    void studentsWhoDidNotEat_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("count");

        const QList<QStringList> week{{"2027-03-01", "월", "아침", "S3", "박셋", "1", "2반", "3"},
                                      {"2027-03-01", "월", "아침", "S2", "이둘", "1", "2반", "12"},
                                      {"2027-03-01", "월", "점심", "S6", "한여섯", "2", "1반", "6"},
                                      {"2027-03-03", "수", "아침", "S1", "김하나", "1", "2반", "1"},
                                      {"2027-03-03", "수", "아침", "S3", "박셋", "1", "2반", "3"},
                                      {"2027-03-03", "수", "점심", "S5", "정다섯", "2", "1반", "5"}};
        QTest::newRow("the week") << d("2027-03-01") << d("2027-03-06") << week << "6";
        QTest::newRow("first day only") << d("2027-03-01") << d("2027-03-01") << week.mid(0, 3) << "3";
        QTest::newRow("holiday and weekend") << d("2027-03-02") << d("2027-03-02") << QList<QStringList>{} << "0";
        QTest::newRow("last day only") << d("2027-03-03") << d("2027-03-03") << week.mid(3) << "3";
    }

    void studentsWhoDidNotEat()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, count);
        const ReportTable table = Reports::load(m_db, Reports::NotEaten, first, last);
        QCOMPARE(table.title, QStringLiteral("급식 미이용 학생"));
        QCOMPARE(captions(table), (QStringList{"연월일", "요일", "식사", "학번", "성명", "학년", "학급", "번호"}));
        QCOMPARE(orderedTexts(table), rows);
        QCOMPARE(footerTexts(table), (QStringList{"합계", "", "", count, "", "", "", ""}));
    }

    // Per class and meal: student-days expected on counted days, meals served on them, the rate.
    void ratesPerClass()
    {
        const ReportTable table = Reports::load(m_db, Reports::ClassRates, d("2027-03-01"), d("2027-03-06"));
        QCOMPARE(captions(table), (QStringList{"학년", "학급", "식사", "대상", "이용", "이용률(%)"}));
        QCOMPARE(orderedTexts(table), (QList<QStringList>{{"1", "2반", "아침", "6", "2", "33.3"},
                                                          {"1", "2반", "점심", "0", "0", ""},
                                                          {"1", "2반", "저녁", "0", "0", ""},
                                                          {"2", "1반", "아침", "0", "0", ""},
                                                          {"2", "1반", "점심", "5", "3", "60.0"},
                                                          {"2", "1반", "저녁", "0", "0", ""}}));
        QCOMPARE(footerTexts(table), (QStringList{"합계", "", "", "11", "5", "45.5"}));
        QCOMPARE(table.chart, ReportChartKind::ClassRates);

        // A period without any meal has no counted day, so no meal and no row.
        QCOMPARE(Reports::load(m_db, Reports::ClassRates, d("2027-03-02"), d("2027-03-02")).rows.size(), 0);
    }

    // Every format of the footered reports as the office opens it: the spreadsheet reads txt, csv,
    // htm, xls and xlsx cell for cell with the footer, the word processor lays the rtf and htm
    // out as pages, and the text of every PDF (ours and the word processor's) has each row on one
    // line, so no number, date or name was wrapped. Values come from the database.
    void officeSuiteReadsEveryFormat()
    {
        if (OfficeSuite::program().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("LibreOffice and poppler-utils are installed by scripts/setup");
        QTemporaryDir folder;
        const QDate first = d("2026-11-01");
        const QDate last = d("2027-03-06");
        const QList<int> reports{Reports::DailyTotals, Reports::MonthlyTotals, Reports::StudentTotals,
                                 Reports::NotEaten, Reports::ClassRates};
        const QList<ReportExporter::Format> formats{ReportExporter::Format::Text, ReportExporter::Format::Csv,
                                                    ReportExporter::Format::Html, ReportExporter::Format::Rtf,
                                                    ReportExporter::Format::Xls,  ReportExporter::Format::Xlsx};
        QHash<int, QList<QStringList>> expected; // report -> captions, rows, footer as shown
        QStringList files;
        for (int report : reports) {
            const ReportTable table = Reports::load(m_db, report, first, last);
            QList<QStringList> rows{captions(table)};
            rows << orderedTexts(table) << footerTexts(table);
            expected.insert(report, rows);
            ReportCursor cursor(m_db, report, first, last);
            QString error;
            for (ReportExporter::Format format : formats) {
                const QString name = folder.filePath(QStringLiteral("r%1.%2").arg(report).arg(ReportExtension(format)));
                QVERIFY2(ExportReportFile(name, *ReportExporter::create(format), cursor, &error), qPrintable(error));
                files << name;
            }
            QVERIFY2(ExportReportPdf(folder.filePath(QStringLiteral("r%1.pdf").arg(report)), cursor, QDate::currentDate(),
                                     &error, ReportChart::fromSource(cursor)),
                     qPrintable(error));
        }
        const auto only = [&files](const QString &suffix) {
            QStringList chosen;
            for (const QString &file : files)
                if (file.endsWith(suffix))
                    chosen << file;
            return chosen;
        };

        OfficeSuite office;
        QString why;
        const QString calc = folder.filePath(QStringLiteral("calc"));
        const QString writer = folder.filePath(QStringLiteral("writer"));
        QVERIFY(QDir().mkpath(calc) && QDir().mkpath(writer));
        const QString toCsv = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1");
        QVERIFY2(office.convert(only(QStringLiteral(".xls")), toCsv, {}, calc + QStringLiteral("/xls"), &why), qPrintable(why));
        QVERIFY2(office.convert(only(QStringLiteral(".xlsx")), toCsv, {}, calc + QStringLiteral("/xlsx"), &why), qPrintable(why));
        QVERIFY2(office.convert(only(QStringLiteral(".htm")), toCsv, QStringLiteral("calc_HTML_WebQuery"), calc + QStringLiteral("/htm"), &why),
                 qPrintable(why));
        QVERIFY2(office.convert(only(QStringLiteral(".csv")), toCsv, QStringLiteral("Text - txt - csv (StarCalc):44,34,76,1"), calc + QStringLiteral("/csv"), &why),
                 qPrintable(why));
        QVERIFY2(office.convert(only(QStringLiteral(".txt")), toCsv, QStringLiteral("Text - txt - csv (StarCalc):9,34,76,1"), calc + QStringLiteral("/txt"), &why),
                 qPrintable(why));
        QVERIFY2(office.convert(only(QStringLiteral(".rtf")), QStringLiteral("pdf:writer_pdf_Export"), {}, writer, &why),
                 qPrintable(why));
        QVERIFY2(office.convert(only(QStringLiteral(".htm")), QStringLiteral("pdf:writer_pdf_Export"),
                                QStringLiteral("HTML (StarWriter)"), writer + QStringLiteral("/htm"), &why),
                 qPrintable(why));

        const auto read = [](const QString &name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const auto pdfText = [](const QString &name) {
            QProcess poppler;
            poppler.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), name, QStringLiteral("-")});
            poppler.waitForFinished(60000);
            return QString::fromUtf8(poppler.readAllStandardOutput());
        };
        for (int report : reports) {
            const QList<QStringList> &rows = expected.value(report);
            // The spreadsheet's reading: the same cells, numbers compared without their separators.
            for (const QString &kind : {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("htm"),
                                        QStringLiteral("csv"), QStringLiteral("txt")}) {
                const QString converted = calc + QStringLiteral("/%1/r%2.csv").arg(kind).arg(report);
                const QList<QStringList> cells = parseCsv(read(converted));
                QCOMPARE(cells.size(), rows.size());
                for (int r = 0; r < rows.size(); ++r) {
                    QStringList want = rows.at(r);
                    QStringList got = cells.at(r);
                    for (QString &text : want)
                        text = plain(text);
                    for (QString &text : got)
                        text = plain(text);
                    while (got.size() < want.size())
                        got << QString();
                    QVERIFY2(got.mid(0, want.size()) == want,
                             qPrintable(QStringLiteral("%1 r%2 row %3: %4 / %5")
                                            .arg(kind).arg(report).arg(r).arg(got.join(u'|'), want.join(u'|'))));
                }
            }
            // Pages: each row's texts make one whole line, in order, in ours and the word
            // processor's (blanks aside, which a PDF's text places by the glyphs' positions).
            for (const QString &pdf : {folder.filePath(QStringLiteral("r%1.pdf").arg(report)),
                                       writer + QStringLiteral("/r%1.pdf").arg(report),
                                       writer + QStringLiteral("/htm/r%1.pdf").arg(report)}) {
                QSet<QString> lines;
                for (QString line : pdfText(pdf).split(QLatin1Char('\n')))
                    lines.insert(line.remove(QRegularExpression(QStringLiteral("\\s"))));
                QVERIFY2(lines.size() > 1, qPrintable(pdf));
                for (const QStringList &row : rows) {
                    const QString whole = row.join(QString()).remove(QRegularExpression(QStringLiteral("\\s")));
                    QVERIFY2(lines.contains(whole), qPrintable(pdf + QStringLiteral(": ") + row.join(u'|')));
                }
            }
        }
    }

    // A school's week of meals (1,554 rows) as rtf opens in the word processor with every row on
    // its pages. One table of that many rows took Writer half a minute (a month: over a quarter of
    // an hour); tables of 50 rows under each other take a time that grows with the rows alone.
    void aWeeksMealListOpensInTheWordProcessor()
    {
        if (OfficeSuite::program().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("LibreOffice and poppler-utils are installed by scripts/setup");
        const QDate first = d("2030-01-07");
        const QDate last = d("2030-01-13");
        // Dormant students, so the roster's other reports stay as they are; removed afterwards.
        ExecuteStatement(m_db, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE k INTEGER; BEGIN WHILE (i < 222) DO BEGIN"
            " INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, DORMANCY)"
            " VALUES (1000 + :i, 'W' || :i, 'WEEK' || :i, '주간학생', '3', '7반', MOD(:i, 30) + 1, 1);"
            " k = 0; WHILE (k < 7) DO BEGIN"
            " INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH)"
            " VALUES (10000 + :k * 222 + :i, 1000 + :i, DATE '2030-01-07' + :k, '월', TIME '12:00:00', 1);"
            " k = k + 1; END i = i + 1; END END"));
        QTemporaryDir folder;
        const QString rtf = folder.filePath(QStringLiteral("week.rtf"));
        QString error;
        bool written = false;
        {
            ReportCursor cursor(m_db, Reports::MealList, first, last);
            written = ExportReportFile(rtf, *ReportExporter::create(ReportExporter::Format::Rtf), cursor, &error);
        }
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES WHERE SDATE BETWEEN DATE '2030-01-07' AND DATE '2030-01-13'"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO BETWEEN 1000 AND 1221"));
        QVERIFY2(written, qPrintable(error));

        OfficeSuite office;
        QString why;
        QVERIFY2(office.convert({rtf}, QStringLiteral("pdf:writer_pdf_Export"), {}, folder.path(), &why), qPrintable(why));
        QProcess poppler;
        poppler.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), folder.filePath(QStringLiteral("week.pdf")),
                                                    QStringLiteral("-")});
        QVERIFY(poppler.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(poppler.readAllStandardOutput()).split(QLatin1Char('\n'));
        QSet<QString> serials;
        int captionLines = 0;
        for (const QString &line : lines) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            if (words.size() > 2 && words.at(1).startsWith(QStringLiteral("2030-01-")))
                serials.insert(words.at(0));
            if (line.contains(QStringLiteral("일련번호")))
                ++captionLines;
        }
        QCOMPARE(serials.size(), 1554);
        QVERIFY(serials.contains(QStringLiteral("10,000")) && serials.contains(QStringLiteral("11,553")));
        QVERIFY2(captionLines > 10, qPrintable(QString::number(captionLines))); // the captions on every page
    }

    void thousandsInSumsAndCells()
    {
        ReportTable table;
        table.hasFooter = true;
        table.columns = {{"A", "a", ReportColumn::Type::Text, ReportColumn::Footer::TotalText},
                         {"B", "b", ReportColumn::Type::Integer, ReportColumn::Footer::Sum}};
        table.rows = {{"x", 999}, {"y", 1001}, {"z", QVariant()}, {"w", 1234567}};
        QCOMPARE(footerTexts(table), (QStringList{"합계", "1,236,567"}));
        QCOMPARE(ReportCellText(QDateTime(d("2026-12-01"), t("07:05:09")), ReportColumn::Type::DateTime),
                 QStringLiteral("2026-12-01 07:05:09"));
        QCOMPARE(ReportCellText(2.5, ReportColumn::Type::Number), QStringLiteral("3"));
    }
};

QTEST_MAIN(TestReports)
#include "test_reports.moc"
