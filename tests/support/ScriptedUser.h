#pragma once

#include "TDmUserInterface.h"

#include <QStringList>

#include <functional>

// A user who answers the data module from a script and records what was asked, one line per call.
class ScriptedUser : public TDmUserInterface
{
public:
    bool answerYes = false;
    std::function<void(const QString &)> onServerSettings; // what the user does in the dialog
    QStringList calls;

    bool askYesNo(const QString &text) override
    {
        calls << QStringLiteral("ask: ") + text;
        return answerYes;
    }
    void showMessage(Icon icon, const QString &caption, const QString &text) override
    {
        const char *kind = icon == Icon::Error ? "error" : icon == Icon::Warning ? "warning" : "information";
        calls << QStringLiteral("%1 [%2] %3").arg(QLatin1String(kind), caption, text);
    }
    void showServerSettings(const QString &confFileName) override
    {
        calls << QStringLiteral("server settings");
        if (onServerSettings)
            onServerSettings(confFileName);
    }
    void requestQuit() override { calls << QStringLiteral("quit"); }
};
