#pragma once

#include "TDmUserInterface.h"

#include <QString>

class QWidget;

// The data module's questions and messages as Qt message boxes and dialogs.
class WidgetUserInterface : public TDmUserInterface
{
public:
    explicit WidgetUserInterface(const QString &applicationTitle);

    bool askYesNo(const QString &text) override;
    void showMessage(Icon icon, const QString &caption, const QString &text) override;
    void showServerSettings(const QString &confFileName) override;
    void requestQuit() override;

    bool quitRequested() const { return m_quitRequested; }

private:
    QString m_title;
    bool m_quitRequested = false;
};

// Windows texts end lines with CR LF or a lone CR; Qt's boxes want LF.
QString displayText(const QString &text);
