// The checker station's reader and display settings: both sets of defaults, the SEC rule,
// writing all nine keys (and the PC/SC reader's two for that model only).
#include "CheckerSettings.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Each case reads or writes zelvobrivo.conf in a temporary folder of its own, using the station
// and dialog readers and writeCheckerSettings.
class TestCheckerSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void read_data();
    void read();
    void oversizedFileGivesDefaultsAndIsKept();
    void writeKeepsOtherSectionsAndOrder();
    void writeRoundTrips();
    void pcscKeysWrittenForThatModelOnly();
    void writeFailureIsReported();
    void models_data();
    void models();

private:
    QString confPath() const { return m_dir->filePath(QStringLiteral("zelvobrivo.conf")); }
    void writeConf(const QByteArray &content);

    // Replaced in init(); dropping the old QTemporaryDir also removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Puts both settings structs into one map, so a single QCOMPARE reports each differing field by
// name. The keys are this test's own, not the file's.
QVariantMap asMap(const ReaderSettings &reader, const DisplaySettings &display)
{
    return {{"model", reader.model},
            {"comPort", reader.comPort},
            {"left", reader.left},
            {"length", reader.length},
            {"dataCheck", reader.dataCheck},
            {"pcscReader", reader.pcscReader},
            {"uidFormat", reader.uidFormat},
            {"soundPlay", display.soundPlay},
            {"showMilliseconds", display.showMilliseconds},
            {"rgb", display.rgb},
            {"topMargin", display.topMargin},
            {"checkTimeoutMs", reader.checkTimeoutMs},
            {"offline", reader.offline},
            {"offlineRefresh", reader.offlineRefreshMinutes},
            {"offlineMaxAge", reader.offlineMaxAgeDays}};
}

// Copy of base in which each key of overrides replaces or adds its value. Rows list only what
// differs from the defaults, and this builds the full expectation from them.
QVariantMap merged(QVariantMap base, const QVariantMap &overrides)
{
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// What the station's readers give when there is no file or no usable value. The dialog's readers
// differ only in LENGTH 5, sound on and a top margin of 150.
const QVariantMap stationDefaults{
    {"model", "NONE"},      {"comPort", "NONE"},          {"left", 1},
    {"length", 8},          {"dataCheck", false},         {"soundPlay", false},
    {"pcscReader", ""},     {"uidFormat", "HEX"},
    {"showMilliseconds", 1500}, {"rgb", quint32(6776679)}, {"topMargin", 0},
    {"checkTimeoutMs", 5000}, {"offline", true}, {"offlineRefresh", 5}, {"offlineMaxAge", 3}};
const QVariantMap dialogDefaults = merged(stationDefaults,
                                          {{"length", 5}, {"soundPlay", true}, {"topMargin", 150}});

} // namespace

