// brivoctl's roster commands: seed-demo and import-roster.
#include "Commands.h"

#include "DemoRoster.h"
#include "FbConnection.h"
#include "FbError.h"
#include "RosterImport.h"
#include "RosterStaging.h"
#include "SpreadsheetReader.h"

#include <QStringList>
#include <QTextStream>

#include <exception>

int Commands::seedDemo()
{
    FbConnection db;
    if (!connect(db))
        return Failed;
    QStringList lines;
    try {
        // The lines it returns are printed as they are, one per line.
        lines = SeedDemoRoster(db);
    } catch (const FbError &error) {
        return fail(QStringLiteral("cannot add the demonstration roster: %1").arg(error.message()));
    } catch (const std::exception &error) {
        return fail(QStringLiteral("cannot add the demonstration roster: %1").arg(QString::fromUtf8(error.what())));
    }
    for (const QString &line : lines)
        m_out << line << '\n';
    return Done;
}

int Commands::importRoster(const QString &fileName, bool dryRun)
{
    Sheet sheet;
    QString error;
    // The sheet is read and staged before connecting, so a bad file fails without reaching the
    // server.
    if (!SpreadsheetReader::readFile(fileName, sheet, &error))
        return fail(error);
    const RosterStaging::Result staged = RosterStaging::stage(sheet.belowHeadings());
    if (staged.failure)
        return fail(staged.failure->text);

    FbConnection db;
    if (!connect(db))
        return Failed;
    RosterImport::Counts counts;
    try {
        // The dry run goes through the same apply and returns the same counts; the Mode argument
        // alone decides whether the work is committed.
        counts = RosterImport::apply(db, staged.rows, {},
                                     dryRun ? RosterImport::Mode::DryRun : RosterImport::Mode::Commit);
    } catch (const RosterImport::Failed &failed) {
        // The database's own words follow the Korean account of a refused number.
        if (failed.text() != failed.error().message())
            return fail(failed.text() + QLatin1Char('\n') + failed.error().message());
        // When both texts are the same it is printed once.
        return fail(failed.text());
    }
    // One record of name and value pairs: the rows read and the updated, added and dormant counts.
    m_out << "rows\t" << counts.rows << "\tupdated\t" << counts.updated << "\tadded\t" << counts.added
          << "\tdormant\t" << counts.dormant << '\n';
    return Done;
}
