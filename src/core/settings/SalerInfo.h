#pragma once

#include <QString>

// The seller's contact data shown in the status bars and the about window.
struct TSalerInfo
{
    QString FHomepage;
    QString FEmail;
    QString FSangho; // business name
    QString FTel;
    QString FNotice; // shown after the telephone number
};

// The values GetSalerInfo read last.
extern TSalerInfo SalerInfo;

// Reads SaleInfo.ini (section SalesInfo: Home, Email, Name, Tel, Notice) of the program
// folder. Keys missing from the file take the maker's built-in values and an empty
// notice; without the file the reseller's built-in set is used, also when the file exists
// but is not read (over 1 MiB, no permission), which sets *error to a text naming the file.
// Stores the result in SalerInfo and returns a copy.
TSalerInfo GetSalerInfo(const QString &programFolder, QString *error = nullptr);

// The status bars' seller line: "고객지원(유료) : " + name + " ☎ " + telephone + " " + notice.
QString SupportLine(const TSalerInfo &info);
