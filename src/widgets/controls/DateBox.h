#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QDateEdit;
class QDialog;
class QToolButton;

// A date box: the date typed as yyyy-MM-dd, or picked from a calendar in a small dialog titled
// "날짜 선택" whose weeks start on Sunday, Saturday and Sunday marked as the weekend.
class DateBox : public QWidget
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    QDate date() const;
    void setDate(const QDate &date);

    // Opens the calendar dialog (modal); the date clicked there becomes the box's date.
    void pickDate();
    // The calendar of the open dialog (null while none is open); for tests.
    QCalendarWidget *openCalendar() const { return m_calendar; }

    QDateEdit *edit() const { return m_edit; }
    QToolButton *button() const { return m_button; }

signals:
    void dateChanged(const QDate &date);

private:
    QDateEdit *m_edit;
    QToolButton *m_button;
    QCalendarWidget *m_calendar = nullptr;
};
