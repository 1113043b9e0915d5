#pragma once

#include <QDateTime>
#include <QString>

// Whether a checker station that cannot reach its server at start may start from its local copy:
// [READER] OFFLINE is on and the copy in the program folder was refreshed no more than
// [READER] OFFLINEMAXAGE days before `now` (0: the same day). Never creates the local file.
bool canStartOffline(const QString &confFileName, const QString &programFolder, const QDateTime &now);

// The one box of a station that can neither reach its server nor start from a copy: empty with
// [READER] OFFLINE off (the connection boxes, as ever); the refusal naming the owner when run by
// root over another account's local file; otherwise that there is neither server nor copy.
QString cannotStartText(const QString &confFileName, const QString &programFolder);

// The same rule for a copy refreshed at `refreshedAt` (invalid: no copy).
bool copyIsRecentEnough(const QDateTime &refreshedAt, const QDateTime &now, int maxAgeDays);
