// brivoctl's meal commands: check (one card, with the meal notice), meal-times (the three periods)
// and apply-log (a checker's log file).
#include "Commands.h"

#include "DbInfo.h"
#include "FbConnection.h"
#include "FbError.h"
#include "MealCheckEngine.h"
#include "MealNotice.h"
#include "MealRules.h"
#include "MealTimeSetup.h"
#include "MealWindowRules.h"
#include "VisitLog.h"
#include "VisitLogApply.h"
#include "VisitLogReader.h"
#include "VisitLogResults.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>
#include <QTextStream>
#include <QTime>

#include <optional>

int Commands::check(const QString &cardNo, int period, const NoticeSettings &notice)
{
    FbConnection db;
    TDbInfo server;
    if (!connect(db, &server))
        return Failed;

    // Any negative period means the current one, found from the clock and the meal windows stored
    // in the database.
    if (period < 0) {
        period = MealPeriodOf(QTime::currentTime(), LoadMealWindows(db));
        // Outside every meal window no card is checked: the line holds only the rest period's
        // number and name, and the command succeeds.
        if (period == mpRest) {
            m_out << int(mpRest) << '\t' << periodName(mpRest) << '\n';
            return Done;
        }
    }

    MealCheckEngine engine(db);
    const CheckResult result = engine.CheckCard(cardNo, period);
    // The record is the verdict's number and name, then the student's number and name when the
    // card matched a student.
    QStringList fields = {QString::number(result.verdict), verdictName(result.verdict)};
    if (result.studentFound)
        fields << field(result.student.StdNo) << field(result.student.CustName);
    m_out << fields.join(QLatin1Char('\t')) << '\n' << Qt::flush;
    // The record is printed even for a database error, so out shows the verdict while the status
    // is Failed with the engine's text.
    if (result.verdict == ckDbError)
        return fail(result.errorText);
    if (result.verdict == ckServed && notice.send)
        sendNotice(server.Ip(), notice);
    return Done;
}

int Commands::mealTimes(const QList<MealSpan> &changes)
{
    FbConnection db;
    if (!connect(db))
        return Failed;
    MealWindows windows;
    try {
        if (changes.isEmpty()) {
            // Without a row the stations serve by the built-in times: those are what is in force.
            const std::optional<MealTimeRow> row = ReadMealTimeRow(db);
            windows = row ? row->windows : MealWindows::defaults();
        } else {
            // Changes are applied to the row as the window shows it, checked together as a whole,
            // then turned back into the stored form.
            MealTimeRow row = OpenMealTimeRow(db);
            MealWindows shown = MealWindowsShown(row.windows);
            for (const MealSpan &change : changes)
                SetMealSpan(shown, change.period, MealTimeShown(change.start), MealTimeShown(change.end));
            // A refusal leaves the stored row untouched, since nothing has been saved yet.
            if (const QString problem = MealWindowsProblem(shown); !problem.isEmpty())
                return fail(problem);
            row.windows = MealWindowsToStore(shown);
            // A false return from the save fails the command without printing the periods.
            if (!SaveMealTimeRow(db, row))
                return fail(QStringLiteral("저장할 급식 시간 자료가 없습니다. 다시 실행해 주세요."));
            windows = row.windows;
        }
    } catch (const FbError &error) {
        return fail(error.message());
    }
    // Prints each period from breakfast to dinner; a window is reported as unused when
    // MealWindowUsed rejects its start and end.
    for (int period = mpBreakfast; period <= mpDinner; ++period) {
        const QTime start = MealStart(windows, period);
        const QTime end = MealEnd(windows, period);
        m_out << MealName(period) << '\t' << MealTimeText(start) << '\t' << MealTimeText(end) << '\t'
              << (MealWindowUsed(start, end) ? "used" : "unused") << '\n';
    }
    m_out.flush();
    return Done;
}

