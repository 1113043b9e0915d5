// brivoctl's update-signing commands: keygen, sign and release.
#include "Commands.h"

#include "UpdateNames.h"
#include "UpdateSignature.h"
#include "UpgradeInfo.h"
#include "UpgradeMarker.h"
#include "WholeFileWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <functional>
#include <optional>

namespace {

// A PEM private key is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxKeyFileSize = 64 * 1024;

// Why a file the user named could not be read, naming it.
QString cannotRead(const QString &shown, const QFile &file)
{
    return QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
}

// The whole of a file the user named, or false with a message naming it.
bool readWholeFile(const QString &fileName, qint64 maxSize, QByteArray *data, QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    const QFileInfo info(fileName);
    if (!info.exists()) {
        *error = QStringLiteral("'%1' 파일이 없습니다.").arg(shown);
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("'%1'은(는) 폴더입니다. 파일 이름을 지정하십시오.").arg(shown);
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = cannotRead(shown, file);
        return false;
    }
    if (maxSize > 0 && file.size() > maxSize) {
        *error = QStringLiteral("'%1' 파일이 너무 큽니다. 서명 키 파일이 아닙니다.").arg(shown);
        return false;
    }
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = cannotRead(shown, file);
        return false;
    }
    return true;
}

// The SHA-256 (and size) of a regular file the user named, read in pieces; each piece also goes to
// the marker scanner and `copy` when given.
bool hashFile(const QString &fileName, QByteArray *sha256, UpgradeMarkerScanner *marker, QString *error,
              qint64 *size = nullptr, const std::function<bool(const QByteArray &)> &copy = {})
{
    const QString shown = QDir::toNativeSeparators(fileName);
    if (!QFileInfo(fileName).isFile()) {
        *error = QFileInfo::exists(fileName) ? QStringLiteral("'%1'은(는) 일반 파일이 아닙니다.").arg(shown)
                                             : QStringLiteral("'%1' 파일이 없습니다.").arg(shown);
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = cannotRead(shown, file);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty())
            break;
        hash.addData(piece);
        total += piece.size();
        if (marker)
            marker->add(piece);
        if (copy && !copy(piece)) {
            *error = QStringLiteral("'%1' 파일을 복사하지 못했습니다.").arg(shown);
            return false;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        *error = cannotRead(shown, file);
        return false;
    }
    *sha256 = hash.result();
    if (size)
        *size = total;
    return true;
}

// The writer of WriteWholeFile for a few bytes in memory.
std::function<bool(QIODevice &, QString *)> writeBytes(const QByteArray &bytes)
{
    return [bytes](QIODevice &device, QString *why) {
        if (device.write(bytes) == bytes.size())
            return true;
        *why = device.errorString();
        return false;
    };
}

} // namespace

int Commands::keygen(const QString &privateKeyFile)
{
    // An existing key may be the one every station trusts: losing it would mean re-keying them all.
    const QFileInfo info(privateKeyFile);
    if (!info.isSymLink() && info.isFile())
        return fail(QStringLiteral("'%1' 파일이 이미 있습니다. 기존 서명 키를 덮어쓰지 않습니다. 다른 파일 이름을 "
                                   "지정하십시오.")
                        .arg(QDir::toNativeSeparators(privateKeyFile)));

    UpdateKeyPair key;
    QString error;
    if (!GenerateUpdateKey(&key, &error))
        return fail(error);

    // Created where named or not at all (never over a file, never through a link), owner-only.
    WholeFileOptions options;
    options.newFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    options.replaceExisting = false;
    if (!WriteWholeFile(privateKeyFile, options, writeBytes(key.privateKeyPem), &error))
        return fail(error);
    m_out << "UPDATEPUBKEY\t" << key.publicKeyText() << '\n' << Qt::flush;
    return Done;
}

int Commands::sign(const QString &fileName, const QString &privateKeyFile, const QString &name)
{
    QByteArray pem;
    QByteArray sha256;
    QString error;
    if (!readWholeFile(privateKeyFile, MaxKeyFileSize, &pem, &error) || !hashFile(fileName, &sha256, nullptr, &error))
        return fail(error);
    // The published name: the last segment of the address the file is fetched from.
    const QString published = name.isEmpty() ? QFileInfo(fileName).fileName() : name;
    const QByteArray signature = SignUpdate(published, sha256, pem, &error);
    if (signature.isEmpty())
        return fail(QStringLiteral("'%1': %2").arg(QDir::toNativeSeparators(privateKeyFile), error));

    const QString signatureFile = fileName + QStringLiteral(".sig");
    if (!WriteWholeFile(signatureFile, writeBytes(signature), &error))
        return fail(error);
    m_out << signatureFile << '\n' << Qt::flush;
    return Done;
}

