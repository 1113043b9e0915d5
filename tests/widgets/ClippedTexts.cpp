/*
 * Walks a window and every descendant widget that is visible relative to it, and measures the text
 * each kind of control shows against the room it is given. For each clipped text it adds one
 * readable message to a list and returns that list, which is empty when nothing is cut off.
 * ClippedTexts drives the walk. It skips widgets inside item views, checks whether widgets that
 * show text are cut off by an enclosing panel or covered by a sibling, and then hands each widget
 * to the one checker that matches its type. Each checker measures with the widget's own font
 * metrics and style geometry and appends through describe.
 */
#include "ClippedTexts.h"

#include "GroupedHeaderView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

namespace {

QString describe(const QWidget *widget, const QString &text, int need, int have)
{
    // The object name is preferred so the message points at one widget. The class name is the
    // fallback when none is set.
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    // Produces, for example, `okButton "Save": needs 80 px, has 72`. Some callers append a suffix
    // saying what was measured.
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(name, text).arg(need).arg(have);
}

QString withoutMnemonic(QString text)
{
    // An escaped "&&" is parked as \x01 so the removal of single mnemonic markers leaves it alone,
    // then restored as one '&'. For example, "Save && &Quit" becomes "Save & Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int widest(const QFontMetrics &metrics, const QString &text)
{
    int width = 0;
    // Multi-line text is as wide as its widest line. An empty string gives 0.
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// Inside a grid's viewport (cell editors) nothing is a label of the window.
bool insideItemView(const QWidget *widget)
{
    // Any item-view ancestor is enough, however far up. Header views are exempt so that the column
    // titles of a table are still measured.
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(parent) && !qobject_cast<const QHeaderView *>(widget))
            return true;
    return false;
}

void checkLabel(const QLabel *label, QStringList *found)
{
    // Rich text is skipped because its laid-out width is not the advance of the raw markup.
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
        return;
    // The label's margin is removed from all four sides of the contents rectangle.
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics = label->fontMetrics();
    // A wrapping label can always fit its width, so only the height it asks for at its current
    // width is compared, and no width check follows.
    if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height())
            found->append(describe(label, label->text(), need, label->height()) + QStringLiteral(" (height)"));
        return;
    }
    // A negative indent is clamped to 0 so it never shrinks the need.
    const int indent = std::max(0, label->indent());
    const int need = widest(metrics, label->text()) + indent;
    if (need > area.width())
        found->append(describe(label, label->text(), need, area.width()));
    const int lines = int(label->text().count(QLatin1Char('\n'))) + 1;
    // For example, 3 lines with lineSpacing 16 and height 15 need 2*16+15 = 47 px. The extra pixel
    // of tolerance on the next line lets an area of 46 pass.
    const int needHeight = (lines - 1) * metrics.lineSpacing() + metrics.height();
    if (needHeight > area.height() + 1)
        found->append(describe(label, label->text(), needHeight, area.height()) + QStringLiteral(" (height)"));
}

void checkButton(const QAbstractButton *button, QStringList *found)
{
    // Mnemonic markers are stripped before measuring, because they are not drawn.
    const QString text = withoutMnemonic(button->text());
    if (text.isEmpty())
        return;
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        // The style's contents rectangle excludes the button's bevel and padding.
        const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        int need = push->fontMetrics().horizontalAdvance(text);
        // For example, 60 px of text with a 16 px icon needs 60+16+4 = 80 px. Other
        // QAbstractButton kinds not listed below are not checked.
        if (!push->icon().isNull())
            need += push->iconSize().width() + 4;
        if (need > contents.width())
            found->append(describe(push, text, need, contents.width()));
        return;
    }
    // Tick boxes, round buttons and tool buttons ask for exactly what their text and mark need.
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)
        || qobject_cast<const QToolButton *>(button)) {
        // Their own size hint is trusted as the full requirement, including the indicator mark.
        const int need = button->sizeHint().width();
        if (need > button->width())
            found->append(describe(button, text, need, button->width()));
    }
}

void checkGroupBox(const QGroupBox *box, QStringList *found)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    // The style decides where the title sits on the frame.
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const int need = box->fontMetrics().horizontalAdvance(withoutMnemonic(box->title()));
    // The label rectangle can reach past the box's right edge. For example, a label at x=8 that is
    // 120 wide, in a box 100 wide, has only 92 px.
    const int have = std::min(label.width(), box->width() - label.left());
    if (need > have)
        found->append(describe(box, box->title(), need, have));
}

