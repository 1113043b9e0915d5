// The numeric entry box as a widget: typed keys, focus formats, arrow keys, limits and messages.
#include "TNumIntEdit.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Messages from the box go to one static handler. initTestCase points it at m_messages, init
// clears it per function and data row, and cleanupTestCase clears the handler so it does not
// outlive the captured test object.
class TestNumIntEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void defaults();
    void typing_data();
    void typing();
    void readsValue_data();
    void readsValue();
    void writesValue_data();
    void writesValue();
    void limitChanges_data();
    void limitChanges();
    void focusSwitchesFormats();
    void arrowsMoveFocus();

private:
    QStringList m_messages;
};

void TestNumIntEdit::initTestCase()
{
    TNumIntEdit::setMessageHandler([this](const QString &message) { m_messages << message; });
}

void TestNumIntEdit::init()
{
    m_messages.clear();
}

void TestNumIntEdit::cleanupTestCase()
{
    TNumIntEdit::setMessageHandler({});
}

void TestNumIntEdit::defaults()
{
    TNumIntEdit box;
    // The default range is symmetric, ±2147483647, not down to -2147483648.
    QCOMPARE(box.Min(), qint64(-2147483647));
    QCOMPARE(box.Max(), qint64(2147483647));
    QCOMPARE(box.Digits(), 0);
    // "[No Text]" is the default message. The typing rows show that with it no message reaches the
    // handler.
    QCOMPARE(box.ErrorMessage(), QStringLiteral("[No Text]"));
    QCOMPARE(box.FormatStr(), QStringLiteral("%10n"));
    QCOMPARE(box.Value(), qint64(0));
    QCOMPARE(box.text(), QStringLiteral("0"));
    QVERIFY(box.alignment() & Qt::AlignRight);
}

void TestNumIntEdit::typing_data()
{
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectAll"); // otherwise the cursor is at the end
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedSelection");
    QTest::addColumn<QStringList>("messages");

    const QString silent = QStringLiteral("[No Text]");
    const QString range = QStringLiteral("범위를 벗어났습니다");
    // Typing 1 over the selected 8 gives 1, below Min 4. The text becomes 4 and is selected, so
    // the next key replaces it.
    QTest::newRow("below Min over a selection: Min, selected, silent")
        << qint64(4) << qint64(20) << silent << "8" << true << "1" << "4" << "4" << QStringList();
    QTest::newRow("below Min with a message")
        << qint64(4) << qint64(20) << range << "8" << true << "1" << "4" << "4" << QStringList{range};
    QTest::newRow("editing digits within the limits")
        << qint64(4) << qint64(20) << silent << "1" << false << "2" << "12" << "" << QStringList();
    // Appending 0 to 1500 gives 15000, above Max. The text becomes Max in grouped form, 10,000,
    // and is selected.
    QTest::newRow("above Max: Max with separators, selected")
        << qint64(1000) << qint64(10000) << silent << "1500" << false << "0" << "10,000" << "10,000"
        << QStringList();
    // A minus key is accepted only when Min is negative.
    QTest::newRow("minus ignored when Min is positive")
        << qint64(1) << qint64(20) << silent << "5" << false << "-" << "5" << "" << QStringList();
    // A lone minus becomes "-0" with the 0 selected, so the next digit replaces it, as the "-7"
    // row shows.
    QTest::newRow("minus alone gives -0 with the 0 selected")
        << qint64(-10) << qint64(10) << silent << "" << false << "-" << "-0" << "0" << QStringList();
    QTest::newRow("minus over a selection")
        << qint64(-10) << qint64(10) << silent << "7" << true << "-" << "-0" << "0" << QStringList();
    QTest::newRow("digit after -0 replaces the 0")
        << qint64(-10) << qint64(10) << silent << "" << false << "-7" << "-7" << "" << QStringList();
    // Even with a negative Min, a minus typed after a digit (cursor at the end) is dropped.
    QTest::newRow("minus after a digit ignored")
        << qint64(-10) << qint64(10) << silent << "5" << false << "-" << "5" << "" << QStringList();
    QTest::newRow("letters and decimal separator ignored")
        << qint64(0) << qint64(100) << silent << "12" << false << "a.x" << "12" << "" << QStringList();
    // keyClicks sends "\b" as Backspace, which edits normally.
    QTest::newRow("backspace passes")
        << qint64(0) << qint64(1000) << silent << "150" << false << "\b" << "15" << "" << QStringList();
}

// Each row sets limits and message, places a full selection or an end cursor, types the keys, then
// checks text, selection and messages together.
void TestNumIntEdit::typing()
{
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(QString, errorMessage);
    QFETCH(QString, text);
    QFETCH(bool, selectAll);
    QFETCH(QString, keys);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedSelection);
    QFETCH(QStringList, messages);

    TNumIntEdit box;
    box.setMin(min);
    box.setMax(max);
    box.setErrorMessage(errorMessage);
    box.setText(text);
    if (selectAll)
        box.selectAll();
    else
        box.end(false);

    QTest::keyClicks(&box, keys);
    QCOMPARE(box.text(), expectedText);
    QCOMPARE(box.selectedText(), expectedSelection);
    QCOMPARE(m_messages, messages);
}

void TestNumIntEdit::readsValue_data()
{
    QTest::addColumn<qint64>("min");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");

    // Reading strips group separators. Empty text and a lone minus read 0. "12a" reads 0, which
    // Min 5 then raises to 5.
    QTest::newRow("separators") << qint64(0) << "1,500" << qint64(1500);
    QTest::newRow("empty") << qint64(-10) << "" << qint64(0);
    QTest::newRow("lone minus") << qint64(-10) << "-" << qint64(0);
    QTest::newRow("letter reads 0, clamped to Min") << qint64(5) << "12a" << qint64(5);
    QTest::newRow("below Min clamped") << qint64(4) << "2" << qint64(4);
}

