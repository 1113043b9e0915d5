#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDm;

// The admin console's operator login: a borderless dialog that stays until an operator logs in
// (accepted, the data module's LogInInfo filled) or "종료" is pressed (rejected, the program must
// end). On a database without operators it first creates the master account.
class TFrmLogIn : public QDialog
{
    Q_OBJECT

public:
    using MessageHook = std::function<void(const QString &text)>;

    TFrmLogIn(TDm &dm, QWidget *parent = nullptr);

    // Where the errors of filling the list go, for every login dialog; empty: a message box.
    static void setMessageHook(MessageHook hook);
    // The update check each showing of a login dialog starts, given the window that owns it;
    // empty: SetupAutoUpgrader for the running program. Tests switch it off with a no-op.
    using AutoUpgradeHook = std::function<void(QWidget *owner)>;
    static void setAutoUpgradeHook(AutoUpgradeHook hook);

    // True once the dialog was closed other than by a login: the caller ends the program.
    bool quitRequested() const { return m_quitRequested; }

    void FormCreate();
    void btnOkClick();
    void btnCancelClick();

    QComboBox *edtUser = nullptr;
    QLineEdit *edtPasswd = nullptr;
    QLabel *dspLogin = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildControls();
    void showMessage(const QString &text);
    // A lost connection is handled (and the program ended) by the data module; true then.
    bool connectionLost(const std::exception &error);

    TDm &m_dm;
    bool m_quitRequested = false;
};
