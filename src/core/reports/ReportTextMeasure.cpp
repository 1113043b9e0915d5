/*
 * Measures text widths in ems by summing per-character advances. Each advance is taken once from a
 * 1000-pixel font with no kerning or hinting and divided by that size, or from fixed widths when
 * no QGuiApplication runs. advance caches each result in a mutable hash, so em stays const.
 */
#include "ReportTextMeasure.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace {

constexpr int MeasuringPixels = 1000; // large, so rounding and hinting do not count

// Code point ranges that count as wide (1.1 em instead of 0.6) when no font can be measured.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

ReportTextMeasure::ReportTextMeasure(const QStringList &families, bool bold)
{
    // Fonts can only be measured under a QGuiApplication. A plain QCoreApplication, or none at
    // all, leaves m_fonts false and the font unset.
    m_fonts = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (!m_fonts)
        return;
    m_font.setFamilies(families);
    m_font.setPixelSize(MeasuringPixels);
    m_font.setBold(bold);
    m_font.setKerning(false);
    m_font.setHintingPreference(QFont::PreferNoHinting);
    m_family = QFontInfo(m_font).family();
}

qreal ReportTextMeasure::advance(char32_t character) const
{
    const auto found = m_advances.constFind(character);
    if (found != m_advances.constEnd())
        return *found;
    qreal width = 0;
    if (m_fonts) {
        const QFontMetricsF metrics(m_font);
        width = metrics.horizontalAdvance(QString::fromUcs4(&character, 1)) / MeasuringPixels;
    } else {
        width = isWide(character) ? 1.1 : 0.6;
    }
    m_advances.insert(character, width);
    return width;
}

qreal ReportTextMeasure::em(const QString &text) const
{
    qreal width = 0;
    for (const char32_t character : text.toUcs4())
        width += advance(character);
    return width;
}
