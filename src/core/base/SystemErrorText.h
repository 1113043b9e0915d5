#pragma once

#include <QString>

// Why a file or folder could not be made or opened, for an errno value, in the words the
// programs' users read ("접근 권한이 없습니다." ...); "시스템 오류 N" for the rest.
QString SystemErrorText(int error);
