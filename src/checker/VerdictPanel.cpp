/*
 * Builds a fixed-width white frame that stacks three 256×256 pictures in one spot, the message
 * label and the student's read-only fields, with the class fields on one row. draw() copies a
 * VerdictDisplay's student fields and message into these widgets and shows the picture that
 * matches its state. It turns the panel red with white text only for an unrecorded visit. The
 * constructor creates every widget that draw() dereferences, so it must run first.
 */
#include "VerdictPanel.h"

#include "KioskControls.h"
#include "VerdictDisplay.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSvgWidget>

using namespace KioskControls;

VerdictPanel::VerdictPanel(QWidget *parent)
    : QFrame(parent)
{
    makePanel(this, "pnView");
    setFixedWidth(553);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The three pictures share one place; only one shows at a time.
    auto *pictures = new QWidget(this);
    // The holder is fixed at exactly one picture's size, so the three pictures share the same
    // 256×256 area.
    pictures->setFixedSize(256, 256);
    ImageReady = picture(pictures, "ImageReady", QStringLiteral(":/images/ready.svg"), 256, 256);
    ImageOk = picture(pictures, "ImageOk", QStringLiteral(":/images/ok.svg"), 256, 256);
    ImageNo = picture(pictures, "ImageNo", QStringLiteral(":/images/no.svg"), 256, 256);

    // The message starts as the ready text, so the panel reads as waiting before the first draw.
    dspMsg = label(this, "dspMsg", VerdictDisplay::ReadyMessage, pixelFont(QStringLiteral("굴림체"), 24, true),
                   QStringLiteral("black"));
    dspMsg->setAlignment(Qt::AlignCenter);

    edtGrade = readOnlyBox(this, "edtGrade");
    edtClassRoom = readOnlyBox(this, "edtClassRoom");
    edtClassNo = readOnlyBox(this, "edtClassNo");
    edtStdNo = readOnlyBox(this, "edtStdNo");
    edtCustName = readOnlyBox(this, "edtCustName");
    const QFont small = pixelFont(QStringLiteral("굴림체"), 20, true);
    // The row reads across as grade 학년, class 반, number 번.
    auto *classRow = new QHBoxLayout;
    classRow->addWidget(edtGrade);
    classRow->addWidget(label(this, "Label1", QStringLiteral("학년"), small, QStringLiteral("black")));
    classRow->addWidget(edtClassRoom);
    classRow->addWidget(label(this, "Label2", QStringLiteral("반"), small, QStringLiteral("black")));
    classRow->addWidget(edtClassNo);
    classRow->addWidget(label(this, "Label3", QStringLiteral("번"), small, QStringLiteral("black")));

    auto *column = new QVBoxLayout(this);
    // With the fixed width of 553, the 40-pixel side margins leave 473 pixels for the content.
    column->setContentsMargins(40, 24, 40, 24);
    column->addWidget(pictures, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(dspMsg);
    // The stretch keeps the picture and message at the top and pushes the student fields to the
    // bottom edge.
    column->addStretch();
    column->addLayout(classRow);
    column->addWidget(edtStdNo);
    column->addWidget(edtCustName);
}

// Every field is overwritten on each call, empty values included, so one student's data never
// carries over to the next verdict.
void VerdictPanel::draw(const VerdictDisplay &display)
{
    const VerdictDisplay::Student &student = display.student();
    edtStdNo->setText(student.stdNo);
    edtGrade->setText(student.grade);
    edtClassRoom->setText(student.classRoom);
    edtClassNo->setText(student.classNo);
    edtCustName->setText(student.custName);
    ImageReady->setVisible(display.picture() == VerdictDisplay::Picture::Ready);
    ImageOk->setVisible(display.picture() == VerdictDisplay::Picture::Accepted);
    const bool unrecorded = display.picture() == VerdictDisplay::Picture::Unrecorded;
    // Refused and unrecorded share the refusal picture; only the panel colour tells them apart.
    ImageNo->setVisible(display.picture() == VerdictDisplay::Picture::Refused || unrecorded);
    dspMsg->setText(display.message());
    // Not served because nothing could be written: the whole panel turns red.
    QPalette panel = palette();
    // The window colour is set back to white on every draw that is not unrecorded, so the red
    // clears with the next verdict.
    panel.setColor(QPalette::Window, unrecorded ? QColor(0xC6, 0x28, 0x28) : QColor(Qt::white));
    setPalette(panel);
    // The style sheet is replaced each time, so the text colour always follows the panel colour.
    dspMsg->setStyleSheet(unrecorded ? QStringLiteral("color: white;") : QStringLiteral("color: black;"));
}
