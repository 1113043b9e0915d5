#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

// A label that reads as a link: blue, bold and underlined, a pointing hand over it, ActiveColor
// while the mouse is over it. A click opens URL, or the caption when URL is blank, with the
// desktop's default handler (browser, mail program).
class TmUrlLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)
    Q_PROPERTY(QColor ActiveColor READ ActiveColor WRITE setActiveColor)

public:
    // Receives the target of every link label's click in place of the desktop (e.g. in tests).
    using Opener = std::function<void(const QString &target)>;

    explicit TmUrlLabel(QWidget *parent = nullptr);

    QString URL() const { return m_url; }
    // Stores the target; a label whose caption still equals its object name (a fresh one) shows
    // the target as its caption too.
    void setURL(const QString &url);

    QColor ActiveColor() const { return m_activeColor; }
    void setActiveColor(const QColor &color) { m_activeColor = color; }

    // The colour the caption is drawn in.
    QColor fontColor() const;
    void setFontColor(const QColor &color);

    // What a click opens: URL trimmed, or the caption trimmed when URL is blank; empty opens nothing.
    QString target() const;

    // A click: clicked() first, then the target is opened.
    void click();

    // An empty opener restores the desktop's default handler.
    static void setOpener(Opener opener);

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_url;
    QColor m_activeColor{128, 0, 128}; // purple
    QColor m_savedColor;
    bool m_hovered = false;
    bool m_pressed = false;
};
