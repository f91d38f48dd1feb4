/*
 * Turns the output and channel values of a four-channel modulator into text and back, and holds
 * the arithmetic for its list items and frequencies. Two tables of commands and sizes drive the
 * get requests, the expected reply lengths and the walk through a reply. A reply becomes both a
 * ";"-ended text and raw numbers, and a set frame takes each field either from such raw numbers or
 * from text. A value that does not fit throws frames::BadValue while the frame is still being
 * built. The functions keep no state between calls.
 */
#include "hubdesk/devpages/Qam4Values.h"

#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"

#include "common/Qam4ChannelPlan.h"

#include <algorithm>
#include <functional>

namespace qam4 {

namespace {

constexpr uint8_t kClass = 0x0E;
constexpr int kItemHead = 4; // address, command, 16-bit length

// The items of a get, with their value sizes.
struct Value {
    uint8_t command;
    int size;
};
// The order here is the order of the request, of the walk through the reply and of the text's
// fields. The first six are also what OutputValuesFrame sends, at the same field numbers; the last
// three are only read.
constexpr Value kOutputValues[] = {{0x00, 4}, {0x01, 1}, {0x02, 4}, {0x03, 1}, {0x04, 2},
                                   {0x05, 1}, {0x06, 1}, {0x07, 1}, {0x08, 1}};
// Repeated for each of the four channels. Only 0x00, 0x01 and 0x08 are sent back, so a text read
// has seven fields a channel while a text to send has three.
constexpr Value kChannelValues[] = {{0x00, 1}, {0x01, 2}, {0x02, 1}, {0x03, 1}, {0x04, 4}, {0x05, 4}, {0x08, 1}};

constexpr int dataBytes(const Value* values, int count, int repeats) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += kItemHead + values[i].size;
    // The 1 is the class byte, which stands once in front of all the items. For the outputs that
    // is 1 + 9 × 4 + 16 = 53 bytes, for the channels 1 + 4 × (7 × 4 + 14) = 169.
    return 1 + n * repeats;
}

uint8_t byteAt(const QByteArray& b, int i) {
    return uint8_t(b[i]);
}

// High half, point, low half, each in decimal: 0x12 gives "1.2" and 0x1A gives "1.10".
QString nibbles(uint8_t v) {
    return QString::number(v >> 4) + QLatin1Char('.') + QString::number(v & 0x0F);
}

QString bytePairText(const QByteArray& b, int at) {
    return QString::number(byteAt(b, at)) + QLatin1Char('.') + QString::number(byteAt(b, at + 1));
}

// Two 16-bit numbers joined without padding: 474 and 125 give "474.125", 474 and 5 give "474.5".
// splitDecimal takes such a text apart into the same two numbers.
QString pair16(const QByteArray& b, int at) {
    return QString::number(frames::Be16At(b, at)) + QLatin1Char('.') + QString::number(frames::Be16At(b, at + 2));
}

// The fields of a value text; BadValue when it holds fewer than n.
QStringList fieldsOf(const QString& text, int n) {
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    // Only too few fields are refused; further ones are ignored.
    if (f.size() < n)
        throw frames::BadValue(QStringLiteral("value text"), text);
    return f;
}

bool allDigits(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// "integer.fraction" as the two numbers the device takes: the integer part
// and the value of the fraction's digits (at most maxDigits of them, none:
// 0). Both must fit `limit`.
std::pair<uint32_t, uint32_t> splitDecimal(const QString& text, int maxDigits, uint32_t limit, const char* field) {
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    // Digits past maxDigits are cut off, not rounded. What is left counts as a plain number, so
    // "474.5" gives 474 and 5 but "474.500" gives 474 and 500.
    const QString fraction = point < 0 ? QString() : t.mid(point + 1).left(maxDigits);
    const auto bad = [&] { return frames::BadValue(QString::fromLatin1(field), text); };
    // Nine digits at most keep toUInt from overflowing. A sign is no digit, so negative values end
    // here too, as does a text that starts with the point.
    if (whole.isEmpty() || whole.size() > 9 || !allDigits(whole) || !allDigits(fraction))
        throw bad();
    const uint32_t w = whole.toUInt();
    const uint32_t f = fraction.isEmpty() ? 0 : fraction.toUInt();
    // The fraction is held to the limit as well, since it travels in a field of the same width:
    // with limit 255 "1.255" passes and "1.256" throws.
    if (w > limit || f > limit)
        throw bad();
    return {w, f};
}

// Writes one item the way the reply walks expect it: address, command, the value's length in two
// bytes, then the value.
void item(QByteArray& out, uint8_t address, uint8_t command, const QByteArray& value) {
    out.append(char(address));
    out.append(char(command));
    frames::AppendBe16(out, uint32_t(value.size()));
    out.append(value);
}

QByteArray be16Pair(uint32_t a, uint32_t b) {
    QByteArray v;
    frames::AppendBe16(v, a);
    frames::AppendBe16(v, b);
    return v;
}

QByteArray bytePair(uint32_t a, uint32_t b) {
    return QByteArray(1, char(a)) + char(b);
}

QByteArray byte(const QString& text, const char* field) {
    return QByteArray(1, char(frames::Dec8(text, QString::fromLatin1(field))));
}

// A value's bytes as one big-endian number, and back.
qint64 rawAt(const QByteArray& b, int at, int size) {
    // Values are at most four bytes, so the 64-bit result is never negative. The bytes 01 DA 00 7D
    // become 0x01DA007D.
    qint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | byteAt(b, at + i);
    return v;
}

QByteArray rawBytes(qint64 v, int size) {
    QByteArray out(size, '\0');
    // Filled from the last byte backwards, so a small number keeps its leading zero bytes and the
    // item its full length.
    for (int i = size - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}

// The values of the items a get reads, by command, for the commands asked.
template <std::size_t N>
std::array<qint64, N> rawValues(const QByteArray& data, const Value* values, int count, int repeats,
                                std::initializer_list<uint8_t> commands) {
    std::array<qint64, N> out{};
    // Results are packed in reply order, not indexed by command. For the channels that makes 3 ×
    // (channel - 1) the first of a channel's three, the numbering ChannelValuesFrame uses. N has
    // to be the number of commands asked times repeats.
    std::size_t k = 0;
    int at = 1;
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < count; ++i) {
            // Items are found by position: the head is stepped over, and the table alone says
            // which value follows. The data must hold the whole reply, as the length is not tested
            // here.
            at += kItemHead;
            if (std::find(commands.begin(), commands.end(), values[i].command) != commands.end() && k < N)
                out[k++] = rawAt(data, at, values[i].size);
            // Advances for items not asked for too, otherwise every later value would be read from
            // the wrong place.
            at += values[i].size;
        }
    return out;
}

int sizeOf(const Value* values, int count, uint8_t command) {
    for (int i = 0; i < count; ++i)
        if (values[i].command == command)
            return values[i].size;
    return 0;
}

QByteArray gain(const QString& text) {
    // Whole dB and the fraction's digits go into one byte each: "2.5" is sent as 2 and 5.
    const auto [w, f] = splitDecimal(text, 9, 255, "gain");
    return bytePair(w, f);
}

// A decimal text times 1000, exactly; BadValue for anything else.
qint64 thousandths(const QString& text, const char* field) {
    const std::optional<qint64> v = ScaledDecimal(text, 3);
    if (!v)
        throw frames::BadValue(QString::fromLatin1(field), text);
    return *v;
}

} // namespace

QByteArray OutputValuesRequest() {
    QByteArray body(1, char(kClass));
    for (const Value& v : kOutputValues)
        body += bytePair(0x00, v.command);
    // The number given with the body is its size plus 4, here 19 + 4 = 23. The other three frames
    // follow the same rule, so a change to a table or to the items sent must change it too.
    return frames::ChecksummedDeviceFrame(0x02, 0x0017, body);
}

QByteArray ChannelValuesRequest() {
    QByteArray body(1, char(kClass));
    for (uint8_t channel = 1; channel <= 4; ++channel)
        for (const Value& v : kChannelValues)
            body += bytePair(channel, v.command);
    // 1 + 4 × 7 × 2 = 57 bytes of body, plus 4.
    return frames::ChecksummedDeviceFrame(0x02, 0x003D, body);
}

int OutputDataBytes() {
    return dataBytes(kOutputValues, int(std::size(kOutputValues)), 1);
}

int ChannelDataBytes() {
    return dataBytes(kChannelValues, int(std::size(kChannelValues)), 4);
}

QString OutputValuesText(const QByteArray& data) {
    // A short reply gives an empty text, never a partly filled one.
    if (data.size() < OutputDataBytes())
        return QString();
    QString text;
    int at = 1;
    for (const Value& v : kOutputValues) {
        at += kItemHead;
        switch (v.command) {
        case 0x00: // MHz and the fraction's value
            text += pair16(data, at);
            break;
        case 0x04: // dB and the fraction's value
            text += bytePairText(data, at);
            break;
        case 0x02: // Mbaud and thousandths
            text += hd::ThousandthsText(frames::Be16At(data, at), frames::Be16At(data, at + 2));
            break;
        case 0x06:
        case 0x07:
        case 0x08:
            text += nibbles(byteAt(data, at));
            break;
        default:
            text += QString::number(byteAt(data, at));
        }
        text += QLatin1Char(';');
        at += v.size;
    }
    return text;
}

QString ChannelValuesText(const QByteArray& data) {
    if (data.size() < ChannelDataBytes())
        return QString();
    QString text;
    int at = 1;
    for (int channel = 0; channel < 4; ++channel) {
        for (const Value& v : kChannelValues) {
            at += kItemHead;
            // The gain is the one two-byte value and is shown as a byte pair; four-byte values are
            // two 16-bit halves, and the rest are single bytes.
            if (v.command == 0x01)
                text += bytePairText(data, at);
            else if (v.size == 4)
                text += pair16(data, at);
            else
                text += QString::number(byteAt(data, at));
            text += QLatin1Char(';');
            at += v.size;
        }
    }
    return text;
}

OutputRaw OutputRawValues(const QByteArray& data) {
    return rawValues<6>(data, kOutputValues, int(std::size(kOutputValues)), 1, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
}

ChannelRaw ChannelRawValues(const QByteArray& data) {
    return rawValues<12>(data, kChannelValues, int(std::size(kChannelValues)), 4, {0x00, 0x01, 0x08});
}

QByteArray OutputValuesFrame(const QString& text, const OutputKept& device) {
    // All six fields must be present even when the device's own values replace some of them.
    const QStringList f = fieldsOf(text, 6);
    // A field the device's own value fills is neither read from the text
    // nor judged.
    const auto value = [&](int field, uint8_t command, const std::function<QByteArray()>& fromText) {
        const auto& kept = device[std::size_t(field)];
        // The text is converted only when no kept value exists, so an unreadable text in a kept
        // field does not throw. Kept bytes go back exactly as they were read.
        return kept ? rawBytes(*kept, sizeOf(kOutputValues, int(std::size(kOutputValues)), command)) : fromText();
    };
    QByteArray body(1, char(kClass));
    item(body, 0x00, 0x00, value(0, 0x00, [&] {
             const auto [mhz, fraction] = splitDecimal(f[0], 3, 0xFFFF, "start frequency");
             return be16Pair(mhz, fraction);
         }));
    item(body, 0x00, 0x01, value(1, 0x01, [&] { return byte(f[1], "constellation"); }));
    item(body, 0x00, 0x02, value(2, 0x02, [&] {
             const std::optional<hd::WholeThousandths> rate = hd::SplitThousandths(f[2]);
             // The whole part has to fit the 16-bit half it is sent in.
             if (!rate || rate->whole > 0xFFFF)
                 throw frames::BadValue(QStringLiteral("symbol rate"), f[2]);
             return be16Pair(rate->whole, rate->thousandths);
         }));
    item(body, 0x00, 0x03, value(3, 0x03, [&] { return byte(f[3], "bandwidth"); }));
    item(body, 0x00, 0x04, value(4, 0x04, [&] { return gain(f[4]); }));
    item(body, 0x00, 0x05, value(5, 0x05, [&] { return byte(f[5], "frequency mode"); }));
    // The body is 1 + 6 × 4 + 13 = 38 bytes, plus 4.
    return frames::ChecksummedDeviceFrame(0x01, 0x002A, body);
}

QByteArray ChannelValuesFrame(const QString& text, const ChannelKept& device) {
    const QStringList f = fieldsOf(text, 12);
    const auto value = [&](int field, uint8_t command, const std::function<QByteArray()>& fromText) {
        const auto& kept = device[std::size_t(field)];
        return kept ? rawBytes(*kept, sizeOf(kChannelValues, int(std::size(kChannelValues)), command)) : fromText();
    };
    QByteArray body(1, char(kClass));
    for (int channel = 1; channel <= 4; ++channel) {
        // Three fields a channel: channel 3 takes fields 6, 7 and 8.
        const int at = 3 * (channel - 1);
        item(body, uint8_t(channel), 0x00, value(at, 0x00, [&] { return byte(f[at], "channel on"); }));
        item(body, uint8_t(channel), 0x01, value(at + 1, 0x01, [&] { return gain(f[at + 1]); }));
        item(body, uint8_t(channel), 0x08, value(at + 2, 0x08, [&] { return byte(f[at + 2], "NIT output"); }));
    }
    // The body is 1 + 4 × 16 = 65 bytes, plus 4.
    return frames::ChecksummedDeviceFrame(0x01, 0x0045, body);
}

int ConstellationItem(const QString& code) {
    bool ok = false;
    const int c = code.trimmed().toInt(&ok);
    // The codes are single bits: 1, 2, 4, 8 and 16 are items 0 to 4. Any other code, such as 3, or
    // a text that is no number gives -1.
    for (int i = 0; ok && i < 5; ++i)
        if (c == 1 << i)
            return i;
    return -1;
}

int BandwidthItem(const QString& code) {
    bool ok = false;
    const int c = code.trimmed().toInt(&ok);
    // The list runs opposite to the codes: code 1 is item 0 and code 0 is item 1.
    return ok && (c == 0 || c == 1) ? 1 - c : -1;
}

int GainItem(const QString& gain, int items) {
    const std::optional<qint64> tenths = ScaledDecimal(gain, 1);
    if (!tenths || *tenths < 0)
        return -1;
    // Items are half a dB apart, so a value between two takes the lower: 2.7 is 27 tenths and
    // gives item 5, which is 2.5. This must match the step in GainItems.
    const qint64 item = *tenths / 5;
    return item < items ? int(item) : -1;
}

int ModeIndex(const QString& code) {
    return ConstellationItem(code); // the same powers of two
}

QStringList GainItems(int maxDb) {
    QStringList items;
    // Counting in whole tenths keeps the steps exact; a maximum of 10 gives 21 items.
    for (int tenths = 0; tenths <= maxDb * 10; tenths += 5)
        items << ShortestDecimal(tenths, 1);
    return items;
}

QString CapSymbolRate(const QString& rate, bool eightMhz) {
    const qint64 cap = eightMhz ? 7000 : 5217;
    // In thousandths of a Mbaud, so the caps are 7 and 5.217. A rate at or below the cap comes
    // back as it was typed.
    return thousandths(rate, "symbol rate") > cap ? ShortestDecimal(cap, 3) : rate;
}

QString FloorStartFrequency(const QString& start) {
    QString t = start.trimmed();
    // "474." is treated as "474", which then returns without any rounding.
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    if (point < 0)
        return t;
    const QString whole = t.left(point);
    const QString digits = t.mid(point + 1).left(3);
    if (!allDigits(whole) || !allDigits(digits) || whole.isEmpty())
        throw frames::BadValue(QStringLiteral("start frequency"), start);
    // Padding makes the digits true thousandths: "474.3" is 300, not 3.
    const int fraction = digits.leftJustified(3, QLatin1Char('0')).toInt();
    // Rounds down to a multiple of 0.125, so "474.3" becomes "474.250". The fraction is then 0 or
    // three digits long, which splitDecimal reads as thousandths.
    return whole + QLatin1Char('.') + QString::number(fraction / 125 * 125);
}

QString FitStartToBand(const QString& start, int bandwidthMhz, int mode) {
    const qint64 value = thousandths(start, "start frequency");
    // Distance from the start to the last channel in use. Mode 5 leaves out the fifth position, so
    // the fourth, three bandwidths up, is the last.
    const qint64 span = qint64(mode == 5 ? 3 : 4) * bandwidthMhz * 1000;
    // With 8 MHz in mode 2 the span is 32, so a start of 830 is pulled down to 828; in mode 5 the
    // highest start is 836.
    if (value + span > 860'000)
        return QString::number(860 - span / 1000);
    // Mode 1 leaves out the first position, so the start may lie one bandwidth lower: with 8 MHz
    // it may be 40, as the first channel in use is then at 48.
    const qint64 bottom = mode == 1 ? 48 - bandwidthMhz : 48;
    if (value < bottom * 1000)
        return QString::number(bottom);
    return start;
}

std::array<QString, 5> ChannelFrequencies(const QString& start, const QString& bandwidth) {
    const qint64 first = thousandths(start, "start frequency");
    bool ok = false;
    // The last three characters are dropped as the unit, and what is left must be a whole number.
    const int spacing = bandwidth.left(bandwidth.size() - 3).toInt(&ok);
    // left() with a negative count returns the whole text, so a bare "12" would pass as a number
    // without the length test.
    if (!ok || bandwidth.size() < 4)
        throw frames::BadValue(QStringLiteral("bandwidth"), bandwidth);
    // Every position: the list leaves out the mode's own.
    const std::vector<qint64> plan = hd::ChannelFrequencyPlan(first, spacing, 0);
    std::array<QString, 5> out;
    for (int i = 0; i < 5; ++i)
        out[std::size_t(i)] = ShortestDecimal(plan[std::size_t(i)], 3);
    return out;
}

QString WithSection(const QString& value, int s, const QString& section) {
    QStringList sections = value.split(QLatin1Char('\\'));
    // The text after the last "\\" is no section.
    const QString tail = sections.takeLast();
    // Pads to at least four sections, so that section s, counted from 1, exists before it is
    // replaced. Setting section 3 of two keeps both, adds the new one and leaves the fourth empty.
    while (sections.size() < std::max(s, 4))
        sections.append(QString());
    sections[s - 1] = section;
    return sections.join(QLatin1Char('\\')) + QLatin1Char('\\') + tail;
}

} // namespace qam4
