#pragma once

#include "FbStatement.h"
#include "FbTransaction.h"
#include "ReportSource.h"

#include <QDate>

#include <memory>

class FbConnection;

// A report read straight from the database as it is written out: every pass runs the report's
// statement and hands on the rows as the cursor delivers them, so nothing holds the result. All
// passes run in one read-only snapshot transaction and so give the same rows. The columns are the
// ones the report window shows: the fields a report hides stay out.
class ReportCursor : public ReportSource
{
public:
    // Prepares the statement; throws FbError. An index outside the reports has no columns and rows.
    ReportCursor(FbConnection &db, int index, const QDate &first, const QDate &last);
    ~ReportCursor() override;

    const ReportHeading &heading() const override { return m_heading; }
    bool forEachRow(const std::function<bool(const QVariantList &row)> &visit) override;

private:
    std::unique_ptr<FbTransaction> m_transaction;
    std::unique_ptr<FbStatement> m_select;
    ReportHeading m_heading;
    QList<int> m_shownColumns; // statement columns, in order
};
