#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QSvgWidget;
class VerdictDisplay;

// The kiosk's verdict panel: the waiting, accepted and refused pictures in one place, the message
// and the student's fields. It draws what the verdict display holds and decides nothing.
class VerdictPanel : public QFrame
{
    Q_OBJECT

public:
    explicit VerdictPanel(QWidget *parent = nullptr);

    void draw(const VerdictDisplay &display);

    QSvgWidget *ImageReady = nullptr, *ImageOk = nullptr, *ImageNo = nullptr;
    QLabel *dspMsg = nullptr;
    QLineEdit *edtStdNo = nullptr, *edtGrade = nullptr, *edtClassRoom = nullptr, *edtClassNo = nullptr,
              *edtCustName = nullptr;
};
