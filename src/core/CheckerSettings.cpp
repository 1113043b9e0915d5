/*
 * Reads and writes the checker station's reader and display settings through IniFile. Two private
 * helpers read each group of keys, taking as parameters only the defaults in which the station and
 * the settings dialog differ. The public readForStation and readForDialog functions pick those
 * defaults and apply the station's extra rules. writeCheckerSettings sets every key on one IniFile
 * and saves once at the end.
 */
#include "CheckerSettings.h"

#include "IniFile.h"

namespace {

const QString readerSection = QStringLiteral("READER");
const QString soundSection = QStringLiteral("SOUND");
const QString colorSection = QStringLiteral("COLOR");
const QString marginSection = QStringLiteral("MARGINES"); // spelled so in every existing file

// Fallbacks shared by both readers; the station clamps SEC to 1000..10000 afterwards, the dialog
// does not.
constexpr int defaultShowMilliseconds = 1500;
constexpr int defaultRgb = 0x676767;

// Only LENGTH's fallback differs between callers (8 for the station, 5 for the dialog); LEFT falls
// back to 1 for both.
ReaderSettings readReader(const IniFile &ini, int defaultLength)
{
    ReaderSettings settings;
    settings.model = ini.readString(readerSection, QStringLiteral("MODEL"), ReaderModelNone);
    settings.comPort = ini.readString(readerSection, QStringLiteral("COMPORT"), ReaderPortNone);
    settings.left = ini.readInteger(readerSection, QStringLiteral("LEFT"), 1);
    settings.length = ini.readInteger(readerSection, QStringLiteral("LENGTH"), defaultLength);
    settings.dataCheck = ini.readBool(readerSection, QStringLiteral("DATACHECK"), false);
    return settings;
}

DisplaySettings readDisplay(const IniFile &ini, bool defaultPlay, int defaultTop)
{
    DisplaySettings settings;
    settings.soundPlay = ini.readBool(soundSection, QStringLiteral("PLAY"), defaultPlay);
    settings.showMilliseconds =
        ini.readInteger(soundSection, QStringLiteral("SEC"), defaultShowMilliseconds);
    // RGB is read as a signed integer and cast to unsigned here; writeCheckerSettings casts it
    // back, so a stored value survives a read and a write unchanged.
    settings.rgb = static_cast<quint32>(
        ini.readInteger(colorSection, QStringLiteral("RGB"), defaultRgb));
    settings.topMargin = ini.readInteger(marginSection, QStringLiteral("TOP"), defaultTop);
    return settings;
}

} // namespace

bool isSerialModel(const QString &model)
{
    return model == u"MS7120" || model == u"CR-100" || model == u"JST1320";
}

// Any name other than these two opens the port, including an unknown or differently cased one such
// as "ms7120".
bool readerOpensPort(const QString &model)
{
    return model != ReaderModelNone && model != ReaderModelKeyboard;
}

bool isKeyboardModel(const QString &model)
{
    return model == ReaderModelKeyboard;
}

ReaderSettings ReaderSettings::readForStation(const QString &confFileName)
{
    const IniFile ini(confFileName);
    // Without a file the station gets the struct defaults except LEFT, which becomes 0 instead of
    // 1.
    if (!ini.exists()) {
        ReaderSettings settings;
        settings.left = 0;
        return settings;
    }
    return readReader(ini, 8);
}

ReaderSettings ReaderSettings::readForDialog(const QString &confFileName)
{
    return readReader(IniFile(confFileName), 5);
}

int verdictDisplayMilliseconds(int sec)
{
    // Bounds are inclusive: 1000 and 10000 are kept, while 999 or 0 give 1500.
    return sec >= 1000 && sec <= 10000 ? sec : defaultShowMilliseconds;
}

DisplaySettings DisplaySettings::readForStation(const QString &confFileName)
{
    DisplaySettings settings = readDisplay(IniFile(confFileName), false, 0);
    settings.showMilliseconds = verdictDisplayMilliseconds(settings.showMilliseconds);
    return settings;
}

DisplaySettings DisplaySettings::readForDialog(const QString &confFileName)
{
    return readDisplay(IniFile(confFileName), true, 150);
}

bool writeCheckerSettings(const QString &confFileName, const ReaderSettings &reader,
                          const DisplaySettings &display, QString *error)
{
    IniFile ini(confFileName);
    // Key names are fixed and valid, so the writes cannot be refused; only save() can fail.
    ini.writeString(readerSection, QStringLiteral("MODEL"), reader.model);
    ini.writeString(readerSection, QStringLiteral("COMPORT"), reader.comPort);
    ini.writeInteger(readerSection, QStringLiteral("LEFT"), reader.left);
    ini.writeInteger(readerSection, QStringLiteral("LENGTH"), reader.length);
    ini.writeBool(readerSection, QStringLiteral("DATACHECK"), reader.dataCheck);
    ini.writeBool(soundSection, QStringLiteral("PLAY"), display.soundPlay);
    ini.writeInteger(soundSection, QStringLiteral("SEC"), display.showMilliseconds);
    ini.writeInteger(colorSection, QStringLiteral("RGB"), static_cast<int>(display.rgb));
    ini.writeInteger(marginSection, QStringLiteral("TOP"), display.topMargin);
    if (!ini.save()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}
