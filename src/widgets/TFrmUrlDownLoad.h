#pragma once

#include "LongRunDialog.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Fetches one program file (the utility) from the update server into a local file. The file is
// written only once it arrived whole and its signature verified against the site's public key;
// then the dialog closes with OK. On failure it says why and stays open for another try.
// The caller sets wwwURL, TargetFileName and the text of dspExplain, shows it modally, frees it.
class TFrmUrlDownLoad : public LongRunDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Message boxes (icon, caption, text), owned by the dialog; empty: QMessageBox.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
    };
    // For every dialog of this kind; tests capture the boxes.
    static void setHooks(Hooks hooks);

    explicit TFrmUrlDownLoad(QWidget *parent = nullptr);
    // publicKey: [SITE] UPDATEPUBKEY, which the downloaded file's signature must verify against.
    explicit TFrmUrlDownLoad(const QString &publicKey, QWidget *parent = nullptr);

    void setPublicKey(const QString &publicKey) { m_publicKey = publicKey; }
    QString publicKey() const { return m_publicKey; }

    void btnDownloadClick();
    void btnCloseClick();

    QString wwwURL;         // address to download
    QString TargetFileName; // file to write; a relative name is relative to the working folder

    QLabel *dspExplain = nullptr;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnClose = nullptr;
    QProgressBar *Progressbar = nullptr;

public slots:
    void reject() override;

private:
    void IdHTTPWork(qint64 received, qint64 total);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    QString m_publicKey;
};
