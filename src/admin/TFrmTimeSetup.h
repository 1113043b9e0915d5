#pragma once

#include "MealTimeSetup.h"

#include <QDialog>

#include <exception>
#include <functional>

class MealTimeEdit;
class QPushButton;
class TDm;

// The modal dialog in which a grade-1 operator sets the three daily meal periods, kept in the first
// row of TB_SETUPTIME. Opening creates the default row on an empty table. The pickers show and edit
// hours and minutes; "저장" stores each start at its minute's first second and each end at its
// last (an unused period, start = end, with the start in both: MealWindowsToStore) and closes when
// no period is reversed and no two share a minute (MealWindowsProblem), otherwise it says why in
// hh:mm and stays open; every other way out writes nothing.
class TFrmTimeSetup : public QDialog
{
    Q_OBJECT

public:
    using MessageHook = std::function<void(const QString &text)>;

    explicit TFrmTimeSetup(TDm &dm, QWidget *parent = nullptr);

    // Where database errors go, for every meal time dialog; empty: a message box.
    static void setMessageHook(MessageHook hook);

    void FormCreate();
    void btnOKClick();
    void btnCancelClick();

    // The row as it was read (or created); what a save writes to.
    const MealTimeRow &loadedRow() const { return m_row; }
    // The six pickers as they stand: hours and minutes.
    MealWindows pickedWindows() const;

    MealTimeEdit *edtMSTime = nullptr;
    MealTimeEdit *edtMETIME = nullptr;
    MealTimeEdit *edtLSTIME = nullptr;
    MealTimeEdit *edtLETIME = nullptr;
    MealTimeEdit *edtDSTIME = nullptr;
    MealTimeEdit *edtDETIME = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void buildControls();
    void showMessage(const QString &text);
    // Shows a database error unless it is a lost connection, which the data module handles.
    void reportError(const std::exception &error);

    TDm &m_dm;
    MealTimeRow m_row;
    bool m_rowLoaded = false;
};
