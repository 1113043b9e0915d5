/*
 * Builds the non-modal find box: a labelled line edit beside a column holding the find-next and
 * close buttons. Find next stays disabled while the text is empty, and it emits findNextRequested
 * with the text only when there is some. present brings the already built dialog back to the front
 * with its text selected.
 */
#include "ReportFindDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ReportFindDialog::ReportFindDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportFindDialog"));
    setWindowTitle(QStringLiteral("찾기"));
    // Non-modal, so the grid stays usable while the box is open between searches.
    setModal(false);

    auto *label = new QLabel(QStringLiteral("찾을 내용:"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    label->setBuddy(edtFind);
    btnFindNext = new QPushButton(QStringLiteral("다음 찾기"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    // As the default button it is the one Enter presses while focus is in the line edit.
    btnFindNext->setDefault(true);
    btnFindNext->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("닫기"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnClose);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addWidget(edtFind, 1, Qt::AlignTop);
    layout->addLayout(buttons);

    connect(edtFind, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnFindNext->setEnabled(!text.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] {
        if (!edtFind->text().isEmpty())
            emit findNextRequested(edtFind->text());
    });
    // close only hides the dialog here, so the grid's pointer to it stays usable for the next
    // present.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

QString ReportFindDialog::text() const
{
    return edtFind->text();
}

void ReportFindDialog::present()
{
    show();
    raise();
    activateWindow();
    edtFind->setFocus();
    edtFind->selectAll();
}
