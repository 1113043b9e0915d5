#include "UacRegistry.h"

#include "IniFile.h"

#include <optional>

namespace {

const QString Section = QStringLiteral("System");
const QString EnableLua = QStringLiteral("EnableLUA");
const QString ConsentPrompt = QStringLiteral("ConsentPromptBehaviorAdmin");

// The value as a fresh read of the file gives it; nothing when the file or the value is not there
// or the value is no number.
std::optional<int> readValue(const QString &fileName, const QString &key)
{
    const IniFile ini(fileName);
    if (ini.readFailed() || !ini.keyExists(Section, key))
        return std::nullopt;
    // Two different defaults tell a number from text that is none.
    const int value = ini.readInteger(Section, key, 0);
    if (value == 0 && ini.readInteger(Section, key, 1) != 0)
        return std::nullopt;
    return value;
}

// Writes one value; false when the file cannot be read or written (the key cannot be opened).
bool writeValue(const QString &fileName, const QString &key, int value)
{
    IniFile ini(fileName);
    if (ini.readFailed())
        return false;
    return ini.writeInteger(Section, key, value) && ini.save();
}

} // namespace

UacRegistry::UacRegistry(QString fileName)
    : m_fileName(std::move(fileName))
{
}

bool UacRegistry::IsUacEnabled() const
{
    const std::optional<int> value = readValue(m_fileName, EnableLua);
    return value ? *value != 0 : true;
}

bool UacRegistry::SetUacEnabled(bool value)
{
    if (IsUacEnabled() == value)
        return true;
    if (!writeValue(m_fileName, EnableLua, value ? 1 : 0))
        return false;
    const std::optional<int> readBack = readValue(m_fileName, EnableLua);
    return readBack && (*readBack != 0) == value;
}

int UacRegistry::GetConsentPromptBehavior() const
{
    return readValue(m_fileName, ConsentPrompt).value_or(1);
}

bool UacRegistry::SetConsentPromptBehavior(int value)
{
    if (!writeValue(m_fileName, ConsentPrompt, value))
        return false;
    // Success means the prompt now elevates without asking (0): restoring a saved non-zero value
    // therefore reports false, and the caller ignores that answer.
    const std::optional<int> readBack = readValue(m_fileName, ConsentPrompt);
    return readBack && *readBack == 0;
}
