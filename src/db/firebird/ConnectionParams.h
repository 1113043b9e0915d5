#pragma once

#include "FbConnection.h"

class TDbInfo;

// The alias every program connects through.
inline constexpr const char *DatabaseAlias = "zelvobrivo";

// Firebird's host/port:alias form, for example "192.168.0.10/3050:zelvobrivo".
QString ConnectionString(const TDbInfo &info, const QString &alias = QLatin1String(DatabaseAlias));

// User, password, lc_ctype=UTF8 and an empty role, as the programs connect.
FbConnectionParams ConnectionParams(const TDbInfo &info, const QString &alias = QLatin1String(DatabaseAlias));
