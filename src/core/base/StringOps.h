#pragma once

#include <QString>

// Character-wise string operations. Positions are 1-based, comparison is exact and
// case-sensitive. An empty pattern never matches, so nothing below can loop on it.

// True when every character of pattern matches text from position on. When end is
// given it receives the position after the last compared character: position plus the
// pattern's length on a match, one past the first mismatch otherwise, and position
// itself when nothing could be compared (empty pattern, position outside the text).
bool MatchAt(const QString &text, const QString &pattern, int position, int *end = nullptr);

// The first / last n characters; empty when n < 1 or n exceeds the length.
QString LeftPart(const QString &text, int n);
QString RightPart(const QString &text, int n);

// Start of the n-th occurrence of pattern counted from the end (n = 1: the last one).
// Occurrences counted do not overlap. 0 when there are fewer than n, or n < 1.
int LastPosOf(const QString &text, const QString &pattern, int n);

// Cuts suffix off the end of text as long as text ends with it, at most n times
// (no limit when n < 1).
QString StripSuffix(const QString &text, const QString &suffix, int n);

// Every occurrence of pattern removed / replaced, scanning left to right; replaced text
// is not scanned again.
QString RemoveAll(const QString &text, const QString &pattern);
QString ReplaceAll(const QString &text, const QString &pattern, const QString &replacement);

// text with insert repeated count times placed before the character at position.
// position is clamped to 1 .. length + 1, so the original text is always kept.
QString InsertRepeated(const QString &text, const QString &insert, int position, int count);
