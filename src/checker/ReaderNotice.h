#pragma once

class QLabel;
class QString;
class QWidget;

// A station without a reader model ignores a typed card without a word, and a PC/SC reader that
// cannot read (no pcscd, no reader) reads nothing. The station says so instead: in the card strip,
// right after the control `after` in its parent's row, and in the status pane, whose own text then
// becomes its tool tip.
namespace ReaderNotice {

// Shows the notice when `model` names no reader (IsReaderModelMissing); returns the card strip's
// label, or nullptr when a model is set.
QLabel *showIfMissing(const QString &model, QWidget *after, QLabel *statusPane);

// Shows `notice` in both places, replacing one shown before; an empty notice takes it away and
// gives the status pane its own text back.
void show(const QString &notice, QWidget *after, QLabel *statusPane);

} // namespace ReaderNotice
