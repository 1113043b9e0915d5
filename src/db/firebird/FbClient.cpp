/*
 * Reaches the client library's master, utility and dispatcher interfaces; the master and
 * dispatcher are fetched once per process. Status is passed to interface calls and checked
 * afterwards; check throws FbError on failure.
 */
#include "FbClient.h"

#include "FbError.h"

namespace FbClient {

Firebird::IMaster *master()
{
    static Firebird::IMaster *instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil *util()
{
    return master()->getUtilInterface();
}

Firebird::IProvider *provider()
{
    // The dispatcher lives as long as the process; it is never released.
    static Firebird::IProvider *instance = master()->getDispatcher();
    return instance;
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status)
{
}

Status::~Status()
{
    m_status->dispose();
}

bool Status::failed() const
{
    return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::check()
{
    if (!failed())
        return;
    FbError error = FbError::fromStatus(&m_wrapper);
    // Reset after the error is copied out, so the same Status can serve the next call.
    m_wrapper.init();
    throw error;
}

void Status::clear()
{
    m_wrapper.init();
}

} // namespace FbClient
