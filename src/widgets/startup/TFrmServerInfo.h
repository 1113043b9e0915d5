#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Where the database server is: computer name, address, user, password and port, saved into
// section DBMS of the settings file. Saving this computer as the server also starts the utility
// so that it registers the database alias with the local server, unless this computer's alias
// file ([SITE] FBCONFDIR) already names the alias.
class TFrmServerInfo : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmServerInfo(const QString &confFileName, QWidget *parent = nullptr);

    // This computer's one address, for tests; unset, every address of this computer's interfaces counts.
    void setLocalAddressProvider(std::function<QString()> provider);
    // Starts the utility with ":zelvobrivo" (ZelvoUtil beside the program unless replaced).
    void setUtilityStarter(std::function<void()> starter);
    // Shows the dialog's plain messages (a message box unless replaced, e.g. by tests).
    void setMessageHandler(std::function<void(const QString &)> handler);

    QLineEdit *edtComname = nullptr;
    QPushButton *btnFind = nullptr;
    QLineEdit *edtIp = nullptr;
    QPushButton *btnFindComputerName = nullptr;
    QCheckBox *checkServer = nullptr;
    QLineEdit *edtID = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtPortNo = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

private slots:
    void btnSaveClick();
    void btnFindClick();
    void btnFindComputerNameClick();

private:
    void FormCreate();
    bool aliasRegistered() const;
    void StartUtilityForAlias();
    void inform(const QString &text);

    QString m_confFileName;
    std::function<QString()> m_localAddress;
    std::function<void()> m_startUtility;
    std::function<void(const QString &)> m_message;
};
