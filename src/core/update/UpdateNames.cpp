#include "UpdateNames.h"

#include "StringOps.h"

QString InformationFileName(const QString &programFileName)
{
    // The suffix test is case-sensitive on purpose: the upgrade servers are laid out that way.
    return StripSuffix(programFileName, QStringLiteral("exe"), 1).toLower() + QStringLiteral("inf");
}

QString ProgramInformationFileName(const QString &programFileName)
{
    return programFileName == UpdateNames::Utility ? UpdateNames::UtilityInformationFile
                                                   : InformationFileName(programFileName);
}

QString ReleaseNotesName(const QString &programFileName)
{
    const QString notes = ReplaceAll(programFileName, QStringLiteral("exe"), QStringLiteral("txt")).toLower();
    // Saved beside the program, the notes must never take the program's own name.
    if (notes.compare(programFileName, Qt::CaseInsensitive) == 0)
        return programFileName.toLower() + QStringLiteral(".txt");
    return notes;
}

QString RemoteSupportClientFile(quint32 major, quint32 minor)
{
    // Both numbers as reported, so 10.0 is no "6.2 or later".
    return major >= 6 && minor >= 2 ? QStringLiteral("rc8.exe") : QStringLiteral("rc.exe");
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
