#pragma once

#include <QString>

#include <vector>

// What a backup verification makes (a temporary database restored by the server, the private
// folder of an embedded restore) is recorded before it is made: a marker file naming it, with a
// random token that the made thing holds as well, in a folder only this program's user can write.
// The run holds its marker locked until it has removed what it made; a marker a later run can lock
// belongs to a run that has ended, and only through such a marker, and only when the thing still
// holds the token, is anything removed. Nothing is ever judged by its name, age or place.
class VerificationRecords
{
public:
    enum class Kind { ServerDatabase, EmbeddedFolder };

    // What became of a recorded thing a run tried to remove.
    enum class Removal {
        Removed,
        Gone,    // nothing at its path any more
        NotOurs, // something else is there: a link, another user's or the server's own, or without the token
        Failed   // it may be ours but could not be removed now: the record stays for a later run
    };

    struct Record
    {
        Kind kind = Kind::ServerDatabase;
        QString server; // "address/port" of the server that restored it (server databases)
        QString path;   // the database as the server names it, or the folder
        QString token;  // 32 hex digits
    };

    // A marker locked by this process: its run's own, or a leftover taken to be judged. Letting it
    // go keeps the marker (what it names may still be there); forget() removes it.
    class Held
    {
    public:
        Held() = default;
        Held(Held &&other) noexcept;
        Held &operator=(Held &&other) noexcept;
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;
        ~Held();

        bool isValid() const { return m_fd >= 0; }
        const Record &record() const { return m_record; }
        // What it names is gone: the marker goes too.
        void forget();

    private:
        friend class VerificationRecords;
        void release();

        int m_folderFd = -1;
        int m_fd = -1;
        QString m_name;
        Record m_record;
    };

    // ${XDG_STATE_HOME:-~/.local/state}/zelvobrivo/verification (~: HOME, else the user's home folder)
    static QString defaultFolder();

    explicit VerificationRecords(QString folder = defaultFolder());
    ~VerificationRecords();
    VerificationRecords(const VerificationRecords &) = delete;
    VerificationRecords &operator=(const VerificationRecords &) = delete;

    QString folder() const { return m_folder; }

    // Records `kind` and `path` with a new token, before the thing is made; an invalid Held and
    // `error` (Korean) when the marker cannot be written.
    Held create(Kind kind, const QString &server, const QString &path, QString *error);

    // The markers of runs that have ended, each locked for the caller to judge.
    std::vector<Held> leftovers();

    // A new random token: 32 hex digits.
    static QString newToken();

private:
    bool openFolder(QString *error);

    QString m_folder;
    int m_folderFd = -1;
};
