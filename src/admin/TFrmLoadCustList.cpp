/*
 * The roster import dialog, which reads a spreadsheet into an editable grid, turns its rows into
 * staged students and applies them to the database in one go. Read fills the grid through
 * SheetTableModel and enables Apply. Apply switches itself off, validates the grid through
 * RosterStaging, then hands the staged rows to RosterImport and reports the added, updated and
 * dormant counts or the failure. Each long step holds a Busy guard and reports through
 * setProgress, and the file chooser and message boxes go through a static Hooks shared by every
 * instance.
 */
#include "TFrmLoadCustList.h"

#include "DiagnosticLog.h"
#include "FbConnection.h"
#include "RosterImport.h"
#include "SheetTableModel.h"
#include "SpreadsheetReader.h"
#include "TDm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A function-local static, so hooks set by setHooks reach every instance; each empty member falls
// back to the real dialog or box.
TFrmLoadCustList::Hooks &hooks()
{
    static TFrmLoadCustList::Hooks hooks;
    return hooks;
}
} // namespace

void TFrmLoadCustList::setHooks(Hooks newHooks)
{
    hooks() = std::move(newHooks);
}

TFrmLoadCustList::TFrmLoadCustList(TDm &dm, QWidget *parent)
    : LongRunDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmLoadCustList"));
    setWindowTitle(QStringLiteral("급식 명단 불러오기"));
    setModal(true);
    buildControls();
}

TFrmLoadCustList::~TFrmLoadCustList() = default;

void TFrmLoadCustList::buildControls()
{
    lblInstruction = new QLabel(QStringLiteral("엑셀파일 형식은 첫줄에 일련번호,카드번호,학번, 성명, 학년,학급, 반번호, "
                                               "급식(1: 신청, 0: 미신청), 전공 순으로 입력하고,\n"
                                               "둘째줄부터 데이터 입력하세요."),
                                this);
    lblInstruction->setObjectName(QStringLiteral("lblInstruction"));
    lblInstruction->setWordWrap(true);
    btnRead = new QPushButton(QStringLiteral("읽기"), this);
    btnRead->setObjectName(QStringLiteral("btnRead"));
    btnSave = new QPushButton(QStringLiteral("적용"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Apply stays off until a read succeeds.
    btnSave->setEnabled(false);
    connect(btnRead, &QPushButton::clicked, this, &TFrmLoadCustList::btnReadClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrmLoadCustList::btnSaveClick);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    // The grid's headings come from RosterStaging, the same place whose stage call later reads the
    // rows back.
    m_sheet = new SheetTableModel(RosterStaging::headings(), this);
    AdvStringGrid = new QTableView(this);
    AdvStringGrid->setObjectName(QStringLiteral("AdvStringGrid"));
    AdvStringGrid->setModel(m_sheet);
    AdvStringGrid->verticalHeader()->hide(); // one heading row, no heading column
    AdvStringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AdvStringGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The cells can be edited, so the operator can correct the sheet before applying it.
    AdvStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
    AdvStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    AdvStringGrid->horizontalHeader()->setDefaultSectionSize(80);
    AdvStringGrid->verticalHeader()->setDefaultSectionSize(22);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblInstruction, 1);
    buttons->addWidget(btnRead);
    buttons->addWidget(btnSave);
    auto *top = new QVBoxLayout;
    top->addLayout(buttons);
    top->addWidget(ProgressBar);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(AdvStringGrid, 1);
    resize(1000, 600);
}

void TFrmLoadCustList::btnReadClick()
{
    QString path;
    if (hooks().chooseFile)
        path = hooks().chooseFile();
    else
        path = QFileDialog::getOpenFileName(this, QStringLiteral("파일 선택"), QString(),
                                            QStringLiteral("엑셀파일 (*.xls *.xlsx)"));
    // An empty path (the chooser cancelled) leaves the grid and the Apply button as they were.
    if (!path.isEmpty())
        readFile(path);
}

bool TFrmLoadCustList::readFile(const QString &path)
{
    // The guard stays held for the whole read, including the failure branch.
    Busy busy(*this);
    setWindowTitle(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    btnSave->setEnabled(false);
    // The bar is reset before reading; the reader then moves it row by row.
    setProgress(0, 1);
    Sheet sheet;
    QString error;
    const bool read = SpreadsheetReader::readFile(path, sheet, &error,
                                                  [this](int row, int rowCount) { setProgress(row, rowCount); });
    if (!read) {
        // The grid would no longer match the caption: start again from an empty one.
        m_sheet->clear();
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error);
        return false;
    }
    m_sheet->setSheet(sheet);
    // The bar is shown full once the sheet is in the grid.
    setProgress(static_cast<int>(sheet.rows.size()), static_cast<int>(sheet.rows.size()));
    btnSave->setEnabled(true);
    return true;
}

void TFrmLoadCustList::btnSaveClick()
{
    // Stays off until the next read, whatever the outcome.
    btnSave->setEnabled(false);
    Busy busy(*this);
    QList<StagedStudent> staged;
    // A staging failure has already shown its box, while an empty sheet returns silently; in both
    // cases Apply stays off.
    if (!GridToStaging(staged) || staged.isEmpty())
        return;
    ApplyStaging(staged);
}

bool TFrmLoadCustList::GridToStaging(QList<StagedStudent> &staged)
{
    const Sheet &data = m_sheet->dataRows();
    const int total = static_cast<int>(data.rows.size());
    setProgress(0, total);
    RosterStaging::Result result = RosterStaging::stage(data, [this, total](int row) { setProgress(row, total); });
    if (result.failure) {
        // A failure tied to the serial-number cell is captioned with the application name, and any
        // other failure with the validation caption.
        if (result.failure->serialCell)
            showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), result.failure->text);
        else
            showMessage(QMessageBox::Critical, QStringLiteral("데이터 검증 오류"), result.failure->text);
        return false;
    }
    staged = std::move(result.rows);
    return true;
}

