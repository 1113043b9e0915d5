// The reader and display settings dialog: what it shows, what Apply and Cancel write, the
// background picture, the port list and the PC/SC reader's settings.
#include "TFrmReaderSet.h"

#include "IniFile.h"
#include "TNumIntEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Gives the item texts in list order; for the model list these are the bare codes, even where the
// delegate displays them longer.
QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// True only if the file opens and every byte goes in, so a short write fails the QVERIFY around
// it; opening write-only replaces what the file held.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A missing or unreadable file reads as empty, so a comparison with the expected contents fails
// instead of the case stopping.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each case works in a fresh temporary folder made by init, and builds its dialogs through
// dialog(), which swaps the message box and both choosers for stubs so nothing waits for a user.
class TestReaderSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void missingFileShowsDialogDefaults();
    void storedValuesClampedAndApplied_data();
    void storedValuesClampedAndApplied();
    void applyAfterOnlyColourWritesNineKeys();
    void applyWritesControls();
    void modelListDescribesEachCode_data();
    void modelListDescribesEachCode();
    void applyFailureKeepsDialogOpen();
    void cancelWritesNothing();
    void backgroundCopied();
    void backgroundCopyFailures_data();
    void backgroundCopyFailures();
    void portList();
    void pcscSettings_data();
    void pcscSettings();

private:
    std::unique_ptr<TFrmReaderSet> dialog(const QString &confFileName);
    QString confPath() const { return m_dir->filePath(QStringLiteral("zelvobrivo.conf")); }
    QString picturePath() const { return m_dir->filePath(QStringLiteral("image/bgimg.jpg")); }

    // Replaced by init before every case, so no settings file or image folder carries over from
    // one case to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The dialog's messages in the order given, collected by the handler set in dialog(); cleared
    // by init.
    QStringList m_reports;
    // Stays for the whole run because the socket name set in initTestCase points into it; nothing
    // is ever made there.
    QTemporaryDir m_noPcscd;
};

// The dialog asks pcscd for its readers once the model is PCSC: here it reaches no daemon at all,
// never this computer's own.
void TestReaderSet::initTestCase()
{
    // Set once here, before any dialog is built, so every case's dialog looks for the socket in
    // this empty folder.
    qputenv("PCSCLITE_CSOCK_NAME", m_noPcscd.filePath(QStringLiteral("pcscd.comm")).toLocal8Bit());
}

void TestReaderSet::init()
{
    // Resetting the pointer deletes the previous case's folder with everything in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_reports.clear();
}

std::unique_ptr<TFrmReaderSet> TestReaderSet::dialog(const QString &confFileName)
{
    // The dialog reads and writes confFileName, and keeps its background picture under the folder
    // given, as image/bgimg.jpg (see picturePath).
    auto form = std::make_unique<TFrmReaderSet>(confFileName, m_dir->path());
    form->setMessageHandler([this](const QString &message) { m_reports << message; });
    // An empty path counts as a cancelled choice: backgroundCopied shows that nothing is copied
    // then.
    form->setPictureChooser([] { return QString(); });
    // Cases that pick a colour set their own chooser; this one returns an invalid colour.
    form->setColorChooser([](const QColor &) { return QColor(); });
    return form;
}

// With no file, every control shows the dialog's own default, e.g. 1500 shown with a group
// separator as "1,500".
void TestReaderSet::missingFileShowsDialogDefaults()
{
    const auto form = dialog(confPath());
    QCOMPARE(form->windowTitle(), QStringLiteral("환경 설정"));
    QCOMPARE(form->ReaderModel->currentText(), QStringLiteral("NONE"));
    QCOMPARE(form->ReaderComPort->currentText(), QStringLiteral("NONE"));
    QCOMPARE(form->ReaderLeft->Value(), qint64(1));
    QCOMPARE(form->ReaderLength->Value(), qint64(5));
    QVERIFY(!form->chDataLength->isChecked());
    QVERIFY(form->chSound->isChecked());
    QCOMPARE(form->edtVisitTime->Value(), qint64(1500));
    QCOMPARE(form->edtVisitTime->text(), QStringLiteral("1,500"));
    QCOMPARE(form->pnColor->palette().color(QPalette::Window), QColor(0x67, 0x67, 0x67));
    QCOMPARE(form->edtTopMargine->Value(), qint64(150));
    QVERIFY(!QFile::exists(confPath())); // opening writes nothing
}

