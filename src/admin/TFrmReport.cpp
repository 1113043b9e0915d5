/*
 * Runs a modal report window in which the user picks a period and one of the fixed reports.
 * Opening a report clears any previous result, checks the period, loads a ReportTable through the
 * data module's database and hands it to the grid; the chart is shown only when the table asks for
 * one. m_loaded holds the loaded report's index, or -1, and drives the caption, the enabled
 * buttons and the ini section used for the column layout. The grid's shownRowsChanged signal keeps
 * the caption and the chart in step with its filter. Dialogs, the print preview and the date go
 * through process-wide hooks that tests can replace.
 */
#include "TFrmReport.h"

#include "DateBox.h"
#include "FbError.h"
#include "ReportExporter.h"
#include "ReportChartView.h"
#include "ReportGrid.h"
#include "ReportPrinter.h"
#include "Reports.h"
#include "TDm.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// One Hooks value is shared by every report window and created on first use, so setHooks replaces
// it for all of them at once.
TFrmReport::Hooks &hooks()
{
    static TFrmReport::Hooks hooks;
    return hooks;
}

QDate today()
{
    // With no today hook the system date is used, so the default period and the PDF's date follow
    // the clock.
    return hooks().today ? hooks().today() : QDate::currentDate();
}

const QString WindowTitle = QStringLiteral("보고서");

// The save dialog's types, by filter index.
const ReportExporter::Format SaveFormats[] = {
    ReportExporter::Format::Text, ReportExporter::Format::Csv,  ReportExporter::Format::Html,
    ReportExporter::Format::Rtf,  ReportExporter::Format::Xls,  ReportExporter::Format::Xlsx,
    ReportExporter::Format::Pdf,
};

} // namespace

void TFrmReport::setHooks(Hooks newHooks)
{
    hooks() = std::move(newHooks);
}

// These must stay in the same order as SaveFormats, because btnSaveClick maps the chosen filter's
// position to the format at that position: the third filter, index 2, exports Html.
QStringList TFrmReport::saveFilters()
{
    return {QStringLiteral("텍스트 파일(*.txt)"),         QStringLiteral("쉼표 구분자 텍스트 파일 (*.csv)"),
            QStringLiteral("웹 문서 (*.htm)"),          QStringLiteral("서식있는 텍스트 파일 (*.rtf)"),
            QStringLiteral("엑셀(97~2013)(*.xls)"),        QStringLiteral("엑셀 통합 문서 (*.xlsx)"),
            QStringLiteral("PDF 문서 (*.pdf)")};
}

TFrmReport::TFrmReport(TDm &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmReport"));
    setWindowTitle(WindowTitle);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Controls are built before FormCreate, which sets the dates on them and calls updateButtons,
    // so these two calls cannot be swapped.
    buildControls();
    FormCreate();
}

TFrmReport::~TFrmReport() = default;

