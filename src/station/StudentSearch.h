#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The keypad's search by student number: only during a meal, one search at a time; a student
// with a card number becomes a card to check, anything else a message for the keypad.
class StudentSearch : public QObject
{
    Q_OBJECT

public:
    // Looks the student's card number up and calls back; ok false when the look-up failed.
    using Finder = std::function<void(const QString &stdNo, std::function<void(bool ok, const QString &cardNo)> done)>;

    explicit StudentSearch(Finder find, QObject *parent = nullptr);

    // False when nothing was started: no number, no meal, or a search still under way.
    bool start(const QString &stdNo, bool mealRunning);
    bool isPending() const { return m_pending; }

signals:
    void cardFound(const QString &cardNo);
    void notFound(const QString &message); // "학번 검색 오류..." or "검색한 학번이 없습니다."

private:
    Finder m_find;
    bool m_pending = false;
};
