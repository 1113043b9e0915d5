/*
 * Creates one QSoundEffect per verdict name from qrc:/sounds/<name>.wav and keys it by that name,
 * but only when sound is enabled. Playing stops every effect first and then starts the named one.
 */
#include "VerdictSound.h"

#include <QSoundEffect>
#include <QUrl>

VerdictSound::VerdictSound(bool enabled, QObject *parent)
    : QObject(parent)
    , m_enabled(enabled)
{
    // When disabled, no effects are created and the map stays empty.
    if (!m_enabled)
        return;
    for (const char *name : {"oksound", "notregsound", "notyoilsound", "notregcardsound", "doublevisitsound", "norecordsound"}) {
        auto *effect = new QSoundEffect(this);
        effect->setSource(QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(QLatin1String(name))));
        m_sounds.insert(QLatin1String(name), effect);
    }
}

void VerdictSound::PlayVerdictSound(const QString &name)
{
    if (!m_enabled)
        return;
    // The name is recorded even if no sound carries it.
    m_lastPlayed = name;
    for (QSoundEffect *effect : std::as_const(m_sounds))
        effect->stop();
    // An unknown name finds nullptr, so nothing plays.
    if (QSoundEffect *effect = m_sounds.value(name))
        effect->play();
}
