#pragma once

#include <atomic>
#include <memory>

// The cards of the serving line whose online check is under way, counted across threads, so that
// background work on the second connection (the copy's refresh) steps aside while a card waits for
// the server: a refresh then competes with a card for one small piece of its work at most.
class LineActivity
{
public:
    // The card counts as under way until the returned token is gone (its check has run or was
    // dropped); keep the token in the check's job.
    std::shared_ptr<void> cardStarted();

    bool isBusy() const;

    // Returns once no card is under way, or after `maxWaitMs` at the latest, so that a line that is
    // never quiet still gets its copy refreshed.
    void waitWhileBusy(int maxWaitMs) const;

private:
    std::shared_ptr<std::atomic<int>> m_cards = std::make_shared<std::atomic<int>>(0);
};
