/*
 * Builds the modal program-information dialog with two tabs: product and supplier details, and a
 * read-only change history. The constructor registers the compiled-in pictures once, builds every
 * widget, and then fills in the supplier's name, telephone, homepage, e-mail and blog from the
 * given TSalerInfo and URL. Each time the dialog is shown, showEvent centres it on a screen and
 * calls FormShow. FormShow reloads the change history from the program folder's file, then from
 * the installed copy, and falls back to a fixed message when neither can be read. Two local
 * widgets do the painting: SvgPicture draws the logo disc and bottom logo, and Band draws the grey
 * footer.
 */
#include "TFrmAbout.h"

#include "TmUrlLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QVBoxLayout>

// Resources compiled into a static library are registered by hand (outside any namespace): the
// logo of this window, and the splash picture (widgets library) whose mark the window shows.
static void registerAboutPictures()
{
    // The static local is initialised once per process, so later calls register nothing again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(about);
        // The shared resource is registered only when the splash picture is not already reachable.
        if (!QFile::exists(QStringLiteral(":/images/splash.svg")))
            Q_INIT_RESOURCE(shared);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Caps both the size check and the read in readChanges.
constexpr qint64 MaxChangesFileSize = 1024 * 1024; // a change history is a few kilobytes
const QColor BandColor(0x67, 0x67, 0x67);
const QColor BandEdgeColor(0xbd, 0xf0, 0xa8);

// A picture drawn from an SVG resource, or from a part of one cut out as a disc.
class SvgPicture : public QWidget
{
public:
    // With the default (invalid) disc the whole SVG is drawn. A valid disc becomes the view box,
    // so only that rectangle is scaled to the widget's fixed size.
    SvgPicture(const QString &resource, const QSize &size, QWidget *parent, const QRectF &disc = QRectF())
        : QWidget(parent)
        , m_renderer(resource)
        , m_disc(disc.isValid())
    {
        if (m_disc)
            m_renderer.setViewBox(disc);
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_disc) {
            QPainterPath disc;
            // The ellipse is inset one pixel on each side so the clip cuts just inside the disc's
            // edge.
            disc.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1)); // inside the white edge
            painter.setClipPath(disc);
        }
        m_renderer.render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer m_renderer;
    bool m_disc;
};

// A band in the colours of the splash picture's foot: grey with a light green upper edge.
class Band : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), BandColor);
        // The first three pixel rows are painted over in the edge colour.
        painter.fillRect(QRect(0, 0, width(), 3), BandEdgeColor);
    }
};

