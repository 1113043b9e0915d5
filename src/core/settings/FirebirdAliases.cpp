/*
 * Parses a Firebird alias file into two maps keyed by the case-folded alias: one to the path, one
 * to the number of lines naming it. Lookups go through the same folding. The constructor picks the
 * file with fileNameIn and hands its UTF-8 text to parse. A missing, non-regular or oversized file
 * sets m_errorString and leaves both maps empty. fileState checks a path with stat, and
 * notRegisteredText adds any read error to the user's message.
 */
#include "FirebirdAliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The server's own list of databases: a few kilobytes. Anything larger is not read.
constexpr qint64 maxFileSize = 1024 * 1024;

// Trims and case-folds, so ' Employee ' and 'EMPLOYEE' give the same key; parsing and every lookup
// use it.
QString fold(const QString &alias)
{
    return alias.trimmed().toCaseFolded();
}

// Strips one pair of surrounding double quotes only; a value quoted at one end stays as it is.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString FirebirdAliases::fileNameIn(const QString &configFolder)
{
    const QDir folder(configFolder);
    const QString current = folder.filePath(QStringLiteral("databases.conf"));
    const QString legacy = folder.filePath(QStringLiteral("aliases.conf"));
    if (!QFileInfo::exists(current) && QFileInfo::exists(legacy))
        return legacy;
    return current;
}

FirebirdAliases::FirebirdAliases(const QString &configFolder)
    : m_fileName(fileNameIn(configFolder))
{
    const QFileInfo info(m_fileName);
    if (!info.exists()) {
        m_errorString = QStringLiteral("'%1' 파일이 없습니다.").arg(m_fileName);
        return;
    }
    if (!info.isFile() || info.size() > maxFileSize) {
        m_errorString = QStringLiteral("'%1' 파일을 읽을 수 없습니다.").arg(m_fileName);
        return;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = QStringLiteral("'%1' 파일을 읽을 수 없습니다: %2").arg(m_fileName, file.errorString());
        return;
    }
    // Reads at most maxFileSize bytes, in case the file grew after the size check.
    parse(QString::fromUtf8(file.read(maxFileSize)));
}

void FirebirdAliases::parse(const QString &text)
{
    // depth carries over from line to line, so a block opened on one line and closed several lines
    // later hides everything in between.
    int depth = 0; // inside a database's own settings block
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        // What stands outside braces and before a comment.
        QString content;
        bool quoted = false;
        // A quote flips quoting and is kept; '#', '{' and '}' count only outside quotes. Example:
        // 'db = "/a#b.fdb" # x' keeps '/a#b.fdb' and drops ' x'.
        for (const QChar c : line) {
            if (c == u'"')
                quoted = !quoted;
            if (!quoted) {
                if (c == u'#')
                    break;
                if (c == u'{') {
                    ++depth;
                    continue;
                }
                if (c == u'}') {
                    depth = std::max(0, depth - 1);
                    continue;
                }
            }
            if (depth == 0)
                content += c;
        }

        const qsizetype equals = content.indexOf(u'=');
        // No '=' gives -1 and a leading '=' gives 0; neither line names an alias, nor does one
        // whose name is only blanks.
        if (equals <= 0)
            continue;
        const QString alias = fold(content.left(equals));
        const QString path = unquoted(content.mid(equals + 1).trimmed());
        if (alias.isEmpty())
            continue;
        // Only the first line of an alias sets its path, as the server uses the first; later lines
        // only raise the count.
        if (!m_paths.contains(alias))
            m_paths.insert(alias, path);
        ++m_counts[alias];
    }
}

bool FirebirdAliases::contains(const QString &alias) const
{
    return m_paths.contains(fold(alias));
}

QString FirebirdAliases::databasePath(const QString &alias) const
{
    return m_paths.value(fold(alias));
}

QStringList FirebirdAliases::databasePaths() const
{
    // The order follows the hash, not the file.
    return m_paths.values();
}

int FirebirdAliases::registrations(const QString &alias) const
{
    return m_counts.value(fold(alias));
}

FirebirdAliases::FileState FirebirdAliases::fileState(const QString &databasePath)
{
    // Relative paths and $(...) names are resolved by the server, not here.
    if (databasePath.isEmpty() || databasePath.contains(QStringLiteral("$(")) || !QDir::isAbsolutePath(databasePath))
        return FileState::Unknown;
    struct stat status {};
    // stat follows links and needs search permission on every folder of the path; it succeeds for
    // a folder too, which then counts as Exists.
    if (::stat(QFile::encodeName(databasePath).constData(), &status) == 0)
        return FileState::Exists;
    // Only these errors prove that part of the path is absent; EACCES and the rest leave the
    // question open.
    if (errno == ENOENT || errno == ENOTDIR)
        return FileState::Missing;
    return FileState::Unknown; // typically a folder of the server's that others may not enter
}

QString FirebirdAliases::notRegisteredText(const QString &alias) const
{
    QString text = QStringLiteral("데이터베이스 별칭 \"%1\"이(가) %2 파일에 등록되어 있지 않아 "
                                  "데이터베이스를 만들지 않았습니다.")
                       .arg(alias, m_fileName);
    // The read error, when there is one, follows after a CR LF line break.
    if (!m_errorString.isEmpty())
        text += QStringLiteral("\r\n") + m_errorString;
    return text;
}
