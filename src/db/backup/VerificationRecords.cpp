/*
 * Keeps one marker file per verification run in a private folder. create writes a JSON record
 * (kind, server, path, random token) under a draft name, fsyncs it, locks it with flock and
 * renames it into place. leftovers lists the markers whose lock can be taken, because their run's
 * descriptor is closed, and hands each back locked for judging. Held owns the marker's descriptor
 * and a duplicate of the folder's descriptor, so the lock lasts until the Held releases it or
 * forget removes the file. openFolder runs first in both paths and keeps the folder open in
 * m_folderFd for the object's life.
 */
#include "VerificationRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A marker larger than this reads as empty and so fails parsing; create writes markers as one
// short JSON line.
constexpr qint64 MaxMarkerBytes = 64 * 1024;

// The only kind strings parseMarker accepts.
const QString ServerDatabaseKind = QStringLiteral("server-database");
const QString EmbeddedFolderKind = QStringLiteral("embedded-folder");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One compact JSON object with the four fields, followed by a newline.
QByteArray markerText(const VerificationRecords::Record &record)
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"),
                  record.kind == VerificationRecords::Kind::ServerDatabase ? ServerDatabaseKind : EmbeddedFolderKind);
    object.insert(QStringLiteral("server"), record.server);
    object.insert(QStringLiteral("path"), record.path);
    object.insert(QStringLiteral("token"), record.token);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Fills record even when it then returns false. A marker is valid only with a known kind, an
// absolute path and a token of exactly 32 lowercase hex digits. Text that is not a JSON object
// gives an empty object, which fails these checks.
bool parseMarker(const QByteArray &text, VerificationRecords::Record *record)
{
    static const QRegularExpression token(QStringLiteral("^[0-9a-f]{32}$"));
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    const QString kind = object.value(QStringLiteral("kind")).toString();
    record->kind = kind == ServerDatabaseKind ? VerificationRecords::Kind::ServerDatabase
                                              : VerificationRecords::Kind::EmbeddedFolder;
    record->server = object.value(QStringLiteral("server")).toString();
    record->path = object.value(QStringLiteral("path")).toString();
    record->token = object.value(QStringLiteral("token")).toString();
    return (kind == ServerDatabaseKind || kind == EmbeddedFolderKind) && record->path.startsWith(QLatin1Char('/'))
        && token.match(record->token).hasMatch();
}

// Repeats write until every byte is out, retrying on EINTR; a zero-byte write or any other error
// gives false.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Reads to end of file and returns the text on a clean EOF. A read error, or a total that would
// pass MaxMarkerBytes, gives an empty array. A file of exactly 65536 bytes is returned whole; one
// 4096 bytes longer gives nothing.
QByteArray readMarker(int fd)
{
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || text.size() + got > MaxMarkerBytes)
            return got == 0 ? text : QByteArray();
        text.append(buffer, got);
    }
}

} // namespace

// Delegates to move assignment; the defaults leave this object without descriptors, so release
// there closes nothing.
VerificationRecords::Held::Held(Held &&other) noexcept
{
    *this = std::move(other);
}

// Releases this object's own marker first, which ends its lock, then takes the other's descriptors
// and leaves it -1 so its destructor closes nothing.
VerificationRecords::Held &VerificationRecords::Held::operator=(Held &&other) noexcept
{
    if (this != &other) {
        release();
        m_folderFd = std::exchange(other.m_folderFd, -1);
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
        m_record = std::move(other.m_record);
    }
    return *this;
}

// Keeps the marker file but drops the lock, so a later leftovers() can take it.
VerificationRecords::Held::~Held()
{
    release();
}

// Does nothing on an invalid Held. Unlinking while still locked means another process that opened
// the marker just before sees st_nlink 0 after locking and skips it. The folder is fsynced so the
// removal persists.
void VerificationRecords::Held::forget()
{
    if (m_fd < 0)
        return;
    ::unlinkat(m_folderFd, QFile::encodeName(m_name).constData(), 0);
    ::fsync(m_folderFd);
    release();
}

// Closing the marker's only descriptor ends the lock: from then on it is a leftover.
void VerificationRecords::Held::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    // Reset so that a second release, as from forget and then the destructor, closes nothing
    // twice.
    m_fd = -1;
    m_folderFd = -1;
}

// XDG_STATE_HOME counts only when absolute. Otherwise HOME is used when absolute, then the
// effective user's password entry, then the root folder. HOME "/home/u" alone gives
// "/home/u/.local/state/zelvobrivo/verification".
QString VerificationRecords::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(QLatin1Char('/'))) {
        // A service without HOME (the nightly job) still has its user's home folder.
        QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(QLatin1Char('/'))) {
            const passwd *user = ::getpwuid(::geteuid());
            home = user ? QFile::decodeName(user->pw_dir) : QDir::rootPath();
        }
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/zelvobrivo/verification");
}