QFont namedFont(const QString &family, int points, bool bold = false)
{
    QFont font;
    // 새굴림 falls back to 굴림, which the programs map to an installed Korean font.
    font.setFamilies({family, QStringLiteral("굴림")});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Plain black text that turns purple under the mouse, so the links read as ordinary text.
void makePlainLink(TmUrlLabel *link, const QString &family)
{
    link->setFont(namedFont(family, 10));
    link->setFontColor(Qt::black);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(namedFont(QStringLiteral("굴림"), 10));
    return label;
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

const QString TFrmAbout::ProductName = QStringLiteral("ZelvoBrivo 학교 급식 관리");
const QString TFrmAbout::NoChangesText = QStringLiteral("변경 정보를 표시할 수 없습니다.");
const QString TFrmAbout::ChangesFileName = QStringLiteral("brivoadmin.txt");

TFrmAbout::TFrmAbout(const TSalerInfo &info, const QString &programFolder, const QString &blogUrl, QWidget *parent)
    : QDialog(parent)
    , m_info(info)
    , m_programFolder(programFolder)
    , m_blogUrl(blogUrl)
    , m_installedChanges(installedChangesFile())
{
    registerAboutPictures();
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("프로그램 정보"));
    setModal(true);
    buildControls();
    // Must follow buildControls, because it writes into labels that buildControls creates.
    FormCreate();
    // The dialog is at least 480 by 400 pixels, larger if its contents ask for more.
    resize(sizeHint().expandedTo(QSize(480, 400)));
}

void TFrmAbout::buildControls()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tabInfo = buildInfoTab();
    PageControl->addTab(tabInfo, QStringLiteral("프로그램 정보"));

    tabChanges = new QWidget(PageControl);
    tabChanges->setObjectName(QStringLiteral("tabChanges"));
    // Left empty here; FormShow fills it on every show.
    memChanges = new QPlainTextEdit(tabChanges);
    memChanges->setObjectName(QStringLiteral("memChanges"));
    memChanges->setReadOnly(true);
    // Lines are kept unwrapped, with both scroll bars always shown, so the history keeps its own
    // line layout.
    memChanges->setLineWrapMode(QPlainTextEdit::NoWrap);
    memChanges->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memChanges->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *changes = new QVBoxLayout(tabChanges);
    changes->setContentsMargins(0, 0, 0, 0);
    changes->addWidget(memChanges);
    PageControl->addTab(tabChanges, QStringLiteral("변경 사항"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(8, 0, 8, 0);
    pages->addWidget(PageControl);
    layout->addLayout(pages, 1);
    layout->addWidget(buildBottomBand());
}

QWidget *TFrmAbout::buildInfoTab()
{
    auto *tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tabInfo"));

    // The mark of the splash picture: the bowl on its white disc.
    auto *logo = new SvgPicture(QStringLiteral(":/images/splash.svg"), QSize(64, 64), tab, QRectF(121, 24, 100, 100));
    logo->setObjectName(QStringLiteral("imgLogo"));

    lblTitle = new QLabel(ProductName, tab);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(namedFont(QStringLiteral("굴림"), 14, true));
    lblSubTitle = new QLabel(QStringLiteral("학교 급식관리용"), tab);
    lblSubTitle->setObjectName(QStringLiteral("lblSubTitle"));
    lblSubTitle->setFont(namedFont(QStringLiteral("굴림"), 10));

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addStretch();
    titles->addWidget(lblTitle);
    titles->addWidget(lblSubTitle);
    titles->addStretch();
    auto *head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(logo);
    head->addLayout(titles, 1);

    dspSangho = caption(QString(), tab);
    dspSangho->setObjectName(QStringLiteral("dspSangho"));
    lblHomepage = new TmUrlLabel(tab);
    lblHomepage->setObjectName(QStringLiteral("lblHomepage"));
    makePlainLink(lblHomepage, QStringLiteral("새굴림"));
    dspTel = caption(QString(), tab);
    dspTel->setObjectName(QStringLiteral("dspTel"));
    // Only the telephone number can be selected and copied; the other captions are static text.
    dspTel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblEmail = new TmUrlLabel(tab);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    makePlainLink(lblEmail, QStringLiteral("굴림"));
    lblBlog = new TmUrlLabel(tab);
    lblBlog->setObjectName(QStringLiteral("lblBlog"));
    makePlainLink(lblBlog, QStringLiteral("굴림"));

    auto *supplier = new QGridLayout;
    supplier->setHorizontalSpacing(6);
    supplier->setVerticalSpacing(8);
    auto *seller = new QHBoxLayout;
    seller->setSpacing(4);
    seller->addWidget(dspSangho);
    seller->addWidget(lblHomepage);
    seller->addStretch();
    supplier->addWidget(caption(QStringLiteral("공급자  :"), tab), 0, 0);
    supplier->addLayout(seller, 0, 1);
    supplier->addWidget(caption(QStringLiteral("연락처  :"), tab), 1, 0);
    supplier->addWidget(dspTel, 1, 1);
    supplier->addWidget(caption(QStringLiteral("이메일  :"), tab), 2, 0);
    supplier->addWidget(lblEmail, 2, 1, Qt::AlignLeft);
    supplier->addWidget(caption(QStringLiteral("공식블러그  :"), tab), 3, 0);
    supplier->addWidget(lblBlog, 3, 1, Qt::AlignLeft);
    supplier->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    layout->addLayout(head);
    auto *rules = new QVBoxLayout;
    rules->setSpacing(2);
    rules->addWidget(separator(tab));
    rules->addWidget(separator(tab));
    layout->addLayout(rules);
    layout->addLayout(supplier);
    layout->addStretch();
    return tab;
}

QWidget *TFrmAbout::buildBottomBand()
{
    auto *band = new Band(this);
    band->setObjectName(QStringLiteral("pnBottom"));
    auto *logo = new SvgPicture(QStringLiteral(":/about/logo.svg"), QSize(160, 40), band);
    logo->setObjectName(QStringLiteral("imgBottom"));
    btnClose = new QPushButton(QStringLiteral("닫기"), band);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(12, 9, 12, 6);
    layout->addWidget(logo);
    layout->addStretch();
    layout->addWidget(btnClose);
    return band;
}

void TFrmAbout::FormCreate()
{
    dspSangho->setText(m_info.FSangho);
    // The homepage is shown in parentheses after the seller's name, but its link target is the
    // bare address.
    lblHomepage->setText(QStringLiteral("(") + m_info.FHomepage + QStringLiteral(")"));
    lblHomepage->setURL(m_info.FHomepage);
    dspTel->setText(m_info.FTel);
    lblEmail->setText(m_info.FEmail);
    // The mail link gets the Mailto: scheme, while the label shows only the address.
    lblEmail->setURL(QStringLiteral("Mailto:") + m_info.FEmail);
    lblBlog->setText(m_blogUrl);
    lblBlog->setURL(m_blogUrl);
}

QString TFrmAbout::installedChangesFile()
{
    // The programs live in <prefix>/lib/zelvobrivo, the documentation in <prefix>/share/doc/zelvobrivo.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/doc/zelvobrivo/")
                           + ChangesFileName);
}

namespace {

// Plain lines in UTF-8; false for a file that is not there, too large or unreadable.
bool readChanges(const QString &path, QString *text)
{
    const QFileInfo info(path);
    QFile file(path);
    // The size is checked before the file is opened, so a large file is refused without being
    // read.
    if (!info.isFile() || info.size() > MaxChangesFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    // Reads one byte more than the cap. If the file grew past 1,048,576 bytes after the size
    // check, 1,048,577 bytes come back and the file is refused.
    const QByteArray bytes = file.read(MaxChangesFileSize + 1);
    if (bytes.size() > MaxChangesFileSize || file.error() != QFileDevice::NoError)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8); // drops a byte-order mark
    *text = utf8(bytes);
    return true;
}

} // namespace

void TFrmAbout::FormShow()
{
    // The program folder's copy first (the launcher puts one there); a console started on a folder
    // of its own reads the installed one.
    QString text;
    // The second file is tried only when the first fails and an installed path exists. text is set
    // only by a successful read.
    if (readChanges(QDir(m_programFolder).filePath(ChangesFileName), &text)
        || (!m_installedChanges.isEmpty() && readChanges(m_installedChanges, &text)))
        memChanges->setPlainText(text);
    else
        memChanges->setPlainText(NoChangesText);
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    // Centred on the screen, whoever the owner is.
    if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Reloading on every show makes changes to the history file appear the next time the dialog
    // opens.
    FormShow();
    QDialog::showEvent(event);
}
