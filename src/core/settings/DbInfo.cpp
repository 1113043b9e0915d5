/*
 * Loads and stores the [DBMS] connection settings through IniFile, enciphering the password with
 * the key text SiteSettings reads from the same file. Reading keeps the member defaults when the
 * file is missing. Saving puts all five keys into one in-memory copy and writes them with a single
 * save.
 */
#include "DbInfo.h"

#include "IniFile.h"
#include "SiteSettings.h"
#include "TextCipher.h"

#include <QFileInfo>

namespace {

const QString section = QStringLiteral("DBMS");

} // namespace

void TDbInfo::GetDatabaseInfo(const QString &confFileName)
{
    if (!QFileInfo::exists(confFileName))
        return;

    const IniFile ini(confFileName);
    m_ip = ini.readString(section, QStringLiteral("IP"));
    m_userId = ini.readString(section, QStringLiteral("ID"));
    // PORT falls back to 3050 when the key is absent, the same as the member default.
    m_port = ini.readString(section, QStringLiteral("PORT"), QStringLiteral("3050"));

    const QString stored = ini.readString(section, QStringLiteral("PW"));
    // An absent or empty PW leaves m_userPassword as it was and never calls the cipher.
    if (stored.isEmpty())
        return;
    try {
        m_userPassword = DecryptText(stored, SiteSettings::read(confFileName).keyText);
    } catch (const std::exception &) {
        // Connecting then fails as with any wrong password.
        m_userPassword.clear();
    }
}

bool TDbInfo::SaveDatabaseInfo(const QString &confFileName, const QString &comName,
                               const QString &ip, const QString &id,
                               const QString &clearPassword, const QString &port,
                               QString *errorString)
{
    QString stored;
    try {
        // The password is enciphered before the file is even loaded, so a cipher failure returns
        // with the file untouched.
        stored = EncryptText(clearPassword, SiteSettings::read(confFileName).keyText);
    } catch (const std::exception &error) {
        if (errorString)
            *errorString = QString::fromUtf8(error.what());
        return false;
    }

    IniFile ini(confFileName);
    ini.writeString(section, QStringLiteral("COMNAME"), comName);
    ini.writeString(section, QStringLiteral("IP"), ip);
    ini.writeString(section, QStringLiteral("ID"), id);
    ini.writeString(section, QStringLiteral("PW"), stored);
    ini.writeString(section, QStringLiteral("PORT"), port);
    if (!ini.save(IniFile::Access::OwnerOnly)) {
        if (errorString)
            *errorString = ini.errorString();
        return false;
    }
    return true;
}
