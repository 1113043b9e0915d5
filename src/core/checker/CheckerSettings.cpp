/*
 * Reads and writes the checker's reader and display keys of an INI file through IniFile. The four
 * entry points share two private readers and differ only in their defaults and in how SOUND SEC is
 * brought into range: the station swaps an out-of-range value for the default, and the dialog
 * clamps it. Each reader opens the file through openSettings, which also sets the caller's error
 * text. Every number read is clamped or checked before a caller sees it. writeCheckerSettings puts
 * the keys into one IniFile and succeeds or fails only at its single save.
 */
#include "CheckerSettings.h"

#include "IniFile.h"

#include <algorithm>

namespace {

const QString readerSection = QStringLiteral("READER");
const QString soundSection = QStringLiteral("SOUND");
const QString colorSection = QStringLiteral("COLOR");
const QString marginSection = QStringLiteral("MARGINES"); // spelled so in every existing file

// Used when SOUND SEC is missing, and by the station for a value outside 1000..10000.
constexpr int defaultShowMilliseconds = 1500;
constexpr int defaultRgb = 0x676767;

// Opens the settings file and reports a file that exists but was not read.
IniFile openSettings(const QString &confFileName, QString *error)
{
    IniFile ini(confFileName);
    // Cleared whenever the file was read, so one error string can be reused across calls without
    // keeping a stale message.
    if (error)
        *error = ini.readFailed() ? ini.errorString() : QString();
    return ini;
}

ReaderSettings readReader(const IniFile &ini, int defaultLength)
{
    ReaderSettings settings;
    settings.model = ini.readString(readerSection, QStringLiteral("MODEL"), ReaderModelNone);
    settings.comPort = ini.readString(readerSection, QStringLiteral("COMPORT"), ReaderPortNone);
    // Both limits apply: a stored LEFT of 0 gives 1, and 25 gives 20.
    settings.left = std::clamp(ini.readInteger(readerSection, QStringLiteral("LEFT"), 1),
                               ReaderLeftMin, ReaderLeftMax);
    settings.length = std::clamp(ini.readInteger(readerSection, QStringLiteral("LENGTH"), defaultLength),
                                 ReaderLengthMin, ReaderLengthMax);
    settings.dataCheck = ini.readBool(readerSection, QStringLiteral("DATACHECK"), false);
    settings.pcscReader = ini.readString(readerSection, QStringLiteral("PCSCREADER"));
    // A missing or empty UIDFORMAT keeps the struct's default rather than storing an empty format.
    const QString uidFormat = ini.readString(readerSection, QStringLiteral("UIDFORMAT"));
    if (!uidFormat.isEmpty())
        settings.uidFormat = uidFormat;
    // A hand-edited 500 becomes 1000, and 60000 becomes 30000.
    settings.checkTimeoutMs =
        std::clamp(ini.readInteger(readerSection, QStringLiteral("TIMEOUT"), CheckTimeoutDefault),
                   CheckTimeoutMin, CheckTimeoutMax);
    // A missing OFFLINE key reads as on, matching the struct's default.
    settings.offline = ini.readBool(readerSection, QStringLiteral("OFFLINE"), true);
    settings.offlineRefreshMinutes =
        std::clamp(ini.readInteger(readerSection, QStringLiteral("OFFLINEREFRESH"), OfflineRefreshDefault),
                   OfflineRefreshMin, OfflineRefreshMax);
    // 0 is a legal age here, unlike the refresh minutes, whose lowest value is 1.
    settings.offlineMaxAgeDays =
        std::clamp(ini.readInteger(readerSection, QStringLiteral("OFFLINEMAXAGE"), OfflineMaxAgeDefault),
                   OfflineMaxAgeMin, OfflineMaxAgeMax);
    return settings;
}

DisplaySettings readDisplay(const IniFile &ini, bool defaultPlay, int defaultTop)
{
    DisplaySettings settings;
    settings.soundPlay = ini.readBool(soundSection, QStringLiteral("PLAY"), defaultPlay);
    // Deliberately not range-checked here; each readForX decides what an out-of-range SEC becomes.
    settings.showMilliseconds =
        ini.readInteger(soundSection, QStringLiteral("SEC"), defaultShowMilliseconds);
    // The stored integer is reinterpreted as unsigned, so any bit pattern round-trips through
    // writeCheckerSettings' cast back to int.
    settings.rgb = static_cast<quint32>(
        ini.readInteger(colorSection, QStringLiteral("RGB"), defaultRgb));
    // Only a lower bound: a negative TOP becomes 0, and a large one is kept.
    settings.topMargin =
        std::max(ini.readInteger(marginSection, QStringLiteral("TOP"), defaultTop), TopMarginMin);
    return settings;
}

} // namespace

