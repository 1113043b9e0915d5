/*
 * Builds the program's data module and starts it. The constructor fills in the default database
 * file and local-address lookup. load() takes a single-instance guard, then DataModuleCreate
 * settles the run mode, reads the server settings, creates a missing local database from a script
 * and connects. Every fatal step calls end(), which sets m_ending and asks the UI to quit, so
 * load() reports false. transact() runs work in a transaction; an FbError goes through the error
 * handler, which ends the program once on a lost connection.
 */
#include "TDm.h"

#include "ConnectionParams.h"
#include "CreationScript.h"
#include "FbError.h"
#include "NetworkLookup.h"
#include "RunMode.h"
#include "SingleInstanceGuard.h"
#include "SiteSettings.h"
#include "TDmUserInterface.h"

#include <QDir>
#include <QFile>
#include <QThread>

TDm *Dm = nullptr;

namespace {
const QString RunModeQuestion = QStringLiteral("프로그램을 단독(1대)으로 사용하시겠습니까? ");
}

TDm::TDm(const QString &programFolder, TDmUserInterface &ui, Options options)
    : m_programFolder(QDir(programFolder).absolutePath() + QLatin1Char('/'))
    , m_ui(ui)
    , m_options(std::move(options))
{
    // With a program folder of "/opt/app/bin/" the default is "/opt/app/Data/DATA_ZELVOBRIVO.FDB",
    // since cleanPath resolves the "..".
    if (m_options.databaseFile.isEmpty())
        m_options.databaseFile = QDir::cleanPath(m_programFolder + QStringLiteral("../Data/DATA_ZELVOBRIVO.FDB"));
    if (!m_options.localAddress)
        m_options.localAddress = [] { return GetLocalIP(); };
}

// Shut-down: whatever is still open is rolled back by closing the connection.
TDm::~TDm()
{
    m_database.close();
}

bool TDm::load()
{
    // The guard is keyed by the application title; a configured lock folder replaces the guard's
    // own.
    m_guard = std::make_unique<SingleInstanceGuard>(m_options.applicationTitle);
    if (!m_options.lockFolder.isEmpty())
        m_guard->setLockFolder(m_options.lockFolder);
    if (!m_guard->tryAcquire()) {
        m_ui.showMessage(TDmUserInterface::Icon::Error, QStringLiteral("중복 실행 알림"),
                         QStringLiteral("프로그램이 이미 실행 중입니다.\r\n종료 합니다."));
        end();
        return false;
    }
    DataModuleCreate();
    // DataModuleCreate itself returns nothing, so a failed connection is seen only through
    // m_ending; stand-alone mode never connects and still returns true.
    return !m_ending;
}

void TDm::DataModuleCreate()
{
    // The date and time formats are fixed in Formats.h and used explicitly everywhere.
    m_iniFileName = m_programFolder + QStringLiteral("zelvobrivo.ini");
    m_confFileName = m_programFolder + QStringLiteral("zelvobrivo.conf");

    // -1 means no saved mode: the user is asked, the answer is written to the conf file and used
    // for this run (stand-alone is 1).
    int runMode = ReadRunMode(m_confFileName);
    if (runMode == -1) {
        const bool standAlone = m_ui.askYesNo(RunModeQuestion);
        WriteRunMode(m_confFileName, standAlone);
        runMode = standAlone ? 1 : 0;
    }
    m_standAlone = runMode != 0;

    m_logInInfo = TLogInInfo();

    m_dbInfo = TDbInfo();
    // Only network mode reads server settings; stand-alone keeps a default TDbInfo.
    if (!m_standAlone)
        m_dbInfo.GetDatabaseInfo(m_confFileName);

    // The script runs only when the configured server address is this computer's and the file is
    // missing; a script failure is shown but start-up goes on.
    if (m_dbInfo.Ip() == m_options.localAddress() && !QFile::exists(m_options.databaseFile))
        CreateDatabaseFromScript();

    if (!m_standAlone && m_dbInfo.Ip().isEmpty()) {
        m_ui.showServerSettings(m_confFileName);
        // A negative pause is clamped to zero.
        QThread::msleep(static_cast<unsigned long>(std::max(0, m_options.settingsPauseMs)));
        m_dbInfo.GetDatabaseInfo(m_confFileName);
    }

    ConnectDatabase();
}

QString TDm::connectionString() const
{
    return ConnectionString(m_dbInfo, m_options.alias);
}

bool TDm::ConnectDatabase()
{
    // Any earlier connection is closed first, so a reconnect starts clean; stand-alone returns
    // false without ending the program.
    m_database.close();
    if (m_standAlone)
        return false;

    try {
        m_database.open(ConnectionParams(m_dbInfo, m_options.alias));
        return true;
    } catch (const FbError &) {
        m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("DB 접속 오류"),
                         QLatin1Char('"') + connectionString() + QStringLiteral("\" 에 연결 할 수가 없습니다."));
        m_database.close();
        m_ui.showServerSettings(m_confFileName); // what is saved there counts from the next start
        m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("프로그램 종료"),
                         QStringLiteral("프로그램을 종료합니다.\r\n\r\n다시 실행하세요."));
        end();
        return false;
    }
}

void TDm::CreateDatabaseFromScript()
{
    try {
        const SiteSettings site = SiteSettings::read(m_confFileName);
        CreationScript::run(m_database, site.creationPassword, m_options.createTarget);
    } catch (const FbError &error) {
        m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("오류"), error.message());
    }
}

void TDm::DatabaseLostConnect()
{
    // Several failing calls may each report the lost connection; the flag shows the message and
    // ends only once.
    if (m_lostConnectionShown)
        return;
    m_lostConnectionShown = true;
    m_ui.showMessage(TDmUserInterface::Icon::Information, m_options.applicationTitle,
                     QStringLiteral("서버와의 연결이 끊겼습니다.\r프로그램을 종료합니다."));
    end();
}

bool TDm::pFibErrorHandlerFIBErrorEvent(const FbError &error)
{
    if (!error.isLostConnection())
        return true;
    DatabaseLostConnect();
    return false;
}

void TDm::transact(const std::function<void(FbTransaction &)> &work, const FbTransactionOptions &options)
{
    try {
        FbTransaction transaction = m_database.startTransaction(options);
        work(transaction);
        // The work may commit or roll back itself; committing only while still active avoids
        // acting twice.
        if (transaction.isActive())
            transaction.commit();
    } catch (const FbError &error) {
        pFibErrorHandlerFIBErrorEvent(error);
        // The error is rethrown after the handler, so callers still see it even when the program
        // is ending.
        throw;
    }
}

void TDm::end()
{
    // Set before requestQuit so load() can report the failure.
    m_ending = true;
    m_ui.requestQuit();
}
