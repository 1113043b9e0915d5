// brivoctl's setup commands: configure (server, mode, card reader), create-db and register-alias.
#include "Commands.h"

#include "AliasRegistration.h"
#include "CardUid.h"
#include "CheckerSettings.h"
#include "ConnectionParams.h"
#include "CreationScript.h"
#include "DbInfo.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FirebirdAliases.h"
#include "IniFile.h"
#include "RunMode.h"
#include "SiteSettings.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

#include <exception>

int Commands::configureShared(const ServerSettings &server)
{
    QString password;
    // The password is read before the folder is made or anything written, so a missing or too-long
    // password leaves the settings untouched.
    if (!readPassword(&password) || !makeFolder())
        return Failed;

    // Without a given COMNAME the one already stored is read back and written again.
    const QString comName = server.comNameGiven
        ? server.comName
        : IniFile(m_confFileName).readString(QStringLiteral("DBMS"), QStringLiteral("COMNAME"));
    QString error;
    // Server settings and the password go to the settings file first; the run mode follows.
    if (!TDbInfo::SaveDatabaseInfo(m_confFileName, comName, server.host, server.user, password, server.port, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_confFileName, error));
    // false selects shared mode, the opposite of configureStandalone's true.
    if (!WriteRunMode(m_confFileName, false, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_confFileName, error));
    m_out << "shared\t" << field(m_confFileName) << '\n';
    return Done;
}

int Commands::configureStandalone()
{
    if (!makeFolder())
        return Failed;
    QString error;
    // true selects stand-alone mode, which loadServer then refuses for database commands.
    if (!WriteRunMode(m_confFileName, true, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_confFileName, error));
    m_out << "standalone\t" << field(m_confFileName) << '\n';
    return Done;
}

bool Commands::checkReader(const ReaderChoice &reader)
{
    const QString &model = reader.model;
    // The model must be ReaderModelNone, ReaderModelKeyboard, a PC/SC model or a serial model;
    // anything else stops here.
    if (model != ReaderModelNone && model != ReaderModelKeyboard && !isPcscModel(model) && !isSerialModel(model)) {
        fail(QStringLiteral("알 수 없는 카드 리더 모델입니다: \"%1\". NONE, KBTYPE, PCSC, MS7120, CR-100, JST1320 중 "
                            "하나를 지정하십시오.").arg(field(model)));
        return false;
    }
    // One line, as the settings file keeps it: no control characters, no blanks around it.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // The PC/SC name prefix and UID format options are refused for any other model.
    if ((reader.pcscReaderGiven || reader.uidFormatGiven) && !isPcscModel(model)) {
        fail(QStringLiteral("--pcscreader와 --uidformat은 PC/SC 리더(--reader PCSC)에만 씁니다."));
        return false;
    }
    const QString &prefix = reader.pcscReader;
    // A prefix with leading or trailing blanks or a control character is refused; an empty prefix
    // given on its own is accepted.
    if (reader.pcscReaderGiven && (prefix != prefix.trimmed() || prefix.contains(control))) {
        fail(QStringLiteral("PC/SC 리더 이름이 올바르지 않습니다: \"%1\". \"ACS ACR122U\" 같은 이름의 앞부분을 "
                            "지정하십시오.").arg(field(prefix)));
        return false;
    }
    UidFormat format;
    if (reader.uidFormatGiven && !parseUidFormat(reader.uidFormat, &format)) {
        fail(QStringLiteral("알 수 없는 카드번호 형식입니다: \"%1\". HEX, DEC, DECBE 중 하나를 지정하십시오.")
                 .arg(field(reader.uidFormat)));
        return false;
    }
    const QString &port = reader.comPort;
    if (reader.comPortGiven) {
        // A given port must be non-empty, with no surrounding blanks or control characters,
        // whatever the model.
        if (port.isEmpty() || port != port.trimmed() || port.contains(control)) {
            fail(QStringLiteral("카드 리더 포트가 올바르지 않습니다: \"%1\". /dev/ttyUSB0 같은 장치를 지정하십시오.")
                     .arg(field(port)));
            return false;
        }
    }
    // A serial model needs a port other than ReaderPortNone; other models accept only
    // ReaderPortNone or no port.
    if (isSerialModel(model) && (!reader.comPortGiven || port == ReaderPortNone)) {
        fail(QStringLiteral("시리얼 카드 리더 %1에는 포트가 필요합니다: --comport /dev/ttyUSB0 처럼 지정하십시오.").arg(model));
        return false;
    }
    if (!isSerialModel(model) && reader.comPortGiven && port != ReaderPortNone) {
        fail(QStringLiteral("카드 리더 %1은(는) 포트를 쓰지 않습니다: --comport 없이 지정하십시오.").arg(model));
        return false;
    }
    return true;
}

