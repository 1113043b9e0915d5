#pragma once

#include <QObject>
#include <QString>

// Lines for the program's diagnostics pane (the console's "?" log): what users are not shown as the
// message itself, such as the database's own wording of an error they were told in Korean. Any
// part of the program may write; the main window shows the lines.
class DiagnosticLog : public QObject
{
    Q_OBJECT

public:
    static DiagnosticLog &instance();
    static void write(const QString &line);

signals:
    void written(const QString &line);

private:
    DiagnosticLog() = default;
};
