#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Excel's own rules for values and names, shared by the .xls and .xlsx writers.

// A sheet name Excel accepts: none of []:*?/\ (each becomes '_'), no apostrophe at either end, at
// most 31 characters, never empty ("Sheet1" then).
QString ExcelSheetName(const QString &name);

// Serial numbers of the 1900 date system: whole days since 1899-12-30, the time of day as the
// fraction. Right for every date from 1900-03-01 on (Excel counts a 1900-02-29 that never was).
double ExcelDateSerial(const QDate &date);
double ExcelTimeSerial(const QTime &time);
double ExcelDateTimeSerial(const QDateTime &dateTime);

// How wide a text shows in a cell, in characters of the standard font: Korean, Chinese and
// Japanese characters and full-width forms count twice.
int ExcelTextWidth(const QString &text);
