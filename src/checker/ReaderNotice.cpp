/*
 * Shows or clears a reader notice in two places. The first is a label created once and placed
 * after `after` in its parent's box layout. The second is the status pane, whose own text is kept
 * in a dynamic property while a notice covers it and put back when the notice is cleared.
 */
#include "ReaderNotice.h"

#include "ReaderModels.h"

#include <QBoxLayout>
#include <QLabel>
#include <QVariant>

namespace ReaderNotice {

namespace {

const char LabelName[] = "lbNoReader";
const char PaneTextProperty[] = "readerNoticeOwnText"; // the status pane's text under the notice

QLabel *stripLabel(QWidget *after)
{
    QWidget *strip = after->parentWidget();
    // An existing label is reused, so repeated notices share one label. It is searched for among
    // the strip's direct children only.
    if (auto *label = strip->findChild<QLabel *>(QLatin1String(LabelName), Qt::FindDirectChildrenOnly))
        return label;
    auto *label = new QLabel(strip);
    label->setObjectName(QLatin1String(LabelName));
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #ffe08a;")); // readable on the strip's theme colour
    // The label is placed only when the strip has a box layout; otherwise it stays an unplaced
    // child.
    if (auto *row = qobject_cast<QBoxLayout *>(strip->layout()))
        row->insertWidget(row->indexOf(after) + 1, label, 1);
    return label;
}

} // namespace

QLabel *showIfMissing(const QString &model, QWidget *after, QLabel *statusPane)
{
    if (!IsReaderModelMissing(model))
        return nullptr;
    show(NoReaderNotice, after, statusPane);
    return stripLabel(after);
}

void show(const QString &notice, QWidget *after, QLabel *statusPane)
{
    const QVariant ownText = statusPane->property(PaneTextProperty);
    if (notice.isEmpty()) {
        if (auto *label = after->parentWidget()->findChild<QLabel *>(QLatin1String(LabelName), Qt::FindDirectChildrenOnly))
            label->hide();
        if (ownText.isValid()) {
            statusPane->setText(ownText.toString());
            statusPane->setToolTip(QString());
            statusPane->setProperty(PaneTextProperty, QVariant());
        }
        return;
    }
    // Saved only when no notice covers the pane yet, so a second notice never stores the first one
    // as the pane's own text.
    if (!ownText.isValid()) {
        statusPane->setProperty(PaneTextProperty, statusPane->text());
        statusPane->setToolTip(statusPane->text());
    }
    statusPane->setText(notice);

    // Two lines in the strip, broken after "·" only: the other blanks do not break.
    QString twoLines = notice;
    twoLines.replace(QLatin1Char(' '), QChar::Nbsp);
    // E.g. "a b · c d" becomes "a", non-breaking space, "b", non-breaking space, "·", an ordinary
    // space, "c", non-breaking space, "d". The space after the dot is the only place the label can
    // wrap.
    twoLines.replace(QStringLiteral("·") + QChar::Nbsp, QStringLiteral("· "));
    QLabel *label = stripLabel(after);
    label->setText(twoLines);
    label->show();
}

} // namespace ReaderNotice
