// The meal time dialog with a real data module on a test database, and what the station's clock
// and the log apply make of the times it stores.
#include "DbInfo.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "MealTimeEdit.h"
#include "MealTimeSetup.h"
#include "VisitLogApply.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "Statements.h"
#include "TDm.h"
#include "TFrmTimeSetup.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace {
const QString Alias = QStringLiteral("zbtest_timesetup");
const QString SelectAll = QStringLiteral("SELECT TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME"
                                         " FROM TB_SETUPTIME ORDER BY TIMEIDNO");
const QString Insert = QStringLiteral("INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?)");

QTime t(const char *text)
{
    return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
}

QVariantList row(int id, const char *ms, const char *me, const char *ls, const char *le, const char *ds, const char *de)
{
    return {id, t(ms), t(me), t(ls), t(le), t(ds), t(de)};
}
} // namespace

class TestTimeSetup : public QObject
{
    Q_OBJECT

private:
    FbConnection m_admin;
    QTemporaryDir m_locks;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedUser> m_user;
    std::unique_ptr<TDm> m_dm;
    QStringList m_messages;

    QList<QVariantList> table() { return SelectRows(m_admin, SelectAll); }

    void startDm(bool standAlone = false)
    {
        const QString conf = m_folder->filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, standAlone));
        const TDm::Options options = TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교급식 관리자 프로그램"), m_locks.path());
        m_dm = std::make_unique<TDm>(m_folder->path(), *m_user, options);
        QVERIFY(m_dm->load());
        QCOMPARE(m_dm->isConnected(), !standAlone);
    }

    static QList<MealTimeEdit *> pickers(TFrmTimeSetup &dialog)
    {
        return {dialog.edtMSTime, dialog.edtMETIME, dialog.edtLSTIME,
                dialog.edtLETIME, dialog.edtDSTIME, dialog.edtDETIME};
    }

    static QStringList shown(TFrmTimeSetup &dialog)
    {
        QStringList texts;
        for (MealTimeEdit *picker : pickers(dialog))
            texts << picker->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_admin = TestDatabase::recreate(Alias);
        TFrmTimeSetup::setMessageHook([this](const QString &text) { m_messages << text; });
    }

    void init()
    {
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        m_messages.clear();
        m_folder = std::make_unique<QTemporaryDir>();
        m_user = std::make_unique<ScriptedUser>();
        startDm();
    }

    void cleanup()
    {
        m_dm.reset();
    }

    void cleanupTestCase()
    {
        TFrmTimeSetup::setMessageHook({});
        m_admin.close();
        TestDatabase::drop(Alias);
    }

    void firstOpeningCreatesTheDefaultRow()
    {
        TFrmTimeSetup dialog(*m_dm);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("급식 시간 설정"));
        const QList<QVariantList> expected{
            row(1, "07:00:00", "10:59:59", "11:00:00", "16:59:59", "17:00:00", "20:00:00")};
        QCOMPARE(table(), expected);
        QCOMPARE(shown(dialog), (QStringList{"07:00", "10:59", "11:00", "16:59", "17:00", "20:00"}));
        QCOMPARE(dialog.edtMETIME->time(), t("10:59:00")); // the picker holds what it shows
        QVERIFY(dialog.btnOK->isEnabled());

        // The labels around the pickers.
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels << label->text();
        for (const char *text : {"아침 시간", "점심 시간", "저녁", "부터", "까지"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        QCOMPARE(dialog.btnOK->text(), QStringLiteral("저장"));
        QCOMPARE(dialog.btnCancel->text(), QStringLiteral("취소"));

        // Saved unchanged, every end serves its whole minute: dinner now ends at 20:00:59 as its
        // 20:00 says; a second opening creates nothing.
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QList<QVariantList> saved{row(1, "07:00:00", "10:59:59", "11:00:00", "16:59:59", "17:00:00", "20:00:59")};
        QCOMPARE(table(), saved);
        TFrmTimeSetup again(*m_dm);
        QCOMPARE(table(), saved);

    }

    // Typing works wherever the operator clicks or tabs into a picker, as the arrows do: the digits
    // replace the hours or minutes they are typed into. A start is stored at its minute's first
    // second, an end at its last.
    void typedTimesAreStoredByTheMinute_data()
    {
        QTest::addColumn<int>("picker");     // 0..5: MS, ME, LS, LE, DS, DE
        QTest::addColumn<bool>("minutes");   // clicked on the minutes, else on the hours
        QTest::addColumn<QString>("keys");   // typed; "^" is the up arrow
        QTest::addColumn<QString>("text");   // shown after typing
        QTest::addColumn<QTime>("stored");
        QTest::newRow("breakfast end, minutes") << 1 << true << "30" << "10:30" << t("10:30:59");
        QTest::newRow("lunch end, hours then minutes") << 3 << false << "1545" << "15:45" << t("15:45:59");
        QTest::newRow("dinner end, one digit") << 5 << true << "5" << "20:05" << t("20:05:59");
        QTest::newRow("breakfast start, hours") << 0 << false << "06" << "06:00" << t("06:00:00");
        QTest::newRow("lunch start, arrow") << 2 << true << "^" << "11:01" << t("11:01:00");
    }

    void typedTimesAreStoredByTheMinute()
    {
        QFETCH(int, picker);
        QFETCH(bool, minutes);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QTime, stored);
        TFrmTimeSetup dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        MealTimeEdit *edit = pickers(dialog)[picker];
        // A click on the hours' or the minutes' digits, as the operator would.
        auto *line = edit->findChild<QLineEdit *>();
        QVERIFY(line);
        const QFontMetrics metrics(line->font());
        const int x = line->textMargins().left() + 3
                      + metrics.horizontalAdvance(minutes ? QStringLiteral("00:0") : QStringLiteral("0"));
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
        QCoreApplication::processEvents();
        for (const QChar key : keys) {
            if (key == u'^')
                QTest::keyClick(edit, Qt::Key_Up);
            else
                QTest::keyClicks(edit, QString(key));
        }

        QVariantList expected = table().value(0);
        expected[picker + 1] = stored;
        if (picker != 5)
            expected[6] = t("20:00:59"); // the default dinner end, now stored as the window shows it
        // Saved right after typing: a part typed short ("5") is taken as typed.
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(edit->text(), text);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(table(), QList<QVariantList>{expected});
    }

    // Meal times as the operator picks them, what is stored, and where the station's clock and the
    // log apply (the meal check engine at the line's time) then place the seconds at the edges.
    // Touching periods (16:59, then 17:00) are stored; sharing a minute (17:00 and 17:00) is
    // refused in hh:mm; an unused period (start = end) never runs, also for the seconds of its
    // minute.
    void periodsAsPickedAndAsServed_data()
    {
        QTest::addColumn<QStringList>("picked");   // the six pickers, HH:mm
        QTest::addColumn<QStringList>("stored");   // the six columns; empty: refused
        QTest::addColumn<QString>("message");      // the refusal
        QTest::addColumn<QStringList>("served");   // "hh:mm:ss=period" at the edges (0 rest)
        QTest::newRow("unused breakfast, touching lunch and dinner")
            << QStringList{"07:00", "07:00", "11:00", "16:59", "17:00", "20:00"}
            << QStringList{"07:00:00", "07:00:00", "11:00:00", "16:59:59", "17:00:00", "20:00:59"} << QString()
            << QStringList{"07:00:00=0", "07:00:30=0", "07:00:59=0", "11:00:00=0", "11:00:01=2", "16:59:58=2",
                           "16:59:59=0", "17:00:00=0", "17:00:01=3", "20:00:58=3", "20:00:59=0"};
        QTest::newRow("breakfast until 10:29")
            << QStringList{"06:30", "10:29", "11:30", "13:00", "17:30", "17:30"}
            << QStringList{"06:30:00", "10:29:59", "11:30:00", "13:00:59", "17:30:00", "17:30:00"} << QString()
            << QStringList{"06:30:01=1", "10:29:30=1", "10:30:00=0", "13:00:30=2", "17:30:30=0"};
        QTest::newRow("lunch and dinner share 17:00")
            << QStringList{"07:00", "07:00", "11:00", "17:00", "17:00", "20:00"} << QStringList()
            << QStringLiteral("점심(11:00~17:00)과 저녁(17:00~20:00) 시간이 겹칩니다.\n"
                              "끝 시각의 1분 동안도 급식 시간입니다. 다음 시간은 그다음 분부터 시작하도록 맞추세요. "
                              "(예: 16:59까지, 17:00부터)")
            << QStringList();
        QTest::newRow("breakfast reversed")
            << QStringList{"09:00", "08:00", "11:00", "16:59", "17:00", "20:00"} << QStringList()
            << QStringLiteral("아침 시간의 시작이 끝보다 늦습니다: 아침(09:00~08:00)\n"
                              "시작을 끝보다 앞으로 맞추세요. 쓰지 않는 시간은 시작과 끝을 같게 합니다.")
            << QStringList();
    }

    void periodsAsPickedAndAsServed()
    {
        QFETCH(QStringList, picked);
        QFETCH(QStringList, stored);
        QFETCH(QString, message);
        QFETCH(QStringList, served);
        TFrmTimeSetup dialog(*m_dm);
        dialog.show();
        const QList<QVariantList> before = table();
        for (int i = 0; i < 6; ++i)
            pickers(dialog)[i]->setTime(QTime::fromString(picked[i], QStringLiteral("HH:mm")));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);

        if (stored.isEmpty()) {
            QCOMPARE(m_messages, QStringList{message});
            QVERIFY(dialog.isVisible());
            QCOMPARE(table(), before);
            return;
        }
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(table(), QList<QVariantList>{row(1, qPrintable(stored[0]), qPrintable(stored[1]), qPrintable(stored[2]),
                                                  qPrintable(stored[3]), qPrintable(stored[4]), qPrintable(stored[5]))});

        // The station's clock reads the windows as a station does; the log apply records a meal
        // only for a second inside a used window.
        const MealWindows windows = LoadMealWindows(m_admin);
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        ExecuteStatement(m_admin, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN,"
            " DINYOIL, DORMANCY) VALUES (1, '1', 'EDGE', '경계', 1, '월화수목금토일', 1, '월화수목금토일', 1, '월화수목금토일', 0)"));
        VisitLogApply apply(m_admin);
        QDate day(2026, 3, 2);
        for (const QString &edge : served) {
            const QTime time = QTime::fromString(edge.section(u'=', 0, 0), QStringLiteral("HH:mm:ss"));
            const int period = edge.section(u'=', 1).toInt();
            QVERIFY2(MealPeriodOf(time, windows) == period, qPrintable(edge));
            QVERIFY2(MealPeriodOf(time, apply.windows()) == period, qPrintable(edge));
            // A new day for each second, so every served one is a first meal.
            day = day.addDays(1);
            const VisitLogApply::LineResult result = apply.applyLine(QStringLiteral("EDGE"), day, time);
            QVERIFY2(result.verdict == (period == mpRest ? ckNotSignedUp : ckServed), qPrintable(edge + u' ' + result.text));
        }
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    }

    void leavingWithoutSavingWritesNothing_data()
    {
        QTest::addColumn<bool>("escape"); // else "취소"
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape key") << true;
    }

    void leavingWithoutSavingWritesNothing()
    {
        QFETCH(bool, escape);
        ExecuteStatement(m_admin, Insert, row(1, "06:30:15", "09:00:00", "11:30:00", "13:00:00", "17:30:00", "19:00:00"));
        const QList<QVariantList> before = table();
        {
            TFrmTimeSetup dialog(*m_dm);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QCOMPARE(shown(dialog), (QStringList{"06:30", "09:00", "11:30", "13:00", "17:30", "19:00"}));
            for (MealTimeEdit *picker : pickers(dialog))
                picker->setTime(t("12:00:00"));
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(table(), before);
        QCOMPARE(m_messages, QStringList());
    }

    // Several rows: the first one the server returns is shown and updated, the others stay.
    void withSeveralRowsOnlyTheFirstIsUsed()
    {
        ExecuteStatement(m_admin, Insert, row(7, "06:00:00", "08:00:00", "12:00:00", "13:00:00", "18:00:00", "19:00:00"));
        ExecuteStatement(m_admin, Insert, row(1, "07:10:00", "09:10:00", "11:10:00", "14:10:00", "17:10:00", "20:10:00"));
        ExecuteStatement(m_admin, Insert, row(2, "05:00:00", "05:30:00", "10:00:00", "10:30:00", "16:00:00", "16:30:00"));
        const QList<QVariantList> firstRead = SelectRows(
            m_admin, QStringLiteral("SELECT TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME FROM TB_SETUPTIME"));
        const QVariantList first = firstRead.value(0);
        const QList<QVariantList> before = table();

        TFrmTimeSetup dialog(*m_dm);
        QCOMPARE(dialog.loadedRow().timeIdNo, first[0].toInt());
        for (int i = 0; i < 6; ++i)
            QCOMPARE(pickers(dialog)[i]->time(), first[i + 1].toTime());
        dialog.edtLETIME->setTime(t("15:15:00"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        QList<QVariantList> expected = before;
        for (QVariantList &values : expected) {
            if (values[0] != first[0])
                continue;
            // Every end of the row saved serves its whole minute.
            values[2] = values[2].toTime().addSecs(59);
            values[4] = t("15:15:59");
            values[6] = values[6].toTime().addSecs(59);
        }
        QCOMPARE(table(), expected);
    }

    // A refused save shows the server's text and leaves the dialog open with the times unsaved.
    void refusedSaveKeepsTheDialogOpen()
    {
        TFrmTimeSetup dialog(*m_dm);
        dialog.show();
        const QList<QVariantList> before = table();
        ExecuteStatement(m_admin, QStringLiteral("CREATE EXCEPTION ZB_TEST_REFUSED 'meal times are frozen'"));
        ExecuteStatement(m_admin, QStringLiteral("CREATE TRIGGER ZB_TEST_FREEZE FOR TB_SETUPTIME BEFORE UPDATE AS "
                                                 "BEGIN EXCEPTION ZB_TEST_REFUSED; END"));
        dialog.edtMSTime->setTime(t("06:00:00"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        ExecuteStatement(m_admin, QStringLiteral("DROP TRIGGER ZB_TEST_FREEZE"));
        ExecuteStatement(m_admin, QStringLiteral("DROP EXCEPTION ZB_TEST_REFUSED"));

        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("meal times are frozen")), qPrintable(m_messages[0]));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(table(), before);

        // Once the server takes it, the same dialog saves.
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(table().value(0).value(1), QVariant(t("06:00:00")));
    }

    // The row vanished while the dialog was open: saving must not pretend to have worked.
    void saveWithoutTheRowIsReported()
    {
        TFrmTimeSetup dialog(*m_dm);
        dialog.show();
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(table(), QList<QVariantList>());
    }

    // No database: the error is shown, the pickers hold the defaults and nothing can be saved.
    void openingErrorIsShown()
    {
        m_dm.reset();
        startDm(true);
        TFrmTimeSetup dialog(*m_dm);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!m_messages[0].isEmpty());
        QVERIFY(!dialog.btnOK->isEnabled());
        QCOMPARE(shown(dialog), (QStringList{"07:00", "10:59", "11:00", "16:59", "17:00", "20:00"}));
        QCOMPARE(m_user->calls, QStringList());
    }
};

QTEST_MAIN(TestTimeSetup)
#include "test_timesetup.moc"
