#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An INI file with the semantics of the Windows profile functions:
// - section and key names compare case-insensitively; values are trimmed, and a value
//   enclosed in a matching pair of single or double quotes loses the quotes when read;
// - the first occurrence of a duplicated section or key wins;
// - lines that are neither "[section]" nor "key=value" (comments, blanks, garbage) are
//   ignored when reading and written back untouched;
// - a missing file reads as empty; the first write creates it.
// The file may be UTF-8 (with or without BOM), UTF-16 with BOM, or the legacy Korean
// code page CP949. Writes change the copy in memory; save() replaces the file atomically
// in UTF-8, keeping every line it did not change and each line's own line ending.
class IniFile
{
public:
    // Who may read and write the file that save() writes.
    enum class Access {
        Normal, // as the process's umask allows (an existing file keeps its mode)
        // Read and write for the owner only (0600), also when the file was more open before.
        // Written by root into a folder that belongs to another user, the file belongs to
        // that user, so the programs that user runs can still read it; in a folder of root's
        // it keeps the owner of the file it replaces.
        OwnerOnly,
    };

    // Largest file read: settings and layout files are a few kilobytes.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // Loads the file. A file that exists but cannot be read (or is over MaxFileSize) reads
    // as empty, sets readFailed() and errorString(), and is never overwritten by save().
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    // The file was there when loaded, or has been saved since.
    bool exists() const { return m_exists; }
    // The file exists but was not read (too large, not a file, no permission): every read
    // gives its default and save() refuses.
    bool readFailed() const { return m_loadFailed; }
    QString errorString() const { return m_errorString; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // Decimal or hexadecimal ("$1F", "0x1F") integer; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // readInteger() != 0, as Delphi's TIniFile reads booleans.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // A "[section]" line is present, even with no key under it.
    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;
    // Names as first spelled in the file, in file order, each once.
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Return false (and leave the file alone) when a name is empty or would break the
    // file's structure: a section name holding ']' or a line break, a key holding '=',
    // a line break or starting with '[' or ';'. Line breaks inside a value become blanks.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    // Removes every occurrence of the section with all its lines.
    void eraseSection(const QString &section);

    // Writes UTF-8 (keeping a UTF-8 BOM the file had) through a temporary file that
    // replaces the original only when complete. False with errorString() on failure.
    bool save(Access access = Access::Normal);

    // Load, write one key, save: what WritePrivateProfileString does.
    static bool writeValue(const QString &path, const QString &section, const QString &key,
                           const QString &value, QString *errorString = nullptr,
                           Access access = Access::Normal);

private:
    struct Line
    {
        QString text;
        QString eol; // "\r\n", "\n", "\r", or empty for a last line without one
    };
    struct Section
    {
        QString name; // spelling of the first occurrence
        int headerLine = -1;
        int lastKeyLine = -1; // the header itself while the section holds no key
        QList<int> keyLines; // first occurrence of each key, file order
        QHash<QString, int> keyIndex; // case-folded key -> line
    };

    void load();
    void buildIndex();
    void insertLine(int index, const QString &text);
    void addKey(int sectionIndex, int line, const QString &foldedKey);
    const Section *findSection(const QString &section) const;
    int findKeyLine(const QString &section, const QString &key) const;

    QString m_path;
    QList<Line> m_lines;
    QString m_defaultEol = QStringLiteral("\r\n");
    bool m_bom = false;
    bool m_exists = false;
    bool m_loadFailed = false;
    QString m_loadError; // why the file was not read
    QString m_errorString;
    QList<Section> m_sections; // first occurrences, file order
    QHash<QString, int> m_sectionIndex; // case-folded name -> m_sections index
};
