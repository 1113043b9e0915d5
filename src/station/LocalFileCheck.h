#pragma once

#include <QDateTime>
#include <QString>

// The station's local file as it lies in its folder, looked at without opening it: the file and
// its -wal and -shm must be plain files of the account running the station, not links, the file
// readable by its owner only. A file that fails is moved aside (renamed, never deleted) and a
// fresh one made; only a file of another account while running as root stops the station, since
// moving it would take it from its owner.
class LocalFileCheck
{
public:
    enum class State {
        Missing,    // no file yet
        Good,
        OtherOwner, // a plain file of another account
        Bad,        // anything else wrong: `reason` says what
    };

    struct Result
    {
        State state = State::Missing;
        QString reason; // Korean, for the status bar
        QString owner;  // the account owning the file, with OtherOwner
        quint64 device = 0;
        quint64 inode = 0;
    };

    // The three names: the file, "-wal", "-shm".
    static Result inspect(const QString &path);
    // The file at `path` is still the one `opened` found (same device and inode) and passes inspect().
    static Result stillTheSame(const QString &path, const Result &opened);

    static bool runsAsRoot();
    // "…이 다른 계정(NAME)의 파일입니다…": the refusal of a station run by root.
    static QString otherOwnerText(const QString &path, const QString &owner);

    // Renames the file, its -wal and -shm (those present) to NAME.bad-yyMMddhhmmss, NAME-wal.bad-…;
    // returns the suffix used. False with *error when a rename fails.
    static bool moveAside(const QString &path, const QDateTime &at, QString *suffix, QString *error);
};
