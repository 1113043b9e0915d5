#include "LineActivity.h"

#include <QDeadlineTimer>
#include <QThread>

std::shared_ptr<void> LineActivity::cardStarted()
{
    ++*m_cards;
    // The counter is shared with the token, so a token outliving this object does no harm.
    return std::shared_ptr<void>(nullptr, [cards = m_cards](void *) { --*cards; });
}

bool LineActivity::isBusy() const
{
    return m_cards->load() > 0;
}

void LineActivity::waitWhileBusy(int maxWaitMs) const
{
    const QDeadlineTimer deadline(maxWaitMs);
    while (isBusy() && !deadline.hasExpired())
        QThread::msleep(1);
}
