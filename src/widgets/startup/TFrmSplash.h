#pragma once

#include <QWidget>

// The borderless 342 x 242 picture shown while a program starts.
class TFrmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSplash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
