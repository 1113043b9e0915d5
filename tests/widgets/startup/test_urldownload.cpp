// The download dialog against a local HTTP server on 127.0.0.1: a file is written only whole and
// with a signature that verifies; every failure leaves the dialog open, usable and the target as
// it was.
#include "ProgramUpgrade.h"
#include "SignedDownload.h"
#include "TFrmUrlDownLoad.h"
#include "TestHttpServer.h"
#include "TestUpdates.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Paths the test server answers, relative to its base URL; the dialog fetches the information file
// first, and the signature of each file is served at the same path with ".sig" appended.
const QString FilePath = QStringLiteral("/upfile/ZelvoUtil");
const QString InformationPath = QStringLiteral("/update/zelvoutil.inf");
// Release number the dialog is told to require through minimumNumber; the "older" row serves one
// below it.
constexpr int UtilityNumber = 2;
const QString Target = QStringLiteral("ZelvoUtil");
// Only the start of the unverified-signature message is fixed, so rows using it compare by prefix
// and also require further text after it.
const QString NotVerifiedStart = QStringLiteral("내려받은 파일의 서명을 확인할 수 없어 사용하지 않았습니다.");

// One warning the dialog reported through the hook installed in initTestCase.
struct Message
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

// Random content makes it unlikely that an old or partial file could equal the served body by
// chance.
QByteArray randomBytes(int size)
{
    // Qt::Uninitialized skips filling because the loop overwrites every byte; bounded(256) yields
    // 0 to 255.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

class TestUrlDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void looks();
    void verifiedDownload_data();
    void verifiedDownload();
    void failures_data();
    void failures();

private:
    // A dialog pointed at the current server and trusting m_key, so releases from serveSigned
    // verify.
    std::unique_ptr<TFrmUrlDownLoad> dialog();
    QString targetPath() const { return m_dir->filePath(Target); }
    QByteArray sign(const QByteArray &body);
    // The utility's release of UtilityNumber with these bytes.
    void serveSigned(const QByteArray &body);
    // Hidden entries are included so that a leftover temporary or partial file would also show up.
    QStringList folderEntries() const;

    // m_key signs everything served and is the key the dialogs trust; m_otherKey only signs the
    // "other key" row.
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;
    QString m_previousFolder;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    // Filled by the hook for the whole run and cleared before each test, so its size counts the
    // warnings of one row.
    QList<Message> m_messages;
};

void TestUrlDownload::initTestCase()
{
    QString error;
    // Key pairs are made once for the run, not per row.
    QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
    QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
    m_previousFolder = QDir::currentPath();
    // Every warning the dialog raises lands in m_messages, so the tests can check icon, caption
    // and text.
    TFrmUrlDownLoad::setHooks({[this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
        m_messages.append({icon, caption, text});
    }});
}

void TestUrlDownload::init()
{
    // A fresh folder per row keeps targets and leftovers of one row out of the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The target name is relative: it lands in the working folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // A fresh server per row discards routes and request logs changed by the previous row.
    m_server = std::make_unique<TestHttpServer>();
    m_messages.clear();
}

void TestUrlDownload::cleanup()
{
    // The working folder is restored before the temporary folder is deleted, so it is never left
    // pointing at a removed path.
    QDir::setCurrent(m_previousFolder);
    m_server.reset();
    m_dir.reset();
}

std::unique_ptr<TFrmUrlDownLoad> TestUrlDownload::dialog()
{
    // Built with m_key's public key; setPublicKey later replaces it in the "no key" row.
    auto window = std::make_unique<TFrmUrlDownLoad>(m_key.publicKeyText());
    window->wwwURL = m_server->baseUrl() + FilePath;
    window->informationURL = m_server->baseUrl() + InformationPath;
    window->minimumNumber = UtilityNumber;
    window->TargetFileName = Target;
    window->dspExplain->setText(QStringLiteral("Zelvo 유틸리티를 다운로드 합니다."));
    return window;
}

QByteArray TestUrlDownload::sign(const QByteArray &body)
{
    return signFor(UpdateNames::Utility, body, m_key);
}

void TestUrlDownload::serveSigned(const QByteArray &body)
{
    serveRelease(*m_server, UpdateNames::Utility, UtilityNumber, body, m_key);
}

