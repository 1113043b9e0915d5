// Data grids: value formats, sorting, the two-line grouped header and saved column layouts.
#include "DataGrid.h"
#include "IniFile.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

namespace {

// Today's meal status, as the admin window shows it.
QList<GridColumn> statusColumns()
{
    // Each column is given as field, title, group, kind and width. The three Time/Tick pairs share
    // one group string per meal, and the grouped-header checks below expect adjacent visible
    // columns with equal group text to form one band.
    const QString breakfast = QStringLiteral("아침");
    const QString lunch = QStringLiteral("점심");
    const QString dinner = QStringLiteral("저녁");
    const QString time = QStringLiteral("시간");
    const QString meal = QStringLiteral("식사");
    // The widths (60 + 40 for each meal pair, 90 for CARDNO, 120 for the MEMO1 added later) and
    // SYOIL at logical index 1 are compared directly below. Changing the order or a width here
    // means changing those expectations.
    return {
        {QStringLiteral("SDATE"), QStringLiteral("배식일"), {}, GridColumn::Date, 80},
        {QStringLiteral("SYOIL"), QStringLiteral("요일"), {}, GridColumn::Text, 40},
        {QStringLiteral("BREAKFASTTIME"), time, breakfast, GridColumn::Time, 60},
        {QStringLiteral("BREAKFAST"), meal, breakfast, GridColumn::Tick, 40},
        {QStringLiteral("LUNCHTIME"), time, lunch, GridColumn::Time, 60},
        {QStringLiteral("LUNCH"), meal, lunch, GridColumn::Tick, 40},
        {QStringLiteral("DINNERTIME"), time, dinner, GridColumn::Time, 60},
        {QStringLiteral("DINNER"), meal, dinner, GridColumn::Tick, 40},
        {QStringLiteral("STDNO"), QStringLiteral("학번"), {}, GridColumn::Text, 70},
        {QStringLiteral("CARDNO"), QStringLiteral("카드번호"), {}, GridColumn::Text, 90},
        {QStringLiteral("CUSTNAME"), QStringLiteral("이름"), {}, GridColumn::Text, 70},
        {QStringLiteral("GRADE"), QStringLiteral("학년"), {}, GridColumn::Text, 40},
        {QStringLiteral("CLASSROOM"), QStringLiteral("학급"), {}, GridColumn::Text, 40},
        {QStringLiteral("CLASSNO"), QStringLiteral("번호"), {}, GridColumn::Integer, 40},
    };
}

// Flattens a layout into space-joined "field:width:visible:sortOrder" entries, such as
// "SDATE:80:1:0 SYOIL:40:1:0". Two layouts can then be compared as one string, and a failed
// QCOMPARE prints every column. The entries keep layout.columns order, which follows the visual
// order: after moving CUSTNAME to the front it comes first.
QString describe(const GridLayout &layout)
{
    QStringList parts;
    for (const GridColumnState &column : layout.columns) {
        // sortOrder is printed raw. The clicks in gridBehaviour show 0 for unsorted, 1 for
        // ascending and 2 for descending.
        parts << QStringLiteral("%1:%2:%3:%4")
                     .arg(column.field)
                     .arg(column.width)
                     .arg(column.visible ? 1 : 0)
                     .arg(column.sortOrder);
    }
    return parts.join(u' ');
}

// Maps logical column indexes, as groupMembers returns them, to field names in the same order.
// Band expectations can then be written as field lists.
QStringList fieldsOf(const DataGrid &grid, const QList<int> &logicalIndexes)
{
    QStringList fields;
    for (int logical : logicalIndexes)
        fields << grid.columns().at(logical).field;
    return fields;
}

// Reads the display text of one column for every row, in the model's current row order. This shows
// where a sort put each row.
QStringList columnValues(const RecordTableModel &model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, column).data().toString();
    return values;
}

} // namespace

