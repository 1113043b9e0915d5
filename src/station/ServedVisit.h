#pragma once

#include <QString>
#include <QTime>

// One row of the running meal's visit list; the name is stored masked.
struct ServedVisit
{
    int Num = 0;
    QString STDNO;
    QString CARDNO;
    QString CUSTNAME;
    QTime INTIME;
    QString GRADE;
    QString CLASSROOM;
    int CLASSNO = 0;
};
