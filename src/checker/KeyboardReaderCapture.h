#pragma once

#include <QObject>
#include <QString>

// A keyboard-type card reader types the card number and Enter into whatever has the keyboard focus.
// While a message box has it, those keys would answer the box and the card would be lost. This
// filter, installed on the application, takes letters and digits typed into a message box as a
// card number and Enter as its end, and hands the card on; the box never sees them. An Enter with
// nothing typed before it still answers the box, as a person pressing it expects.
class KeyboardReaderCapture : public QObject
{
    Q_OBJECT

public:
    // Longest card number kept; the rest of a runaway key stream is dropped.
    static constexpr int MaxLength = 64;

    explicit KeyboardReaderCapture(QObject *parent = nullptr);

signals:
    void cardTyped(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_typed;
};
