#pragma once

#include "LongRunDialog.h"

#include <QDateTime>
#include <QMessageBox>

#include <functional>
#include <memory>

class DatabaseBackup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDm;

// The window in which an operator has the database server back the database up into a folder on
// the server computer. The server's progress lines fill the memo; the new file is then restored
// once into a temporary database and checked, and only a backup that passed is reported complete,
// after a line naming the file (and its size, when it is on this computer).
// One run per window: after the service has attached, "백업" stays disabled.
class TFrmBackup : public LongRunDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The folder chooser, given the current folder; empty text: cancelled.
        std::function<QString(const QString &)> chooseFolder;
        // Message boxes (icon, caption, text); empty: QMessageBox.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
        // The moment a run starts; empty: now.
        std::function<QDateTime()> clock;
    };
    // For every window of this kind; tests answer the chooser, capture the boxes, fix the clock.
    static void setHooks(Hooks hooks);

    explicit TFrmBackup(TDm &dm, QWidget *parent = nullptr);
    ~TFrmBackup() override;

    void FormActivate();
    void btnFolder1Click();
    void btnBackupClick();
    void RunBackup();
    void BackupServiceAttach();
    void BackupServiceTextNotify(const QString &line);

    QLineEdit *edtPath = nullptr;
    QPushButton *btnFolder1 = nullptr;
    QPushButton *btnBackup = nullptr;
    QPlainTextEdit *Log = nullptr;

protected:
    bool event(QEvent *event) override;

private:
    void showFolder(const QString &folder);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    TDm &m_dm;
    std::unique_ptr<DatabaseBackup> m_backup; // attached until the window is freed
    bool m_folderRead = false;
};
