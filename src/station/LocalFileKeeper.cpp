/*
 * Owns one LocalStore, and the LocalCopy and DecisionJournal built on it, for the keeper's whole
 * life, and moves a small state machine over them. open inspects the file before SQLite touches
 * it, then opens it and runs the quick check; check compares the file before each decision with
 * the one recorded in m_opened. Every failure goes through renew, which salvages pending decisions
 * and the clock offset, moves the three names aside, opens a fresh file in the Renewed state and
 * writes the salvage into it. copyArrived then returns the keeper to Ready.
 */
#include "LocalFileKeeper.h"

#include "DecisionJournal.h"
#include "LocalCopy.h"
#include "LocalStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Meta key carried across renewals, so the fresh file keeps the clock difference the old one held.
const QString ClockOffsetKey = QStringLiteral("clockOffset");

struct Salvage
{
    QList<LocalDecision> decisions;
    QString clockOffset;
};

// Reads pending decisions and the clock offset from whatever store is open: the live connection,
// or a salvage copy.
Salvage readFrom(LocalStore &store)
{
    Salvage salvage;
    salvage.decisions = DecisionJournal(store).pending();
    salvage.clockOffset = store.meta(ClockOffsetKey);
    return salvage;
}

bool isPlainFile(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// What can still be read of a file moved aside: its plain files (never a link) copied into a private
// folder and read there, so nothing of the original is changed or followed.
Salvage readMovedAside(const QString &movedFile, const QString &movedWal, const QString &folder)
{
    // A moved-aside name that is not a regular file, such as a link or a folder, yields no
    // salvage.
    if (!isPlainFile(movedFile))
        return {};
    // The scratch folder lies beside the station file and is removed with its contents on return;
    // the store below is destroyed first, since it was declared after it.
    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral("salvage-XXXXXX")));
    if (!scratch.isValid())
        return {};
    const QString copy = scratch.filePath(QStringLiteral("salvage.db"));
    if (!QFile::copy(movedFile, copy))
        return {};
    // The -wal is copied too, so decisions not yet checkpointed into the main file can be read; a
    // failed copy of it is ignored.
    if (isPlainFile(movedWal))
        QFile::copy(movedWal, copy + QStringLiteral("-wal"));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    LocalStore store;
    // Opened without create, so a copy that has gone is not remade empty.
    if (!store.open(copy, LocalStore::Durability::Copy, false))
        return {};
    return readFrom(store);
}

} // namespace

LocalFileKeeper::LocalFileKeeper(const QString &programFolder)
    : m_path(LocalStore::pathIn(programFolder))
    , m_store(std::make_unique<LocalStore>())
    , m_copy(std::make_unique<LocalCopy>(*m_store))
    , m_journal(std::make_unique<DecisionJournal>(*m_store))
{
}

LocalFileKeeper::~LocalFileKeeper() = default;

bool LocalFileKeeper::canDecide() const
{
    // Renewed counts alongside Ready, so a renewed file can decide once refreshedAt shows that a
    // copy was written.
    return m_store->isOpen() && (m_state == State::Ready || m_state == State::Renewed) && m_copy->refreshedAt().isValid();
}

LocalFileKeeper::State LocalFileKeeper::open(const QDateTime &now)
{
    const LocalFileCheck::Result found = LocalFileCheck::inspect(m_path);
    // Another account's file stops the station only under root; otherwise it is moved aside like a
    // Bad one.
    if (found.state == LocalFileCheck::State::OtherOwner && LocalFileCheck::runsAsRoot()) {
        m_state = State::Refused;
        m_message = LocalFileCheck::otherOwnerText(m_path, found.owner);
        return m_state;
    }
    if (found.state == LocalFileCheck::State::OtherOwner || found.state == LocalFileCheck::State::Bad) {
        renew(found.reason, now);
        return m_state;
    }
    // The error text is taken before close; a file that opens but fails the quick check is moved
    // aside too.
    if (!m_store->open(m_path) || !m_store->quickCheck()) {
        const QString why = m_store->errorString();
        m_store->close();
        renew(why, now);
        return m_state;
    }
    // A Missing file was only created by the open above, so the device and inode are taken again
    // here for check to compare with.
    m_opened = LocalFileCheck::inspect(m_path);
    m_state = State::Ready;
    m_message.clear();
    return m_state;
}

bool LocalFileKeeper::check(const QDateTime &now)
{
    if (m_state == State::Refused)
        return false;
    if (m_state == State::Unusable) // a folder that may have become writable again
        return open(now) != State::Unusable && canDecide();
    const LocalFileCheck::Result found = LocalFileCheck::stillTheSame(m_path, m_opened);
    // Any state but Good renews, including a deleted file, which stillTheSame reports as Bad.
    if (found.state != LocalFileCheck::State::Good)
        renew(found.reason, now);
    return canDecide();
}

void LocalFileKeeper::copyArrived()
{
    if (m_state == State::Renewed) {
        m_state = State::Ready;
        m_message.clear();
    }
}

// The bad file goes aside under a name of its own, never deleted; what it still tells (the undone
// decisions, the clock difference) goes into the fresh one.
bool LocalFileKeeper::renew(const QString &why, const QDateTime &now)
{
    // Bumped first, so generation() changes on every renewal, even when the move below fails.
    ++m_generation;
    const bool wasOpen = m_store->isOpen();
    Salvage salvage;
    if (wasOpen) // the open connection still reads a file deleted or replaced under it
        salvage = readFrom(*m_store);
    QString suffix;
    QString error;
    // A failed move leaves the keeper Unusable; check then retries open on later calls.
    if (!LocalFileCheck::moveAside(m_path, now, &suffix, &error)) {
        m_store->close();
        m_state = State::Unusable;
        m_message = QStringLiteral("자체 판정 파일을 옮길 수 없습니다 (%1): %2").arg(why, error);
        return false;
    }
    // With no open connection, the moved file is read from a private copy; its -wal carries the
    // suffix moveAside gave it.
    if (!wasOpen)
        salvage = readMovedAside(m_path + suffix, m_path + QStringLiteral("-wal") + suffix, QFileInfo(m_path).path());
    m_store->close();
    if (!openFresh(why))
        return false;
    if (!salvage.clockOffset.isEmpty())
        m_store->setMeta(ClockOffsetKey, salvage.clockOffset);
    // A failure to write salvaged decisions is added to the Renewed message instead of failing the
    // renewal.
    if (!salvage.decisions.isEmpty() && !m_journal->appendKept(salvage.decisions, &error))
        m_message += QStringLiteral(" · 옮긴 판정을 쓰지 못했습니다: ") + error;
    return true;
}

bool LocalFileKeeper::openFresh(const QString &why)
{
    // The move emptied the path, so this creates a new file with the schema.
    if (!m_store->open(m_path)) {
        m_state = State::Unusable;
        m_message = QStringLiteral("자체 판정 불가: ") + m_store->errorString();
        m_store->close();
        return false;
    }
    m_opened = LocalFileCheck::inspect(m_path);
    m_state = State::Renewed;
    m_message = QStringLiteral("자체 판정 준비 안 됨: 로컬 사본을 다시 받는 중 (%1)").arg(why);
    return true;
}
