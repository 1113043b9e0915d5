#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

// How wide texts are in a font, in ems (multiples of the type size), so one measurement serves
// every size. Each character's advance is measured once; a text's width is the sum of its
// characters' (kerning is left to the spare room the callers keep). Without a running
// QGuiApplication no font can be measured: then a Korean, Chinese or Japanese character or a
// full-width form counts 1.1 em and any other character 0.6 em, a little more than common fonts.
class ReportTextMeasure
{
public:
    // The first of the families that is installed; NanumGothic is installed with the programs.
    explicit ReportTextMeasure(const QStringList &families, bool bold = false);

    // The family actually measured ("" without fonts).
    QString family() const { return m_family; }
    qreal em(const QString &text) const;

private:
    qreal advance(char32_t character) const;

    QFont m_font;
    QString m_family;
    bool m_fonts = false;
    mutable QHash<char32_t, qreal> m_advances;
};
