/*
 * Reads and writes the TB_SALES rows that hold one student's meal history. Every read goes through
 * select, which opens its own read-only read-committed transaction, binds the parameters in order,
 * turns each fetched row into a MealRecord through readRecord, and commits. Writes go through
 * ExecuteStatement with the list that values builds. That list covers every column but SALESIDNO,
 * in Columns order, so insert puts the id in front of it and update puts the old id after it for
 * its WHERE clause.
 */
#include "MealHistory.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "Statements.h"

namespace {

// This order fixes the indexes readRecord reads (0 to 9) and the placeholder order of insert. From
// SCUSTIDNO on, values must follow it exactly.
const QString Columns = QStringLiteral(
    "SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH, DINNERTIME, DINNER");

MealRecord readRecord(const FbStatement &row)
{
    MealRecord r;
    r.SALESIDNO = row.asInt(0);
    r.SCUSTIDNO = row.asInt(1);
    r.SDATE = row.asDate(2);
    r.SYOIL = row.asString(3);
    r.BREAKFASTTIME = row.asTime(4);
    r.BREAKFAST = row.value(5);
    r.LUNCHTIME = row.asTime(6);
    r.LUNCH = row.value(7);
    r.DINNERTIME = row.asTime(8);
    r.DINNER = row.value(9);
    return r;
}

QVariantList values(const MealRecord &r)
{
    // A date or time that was NULL when read comes back invalid and is bound as NULL again. Counts
    // are passed as they are, so a null QVariant count stays NULL.
    const auto nullable = [](const auto &value) { return value.isValid() ? QVariant(value) : QVariant(); };
    return {r.SCUSTIDNO, nullable(r.SDATE), r.SYOIL, nullable(r.BREAKFASTTIME), r.BREAKFAST,
            nullable(r.LUNCHTIME), r.LUNCH, nullable(r.DINNERTIME), r.DINNER};
}


QList<MealRecord> select(FbConnection &db, const QString &where, const QVariantList &params)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement statement(transaction, QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM TB_SALES ") + where);
    // Parameters are bound by position, so the list must follow the order of the ? marks in
    // `where`.
    for (int i = 0; i < params.size(); ++i)
        statement.setValue(i, params[i]);
    statement.open(transaction);
    QList<MealRecord> records;
    while (statement.fetch())
        records << readRecord(statement);
    transaction.commit();
    return records;
}

} // namespace

namespace MealHistory {

QList<MealRecord> load(FbConnection &db, int customerId)
{
    return select(db, QStringLiteral("WHERE SCUSTIDNO = ? ORDER BY SDATE DESC"), {customerId});
}

std::optional<MealRecord> refresh(FbConnection &db, int customerId, int salesId)
{
    const QList<MealRecord> records =
        select(db, QStringLiteral("WHERE( SCUSTIDNO = ? ) and ( TB_SALES.SALESIDNO = ? )"), {customerId, salesId});
    // No row carries both keys (it was deleted, or it belongs to another student), so nothing is
    // returned.
    if (records.isEmpty())
        return std::nullopt;
    return records.first();
}

void insert(FbConnection &db, const MealRecord &record)
{
    ExecuteStatement(db, QStringLiteral("INSERT INTO TB_SALES (") + Columns + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            QVariantList{record.SALESIDNO} + values(record));
}

void update(FbConnection &db, const MealRecord &record, int oldSalesId)
{
    // SALESIDNO is not in the SET list, so the row keeps oldSalesId as its key and
    // record.SALESIDNO is ignored here.
    ExecuteStatement(db, QStringLiteral(
        "UPDATE TB_SALES SET SCUSTIDNO = ?, SDATE = ?, SYOIL = ?, BREAKFASTTIME = ?, BREAKFAST = ?, LUNCHTIME = ?,"
        " LUNCH = ?, DINNERTIME = ?, DINNER = ? WHERE SALESIDNO = ?"),
            values(record) + QVariantList{oldSalesId});
}

void remove(FbConnection &db, int salesId)
{
    // Deletes by key alone; the student is not checked.
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES WHERE SALESIDNO = ?"), {salesId});
}

} // namespace MealHistory