void TFrmReport::buildControls()
{
    sDate = new DateBox(this);
    sDate->setObjectName(QStringLiteral("sDate"));
    eDate = new DateBox(this);
    eDate->setObjectName(QStringLiteral("eDate"));

    repMenu = new QComboBox(this);
    repMenu->setObjectName(QStringLiteral("repMenu"));
    repMenu->addItems(Reports::menuTexts());
    repMenu->addItem(QString()); // the blank item runs nothing
    repMenu->setPlaceholderText(QStringLiteral("원하는 메뉴를 선택하세요.."));
    // Index -1 shows the placeholder, so no report is chosen and Open stays disabled until the
    // user picks one.
    repMenu->setCurrentIndex(-1);
    repMenu->setMinimumContentsLength(18);
    // activated fires only on a user choice, even of the same item, and reopens the report;
    // currentIndexChanged also follows programmatic changes and only refreshes the buttons.
    connect(repMenu, &QComboBox::activated, this, &TFrmReport::repMenuChange);
    connect(repMenu, &QComboBox::currentIndexChanged, this, &TFrmReport::updateButtons);

    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Without auto-default, pressing Enter in the dialog does not click one of these buttons.
        b->setAutoDefault(false);
        return b;
    };
    btnOpen = button("btnOpen", QStringLiteral("열기"));
    btnFix = button("btnFix", QStringLiteral("고정"));
    btnSave = button("btnSave", QStringLiteral("저장"));
    btnPrint = button("btnPrint", QStringLiteral("출력"));
    btnClose = button("btnClose", QStringLiteral("닫기"));
    connect(btnOpen, &QPushButton::clicked, this, &TFrmReport::btnOpenClick);
    connect(btnFix, &QPushButton::clicked, this, &TFrmReport::btnFixClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrmReport::btnSaveClick);
    connect(btnPrint, &QPushButton::clicked, this, &TFrmReport::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    DBGrid = new ReportGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    // Any change in the rows the grid shows, from a filter or a new table, refreshes the caption,
    // the chart and the buttons.
    connect(DBGrid, &ReportGrid::shownRowsChanged, this, &TFrmReport::shownRowsChanged);
    chartView = new ReportChartView(this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->hide();
    // The chart under the grid: its bars and their labels get the window's whole width.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(DBGrid);
    splitter->addWidget(chartView);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("기간"), this));
    top->addWidget(sDate);
    top->addWidget(new QLabel(QStringLiteral("~"), this));
    top->addWidget(eDate);
    top->addSpacing(12);
    top->addWidget(repMenu, 1);
    top->addWidget(btnOpen);
    top->addWidget(btnFix);
    top->addWidget(btnSave);
    top->addWidget(btnPrint);
    top->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    resize(1000, 640);
}

void TFrmReport::FormCreate()
{
    const QDate now = today();
    sDate->setDate(Reports::defaultFirstDay(now));
    eDate->setDate(Reports::defaultLastDay(now));
    updateButtons();
}

void TFrmReport::updateButtons()
{
    const int index = repMenu->currentIndex();
    // Index -1 and any index from Reports::Count on leave Open disabled.
    btnOpen->setEnabled(index >= 0 && index < Reports::Count);
    btnFix->setEnabled(hasResult());
    // Save also needs at least one shown row, so a filter that hides every row disables Save while
    // Fix and Print stay enabled.
    btnSave->setEnabled(hasResult() && DBGrid->shownRowCount() > 0);
    btnPrint->setEnabled(hasResult());
}

// The caption counts the rows shown, and the loaded ones beside them while a filter hides some;
// the chart follows the shown rows.
void TFrmReport::shownRowsChanged()
{
    if (hasResult()) {
        const auto count = [](int rows) { return ReportCellText(qint64(rows), ReportColumn::Type::Integer); };
        const int shown = DBGrid->shownRowCount();
        const int loaded = DBGrid->loadedRowCount();
        // With 30 rows loaded and a filter showing 12, rows reads "12 / 30"; with nothing hidden
        // it is just the count.
        const QString rows = shown == loaded ? count(loaded) : QStringLiteral("%1 / %2").arg(count(shown), count(loaded));
        setWindowTitle(QStringLiteral("%1 [자료수 : %2 건]").arg(Reports::menuTexts().at(m_loaded), rows));
        // The chart is rebuilt only while visible, and from the shown rows rather than the whole
        // table.
        if (!chartView->isHidden()) {
            ReportTableSource source = DBGrid->shownRowsSource();
            chartView->setChart(ReportChart::fromSource(source));
        }
    }
    updateButtons();
}

bool TFrmReport::hasResult() const
{
    return m_loaded >= 0;
}

void TFrmReport::closeResult()
{
    // m_loaded is reset before updateButtons, so hasResult is already false when the buttons are
    // recomputed.
    DBGrid->clearFilter();
    DBGrid->clear();
    m_loaded = -1;
    chartView->setChart({});
    chartView->hide();
    setWindowTitle(WindowTitle);
    updateButtons();
}

void TFrmReport::repMenuChange()
{
    // btnOpenClick returns before clearing for an index outside the reports, so choosing such an
    // item only clears the window here.
    closeResult();
    btnOpenClick();
}

