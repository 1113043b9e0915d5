#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes `content` to `path` through a temporary file in the same folder that is renamed over the
// target only once everything is on disk, so a reader (or the program being replaced) sees either
// the old file or the whole new one. An existing target keeps its permissions; a new file gets
// `newFilePermissions`. False with *error (Korean, naming the file) on failure; the target and the
// folder are then as they were.
bool WriteReplacingFile(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
                        QString *error);
