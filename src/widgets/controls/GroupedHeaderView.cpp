/*
 * Draws a horizontal header in two lines. The group title comes from the model's GroupRole header
 * data. groupMembers() finds the run of visible sections around a section that share its group,
 * and groupRect() turns that run into a band over the upper half. paintSection() draws the
 * section's own title in the lower half, then the whole band clipped to the section's own part.
 * Each member repeats this, so the pieces join into one title.
 */
#include "GroupedHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeaderV2>

GroupedHeaderView::GroupedHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // A band crosses its neighbours, so any change of one section repaints them all.
    connect(this, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QHeaderView::sectionMoved, viewport(), qOverload<>(&QWidget::update));
}

QString GroupedHeaderView::groupOf(int section) const
{
    // Without a model every section has an empty group and paints as an ordinary section.
    if (!model())
        return {};
    return model()->headerData(section, orientation(), GroupRole).toString();
}

QList<int> GroupedHeaderView::groupMembers(int section) const
{
    if (section < 0 || section >= count())
        return {};
    const QString group = groupOf(section);
    if (group.isEmpty() || isSectionHidden(section))
        return {section};

    // Walks outward in visual order, skipping hidden sections and stopping at the first visible
    // one of another group. Visual A(g), hidden X(h), C(g) gives A and C as one run.
    QList<int> members{section};
    const int visual = visualIndex(section);
    for (int v = visual - 1; v >= 0; --v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        if (groupOf(logical) != group)
            break;
        members.prepend(logical);
    }
    for (int v = visual + 1; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        if (groupOf(logical) != group)
            break;
        members.append(logical);
    }
    return members;
}

QRect GroupedHeaderView::groupRect(int section) const
{
    if (section < 0 || section >= count() || isSectionHidden(section)
        || groupOf(section).isEmpty()) {
        return {};
    }
    const QList<int> members = groupMembers(section);
    // The band takes the upper half of the viewport and spans from the first member's left edge to
    // the last member's right edge, with scrolling included.
    const int height = viewport()->height() / 2;
    QRect band;
    for (int logical : {members.first(), members.last()})
        band |= QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height);
    return band;
}

void GroupedHeaderView::paintSection(QPainter *painter, const QRect &rect, int section) const
{
    if (!rect.isValid())
        return;
    const QString group = groupOf(section);
    if (group.isEmpty()) {
        QHeaderView::paintSection(painter, rect, section);
        return;
    }

    // Lower half: the section's own title and sort marker, drawn as usual.
    const int upperHeight = rect.height() / 2;
    // With an odd height such as 41, the upper half gets 20 pixels and the lower half 21.
    QHeaderView::paintSection(painter, rect.adjusted(0, upperHeight, 0, 0), section);

    // Upper half: this section's share of the group band. Every member draws the whole
    // band clipped to itself, so the title lands centred across the group.
    const QList<int> members = groupMembers(section);
    QRect band = groupRect(section);
    // groupRect() gives the band's x extent; it is moved to this section's top and cut to the
    // upper half.
    band.moveTop(rect.top());
    band.setHeight(upperHeight);

    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, section);
    option.rect = band;
    option.text = group;
    option.icon = QIcon();
    option.textAlignment = Qt::AlignCenter;
    option.sortIndicator = QStyleOptionHeader::None;
    // Hover, press and selection states belong to a single section. Clearing them makes every
    // member draw the same band, so the pieces match.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On);
    option.isSectionDragTarget = false;
    const int firstVisual = visualIndex(members.first());
    const int lastVisual = visualIndex(members.last());
    // These are the first and last visible visual positions. A group spanning every visible
    // section is drawn as OnlyOneSection, and one that touches neither end is drawn as Middle.
    int firstShown = 0;
    while (firstShown < count() && isSectionHidden(logicalIndex(firstShown)))
        ++firstShown;
    int lastShown = count() - 1;
    while (lastShown >= 0 && isSectionHidden(logicalIndex(lastShown)))
        --lastShown;
    if (firstVisual == firstShown && lastVisual == lastShown)
        option.position = QStyleOptionHeader::OnlyOneSection;
    else if (firstVisual == firstShown)
        option.position = QStyleOptionHeader::Beginning;
    else if (lastVisual == lastShown)
        option.position = QStyleOptionHeader::End;
    else
        option.position = QStyleOptionHeader::Middle;

    painter->save();
    // The clip keeps each section's drawing inside its own upper half, so neighbours are not
    // overdrawn.
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), upperHeight), Qt::IntersectClip);
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

QSize GroupedHeaderView::sectionSizeFromContents(int section) const
{
    QSize size = QHeaderView::sectionSizeFromContents(section);
    // The height is doubled to make room for the group line above the title.
    size.setHeight(size.height() * 2);
    return size;
}
