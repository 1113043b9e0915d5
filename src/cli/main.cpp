// brivoctl: the meal system's command line for deployment scripts, scheduled jobs and tests.
#include "Commands.h"
#include "TerminationSignals.h"
#include "MealRules.h"
#include "MealWindowRules.h"
#include "ProgramFolder.h"
#include "UpdateNames.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The one usage text, printed to standard error on a usage error and to standard output when asked
// for; it is written by hand, so an option added to the parser below or a changed default must
// also be described here by hand.
const char *const UsageText =
    "Usage: brivoctl COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  configure --server HOST [--port PORT] [--user USER] [--comname NAME] --password-stdin\n"
    "        shared mode with this database server (PORT default 3050, USER default SYSDBA);\n"
    "        the database password is read from standard input\n"
    "  configure --standalone\n"
    "        stand-alone mode: no database\n"
    "  configure --reader NONE|KBTYPE|PCSC|MS7120|CR-100|JST1320 [--comport DEVICE]\n"
    "            [--pcscreader NAME] [--uidformat HEX|DEC|DECBE]\n"
    "        the checker station's card reader ([READER] MODEL and COMPORT): KBTYPE a keyboard-type\n"
    "        (USB) reader, PCSC a contactless reader of the smart-card stack (pcscd), MS7120, CR-100\n"
    "        and JST1320 serial readers on the port DEVICE (such as /dev/ttyUSB0), NONE no reader;\n"
    "        also together with --server or --standalone. For PCSC, [READER] PCSCREADER: the reader\n"
    "        whose name starts with NAME (default: the first one found), and UIDFORMAT: how the\n"
    "        card's UID becomes its number (default HEX; DEC and DECBE decimal of the bytes read\n"
    "        little-endian or big-endian).\n"
    "        configure makes a missing program folder (mode 700) and prints what it wrote\n"
    "  create-db [--password-stdin]\n"
    "        create the database at the configured server address and port; only when its alias is\n"
    "        registered in the server's databases.conf ([SITE] FBCONFDIR);\n"
    "        the creation password comes from standard input, otherwise from the [SITE] settings\n"
    "  check CARDNO [--period breakfast|lunch|dinner] [--no-notice]\n"
    "        check a card and record the meal; prints VERDICT, NAME and, for a known student,\n"
    "        STDNO and CUSTNAME; without --period the meal running now (\"0<TAB>rest\" outside meals).\n"
    "        A recorded meal sends the meal notice \"Data Add\" to the configured server, UDP port\n"
    "        3051, as a checker station does; --no-notice leaves it out.\n"
    "        --notice-to ADDRESS:PORT sends it there instead (for testing)\n"
    "  meal-times [--breakfast HH:MM-HH:MM] [--lunch HH:MM-HH:MM] [--dinner HH:MM-HH:MM]\n"
    "        print the three meal periods as the console's meal time window shows them, one line\n"
    "        each: NAME<TAB>START<TAB>END<TAB>used|unused. A period is served from its start minute\n"
    "        to the end of its end minute (11:00-16:59 ends at 16:59:59, so the next may start at\n"
    "        17:00); equal start and end mark it unused. The options set those periods first, as\n"
    "        the window does; periods that share a minute or end before they start are refused\n"
    "        (status 1, the window's message)\n"
    "  import-roster FILE [--dry-run]\n"
    "        replace the meal roster with the first sheet of an .xls or .xlsx file, all or nothing:\n"
    "        every row is checked first (a refused row is named by its serial number, status 1);\n"
    "        students not in the sheet become dormant; prints\n"
    "        rows<TAB>N<TAB>updated<TAB>N<TAB>added<TAB>N<TAB>dormant<TAB>N.\n"
    "        --dry-run checks everything and prints the counts, then takes the changes back\n"
    "  report N [--from YYYY-MM-DD] [--to YYYY-MM-DD] --format FORMAT --out FILE\n"
    "        write a report into FILE (exactly that name): N 0 roster, 1 meals in the period,\n"
    "        2 daily totals, 3 monthly totals, 4 totals per student, 5 students who signed up\n"
    "        but did not eat, 6 rates per class; FORMAT txt, csv, htm, rtf, xls, xlsx or pdf, the\n"
    "        columns the report window shows; png writes the chart alone (reports 2, 3 and 6,\n"
    "        800 x 500) and prints its path; a chart whose bars do not all fit with their labels\n"
    "        goes on in FILE-2.png, FILE-3.png, ..., each path printed. The period defaults to the\n"
    "        current month, both days included; a first day after the last fails (status 1)\n"
    "  apply-log FILE [--out RESULT.xls|RESULT.xlsx]\n"
    "        apply a checker station's log file to the meal records, as the console's log-apply\n"
    "        window does; prints LINE<TAB>DATE<TAB>TIME<TAB>CARDNO<TAB>VERDICT per log line, then\n"
    "        합계 and VERDICT=COUNT for every verdict. --out also writes the results as a workbook.\n"
    "        Fails (status 1) on a line whose date or time does not parse, naming the line; a file\n"
    "        over 64 MB, a line over 4 KB or a path that is no regular file is refused before a\n"
    "        meal is recorded\n"
    "  backup DIR [--verbose]\n"
    "        have the database server write a backup into the folder DIR, an absolute path on its\n"
    "        computer (zelvobrivo_YYMMDD_hhmmss.fbk; a name already there gets _2, _3, ...), then check\n"
    "        it as verify-backup does; prints the file's path and the verdict. --verbose also writes\n"
    "        the server's lines to stderr. --verify is still accepted: every backup is checked\n"
    "  verify-backup FILE.fbk [--verbose]\n"
    "        restore a backup file into a temporary database and count every table's rows: a file\n"
    "        this computer can read is restored by Firebird's embedded engine in a private temporary\n"
    "        folder, never by the server; prints TABLE<TAB>ROWS as restored, then the verdict; status 1\n"
    "        when the file is incomplete or the restore fails, ends early or is interrupted.\n"
    "        --verbose also writes the restore's lines to stderr\n"
    "  keygen --out PRIVATE_KEY_FILE\n"
    "        make a new Ed25519 key for signing program updates: the private key goes into\n"
    "        PRIVATE_KEY_FILE (PEM, readable by its owner only; an existing file is never replaced),\n"
    "        the public key is printed as UPDATEPUBKEY<TAB>BASE64 for [SITE] UPDATEPUBKEY\n"
    "  register-alias NAME FILE\n"
    "        register the database alias NAME (a letter, then letters, digits, _ or $; at most 31\n"
    "        bytes) for the database FILE (an absolute path without { } \" # =) in the Firebird\n"
    "        server's databases.conf (aliases.conf where only that exists) in [SITE] FBCONFDIR,\n"
    "        replacing the lines of that alias in any letter case; prints the alias file's path.\n"
    "        A refused NAME or FILE fails with status 1. Usually needs root\n"
    "  sign FILE --key PRIVATE_KEY_FILE [--name NAME]\n"
    "        write FILE.sig (64 bytes), the Ed25519 signature binding NAME, the name the file is\n"
    "        published under (default: FILE's own name), to the file's SHA-256; prints its name\n"
    "  release PROGRAM_FILE --number N --key PRIVATE_KEY_FILE --out DIR\n"
    "        publish BrivoAdmin, BrivoChecker or ZelvoUtil under upgrade number N: writes into DIR\n"
    "        what the update server serves, upfile/PROGRAM and update/INFORMATION_FILE, each with\n"
    "        its .sig; prints the four paths. Refused unless the program carries N as its marker\n"
    "        (ZELVOBRIVO-UPGRADE-NUMBER=N, set when it is built)\n"
    "  update PROGRAM [--check]\n"
    "        upgrade PROGRAM (BrivoAdmin, BrivoChecker or ZelvoUtil) in the program folder from the\n"
    "        upgrade server ([SITE] UPGRADESERVER; ZelvoUtil: UPDATESERVER), without questions, as the\n"
    "        programs' automatic upgrade does: only a higher number than the installed program\n"
    "        carries, only bytes that match the verified information file and their own signature\n"
    "        ([SITE] UPDATEPUBKEY), at most [SITE] MAXDOWNLOADMB; the old program is kept in backup/.\n"
    "        The program folder must belong to the user running brivoctl and be writable by no one\n"
    "        else. Prints updated<TAB>FROM<TAB>TO or up-to-date<TAB>N. --check prints installed<TAB>N\n"
    "        and offered<TAB>N and replaces nothing\n"
    "  seed-demo\n"
    "        fill an empty database with demonstration students; prints CARDNO and what each shows\n"
    "\n"
    "  help\n"
    "        this text (also --help after any command)\n"
    "\n"
    "Options of every command:\n"
    "  --dir FOLDER    program folder whose zelvobrivo.conf is used. Without it: the folder in the\n"
    "                  environment variable ZELVOBRIVO_HOME; else, started as the installed\n"
    "                  /usr/bin/brivoctl, the user's own ${XDG_DATA_HOME:-~/.local/share}/zelvobrivo;\n"
    "                  else the folder of the brivoctl program file itself\n"
    "  --alias NAME    database alias on the server (default: zelvobrivo; for testing)\n"
    "  --help          this text\n"
    "\n"
    "Output is tab-separated, one record per line; messages go to standard error.\n"
    "Passwords are read from standard input (one line), never from the command line.\n"
    "Exit status: 0 done, 1 failed or interrupted (SIGTERM, SIGINT), 2 usage error.\n";

