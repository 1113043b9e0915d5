/*
 * Carries out the data module's user-interface calls with Qt. Questions and messages become modal
 * boxes parented to the active window, with line ends turned into LF. Server settings open
 * TFrmServerInfo modally, and a quit request sets a flag and queues the application's quit.
 */
#include "WidgetUserInterface.h"

#include "TFrmServerInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

QString displayText(const QString &text)
{
    QString result = text;
    // CR LF is replaced before lone CRs; in the other order each CR LF would become two line
    // breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

WidgetUserInterface::WidgetUserInterface(const QString &applicationTitle)
    : m_title(applicationTitle)
{
}

bool WidgetUserInterface::askYesNo(const QString &text)
{
    // No is the default button, so Return answers no.
    return QMessageBox::question(QApplication::activeWindow(), m_title, displayText(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void WidgetUserInterface::showMessage(Icon icon, const QString &caption, const QString &text)
{
    const QMessageBox::Icon boxIcon = icon == Icon::Error     ? QMessageBox::Critical
                                      : icon == Icon::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    QMessageBox box(boxIcon, caption, displayText(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void WidgetUserInterface::showServerSettings(const QString &confFileName)
{
    TFrmServerInfo dialog(confFileName, QApplication::activeWindow());
    dialog.exec();
}

void WidgetUserInterface::requestQuit()
{
    m_quitRequested = true;
    // Queued: before the message loop runs, the loop ends as soon as it starts.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
