#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What a restored copy of the database must show before its backup counts as good, whoever ran the
// restore: every row of the system's tables counted, equal to what the restore (and, for a backup
// of this run, the backup) reported; every generator at or above the highest id of its table.
//
// The checks are plain statements, each answering one line of text beginning with "check|", so the
// same statements run over a connection or through isql on a database of the embedded engine.
class RestoreCheck
{
public:
    struct Verdict
    {
        bool passed = false;
        QString text;                    // "검증 완료: ..." or "검증 실패: ..."
        QMap<QString, qint64> rowsRead;  // rows counted in the restored database, by table
    };

    // The tables whose rows are counted.
    static const QStringList &tables();
    static QStringList statements();
    // The statements as an isql script: one bare line of text per answer.
    static QString isqlScript();

    // The verdict from the statements' answers (other lines are ignored), the counts the restore
    // reported and, for a backup of this run, the counts the backup reported (empty otherwise).
    static Verdict evaluate(const QStringList &answers, const QMap<QString, qint64> &restored,
                            const QMap<QString, qint64> &written);

    static QString failed(const QString &reason);
};
