#pragma once
// What the output table builders of the single-channel multiplexer share:
// the values of the selected device, strict number reading that names the
// key and value it could not read, and the call of a build entry of the
// section library with its result handed over whole or not at all.
#include "hubdesk/singlemux/SectionParsing.h"
#include "sectora/Sectora.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace singlemux {

// A value a table cannot be built from: key and text, for the message, and
// what is wrong with it: no number (or none the key takes), a number too
// large for its field, or a value refused for another reason.
class BuildError : public std::runtime_error {
public:
    enum class Kind { NotANumber, Overflow, Refused };
    BuildError(const QString& key, const QString& value, Kind kind = Kind::NotANumber)
        : std::runtime_error("build"), key(key), value(value), kind(kind) {}
    QString Describe() const { return QStringLiteral("%1: \"%2\"").arg(key, value); }
    QString key;
    QString value;
    Kind kind;
};

// A table the section library refused for being longer than a section
// holds: which table and how long it came out.
class SectionTooLong : public std::runtime_error {
public:
    SectionTooLong(const QString& table, int size) : std::runtime_error("section too long"), table(table), size(size) {}
    QString table;
    int size;
};

// Decimal digits only, at most max; else BuildError naming key and text.
int Decimal(const QString& key, const QString& text, int max = 0x7FFFFFFF);
// Hex digits (either case), at most max; the empty text is 0.
int Hex(const QString& key, const QString& text, int max = 0xFFFF);
// Field n of a text whose fields each end with separator (the last runs to
// the end).
QString field(const QString& text, QChar separator, int n);
// The first `length` items of a byte list, decimal or two hex digits each.
QByteArray ByteList(const QString& key, const QString& list, QChar separator, int length, bool hex);
// "0" false, any other decimal number true.
bool Flag(const QString& key, const QString& text);

// Calls the build entry ("Create" + the table's name) while the library is
// loaded; the bytes it returns, when there are some and no more than
// scratch. Empty when the library or the entry is missing, or the result
// does not fit; SectionTooLong when the library refused the table for its
// length.
template <class Fn, class Call>
QByteArray CallBuildEntry(const QString& library, const char* entry, int scratch, Call call) {
    QByteArray bytes;
    int refusedSize = 0;
    WithSectoraEntry<Fn>(library, entry, [&](Fn fn) {
        const uint8_t* out = nullptr;
        const int n = call(fn, &out);
        if (n > 0 && n <= scratch && out)
            bytes = QByteArray(reinterpret_cast<const char*>(out), n);
        else if (n <= 0)
            WithSectoraEntry<LastSectionSizeFn>(library, "LastSectionSize",
                                                [&](LastSectionSizeFn size) { refusedSize = size(); });
    });
    if (refusedSize > kMaxSectionBytes)
        throw SectionTooLong(QString::fromLatin1(entry).mid(6), refusedSize);
    return bytes;
}

// The version after the stored one, 0 after 31.
inline int NextVersion(int stored) {
    return (stored + 1) & 0x1F;
}

} // namespace singlemux
