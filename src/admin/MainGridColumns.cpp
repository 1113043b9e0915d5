// The columns of the main window's three grids.
#include "MainGridColumns.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

using Kind = GridColumn::Kind;

// The widest usual value of each kind of column, for the design widths.
const QString SampleDate = QStringLiteral("0000-00-00");
const QString SampleTime = QStringLiteral("00:00:00");
const QString SampleStdNo = QStringLiteral("00000000");
const QString SampleCardNo = QStringLiteral("0000000000");
const QString SampleName = QStringLiteral("홍길동이");
const QString SampleWeekdays = QStringLiteral("월화수목금토일");
const QString SamplePhone = QStringLiteral("000-0000-0000");

// Columns sized for the grid's font: the title or the sample, whichever is wider, plus the
// cell's margins (three pixels either side) and its grid line; a tick column also holds its box.
GridColumn column(const QFontMetrics &metrics, const char *field, const QString &title, const QString &group, Kind kind,
                  const QString &sample = QString())
{
    int width = std::max(metrics.horizontalAdvance(title), metrics.horizontalAdvance(sample));
    if (kind == Kind::Tick)
        width = std::max(width, 16);
    return {QLatin1String(field), title, group, kind, width + 10};
}

// The day and its three meals' time and tick, in the order today's status and the meal history
// both show them; `dayTitle` names the date column.
QList<GridColumn> mealDayColumns(const QFontMetrics &m, const QString &dayTitle)
{
    const QString none, time = QStringLiteral("시간"), meal = QStringLiteral("식사");
    const QString morning = QStringLiteral("아침"), noon = QStringLiteral("점심"), evening = QStringLiteral("저녁");
    return {column(m, "SDATE", dayTitle, none, Kind::Date, SampleDate),
            column(m, "SYOIL", QStringLiteral("요일"), none, Kind::Text),
            column(m, "BREAKFASTTIME", time, morning, Kind::Time, SampleTime),
            column(m, "BREAKFAST", meal, morning, Kind::Tick),
            column(m, "LUNCHTIME", time, noon, Kind::Time, SampleTime),
            column(m, "LUNCH", meal, noon, Kind::Tick),
            column(m, "DINNERTIME", time, evening, Kind::Time, SampleTime),
            column(m, "DINNER", meal, evening, Kind::Tick)};
}

} // namespace

QList<GridColumn> StatusGridColumns(const QFontMetrics &m)
{
    const QString none;
    return mealDayColumns(m, QStringLiteral("배식일"))
           + QList<GridColumn>{column(m, "STDNO", QStringLiteral("학번"), none, Kind::Text, SampleStdNo),
                               column(m, "CARDNO", QStringLiteral("카드번호"), none, Kind::Text, SampleCardNo),
                               column(m, "CUSTNAME", QStringLiteral("이름"), none, Kind::Text, SampleName),
                               column(m, "GRADE", QStringLiteral("학년"), none, Kind::Text),
                               column(m, "CLASSROOM", QStringLiteral("학급"), none, Kind::Text, QStringLiteral("10반")),
                               column(m, "CLASSNO", QStringLiteral("번호"), none, Kind::Integer)};
}

QList<GridColumn> RosterGridColumns(const QFontMetrics &m)
{
    const QString none, morning = QStringLiteral("아침"), noon = QStringLiteral("점심"), evening = QStringLiteral("저녁");
    const QString signUp = QStringLiteral("신청"), days = QStringLiteral("요일");
    return {column(m, "STDNO", QStringLiteral("학번"), none, Kind::Text, SampleStdNo),
            column(m, "CARDNO", QStringLiteral("카드번호"), none, Kind::Text, SampleCardNo),
            column(m, "CUSTNAME", QStringLiteral("이름"), none, Kind::Text, SampleName),
            column(m, "GRADE", QStringLiteral("학년"), none, Kind::Text),
            column(m, "CLASSROOM", QStringLiteral("학급"), none, Kind::Text, QStringLiteral("10반")),
            column(m, "CLASSNO", QStringLiteral("번호"), none, Kind::Integer),
            column(m, "MONYN", signUp, morning, Kind::Tick),
            column(m, "MONYOIL", days, morning, Kind::Text, SampleWeekdays),
            column(m, "LUNYN", signUp, noon, Kind::Tick),
            column(m, "LUNYOIL", days, noon, Kind::Text, SampleWeekdays),
            column(m, "DINYN", signUp, evening, Kind::Tick),
            column(m, "DINYOIL", days, evening, Kind::Text, SampleWeekdays),
            column(m, "TEL", QStringLiteral("전화번호"), none, Kind::Text, SamplePhone),
            column(m, "HP", QStringLiteral("이동전화"), none, Kind::Text, SamplePhone),
            column(m, "FM", QStringLiteral("성별"), none, Kind::Text),
            column(m, "MAJOR", QStringLiteral("전공"), none, Kind::Text, SampleName)};
}

QList<GridColumn> HistoryGridColumns(const QFontMetrics &m)
{
    return mealDayColumns(m, QStringLiteral("급식일"));
}
