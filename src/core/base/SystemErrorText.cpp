/*
 * Maps errno values to fixed user messages, sharing one message between codes the user cannot tell
 * apart.
 */
#include "SystemErrorText.h"

#include <cerrno>

QString SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("접근 권한이 없습니다.");
    case ENOENT: return QStringLiteral("경로를 찾을 수 없습니다.");
    case ENOTDIR: return QStringLiteral("경로의 일부가 폴더가 아닙니다.");
    case EISDIR: return QStringLiteral("같은 이름의 폴더가 있습니다.");
    case EEXIST: return QStringLiteral("같은 이름의 파일이 있습니다.");
    case ENOSPC: return QStringLiteral("디스크 공간이 부족합니다.");
    case EDQUOT: return QStringLiteral("디스크 사용 한도를 넘었습니다.");
    case EROFS: return QStringLiteral("읽기 전용 저장 장치입니다.");
    case EMFILE:
    case ENFILE: return QStringLiteral("열린 파일이 너무 많습니다.");
    case ENAMETOOLONG: return QStringLiteral("경로가 너무 깁니다.");
    case ELOOP: return QStringLiteral("심볼릭 링크가 너무 많이 이어집니다.");
    case EIO: return QStringLiteral("입출력 오류가 발생했습니다.");
    // A code without its own message still shows its number.
    default: return QStringLiteral("시스템 오류 %1").arg(error);
    }
}
