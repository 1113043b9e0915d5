/*
 * Implements 1-based, case-sensitive string helpers that all build on MatchAt; each position is
 * turned into QString's 0-based index by subtracting one.
 */
#include "StringOps.h"

bool MatchAt(const QString &text, const QString &pattern, int position, int *end)
{
    int next = position;
    bool matched = false;
    if (!pattern.isEmpty() && position >= 1 && position <= text.size()) {
        int i = 0;
        // The loop also stops at the end of the text, so a pattern running past it never matches;
        // i counts the mismatching character too, which puts end one past it. Example: text "abc",
        // pattern "bx", position 2: 'b' matches, 'c' differs at i = 2, so end is 4.
        while (i < pattern.size() && position + i <= text.size()) {
            const bool same = text.at(position + i - 1) == pattern.at(i);
            ++i;
            if (!same)
                break;
            if (i == pattern.size())
                matched = true;
        }
        next = position + i;
    }
    if (end)
        *end = next;
    return matched;
}

QString LeftPart(const QString &text, int n)
{
    if (n < 1 || n > text.size())
        return {};
    return text.left(n);
}

QString RightPart(const QString &text, int n)
{
    if (n < 1 || n > text.size())
        return {};
    return text.right(n);
}

int LastPosOf(const QString &text, const QString &pattern, int n)
{
    if (pattern.isEmpty() || n < 1)
        return 0;
    // Starts at the last position where the whole pattern fits and walks left; after a hit it
    // steps back by the pattern's length so counted occurrences never overlap. Example: "aaaa",
    // "aa", n = 2: candidate 3 matches, then candidate 1 matches and is returned.
    int candidate = int(text.size() - pattern.size()) + 1;
    while (candidate >= 1) {
        if (MatchAt(text, pattern, candidate)) {
            if (n == 1)
                return candidate;
            --n;
            candidate -= int(pattern.size());
        } else {
            --candidate;
        }
    }
    return 0;
}

QString StripSuffix(const QString &text, const QString &suffix, int n)
{
    QString result = text;
    if (suffix.isEmpty())
        return result;
    int removed = 0;
    while (n < 1 || removed < n) {
        // Only an occurrence starting at length minus suffix length plus one counts, which is the
        // text ending with the suffix. Example: "abab" with "ab" and no limit: cut to "ab", then
        // to "", then start is -1 and the loop stops.
        const int start = int(result.size() - suffix.size()) + 1;
        if (start < 1 || LastPosOf(result, suffix, 1) != start)
            break;
        result = LeftPart(result, start - 1);
        ++removed;
    }
    return result;
}

namespace {

// Shared scan of RemoveAll and ReplaceAll.
QString replaceScan(const QString &text, const QString &pattern, const QString &replacement)
{
    if (pattern.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    int position = 1;
    while (position <= text.size()) {
        int end = 0;
        // After a match the scan resumes at end, past the whole occurrence, so inserted text is
        // never rescanned. Example: "aaa" with "aa" replaced by "b" gives "ba".
        if (MatchAt(text, pattern, position, &end)) {
            result += replacement;
            position = end;
        } else {
            result += text.at(position - 1);
            ++position;
        }
    }
    return result;
}

} // namespace

QString RemoveAll(const QString &text, const QString &pattern)
{
    return replaceScan(text, pattern, QString());
}

QString ReplaceAll(const QString &text, const QString &pattern, const QString &replacement)
{
    return replaceScan(text, pattern, replacement);
}

QString InsertRepeated(const QString &text, const QString &insert, int position, int count)
{
    // Clamping makes position 0 or below prepend and a position past the end append; a negative
    // count inserts nothing. LeftPart and RightPart return empty for 0, which covers both ends.
    const int at = qBound(1, position, int(text.size()) + 1);
    return LeftPart(text, at - 1) + insert.repeated(qMax(count, 0))
        + RightPart(text, int(text.size()) - at + 1);
}
