// The report grid: typed multi-column sorting, the filter row, the footer totals, hiding and
// showing columns, saved layouts, the shown table handed to export and print, and finding.
#include "IniFile.h"
#include "ReportFilterHeader.h"
#include "ReportFindDialog.h"
#include "ReportFooter.h"
#include "ReportGrid.h"
#include "ReportTableModel.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Copies the rows into a plain list so that QCOMPARE can check them against a literal list of
// rows.
QList<QVariantList> rowList(const ReportRows &rows)
{
    QList<QVariantList> list;
    for (const QVariantList &row : rows)
        list << row;
    return list;
}


using Type = ReportColumn::Type;
using Footer = ReportColumn::Footer;

// Meal totals per student, with the value kinds the grid must tell apart.
ReportTable studentTotals()
{
    // There are six rows with NULLs in GRADE, SDATE, LUNCH and TOTAL, ties on TOTAL (1234) and on
    // SDATE, and Latin names in mixed case. The footer sums are LUNCH 3 + 1 + 2 + 5 + 4 = 15 and
    // TOTAL 1234 + 56 + 2000 + 1234 + 310 = 4834.
    ReportTable table;
    table.title = QStringLiteral("기간 학생별 식수 합계");
    table.hasFooter = true;
    table.columns = {
        {QStringLiteral("STDNO"), QStringLiteral("학번"), Type::Text, Footer::TotalText, false},
        {QStringLiteral("CUSTNAME"), QStringLiteral("이름"), Type::Text, Footer::None, false},
        {QStringLiteral("GRADE"), QStringLiteral("학년"), Type::Integer, Footer::None, false},
        {QStringLiteral("SDATE"), QStringLiteral("연월일"), Type::Date, Footer::None, false},
        {QStringLiteral("LUNCH"), QStringLiteral("점심"), Type::Integer, Footer::Sum, false},
        {QStringLiteral("TOTAL"), QStringLiteral("소계"), Type::Number, Footer::Sum, false},
    };
    const QVariant null;
    table.rows = {
        {QStringLiteral("10101"), QStringLiteral("김민준"), 1, QDate(2026, 12, 1), 3, 1234.0},
        {QStringLiteral("10102"), QStringLiteral("이서연"), 2, QDate(2026, 11, 30), null, 56.0},
        {QStringLiteral("10103"), QStringLiteral("Park Jiho"), 1, null, 1, 2000.0},
        {QStringLiteral("10104"), QStringLiteral("최유나"), 2, QDate(2026, 12, 1), 2, 1234.0},
        {QStringLiteral("10105"), QStringLiteral("PARKER"), 1, QDate(2025, 1, 15), 5, 310.0},
        {QStringLiteral("10106"), QStringLiteral("정하늘"), null, QDate(2026, 12, 10), 4, null},
    };
    return table;
}

// Aborts the whole run on an unknown field, so a misspelt field fails loudly instead of producing
// invalid indexes.
int columnOf(const ReportGrid &grid, const QString &field)
{
    const int column = grid.reportModel()->columnOf(field);
    if (column < 0)
        qFatal("no column %s", qPrintable(field));
    return column;
}

// Reads the display text of each row in model row order, which is the sorted and filtered order,
// not the loaded order.
QStringList shownTexts(const ReportGrid &grid, const QString &field)
{
    const int column = columnOf(grid, field);
    QStringList texts;
    for (int row = 0; row < grid.reportModel()->rowCount(); ++row)
        texts << grid.reportModel()->index(row, column).data().toString();
    return texts;
}

// Header texts are collected as shown, sort markers included.
QStringList titles(const ReportGrid &grid)
{
    QStringList texts;
    for (int column = 0; column < grid.reportModel()->columnCount(); ++column)
        texts << grid.reportModel()->headerData(column, Qt::Horizontal).toString();
    return texts;
}

// Turns a layout into "field:width:visible:sortOrder" words in layout order, so two layouts
// compare as one string and a failure prints readably.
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

// Clicks 5 pixels inside the section's left edge at half the header height.
// sectionViewportPosition follows moved sections and scrolling, so the grid must be shown first.
void clickTitle(ReportGrid &grid, const QString &field, Qt::KeyboardModifiers modifiers = {})
{
    QHeaderView *header = grid.view()->horizontalHeader();
    const QPoint inside(header->sectionViewportPosition(columnOf(grid, field)) + 5, header->viewport()->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, inside);
}

// Types like the keyboard does, one key per character, Hangul included.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Waiting for exposure gives the header and the footer real geometry before any click, grab or
// position check.
void showGrid(ReportGrid &grid, int width = 1000)
{
    grid.resize(width, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
}

} // namespace

class TestReportGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void gridBehaviour();
    void loadingAgainStartsAfresh();

    void sortByTitles_data();
    void sortByTitles();
    void largeResultSortsStably();

    void filterAndFooter_data();
    void filterAndFooter();
    void filterRowAndFooterFollowColumns();
    void rateFooterFollowsTheFilter_data();
    void rateFooterFollowsTheFilter();

    void hideAndShowColumns_data();
    void hideAndShowColumns();
    void lastVisibleColumnStays();

    void layoutRoundTrip();
    void layoutsOfReportsStayApart();

    void shownTableIsWhatIsSeen();

    void findNext_data();
    void findNext();
    void findDialogByCtrlF();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every test function, and replacing the pointer deletes the previous function's
