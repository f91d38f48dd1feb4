#pragma once
#include <QByteArray>
#include <QString>

namespace plat {

// Text files of the programs (settings, equipment tree) are kept in code
// page 936 (GBK). Both conversions are thread-safe and never fail:
// a character code page 936 cannot hold becomes "?", and bytes that are
// not valid code page 936 decode to U+FFFD one byte at a time, so a line
// feed is never swallowed by a broken double-byte character.
QByteArray toCp936(const QString& text);
QString fromCp936(const QByteArray& bytes);
// The text's bytes in code page 936, at most maxBytes of them, cut before a
// character that would not fit whole (never half a two-byte character).
QByteArray toCp936Cut(const QString& text, int maxBytes);

// Bytes in any character set iconv knows by name ("ISO-8859-5", "UCS-2BE",
// "BIG5", ...), with the same rules: bytes that are not valid in it decode
// to U+FFFD one byte at a time. An unknown name gives U+FFFD for every byte.
QString fromCharset(const QByteArray& bytes, const char* charset);

} // namespace plat
