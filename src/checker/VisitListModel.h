#pragma once

#include "ServedVisit.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTime>

// Today's visits of the running meal, newest serving time on top. Shows the columns
// 이름 / 배식 시간 / 카드번호; names are stored masked.
class VisitListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Visit = ServedVisit;

    enum Column { NameColumn, TimeColumn, CardColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Inserts in serving-time order (a visit at the same second as others goes above them).
    void addVisit(Visit visit);
    void clear();
    const Visit &visit(int row) const { return m_visits.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void rowPosted(); // after every added row, like the list's after-post event

private:
    QList<Visit> m_visits;
    int m_lastNum = 0;
};
