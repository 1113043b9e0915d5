/*
 * Looks up each listed schema object by kind and name in the database's system tables, and runs
 * the creation script of each one that is absent, in list order. Every existence check runs in its
 * own read-only transaction, committed at once.
 */
#include "SchemaAdditions.h"

#include "FbConnection.h"
#include "FbScript.h"
#include "FbStatement.h"
#include "FbTransaction.h"

namespace {

// Where the system tables keep each kind's names.
QString existenceQuery(SchemaAdditions::Kind kind)
{
    using Kind = SchemaAdditions::Kind;
    switch (kind) {
    case Kind::Role: return QStringLiteral("SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = ?");
    // Tables and views share RDB$RELATIONS, so either kind matches any relation of that name.
    case Kind::Table:
    case Kind::View: return QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
    case Kind::Index: return QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?");
    case Kind::Sequence: return QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?");
    case Kind::Procedure: return QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?");
    case Kind::Trigger: return QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?");
    }
    return {};
}

bool exists(FbConnection &connection, const SchemaAdditions::Object &object)
{
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement statement(transaction, existenceQuery(object.kind));
    statement.setText(0, object.name);
    statement.open(transaction);
    // Any fetched row means the name is stored. The bound name must match the stored one exactly.
    const bool found = statement.fetch();
    statement.close();
    transaction.commit();
    return found;
}

} // namespace

namespace SchemaAdditions {

const QList<Object> &objects()
{
    static const QList<Object> list;
    return list;
}

QStringList missing(FbConnection &connection, const QList<Object> &list)
{
    QStringList names;
    for (const Object &object : list) {
        if (!exists(connection, object))
            names << object.name;
    }
    return names;
}

QStringList createMissing(FbConnection &connection, const QList<Object> &list)
{
    QStringList made;
    for (const Object &object : list) {
        // The check comes just before this object's script runs, so an object that an earlier
        // script in the list already made is skipped.
        if (exists(connection, object))
            continue;
        FbScript::run(connection, object.script);
        made << object.name;
    }
    return made;
}

} // namespace SchemaAdditions
