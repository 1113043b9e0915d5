/*
 * Writes a file by way of a temporary sibling: the target's folder is opened once, and every later
 * check, creation, rename and unlink goes through that descriptor with the *at calls.
 * inspectTarget decides what may be replaced, before the caller's write and again before the
 * rename; WholeFileRefusal runs the first checks alone. Once the temporary exists, each failure
 * unlinks it.
 */
#include "WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A folder descriptor that closes itself.
class Descriptor
{
public:
    // -1 means no descriptor and is skipped on destruction; copying is deleted so a descriptor is
    // closed only once.
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// What is at the target: nothing, a regular file (its mode), or a reason to refuse.
struct TargetState
{
    bool exists = false;
    mode_t mode = 0;
    QString refusal;
};

TargetState inspectTarget(int folder, const QByteArray &name, const WholeFileOptions &options)
{
    TargetState state;
    struct stat info;
    // With AT_SYMLINK_NOFOLLOW a link, dangling or not, is reported as a link instead of as its
    // target. ENOENT leaves exists false and refusal empty, meaning the file may be created; any
    // other stat error refuses.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            state.refusal = systemError(errno);
        return state;
    }
    state.exists = true;
    state.mode = info.st_mode;
    // Every non-regular type refuses; a regular file refuses only when replacing is off.
    if (S_ISLNK(info.st_mode))
        state.refusal = QStringLiteral("심볼릭 링크입니다. 링크를 따라 쓰지 않습니다.");
    else if (S_ISDIR(info.st_mode))
        state.refusal = QStringLiteral("같은 이름의 폴더가 있습니다.");
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        state.refusal = QStringLiteral("장치 파일입니다. 장치에 쓰거나 장치를 바꾸지 않습니다.");
    else if (S_ISFIFO(info.st_mode))
        state.refusal = QStringLiteral("FIFO(이름 있는 파이프)입니다. 바꾸지 않습니다.");
    else if (!S_ISREG(info.st_mode))
        state.refusal = QStringLiteral("일반 파일이 아닙니다. 바꾸지 않습니다.");
    else if (!options.replaceExisting)
        state.refusal = QStringLiteral("파일이 이미 있습니다. 덮어쓰지 않습니다.");
    return state;
}

// Opens the target's folder; a link there is refused when the options ask for a real folder.
int openFolder(const QString &folder, const WholeFileOptions &options, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    // O_DIRECTORY makes any non-folder fail, so a valid result is always a folder; O_NOFOLLOW also
    // fails on a link as the last component.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options.folderMustNotBeLink ? O_NOFOLLOW : 0);
    const int fd = ::open(path.constData(), flags);
    if (fd >= 0)
        return fd;
    const int code = errno;
    struct stat info;
    // errno is saved before lstat can change it; lstat then tells a link apart from other
    // failures, whatever error the open gave for it.
    if (code == ENOENT)
        *why = QStringLiteral("'%1' 폴더가 없습니다.").arg(shownPath(folder));
    else if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        *why = QStringLiteral("'%1' 폴더가 심볼릭 링크입니다. 링크를 따라 쓰지 않습니다.").arg(shownPath(folder));
    else if (code == ENOTDIR)
        *why = QStringLiteral("'%1'은(는) 폴더가 아닙니다.").arg(shownPath(folder));
    else
        *why = QStringLiteral("'%1' 폴더를 열 수 없습니다. %2").arg(shownPath(folder), systemError(code));
    return -1;
}

