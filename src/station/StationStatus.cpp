/*
 * Turns the station's connection state, clock offset, replay counts and local-file note into
 * display strings. The pane joins whichever of its three parts are not empty.
 */
#include "StationStatus.h"

#include "DecisionJournal.h"

#include <QStringList>

#include <cstdlib>

QString StationStatus::offlineBanner(int waiting)
{
    return QStringLiteral("서버 연결 끊김 · 자체 판정 중 (대기 %1건)").arg(waiting);
}

QString StationStatus::connectionText(Connection connection)
{
    switch (connection) {
    case Connection::Connected: return QStringLiteral("연결성공(공유)");
    case Connection::Lost: return QStringLiteral("연결 끊김");
    case Connection::Failed: break;
    }
    return QStringLiteral("연결 실패");
}

void StationStatus::setClockDifference(qint64 seconds)
{
    m_clockText.clear();
    // A gap of up to 120 seconds either way clears the text, so nothing shows.
    if (std::abs(seconds) <= 120)
        return;
    const qint64 total = std::abs(seconds);
    // For example, 3725 seconds gives "1시간 2분" and -150 gives "2분 30초" with "느립니다".
    const QString amount = total >= 3600 ? QStringLiteral("%1시간 %2분").arg(total / 3600).arg(total % 3600 / 60)
                                         : QStringLiteral("%1분 %2초").arg(total / 60).arg(total % 60);
    m_clockText = QStringLiteral("이 컴퓨터의 시계가 서버보다 %1 %2")
                      .arg(amount, seconds > 0 ? QStringLiteral("빠릅니다") : QStringLiteral("느립니다"));
}

void StationStatus::setReplayCounts(const std::array<int, 6> &counts)
{
    using Outcome = LocalDecision::Outcome;
    // Each count is read at the index of its Outcome value, so the array must follow the enum's
    // order.
    m_replayText = QStringLiteral("자체 판정 반영: 저장 %1 · 이미 저장 %2 · 중복 %3 · 불일치 %4 · 거절 %5")
                       .arg(counts[size_t(Outcome::Recorded)])
                       .arg(counts[size_t(Outcome::AlreadyRecorded)])
                       .arg(counts[size_t(Outcome::Double)])
                       .arg(counts[size_t(Outcome::Mismatch)])
                       .arg(counts[size_t(Outcome::Refused)]);
}

QString StationStatus::paneText() const
{
    QStringList parts;
    // The parts always appear in this order: local file, clock, replay.
    for (const QString &part : {m_localFileText, m_clockText, m_replayText})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}
