#include "ReportXlsxExporter.h"

#include "XlsxWriter.h"

bool ReportXlsxExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    XlsxWriter writer(table.title);
    writer.setTitle(table.title);
    return exportSheet(writer, device, table);
}
