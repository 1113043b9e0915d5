#pragma once

#include "ReportTable.h"

#include <QDate>
#include <QDialog>
#include <QMessageBox>

#include <functional>

class DateBox;
class QComboBox;
class QPushButton;
class ReportGrid;
class TDm;

// The report window: one of five fixed reports for a period, shown in a read-only grid that sorts,
// filters and totals it; the column layout kept per report; export to a file and print through a
// preview. It only reads the database.
class TFrmReport : public QDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The save dialog: the chosen file name and the filter's index (0-based); empty: cancelled.
        std::function<QString(int *filterIndex)> saveFile;
        // The print preview of a result; empty: the preview dialog.
        std::function<void(const ReportTable &)> printPreview;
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

private:
    void buildControls();
    void FormCreate();
    void closeResult();
    void RestoreReportLayout();
    static QString layoutSection(int report);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    TDm &m_dm;
    int m_loaded = -1;
};
