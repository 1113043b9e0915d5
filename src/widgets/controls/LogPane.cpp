#include "LogPane.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>

namespace LogPane {

void limit(QPlainTextEdit *pane)
{
    pane->setMaximumBlockCount(MaxLines);
}

void append(QPlainTextEdit *pane, const QString &text)
{
    // Only the tail can stay on screen; the head of a huge text is never split or copied.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const qsizetype tailChars = qsizetype(MaxLines) * (MaxLineLength + 2);
    const QString tail = text.size() > tailChars ? text.right(tailChars) : text;
    QStringList lines = tail.split(lineBreak);
    if (lines.size() > MaxLines)
        lines = lines.mid(lines.size() - MaxLines);
    for (QString &line : lines)
        line.truncate(MaxLineLength);
    pane->appendPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace LogPane
