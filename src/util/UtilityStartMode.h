#pragma once

#include <QString>
#include <QStringList>

// How the utility starts: which program folder it serves and what its first argument asks for.
// The other programs start it with ":zelvobrivo" (register that database alias) or with their own
// file name (fetch that program's new version); a restart after a self-upgrade passes
// "/+afterupgrade", which selects nothing.

struct UtilityStartMode
{
    enum class Mode {
        Plain,    // no argument: nothing to download yet
        NoFile,   // "/..." : nothing selected
        Alias,    // ":..." : register the alias
        Download, // anything else: the program file to download
    };

    Mode mode = Mode::Plain;
    QString Execfile;    // program file to download (no folder); empty when none
    QString DBAlias;     // alias to register; empty when none
    QString SerFileName; // address of the next download; empty when none (or no update server)
    QString dFileName;   // local path of the next download
    QString fileLabel;     // dspSvFileName's text; empty keeps the designed "선택 :"
    QString captionSuffix; // appended to the captions: " db :" + alias in alias mode
    bool downEnabled = true;
    bool databaseSetupEnabled = false;
};

// `arguments` without the program name and without --dir; `path` is the program folder with its
// trailing separator; `updateServer` the base address of [SITE] UPDATESERVER.
UtilityStartMode EvaluateStartArguments(const QStringList &arguments, const QString &path,
                                        const QString &updateServer);

// The folder the database file dialog opens in: the program folder without its trailing separator,
// lower-cased, with every "bin" made "data" (programs in .../bin look into the sibling .../data).
QString DatabaseDialogFolder(const QString &path);

// The account-control menu items: switching on only while it is off, off only while it is on, and
// neither below Windows major version 6.
struct UacMenuEnabling
{
    bool turnOn = false;  // MenuUAC
    bool turnOff = false; // MenuUACEnable
};
UacMenuEnabling UacMenuEnablingFor(quint32 windowsMajor, bool uacEnabled);
