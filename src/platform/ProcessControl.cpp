#include "ProcessControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

// The state letter of /proc/<pid>/stat: after the command name in parentheses, which may itself
// hold blanks and parentheses, so the last ')' ends it.
char processState(const QString &procFolder)
{
    const QByteArray stat = readSmallFile(procFolder + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return '?';
    return stat.at(close + 2);
}

// The executable's file name: the target of /proc/<pid>/exe, or the command name when the link
// cannot be read.
QString executableName(const QString &procFolder)
{
    QString target = QFile::symLinkTarget(procFolder + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A program whose file was replaced or removed while it runs.
        const QString deleted = QStringLiteral(" (deleted)");
        if (target.endsWith(deleted))
            target.chop(deleted.size());
        return QFileInfo(target).fileName();
    }
    return QString::fromLocal8Bit(readSmallFile(procFolder + QStringLiteral("/comm"))).trimmed();
}

// Splits a command line into words as a POSIX shell does for plain words, single quotes (all
// literal), double quotes (backslash escapes only \\ \" \$ \`) and backslashes outside quotes.
// Nothing else of the shell applies: no variables, globs or operators. Nothing for an unclosed quote.
std::optional<QStringList> splitCommandLine(const QString &commandLine)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        if (c == u'\'') {
            const qsizetype end = commandLine.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += commandLine.mid(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == u'"') {
            ++i;
            for (; i < commandLine.size() && commandLine.at(i) != u'"'; ++i) {
                const QChar d = commandLine.at(i);
                if (d == u'\\' && i + 1 < commandLine.size()
                    && QStringView(u"\\\"$`").contains(commandLine.at(i + 1)))
                    word += commandLine.at(++i);
                else
                    word += d;
            }
            if (i >= commandLine.size())
                return std::nullopt;
            inWord = true;
        } else if (c == u'\\') {
            if (i + 1 < commandLine.size())
                word += commandLine.at(++i);
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

bool KillProcessByName(const QString &name)
{
    if (name.isEmpty())
        return false;
    const pid_t self = ::getpid();
    bool found = false;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toLongLong(&isPid));
        if (!isPid || pid <= 0 || pid == self)
            continue;
        const QString folder = proc.filePath(entry);
        // A process that has ended but is not yet reaped is no longer running.
        if (processState(folder) == 'Z')
            continue;
        if (executableName(folder).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Found counts, ended or not: the caller's next step depends on the client running at all.
        found = true;
        ::kill(pid, SIGKILL);
    }
    return found;
}

bool RunConfiguredCommand(const QString &commandLine, const QString &workingFolder, QString *error)
{
    const std::optional<QStringList> split = splitCommandLine(commandLine);
    if (!split) {
        if (error)
            *error = QStringLiteral("명령의 따옴표가 닫히지 않았습니다: %1").arg(commandLine);
        return false;
    }
    const QStringList &words = *split;
    if (words.isEmpty()) {
        if (error)
            *error = QStringLiteral("실행할 명령이 설정되지 않았습니다.");
        return false;
    }
    if (!QProcess::startDetached(words.first(), words.mid(1), workingFolder)) {
        if (error)
            *error = QStringLiteral("명령을 실행할 수 없습니다: %1").arg(words.first());
        return false;
    }
    if (error)
        error->clear();
    return true;
}
