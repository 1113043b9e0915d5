/*
 * A settings dialog for the card reader and the notice screen. It loads the stored values from the
 * configuration file into its boxes when it is built, lets them be edited, and writes them all
 * back in one call when applied. The constructor fills the port list from the serial ports it
 * finds, then loads the stored values, then runs the model handler so that the PC/SC boxes match
 * the loaded model. The picture, color and message hooks default to Qt dialogs and can be swapped
 * through the setters. The background picture is copied at once, while the panel color waits in
 * m_rgb until the settings are applied.
 */
#include "TFrmReaderSet.h"

#include "CardUid.h"
#include "CheckerSettings.h"
#include "PcscCardWatch.h"
#include "ReaderModels.h"
#include "TNumIntEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This value is put in the color dialog's first custom slot. Its three bytes are equal, so it
// means the same color in either byte order.
constexpr quint32 defaultPanelColor = 0x676767;

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *push = new QPushButton(text, parent);
    push->setObjectName(QLatin1String(name));
    // Enter in a box must not apply the dialog.
    push->setAutoDefault(false);
    return push;
}

QComboBox *editableCombo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    // A value typed by hand is stored as typed, never added to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    return combo;
}

// The limits go in before the value. For example, ReaderLeft gets 1..20 and starts at 1.
TNumIntEdit *numberBox(QWidget *parent, const char *name, qint64 min, qint64 max, qint64 value)
{
    auto *box = new TNumIntEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setErrorMessage(NumericNoMessage);
    box->setMin(min);
    box->setMax(max);
    box->setValue(value);
    return box;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

// The model list shows what each code is; the box itself keeps the bare code, as stored.
class ModelItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A code such as "X" with the description "Y" is shown as "X - Y". A code with no description
    // is shown bare.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        const QString code = QStyledItemDelegate::displayText(value, locale);
        const QString description = ReaderModelDescription(code);
        return description.isEmpty() ? code : code + QStringLiteral(" - ") + description;
    }
};

// The codes keep the order that ReaderModelList gives them.
QStringList modelCodes()
{
    QStringList codes;
    for (const ReaderModelInfo &model : ReaderModelList())
        codes << model.code;
    return codes;
}

