#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// The one way the programs write a file the user or an update names (exports, results, downloads,
// program replacement and its backup, keys, signatures). The bytes go into a temporary file created
// exclusively beside the target, which is renamed over the target only once `write` has written
// everything and it is on disk; a failure leaves the target as it was and no temporary file.
//
// Only an absent target or a regular file is replaced. A symbolic link (dangling or not), a device,
// a FIFO, a socket or a folder at the target is refused and never written through; so is a folder
// that is a link where the options ask for a real one (a program folder, backup/). The target is
// checked before `write` runs and again just before the rename.
//
// `write` returns false with *why set when it cannot write; `device` is the temporary file.
// False with *error, for the user: "'<file>' 파일을 저장하지 못했습니다. <why>".
struct WholeFileOptions
{
    // The mode of a new file; unset: what open() gives (rw-rw-rw- less the umask).
    std::optional<QFileDevice::Permissions> newFilePermissions;
    // A replaced file keeps its own mode (set-id bits dropped); false: newFilePermissions (or the
    // default) for it too.
    bool keepExistingPermissions = true;
    // False: an existing target is refused, even if it appears while `write` runs (keys).
    bool replaceExisting = true;
    // The target's folder itself must be a folder, not a link to one (program folder, backup/).
    bool folderMustNotBeLink = false;
};

bool WriteWholeFile(const QString &fileName, const WholeFileOptions &options,
                    const std::function<bool(QIODevice &device, QString *why)> &write, QString *error);

// With the default options.
bool WriteWholeFile(const QString &fileName, const std::function<bool(QIODevice &device, QString *why)> &write,
                    QString *error);

// Why the file at `fileName` may not be replaced by WriteWholeFile (it is a link, device, FIFO,
// socket or folder, or its folder is missing or, with folderMustNotBeLink, a link); empty when it
// may. The same rule and texts as the writer, for checks made before any work starts.
QString WholeFileRefusal(const QString &fileName, const WholeFileOptions &options = {});
