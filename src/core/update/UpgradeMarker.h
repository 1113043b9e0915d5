#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Each program carries its upgrade number in its bytes as "ZELVOBRIVO-UPGRADE-NUMBER=<n>" (put
// there at build time, cmake/UpgradeMarker.cmake), so a release can be checked against the number
// it is published under and an installed program file tells which release it is.
//
// Fed a file's bytes in pieces of any size, the scanner finds the marker also where it straddles
// two pieces.
class UpgradeMarkerScanner
{
public:
    void add(const QByteArray &bytes);

    // The number of the marker; nothing when the bytes hold none, or markers of different numbers.
    std::optional<int> number() const;
    bool conflicting() const { return m_conflicting; }

private:
    void scan(const QByteArray &window, qsizetype completeUpTo);

    QByteArray m_tail; // the end of the bytes so far that may begin a marker
    std::optional<int> m_number;
    bool m_conflicting = false;
};

// The marker of the file at `path` (read in pieces). Nothing when the file cannot be read, has no
// marker or markers of different numbers; *error then says which (Korean).
std::optional<int> ReadUpgradeMarker(const QString &path, QString *error = nullptr);
