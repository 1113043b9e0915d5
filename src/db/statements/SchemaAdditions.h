#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class FbConnection;

// Objects beside the seed's schema: roles, views, tables, indexes and the like that later versions
// added. The seed's own tables, columns, indexes and generators never change. A new database gets
// them right after the creation script; an older one gets the missing ones from `brivoctl accounts`.
namespace SchemaAdditions {

enum class Kind { Role, Table, View, Index, Sequence, Procedure, Trigger };

struct Object
{
    Kind kind;
    QString name;   // as stored in the system tables (upper case)
    QString script; // isql syntax; runs only when the object is missing, in list order
};

// Every addition, in the order it must be made (a grant names objects made before it).
const QList<Object> &objects();

// The names of the objects of `list` that the attached database lacks, in list order.
QStringList missing(FbConnection &connection, const QList<Object> &list = objects());

// Makes the missing objects of `list`; returns their names. The first failure stops with FbError.
QStringList createMissing(FbConnection &connection, const QList<Object> &list = objects());

} // namespace SchemaAdditions
