/*
 * Filters key events so that keystrokes reaching a message box become a card number instead of
 * answers to the box. Letters and digits collect in m_typed, and an Enter after them emits
 * cardTyped and empties the buffer.
 */
#include "KeyboardReaderCapture.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>

namespace {

bool insideMessageBox(QObject *watched)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // True for any widget whose top-level window is a message box, its buttons included.
    return widget && qobject_cast<QMessageBox *>(widget->window());
}

bool isCardCharacter(const QString &text)
{
    // Only single ASCII letters and digits count. Keys with no text, or with longer text, fall
    // through.
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

KeyboardReaderCapture::KeyboardReaderCapture(QObject *parent)
    : QObject(parent)
{
}

bool KeyboardReaderCapture::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) || !insideMessageBox(watched))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed as a key press (accepted), so a typed letter never triggers a button's mnemonic.
        if (isCardCharacter(key->text()) || (enter && !m_typed.isEmpty())) {
            key->accept();
            return true;
        }
        return false;
    }
    if (isCardCharacter(key->text())) {
        // Characters beyond MaxLength are still swallowed; they are just not kept.
        if (m_typed.size() < MaxLength)
            m_typed += key->text();
        return true;
    }
    if (enter && !m_typed.isEmpty()) {
        // The buffer is emptied before the signal, so keys handled during the receivers start a
        // fresh number.
        const QString card = m_typed;
        m_typed.clear();
        emit cardTyped(card);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
