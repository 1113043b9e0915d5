/*
 * Streams one report's rows without holding them. The constructor starts a read-only snapshot
 * transaction, prepares and binds the report's statement, and keeps the heading with hidden
 * columns dropped. forEachRow then reopens the statement on every pass, and m_shownColumns ties
 * each shown column to its statement column.
 */
#include "ReportCursor.h"

#include "FbConnection.h"
#include "FbError.h"
#include "Reports.h"

namespace {

FbTransactionOptions snapshotReadOnly()
{
    FbTransactionOptions options = FbTransactionOptions::snapshot();
    options.readOnly = true;
    return options;
}

} // namespace

ReportCursor::ReportCursor(FbConnection &db, int index, const QDate &first, const QDate &last)
{
    if (index < 0 || index >= Reports::Count)
        return;
    m_transaction = std::make_unique<FbTransaction>(db.startTransaction(snapshotReadOnly()));
    m_select = std::make_unique<FbStatement>(*m_transaction, Reports::preparedStatement(index));
    Reports::bindPeriod(*m_select, index, first, last);
    const ReportHeading all = Reports::heading(*m_select, index, first, last);
    m_heading = all;
    m_heading.columns.clear();
    // Example: the meal list's 20 statement columns hold SCUSTIDNO, which is hidden, at column 1,
    // so m_shownColumns becomes 0, 2, 3 … 19 and each row carries 19 values.
    for (int column = 0; column < all.columns.size(); ++column) {
        if (all.columns.at(column).hidden)
            continue;
        m_shownColumns << column;
        m_heading.columns << all.columns.at(column);
    }
}

// Members are destroyed in reverse declaration order, so the statement is released before its
// transaction.
ReportCursor::~ReportCursor() = default;

bool ReportCursor::forEachRow(const std::function<bool(const QVariantList &row)> &visit)
{
    if (!m_select)
        return true;
    setErrorString({});
    try {
        m_select->open(*m_transaction);
        QVariantList row;
        while (m_select->fetch()) {
            row.clear();
            for (int column : std::as_const(m_shownColumns))
                row << m_select->value(column);
            // A visitor returning false ends the pass; closing the statement lets a later pass
            // open it again.
            if (!visit(row)) {
                m_select->close();
                return false;
            }
        }
        m_select->close();
        return true;
    } catch (const FbError &error) {
        setErrorString(error.message());
        return false;
    }
}
