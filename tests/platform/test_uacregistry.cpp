// The account-control values in the file standing in for the registry: reads with their defaults,
// writes with their read-backs, and files that cannot be opened.
#include "UacRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestUacRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void reads_data();
    void reads();
    void setUacEnabled_data();
    void setUacEnabled();
    void setConsentPromptBehavior_data();
    void setConsentPromptBehavior();
    void writesKeepTheOtherLines();
    void fileThatCannotBeOpened_data();
    void fileThatCannotBeOpened();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("registry.ini")); }
    // A failed QVERIFY or QCOMPARE here returns only from this helper; the failure is still
    // recorded, but the calling test goes on to its next line.
    void write(const QString &file, const QByteArray &content);
    // Gives an empty array when the file cannot be opened, so a missing file and an empty one look
    // the same to the comparisons.
    QByteArray contentOf(const QString &file);

    // Held by pointer so init() can replace it; resetting destroys the previous QTemporaryDir,
    // which by default deletes its directory and contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function, so every row starts in an empty directory and no file written by
// one case is seen by the next.
void TestUacRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUacRegistry::write(const QString &file, const QByteArray &content)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(content), content.size());
}

QByteArray TestUacRegistry::contentOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void TestUacRegistry::reads_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<bool>("uacEnabled");
    QTest::addColumn<int>("consentPrompt");

    // With no file, the registry gives its defaults: enabled, and a consent prompt behaviour of 1.
    QTest::newRow("no file") << QByteArray() << true << 1;
    // CRLF line endings are read just like the LF endings of the other rows.
    QTest::newRow("both set") << QByteArray("[System]\r\nEnableLUA=0\r\nConsentPromptBehaviorAdmin=5\r\n") << false << 5;
    QTest::newRow("names in another case") << QByteArray("[SYSTEM]\nenablelua=1\nconsentpromptbehavioradmin=0\n") << true
                                           << 0;
    // Values under any section other than System are ignored, so the defaults hold.
    QTest::newRow("other section only") << QByteArray("[Other]\nEnableLUA=0\nConsentPromptBehaviorAdmin=0\n") << true << 1;
    QTest::newRow("section without values") << QByteArray("[System]\n") << true << 1;
    QTest::newRow("not numbers") << QByteArray("[System]\nEnableLUA=no\nConsentPromptBehaviorAdmin=abc\n") << true << 1;
    // EnableLUA=2 counts as enabled, while the consent value is returned as written, not clamped
    // to 0 or 1.
    QTest::newRow("any number but 0 is on") << QByteArray("[System]\nEnableLUA=2\nConsentPromptBehaviorAdmin=2\n") << true
                                            << 2;
    QTest::newRow("empty values") << QByteArray("[System]\nEnableLUA=\nConsentPromptBehaviorAdmin=\n") << true << 1;
}

void TestUacRegistry::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, uacEnabled);
    QFETCH(int, consentPrompt);

    // An empty content column leaves the path absent rather than writing an empty file.
    if (!content.isEmpty())
        write(path(), content);
    const UacRegistry registry(path());
    QCOMPARE(registry.IsUacEnabled(), uacEnabled);
    QCOMPARE(registry.GetConsentPromptBehavior(), consentPrompt);
}

void TestUacRegistry::setUacEnabled_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("fileAfterwards");

    QTest::newRow("off, no file: created") << QByteArray() << false << true;
    // On is what a missing value means: nothing to write.
    QTest::newRow("on, no file: nothing written") << QByteArray() << true << false;
    QTest::newRow("on from off") << QByteArray("[System]\nEnableLUA=0\n") << true << true;
    QTest::newRow("off from on") << QByteArray("[System]\nEnableLUA=1\n") << false << true;
    // Writing a value equal to the stored one still succeeds and leaves the file in place.
    QTest::newRow("off, already off") << QByteArray("[System]\nEnableLUA=0\n") << false << true;
    // The key is added to an existing System section that lacks it.
    QTest::newRow("off, value missing") << QByteArray("[System]\nConsentPromptBehaviorAdmin=2\n") << false << true;
}

