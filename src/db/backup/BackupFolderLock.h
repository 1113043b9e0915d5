#pragma once

#include <QString>

// An exclusive lock on a backup folder of this computer, taken on the folder itself (flock), so
// that runs started together choose different file names and nothing is left behind. Waits for
// the lock; not held when the folder cannot be opened here (another computer's folder, or one
// this user may not read).
class BackupFolderLock
{
public:
    explicit BackupFolderLock(const QString &folder);
    ~BackupFolderLock();
    BackupFolderLock(const BackupFolderLock &) = delete;
    BackupFolderLock &operator=(const BackupFolderLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};
