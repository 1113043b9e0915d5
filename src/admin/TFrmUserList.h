#pragma once

#include "OperatorAccounts.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>

#include <functional>
#include <optional>

class DataGrid;
class QToolButton;
class TDm;
class TFrmUserListInput;

// The operator accounts: a list (성명, 등급) in name order and the buttons that add, change and delete
// them, within the rights of the logged-in operator. Every change is written and committed at once.
class TFrmUserList : public QDialog
{
    Q_OBJECT

public:
    using MessageHook = std::function<void(QMessageBox::Icon icon, const QString &caption, const QString &text)>;
    using QuestionHook = std::function<bool(const QString &caption, const QString &text)>; // true: Yes
    // Runs the entry dialog in place of exec() and returns its result.
    using EntryHook = std::function<int(TFrmUserListInput &dialog)>;

    explicit TFrmUserList(TDm &dm, QWidget *parent = nullptr);
    ~TFrmUserList() override;

    // For every list window; empty: message boxes and a modal entry dialog. Tests capture them.
    static void setMessageHook(MessageHook hook);
    static void setQuestionHook(QuestionHook hook);
    static void setEntryHook(EntryHook hook);

    // Rights by the logged-in operator's grade (and name): grade 1 manages every account, grade 2
    // only their own row without its grade.
    static bool mayAdd(int grade);
    static bool mayDelete(int grade);
    static bool mayEdit(int grade, const QString &ownName, const QString &rowName);
    static bool mayChangeGrade(int grade);

    void FormCreate();
    void FormDestroy();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnRefreshClick();
    void btnCloseClick();

    // The rows as shown, and the selected one.
    QList<OperatorAccounts::OperatorRow> shownRows() const;
    std::optional<OperatorAccounts::OperatorRow> currentOperator() const;
    void selectOperator(int id);

    QToolButton *btnAdd = nullptr;
    QToolButton *btnEdit = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnClose = nullptr;
    DataGrid *DBGrid = nullptr;

private:
    void buildControls();
    // Re-reads the list and selects `id` when it is still there, otherwise the first row.
    void load(std::optional<int> id);
    int runEntry(TFrmUserListInput &dialog);
    void noPermission();
    void nameTaken();
    void reportError(const std::exception &error);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
    bool ask(const QString &caption, const QString &text);

    TDm &m_dm;
};
