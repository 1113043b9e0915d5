/*
 * Builds the statements isql runs on a restored database and judges their answers. Each statement
 * prints one line beginning with Mark: "rows|TABLE|count" for each table in tables(), or
 * "generator|NAME|TABLE|value|highest id" for each entry of Generators. evaluate reads only those
 * marked lines. It requires the restore to match the backup's counts, each checked table's count
 * to match the restore's report, and each generator to reach its table's highest id. The first
 * mismatch gives a "검증 실패" text.
 */
#include "RestoreCheck.h"

#include <QHash>

namespace {

// Marks the lines this check printed; evaluate skips every trimmed line of isql output that does
// not start with it.
const QString Mark = QStringLiteral("check|");

struct Generator
{
    const char *generator;
    const char *table;
    const char *idColumn;
};
// Each generator's current value is compared with the highest value of the id column in its table.
const Generator Generators[] = {
    {"GEN_TB_CUSTOMER_IDNO", "TB_CUSTOMER", "CUSTOMERIDNO"},
    {"GEN_TB_SALES_IDNO", "TB_SALES", "SALESIDNO"},
    {"GEN_TB_USERLIST_IDNO", "TB_USERLIST", "USERIDNO"},
    {"GEN_IMAGEID", "TB_IMAGES", "IMAGEID"},
};

} // namespace

const QStringList &RestoreCheck::tables()
{
    static const QStringList tables{QStringLiteral("TB_CUSTOMER"), QStringLiteral("TB_SALES"),
                                    QStringLiteral("TB_USERLIST"), QStringLiteral("TB_SETUPTIME")};
    return tables;
}

QStringList RestoreCheck::statements()
{
    QStringList statements;
    for (const QString &table : tables())
        statements << QStringLiteral("SELECT '%1rows|%2|' || COUNT(*) FROM %2").arg(Mark, table);
    for (const Generator &g : Generators)
        statements << QStringLiteral("SELECT '%1generator|%2|%3|' || GEN_ID(%2, 0) || '|' || "
                                     "COALESCE(CAST((SELECT MAX(%4) FROM %3) AS VARCHAR(20)), '') FROM RDB$DATABASE")
                          .arg(Mark, QLatin1String(g.generator), QLatin1String(g.table), QLatin1String(g.idColumn));
    return statements;
}

QString RestoreCheck::isqlScript()
{
    // HEADING OFF leaves only the values in isql's output, and each statement is ended with ";".
    return QStringLiteral("SET HEADING OFF;\n") + statements().join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

QString RestoreCheck::failed(const QString &reason)
{
    return QStringLiteral("검증 실패: ") + reason;
}

RestoreCheck::Verdict RestoreCheck::evaluate(const QStringList &answers, const QMap<QString, qint64> &restored,
                                             const QMap<QString, qint64> &written)
{
    Verdict verdict;
    // Sets the failure text and returns a copy, so that each check can fail in one statement; rows
    // read so far stay in the copy.
    const auto fail = [&verdict](const QString &reason) {
        verdict.passed = false;
        verdict.text = failed(reason);
        return verdict;
    };

    // A backup of this run: the restore must bring back every row the backup wrote.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        if (restored.value(it.key(), 0) != it.value())
            return fail(QStringLiteral("%1: 백업 %2건, 복원 %3건").arg(it.key()).arg(it.value()).arg(restored.value(it.key(), 0)));

    QHash<QString, QStringList> generators; // generator -> table, value, highest id
    for (const QString &answer : answers) {
        const QString line = answer.trimmed();
        if (!line.startsWith(Mark))
            continue;
        const QStringList fields = line.mid(Mark.size()).split(QLatin1Char('|'));
        if (fields.value(0) == QLatin1String("rows") && fields.size() == 3)
            verdict.rowsRead[fields.at(1)] = fields.at(2).toLongLong();
        else if (fields.value(0) == QLatin1String("generator") && fields.size() == 5)
            generators.insert(fields.at(1), fields.mid(2));
    }

    // An empty table passes: COUNT gives 0 and the missing report also counts as 0.
    for (const QString &table : tables()) {
        if (!verdict.rowsRead.contains(table))
            return fail(QStringLiteral("%1의 행을 읽지 못했습니다.").arg(table));
        // gbak reports no count for a table without rows.
        const qint64 reported = restored.value(table, 0);
        const qint64 rows = verdict.rowsRead.value(table);
        if (rows != reported)
            return fail(QStringLiteral("%1: 복원 %2건, 읽은 행 %3건").arg(table).arg(reported).arg(rows));
    }
    for (const Generator &g : Generators) {
        const QString name = QLatin1String(g.generator);
        const QStringList values = generators.value(name);
        // Missing or malformed generator answers give fewer than three values.
        if (values.size() != 3)
            return fail(QStringLiteral("%1 값을 읽지 못했습니다.").arg(name));
        const qint64 value = values.at(1).toLongLong();
        // For example, a value of 100 against a highest id of 105 fails. An equal value passes,
        // and an empty table skips the test.
        if (!values.at(2).isEmpty() && value < values.at(2).toLongLong())
            return fail(QStringLiteral("%1 값 %2 이(가) %3 의 가장 큰 번호 %4 보다 작습니다.")
                            .arg(name)
                            .arg(value)
                            .arg(QLatin1String(g.table), values.at(2)));
    }

    verdict.passed = true;
    // On success, the text reports the row counts of TB_CUSTOMER and TB_SALES.
    verdict.text = QStringLiteral("검증 완료: 학생 %1명, 급식 %2건")
                       .arg(verdict.rowsRead.value(QStringLiteral("TB_CUSTOMER")))
                       .arg(verdict.rowsRead.value(QStringLiteral("TB_SALES")));
    return verdict;
}
