#include "Commands.h"


#include "AliasRegistration.h"
#include "CheckerSettings.h"
#include "ConnectionParams.h"
#include "CreationScript.h"
#include "DatabaseBackup.h"
#include "DbInfo.h"
#include "DemoRoster.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FirebirdAliases.h"
#include "IniFile.h"
#include "MealCheckEngine.h"
#include "MealNotice.h"
#include "MealRules.h"
#include "MealTimeSetup.h"
#include "ProgramFolder.h"
#include "ProgramUpgrade.h"
#include "ReportExporter.h"
#include "ReportPrinter.h"
#include "ReportChart.h"
#include "ReportCursor.h"
#include "Reports.h"
#include "RosterImport.h"
#include "RosterStaging.h"
#include "RunMode.h"
#include "SiteSettings.h"
#include "SpreadsheetReader.h"
#include "TerminationSignals.h"
#include "ThisComputer.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"
#include "VisitLog.h"
#include "VisitLogApply.h"
#include "VisitLogReader.h"
#include "VisitLogResults.h"
#include "UpgradeInfo.h"
#include "UpgradeMarker.h"
#include "WholeFileWrite.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <QTime>

#include <exception>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString ConfName = QStringLiteral("zelvobrivo.conf");
constexpr qint64 MaxPasswordLine = 4096;
// A PEM private key is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxKeyFileSize = 64 * 1024;

