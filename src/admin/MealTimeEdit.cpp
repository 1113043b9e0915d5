#include "MealTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

MealTimeEdit::MealTimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
    setCurrentSection(QDateTimeEdit::HourSection);
    // Clicks land on the text box inside; the part under the cursor is selected once it has moved.
    lineEdit()->installEventFilter(this);
}

void MealTimeEdit::focusInEvent(QFocusEvent *event)
{
    QTimeEdit::focusInEvent(event);
    selectCurrentPart();
}

bool MealTimeEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &MealTimeEdit::selectCurrentPart, Qt::QueuedConnection);
    return QTimeEdit::eventFilter(watched, event);
}

void MealTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Both parts have two digits once complete; a digit typed after them would be refused.
    const QString typed = event->text();
    if (typed.size() == 1 && typed.at(0).isDigit() && !lineEdit()->hasSelectedText()
        && sectionText(currentSection()).size() >= 2)
        selectCurrentPart();
    QTimeEdit::keyPressEvent(event);
}

void MealTimeEdit::selectCurrentPart()
{
    if (!lineEdit()->hasSelectedText())
        setSelectedSection(currentSection());
}
