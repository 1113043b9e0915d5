#include "OfflineStart.h"

#include "CheckerSettings.h"
#include "LocalCopy.h"
#include "LocalStore.h"

#include <QFileInfo>

bool copyIsRecentEnough(const QDateTime &refreshedAt, const QDateTime &now, int maxAgeDays)
{
    if (!refreshedAt.isValid())
        return false;
    const qint64 age = refreshedAt.date().daysTo(now.date());
    return age >= 0 && age <= maxAgeDays;
}

bool canStartOffline(const QString &confFileName, const QString &programFolder, const QDateTime &now)
{
    const ReaderSettings settings = ReaderSettings::readForStation(confFileName);
    const QString path = LocalStore::pathIn(programFolder);
    if (!settings.offline || !QFileInfo(path).isFile())
        return false;
    LocalStore store;
    if (!store.open(path))
        return false;
    return copyIsRecentEnough(LocalCopy(store).refreshedAt(), now, settings.offlineMaxAgeDays);
}
