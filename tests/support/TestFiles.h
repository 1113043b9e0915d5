#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file helpers the tests share.

// The file's bytes; "<missing>" when it cannot be read, so a comparison shows why it failed.
QByteArray fileContents(const QString &path);
// Writes the bytes, replacing the file; false on any failure.
bool writeTestFile(const QString &path, const QByteArray &content);
// The permission bits (07777) of the file; -1 when it does not exist.
int fileMode(const QString &path);
bool setFileMode(const QString &path, int mode);
// The number of a process that has just ended, as a killed run's would be.
qint64 endedProcessId();
// Every entry of the folder, hidden ones included, sorted by name.
QStringList folderEntries(const QString &folder);
