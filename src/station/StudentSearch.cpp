#include "StudentSearch.h"

StudentSearch::StudentSearch(Finder find, QObject *parent)
    : QObject(parent)
    , m_find(std::move(find))
{
}

bool StudentSearch::start(const QString &stdNo, bool mealRunning)
{
    if (stdNo.isEmpty() || !mealRunning || m_pending)
        return false;
    m_pending = true;
    m_find(stdNo, [this](bool ok, const QString &cardNo) {
        m_pending = false;
        if (!ok)
            emit notFound(QStringLiteral("학번 검색 오류..."));
        // A blank card number can never be matched by the log apply: no meal for it.
        else if (cardNo.isEmpty())
            emit notFound(QStringLiteral("검색한 학번이 없습니다."));
        else
            emit cardFound(cardNo);
    });
    return true;
}
