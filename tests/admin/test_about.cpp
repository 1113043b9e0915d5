// The about window: the supplier block from the seller information, its links' targets, and the
// change history read from the program folder.
#include "TFrmAbout.h"
#include "TmUrlLabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The blog address passed to every window; the tests compare the blog label and its click target
// with it.
const QString Blog = QStringLiteral("http://blog.horvik.example");

// Seller information with a fixed homepage, name and phone; only the e-mail varies, so the
// supplier tests can try an empty one.
TSalerInfo seller(const QString &email)
{
    return TSalerInfo{QStringLiteral("http://www.horvik.example"), email, QStringLiteral("호르빅 급식시스템"),
                      QStringLiteral("02-123-4567"), QString()};
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every link click is recorded instead of opening anything, for the whole run, until
        // cleanupTestCase clears the opener.
        TmUrlLabel::setOpener([this](const QString &target) { m_opened << target; });
    }
    // Cleared before each test, so each one compares only its own clicks.
    void init() { m_opened.clear(); }
    void cleanupTestCase() { TmUrlLabel::setOpener({}); }

    void windowAndTabs()
    {
        QTemporaryDir folder;
        // A new empty temporary folder, so there is no change history in it.
        TFrmAbout about(seller(QStringLiteral("help@horvik.example")), folder.path(), Blog);
        QCOMPARE(about.windowTitle(), QStringLiteral("프로그램 정보"));
        QCOMPARE(about.PageControl->count(), 2);
        QCOMPARE(about.PageControl->tabText(0), QStringLiteral("프로그램 정보"));
        QCOMPARE(about.PageControl->tabText(1), QStringLiteral("변경 사항"));
        QCOMPARE(about.lblTitle->text(), TFrmAbout::ProductName);
        QVERIFY(about.lblTitle->font().bold());
        QCOMPARE(about.lblSubTitle->text(), QStringLiteral("학교 급식관리용"));
        QVERIFY(about.memChanges->isReadOnly());

        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QPoint centre = about.screen()->availableGeometry().center();
        // Two pixels in total are allowed between the frame's centre and the available area's
        // centre; on failure the message gives the actual centre.
        QVERIFY2((about.frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2").arg(about.frameGeometry().center().x()).arg(about.frameGeometry().center().y())));
    }

    void supplierBlock_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("mailTarget");
        // The mail target is "Mailto:" followed by the address, so with no address it is "Mailto:"
        // alone.
        QTest::newRow("e-mail") << QStringLiteral("help@horvik.example") << QStringLiteral("Mailto:help@horvik.example");
        QTest::newRow("no e-mail") << QString() << QStringLiteral("Mailto:");
    }

    void supplierBlock()
    {
        QFETCH(QString, email);
        QFETCH(QString, mailTarget);
        const TSalerInfo info = seller(email);
        QTemporaryDir folder;
        TFrmAbout about(info, folder.path(), Blog);

        QCOMPARE(about.dspSangho->text(), info.FSangho);
        QCOMPARE(about.lblHomepage->text(), QStringLiteral("(http://www.horvik.example)"));
        QCOMPARE(about.dspTel->text(), info.FTel);
        QCOMPARE(about.lblEmail->text(), email);
        QCOMPARE(about.lblBlog->text(), Blog);
        const QStringList captions = [&about] {
            // Collects the text of every label on the info tab, links included, so each caption
            // can be looked up by its exact text.
            QStringList texts;
            for (const QLabel *label : about.tabInfo->findChildren<QLabel *>())
                texts << label->text();
            return texts;
        }();
        for (const char *caption : {"공급자  :", "연락처  :", "이메일  :", "공식블러그  :"})
            QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);

        // The links open their targets, the e-mail link also without an address.
        for (TmUrlLabel *link : {about.lblHomepage, about.lblEmail, about.lblBlog})
            link->click();
        // The order follows the clicks: homepage, e-mail, blog.
        QCOMPARE(m_opened, (QStringList{info.FHomepage, mailTarget, Blog}));

        // Plain black text in 10 points that turns purple under the mouse.
        for (const TmUrlLabel *link : {about.lblHomepage, about.lblEmail, about.lblBlog}) {
            QCOMPARE(link->fontColor(), QColor(Qt::black));
            QCOMPARE(link->ActiveColor(), QColor(128, 0, 128));
            QVERIFY(!link->font().bold());
            QVERIFY(!link->font().underline());
            QCOMPARE(link->font().pointSize(), 10);
        }
        // Only the first font family is compared, here and on the next line.
        QCOMPARE(about.lblHomepage->font().families().value(0), QStringLiteral("새굴림"));
        QCOMPARE(about.lblEmail->font().families().value(0), QStringLiteral("굴림"));
    }

    void changeHistory_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file; "<folder>": a folder of that name
        QTest::addColumn<QString>("shown");

        const QString history = QStringLiteral("[버전 1.0.0.1]\n - 프로그램 정보 창\n");
        QTest::newRow("no file") << QByteArray() << TFrmAbout::NoChangesText;
        QTest::newRow("UTF-8") << history.toUtf8() << history;
        // The byte-order mark must not show up in the text.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + history.toUtf8() << history;
        // 1 MiB is the largest file still shown; the next row adds one byte and gets the
        // no-changes text.
        QTest::newRow("exactly 1 MiB") << QByteArray(1024 * 1024, 'a') << QString(1024 * 1024, QLatin1Char('a'));
        QTest::newRow("over 1 MiB") << QByteArray(1024 * 1024 + 1, 'a') << TFrmAbout::NoChangesText;
        QTest::newRow("a folder") << QByteArray("<folder>") << TFrmAbout::NoChangesText;
    }

    void changeHistory()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("brivoadmin.txt"));
        if (file == "<folder>") {
            // A folder with the history file's name must also give the no-changes text.
            QVERIFY(QDir().mkdir(path));
        } else if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(file), qint64(file.size()));
        }
        TFrmAbout about(seller(QString()), folder.path(), Blog);
        // An empty installed path turns off the fallback to the installed history, so only the
        // folder's own file counts.
        about.setInstalledChangesFile(QString());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.memChanges->toPlainText(), shown);
        // Shown again, the text is the same, not added to.
        about.hide();
        about.show();
        QCOMPARE(about.memChanges->toPlainText(), shown);
    }

    // A console started on a folder of its own shows the installed history; the folder's own copy
    // comes first.
    void installedHistoryWhenTheFolderHasNone()
    {
        QTemporaryDir folder, installed;
        const QString installedFile = QDir(installed.path()).filePath(QStringLiteral("brivoadmin.txt"));
        const auto write = [](const QString &path, const QString &text) {
            QFile out(path);
            return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) == text.toUtf8().size();
        };
        QVERIFY(write(installedFile, QStringLiteral("[버전 2.0]\n - 설치된 기록\n")));
        TFrmAbout about(seller(QString()), folder.path(), Blog);
        about.setInstalledChangesFile(installedFile);
        // FormShow is called directly, without showing the window, to load the history.
        about.FormShow();
        QCOMPARE(about.memChanges->toPlainText(), QStringLiteral("[버전 2.0]\n - 설치된 기록\n"));
        // The folder's own file is written after the first load, and it wins on the next FormShow.
        QVERIFY(write(QDir(folder.path()).filePath(QStringLiteral("brivoadmin.txt")), QStringLiteral("폴더의 기록\n")));
        about.FormShow();
        QCOMPARE(about.memChanges->toPlainText(), QStringLiteral("폴더의 기록\n"));
        // The packaged programs look for it in the package's documentation folder.
        QVERIFY(TFrmAbout::installedChangesFile().endsWith(QStringLiteral("/share/doc/zelvobrivo/brivoadmin.txt")));
    }

    // The build puts the project's own history beside the programs.
    void historyBesideThePrograms()
    {
        // The test program's own folder, where the build places the history file.
        TFrmAbout about(seller(QString()), QCoreApplication::applicationDirPath(), Blog);
        about.FormShow();
        const QString text = about.memChanges->toPlainText();
        // On failure the message shows the first 80 characters of the text.
        QVERIFY2(text.startsWith(QStringLiteral("ZelvoBrivo")), qPrintable(text.left(80)));
        QVERIFY(text.contains(QStringLiteral("[버전 ")));
    }

private:
    // Click targets recorded by the opener set in initTestCase.
    QStringList m_opened;
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
