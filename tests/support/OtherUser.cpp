/*
 * Switches only the effective user while the object lives; m_switched records whether the switch
 * worked, so the destructor goes back to root only then.
 */
#include "OtherUser.h"

#include <QtGlobal>

#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;
}

OtherUser::OtherUser()
{
    if (::geteuid() == 0)
        m_switched = ::seteuid(Nobody) == 0;
}

OtherUser::~OtherUser()
{
    if (m_switched && ::seteuid(0) != 0)
        qFatal("cannot return to the root user");
}

bool OtherUser::restricted() const
{
    return m_switched || ::geteuid() != 0;
}
