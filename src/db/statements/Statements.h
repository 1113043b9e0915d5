#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class FbConnection;

// One statement in its own short transaction, the parameters bound by position from the variants
// (a null variant binds NULL). Errors are FbError, after which nothing of the statement stays.

// A SELECT in a read-only transaction: every row, one value per column (NULL as a null QVariant).
QList<QVariantList> SelectRows(FbConnection &db, const QString &sql, const QVariantList &params = {});

// Any other statement, committed at once; returns the number of rows it changed.
qint64 ExecuteStatement(FbConnection &db, const QString &sql, const QVariantList &params = {});
