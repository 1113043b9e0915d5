#pragma once

#include <firebird/Interface.h>

// Access to the client library's entry points and a status holder that turns a failed call into FbError.
namespace FbClient {

Firebird::IMaster *master();
Firebird::IUtil *util();
Firebird::IProvider *provider();

// Firebird's status wrapper for one series of calls; check() throws FbError after a failed call.
class Status
{
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    Firebird::CheckStatusWrapper *operator&() { return &m_wrapper; }
    bool failed() const;
    void check();
    void clear();

private:
    Firebird::IStatus *m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

} // namespace FbClient
