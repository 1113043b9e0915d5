#pragma once

#include "Roster.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StudentEditLock;
class TDm;

// The student record editor: adds a student to the roster or changes one. The caller prepares
// the row (appendStudent for an add, editStudent for an edit) and shows the dialog modally; after
// an accepted close, student() is the row as stored.
class TFrmCustInfo : public QDialog
{
    Q_OBJECT

public:
    using MessageHook = std::function<void(QMessageBox::Icon icon, const QString &caption, const QString &text)>;
    using QuestionHook = std::function<bool(const QString &caption, const QString &text)>; // true: Yes

    // `current` is the roster's current row (a default Student when there is none); its numbers
    // are the recorded values the two check buttons compare against.
    TFrmCustInfo(TDm &dm, const Student &current, QWidget *parent = nullptr);
    ~TFrmCustInfo() override;

    // Where the dialog's message boxes go, for every editor; empty: a message box.
    static void setMessageHook(MessageHook hook);
    // Where the dialog's Yes/No questions go, for every editor; empty: a question box.
    static void setQuestionHook(QuestionHook hook);

    // Add: the boxes take the new row, the save button is disabled until the checks pass.
    void appendStudent(const Student &blank);
    // Edit: the boxes take `current`; the save writes inside the lock's transaction.
    void editStudent(std::unique_ptr<StudentEditLock> lock);

    bool isSaved() const { return m_saved; }
    const Student &student() const { return m_student; }
    const QString &orgStdNo() const { return m_orgStdNo; }
    const QString &orgCardNo() const { return m_orgCardNo; }

    void DBEdit1Change();
    void DBEdit2Change();
    void btnStdCheckClick();
    void btnCardNoCheckClick();
    void btnSaveClick();
    void btnCancelClick();

    QLineEdit *DBEdit1 = nullptr, *DBEdit2 = nullptr, *DBEdit3 = nullptr, *DBEdit7 = nullptr, *DBEdit8 = nullptr,
              *DBEdit9 = nullptr, *DBEdit10 = nullptr, *DBEdit11 = nullptr, *DBEdit12 = nullptr, *DBEdit13 = nullptr;
    QCheckBox *DBCheckBox1 = nullptr, *DBCheckBox2 = nullptr, *DBCheckBox3 = nullptr, *DBCheckBox4 = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;
    QPushButton *btnStdCheck = nullptr, *btnCardNoCheck = nullptr, *btnSave = nullptr, *btnCancel = nullptr;

public slots:
    void done(int result) override;

private:
    enum class State { Browse, Insert, Edit };

    void buildControls();
    void loadBoxes(const Student &student);
    Student fromBoxes() const;
    void checkFinished(QPushButton *pressed);
    bool takeWeekdayLists();
    bool write(Student &student);
    void FormCloseQuery();
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
    bool ask(const QString &caption, const QString &text);

    TDm &m_dm;
    Student m_student; // the row being edited; the stored row after a save
    QString m_orgStdNo;
    QString m_orgCardNo;
    State m_state = State::Browse;
    bool m_saved = false;
    bool m_touched[4] = {false, false, false, false}; // per tick box: changed since loaded
    std::unique_ptr<StudentEditLock> m_lock;
};
