/*
 * Maps each check result to a picture, message, sound and student fields. A single-shot timer
 * brings the display back to waiting. show updates the state and starts the timer if it is idle,
 * and showTimeUp resets the state once the time runs out.
 */
#include "VerdictDisplay.h"

#include "CardVerdict.h"
#include "MealCheckEngine.h"
#include "MealRules.h"

#include <QTimer>

const QString VerdictDisplay::ReadyMessage = QStringLiteral("카드를 읽어 주세요...");
const QString VerdictDisplay::IdleMessage = QStringLiteral("준비중 .. 입력은 싫어요 !..");
const QString VerdictDisplay::UnrecordedMessage = QStringLiteral("기록할 수 없습니다 · 저장 공간 확인");

namespace {

struct VerdictView
{
    bool accepted;
    const char *message;
    const char *sound;
};

VerdictView verdictView(int verdict)
{
    switch (verdict) {
    case ckServed: return {true, "맛있게 식사 하세요...", "oksound"};
    case ckNotSignedUp: return {false, "미 신청 학생입니다.", "notregsound"};
    case ckWrongWeekday: return {false, "이용할 수 없는 요일 입니다.", "notyoilsound"};
    case ckUnknownCard: return {false, "미등록카드 입니다.", "notregcardsound"};
    case ckNotRecorded: return {false, "기록할 수 없습니다 · 저장 공간 확인", "norecordsound"};
    // Any verdict not listed above, including unknown values, is shown as a double visit.
    default: return {false, "중복 이용자 입니다.", "doublevisitsound"};
    }
}

} // namespace

VerdictDisplay::VerdictDisplay(QObject *parent)
    : QObject(parent)
    , m_showTimer(new QTimer(this))
    , m_message(ReadyMessage)
{
    // Single-shot, so each display time ends once and needs a fresh start from show.
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &VerdictDisplay::showTimeUp);
}

void VerdictDisplay::setShowMilliseconds(int milliseconds)
{
    m_showTimer->setInterval(milliseconds);
}

void VerdictDisplay::reset(bool mealRunning)
{
    m_mealRunning = mealRunning;
    m_student = {QStringLiteral("학번"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("이름")};
    m_message = mealRunning ? ReadyMessage : IdleMessage;
    emit waiting();
    emit changed();
}

void VerdictDisplay::show(const CheckResult &result)
{
    // When the student was not found, the previous student's fields stay on screen.
    if (result.studentFound)
        m_student = {result.student.StdNo, result.student.Grade, result.student.ClassRoom, result.student.ClassNo,
                     result.student.CustName};
    // A database error changes neither the picture nor the message, yet it still starts the
    // display time below.
    if (result.verdict == ckDbError) {
        emit changed();
        emit errorNotice(result.errorText);
    } else {
        const VerdictView view = verdictView(result.verdict);
        // Only the latest verdict's picture shows.
        m_picture = view.accepted ? Picture::Accepted
                    : result.verdict == ckNotRecorded ? Picture::Unrecorded
                                                      : Picture::Refused;
        m_message = QString::fromUtf8(view.message);
        emit changed();
        emit playSound(QLatin1String(view.sound));
    }
    // Checking isActive keeps a burst of cards from stretching the display time.
    if (!m_showTimer->isActive())
        m_showTimer->start();
}

void VerdictDisplay::showTimeUp()
{
    m_showTimer->stop();
    // When no verdict picture is showing, the texts are left as they are and no waiting() is
    // emitted.
    if (m_picture == Picture::Ready)
        return;
    m_picture = Picture::Ready;
    // reset leaves the picture alone, so it is set to Ready first.
    reset(m_mealRunning);
}
