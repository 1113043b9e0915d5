#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class FbConnection;

// Runs a SELECT in its own short read-only transaction and returns every row, one value per
// column (NULL as a null QVariant). Errors are FbError.
QList<QVariantList> SelectRows(FbConnection &db, const QString &sql, const QVariantList &params = {});
