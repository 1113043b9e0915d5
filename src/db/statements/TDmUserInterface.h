#pragma once

#include <QString>

// What the data module needs from the user: the windows implement it, tests script it.
class TDmUserInterface
{
public:
    enum class Icon { Information, Warning, Error };

    virtual ~TDmUserInterface() = default;

    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;

    // A modal message box with an explicit caption.
    virtual void showMessage(Icon icon, const QString &caption, const QString &text) = 0;

    // The server settings dialog, modal; it saves into the settings file or cancels.
    virtual void showServerSettings(const QString &confFileName) = 0;

    // Asks the program to end once its message loop runs.
    virtual void requestQuit() = 0;
};
