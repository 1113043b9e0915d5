/*
 * A shared atomic flag: a cancel on any copy is seen by every other copy.
 */
#include "DownloadCancel.h"

DownloadCancel::DownloadCancel()
    : m_cancelled(std::make_shared<std::atomic<bool>>(false))
{
}

void DownloadCancel::cancel() const
{
    m_cancelled->store(true);
}

bool DownloadCancel::isCancelled() const
{
    return m_cancelled->load();
}
