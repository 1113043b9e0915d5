#pragma once

#include <QString>

// "버전 : a.b.c  빌드 : d" for the version compiled into the programs.
QString GetVersionText();

// The same text for any version numbers.
QString formatVersionText(int major, int minor, int patch, int build);
