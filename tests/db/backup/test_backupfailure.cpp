// A failed backup told in Korean words for the office, the server's own line kept after them.
#include "BackupFailure.h"
#include "FbError.h"

#include <QTest>

// Checks the office-facing text that BackupFailureText builds from a server message: a Korean
// explanation chosen by what the message says, then the message itself on a line of its own.
class TestBackupFailure : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw message and the lost flag with the exact expected text: "오류 : ", the
    // explanation, one newline, then the message unchanged. The exception is a message already in
    // Korean, which gets the prefix alone.
    void words_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("text");
        // Shared because the "cannot open backup file" row expects it; it points the reader at the
        // folder on the server computer and at the server account's right to write there.
        const QString cannotCreate = QStringLiteral("서버가 백업 파일을 만들지 못했습니다. 폴더가 서버 컴퓨터에 있는지, "
                                                    "서버 계정(firebird)이 쓸 수 있는지 확인하세요.");
        QTest::newRow("gbak cannot open the file")
            << "gbak: ERROR:cannot open backup file /srv/b/zelvobrivo_261214_120000.fbk" << false
            << QStringLiteral("오류 : %1\ngbak: ERROR:cannot open backup file /srv/b/zelvobrivo_261214_120000.fbk").arg(cannotCreate);
        QTest::newRow("login")
            << "Your user name and password are not defined. Ask your database administrator to set up a Firebird login."
            << false
            << QStringLiteral("오류 : 데이터베이스 서버에 로그인하지 못했습니다. 설정의 사용자 이름과 비밀번호를 확인하세요.\n"
                              "Your user name and password are not defined. Ask your database administrator to set up a "
                              "Firebird login.");
        // The disk-full message spans three lines, and the whole of it, inner newlines included,
        // is kept after the explanation.
        QTest::newRow("disk full") << "I/O error during \"write\" operation for file \"/srv/b/x.fbk\"\nError while trying to write to file\nNo space left on device"
                                   << false
                                   << QStringLiteral("오류 : 서버 컴퓨터의 디스크에 백업 파일을 쓰지 못했습니다. 남은 공간을 확인하세요.\n"
                                                     "I/O error during \"write\" operation for file \"/srv/b/x.fbk\"\n"
                                                     "Error while trying to write to file\nNo space left on device");
        QTest::newRow("server away") << "Unable to complete network request to host \"10.0.0.9\"." << false
                                     << QStringLiteral("오류 : 데이터베이스 서버에 연결할 수 없거나 연결이 끊겼습니다. 서버가 켜져 "
                                                       "있는지, 주소와 포트가 맞는지 확인하세요.\n"
                                                       "Unable to complete network request to host \"10.0.0.9\".");
        // The lost flag is true and the wording matches no network message, yet the connection
        // explanation is expected, so the flag alone chooses it.
        QTest::newRow("lost, however worded") << "Error writing data to the connection." << true
                                              << QStringLiteral("오류 : 데이터베이스 서버에 연결할 수 없거나 연결이 끊겼습니다. "
                                                                "서버가 켜져 있는지, 주소와 포트가 맞는지 확인하세요.\n"
                                                                "Error writing data to the connection.");
        // A message matching no known case falls back to the general explanation that the server
        // reported an error during the backup.
        QTest::newRow("anything else") << "internal Firebird consistency check" << false
                                       << QStringLiteral("오류 : 백업하는 중에 서버가 오류를 알렸습니다.\n"
                                                         "internal Firebird consistency check");
        // Only the prefix is added, so Korean text is not explained twice.
        QTest::newRow("ours, in Korean already") << "폴더를 만들 수 없습니다: /x/y" << false
                                                 << QStringLiteral("오류 : 폴더를 만들 수 없습니다: /x/y");
    }

    void words()
    {
        QFETCH(QString, message);
        QFETCH(bool, lost);
        QFETCH(QString, text);
        // Whole strings are compared, so the spacing around the colon and the single newline are
        // checked too.
        QCOMPARE(BackupFailureText(message, lost), text);
    }

    // A std::runtime_error's text is taken as a Korean message of the program's own, while an
    // FbError's message goes through the same wording as a server line.
    void fromAnError()
    {
        QCOMPARE(BackupFailureText(std::runtime_error("폴더를 만들 수 없습니다: /x")), QStringLiteral("오류 : 폴더를 만들 수 없습니다: /x"));
        const FbError error(QStringLiteral("unavailable database"));
        // Only the start and the end are pinned, which leaves the rest of the explanation free to
        // change.
        QVERIFY(BackupFailureText(error).startsWith(QStringLiteral("오류 : 서버가 데이터베이스를 열지 못했습니다.")));
        QVERIFY(BackupFailureText(error).endsWith(QStringLiteral("\nunavailable database")));
    }
};

QTEST_GUILESS_MAIN(TestBackupFailure)
#include "test_backupfailure.moc"
