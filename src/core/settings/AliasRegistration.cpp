#include "AliasRegistration.h"

#include "FirebirdAliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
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

// The server compares alias names whatever their letter case.
bool registers(const Line &line, const QString &alias)
{
    const qsizetype equals = line.text.indexOf('=');
    return equals >= 0
        && QString::fromUtf8(line.text.left(equals)).trimmed().compare(alias.trimmed(), Qt::CaseInsensitive) == 0;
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

bool writable(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

// A character as a message names it.
QString described(char32_t c)
{
    if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029)
        return QStringLiteral("줄 바꿈");
    if (c == '\t')
        return QStringLiteral("탭");
    if (c == ' ')
        return QStringLiteral("공백");
    if (isControl(c))
        return QStringLiteral("제어 문자");
    return QStringLiteral("'%1'").arg(QString::fromUcs4(&c, 1));
}

// The value on one line of a message.
QString shown(const QString &text)
{
    QString line;
    for (const char32_t c : text.toUcs4())
        line += isControl(c) ? QStringLiteral(" ") : QString::fromUcs4(&c, 1);
    return line;
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The server's own parsing of a registration line: names and values end at these.
bool hasMeaningInAliasFile(char32_t c)
{
    return c == '{' || c == '}' || c == '"' || c == '#' || c == '=';
}

// Identifiers of the server's SQL: at most this many bytes.
constexpr qsizetype MaxAliasBytes = 31;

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

QString AliasNameProblem(const QString &alias)
{
    if (alias.isEmpty())
        return QStringLiteral("등록할 데이터베이스 별칭을 지정하십시오.");
    const QList<uint> characters = alias.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters.at(i);
        const bool allowed = isAsciiLetter(c) || (i > 0 && ((c >= '0' && c <= '9') || c == '_' || c == '$'));
        if (allowed)
            continue;
        if (i == 0 && ((c >= '0' && c <= '9') || c == '_' || c == '$'))
            return QStringLiteral("데이터베이스 별칭 \"%1\"은(는) 영문자로 시작해야 합니다.").arg(shown(alias));
        return QStringLiteral("데이터베이스 별칭 \"%1\"에는 %2을(를) 쓸 수 없습니다. "
                              "별칭은 영문자로 시작하고 영문자, 숫자, '_', '$'만 쓸 수 있습니다.")
            .arg(shown(alias), described(c));
    }
    if (alias.toUtf8().size() > MaxAliasBytes)
        return QStringLiteral("데이터베이스 별칭 \"%1\"이(가) 너무 깁니다. %2바이트까지 쓸 수 있습니다.")
            .arg(alias)
            .arg(MaxAliasBytes);
    return QString();
}

QString DatabaseFileProblem(const QString &databaseFile)
{
    if (databaseFile.trimmed().isEmpty())
        return QStringLiteral("등록할 데이터베이스 파일을 지정하십시오.");
    for (const char32_t c : databaseFile.toUcs4()) {
        if (hasMeaningInAliasFile(c) || isControl(c))
            return QStringLiteral("데이터베이스 파일 \"%1\"에는 %2을(를) 쓸 수 없습니다. "
                                  "Firebird 설정 파일에서 뜻이 있는 문자({ } \" # =)와 줄 바꿈은 넣을 수 없습니다.")
                .arg(shown(databaseFile), described(c));
    }
    if (databaseFile.trimmed() != databaseFile)
        return QStringLiteral("데이터베이스 파일 \"%1\"의 앞이나 뒤에 공백을 둘 수 없습니다.").arg(databaseFile);
    if (!databaseFile.startsWith(u'/'))
        return QStringLiteral("데이터베이스 파일 \"%1\"은(는) '/'로 시작하는 절대 경로여야 합니다.").arg(databaseFile);
    return QString();
}

namespace {

// Writes `content` over `target` through a temporary file beside it, with the owner and mode of
// `status` (the server reads the file under its own user or group: keep both, then the mode, as
// a change of owner may clear some of its bits).
bool replaceFile(const QString &target, const QByteArray &content, const struct stat &status, const QString &shownName,
                 QString *error)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("'%1' 파일을 저장할 수 없습니다. %2").arg(shownName, out.errorString());
        return false;
    }
    struct stat fresh {};
    if (::fstat(out.handle(), &fresh) != 0
        || ((fresh.st_uid != status.st_uid || fresh.st_gid != status.st_gid)
            && ::fchown(out.handle(), status.st_uid, status.st_gid) != 0)
        || ::fchmod(out.handle(), status.st_mode & 07777) != 0) {
        out.cancelWriting();
        *error = QStringLiteral("'%1' 파일의 소유자와 권한을 유지할 수 없어 저장하지 않았습니다. "
                                "관리자(root) 권한으로 다시 실행하십시오.")
                     .arg(shownName);
        return false;
    }
    if (out.write(content) != content.size() || !out.commit()) {
        *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shownName, out.errorString());
        return false;
    }
    return true;
}

} // namespace

