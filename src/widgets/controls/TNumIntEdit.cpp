/*
 * Implements a whole-number line edit whose rules live in the NumericEntry functions. This class
 * feeds them the text, selection and limits, and applies what they return. Each typed character is
 * passed through numericKeyPress() one at a time. Focus changes switch the text between its
 * editing form and its display form. Limit changes go through applyLimitsChange(). Every message
 * passes through showMessage(), which uses one handler shared by all boxes.
 */
#include "TNumIntEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>

namespace {

TNumIntEdit::MessageHandler &messageHandler()
{
    // A function-local static, so a single handler serves every TNumIntEdit in the process.
    static TNumIntEdit::MessageHandler handler;
    return handler;
}

// Leaving for a context menu or another window is not leaving the box: the text keeps its
// editing form and selection for when the user comes back.
bool leavesBox(const QFocusEvent *event)
{
    return event->reason() != Qt::PopupFocusReason
        && event->reason() != Qt::ActiveWindowFocusReason;
}

} // namespace

TNumIntEdit::TNumIntEdit(QWidget *parent)
    : QLineEdit(parent)
{
    const QString point = QLocale().decimalPoint();
    // A locale whose decimal point is not a single character falls back to '.'.
    m_limits.decimalSeparator = point.size() == 1 ? point.at(0) : QChar(u'.');
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Every character has to pass the key filter: no input-method compositions, no drops.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    // The initial text passes through the same limits and formatting as any later value.
    setValue(0);
}

void TNumIntEdit::setDigits(int digits)
{
    // The NumericEntry function returns the new limits, the adjusted text and any message
    // together, and they are applied as one step.
    applyLimitsChange(numericSetDigits(m_limits, text(), digits));
}

qint64 TNumIntEdit::Value() const
{
    return readNumericValue(text(), m_limits);
}

void TNumIntEdit::setValue(qint64 value)
{
    const NumericValueWrite write = writeNumericValue(value, m_limits);
    if (!write.message.isEmpty())
        showMessage(write.message);
    setText(write.text);
}

void TNumIntEdit::setMin(qint64 min)
{
    applyLimitsChange(numericSetMin(m_limits, text(), min));
}

void TNumIntEdit::setMax(qint64 max)
{
    applyLimitsChange(numericSetMax(m_limits, text(), max));
}

void TNumIntEdit::setErrorMessage(const QString &message)
{
    m_limits.errorMessage = message;
}

void TNumIntEdit::setFormatStr(const QString &format)
{
    m_formatStr = format;
}

void TNumIntEdit::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void TNumIntEdit::showMessage(const QString &message)
{
    if (messageHandler()) {
        messageHandler()(message);
        return;
    }
    QMessageBox::information(window(), QApplication::applicationDisplayName(), message);
}

void TNumIntEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Control characters, navigation and editing keys get the line edit's own handling.
    if (typed.isEmpty() || !typed.at(0).isPrint()) {
        QLineEdit::keyPressEvent(event);
        // Up and Down keep the line edit's handling, then move the focus to the next or previous
        // control, like Tab.
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)
            focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }

    // entryState() is read again for each character, so a multi-character input is checked against
    // the text the earlier characters produced.
    for (const QChar key : typed) {
        const KeyOutcome outcome = numericKeyPress(entryState(), key, m_limits);
        if (!outcome.accept) {
            // A rejected key may still rewrite the text, for example to correct it to a limit,
            // before any message is shown.
            if (outcome.replacement)
                applyState(*outcome.replacement);
            if (!outcome.message.isEmpty())
                showMessage(outcome.message);
            event->accept();
            return;
        }
        // A single character goes through the base handler so that its normal editing applies.
        // Inside longer input, each character is inserted on its own.
        if (typed.size() == 1)
            QLineEdit::keyPressEvent(event);
        else
            insert(QString(key));
    }
}

void TNumIntEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a popup or another window keeps the editing form, because focusOutEvent()
    // did not leave it.
    if (m_editing)
        return;
    m_editing = true;
    applyState(numericFocusIn(text(), m_limits));
}

void TNumIntEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!leavesBox(event))
        return;
    m_editing = false;
    setText(numericFocusOut(text(), m_limits));
}

NumericEntryState TNumIntEdit::entryState() const
{
    // With no selection, the cursor stands as an empty selection at its position.
    if (!hasSelectedText())
        return NumericEntryState{text(), cursorPosition(), 0};
    return NumericEntryState{text(), selectionStart(), int(selectedText().size())};
}

void TNumIntEdit::applyState(const NumericEntryState &state)
{
    setText(state.text);
    setSelection(state.selectionStart, state.selectionLength);
}

void TNumIntEdit::applyLimitsChange(const NumericLimitsChange &change)
{
    if (!change.message.isEmpty())
        showMessage(change.message);
    // The limits are stored before setText(), and the text is set only when it differs, so an
    // unchanged box gets no textChanged signal.
    m_limits = change.limits;
    if (change.text != text())
        setText(change.text);
}
