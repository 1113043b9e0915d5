/*
 * Sets up a data module the way a console would, inside scratch folders of its own. It writes a
 * settings file that names the local test server with the SYSDBA account. It then builds a TDm for
 * the alias's database file, with its own lock folder, and loads it. Any failing step throws
 * std::runtime_error, and a failed connect reports the scripted user's recorded calls.
 */
#include "BenchDataModule.h"

#include "DbInfo.h"
#include "RunMode.h"
#include "TestServer.h"

#include <stdexcept>

BenchDataModule::BenchDataModule(const QString &alias, const QString &applicationTitle)
{
    const auto fail = [](const QString &text) { throw std::runtime_error(text.toStdString()); };
    if (!m_folder.isValid() || !m_locks.isValid())
        fail(QStringLiteral("no scratch folder"));
    const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
    if (!WriteRunMode(conf, false)
        || !TDbInfo::SaveDatabaseInfo(conf, {}, TestServer::host(), QStringLiteral("SYSDBA"),
                                      TestServer::sysdbaPassword(), TestServer::port()))
        fail(QStringLiteral("cannot write the connection settings"));
    TDm::Options options;
    options.applicationTitle = applicationTitle;
    options.alias = alias;
    options.databaseFile = TestServer::databaseFile(alias);
    options.localAddress = [] { return QStringLiteral("0.0.0.0"); };
    options.lockFolder = m_locks.path();
    m_dm = std::make_unique<TDm>(m_folder.path(), m_user, options);
    if (!m_dm->load() || !m_dm->isConnected())
        fail(QStringLiteral("the data module did not connect: %1").arg(m_user.calls.join(QStringLiteral("; "))));
}

// Defaulted: members go in reverse order, so the data module goes before the user and the folders
// it was given.
BenchDataModule::~BenchDataModule() = default;
