#pragma once

#include "VisitLog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The results of applying a log as a workbook of one sheet: per line its date, time and card
// number as read and the verdict text, all as text cells (card numbers keep their leading zeros).
namespace VisitLogResults {

enum class Format { Xls, Xlsx };

// By the file name's extension (.xls or .xlsx, any case); none for any other name.
std::optional<Format> formatOf(const QString &fileName);

// The file name with the format's extension added when it does not end with it already.
QString fileNameFor(const QString &chosen, Format format);

// Writes the whole workbook to a temporary file that replaces `fileName` only once it is complete.
// `verdicts` holds one text per line (a missing one is an empty cell). False with a message
// naming the file.
bool save(const QString &fileName, Format format, const QList<VisitLogLine> &lines, const QStringList &verdicts,
          QString *error);

} // namespace VisitLogResults
