#pragma once

#include "LongRunDialog.h"
#include "RosterImport.h"
#include "RosterStaging.h"

#include <QMessageBox>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class SheetTableModel;
class TDm;

// The modal window in which a grade-1 operator replaces the meal roster from a spreadsheet: "읽기"
// reads a file's first sheet into an editable grid, "적용" stages the grid's rows by the cell rules
// and imports them, all or nothing. The main window re-reads its roster when this one closes.
class TFrmLoadCustList : public LongRunDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<QString()> chooseFile; // the file chooser; empty text: cancelled
        // Message boxes (icon, caption, text); empty: QMessageBox.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
    };
    // For every window of this kind; tests answer the chooser and capture the boxes.
    static void setHooks(Hooks hooks);

    explicit TFrmLoadCustList(TDm &dm, QWidget *parent = nullptr);
    ~TFrmLoadCustList() override;

    void btnReadClick();
    void btnSaveClick();
    // What "읽기" does once a file is chosen.
    bool readFile(const QString &path);

    SheetTableModel *sheet() const { return m_sheet; }
    // "데이터 입력 완료" with how many students the import added, changed and made dormant.
    static QString finishedText(const RosterImport::Counts &counts);

    QLabel *lblInstruction = nullptr;
    QPushButton *btnRead = nullptr;
    QPushButton *btnSave = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QTableView *AdvStringGrid = nullptr;

protected:

private:
    void buildControls();
    bool GridToStaging(QList<StagedStudent> &staged);
    void ApplyStaging(const QList<StagedStudent> &staged);
    void setProgress(int position, int maximum);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    TDm &m_dm;
    SheetTableModel *m_sheet = nullptr;
};
