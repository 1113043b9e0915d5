#pragma once

#include "MealTimeSetup.h"

#include <QDialog>

#include <exception>
#include <functional>

class QPushButton;
class QTimeEdit;
class TDm;

// The modal dialog in which a grade-1 operator sets the three daily meal periods, kept in the first
// row of TB_SETUPTIME. Opening creates the default row on an empty table; "저장" writes the six times
// and closes when no period is reversed and no two overlap (MealWindowsProblem), otherwise it says
// why and stays open; every other way out writes nothing.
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
    // The six pickers as they stand, seconds included.
    MealWindows pickedWindows() const;

    QTimeEdit *edtMSTime = nullptr;
    QTimeEdit *edtMETIME = nullptr;
    QTimeEdit *edtLSTIME = nullptr;
    QTimeEdit *edtLETIME = nullptr;
    QTimeEdit *edtDSTIME = nullptr;
    QTimeEdit *edtDETIME = nullptr;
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
