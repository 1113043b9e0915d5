#include "Reports.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <QHash>

namespace {

// Sent as written, double blanks included; the monthly report makes its "yyyy-MM" text with
// built-in SQL, so the server needs no external function library.
const char *const Statements[Reports::Count] = {
    "SELECT  CUSTOMERIDNO, STDNO,  CARDNO,  CUSTNAME, TEL,  HP, FM,  GRADE,  CLASSROOM,  CLASSNO,  MAJOR, MONYN,  "
    "MONYOIL,  LUNYN,  LUNYOIL,  DINYN,    DINYOIL,  DORMANCY FROM  TB_CUSTOMER",

    "SELECT  SALESIDNO, SCUSTIDNO, SDATE,  SYOIL,  BREAKFASTTIME,  BREAKFAST,  LUNCHTIME,  LUNCH,  DINNERTIME,  "
    "DINNER, STDNO,  CARDNO,  CUSTNAME, TEL,  HP, FM,  GRADE,  CLASSROOM,  CLASSNO,  MAJOR FROM  TB_SALES LEFT JOIN "
    "TB_CUSTOMER ON  TB_SALES.SCUSTIDNO = TB_CUSTOMER.CUSTOMERIDNO WHERE (SDATE >= :SDATE AND SDATE <= :EDATE)",

    "SELECT  SDATE,  SYOIL,  SUM(BREAKFAST) AS BREAKFAST,  SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, "
    "(SUM(BREAKFAST) + SUM(LUNCH) + SUM(DINNER)) AS TOTAL FROM  TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) "
    "GROUP BY SDATE, SYOIL",

    "SELECT  SUBSTRING(CAST(SDATE AS VARCHAR(10)) FROM 1 FOR 7) AS MON,  SUM(BREAKFAST) AS BREAKFAST,  "
    "SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, (SUM(BREAKFAST) + SUM(LUNCH)  + SUM(DINNER) ) AS TOTAL FROM  "
    "TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SUBSTRING(CAST(SDATE AS VARCHAR(10)) FROM 1 FOR 7)",

    "SELECT CUST.STDNO, CUST.CARDNO, CUST.CUSTNAME, CUST.GRADE, CUST.CLASSROOM, CUST.CLASSNO, REP.BREAKFAST, "
    "REP.LUNCH, REP.DINNER, REP.TOTAL  FROM TB_CUSTOMER AS CUST LEFT JOIN (SELECT  SCUSTIDNO,  SUM(BREAKFAST) AS "
    "BREAKFAST,  SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, (SUM(BREAKFAST) + SUM(LUNCH)  + SUM(DINNER) ) AS TOTAL "
    "FROM  TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SCUSTIDNO ) AS REP ON CUST.CUSTOMERIDNO = "
    "REP.SCUSTIDNO",
};

using Captions = QHash<QString, QString>;

const Captions &captionsOf(int index)
{
    static const Captions roster{
        {"CUSTOMERIDNO", "일련번호"}, {"STDNO", "학번"},     {"CARDNO", "카드번호"}, {"CUSTNAME", "성명"},
        {"TEL", "전화번호"},          {"HP", "이동전화"},    {"FM", "성별"},         {"GRADE", "학년"},
        {"CLASSROOM", "학급"},        {"CLASSNO", "학급번호"}, {"MAJOR", "전공"},    {"MONYN", "아침"},
        {"MONYOIL", "아침요일"},      {"LUNYN", "점심"},     {"LUNYOIL", "점심요일"}, {"DINYN", "저녁"},
        {"DINYOIL", "저녁요일"},      {"DORMANCY", "휴면"}};
    static const Captions mealList{
        {"SALESIDNO", "일련번호"},  {"SCUSTIDNO", "SCUSTIDNO"}, {"SDATE", "연월일"},     {"SYOIL", "요일"},
        {"BREAKFASTTIME", "아침시간"}, {"BREAKFAST", "아침수량"}, {"LUNCHTIME", "점심시간"}, {"LUNCH", "점심수량"},
        {"DINNERTIME", "저녁시간"}, {"DINNER", "저녁수량"},     {"STDNO", "학번"},       {"CARDNO", "카드번호"},
        {"CUSTNAME", "성명"},       {"TEL", "집전화"},          {"HP", "이동전화"},      {"FM", "성별"},
        {"GRADE", "학년"},          {"CLASSROOM", "학급"},      {"CLASSNO", "학급번호"}, {"MAJOR", "전공"}};
    static const Captions daily{{"SDATE", "연월일"}, {"SYOIL", "요일"},  {"BREAKFAST", "아침"},
                                {"LUNCH", "점심"},   {"DINNER", "저녁"}, {"TOTAL", "소계"}};
    static const Captions monthly{
        {"MON", "연월"}, {"BREAKFAST", "아침"}, {"LUNCH", "점심"}, {"DINNER", "저녁"}, {"TOTAL", "소계"}};
    static const Captions students{{"STDNO", "학번"},      {"CARDNO", "카드번호"}, {"CUSTNAME", "이름"},
                                   {"GRADE", "학년"},      {"CLASSROOM", "학급"},  {"CLASSNO", "번호"},
                                   {"BREAKFAST", "아침"},  {"LUNCH", "점심"},     {"DINNER", "저녁"},
                                   {"TOTAL", "소계"}};
    static const Captions *const all[Reports::Count] = {&roster, &mealList, &daily, &monthly, &students};
    return *all[index];
}

ReportColumn::Type typeOf(FbStatement::ColumnType type)
{
    switch (type) {
    case FbStatement::ColumnType::Integer:
    case FbStatement::ColumnType::Boolean: return ReportColumn::Type::Integer;
    case FbStatement::ColumnType::Scaled:
    case FbStatement::ColumnType::Float: return ReportColumn::Type::Number;
    case FbStatement::ColumnType::Date: return ReportColumn::Type::Date;
    case FbStatement::ColumnType::Time: return ReportColumn::Type::Time;
    case FbStatement::ColumnType::Timestamp: return ReportColumn::Type::DateTime;
    default: return ReportColumn::Type::Text;
    }
}

// The totals reports: "합계" under the first column, sums under the count columns.
ReportColumn::Footer footerOf(int index, int column, const QString &field)
{
    if (index < Reports::DailyTotals)
        return ReportColumn::Footer::None;
    if (column == 0)
        return ReportColumn::Footer::TotalText;
    static const QStringList counts{"BREAKFAST", "LUNCH", "DINNER", "TOTAL"};
    return counts.contains(field) ? ReportColumn::Footer::Sum : ReportColumn::Footer::None;
}

} // namespace

