/*
 * Converts between the texts the pages hold and the bytes of device commands and replies. The
 * parsers at the top turn one text into a number or byte run and throw BadValue if it does not
 * fit, so a frame is either built whole or not at all. The builders join such pieces into item
 * bodies and hand them to DeviceCommandFrame, with 0x01 first when they carry settings and 0x02
 * when they ask for data. The readers go the other way, into ";"-ended or ","-ended texts.
 * EncoderMuxStatusText and H264BlockText read at fixed offsets without checking the size, so
 * callers must pass a block long enough.
 */
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SectionRecords.h"
#include <cstdint>

#include "common/HexText.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "platform/Codepage.h"

namespace frames {

// Field, text and flag are kept apart from the exception message so that a handler can word its
// own. The flag separates text that is no number at all from a number that is out of range.
BadValue::BadValue(const QString& f, const QString& t, bool n)
    : std::invalid_argument(("value '" + t + "' does not fit " + f).toStdString()), field(f), text(t),
      notNumber(n) {}

namespace {

// A sign, then decimal digits.
bool isDecimalText(const QString& text) {
    const QString t = text.trimmed();
    // Only sets the flag of a BadValue once parsing has failed: "-5" still counts as a number, so
    // its refusal is about range. An empty text or a lone sign has no digits and does not count.
    const qsizetype start = t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (t.size() <= start)
        return false;
    for (qsizetype i = start; i < t.size(); ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return false;
    return true;
}

// Used after a refusal only. "12345" for a 16-bit field is valid hex but too large, so it is not
// reported as a non-number.
bool isHexText(const QString& text) {
    for (QChar c : text.trimmed()) {
        const QChar u = c.toUpper();
        if ((u < QLatin1Char('0') || u > QLatin1Char('9')) && (u < QLatin1Char('A') || u > QLatin1Char('F')))
            return false;
    }
    return true;
}

// Works in 64 bits so that the largest 32-bit limit fits, and the DecN wrappers can narrow the
// result without loss because `max` bounds it.
uint64_t decimal(const QString& text, uint64_t max, const QString& field) {
    const auto v = hd::ParseDecimal(text.trimmed(), max);
    if (!v)
        throw BadValue(field, text, !isDecimalText(text));
    return *v;
}

// Four hex digits, no fewer, as the PID map items carry them.
uint16_t hexDigits4(const QString& text, const QString& field) {
    const auto v = hd::ParseHex(text, 4);
    if (text.size() != 4 || !v)
        throw BadValue(field, text);
    return uint16_t(*v);
}

} // namespace

// An empty text counts as 0, so a PID box left blank is accepted. "1FFF" gives 0x1FFF; "10000" is
// refused.
uint16_t Hex16(const QString& text, const QString& field) {
    const QString t = text.trimmed();
    const std::optional<quint32> v = t.isEmpty() ? 0 : hd::ParseHexWord(t);
    if (!v || *v > 0xFFFF)
        throw BadValue(field, text, !isHexText(text));
    return uint16_t(*v);
}

uint32_t Hex32(const QString& text, const QString& field) {
    const QString t = text.trimmed();
    const std::optional<quint32> v = t.isEmpty() ? 0 : hd::ParseHexWord(t);
    if (!v)
        throw BadValue(field, text, !isHexText(text));
    return *v;
}

uint8_t Dec8(const QString& text, const QString& field) {
    return uint8_t(decimal(text, 0xFF, field));
}
uint16_t Dec16(const QString& text, const QString& field) {
    return uint16_t(decimal(text, 0xFFFF, field));
}
uint32_t Dec32(const QString& text, const QString& field) {
    return uint32_t(decimal(text, 0xFFFFFFFFull, field));
}

// Only an upper limit is enforced; a caller that needs an exact count checks the size itself, as
// QpskModulatorMacFrame does.
QByteArray HexBytes(const QString& text, int maxBytes, const QString& field) {
    const auto bytes = hd::HexToByteArray(text.trimmed());
    if (!bytes || bytes->size() > maxBytes)
        throw BadValue(field, text, !bytes);
    return *bytes;
}

// Needs exactly four parts, each 0 to 255. For a bad part the exception carries that part, not the
// whole address.
QByteArray Ipv4Bytes(const QString& text, const QString& field) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        throw BadValue(field, text, true);
    QByteArray out;
    for (const QString& p : parts)
        out.append(char(Dec8(p, field)));
    return out;
}

QByteArray MacBytes(const QString& text, const QString& field) {
    // Six pairs and five separators make 17 characters. Pair i is read at 3 * i, so the last sits
    // at 15 and 16; the separators may be any character, and text after the 17th is ignored. The
    // text is not trimmed, so a leading space would shift every pair.
    if (text.size() < 17)
        throw BadValue(field, text, true);
    QByteArray out;
    for (int i = 0; i < 6; ++i) {
        const auto v = hd::ParseHex(QStringView(text).mid(3 * i, 2), 2);
        if (!v)
            throw BadValue(field, text, true);
        out.append(char(*v));
    }
    return out;
}

// The result is exactly `width` bytes and never ends in half a character. With width 20, 19 Latin
// letters followed by a Chinese character stop at 19 bytes, and one pad byte fills the rest.
QByteArray FixedName(const QString& text, int width, char pad) {
    const QByteArray bytes = plat::toCp936(text);
    int end = 0;
    while (end < bytes.size()) {
        // A lead byte above 0x80 starts a two-byte character.
        const int len = (uint8_t(bytes[end]) > 0x80 && end + 1 < bytes.size()) ? 2 : 1;
        if (end + len > width)
            break;
        end += len;
    }
    return bytes.left(end) + QByteArray(width - end, pad);
}

void AppendBe16(QByteArray& out, uint32_t v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

void AppendBe32(QByteArray& out, uint32_t v) {
    AppendBe16(out, v >> 16);
    AppendBe16(out, v & 0xFFFF);
}

// The casts to uint8_t matter: where char is signed, a byte of 0x80 or more would otherwise spread
// its sign into the high byte.
uint16_t Be16At(const QByteArray& b, int i) {
    return uint16_t((uint8_t(b[i]) << 8) | uint8_t(b[i + 1]));
}

// High half first: bytes 00 01 86 A0 give 100000.
uint32_t Be32At(const QByteArray& b, int i) {
    return (uint32_t(Be16At(b, i)) << 16) | Be16At(b, i + 2);
}

QString Hex4(uint32_t v) {
    return hd::ToHex(v & 0xFFFF, 4);
}

// split returns at least one element even for an empty text, so removeLast is valid and the result
// is then empty. "a;b;" gives two items, "a;b" only one.
QStringList EndedItems(const QString& text, QChar end) {
    QStringList items = text.split(end);
    items.removeLast(); // what follows the last end is no item
    return items;
}

// A missing item and an empty one both come back as an empty string, so callers cannot tell them
// apart.
QString EndedItem(const QString& text, QChar end, int n) {
    const QStringList items = EndedItems(text, end);
    return n >= 1 && n <= items.size() ? items[n - 1] : QString();
}

QString PidMapPairsText(const QByteArray& pairs, QStringList& newPids) {
    auto blank = [](uint8_t b) { return b == 0x00 || b == 0xFF; };
    QString text;
    for (int at = 0; at + 4 <= pairs.size(); at += 4) {
        // A pair is unused when both bytes of its first PID are 00 or FF, in any mix. The bytes 01
        // 00 02 00 give "01000200," and add "0200" to `newPids`, which is appended to and not
        // cleared here.
        if (blank(uint8_t(pairs[at])) && blank(uint8_t(pairs[at + 1])))
            continue;
        const QString newPid = Hex4(Be16At(pairs, at + 2));
        text += Hex4(Be16At(pairs, at)) + newPid + QLatin1Char(',');
        newPids << newPid;
    }
    return text;
}

QByteArray PidMapPairs(const QString& items, int pairs) {
    const QStringList list = EndedItems(items, QLatin1Char(','));
    QByteArray out;
    for (int i = 0; i < pairs && i < list.size(); ++i) {
        const QString item = list[i].trimmed();
        if (item.size() != 8)
            throw BadValue(QStringLiteral("PID map"), list[i]);
        AppendBe16(out, hexDigits4(item.left(4), QStringLiteral("PID map")));
        AppendBe16(out, hexDigits4(item.mid(4), QStringLiteral("PID map")));
    }
    // Unused places are filled with FF, which PidMapPairsText skips as blank, so the block is
    // always 4 * pairs bytes. Two items in a map of four give 8 bytes of data and 8 of FF; items
    // beyond `pairs` are dropped.
    return out + QByteArray(4 * pairs - out.size(), char(0xFF));
}

// ---- Class 0x0B

QByteArray EncoderMuxItem(uint16_t command) {
    // Four bytes in all, which is why requests made of this item alone pass 0x0004 and those with
    // one more byte 0x0005.
    QByteArray body("\x0B\xFF", 2);
    AppendBe16(body, command);
    return body;
}

QByteArray EncoderMuxStatusRequest() {
    return DeviceCommandFrame(0x02, 0x0004, EncoderMuxItem(0x0006));
}

// Reads nine bytes: one single byte, then two 32-bit numbers at offsets 1 and 5.
QString EncoderMuxStatusText(const QByteArray& d) {
    return QString::number(uint8_t(d[0])) + QLatin1Char(';') + QString::number(Be32At(d, 1)) + QLatin1Char(';') +
           QString::number(Be32At(d, 5)) + QLatin1Char(';');
}

QByteArray EncoderMuxNitRequest(uint8_t section) {
    return DeviceCommandFrame(0x02, 0x0005, EncoderMuxItem(0x0007) + char(section));
}

QByteArray EncoderMuxPidMapRequest() {
    return DeviceCommandFrame(0x02, 0x0005, EncoderMuxItem(0x0005) + char(0x05));
}

QByteArray EncoderMuxPidMapFrame(const QString& pidMapText) {
    // Only the first "\"-ended entry is sent. If it is empty or absent, the frame carries a map of
    // blank pairs.
    const QString entry = EndedItem(pidMapText, QLatin1Char('\\'), 1);
    return DeviceCommandFrame(0x01, 0x0005,
                              EncoderMuxItem(0x0005) + char(0x05) + PidMapPairs(entry, kEncoderMuxPidPairs));
}

QByteArray EncoderMuxInputSearchRequest() {
    return DeviceCommandFrame(0x02, 0x0004, EncoderMuxItem(0x0002));
}

QByteArray EncoderMuxNitBlockFrame(uint8_t block, const QByteArray& data1024) {
    // Longer data is cut and shorter data filled with zeros, so the block number is always
    // followed by exactly 1024 bytes.
    QByteArray data = data1024.left(1024);
    data.append(QByteArray(1024 - data.size(), '\0'));
    return DeviceCommandFrame(0x01, 0x0005, EncoderMuxItem(0x0006) + char(block) + data);
}

// ---- Class 0x08

namespace {

// One item is the class byte 08, the register, a 16-bit data length and the data: PID 0x0100 in
// register 05 becomes 08 05 00 02 01 00.
void h264Item(QByteArray& out, uint8_t reg, const QByteArray& data) {
    out.append(char(0x08));
    out.append(char(reg));
    AppendBe16(out, uint32_t(data.size()));
    out.append(data);
}

QByteArray be16(uint16_t v) {
    QByteArray b;
    AppendBe16(b, v);
    return b;
}
QByteArray be32(uint32_t v) {
    QByteArray b;
    AppendBe32(b, v);
    return b;
}

} // namespace

QByteArray H264ParameterFrame(const QString& text, int versionNumber) {
    // A field the text lacks comes back empty, which the hex fields turn into 0.
    auto f = [&](int n) { return EndedItem(text, QLatin1Char(';'), n); };
    auto one = [&](int n, const char* name) { return QByteArray(1, char(Dec8(f(n), QLatin1String(name)))); };
    auto two = [&](int n, const char* name) { return be16(Hex16(f(n), QLatin1String(name))); };
    QByteArray items;
    h264Item(items, 0x00, one(1, "input"));
    h264Item(items, 0x01, one(2, "audio input"));
    h264Item(items, 0x02, one(3, "video mode"));
    h264Item(items, 0x03, be32(Dec32(f(4), QStringLiteral("video bit rate"))));
    h264Item(items, 0x04, one(5, "audio bit rate"));
    h264Item(items, 0x05, two(6, "PMT PID"));
    h264Item(items, 0x06, two(7, "video PID"));
    h264Item(items, 0x07, two(8, "audio PID"));
    h264Item(items, 0x08, two(9, "PCR PID"));
    // The fixed width of 20 keeps the frame's length constant whatever name is typed.
    h264Item(items, 0x09, FixedName(f(10), 20, ' '));
    h264Item(items, 0x0A, one(11, "SDT"));
    h264Item(items, 0x0B, be32(Dec32(f(12), QStringLiteral("transport stream bit rate"))));
    h264Item(items, 0x0C, two(13, "original network id"));
    h264Item(items, 0x0D, two(14, "transport stream id"));
    h264Item(items, 0x0E, FixedName(f(15), 20, ' '));
    h264Item(items, 0x10, two(16, "program number"));
    h264Item(items, 0x11, QByteArray(1, char(versionNumber & 0xFF)));
    // 0x0088 is 136: seventeen items with 4 header bytes each make 68, and their data makes
    // another 68. Adding an item or changing a width means changing this number too.
    return DeviceCommandFrame(0x01, 0x0088, items);
}

QByteArray H264NetworkFrame(const QString& text) {
    auto f = [&](int n) { return EndedItem(text, QLatin1Char(';'), n); };
    // The block is 30 bytes, the 0x1E of the item header: four addresses of 4, a port of 2 and two
    // MACs of 6. Their order is the layout, so it must not change.
    QByteArray block = Ipv4Bytes(f(1), QStringLiteral("destination IP")) + Ipv4Bytes(f(2), QStringLiteral("stream IP")) +
                       Ipv4Bytes(f(3), QStringLiteral("stream gateway")) +
                       Ipv4Bytes(f(4), QStringLiteral("stream netmask"));
    AppendBe16(block, Dec16(f(5), QStringLiteral("destination UDP port")));
    block += MacBytes(f(6), QStringLiteral("target MAC")) + MacBytes(f(7), QStringLiteral("stream MAC"));
    // The length field reads 0x001C, as the encoder expects it.
    return DeviceCommandFrame(0x01, 0x001C, QByteArray("\x08\x12\x00\x1E", 4) + block);
}

QByteArray H264MacFrame(const QString& mac) {
    return DeviceCommandFrame(0x01, 0x000A, QByteArray("\x08\x0F\x00\x06", 4) + MacBytes(mac, QStringLiteral("MAC")));
}

QByteArray H264BlockRequest() {
    // The explicit size is needed because the bytes contain zeros, at which a plain string
    // conversion would stop.
    return DeviceCommandFrame(0x02, 0x0004, QByteArray("\x08\x50\x00\x00", 4));
}

// Needs at least 101 bytes, as the last MAC ends at offset 100. Fields 1 to 16 come out in the
// order H264ParameterFrame reads them, which is why the offsets jump about; `sep` is used only
// inside the MACs.
QString H264BlockText(const QByteArray& b, QChar sep) {
    QString t;
    auto add = [&t](const QString& v) { t += v + QLatin1Char(';'); };
    auto dec = [&](int i) { add(QString::number(uint8_t(b[i]))); };
    auto name = [&](int at) {
        QByteArray bytes = b.mid(at, 20);
        // Zero bytes are removed wherever they stand, so padding does not reach the shown name.
        bytes.replace('\0', QByteArray());
        add(plat::fromCp936(bytes));
    };
    auto ip = [&](int at) {
        add(QStringLiteral("%1.%2.%3.%4").arg(uint8_t(b[at])).arg(uint8_t(b[at + 1])).arg(uint8_t(b[at + 2])).arg(uint8_t(b[at + 3])));
    };
    auto mac = [&](int at) {
        QStringList groups;
        for (int i = 0; i < 6; ++i)
            groups << hd::ToHex(uint8_t(b[at + i]), 2);
        add(groups.join(sep));
    };
    dec(0);
    dec(1);
    dec(2);
    add(QString::number(Be32At(b, 3)));
    dec(7);
    for (int at : {8, 10, 12, 14})
        add(Hex4(Be16At(b, at)));
    name(27);
    dec(16);
    add(QString::number(Be32At(b, 23)));
    add(Hex4(Be16At(b, 19)));
    add(Hex4(Be16At(b, 21)));
    name(47);
    add(Hex4(Be16At(b, 17)));
    const uint8_t minor = uint8_t(b[68]);
    // The second version byte holds one decimal digit in each half: bytes 02 and 15 hex give 2 *
    // 100 + 1 * 10 + 5 = 215.
    add(QString::number(uint8_t(b[67]) * 100 + (minor >> 4) * 10 + (minor & 0x0F)));
    dec(69);
    dec(70);
    for (int at : {71, 75, 79, 83})
        ip(at);
    add(QString::number(Be16At(b, 87)));
    mac(89);
    mac(95);
    return t;
}

QByteArray QpskModulatorMacFrame(const QString& digits) {
    const QByteArray mac = HexBytes(digits, 6, QStringLiteral("MAC"));
    // HexBytes has already refused more than six bytes, so this catches the short ones. Unlike
    // MacBytes, the text here is plain hex digits; six bytes after the 4-byte item header make the
    // 0x000A below.
    if (mac.size() != 6)
        throw BadValue(QStringLiteral("MAC"), digits);
    return DeviceCommandFrame(0x01, 0x000A, QByteArray("\x04\x14\x00\x06", 4) + mac);
}

} // namespace frames
