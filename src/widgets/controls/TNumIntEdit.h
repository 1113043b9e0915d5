#pragma once

#include "NumericEntry.h"

#include <QLineEdit>

#include <functional>

// A single-line box for whole numbers between Min and Max. Typed characters are filtered so the
// text always reads as a number inside the limits; out-of-range values are corrected to the
// nearest limit, with ErrorMessage unless it is "[No Text]". The number shows with thousands
// separators while the box does not have the focus and as plain digits while it is edited.
class TNumIntEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int Digits READ Digits WRITE setDigits)
    Q_PROPERTY(qint64 Value READ Value WRITE setValue)
    Q_PROPERTY(qint64 Min READ Min WRITE setMin)
    Q_PROPERTY(qint64 Max READ Max WRITE setMax)
    Q_PROPERTY(QString ErrorMessage READ ErrorMessage WRITE setErrorMessage)
    Q_PROPERTY(QString FormatStr READ FormatStr WRITE setFormatStr)

public:
    // Receives every message the boxes show (corrections and inverted limits).
    using MessageHandler = std::function<void(const QString &message)>;

    explicit TNumIntEdit(QWidget *parent = nullptr);

    // Decimals shown, 0..18; larger values are stored as 18.
    int Digits() const { return m_limits.digits; }
    void setDigits(int digits);

    // The text read as a number ("", "-" and an unreadable text read 0), clamped silently.
    qint64 Value() const;
    // Clamped to Min..Max with ErrorMessage; the text becomes the value with separators.
    void setValue(qint64 value);

    qint64 Min() const { return m_limits.min; }
    // A Min above Max becomes Max, with a message whatever ErrorMessage holds.
    void setMin(qint64 min);
    qint64 Max() const { return m_limits.max; }
    // A Max below Min becomes Min, with a message whatever ErrorMessage holds.
    void setMax(qint64 max);

    QString ErrorMessage() const { return m_limits.errorMessage; }
    void setErrorMessage(const QString &message);

    // Kept with the box for its users; the box's own display does not use it.
    QString FormatStr() const { return m_formatStr; }
    void setFormatStr(const QString &format);

    QChar decimalSeparator() const { return m_limits.decimalSeparator; }

    // Replaces the message box of every numeric box (e.g. in tests); an empty handler restores
    // the default information box under the application's display name.
    static void setMessageHandler(MessageHandler handler);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    virtual void showMessage(const QString &message);

private:
    NumericEntryState entryState() const;
    void applyState(const NumericEntryState &state);
    void applyLimitsChange(const NumericLimitsChange &change);

    NumericEntryLimits m_limits;
    QString m_formatStr = QStringLiteral("%10n");
    bool m_editing = false; // the box holds the focus, or held it when its window was left
};
