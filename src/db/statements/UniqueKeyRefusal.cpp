/*
 * Turns a unique-key error into a UniqueKeyRefusal. The refused index is found from the error's
 * arguments, and its table and columns are read from the system tables. A TB_CUSTOMER index on
 * exactly STDNO or CARDNO names the key, and then the other student holding the number is looked
 * up. caption and text render the result, and sheetRowText puts a sheet row in front of it.
 */
#include "UniqueKeyRefusal.h"

#include "FbError.h"
#include "Statements.h"

#include <ibase.h>

namespace {

const QString ConstraintIndex =
    QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?");

const QString IndexColumns = QStringLiteral(
    "SELECT I.RDB$RELATION_NAME, S.RDB$FIELD_NAME FROM RDB$INDICES I"
    " JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME"
    " WHERE I.RDB$INDEX_NAME = ? ORDER BY S.RDB$FIELD_POSITION");

const QString Customers = QStringLiteral("TB_CUSTOMER");

// The index a refusal names: a constraint's own index, or the unique index itself.
QString refusedIndex(FbConnection &db, const FbError &error)
{
    // A constraint violation carries the constraint's name, whose index is then looked up. A plain
    // unique-index duplicate carries the index name itself. When the constraint has no row, the
    // chained value() calls give an empty name.
    const QStringList constraint = error.argumentsOf(isc_unique_key_violation);
    if (!constraint.isEmpty())
        return SelectRows(db, ConstraintIndex, {constraint.first()}).value(0).value(0).toString().trimmed();
    return error.argumentsOf(isc_no_dup).value(0).trimmed();
}

void readIndex(FbConnection &db, const QString &index, UniqueKeyRefusal &refusal)
{
    if (index.isEmpty())
        return;
    // Segments come in field-position order, so a two-column index gives both columns in key
    // order; every row names the same table.
    for (const QVariantList &row : SelectRows(db, IndexColumns, {index})) {
        refusal.table = row.value(0).toString().trimmed();
        refusal.columns << row.value(1).toString().trimmed();
    }
}

void readHolder(FbConnection &db, UniqueKeyRefusal &refusal, int ownId)
{
    // Only called with StudentNumber or CardNumber, so the other branch means CARDNO.
    const QString column = refusal.key == UniqueKeyRefusal::Key::StudentNumber ? QStringLiteral("STDNO")
                                                                                : QStringLiteral("CARDNO");
    const QList<QVariantList> rows = SelectRows(
        db,
        QStringLiteral("SELECT STDNO, CUSTNAME FROM TB_CUSTOMER WHERE %1 = ? AND CUSTOMERIDNO <> ?").arg(column),
        {refusal.value, ownId});
    // ownId is excluded so the student being written is never named as the holder. With no other
    // row the holder fields stay empty, and text leaves them out.
    if (rows.isEmpty())
        return;
    refusal.holderStdNo = rows.first().value(0).toString();
    refusal.holderName = rows.first().value(1).toString();
}

} // namespace

std::optional<UniqueKeyRefusal> UniqueKeyRefusal::explain(FbConnection &db, const FbError &error, const QString &stdNo,
                                                          const QString &cardNo, int ownId)
{
    if (!error.isUniqueViolation())
        return std::nullopt;
    UniqueKeyRefusal refusal;
    try {
        readIndex(db, refusedIndex(db, error), refusal);
        // A compound index that merely contains STDNO does not match, because the list must equal
        // exactly one column; such a refusal stays Other.
        if (refusal.table == Customers && refusal.columns == QStringList{QStringLiteral("STDNO")}) {
            refusal.key = Key::StudentNumber;
            refusal.value = stdNo;
        } else if (refusal.table == Customers && refusal.columns == QStringList{QStringLiteral("CARDNO")}) {
            refusal.key = Key::CardNumber;
            refusal.value = cardNo;
        }
        if (refusal.key != Key::Other)
            readHolder(db, refusal, ownId);
    } catch (const FbError &) {
        // Told with what is known so far; the database's own text still goes to the log.
    }
    return refusal;
}

QString UniqueKeyRefusal::caption() const
{
    switch (key) {
    case Key::StudentNumber: return QStringLiteral("학번 중복");
    case Key::CardNumber: return QStringLiteral("카드번호 중복");
    case Key::Other: break;
    }
    return QStringLiteral("데이터 입력 오류");
}

QString UniqueKeyRefusal::text() const
{
    if (key == Key::Other) {
        const QString said = QStringLiteral("같은 값이 이미 저장되어 있어 저장하지 못했습니다.");
        if (table.isEmpty())
            return said;
        // For example, table TB_X with columns A and B gives the sentence followed by " (TB_X: A,
        // B)".
        return said + QStringLiteral(" (%1: %2)").arg(table, columns.join(QStringLiteral(", ")));
    }
    const QString number = key == Key::StudentNumber ? QStringLiteral("학번") : QStringLiteral("카드번호");
    // For example, key CardNumber with value "A1" and holder student number "1203" gives this
    // sentence followed by ": 학번 1203, 이름 " and the holder's name.
    const QString taken = QStringLiteral("%1 '%2'은(는) 이미 다른 학생이 쓰고 있습니다").arg(number, value);
    if (holderStdNo.isEmpty() && holderName.isEmpty())
        return taken + QLatin1Char('.');
    return taken + QStringLiteral(": 학번 %1, 이름 %2").arg(holderStdNo, holderName);
}

QString UniqueKeyRefusal::sheetRowText(int sheetRow, qint64 serial) const
{
    return QStringLiteral("시트 %1행 (일련번호 %2): %3").arg(sheetRow).arg(serial).arg(text());
}
