#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

// The spoken verdicts, played asynchronously from the program's resources; a new sound cuts off
// the one still playing. A machine without audio output plays nothing and works on.
class VerdictSound : public QObject
{
    Q_OBJECT

public:
    explicit VerdictSound(bool enabled, QObject *parent = nullptr);

    // "oksound", "notregsound", "notyoilsound", "notregcardsound", "doublevisitsound", and
    // "norecordsound" for a card that could not be recorded.
    void PlayVerdictSound(const QString &name);
    bool isEnabled() const { return m_enabled; }
    QString lastPlayed() const { return m_lastPlayed; }

private:
    bool m_enabled;
    QHash<QString, QSoundEffect *> m_sounds;
    QString m_lastPlayed;
};
