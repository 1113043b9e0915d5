/*
 * Runs the window that applies a checker's log to the meal records. loadFile reads the log into
 * m_lines and shows each line as a read-only grid row, labelled by its line number in the file.
 * btnApplyClick hands m_lines to the VisitLogApply built at construction and writes each verdict
 * into the last column as it comes back. saveFile reads those verdicts back out of the grid and
 * saves them with the lines. Verdicts and progress are addressed by row index, so m_lines and the
 * grid must keep the same row order. Apply is enabled only after a load while m_apply exists, and
 * save only after a run over the loaded file has finished.
 */
#include "TFrmLoadVisitData.h"

#include "FbError.h"
#include "TDm.h"
#include "VisitLogApply.h"
#include "VisitLogResults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// A function-local static: one Hooks record, created on first use and shared by every window of
// this kind, which setHooks replaces for all of them at once.
TFrmLoadVisitData::Hooks &hooks()
{
    static TFrmLoadVisitData::Hooks hooks;
    return hooks;
}

// A long run hands the event loop this much time now and then, so the window repaints.

constexpr int Columns = 4; // date, time, card number, verdict
// The last of the four columns; setVerdict writes it and saveFile reads it back.
constexpr int VerdictColumn = 3;

// Indexed by the save dialog's filter index, so its order must match saveFilters: 0 is .xls, 1 is
// .xlsx.
constexpr std::array<VisitLogResults::Format, 2> SaveFormats = {VisitLogResults::Format::Xls,
                                                                VisitLogResults::Format::Xlsx};

// Enabled and selectable but not editable, so a verdict changes only through setVerdict; the grid
// owns each item once setItem places it.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
} // namespace

void TFrmLoadVisitData::setHooks(Hooks newHooks)
{
    // Read again on every use through hooks(), so the new hooks also apply to windows already
    // open.
    hooks() = std::move(newHooks);
}

QStringList TFrmLoadVisitData::saveFilters()
{
    // Index 1 here is also what the suffix lambda in btnSaveClick tests for .xlsx.
    return {QStringLiteral("엑셀(97~2013)(*.xls)"), QStringLiteral("엑셀 통합 문서 (*.xlsx)")};
}

TFrmLoadVisitData::TFrmLoadVisitData(TDm &dm, QWidget *parent)
    : LongRunDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmLoadVisitData"));
    setWindowTitle(QStringLiteral("로그 데이터 적용하기")); // as its menu item says
    setModal(true);
    buildControls();
    // If the meal windows cannot be read, m_apply stays null and the window still opens; loadFile
    // then keeps "적용하기" disabled.
    LoadMealWindows();
}

TFrmLoadVisitData::~TFrmLoadVisitData() = default;

