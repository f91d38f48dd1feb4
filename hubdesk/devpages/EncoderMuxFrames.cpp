// The low-rate encoder multiplexer's input program reads and its output
// program frames: texts in, bytes out, each value checked before a byte is
// built.
#include "hubdesk/devpages/CommandFrames.h"

#include "hubdesk/devpages/DeviceFrames.h"
#include "platform/Codepage.h"

namespace frames {

namespace {

// count 16-bit values from byte `at`: each non-zero one as four hex digits
// and `end`.
QString hexList(const QByteArray& d, int at, int count, QChar end) {
    // Zero slots are skipped, not shown, so the text does not keep slot positions: 0100, 0000,
    // 0101 with "." reads "0100.0101.".
    QString out;
    for (int i = 0; i < count; ++i)
        if (const uint16_t v = Be16At(d, at + 2 * i); v != 0)
            out += Hex4(v) + end;
    return out;
}

// The non-zero bytes of a fixed field, in order. The separators of the
// program text and of the keys' lists become blanks: a name holding one
// would shift every value after it.
QString nameAt(const QByteArray& d, int at, int width) {
    // Zeros are removed wherever they stand, so text after an inner zero is kept. Separators are
    // replaced only after decoding, because the second byte of a code page 936 character can equal
    // a backslash and a replacement on the raw bytes would break that character.
    QByteArray bytes = d.mid(at, width);
    bytes.replace('\0', QByteArray());
    QString name = plat::fromCp936(bytes);
    for (QChar separator : {u';', u',', u'\\'})
        name.replace(separator, QLatin1Char(' '));
    return name;
}

// A "."-ended list into `count` 16-bit slots, zeros after the last.
void appendList(QByteArray& out, const QString& list, int count, const QString& field) {
    // Too many items throw instead of being cut, which also keeps the padding count below from
    // going negative. Two items in four slots give 4 value bytes and 4 zeros.
    const QStringList items = EndedItems(list, QLatin1Char('.'));
    if (items.size() > count)
        throw BadValue(field, list);
    for (const QString& item : items)
        AppendBe16(out, Hex16(item, field));
    out.append(QByteArray(2 * (count - int(items.size())), '\0'));
}

} // namespace

QByteArray EncoderMuxCommand(uint16_t command) {
    return DeviceCommandFrame(0x01, 0x0004, EncoderMuxItem(command));
}

QByteArray EncoderMuxSummaryRequest() {
    return DeviceCommandFrame(0x02, 0x0004, EncoderMuxItem(0x0003));
}

// Reads bytes 0 to 62 without checking the size, so the caller must pass at least 63. The inner
// lists end their items with "," because ";" ends the five outer fields.
QString EncoderMuxSummaryText(const QByteArray& d) {
    const QChar end(QLatin1Char(';'));
    return Hex4(Be16At(d, 0)) + end + QString::number(uint8_t(d[2])) + end + hexList(d, 3, 10, QLatin1Char(',')) + end +
           hexList(d, 23, 10, QLatin1Char(',')) + end + hexList(d, 43, 10, QLatin1Char(',')) + end;
}

QByteArray EncoderMuxProgramRequest(uint8_t position) {
    return DeviceCommandFrame(0x02, 0x0005, EncoderMuxItem(0x0004) + char(position));
}

// Needs 151 bytes, unchecked here. The first 19 of the 20 fields stand in the order
// EncoderMuxProgramFrame takes them, so a change of order here must be made there too.
QString EncoderMuxProgramText(const QByteArray& d) {
    const QChar dot(QLatin1Char('.'));
    // A zero video PID becomes an empty field. Its ";" is still written, so later fields keep
    // their index.
    const auto pidOrEmpty = [&d](int at) { return Be16At(d, at) ? Hex4(Be16At(d, at)) : QString(); };
    const QStringList f{nameAt(d, 0, 20),
                        nameAt(d, 20, 20),
                        QString::number(uint8_t(d[40])),
                        QString::number(uint8_t(d[41])),
                        hexList(d, 42, 10, dot),
                        Hex4(Be16At(d, 62)),
                        Hex4(Be16At(d, 64)),
                        Hex4(Be16At(d, 66)),
                        Hex4(Be16At(d, 68)),
                        Hex4(Be16At(d, 70)),
                        Hex4(Be16At(d, 72)),
                        pidOrEmpty(74),
                        pidOrEmpty(76),
                        hexList(d, 78, 4, dot),
                        hexList(d, 86, 4, dot),
                        hexList(d, 94, 4, dot),
                        hexList(d, 102, 4, dot),
                        hexList(d, 110, 10, dot),
                        hexList(d, 130, 10, dot),
                        QString::number(uint8_t(d[150]))};
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

// After the position byte, the data follows the layout EncoderMuxProgramText reads: names at 0 and
// 20, two single bytes at 40, CA ids at 42, eight 16-bit values from 62, then the lists from 78.
QByteArray EncoderMuxProgramFrame(int position, const QStringList& f) {
    if (f.size() < kEncoderMuxProgramFields)
        throw BadValue(QStringLiteral("output program"), f.join(QLatin1Char(';')));
    // The position travels as one byte; without this check 256 would be narrowed to 0 and address
    // another program.
    if (position < 0 || position > 0xFF)
        throw BadValue(QStringLiteral("input position"), QString::number(position));
    QByteArray out = DeviceCommandFrame(0x01, 0x0005, EncoderMuxItem(0x0004) + char(position));
    out += FixedName(f[0], 20, '\0');
    out += FixedName(f[1], 20, '\0');
    out += char(Dec8(f[2], QStringLiteral("program type")));
    out += char(Dec8(f[3], QStringLiteral("CA state")));
    appendList(out, f[4], 10, QStringLiteral("CA system ids"));
    const char* const single[] = {"input program number", "output program number", "input PMT PID", "output PMT PID",
                                  "input PCR PID",        "output PCR PID",        "input video PID", "output video PID"};
    // Fields 5 to 12 alternate input and output, and the names in the array above must keep that
    // order for an error to name the right value.
    for (int i = 0; i < 8; ++i)
        AppendBe16(out, Hex16(f[5 + i], QString::fromLatin1(single[i])));
    appendList(out, f[13], 4, QStringLiteral("input audio PIDs"));
    appendList(out, f[14], 4, QStringLiteral("output audio PIDs"));
    appendList(out, f[15], 4, QStringLiteral("input private PIDs"));
    appendList(out, f[16], 4, QStringLiteral("output private PIDs"));
    appendList(out, f[17], 10, QStringLiteral("input ECM PIDs"));
    appendList(out, f[18], 10, QStringLiteral("output ECM PIDs"));
    // Lands at offset 150, where EncoderMuxProgramText reads its last field. It is a constant:
    // f[19] is not used.
    out += char(0x01);
    return out;
}

// Each output PID is the input PID plus 16 per channel, so "0100," on channel 2 gives input 0100
// and output 0120.
QByteArray EncoderMuxEmmPidFrame(const QString& emmPids, int channel) {
    const QStringList items = EndedItems(emmPids, QLatin1Char(','));
    if (items.size() > 10)
        throw BadValue(QStringLiteral("EMM PIDs"), emmPids);
    QByteArray input, output;
    for (const QString& item : items) {
        const uint16_t pid = Hex16(item, QStringLiteral("EMM PID"));
        AppendBe16(input, pid);
        AppendBe16(output, uint16_t(pid + 16 * channel));
    }
    // One filler serves both halves since they grow together. The limit of ten items keeps its
    // length from going below zero, and each half is 20 bytes, the width of a ten-slot list in the
    // summary.
    const QByteArray fill(20 - input.size(), '\0');
    return DeviceCommandFrame(0x01, 0x0004, EncoderMuxItem(0x0003)) + input + fill + output + fill;
}

QString EncoderMuxRateText(uint32_t value) {
    // Widened first because the product passes 32 bits once value exceeds 2855696.
    const uint64_t scaled = uint64_t(value) * 1504; // millionths of Mbit/s
    const uint64_t whole = scaled / 1000000;
    if (whole < 1)
        return QStringLiteral("0");
    // Padding to six digits keeps the leading zeros of the fraction: 700 gives 1052800, so
    // "052800" and "1.05", where an unpadded "52800" would read "1.52". Digits after the second
    // are cut, not rounded.
    QString fraction = QStringLiteral("%1").arg(scaled % 1000000, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return QString::number(whole) + QLatin1Char('.') + fraction.left(2);
}

} // namespace frames