// folder, so no test sees another's file.
void TestReportGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReportGrid::gridBehaviour()
{
    ReportGrid grid;
    QVERIFY(!grid.hasTable());
    grid.setTable(studentTotals());
    QVERIFY(grid.hasTable());
    QTableView *view = grid.view();
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(view->verticalHeader()->isHidden());
    QVERIFY(view->horizontalHeader()->sectionsMovable());
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(grid.loadedRowCount(), 6);
    QCOMPARE(grid.shownRowCount(), 6);

    // Shown texts by type; numbers to the right.
    const ReportTableModel *model = grid.reportModel();
    const QModelIndex total = model->index(0, columnOf(grid, QStringLiteral("TOTAL")));
    // A Number value of 1234.0 is shown with a thousands separator and no decimals.
    QCOMPARE(total.data().toString(), QStringLiteral("1,234"));
    QCOMPARE(total.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    const QModelIndex date = model->index(0, columnOf(grid, QStringLiteral("SDATE")));
    QCOMPARE(date.data().toString(), QStringLiteral("2026-12-01"));
    QCOMPARE(date.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(!(model->flags(total) & Qt::ItemIsEditable));

    // The context menu's two items.
    const auto *hide = grid.findChild<QAction *>(QStringLiteral("MenuFieldHide"));
    const auto *show = grid.findChild<QAction *>(QStringLiteral("MenuHidenFieldView"));
    QVERIFY(hide && show);
    QCOMPARE(hide->text(), QStringLiteral("필드 감추기"));
    QCOMPARE(show->text(), QStringLiteral("숨긴 필드 보기"));
    QCOMPARE(grid.contextMenu()->actions(), (QList<QAction *>{grid.fieldHideAction(), grid.hiddenFieldViewAction()}));

    showGrid(grid);
    QVERIFY(grid.footer()->isVisible());
    QCOMPARE(ReportFooter::background(), QColor(171, 216, 109));
    // Samples one pixel near the left edge at mid-height to check the footer is really painted in
    // its colour.
    QCOMPARE(grid.footer()->grab().toImage().pixelColor(1, grid.footer()->height() / 2), QColor(171, 216, 109));
    QCOMPARE(grid.footer()->text(columnOf(grid, QStringLiteral("STDNO"))), QStringLiteral("합계"));
    // 1234 + 56 + 2000 + 1234 + 310 = 4834. The NULL TOTAL of the last row adds nothing.
    QCOMPARE(grid.footer()->text(columnOf(grid, QStringLiteral("TOTAL"))), QStringLiteral("4,834"));
    QCOMPARE(grid.footer()->text(columnOf(grid, QStringLiteral("GRADE"))), QString());

    // clear() drops the columns, rows and footer, and it empties the shown table handed to export
    // and print.
    grid.clear();
    QVERIFY(!grid.hasTable());
    QCOMPARE(grid.reportModel()->columnCount(), 0);
    QCOMPARE(grid.loadedRowCount(), 0);
    QVERIFY(grid.footer()->isHidden());
    QCOMPARE(grid.shownTable().columns.size(), 0);
}

// Moves, hides, sorts and filters first so that the second setTable() has state to reset.
void TestReportGrid::loadingAgainStartsAfresh()
{
    ReportGrid grid;
    showGrid(grid);
    grid.setTable(studentTotals());
    QHeaderView *header = grid.view()->horizontalHeader();
    header->moveSection(columnOf(grid, QStringLiteral("TOTAL")), 0);
    header->setSectionHidden(columnOf(grid, QStringLiteral("GRADE")), true);
    grid.reportModel()->sortByTitle(columnOf(grid, QStringLiteral("CUSTNAME")), false);
    typeInto(grid.filterHeader()->filterEditor(columnOf(grid, QStringLiteral("CUSTNAME"))), QStringLiteral("park"));
    // The case-insensitive filter "park" keeps Park Jiho and PARKER.
    QCOMPARE(grid.shownRowCount(), 2);

    // A result without footer, with a column marked hidden.
    ReportTable meals = studentTotals();
    meals.hasFooter = false;
    // columns[1] is CUSTNAME, so after reloading only column 1 may be hidden.
    meals.columns[1].hidden = true;
    grid.setTable(meals);
    QCOMPARE(grid.shownRowCount(), 6);
    // 10101 first again means the rows are back in loaded order with no sort.
    QCOMPARE(shownTexts(grid, QStringLiteral("STDNO")).first(), QStringLiteral("10101"));
    QVERIFY(grid.reportModel()->sortKeys().isEmpty());
    for (int column = 0; column < header->count(); ++column) {
        QCOMPARE(header->visualIndex(column), column);
        QCOMPARE(header->isSectionHidden(column), column == 1);
        QVERIFY(grid.filterHeader()->filterEditor(column)->text().isEmpty());
    }
    QVERIFY(grid.footer()->isHidden());
    QVERIFY(!grid.shownTable().hasFooter);
}

void TestReportGrid::sortByTitles_data()
{
    QTest::addColumn<QStringList>("clicks"); // fields; "^" marks a Ctrl+click
    QTest::addColumn<QStringList>("names"); // CUSTNAME of the shown rows
    QTest::addColumn<QStringList>("titles");

    const QStringList plain{"학번", "이름", "학년", "연월일", "점심", "소계"};
    // Adds a marker after a space to the plain title of each given column index.
    const auto with = [&](QList<std::pair<int, QString>> markers) {
        QStringList t = plain;
        for (const auto &[column, marker] : markers)
            t[column] += u' ' + marker;
        return t;
    };
    // In ascending order the NULL grade (정하늘) comes first, then grade 1 in loaded order (10101,
    // 10103, 10105), then grade 2 (10102, 10104).
    QTest::newRow("integer ascending, NULL first, ties in loaded order")
        << QStringList{"GRADE"} << QStringList{"정하늘", "김민준", "Park Jiho", "PARKER", "이서연", "최유나"}
        << with({{2, "▲"}});
    // Descending keeps loaded order within ties too: 이서연 comes before 최유나, and the NULL goes last.
    QTest::newRow("second click descending, NULL last")
        << QStringList{"GRADE", "GRADE"} << QStringList{"이서연", "최유나", "김민준", "Park Jiho", "PARKER", "정하늘"}
        << with({{2, "▼"}});
    // The ascending order by value is NULL, 56, 310, 1234, 1234, 2000. Sorted as text, "1234" <
    // "2000" < "310" < "56" would give a different order.
    QTest::newRow("numbers as numbers, not as their text")
        << QStringList{"TOTAL"} << QStringList{"정하늘", "이서연", "PARKER", "김민준", "최유나", "Park Jiho"}
        << with({{5, "▲"}});
    // The order is NULL, then 2025-01-15, then 2026-11-30, then the two 2026-12-01 rows in loaded
    // order, then 2026-12-10.
    QTest::newRow("dates as dates")
        << QStringList{"SDATE"} << QStringList{"Park Jiho", "PARKER", "이서연", "김민준", "최유나", "정하늘"}
        << with({{3, "▲"}});
    // "PARKER" comes before "Park Jiho" because 'A' (0x41) is below 'a' (0x61). Hangul syllables
    // follow by code point: 김, 이, 정, 최.
    QTest::newRow("text by code points: Latin capitals, Latin, then Hangul in dictionary order")
        << QStringList{"CUSTNAME"} << QStringList{"PARKER", "Park Jiho", "김민준", "이서연", "정하늘", "최유나"}
        << with({{1, "▲"}});
    // Within each grade the rows are ordered by TOTAL ascending. Grade 1 gives PARKER 310, 김민준
    // 1234, Park Jiho 2000, and grade 2 gives 이서연 56, 최유나 1234.
    QTest::newRow("Ctrl+click adds a second key")
        << QStringList{"GRADE", "^TOTAL"} << QStringList{"정하늘", "PARKER", "김민준", "Park Jiho", "이서연", "최유나"}
        << with({{2, "▲1"}, {5, "▲2"}});
    // Only TOTAL flips, to descending within each grade. GRADE keeps ▲ and stays key 1.
    QTest::newRow("Ctrl+click on a key turns it round in its place")
        << QStringList{"GRADE", "^TOTAL", "^TOTAL"}
        << QStringList{"정하늘", "Park Jiho", "김민준", "PARKER", "최유나", "이서연"} << with({{2, "▲1"}, {5, "▼2"}});
    // GRADE flips to ▼ but keeps the number 1, and TOTAL stays the ascending key 2. Grade 2 now
    // leads and the NULL grade goes last.
    QTest::newRow("Ctrl+click on the first key keeps the second")
        << QStringList{"GRADE", "^TOTAL", "^GRADE"}
        << QStringList{"이서연", "최유나", "PARKER", "김민준", "Park Jiho", "정하늘"} << with({{2, "▼1"}, {5, "▲2"}});
    // The plain click on TOTAL, which was ascending, leaves it as the only key, turned descending.
    // The order is 2000, 1234, 1234 (in loaded order), 310, 56, and NULL last.
    QTest::newRow("a plain click leaves one key")
        << QStringList{"GRADE", "^TOTAL", "TOTAL"}
        << QStringList{"Park Jiho", "김민준", "최유나", "PARKER", "이서연", "정하늘"} << with({{5, "▼"}});
}

void TestReportGrid::sortByTitles()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, names);
    QFETCH(QStringList, titles);

    ReportGrid grid;
    grid.setTable(studentTotals());
    showGrid(grid);
    // The current cell stays on its row through every sort.
    grid.view()->setCurrentIndex(grid.reportModel()->index(3, columnOf(grid, QStringLiteral("LUNCH"))));
    for (const QString &click : clicks) {
        if (click.startsWith(u'^'))
            clickTitle(grid, click.mid(1), Qt::ControlModifier);
        else
            clickTitle(grid, click);
    }
    QCOMPARE(shownTexts(grid, QStringLiteral("CUSTNAME")), names);
    // The global qualifier picks the helper function over the local list of the same name.
    QCOMPARE(::titles(grid), titles);
    const QModelIndex current = grid.view()->currentIndex();
    QCOMPARE(grid.reportModel()->index(current.row(), columnOf(grid, QStringLiteral("CUSTNAME"))).data().toString(),
             QStringLiteral("최유나"));
    QCOMPARE(current.column(), columnOf(grid, QStringLiteral("LUNCH")));
    // Exactly one row is selected, and it is the row of the current cell.
    QCOMPARE(grid.view()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid.view()->selectionModel()->selectedRows().first().row(), current.row());
}

