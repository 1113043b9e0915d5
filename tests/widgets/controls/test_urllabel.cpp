// The link label: what a click opens, the colour under the mouse and the URL's caption rule.
#include "TmUrlLabel.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

// Targets are opened through a static opener. initTestCase records them in m_opened, so no
// external program is started.
class TestUrlLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TmUrlLabel::setOpener([this](const QString &target) { m_opened << target; });
    }
    void init() { m_opened.clear(); }
    void cleanupTestCase() { TmUrlLabel::setOpener({}); }

    void looksLikeALink()
    {
        TmUrlLabel label;
        // A new label looks like a link: blue, bold and underlined, a hand cursor, and purple as
        // its active colour.
        QCOMPARE(label.ActiveColor(), QColor(128, 0, 128));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(label.fontColor(), QColor(Qt::blue));
        QVERIFY(label.font().bold());
        QVERIFY(label.font().underline());
        QVERIFY(label.alignment() & Qt::AlignVCenter);
    }

    void clickOpensTarget_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("opened");

        // The URL is trimmed. A blank URL falls back to the trimmed caption. Both blank opens
        // nothing, while "Mailto:" is passed through as it is.
        const QString home = QStringLiteral("http://www.horvik.example");
        QTest::newRow("url") << home << QStringLiteral("(홈페이지)") << QStringList{home};
        QTest::newRow("url trimmed") << QStringLiteral("  %1 ").arg(home) << QStringLiteral("(홈페이지)") << QStringList{home};
        QTest::newRow("url, blank caption") << home << QString() << QStringList{home};
        QTest::newRow("blank url opens the caption") << QStringLiteral("   ") << QStringLiteral(" %1 ").arg(home) << QStringList{home};
        QTest::newRow("empty url opens the caption") << QString() << home << QStringList{home};
        QTest::newRow("both blank") << QStringLiteral(" ") << QStringLiteral("  ") << QStringList{};
        QTest::newRow("both empty") << QString() << QString() << QStringList{};
        QTest::newRow("mail without address") << QStringLiteral("Mailto:") << QString() << QStringList{QStringLiteral("Mailto:")};
    }

    void clickOpensTarget()
    {
        QFETCH(QString, url);
        QFETCH(QString, caption);
        QFETCH(QStringList, opened);

        TmUrlLabel label;
        label.setObjectName(QStringLiteral("lblLink"));
        label.setText(caption);
        label.setURL(url);
        label.resize(200, 20);
        QSignalSpy clicks(&label, &TmUrlLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        // clicked fires once for each click even when nothing is opened, as in the blank rows.
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(m_opened, opened);
    }

    // Pressed on the label and released elsewhere, or with another button: no click.
    void onlyALeftClickOnTheLabelOpens()
    {
        TmUrlLabel label;
        label.setURL(QStringLiteral("http://www.horvik.example"));
        label.resize(200, 20);
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 10));
        // The release at x 500 is outside the 200 px label, so the press and release do not form a
        // click.
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(500, 10));
        QTest::mouseClick(&label, Qt::RightButton);
        QVERIFY(m_opened.isEmpty());
    }

    void hoverShowsActiveColour()
    {
        TmUrlLabel label;
        label.setFontColor(Qt::black);
        label.setActiveColor(QColor(200, 0, 0));
        // The enter event is built and sent directly, so no shown window or real pointer is
        // needed.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&label, &enter);
        QCOMPARE(label.fontColor(), QColor(200, 0, 0));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(label.fontColor(), QColor(Qt::black));
        // A second leave keeps the colour it came back to.
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(label.fontColor(), QColor(Qt::black));
    }

    // setURL replaces the caption only when it equals the object name. An unnamed label with no
    // caption gets the URL, while "lblBlog" with an empty caption stays empty.
    void urlSetsCaptionOfFreshLabel_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");

        const QString url = QStringLiteral("http://blog.horvik.example");
        QTest::newRow("fresh label") << QString() << QString() << url;
        QTest::newRow("caption is the object name") << QStringLiteral("lblBlog") << QStringLiteral("lblBlog") << url;
        QTest::newRow("caption of its own") << QStringLiteral("lblBlog") << QStringLiteral("블로그") << QStringLiteral("블로그");
        QTest::newRow("named, no caption") << QStringLiteral("lblBlog") << QString() << QString();
    }

    void urlSetsCaptionOfFreshLabel()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, caption);
        QFETCH(QString, expected);

        TmUrlLabel label;
        label.setObjectName(objectName);
        label.setText(caption);
        label.setURL(QStringLiteral("http://blog.horvik.example"));
        QCOMPARE(label.URL(), QStringLiteral("http://blog.horvik.example"));
        QCOMPARE(label.text(), expected);
    }

private:
    QStringList m_opened;
};

QTEST_MAIN(TestUrlLabel)
#include "test_urllabel.moc"