VerificationRecords::VerificationRecords(QString folder)
    : m_folder(std::move(folder))
{
}

VerificationRecords::~VerificationRecords()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

// Two 64-bit values from the system generator, each zero-padded to 16 lowercase hex digits, so the
// token always has 32 characters and matches parseMarker's pattern.
QString VerificationRecords::newToken()
{
    QRandomGenerator *random = QRandomGenerator::system();
    return QStringLiteral("%1%2").arg(random->generate64(), 16, 16, QLatin1Char('0')).arg(random->generate64(), 16, 16, QLatin1Char('0'));
}

// The folder is made private (0700) when missing; one that is a link, is another user's or that
// others may write into is refused, since a marker there could have been put by anyone.
bool VerificationRecords::openFolder(QString *error)
{
    // Opened once; later calls reuse the descriptor.
    if (m_folderFd >= 0)
        return true;
    const auto failed = [this, error](const QString &reason) {
        if (error)
            *error = QStringLiteral("검증 기록 폴더를 쓸 수 없습니다: %1 (%2)").arg(m_folder, reason);
        return false;
    };
    const QByteArray path = QFile::encodeName(m_folder);
    // Parent folders get default permissions, and only the last folder is made 0700. mkpath's
    // result is not checked; a missing parent makes the mkdir below fail.
    QDir().mkpath(QFileInfo(m_folder).path());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return failed(systemError(errno));
    // O_NOFOLLOW makes the open fail when the folder itself is a link. fstat then checks this same
    // descriptor, so the folder checked is the one used.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(systemError(errno));
    struct stat status {};
    // Must belong to the effective user and not be writable by group or others (mode bits 022).
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
        ::close(fd);
        return failed(QStringLiteral("이 프로그램의 사용자만 쓸 수 있는 폴더가 아닙니다"));
    }
    m_folderFd = fd;
    return true;
}

VerificationRecords::Held VerificationRecords::create(Kind kind, const QString &server, const QString &path, QString *error)
{
    Held held;
    if (!openFolder(error))
        return held;
    // id gives 16 hex digits shared by the draft and the final name; the record's token is drawn
    // separately.
    const QString id = newToken().left(16);
    const QByteArray draft = QFile::encodeName(QStringLiteral(".new-") + id);
    const QString name = QStringLiteral("run-%1.json").arg(id);
    held.m_record = Record{kind, server, path, newToken()};

    // Written whole and locked under a name no one looks at, then named: a marker is never seen
    // half-written or unlocked while its run lives.
    const int fd = ::openat(m_folderFd, draft.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("검증 기록을 남길 수 없습니다: %1 (%2)").arg(m_folder, systemError(errno));
        return Held();
    }
    // Each step runs only if the one before succeeded. The lock is taken before the rename, so no
    // other run can lock the marker once it has its final name.
    const bool written = writeAll(fd, markerText(held.m_record)) && ::fsync(fd) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::renameat(m_folderFd, draft.constData(), m_folderFd, QFile::encodeName(name).constData()) == 0;
    if (!written) {
        if (error)
            *error = QStringLiteral("검증 기록을 남길 수 없습니다: %1 (%2)").arg(m_folder, systemError(errno));
        ::unlinkat(m_folderFd, draft.constData(), 0);
        ::close(fd);
        return Held();
    }
    ::fsync(m_folderFd);
    held.m_fd = fd;
    // The Held gets its own copy of the folder descriptor, so it can outlive this object.
    held.m_folderFd = ::fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0);
    held.m_name = name;
    return held;
}

std::vector<VerificationRecords::Held> VerificationRecords::leftovers()
{
    // Only final names match, so drafts are never listed.
    static const QRegularExpression markerName(QStringLiteral("^run-[0-9a-f]{16}\\.json$"));
    std::vector<Held> found;
    if (!openFolder(nullptr))
        return found;
    // closedir closes the descriptor it was given, so fdopendir gets a duplicate and m_folderFd
    // stays open.
    DIR *listing = ::fdopendir(::fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return found;
    QStringList names;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (markerName.match(name).hasMatch())
            names << name;
    }
    ::closedir(listing);
    // Sorted by id, so markers come back in a fixed order.
    names.sort();

    for (const QString &name : std::as_const(names)) {
        const QByteArray encoded = QFile::encodeName(name);
        // A marker removed between the listing and here fails to open and is passed over.
        const int fd = ::openat(m_folderFd, encoded.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        // Locked: its run is still going. Unlinked once locked: another run has just dealt with it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
            || status.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        Held held;
        held.m_fd = fd;
        held.m_folderFd = ::fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0);
        held.m_name = name;
        if (!parseMarker(readMarker(fd), &held.m_record)) {
            held.forget(); // names nothing that can be found: of no use to anyone
            continue;
        }
        // Moved into the vector so its lock stays held until the caller lets the Held go.
        found.push_back(std::move(held));
    }
    return found;
}
