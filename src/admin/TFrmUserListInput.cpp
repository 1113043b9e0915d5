/*
 * Builds the operator entry dialog in code and guards how it closes. buildControls creates the
 * name box, two masked password boxes and a grade combo holding 1 and 2, lays them out, and
 * filters keys on the four inputs so Enter and the arrows move focus. A caller loads a row with
 * setRecord, shows the dialog, then reads name(), password() and grade(). Each show runs FormShow,
 * and each close goes through done, which asks FormCloseQuery and refuses an accept whose two
 * passwords differ.
 */
#include "TFrmUserListInput.h"

#include "OperatorAccounts.h"
#include "WidgetUserInterface.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One hook is shared by every instance and created on first use. While it is empty, showMessage
// falls back to a modal message box.
TFrmUserListInput::MessageHook &messageHook()
{
    static TFrmUserListInput::MessageHook hook;
    return hook;
}

const QString Mismatch = QStringLiteral("암호를 다시 확인 하세요.\r\n입력한 암호가 서로 다릅니다.\r\n");

} // namespace

TFrmUserListInput::TFrmUserListInput(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUserListInput"));
    setWindowTitle(QStringLiteral("관리자 [등록 / 수정]"));
    buildControls();
}

void TFrmUserListInput::setMessageHook(MessageHook hook)
{
    // Dialogs already open see the new hook as well, because showMessage reads this one object at
    // each warning.
    messageHook() = std::move(hook);
}

void TFrmUserListInput::buildControls()
{
    DBEdit = new QLineEdit(this);
    DBEdit->setObjectName(QStringLiteral("DBEdit"));
    DBEdit->setMaxLength(20); // USERNAME's width

    const auto passwordBox = [this](const char *name) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QLatin1String(name));
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
        return box;
    };
    edtPwd = passwordBox("edtPwd");
    edtPwd2 = passwordBox("edtPwd2");

    DBComboBox = new QComboBox(this);
    DBComboBox->setObjectName(QStringLiteral("DBComboBox"));
    // The item texts are the grade values: grade() turns the current text back into an int.
    DBComboBox->addItems({QStringLiteral("1"), QStringLiteral("2")});

    btnOk = new QPushButton(QStringLiteral("적용"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("취소"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter belongs to the boxes (it moves on); it never presses a button by default.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("성명"), DBEdit);
    form->addRow(QStringLiteral("암호"), edtPwd);
    form->addRow(QStringLiteral("암호 확인"), edtPwd2);
    form->addRow(QStringLiteral("사용권한"), DBComboBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    setTabOrder(DBEdit, edtPwd);
    setTabOrder(edtPwd, edtPwd2);
    setTabOrder(edtPwd2, DBComboBox);
    setTabOrder(DBComboBox, btnOk);
    setTabOrder(btnOk, btnCancel);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Key presses are filtered on the three boxes and the combo only; the buttons keep Qt's own
    // key handling.
    for (QWidget *box : {static_cast<QWidget *>(DBEdit), static_cast<QWidget *>(edtPwd),
                         static_cast<QWidget *>(edtPwd2), static_cast<QWidget *>(DBComboBox)})
        box->installEventFilter(this);
}

void TFrmUserListInput::setRecord(const QString &name, int grade)
{
    // Kept apart from DBEdit so FormShow compares the loaded name, not what the user has typed
    // since.
    m_rowName = name;
    DBEdit->setText(name);
    // findText returns -1 for a grade other than 1 or 2, which leaves the combo with no item;
    // grade() then returns the caller's value, e.g. a stored 3 gives index -1 and grade(3) returns
    // 3.
    DBComboBox->setCurrentIndex(DBComboBox->findText(QString::number(grade)));
    // Cleared on every load, so a stored password is never shown and an untouched pair compares
    // equal as two empty texts.
    edtPwd->clear();
    edtPwd2->clear();
}

QString TFrmUserListInput::name() const
{
    return DBEdit->text();
}

int TFrmUserListInput::grade(int unchanged) const
{
    return DBComboBox->currentIndex() < 0 ? unchanged : DBComboBox->currentText().toInt();
}

QString TFrmUserListInput::password() const
{
    return edtPwd->text();
}

void TFrmUserListInput::FormShow()
{
    // The master account keeps its name and grade; only its password can change.
    if (m_rowName == OperatorAccounts::MasterName) {
        DBEdit->setEnabled(false);
        DBComboBox->setEnabled(false);
    }
}

bool TFrmUserListInput::FormCloseQuery(int result)
{
    // Any result other than Accepted always passes. An accept passes only with identical texts,
    // two empty boxes included.
    if (result != QDialog::Accepted || edtPwd->text() == edtPwd2->text())
        return true;
    showMessage(QMessageBox::Warning, QStringLiteral("경고"), Mismatch);
    return false;
}

void TFrmUserListInput::done(int result)
{
    // Both the OK button's accept and the Cancel button's reject pass through here; a refusal
    // leaves the dialog open behind the warning.
    if (FormCloseQuery(result))
        QDialog::done(result);
}

void TFrmUserListInput::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base handler on each show, so the master check uses whichever row setRecord
    // loaded before showing.
    FormShow();
}

bool TFrmUserListInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter is consumed after moving focus forward, so it never reaches the dialog's
        // default-button handling.
        focusNextPrevChild(true);
        return true;
    }
    // The combo is left out so Up and Down still change its grade; in the line edits they step
    // focus back or forward.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && watched != DBComboBox) {
        focusNextPrevChild(key == Qt::Key_Down);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmUserListInput::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // A set hook receives every warning with its raw text, and no box is shown.
    if (messageHook()) {
        messageHook()(icon, caption, text);
        return;
    }
    // Only this message-box path passes the text through displayText.
    QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, this);
    box.exec();
}