// Creates a new temporary file beside the target; never opens one that was there.
int createTemporary(int folder, const QByteArray &name, mode_t mode, QByteArray *temporaryName)
{
    // Short enough that the suffix never makes the name too long.
    const QByteArray base = "." + name.left(200) + ".";
    // O_CREAT with O_EXCL fails with EEXIST on any existing name, a link included, so only
    // collisions are retried; other errors return at once with errno set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporaryName = base + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::openat(folder, temporaryName->constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Renames the finished file into place; without replacing, an existing target (also one that
// appeared meanwhile) makes it fail.
bool moveIntoPlace(int folder, const QByteArray &from, const QByteArray &to, bool replace)
{
    if (replace)
        return ::renameat(folder, from.constData(), folder, to.constData()) == 0;
    // RENAME_NOREPLACE makes the rename fail with EEXIST if the target appeared after the last
    // inspection.
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag is not supported; any other failure, EEXIST included, returns
    // with errno intact.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link also never replaces.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    // Only the nine permission bits are mapped, so set-id and sticky bits never appear in the
    // result.
    const struct {
        QFileDevice::Permission permission;
        mode_t bit;
    } bits[] = {{QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
                {QFileDevice::ReadGroup, S_IRGRP},  {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
                {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    mode_t mode = 0;
    for (const auto &entry : bits) {
        if (permissions.testFlag(entry.permission))
            mode |= entry.bit;
    }
    return mode;
}

struct Target
{
    QString shown;
    QString folder;
    QByteArray name;
};

// A relative name is resolved against the current folder; a path ending in '/' gives an empty
// name, which the callers refuse.
Target targetOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    return {shownPath(fileName), info.absolutePath(), QFile::encodeName(info.fileName())};
}

} // namespace

QString WholeFileRefusal(const QString &fileName, const WholeFileOptions &options)
{
    const Target target = targetOf(fileName);
    const auto refused = [&target](const QString &why) {
        return QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(target.shown, why);
    };
    if (target.name.isEmpty() || target.name == "." || target.name == "..")
        return refused(QStringLiteral("파일 이름이 아닙니다."));
    QString why;
    const Descriptor folder(openFolder(target.folder, options, &why));
    if (folder.get() < 0)
        return refused(why);
    const TargetState state = inspectTarget(folder.get(), target.name, options);
    return state.refusal.isEmpty() ? QString() : refused(state.refusal);
}

bool WriteWholeFile(const QString &fileName, const WholeFileOptions &options,
                    const std::function<bool(QIODevice &device, QString *why)> &write, QString *error)
{
    const Target target = targetOf(fileName);
    const auto fail = [error, &target](const QString &why) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(target.shown, why);
        return false;
    };
    if (target.name.isEmpty() || target.name == "." || target.name == "..")
        return fail(QStringLiteral("파일 이름이 아닙니다."));

    QString why;
    const Descriptor folder(openFolder(target.folder, options, &why));
    if (folder.get() < 0)
        return fail(why);
    const TargetState before = inspectTarget(folder.get(), target.name, options);
    if (!before.refusal.isEmpty())
        return fail(before.refusal);

    // The final mode is set once everything is written; until then only the owner may read a file
    // that is to be private.
    std::optional<mode_t> finalMode;
    // Example: replacing a file of mode 04755 keeps 0755. With neither option finalMode stays
    // unset and the file keeps the mode it was created with.
    if (before.exists && options.keepExistingPermissions)
        finalMode = before.mode & 0777;
    else if (options.newFilePermissions)
        finalMode = modeOf(*options.newFilePermissions);

    QByteArray temporaryName;
    // While a final mode is pending the temporary starts at 0600, so no one else reads partial
    // data; otherwise 0666 less the umask.
    const int fd = createTemporary(folder.get(), target.name, finalMode ? S_IRUSR | S_IWUSR : 0666, &temporaryName);
    if (fd < 0)
        return fail(systemError(errno));
    const auto discard = [&] { ::unlinkat(folder.get(), temporaryName.constData(), 0); };

    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        discard();
        return fail(file.errorString());
    }
    if (!write(file, &why)) {
        file.close();
        discard();
        return fail(why);
    }
    // file.error() also catches a write error the device recorded while `write` ran, even if flush
    // succeeds.
    const bool flushed = file.flush() && file.error() == QFileDevice::NoError;
    // fd still refers to the temporary here; fsync puts the data on disk before the rename can
    // make it visible, and the mode is applied only afterwards.
    if (!flushed || ::fsync(fd) != 0 || (finalMode && ::fchmod(fd, *finalMode) != 0)) {
        why = flushed ? systemError(errno) : file.errorString();
        file.close();
        discard();
        return fail(why);
    }
    file.close();

    // The target may have changed while `write` ran (a long download): the same rule once more.
    const TargetState now = inspectTarget(folder.get(), target.name, options);
    if (!now.refusal.isEmpty()) {
        discard();
        return fail(now.refusal);
    }
    if (!moveIntoPlace(folder.get(), temporaryName, target.name, options.replaceExisting)) {
        // errno is saved before discard can change it; EEXIST from the no-replace rename or the
        // link gets the same text as an existing target refused earlier.
        const int code = errno;
        discard();
        return fail(code == EEXIST ? QStringLiteral("파일이 이미 있습니다. 덮어쓰지 않습니다.") : systemError(code));
    }
    ::fsync(folder.get());
    return true;
}

// Default options: new files get the umask mode, replaced files keep theirs, an existing target is
// replaced and a linked folder is accepted.
bool WriteWholeFile(const QString &fileName, const std::function<bool(QIODevice &device, QString *why)> &write,
                    QString *error)
{
    return WriteWholeFile(fileName, WholeFileOptions(), write, error);
}