void TestReportGrid::largeResultSortsStably()
{
    // Many rows with many ties and NULLs: every neighbouring pair is in key order, and rows
    // with equal keys stay in loaded order.
    ReportTable table;
    table.columns = {{QStringLiteral("ID"), QStringLiteral("ID"), Type::Integer, Footer::None, false},
                     {QStringLiteral("GRADE"), QStringLiteral("학년"), Type::Integer, Footer::None, false},
                     {QStringLiteral("NAME"), QStringLiteral("이름"), Type::Text, Footer::None, false},
                     {QStringLiteral("DAY"), QStringLiteral("연월일"), Type::Date, Footer::None, false}};
    const QStringList names{"김", "이", "박", "Kim", "kim", "", "최"};
    // A fixed seed makes the rows the same on every run, so a failing pair can be reproduced.
    QRandomGenerator random(20261201);
    for (int id = 0; id < 20000; ++id) {
        const int grade = int(random.bounded(5));
        const int name = int(random.bounded(int(names.size()) + 1));
        const int day = int(random.bounded(40));
        // Picking the last index of each range makes that cell NULL: grade 4, name index
        // names.size(), and day 39.
        table.rows.append({id, grade == 4 ? QVariant() : QVariant(grade + 1),
                           name == names.size() ? QVariant() : QVariant(names.at(name)),
                           day == 39 ? QVariant() : QVariant(QDate(2026, 1, 1).addDays(day))});
    }

    ReportTableModel model;
    model.setTable(table);
    // The keys are GRADE ascending, NAME descending, and DAY ascending.
    model.setSortKeys({{1, Qt::AscendingOrder}, {2, Qt::DescendingOrder}, {3, Qt::AscendingOrder}});
    QCOMPARE(model.shownRowCount(), 20000);
    // NULL is -1 so that it leads ascending.
    const auto key = [&](int row, int column) -> QVariant { return model.value(row, column); };
    // Strings use QString::compare, which is case-sensitive by code point, so "Kim" and "kim" are
    // distinct keys. Other types use QVariant::compare.
    const auto compare = [](const QVariant &a, const QVariant &b) -> int {
        if (a.isNull() || b.isNull())
            return int(!a.isNull()) - int(!b.isNull());
        if (a.typeId() == QMetaType::QString)
            return a.toString().compare(b.toString());
        const QPartialOrdering order = QVariant::compare(a, b);
        return order == QPartialOrdering::Less ? -1 : order == QPartialOrdering::Greater ? 1 : 0;
    };
    for (int row = 1; row < model.shownRowCount(); ++row) {
        int order = compare(key(row - 1, 1), key(row, 1));
        if (order == 0)
            order = -compare(key(row - 1, 2), key(row, 2));
        if (order == 0)
            order = compare(key(row - 1, 3), key(row, 3));
        if (order == 0)
            order = key(row - 1, 0).toInt() < key(row, 0).toInt() ? -1 : 1;
        QVERIFY2(order < 0, qPrintable(QStringLiteral("rows %1 and %2").arg(row - 1).arg(row)));
    }

    // The filter keeps the sort and finds exactly the rows whose text holds the word.
    int expected = 0;
    for (const QVariantList &row : std::as_const(table.rows))
        expected += row.at(2).toString().contains(QStringLiteral("KIM"), Qt::CaseInsensitive) ? 1 : 0;
    model.setFilterText(2, QStringLiteral("KIM"));
    QCOMPARE(model.shownRowCount(), expected);
    // The sort survives filtering, so the first row kept still has the NULL grade that leads
    // ascending.
    QCOMPARE(model.value(0, 1).isNull(), true);
}

