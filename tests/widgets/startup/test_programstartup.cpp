// What every window program sets up at start: Qt's Korean translations for the standard buttons
// and dialogs, and captions that are exactly the system's own texts.
#include "ProgramStartup.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QColorDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {
const QString Title = QStringLiteral("학교 급식  체크 프로그램");

// A button's text as read: without its keyboard mnemonic ("예(&Y)" reads 예).
QString shownText(const QAbstractButton *button)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
    return button->text().remove(mnemonic).remove(QLatin1Char('&'));
}

struct SeenBox
{
    QString caption;
    QStringList buttons;
};

// Reads the modal box once it is open, then answers it with its last button.
void readModalBox(SeenBox *seen)
{
    QTimer::singleShot(0, [seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->caption = box->windowTitle();
        for (const QAbstractButton *button : box->buttons())
            seen->buttons << shownText(button);
        box->buttons().constLast()->click();
    });
}
} // namespace

class TestProgramStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareApplication(Title);
    }

    void standardButtonsAreKorean_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "예";
        QTest::newRow("No") << int(QMessageBox::No) << "아니요";
        QTest::newRow("OK") << int(QMessageBox::Ok) << "확인";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "취소";
    }

    void standardButtonsAreKorean()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Question, QStringLiteral("학생 정보 삭제"), QStringLiteral("선택한 학생의 정보를 삭제할까요?"),
                        QMessageBox::StandardButton(button));
        QCOMPARE(shownText(box.button(QMessageBox::StandardButton(button))), text);
    }

    // The boxes the data module shows: the caption exactly as given, Korean buttons.
    void theDataModulesBoxes()
    {
        WidgetUserInterface ui(Title);
        SeenBox message;
        readModalBox(&message);
        ui.showMessage(TDmUserInterface::Icon::Warning, QStringLiteral("DB 접속 오류"), QStringLiteral("서버에 접속할 수 없습니다."));
        QCOMPARE(message.caption, QStringLiteral("DB 접속 오류"));
        QCOMPARE(message.buttons, QStringList{"확인"});

        SeenBox question;
        readModalBox(&question);
        ui.askYesNo(QStringLiteral("단독 모드로 실행할까요?"));
        QCOMPARE(question.caption, Title);
        QStringList buttons = question.buttons;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"아니요", "예"}));
    }

    // Boxes may take the application title as caption, yet nothing is appended to any caption:
    // Qt appends the display name once one is set, so the title is only the application's name
    // and the display name follows it.
    void nothingIsAppendedToCaptions()
    {
        QCOMPARE(QGuiApplication::applicationDisplayName(), Title);
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString followed = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(Title);
        QCOMPARE(followed, QStringLiteral("probe"));
    }

    void theColourDialogIsKorean()
    {
        QColorDialog dialog;
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        QStringList texts;
        for (const QPushButton *button : dialog.findChildren<QPushButton *>())
            texts << shownText(button);
        QVERIFY2(texts.contains(QStringLiteral("확인")) && texts.contains(QStringLiteral("취소")), qPrintable(texts.join(',')));
    }
};

QTEST_MAIN(TestProgramStartup)
#include "test_programstartup.moc"