// Stored values outside a box's range are brought to the nearest bound on load: LENGTH from 4,
// LEFT 1 to 20, SEC 1000 to 10000; TOP 0 lies within range and stays.
void TestReaderSet::storedValuesClampedAndApplied_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");

    QTest::newRow("LENGTH 2 -> 4") << "READER" << "LENGTH" << "ReaderLength" << 2 << 4;
    QTest::newRow("LEFT 0 -> 1") << "READER" << "LEFT" << "ReaderLeft" << 0 << 1;
    QTest::newRow("LEFT 25 -> 20") << "READER" << "LEFT" << "ReaderLeft" << 25 << 20;
    QTest::newRow("SEC 999 -> 1000") << "SOUND" << "SEC" << "edtVisitTime" << 999 << 1000;
    QTest::newRow("SEC 20000 -> 10000") << "SOUND" << "SEC" << "edtVisitTime" << 20000 << 10000;
    QTest::newRow("TOP kept") << "MARGINES" << "TOP" << "edtTopMargine" << 0 << 0;
}

void TestReaderSet::storedValuesClampedAndApplied()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, boxName);
    QFETCH(int, stored);
    QFETCH(int, shown);

    // The file then holds this one key only; every other control takes its default.
    QVERIFY(IniFile::writeValue(confPath(), section, key, QString::number(stored)));
    const auto form = dialog(confPath());
    const auto *box = form->findChild<TNumIntEdit *>(boxName);
    QVERIFY(box);
    QCOMPARE(box->Value(), qint64(shown));

    // Apply writes the value as shown, so after "LEFT 25 -> 20" the file says 20, not 25.
    form->btnOk->click();
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(IniFile(confPath()).readInteger(section, key, -1), shown);
}

