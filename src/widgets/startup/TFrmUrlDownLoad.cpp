/*
 * Runs one download inside the dialog. btnDownloadClick chooses a plain verified fetch or an
 * upgrade through the information file; both use m_policy and feed progress into IdHTTPWork. While
 * the transfer runs, a Busy guard marks the dialog busy, both buttons are disabled and reject
 * refuses to close it. Success accepts the dialog. Failure resets the bar and shows the message
 * through showMessage, which one process-wide Hooks value can redirect.
 */
#include "TFrmUrlDownLoad.h"

#include "ProgramUpgrade.h"
#include "SignedDownload.h"

#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {

// There is one Hooks value for the whole process, built on first use, so setHooks changes the
// boxes of every dialog of this kind, existing or later.
TFrmUrlDownLoad::Hooks &hooks()
{
    static TFrmUrlDownLoad::Hooks hooks;
    return hooks;
}

const QString ErrorCaption = QStringLiteral("오류");

} // namespace

void TFrmUrlDownLoad::setHooks(Hooks newHooks)
{
    hooks() = std::move(newHooks);
}

// Delegates with an empty key, which leaves the key to setPublicKey or setPolicy.
TFrmUrlDownLoad::TFrmUrlDownLoad(QWidget *parent)
    : TFrmUrlDownLoad(QString(), parent)
{
}

TFrmUrlDownLoad::TFrmUrlDownLoad(const QString &publicKey, QWidget *parent)
    : LongRunDialog(parent)
{
    m_policy.publicKey = publicKey;
    setObjectName(QStringLiteral("FrmUrlDownLoad"));
    setWindowTitle(QStringLiteral("파일 내려 받기"));
    // A fixed dialog frame: no resizing, no minimise or maximise, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(399, 299);

    dspExplain = new QLabel(this);
    dspExplain->setObjectName(QStringLiteral("dspExplain"));
    dspExplain->setWordWrap(true);
    dspExplain->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *pane = new QLabel(QStringLiteral("진행"), this);
    pane->setObjectName(QStringLiteral("StatusPane"));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // The pane is as wide as its caption plus 16 pixels, so the sunken frame does not crowd the
    // text.
    pane->setMinimumWidth(pane->sizeHint().width() + 16);
    Progressbar = new QProgressBar(this);
    Progressbar->setObjectName(QStringLiteral("Progressbar"));
    Progressbar->setRange(0, 100);
    Progressbar->setValue(0);
    Progressbar->setTextVisible(false);

    btnDownload = new QPushButton(QStringLiteral("내려받기"), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnDownload->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("닫기"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto *progress = new QHBoxLayout;
    progress->addWidget(pane);
    progress->addWidget(Progressbar, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dspExplain, 1);
    layout->addLayout(progress);
    layout->addLayout(buttons);

    connect(btnDownload, &QPushButton::clicked, this, &TFrmUrlDownLoad::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &TFrmUrlDownLoad::btnCloseClick);

    // Centred on the desktop, whoever owns it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFrmUrlDownLoad::setPublicKey(const QString &publicKey)
{
    m_policy.publicKey = publicKey;
}

QString TFrmUrlDownLoad::publicKey() const
{
    return m_policy.publicKey;
}

void TFrmUrlDownLoad::setPolicy(const DownloadPolicy &policy)
{
    m_policy = policy;
}

void TFrmUrlDownLoad::btnDownloadClick()
{
    // A click while a transfer is already running does nothing.
    if (isBusy())
        return;
    // The path is resolved against the working folder when the button is clicked, not when the
    // dialog was built.
    const QString target = QDir::current().absoluteFilePath(TargetFileName);
    const FetchProgress progress = [this](qint64 received, qint64 total) { IdHTTPWork(received, total); };
    bool ok = false;
    QString message;
    {
        // The braces bound the guard: the buttons are enabled again and the guard is gone before
        // accept or the warning.
        Busy busy(*this);
        btnDownload->setEnabled(false);
        btnClose->setEnabled(false);
        Progressbar->setRange(0, 100);
        Progressbar->setValue(0);
        const QUrl address(wwwURL);
        if (informationURL.isEmpty()) {
            FileDownload download;
            download.url = address;
            download.path = target;
            download.kind = DownloadedFileKind::Program;
            download.progress = progress;
            const SignedDownloadResult result = DownloadVerifiedFile(download, m_policy);
            ok = result.ok();
            message = result.message;
        } else {
            // The program's published name is the last path segment of wwwURL.
            const UpgradeSource source{QUrl(informationURL), address, address.fileName()};
            // minimumNumber - 1 is passed as the number to exceed, so with minimumNumber 5 an
            // offer numbered 5 is taken and 4 is not.
            const UpgradeInstall result = DownloadOfferedProgram(source, minimumNumber - 1, target, m_policy, progress);
            ok = result.ok;
            message = result.message;
        }
        btnDownload->setEnabled(true);
        btnClose->setEnabled(true);
    }
    if (ok) {
        accept();
        return;
    }
    // The bar drops back to zero, so the next try starts from an empty bar.
    Progressbar->setValue(0);
    // A transfer failure carries the usual text; any other refusal says what it was. No text: the
    // program is ending.
    if (!message.isEmpty())
        showMessage(QMessageBox::Warning, ErrorCaption, message);
}

void TFrmUrlDownLoad::btnCloseClick()
{
    reject();
}

// Escape and the title bar's close button wait while a transfer runs.
void TFrmUrlDownLoad::reject()
{
    if (!isBusy())
        LongRunDialog::reject();
}

// The bar's total is the announced size (scaled to fit the bar's range); until the server
// announces one, only the position moves.
void TFrmUrlDownLoad::IdHTTPWork(qint64 received, qint64 total)
{
    // int's maximum is the widest range a QProgressBar can hold.
    constexpr qint64 limit = std::numeric_limits<int>::max();
    if (total > 0) {
        // Totals beyond int are divided down to fit: a total of 5,000,000,000 gives divisor
        // 5,000,000,000 / 2,147,483,647 + 1 = 3 and a range of 1,666,666,666.
        const qint64 divisor = total > limit ? total / limit + 1 : 1;
        Progressbar->setRange(0, int(total / divisor));
        // received is clamped to 0..total before scaling, so more bytes than announced show a full
        // bar instead of passing the range.
        Progressbar->setValue(int(qBound<qint64>(0, received, total) / divisor));
    } else {
        // With no total the maximum only grows, which keeps the value inside the range; counts
        // past int's maximum stop there.
        const qint64 shown = qMin(received, limit);
        if (shown > Progressbar->maximum())
            Progressbar->setMaximum(int(shown));
        Progressbar->setValue(int(shown));
    }
}

void TFrmUrlDownLoad::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // A set hook gets the box instead, so no modal exec runs.
    if (hooks().message) {
        hooks().message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}
