// A backup check killed half-way, as by kill -9 or a power cut: backs the database up and checks
// the file, and kills itself (SIGKILL) the first time the check asks whether to stop: while the
// embedded engine restores (here), or once the server's restore is marked as this run's (remote).
//   killed_verify HOST PORT ALIAS FOLDER here|remote FIREBIRD_CONFIG_FOLDER   (SYSDBA's password on stdin)
#include "DatabaseBackup.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 7) {
        std::fprintf(stderr, "usage: killed_verify HOST PORT ALIAS FOLDER here|remote FIREBIRD_CONFIG_FOLDER\n");
        return 2;
    }
    DatabaseBackup::Server server;
    server.address = arguments.at(1);
    server.port = arguments.at(2);
    server.alias = arguments.at(3);
    server.user = QStringLiteral("SYSDBA");
    server.password = QTextStream(stdin).readLine();
    server.isThisComputer = arguments.at(5) == QLatin1String("here");
    server.firebirdConfigFolder = arguments.at(6);

    DatabaseBackup backup(server);
    try {
        backup.attach();
        const QString file = backup.backup(arguments.at(4), {});
        backup.setInterruption([] {
            ::raise(SIGKILL);
            return false;
        });
        const DatabaseBackup::Verification verification = backup.verify(file, {});
        std::fprintf(stderr, "the check was never asked to stop: %s\n", qPrintable(verification.text));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}
