#pragma once

#include "DbInfo.h"
#include "FbConnection.h"
#include "FbTransaction.h"
#include "LogInInfo.h"

#include <QString>

#include <functional>
#include <memory>

class FbError;
class SingleInstanceGuard;
class TDmUserInterface;

// The data module both database programs create right after the splash: it keeps the program to
// one instance, decides the run mode, reads the connection settings, creates the database on the
// server computer when it is missing, and owns the program's one connection.
class TDm
{
public:
    struct Options
    {
        QString applicationTitle;                         // names the single-instance guard
        QString alias = QStringLiteral("zelvobrivo");      // the database alias to connect through
        // The file whose absence means "the database is missing" on the server computer.
        // Empty: the file the alias names in the server's databases.conf. The alias must be
        // registered there either way.
        QString databaseFile;
        // This computer's one address (tests). Empty: every address of its interfaces.
        std::function<QString()> localAddress;
        int settingsPauseMs = 1000;    // pause after the first server settings dialog
        QString lockFolder;            // empty: the guard's default folder
        // Asked when the connection fails at start: true lets the program go on without a
        // connection, without the connection boxes and the settings dialog (a checker station
        // that can decide from its local copy). Empty: the boxes, and the program ends.
        std::function<bool(const TDm &)> mayStartUnconnected;
        // Asked when the connection fails at start and the program may not go on unconnected: a
        // text is shown in one box instead of the connection boxes and the settings dialog, and the
        // program ends. Empty function or text: the boxes.
        std::function<QString(const TDm &)> noConnectionText;
    };

    TDm(const QString &programFolder, TDmUserInterface &ui, Options options);
    ~TDm();
    TDm(const TDm &) = delete;
    TDm &operator=(const TDm &) = delete;

    // Makes the program folder when it is missing, takes the single-instance guard, then
    // DataModuleCreate. False when the program must end; a folder or lock that cannot be made is
    // reported with its own reason, only a running instance as "already running".
    bool load();

    void DataModuleCreate();
    bool ConnectDatabase();
    // Creates the database at the configured address and port (DbInfo's host/port:alias).
    // Refused with a message naming the alias and the file when the alias is not registered in
    // the server's configuration folder ([SITE] FBCONFDIR): Firebird would otherwise create a
    // file named like the alias in its own working folder.
    void CreateDatabaseFromScript();
    void DatabaseLostConnect();

    // The configured server address is one of this computer's.
    bool isServerComputer() const;

    // The error filter: false for a lost connection (handled here, not to be shown again as an
    // ordinary error), true for every other error, which the caller reports.
    bool pFibErrorHandlerFIBErrorEvent(const FbError &error);

    // Runs `work` in its own transaction, committed when it returns and rolled back when it
    // throws; errors pass the error filter and are rethrown.
    void transact(const std::function<void(FbTransaction &)> &work,
                  const FbTransactionOptions &options = FbTransactionOptions());

    const QString &ConfFileName() const { return m_confFileName; }
    const QString &IniFileName() const { return m_iniFileName; }
    const QString &ProgramFolder() const { return m_programFolder; }
    bool StandAlone() const { return m_standAlone; }
    const TDbInfo &DbInfo() const { return m_dbInfo; }
    TLogInInfo &LogInInfo() { return m_logInInfo; }
    FbConnection &Database() { return m_database; }
    bool isConnected() const { return m_database.isConnected(); }
    QString connectionString() const;
    // The database alias on the server ("zelvobrivo"; another in tests).
    const QString &alias() const { return m_options.alias; }
    bool isEnding() const { return m_ending; }
    SingleInstanceGuard *instanceGuard() const { return m_guard.get(); }

    // Asks the program to end (the operator left the login, a fatal error).
    void end();

private:
    // The "프로그램 시작 오류" box with the reason, then the end of the program.
    void endWithStartError(const QString &text);
    // At start-up, on the server computer: creates the database when the file its alias names
    // does not exist.
    void createDatabaseWhenMissing();

    QString m_programFolder;
    TDmUserInterface &m_ui;
    Options m_options;
    std::unique_ptr<SingleInstanceGuard> m_guard;
    QString m_confFileName;
    QString m_iniFileName;
    bool m_standAlone = false;
    TDbInfo m_dbInfo;
    TLogInInfo m_logInInfo;
    FbConnection m_database;
    bool m_ending = false;
    bool m_lostConnectionShown = false;
};

// The program's data module, set by program start-up.
extern TDm *Dm;
