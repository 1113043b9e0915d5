#pragma once

#include <QString>

// Stand-in for the two registry values the utility reads and writes under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Policies\System: EnableLUA (user
// account control on or off, 0/1) and ConsentPromptBehaviorAdmin (the administrator consent
// prompt, 0 = elevate without asking). They live in a small INI file ([SITE] REGISTRYFILE, section
// [System]) with the same reads, writes and read-backs and no effect on the operating system.
// A file that cannot be opened behaves like a key that cannot be opened.
class UacRegistry
{
public:
    explicit UacRegistry(QString fileName);

    // EnableLUA as a boolean; true when the key (file) cannot be opened or the value is missing.
    bool IsUacEnabled() const;
    // Writes EnableLUA unless it already equals value, reads it back; whether the read-back
    // equals value. A file that cannot be written counts as a failed read-back.
    bool SetUacEnabled(bool value);
    // ConsentPromptBehaviorAdmin; 1 when the key cannot be opened or the value is missing.
    int GetConsentPromptBehavior() const;
    // Writes the value and reads it back; whether the read-back is 0 (false when the file cannot
    // be written).
    bool SetConsentPromptBehavior(int value);

    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
};
