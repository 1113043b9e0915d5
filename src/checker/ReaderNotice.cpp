#include "ReaderNotice.h"

#include "ReaderModels.h"

#include <QBoxLayout>
#include <QLabel>

namespace ReaderNotice {

QLabel *showIfMissing(const QString &model, QWidget *after, QLabel *statusPane)
{
    if (!IsReaderModelMissing(model))
        return nullptr;
    statusPane->setToolTip(statusPane->text());
    statusPane->setText(NoReaderNotice);

    QWidget *strip = after->parentWidget();
    // Two lines in the strip, broken after "·" only: the other blanks do not break.
    QString twoLines = NoReaderNotice;
    twoLines.replace(QLatin1Char(' '), QChar::Nbsp);
    twoLines.replace(QStringLiteral("·") + QChar::Nbsp, QStringLiteral("· "));
    auto *label = new QLabel(twoLines, strip);
    label->setObjectName(QStringLiteral("lbNoReader"));
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #ffe08a;")); // readable on the strip's theme colour
    if (auto *row = qobject_cast<QBoxLayout *>(strip->layout()))
        row->insertWidget(row->indexOf(after) + 1, label, 1);
    return label;
}

} // namespace ReaderNotice
