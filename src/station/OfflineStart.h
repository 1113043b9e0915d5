#pragma once

#include <QDateTime>
#include <QString>

// Whether a checker station that cannot reach its server at start may start from its local copy:
// [READER] OFFLINE is on and the copy in the program folder was refreshed no more than
// [READER] OFFLINEMAXAGE days before `now` (0: the same day). Never creates the local file.
bool canStartOffline(const QString &confFileName, const QString &programFolder, const QDateTime &now);

// The same rule for a copy refreshed at `refreshedAt` (invalid: no copy).
bool copyIsRecentEnough(const QDateTime &refreshedAt, const QDateTime &now, int maxAgeDays);
