/*
 * Runs one statement per call, in a transaction started and committed within the call. SelectRows
 * collects every row's values column by column, and ExecuteStatement returns the change count.
 */
#include "Statements.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"

QList<QVariantList> SelectRows(FbConnection &db, const QString &sql, const QVariantList &params)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, sql);
    for (int i = 0; i < params.size(); ++i)
        select.setValue(i, params[i]);
    select.open(transaction);
    // The column count is read once after open and sizes every row.
    const int columns = select.columnCount();
    QList<QVariantList> rows;
    while (select.fetch()) {
        QVariantList row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row << select.value(column);
        rows << row;
    }
    transaction.commit();
    return rows;
}

qint64 ExecuteStatement(FbConnection &db, const QString &sql, const QVariantList &params)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement statement(transaction, sql);
    for (int i = 0; i < params.size(); ++i)
        statement.setValue(i, params[i]);
    const qint64 changed = statement.execute(transaction);
    transaction.commit();
    return changed;
}
