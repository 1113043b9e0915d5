#include "ReportXlsExporter.h"

#include "Biff8Writer.h"

bool ReportXlsExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    Biff8Writer writer(table.title);
    return exportSheet(writer, device, table);
}
