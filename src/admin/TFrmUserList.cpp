/*
 * Shows the operator accounts in a grid and lets the logged-in operator add, edit and delete them
 * within the rights checked by the static may functions. Each grid row holds the name, the grade
 * and a hidden id; shownRows turns the rows back into OperatorRow values, and currentOperator
 * reads the selected one. Each action writes through OperatorAccounts, then load re-reads the
 * whole list and reselects by id, so the grid shows the database as it stands after a change or an
 * error. Messages, questions and the entry dialog go through process-wide hooks when set.
 */
#include "TFrmUserList.h"

#include "DataGrid.h"
#include "FbError.h"
#include "TDm.h"
#include "TFrmUserListInput.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each hook is a function-local static shared by every list window, and its setter replaces it for
// all of them.
TFrmUserList::MessageHook &messageHook()
{
    static TFrmUserList::MessageHook hook;
    return hook;
}

TFrmUserList::QuestionHook &questionHook()
{
    static TFrmUserList::QuestionHook hook;
    return hook;
}

TFrmUserList::EntryHook &entryHook()
{
    static TFrmUserList::EntryHook hook;
    return hook;
}

const QString NameField = QStringLiteral("USERNAME");
const QString GradeField = QStringLiteral("USERGRADE");
constexpr int IdValue = 2; // USERIDNO rides along in each grid row, not shown

const QString ErrorCaption = QStringLiteral("에러 발생!");

} // namespace

TFrmUserList::TFrmUserList(TDm &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmUserList"));
    setWindowTitle(QStringLiteral("관리자  관리"));
    buildControls();
    FormCreate();
}

TFrmUserList::~TFrmUserList()
{
    FormDestroy();
}

void TFrmUserList::setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

void TFrmUserList::setQuestionHook(QuestionHook hook)
{
    questionHook() = std::move(hook);
}

void TFrmUserList::setEntryHook(EntryHook hook)
{
    entryHook() = std::move(hook);
}

bool TFrmUserList::mayAdd(int grade)
{
    return grade == 1;
}

bool TFrmUserList::mayDelete(int grade)
{
    return grade == 1;
}

// Any grade other than 1 gets the limited rights at most; the window is only opened for 1 and 2.
bool TFrmUserList::mayEdit(int grade, const QString &ownName, const QString &rowName)
{
    // A grade 2 operator named A may edit row A but not row B, while grade 1 may edit both.
    return grade == 1 || (grade == 2 && rowName == ownName);
}

bool TFrmUserList::mayChangeGrade(int grade)
{
    return grade == 1;
}

