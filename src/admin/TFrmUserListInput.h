#pragma once

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// The entry dialog of one operator: name, password twice and grade. The password boxes start empty
// and are never filled from the stored value. "적용" closes with Accepted only when both password
// boxes hold the same text.
class TFrmUserListInput : public QDialog
{
    Q_OBJECT

public:
    using MessageHook = std::function<void(QMessageBox::Icon icon, const QString &caption, const QString &text)>;

    explicit TFrmUserListInput(QWidget *parent = nullptr);

    // Where the dialog's warnings go, for every entry dialog; empty: a message box.
    static void setMessageHook(MessageHook hook);

    // Loads the row to edit (or the new row): its name and grade.
    void setRecord(const QString &name, int grade);
    QString name() const;
    // The grade chosen, or `unchanged` when the box shows none (a stored grade other than 1 and 2).
    int grade(int unchanged) const;
    QString password() const;

    void FormShow();
    // Whether the dialog may close with `result`: an OK with differing passwords is refused.
    bool FormCloseQuery(int result);

    QLineEdit *DBEdit = nullptr;
    QLineEdit *edtPwd = nullptr;
    QLineEdit *edtPwd2 = nullptr;
    QComboBox *DBComboBox = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    QString m_rowName; // the name the row had when loaded
};
