#pragma once

#include <QString>

#include <stdexcept>

// Raised when the backup folder does not exist and cannot be created.
class BackupFolderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Copies folder + fileName to folder + "backup/" + fileName, replacing an older copy.
// folder may end with a path separator or not. Creates the backup folder when missing and
// throws BackupFolderError when that fails (or folder is empty). A failed copy (missing
// source, fileName not a plain file name, write error) returns false and leaves any older
// backup as it was.
bool BackupFile(const QString &folder, const QString &fileName);
