#pragma once

#include "LocalFileCheck.h"

#include <QDateTime>
#include <QString>

#include <memory>

class DecisionJournal;
class LocalCopy;
class LocalStore;

// Keeps the station's local file fit to decide from: checks it when it opens (and SQLite's quick
// check) and before every local decision (still the file it opened, still a plain private file),
// and when it fails moves it aside with its -wal and -shm, keeps the undone decisions that can
// still be read, and starts a fresh file, which waits for a new copy from the server.
class LocalFileKeeper
{
public:
    enum class State {
        Ready,    // the file works; it may or may not hold a copy yet
        Renewed,  // a fresh file after a bad one: no copy until the server gives one
        Unusable, // no file can be opened here: nothing is decided locally
        Refused,  // run by root over another account's file: the station does not start
    };

    explicit LocalFileKeeper(const QString &programFolder);
    ~LocalFileKeeper();
    LocalFileKeeper(const LocalFileKeeper &) = delete;
    LocalFileKeeper &operator=(const LocalFileKeeper &) = delete;

    // Opens the file at start, moving a bad one aside. `now` names a file moved aside.
    State open(const QDateTime &now);
    // Still the file opened and still sound? Otherwise moves it aside and starts a fresh one (or,
    // Unusable, tries to open one again). True when the file can take decisions.
    bool check(const QDateTime &now);
    // A copy from the server is in the file: a renewed file is ready again.
    void copyArrived();

    State state() const { return m_state; }
    // Why the file is not Ready, or what happened to the last bad one; empty otherwise.
    QString message() const { return m_message; }
    // The station may decide from the file: it works and holds a copy.
    bool canDecide() const;
    QString path() const { return m_path; }

    // The same objects for the keeper's whole life; a renewal reopens the store under them.
    LocalStore *store() const { return m_store.get(); }
    LocalCopy *copy() const { return m_copy.get(); }
    DecisionJournal *journal() const { return m_journal.get(); }
    // Counts the renewals: decision ids of an earlier generation name nothing in the file now.
    int generation() const { return m_generation; }

private:
    bool openFresh(const QString &why);
    bool renew(const QString &why, const QDateTime &now);

    QString m_path;
    State m_state = State::Unusable;
    QString m_message;
    LocalFileCheck::Result m_opened;
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<LocalCopy> m_copy;
    std::unique_ptr<DecisionJournal> m_journal;
    int m_generation = 0;
};