QStringList TestUrlDownload::folderEntries() const
{
    return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestUrlDownload::looks()
{
    TFrmUrlDownLoad window;
    QCOMPARE(window.windowTitle(), QStringLiteral("파일 내려 받기"));
    // Fixed size: minimum and maximum are checked equal below.
    QCOMPARE(window.size(), QSize(399, 299));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.dspExplain->wordWrap());
    QCOMPARE(window.btnDownload->text(), QStringLiteral("내려받기"));
    QCOMPARE(window.btnClose->text(), QStringLiteral("닫기"));
    // Found by object name, so renaming a widget breaks callers that look it up this way.
    for (const char *name : {"dspExplain", "btnDownload", "btnClose", "Progressbar"})
        QVERIFY2(window.findChild<QWidget *>(QLatin1String(name)), name);
    const auto labels = window.findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) { return label->text() == QStringLiteral("진행"); }));

    // Closing is a cancel.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.btnClose, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

void TestUrlDownload::verifiedDownload_data()
{
    QTest::addColumn<bool>("existing");

    QTest::newRow("new file") << false;
    QTest::newRow("replaces an existing file") << true;
}

// Shown modally as the programs show it: the file arrives, verifies, is written, and the dialog
// closes with OK.
void TestUrlDownload::verifiedDownload()
{
    QFETCH(bool, existing);

    if (existing) {
        QFile old(targetPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old utility");
    }
    // 300 KiB so the bar's value changes during the transfer; the checks on enabledDuringTransfer
    // need at least one change.
    const QByteArray body = randomBytes(300 * 1024);
    serveSigned(body);

    auto window = dialog();
    QList<bool> enabledDuringTransfer;
    // Records, at each bar step, whether either button could be pressed.
    connect(window->Progressbar, &QProgressBar::valueChanged, window.get(), [&] {
        enabledDuringTransfer << (window->btnDownload->isEnabled() || window->btnClose->isEnabled());
    });
    // Runs once exec's event loop has started; the checks after the click assume the attempt has
    // finished when it returns, and done(-1) ends exec on failure instead of hanging.
    QTimer::singleShot(0, window.get(), [&] {
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->btnDownload, Qt::LeftButton);
        if (window->isVisible())
            window->done(-1); // failed: the checks below say why
    });
    QCOMPARE(window->exec(), int(QDialog::Accepted));

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    QFile written(targetPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == body);
    // A new program file can be started; a replaced one keeps the permissions it had.
    if (!existing)
        QVERIFY(written.permissions() & QFileDevice::ExeOwner);
    // Only the target remains, so no temporary or partial file is left beside it.
    QCOMPARE(folderEntries(), QStringList{Target});
    // The bar followed the announced size, with both buttons off meanwhile.
    QCOMPARE(window->Progressbar->maximum(), body.size());
    QCOMPARE(window->Progressbar->value(), body.size());
    QVERIFY(!enabledDuringTransfer.isEmpty());
    QVERIFY(!enabledDuringTransfer.contains(true));
    // Order matters: information file, its signature, then the file and its signature.
    QCOMPARE(m_server->requests(), (QStringList{InformationPath, InformationPath + QStringLiteral(".sig"), FilePath,
                                                FilePath + QStringLiteral(".sig")}));
}

void TestUrlDownload::failures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("existing");
    // Rows starting with "start:" compare only a prefix of the warning; the others compare the
    // whole text.
    QTest::addColumn<QString>("message"); // the whole text, or how it starts with "start:"

    const QString failed = DownloadFailedText;
    const QString notVerified = QStringLiteral("start:") + NotVerifiedStart;
    QTest::newRow("not on the server") << "404" << false << failed;
    QTest::newRow("not on the server, old file there") << "404" << true << failed;
    QTest::newRow("server error") << "500" << false << failed;
    QTest::newRow("body cut short, old file there") << "truncated" << true << failed;
    QTest::newRow("bad signature, old file there") << "bad signature" << true << notVerified;
    QTest::newRow("signature of another key") << "other key" << true << notVerified;
    QTest::newRow("no signature on the server") << "no signature" << false << notVerified;
    QTest::newRow("no public key set") << "no key" << true << notVerified;
    // The information file announces UtilityNumber - 1, below minimumNumber.
    QTest::newRow("an older utility") << "older" << true
                                      << OlderVersionText(UpdateNames::Utility, UtilityNumber - 1, UtilityNumber - 1);
    // The limit is 256 MiB, 268435456 bytes; the "too large" row announces one byte more.
    QTest::newRow("larger than allowed") << "too large" << false << TooLargeText(qint64(256) * 1024 * 1024);
    // Filesystem errors are checked only for starting with a quote and being longer than it.
    QTest::newRow("target folder missing") << "unwritable" << false << QStringLiteral("start:'");
    QTest::newRow("a link where the utility goes") << "link" << false << QStringLiteral("start:'");
}