void TestReportGrid::filterAndFooter_data()
{
    QTest::addColumn<QStringList>("filters"); // field=text
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("lunch"); // footer texts
    QTest::addColumn<QString>("total");

    // The footer sums are over the rows the filter leaves. With no filter they are LUNCH 15 and
    // TOTAL 4,834.
    QTest::newRow("no filter") << QStringList{} << QStringList{"김민준", "이서연", "Park Jiho", "최유나", "PARKER", "정하늘"}
                               << "15" << "4,834";
    QTest::newRow("number as shown, with its separator")
        << QStringList{"TOTAL=1,234"} << QStringList{"김민준", "최유나"} << "5" << "2,468";
    QTest::newRow("the bare digits are not what is shown")
        << QStringList{"TOTAL=1234"} << QStringList{} << "0" << "0";
    QTest::newRow("date as shown") << QStringList{"SDATE=2026-12-01"} << QStringList{"김민준", "최유나"} << "5" << "2,468";
    QTest::newRow("part of a date, NULL counts as nothing")
        << QStringList{"SDATE=2026-12"} << QStringList{"김민준", "최유나", "정하늘"} << "9" << "2,468";
    QTest::newRow("text, case-insensitive") << QStringList{"CUSTNAME=pArK"} << QStringList{"Park Jiho", "PARKER"} << "6"
                                           << "2,310";
    QTest::newRow("every filled box must match")
        << QStringList{"CUSTNAME=park", "LUNCH=5"} << QStringList{"PARKER"} << "5" << "310";
    // 이서연's NULL lunch sums to "0", and TOTAL is 56.
    QTest::newRow("Hangul part of a name") << QStringList{"CUSTNAME=서"} << QStringList{"이서연"} << "0" << "56";
}

// The rates per class: the footer's count sums and served over expected, with one decimal, over
// the rows the filter leaves; a rate with no student-days expected is empty.
void TestReportGrid::rateFooterFollowsTheFilter_data()
{
    QTest::addColumn<QString>("meal");
    QTest::addColumn<QStringList>("footer"); // expected, served, rate
    // The ratio is taken from the sums, not from the row rates: 5 / 11 = 45.45 shows as "45.5".
    // The mean of 33.3 and 60.0 would be 46.65.
    QTest::newRow("all") << QString() << QStringList{"11", "5", "45.5"};
    QTest::newRow("breakfast") << QStringLiteral("아침") << QStringList{"6", "2", "33.3"};
    QTest::newRow("lunch") << QStringLiteral("점심") << QStringList{"5", "3", "60.0"};
    // The empty rate comes from 0 over 0, which has no value.
    QTest::newRow("dinner, nobody expected") << QStringLiteral("저녁") << QStringList{"0", "0", ""};
}

