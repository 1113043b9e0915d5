/*
 * Takes a blocking exclusive flock on the folder's descriptor, retrying when a signal interrupts
 * the wait. When opening or locking fails, m_fd stays -1 and isHeld() is false. release() closes
 * the descriptor once and is also called by the destructor.
 */
#include "BackupFolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

BackupFolderLock::BackupFolderLock(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

BackupFolderLock::~BackupFolderLock()
{
    release();
}

void BackupFolderLock::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // closing the only descriptor releases the lock
    m_fd = -1;
}