// One warning box "오류" per attempt; the dialog stays open with both buttons usable and the
// target as it was; another press of 내려받기 then succeeds once the server has the file.
void TestUrlDownload::failures()
{
    QFETCH(QString, situation);
    QFETCH(bool, existing);
    QFETCH(QString, message);

    const QByteArray old = "the old utility\n";
    if (existing) {
        QFile file(targetPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const QByteArray body = randomBytes(64 * 1024);
    auto window = dialog();
    // In the 404 rows nothing is served at all.
    if (situation != QLatin1String("404"))
        serveSigned(body);
    if (situation == QLatin1String("500")) {
        // Only the information file fails; the release stays served.
        m_server->setRoute(InformationPath, {500, "oops", -1});
    } else if (situation == QLatin1String("truncated")) {
        // The third field is set to half the body's size, so the transfer ends short.
        m_server->setRoute(FilePath, {200, body, body.size() / 2});
    } else if (situation == QLatin1String("bad signature")) {
        QByteArray signature = sign(body);
        // Flipping the low bit of byte 10 keeps the length but breaks the signature.
        signature[10] = char(signature[10] ^ 0x01);
        m_server->setFile(FilePath + QStringLiteral(".sig"), signature);
    } else if (situation == QLatin1String("other key")) {
        m_server->setFile(FilePath + QStringLiteral(".sig"), signFor(UpdateNames::Utility, body, m_otherKey));
    } else if (situation == QLatin1String("no signature")) {
        m_server->removeRoute(FilePath + QStringLiteral(".sig"));
    } else if (situation == QLatin1String("older")) {
        // A properly signed release, but for a number below the required one.
        serveRelease(*m_server, UpdateNames::Utility, UtilityNumber - 1, body, m_key);
    } else if (situation == QLatin1String("too large")) {
        ::serveSigned(*m_server, InformationPath,
                      "[UPGRADE]\nNUMBER=9\nFILE=ZelvoUtil\nSIZE=268435457\nSHA256=" + QByteArray(64, 'a') + "\n", m_key);
    } else if (situation == QLatin1String("link")) {
        // A link at the target's name pointing to an entry that does not exist.
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), targetPath()));
    } else if (situation == QLatin1String("no key")) {
        window->setPublicKey(QString());
    } else if (situation == QLatin1String("unwritable")) {
        // Relative to the working folder; the subfolder "missing" is never created.
        window->TargetFileName = QStringLiteral("missing/") + Target;
    }
    // Snapshot taken after setup, so a link or old file made above counts as part of what must be
    // unchanged.
    const QStringList before = folderEntries();

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->btnDownload, Qt::LeftButton);

    // Exactly one warning per attempt, never a second one for the same failure.
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().icon, QMessageBox::Warning);
    QCOMPARE(m_messages.first().caption, QStringLiteral("오류"));
    if (message.startsWith(QLatin1String("start:"))) {
        QVERIFY2(m_messages.first().text.startsWith(message.mid(6)), qPrintable(m_messages.first().text));
        // The unverified and filesystem messages must differ from the generic failure text.
        QVERIFY(m_messages.first().text != DownloadFailedText);
        QVERIFY(m_messages.first().text.size() > message.mid(6).size());
    } else {
        QCOMPARE(m_messages.first().text, message);
    }
    QVERIFY(window->isVisible());
    // 0 means done was never called: the dialog neither accepted nor rejected.
    QCOMPARE(window->result(), 0);
    QVERIFY(window->btnDownload->isEnabled());
    QVERIFY(window->btnClose->isEnabled());
    // The bar goes back to 0 after a failure.
    QCOMPARE(window->Progressbar->value(), 0);
    QCOMPARE(folderEntries(), before);
    if (existing) {
        QFile file(targetPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    // With no key the dialog gives up before sending any request.
    if (situation == QLatin1String("no key"))
        QVERIFY(m_server->requests().isEmpty());

    // The user fixes nothing but the server (or the caller its settings) and presses again.
    if (situation == QLatin1String("link"))
        QVERIFY(QFile::remove(targetPath()));
    // Serving a proper release again overrides whatever route the row changed.
    serveSigned(body);
    window->setPublicKey(m_key.publicKeyText());
    window->TargetFileName = Target;
    QTest::mouseClick(window->btnDownload, Qt::LeftButton);
    // Still one warning: the second attempt raised none.
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(window->result(), int(QDialog::Accepted));
    QVERIFY(!window->isVisible());
    QFile file(targetPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == body);
}

// Supplies main, which creates the QApplication the widgets need.
QTEST_MAIN(TestUrlDownload)
#include "test_urldownload.moc"
