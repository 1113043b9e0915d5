#pragma once

#include <QHeaderView>
#include <QList>
#include <QRect>

// A horizontal header with two title lines. A section whose model names a group
// (headerData(section, Qt::Horizontal, GroupRole), a non-empty string) shows the group title
// in its upper half, drawn once across all adjacent visible sections of the same group in
// visual order, and its own title in the lower half. A section without a group shows its
// title across both lines. Spans follow moved, resized and hidden sections at once.
class GroupedHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int GroupRole = Qt::UserRole + 100;

    explicit GroupedHeaderView(QWidget *parent = nullptr);

    // Sections are logical indexes throughout.
    QString groupOf(int section) const;
    // The visible sections that share the section's group title, in visual order; just
    // the section itself when it has no group or is hidden.
    QList<int> groupMembers(int section) const;
    // Where the group title of the section is drawn, in viewport coordinates; an empty
    // rectangle when the section has no group or is hidden.
    QRect groupRect(int section) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override;
    // Twice the height of one title line.
    QSize sectionSizeFromContents(int section) const override;
};
