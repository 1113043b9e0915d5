#pragma once

#include "FbConnection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QObject>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class LineActivity;
class StationLink;

// The station's second connection, on a thread of its own: it asks whether the server answers (a
// trivial statement within the deadline), tells the server's clock on each new connection, and
// refreshes the local copy in the background. Nothing here ever waits on the window's thread.
class ServerWatch : public QObject
{
    Q_OBJECT

public:
    // `localFile` is the station's local file, written by the refresh on the watch's own thread;
    // the refresh gives way to the cards `line` counts (none when null).
    ServerWatch(const FbConnectionParams &params, const QString &localFile, int deadlineMs,
                std::shared_ptr<const LineActivity> line = {}, QObject *parent = nullptr);
    ~ServerWatch() override;

    // Connects when needed and runs the probe; answered() or noAnswer() follows. A probe asked for
    // while one runs is the same probe.
    void probe();
    // Reads the copy from the server and writes it into the local file; refreshed() follows. Only
    // while connected; a refresh asked for while one runs is the same refresh.
    void refresh();
    // Adds a meal the station saw recorded online to the copy, on the watch's thread behind any
    // refresh under way, so the window's thread never waits for the refresh's write.
    void recordMeal(const QString &cardNo, const QDate &date, int period, const QTime &time);

    bool isConnected() const { return m_connected; }
    bool isProbing() const { return m_probing; }
    bool isIdle() const;

signals:
    // The server answered in time; `serverNow` is its clock, `newConnection` when the probe connected first.
    void answered(const QDateTime &serverNow, bool newConnection);
    void noAnswer();
    // The refresh ended; on success `serverNow` is the server's clock when the copy was read.
    void refreshed(bool ok, const QString &error, const QDateTime &serverNow);

private:
    FbConnectionParams m_params;
    QString m_localFile;
    int m_deadlineMs;
    std::shared_ptr<const LineActivity> m_line;
    FbConnection m_connection;
    std::unique_ptr<StationLink> m_link;
    bool m_connected = false;
    bool m_probing = false;
    bool m_refreshing = false;
    bool m_connectedAnew = false;
    // Meals seen online and not yet in the copy; one job writes all that are there when it runs.
    struct SeenMeal
    {
        QString cardNo;
        QDate date;
        int period;
        QTime time;
    };
    struct SeenMeals
    {
        std::mutex mutex;
        QList<SeenMeal> meals;
        bool jobQueued = false;
    };
    std::shared_ptr<SeenMeals> m_seen = std::make_shared<SeenMeals>();
};
