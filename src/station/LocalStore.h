#pragma once

#include <QSqlDatabase>
#include <QString>

// The station's local file: an SQLite database in the program folder, readable by its owner only,
// holding the copy of what the meal check needs and the decisions made from it. On the line's
// connection every commit reaches the disk before it returns (write-ahead log, full sync), so a
// decision written is never lost to a crash. One object is one connection, for the thread that
// opened it.
class LocalStore
{
public:
    static const QString FileName; // "zelvobrivo-station.db"

    enum class Durability {
        // Decisions: each commit synced; this connection never pays for copying the log into the
        // file (a checkpoint), so a card never waits for one.
        Synced,
        // The copy, which the server can always give again: commits are not synced one by one
        // (they stay atomic; a power cut may lose the last refresh, never a decision) and this
        // connection does the checkpoints, so the refresh never makes a card wait for the disk.
        Copy,
    };

    LocalStore() = default;
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    static QString pathIn(const QString &programFolder);

    // Opens (or creates) the file and its tables. False with errorString() when it cannot. With
    // `create` false a missing file is not made again (the copy's writers, which must never put an
    // empty file where the station's own has gone).
    bool open(const QString &path, Durability durability = Durability::Synced, bool create = true);
    // Opens a file only to read from it: no tables made, nothing written (what can still be read
    // of a file moved aside).
    bool openToRead(const QString &path);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    QSqlDatabase &db() { return m_db; }

    // SQLite's quick check of the whole file; false with errorString() when it finds damage.
    bool quickCheck();

    // Meta values: the refresh time, the meal windows, the clock difference.
    QString meta(const QString &key) const;
    bool setMeta(const QString &key, const QString &value);

private:
    bool fail(const QString &what, const QString &why);
    bool createTables();

    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_path;
    QString m_error;
};
