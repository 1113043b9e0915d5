// Writes the hostile files that are made, not committed, into a folder: make_hostile_files FOLDER.
// The fuzz targets' seed runs take them with the committed seeds.
#include "HostileCompoundFiles.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile_files FOLDER\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    for (const HostileCompoundFiles::File &hostile : HostileCompoundFiles::all()) {
        QFile file(QDir(folder).filePath(hostile.name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(hostile.bytes) != hostile.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
