#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class FbConnection;
class FbError;

// A unique key refused a write, told in Korean: for the roster's student and card numbers, which
// number is taken and by whom. The key is recognised by the refused index's table and columns,
// read from the system tables, so no constraint needs a name of its own. Every window and brivoctl
// tell a refusal through this one mapping.
struct UniqueKeyRefusal
{
    enum class Key { StudentNumber, CardNumber, Other };

    Key key = Key::Other;
    QString table;       // the refused index's table and columns; empty when they could not be read
    QStringList columns;
    QString value;       // the taken number (student or card number)
    QString holderStdNo; // the student holding it; empty when none was found
    QString holderName;

    // Nothing when `error` is no unique-key refusal. `stdNo` and `cardNo` are the numbers the
    // refused statement wrote and `ownId` the student's own CUSTOMERIDNO (0 for a new student),
    // never named as the holder. The look-ups run in short transactions of their own; when they
    // fail, the refusal is still told, only less precisely.
    static std::optional<UniqueKeyRefusal> explain(FbConnection &db, const FbError &error, const QString &stdNo,
                                                   const QString &cardNo, int ownId = 0);

    // "학번 중복", "카드번호 중복", or "데이터 입력 오류" for any other key.
    QString caption() const;
    // What is taken and by whom.
    QString text() const;
    // The same for a row of an imported sheet: its row in the sheet (the heading row is 1) and its
    // serial number.
    QString sheetRowText(int sheetRow, qint64 serial) const;
};
