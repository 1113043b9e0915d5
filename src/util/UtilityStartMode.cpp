#include "UtilityStartMode.h"

#include "ProgramFolder.h"
#include "StringOps.h"

#include <QDir>

UtilityStartMode EvaluateStartArguments(const QStringList &arguments, const QString &path,
                                        const QString &updateServer)
{
    UtilityStartMode start;
    if (arguments.isEmpty()) {
        start.mode = UtilityStartMode::Mode::Plain;
        start.downEnabled = false;
        return start;
    }
    const QString first = arguments.first();
    if (first.startsWith(u'/')) {
        start.mode = UtilityStartMode::Mode::NoFile;
    } else if (first.startsWith(u':')) {
        start.mode = UtilityStartMode::Mode::Alias;
        // The alias as given: only the file's side is lower-cased when lines are compared.
        start.DBAlias = RemoveAll(first, QStringLiteral(":"));
        start.captionSuffix = QStringLiteral(" db :") + start.DBAlias;
        start.databaseSetupEnabled = !start.DBAlias.isEmpty();
    } else {
        start.mode = UtilityStartMode::Mode::Download;
        start.Execfile = first;
        start.fileLabel = QStringLiteral("파일 :") + first;
        start.SerFileName = ServerFileAddress(updateServer, QStringLiteral("upfile"), first);
        start.dFileName = path + first;
    }
    return start;
}

QString ServerFileAddress(const QString &base, const QString &folder, const QString &name)
{
    QString root = base.trimmed();
    if (root.isEmpty())
        return QString();
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + u'/' + folder + u'/' + name;
}

QString UtilityProgramFolder(const QStringList &arguments, const QString &executableFolder,
                             QStringList *remaining)
{
    return ProgramFolder(arguments, executableFolder, remaining);
}

QString DatabaseDialogFolder(const QString &path)
{
    QString folder = path;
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