void TestReportGrid::rateFooterFollowsTheFilter()
{
    QFETCH(QString, meal);
    QFETCH(QStringList, footer);
    ReportTable table;
    table.hasFooter = true;
    // The ratio footer names its numerator and denominator columns by field.
    ReportColumn rate{QStringLiteral("RATE"), QStringLiteral("이용률(%)"), Type::Number, ReportColumn::Footer::Ratio};
    rate.decimals = 1;
    rate.ratioOf = QStringLiteral("SERVED");
    rate.ratioTo = QStringLiteral("EXPECTED");
    table.columns = {{QStringLiteral("MEAL"), QStringLiteral("식사"), Type::Text, ReportColumn::Footer::TotalText},
                     {QStringLiteral("EXPECTED"), QStringLiteral("대상"), Type::Integer, ReportColumn::Footer::Sum},
                     {QStringLiteral("SERVED"), QStringLiteral("이용"), Type::Integer, ReportColumn::Footer::Sum},
                     rate};
    table.rows = {{QStringLiteral("아침"), 6, 2, 33.3},
                  {QStringLiteral("점심"), 5, 3, 60.0},
                  {QStringLiteral("저녁"), 0, 0, QVariant()}};
    ReportGrid grid;
    grid.setTable(table);
    showGrid(grid);
    // The "all" row types nothing, so no filter is set.
    typeInto(grid.filterHeader()->filterEditor(0), meal);
    QCOMPARE((QStringList{grid.footer()->text(1), grid.footer()->text(2), grid.footer()->text(3)}), footer);
    QCOMPARE(grid.footer()->text(0), QStringLiteral("합계"));
    // Cells show the rate's one decimal too ("60.0", not "60").
    if (meal == QStringLiteral("점심"))
        QCOMPARE(grid.reportModel()->text(0, 3), QStringLiteral("60.0"));
}

void TestReportGrid::filterAndFooter()
{
    QFETCH(QStringList, filters);
    QFETCH(QStringList, names);
    QFETCH(QString, lunch);
    QFETCH(QString, total);

    ReportGrid grid;
    grid.setTable(studentTotals());
    showGrid(grid);
    for (const QString &filter : filters) {
        // The split is at the first '=', and section(u'=', 1) keeps the rest, so a filter text may
        // itself hold '='.
        const QString field = filter.section(u'=', 0, 0);
        typeInto(grid.filterHeader()->filterEditor(columnOf(grid, field)), filter.section(u'=', 1));
    }
    QCOMPARE(shownTexts(grid, QStringLiteral("CUSTNAME")), names);
    QCOMPARE(grid.shownRowCount(), names.size());
    QCOMPARE(grid.loadedRowCount(), 6);
    const ReportFooter *footer = grid.footer();
    QCOMPARE(footer->text(columnOf(grid, QStringLiteral("STDNO"))), QStringLiteral("합계"));
    QCOMPARE(footer->text(columnOf(grid, QStringLiteral("LUNCH"))), lunch);
    QCOMPARE(footer->text(columnOf(grid, QStringLiteral("TOTAL"))), total);
    // What export and print get sums up the same.
    const QVariantList exported = grid.shownTable().footerValues();
    // The raw footer values, formatted with the column's type, must give the same text the footer
    // shows.
    QCOMPARE(ReportCellText(exported.at(columnOf(grid, QStringLiteral("LUNCH"))), Type::Integer), lunch);
    QCOMPARE(ReportCellText(exported.at(columnOf(grid, QStringLiteral("TOTAL"))), Type::Number), total);

    // clearFilter() empties every editor and brings back all six rows and the full sums.
    grid.clearFilter();
    QCOMPARE(grid.shownRowCount(), 6);
    QCOMPARE(footer->text(columnOf(grid, QStringLiteral("TOTAL"))), QStringLiteral("4,834"));
    for (int column = 0; column < 6; ++column)
        QVERIFY(grid.filterHeader()->filterEditor(column)->text().isEmpty());
}

void TestReportGrid::filterRowAndFooterFollowColumns()
{
    ReportGrid grid;
    grid.setTable(studentTotals());
    // At 420 pixels the six columns do not fit, which creates the horizontal scroll checked below.
    showGrid(grid, 420);
    QTableView *view = grid.view();
    QHeaderView *header = view->horizontalHeader();
    const ReportFilterHeader *filters = grid.filterHeader();

    // Against the cells the view itself draws: same left edge on screen, same width.
    const auto check = [&](const char *step) {
        for (int column = 0; column < header->count(); ++column) {
            const QString where = QStringLiteral("%1, column %2").arg(QLatin1String(step)).arg(column);
            const QLineEdit *editor = filters->filterEditor(column);
            const QRect footerCell = grid.footer()->cellRect(column);
            if (header->isSectionHidden(column)) {
                QVERIFY2(editor->isHidden(), qPrintable(where));
                QVERIFY2(footerCell.isEmpty(), qPrintable(where));
                continue;
            }
            const int left = view->columnViewportPosition(column);
            const int width = view->columnWidth(column);
            const int cellLeft = view->viewport()->mapToGlobal(QPoint(left, 0)).x();
            QVERIFY2(editor->isVisible(), qPrintable(where));
            QCOMPARE(editor->mapToGlobal(QPoint()).x(), cellLeft);
            QCOMPARE(editor->width(), width);
            QVERIFY2(editor->geometry().top() >= header->viewport()->geometry().bottom(), qPrintable(where));
            // The footer cell is compared only when its column lies wholly inside the viewport.
            if (left >= 0 && left + width <= view->viewport()->width()) {
                QCOMPARE(grid.footer()->mapToGlobal(footerCell.topLeft()).x(), cellLeft);
                QCOMPARE(footerCell.width(), width);
            }
        }
    };
    check("loaded");
    header->resizeSection(columnOf(grid, QStringLiteral("STDNO")), 130);
    check("resized");
    header->moveSection(header->visualIndex(columnOf(grid, QStringLiteral("TOTAL"))), 0);
    check("moved");
    header->setSectionHidden(columnOf(grid, QStringLiteral("CUSTNAME")), true);
    check("hidden");
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    check("scrolled");
    header->setSectionHidden(columnOf(grid, QStringLiteral("CUSTNAME")), false);
    check("shown again");

    // Columns moved and hidden keep their places while the filter changes the rows.
    typeInto(filters->filterEditor(columnOf(grid, QStringLiteral("GRADE"))), QStringLiteral("2"));
    // Grade 2 keeps 이서연 and 최유나. The moved TOTAL stays at the front.
    QCOMPARE(grid.shownRowCount(), 2);
    QCOMPARE(header->logicalIndex(0), columnOf(grid, QStringLiteral("TOTAL")));
    check("filtered");
}