// Each slot builds its own grid or model. Only the layout slots write files, and they use m_dir.
class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void formats_data();
    void formats();
    void shortRowsReadNull();
    void sortIsStableAndUndoable();

    void gridBehaviour();
    void headerHoldsTwoLines();
    void groupSpansFollowMovesAndHiding();

    void layoutRoundTrip();
    void damagedFileKeepsDesign_data();
    void damagedFileKeepsDesign();
    void layoutNeverHidesEveryColumn();
    void saveReportsUnwritableFile();

private:
    // Replaced in init before every test function and every data row. Replacing it drops the
    // previous QTemporaryDir, which removes its directory, so an ini file written by one case
    // never reaches the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // If the directory cannot be created, init fails and QtTest skips the test function that would
    // follow.
    QVERIFY(m_dir->isValid());
}

void TestDataGrid::formats_data()
{
    // Kind is carried as an int and cast back to GridColumn::Kind in formats.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // An invalid QVariant here means the cell must not answer CheckStateRole at all, which differs
    // from answering Unchecked.
    QTest::addColumn<QVariant>("checkState");
    QTest::addColumn<int>("alignment");

    const QVariant none;
    const int centre = Qt::AlignCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const QVariant checked = QVariant::fromValue(Qt::Checked);
    const QVariant unchecked = QVariant::fromValue(Qt::Unchecked);
    // Dates show as yyyy-MM-dd. The next row shows that a QDateTime drops its time, so 23:59 still
    // shows the same day.
    QTest::newRow("date") << int(GridColumn::Date) << QVariant(QDate(2015, 1, 10)) << "2015-01-10" << none << centre;
    QTest::newRow("date from a timestamp")
        << int(GridColumn::Date) << QVariant(QDateTime(QDate(2015, 1, 10), QTime(23, 59))) << "2015-01-10" << none << centre;
    // Times are zero-padded 24-hour with seconds, so 19:02 shows as "19:02:00", not an afternoon
    // form.
    QTest::newRow("morning time") << int(GridColumn::Time) << QVariant(QTime(7, 31, 5)) << "07:31:05" << none << centre;
    QTest::newRow("afternoon time, 24-hour")
        << int(GridColumn::Time) << QVariant(QTime(19, 2, 0)) << "19:02:00" << none << centre;
    // Integers show without group separators, unlike the grouped text of TNumIntEdit.
    QTest::newRow("integer, no separators") << int(GridColumn::Integer) << QVariant(12345) << "12345" << none << centre;
    QTest::newRow("text") << int(GridColumn::Text) << QVariant(QStringLiteral("김 민준")) << "김 민준" << none << left;
    QTest::newRow("NULL date") << int(GridColumn::Date) << QVariant() << "" << none << centre;
    // A typed but null QTime must show empty, exactly like the untyped invalid QVariant of the
    // NULL date row.
    QTest::newRow("NULL time") << int(GridColumn::Time) << QVariant(QMetaType(QMetaType::QTime)) << "" << none << centre;
    QTest::newRow("NULL text") << int(GridColumn::Text) << QVariant() << "" << none << left;
    // Tick cells show no text, only a check state. 1, true and 2 are Checked, while 0 and NULL are
    // Unchecked, so any non-zero value counts as served.
    QTest::newRow("tick 1") << int(GridColumn::Tick) << QVariant(1) << "" << checked << centre;
    QTest::newRow("tick 0") << int(GridColumn::Tick) << QVariant(0) << "" << unchecked << centre;
    QTest::newRow("tick true") << int(GridColumn::Tick) << QVariant(true) << "" << checked << centre;
    QTest::newRow("tick 2 counts as served") << int(GridColumn::Tick) << QVariant(2) << "" << checked << centre;
    QTest::newRow("tick NULL") << int(GridColumn::Tick) << QVariant() << "" << unchecked << centre;
}

