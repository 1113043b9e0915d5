#pragma once

#include <QTimeEdit>

// A meal time picker: hours and minutes on the 24-hour clock ("HH:mm"), changed by the arrows or by
// typing. Typing replaces the digits of the hours or minutes the cursor stands in: a click or the
// focus selects that part, and a digit typed into a part already complete starts it afresh, where
// a plain time edit would refuse the digit.
class MealTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit MealTimeEdit(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectCurrentPart();
};