void TestUacRegistry::setUacEnabled()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, value);
    QFETCH(bool, fileAfterwards);

    if (!content.isEmpty())
        write(path(), content);
    UacRegistry registry(path());
    // Each write is checked three ways: the same object reads the new value, a fresh UacRegistry
    // reads it from disk, and the file exists or not as the row expects.
    QVERIFY(registry.SetUacEnabled(value));
    QCOMPARE(registry.IsUacEnabled(), value);
    QCOMPARE(UacRegistry(path()).IsUacEnabled(), value);
    QCOMPARE(QFile::exists(path()), fileAfterwards);
}

void TestUacRegistry::setConsentPromptBehavior_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("answer");

    QTest::newRow("0, no file") << QByteArray() << 0 << true;
    QTest::newRow("0 over 5") << QByteArray("[System]\nConsentPromptBehaviorAdmin=5\n") << 0 << true;
    // Written and read back, but only 0 counts as success: restoring a saved value answers false.
    QTest::newRow("5 over 0") << QByteArray("[System]\nConsentPromptBehaviorAdmin=0\n") << 5 << false;
    QTest::newRow("2, no file") << QByteArray() << 2 << false;
}

void TestUacRegistry::setConsentPromptBehavior()
{
    QFETCH(QByteArray, content);
    QFETCH(int, value);
    QFETCH(bool, answer);

    if (!content.isEmpty())
        write(path(), content);
    UacRegistry registry(path());
    // The return value and the stored value are checked separately, because they can differ.
    QCOMPARE(registry.SetConsentPromptBehavior(value), answer);
    QCOMPARE(registry.GetConsentPromptBehavior(), value);
    QCOMPARE(UacRegistry(path()).GetConsentPromptBehavior(), value);
}

// Like a registry key, the file holds more than these two values; the rest stays as it was.
void TestUacRegistry::writesKeepTheOtherLines()
{
    // Holds a comment, a section before System, CRLF endings and a spaced entry: the expected
    // result keeps all of these byte for byte, changes EnableLUA in place, and appends the new key
    // with CRLF at the end of the System section, which here is the end of the file.
    write(path(), "; written by the installer\r\n[Other]\r\nA=1\r\n[System]\r\nEnableLUA=1\r\nB = x \r\n");
    UacRegistry registry(path());
    QVERIFY(registry.SetUacEnabled(false));
    QVERIFY(registry.SetConsentPromptBehavior(0));
    QCOMPARE(contentOf(path()), QByteArray("; written by the installer\r\n[Other]\r\nA=1\r\n[System]\r\nEnableLUA=0\r\nB = x \r\n"
                                           "ConsentPromptBehaviorAdmin=0\r\n"));
}

void TestUacRegistry::fileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("its folder is a file") << "under a file";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("too large to read") << "oversized";
}

// Reads give their defaults, writes fail and change nothing.
void TestUacRegistry::fileThatCannotBeOpened()
{
    QFETCH(QString, kind);

    QString file;
    QByteArray before;
    if (kind == QLatin1String("under a file")) {
        // A regular file takes the place of the parent directory, so the registry file can be
        // neither read nor created.
        write(m_dir->filePath(QStringLiteral("plain")), "x");
        file = m_dir->filePath(QStringLiteral("plain/registry.ini"));
    } else if (kind == QLatin1String("folder")) {
        file = m_dir->filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(file));
    } else {
        file = path();
        // A file just over 1 MiB whose values are all off; the defaults expected below show these
        // values are not read, and the content is compared afterwards to show that neither write
        // touched it.
        before = "[System]\nEnableLUA=0\nConsentPromptBehaviorAdmin=0\n;" + QByteArray(1024 * 1024, 'x') + "\n";
        write(file, before);
    }

    UacRegistry registry(file);
    QVERIFY(registry.IsUacEnabled());
    QCOMPARE(registry.GetConsentPromptBehavior(), 1);
    QVERIFY(!registry.SetUacEnabled(false));
    QVERIFY(!registry.SetConsentPromptBehavior(0));
    QVERIFY(registry.IsUacEnabled());
    QCOMPARE(registry.GetConsentPromptBehavior(), 1);
    // `before` stays empty for the two kinds that have no readable file; for those, the check is
    // that no regular file appeared at the path.
    if (!before.isEmpty())
        QCOMPARE(contentOf(file), before);
    else
        QVERIFY(!QFileInfo(file).isFile());
}

QTEST_GUILESS_MAIN(TestUacRegistry)
#include "test_uacregistry.moc"
