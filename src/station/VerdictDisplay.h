#pragma once

#include <QObject>
#include <QString>

class QTimer;
struct CheckResult;

// What the verdict display shows and for how long: the picture, the message and the student's
// fields of each verdict, the sound chosen for it, and the return to waiting once the display time
// is up. The window draws whatever this reports; a database error goes to the error notice and
// leaves the display as it is.
class VerdictDisplay : public QObject
{
    Q_OBJECT

public:
    // Unrecorded: an accepted card whose records could not be written; not served, shown in red.
    enum class Picture { Ready, Accepted, Refused, Unrecorded };

    // The student's fields as shown: placeholders while waiting.
    struct Student
    {
        QString stdNo;
        QString grade;
        QString classRoom;
        QString classNo;
        QString custName;
    };

    static const QString ReadyMessage; // waiting during a meal
    static const QString IdleMessage;  // waiting outside every meal
    static const QString UnrecordedMessage; // "기록할 수 없습니다 · 저장 공간 확인"

    explicit VerdictDisplay(QObject *parent = nullptr);

    void setShowMilliseconds(int milliseconds);
    QTimer *showTimer() const { return m_showTimer; }

    // The message and the fields back to waiting; the picture stays until the display time is up.
    void reset(bool mealRunning);
    // A checked card. The display time starts with the first verdict and is not restarted by the
    // ones that follow while it runs.
    void show(const CheckResult &result);
    // The end of the display time: the waiting picture, and the waiting texts if a verdict showed.
    void showTimeUp();

    Picture picture() const { return m_picture; }
    const QString &message() const { return m_message; }
    const Student &student() const { return m_student; }

signals:
    void changed();                        // picture, message or fields
    void waiting();                        // reset to waiting: the window empties its input boxes
    void playSound(const QString &name);   // "oksound", "notregsound", ...
    void errorNotice(const QString &text); // a database error's text

private:
    QTimer *m_showTimer;
    bool m_mealRunning = false;
    Picture m_picture = Picture::Ready;
    QString m_message;
    Student m_student;
};
