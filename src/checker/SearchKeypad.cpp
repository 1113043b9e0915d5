/*
 * Builds the search keypad as a fixed-size panel that stays hidden until open(). Digit buttons
 * insert their caption into the student-number box at the caret. Backspace and delete send
 * synthetic key strokes to whichever widget has focus. ESC and the search button only emit signals
 * for the window to act on. No button takes focus, so pressing one leaves the caret where it was.
 */
#include "SearchKeypad.h"

#include "KioskControls.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace KioskControls;

SearchKeypad::SearchKeypad(QWidget *parent)
    : QFrame(parent)
{
    makePanel(this, "PnKey");
    setFixedSize(440, 341);
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    const char *digitNames[] = {"btnNum0", "btnNum1", "btnNum2", "btnNum3", "btnNum4",
                                "btnNum5", "btnNum6", "btnNum7", "btnNum8", "btnNum9"};
    for (int digit = 0; digit <= 9; ++digit) {
        QToolButton *button = key(digitNames[digit], QString::number(digit));
        connect(button, &QToolButton::clicked, this, [this, button] { typeDigits(button->text()); });
        // Laid out like a phone pad: digits 1 to 9 fill rows 0 to 2, e.g. 5 lands at row (5-1)/3 =
        // 1, column (5-1)%3 = 1. Zero sits at row 3, column 0.
        if (digit == 0)
            grid->addWidget(button, 3, 0);
        else
            grid->addWidget(button, (digit - 1) / 3, (digit - 1) % 3);
    }
    QToolButton *backspace = key("btnBS", QStringLiteral("←"));
    connect(backspace, &QToolButton::clicked, this, [this] { sendKeyStroke(Qt::Key_Backspace); });
    QToolButton *del = key("btnDEL", QStringLiteral("DEL"));
    connect(del, &QToolButton::clicked, this, [this] { sendKeyStroke(Qt::Key_Delete); });
    QToolButton *esc = key("btnESC", QStringLiteral("ESC"));
    connect(esc, &QToolButton::clicked, this, &SearchKeypad::escapeClicked);
    btnFind = key("btnFind", QStringLiteral("검색"), 250);
    connect(btnFind, &QToolButton::clicked, this, &SearchKeypad::findClicked);
    grid->addWidget(backspace, 0, 3);
    grid->addWidget(del, 1, 3);
    grid->addWidget(esc, 2, 3);
    // The search key spans columns 1 to 3 of the last row, which is why it is built wider than the
    // 80-pixel default.
    grid->addWidget(btnFind, 3, 1, 1, 3);

    edtFindStdNo = new QLineEdit(this);
    edtFindStdNo->setObjectName(QStringLiteral("edtFindStdNo"));
    edtFindStdNo->setFont(pixelFont(QStringLiteral("굴림"), 24, true));
    dspMessage = label(this, "dspMessage", QString(), pixelFont(QStringLiteral("굴림"), 16, true));
    auto *search = new QHBoxLayout;
    search->addWidget(label(this, "Label4", QStringLiteral("학번"), pixelFont(QStringLiteral("굴림"), 20, true)));
    search->addWidget(edtFindStdNo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(search);
    layout->addWidget(dspMessage);
    hide();
}

void SearchKeypad::open()
{
    show();
    raise();
    edtFindStdNo->setFocus();
}

void SearchKeypad::dismiss()
{
    edtFindStdNo->clear();
    dspMessage->clear();
    hide();
}

QToolButton *SearchKeypad::key(const char *name, const QString &caption, int width)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setFixedSize(width, 60);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(pixelFont(QStringLiteral("굴림"), 22, true));
    return button;
}

void SearchKeypad::typeDigits(const QString &text)
{
    // Inserts at the selection start when text is selected, otherwise at the caret. E.g. "123"
    // with the caret at 1 and digit 9 gives "1923", and the caret moves to 2.
    const int at = edtFindStdNo->hasSelectedText() ? edtFindStdNo->selectionStart() : edtFindStdNo->cursorPosition();
    QString current = edtFindStdNo->text();
    current.insert(at, text);
    // setText moves the caret to the end, so the position is set again afterwards.
    edtFindStdNo->setText(current);
    edtFindStdNo->setCursorPosition(at + int(text.size()));
}

void SearchKeypad::sendKeyStroke(int key)
{
    // The focused widget may lie outside the keypad. With no focus widget at all, the
    // student-number box gets the key.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = edtFindStdNo;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    // A matching release follows each press, so the receiver sees a complete key stroke.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}