void TFrmUserList::buildControls()
{
    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setIconSize(QSize(24, 24));
    const auto button = [this, toolBar](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        auto *tool = new QToolButton(toolBar);
        tool->setObjectName(QLatin1String(name));
        tool->setText(text);
        tool->setIcon(style()->standardIcon(icon));
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tool->setMinimumWidth(56);
        toolBar->addWidget(tool);
        return tool;
    };
    btnAdd = button("btnAdd", QStringLiteral("추가"), QStyle::SP_FileDialogNewFolder);
    btnEdit = button("btnEdit", QStringLiteral("수정"), QStyle::SP_FileDialogDetailedView);
    btnDelete = button("btnDelete", QStringLiteral("삭제"), QStyle::SP_TrashIcon);
    toolBar->addSeparator();
    btnRefresh = button("btnRefresh", QStringLiteral("새로고침"), QStyle::SP_BrowserReload);
    btnClose = button("btnClose", QStringLiteral("닫기"), QStyle::SP_DialogCloseButton);

    DBGrid = new DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    // Only name and grade are columns; the id stays in the row data at position IdValue.
    DBGrid->setColumns({{NameField, QStringLiteral("성명"), {}, GridColumn::Text, 180},
                        {GradeField, QStringLiteral("등급"), {}, GridColumn::Integer, 70}});
    DBGrid->horizontalHeader()->setStretchLastSection(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(DBGrid);
    resize(360, 420);

    connect(btnAdd, &QToolButton::clicked, this, &TFrmUserList::btnAddClick);
    connect(btnEdit, &QToolButton::clicked, this, &TFrmUserList::btnEditClick);
    connect(btnDelete, &QToolButton::clicked, this, &TFrmUserList::btnDeleteClick);
    connect(btnRefresh, &QToolButton::clicked, this, &TFrmUserList::btnRefreshClick);
    connect(btnClose, &QToolButton::clicked, this, &TFrmUserList::btnCloseClick);
    // The grid only shows and selects; a double click does not edit.
}

void TFrmUserList::FormCreate()
{
    // With no id to keep, the first row is selected.
    load(std::nullopt);
}

void TFrmUserList::FormDestroy()
{
    DBGrid->recordModel()->clear();
}

void TFrmUserList::load(std::optional<int> id)
{
    QList<QVariantList> rows;
    try {
        for (const OperatorAccounts::OperatorRow &row : OperatorAccounts::list(m_dm.Database()))
            rows << QVariantList{row.name, row.grade, row.id};
    } catch (const std::exception &error) {
        // On a failed read the grid is emptied, so no stale rows can be acted on, and then the
        // error is reported.
        DBGrid->setRows({});
        reportError(error);
        return;
    }
    DBGrid->setRows(rows);
    if (rows.isEmpty())
        return;
    // An id that is no longer in the list selects nothing here, and the check below then falls
    // back to row 0.
    if (id)
        selectOperator(*id);
    if (!DBGrid->currentIndex().isValid())
        DBGrid->selectRow(0);
}

QList<OperatorAccounts::OperatorRow> TFrmUserList::shownRows() const
{
    const RecordTableModel *model = DBGrid->recordModel();
    QList<OperatorAccounts::OperatorRow> result;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QVariantList &row = model->row(i);
        // The grid row holds the name at 0, the grade at 1 and the id at 2, while OperatorRow
        // takes id, name and grade in that order.
        result << OperatorAccounts::OperatorRow{row.value(IdValue).toInt(), row.value(0).toString(),
                                                row.value(1).toInt()};
    }
    return result;
}

std::optional<OperatorAccounts::OperatorRow> TFrmUserList::currentOperator() const
{
    const QModelIndex index = DBGrid->currentIndex();
    if (!index.isValid())
        return std::nullopt;
    // The current index's row matches the list position because shownRows reads the model in row
    // order.
    return shownRows().value(index.row());
}

void TFrmUserList::selectOperator(int id)
{
    const QList<OperatorAccounts::OperatorRow> rows = shownRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) {
            DBGrid->selectRow(i);
            return;
        }
    }
}

void TFrmUserList::btnAddClick()
{
    if (!mayAdd(m_dm.LogInInfo().FLevel)) {
        noPermission();
        return;
    }
    TFrmUserListInput dialog(this);
    // A new account starts with an empty name and grade 2.
    dialog.setRecord(QString(), 2);
    // Cancelling, or leaving the password empty, adds nothing.
    if (runEntry(dialog) != QDialog::Accepted || dialog.password().isEmpty())
        return; // nothing was written, nothing to say

    try {
        const int id = OperatorAccounts::add(m_dm.Database(), dialog.name(), dialog.grade(2), dialog.password());
        load(id);
    } catch (const OperatorAccounts::NameTaken &) {
        // A taken name is only reported, and the list is not reloaded.
        nameTaken();
    } catch (const std::exception &error) {
        reportError(error);
        // After any other error the list is reloaded with the current selection kept, so the grid
        // shows what the database now holds.
        load(currentOperator() ? std::optional<int>(currentOperator()->id) : std::nullopt);
    }
}

