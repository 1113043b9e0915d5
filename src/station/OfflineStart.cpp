/*
 * Decides whether a station with no server may start from its local copy. The settings must allow
 * it, the file must pass the owner and state inspection and SQLite's quick check, and the copy's
 * refresh must be recent enough.
 */
#include "OfflineStart.h"

#include "CheckerSettings.h"
#include "LocalCopy.h"
#include "LocalFileCheck.h"
#include "LocalStore.h"

#include <QFileInfo>

bool copyIsRecentEnough(const QDateTime &refreshedAt, const QDateTime &now, int maxAgeDays)
{
    if (!refreshedAt.isValid())
        return false;
    // Whole calendar days are counted, not hours, so a refresh at 23:59 checked at 00:01 is one
    // day old. A refresh dated after `now` gives a negative age and fails.
    const qint64 age = refreshedAt.date().daysTo(now.date());
    return age >= 0 && age <= maxAgeDays;
}

bool canStartOffline(const QString &confFileName, const QString &programFolder, const QDateTime &now)
{
    const ReaderSettings settings = ReaderSettings::readForStation(confFileName);
    const QString path = LocalStore::pathIn(programFolder);
    // Only a sound file of this account is started from; the station itself moves a bad one aside.
    if (!settings.offline || LocalFileCheck::inspect(path).state != LocalFileCheck::State::Good)
        return false;
    LocalStore store;
    if (!store.open(path) || !store.quickCheck())
        return false;
    return copyIsRecentEnough(LocalCopy(store).refreshedAt(), now, settings.offlineMaxAgeDays);
}

QString cannotStartText(const QString &confFileName, const QString &programFolder)
{
    // With OFFLINE off this returns empty and sends nothing to the box.
    if (!ReaderSettings::readForStation(confFileName).offline)
        return {};
    const QString file = LocalStore::pathIn(programFolder);
    const LocalFileCheck::Result found = LocalFileCheck::inspect(file);
    if (found.state == LocalFileCheck::State::OtherOwner && LocalFileCheck::runsAsRoot())
        return LocalFileCheck::otherOwnerText(file, found.owner);
    return QStringLiteral("서버에 연결할 수 없고, 자체 판정에 쓸 사본도 없습니다. 서버 컴퓨터와 네트워크를 확인한 뒤 다시 실행하세요.");
}