// An unrelated [APP] section must survive, and Apply writes all nine keys even though only the
// colour changed, the rest as their defaults.
void TestReaderSet::applyAfterOnlyColourWritesNineKeys()
{
    QVERIFY(writeFile(confPath(), "[APP]\r\nMODE=1\r\n"));
    const auto form = dialog(confPath());
    QColor offered;
    form->setColorChooser([&offered](const QColor &current) {
        offered = current;
        return QColor(0x12, 0x34, 0x56);
    });
    form->btnSelectedColor->click();
    // The chooser is offered the default grey 0x676767.
    QCOMPARE(offered, QColor(0x67, 0x67, 0x67)); // starts at the current colour
    QCOMPARE(form->pnColor->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    QVERIFY(IniFile(confPath()).keys(QStringLiteral("COLOR")).isEmpty()); // saved only by Apply

    form->btnOk->click();
    QCOMPARE(form->result(), int(QDialog::Accepted));
    const IniFile ini(confPath());
    QCOMPARE(ini.readString(QStringLiteral("APP"), QStringLiteral("MODE")), QStringLiteral("1"));
    // RGB is stored with red in the low byte: 0x12, 0x34, 0x56 gives 0x563412 = 86*65536 + 52*256
    // + 18 = 5649426.
    const QList<std::tuple<QString, QString, QString>> expected{
        {"READER", "MODEL", "NONE"}, {"READER", "COMPORT", "NONE"}, {"READER", "LEFT", "1"},
        {"READER", "LENGTH", "5"},   {"READER", "DATACHECK", "0"},  {"SOUND", "PLAY", "1"},
        {"SOUND", "SEC", "1500"},    {"COLOR", "RGB", "5649426"},   {"MARGINES", "TOP", "150"},
    };
    for (const auto &[section, key, value] : expected)
        QCOMPARE(ini.readString(section, key, QStringLiteral("<missing>")), value);
}

void TestReaderSet::applyWritesControls()
{
    const auto form = dialog(confPath());
    // Selects the listed "CR-100" item.
    form->ReaderModel->setCurrentText(QStringLiteral("CR-100"));
    // The port box is editable; a name not in the list is written as typed.
    form->ReaderComPort->setEditText(QStringLiteral("ttyUSB7")); // typed by hand
    form->ReaderLeft->setValue(3);
    form->ReaderLength->setValue(12);
    form->chDataLength->setChecked(true);
    form->chSound->setChecked(false);
    form->edtVisitTime->setValue(2500);
    form->edtTopMargine->setValue(40);
    form->btnOk->click();

    const IniFile ini(confPath());
    QCOMPARE(ini.readString(QStringLiteral("READER"), QStringLiteral("MODEL")), QStringLiteral("CR-100"));
    QCOMPARE(ini.readString(QStringLiteral("READER"), QStringLiteral("COMPORT")), QStringLiteral("ttyUSB7"));
    QCOMPARE(ini.readInteger(QStringLiteral("READER"), QStringLiteral("LEFT"), -1), 3);
    QCOMPARE(ini.readInteger(QStringLiteral("READER"), QStringLiteral("LENGTH"), -1), 12);
    QCOMPARE(ini.readInteger(QStringLiteral("READER"), QStringLiteral("DATACHECK"), -1), 1);
    QCOMPARE(ini.readInteger(QStringLiteral("SOUND"), QStringLiteral("PLAY"), -1), 0);
    QCOMPARE(ini.readInteger(QStringLiteral("SOUND"), QStringLiteral("SEC"), -1), 2500);
    // 6776679 is 0x676767, the default grey, since no colour was chosen in this case.
    QCOMPARE(ini.readInteger(QStringLiteral("COLOR"), QStringLiteral("RGB"), -1), 6776679);
    QCOMPARE(ini.readInteger(QStringLiteral("MARGINES"), QStringLiteral("TOP"), -1), 40);
}

// Each model code in the list shows what it is, in Korean; the box beside says it for the model
// chosen, and what is stored is the bare code.
void TestReaderSet::modelListDescribesEachCode_data()
{
    // "listed" is how the delegate displays the code, "description" what the label beside shows; a
    // code typed by hand is displayed bare and described by an empty label.
    QTest::addColumn<int>("index"); // in the list; -1: typed by hand
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("description");
    QTest::newRow("no reader") << 0 << "NONE" << "NONE - 리더 없음" << "리더 없음";
    QTest::newRow("keyboard-type") << 1 << "KBTYPE" << "KBTYPE - 키보드형" << "키보드형";
    QTest::newRow("PC/SC") << 2 << "PCSC" << "PCSC - PC/SC 비접촉 리더 (USB)" << "PC/SC 비접촉 리더 (USB)";
    QTest::newRow("MS7120") << 3 << "MS7120" << "MS7120 - 시리얼" << "시리얼";
    QTest::newRow("CR-100") << 4 << "CR-100" << "CR-100 - 시리얼" << "시리얼";
    QTest::newRow("JST1320") << 5 << "JST1320" << "JST1320 - 시리얼" << "시리얼";
    QTest::newRow("typed by hand") << -1 << "XR-9" << "XR-9" << "";
}

void TestReaderSet::modelListDescribesEachCode()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QFETCH(QString, listed);
    QFETCH(QString, description);
    const auto form = dialog(confPath());
    QCOMPARE(comboItems(form->ReaderModel), (QStringList{"NONE", "KBTYPE", "PCSC", "MS7120", "CR-100", "JST1320"}));
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(form->ReaderModel->itemDelegate());
    QVERIFY(delegate);
    // displayText is called on the bare code, while itemText, checked above, stays the bare code.
    QCOMPARE(delegate->displayText(code, QLocale()), listed);
    if (index >= 0)
        form->ReaderModel->setCurrentIndex(index);
    else
        form->ReaderModel->setEditText(code);
    QCOMPARE(form->ReaderModel->currentText(), code);
    QCOMPARE(form->lbModelDescription->text(), description);
    form->btnOk->click();
    // Only the code is stored, e.g. "CR-100", never "CR-100 - 시리얼".
    QCOMPARE(IniFile(confPath()).readString(QStringLiteral("READER"), QStringLiteral("MODEL")), code);
}

void TestReaderSet::applyFailureKeepsDialogOpen()
{
    // The folder "missing" does not exist, so writing the settings fails.
    const auto form = dialog(m_dir->filePath(QStringLiteral("missing/zelvobrivo.conf")));
    form->btnOk->click();
    QCOMPARE(m_reports.size(), 1);
    QVERIFY(m_reports.first().startsWith(QStringLiteral("설정을 저장하지 못했습니다.")));
    // 0 is the result the dialog had before any button, so a failed Apply neither accepts nor
    // closes it; the message goes to the handler exactly once.
    QCOMPARE(form->result(), 0);
}

