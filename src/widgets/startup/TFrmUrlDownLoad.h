#pragma once

#include "DownloadPolicy.h"
#include "LongRunDialog.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Fetches one program file (the utility) from the update server into a local file. With
// informationURL set, the program's information file is fetched first and the program is taken
// only when its number is at least minimumNumber and the bytes match its size and SHA-256. The file
// is written only once it arrived whole and its signature verified against the site's public key
// for its published name; then the dialog closes with OK. On failure it says why and stays open for
// another try. The caller sets wwwURL, TargetFileName (and informationURL, minimumNumber) and the
// text of dspExplain, shows it modally, frees it.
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

    void setPublicKey(const QString &publicKey);
    QString publicKey() const;
    // Key, size cap and time limits (DownloadPolicy::forSite); the key replaces setPublicKey's.
    void setPolicy(const DownloadPolicy &policy);

    void btnDownloadClick();
    void btnCloseClick();

    QString wwwURL;         // address to download
    QString TargetFileName; // file to write; a relative name is relative to the working folder
    QString informationURL; // the program's information file; empty: the file alone
    int minimumNumber = 0;  // the lowest upgrade number taken through informationURL

    QLabel *dspExplain = nullptr;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnClose = nullptr;
    QProgressBar *Progressbar = nullptr;

public slots:
    void reject() override;

private:
    void IdHTTPWork(qint64 received, qint64 total);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);

    DownloadPolicy m_policy;
};