// A usage error: the problem and the usage on standard error, status 2.
int usage(QTextStream &err, const QString &problem = QString())
{
    // An empty problem prints the bare usage text, as when brivoctl is started with no command at
    // all.
    if (!problem.isEmpty())
        err << "brivoctl: " << problem << '\n';
    // Flushed here so the text is out before main returns; the caller returns this status at once
    // without reaching the final flushes.
    err << UsageText << Qt::flush;
    return Commands::UsageError;
}

// Asked for: the usage on standard output, status 0.
int help(QTextStream &out)
{
    out << UsageText << Qt::flush;
    return Commands::Done;
}

bool isHostName(const QString &text)
{
    // A host name or dotted address only: '/' or ':' would change the connection string.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]{0,252})$"));
    // The ^ and $ anchors make the pattern cover the whole text, so a valid prefix followed by a
    // ':' still fails.
    return host.match(text).hasMatch();
}

// The digit pattern comes first so that signs, spaces and more than five digits never reach toInt;
// the range check then refuses "0" and "65536", which the pattern alone lets through.
bool isPort(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    // At most five digits (99999), so the conversion cannot overflow an int.
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// 1 to 63 letters, digits or '_'; the default "zelvobrivo" passes, and an empty "--alias=" fails
// because at least one character is required.
bool isAlias(const QString &text)
{
    static const QRegularExpression alias(QStringLiteral("^[A-Za-z0-9_]{1,63}$"));
    return alias.match(text).hasMatch();
}

// "ADDRESS:PORT" with a literal address (no name is looked up); false when malformed.
bool parseNoticeTarget(const QString &text, QHostAddress *address, quint16 *port)
{
    // The last colon separates the port, so IPv6 literals work: "[::1]:9000" splits into "[::1]"
    // and "9000"; no colon gives -1 and a leading colon (":9000") gives 0, and both are refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || !isPort(text.mid(colon + 1)))
        return false;
    QString host = text.left(colon);
    // Brackets are removed only as a matched pair, so "[::1]" becomes "::1" while "[::1" is left
    // alone and then fails to parse.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // setAddress parses only a literal address, so a name such as "localhost" is refused here
    // rather than looked up.
    if (!address->setAddress(host))
        return false;
    *port = quint16(text.mid(colon + 1).toUInt());
    // The port was checked by isPort above, so the conversion to quint16 cannot wrap.
    return true;
}

// Any Unicode control character (newline, tab, carriage return and the like) counts, so the value
// checked stays one line of text.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Command words known before any option is parsed; a word must be listed here and also have a
// branch in main, or it would end with status UsageError and print nothing.
const QStringList Subcommands = {QStringLiteral("configure"), QStringLiteral("create-db"),
                                 QStringLiteral("check"), QStringLiteral("meal-times"), QStringLiteral("import-roster"),
                                 QStringLiteral("report"),
                                 QStringLiteral("seed-demo"), QStringLiteral("apply-log"), QStringLiteral("backup"),
                                 QStringLiteral("verify-backup"),
                                 QStringLiteral("keygen"), QStringLiteral("sign"), QStringLiteral("release"),
                                 QStringLiteral("register-alias"), QStringLiteral("update")};

} // namespace

