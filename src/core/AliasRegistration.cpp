#include "AliasRegistration.h"

#include "FirebirdAliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The server's own list of databases: a few kilobytes. Anything larger is not touched.
constexpr qint64 maxFileSize = 1024 * 1024;

struct Line
{
    QByteArray text; // without its line break
    QByteArray lineBreak; // "\r\n", "\n" or empty for a last line without one
    int braces = 0; // '{' less '}' outside quotes and comments
    bool blank = false; // nothing but blanks or a comment
    bool opensBlock = false; // its first character that counts is '{'
};

Line scan(const QByteArray &text, const QByteArray &lineBreak)
{
    Line line{text, lineBreak};
    bool quoted = false;
    bool seen = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '#')
            break;
        if (!quoted && c == '{')
            ++line.braces;
        if (!quoted && c == '}')
            --line.braces;
        if (!seen && c != ' ' && c != '\t' && c != '\r') {
            seen = true;
            line.opensBlock = c == '{';
        }
    }
    line.blank = !seen;
    return line;
}

QList<Line> splitLines(const QByteArray &content)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype end = content.indexOf('\n', start);
        if (end < 0) {
            lines.append(scan(content.mid(start), QByteArray()));
            break;
        }
        const bool crlf = end > start && content.at(end - 1) == '\r';
        lines.append(scan(content.mid(start, end - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"));
        start = end + 1;
    }
    return lines;
}

bool registers(const Line &line, const QString &alias)
{
    const qsizetype equals = line.text.indexOf('=');
    return equals >= 0 && QString::fromUtf8(line.text.left(equals)).trimmed().toLower() == alias;
}

// The lines from `first` to where the braces opened there are closed; -1 when they never close
// (the file is broken and its lines are left alone).
qsizetype blockEnd(const QList<Line> &lines, qsizetype first, int depth)
{
    for (qsizetype i = first; i < lines.size(); ++i) {
        depth += lines.at(i).braces;
        if (depth <= 0)
            return i;
    }
    return -1;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool writable(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

QByteArray AliasFileWithAlias(const QByteArray &content, const QString &alias, const QString &databaseFile)
{
    const QList<Line> lines = splitLines(content);
    QList<int> depthBefore; // inside another database's settings block a line registers nothing
    int depth = 0;
    for (const Line &line : lines) {
        depthBefore.append(depth);
        depth = std::max(0, depth + line.braces);
    }

    QList<bool> removed(lines.size(), false);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (depthBefore.at(i) != 0 || !registers(lines.at(i), alias))
            continue;
        removed[i] = true;
        // Its settings: braces opened on the line itself, or a block after blanks and comments.
        qsizetype first = -1;
        int open = 0;
        if (lines.at(i).braces > 0) {
            first = i + 1;
            open = lines.at(i).braces;
        } else {
            qsizetype next = i + 1;
            while (next < lines.size() && lines.at(next).blank)
                ++next;
            if (next < lines.size() && lines.at(next).opensBlock)
                first = next;
        }
        const qsizetype last = first < 0 ? -1 : blockEnd(lines, first, open);
        for (qsizetype j = first; last >= 0 && j <= last; ++j)
            removed[j] = true;
    }

    QByteArray lineBreak = "\n";
    for (const Line &line : lines) {
        if (!line.lineBreak.isEmpty())
            lineBreak = line.lineBreak;
    }
    QByteArray result;
    result.reserve(content.size() + alias.size() + databaseFile.size() + 8);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (removed.at(i))
            continue;
        result += lines.at(i).text;
        result += lines.at(i).lineBreak.isEmpty() ? lineBreak : lines.at(i).lineBreak;
    }
    result += (alias + QStringLiteral(" = ") + databaseFile).toUtf8();
    result += lineBreak;
    return result;
}

bool RegisterAlias(const QString &configFolder, const QString &alias, const QString &databaseFile,
                   QString *error, QString *fileName)
{
    const QString name = FirebirdAliases::fileNameIn(configFolder);
    const QString shown = QDir::toNativeSeparators(name);
    if (fileName)
        *fileName = name;
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    // One line each: a line break would add lines of its own to the server's configuration.
    if (alias.trimmed().isEmpty() || databaseFile.trimmed().isEmpty())
        return fail(QStringLiteral("등록할 데이터베이스 별칭과 데이터베이스 파일을 지정하십시오."));
    if (alias.contains(u'=') || hasControlCharacter(alias))
        return fail(QStringLiteral("데이터베이스 별칭 \"%1\"은(는) 쓸 수 없습니다. '='와 줄 바꿈은 넣을 수 없습니다.")
                        .arg(alias.simplified()));
    if (hasControlCharacter(databaseFile))
        return fail(QStringLiteral("데이터베이스 파일 이름에 줄 바꿈이나 제어 문자는 넣을 수 없습니다."));

    // A symbolic link (the server's own databases.conf may be one) stays; its target is rewritten.
    const QFileInfo info(name);
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return fail(QStringLiteral("'%1' 파일이 없습니다. [SITE] FBCONFDIR에 Firebird 설정 폴더를 지정하십시오.")
                        .arg(shown));
    struct stat status {};
    if (::stat(QFile::encodeName(target).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > maxFileSize)
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다.").arg(shown));

    QFile in(target);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, in.errorString()));
    const QByteArray content = in.read(maxFileSize + 1);
    if (in.error() != QFileDevice::NoError || content.size() > maxFileSize)
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, in.errorString()));
    in.close();

    // The temporary file is made in the target's folder and renamed over the target.
    if (!writable(target) || !writable(QFileInfo(target).absolutePath()))
        return fail(QStringLiteral("'%1' 파일을 바꿀 권한이 없습니다. 관리자(root) 권한으로 다시 실행하십시오.")
                        .arg(shown));

    const QByteArray written = AliasFileWithAlias(content, alias, databaseFile);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("'%1' 파일을 저장할 수 없습니다. %2").arg(shown, out.errorString()));
    // The server reads the file under its own user or group: keep both, then the mode (a change
    // of owner may clear some of its bits).
    struct stat fresh {};
    if (::fstat(out.handle(), &fresh) != 0
        || ((fresh.st_uid != status.st_uid || fresh.st_gid != status.st_gid)
            && ::fchown(out.handle(), status.st_uid, status.st_gid) != 0)
        || ::fchmod(out.handle(), status.st_mode & 07777) != 0) {
        out.cancelWriting();
        return fail(QStringLiteral("'%1' 파일의 소유자와 권한을 유지할 수 없어 저장하지 않았습니다. "
                                   "관리자(root) 권한으로 다시 실행하십시오.")
                        .arg(shown));
    }
    if (out.write(written) != written.size() || !out.commit())
        return fail(QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, out.errorString()));
    return true;
}
