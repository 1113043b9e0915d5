/*
 * Combines a QDateEdit, which holds the date and forwards its dateChanged signal, with a button
 * that opens a modal calendar dialog. Picking a day there sets the edit's date and closes the
 * dialog. While the dialog runs, its calendar is exposed through m_calendar.
 */
#include "DateBox.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

DateBox::DateBox(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QDateEdit(this))
    , m_button(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The built-in popup stays off because the button provides the calendar.
    m_edit->setCalendarPopup(false);
    m_button->setObjectName(QStringLiteral("button"));
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("날짜 선택"));
    connect(m_button, &QToolButton::clicked, this, &DateBox::pickDate);
    // The signal is forwarded as is, so it also fires when setDate() or the calendar changes the
    // date.
    connect(m_edit, &QDateEdit::dateChanged, this, &DateBox::dateChanged);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
}

QDate DateBox::date() const
{
    return m_edit->date();
}

void DateBox::setDate(const QDate &date)
{
    m_edit->setDate(date);
}

void DateBox::pickDate()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("날짜 선택"));
    auto *calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setGridVisible(true);
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    calendar->setSelectedDate(date());
    connect(calendar, &QCalendarWidget::clicked, &dialog, [this, &dialog](const QDate &picked) {
        setDate(picked);
        dialog.accept();
    });
    // Clicks and keyboard activation both take the date and close the dialog.
    connect(calendar, &QCalendarWidget::activated, &dialog, [this, &dialog](const QDate &picked) {
        setDate(picked);
        dialog.accept();
    });
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(calendar);
    m_calendar = calendar;
    dialog.exec();
    // The dialog and its calendar live on the stack and are destroyed on return, so the pointer is
    // cleared as soon as exec() ends.
    m_calendar = nullptr;
}