int Commands::configureReader(const ReaderChoice &reader)
{
    if (!checkReader(reader) || !makeFolder())
        return Failed;
    // Non-serial models always store ReaderPortNone, whatever port value the choice holds.
    const QString port = isSerialModel(reader.model) ? reader.comPort : ReaderPortNone;
    IniFile ini(m_confFileName);
    const QString section = QStringLiteral("READER");
    ini.writeString(section, QStringLiteral("MODEL"), reader.model);
    ini.writeString(section, QStringLiteral("COMPORT"), port);
    UidFormat format = UidFormat::Hex;
    // Only a PC/SC model writes PCSCREADER and UIDFORMAT; a missing prefix writes an empty one and
    // a missing format writes HEX. The parse result is not checked because checkReader accepted
    // the format already.
    if (isPcscModel(reader.model)) {
        if (reader.uidFormatGiven)
            parseUidFormat(reader.uidFormat, &format);
        ini.writeString(section, QStringLiteral("PCSCREADER"), reader.pcscReader);
        ini.writeString(section, QStringLiteral("UIDFORMAT"), uidFormatCode(format));
    }
    // The file is saved with owner-only access.
    if (!ini.save(IniFile::Access::OwnerOnly))
        return fail(ini.errorString());
    m_out << "reader\t" << reader.model << '\t' << field(port) << '\t' << field(m_confFileName) << '\n';
    if (isPcscModel(reader.model))
        m_out << "pcsc\t" << field(reader.pcscReader) << '\t' << uidFormatCode(format) << '\n';
    return Done;
}

int Commands::createDatabase(bool passwordFromStdin)
{
    TDbInfo info;
    if (!loadServer(info))
        return Failed;
    // An alias the server does not know would make Firebird create a file of that name in its
    // working folder.
    const FirebirdAliases aliases(SiteSettings::read(m_confFileName).firebirdConfigDir);
    if (!aliases.contains(m_alias))
        return fail(aliases.notRegisteredText(m_alias));

    QString password;
    if (passwordFromStdin) {
        if (!readPassword(&password))
            return Failed;
    } else {
        // Otherwise the password is the site settings' creation password.
        password = SiteSettings::read(m_confFileName).creationPassword;
    }

    const QString target = ConnectionString(info, m_alias);
    try {
        FbConnection creator;
        CreationScript::run(creator, password, target);
        // Closed inside the try so a failing close is reported like a failing creation.
        creator.close();
    } catch (const FbError &error) {
        return fail(QStringLiteral("cannot create the database \"%1\": %2")
                        .arg(target, error.message()));
    } catch (const std::exception &error) {
        return fail(QStringLiteral("cannot create the database \"%1\": %2")
                        .arg(target, QString::fromUtf8(error.what())));
    }
    m_out << "created\t" << field(target) << '\n';
    return Done;
}

int Commands::registerAlias(const QString &alias, const QString &databaseFile)
{
    if (!checkFolder())
        return Failed;
    SiteSettings site;
    if (!readSite(site))
        return Failed;
    // An empty FBCONFDIR is refused here with a message naming the settings file.
    if (site.firebirdConfigDir.isEmpty())
        return fail(QStringLiteral("Firebird 설정 폴더를 찾을 수 없습니다. %1의 [SITE] FBCONFDIR에 지정하십시오.")
                        .arg(QDir::toNativeSeparators(m_confFileName)));
    QString error;
    QString fileName;
    if (!RegisterAlias(site.firebirdConfigDir, alias, databaseFile, &error, &fileName))
        return fail(error);
    // Prints the alias file's path as RegisterAlias reports it.
    m_out << fileName << '\n' << Qt::flush;
    return Done;
}
