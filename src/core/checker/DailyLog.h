#pragma once

#include <QDate>
#include <QString>

#include <cstdio>

// The checker's daily log: Log/Cardcheck_yyMMdd.log in the program folder, named after the day the
// station started, opened for appending. Every line is flushed and synced to the disk before
// writeLine returns, so a card whose check follows survives a crash of the station.
class DailyLog
{
public:
    DailyLog() = default;
    ~DailyLog();
    DailyLog(const DailyLog &) = delete;
    DailyLog &operator=(const DailyLog &) = delete;

    // Creates the Log folder when missing and opens (or creates) the day's file.
    bool open(const QString &programFolder, const QDate &startDate);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    QString filePath() const { return m_path; }
    QString errorString() const { return m_error; }

    // Appends the text and CR LF; false when it could not be written whole and synced (a line
    // written only in part is taken back). The caller goes on.
    bool writeLine(const QString &text);

private:
    std::FILE *m_file = nullptr;
    QString m_path;
    QString m_error;
};
