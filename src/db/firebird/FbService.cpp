/*
 * Drives a server's service manager through one attachment handle per object, used to start a
 * backup or restore and read its verbose output. Calls go attach, then startBackup or
 * startRestore, then readLines, which polls the server until the action's output ends. Each
 * parameter block is built with the client library's XPB builder, wrapped so it is disposed on
 * every exit, including an FbError thrown by a status check. The move operations hand the handle
 * over and leave the source detached.
 */
#include "FbService.h"

#include "FbClient.h"
#include "FbError.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <utility>

using namespace Firebird;

namespace {

// Releases an XPB builder on every path out of the function that made it.
class Builder
{
public:
    // check() throws before the object is complete, so the destructor never disposes a builder
    // that was not made.
    Builder(FbClient::Status &status, unsigned kind)
        : m_builder(FbClient::util()->getXpbBuilder(&status, kind, nullptr, 0))
    {
        status.check();
    }
    ~Builder() { m_builder->dispose(); }
    // A copy would dispose the same builder twice.
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    IXpbBuilder *operator->() const { return m_builder; }

private:
    IXpbBuilder *m_builder;
};

} // namespace

FbService::~FbService()
{
    detach();
}

FbService::FbService(FbService &&other) noexcept
    : m_service(std::exchange(other.m_service, nullptr))
{
}

FbService &FbService::operator=(FbService &&other) noexcept
{
    if (this != &other) {
        detach();
        m_service = std::exchange(other.m_service, nullptr);
    }
    return *this;
}

void FbService::attach(const QString &server, const QString &user, const QString &password)
{
    // Dropping any earlier attachment first keeps at most one handle per object.
    detach();
    FbClient::Status status;
    Builder spb(status, IXpbBuilder::SPB_ATTACH);
    // The UTF-8 copies must stay alive until the insertString calls that read them have run.
    const QByteArray userText = user.toUtf8();
    const QByteArray passwordText = password.toUtf8();
    spb->insertString(&status, isc_spb_user_name, userText.constData());
    spb->insertString(&status, isc_spb_password, passwordText.constData());
    spb->insertString(&status, isc_spb_sql_role_name, "");
    // File names in the actions are UTF-8, whatever the server's system code page is.
    spb->insertTag(&status, isc_spb_utf8_filename);
    // One check after all inserts; a failure in any insert leaves the status failed.
    status.check();

    // Example: "localhost/3050" becomes "localhost/3050:service_mgr".
    const QByteArray manager = (server + QStringLiteral(":service_mgr")).toUtf8();
    IService *service = FbClient::provider()->attachServiceManager(
        &status, manager.constData(), spb->getBufferLength(&status), spb->getBuffer(&status));
    status.check();
    // Stored only after the check, so a failed attach leaves the object detached.
    m_service = service;
}

void FbService::detach()
{
    if (!m_service)
        return;
    FbClient::Status status;
    m_service->detach(&status);
    if (status.failed())
        m_service->release(); // a broken link cannot detach; drop our handle anyway
    m_service = nullptr;
}

void FbService::startBackup(const QString &database, const QString &backupFile)
{
    // Backup names the database first, tagged isc_spb_dbname, then the file; restore swaps both
    // order and tags and passes isc_spb_res_create as its option.
    start(isc_action_svc_backup, database, isc_spb_dbname, backupFile, isc_spb_bkp_file, 0);
}

void FbService::startRestore(const QString &backupFile, const QString &database)
{
    start(isc_action_svc_restore, backupFile, isc_spb_bkp_file, database, isc_spb_dbname, isc_spb_res_create);
}

// Both actions share one layout: the action tag, two tagged UTF-8 strings, the verbose tag that
// makes the server produce the lines readLines collects, and an options integer.
void FbService::start(unsigned char action, const QString &first, unsigned char firstTag, const QString &second,
                      unsigned char secondTag, unsigned options)
{
    if (!m_service)
        throw FbError(QStringLiteral("서비스 관리자에 연결되어 있지 않습니다."));
    FbClient::Status status;
    Builder spb(status, IXpbBuilder::SPB_START);
    const QByteArray firstText = first.toUtf8();
    const QByteArray secondText = second.toUtf8();
    spb->insertTag(&status, action);
    spb->insertString(&status, firstTag, firstText.constData());
    spb->insertString(&status, secondTag, secondText.constData());
    spb->insertTag(&status, isc_spb_verbose);
    spb->insertInt(&status, isc_spb_options, static_cast<int>(options));
    status.check();
    m_service->start(&status, spb->getBufferLength(&status), spb->getBuffer(&status));
    status.check();
}

void FbService::readLines(const std::function<void(const QString &)> &onLine)
{
    if (!m_service)
        throw FbError(QStringLiteral("서비스 관리자에 연결되어 있지 않습니다."));
    // Only output lines are requested, and the same buffer is reused for every poll.
    const unsigned char receive[] = {isc_info_svc_line};
    unsigned char buffer[16384];
    FbClient::Status status;
    for (;;) {
        // Each query returns whatever output is ready so far. The loop keeps polling until an
        // empty line arrives or a reply has nothing more to come.
        m_service->query(&status, 0, nullptr, sizeof receive, receive, sizeof buffer, buffer);
        status.check();

        // Items: isc_info_svc_line, a two-byte length, the text. An empty line ends the output;
        // "not ready" and "truncated" only mean: ask again.
        bool finished = false;
        bool more = false;
        const unsigned char *p = buffer;
        const unsigned char *const end = buffer + sizeof buffer;
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_line) {
                if (end - p < 2)
                    break;
                // The two length bytes are read in the client library's portable little-endian
                // order; for example, bytes 0x05 0x00 give a 5-byte line.
                const unsigned length = static_cast<unsigned>(isc_portable_integer(p, 2));
                p += 2;
                // Only a zero length marks the output as finished. A line longer than what is left
                // of the buffer just stops parsing this reply.
                if (length == 0 || static_cast<unsigned>(end - p) < length) {
                    finished = length == 0;
                    break;
                }
                QString line = QString::fromUtf8(reinterpret_cast<const char *>(p), static_cast<int>(length));
                while (!line.isEmpty() && line.back().isSpace())
                    line.chop(1); // gbak ends its lines with a blank
                onLine(line);
                p += length;
                more = true;
            } else if (item == isc_info_truncated || item == isc_info_data_not_ready || item == isc_info_svc_timeout) {
                more = true;
            } else {
                break; // an item we did not ask for: stop reading this buffer
            }
        }
        // Returns once the output has ended, or when a reply carried neither a line nor a "try
        // again" item; otherwise it queries again.
        if (finished || !more)
            return;
    }
}