// A value printed inside a tab-separated record must not split it.
QString field(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// Turns terminal echo off while a password is typed by hand; piped input is left alone.
class EchoOff
{
public:
    EchoOff()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

    bool active() const { return m_active; }

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

Commands::Commands(const QString &programFolder, const QString &alias, QTextStream &out, QTextStream &err)
    : m_programFolder(QDir(programFolder).absolutePath())
    , m_confFileName(QDir(m_programFolder).absoluteFilePath(ConfName))
    , m_alias(alias)
    , m_out(out)
    , m_err(err)
{
}

int Commands::configureShared(const ServerSettings &server)
{
    QString password;
    if (!readPassword(&password) || !makeFolder())
        return Failed;

    const QString comName = server.comNameGiven
        ? server.comName
        : IniFile(m_confFileName).readString(QStringLiteral("DBMS"), QStringLiteral("COMNAME"));
    QString error;
    if (!TDbInfo::SaveDatabaseInfo(m_confFileName, comName, server.host, server.user, password, server.port, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_confFileName, error));
    if (!WriteRunMode(m_confFileName, false, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_confFileName, error));
    m_out << "shared\t" << field(m_confFileName) << '\n';
    return Done;
}

int Commands::configureStandalone()
{
    if (!makeFolder())
        return Failed;
    QString error;
    if (!WriteRunMode(m_confFileName, true, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_confFileName, error));
    m_out << "standalone\t" << field(m_confFileName) << '\n';
    return Done;
}

bool Commands::checkReader(const ReaderChoice &reader)
{
    const QString &model = reader.model;
    if (model != ReaderModelNone && model != ReaderModelKeyboard && !isSerialModel(model)) {
        fail(QStringLiteral("알 수 없는 카드 리더 모델입니다: \"%1\". NONE, KBTYPE, MS7120, CR-100, JST1320 중 "
                            "하나를 지정하십시오.").arg(field(model)));
        return false;
    }
    const QString &port = reader.comPort;
    if (reader.comPortGiven) {
        // One line, as the settings file keeps it: no control characters, no blanks around it.
        static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
        if (port.isEmpty() || port != port.trimmed() || port.contains(control)) {
            fail(QStringLiteral("카드 리더 포트가 올바르지 않습니다: \"%1\". /dev/ttyUSB0 같은 장치를 지정하십시오.")
                     .arg(field(port)));
            return false;
        }
    }
    if (isSerialModel(model) && (!reader.comPortGiven || port == ReaderPortNone)) {
        fail(QStringLiteral("시리얼 카드 리더 %1에는 포트가 필요합니다: --comport /dev/ttyUSB0 처럼 지정하십시오.").arg(model));
        return false;
    }
    if (!isSerialModel(model) && reader.comPortGiven && port != ReaderPortNone) {
        fail(QStringLiteral("카드 리더 %1은(는) 포트를 쓰지 않습니다: --comport 없이 지정하십시오.").arg(model));
        return false;
    }
    return true;
}

int Commands::configureReader(const ReaderChoice &reader)
{
    if (!checkReader(reader) || !makeFolder())
        return Failed;
    const QString port = isSerialModel(reader.model) ? reader.comPort : ReaderPortNone;
    IniFile ini(m_confFileName);
    const QString section = QStringLiteral("READER");
    ini.writeString(section, QStringLiteral("MODEL"), reader.model);
    ini.writeString(section, QStringLiteral("COMPORT"), port);
    if (!ini.save(IniFile::Access::OwnerOnly))
        return fail(ini.errorString());
    m_out << "reader\t" << reader.model << '\t' << field(port) << '\t' << field(m_confFileName) << '\n';
    return Done;
}

int Commands::createDatabase(bool passwordFromStdin)
{
    TDbInfo info;
    if (!loadServer(info))
        return Failed;
    // An alias the server does not know would make Firebird create a file of that name in its
    // working folder.
    const FirebirdAliases aliases(SiteSettings::read(m_confFileName).firebirdConfigDir);
    if (!aliases.contains(m_alias))
        return fail(aliases.notRegisteredText(m_alias));

    QString password;
    if (passwordFromStdin) {
        if (!readPassword(&password))
            return Failed;
    } else {
        password = SiteSettings::read(m_confFileName).creationPassword;
    }

    const QString target = ConnectionString(info, m_alias);
    try {
        FbConnection creator;
        CreationScript::run(creator, password, target);
        creator.close();
    } catch (const FbError &error) {
        return fail(QStringLiteral("cannot create the database \"%1\": %2")
                        .arg(target, error.message()));
    } catch (const std::exception &error) {
        return fail(QStringLiteral("cannot create the database \"%1\": %2")
                        .arg(target, QString::fromUtf8(error.what())));
    }
    m_out << "created\t" << field(target) << '\n';
    return Done;
}

int Commands::check(const QString &cardNo, int period, const NoticeSettings &notice)
{
    FbConnection db;
    TDbInfo server;
    if (!connect(db, &server))
        return Failed;

    if (period < 0) {
        period = MealPeriodOf(QTime::currentTime(), LoadMealWindows(db));
        if (period == mpRest) {
            m_out << int(mpRest) << '\t' << periodName(mpRest) << '\n';
            return Done;
        }
    }

    MealCheckEngine engine(db);
    const CheckResult result = engine.CheckCard(cardNo, period);
    QStringList fields = {QString::number(result.verdict), verdictName(result.verdict)};
    if (result.studentFound)
        fields << field(result.student.StdNo) << field(result.student.CustName);
    m_out << fields.join(QLatin1Char('\t')) << '\n' << Qt::flush;
    if (result.verdict == ckDbError)
        return fail(result.errorText);
    if (result.verdict == ckServed && notice.send)
        sendNotice(server.Ip(), notice);
    return Done;
}

// The same datagram as a station's, so a console listening on the server re-reads today's
// meals. The meal is recorded whatever happens here: a failure is only reported.
void Commands::sendNotice(const QString &serverAddress, const NoticeSettings &notice)
{
    MealNotice mealNotice;
    if (!notice.address.isNull()) {
        mealNotice.overrideDestination(notice.address, notice.port);
    } else {
        const QHostAddress destination = MealNotice::destinationFor(serverAddress);
        if (destination.isNull()) {
            m_err << "brivoctl: " << QStringLiteral("서버 주소 \"%1\"을(를) 찾지 못해 식사 알림을 보내지 못했습니다.")
                                          .arg(serverAddress)
                  << '\n' << Qt::flush;
            return;
        }
        mealNotice.overrideDestination(destination, MealNotice::Port);
    }
    if (!mealNotice.send())
        m_err << "brivoctl: " << QStringLiteral("식사 알림을 보내지 못했습니다.") << '\n' << Qt::flush;
}

int Commands::seedDemo()
{
    FbConnection db;
    if (!connect(db))
        return Failed;
    QStringList lines;
    try {
        lines = SeedDemoRoster(db);
    } catch (const FbError &error) {
        return fail(QStringLiteral("cannot add the demonstration roster: %1").arg(error.message()));
    } catch (const std::exception &error) {
        return fail(QStringLiteral("cannot add the demonstration roster: %1").arg(QString::fromUtf8(error.what())));
    }
    for (const QString &line : lines)
        m_out << line << '\n';
    return Done;
}

int Commands::importRoster(const QString &fileName, bool dryRun)
{
    Sheet sheet;
    QString error;
    if (!SpreadsheetReader::readFile(fileName, sheet, &error))
        return fail(error);
    const RosterStaging::Result staged = RosterStaging::stage(sheet.belowHeadings());
    if (staged.failure)
        return fail(staged.failure->text);

    FbConnection db;
    if (!connect(db))
        return Failed;
    RosterImport::Counts counts;
    try {
        counts = RosterImport::apply(db, staged.rows, {},
                                     dryRun ? RosterImport::Mode::DryRun : RosterImport::Mode::Commit);
    } catch (const RosterImport::Failed &failed) {
        // The database's own words follow the Korean account of a refused number.
        if (failed.text() != failed.error().message())
            return fail(failed.text() + QLatin1Char('\n') + failed.error().message());
        return fail(failed.text());
    }
    m_out << "rows\t" << counts.rows << "\tupdated\t" << counts.updated << "\tadded\t" << counts.added
          << "\tdormant\t" << counts.dormant << '\n';
    return Done;
}

int Commands::applyLog(const QString &fileName, const QString &resultFile)
{
    std::optional<VisitLogResults::Format> format;
    if (!resultFile.isEmpty()) {
        format = VisitLogResults::formatOf(resultFile);
        if (!format)
            return fail(QStringLiteral("결과 파일은 .xls 또는 .xlsx 파일이어야 합니다: %1").arg(resultFile));
        // Said before any meal is recorded, not after.
        const QFileInfo result(resultFile);
        if (!result.absoluteDir().exists())
            return fail(QStringLiteral("'%1' 파일을 저장할 수 없습니다. '%2' 폴더가 없습니다.")
                            .arg(QDir::toNativeSeparators(resultFile), QDir::toNativeSeparators(result.absolutePath())));
    }
    // The whole file is looked over before a meal is recorded: a file or a line past the bounds
    // stops here. The apply then reads it again line by line.
    {
        VisitLogReader check;
        VisitLogLine line;
        if (check.open(fileName)) {
            while (check.next(&line)) {
            }
        }
        if (check.failed())
            return fail(check.errorString());
    }

    FbConnection db;
    if (!connect(db))
        return Failed;
    std::optional<VisitLogApply> applier;
    try {
        applier.emplace(db);
    } catch (const FbError &failure) {
        return fail(failure.message());
    }
    VisitLogReader reader;
    if (!reader.open(fileName))
        return fail(reader.errorString());
    // Only a results file needs the lines kept.
    QList<VisitLogLine> lines;
    QStringList verdicts;
    const VisitLogApply::RunResult run = applier->run(
        [&reader](VisitLogLine *line) { return reader.next(line); },
        [&](int, const VisitLogLine &logLine, const VisitLogApply::LineResult &line) {
            if (format) {
                lines << logLine;
                verdicts << line.text;
            }
            m_out << logLine.lineNumber << '\t' << field(logLine.date) << '\t' << field(logLine.time) << '\t'
                  << field(logLine.cardNo) << '\t' << field(line.text) << '\n';
        });
    m_out.flush();
    switch (run.outcome) {
    case VisitLogApply::Outcome::Finished:
        break;
    case VisitLogApply::Outcome::Unparsable:
        return fail(run.message);
    case VisitLogApply::Outcome::LostConnection:
        return fail(QStringLiteral("서버와의 연결이 끊겼습니다. %1").arg(run.message));
    }
    if (reader.failed())
        return fail(reader.errorString());

    QStringList totals = {QStringLiteral("합계")};
    for (int verdict = ckNotSignedUp; verdict <= ckDbError; ++verdict)
        totals << VisitLog::verdictText(verdict).trimmed() + u'=' + QString::number(run.counts[size_t(verdict)]);
    m_out << totals.join(QLatin1Char('\t')) << '\n' << Qt::flush;

    QString error;
    if (format && !VisitLogResults::save(resultFile, *format, lines, verdicts, &error))
        return fail(error);
    return Done;
}

int Commands::backup(const QString &folder, bool verbose)
{
    if (const QString problem = DatabaseBackup::folderProblem(folder); !problem.isEmpty())
        return fail(problem);
    TDbInfo info;
    if (!loadServer(info))
        return Failed;
    DatabaseBackup backup(DatabaseBackup::serverOf(info, m_alias, isThisComputer(info.Ip())));
    QString file;
    try {
        backup.attach();
        file = backup.backup(folder, serverLines(verbose));
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    m_out << file << '\n' << Qt::flush;
    return verification(backup, file, verbose, false);
}

int Commands::verifyBackup(const QString &fileName, bool verbose)
{
    TDbInfo info;
    if (!loadServer(info))
        return Failed;
    const bool here = isThisComputer(info.Ip());
    // A file of this computer may be named as the shell sees it; the server's must be absolute.
    const QString file = here ? QFileInfo(fileName).absoluteFilePath() : fileName;
    if (!here && !file.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("서버 컴퓨터의 절대 경로를 입력하세요."));
    DatabaseBackup backup(DatabaseBackup::serverOf(info, m_alias, here));
    return verification(backup, file, verbose, true);
}

// The server's (or the restore's) lines on stderr when asked for, else nowhere.
std::function<void(const QString &)> Commands::serverLines(bool verbose)
{
    if (!verbose)
        return {};
    return [this](const QString &line) { m_err << line << '\n' << Qt::flush; };
}

// Runs the trial restore of `file` to its end, also when SIGTERM or SIGINT comes (the restore is
// ended and its traces removed first), and reports it: the verdict on stdout, or the reason on
// stderr with Failed. `counts`: each table's restored rows first.
int Commands::verification(DatabaseBackup &backup, const QString &file, bool verbose, bool counts)
{
    TerminationSignals::setExitDeferred(true);
    const DatabaseBackup::Verification verification = backup.verify(file, serverLines(verbose));
    TerminationSignals::setExitDeferred(false);
    for (const QString &notice : verification.notices)
        m_err << "brivoctl: " << notice << '\n';
    if (verification.interrupted || TerminationSignals::received())
        return fail(QStringLiteral("중단되었습니다."));
    if (counts) {
        for (auto it = verification.restored.cbegin(); it != verification.restored.cend(); ++it)
            m_out << field(it.key()) << '\t' << it.value() << '\n';
        m_out.flush();
    }
    if (!verification.passed)
        return fail(verification.text);
    m_out << verification.text << '\n' << Qt::flush;
    return Done;
}

namespace {

// The whole of a file the user named, or false with a message naming it.
bool readWholeFile(const QString &fileName, qint64 maxSize, QByteArray *data, QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    const QFileInfo info(fileName);
    if (!info.exists()) {
        *error = QStringLiteral("'%1' 파일이 없습니다.").arg(shown);
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("'%1'은(는) 폴더입니다. 파일 이름을 지정하십시오.").arg(shown);
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return false;
    }
    if (maxSize > 0 && file.size() > maxSize) {
        *error = QStringLiteral("'%1' 파일이 너무 큽니다. 서명 키 파일이 아닙니다.").arg(shown);
        return false;
    }
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return false;
    }
    return true;
}

// The SHA-256 (and size) of a regular file the user named, read in pieces; each piece also goes to
// the marker scanner and `copy` when given.
bool hashFile(const QString &fileName, QByteArray *sha256, UpgradeMarkerScanner *marker, QString *error,
              qint64 *size = nullptr, const std::function<bool(const QByteArray &)> &copy = {})
{
    const QString shown = QDir::toNativeSeparators(fileName);
    if (!QFileInfo(fileName).isFile()) {
        *error = QFileInfo::exists(fileName) ? QStringLiteral("'%1'은(는) 일반 파일이 아닙니다.").arg(shown)
                                             : QStringLiteral("'%1' 파일이 없습니다.").arg(shown);
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty())
            break;
        hash.addData(piece);
        total += piece.size();
        if (marker)
            marker->add(piece);
        if (copy && !copy(piece)) {
            *error = QStringLiteral("'%1' 파일을 복사하지 못했습니다.").arg(shown);
            return false;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return false;
    }
    *sha256 = hash.result();
    if (size)
        *size = total;
    return true;
}

// The writer of WriteWholeFile for a few bytes in memory.
std::function<bool(QIODevice &, QString *)> writeBytes(const QByteArray &bytes)
{
    return [bytes](QIODevice &device, QString *why) {
        if (device.write(bytes) == bytes.size())
            return true;
        *why = device.errorString();
        return false;
    };
}

} // namespace

int Commands::keygen(const QString &privateKeyFile)
{
    // An existing key may be the one every station trusts: losing it would mean re-keying them all.
    const QFileInfo info(privateKeyFile);
    if (!info.isSymLink() && info.isFile())
        return fail(QStringLiteral("'%1' 파일이 이미 있습니다. 기존 서명 키를 덮어쓰지 않습니다. 다른 파일 이름을 "
                                   "지정하십시오.")
                        .arg(QDir::toNativeSeparators(privateKeyFile)));

    UpdateKeyPair key;
    QString error;
    if (!GenerateUpdateKey(&key, &error))
        return fail(error);

    // Created where named or not at all (never over a file, never through a link), owner-only.
    WholeFileOptions options;
    options.newFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    options.replaceExisting = false;
    if (!WriteWholeFile(privateKeyFile, options, writeBytes(key.privateKeyPem), &error))
        return fail(error);
    m_out << "UPDATEPUBKEY\t" << key.publicKeyText() << '\n' << Qt::flush;
    return Done;
}

int Commands::sign(const QString &fileName, const QString &privateKeyFile, const QString &name)
{
    QByteArray pem;
    QByteArray sha256;
    QString error;
    if (!readWholeFile(privateKeyFile, MaxKeyFileSize, &pem, &error) || !hashFile(fileName, &sha256, nullptr, &error))
        return fail(error);
    // The published name: the last segment of the address the file is fetched from.
    const QString published = name.isEmpty() ? QFileInfo(fileName).fileName() : name;
    const QByteArray signature = SignUpdate(published, sha256, pem, &error);
    if (signature.isEmpty())
        return fail(QStringLiteral("'%1': %2").arg(QDir::toNativeSeparators(privateKeyFile), error));

    const QString signatureFile = fileName + QStringLiteral(".sig");
    if (!WriteWholeFile(signatureFile, writeBytes(signature), &error))
        return fail(error);
    m_out << signatureFile << '\n' << Qt::flush;
    return Done;
}

int Commands::release(const QString &programFile, int number, const QString &privateKeyFile, const QString &outFolder)
{
    const QString name = QFileInfo(programFile).fileName();
    if (name != UpdateNames::Admin && name != UpdateNames::Checker && name != UpdateNames::Utility)
        return fail(QStringLiteral("'%1'은(는) 출시할 수 있는 프로그램이 아닙니다. 프로그램 파일 이름은 %2, %3, %4 중 "
                                   "하나여야 합니다.")
                        .arg(QDir::toNativeSeparators(programFile), UpdateNames::Admin, UpdateNames::Checker,
                             UpdateNames::Utility));
    QByteArray pem;
    QString error;
    if (!readWholeFile(privateKeyFile, MaxKeyFileSize, &pem, &error))
        return fail(error);

    // Everything is checked and signed before anything is written.
    UpgradeInfo info;
    info.number = number;
    info.fileName = name;
    UpgradeMarkerScanner marker;
    if (!hashFile(programFile, &info.sha256, &marker, &error, &info.size))
        return fail(error);
    // A program published under another number than its own would offer itself again and again.
    const std::optional<int> carried = marker.number();
    if (carried != number)
        return fail(carried ? QStringLiteral("'%1'에 들어 있는 업그레이드 번호는 %2입니다. --number %3(으)로 출시하지 "
                                             "않습니다.")
                                  .arg(QDir::toNativeSeparators(programFile))
                                  .arg(*carried)
                                  .arg(number)
                            : QStringLiteral("'%1'에서 업그레이드 번호 표시(ZELVOBRIVO-UPGRADE-NUMBER)를 찾을 수 없습니다. "
                                             "이 시스템의 빌드가 아니므로 출시하지 않습니다.")
                                  .arg(QDir::toNativeSeparators(programFile)));
    const QByteArray programSignature = SignUpdate(name, info.sha256, pem, &error);
    const QString informationName = ProgramInformationFileName(name);
    const QByteArray informationText = info.toText();
    const QByteArray informationSignature =
        programSignature.isEmpty()
            ? QByteArray()
            : SignUpdate(informationName, QCryptographicHash::hash(informationText, QCryptographicHash::Sha256), pem, &error);
    if (informationSignature.isEmpty())
        return fail(QStringLiteral("'%1': %2").arg(QDir::toNativeSeparators(privateKeyFile), error));

    const QDir out(outFolder);
    for (const QString &sub : {QStringLiteral("upfile"), QStringLiteral("update")}) {
        if (!out.mkpath(sub))
            return fail(QStringLiteral("'%1' 폴더를 만들 수 없습니다.").arg(QDir::toNativeSeparators(out.filePath(sub))));
    }
    // The program and its signature first: a station that reads the new information file finds them.
    const QString program = out.filePath(QStringLiteral("upfile/") + name);
    const QString information = out.filePath(QStringLiteral("update/") + informationName);
    const QByteArray expected = info.sha256;
    const bool copied = WriteWholeFile(
        program,
        [&programFile, &expected](QIODevice &device, QString *why) {
            QByteArray sha256;
            QString readError;
            const auto copy = [&device](const QByteArray &piece) { return device.write(piece) == piece.size(); };
            if (!hashFile(programFile, &sha256, nullptr, &readError, nullptr, copy)) {
                *why = readError;
                return false;
            }
            if (sha256 == expected)
                return true;
            *why = QStringLiteral("'%1' 파일이 출시하는 동안 바뀌었습니다.").arg(QDir::toNativeSeparators(programFile));
            return false;
        },
        &error);
    if (!copied || !WriteWholeFile(program + QStringLiteral(".sig"), writeBytes(programSignature), &error)
        || !WriteWholeFile(information, writeBytes(informationText), &error)
        || !WriteWholeFile(information + QStringLiteral(".sig"), writeBytes(informationSignature), &error))
        return fail(error);
    for (const QString &written : {program, program + QStringLiteral(".sig"), information, information + QStringLiteral(".sig")})
        m_out << written << '\n';
    m_out << Qt::flush;
    return Done;
}

int Commands::registerAlias(const QString &alias, const QString &databaseFile)
{
    if (!checkFolder())
        return Failed;
    QString error;
    const SiteSettings site = SiteSettings::read(m_confFileName, &error);
    if (!error.isEmpty())
        return fail(error);
    if (site.firebirdConfigDir.isEmpty())
        return fail(QStringLiteral("Firebird 설정 폴더를 찾을 수 없습니다. %1의 [SITE] FBCONFDIR에 지정하십시오.")
                        .arg(QDir::toNativeSeparators(m_confFileName)));
    QString fileName;
    if (!RegisterAlias(site.firebirdConfigDir, alias, databaseFile, &error, &fileName))
        return fail(error);
    m_out << fileName << '\n' << Qt::flush;
    return Done;
}

int Commands::update(const QString &program, bool checkOnly)
{
    if (!checkFolder() || !checkUpdateFolder())
        return Failed;
    const QString programPath = QDir(m_programFolder).absoluteFilePath(program);
    if (!QFileInfo(programPath).isFile())
        return fail(QStringLiteral("'%1' 프로그램 파일이 없습니다.").arg(QDir::toNativeSeparators(programPath)));
    QString error;
    const SiteSettings site = SiteSettings::read(m_confFileName, &error);
    if (!error.isEmpty())
        return fail(error);
    const std::optional<UpgradeSource> source = UpgradeSourceFor(program, site);
    if (!source)
        return fail(NoUpdateServerText);
    // Nothing to fetch where the package manager owns the files.
    if (!checkOnly && IsPackagedInstallation(m_programFolder))
        return fail(PackageManagerUpdatesText);

    // A signal stops the download at once; what it had written is removed before brivoctl ends.
    DownloadPolicy policy = DownloadPolicy::forSite(site);
    TerminationSignals::install(QCoreApplication::instance(), [cancel = policy.cancel](int) { cancel.cancel(); });
    const auto interrupted = [this] {
        m_err << QString::fromUtf8(InterruptedText) << Qt::flush;
        return int(Failed);
    };

    // The program file tells its own number; one built before the marker existed has this build's.
    const int installed = InstalledUpgradeNumber(programPath, OwnUpgradeNumber(program));
    const UpgradeOffer offer = CheckForUpgrade(*source, installed, policy);
    if (offer.failure == SignedDownloadResult::Outcome::Cancelled)
        return interrupted();
    if (offer.outcome == UpgradeOffer::Outcome::Failed)
        return fail(offer.message);
    if (checkOnly) {
        m_out << "installed\t" << installed << "\noffered\t" << offer.offeredNumber << '\n' << Qt::flush;
        return Done;
    }
    if (offer.outcome == UpgradeOffer::Outcome::UpToDate) {
        m_out << "up-to-date\t" << installed << '\n' << Qt::flush;
        return Done;
    }
    const UpgradeInstall install = InstallUpgrade(*source, offer.info, programPath, policy);
    if (!install.ok)
        return install.failure == SignedDownloadResult::Outcome::Cancelled ? interrupted() : fail(install.message);
    m_out << "updated\t" << installed << '\t' << offer.offeredNumber << '\n' << Qt::flush;
    return Done;
}

// The folder's zelvobrivo.conf names the server and the key: only a folder that the user running
// brivoctl owns and no one else may write is updated (root included).
bool Commands::checkUpdateFolder()
{
    const QString shown = QDir::toNativeSeparators(m_programFolder);
    const auto refuse = [this](const QString &message) {
        fail(message);
        return false;
    };
    struct stat folder;
    if (::lstat(QFile::encodeName(m_programFolder).constData(), &folder) != 0)
        return refuse(QStringLiteral("'%1' 폴더를 확인할 수 없습니다.").arg(shown));
    if (S_ISLNK(folder.st_mode))
        return refuse(QStringLiteral("'%1' 폴더가 심볼릭 링크입니다. 링크를 따라 업데이트하지 않습니다.").arg(shown));
    if (folder.st_uid != ::geteuid())
        return refuse(QStringLiteral("'%1' 폴더는 다른 사용자의 것이어서 업데이트하지 않습니다. 이 폴더의 "
                                     "zelvobrivo.conf가 업데이트 서버와 서명 키를 정하므로, 폴더의 주인으로 "
                                     "실행하십시오.")
                          .arg(shown));
    if (folder.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("'%1' 폴더는 다른 사용자도 쓸 수 있어 업데이트하지 않습니다. 이 폴더의 "
                                     "zelvobrivo.conf가 업데이트 서버와 서명 키를 정하므로, 폴더는 주인만 쓸 수 "
                                     "있어야 합니다(chmod go-w).")
                          .arg(shown));
    return true;
}

int Commands::report(int index, const QDate &first, const QDate &last, const QString &format, const QString &fileName)
{
    if (index < 0 || index >= Reports::Count)
        return fail(QStringLiteral("보고서 번호는 0부터 %1까지입니다: %2").arg(Reports::Count - 1).arg(index));
    if (!first.isValid() || !last.isValid())
        return fail(QStringLiteral("날짜는 YYYY-MM-DD 형식의 실제 날짜여야 합니다."));
    const bool png = format == QLatin1String("png");
    ReportExporter::Format exportFormat = ReportExporter::Format::Text;
    if (!png && (!ReportFormatOf(format, &exportFormat) || format != format.toLower()))
        return fail(QStringLiteral("알 수 없는 파일 형식입니다: %1").arg(format));

    FbConnection db;
    if (!connect(db))
        return Failed;
    // Rows go from the database cursor straight into the file; nothing holds the whole result.
    QString error;
    bool written = false;
    try {
        ReportCursor cursor(db, index, first, last);
        const bool charted = cursor.heading().chart != ReportChartKind::None;
        if (png && !charted)
            return fail(QStringLiteral("이 보고서에는 그래프가 없습니다: %1").arg(index));
        const ReportChart chart = charted && (png || exportFormat == ReportExporter::Format::Pdf)
                                      ? ReportChart::fromSource(cursor)
                                      : ReportChart();
        if (charted && chart.isEmpty() && !cursor.errorString().isEmpty())
            return fail(cursor.errorString());
        if (png) {
            written = chart.writePng(fileName, QSize(ReportChart::PngWidth, ReportChart::PngHeight), &error);
        } else if (exportFormat == ReportExporter::Format::Pdf) {
            written = ExportReportPdf(fileName, cursor, QDate::currentDate(), &error, chart);
        } else {
            const std::unique_ptr<ReportExporter> exporter = ReportExporter::create(exportFormat);
            written = ExportReportFile(fileName, *exporter, cursor, &error);
        }
    } catch (const FbError &failure) {
        return fail(failure.message());
    }
    if (!written)
        return fail(error);
    return Done;
}

bool Commands::makeFolder()
{
    QString error;
    if (MakeProgramFolder(m_programFolder, &error))
        return true;
    fail(error);
    return false;
}

bool Commands::checkFolder()
{
    if (QFileInfo(m_programFolder).isDir())
        return true;
    fail(QStringLiteral("the program folder %1 does not exist or is not a folder").arg(m_programFolder));
    return false;
}

// The configured server in shared mode; stand-alone mode has no database to talk to.
bool Commands::loadServer(TDbInfo &info)
{
    if (!checkFolder())
        return false;
    if (!QFileInfo::exists(m_confFileName)) {
        fail(QStringLiteral("there is no settings file %1; run brivoctl configure first").arg(m_confFileName));
        return false;
    }
    // A file that is not read (over 1 MiB, no permission) says why, naming itself.
    const IniFile ini(m_confFileName);
    if (ini.readFailed()) {
        fail(ini.errorString());
        return false;
    }
    if (ReadRunMode(m_confFileName) == 1) {
        fail(QStringLiteral("%1 sets stand-alone mode ([APP] TYPE=1): there is no database; "
                            "run brivoctl configure --server HOST").arg(m_confFileName));
        return false;
    }
    info.GetDatabaseInfo(m_confFileName);
    if (info.Ip().isEmpty()) {
        fail(QStringLiteral("%1 names no database server ([DBMS] IP); run brivoctl configure --server HOST")
                 .arg(m_confFileName));
        return false;
    }
    return true;
}

bool Commands::connect(FbConnection &db, TDbInfo *server)
{
    TDbInfo info;
    if (!loadServer(info))
        return false;
    if (server)
        *server = info;
    const FbConnectionParams params = ConnectionParams(info, m_alias);
    try {
        db.open(params);
    } catch (const FbError &error) {
        fail(QStringLiteral("cannot connect to \"%1\": %2").arg(params.database, error.message()));
        return false;
    } catch (const std::exception &error) {
        fail(QStringLiteral("cannot connect to \"%1\": %2").arg(params.database, QString::fromUtf8(error.what())));
        return false;
    }
    TerminationSignals::reinstall(); // over the client library's own, set when it first connects
    return true;
}

// One line of standard input; its line break is not part of the password.
bool Commands::readPassword(QString *password)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read the password from standard input: %1").arg(in.errorString()));
        return false;
    }
    QByteArray line;
    {
        const EchoOff echoOff;
        if (echoOff.active())
            m_err << "Password: " << Qt::flush;
        line = in.readLine(MaxPasswordLine + 2);
        if (echoOff.active())
            m_err << '\n' << Qt::flush;
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxPasswordLine) {
        fail(QStringLiteral("the password line on standard input is too long"));
        return false;
    }
    if (line.isEmpty()) {
        fail(QStringLiteral("no password on standard input (one line expected)"));
        return false;
    }
    *password = QString::fromUtf8(line);
    return true;
}

int Commands::fail(const QString &message)
{
    m_err << "brivoctl: " << message << '\n' << Qt::flush;
    return Failed;
}
