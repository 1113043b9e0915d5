#pragma once

#include <QString>

#include <stdexcept>

// Raised when the backup folder does not exist and cannot be created, or is not a real folder
// (a symbolic link, a file).
class BackupFolderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Copies folder + fileName to folder + "backup/" + fileName, replacing an older copy, with the
// program's permissions. folder may end with a path separator or not. Creates the backup folder when
// missing and throws BackupFolderError when that fails, when folder is empty or when "backup" is a
// link or no folder. A failed copy (missing source, fileName not a plain file name, a source or
// target that is not a regular file, a write error) returns false with *error (Korean) and leaves
// any older backup as it was; the copy is written only where meant (WriteWholeFile).
bool BackupFile(const QString &folder, const QString &fileName, QString *error = nullptr);
