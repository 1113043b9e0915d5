/*
 * Loads the meal time row into six time pickers and saves them back after checking them.
 * FormCreate reads the row through the data module; if that fails, the pickers show a default row
 * and Save stays disabled, so btnOKClick never writes without a row that was read. Saving takes
 * what the pickers show and rejects an invalid set with a message. It updates m_row and closes
 * only after the database confirms the write. Messages go through a process-wide hook when one is
 * set.
 */
#include "TFrmTimeSetup.h"

#include "FbError.h"
#include "MealTimeEdit.h"
#include "MealWindowRules.h"
#include "TDm.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TFrmTimeSetup::MessageHook &messageHook()
{
    // Shared by every meal time dialog and created on first use.
    static TFrmTimeSetup::MessageHook hook;
    return hook;
}

} // namespace

TFrmTimeSetup::TFrmTimeSetup(TDm &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmTimeSetup"));
    setWindowTitle(QStringLiteral("급식 시간 설정"));
    setModal(true);
    buildControls();
    FormCreate();
}

void TFrmTimeSetup::setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

void TFrmTimeSetup::buildControls()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    const auto picker = [this](const char *name) {
        auto *edit = new MealTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumWidth(86);
        return edit;
    };
    // Each meal takes one grid row: the caption in column 0, the start in 1 and the end in 3, with
    // word labels in columns 2 and 4.
    const auto row = [this, grid](int index, const QString &caption, MealTimeEdit *start, MealTimeEdit *end) {
        grid->addWidget(new QLabel(caption, this), index, 0);
        grid->addWidget(start, index, 1);
        grid->addWidget(new QLabel(QStringLiteral("부터"), this), index, 2);
        grid->addWidget(end, index, 3);
        grid->addWidget(new QLabel(QStringLiteral("까지"), this), index, 4);
    };

    edtMSTime = picker("edtMSTime");
    edtMETIME = picker("edtMETIME");
    edtLSTIME = picker("edtLSTIME");
    edtLETIME = picker("edtLETIME");
    edtDSTIME = picker("edtDSTIME");
    edtDETIME = picker("edtDETIME");
    row(0, QStringLiteral("아침 시간"), edtMSTime, edtMETIME);
    row(1, QStringLiteral("점심 시간"), edtLSTIME, edtLETIME);
    row(2, QStringLiteral("저녁"), edtDSTIME, edtDETIME);
    grid->setColumnMinimumWidth(0, 64);

    btnOK = new QPushButton(QStringLiteral("저장"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("취소"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TFrmTimeSetup::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmTimeSetup::btnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // With a fixed size the dialog always fits its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrmTimeSetup::FormCreate()
{
    m_rowLoaded = false;
    try {
        m_row = OpenMealTimeRow(m_dm.Database());
        m_rowLoaded = true;
    } catch (const std::exception &error) {
        // Nothing to write to: the pickers show the defaults and saving stays off.
        m_row = MealTimeRow();
        reportError(error);
    }
    // m_rowLoaded is the only gate on saving, and it is true only after OpenMealTimeRow has
    // returned.
    btnOK->setEnabled(m_rowLoaded);

    // The pickers hold what they show: seconds an older save left behind are not kept.
    const MealWindows windows = MealWindowsShown(m_row.windows);
    edtMSTime->setTime(windows.breakfastStart);
    edtMETIME->setTime(windows.breakfastEnd);
    edtLSTIME->setTime(windows.lunchStart);
    edtLETIME->setTime(windows.lunchEnd);
    edtDSTIME->setTime(windows.dinnerStart);
    edtDETIME->setTime(windows.dinnerEnd);
}

MealWindows TFrmTimeSetup::pickedWindows() const
{
    // The picked times go through MealWindowsShown, so the check and the stored values use the
    // same times the pickers display.
    return MealWindowsShown(MealWindows{edtMSTime->time(), edtMETIME->time(), edtLSTIME->time(),
                                        edtLETIME->time(), edtDSTIME->time(), edtDETIME->time()});
}

void TFrmTimeSetup::btnOKClick()
{
    if (!m_rowLoaded)
        return;
    // A part typed but not yet taken (the focus never left the picker) counts as typed.
    for (MealTimeEdit *picker : {edtMSTime, edtMETIME, edtLSTIME, edtLETIME, edtDSTIME, edtDETIME})
        picker->interpretText();
    const MealWindows picked = pickedWindows();
    // A reversed or overlapping period would make the station serve the wrong meal or none.
    if (const QString problem = MealWindowsProblem(picked); !problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    // A copy is changed so that m_row still holds the row as read if the write fails.
    MealTimeRow row = m_row;
    row.windows = MealWindowsToStore(picked);
    try {
        if (!SaveMealTimeRow(m_dm.Database(), row)) {
            // Another console removed the row meanwhile; saying "saved" would be wrong.
            showMessage(QStringLiteral("저장할 급식 시간 자료가 없습니다. 창을 닫고 다시 열어 주세요."));
            return;
        }
    } catch (const std::exception &error) {
        reportError(error); // the dialog stays open with the times unsaved
        return;
    }
    // loadedRow changes only after a confirmed save, right before the dialog is accepted.
    m_row = row;
    accept();
}

void TFrmTimeSetup::btnCancelClick()
{
    reject();
}

void TFrmTimeSetup::reportError(const std::exception &error)
{
    const auto *dbError = dynamic_cast<const FbError *>(&error);
    // Exceptions other than FbError are always shown; an FbError is shown only when the data
    // module's handler returns true.
    if (dbError && !m_dm.pFibErrorHandlerFIBErrorEvent(*dbError))
        return; // a lost connection: the data module has told the user
    showMessage(QString::fromUtf8(error.what()));
}

void TFrmTimeSetup::showMessage(const QString &text)
{
    if (messageHook()) {
        messageHook()(text);
        return;
    }
    // A hook gets the raw text; only the box passes it through displayText.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), displayText(text),
                    QMessageBox::Ok, this);
    box.exec();
}
