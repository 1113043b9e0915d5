#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of a program the tests start (brivoctl): its exit status and what it wrote.
struct ProgramRun
{
    int exitCode = -1; // -1: it did not start, did not end within two minutes, or crashed
    QString out;
    QString err;
};

// Runs `program` with `arguments`, `input` on its standard input, and waits for its end.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray());
