#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The readers that take a path get each input through one file in a folder of this process's own,
// rewritten for every input and removed when the process ends.
QString fuzzInputFile(const QString &name, const uint8_t *data, size_t size);