void TestReportGrid::hideAndShowColumns_data()
{
    QTest::addColumn<QString>("movedFirst"); // a field moved to the front first; empty: none
    QTest::addColumn<QStringList>("hiddenBefore");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");

    // CUSTNAME, the left neighbour of GRADE, is hidden, so the current cell moves on left to
    // STDNO.
    QTest::newRow("third while the second is hidden: the first")
        << QString() << QStringList{"CUSTNAME"} << "GRADE" << "STDNO";
    QTest::newRow("the neighbour on the left") << QString() << QStringList{} << "SDATE" << "GRADE";
    // STDNO has nothing on its left and CUSTNAME is hidden, so the first visible column to its
    // right, GRADE, becomes current.
    QTest::newRow("nothing on the left: the first visible")
        << QString() << QStringList{"CUSTNAME"} << "STDNO" << "GRADE";
    // With GRADE moved to the front the visual order is GRADE, STDNO, CUSTNAME, SDATE, so SDATE's
    // left neighbour is CUSTNAME.
    QTest::newRow("left in the order shown") << "GRADE" << QStringList{} << "SDATE" << "CUSTNAME";
    QTest::newRow("moved to the front: the first visible after it")
        << "LUNCH" << QStringList{"STDNO"} << "LUNCH" << "CUSTNAME";
}

void TestReportGrid::hideAndShowColumns()
{
    QFETCH(QString, movedFirst);
    QFETCH(QStringList, hiddenBefore);
    QFETCH(QString, current);
    QFETCH(QString, expected);

    ReportGrid grid;
    grid.setTable(studentTotals());
    showGrid(grid);
    QHeaderView *header = grid.view()->horizontalHeader();
    if (!movedFirst.isEmpty())
        header->moveSection(header->visualIndex(columnOf(grid, movedFirst)), 0);
    for (const QString &field : hiddenBefore)
        header->setSectionHidden(columnOf(grid, field), true);
    grid.view()->setCurrentIndex(grid.reportModel()->index(2, columnOf(grid, current)));

    grid.findChild<QAction *>(QStringLiteral("MenuFieldHide"))->trigger();
    // Hiding keeps the current row (2) and moves only the current column.
    QCOMPARE(grid.currentColumn(), columnOf(grid, expected));
    QCOMPARE(grid.view()->currentIndex().row(), 2);
    QVERIFY(header->isSectionHidden(columnOf(grid, current)));
    // The hidden column is still listed in the layout, marked hidden.
    QCOMPARE(grid.currentLayout().columns.size(), 6);

    grid.findChild<QAction *>(QStringLiteral("MenuHidenFieldView"))->trigger();
    for (int column = 0; column < header->count(); ++column) {
        QVERIFY(!header->isSectionHidden(column));
        QVERIFY(header->sectionSize(column) > 0);
    }
}

void TestReportGrid::lastVisibleColumnStays()
{
    ReportGrid grid;
    grid.setTable(studentTotals());
    QHeaderView *header = grid.view()->horizontalHeader();
    // Every column except 0 is hidden, so column 0 is the last visible one.
    for (int column = 1; column < header->count(); ++column)
        header->setSectionHidden(column, true);
    grid.view()->setCurrentIndex(grid.reportModel()->index(0, 0));
    // Hiding the last visible column is refused, and the current column stays 0.
    grid.hideCurrentColumn();
    QVERIFY(!header->isSectionHidden(0));
    QCOMPARE(grid.currentColumn(), 0);

    // Without any row there is still a current column once one was chosen.
    header->setSectionHidden(3, false);
    // "nobody" matches no STDNO, so the view has no rows to put a current index on.
    grid.filterHeader()->filterEditor(0)->setText(QStringLiteral("nobody"));
    QCOMPARE(grid.shownRowCount(), 0);
    grid.hideCurrentColumn();
    QVERIFY(header->isSectionHidden(0));
    // Column 3 is the only other visible column, so it becomes the current column although no row
    // exists.
    QCOMPARE(grid.currentColumn(), 3);
}

