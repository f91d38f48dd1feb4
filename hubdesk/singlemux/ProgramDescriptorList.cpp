/*
 * Reads and rebuilds the descriptor list as plain text, with no state between calls. ProgramPart
 * cuts one program out of the list, and the other public functions work on that part, except
 * IsOneDescriptor, which vets a new descriptor's text. descriptorsOf breaks the sixth item into
 * tag, length and bytes; the editing functions then join the pieces again behind the five leading
 * items. Lengths are parsed only when a descriptor is rewritten or shown, so that is where a bad
 * one throws.
 */
#include "hubdesk/singlemux/ProgramDescriptorList.h"
#include "hubdesk/mainwin/SettingsStore.h"

#include "hubdesk/nit/NitValues.h"

#include <QStringList>

namespace progdesc {

namespace {

constexpr QChar kEntryEnd = u'\\';
constexpr QChar kPartEnd = u'|';
constexpr QChar kItemEnd = u',';
constexpr QChar kDot = u'.';
constexpr QChar kByteEnd = u'-';
const QString kServiceDescriptorTag = QStringLiteral("72");

QString field(const QString& text, QChar sep, int n) {
    return SettingsStore::GetField(text, sep, n);
}

struct Descriptor {
    QString tag;
    QString length;
    QString bytes; // the byte fields, each followed by "-"
};

QList<Descriptor> descriptorsOf(const QString& part) {
    const QString run = field(part, kItemEnd, 6);
    // Split once: the run of a program can hold thousands of descriptors.
    const QStringList fields = run.split(kDot);
    // Three dots end each descriptor, so "254.2.0-0-." splits into four fields and (4 - 1) / 3
    // gives 1. An empty run gives one field and no descriptor; an unfinished tail is dropped.
    const int count = int(fields.size() - 1) / 3;
    QList<Descriptor> out;
    out.reserve(count);
    for (int j = 0; j < count; ++j)
        out.append({fields[3 * j], fields[3 * j + 1], fields[3 * j + 2]});
    return out;
}

// Its length field as a number; a descriptor's length is one byte.
int lengthOf(const Descriptor& d) {
    const int length = nitvalues::DecimalValue(d.length);
    if (length > 255)
        throw nitvalues::EConvertError(d.length);
    return length;
}

// The first `length` byte fields (missing ones empty).
QStringList bytesOf(const Descriptor& d) {
    QStringList bytes = d.bytes.split(kByteEnd);
    const int length = lengthOf(d);
    // Splitting "0-0-" leaves an empty string after the last "-"; resizing to length 2 removes it.
    bytes.resize(length);
    return bytes;
}

// The descriptor cut or filled to the bytes its length says.
QString rewritten(const Descriptor& d) {
    // The stated length wins over the bytes present: "254.1.0-0-." becomes "254.1.0-." and
    // "254.3.0-0-." becomes "254.3.0-0--.".
    QString out = d.tag + kDot + d.length + kDot;
    for (const QString& b : bytesOf(d))
        out += b + kByteEnd;
    return out + kDot;
}

// Items 1 to 5 as stored, each followed by ",".
QString headOf(const QString& part) {
    QString out;
    for (int i = 1; i <= 5; ++i)
        out += field(part, kItemEnd, i) + kItemEnd;
    return out;
}

QString twoHex(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString ProgramPart(const QString& list, int c, int p) {
    if (c < 1 || p < 1)
        return QString();
    return field(field(list, kEntryEnd, c), kPartEnd, p);
}

QString WithPrivateDescriptor(const QString& part) {
    QString run;
    for (const Descriptor& d : descriptorsOf(part))
        run += rewritten(d);
    return headOf(part) + run + NewPrivateDescriptor + kItemEnd;
}

QString WithDescriptorReplaced(const QString& part, int n, const QString& text) {
    QString run;
    int j = 1;
    for (const Descriptor& d : descriptorsOf(part)) {
        const bool counted = d.tag != kServiceDescriptorTag;
        // With tags 72, 254 and 10, n = 2 replaces 10. The replaced descriptor's length is never
        // parsed, so a bad length there does not stop its own replacement, while one in any other
        // descriptor throws. An n that matches nothing replaces nothing.
        run += counted && j == n ? text : rewritten(d);
        if (counted)
            ++j;
    }
    return headOf(part) + run + kItemEnd;
}

QString DescriptorGridText(const QString& part, int n) {
    int j = 1;
    for (const Descriptor& d : descriptorsOf(part)) {
        if (d.tag == kServiceDescriptorTag)
            continue;
        if (j++ != n)
            continue;
        QStringList hex;
        for (const QString& b : bytesOf(d))
            hex << twoHex(nitvalues::DecimalValue(b));
        // Tag and bytes turn to hex but the length stays as stored. A zero length gives "FE,0,"
        // with no further comma.
        return twoHex(nitvalues::DecimalValue(d.tag)) + kItemEnd + d.length + kItemEnd + hex.join(kByteEnd) +
               (hex.isEmpty() ? QString() : QString(kItemEnd));
    }
    return QString(kItemEnd);
}

// Writes exactly one comma per counted descriptor, so the number of commas is also the number of
// the last one.
QString DescriptorTags(const QString& part) {
    QString out;
    for (const Descriptor& d : descriptorsOf(part))
        if (d.tag != kServiceDescriptorTag)
            out += twoHex(nitvalues::DecimalValue(d.tag)) + kItemEnd;
    return out;
}

bool IsOneDescriptor(const QString& text) {
    // An extra dot would shift the tag, length and bytes of every descriptor behind it. Whether
    // the numbers are decimal is not checked here.
    return text.count(kDot) == 3 && !text.contains(kItemEnd) && !text.contains(kPartEnd) && !text.contains(kEntryEnd);
}

} // namespace progdesc