void TestReaderSet::cancelWritesNothing()
{
    // CRLF line ends included: the comparison is byte for byte, so Cancel must not even rewrite
    // the file.
    const QByteArray original = "[READER]\r\nLENGTH=7\r\n";
    QVERIFY(writeFile(confPath(), original));
    const auto form = dialog(confPath());
    form->setColorChooser([](const QColor &) { return QColor(Qt::red); });
    form->btnSelectedColor->click();
    form->ReaderLength->setValue(9);
    form->btnCancel->click();
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QCOMPARE(readFile(confPath()), original);
}

// The picture is copied the moment it is chosen, not by Apply, and Cancel does not take it back;
// whatever the source's name or extension, the copy is image/bgimg.jpg.
void TestReaderSet::backgroundCopied()
{
    const QString first = m_dir->filePath(QStringLiteral("first.jpg"));
    const QString second = m_dir->filePath(QStringLiteral("second.jpeg"));
    QVERIFY(writeFile(first, "first picture"));
    QVERIFY(writeFile(second, "second picture"));
    const auto form = dialog(confPath());

    form->btnPic->click(); // chooser cancelled: nothing happens
    // The image folder is made only when a picture is actually chosen.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("image"))));

    form->setPictureChooser([first] { return first; });
    form->btnPic->click();
    QCOMPARE(readFile(picturePath()), QByteArray("first picture"));

    form->setPictureChooser([second] { return second; });
    form->btnPic->click();
    QCOMPARE(readFile(picturePath()), QByteArray("second picture"));

    // Choosing the current picture itself keeps it.
    form->setPictureChooser([this] { return picturePath(); });
    form->btnPic->click();
    QCOMPARE(readFile(picturePath()), QByteArray("second picture"));

    form->btnCancel->click();
    QCOMPARE(readFile(picturePath()), QByteArray("second picture"));
    QVERIFY(m_reports.isEmpty());
    // Copying a picture writes no settings file.
    QVERIFY(!QFile::exists(confPath()));
}

void TestReaderSet::backgroundCopyFailures_data()
{
    // True: a plain file named "image" stands where the folder must be made; false: the folder
    // exists but the chosen source does not.
    QTest::addColumn<bool>("imageIsFile");
    QTest::addColumn<QString>("reportStart");

    QTest::newRow("image folder cannot be made") << true << QStringLiteral("배경 그림 폴더를 만들 수 없습니다.");
    QTest::newRow("source unreadable, old picture kept") << false << QStringLiteral("배경 그림을 복사하지 못했습니다.");
}

void TestReaderSet::backgroundCopyFailures()
{
    QFETCH(bool, imageIsFile);
    QFETCH(QString, reportStart);

    const QString image = m_dir->filePath(QStringLiteral("image"));
    if (imageIsFile) {
        QVERIFY(writeFile(image, "not a folder"));
    } else {
        QVERIFY(QDir().mkpath(image));
        QVERIFY(writeFile(picturePath(), "old picture"));
    }
    const QString source = imageIsFile ? m_dir->filePath(QStringLiteral("pic.jpg"))
                                       : m_dir->filePath(QStringLiteral("missing.jpg"));
    if (imageIsFile)
        QVERIFY(writeFile(source, "picture"));

    const auto form = dialog(confPath());
    form->setPictureChooser([source] { return source; });
    form->btnPic->click();
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith(reportStart), qPrintable(m_reports.first()));
    // In both failures what was there before stays as it was.
    if (imageIsFile)
        QCOMPARE(readFile(image), QByteArray("not a folder"));
    else
        QCOMPARE(readFile(picturePath()), QByteArray("old picture"));
}

