/*
 * Looks at the local file and its two SQLite companions with lstat, never opening or following
 * them, and sorts each result into Missing, Good, OtherOwner or Bad, with a reason for the status
 * bar. inspect passes the three names through problemOf, reusing the stat it already took for the
 * main file, and only then checks the file's permission bits. stillTheSame reruns inspect and also
 * requires the device and inode recorded when the file was opened. moveAside renames whichever of
 * the three names exist to one suffix that no existing name already uses.
 */
#include "LocalFileCheck.h"

#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Suffixes appended to the path, walked in this order by inspect and moveAside; the first leaves
// the path unchanged, so the file itself is judged before its companions.
const char *const Companions[] = {"", "-wal", "-shm"};

// Falls back to the numeric uid when no passwd entry exists, so the message always names an owner.
QString accountName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// What is wrong with one of the three names; empty when nothing (or when it is absent and may be).
QString problemOf(const QString &path, bool mustExist, const struct stat *known, LocalFileCheck::Result &result)
{
    struct stat info;
    // The main file is judged on the same lstat that inspect takes its device and inode from.
    if (known) {
        info = *known;
    } else if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // Absence fails only where mustExist is set, so an absent -wal or -shm passes.
        if (errno == ENOENT)
            return mustExist ? QStringLiteral("파일이 없습니다") : QString();
        return SystemErrorText(errno);
    }
    const QString name = QFileInfo(path).fileName();
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 자리에 링크가 있습니다").arg(name);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 이(가) 일반 파일이 아닙니다").arg(name);
    // Any link count other than 1 fails, even for a file this account owns.
    if (info.st_nlink != 1)
        return QStringLiteral("%1 에 다른 이름(하드 링크)이 있습니다").arg(name);
    // Only this branch fills result.owner, which inspect uses to tell OtherOwner from Bad; since
    // type and link count are checked first, a link or hard-linked file owned by another account
    // is still Bad.
    if (info.st_uid != ::geteuid()) {
        result.owner = accountName(info.st_uid);
        return QStringLiteral("%1 이(가) 다른 계정(%2)의 파일입니다").arg(name, result.owner);
    }
    return {};
}

} // namespace

LocalFileCheck::Result LocalFileCheck::inspect(const QString &path)
{
    Result result;
    struct stat info;
    // lstat rather than stat, so a symbolic link at the path is examined itself and caught by
    // problemOf.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno != ENOENT) {
            result.state = State::Bad;
            result.reason = SystemErrorText(errno);
        }
        return result; // Missing: -wal and -shm without their file are left for SQLite to ignore
    }
    // Device and inode identify the file; stillTheSame compares them to catch another file put
    // under the same name.
    result.device = quint64(info.st_dev);
    result.inode = quint64(info.st_ino);
    for (const char *companion : Companions) {
        const bool main = *companion == '\0';
        result.reason = problemOf(path + QLatin1String(companion), main, main ? &info : nullptr, result);
        if (!result.reason.isEmpty()) {
            // Only the file's own owner matters for refusing to start; any other fault moves it aside.
            result.state = main && !result.owner.isEmpty() ? State::OtherOwner : State::Bad;
            return result;
        }
    }
    // Only the main file's bits are checked, after all three names passed; mode 0644, for example,
    // gives a reason showing 0644 as four octal digits.
    if ((info.st_mode & 07777) != 0600) {
        result.state = State::Bad;
        result.reason = QStringLiteral("권한이 %1 입니다 (0600 이어야 합니다)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return result;
    }
    result.state = State::Good;
    return result;
}

LocalFileCheck::Result LocalFileCheck::stillTheSame(const QString &path, const Result &opened)
{
    Result now = inspect(path);
    // A missing file is Bad here, unlike at start, because the opened file has vanished; a Good
    // file with another device or inode was swapped in, and any other state keeps inspect's
    // reason.
    if (now.state == State::Missing) {
        now.state = State::Bad;
        now.reason = QStringLiteral("파일이 지워졌습니다");
    } else if (now.state == State::Good && (now.device != opened.device || now.inode != opened.inode)) {
        now.state = State::Bad;
        now.reason = QStringLiteral("다른 파일로 바뀌었습니다");
    }
    return now;
}

bool LocalFileCheck::runsAsRoot()
{
    return ::geteuid() == 0;
}

QString LocalFileCheck::otherOwnerText(const QString &path, const QString &owner)
{
    return QStringLiteral("자체 판정 파일 %1 이(가) 다른 계정(%2)의 파일입니다.\r\n관리자 계정(root)으로 실행하면 그 파일을 "
                          "다른 계정에서 쓸 수 없게 되므로 시작하지 않습니다.\r\n%2 계정으로 실행하세요.")
        .arg(QDir::toNativeSeparators(path), owner);
}

bool LocalFileCheck::moveAside(const QString &path, const QDateTime &at, QString *suffix, QString *error)
{
    *suffix = QStringLiteral(".bad-") + QLocale::c().toString(at, QStringLiteral("yyMMddhhmmss"));
    // A second renewal within the same second gets a number after it; nothing is ever written over.
    for (int n = 2; QFileInfo::exists(path + *suffix) || QFileInfo(path + *suffix).isSymLink(); ++n)
        *suffix = QStringLiteral(".bad-%1-%2").arg(QLocale::c().toString(at, QStringLiteral("yyMMddhhmmss"))).arg(n);
    // Each name present gets the same suffix; a name lstat cannot see is skipped, and a failed
    // rename returns at once, after any earlier names were already moved.
    for (const char *companion : Companions) {
        const QByteArray from = QFile::encodeName(path + QLatin1String(companion));
        const QByteArray to = QFile::encodeName(path + QLatin1String(companion) + *suffix);
        struct stat info;
        if (::lstat(from.constData(), &info) != 0)
            continue;
        if (::rename(from.constData(), to.constData()) != 0) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QString::fromLocal8Bit(from)), SystemErrorText(errno));
            return false;
        }
    }
    return true;
}