void TFrmReport::btnOpenClick()
{
    const int index = repMenu->currentIndex();
    if (index < 0 || index >= Reports::Count)
        return;
    // Clearing first means that a rejected period or a failed load leaves an empty window, not the
    // previous report under the new choice.
    closeResult();
    // A reversed period would show an empty report as if nothing had been served.
    if (const QString problem = Reports::periodProblem(index, sDate->date(), eDate->date()); !problem.isEmpty()) {
        showMessage(QMessageBox::Warning, QApplication::applicationDisplayName(), problem);
        return;
    }
    ReportTable table;
    try {
        table = Reports::load(m_dm.Database(), index, sDate->date(), eDate->date());
    } catch (const FbError &error) {
        // The message appears only when the data module's handler returns true; otherwise the
        // handler has dealt with the error itself.
        if (m_dm.pFibErrorHandlerFIBErrorEvent(error))
            showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error.message());
        return; // the grid stays empty
    }
    // m_loaded is set before RestoreReportLayout, which takes its ini section from it. The chart
    // is shown or hidden before shownRowsChanged, which only draws a visible chart.
    m_loaded = index;
    chartView->setVisible(table.chart != ReportChartKind::None);
    DBGrid->setTable(std::move(table));
    RestoreReportLayout();
    shownRowsChanged();
}

QString TFrmReport::layoutSection(int report)
{
    // The number is zero-padded to three digits: report 7 gives REPORT007 and report 12 gives
    // REPORT012.
    return QStringLiteral("REPORT%1").arg(report, 3, 10, QLatin1Char('0'));
}

void TFrmReport::RestoreReportLayout()
{
    if (QFileInfo::exists(m_dm.IniFileName()))
        DBGrid->restoreLayout(m_dm.IniFileName(), layoutSection(m_loaded));
}

void TFrmReport::btnFixClick()
{
    if (!hasResult())
        return;
    QString error;
    // Writes the current column layout under this report's section; a failure comes back in error
    // and is shown.
    if (!DBGrid->saveLayout(m_dm.IniFileName(), layoutSection(m_loaded), &error))
        showMessage(QMessageBox::Warning, QApplication::applicationDisplayName(), error);
}

void TFrmReport::btnSaveClick()
{
    if (!hasResult() || DBGrid->shownRowCount() == 0)
        return;
    int filter = 0;
    QString chosen;
    if (hooks().saveFile) {
        // A hook supplies both the file name and the filter index, so no file dialog is shown.
        chosen = hooks().saveFile(&filter);
    } else {
        const QStringList filters = saveFilters();
        QString selected = filters.first();
        chosen = QFileDialog::getSaveFileName(this, QStringLiteral("다른 이름으로 저장"), QString(),
                                              filters.join(QStringLiteral(";;")), &selected);
        // indexOf returns -1 when the selected text is not in the list, and qMax turns that into
        // 0, the text format.
        filter = qMax(0, int(filters.indexOf(selected)));
    }
    // Cancelling gives an empty name; the range check also covers a hook that returns an index
    // outside SaveFormats.
    if (chosen.isEmpty() || filter < 0 || filter >= int(std::size(SaveFormats)))
        return;
    const ReportExporter::Format format = SaveFormats[filter];
    const QString fileName = ReportFileName(chosen, format);
    // Only the shown rows are exported, so an active filter limits what goes into the file.
    ReportTableSource shown = DBGrid->shownSource();
    QString error;
    bool written = false;
    if (format == ReportExporter::Format::Pdf) {
        // PDF is the only format that gets the chart and today's date; every other format goes
        // through an exporter made for it.
        written = ExportReportPdf(fileName, shown, today(), &error, chartView->chart());
    } else {
        const std::unique_ptr<ReportExporter> exporter = ReportExporter::create(format);
        written = ExportReportFile(fileName, *exporter, shown, &error);
    }
    if (!written)
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error);
}

void TFrmReport::btnPrintClick()
{
    if (!hasResult())
        return;
    ReportTableSource shown = DBGrid->shownSource();
    // Both paths get the shown rows and the current chart, which stays empty for a report without
    // one because closeResult cleared it.
    if (hooks().printPreview)
        hooks().printPreview(shown, chartView->chart());
    else
        ShowReportPrintPreview(this, shown, chartView->chart());
}

void TFrmReport::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    if (hooks().message) {
        hooks().message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}