void TestNumIntEdit::readsValue()
{
    QFETCH(qint64, min);
    QFETCH(QString, text);
    QFETCH(qint64, value);

    TNumIntEdit box;
    // A real message is set so any message raised while reading would be recorded and fail the
    // check.
    box.setErrorMessage(QStringLiteral("범위"));
    box.setMin(min);
    box.setText(text);
    QCOMPARE(box.Value(), value);
    QVERIFY(m_messages.isEmpty()); // reading never shows a message
}

void TestNumIntEdit::writesValue_data()
{
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");

    const QString silent = QStringLiteral("[No Text]");
    const QString range = QStringLiteral("범위");
    // With Min 1000 and Max 10000, setValue clamps and shows the result grouped: 20000 shows as
    // 10,000 and 999 as 1,000. Only the clamp below Min sends the message here.
    QTest::newRow("inside") << range << qint64(1500) << "1,500" << QStringList();
    QTest::newRow("above Max, silent") << silent << qint64(20000) << "10,000" << QStringList();
    QTest::newRow("below Min, with message") << range << qint64(999) << "1,000" << QStringList{range};
}

void TestNumIntEdit::writesValue()
{
    QFETCH(QString, errorMessage);
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);

    TNumIntEdit box;
    box.setMin(1000);
    box.setMax(10000);
    box.setErrorMessage(errorMessage);
    m_messages.clear(); // raising Min over the initial 0 is not under test
    box.setValue(value);
    QCOMPARE(box.text(), text);
    QCOMPARE(m_messages, messages);
}

void TestNumIntEdit::limitChanges_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<qint64>("newValue");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");

    // The box starts with Min 5, Max 50, value 10.
    QTest::newRow("Max below Min becomes Min")
        << "Max" << qint64(3) << qint64(5) << "5"
        << QStringList{QStringLiteral("Max-Value has to be greater than or equal to Min-Value !")};
    QTest::newRow("Min above Max becomes Max")
        << "Min" << qint64(60) << qint64(50) << "50"
        << QStringList{QStringLiteral("Min-Value has to be less than or equal to Max-Value !")};
    // Raising Min above the value 10 re-clamps it to 20 without a message.
    QTest::newRow("Min raised over the value re-clamps it")
        << "Min" << qint64(20) << qint64(20) << "20" << QStringList();
    QTest::newRow("same Min: nothing happens") << "Min" << qint64(5) << qint64(5) << "10" << QStringList();
    // Digits 25 is stored as 18. The value 10 then shows with 18 decimals.
    QTest::newRow("Digits capped at 18")
        << "Digits" << qint64(25) << qint64(18) << "10." + QString(18, u'0') << QStringList();
}

void TestNumIntEdit::limitChanges()
{
    QFETCH(QString, property);
    QFETCH(qint64, newValue);
    QFETCH(qint64, stored);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);

    TNumIntEdit box;
    box.setMin(5);
    box.setMax(50);
    box.setValue(10);
    // The setup stays inside the limits and sends nothing, so only the change under test adds
    // messages.
    QVERIFY(m_messages.isEmpty());

    // Properties are set by name through the meta-object. setProperty returns true only for
    // declared properties, so Min, Max and Digits must exist as such.
    QVERIFY(box.setProperty(property.toLatin1().constData(), newValue));
    QCOMPARE(box.property(property.toLatin1().constData()).toLongLong(), stored);
    // The row writes '.' and it is swapped for the box's own decimal separator, so the row holds
    // in any locale.
    QCOMPARE(box.text(), QString(text).replace(u'.', box.decimalSeparator()));
    QCOMPARE(m_messages, messages);
}

// With focus the box shows plain digits, all selected. Without focus it shows the grouped form.
// Both Tab and Backtab entry are checked.
void TestNumIntEdit::focusSwitchesFormats()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *visitTime = new TNumIntEdit(&form);
    auto *other = new TNumIntEdit(&form);
    layout->addWidget(visitTime);
    layout->addWidget(other);
    visitTime->setMin(1000);
    visitTime->setMax(10000);
    visitTime->setValue(1500);
    form.show();
    // Keyboard focus needs an active window. QTRY_VERIFY then waits for the focus events to
    // arrive.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    visitTime->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(visitTime->hasFocus());
    QCOMPARE(visitTime->text(), QStringLiteral("1500"));
    QCOMPARE(visitTime->selectedText(), QStringLiteral("1500"));

    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(visitTime->text(), QStringLiteral("1,500"));

    visitTime->setFocus(Qt::BacktabFocusReason);
    QTRY_VERIFY(visitTime->hasFocus());
    QCOMPARE(visitTime->text(), QStringLiteral("1500"));
    QCOMPARE(visitTime->selectedText(), QStringLiteral("1500"));
}

// The middle of three boxes is used so Down (to the next box) and Up (back to the previous one)
// both have a neighbour.
void TestNumIntEdit::arrowsMoveFocus()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    TNumIntEdit *boxes[3];
    for (TNumIntEdit *&box : boxes) {
        box = new TNumIntEdit(&form);
        layout->addWidget(box);
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    boxes[1]->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(boxes[1]->hasFocus());
    QTest::keyClick(boxes[1], Qt::Key_Down);
    QTRY_VERIFY(boxes[2]->hasFocus());
    QTest::keyClick(boxes[2], Qt::Key_Up);
    QTRY_VERIFY(boxes[1]->hasFocus());
}

QTEST_MAIN(TestNumIntEdit)
#include "test_numintedit.moc"
