/*
 * One lazily built instance; write() emits its written() signal to whatever is connected.
 */
#include "DiagnosticLog.h"

DiagnosticLog &DiagnosticLog::instance()
{
    static DiagnosticLog log;
    return log;
}

void DiagnosticLog::write(const QString &line)
{
    emit instance().written(line);
}