// QTest calls init() before each test function, and before each data row of a data-driven one, so
// no file carries over between cases.
void TestCheckerSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Writes the bytes exactly as given, so the readers see the line endings and letter case
// unchanged.
void TestCheckerSettings::writeConf(const QByteArray &content)
{
    QFile file(confPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// station and dialog hold only the fields that differ from the matching defaults. Both readers
// accept any case in section and key names and trim blanks around values. Both move numbers
// outside the dialog's ranges to the nearest limit, except SEC, which the station replaces with
// 1500.
void TestCheckerSettings::read_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVariantMap>("station"); // differences from the station's defaults
    QTest::addColumn<QVariantMap>("dialog"); // differences from the dialog's defaults

    const QVariantMap same;
    // Once LEFT 0 at the station: clamped to the dialog's range that is LEFT 1.
    QTest::newRow("missing file") << false << QByteArray() << same << same;
    QTest::newRow("file without these sections")
        << true << QByteArray("[APP]\r\nSTANDALONE=1\r\n") << same << same;

    const QVariantMap stored{
        {"model", "MS7120"},    {"comPort", "COM3"},     {"left", 3},
        {"length", 10},         {"dataCheck", true},     {"soundPlay", false},
        {"showMilliseconds", 3000}, {"rgb", quint32(255)}, {"topMargin", 40},
        {"checkTimeoutMs", 12000}, {"offline", false}, {"offlineRefresh", 15}, {"offlineMaxAge", 0}};
    QTest::newRow("every key stored")
        << true
        << QByteArray("[READER]\r\nMODEL=MS7120\r\nCOMPORT=COM3\r\nLEFT=3\r\nLENGTH=10\r\n"
                      "DATACHECK=1\r\nTIMEOUT=12000\r\nOFFLINE=0\r\nOFFLINEREFRESH=15\r\nOFFLINEMAXAGE=0\r\n[SOUND]\r\nPLAY=0\r\nSEC=3000\r\n[COLOR]\r\nRGB=255\r\n"
                      "[MARGINES]\r\nTOP=40\r\n")
        << stored << stored;
    // PLAY=5 reads as sound on. The dialog row lists only the model because sound is already on in
    // its defaults.
    QTest::newRow("names case-insensitive, values kept")
        << true << QByteArray("[reader]\nmodel = KBTYPE \n[sound]\nplay=5\n")
        << QVariantMap{{"model", "KBTYPE"}, {"soundPlay", true}}
        << QVariantMap{{"model", "KBTYPE"}};
    QTest::newRow("unreadable numbers give the defaults")
        << true << QByteArray("[READER]\nLENGTH=abc\nLEFT=\nTIMEOUT=5s\n[MARGINES]\nTOP=1x\n") << same << same;

    // Hand-edited numbers are clamped to the nearest limit of the dialog's boxes.
    const QVariantMap lowest{{"left", 1}, {"length", 4}, {"topMargin", 0}, {"checkTimeoutMs", 1000},
                             {"offlineRefresh", 1}, {"offlineMaxAge", 0}};
    const QVariantMap highest{{"left", 20}, {"length", 20}, {"checkTimeoutMs", 30000}, {"offlineRefresh", 60},
                              {"offlineMaxAge", 14}};
    // Values far past the top, up to the int maximum, end at the highest allowed: LEFT and LENGTH
    // 20, TIMEOUT 30000, OFFLINEREFRESH 60, OFFLINEMAXAGE 14.
    QTest::newRow("huge numbers")
        << true
        << QByteArray("[READER]\nLEFT=2147483647\nLENGTH=2000000000\nTIMEOUT=2147483647\nOFFLINEREFRESH=61\n"
                      "OFFLINEMAXAGE=99999\n")
        << highest << highest;
    // Even the int minimum for LENGTH ends at 4. TOP=-10 ends at 0, which is only a difference for
    // the dialog, whose default is 150.
    QTest::newRow("negative numbers")
        << true
        << QByteArray("[READER]\nLEFT=-5\nLENGTH=-2147483648\nTIMEOUT=-1\nOFFLINEREFRESH=0\nOFFLINEMAXAGE=-1\n"
                      "[MARGINES]\nTOP=-10\n")
        << lowest << lowest;
    QTest::newRow("just outside")
        << true << QByteArray("[READER]\nLEFT=0\nLENGTH=21\nTIMEOUT=999\n")
        << QVariantMap{{"left", 1}, {"length", 20}, {"checkTimeoutMs", 1000}}
        << QVariantMap{{"left", 1}, {"length", 20}, {"checkTimeoutMs", 1000}};
    // A leading $ marks a hexadecimal number. $7FFFFFFF is far above LENGTH's limit and ends at
    // 20, while $FFFFFFFF ends at TIMEOUT's lowest, 1000, not its highest.
    QTest::newRow("hexadecimal")
        << true << QByteArray("[READER]\nLENGTH=$7FFFFFFF\nTIMEOUT=$FFFFFFFF\n")
        << QVariantMap{{"length", 20}, {"checkTimeoutMs", 1000}}
        << QVariantMap{{"length", 20}, {"checkTimeoutMs", 1000}};
    // The limits themselves lie inside the ranges and come back unchanged.
    QTest::newRow("limits themselves")
        << true << QByteArray("[READER]\nLEFT=20\nLENGTH=4\nTIMEOUT=30000\n[MARGINES]\nTOP=0\n")
        << QVariantMap{{"left", 20}, {"length", 4}, {"checkTimeoutMs", 30000}}
        << QVariantMap{{"left", 20}, {"length", 4}, {"checkTimeoutMs", 30000}, {"topMargin", 0}};
    // Kept as stored: the station refuses a format it does not know rather than misread cards.
    const QVariantMap pcsc{{"model", "PCSC"}, {"pcscReader", "ACS ACR122U"}, {"uidFormat", "dec"}};
    // Blanks around the PCSCREADER name are trimmed.
    QTest::newRow("PC/SC reader")
        << true << QByteArray("[READER]\nMODEL=PCSC\nPCSCREADER= ACS ACR122U \nUIDFORMAT=dec\n") << pcsc << pcsc;
    // An empty UIDFORMAT reads as HEX.
    QTest::newRow("empty UIDFORMAT is the default")
        << true << QByteArray("[READER]\nUIDFORMAT=\n") << same << same;
    // LENGTH 2 is below the lowest length, 4.
    QTest::newRow("LENGTH 2") << true << QByteArray("[READER]\nLENGTH=2\n") << QVariantMap{{"length", 4}}
                              << QVariantMap{{"length", 4}};

    // SEC: the station falls back to 1500 outside its range; the dialog clamps.
    QTest::newRow("SEC 999") << true << QByteArray("[SOUND]\nSEC=999\n") << same
                             << QVariantMap{{"showMilliseconds", 1000}};
    // The station's range includes both ends, so 1000 and 10000 are kept by both readers.
    QTest::newRow("SEC 1000") << true << QByteArray("[SOUND]\nSEC=1000\n")
                              << QVariantMap{{"showMilliseconds", 1000}}
                              << QVariantMap{{"showMilliseconds", 1000}};
    QTest::newRow("SEC 10000") << true << QByteArray("[SOUND]\nSEC=10000\n")
                               << QVariantMap{{"showMilliseconds", 10000}}
                               << QVariantMap{{"showMilliseconds", 10000}};
    QTest::newRow("SEC 10001") << true << QByteArray("[SOUND]\nSEC=10001\n") << same
                               << QVariantMap{{"showMilliseconds", 10000}};
    // -3000 is below the range too: 1500 at the station, 1000 in the dialog.
    QTest::newRow("SEC negative") << true << QByteArray("[SOUND]\nSEC=-3000\n") << same
                                  << QVariantMap{{"showMilliseconds", 1000}};
    // RGB 0 reads back as 0, not as the default colour 6776679.
    QTest::newRow("RGB 0 keeps the design colours")
        << true << QByteArray("[COLOR]\nRGB=0\n") << QVariantMap{{"rgb", quint32(0)}}
        << QVariantMap{{"rgb", quint32(0)}};
}

// errors start as "x", so the checks prove each reader sets its error to empty on success instead
// of leaving it untouched.
void TestCheckerSettings::read()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, station);
    QFETCH(QVariantMap, dialog);

    if (fileExists)
        writeConf(content);
    QString errors[4] = {"x", "x", "x", "x"};
    QCOMPARE(asMap(ReaderSettings::readForStation(confPath(), &errors[0]),
                   DisplaySettings::readForStation(confPath(), &errors[1])),
             merged(stationDefaults, station));
    QCOMPARE(asMap(ReaderSettings::readForDialog(confPath(), &errors[2]),
                   DisplaySettings::readForDialog(confPath(), &errors[3])),
             merged(dialogDefaults, dialog));
    for (const QString &error : errors)
        QCOMPARE(error, QString());
}

