#include "ServerWatch.h"

#include "CopySnapshot.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "LineActivity.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "MealCheckEngine.h"
#include "StationLink.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QThread>

namespace {

// A refresh of several thousand students takes well under a second; this only ends a stuck one.
constexpr int RefreshDeadlineMs = 120000;
// How long a refresh waits for the line to fall quiet before it goes on with its next step anyway.
constexpr int GiveWayMs = 2000;
// The rest after each piece of a refresh: the refresh is spread out thinly (about four times its
// own work), so that a card read at any moment most likely finds the server and this computer free.
constexpr int PieceRestMs = 4;

struct RefreshResult
{
    bool ok = false;
    QString error;
    QDateTime serverNow;
};

} // namespace

ServerWatch::ServerWatch(const FbConnectionParams &params, const QString &localFile, int deadlineMs,
                         std::shared_ptr<const LineActivity> line, QObject *parent)
    : QObject(parent)
    , m_params(params)
    , m_localFile(localFile)
    , m_deadlineMs(deadlineMs)
    , m_line(std::move(line))
{
    // Attaching never takes longer than the deadline the probe has.
    m_params.connectTimeoutSeconds = std::max(1, (deadlineMs + 999) / 1000);
    m_link = std::make_unique<StationLink>(m_connection, std::make_unique<MealCheckEngine>(m_connection), deadlineMs);
    m_link->setLostConnectionHandler([this](const FbError &) { m_connected = false; });
}

ServerWatch::~ServerWatch()
{
    m_link.reset(); // before the connection it uses
}

bool ServerWatch::isIdle() const
{
    return m_link->isIdle();
}

void ServerWatch::probe()
{
    if (m_probing)
        return;
    m_probing = true;
    const QDeadlineTimer deadline(m_deadlineMs, Qt::PreciseTimer); // the connect counts too
    if (!m_connected) {
        m_link->submitConnect([params = m_params](StationJobContext &context) {
            context.engine.forgetConnection();
            context.connection.close();
            context.connection.open(params);
            return std::any();
        }, [this](const StationReply &reply) {
            m_connected = reply.status == StationReply::Status::Done;
            m_connectedAnew = m_connected;
        });
    }
    m_link->submit([](StationJobContext &context) {
        FbTransaction transaction(context.connection, FbTransactionOptions::readOnlyCommitted());
        FbStatement clock(transaction, QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"));
        clock.open(transaction);
        clock.fetch();
        const QDateTime serverNow = clock.asTimestamp(0);
        clock.close();
        transaction.commit();
        return std::any(serverNow);
    }, [this](const StationReply &reply) {
        m_probing = false;
        if (reply.status == StationReply::Status::Done) {
            const bool anew = std::exchange(m_connectedAnew, false);
            emit answered(std::any_cast<QDateTime>(reply.value), anew);
            return;
        }
        // A probe with no answer leaves its connection unusable: the next probe connects anew, and a
        // call still stuck on the old one is cut off so it does not hold the next one back.
        if (m_connected) {
            m_connected = false;
            m_link->abortConnection();
        }
        emit noAnswer();
    }, deadline);
}

void ServerWatch::refresh()
{
    if (m_refreshing || !m_connected)
        return;
    m_refreshing = true;
    m_link->submit([file = m_localFile, line = m_line](StationJobContext &context) {
        // Each step of the refresh waits while a card of the line is being checked.
        const auto giveWay = [line] {
            QThread::msleep(PieceRestMs);
            if (line)
                line->waitWhileBusy(GiveWayMs);
        };
        RefreshResult result;
        const CopySnapshot snapshot = CopySnapshot::read(context.connection, giveWay);
        const QDateTime readAt = QDateTime::currentDateTime();
        giveWay();
        LocalStore store; // a connection of this thread's own; a file gone is not made again here
        if (!store.open(file, LocalStore::Durability::Copy, false)) {
            result.error = store.errorString();
            return std::any(result);
        }
        result.ok = LocalCopy(store).replace(snapshot, readAt, &result.error);
        result.serverNow = snapshot.serverNow;
        return std::any(result);
    }, [this](const StationReply &reply) {
        m_refreshing = false;
        if (reply.status == StationReply::Status::Done) {
            const auto result = std::any_cast<RefreshResult>(reply.value);
            emit refreshed(result.ok, result.error, result.serverNow);
        } else {
            emit refreshed(false, reply.error ? reply.error->message() : QString(), {});
        }
    }, QDeadlineTimer(RefreshDeadlineMs, Qt::PreciseTimer));
}

void ServerWatch::recordMeal(const QString &cardNo, const QDate &date, int period, const QTime &time)
{
    {
        const std::lock_guard<std::mutex> lock(m_seen->mutex);
        m_seen->meals.append({cardNo, date, period, time});
        if (m_seen->jobQueued)
            return; // the job already queued takes this one too
        m_seen->jobQueued = true;
    }
    m_link->submit([seen = m_seen, file = m_localFile](StationJobContext &) {
        QList<SeenMeal> meals;
        {
            const std::lock_guard<std::mutex> lock(seen->mutex);
            meals = std::exchange(seen->meals, {});
            seen->jobQueued = false;
        }
        LocalStore store; // a connection of this thread's own
        if (store.open(file, LocalStore::Durability::Copy, false)) {
            LocalCopy copy(store);
            store.db().transaction();
            for (const SeenMeal &meal : std::as_const(meals)) {
                const LocalLookup found = copy.lookUp(meal.cardNo, meal.period, meal.date);
                if (found.meal.found)
                    copy.recordMeal(found.meal.customerId, meal.date, meal.period, meal.time);
            }
            store.db().commit();
        }
        return std::any();
    }, [](const StationReply &) {}, QDeadlineTimer(QDeadlineTimer::Forever));
}
