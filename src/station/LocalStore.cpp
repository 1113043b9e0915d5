#include "LocalStore.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString LocalStore::FileName = QStringLiteral("zelvobrivo-station.db");

namespace {

// Each schema statement once; a later version adds to the list.
const char *const Schema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS students (customerId INTEGER PRIMARY KEY, cardNo TEXT NOT NULL, stdNo TEXT,"
    " custName TEXT, grade TEXT, classRoom TEXT, classNo INTEGER, dormancy INTEGER NOT NULL,"
    " monYn INTEGER, monYoil TEXT, lunYn INTEGER, lunYoil TEXT, dinYn INTEGER, dinYoil TEXT)",
    "CREATE INDEX IF NOT EXISTS studentsByCard ON students (cardNo)",
    "CREATE INDEX IF NOT EXISTS studentsByNumber ON students (stdNo)",
    "CREATE TABLE IF NOT EXISTS meals (customerId INTEGER NOT NULL, mealDate TEXT NOT NULL,"
    " breakfast INTEGER NOT NULL, breakfastTime TEXT, lunch INTEGER NOT NULL, lunchTime TEXT,"
    " dinner INTEGER NOT NULL, dinnerTime TEXT, PRIMARY KEY (customerId, mealDate))",
    "CREATE TABLE IF NOT EXISTS decisions (id INTEGER PRIMARY KEY AUTOINCREMENT, cardNo TEXT NOT NULL,"
    " customerId INTEGER NOT NULL, stdNo TEXT, custName TEXT, grade TEXT, classRoom TEXT, classNo TEXT,"
    " readDate TEXT NOT NULL, readTime TEXT NOT NULL, period INTEGER NOT NULL, verdict INTEGER NOT NULL,"
    " live INTEGER NOT NULL, outcome INTEGER NOT NULL, note TEXT)",
    "CREATE INDEX IF NOT EXISTS decisionsByOutcome ON decisions (outcome, id)",
    "CREATE INDEX IF NOT EXISTS decisionsByMeal ON decisions (customerId, readDate, period)",
    "CREATE INDEX IF NOT EXISTS decisionsByDate ON decisions (readDate, id)",
};

// The file is made readable by its owner only before SQLite opens it; its journal files take the
// file's own permissions.
bool makePrivateFile(const QString &path, bool create)
{
    // O_NOFOLLOW makes the open fail on a link at the path, and O_WRONLY without O_TRUNC leaves
    // existing contents untouched; with create false, a missing file fails instead of being made.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return false;
    // fchmod on the open descriptor sets 0600 even on an existing file with wider bits, whatever
    // umask applied to the mode given to O_CREAT.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

} // namespace

LocalStore::~LocalStore()
{
    close();
}

QString LocalStore::pathIn(const QString &programFolder)
{
    return QDir(programFolder).filePath(FileName);
}

// Always returns false, so callers can write return fail(...); the message puts action and native
// path first and the cause on its own line.
bool LocalStore::fail(const QString &what, const QString &why)
{
    m_error = QStringLiteral("%1: %2\n%3").arg(what, QDir::toNativeSeparators(m_path), why);
    return false;
}

bool LocalStore::open(const QString &path, Durability durability, bool create)
{
    close();
    m_path = path;
    if (!makePrivateFile(path, create))
        return fail(QStringLiteral("자체 판정 파일을 만들 수 없습니다"), QString::fromLocal8Bit(std::strerror(errno)));
    // One counter per function, shared by every LocalStore, so each write connection name is
    // unique and close removes only its own.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("zb-station-%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    // A writer waits for another writer of the file (the copy's refresh) rather than fail.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_db.open())
        return fail(QStringLiteral("자체 판정 파일을 열 수 없습니다"), m_db.lastError().text());
    QSqlQuery query(m_db);
    // Synced uses FULL sync and turns automatic checkpoints off; every other durability uses
    // NORMAL and checkpoints every 1000 pages.
    const bool synced = durability == Durability::Synced;
    for (const char *pragma : {"PRAGMA journal_mode=WAL", synced ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
                               synced ? "PRAGMA wal_autocheckpoint=0" : "PRAGMA wal_autocheckpoint=1000",
                               "PRAGMA foreign_keys=OFF"}) {
        if (!query.exec(QLatin1String(pragma)))
            return fail(QStringLiteral("자체 판정 파일을 열 수 없습니다"), query.lastError().text());
    }
    if (!createTables())
        return false;
    m_error.clear();
    return true;
}

bool LocalStore::openToRead(const QString &path)
{
    close();
    m_path = path;
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("zb-station-read-%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!m_db.open())
        return fail(QStringLiteral("자체 판정 파일을 열 수 없습니다"), m_db.lastError().text());
    return true;
}

bool LocalStore::quickCheck()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return fail(QStringLiteral("자체 판정 파일이 손상되었습니다"), query.lastError().text());
    QStringList problems;
    while (query.next())
        problems << query.value(0).toString();
    // A sound file gives exactly one row, "ok"; otherwise at most its first three rows, joined by
    // newlines, become the error.
    if (problems == QStringList{QStringLiteral("ok")})
        return true;
    return fail(QStringLiteral("자체 판정 파일이 손상되었습니다"), problems.mid(0, 3).join(QLatin1Char('\n')));
}

bool LocalStore::createTables()
{
    QSqlQuery query(m_db);
    // IF NOT EXISTS makes each statement do nothing on an existing file, so the schema runs on
    // every open.
    for (const char *statement : Schema) {
        if (!query.exec(QLatin1String(statement)))
            return fail(QStringLiteral("자체 판정 파일을 읽을 수 없습니다"), query.lastError().text());
    }
    // Added later: the station's own clock reading of each decision, beside the corrected read time.
    bool hasStationRead = false;
    // Column 1 of table_info holds each column's name; stationRead is added only when no row names
    // it, so files made before it gain it on their next open.
    if (query.exec(QStringLiteral("PRAGMA table_info(decisions)"))) {
        while (query.next())
            hasStationRead = hasStationRead || query.value(1).toString() == u"stationRead";
    }
    if (!hasStationRead && !query.exec(QStringLiteral("ALTER TABLE decisions ADD COLUMN stationRead TEXT")))
        return fail(QStringLiteral("자체 판정 파일을 읽을 수 없습니다"), query.lastError().text());
    return true;
}

void LocalStore::close()
{
    // Returns when no connection was made, so repeated calls do nothing.
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    // The handle is emptied before removeDatabase, because Qt expects no QSqlDatabase to still
    // refer to a connection it removes.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

QString LocalStore::meta(const QString &key) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(key);
    // An absent key and a failed query both give an empty string.
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toString();
}

bool LocalStore::setMeta(const QString &key, const QString &value)
{
    QSqlQuery query(m_db);
    // An upsert: writing an existing key replaces its value instead of failing on the primary key.
    query.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    query.addBindValue(key);
    query.addBindValue(value);
    return query.exec();
}
