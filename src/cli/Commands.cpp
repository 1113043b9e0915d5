// brivoctl's commands: what they all share (settings folder, server connection, password, messages).
#include "Commands.h"

#include "ConnectionParams.h"
#include "DbInfo.h"
#include "FbConnection.h"
#include "FbError.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "RunMode.h"
#include "SiteSettings.h"
#include "TerminationSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

#include <termios.h>
#include <unistd.h>

namespace {

const QString ConfName = QStringLiteral("zelvobrivo.conf");
// Longest accepted password in bytes once its line break is removed; readPassword reads two bytes
// more so a full-length password with CR LF still fits.
constexpr qint64 MaxPasswordLine = 4096;

// Turns terminal echo off while a password is typed by hand; piped input is left alone.
class EchoOff
{
public:
    // Does nothing unless standard input is a terminal whose settings could be read; m_active then
    // stays false and nothing is restored.
    EchoOff()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops input typed ahead but not yet read; m_active is set only when the
        // change took effect.
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        // Restores the saved settings however the reading block is left.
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

// Paths are made absolute once here, so every message names the full settings file wherever
// brivoctl was started.
Commands::Commands(const QString &programFolder, const QString &alias, QTextStream &out, QTextStream &err)
    : m_programFolder(QDir(programFolder).absolutePath())
    , m_confFileName(QDir(m_programFolder).absoluteFilePath(ConfName))
    , m_alias(alias)
    , m_out(out)
    , m_err(err)
{
}

// A value printed inside a tab-separated record must not split it.
QString Commands::field(QString text)
{
    // Each tab, line feed and carriage return becomes a space, so a name holding a tab still
    // prints as one field.
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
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
    // Unlike makeFolder this never creates the folder, so a mistyped one fails here.
    if (QFileInfo(m_programFolder).isDir())
        return true;
    fail(QStringLiteral("the program folder %1 does not exist or is not a folder").arg(m_programFolder));
    return false;
}

// The configured server in shared mode; stand-alone mode has no database to talk to.
bool Commands::loadServer(TDbInfo &info)
{
    // Checked from the outside in, so the message names the first thing missing: the folder, the
    // settings file, a readable file, shared mode, then a server address.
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
    // Run mode 1 is stand-alone.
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

bool Commands::readSite(SiteSettings &site)
{
    QString error;
    site = SiteSettings::read(m_confFileName, &error);
    if (error.isEmpty())
        return true;
    fail(error);
    return false;
}

bool Commands::connect(FbConnection &db, TDbInfo *server)
{
    TDbInfo info;
    if (!loadServer(info))
        return false;
    // Handed back before connecting for callers that need the server's address, as check does for
    // the meal notice.
    if (server)
        *server = info;
    const FbConnectionParams params = ConnectionParams(info, m_alias);
    // FbError is caught first so the client library's own message is shown; other standard
    // exceptions give their what() text.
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
        // Echo is off only inside this block; the prompt and the closing line break go to err, and
        // only on a terminal, so piped input prints nothing.
        const EchoOff echoOff;
        if (echoOff.active())
            m_err << "Password: " << Qt::flush;
        // At most 4098 bytes are read: a longer line is cut there, still holds more than 4096
        // bytes after chopping, and is refused below.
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

// Every message is prefixed and flushed at once; returning Failed lets commands write return
// fail(...), while bool helpers ignore the value.
int Commands::fail(const QString &message)
{
    m_err << "brivoctl: " << message << '\n' << Qt::flush;
    return Failed;
}