int Commands::release(const QString &programFile, int number, const QString &privateKeyFile, const QString &outFolder)
{
    const QString name = QFileInfo(programFile).fileName();
    if (name != UpdateNames::Admin && name != UpdateNames::Checker && name != UpdateNames::Utility)
        return fail(QStringLiteral("'%1'은(는) 출시할 수 있는 프로그램이 아닙니다. 프로그램 파일 이름은 %2, %3, %4 중 "
                                   "하나여야 합니다.")
                        .arg(QDir::toNativeSeparators(programFile), UpdateNames::Admin, UpdateNames::Checker,
                             UpdateNames::Utility));
    QByteArray pem;
    QString error;
    if (!readWholeFile(privateKeyFile, MaxKeyFileSize, &pem, &error))
        return fail(error);

    // Everything is checked and signed before anything is written.
    UpgradeInfo info;
    info.number = number;
    info.fileName = name;
    UpgradeMarkerScanner marker;
    if (!hashFile(programFile, &info.sha256, &marker, &error, &info.size))
        return fail(error);
    // A program published under another number than its own would offer itself again and again.
    const std::optional<int> carried = marker.number();
    if (carried != number)
        return fail(carried ? QStringLiteral("'%1'에 들어 있는 업그레이드 번호는 %2입니다. --number %3(으)로 출시하지 "
                                             "않습니다.")
                                  .arg(QDir::toNativeSeparators(programFile))
                                  .arg(*carried)
                                  .arg(number)
                            : QStringLiteral("'%1'에서 업그레이드 번호 표시(ZELVOBRIVO-UPGRADE-NUMBER)를 찾을 수 없습니다. "
                                             "이 시스템의 빌드가 아니므로 출시하지 않습니다.")
                                  .arg(QDir::toNativeSeparators(programFile)));
    const QByteArray programSignature = SignUpdate(name, info.sha256, pem, &error);
    const QString informationName = ProgramInformationFileName(name);
    const QByteArray informationText = info.toText();
    const QByteArray informationSignature =
        programSignature.isEmpty()
            ? QByteArray()
            : SignUpdate(informationName, QCryptographicHash::hash(informationText, QCryptographicHash::Sha256), pem, &error);
    if (informationSignature.isEmpty())
        return fail(QStringLiteral("'%1': %2").arg(QDir::toNativeSeparators(privateKeyFile), error));

    const QDir out(outFolder);
    for (const QString &sub : {QStringLiteral("upfile"), QStringLiteral("update")}) {
        if (!out.mkpath(sub))
            return fail(QStringLiteral("'%1' 폴더를 만들 수 없습니다.").arg(QDir::toNativeSeparators(out.filePath(sub))));
    }
    // The program and its signature first: a station that reads the new information file finds them.
    const QString program = out.filePath(QStringLiteral("upfile/") + name);
    const QString information = out.filePath(QStringLiteral("update/") + informationName);
    const QByteArray expected = info.sha256;
    const bool copied = WriteWholeFile(
        program,
        [&programFile, &expected](QIODevice &device, QString *why) {
            QByteArray sha256;
            QString readError;
            const auto copy = [&device](const QByteArray &piece) { return device.write(piece) == piece.size(); };
            if (!hashFile(programFile, &sha256, nullptr, &readError, nullptr, copy)) {
                *why = readError;
                return false;
            }
            if (sha256 == expected)
                return true;
            *why = QStringLiteral("'%1' 파일이 출시하는 동안 바뀌었습니다.").arg(QDir::toNativeSeparators(programFile));
            return false;
        },
        &error);
    if (!copied || !WriteWholeFile(program + QStringLiteral(".sig"), writeBytes(programSignature), &error)
        || !WriteWholeFile(information, writeBytes(informationText), &error)
        || !WriteWholeFile(information + QStringLiteral(".sig"), writeBytes(informationSignature), &error))
        return fail(error);
    for (const QString &written : {program, program + QStringLiteral(".sig"), information, information + QStringLiteral(".sig")})
        m_out << written << '\n';
    m_out << Qt::flush;
    return Done;
}