void TestReportGrid::layoutRoundTrip()
{
    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.ini"));
    QFile seed(path);
    QVERIFY(seed.open(QIODevice::WriteOnly));
    // The seed has CRLF line ends and a foreign section, which saveLayout() must leave readable.
    seed.write("[BACKUPPATH]\r\nPATH=/srv/backup\r\n");
    seed.close();

    ReportGrid grid;
    grid.setTable(studentTotals());
    const GridLayout design = grid.currentLayout();
    QHeaderView *header = grid.view()->horizontalHeader();
    const int total = columnOf(grid, QStringLiteral("TOTAL"));
    const int lunch = columnOf(grid, QStringLiteral("LUNCH"));
    header->moveSection(header->visualIndex(total), 0);
    header->resizeSection(columnOf(grid, QStringLiteral("CUSTNAME")), 133);
    header->resizeSection(lunch, 150);
    header->setSectionHidden(lunch, true);
    // A plain sort on GRADE followed by two added-key calls on TOTAL leaves GRADE as key 1 and
    // TOTAL as key 2, turned descending, as SortKeys below records.
    grid.reportModel()->sortByTitle(columnOf(grid, QStringLiteral("GRADE")), false);
    grid.reportModel()->sortByTitle(total, true);
    grid.reportModel()->sortByTitle(total, true);
    const GridLayout changed = grid.currentLayout();
    QVERIFY(describe(changed) != describe(design));
    QVERIFY(grid.saveLayout(path, QStringLiteral("REPORT004")));

    ReportGrid restored;
    restored.setTable(studentTotals());
    restored.restoreLayout(path, QStringLiteral("REPORT004"));
    QCOMPARE(describe(restored.currentLayout()), describe(changed));
    QCOMPARE(shownTexts(restored, QStringLiteral("CUSTNAME")), shownTexts(grid, QStringLiteral("CUSTNAME")));
    QCOMPARE(::titles(restored), ::titles(grid));
    restored.showHiddenColumns();
    // LUNCH was saved hidden at 150 pixels. Showing it again gives back that width, not a default.
    QCOMPARE(restored.view()->columnWidth(lunch), 150);

    const IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("BACKUPPATH"), QStringLiteral("PATH")), QStringLiteral("/srv/backup"));
    QCOMPARE(ini.readString(QStringLiteral("REPORT004"), QStringLiteral("Columns")),
             QStringLiteral("TOTAL,STDNO,CUSTNAME,GRADE,SDATE,LUNCH"));
    QCOMPARE(ini.readInteger(QStringLiteral("REPORT004"), QStringLiteral("TOTAL.Sort"), -1), 2);
    QCOMPARE(ini.readString(QStringLiteral("REPORT004"), QStringLiteral("SortKeys")), QStringLiteral("GRADE,TOTAL"));

    // No file: nothing restored.
    ReportGrid untouched;
    untouched.setTable(studentTotals());
    untouched.restoreLayout(m_dir->filePath(QStringLiteral("missing.ini")), QStringLiteral("REPORT004"));
    // With no file, restoreLayout() changes nothing and the design layout stays.
    QCOMPARE(describe(untouched.currentLayout()), describe(design));
}

void TestReportGrid::layoutsOfReportsStayApart()
{
    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.ini"));
    ReportGrid grid;
    grid.setTable(studentTotals());
    const GridLayout design = grid.currentLayout();
    QHeaderView *header = grid.view()->horizontalHeader();
    header->moveSection(header->visualIndex(columnOf(grid, QStringLiteral("SDATE"))), 0);
    header->setSectionHidden(columnOf(grid, QStringLiteral("GRADE")), true);
    QVERIFY(grid.saveLayout(path, QStringLiteral("REPORT002")));
    const GridLayout fixed2 = grid.currentLayout();

    // Another report's section is missing: its grid keeps its own design.
    ReportGrid other;
    other.setTable(studentTotals());
    other.restoreLayout(path, QStringLiteral("REPORT003"));
    QCOMPARE(describe(other.currentLayout()), describe(design));

    // Fixing that other report leaves the first one's section as it was.
    other.view()->horizontalHeader()->resizeSection(0, 222);
    other.reportModel()->sortByTitle(1, false);
    QVERIFY(other.saveLayout(path, QStringLiteral("REPORT003")));
    ReportGrid again;
    again.setTable(studentTotals());
    again.restoreLayout(path, QStringLiteral("REPORT002"));
    QCOMPARE(describe(again.currentLayout()), describe(fixed2));
    again.restoreLayout(path, QStringLiteral("REPORT003"));
    QCOMPARE(describe(again.currentLayout()).contains(QStringLiteral("STDNO:222:1:0")), true);
    // The one plain sort on column 1 is restored as a single ascending key.
    QCOMPARE(again.reportModel()->sortKeys(), (QList<ReportSortKey>{{1, Qt::AscendingOrder}}));
}

void TestReportGrid::shownTableIsWhatIsSeen()
{
    ReportGrid grid;
    grid.setTable(studentTotals());
    showGrid(grid);
    QHeaderView *header = grid.view()->horizontalHeader();
    header->moveSection(header->visualIndex(columnOf(grid, QStringLiteral("TOTAL"))), 0);
    header->setSectionHidden(columnOf(grid, QStringLiteral("CUSTNAME")), true);
    // The grade-1 filter keeps 김민준 (1234), Park Jiho (2000) and PARKER (310). The two clicks then
    // order them by TOTAL descending.
    typeInto(grid.filterHeader()->filterEditor(columnOf(grid, QStringLiteral("GRADE"))), QStringLiteral("1"));
    clickTitle(grid, QStringLiteral("TOTAL"));
    clickTitle(grid, QStringLiteral("TOTAL"));

    const ReportTable shown = grid.shownTable();
    QCOMPARE(shown.title, QStringLiteral("기간 학생별 식수 합계"));
    QStringList fields;
    for (const ReportColumn &column : shown.columns)
        fields << column.field;
    // The moved TOTAL comes first, and the hidden CUSTNAME is left out.
    QCOMPARE(fields, (QStringList{"TOTAL", "STDNO", "GRADE", "SDATE", "LUNCH"}));
    QCOMPARE(shown.columns.first().type, Type::Number);
    QCOMPARE(shown.columns.first().footer, Footer::Sum);
    const QVariant null;
    QCOMPARE(rowList(shown.rows), (QList<QVariantList>{{2000.0, QStringLiteral("10103"), 1, null, 1},
                                              {1234.0, QStringLiteral("10101"), 1, QDate(2026, 12, 1), 3},
                                              {310.0, QStringLiteral("10105"), 1, QDate(2025, 1, 15), 5}}));
    QVERIFY(shown.hasFooter);
    const QVariantList footer = shown.footerValues();
    QCOMPARE(footer.size(), 5);
    // The footer holds 2000 + 1234 + 310 = 3544 for TOTAL and 1 + 3 + 5 = 9 for LUNCH (index 4).
    // GRADE, which has no footer, is NULL.
    QCOMPARE(footer.at(0).toDouble(), 3544.0);
    QCOMPARE(footer.at(1).toString(), QStringLiteral("합계"));
    QVERIFY(footer.at(2).isNull());
    QCOMPARE(footer.at(4).toLongLong(), 9);
}

