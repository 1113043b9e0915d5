// The meal time dialog with a real data module on a test database.
#include "DbInfo.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "MealTimeSetup.h"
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

    static QList<QTimeEdit *> pickers(TFrmTimeSetup &dialog)
    {
        return {dialog.edtMSTime, dialog.edtMETIME, dialog.edtLSTIME,
                dialog.edtLETIME, dialog.edtDSTIME, dialog.edtDETIME};
    }

    static QStringList shown(TFrmTimeSetup &dialog)
    {
        QStringList texts;
        for (QTimeEdit *picker : pickers(dialog))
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
        QCOMPARE(dialog.edtMETIME->time(), t("10:59:59"));
        QVERIFY(dialog.btnOK->isEnabled());

        // The labels around the pickers.
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels << label->text();
        for (const char *text : {"아침 시간", "점심 시간", "저녁", "부터", "까지"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        QCOMPARE(dialog.btnOK->text(), QStringLiteral("저장"));
        QCOMPARE(dialog.btnCancel->text(), QStringLiteral("취소"));

        // Saved unchanged, the defaults stay; a second opening creates nothing.
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        TFrmTimeSetup again(*m_dm);
        QCOMPARE(table(), expected);

    }

    // Editing the hours or minutes keeps the seconds the picker was loaded with.
    void editedTimesKeepTheirSeconds_data()
    {
        QTest::addColumn<int>("picker");     // 0..5: MS, ME, LS, LE, DS, DE
        QTest::addColumn<int>("section");    // QDateTimeEdit::Section
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");   // shown after typing
        QTest::addColumn<QTime>("stored");
        QTest::newRow("breakfast end minutes") << 1 << int(QDateTimeEdit::MinuteSection) << "30" << "10:30" << t("10:30:59");
        QTest::newRow("lunch end hours") << 3 << int(QDateTimeEdit::HourSection) << "15" << "15:59" << t("15:59:59");
        QTest::newRow("dinner end minutes") << 5 << int(QDateTimeEdit::MinuteSection) << "45" << "20:45" << t("20:45:00");
        QTest::newRow("breakfast start hours") << 0 << int(QDateTimeEdit::HourSection) << "06" << "06:00" << t("06:00:00");
    }

    void editedTimesKeepTheirSeconds()
    {
        QFETCH(int, picker);
        QFETCH(int, section);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QTime, stored);
        TFrmTimeSetup dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTimeEdit *edit = pickers(dialog)[picker];
        edit->setFocus();
        edit->setSelectedSection(QDateTimeEdit::Section(section));
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->text(), text);

        QVariantList expected = table().value(0);
        expected[picker + 1] = stored;
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(table(), QList<QVariantList>{expected});
    }

    // Unused periods (start = end) and touching periods are stored as picked; a reversed or an
    // overlapping period is refused with a message, the dialog stays open and nothing is written.
    void periodsAreCheckedBeforeSaving_data()
    {
        QTest::addColumn<QStringList>("times"); // the six pickers
        QTest::addColumn<bool>("saved");
        QTest::newRow("unused breakfast") << QStringList{"09:00:00", "09:00:00", "11:00:00", "16:59:59", "17:00:00", "20:00:00"}
                                          << true;
        QTest::newRow("touching") << QStringList{"07:00:00", "11:00:00", "11:00:00", "17:00:00", "17:00:00", "20:00:00"} << true;
        QTest::newRow("overlapping") << QStringList{"07:00:00", "10:59:59", "11:00:00", "17:59:00", "17:00:00", "19:30:00"}
                                     << false;
        QTest::newRow("reversed") << QStringList{"09:00:00", "08:00:00", "11:00:00", "16:59:59", "17:00:00", "20:00:00"} << false;
    }

    void periodsAreCheckedBeforeSaving()
    {
        QFETCH(QStringList, times);
        QFETCH(bool, saved);
        TFrmTimeSetup dialog(*m_dm);
        dialog.show();
        const QList<QVariantList> before = table();
        for (int i = 0; i < 6; ++i)
            pickers(dialog)[i]->setTime(t(qPrintable(times[i])));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);

        QCOMPARE(dialog.isVisible(), !saved);
        QCOMPARE(m_messages.size(), saved ? 0 : 1);
        if (saved) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(table(), QList<QVariantList>{row(1, qPrintable(times[0]), qPrintable(times[1]), qPrintable(times[2]),
                                                      qPrintable(times[3]), qPrintable(times[4]), qPrintable(times[5]))});
        } else {
            QVERIFY2(m_messages[0].contains(QStringLiteral("시간")), qPrintable(m_messages[0]));
            QCOMPARE(table(), before);
        }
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
            for (QTimeEdit *picker : pickers(dialog))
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
            if (values[0] == first[0])
                values[4] = t("15:15:00");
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
