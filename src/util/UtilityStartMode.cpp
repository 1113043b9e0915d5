/*
 * Turns the utility's start arguments into a UtilityStartMode and supplies two small helpers: the
 * folder the database dialog opens in and which account-control menu items are enabled. All three
 * are plain functions of their inputs with no shared state.
 */
#include "UtilityStartMode.h"

#include "UpdateNames.h"
#include "StringOps.h"

#include <QDir>

UtilityStartMode EvaluateStartArguments(const QStringList &arguments, const QString &path,
                                        const QString &updateServer)
{
    UtilityStartMode start;
    // With no arguments only the download button is switched off; every other mode keeps the
    // default downEnabled of true.
    if (arguments.isEmpty()) {
        start.mode = UtilityStartMode::Mode::Plain;
        start.downEnabled = false;
        return start;
    }
    const QString first = arguments.first();
    // Only the first argument is looked at, and only its leading character picks the mode.
    if (first.startsWith(u'/')) {
        start.mode = UtilityStartMode::Mode::NoFile;
    } else if (first.startsWith(u':')) {
        start.mode = UtilityStartMode::Mode::Alias;
        // The alias as given: only the file's side is lower-cased when lines are compared.
        start.DBAlias = RemoveAll(first, QStringLiteral(":"));
        start.captionSuffix = QStringLiteral(" db :") + start.DBAlias;
        // A bare ":" leaves the alias empty, so database setup stays disabled.
        start.databaseSetupEnabled = !start.DBAlias.isEmpty();
    } else {
        start.mode = UtilityStartMode::Mode::Download;
        start.Execfile = first;
        start.fileLabel = QStringLiteral("파일 :") + first;
        start.SerFileName = ServerFileAddress(updateServer, QStringLiteral("upfile"), first);
        // This relies on `path` already ending with its separator: "/opt/z/" and "BrivoAdmin" give
        // "/opt/z/BrivoAdmin".
        start.dFileName = path + first;
    }
    return start;
}

QString DatabaseDialogFolder(const QString &path)
{
    QString folder = path;
    // Keeping at least one character spares a lone root "/". For example, "/opt/Zelvo/bin/"
    // becomes "/opt/Zelvo/bin" and then "/opt/zelvo/data", because the whole path is lower-cased.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return ReplaceAll(folder.toLower(), QStringLiteral("bin"), QStringLiteral("data"));
}

UacMenuEnabling UacMenuEnablingFor(quint32 windowsMajor, bool uacEnabled)
{
    UacMenuEnabling enabling;
    enabling.turnOn = windowsMajor >= 6 && !uacEnabled;
    enabling.turnOff = windowsMajor >= 6 && uacEnabled;
    return enabling;
}