// Each reader still returns its defaults but fills its error with the path and the expected
// wording. The refused write is checked by comparing the whole file byte for byte.
void TestCheckerSettings::oversizedFileGivesDefaultsAndIsKept()
{
    // Valid keys at the start of a 2 MiB file: none of them is used.
    QByteArray content("[READER]\r\nMODEL=KBTYPE\r\nDATACHECK=1\r\nLENGTH=6\r\n[SOUND]\r\nPLAY=1\r\n");
    // Pads with ';' to exactly 2*1024*1024 bytes, counting the keys already written.
    content += QByteArray(2 * 1024 * 1024 - content.size(), ';');
    writeConf(content);

    QString errors[4];
    QCOMPARE(asMap(ReaderSettings::readForStation(confPath(), &errors[0]),
                   DisplaySettings::readForStation(confPath(), &errors[1])),
             stationDefaults);
    QCOMPARE(asMap(ReaderSettings::readForDialog(confPath(), &errors[2]),
                   DisplaySettings::readForDialog(confPath(), &errors[3])),
             dialogDefaults);
    for (const QString &error : errors)
        QVERIFY2(error.contains(confPath()) && error.contains(QStringLiteral("너무 커서")), qPrintable(error));

    // The dialog's Apply never writes over it.
    QString error;
    QVERIFY(!writeCheckerSettings(confPath(), ReaderSettings(), DisplaySettings(), &error));
    QVERIFY2(error.contains(confPath()), qPrintable(error));
    QFile file(confPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

// The comment line, [APP] and [DBMS] survive the write. The sections not yet in the file are added
// after them in the order SOUND, COLOR, MARGINES, with CRLF line ends.
void TestCheckerSettings::writeKeepsOtherSectionsAndOrder()
{
    writeConf("; station settings\r\n[APP]\r\nSTANDALONE=1\r\n[READER]\r\nMODEL=OLD\r\n"
              "[DBMS]\r\nIP=10.0.0.1\r\n");
    // Only the colour changed in the dialog: all nine keys are written anyway.
    DisplaySettings display = DisplaySettings::readForDialog(confPath());
    display.rgb = 0x123456;
    QString error;
    QVERIFY(writeCheckerSettings(confPath(), ReaderSettings::readForDialog(confPath()), display,
                                 &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const IniFile ini(confPath());
    QCOMPARE(ini.readString("APP", "STANDALONE"), QStringLiteral("1"));
    QCOMPARE(ini.readString("DBMS", "IP"), QStringLiteral("10.0.0.1"));
    QCOMPARE(ini.sections(),
             QStringList({"APP", "READER", "DBMS", "SOUND", "COLOR", "MARGINES"}));
    // READER gets only its five dialog keys; TIMEOUT and the OFFLINE keys are not written.
    QCOMPARE(ini.keys("READER"), QStringList({"MODEL", "COMPORT", "LEFT", "LENGTH", "DATACHECK"}));
    QCOMPARE(ini.keys("SOUND"), QStringList({"PLAY", "SEC"}));
    QCOMPARE(ini.keys("COLOR"), QStringList({"RGB"}));
    QCOMPARE(ini.keys("MARGINES"), QStringList({"TOP"}));

    QFile file(confPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("; station settings\r\n"));
    // MODEL=OLD comes back because the dialog reader read it from the file. LENGTH=5, PLAY=1 and
    // TOP=150 are the dialog defaults, and RGB=1193046 is 0x123456 in decimal.
    for (const char *line : {"MODEL=OLD\r\n", "COMPORT=NONE\r\n", "LEFT=1\r\n", "LENGTH=5\r\n",
                             "DATACHECK=0\r\n", "PLAY=1\r\n", "SEC=1500\r\n", "RGB=1193046\r\n",
                             "TOP=150\r\n"})
        QVERIFY2(text.contains(line), line);
}

// Writes values that the readers then change or keep. SEC 999 comes back as 1000 in the dialog and
// 1500 at the station. TIMEOUT falls back to its default because it is never written. A model name
// with a blank, a device path as the port, an rgb above 0x7FFFFFFF and a top margin of 2147483647
// all come back unchanged.
void TestCheckerSettings::writeRoundTrips()
{
    ReaderSettings reader;
    reader.model = QStringLiteral("My Reader");
    reader.comPort = QStringLiteral("/dev/ttyUSB0");
    reader.left = 3;
    reader.length = 12;
    reader.dataCheck = true;
    reader.checkTimeoutMs = 9000;
    DisplaySettings display;
    display.soundPlay = true;
    display.showMilliseconds = 999; // stored as given; read back clamped or, at the station, 1500
    display.rgb = 0xFF00000F; // a Windows system colour: negative as a stored integer
    display.topMargin = 2147483647;
    QVERIFY(writeCheckerSettings(confPath(), reader, display));

    // Read back clamped to the dialog's ranges; TIMEOUT is not the dialog's and not written.
    display.showMilliseconds = 1000;
    reader.checkTimeoutMs = CheckTimeoutDefault;
    QCOMPARE(asMap(ReaderSettings::readForDialog(confPath()),
                   DisplaySettings::readForDialog(confPath())),
             asMap(reader, display));
    QCOMPARE(DisplaySettings::readForStation(confPath()).showMilliseconds, 1500);
    QVERIFY(!IniFile(confPath()).keyExists(QStringLiteral("READER"), QStringLiteral("TIMEOUT")));
}

// PCSCREADER and UIDFORMAT are written only when the model is exactly PCSC, after the five usual
// READER keys. With KBTYPE they are left out even though they are set; with PCSC the station reads
// both back.
void TestCheckerSettings::pcscKeysWrittenForThatModelOnly()
{
    ReaderSettings reader;
    reader.model = QStringLiteral("KBTYPE");
    reader.pcscReader = QStringLiteral("ACS ACR122U");
    reader.uidFormat = QStringLiteral("DEC");
    QVERIFY(writeCheckerSettings(confPath(), reader, DisplaySettings()));
    QCOMPARE(IniFile(confPath()).keys("READER"), QStringList({"MODEL", "COMPORT", "LEFT", "LENGTH", "DATACHECK"}));

    reader.model = QStringLiteral("PCSC");
    QVERIFY(writeCheckerSettings(confPath(), reader, DisplaySettings()));
    QCOMPARE(IniFile(confPath()).keys("READER"),
             QStringList({"MODEL", "COMPORT", "LEFT", "LENGTH", "DATACHECK", "PCSCREADER", "UIDFORMAT"}));
    const ReaderSettings read = ReaderSettings::readForStation(confPath());
    QCOMPARE(read.pcscReader, reader.pcscReader);
    QCOMPARE(read.uidFormat, reader.uidFormat);
}

// The target path runs through zelvobrivo.conf as if it were a folder, so the write cannot
// succeed. It must return false with an error, and the existing file keeps its [APP] key.
void TestCheckerSettings::writeFailureIsReported()
{
    writeConf("[APP]\r\nSTANDALONE=1\r\n");
    // A plain file where a folder should be: nothing can be saved below it.
    const QString path = confPath() + QStringLiteral("/zelvobrivo.conf");
    QString error;
    QVERIFY(!writeCheckerSettings(path, ReaderSettings(), DisplaySettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(IniFile(confPath()).readString("APP", "STANDALONE"), QStringLiteral("1"));
}

// Model names are matched case-sensitively. NONE, KBTYPE and PCSC open no port. The three serial
// models open one, and so does every other name, lower-case spellings of the known ones included.
void TestCheckerSettings::models_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("opensPort");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("pcsc");

    QTest::newRow("NONE") << "NONE" << false << false << false << false;
    QTest::newRow("KBTYPE") << "KBTYPE" << false << false << true << false;
    QTest::newRow("MS7120") << "MS7120" << true << true << false << false;
    QTest::newRow("CR-100") << "CR-100" << true << true << false << false;
    QTest::newRow("JST1320") << "JST1320" << true << true << false << false;
    QTest::newRow("PCSC") << "PCSC" << false << false << false << true;
    QTest::newRow("lower-case pcsc opens a port") << "pcsc" << false << true << false << false;
    QTest::newRow("names are case-sensitive") << "kbtype" << false << true << false << false;
    QTest::newRow("lower-case none opens a port") << "none" << false << true << false << false;
    QTest::newRow("unknown model") << "XR-9" << false << true << false << false;
}

// All four predicates are checked on the same name, so each row fixes the model's whole
// classification.
void TestCheckerSettings::models()
{
    QFETCH(QString, model);
    QFETCH(bool, serial);
    QFETCH(bool, opensPort);
    QFETCH(bool, keyboard);
    QFETCH(bool, pcsc);
    QCOMPARE(isSerialModel(model), serial);
    QCOMPARE(readerOpensPort(model), opensPort);
    QCOMPARE(isKeyboardModel(model), keyboard);
    QCOMPARE(isPcscModel(model), pcsc);
}

QTEST_GUILESS_MAIN(TestCheckerSettings)
#include "test_checkersettings.moc"