// The same datagram as a station's, so a console listening on the server re-reads today's
// meals. The meal is recorded whatever happens here: a failure is only reported.
void Commands::sendNotice(const QString &serverAddress, const NoticeSettings &notice)
{
    MealNotice mealNotice;
    // A given address wins, with the given port; otherwise the server's address is resolved to a
    // destination.
    if (!notice.address.isNull()) {
        mealNotice.overrideDestination(notice.address, notice.port);
    } else {
        const QHostAddress destination = MealNotice::destinationFor(serverAddress);
        // An unresolvable server address skips the send with a message on err; the command's
        // status is unchanged.
        if (destination.isNull()) {
            m_err << "brivoctl: " << QStringLiteral("서버 주소 \"%1\"을(를) 찾지 못해 식사 알림을 보내지 못했습니다.")
                                          .arg(serverAddress)
                  << '\n' << Qt::flush;
            return;
        }
        mealNotice.overrideDestination(destination, MealNotice::Port);
    }
    if (!mealNotice.send())
        m_err << "brivoctl: " << QStringLiteral("식사 알림을 보내지 못했습니다.") << '\n' << Qt::flush;
}

int Commands::applyLog(const QString &fileName, const QString &resultFile)
{
    std::optional<VisitLogResults::Format> format;
    // Format and folder are both checked up front; the format also decides below whether the lines
    // are kept.
    if (!resultFile.isEmpty()) {
        format = VisitLogResults::formatOf(resultFile);
        if (!format)
            return fail(QStringLiteral("결과 파일은 .xls 또는 .xlsx 파일이어야 합니다: %1").arg(resultFile));
        // Said before any meal is recorded, not after.
        const QFileInfo result(resultFile);
        if (!result.absoluteDir().exists())
            return fail(QStringLiteral("'%1' 파일을 저장할 수 없습니다. '%2' 폴더가 없습니다.")
                            .arg(QDir::toNativeSeparators(resultFile), QDir::toNativeSeparators(result.absolutePath())));
    }
    // The whole file is looked over before a meal is recorded: a file or a line past the bounds
    // stops here. The apply then reads it again line by line.
    {
        VisitLogReader check;
        VisitLogLine line;
        if (check.open(fileName)) {
            // The empty loop only drives the reader to the end; errors are read from failed(),
            // which also covers a file that did not open.
            while (check.next(&line)) {
            }
        }
        if (check.failed())
            return fail(check.errorString());
    }

    FbConnection db;
    if (!connect(db))
        return Failed;
    std::optional<VisitLogApply> applier;
    // Constructing the applier may throw FbError, which ends the command with its message.
    try {
        applier.emplace(db);
    } catch (const FbError &failure) {
        return fail(failure.message());
    }
    VisitLogReader reader;
    if (!reader.open(fileName))
        return fail(reader.errorString());
    // Only a results file needs the lines kept.
    QList<VisitLogLine> lines;
    QStringList verdicts;
    // run pulls lines from the reader through the first callback and reports each result through
    // the second, which prints a record per line as soon as it is applied.
    const VisitLogApply::RunResult run = applier->run(
        [&reader](VisitLogLine *line) { return reader.next(line); },
        [&](int, const VisitLogLine &logLine, const VisitLogApply::LineResult &line) {
            if (format) {
                lines << logLine;
                verdicts << line.text;
            }
            m_out << logLine.lineNumber << '\t' << field(logLine.date) << '\t' << field(logLine.time) << '\t'
                  << field(logLine.cardNo) << '\t' << field(line.text) << '\n';
        });
    m_out.flush();
    // Both failing outcomes return Failed after the records already printed for earlier lines.
    switch (run.outcome) {
    case VisitLogApply::Outcome::Finished:
        break;
    case VisitLogApply::Outcome::Unparsable:
        return fail(run.message);
    case VisitLogApply::Outcome::LostConnection:
        return fail(QStringLiteral("서버와의 연결이 끊겼습니다. %1").arg(run.message));
    }
    // A reading error found during the apply still fails the command, after the records were
    // printed.
    if (reader.failed())
        return fail(reader.errorString());

    QStringList totals = {QStringLiteral("합계")};
    // One total per verdict from ckNotSignedUp to ckDbError, indexed by verdict number, as the
    // verdict's trimmed text, an equals sign and the count.
    for (int verdict = ckNotSignedUp; verdict <= ckDbError; ++verdict)
        totals << VisitLog::verdictText(verdict).trimmed() + u'=' + QString::number(run.counts[size_t(verdict)]);
    m_out << totals.join(QLatin1Char('\t')) << '\n' << Qt::flush;

    QString error;
    // The results file is written last, only when one was asked for and the run finished.
    if (format && !VisitLogResults::save(resultFile, *format, lines, verdicts, &error))
        return fail(error);
    return Done;
}
