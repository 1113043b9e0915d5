/*
 * Keeps an INI file as a list of lines, each with its own line ending, plus an index of sections
 * and keys built from them. Writes therefore touch only the lines they change, and every other
 * line keeps its text and ending on save. load decodes the bytes (UTF-16 by BOM, else UTF-8, else
 * CP949), splits the lines and calls buildIndex. Reads find line numbers by case-folded name and
 * parse that line on demand; writes edit or insert lines and shift the stored numbers. save joins
 * the lines as UTF-8 and refuses when the load failed.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written back in front of the text only when the file read started with it (m_bom).
const QByteArray utf8Bom("\xEF\xBB\xBF");

enum class LineKind { Other, Section, Key };

// Views into the line's text: valid while that text is unchanged.
struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QStringView name; // section or key, trimmed
    QStringView value; // trimmed, quotes removed
};

// 'x' and "x" lose their quotes; 'x" keeps both because the ends differ.
QStringView unquoted(QStringView value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Blank and ';' lines are Other, and a '[' line is a section only when a ']' follows. Otherwise
// the first '=' splits key from value. Example: '  Port = "3050" ' gives key Port and value 3050.
ParsedLine parseLine(QStringView text)
{
    ParsedLine parsed;
    const QStringView line = text.trimmed();
    if (line.isEmpty() || line.front() == u';')
        return parsed;
    if (line.front() == u'[') {
        const qsizetype close = line.indexOf(u']');
        // close is -1 when no ']' follows, so '[abc' is Other; text after ']' is ignored, so
        // '[DBMS] ; x' names DBMS.
        if (close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = line.mid(1, close - 1).trimmed();
        }
        return parsed;
    }
    const qsizetype equals = line.indexOf(u'=');
    // A line with no '=', or one starting with '=', is Other rather than a key with an empty name.
    if (equals <= 0)
        return parsed;
    const QStringView key = line.left(equals).trimmed();
    if (key.isEmpty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = key;
    parsed.value = unquoted(line.mid(equals + 1).trimmed());
    return parsed;
}

// Every section and key lookup goes through this folding, so names compare case-insensitively.
QString fold(QStringView name)
{
    return name.trimmed().toString().toCaseFolded();
}

const QString crlf = QStringLiteral("\r\n");
const QString lf = QStringLiteral("\n");
const QString cr = QStringLiteral("\r");

// glibc's iconv; bytes it cannot map become U+FFFD so that nothing stops the read.
QString decodeCp949(const QByteArray &bytes)
{
    // Without a CP949 converter, the bytes go through UTF-8 decoding, which replaces broken
    // sequences.
    iconv_t cd = iconv_open("UTF-8", "CP949");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromUtf8(bytes);

    static const char replacement[] = "\xEF\xBF\xBD";
    // A CP949 byte or byte pair never needs more than three UTF-8 bytes.
    QByteArray out(bytes.size() * 3 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());

    while (inLeft > 0) {
        // Any result other than -1 means all input was converted; -1 leaves errno to say why it
        // stopped.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        // When output is full, the buffer doubles and the write position is restored from its
        // offset, since resizing may move the data. The outLeft test keeps room for the three
        // replacement bytes.
        if (errno == E2BIG || outLeft < sizeof replacement) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ (invalid sequence) and EINVAL (sequence cut short at the end) each become one
        // U+FFFD and skip one input byte. Any other error stops with what was converted so far.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        memcpy(outPtr, replacement, sizeof replacement - 1);
        outPtr += sizeof replacement - 1;
        outLeft -= sizeof replacement - 1;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.truncate(outPtr - out.data());
    return QString::fromUtf8(out);
}

// UTF-16 BOMs are checked first, and only text that is not valid UTF-8 and has no UTF-8 BOM goes
// to CP949. *hasUtf8Bom is set for every file, so a UTF-16 file is saved as UTF-8 without a BOM.
QString decode(const QByteArray &bytes, bool *hasUtf8Bom)
{
    *hasUtf8Bom = bytes.startsWith(utf8Bom);
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes);
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes);

    // The decoder drops a leading BOM by itself. A file that declares UTF-8 stays UTF-8
    // even where a byte is broken.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError() || *hasUtf8Bom)
        return text;
    return decodeCp949(bytes);
}

// Accepts an optional sign, then decimal digits, or hex after '$' or '0x'; blanks or anything else
// fail and the caller uses its default. Example: '-$10' gives -16, and '0x' alone fails as a
// decimal.
bool parseInteger(QStringView text, int *result)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    } else if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // isDigit alone would also accept the digits of other scripts.
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hexLetter))
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 16) {
        // Hexadecimal covers the 32-bit pattern, as Delphi's StrToInt does ($FFFFFFFF = -1).
        if (magnitude > 0xFFFFFFFFULL)
            return false;
        // The 32-bit pattern is read as signed before a '-' negates it: '$FFFFFFFF' gives -1, and
        // '-$FFFFFFFF' gives 1.
        const qint64 value = static_cast<qint32>(static_cast<quint32>(magnitude));
        *result = static_cast<int>(static_cast<quint32>(negative ? -value : value));
        return true;
    }
    // Decimal accepts exactly -2147483648..2147483647: '2147483648' fails, while '-2147483648'
    // passes.
    const qlonglong limit = negative ? 2147483648LL : 2147483647LL;
    if (magnitude > qulonglong(limit))
        return false;
    *result = int(negative ? -qlonglong(magnitude) : qlonglong(magnitude));
    return true;
}

// A ']' or a line break in the name would make the written header parse differently on the next
// load.
bool validSectionName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !trimmed.contains(u']') && !trimmed.contains(u'\n')
        && !trimmed.contains(u'\r');
}

// A name holding '=' would split elsewhere when read back, and one starting with '[' or ';' would
// read as a section or a comment.
bool validKeyName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !trimmed.contains(u'=') && !trimmed.contains(u'\n')
        && !trimmed.contains(u'\r') && !trimmed.startsWith(u'[') && !trimmed.startsWith(u';');
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    load();
}

void IniFile::load()
{
    const QFileInfo info(m_path);
    // A missing file is not a load failure: it loads empty, and a save creates it.
    m_exists = info.exists();
    if (!m_exists)
        return;

    // A refused file keeps no lines and sets m_loadFailed, which makes save refuse, so a file that
    // could not be read is never replaced.
    const auto refuse = [this](const QString &why) {
        m_loadFailed = true;
        m_loadError = why;
        m_errorString = why;
    };
    const QString tooLarge =
        QStringLiteral("'%1' 파일이 너무 커서(1 MiB 초과) 읽을 수 없습니다.").arg(m_path);
    if (!info.isFile())
        return refuse(QStringLiteral("'%1'은(는) 파일이 아닙니다.").arg(m_path));
    // The size is checked before anything is read: a stray huge file costs one stat().
    if (info.size() > MaxFileSize)
        return refuse(tooLarge);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("'%1' 파일을 읽을 수 없습니다: %2").arg(m_path, file.errorString()));
    // The file may have grown since the check: never read more than the limit allows.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        return refuse(tooLarge);
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("'%1' 파일을 읽을 수 없습니다: %2").arg(m_path, file.errorString()));

    const QString text = decode(bytes, &m_bom);
    const qsizetype n = text.size();
    m_lines.reserve(text.count(u'\n') + 1);
    qsizetype start = 0;
    bool eolKnown = false;
    // Splits on LF, CR LF and a lone CR, keeping each line's own ending. Example: 'a\r\nb\nc'
    // gives a with CR LF, b with LF and c with none.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        Line line{text.mid(start, i - start), c == u'\n' ? lf : cr};
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            line.eol = crlf;
            ++i;
        }
        // The first ending found is the one inserted lines take; a file without any line break
        // keeps m_defaultEol's initial value.
        if (!eolKnown) {
            m_defaultEol = line.eol;
            eolKnown = true;
        }
        m_lines.append(std::move(line));
        start = i + 1;
    }
    // A last line without a line break gets an empty ending, so save adds none.
    if (start < n)
        m_lines.append(Line{text.mid(start), QString()});

    buildIndex();
}

void IniFile::buildIndex()
{
    m_sections.clear();
    m_sectionIndex.clear();
    int current = -1; // -1: before any section, or inside a later duplicate
    for (int i = 0; i < m_lines.size(); ++i) {
        const ParsedLine parsed = parseLine(m_lines[i].text);
        if (parsed.kind == LineKind::Section) {
            const QString folded = fold(parsed.name);
            // A repeated header is not indexed, and current becomes -1 so its keys are ignored;
            // reads and writes use the first section of that name.
            if (m_sectionIndex.contains(folded)) {
                current = -1;
                continue;
            }
            current = int(m_sections.size());
            m_sectionIndex.insert(folded, current);
            Section section;
            section.name = parsed.name.toString();
            section.headerLine = i;
            section.lastKeyLine = i;
            m_sections.append(std::move(section));
        } else if (parsed.kind == LineKind::Key && current >= 0) {
            addKey(current, i, fold(parsed.name));
        }
    }
}

void IniFile::addKey(int sectionIndex, int line, const QString &foldedKey)
{
    Section &section = m_sections[sectionIndex];
    // lastKeyLine also follows repeated keys, so a new key goes after every key line of the
    // section.
    section.lastKeyLine = qMax(section.lastKeyLine, line);
    // For a key repeated within a section, the first line serves both reads and writes.
    if (!section.keyIndex.contains(foldedKey)) {
        section.keyIndex.insert(foldedKey, line);
        section.keyLines.append(line);
    }
}

const IniFile::Section *IniFile::findSection(const QString &section) const
{
    const int index = m_sectionIndex.value(fold(section), -1);
    return index >= 0 ? &m_sections[index] : nullptr;
}

int IniFile::findKeyLine(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    return found ? found->keyIndex.value(fold(key), -1) : -1;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const int line = findKeyLine(section, key);
    // Only line numbers are indexed; the line is parsed again on each read.
    return line >= 0 ? parseLine(m_lines[line].text).value.toString() : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const int line = findKeyLine(section, key);
    int value = 0;
    // A present key whose value is not an integer gives the default, the same as an absent key.
    if (line < 0 || !parseInteger(parseLine(m_lines[line].text).value, &value))
        return defaultValue;
    return value;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any integer other than 0 is true; words such as 'true' are not integers and give the
    // default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::keyExists(const QString &section, const QString &key) const
{
    return findKeyLine(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *found = findSection(section)) {
        names.reserve(found->keyLines.size());
        for (const int line : found->keyLines)
            names.append(parseLine(m_lines[line].text).name.toString());
    }
    return names;
}

void IniFile::insertLine(int index, const QString &text)
{
    // The line before gains a line ending if it was the file's last line without one.
    if (index > 0 && m_lines[index - 1].eol.isEmpty())
        m_lines[index - 1].eol = m_defaultEol;
    m_lines.insert(index, Line{text, m_defaultEol});

    // Shift the index instead of parsing the whole file again.
    for (Section &section : m_sections) {
        const auto shift = [index](int &line) {
            if (line >= index)
                ++line;
        };
        shift(section.headerLine);
        shift(section.lastKeyLine);
        for (int &line : section.keyLines)
            shift(line);
        for (int &line : section.keyIndex)
            shift(line);
    }
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!validSectionName(section) || !validKeyName(key))
        return false;

    // Line breaks become spaces, so a value can never turn into several lines.
    QString cleanValue = value;
    cleanValue.replace(u'\r', u' ').replace(u'\n', u' ');

    const QString foldedSection = fold(section);
    const QString foldedKey = fold(key);
    int sectionIndex = m_sectionIndex.value(foldedSection, -1);
    if (sectionIndex < 0) {
        // A new section is appended at the end of the file.
        insertLine(int(m_lines.size()), u'[' + section.trimmed() + u']');
        sectionIndex = int(m_sections.size());
        m_sectionIndex.insert(foldedSection, sectionIndex);
        Section added;
        added.name = section.trimmed();
        // The header and lastKeyLine both point at the new header, so the first key goes right
        // after it.
        added.headerLine = added.lastKeyLine = int(m_lines.size()) - 1;
        m_sections.append(std::move(added));
    }

    const int existing = m_sections[sectionIndex].keyIndex.value(foldedKey, -1);
    if (existing >= 0) {
        // Keep the key as the file spells it; only the value changes.
        Line &line = m_lines[existing];
        // The rebuilt line has no blanks around '=' and no quotes; a value with blanks at either
        // end, or wrapped in quotes, reads back trimmed or unquoted.
        line.text = parseLine(line.text).name.toString() + u'=' + cleanValue;
        return true;
    }

    // New keys go right after the section's last key line, ahead of any comments or blank lines
    // that follow it.
    const int line = m_sections[sectionIndex].lastKeyLine + 1;
    insertLine(line, key.trimmed() + u'=' + cleanValue);
    addKey(sectionIndex, line, foldedKey);
    return true;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString &section)
{
    const QString target = fold(section);
    if (!m_sectionIndex.contains(target))
        return;

    // Drops each header of that name, repeats included, with every line up to the next header,
    // then rebuilds the index because all the line numbers move.
    QList<Line> kept;
    kept.reserve(m_lines.size());
    bool inTarget = false;
    for (const Line &line : std::as_const(m_lines)) {
        const ParsedLine parsed = parseLine(line.text);
        if (parsed.kind == LineKind::Section)
            inTarget = fold(parsed.name) == target;
        if (!inTarget)
            kept.append(line);
    }
    m_lines = std::move(kept);
    buildIndex();
}

namespace {

// Read and write for the owner only; when root writes, the file goes to the folder's owner
// (or, in a folder of root's, to the owner of the file it replaces) so that the user the
// programs run as can still read it.
bool makeOwnerOnly(int fd, const QString &path, QString *error)
{
    // Mode 0600, set through the descriptor of the temporary file.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // A process that is not root keeps its own ownership.
    if (::geteuid() != 0)
        return true;

    struct stat owner {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray file = QFile::encodeName(path);
    // The folder's owner comes first; in a root-owned folder the replaced file's owner is used. If
    // both are root or stat fails, the file stays root's.
    bool found = ::stat(folder.constData(), &owner) == 0 && owner.st_uid != 0;
    if (!found)
        found = ::stat(file.constData(), &owner) == 0 && owner.st_uid != 0;
    if (found && ::fchown(fd, owner.st_uid, owner.st_gid) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool IniFile::save(Access access)
{
    if (m_loadFailed) {
        // What could not be read must not be replaced by a partial copy.
        m_errorString = QStringLiteral("%1 설정을 잃지 않도록 이 파일에 저장하지 않았습니다.").arg(m_loadError);
        return false;
    }

    QString text;
    qsizetype size = 0;
    // Each line goes out with the ending it was read with; inserted lines carry m_defaultEol.
    for (const Line &line : std::as_const(m_lines))
        size += line.text.size() + line.eol.size();
    text.reserve(size);
    for (const Line &line : std::as_const(m_lines)) {
        text += line.text;
        text += line.eol;
    }
    // Always written as UTF-8, whatever was read, so CP949 and UTF-16 files come back as UTF-8.
    QByteArray bytes = text.toUtf8();
    if (m_bom)
        bytes.prepend(utf8Bom);

    const auto fail = [this](const QString &why) {
        m_errorString = QStringLiteral("'%1' 파일을 저장할 수 없습니다: %2").arg(m_path, why);
        return false;
    };
    // QSaveFile writes a temporary file and renames it over the target on commit, so any failure
    // before that leaves the old file unchanged.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString error;
    // Set on the temporary file, so the settings are never readable by others, not even
    // for a moment.
    if (access == Access::OwnerOnly && !makeOwnerOnly(file.handle(), m_path, &error)) {
        file.cancelWriting();
        return fail(error);
    }
    // A short write is cancelled, so a partial file never replaces the old one.
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    // The file exists now, even if it did not at load.
    m_exists = true;
    m_errorString.clear();
    return true;
}

// Loads the file, changes one value and saves it; a file that failed to load is refused by save
// rather than overwritten.
bool IniFile::writeValue(const QString &path, const QString &section, const QString &key,
                         const QString &value, QString *errorString, Access access)
{
    IniFile ini(path);
    // writeString fails only for an invalid section or key name.
    if (!ini.writeString(section, key, value)) {
        if (errorString)
            *errorString = QStringLiteral("잘못된 항목 이름입니다: [%1] %2").arg(section, key);
        return false;
    }
    if (!ini.save(access)) {
        if (errorString)
            *errorString = ini.errorString();
        return false;
    }
    return true;
}