void TestReaderSet::portList()
{
    const auto form = dialog(confPath());
    QStringList designList{QStringLiteral("NONE")};
    // With no serial ports found, the list is NONE followed by COM1 to COM10.
    for (int i = 1; i <= 10; ++i)
        designList << QStringLiteral("COM%1").arg(i);

    // Whatever this computer has: its ports under "NONE", or the design list without any.
    QStringList found;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        found << port.portName();
    const QStringList shown = comboItems(form->ReaderComPort);
    if (found.isEmpty()) {
        QCOMPARE(shown, designList);
    } else {
        QCOMPARE(shown.first(), QStringLiteral("NONE"));
        found.sort();
        QStringList rest = shown.mid(1);
        rest.sort();
        QCOMPARE(rest, found);
    }

    // The given ports replace the list, in an order that compares the digits as numbers: ttyS2
    // before ttyS10, unlike plain text order.
    form->FillPortList({QStringLiteral("ttyS10"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyS2")});
    const QStringList replaced{QStringLiteral("NONE"), QStringLiteral("ttyS2"),
                               QStringLiteral("ttyS10"), QStringLiteral("ttyUSB0")};
    QCOMPARE(comboItems(form->ReaderComPort), replaced);
    // Refilling the list returns the choice to NONE.
    QCOMPARE(form->ReaderComPort->currentText(), QStringLiteral("NONE"));
    // An empty port list leaves the previous items in place.
    form->FillPortList({});
    QCOMPARE(comboItems(form->ReaderComPort), replaced);
}

// The reader's name prefix and the card number's form: shown as stored (an unknown form as the
// default), open to change for the PC/SC model only, and written by Apply for that model only.
void TestReaderSet::pcscSettings_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shownPrefix");
    QTest::addColumn<QString>("shownFormat");
    QTest::newRow("nothing stored") << QByteArray("[READER]\nMODEL=PCSC\n") << "" << "HEX";
    // The lowercase "decbe" is shown as DECBE, so the stored form is read without regard to case.
    QTest::newRow("stored") << QByteArray("[READER]\nMODEL=PCSC\nPCSCREADER=ACS ACR122U\nUIDFORMAT=decbe\n")
                            << "ACS ACR122U" << "DECBE";
    // A form the dialog does not know is shown as HEX, the default.
    QTest::newRow("unknown format") << QByteArray("[READER]\nMODEL=PCSC\nUIDFORMAT=BCD\n") << "" << "HEX";
}

void TestReaderSet::pcscSettings()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shownPrefix);
    QFETCH(QString, shownFormat);
    QVERIFY(writeFile(confPath(), stored));
    const auto form = dialog(confPath());
    QCOMPARE(form->ReaderPcscName->currentText(), shownPrefix);
    QCOMPARE(form->ReaderUidFormat->currentData().toString(), shownFormat);
    QCOMPARE(form->ReaderUidFormat->count(), 3);
    QVERIFY(form->ReaderPcscName->isEnabled() && form->ReaderUidFormat->isEnabled());
    // The name box has no items because the socket leads to no daemon; the stored prefix shows
    // only as its edit text.
    QCOMPARE(form->ReaderPcscName->count(), 0); // no pcscd answers here

    // Leaving PCSC disables both boxes, and Apply then keeps the file's PCSCREADER as it was.
    form->ReaderModel->setCurrentText(QStringLiteral("KBTYPE"));
    QVERIFY(!form->ReaderPcscName->isEnabled() && !form->ReaderUidFormat->isEnabled());
    form->btnOk->click();
    // Not written for another model: the file keeps what it had.
    QCOMPARE(IniFile(confPath()).keyExists(QStringLiteral("READER"), QStringLiteral("PCSCREADER")),
             stored.contains("PCSCREADER"));

    // A second dialog reads the file as the first left it, with the model back to PCSC.
    const auto again = dialog(confPath());
    again->ReaderModel->setCurrentText(QStringLiteral("PCSC"));
    // The spaces around the name are dropped on Apply, as the check below shows.
    again->ReaderPcscName->setEditText(QStringLiteral(" Identiv uTrust "));
    // Each form's item carries its code as data, so DEC is found by that and not by the text
    // displayed.
    again->ReaderUidFormat->setCurrentIndex(again->ReaderUidFormat->findData(QStringLiteral("DEC")));
    again->btnOk->click();
    const IniFile ini(confPath());
    QCOMPARE(ini.readString(QStringLiteral("READER"), QStringLiteral("MODEL")), QStringLiteral("PCSC"));
    QCOMPARE(ini.readString(QStringLiteral("READER"), QStringLiteral("PCSCREADER")), QStringLiteral("Identiv uTrust"));
    QCOMPARE(ini.readString(QStringLiteral("READER"), QStringLiteral("UIDFORMAT")), QStringLiteral("DEC"));
}

QTEST_MAIN(TestReaderSet)
#include "test_readerset.moc"
