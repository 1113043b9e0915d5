// Where the console's main window opens: inside the screen's free area, at least its minimum
// size where the screen allows, where it was last closed.
#include "IniFile.h"
#include "WindowGeometry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Each row feeds fit() a wanted rectangle, whether its position should be kept, and the
    // screen's free area. In the first row the usable height is 1024 - 30 = 994, and the 800-pixel
    // window is centred in it at 30 + (994 - 800) / 2 = 127.
    void fit_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<bool>("keepPosition");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        // Free areas below leave 30 pixels above the window for its title bar.
        QTest::newRow("fits a large screen, centred")
            << QRect(0, 0, 1280, 800) << false << QRect(0, 0, 1280, 1024) << QRect(0, 127, 1280, 800);
        // The width fills the 1024-pixel screen exactly, and the wanted 800 height is cut to 768 -
        // 30 = 738, which is still above the 700 minimum.
        QTest::newRow("1024 x 768: as large as the screen allows")
            << QRect(0, 0, 1280, 800) << false << QRect(0, 0, 1024, 768) << QRect(0, 30, 1024, 738);
        // Centring across the 1366-pixel width gives (1366 - 1280) / 2 = 43, and the height is cut
        // to 728 - 30 = 698.
        QTest::newRow("a task bar takes its part")
            << QRect(0, 0, 1280, 800) << false << QRect(0, 0, 1366, 728) << QRect(43, 30, 1280, 698);
        QTest::newRow("saved place kept") << QRect(100, 80, 1100, 720) << true << QRect(0, 0, 1280, 1024)
                                          << QRect(100, 80, 1100, 720);
        // The right edge is pulled in to 1280 - 1100 = 180, and the top is pushed down below the
        // 30-pixel title margin.
        QTest::newRow("saved off the screen: moved back")
            << QRect(2500, -300, 1100, 720) << true << QRect(0, 0, 1280, 1024) << QRect(180, 30, 1100, 720);
        // The size is raised to the 1024 x 700 minimum while the saved corner at (10, 40) stays.
        QTest::newRow("saved smaller than the minimum: grown")
            << QRect(10, 40, 300, 200) << true << QRect(0, 0, 1280, 1024) << QRect(10, 40, 1024, 700);
        // Where the free area is below the minimum, the free area minus the title margin wins over
        // the minimum.
        QTest::newRow("screen smaller than the minimum: the screen")
            << QRect(0, 0, 1280, 800) << false << QRect(0, 0, 800, 600) << QRect(0, 30, 800, 570);
        // The area starts at x = 1280, and 1400 + 1200 = 2600 stays inside it, so the rectangle is
        // kept as saved.
        QTest::newRow("second screen to the right") << QRect(1400, 100, 1200, 760) << true << QRect(1280, 0, 1920, 1080)
                                                    << QRect(1400, 100, 1200, 760);
    }

    void fit()
    {
        QFETCH(QRect, wanted);
        QFETCH(bool, keepPosition);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // Every row uses a 1024 x 700 minimum and a 30-pixel top margin for the title bar.
        QCOMPARE(WindowGeometry::fit(wanted, keepPosition, available, QSize(1024, 700), QMargins(0, 30, 0, 0)), expected);
    }

    void savedAndReadBack()
    {
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("zelvobrivo.ini"));
        // Another section is written first so the test can check afterwards that write() leaves it
        // in place.
        QVERIFY(IniFile::writeValue(ini, QStringLiteral("MAIN_CUST"), QStringLiteral("Columns"), QStringLiteral("STDNO")));
        WindowGeometry::Saved saved;
        saved.geometry = QRect(12, 34, 1111, 777);
        saved.maximized = true;
        QVERIFY(WindowGeometry::write(ini, QStringLiteral("MAIN_WINDOW"), saved));
        WindowGeometry::Saved read;
        QVERIFY(WindowGeometry::read(ini, QStringLiteral("MAIN_WINDOW"), &read));
        QCOMPARE(read.geometry, saved.geometry);
        QVERIFY(read.maximized);
        // The grid layouts beside it are kept.
        QCOMPARE(IniFile(ini).readString(QStringLiteral("MAIN_CUST"), QStringLiteral("Columns")), QStringLiteral("STDNO"));
    }

    void damagedOrMissingGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no section") << QByteArray("[MAIN_CUST]\nColumns=STDNO\n");
        QTest::newRow("no size") << QByteArray("[MAIN_WINDOW]\nLEFT=10\nTOP=10\n");
        QTest::newRow("text for a number") << QByteArray("[MAIN_WINDOW]\nWIDTH=abc\nHEIGHT=700\n");
        QTest::newRow("negative size") << QByteArray("[MAIN_WINDOW]\nWIDTH=-5\nHEIGHT=700\n");
        // The width is numeric and positive but still out of range, so read() is expected to
        // refuse it.
        QTest::newRow("absurd size") << QByteArray("[MAIN_WINDOW]\nWIDTH=2000000000\nHEIGHT=700\n");
    }

    void damagedOrMissingGivesNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("zelvobrivo.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        WindowGeometry::Saved read;
        // read() must return false for each of these contents, whether the section or size keys
        // are missing or unusable.
        QVERIFY(!WindowGeometry::read(ini, QStringLiteral("MAIN_WINDOW"), &read));
    }
};

// fit() works only on rectangles and the tests show no widgets, so a GUI-less application is
// enough.
QTEST_GUILESS_MAIN(TestWindowGeometry)
#include "test_windowgeometry.moc"
