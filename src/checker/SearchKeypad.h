#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

// The on-screen keypad for a search by student number: digits typed at the caret, backspace and
// delete sent to the focused box, ESC to close, 검색 to search. The search itself is the window's.
class SearchKeypad : public QFrame
{
    Q_OBJECT

public:
    explicit SearchKeypad(QWidget *parent = nullptr);

    // Shows the keypad on top with the caret in the student-number box.
    void open();
    // Empties the box and the message and hides the keypad.
    void dismiss();

    QLineEdit *edtFindStdNo = nullptr;
    QLabel *dspMessage = nullptr;
    QToolButton *btnFind = nullptr;

signals:
    void findClicked();
    void escapeClicked();

private:
    QToolButton *key(const char *name, const QString &caption, int width = 80);
    void typeDigits(const QString &text);
    void sendKeyStroke(int key);
};