// The command must be the first argument; the options for that command are chosen from it, parsed,
// checked for usage errors, and only then is the matching Commands method run.
int main(int argc, char *argv[])
{
    // A report may be painted into a PDF, which needs Qt GUI; no screen is used for it.
    const bool painting = argc > 1 && qstrcmp(argv[1], "report") == 0;
    // Only a report needs Qt GUI, so only then is the platform forced to offscreen; a
    // QT_QPA_PLATFORM already set by the caller is kept. The test reads argv[1] raw because the
    // application object does not exist yet.
    if (painting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Either kind is held through its QCoreApplication base; it must exist before app->arguments()
    // is read below.
    const std::unique_ptr<QCoreApplication> app =
        painting ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // Interrupted, a command ends at once; the server rolls back what it had not committed.
    TerminationSignals::installImmediateExit(Commands::InterruptedText, Commands::Failed);
    // Every command writes its records through these two streams, which are handed to Commands
    // below.
    QTextStream out(stdout);
    QTextStream err(stderr);

    // The client library would fall back on these for a missing user or password; every password
    // must come from the settings file or standard input.
    qunsetenv("ISC_USER");
    // Both are removed before any command runs, so no Commands method can see them.
    qunsetenv("ISC_PASSWORD");

    // Element 0 is the program path and element 1 the command word.
    const QStringList arguments = app->arguments();
    if (arguments.size() < 2)
        return usage(err);
    // Help as the first word goes to standard output with status Done, not to standard error as a
    // usage error.
    if (arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("help"))
        return help(out);
    // "--dir X check" is refused: options come only after the command word.
    if (arguments.at(1).startsWith(QLatin1Char('-')))
        return usage(err, QStringLiteral("the command comes first"));
    // Unknown words are refused before the parser is built, so the message names the word itself
    // and not an option.
    if (!Subcommands.contains(arguments.at(1)))
        return usage(err, QStringLiteral("unknown command \"%1\"").arg(arguments.at(1)));
    const QString command = arguments.at(1);

    // An option given a value name takes a value; aliasOption, portOption and userOption carry
    // defaults, so value() returns "zelvobrivo", "3050" or "SYSDBA" when the option is absent.
    const QCommandLineOption dirOption(QStringLiteral("dir"), QString(), QStringLiteral("FOLDER"));
    const QCommandLineOption aliasOption(QStringLiteral("alias"), QString(), QStringLiteral("NAME"),
                                         QStringLiteral("zelvobrivo"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption serverOption(QStringLiteral("server"), QString(), QStringLiteral("HOST"));
    const QCommandLineOption portOption(QStringLiteral("port"), QString(), QStringLiteral("PORT"),
                                        QStringLiteral("3050"));
    const QCommandLineOption userOption(QStringLiteral("user"), QString(), QStringLiteral("USER"),
                                        QStringLiteral("SYSDBA"));
    const QCommandLineOption comNameOption(QStringLiteral("comname"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption passwordStdinOption(QStringLiteral("password-stdin"));
    const QCommandLineOption standaloneOption(QStringLiteral("standalone"));
    const QCommandLineOption readerOption(QStringLiteral("reader"), QString(), QStringLiteral("MODEL"));
    const QCommandLineOption comPortOption(QStringLiteral("comport"), QString(), QStringLiteral("DEVICE"));
    const QCommandLineOption pcscReaderOption(QStringLiteral("pcscreader"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption uidFormatOption(QStringLiteral("uidformat"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption periodOption(QStringLiteral("period"), QString(), QStringLiteral("PERIOD"));
    const QCommandLineOption noNoticeOption(QStringLiteral("no-notice"));
    const QCommandLineOption breakfastOption(QStringLiteral("breakfast"), QString(), QStringLiteral("HH:MM-HH:MM"));
    const QCommandLineOption lunchOption(QStringLiteral("lunch"), QString(), QStringLiteral("HH:MM-HH:MM"));
    const QCommandLineOption dinnerOption(QStringLiteral("dinner"), QString(), QStringLiteral("HH:MM-HH:MM"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption outOption(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption noticeToOption(QStringLiteral("notice-to"), QString(), QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption verifyOption(QStringLiteral("verify"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"));
    const QCommandLineOption checkOption(QStringLiteral("check"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QString(), QStringLiteral("PRIVATE_KEY_FILE"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption numberOption(QStringLiteral("number"), QString(), QStringLiteral("N"));

    QCommandLineParser parser;
    // A single dash is read as a long option ("-dir X" equals "--dir X"); single-letter options
    // cannot be bundled.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The options of every command; each branch below adds only its own, so an option of another
    // command (for example "check 123 --dry-run") is unknown and parse() fails with a usage error.
    parser.addOptions({dirOption, aliasOption, helpOption});
    if (command == QLatin1String("configure"))
        parser.addOptions({serverOption, portOption, userOption, comNameOption, passwordStdinOption, standaloneOption,
                           readerOption, comPortOption, pcscReaderOption, uidFormatOption});
    else if (command == QLatin1String("create-db"))
        parser.addOption(passwordStdinOption);
    else if (command == QLatin1String("check"))
        parser.addOptions({periodOption, noNoticeOption, noticeToOption});
    else if (command == QLatin1String("meal-times"))
        parser.addOptions({breakfastOption, lunchOption, dinnerOption});
    else if (command == QLatin1String("import-roster"))
        parser.addOption(dryRunOption);
    else if (command == QLatin1String("apply-log"))
        parser.addOption(outOption);
    else if (command == QLatin1String("backup"))
        parser.addOptions({verifyOption, verboseOption});
    else if (command == QLatin1String("verify-backup"))
        parser.addOption(verboseOption);
    else if (command == QLatin1String("report"))
        parser.addOptions({fromOption, toOption, formatOption, outOption});
    else if (command == QLatin1String("keygen"))
        parser.addOption(outOption);
    else if (command == QLatin1String("sign"))
        parser.addOptions({keyOption, nameOption});
    else if (command == QLatin1String("release"))
        parser.addOptions({numberOption, keyOption, outOption});
    else if (command == QLatin1String("update"))
        parser.addOption(checkOption);

    // The command word is removed but element 0 is kept, because the parser takes the first
    // element as the program name and never treats it as positional.
    if (!parser.parse(QStringList{arguments.at(0)} + arguments.mid(2)))
        return usage(err, parser.errorText());
    // "--help" after any command prints the usage and succeeds, even when other options are
    // missing.
    if (parser.isSet(helpOption))
        return help(out);

    // "--dir=" is set but empty; it is refused rather than passed on to the folder rule.
    if (parser.isSet(dirOption) && parser.value(dirOption).isEmpty())
        return usage(err, QStringLiteral("--dir needs a folder"));
    // The parser has taken --dir apart already; the common rule adds ZELVOBRIVO_HOME and the default.
    const QString folder = ProgramFolder(parser.isSet(dirOption)
                                             ? QStringList{arguments.at(0), QStringLiteral("--dir"), parser.value(dirOption)}
                                             : QStringList{arguments.at(0)});
    // Falls back to the default "zelvobrivo" when --alias is absent.
    const QString alias = parser.value(aliasOption);
    if (!isAlias(alias))
        return usage(err, QStringLiteral("--alias takes letters, digits and '_' only"));

    // Whatever the parser did not take as an option; each branch checks the count and contents it
    // needs.
    const QStringList positional = parser.positionalArguments();
    // Built for every command, after all the common checks have passed.
    Commands commands(folder, alias, out, err);
    // Every branch either sets status or returns early; a listed command with no branch keeps this
    // value.
    int status = Commands::UsageError;

    if (command == QLatin1String("configure")) {
        if (!positional.isEmpty())
            return usage(err, QStringLiteral("configure takes no argument \"%1\"").arg(positional.first()));
        // Each value has a separate Given flag, so an option given empty can be told apart from
        // one left out.
        Commands::ReaderChoice reader;
        reader.given = parser.isSet(readerOption);
        reader.model = parser.value(readerOption);
        reader.comPort = parser.value(comPortOption);
        reader.comPortGiven = parser.isSet(comPortOption);
        reader.pcscReader = parser.value(pcscReaderOption);
        reader.pcscReaderGiven = parser.isSet(pcscReaderOption);
        reader.uidFormat = parser.value(uidFormatOption);
        reader.uidFormatGiven = parser.isSet(uidFormatOption);
        // --comport, --pcscreader and --uidformat are refused without --reader; the first name of
        // the option is used in the message.
        for (const QCommandLineOption &option : {comPortOption, pcscReaderOption, uidFormatOption}) {
            if (parser.isSet(option) && !reader.given)
                return usage(err, QStringLiteral("--%1 goes with --reader").arg(option.names().first()));
        }
        // Once the command line is known to be whole: a refused model or port before anything is written.
        const auto readerRefused = [&commands, &reader] { return reader.given && !commands.checkReader(reader); };
        // Stand-alone mode takes none of the database options; only a reader choice may be
        // combined with it.
        if (parser.isSet(standaloneOption)) {
            for (const QCommandLineOption &other : {serverOption, portOption, userOption, comNameOption,
                                                    passwordStdinOption}) {
                if (parser.isSet(other))
                    return usage(err, QStringLiteral("--standalone takes no --%1").arg(other.names().first()));
            }
            // The reader is checked only after every usage check has passed, so a usage error
            // always wins; a refused reader ends with Failed rather than UsageError, and before
            // configureStandalone writes anything.
            if (readerRefused())
                return Commands::Failed;
            status = commands.configureStandalone();
        } else if (reader.given && !parser.isSet(serverOption)) {
            // Reader-only mode: the database options belong with --server, so they are refused
            // when --server is absent.
            for (const QCommandLineOption &other : {portOption, userOption, comNameOption, passwordStdinOption}) {
                if (parser.isSet(other))
                    return usage(err, QStringLiteral("--%1 goes with --server").arg(other.names().first()));
            }
            if (readerRefused())
                return Commands::Failed;
            // No mode change is needed here; Done lets the reader be configured at the end of this
            // branch.
            status = Commands::Done;
        } else {
            // The values are filled in first because port and user have defaults; --server has
            // none, which is why isSet is tested next.
            Commands::ServerSettings server;
            server.host = parser.value(serverOption);
            server.port = parser.value(portOption);
            server.user = parser.value(userOption);
            server.comName = parser.value(comNameOption);
            server.comNameGiven = parser.isSet(comNameOption);
            // Without --server, --standalone or --reader this branch is the fallback, so the
            // missing choice is reported here.
            if (!parser.isSet(serverOption))
                return usage(err, QStringLiteral("configure needs --server HOST, --standalone or --reader MODEL"));
            if (!isHostName(server.host))
                return usage(err, QStringLiteral("--server takes a host name or an address"));
            // The default "3050" passes; an explicit --port is checked with the same rule.
            if (!isPort(server.port))
                return usage(err, QStringLiteral("--port takes a number from 1 to 65535"));
            // An empty user is possible only as an explicit "--user=", since the default is
            // "SYSDBA".
            if (server.user.isEmpty() || hasControlCharacter(server.user))
                return usage(err, QStringLiteral("--user takes a user name"));
            if (hasControlCharacter(server.comName))
                return usage(err, QStringLiteral("--comname takes one line of text"));
            // The password is read only from standard input, so shared mode cannot be configured
            // without this flag.
            if (!parser.isSet(passwordStdinOption))
                return usage(err, QStringLiteral("configure --server needs --password-stdin"));
            if (readerRefused())
                return Commands::Failed;
            // The reader was already checked above, so a refused model cannot fail after the
            // server settings are written.
            status = commands.configureShared(server);
        }
        // The reader is written only once the mode change has succeeded; in reader-only mode
        // status is already Done from that branch.
        if (status == Commands::Done && reader.given)
            status = commands.configureReader(reader);
    } else if (command == QLatin1String("create-db")) {
        if (!positional.isEmpty())
            return usage(err, QStringLiteral("create-db takes no argument \"%1\"").arg(positional.first()));
        status = commands.createDatabase(parser.isSet(passwordStdinOption));
    } else if (command == QLatin1String("check")) {
        // An empty card number (for example an empty quoted argument) is refused here.
        if (positional.size() != 1 || positional.first().isEmpty())
            return usage(err, QStringLiteral("check takes one card number"));
        // -1 means no period was chosen; the usage text says the meal running now is used then.
        int period = -1;
        if (parser.isSet(periodOption)) {
            period = periodFromName(parser.value(periodOption));
            // Any value from periodFromName outside the range mpBreakfast to mpDinner is refused
            // as a usage error.
            if (period < mpBreakfast || period > mpDinner)
                return usage(err, QStringLiteral("--period takes breakfast, lunch or dinner"));
        }
        Commands::NoticeSettings notice;
        // Sending is the default; --no-notice turns it off.
        notice.send = !parser.isSet(noNoticeOption);
        if (parser.isSet(noticeToOption)) {
            // --no-notice and --notice-to contradict each other, so giving both is a usage error.
            if (!notice.send)
                return usage(err, QStringLiteral("--no-notice takes no --notice-to"));
            // A host name is refused here; only a literal address with a port is accepted.
            if (!parseNoticeTarget(parser.value(noticeToOption), &notice.address, &notice.port))
                return usage(err, QStringLiteral("--notice-to takes ADDRESS:PORT, an address such as 127.0.0.1"));
        }
        status = commands.check(positional.first(), period, notice);
    } else if (command == QLatin1String("meal-times")) {
        if (!positional.isEmpty())
            return usage(err, QStringLiteral("meal-times takes no argument \"%1\"").arg(positional.first()));
        QList<Commands::MealSpan> changes;
        // The three options paired with their periods, in breakfast, lunch, dinner order, so the
        // spans are collected in that order.
        const std::pair<const QCommandLineOption *, int> periods[] = {
            {&breakfastOption, mpBreakfast}, {&lunchOption, mpLunch}, {&dinnerOption, mpDinner}};
        for (const auto &[option, period] : periods) {
            if (!parser.isSet(*option))
                continue;
            Commands::MealSpan span;
            span.period = period;
            // An unreadable span is reported as a failure (Failed, with no usage text) and names
            // the option and its value.
            if (!ParseMealSpan(parser.value(*option), &span.start, &span.end)) {
                err << "brivoctl: "
                    << QStringLiteral("--%1 값 \"%2\"을(를) 읽을 수 없습니다. 시작과 끝을 HH:MM-HH:MM으로 쓰세요 (예: 11:00-13:30).")
                           .arg(option->names().first(), parser.value(*option))
                    << '\n' << Qt::flush;
                return Commands::Failed;
            }
            changes << span;
        }
        // With no option given the list is empty, and mealTimes gets nothing to change.
        status = commands.mealTimes(changes);
    } else if (command == QLatin1String("import-roster")) {
        if (positional.size() != 1 || positional.first().isEmpty())
            return usage(err, QStringLiteral("import-roster takes one file"));
        status = commands.importRoster(positional.first(), parser.isSet(dryRunOption));
    } else if (command == QLatin1String("report")) {
        // The number is checked only for count here; a non-numeric number is passed on as -1 below
        // for report to refuse.
        if (positional.size() != 1)
            return usage(err, QStringLiteral("report takes one report number"));
        // An explicit "--out=" is refused as well as a missing --out.
        if (!parser.isSet(formatOption) || !parser.isSet(outOption) || parser.value(outOption).isEmpty())
            return usage(err, QStringLiteral("report needs --format and --out"));
        bool numeric = false;
        const int index = positional.first().toInt(&numeric);
        const QDate today = QDate::currentDate();
        const auto date = [&parser](const QCommandLineOption &option, const QDate &fallback) {
            // A date that does not parse as ISO YYYY-MM-DD becomes an invalid QDate and is passed
            // to report as it is.
            return parser.isSet(option) ? QDate::fromString(parser.value(option), Qt::ISODate) : fallback;
        };
        // The defaults span the current month: from day 1 to daysInMonth(), for example 1 to 30 in
        // a 30-day month.
        status = commands.report(numeric ? index : -1, date(fromOption, QDate(today.year(), today.month(), 1)),
                                 date(toOption, QDate(today.year(), today.month(), today.daysInMonth())),
                                 parser.value(formatOption), parser.value(outOption));
    } else if (command == QLatin1String("apply-log")) {
        if (positional.size() != 1 || positional.first().isEmpty())
            return usage(err, QStringLiteral("apply-log takes one log file"));
        if (parser.isSet(outOption) && parser.value(outOption).isEmpty())
            return usage(err, QStringLiteral("--out needs a file name"));
        // The suffix is compared in lower case, so "RESULT.XLSX" is accepted; without --out the
        // value is empty and the next check is skipped.
        const QString suffix = QFileInfo(parser.value(outOption)).suffix().toLower();
        if (parser.isSet(outOption) && suffix != QLatin1String("xls") && suffix != QLatin1String("xlsx"))
            return usage(err, QStringLiteral("--out takes a file name ending in .xls or .xlsx"));
        status = commands.applyLog(positional.first(), parser.value(outOption));
    } else if (command == QLatin1String("backup")) {
        // A folder of only spaces is refused; the trimmed path is the one passed on.
        if (positional.size() != 1 || positional.first().trimmed().isEmpty())
            return usage(err, QStringLiteral("backup takes one folder on the server's computer"));
        status = commands.backup(positional.first().trimmed(), parser.isSet(verboseOption));
    } else if (command == QLatin1String("verify-backup")) {
        if (positional.size() != 1 || positional.first().isEmpty())
            return usage(err, QStringLiteral("verify-backup takes one backup file"));
        status = commands.verifyBackup(positional.first(), parser.isSet(verboseOption));
    } else if (command == QLatin1String("keygen")) {
        if (!positional.isEmpty())
            return usage(err, QStringLiteral("keygen takes no argument \"%1\"").arg(positional.first()));
        // value() is empty both when --out is absent and when it is given empty, so one test
        // covers both.
        if (parser.value(outOption).isEmpty())
            return usage(err, QStringLiteral("keygen needs --out PRIVATE_KEY_FILE"));
        status = commands.keygen(parser.value(outOption));
    } else if (command == QLatin1String("sign")) {
        if (positional.size() != 1 || positional.first().isEmpty())
            return usage(err, QStringLiteral("sign takes one file"));
        if (parser.value(keyOption).isEmpty())
            return usage(err, QStringLiteral("sign needs --key PRIVATE_KEY_FILE"));
        // --name may be absent (sign then uses the file's own name) but not given empty.
        if (parser.isSet(nameOption) && parser.value(nameOption).isEmpty())
            return usage(err, QStringLiteral("--name needs the name the file is published under"));
        status = commands.sign(positional.first(), parser.value(keyOption), parser.value(nameOption));
    } else if (command == QLatin1String("release")) {
        if (positional.size() != 1 || positional.first().isEmpty())
            return usage(err, QStringLiteral("release takes one program file"));
        if (!parser.isSet(numberOption) || parser.value(keyOption).isEmpty() || parser.value(outOption).isEmpty())
            return usage(err, QStringLiteral("release needs --number N, --key PRIVATE_KEY_FILE and --out DIR"));
        // One to ten digits with no leading zero, so "0" and "007" fail; the value is compared as
        // a long long because ten digits can exceed an int, so "2147483648" matches the pattern
        // but is refused.
        static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,9}$"));
        const QString numberText = parser.value(numberOption);
        if (!number.match(numberText).hasMatch() || numberText.toLongLong() > 2147483647)
            return usage(err, QStringLiteral("--number takes a whole number from 1 to 2147483647"));
        // The checks above keep the value within int range, so toInt cannot fail here.
        status = commands.release(positional.first(), numberText.toInt(), parser.value(keyOption),
                                  parser.value(outOption));
    } else if (command == QLatin1String("register-alias")) {
        // Only the count is checked here; the alias and file rules are left to registerAlias.
        if (positional.size() != 2)
            return usage(err, QStringLiteral("register-alias takes an alias and a database file"));
        status = commands.registerAlias(positional.at(0), positional.at(1));
    } else if (command == QLatin1String("update")) {
        // Only these three program names are accepted as the program to update.
        const QStringList programs{UpdateNames::Admin, UpdateNames::Checker, UpdateNames::Utility};
        if (positional.size() != 1 || !programs.contains(positional.first()))
            return usage(err, QStringLiteral("update takes one program: %1").arg(programs.join(QStringLiteral(", "))));
        status = commands.update(positional.first(), parser.isSet(checkOption));
    } else if (command == QLatin1String("seed-demo")) {
        if (!positional.isEmpty())
            return usage(err, QStringLiteral("seed-demo takes no argument \"%1\"").arg(positional.first()));
        status = commands.seedDemo();
    }

    // Flushes whatever a command wrote without its own flush before the status is returned.
    out.flush();
    err.flush();
    // The status of the command that ran, or UsageError if no branch set it.
    return status;
}