namespace Reports {

QStringList menuTexts()
{
    return {QStringLiteral("급식 학생 명부"), QStringLiteral("기간 식수 현황"), QStringLiteral("기간 일별 식수 합계"),
            QStringLiteral("기간 월별 식수 합계"), QStringLiteral("기간 학생별 식수 합계")};
}

bool usesPeriod(int index)
{
    return index > Roster && index < Count;
}

QString statement(int index)
{
    return index >= 0 && index < Count ? QString::fromUtf8(Statements[index]) : QString();
}

QString preparedStatement(int index)
{
    QString sql = statement(index);
    return sql.replace(QLatin1String(":SDATE"), QLatin1String("?")).replace(QLatin1String(":EDATE"), QLatin1String("?"));
}

ReportTable load(FbConnection &db, int index, const QDate &first, const QDate &last)
{
    ReportTable table;
    if (index < 0 || index >= Count)
        return table;
    table.title = menuTexts().at(index);
    table.hasFooter = index >= DailyTotals;

    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, preparedStatement(index));
    if (usesPeriod(index)) {
        select.setDate(0, first);
        select.setDate(1, last);
    }
    const Captions &captions = captionsOf(index);
    const int columns = select.columnCount();
    for (int column = 0; column < columns; ++column) {
        ReportColumn c;
        c.field = select.columnName(column);
        c.caption = captions.value(c.field, c.field);
        c.type = typeOf(select.columnType(column));
        c.footer = footerOf(index, column, c.field);
        c.hidden = index == MealList && c.field == QLatin1String("SCUSTIDNO");
        table.columns << c;
    }
    select.open(transaction);
    while (select.fetch()) {
        QVariantList row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row << select.value(column);
        table.rows << row;
    }
    select.close();
    transaction.commit();
    return table;
}

QDate defaultFirstDay(const QDate &today)
{
    return QDate(today.year(), today.month(), 1);
}

QDate defaultLastDay(const QDate &today)
{
    return QDate(today.year(), today.month(), today.daysInMonth());
}

} // namespace Reports