void checkLineEdit(const QLineEdit *edit, QStringList *found)
{
    // Typed text may scroll; the hint of an empty box must be whole.
    if (!edit->text().isEmpty() || edit->placeholderText().isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The frame width changes the contents rectangle the style returns, so it is set to match the
    // edit's frame.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // Text margins set on the edit narrow the usable area further.
    area = area.marginsRemoved(edit->textMargins());
    const int have = area.width() - 4; // the box keeps two pixels on either side of its text
    const int need = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
    if (need > have)
        found->append(describe(edit, edit->placeholderText(), need, have));
}

void checkComboBox(const QComboBox *combo, QStringList *found)
{
    const QString text = combo->currentText();
    // Editable combos are skipped here because their text lives in an editable field that may
    // scroll.
    if (text.isEmpty() || combo->isEditable())
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = text;
    // The edit field is the part left of the drop-down arrow.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int need = combo->fontMetrics().horizontalAdvance(text);
    if (need > field.width())
        found->append(describe(combo, text, need, field.width()));
}

void checkSpinBox(const QAbstractSpinBox *box, QStringList *found)
{
    // The smallest size that shows the longest value the box can hold.
    const int need = box->minimumSizeHint().width();
    // box->text() is only used to label the message.
    if (need > box->width())
        found->append(describe(box, box->text(), need, box->width()));
}

void checkHeader(const QHeaderView *header, QStringList *found)
{
    // Only horizontal headers with a model have section titles to measure.
    if (header->orientation() != Qt::Horizontal || !header->model())
        return;
    const QFontMetrics metrics = header->fontMetrics();
    // The header margin is counted on both sides of each title. For example, a 50 px title with a
    // margin of 4 needs 58 px.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const auto *grouped = qobject_cast<const GroupedHeaderView *>(header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
        const int need = metrics.horizontalAdvance(title) + 2 * margin;
        if (need > header->sectionSize(section))
            found->append(describe(header, title, need, header->sectionSize(section)));
        // A group title spans several sections, so it is measured only once, at the group's first
        // member, against the group's whole rectangle.
        if (grouped && !grouped->groupOf(section).isEmpty() && grouped->groupMembers(section).value(0) == section) {
            const QString group = grouped->groupOf(section);
            const int groupNeed = metrics.horizontalAdvance(group) + 2 * margin;
            const int groupHave = grouped->groupRect(section).width();
            if (groupNeed > groupHave)
                found->append(describe(header, group, groupNeed, groupHave));
        }
    }
}

bool showsText(const QWidget *widget)
{
    // This decides which widgets get the cut-off and covered checks. It mirrors the checkers: a
    // line edit counts only when it is empty and shows a placeholder.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return !button->text().isEmpty();
    if (const auto *box = qobject_cast<const QGroupBox *>(widget))
        return !box->title().isEmpty();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text().isEmpty() && !edit->placeholderText().isEmpty();
    return false;
}

QString textOf(const QWidget *widget)
{
    // This returns the text that names the widget in messages from checkUncovered.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return withoutMnemonic(button->text());
    if (const auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->placeholderText();
    return {};
}

// A control may be whole in itself and still be cut off by the edge of a panel it sits in, or
// covered by a control stacked above it (a status bar over a panel, say).
void checkUncovered(const QWidget *widget, const QWidget *window, QStringList *found)
{
    // All rectangles are compared in window coordinates, so levels at different depths can be
    // measured against each other.
    const QRect own(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // Each ancestor up to the window is checked, and the first finding ends the search.
    for (const QWidget *level = widget; level && level != window; level = level->parentWidget()) {
        const QWidget *parent = level->parentWidget();
        if (!parent)
            break;
        const QRect inside(parent->mapTo(window, QPoint(0, 0)), parent->size());
        if (!inside.contains(own)) {
            // The need and have are areas. For example, a 100x20 control that shows only 60x20
            // reports needs 2000, has 1200.
            const QRect visible = inside.intersected(own);
            found->append(describe(widget, textOf(widget), own.width() * own.height(), visible.width() * visible.height())
                          + QStringLiteral(" (square pixels shown inside %1)").arg(parent->objectName()));
            return;
        }
        // Siblings stacked above this level (later among the parent's children).
        const QObjectList siblings = parent->children();
        // Later children of the same parent are painted over earlier ones. const_cast is needed
        // because children() holds non-const pointers.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(level)) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
            // Hidden widgets and separate top-level windows cannot cover anything inside this
            // window.
            if (!above || !above->isVisibleTo(window) || above->isWindow())
                continue;
            const QRect cover(above->mapTo(window, QPoint(0, 0)), above->size());
            if (cover.intersects(own)) {
                const QString by = above->objectName().isEmpty() ? QString::fromLatin1(above->metaObject()->className())
                                                                 : above->objectName();
                // Here the need and have are heights. For example, a control 20 px high that is
                // overlapped by 8 px reports has 12.
                found->append(describe(widget, textOf(widget), own.height(), own.height() - cover.intersected(own).height())
                              + QStringLiteral(" (covered by %1)").arg(by));
                return;
            }
        }
    }
}

} // namespace

QStringList ClippedTexts(const QWidget *window)
{
    QStringList found;
    // findChildren searches recursively, so the list holds the window and all of its descendants.
    QList<const QWidget *> widgets{window};
    for (const QWidget *child : window->findChildren<const QWidget *>())
        widgets << child;
    for (const QWidget *widget : std::as_const(widgets)) {
        // Widgets hidden themselves, or hidden through an ancestor below the window, show nothing.
        // The window itself is always measured.
        if (!widget->isVisibleTo(window) && widget != window)
            continue;
        if (insideItemView(widget))
            continue;
        // The window has no panel around it to be cut off by.
        if (widget != window && showsText(widget))
            checkUncovered(widget, window, &found);
        // Each widget goes to exactly one checker, picked by its type. Widgets matching none of
        // these types only get the covered check.
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            checkLabel(label, &found);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            checkButton(button, &found);
        else if (const auto *box = qobject_cast<const QGroupBox *>(widget))
            checkGroupBox(box, &found);
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            checkLineEdit(edit, &found);
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            checkComboBox(combo, &found);
        else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
            checkSpinBox(spin, &found);
        else if (const auto *header = qobject_cast<const QHeaderView *>(widget))
            checkHeader(header, &found);
    }
    return found;
}
