#pragma once

// While it lives, a test that runs as root acts as the unprivileged user "nobody" (effective user
// only, so it can come back), to see what an ordinary user may not do.
class OtherUser
{
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    // False when running as root and no other user could be taken on.
    bool restricted() const;

private:
    bool m_switched = false;
};
