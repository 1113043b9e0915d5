/*
 * Turns a backup error into a Korean explanation. Text that is already Korean only gets the
 * prefix. Otherwise a lost connection, or else the first matching English pattern in Reasons,
 * picks the explanation, with a generic line when none matches, and the original message follows
 * on a second line. The exception overload takes FbError's message and lost-connection flag, or
 * what() of any other exception.
 */
#include "BackupFailure.h"

#include "FbError.h"

#include <QRegularExpression>

namespace {

struct Reason
{
    const char *pattern; // in the server's words (Firebird and gbak speak English)
    const char16_t *words;
};

const char16_t *const Unreachable =
    u"데이터베이스 서버에 연결할 수 없거나 연결이 끊겼습니다. 서버가 켜져 있는지, 주소와 포트가 맞는지 확인하세요.";

// First match wins: the more particular causes come first.
const Reason Reasons[] = {
    {"your user name and password are not defined|login|password",
     u"데이터베이스 서버에 로그인하지 못했습니다. 설정의 사용자 이름과 비밀번호를 확인하세요."},
    {"no permission|not have .*privilege|unable to perform operation|must be .*owner|insufficient",
     u"이 계정에는 데이터베이스를 백업할 권한이 없습니다."},
    {"no space left|disk full|write error|error during \"write\"|error while trying to write",
     u"서버 컴퓨터의 디스크에 백업 파일을 쓰지 못했습니다. 남은 공간을 확인하세요."},
    {"cannot open backup file|error while trying to create file|permission denied|could not (create|open) .*backup",
     u"서버가 백업 파일을 만들지 못했습니다. 폴더가 서버 컴퓨터에 있는지, 서버 계정(firebird)이 쓸 수 있는지 "
     u"확인하세요."},
    {"unable to complete network request|connection refused|network error|connection (lost|shutdown|reset)"
     "|failed to establish|no connection",
     Unreachable},
    {"shutdown", u"데이터베이스가 닫힌(shutdown) 상태여서 백업할 수 없습니다."},
    {"i/o error during \"open\"|unavailable database|not a valid database|file .* not found|alias",
     u"서버가 데이터베이스를 열지 못했습니다. 별칭이 서버의 databases.conf에 등록되어 있는지 확인하세요."},
};

// One Hangul syllable (U+AC00 to U+D7A3) is enough to count as Korean.
bool isKorean(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    }
    return false;
}

} // namespace

QString BackupFailureText(const QString &message, bool lostConnection)
{
    // Trimmed, so a message of only whitespace counts as empty below.
    const QString original = message.trimmed();
    // The program's own messages (a folder it could not make, a file cut short) are Korean already.
    if (isKorean(original))
        return QStringLiteral("오류 : ") + original;
    QString words;
    if (lostConnection) {
        words = QString::fromUtf16(Unreachable);
    } else {
        for (const Reason &reason : Reasons) {
            // Matching is case-insensitive and compiled per call: "Unable to complete network
            // request to host" misses the first four entries and matches the fifth, giving
            // Unreachable; "connection shutdown" also lands there before the plain "shutdown"
            // entry.
            const QRegularExpression pattern(QString::fromLatin1(reason.pattern), QRegularExpression::CaseInsensitiveOption);
            if (pattern.match(original).hasMatch()) {
                words = QString::fromUtf16(reason.words);
                break;
            }
        }
    }
    if (words.isEmpty())
        words = QStringLiteral("백업하는 중에 서버가 오류를 알렸습니다.");
    // An empty original gives a single line: prefix and explanation only.
    return original.isEmpty() ? QStringLiteral("오류 : ") + words : QStringLiteral("오류 : %1\n%2").arg(words, original);
}

QString BackupFailureText(const std::exception &error)
{
    // An FbError keeps its lost-connection flag; other exceptions are matched by their text alone.
    if (const auto *dbError = dynamic_cast<const FbError *>(&error))
        return BackupFailureText(dbError->message(), dbError->isLostConnection());
    return BackupFailureText(QString::fromUtf8(error.what()));
}
