// The roster in memory: reading, searching, putting saved students in place, deleting.
#include "ConsoleRoster.h"

#include <algorithm>

void ConsoleRoster::read(FbConnection &db)
{
    // If load throws, m_all is never assigned, so neither list changes.
    m_all = Roster::load(db);
    // Any earlier search is discarded along with the old rows.
    m_shown = m_all;
}

void ConsoleRoster::search(RosterSearch kind, const QString &text)
{
    if (text.isEmpty()) {
        m_shown = m_all;
        return;
    }
    // Each search filters the whole roster rather than the previous result, so two searches in a
    // row do not narrow each other.
    m_shown.clear();
    for (const Student &student : std::as_const(m_all))
        if (MatchesRosterSearch(kind, text, student.STDNO, student.CARDNO, student.CUSTNAME))
            m_shown << student;
}

// The returned pointer points into m_shown and goes stale after any later read, search, putSaved
// or removeWithMeals.
const Student *ConsoleRoster::shownByStdNo(const QString &stdNo) const
{
    for (const Student &student : m_shown)
        if (student.STDNO == stdNo)
            return &student;
    return nullptr;
}

void ConsoleRoster::putSaved(const Student &student)
{
    // For example, DORMANCY 1 counts as dormant, while null or 0 keeps the student.
    const bool dormant = !student.DORMANCY.isNull() && student.DORMANCY.toInt() != 0;
    // The same replace, remove or append step runs on both lists, matching by CUSTOMERIDNO rather
    // than student number.
    for (QList<Student> *list : {&m_all, &m_shown}) {
        const auto at = std::find_if(list->begin(), list->end(),
                                     [&student](const Student &s) { return s.CUSTOMERIDNO == student.CUSTOMERIDNO; });
        if (dormant) {
            if (at != list->end())
                list->erase(at);
        } else if (at != list->end()) {
            *at = student;
        } else {
            // A new student joins the shown rows even if it does not match the current search
            // text.
            list->append(student);
        }
    }
}

void ConsoleRoster::removeWithMeals(FbConnection &db, int customerId)
{
    // The database delete comes first, so a thrown FbError leaves memory untouched.
    Roster::removeWithMeals(db, customerId);
    const auto sameId = [customerId](const Student &student) { return student.CUSTOMERIDNO == customerId; };
    m_all.removeIf(sameId);
    m_shown.removeIf(sameId);
}

QList<QVariantList> ConsoleRoster::shownRows() const
{
    QList<QVariantList> rows;
    rows.reserve(m_shown.size());
    for (const Student &s : m_shown)
        rows << QVariantList{s.STDNO, s.CARDNO, s.CUSTNAME, s.GRADE, s.CLASSROOM, s.CLASSNO, s.MONYN, s.MONYOIL,
                             s.LUNYN, s.LUNYOIL, s.DINYN, s.DINYOIL, s.TEL, s.HP, s.FM, s.MAJOR};
    return rows;
}

Student ConsoleRoster::blankStudent()
{
    Student blank;
    blank.MONYN = blank.LUNYN = blank.DINYN = QVariant(); // no subscription until ticked
    // Every weekday is selected for all three meals.
    blank.MONYOIL = blank.LUNYOIL = blank.DINYOIL = QStringLiteral("월화수목금토일");
    blank.DORMANCY = 0;
    return blank;
}