bool RegisterAlias(const QString &configFolder, const QString &alias, const QString &databaseFile,
                   QString *error, QString *fileName)
{
    const QString name = FirebirdAliases::fileNameIn(configFolder);
    const QString shownName = QDir::toNativeSeparators(name);
    if (fileName)
        *fileName = name;
    QString problem;
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    if (alias.trimmed().isEmpty() && databaseFile.trimmed().isEmpty())
        return fail(QStringLiteral("등록할 데이터베이스 별칭과 데이터베이스 파일을 지정하십시오."));
    problem = AliasNameProblem(alias);
    if (problem.isEmpty())
        problem = DatabaseFileProblem(databaseFile);
    if (!problem.isEmpty())
        return fail(problem);

    // A symbolic link (the server's own databases.conf may be one) stays; its target is rewritten.
    const QString target = QFileInfo(name).canonicalFilePath();
    if (target.isEmpty())
        return fail(QStringLiteral("'%1' 파일이 없습니다. [SITE] FBCONFDIR에 Firebird 설정 폴더를 지정하십시오.")
                        .arg(shownName));
    // The temporary file and the lock file are made in the target's folder.
    if (!writable(target) || !writable(QFileInfo(target).absolutePath()))
        return fail(QStringLiteral("'%1' 파일을 바꿀 권한이 없습니다. 관리자(root) 권한으로 다시 실행하십시오.")
                        .arg(shownName));

    // Registrations started together take turns; the lock file goes when the lock is released.
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.lock())
        return fail(QStringLiteral("'%1' 파일을 잠글 수 없습니다.").arg(shownName));

    struct stat status {};
    if (::stat(QFile::encodeName(target).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > maxFileSize)
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다.").arg(shownName));
    QFile in(target);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shownName, in.errorString()));
    const QByteArray content = in.read(maxFileSize + 1);
    if (in.error() != QFileDevice::NoError || content.size() > maxFileSize)
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shownName, in.errorString()));
    in.close();

    if (!replaceFile(target, AliasFileWithAlias(content, alias, databaseFile), status, shownName, &problem))
        return fail(problem);

    // What the server will read: the alias once, with this file. A file the text work misread
    // (a block left open above, say) gets its previous content back.
    const FirebirdAliases written(configFolder);
    if (written.registrations(alias) == 1 && written.databasePath(alias) == databaseFile)
        return true;
    if (!replaceFile(target, content, status, shownName, &problem))
        return fail(QStringLiteral("'%1' 파일에 별칭이 올바르게 기록되지 않았고, 원래 내용으로 되돌리지도 못했습니다. %2")
                        .arg(shownName, problem));
    return fail(QStringLiteral("'%1' 파일에 별칭 \"%2\"이(가) 올바르게 기록되지 않아 원래 내용으로 되돌렸습니다. "
                               "파일에 닫히지 않은 {…} 블록이나 따옴표가 있는지 확인하십시오.")
                    .arg(shownName, alias));
}
