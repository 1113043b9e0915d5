#pragma once

#include <QString>

#include <array>

// The station's words about its server: the banner while it decides by itself, the connection
// pane, and the station's own pane with a clock difference that matters and the outcomes of the
// day's replayed decisions.
class StationStatus
{
public:
    // "서버 연결 끊김 · 자체 판정 중 (대기 N건)".
    static QString offlineBanner(int waiting);
    enum class Connection { Connected, Lost, Failed };
    // "연결성공(공유)", "연결 끊김" (deciding by itself, probing) or "연결 실패".
    static QString connectionText(Connection connection);
    static QString connectionText(bool connected) { return connectionText(connected ? Connection::Connected : Connection::Failed); }

    // Only a difference of more than two minutes shows: the meal times and the log follow this
    // computer's clock. Positive: this computer is ahead.
    void setClockDifference(qint64 seconds);
    // The day's counts by LocalDecision::Outcome.
    void setReplayCounts(const std::array<int, 6> &counts);
    // What is wrong with the local file, or what became of a bad one; empty: nothing.
    void setLocalFileText(const QString &text) { m_localFileText = text; }
    // Empty: the pane hides.
    QString paneText() const;

private:
    QString m_clockText;
    QString m_replayText;
    QString m_localFileText;
};
