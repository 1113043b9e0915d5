#pragma once

#include <QHeaderView>
#include <QList>

class QLineEdit;

// A horizontal header with a filter row: under the titles, one line edit per column, kept on
// its column through resizing, moving, hiding and horizontal scrolling; Esc in a box empties it. Clicking a title asks
// for a sort, Ctrl+click for a further sort key; dragging a title moves the column.
class ReportFilterHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ReportFilterHeader(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // The filter box of a column (logical index); nullptr when there is none.
    QLineEdit *filterEditor(int logicalIndex) const;
    // Empties every filter box without reporting it.
    void clearFilterTexts();

    // The titles' height plus the filter row.
    QSize sizeHint() const override;

public slots:
    // Puts every filter box on its column; called whenever columns or scrolling change.
    void updateEditorGeometries();

signals:
    void filterTextChanged(int logicalIndex, const QString &text);
    void titleClicked(int logicalIndex, bool addKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void updateGeometries() override;

private:
    void rebuildEditors();

    QList<QLineEdit *> m_editors; // by logical index
    int m_editorHeight = 0;
    Qt::KeyboardModifiers m_releaseModifiers;
};
