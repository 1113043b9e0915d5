#pragma once

#include "ScriptedUser.h"
#include "TDm.h"

#include <QTemporaryDir>

#include <memory>

// A data module connected to a bench database as a console's would be: a program folder of its own
// whose settings name the local test server, and a lock folder of its own. Throws std::runtime_error
// when it does not connect.
class BenchDataModule
{
public:
    BenchDataModule(const QString &alias, const QString &applicationTitle);
    ~BenchDataModule();
    BenchDataModule(const BenchDataModule &) = delete;
    BenchDataModule &operator=(const BenchDataModule &) = delete;

    TDm &dm() { return *m_dm; }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_locks;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
};