void TestReportGrid::findNext_data()
{
    QTest::addColumn<int>("startRow"); // -1: no current cell
    QTest::addColumn<QString>("startField");
    QTest::addColumn<QString>("hiddenField");
    QTest::addColumn<QString>("gradeFilter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row"); // -1: not found
    QTest::addColumn<QString>("field");

    // The search goes right along the current row, then down row by row. The start cell itself is
    // skipped until the end.
    QTest::newRow("same row, next column") << 0 << "STDNO" << "" << "" << "김" << 0 << "CUSTNAME";
    QTest::newRow("row by row, case-insensitive") << 0 << "CUSTNAME" << "" << "" << "PARK" << 2 << "CUSTNAME";
    QTest::newRow("on to the next match") << 2 << "CUSTNAME" << "" << "" << "park" << 4 << "CUSTNAME";
    // Starting at PARKER (row 4), the search wraps past the last row back to Park Jiho (row 2).
    QTest::newRow("wraps to the top") << 4 << "CUSTNAME" << "" << "" << "park" << 2 << "CUSTNAME";
    // Only the start cell holds "서연", so after the full wrap it is found last.
    QTest::newRow("the current cell comes last") << 1 << "CUSTNAME" << "" << "" << "서연" << 1 << "CUSTNAME";
    // With no current cell the search starts at the first cell, and it matches TOTAL's shown
    // "1,234", not the bare 1234.
    QTest::newRow("no current cell: from the first") << -1 << "" << "" << "" << "1,234" << 0 << "TOTAL";
    // Row 0 holds 2026-12-01 but is the start row, so the next match is 최유나's at row 3.
    QTest::newRow("dates as shown") << 0 << "SDATE" << "" << "" << "2026-12-01" << 3 << "SDATE";
    QTest::newRow("a hidden column is not searched") << 0 << "STDNO" << "CUSTNAME" << "" << "정하늘" << -1 << "";
    // The grade-2 filter leaves only 이서연 and 최유나, so 김민준 cannot be found.
    QTest::newRow("filtered-out rows are not searched") << 1 << "STDNO" << "" << "2" << "김민준" << -1 << "";
    QTest::newRow("nothing matches") << 0 << "STDNO" << "" << "" << "없는 값" << -1 << "";
}

void TestReportGrid::findNext()
{
    QFETCH(int, startRow);
    QFETCH(QString, startField);
    QFETCH(QString, hiddenField);
    QFETCH(QString, gradeFilter);
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, field);

    ReportGrid grid;
    QStringList messages;
    grid.setMessageHandler([&](const QString &message) { messages << message; });
    grid.setTable(studentTotals());
    showGrid(grid);
    if (!hiddenField.isEmpty())
        grid.view()->horizontalHeader()->setSectionHidden(columnOf(grid, hiddenField), true);
    if (!gradeFilter.isEmpty())
        typeInto(grid.filterHeader()->filterEditor(columnOf(grid, QStringLiteral("GRADE"))), gradeFilter);
    // The current index is cleared so that a -1 row really starts with no current cell.
    grid.view()->selectionModel()->clearCurrentIndex();
    if (startRow >= 0)
        grid.view()->setCurrentIndex(grid.reportModel()->index(startRow, columnOf(grid, startField)));

    const bool found = grid.findNext(text);
    QCOMPARE(found, row >= 0);
    if (found) {
        QCOMPARE(grid.view()->currentIndex(), grid.reportModel()->index(row, columnOf(grid, field)));
        QCOMPARE(grid.view()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(grid.view()->selectionModel()->selectedRows().first().row(), row);
        QVERIFY(messages.isEmpty());
    } else {
        // A failed search reports once through the message handler and moves nothing.
        QCOMPARE(messages, QStringList{QStringLiteral("찾는 내용이 없습니다.")});
    }
}

void TestReportGrid::findDialogByCtrlF()
{
    ReportGrid grid;
    QStringList messages;
    grid.setMessageHandler([&](const QString &message) { messages << message; });
    grid.setTable(studentTotals());
    showGrid(grid);
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.view()->setFocus();
    QTest::keyClick(grid.view(), Qt::Key_F, Qt::ControlModifier);
    ReportFindDialog *dialog = grid.findDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->btnFindNext->text(), QStringLiteral("다음 찾기"));
    QCOMPARE(dialog->btnClose->text(), QStringLiteral("닫기"));

    typeInto(dialog->edtFind, QStringLiteral("park"));
    const int name = columnOf(grid, QStringLiteral("CUSTNAME"));
    // Repeated Find Next walks 2, then 4, then wraps back to 2.
    for (int expected : {2, 4, 2}) {
        QTest::mouseClick(dialog->btnFindNext, Qt::LeftButton);
        QCOMPARE(grid.view()->currentIndex(), grid.reportModel()->index(expected, name));
    }
    dialog->edtFind->setText(QStringLiteral("없는 값"));
    QTest::mouseClick(dialog->btnFindNext, Qt::LeftButton);
    QCOMPARE(messages, QStringList{QStringLiteral("찾는 내용이 없습니다.")});
    // The failed search leaves the current cell on its last match, and the dialog stays open.
    QCOMPARE(grid.view()->currentIndex(), grid.reportModel()->index(2, name));
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
}

// The tests show real widgets, so a full GUI application is needed.
QTEST_MAIN(TestReportGrid)
#include "test_reportgrid.moc"