void TFrmLoadVisitData::buildControls()
{
    btnOpen = new QPushButton(QStringLiteral("파일 불러오기"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnApply = new QPushButton(QStringLiteral("적용하기"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setEnabled(false);
    btnSave = new QPushButton(QStringLiteral("결과 저장"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setEnabled(false);
    connect(btnOpen, &QPushButton::clicked, this, &TFrmLoadVisitData::btnOpenClick);
    connect(btnApply, &QPushButton::clicked, this, &TFrmLoadVisitData::btnApplyClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrmLoadVisitData::btnSaveClick);

    AdvStringGrid = new QTableWidget(0, Columns, this);
    AdvStringGrid->setObjectName(QStringLiteral("AdvStringGrid"));
    AdvStringGrid->setHorizontalHeaderLabels(
        {QStringLiteral("날짜"), QStringLiteral("시간"), QStringLiteral("카드번호"), QStringLiteral("결과")});
    AdvStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid->horizontalHeader()->setDefaultSectionSize(100);
    AdvStringGrid->horizontalHeader()->setStretchLastSection(true);
    AdvStringGrid->verticalHeader()->setDefaultSectionSize(22);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnSave);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(AdvStringGrid, 1);
    layout->addWidget(ProgressBar);
    resize(560, 600);
}

// The meal windows, read once: the whole run works with the times as they were when the window opened.
void TFrmLoadVisitData::LoadMealWindows()
{
    try {
        m_apply = std::make_unique<VisitLogApply>(m_dm.Database());
    } catch (const FbError &error) {
        // As in the login dialog, the handler returns false for a lost connection and handles that
        // case itself; the message is shown here only when it returns true.
        if (m_dm.pFibErrorHandlerFIBErrorEvent(error))
            showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error.message());
        return;
    }
    // A lost connection takes the data module's path, which ends the program.
    m_apply->setErrorObserver([this](const FbError &error) { m_dm.pFibErrorHandlerFIBErrorEvent(error); });
}

void TFrmLoadVisitData::btnOpenClick()
{
    QString path;
    if (hooks().chooseFile) {
        // A hook that returns empty text counts as a cancel, like a closed dialog.
        path = hooks().chooseFile();
    } else {
        QFileDialog dialog(this, QStringLiteral("로그 파일 선택"), QString(), QStringLiteral("*.log *.LOG"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("LOG"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (!path.isEmpty())
        loadFile(path);
}

bool TFrmLoadVisitData::loadFile(const QString &path)
{
    QList<VisitLogLine> lines;
    QString error;
    // Returns before m_lines or the grid is touched, so a failed read leaves the earlier file, its
    // verdicts and the buttons as they were.
    if (!VisitLog::readFile(path, lines, &error)) {
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error);
        return false;
    }
    m_lines = std::move(lines);
    // Repaints are switched off while rows are filled, so the grid redraws once instead of once
    // per item.
    AdvStringGrid->setUpdatesEnabled(false);
    AdvStringGrid->clearContents();
    AdvStringGrid->setRowCount(int(m_lines.size()));
    QStringList lineNumbers;
    lineNumbers.reserve(m_lines.size());
    for (int row = 0; row < int(m_lines.size()); ++row) {
        const VisitLogLine &line = m_lines[row];
        AdvStringGrid->setItem(row, 0, cell(line.date));
        AdvStringGrid->setItem(row, 1, cell(line.time));
        AdvStringGrid->setItem(row, 2, cell(line.cardNo));
        // Every row gets an empty verdict item up front, so setVerdict and saveFile always find
        // one.
        AdvStringGrid->setItem(row, VerdictColumn, cell(QString()));
        lineNumbers << QString::number(line.lineNumber); // messages name lines by their number in the file
    }
    AdvStringGrid->setVerticalHeaderLabels(lineNumbers);
    AdvStringGrid->setUpdatesEnabled(true);
    // An empty log gives a range of 0 to 1 rather than 0 to 0, which would turn the bar into a
    // busy indicator.
    ProgressBar->setRange(0, qMax(1, int(m_lines.size())));
    ProgressBar->setValue(0);
    btnApply->setEnabled(m_apply != nullptr);
    btnSave->setEnabled(false); // earlier results belonged to another file
    return true;
}

void TFrmLoadVisitData::btnApplyClick()
{
    // Without meal windows, or while a run is already going, the click does nothing.
    if (!m_apply || isBusy())
        return;
    Busy busy(*this);
    // Saved so that a run that does not finish leaves "결과 저장" as it was before this click.
    const bool saveWasEnabled = btnSave->isEnabled();
    btnOpen->setEnabled(false);
    btnApply->setEnabled(false);
    btnSave->setEnabled(false);
    // Verdicts of an earlier run would stand beside lines this run does not reach.
    for (int row = 0; row < AdvStringGrid->rowCount(); ++row)
        setVerdict(row, QString());
    // Counted in lines done: a range of 0 to 0 would turn the bar into a busy indicator.
    ProgressBar->setRange(0, qMax(1, int(m_lines.size())));
    ProgressBar->setValue(0);

    // The row callback writes each verdict as it arrives. The progress callback gets a zero-based
    // index, so after the line at index 4 the bar shows 5; its second argument is ignored.
    const VisitLogApply::RunResult run = m_apply->run(
        m_lines, [this](int row, const VisitLogApply::LineResult &line) { setVerdict(row, line.text); },
        [this](int index, int) { setProgress(index + 1); });

    btnOpen->setEnabled(true);
    btnApply->setEnabled(true);
    switch (run.outcome) {
    case VisitLogApply::Outcome::Finished:
        btnSave->setEnabled(true);
        break;
    case VisitLogApply::Outcome::Unparsable:
        btnSave->setEnabled(saveWasEnabled);
        // Selects the row where the run stopped, so the operator sees the unparsable line named in
        // the message.
        AdvStringGrid->setCurrentCell(run.stoppedAt, 0);
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), run.message);
        break;
    case VisitLogApply::Outcome::LostConnection:
        btnSave->setEnabled(saveWasEnabled); // the data module has told the operator and ends the program
        break;
    }
}

void TFrmLoadVisitData::btnSaveClick()
{
    int filter = 0;
    QString chosen;
    if (hooks().saveFile) {
        chosen = hooks().saveFile(&filter);
    } else {
        const QStringList filters = saveFilters();
        QFileDialog dialog(this, QStringLiteral("결과 저장"), QString(), filters.join(QStringLiteral(";;")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xls"));
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &selected) {
            // Switching the type in the dialog switches the added extension: index 1 gives xlsx,
            // anything else gives xls.
            dialog.setDefaultSuffix(filters.indexOf(selected) == 1 ? QStringLiteral("xlsx") : QStringLiteral("xls"));
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().first();
            // indexOf returns -1 for a filter it does not find, which qMax turns into 0 (.xls).
            filter = qMax(0, int(filters.indexOf(dialog.selectedNameFilter())));
        }
    }
    if (!chosen.isEmpty())
        saveFile(chosen, filter);
}

bool TFrmLoadVisitData::saveFile(const QString &chosen, int filterIndex)
{
    // A hook can pass any index; one outside 0..1 is refused with false and no message.
    if (filterIndex < 0 || filterIndex >= int(SaveFormats.size()))
        return false;
    // A name that says its type is saved in that type; otherwise the chosen type's extension is added.
    const VisitLogResults::Format format = VisitLogResults::formatOf(chosen).value_or(SaveFormats[size_t(filterIndex)]);
    const QString fileName = VisitLogResults::fileNameFor(chosen, format);
    QStringList verdicts;
    verdicts.reserve(AdvStringGrid->rowCount());
    for (int row = 0; row < AdvStringGrid->rowCount(); ++row) {
        const QTableWidgetItem *item = AdvStringGrid->item(row, VerdictColumn);
        // A missing item gives empty text, so verdicts keeps exactly one entry per grid row,
        // matching m_lines.
        verdicts << (item ? item->text() : QString());
    }
    QString error;
    if (!VisitLogResults::save(fileName, format, m_lines, verdicts, &error)) {
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error);
        return false;
    }
    return true;
}

void TFrmLoadVisitData::setVerdict(int row, const QString &text)
{
    if (QTableWidgetItem *item = AdvStringGrid->item(row, VerdictColumn))
        item->setText(text);
}

void TFrmLoadVisitData::setProgress(int position)
{
    // Clamped to the bar's range: position 7 with a maximum of 5 shows 5.
    ProgressBar->setValue(qBound(0, position, ProgressBar->maximum()));
    // Tells keepPainting whether this step has reached the end of the range.
    keepPainting(position >= ProgressBar->maximum());
}

void TFrmLoadVisitData::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    if (hooks().message) {
        // With a hook set, no box is shown and nothing waits for the operator.
        hooks().message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    // Blocks until Ok is pressed, since exec runs the box modally over this window.
    box.exec();
}
