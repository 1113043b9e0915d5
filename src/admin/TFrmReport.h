#pragma once

#include "ReportTable.h"

#include <QDate>
#include <QDialog>
#include <QMessageBox>

#include <functional>

class DateBox;
class QComboBox;
class QPushButton;
class ReportChartView;
class ReportGrid;
class ReportSource;
class ReportChart;
class QSplitter;
class TDm;

// The report window: one of the fixed reports for a period, shown in a read-only grid that sorts,
// filters and totals it, with a chart under it for the reports that have one (following the
// filter); the column layout kept per report; export to a file and print through a preview. The
// buttons are enabled only when they can act, and the caption counts the rows shown. It only
// reads the database.
class TFrmReport : public QDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The save dialog: the chosen file name and the filter's index (0-based); empty: cancelled.
        std::function<QString(int *filterIndex)> saveFile;
        // The print preview of a result (its shown rows and chart); empty: the preview dialog.
        std::function<void(ReportSource &, const ReportChart &)> printPreview;
        // Message boxes (icon, caption, text); empty: QMessageBox.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
        std::function<QDate()> today; // empty: the system date
    };
    // For every report window; tests answer the dialogs.
    static void setHooks(Hooks hooks);

    // The save dialog's types, in order.
    static QStringList saveFilters();

    explicit TFrmReport(TDm &dm, QWidget *parent = nullptr);
    ~TFrmReport() override;

    void repMenuChange();
    void btnOpenClick();
    void btnFixClick();
    void btnSaveClick();
    void btnPrintClick();

    bool hasResult() const;
    int loadedReport() const { return m_loaded; } // -1: no result

    DateBox *sDate = nullptr;
    DateBox *eDate = nullptr;
    QComboBox *repMenu = nullptr;
    QPushButton *btnOpen = nullptr, *btnFix = nullptr, *btnSave = nullptr, *btnPrint = nullptr, *btnClose = nullptr;
    ReportGrid *DBGrid = nullptr;
    ReportChartView *chartView = nullptr;

private:
    void buildControls();
    void FormCreate();
    void closeResult();
    void updateButtons();
    void shownRowsChanged();
    void RestoreReportLayout();
    static QString layoutSection(int report);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    TDm &m_dm;
    int m_loaded = -1;
};
