#pragma once

#include <QString>

// The operator logged in to the admin console. Grades: 1 full rights, 2 limited, 3 nobody logged in.
struct TLogInInfo
{
    QString FUserID;
    QString FUserName;
    qint32 FLevel = 3;
    bool FLogined = false;
};
