#include "ReportFilterHeader.h"

#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

ReportFilterHeader::ReportFilterHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    m_editorHeight = QLineEdit().sizeHint().height();
    // The titles paint in the viewport; the filter row lives in the margin below it.
    setViewportMargins(0, 0, 0, m_editorHeight);

    connect(this, &QHeaderView::sectionResized, this, &ReportFilterHeader::updateEditorGeometries);
    connect(this, &QHeaderView::sectionMoved, this, &ReportFilterHeader::updateEditorGeometries);
    connect(this, &QHeaderView::sectionCountChanged, this, &ReportFilterHeader::rebuildEditors);
    connect(this, &QHeaderView::geometriesChanged, this, &ReportFilterHeader::updateEditorGeometries);
    // sectionClicked comes from the base class's mouseReleaseEvent, after the modifiers are kept.
    connect(this, &QHeaderView::sectionClicked, this, [this](int logicalIndex) {
        emit titleClicked(logicalIndex, m_releaseModifiers.testFlag(Qt::ControlModifier));
    });
}

void ReportFilterHeader::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), &QAbstractItemModel::modelReset, this, &ReportFilterHeader::rebuildEditors);
    QHeaderView::setModel(model);
    // Connected after the base class, so the sections are already counted anew.
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &ReportFilterHeader::rebuildEditors);
    rebuildEditors();
}

QLineEdit *ReportFilterHeader::filterEditor(int logicalIndex) const
{
    return m_editors.value(logicalIndex, nullptr);
}

void ReportFilterHeader::clearFilterTexts()
{
    for (QLineEdit *editor : std::as_const(m_editors)) {
        const QSignalBlocker blocker(editor);
        editor->clear();
    }
}

QSize ReportFilterHeader::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    hint.rheight() += m_editorHeight;
    return hint;
}

void ReportFilterHeader::updateEditorGeometries()
{
    if (m_editors.size() != count()) {
        rebuildEditors();
        return;
    }
    const QRect titles = viewport()->geometry();
    for (int logical = 0; logical < m_editors.size(); ++logical) {
        QLineEdit *editor = m_editors.at(logical);
        // Hiding reports the section's new size 0 before it counts as hidden.
        if (isSectionHidden(logical) || sectionSize(logical) <= 0) {
            editor->hide();
            continue;
        }
        editor->setGeometry(titles.x() + sectionViewportPosition(logical), titles.bottom() + 1,
                            sectionSize(logical), m_editorHeight);
        editor->show();
    }
}

bool ReportFilterHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in a filter box empties that box and goes no further: the window around the grid would
    // otherwise close and lose the result with its order and filter.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (auto *editor = qobject_cast<QLineEdit *>(watched); editor && m_editors.contains(editor)) {
            editor->clear();
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}

void ReportFilterHeader::mouseReleaseEvent(QMouseEvent *event)
{
    m_releaseModifiers = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
}

void ReportFilterHeader::updateGeometries()
{
    QHeaderView::updateGeometries();
    updateEditorGeometries();
}

void ReportFilterHeader::rebuildEditors()
{
    qDeleteAll(m_editors);
    m_editors.clear();
    for (int logical = 0; logical < count(); ++logical) {
        auto *editor = new QLineEdit(this);
        editor->setObjectName(QStringLiteral("filter%1").arg(logical));
        connect(editor, &QLineEdit::textChanged, this,
                [this, logical](const QString &text) { emit filterTextChanged(logical, text); });
        editor->installEventFilter(this);
        m_editors.append(editor);
    }
    updateEditorGeometries();
}
