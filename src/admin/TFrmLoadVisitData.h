#pragma once

#include "LongRunDialog.h"
#include "VisitLog.h"

#include <QList>
#include <QMessageBox>
#include <QStringList>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QTableWidget;
class TDm;
class VisitLogApply;

// The modal window that applies a checker's daily log to the meal records: "파일 불러오기" reads the
// log's card lines into the grid, "적용하기" runs each through the meal check at the line's date
// and time and writes its verdict beside it, "결과 저장" saves the grid with the verdicts as .xls
// or .xlsx. The meal windows are read once, when the window is created.
class TFrmLoadVisitData : public LongRunDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<QString()> chooseFile; // the open dialog; empty text: cancelled
        // The save dialog: the chosen file name and the type's index (0 .xls, 1 .xlsx); empty: cancelled.
        std::function<QString(int *filterIndex)> saveFile;
        // Message boxes (icon, caption, text); empty: QMessageBox.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
    };
    // For every window of this kind; tests answer the dialogs and capture the boxes.
    static void setHooks(Hooks hooks);

    // The save dialog's types, in order.
    static QStringList saveFilters();

    explicit TFrmLoadVisitData(TDm &dm, QWidget *parent = nullptr);
    ~TFrmLoadVisitData() override;

    void btnOpenClick();
    void btnApplyClick();
    void btnSaveClick();
    // What "파일 불러오기" does once a file is chosen; the grid stays as it was when it fails.
    bool loadFile(const QString &path);
    // What "결과 저장" does once a file name and type are chosen.
    bool saveFile(const QString &chosen, int filterIndex);

    const QList<VisitLogLine> &lines() const { return m_lines; }

    QPushButton *btnOpen = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnSave = nullptr;
    QTableWidget *AdvStringGrid = nullptr;
    QProgressBar *ProgressBar = nullptr;

protected:

private:
    void buildControls();
    void LoadMealWindows();
    void setVerdict(int row, const QString &text);
    void setProgress(int position);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    TDm &m_dm;
    std::unique_ptr<VisitLogApply> m_apply; // none when the meal windows could not be read
    QList<VisitLogLine> m_lines;
};
