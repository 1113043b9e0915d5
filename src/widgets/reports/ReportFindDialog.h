#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The grid's find box: a text and "다음 찾기" (find next), which asks the grid for the next
// cell holding the text; it stays open until "닫기" (close).
class ReportFindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReportFindDialog(QWidget *parent = nullptr);

    QString text() const;
    // Shows the box (again) with its text selected, ready for a new word.
    void present();

    QLineEdit *edtFind = nullptr;
    QPushButton *btnFindNext = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    void findNextRequested(const QString &text);
};
