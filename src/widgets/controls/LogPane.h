#pragma once

class QPlainTextEdit;
class QString;

// The programs' diagnostics panes keep only their last lines, each cut to a bounded length, so
// a flood of input never takes the memory or the time of the window that shows it.
namespace LogPane {

constexpr int MaxLines = 1000;
constexpr int MaxLineLength = 1000;

// Limits the pane to its last MaxLines lines (older ones drop off as new ones come).
void limit(QPlainTextEdit *pane);
// Appends the text as one or more lines (it may hold line breaks), each cut to MaxLineLength
// characters; at most the last MaxLines of them are added.
void append(QPlainTextEdit *pane, const QString &text);

} // namespace LogPane
