#pragma once

#include <QString>

// The programs' fixed date and time formats: every date or time turned into text, or read back,
// uses these explicitly instead of the system locale's.
namespace Formats {
inline const QString ShortDate = QStringLiteral("yyyy-MM-dd");
inline const QString ShortTime = QStringLiteral("hh:mm:ss");
} // namespace Formats
