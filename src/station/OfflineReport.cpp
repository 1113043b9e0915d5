/*
 * Builds one day's replayed decisions into a single-sheet workbook and writes it under the program
 * folder's Log folder. A bold heading row comes first, then one row per decision in the order
 * given. Every cell goes through the writer, and any failed cell stops the save before anything
 * reaches the disk. The finished workbook is handed to WriteWholeFile, which streams it to the
 * device it opens.
 */
#include "OfflineReport.h"

#include "MealRules.h"
#include "VisitLog.h"
#include "WholeFileWrite.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFileDevice>
#include <QLocale>

namespace OfflineReport {

QString fileName(const QDate &date)
{
    // The C locale keeps the date digits the same whatever the station's language is.
    return QStringLiteral("Offline_") + QLocale::c().toString(date, QStringLiteral("yyMMdd")) + QStringLiteral(".xlsx");
}

QString verdictText(int verdict)
{
    // Only an accepted card gets its own word; every refusal takes the log apply's wording.
    return verdict == ckServed ? QStringLiteral("배식") : VisitLog::verdictText(verdict);
}

QString mealText(int period)
{
    switch (period) {
    case mpBreakfast: return QStringLiteral("아침");
    case mpLunch: return QStringLiteral("점심");
    case mpDinner: return QStringLiteral("저녁");
    default: return QString::number(period); // a damaged row shows what it holds
    }
}

bool write(const QString &programFolder, const QDate &date, const QList<LocalDecision> &decisions, QString *error)
{
    const QDir folder(QDir(programFolder).filePath(QStringLiteral("Log")));
    const QString path = folder.filePath(fileName(date));
    // Making "." creates Log and any missing parent folders, and succeeds when they already exist.
    if (!folder.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. 폴더를 만들 수 없습니다.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    XlsxWriter writer(QStringLiteral("자체 판정"));
    writer.setTitle(QStringLiteral("자체 판정 반영 결과"));
    ExcelCellStyle heading;
    heading.bold = true;
    const ExcelCellStyle plain;
    const QStringList titles{QStringLiteral("날짜"),      QStringLiteral("읽은 시각"), QStringLiteral("식사"),
                             QStringLiteral("카드번호"),
                             QStringLiteral("학번"),      QStringLiteral("이름"),      QStringLiteral("자체 판정"),
                             QStringLiteral("반영 결과"), QStringLiteral("비고")};
    // The && stops further writes after the first failed cell, so errorString() still names that
    // first failure.
    bool placed = true;
    for (int column = 0; column < titles.size(); ++column)
        placed = placed && writer.setText(0, column, titles[column], heading);
    int row = 1;
    for (const LocalDecision &d : decisions) {
        // The nine cells follow the nine titles, so each value lands under its heading.
        const QString cells[] = {d.readAt.date().toString(QStringLiteral("yyyy-MM-dd")),
                                 d.readAt.time().toString(QStringLiteral("hh:mm:ss")),
                                 mealText(d.period),
                                 d.cardNo,
                                 d.student.StdNo,
                                 d.student.CustName,
                                 verdictText(d.verdict),
                                 d.outcome == LocalDecision::Outcome::Pending ? QStringLiteral("대기") : outcomeText(d.outcome),
                                 d.note};
        for (int column = 0; column < int(std::size(cells)); ++column)
            placed = placed && (cells[column].isEmpty() || writer.setText(row, column, cells[column], plain));
        ++row;
    }
    if (!placed) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(QDir::toNativeSeparators(path), writer.errorString());
        return false;
    }
    // One width per title column, in the same order as the titles.
    const double widths[] = {12, 10, 8, 16, 10, 14, 14, 12, 30};
    for (int column = 0; column < int(std::size(widths)); ++column)
        writer.setColumnWidth(column, widths[column]);
    return WriteWholeFile(
        path,
        [&writer](QIODevice &device, QString *why) {
            // Names of students: for the school's staff only.
            if (auto *file = qobject_cast<QFileDevice *>(&device))
                file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (writer.write(device))
                return true;
            *why = writer.errorString();
            return false;
        },
        error);
}

} // namespace OfflineReport