bool isSerialModel(const QString &model)
{
    // Exact, case-sensitive comparison: "ms7120" is not a serial model.
    return model == u"MS7120" || model == u"CR-100" || model == u"JST1320";
}

bool readerOpensPort(const QString &model)
{
    // Any other text opens the port, including the three serial models and any misspelled or
    // unknown name.
    return model != ReaderModelNone && model != ReaderModelKeyboard && model != ReaderModelPcsc;
}

bool isKeyboardModel(const QString &model)
{
    return model == ReaderModelKeyboard;
}

bool isPcscModel(const QString &model)
{
    return model == ReaderModelPcsc;
}

// Without a file the station once ran with LEFT 0; clamped, that is LEFT 1, the same cut.
ReaderSettings ReaderSettings::readForStation(const QString &confFileName, QString *error)
{
    // 8 is the station's LENGTH when the key is missing.
    return readReader(openSettings(confFileName, error), 8);
}

ReaderSettings ReaderSettings::readForDialog(const QString &confFileName, QString *error)
{
    // The dialog shows LENGTH 5 when the key is missing; LEFT defaults to 1 for both.
    return readReader(openSettings(confFileName, error), 5);
}

int verdictDisplayMilliseconds(int sec)
{
    // For example, 800 gives 1500, 1000 stays 1000, and 12000 gives 1500.
    return sec >= ShowMillisecondsMin && sec <= ShowMillisecondsMax ? sec : defaultShowMilliseconds;
}

DisplaySettings DisplaySettings::readForStation(const QString &confFileName, QString *error)
{
    // Station defaults: PLAY off and TOP 0 when those keys are missing.
    DisplaySettings settings = readDisplay(openSettings(confFileName, error), false, 0);
    settings.showMilliseconds = verdictDisplayMilliseconds(settings.showMilliseconds);
    return settings;
}

DisplaySettings DisplaySettings::readForDialog(const QString &confFileName, QString *error)
{
    DisplaySettings settings = readDisplay(openSettings(confFileName, error), true, 150);
    // The dialog clamps instead, so its box gets the nearest legal value: 800 becomes 1000, and
    // 12000 becomes 10000.
    settings.showMilliseconds =
        std::clamp(settings.showMilliseconds, ShowMillisecondsMin, ShowMillisecondsMax);
    return settings;
}

bool writeCheckerSettings(const QString &confFileName, const ReaderSettings &reader,
                          const DisplaySettings &display, QString *error)
{
    // A fresh IniFile, so only the keys written below change in what it saves.
    IniFile ini(confFileName);
    // Key names are fixed and valid, so the writes cannot be refused; only save() can fail.
    ini.writeString(readerSection, QStringLiteral("MODEL"), reader.model);
    ini.writeString(readerSection, QStringLiteral("COMPORT"), reader.comPort);
    ini.writeInteger(readerSection, QStringLiteral("LEFT"), reader.left);
    ini.writeInteger(readerSection, QStringLiteral("LENGTH"), reader.length);
    ini.writeBool(readerSection, QStringLiteral("DATACHECK"), reader.dataCheck);
    // The other models never read these two; their files stay as they were.
    if (isPcscModel(reader.model)) {
        ini.writeString(readerSection, QStringLiteral("PCSCREADER"), reader.pcscReader);
        ini.writeString(readerSection, QStringLiteral("UIDFORMAT"), reader.uidFormat);
    }
    ini.writeBool(soundSection, QStringLiteral("PLAY"), display.soundPlay);
    // Written as given; either reader brings it back into range on the next read.
    ini.writeInteger(soundSection, QStringLiteral("SEC"), display.showMilliseconds);
    ini.writeInteger(colorSection, QStringLiteral("RGB"), static_cast<int>(display.rgb));
    ini.writeInteger(marginSection, QStringLiteral("TOP"), display.topMargin);
    // A failed save leaves the error text set, and the function returns false without touching the
    // caller's settings.
    if (!ini.save(IniFile::Access::OwnerOnly)) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}
