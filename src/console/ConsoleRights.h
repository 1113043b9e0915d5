#pragma once

// Which of the admin console's menu items and controls an operator may use, by their object
// names: a menu item's grade number is the largest grade that may use it (0: always, even
// without a connection); deletions, the log apply and the backup are for grade 1 only; the
// other controls need a connected console with someone logged in.

#include <QString>
#include <QStringList>

class ConsoleRights
{
public:
    // usable: connected (and past the login); grade: the operator's grade, 1 the highest.
    ConsoleRights(bool usable, int grade);

    // Every item and control these rules decide, menus first.
    static QStringList names();
    bool allows(const QString &name) const; // names not among names(): always allowed

private:
    bool m_usable;
    int m_grade;
};
