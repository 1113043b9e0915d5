/*
 * Keeps a modal dialog responsive while long work runs on the user-interface thread. A Busy scope
 * blocks closing, and keepPainting() runs queued non-input events at most once every 50 ms.
 */
#include "LongRunDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {
constexpr int RepaintIntervalMs = 50;
}

LongRunDialog::Busy::Busy(LongRunDialog &dialog)
    : m_dialog(dialog)
{
    m_dialog.m_busy = true;
}

LongRunDialog::Busy::~Busy()
{
    m_dialog.m_busy = false;
}

void LongRunDialog::keepPainting(bool now)
{
    // A timer that was never started means nothing has been painted yet, so the first call always
    // runs events.
    if (now || !m_repaint.isValid() || m_repaint.elapsed() >= RepaintIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_repaint.start();
    }
}

void LongRunDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
