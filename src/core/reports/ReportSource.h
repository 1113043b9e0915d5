#pragma once

#include "ReportTable.h"

#include <QString>
#include <QVariantList>

#include <functional>

// Where an export or a printout takes a report's rows from: a loaded table, the rows a grid
// shows, or a database cursor. Writers go through the rows as often as they need (a measuring
// pass, then a writing pass); every pass gives the same rows in the same order.
class ReportSource
{
public:
    virtual ~ReportSource() = default;

    // Title, period, the columns to write (in order) and whether a footer follows the rows.
    virtual const ReportHeading &heading() const = 0;

    // Calls `visit` with each row's values, one per heading column; `visit` returns false to stop.
    // False when the pass stopped or failed, then with errorString() set when it failed.
    virtual bool forEachRow(const std::function<bool(const QVariantList &row)> &visit) = 0;

    QString errorString() const { return m_errorString; }

protected:
    void setErrorString(const QString &error) { m_errorString = error; }

private:
    QString m_errorString;
};
