/*
 * Draws a label as a link and opens its target on a left click that is released over the label.
 * Hover swaps the caption colour to ActiveColor and back. The opener hook, shared by all labels,
 * can take the place of the desktop handler.
 */
#include "TmUrlLabel.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>

namespace {

TmUrlLabel::Opener &opener()
{
    // A function-local static, so one opener serves every TmUrlLabel.
    static TmUrlLabel::Opener hook;
    return hook;
}

void openWithDesktop(const QString &target)
{
    // "Mailto:..." and "http://..." open as written; a bare "www.example.com" gets its scheme.
    QUrl url(target);
    // A target with no scheme goes through QUrl::fromUserInput(), which adds a scheme.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
}

} // namespace

TmUrlLabel::TmUrlLabel(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    QFont linkFont = font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    setFont(linkFont);
    setFontColor(Qt::blue);
}

void TmUrlLabel::setURL(const QString &url)
{
    m_url = url;
    // The caption follows the URL only while it still equals the object name. A caption set any
    // other way is kept.
    if (text() == objectName())
        setText(url);
}

QColor TmUrlLabel::fontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TmUrlLabel::setFontColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QString TmUrlLabel::target() const
{
    const QString url = m_url.trimmed();
    return url.isEmpty() ? text().trimmed() : url;
}

void TmUrlLabel::click()
{
    // clicked() is emitted even when the target is empty and nothing opens.
    emit clicked();
    const QString link = target();
    if (link.isEmpty())
        return;
    if (opener())
        opener()(link);
    else
        openWithDesktop(link);
}

void TmUrlLabel::setOpener(Opener hook)
{
    opener() = std::move(hook);
}

void TmUrlLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    // The flag stops a repeated enter from saving ActiveColor as the colour to restore.
    if (m_hovered)
        return;
    m_hovered = true;
    m_savedColor = fontColor();
    setFontColor(m_activeColor);
}

void TmUrlLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (!m_hovered)
        return;
    m_hovered = false;
    setFontColor(m_savedColor);
}

void TmUrlLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(event);
}

void TmUrlLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts as a click only if the left press began on this label and the release lands inside
    // it. Dragging off the label cancels it.
    const bool clickedHere = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (clickedHere)
        click();
}
