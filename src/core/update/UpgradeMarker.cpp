/*
 * Finds the upgrade-number marker in a program file's bytes. add() joins the bytes kept from the
 * last piece to the new one and scans the markers whose digits lie wholly inside. It keeps the
 * rest as the tail for the next call. number() scans that tail on a copy, so the scanner can go on
 * being fed. ReadUpgradeMarker feeds a file in 1 MiB pieces and turns a missing, conflicting or
 * unreadable result into a message.
 */
#include "UpgradeMarker.h"

#include <QDir>
#include <QFile>

namespace {

// Put together at run time, so that this program's own bytes never hold a marker.
const QByteArray &prefix()
{
    static const QByteArray text = QByteArray("ZELVOBRIVO-UPGRADE") + QByteArray("-NUMBER=");
    return text;
}

constexpr int MaxDigits = 10;

} // namespace

void UpgradeMarkerScanner::add(const QByteArray &bytes)
{
    const QByteArray window = m_tail + bytes;
    // A marker that begins in the last prefix + digits bytes may go on in the next piece.
    const qsizetype keep = prefix().size() + MaxDigits;
    // A marker starting before `complete` has at least one byte after its longest possible number,
    // so it is already known whether more digits follow. A marker starting later stays in the tail
    // and is scanned in the next window, never twice.
    const qsizetype complete = window.size() > keep ? window.size() - keep : 0;
    scan(window, complete);
    m_tail = window.mid(complete);
}

void UpgradeMarkerScanner::scan(const QByteArray &window, qsizetype completeUpTo)
{
    for (qsizetype at = window.indexOf(prefix()); at >= 0 && at < completeUpTo; at = window.indexOf(prefix(), at + 1)) {
        qsizetype end = at + prefix().size();
        while (end < window.size() && end - at - prefix().size() < MaxDigits && window.at(end) >= '0'
               && window.at(end) <= '9')
            ++end;
        // Eleven or more digits, such as "=12345678901", count as no number at all rather than as
        // a cut-off one.
        if (end < window.size() && window.at(end) >= '0' && window.at(end) <= '9')
            continue; // more digits than any number has
        const QByteArray digits = window.mid(at + prefix().size(), end - at - prefix().size());
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        // Ten digits can still exceed the int range, so the value is bounded to 1 through
        // 2147483647.
        if (!ok || value < 1 || value > 2147483647)
            continue;
        // The same number seen twice is accepted; two different numbers make number() empty.
        if (m_number && *m_number != int(value))
            m_conflicting = true;
        m_number = int(value);
    }
}

std::optional<int> UpgradeMarkerScanner::number() const
{
    // The end of the bytes is complete as well.
    UpgradeMarkerScanner last = *this;
    last.scan(last.m_tail, last.m_tail.size());
    if (last.m_conflicting)
        return std::nullopt;
    return last.m_number;
}

std::optional<int> ReadUpgradeMarker(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return std::nullopt;
    }
    UpgradeMarkerScanner scanner;
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty())
            break;
        scanner.add(piece);
    }
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return std::nullopt;
    }
    const std::optional<int> number = scanner.number();
    if (!number && error) {
        *error = scanner.conflicting()
                     ? QStringLiteral("'%1' 파일에 서로 다른 업그레이드 번호 표시가 있습니다.").arg(shown)
                     : QStringLiteral("'%1' 파일에 업그레이드 번호 표시(ZELVOBRIVO-UPGRADE-NUMBER)가 없습니다. 이 "
                                      "시스템의 프로그램이 아닙니다.")
                           .arg(shown);
    }
    return number;
}