void TFrmLoadCustList::ApplyStaging(const QList<StagedStudent> &staged)
{
    RosterImport::Counts counts;
    try {
        // Each import pass reports its own position and maximum to the bar.
        counts = RosterImport::apply(m_dm.Database(), staged,
                                     [this](RosterImport::Pass, int position, int maximum) { setProgress(position, maximum); });
    } catch (const RosterImport::Failed &failed) {
        setProgress(0, 1); // everything was rolled back: nothing of the sheet was applied
        if (!m_dm.pFibErrorHandlerFIBErrorEvent(failed.error()))
            return; // a lost connection has its own box and ends the program
        DiagnosticLog::write(failed.error().message());
        // One box: why, then what became of the roster.
        showMessage(QMessageBox::Critical, QStringLiteral("오류"),
                    QStringLiteral("%1\n\n%2\n명단은 바뀌지 않았습니다.")
                        .arg(failed.text(), failed.pass() == RosterImport::Pass::Reset
                                                ? QStringLiteral("데이터 초기화중에 오류가발생하였습니다.")
                                                : QStringLiteral("데이터 입력중에 오류가발생하였습니다.")));
        return;
    }
    showMessage(QMessageBox::Information, QStringLiteral("알림"), finishedText(counts));
}

QString TFrmLoadCustList::finishedText(const RosterImport::Counts &counts)
{
    // Counts are grouped the Korean way, e.g. 1234 shows as "1,234".
    const QLocale korean(QLocale::Korean);
    return QStringLiteral("데이터 입력 완료\n\n추가 %1명, 변경 %2명, 휴면 전환 %3명")
        .arg(korean.toString(counts.added), korean.toString(counts.updated), korean.toString(counts.madeDormant));
}

void TFrmLoadCustList::setProgress(int position, int maximum)
{
    // The maximum is kept at least 1, so an empty sheet (maximum 0) gives a 0..1 bar at 0 rather
    // than an equal range.
    ProgressBar->setMaximum(qMax(1, maximum));
    ProgressBar->setValue(qBound(0, position, ProgressBar->maximum()));
    // keepPainting gets true once the position has reached the maximum.
    keepPainting(position >= maximum);
}

void TFrmLoadCustList::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // A set message hook takes every box in place of the modal one.
    if (hooks().message) {
        hooks().message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}
