#pragma once

#include <QString>

// Run mode, key TYPE of section [APP] of zelvobrivo.conf: 1 stand-alone, 0 shared.
// -1 when the file or the key is missing or the value is not an integer.
int ReadRunMode(const QString &confFileName);
// The settings file is left readable by its owner only (it holds the database password).
bool WriteRunMode(const QString &confFileName, bool standAlone, QString *errorString = nullptr);
