#include "TDm.h"

#include "ConnectionParams.h"
#include "CreationScript.h"
#include "FbError.h"
#include "FirebirdAliases.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "RunMode.h"
#include "SingleInstanceGuard.h"
#include "SiteSettings.h"
#include "TDmUserInterface.h"
#include "ThisComputer.h"

#include <QDir>
#include <QThread>

TDm *Dm = nullptr;

namespace {
const QString RunModeQuestion = QStringLiteral("프로그램을 단독(1대)으로 사용하시겠습니까? ");
const QString StartErrorCaption = QStringLiteral("프로그램 시작 오류");
}

TDm::TDm(const QString &programFolder, TDmUserInterface &ui, Options options)
    : m_programFolder(QDir(programFolder).absolutePath() + QLatin1Char('/'))
    , m_ui(ui)
    , m_options(std::move(options))
{
}

// Shut-down: whatever is still open is rolled back by closing the connection.
TDm::~TDm()
{
    m_database.close();
}

bool TDm::load()
{
    // The settings, the logs and (without a runtime folder) the single-instance lock live in the
    // program folder, so it is made first when --dir, ZELVOBRIVO_HOME or the launcher names a new one.
    QString error;
    if (!MakeProgramFolder(m_programFolder, &error)) {
        endWithStartError(error);
        return false;
    }
    m_guard = std::make_unique<SingleInstanceGuard>(m_options.applicationTitle, m_programFolder);
    if (!m_options.lockFolder.isEmpty())
        m_guard->setLockFolder(m_options.lockFolder);
    if (!m_guard->tryAcquire()) {
        // Only a lock held by a live instance means "already running"; a lock that could not be
        // made says why.
        if (!m_guard->errorString().isEmpty()) {
            endWithStartError(m_guard->errorString());
            return false;
        }
        m_ui.showMessage(TDmUserInterface::Icon::Error, QStringLiteral("중복 실행 알림"),
                         QStringLiteral("프로그램이 이미 실행 중입니다.\r\n종료 합니다."));
        end();
        return false;
    }
    DataModuleCreate();
    return !m_ending;
}

void TDm::endWithStartError(const QString &text)
{
    m_ui.showMessage(TDmUserInterface::Icon::Error, StartErrorCaption,
                     QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                         + QStringLiteral("\r\n\r\n프로그램을 종료합니다."));
    end();
}

void TDm::DataModuleCreate()
{
    // The date and time formats are fixed in Formats.h and used explicitly everywhere.
    m_iniFileName = m_programFolder + QStringLiteral("zelvobrivo.ini");
    m_confFileName = m_programFolder + QStringLiteral("zelvobrivo.conf");

    // A settings file that exists but cannot be read (too large, no permission) must not be
    // answered by the run-mode question or the settings dialog: they would write over the real
    // settings, and without them nothing tells where the database is.
    if (const IniFile conf(m_confFileName); conf.readFailed()) {
        m_ui.showMessage(TDmUserInterface::Icon::Error, QStringLiteral("설정 파일 오류"),
                         conf.errorString() + QStringLiteral("\r\n프로그램을 종료합니다."));
        end();
        return;
    }

    int runMode = ReadRunMode(m_confFileName);
    if (runMode == -1) {
        const bool standAlone = m_ui.askYesNo(RunModeQuestion);
        WriteRunMode(m_confFileName, standAlone);
        runMode = standAlone ? 1 : 0;
    }
    m_standAlone = runMode != 0;

    m_logInInfo = TLogInInfo();

    m_dbInfo = TDbInfo();
    if (!m_standAlone)
        m_dbInfo.GetDatabaseInfo(m_confFileName);

    createDatabaseWhenMissing();

    if (!m_standAlone && m_dbInfo.Ip().isEmpty()) {
        m_ui.showServerSettings(m_confFileName);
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
    m_database.close();
    if (m_standAlone)
        return false;

    try {
        m_database.open(ConnectionParams(m_dbInfo, m_options.alias));
        return true;
    } catch (const FbError &) {
        m_database.close();
        if (m_options.mayStartUnconnected && m_options.mayStartUnconnected(*this))
            return false;
        if (const QString text = m_options.noConnectionText ? m_options.noConnectionText(*this) : QString(); !text.isEmpty()) {
            m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("DB 접속 오류"), text);
            end();
            return false;
        }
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

bool TDm::isServerComputer() const
{
    if (m_options.localAddress)
        return isThisComputer(m_dbInfo.Ip(), {QHostAddress(m_options.localAddress())});
    return isThisComputer(m_dbInfo.Ip());
}

void TDm::createDatabaseWhenMissing()
{
    if (!isServerComputer())
        return;
    const FirebirdAliases aliases(SiteSettings::read(m_confFileName).firebirdConfigDir);
    if (!aliases.contains(m_options.alias)) {
        m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("오류"),
                         aliases.notRegisteredText(m_options.alias));
        return;
    }
    // Only a file known to be absent counts as missing: one this program may not see (in a
    // folder of the server's) is left to the connection.
    const QString file = m_options.databaseFile.isEmpty() ? aliases.databasePath(m_options.alias)
                                                          : m_options.databaseFile;
    if (FirebirdAliases::fileState(file) == FirebirdAliases::FileState::Missing)
        CreateDatabaseFromScript();
}

void TDm::CreateDatabaseFromScript()
{
    const SiteSettings site = SiteSettings::read(m_confFileName);
    const FirebirdAliases aliases(site.firebirdConfigDir);
    if (!aliases.contains(m_options.alias)) {
        m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("오류"),
                         aliases.notRegisteredText(m_options.alias));
        return;
    }
    try {
        CreationScript::run(m_database, site.creationPassword, connectionString());
    } catch (const FbError &error) {
        m_ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("오류"), error.message());
    }
}

void TDm::DatabaseLostConnect()
{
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
        if (transaction.isActive())
            transaction.commit();
    } catch (const FbError &error) {
        pFibErrorHandlerFIBErrorEvent(error);
        throw;
    }
}

void TDm::end()
{
    m_ending = true;
    m_ui.requestQuit();
}
