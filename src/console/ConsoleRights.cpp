// The operator's rights over the console's menu items and controls, as a table by object name.
#include "ConsoleRights.h"

#include "AdminRules.h"

namespace {

// How each entry in Items decides access; only Rule::Grade uses the entry's grade number.
enum class Rule {
    Grade,    // usable up to the item's grade number
    GradeOne, // grade 1 only
    Usable,   // any grade, while connected
};

struct Item
{
    const char *name;
    Rule rule;
    int grade; // for Rule::Grade
};

// Lookup goes by exact, case-sensitive object name, and the first matching entry wins, so a
// duplicated name would only ever use its first row. The table's order is also the order names()
// returns.
const Item Items[] = {
    {"MenuProgram", Rule::Grade, 0},
    {"MenuReport", Rule::Grade, 1},
    {"MenuLogOff", Rule::Grade, 3},
    {"MenuQuit", Rule::Grade, 0},
    {"MenuData", Rule::Grade, 0},
    {"MenuLoadStudentList", Rule::Grade, 1},
    {"MenuDataBackup", Rule::GradeOne, 0},
    {"MenuDataAddLogData", Rule::GradeOne, 0},
    {"N13", Rule::Grade, 0},
    {"N14", Rule::Grade, 1},
    {"N15", Rule::Grade, 2},
    {"MenuHelp", Rule::Grade, 0},
    {"MenuAbout", Rule::Grade, 0},
    {"MenuUtilDownload", Rule::Grade, 0},
    {"MenuUpdate", Rule::Grade, 0},
    {"MenuHorvikHomepage", Rule::Grade, 0},
    {"MenuDeleteVisit", Rule::GradeOne, 0},
    {"MenuVisitFix", Rule::Grade, 0},
    {"MenuAddLogData", Rule::GradeOne, 0},
    {"MenuStatusFix", Rule::Grade, 0},
    {"MenuCustFix", Rule::Grade, 0},
    {"btnStatusRefresh", Rule::Usable, 0},
    {"btnOpen", Rule::Usable, 0},
    {"btnAdd", Rule::Usable, 0},
    {"btnEdit", Rule::Usable, 0},
    {"btnDelete", Rule::GradeOne, 0},
    {"edtSTDNo", Rule::Usable, 0},
    {"edtCardNo", Rule::Usable, 0},
    {"edtName", Rule::Usable, 0},
};

} // namespace

ConsoleRights::ConsoleRights(bool usable, int grade)
    : m_usable(usable)
    , m_grade(grade)
{
}

QStringList ConsoleRights::names()
{
    QStringList names;
    for (const Item &item : Items)
        names << QLatin1String(item.name);
    return names;
}

// Scans Items for the name and applies that entry's rule to the operator state fixed at
// construction.
bool ConsoleRights::allows(const QString &name) const
{
    for (const Item &item : Items) {
        if (name != QLatin1String(item.name))
            continue;
        switch (item.rule) {
        // Hands the item's grade number, the connection state and the operator's grade to
        // MenuItemEnabled, which makes the decision.
        case Rule::Grade: return MenuItemEnabled(item.grade, m_usable, m_grade);
        // The entry's grade field plays no part here.
        case Rule::GradeOne: return GradeOneOnlyEnabled(m_usable, m_grade);
        // Controls under this rule depend only on the connection state, whatever the operator's
        // grade.
        case Rule::Usable: return m_usable;
        }
    }
    // Reached only for names absent from Items.
    return true;
}