// Builds a model with one column of the row's kind and one row holding the value. It then checks
// the display, check-state and alignment roles, and the cell flags.
void TestDataGrid::formats()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QVariant, checkState);
    QFETCH(int, alignment);

    RecordTableModel model;
    model.setColumns({{QStringLiteral("F"), QStringLiteral("F"), {}, GridColumn::Kind(kind), 50}});
    model.setRows({{value}});
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), text);
    // Validity is compared first so a non-tick column that returned Unchecked would still fail.
    QCOMPARE(index.data(Qt::CheckStateRole).isValid(), checkState.isValid());
    if (checkState.isValid())
        QCOMPARE(index.data(Qt::CheckStateRole).value<Qt::CheckState>(), checkState.value<Qt::CheckState>());
    QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), alignment);
    // A cell must be neither editable nor user-checkable, so a tick cannot be toggled from the
    // grid.
    QVERIFY(!(model.flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
}

void TestDataGrid::shortRowsReadNull()
{
    RecordTableModel model;
    model.setColumns(statusColumns());
    // One row with only 2 values for the 14 designed columns.
    model.setRows({{QDate(2024, 3, 4), QStringLiteral("월")}});
    // The short row is padded to one value per column.
    QCOMPARE(model.row(0).size(), statusColumns().size());
    QCOMPARE(model.value(0, QStringLiteral("SYOIL")).toString(), QStringLiteral("월"));
    // A padded field reads as an invalid QVariant, and so does a field name the model does not
    // have.
    QVERIFY(!model.value(0, QStringLiteral("CLASSNO")).isValid());
    QVERIFY(!model.value(0, QStringLiteral("NOSUCHFIELD")).isValid());
    // A padded tick column still reports Unchecked, matching the "tick NULL" format row.
    QCOMPARE(model.index(0, model.columnOf(QStringLiteral("BREAKFAST"))).data(Qt::CheckStateRole).value<Qt::CheckState>(),
             Qt::Unchecked);
}

void TestDataGrid::sortIsStableAndUndoable()
{
    RecordTableModel model;
    model.setColumns({{QStringLiteral("ID"), QStringLiteral("ID"), {}, GridColumn::Integer, 40},
                      {QStringLiteral("NAME"), QStringLiteral("NAME"), {}, GridColumn::Text, 40}});
    // NAME holds b, NULL, a, b. IDs 1 and 4 share "b", so their relative order shows whether the
    // sort is stable.
    model.setRows({{1, QStringLiteral("b")}, {2, QVariant()}, {3, QStringLiteral("a")}, {4, QStringLiteral("b")}});
    const QPersistentModelIndex tracked = model.index(3, 0); // ID 4

    // Ascending puts NULL first, then a, then both b rows in load order: 2, 3, 1, 4.
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(columnValues(model, 0), (QStringList{"2", "3", "1", "4"}));
    // The persistent index still reads ID 4 after the rows move, so sorting must carry persistent
    // indexes along with their rows.
    QCOMPARE(tracked.data().toString(), QStringLiteral("4"));
    // Descending gives b, b, a, NULL: 1, 4, 3, 2. The tied rows stay 1 before 4, so descending is
    // not the ascending list reversed.
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(columnValues(model, 0), (QStringList{"1", "4", "3", "2"}));
    QCOMPARE(tracked.data().toString(), QStringLiteral("4"));

    // New rows come in sorted; column -1 gives the loaded order back.
    model.setRows({{5, QStringLiteral("a")}, {6, QStringLiteral("c")}});
    // setRows keeps the last sort (NAME descending), so c then a gives 6, 5.
    QCOMPARE(columnValues(model, 0), (QStringList{"6", "5"}));
    // Column -1 drops the sort and restores load order: 5, 6.
    model.sort(-1);
    QCOMPARE(columnValues(model, 0), (QStringList{"5", "6"}));
}

// Checks the view settings the grid applies itself: read-only, single whole-row selection, no row
// header, movable and interactively sized sections, and design widths.
void TestDataGrid::gridBehaviour()
{
    DataGrid grid;
    grid.setColumns(statusColumns());
    grid.setRows({{QDate(2024, 3, 4), QStringLiteral("월")}, {QDate(2024, 3, 4), QStringLiteral("화")}});
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(grid.verticalHeader()->isHidden());
    QVERIFY(grid.horizontalHeader()->sectionsMovable());
    QCOMPARE(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(grid.columnWidth(grid.recordModel()->columnOf(QStringLiteral("CARDNO"))), 90);

    // Clicking a title sorts: ascending, descending, then back to the loaded order.
    grid.resize(900, 300);
    // The grid must be shown and exposed so section positions map to real viewport pixels for the
    // clicks.
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    // A point 10 px into the SYOIL section, vertically centred. It is logical and visual index 1
    // while nothing has moved.
    const QPoint syoil(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, syoil);
    // Three clicks on one title cycle sortOrder through 1, 2 and 0. Index 1 of the layout is SYOIL
    // because no section moved.
    QCOMPARE(grid.currentLayout().columns.at(1).sortOrder, 1);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, syoil);
    QCOMPARE(grid.currentLayout().columns.at(1).sortOrder, 2);
    // Descending puts 화 first. After the third click, 227 shows the load order back, with 월 first.
    QCOMPARE(grid.recordModel()->value(0, QStringLiteral("SYOIL")).toString(), QStringLiteral("화"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, syoil);
    QCOMPARE(grid.currentLayout().columns.at(1).sortOrder, 0);
    QCOMPARE(grid.recordModel()->value(0, QStringLiteral("SYOIL")).toString(), QStringLiteral("월"));
}

// The header must be at least two text lines tall, room for the group band above the titles. A
// grouped column's band must be at least one line tall.
void TestDataGrid::headerHoldsTwoLines()
{
    DataGrid grid;
    grid.setColumns(statusColumns());
    grid.resize(900, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int line = grid.horizontalHeader()->fontMetrics().height();
    QVERIFY2(grid.horizontalHeader()->height() >= 2 * line,
             qPrintable(QStringLiteral("header %1, line %2").arg(grid.horizontalHeader()->height()).arg(line)));
    // groupRect takes a logical index and returns the band drawn over that column's group.
    const QRect band = grid.groupedHeader()->groupRect(grid.recordModel()->columnOf(QStringLiteral("LUNCH")));
    QVERIFY(band.height() >= line);
}

void TestDataGrid::groupSpansFollowMovesAndHiding()
{
    DataGrid grid;
    grid.setColumns(statusColumns());
    grid.resize(900, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    GroupedHeaderView *header = grid.groupedHeader();
    const RecordTableModel *model = grid.recordModel();
    const int breakfastTime = model->columnOf(QStringLiteral("BREAKFASTTIME"));
    const int breakfast = model->columnOf(QStringLiteral("BREAKFAST"));
    const int lunchTime = model->columnOf(QStringLiteral("LUNCHTIME"));
    const int stdNo = model->columnOf(QStringLiteral("STDNO"));
    const QStringList breakfastPair{QStringLiteral("BREAKFASTTIME"), QStringLiteral("BREAKFAST")};

    // At first BREAKFASTTIME and BREAKFAST are adjacent with the same group, so they form one
    // band. STDNO has no group: its member list is only itself and its band rect is empty.
    QCOMPARE(fieldsOf(grid, header->groupMembers(breakfast)), breakfastPair);
    QCOMPARE(fieldsOf(grid, header->groupMembers(stdNo)), QStringList{QStringLiteral("STDNO")});
    // Both members return the same band, and its width is the sum of the member widths, 60 + 40.
    QCOMPARE(header->groupRect(breakfastTime), header->groupRect(breakfast));
    QCOMPARE(header->groupRect(breakfast).width(), 60 + 40);
    QVERIFY(header->groupRect(stdNo).isEmpty());

    // A foreign column moved between the two splits the band; each half spans itself.
    header->moveSection(header->visualIndex(stdNo), header->visualIndex(breakfast));
    QCOMPARE(fieldsOf(grid, header->groupMembers(breakfast)), QStringList{QStringLiteral("BREAKFAST")});
    QCOMPARE(fieldsOf(grid, header->groupMembers(breakfastTime)), QStringList{QStringLiteral("BREAKFASTTIME")});
    // A one-column band starts at its section's left edge and is exactly that section's 40 px
    // wide.
    QCOMPARE(header->groupRect(breakfast).left(), header->sectionViewportPosition(breakfast));
    QCOMPARE(header->groupRect(breakfast).width(), 40);

    // Hidden, it no longer separates them.
    header->setSectionHidden(stdNo, true);
    // Hidden sections are skipped when checking adjacency, so the pair merges back into one 100 px
    // band.
    QCOMPARE(fieldsOf(grid, header->groupMembers(breakfast)), breakfastPair);
    QCOMPARE(header->groupRect(breakfast).width(), 60 + 40);

    // Order inside a band follows the visual order; a neighbour of another group stays out.
    header->moveSection(header->visualIndex(breakfast), header->visualIndex(breakfastTime));
    QCOMPARE(fieldsOf(grid, header->groupMembers(breakfastTime)),
             (QStringList{QStringLiteral("BREAKFAST"), QStringLiteral("BREAKFASTTIME")}));
    QCOMPARE(fieldsOf(grid, header->groupMembers(lunchTime)),
             (QStringList{QStringLiteral("LUNCHTIME"), QStringLiteral("LUNCH")}));

    // Resizing a member widens the band at once.
    header->resizeSection(breakfastTime, 100);
    // No events are processed between the resize and the check, so the band width comes straight
    // from the current section sizes: 100 + 40.
    QCOMPARE(header->groupRect(breakfast).width(), 100 + 40);
}

void TestDataGrid::layoutRoundTrip()
{
    // The file is seeded with an unrelated section in CRLF lines. 329 checks that it survives, so
    // saving a layout must leave other sections intact.
    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.ini"));
    QFile seed(path);
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write("[BACKUPPATH]\r\nPATH=/srv/backup\r\n");
    seed.close();

    DataGrid grid;
    grid.setColumns(statusColumns());
    // The two rows carry STDNO 10102 and 10101, in that order. The remaining columns are padded.
    grid.setRows({{QDate(2024, 3, 4), QStringLiteral("월"), {}, {}, {}, {}, {}, {}, QStringLiteral("10102")},
                  {QDate(2024, 3, 4), QStringLiteral("월"), {}, {}, {}, {}, {}, {}, QStringLiteral("10101")}});
    // The designed layout is kept so 313 can prove the edits below changed it.
    const GridLayout design = grid.currentLayout();
    QHeaderView *header = grid.horizontalHeader();
    const RecordTableModel *model = grid.recordModel();
    const int custName = model->columnOf(QStringLiteral("CUSTNAME"));
    const int cardNo = model->columnOf(QStringLiteral("CARDNO"));
    const int stdNo = model->columnOf(QStringLiteral("STDNO"));
    // Moves CUSTNAME to the front, then changes widths, visibility and sort, so every saved
    // property differs from the design.
    header->moveSection(header->visualIndex(custName), 0);
    header->resizeSection(custName, 133);
    // CARDNO is widened before it is hidden, so the saved layout has to keep the width of a hidden
    // column. 326 reads it back after unhiding.
    header->resizeSection(cardNo, 150);
    header->setSectionHidden(cardNo, true);
    // Sorting STDNO descending records sortOrder 2 for that column.
    grid.sortByColumn(stdNo, Qt::DescendingOrder);
    const GridLayout changed = grid.currentLayout();
    QVERIFY(describe(changed) != describe(design));
    QCOMPARE(changed.columns.first().field, QStringLiteral("CUSTNAME"));
    QVERIFY(grid.saveLayout(path, QStringLiteral("MAIN_STATUS")));

    DataGrid restored;
    restored.setColumns(statusColumns());
    // These rows load in the opposite order, 10101 then 10102. 10102 in row 0 after restoring
    // therefore proves the saved sort is applied.
    restored.setRows({{QDate(2024, 3, 4), QStringLiteral("월"), {}, {}, {}, {}, {}, {}, QStringLiteral("10101")},
                      {QDate(2024, 3, 4), QStringLiteral("월"), {}, {}, {}, {}, {}, {}, QStringLiteral("10102")}});
    restored.restoreLayout(path, QStringLiteral("MAIN_STATUS"));
    QCOMPARE(describe(restored.currentLayout()), describe(changed));
    QCOMPARE(restored.recordModel()->value(0, QStringLiteral("STDNO")).toString(), QStringLiteral("10102"));
    QVERIFY(restored.horizontalHeader()->isSectionHidden(cardNo));
    // A hidden section reports width 0, so it is shown again before its saved 150 px is read.
    restored.horizontalHeader()->setSectionHidden(cardNo, false);
    QCOMPARE(restored.columnWidth(cardNo), 150);

    // The ini file is read on its own, without the grid, to check that the seeded section is still
    // there.
    const IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("BACKUPPATH"), QStringLiteral("PATH")), QStringLiteral("/srv/backup"));

    // A grid whose design gained a column keeps the saved ones and puts the new one last.
    QList<GridColumn> grown = statusColumns();
    // Inserting MEMO1 at logical 1 shifts every later index. CUSTNAME still coming first shows
    // that saved columns are matched by field, and a field without a saved entry goes last with
    // its design width of 120.
    grown.insert(1, {QStringLiteral("MEMO1"), QStringLiteral("메모"), {}, GridColumn::Text, 120});
    DataGrid newer;
    newer.setColumns(grown);
    newer.restoreLayout(path, QStringLiteral("MAIN_STATUS"));
    const GridLayout newerLayout = newer.currentLayout();
    QCOMPARE(newerLayout.columns.first().field, QStringLiteral("CUSTNAME"));
    QCOMPARE(newerLayout.columns.last().field, QStringLiteral("MEMO1"));
    QCOMPARE(newerLayout.columns.last().width, 120);
}

void TestDataGrid::damagedFileKeepsDesign_data()
{
    // An empty row writes no file. A fresh directory from init ensures no file is left over from
    // an earlier row.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all

    QTest::newRow("no file") << QByteArray();
    // The file exists but has no MAIN_STATUS section.
    QTest::newRow("other sections only") << QByteArray("[MAIN_CUST]\nColumns=SDATE\nSDATE.Width=300\n");
    // The length is passed explicitly because the literal starts with a zero byte, which would
    // otherwise make the array empty and turn the row into the "no file" case.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[MAIN_STATUS\x01\x02=\n\xc3", 13);
    // Holds an unknown field, empty list entries, a non-numeric width, the widths 9 and 99999,
    // sort 7 and visible "maybe". The design must come back unchanged, so every one of these
    // entries has to be rejected.
    QTest::newRow("every entry damaged")
        << QByteArray("[MAIN_STATUS]\nColumns=PHOTO,,;;,SALESIDNO\nSDATE.Width=wide\nSYOIL.Width=9\n"
                      "CARDNO.Width=99999\nSTDNO.Sort=7\nCUSTNAME.Visible=maybe\nPHOTO.Width=100\n");
}

// Whatever the file holds, restoreLayout must leave the layout exactly as setColumns designed it.
void TestDataGrid::damagedFileKeepsDesign()
{
    QFETCH(QByteArray, content);

    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.ini"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes at the end of this block, so the content is on disk before
        // restoreLayout reads it.
        file.write(content);
    }
    DataGrid grid;
    grid.setColumns(statusColumns());
    const QString design = describe(grid.currentLayout());
    grid.restoreLayout(path, QStringLiteral("MAIN_STATUS"));
    QCOMPARE(describe(grid.currentLayout()), design);
}

// A layout that hides every column is applied. Afterwards every section must be visible, so the
// grid is never left without a column.
void TestDataGrid::layoutNeverHidesEveryColumn()
{
    DataGrid grid;
    grid.setColumns(statusColumns());
    GridLayout layout = grid.currentLayout();
    for (GridColumnState &column : layout.columns)
        column.visible = false;
    grid.applyLayout(layout);
    for (int logical = 0; logical < grid.horizontalHeader()->count(); ++logical)
        QVERIFY(!grid.horizontalHeader()->isSectionHidden(logical));
}

void TestDataGrid::saveReportsUnwritableFile()
{
    DataGrid grid;
    grid.setColumns(statusColumns());
    QString error;
    // The folder does not exist, so saving fails: it returns false and fills the optional error
    // text.
    QVERIFY(!grid.saveLayout(m_dir->filePath(QStringLiteral("missing/folder/zelvobrivo.ini")),
                             QStringLiteral("MAIN_STATUS"), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
