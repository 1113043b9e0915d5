#pragma once

#include <QStringList>
#include <QWidget>

class QTableView;
class ReportTableModel;

// The light green footer row under a report grid: "합계" and the sums of the shown rows,
// each under its column, following the columns' widths, order, visibility and scrolling.
class ReportFooter : public QWidget
{
    Q_OBJECT

public:
    ReportFooter(QTableView *view, ReportTableModel *model, QWidget *parent = nullptr);

    static QColor background();

    // The shown text under a column (logical index).
    QString text(int column) const { return m_texts.value(column); }
    // Where a column's cell is, in this widget's coordinates; empty when the column is hidden
    // or scrolled out of sight.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Reads the sums anew from the model's shown rows.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTableView *m_view;
    ReportTableModel *m_model;
    QStringList m_texts; // by logical index
};