// The none entry comes first, then COM1 to COM10, for eleven items. FillPortList replaces this
// list only when at least one real port is found.
QStringList designPortList()
{
    QStringList ports{ReaderPortNone};
    for (int i = 1; i <= 10; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    return ports;
}

// "COM2" before "COM10", "ttyS2" before "ttyS10".
bool portNameLess(const QString &a, const QString &b)
{
    // This splits a name into its text and its trailing number. "COM10" becomes ("COM", 10) and
    // "COM2" becomes ("COM", 2), so COM2 sorts first. A run of more than 9 digits counts as -1,
    // which keeps toLongLong from overflowing and sorts such names first within their prefix. With
    // no digits at all, the empty digit string gives 0.
    const auto split = [](const QString &name) {
        qsizetype digitsAt = name.size();
        while (digitsAt > 0 && name.at(digitsAt - 1).isDigit())
            --digitsAt;
        const QString digits = name.mid(digitsAt);
        return std::make_pair(name.left(digitsAt), digits.size() > 9 ? -1LL : digits.toLongLong());
    };
    const auto keyA = split(a);
    const auto keyB = split(b);
    if (keyA != keyB)
        return keyA < keyB;
    // Equal keys, such as "COM" and "COM0" (both ("COM", 0)), still get a strict order through the
    // plain string comparison.
    return a < b;
}

// Copies through a temporary file, so a failed copy leaves an existing picture as it was.
bool copyReplacing(const QString &source, const QString &target, QString *error)
{
    // canonicalFilePath is empty for a path that does not exist. The isEmpty check keeps two
    // missing paths from counting as the same file. Copying a file onto itself is treated as
    // already done.
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    if (!canonicalSource.isEmpty() && canonicalSource == QFileInfo(target).canonicalFilePath())
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. An early return
    // or cancelWriting therefore leaves the old picture in place.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // The file is copied in 64 KiB pieces from a stack buffer, so a large picture is never held in
    // memory whole.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0) {
            *error = in.errorString();
            // The partial temporary file is thrown away, so the error comes from the read and the
            // target is untouched.
            out.cancelWriting();
            return false;
        }
        if (read == 0)
            break;
        if (out.write(buffer, read) != read)
            break; // reported by commit()
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

TFrmReaderSet::TFrmReaderSet(const QString &confFileName, const QString &programFolder,
                             QWidget *parent)
    : QDialog(parent)
    , m_confFileName(confFileName)
    , m_programFolder(programFolder)
{
    // These default hooks open the real dialogs. The setters below replace them, so the dialog can
    // run without modal windows.
    m_choosePicture = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("JPEG Image File (*.jpg *.jpeg)"));
    };
    m_chooseColor = [this](const QColor &current) {
        // Slot 0 is set again on every call, so the default panel color is always offered.
        QColorDialog::setCustomColor(0, colorFromWindowsValue(defaultPanelColor));
        return QColorDialog::getColor(current, this);
    };
    m_report = [this](const QString &message) {
        QMessageBox::warning(this, QApplication::applicationDisplayName(), message);
    };

    setObjectName(QStringLiteral("FrmReaderSet"));
    setWindowTitle(QStringLiteral("환경 설정"));
    QFont dialogFont(QStringLiteral("굴림"));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);

    GroupBox3 = new QGroupBox(QStringLiteral("카드 장비 설정"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    QPalette white = GroupBox3->palette();
    white.setColor(QPalette::Window, Qt::white);
    GroupBox3->setPalette(white);
    GroupBox3->setAutoFillBackground(true);
    ReaderModel = editableCombo(GroupBox3, "ReaderModel", modelCodes());
    ReaderModel->setItemDelegate(new ModelItemDelegate(ReaderModel));
    // The list view is widened to its widest "code - description" line plus 8 pixels, because the
    // closed box shows only the code.
    ReaderModel->view()->setMinimumWidth(ReaderModel->view()->sizeHintForColumn(0) + 8);
    lbModelDescription = new QLabel(ReaderModelDescription(ReaderModel->currentText()), GroupBox3);
    lbModelDescription->setObjectName(QStringLiteral("lbModelDescription"));
    // Connected before FormActivate, so a stored model that changes the text updates the
    // description and the PC/SC boxes.
    connect(ReaderModel, &QComboBox::currentTextChanged, this, &TFrmReaderSet::modelChanged);
    ReaderComPort = editableCombo(GroupBox3, "ReaderComPort", designPortList());
    ReaderComPort->setMaxVisibleItems(15);
    // The start offset runs 1..20, and the number of digits (next line) runs 4..20 with 8 as the
    // start.
    ReaderLeft = numberBox(GroupBox3, "ReaderLeft", 1, 20, 1);
    ReaderLength = numberBox(GroupBox3, "ReaderLength", 4, 20, 8);
    chDataLength = checkBox(GroupBox3, "chDataLength", QStringLiteral("유효자리 기능 사용"));
    // This list stays empty until a PC/SC model is first chosen. After that, FillPcscReaderList
    // fills it with reader name prefixes.
    ReaderPcscName = editableCombo(GroupBox3, "ReaderPcscName", {});
    ReaderPcscName->lineEdit()->setPlaceholderText(QStringLiteral("비우면 처음 찾은 리더"));
    ReaderUidFormat = new QComboBox(GroupBox3);
    ReaderUidFormat->setObjectName(QStringLiteral("ReaderUidFormat"));
    // The shown text joins the code and its description, while the item data holds the bare code.
    // btnOkClick stores that data and FormActivate finds the item by it.
    for (const UidFormatInfo &format : UidFormatList())
        ReaderUidFormat->addItem(format.code + QStringLiteral(" - ") + format.description, format.code);

    auto *readerGrid = new QGridLayout(GroupBox3);
    readerGrid->addWidget(new QLabel(QStringLiteral("모델명"), GroupBox3), 0, 0);
    readerGrid->addWidget(ReaderModel, 0, 1, 1, 2);
    readerGrid->addWidget(lbModelDescription, 0, 3, 1, 2);
    readerGrid->addWidget(new QLabel(QStringLiteral("포트번호"), GroupBox3), 1, 0);
    readerGrid->addWidget(ReaderComPort, 1, 1, 1, 4);
    readerGrid->addWidget(new QLabel(QStringLiteral("유효자리"), GroupBox3), 2, 0);
    readerGrid->addWidget(ReaderLeft, 2, 1);
    readerGrid->addWidget(new QLabel(QStringLiteral("부터"), GroupBox3), 2, 2);
    readerGrid->addWidget(ReaderLength, 2, 3);
    readerGrid->addWidget(new QLabel(QStringLiteral("자리"), GroupBox3), 2, 4);
    readerGrid->addWidget(chDataLength, 3, 0, 1, 5);
    readerGrid->addWidget(new QLabel(QStringLiteral("PC/SC 리더"), GroupBox3), 4, 0);
    readerGrid->addWidget(ReaderPcscName, 4, 1, 1, 4);
    readerGrid->addWidget(new QLabel(QStringLiteral("카드번호 형식"), GroupBox3), 5, 0);
    readerGrid->addWidget(ReaderUidFormat, 5, 1, 1, 4);

    GroupBox4 = new QGroupBox(QStringLiteral("알림 화면 설정"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    chSound = checkBox(GroupBox4, "chSound", QStringLiteral("음성 알림"));
    chSound->setChecked(true);
    // The display time is in milliseconds, 1000..10000, starting at 1500 (1.5 seconds).
    edtVisitTime = numberBox(GroupBox4, "edtVisitTime", 1000, 10000, 1500);
    btnPic = button(GroupBox4, "btnPic", QStringLiteral("배경 지정"));
    btnSelectedColor = button(GroupBox4, "btnSelectedColor", QStringLiteral("배경 색상"));
    pnColor = new QFrame(GroupBox4);
    pnColor->setObjectName(QStringLiteral("pnColor"));
    pnColor->setFrameShape(QFrame::Box);
    pnColor->setMinimumHeight(24);
    pnColor->setAutoFillBackground(true);
    // No limits are set for the top margin here, unlike the other number boxes.
    edtTopMargine = new TNumIntEdit(GroupBox4);
    edtTopMargine->setObjectName(QStringLiteral("edtTopMargine"));
    edtTopMargine->setErrorMessage(NumericNoMessage);

    auto *displayGrid = new QGridLayout(GroupBox4);
    displayGrid->addWidget(chSound, 0, 0, 1, 3);
    displayGrid->addWidget(
        new QLabel(QStringLiteral("화면알림 시간                   (1,000~10,000) 밀리초"), GroupBox4),
        1, 0);
    displayGrid->addWidget(edtVisitTime, 1, 1);
    displayGrid->addWidget(new QLabel(QStringLiteral("1,000 = 1초"), GroupBox4), 2, 0, 1, 3);
    displayGrid->addWidget(btnPic, 3, 0);
    displayGrid->addWidget(btnSelectedColor, 3, 1);
    displayGrid->addWidget(pnColor, 4, 1);
    displayGrid->addWidget(new QLabel(QStringLiteral("상단 여백"), GroupBox4), 5, 0);
    displayGrid->addWidget(edtTopMargine, 5, 1);
    displayGrid->addWidget(new QLabel(QStringLiteral("픽셀"), GroupBox4), 5, 2);

    auto *notice = new QLabel(QStringLiteral("프로그램을 다시 실행해야  변경 내용이 적용됩니다."), this);
    notice->setObjectName(QStringLiteral("lbNotice"));
    QPalette red = notice->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    notice->setPalette(red);

    btnOk = button(this, "btnOk", QStringLiteral("적용"));
    btnCancel = button(this, "btnCancel", QStringLiteral("취소"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox3);
    layout->addWidget(GroupBox4);
    layout->addWidget(notice);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TFrmReaderSet::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmReaderSet::btnCancelClick);
    connect(btnPic, &QPushButton::clicked, this, &TFrmReaderSet::btnPicClick);
    connect(btnSelectedColor, &QPushButton::clicked, this, &TFrmReaderSet::btnSelectedColorClick);

    // The design size, grown just enough where the texts need more room than it leaves.
    setFixedSize(QSize(406, 424).expandedTo(layout->minimumSize()));

    // The ports are listed before the stored port is set, so that a stored name found on this
    // computer matches a list entry. FillPortList also keeps whatever text is already in the box.
    FormCreate();
    FormActivate();
    // This runs explicitly because setCurrentText emits no change signal when the stored model
    // equals the first item. Without it, the PC/SC boxes could be left enabled for a serial model.
    modelChanged(ReaderModel->currentText());
}

void TFrmReaderSet::setPictureChooser(std::function<QString()> chooser)
{
    m_choosePicture = std::move(chooser);
}

void TFrmReaderSet::setColorChooser(std::function<QColor(const QColor &)> chooser)
{
    m_chooseColor = std::move(chooser);
}

void TFrmReaderSet::setMessageHandler(std::function<void(const QString &)> handler)
{
    m_report = std::move(handler);
}

quint32 TFrmReaderSet::colorToWindowsValue(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Red goes in the low byte and blue in the third byte. For example, QColor(0x11, 0x22, 0x33)
    // becomes 0x332211.
    return quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16;
}

QColor TFrmReaderSet::colorFromWindowsValue(quint32 value)
{
    // This is the reverse of colorToWindowsValue. Any bits above the third byte are ignored.
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

void TFrmReaderSet::FormCreate()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names << port.portName();
    FillPortList(names);
}

void TFrmReaderSet::FillPortList(const QStringList &portNames)
{
    // If no serial ports are found, the design list of COM1 to COM10 stays.
    if (portNames.isEmpty())
        return;
    QStringList sorted = portNames;
    std::sort(sorted.begin(), sorted.end(), portNameLess);
    // clear() would drop the box text, so the current or typed port is kept and put back
    // afterwards. It is kept even when it is not in the new list.
    const QString typed = ReaderComPort->currentText();
    ReaderComPort->clear();
    ReaderComPort->addItems(sorted);
    ReaderComPort->insertItem(0, ReaderPortNone);
    ReaderComPort->setCurrentText(typed);
}

// pcscd is asked only for this model: the other models' dialog never talks to it.
void TFrmReaderSet::FillPcscReaderList()
{
    // The flag is set first, so pcscd is asked at most once per dialog, even when it reports no
    // readers.
    m_pcscListed = true;
    QStringList prefixes;
    for (const QString &name : PcscCardWatch::readerNames()) {
        const QString prefix = PcscReaderPrefix(name);
        // Several readers with the same prefix appear once. Names with an empty prefix are left
        // out.
        if (!prefix.isEmpty() && !prefixes.contains(prefix))
            prefixes << prefix;
    }
    const QString typed = ReaderPcscName->currentText();
    ReaderPcscName->clear();
    ReaderPcscName->addItems(prefixes);
    ReaderPcscName->setCurrentText(typed);
}

void TFrmReaderSet::modelChanged(const QString &model)
{
    lbModelDescription->setText(ReaderModelDescription(model));
    const bool pcsc = isPcscModel(model);
    ReaderPcscName->setEnabled(pcsc);
    ReaderUidFormat->setEnabled(pcsc);
    // The list is filled only on the first switch to a PC/SC model. Later switches reuse it.
    if (pcsc && !m_pcscListed)
        FillPcscReaderList();
}

// The boxes clamp stored values to their limits; an unknown UIDFORMAT shows the default.
void TFrmReaderSet::FormActivate()
{
    const ReaderSettings reader = ReaderSettings::readForDialog(m_confFileName);
    const DisplaySettings display = DisplaySettings::readForDialog(m_confFileName);
    ReaderModel->setCurrentText(reader.model);
    ReaderComPort->setCurrentText(reader.comPort);
    ReaderLeft->setValue(reader.left);
    ReaderLength->setValue(reader.length);
    chDataLength->setChecked(reader.dataCheck);
    ReaderPcscName->setCurrentText(reader.pcscReader);
    UidFormat uidFormat = UidFormat::Hex;
    parseUidFormat(reader.uidFormat, &uidFormat);
    // findData looks up the code stored as item data in the constructor.
    ReaderUidFormat->setCurrentIndex(ReaderUidFormat->findData(uidFormatCode(uidFormat)));
    chSound->setChecked(display.soundPlay);
    edtVisitTime->setValue(display.showMilliseconds);
    setPanelColor(display.rgb);
    edtTopMargine->setValue(display.topMargin);
}

void TFrmReaderSet::setPanelColor(quint32 value)
{
    // m_rgb holds the chosen color until btnOkClick writes it. pnColor only previews it.
    m_rgb = value;
    QPalette palette = pnColor->palette();
    palette.setColor(QPalette::Window, colorFromWindowsValue(value));
    pnColor->setPalette(palette);
}

void TFrmReaderSet::report(const QString &message)
{
    // With no handler set, the message is dropped and the caller still returns as usual.
    if (m_report)
        m_report(message);
}

void TFrmReaderSet::btnOkClick()
{
    ReaderSettings reader;
    reader.model = ReaderModel->currentText();
    reader.comPort = ReaderComPort->currentText();
    reader.left = int(ReaderLeft->Value());
    reader.length = int(ReaderLength->Value());
    reader.dataCheck = chDataLength->isChecked();
    // Only the PC/SC reader name is trimmed. The model and port are stored exactly as typed.
    reader.pcscReader = ReaderPcscName->currentText().trimmed();
    reader.uidFormat = ReaderUidFormat->currentData().toString();
    DisplaySettings display;
    display.soundPlay = chSound->isChecked();
    display.showMilliseconds = int(edtVisitTime->Value());
    display.rgb = m_rgb;
    display.topMargin = int(edtTopMargine->Value());

    QString error;
    // Reader and display settings are written together in one call, so both groups are saved or
    // neither reports success.
    if (!writeCheckerSettings(m_confFileName, reader, display, &error)) {
        // Not saved is not success: say so and keep the dialog open.
        report(QStringLiteral("설정을 저장하지 못했습니다.\n%1").arg(error));
        return;
    }
    // The dialog closes as accepted only after the write succeeded.
    accept();
}

void TFrmReaderSet::btnCancelClick()
{
    reject();
}

// The picture is copied at once; cancelling the dialog afterwards keeps it.
void TFrmReaderSet::btnPicClick()
{
    // No chooser, or a cancelled chooser, gives an empty path, and nothing is copied.
    const QString source = m_choosePicture ? m_choosePicture() : QString();
    if (source.isEmpty())
        return;
    const QDir folder(m_programFolder);
    // mkpath also succeeds when the image folder already exists.
    if (!folder.mkpath(QStringLiteral("image"))) {
        report(QStringLiteral("배경 그림 폴더를 만들 수 없습니다.\n%1")
                   .arg(QDir::toNativeSeparators(folder.filePath(QStringLiteral("image")))));
        return;
    }
    QString error;
    // The picture is always saved as image/bgimg.jpg under the program folder, the file the kiosk
    // window loads as its background at start.
    if (!copyReplacing(source, folder.filePath(QStringLiteral("image/bgimg.jpg")), &error))
        report(QStringLiteral("배경 그림을 복사하지 못했습니다.\n%1").arg(error));
}

void TFrmReaderSet::btnSelectedColorClick()
{
    if (!m_chooseColor)
        return;
    // The current panel color is offered as the start value. An invalid result means the dialog
    // was cancelled, and the color stays as it was.
    const QColor chosen = m_chooseColor(colorFromWindowsValue(m_rgb));
    if (chosen.isValid())
        setPanelColor(colorToWindowsValue(chosen));
}