void TFrmUserList::btnEditClick()
{
    const std::optional<OperatorAccounts::OperatorRow> row = currentOperator();
    if (!row)
        return;
    const TLogInInfo &login = m_dm.LogInInfo();
    if (!mayEdit(login.FLevel, login.FUserName, row->name)) {
        noPermission();
        return;
    }
    TFrmUserListInput dialog(this);
    dialog.setRecord(row->name, row->grade);
    if (!mayChangeGrade(login.FLevel))
        dialog.DBComboBox->setEnabled(false);
    if (runEntry(dialog) != QDialog::Accepted) {
        // Even a cancelled edit reloads, which picks up changes made elsewhere.
        load(row->id);
        return;
    }

    // The master's name and grade stay as they are, whatever the boxes say.
    const bool master = row->name == OperatorAccounts::MasterName;
    const QString name = master ? row->name : dialog.name();
    // A grade 2 operator editing their own row has the box disabled, so the stored grade is
    // written back unchanged.
    const int grade = master || !dialog.DBComboBox->isEnabled() ? row->grade : dialog.grade(row->grade);
    try {
        // A false return is reported as the account being gone; the list is reloaded afterwards
        // either way.
        if (!OperatorAccounts::update(m_dm.Database(), row->id, name, grade, dialog.password()))
            showMessage(QMessageBox::Critical, ErrorCaption, QStringLiteral("관리자 정보가 없습니다. 다른 곳에서 삭제되었습니다."));
    } catch (const OperatorAccounts::NameTaken &) {
        nameTaken();
    } catch (const std::exception &error) {
        reportError(error);
    }
    load(row->id);
}

void TFrmUserList::btnDeleteClick()
{
    const std::optional<OperatorAccounts::OperatorRow> row = currentOperator();
    if (!row)
        return;
    // The checks run in order: a selection, the right, the master account, then the user's
    // confirmation.
    if (!mayDelete(m_dm.LogInInfo().FLevel)) {
        noPermission();
        return;
    }
    if (row->name == OperatorAccounts::MasterName) {
        showMessage(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                    QStringLiteral("\"%1\" 계정은 삭제할 수 없습니다.").arg(OperatorAccounts::MasterName));
        return;
    }
    if (!ask(QStringLiteral("확인"), row->name + QStringLiteral("를 삭제합니다.\r\r정말로 삭제할까요?")))
        return;
    try {
        OperatorAccounts::remove(m_dm.Database(), row->id);
    } catch (const std::exception &error) {
        reportError(error);
    }
    // The deleted id is no longer found, so load selects the first row; after a failed delete the
    // same row is selected again.
    load(row->id);
}

void TFrmUserList::btnRefreshClick()
{
    const std::optional<OperatorAccounts::OperatorRow> row = currentOperator();
    // Keeps the selection across the reload when the row still exists.
    load(row ? std::optional<int>(row->id) : std::nullopt);
}

void TFrmUserList::btnCloseClick()
{
    close();
}

int TFrmUserList::runEntry(TFrmUserListInput &dialog)
{
    // The hook returns a dialog result in place of exec, so tests can fill the dialog and accept
    // or reject it.
    if (entryHook())
        return entryHook()(dialog);
    return dialog.exec();
}

void TFrmUserList::noPermission()
{
    showMessage(QMessageBox::Critical, QStringLiteral("알림"), QStringLiteral("권한이 없습니다."));
}

// Another operator has the name (or it is the master's): refused like a missing right.
void TFrmUserList::nameTaken()
{
    showMessage(QMessageBox::Critical, QStringLiteral("알림"), OperatorAccounts::NameTakenMessage);
}

void TFrmUserList::reportError(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const FbError *>(&error))
        if (!m_dm.pFibErrorHandlerFIBErrorEvent(*database))
            return; // a lost connection has its own box and ends the program
    showMessage(QMessageBox::Critical, ErrorCaption, QString::fromUtf8(error.what()));
}

void TFrmUserList::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    if (messageHook()) {
        messageHook()(icon, caption, text);
        return;
    }
    // A hook receives the raw text; only the box passes it through displayText.
    QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, this);
    box.exec();
}

bool TFrmUserList::ask(const QString &caption, const QString &text)
{
    if (questionHook())
        return questionHook()(caption, text);
    QMessageBox box(QMessageBox::Question, caption, displayText(text), QMessageBox::Yes | QMessageBox::No, this);
    // No is the default button, so pressing Enter does not confirm a deletion.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
