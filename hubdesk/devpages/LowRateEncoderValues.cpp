// The low-rate encoder's channel block, text and frames.
#include "hubdesk/devpages/LowRateEncoderValues.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "common/DecimalText.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "platform/Codepage.h"

namespace lowrate {

namespace {

// Converts between the encoder's byte blocks and the ";"-ended texts the page works with, and
// wraps requests and settings into device frames. A read goes out through one of the request
// functions, and the matching text function decodes the reply block by fixed offsets or by the
// width table. A set runs the other way: the text is split into fields, each is checked and
// appended, and the finished data goes into a command frame. Nothing is kept between calls. The
// bit rate is the one asymmetric field: it is read out in Mbit/s but set as a rate code, and
// RatePosition leads from one to the other.
constexpr int kFirstRateCode = 8;
constexpr int kLastRateCode = 120;

// The widths of the block's fields, in field order.
constexpr int kWidths[kChannelFields] = {1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 20, 20, 2, 2, 2, 2, 2, 2};

// A rate code counts steps of 0.125 Mbit/s, so code 9 gives 1125 thousandths and the text 1.125.
QString rateText(int code) {
    return ShortestDecimal(code * 125, 3);
}

} // namespace

QByteArray ChannelReadRequest(int channel) {
    return frames::DeviceCommandFrame(0x02, 0x0005, frames::EncoderMuxItem(0x0001) + char(channel));
}

QByteArray TsConfigRequest() {
    return frames::DeviceCommandFrame(0x02, 0x0004, frames::EncoderMuxItem(0x0008));
}

// The block is indexed up to byte 9 without a length check, so the caller must pass at least
// kTsConfigBytes. The rate is three bytes, high byte first; version bytes 1 and 2 come out as 100
// + 20 = 120.
QString TsConfigText(const QByteArray& b) {
    const uint32_t rate = (uint32_t(uint8_t(b[4])) << 16) | (uint32_t(uint8_t(b[5])) << 8) | uint8_t(b[6]);
    return frames::Hex4(frames::Be16At(b, 0)) + u';' + frames::Hex4(frames::Be16At(b, 2)) + u';' +
           QString::number(rate) + u';' + QString::number(uint8_t(b[7])) + u';' +
           QString::number(100 * uint8_t(b[8]) + 10 * uint8_t(b[9])) + u';';
}

QByteArray TsConfigFrame(const QString& text) {
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    // Fields are numbered from 1 here. A field the text does not have reads as an empty string, so
    // the checks below also deal with a text that is too short.
    const auto field = [&f](int n) { return f.value(n - 1); };
    QByteArray data;
    for (auto [n, name] : {std::pair{1, "TS ID"}, {2, "Org net ID"}}) {
        // The length is tested on the trimmed text, so blanks around a four-digit id do no harm
        // while a fifth digit is refused, even a leading zero.
        if (field(n).trimmed().size() > 4)
            throw frames::BadValue(QString::fromLatin1(name), field(n), SettingsStore::HexToInt(field(n).trimmed()) < 0);
        frames::AppendBe16(data, frames::Hex16(field(n), QString::fromLatin1(name)));
    }
    const uint32_t rate = frames::Dec32(field(3), QStringLiteral("rate"));
    // An empty rate is refused explicitly instead of being left to the number conversion. The
    // upper bound is what the three bytes below can carry, 16777215.
    if (field(3).trimmed().isEmpty() || rate > 0xFFFFFF)
        throw frames::BadValue(QStringLiteral("rate"), field(3));
    // High byte first, the order in which TsConfigText puts the rate together again.
    data += char(rate >> 16);
    data += char((rate >> 8) & 0xFF);
    data += char(rate & 0xFF);
    if (field(4).trimmed().isEmpty())
        throw frames::BadValue(QStringLiteral("sampling"), field(4), true);
    data += char(frames::Dec8(field(4), QStringLiteral("sampling")));
    // The length field counts class, address and command only.
    return frames::DeviceCommandFrame(0x01, 0x0004, frames::EncoderMuxItem(0x0007) + data);
}

QByteArray InputInterfaceRequest() {
    return frames::DeviceCommandFrame(0x02, 0x0004, frames::EncoderMuxItem(0x000A));
}

QByteArray InputInterfaceFrame(quint8 interface) {
    return frames::DeviceCommandFrame(0x01, 0x0005, frames::EncoderMuxItem(0x000C) + char(interface));
}

QByteArray NetConfigRequest() {
    return frames::DeviceCommandFrame(0x02, 0x0004, frames::EncoderMuxItem(0x0009));
}

// The layout is three addresses at 0, 4 and 8, a MAC at 12, an address at 18, the port at 22 and a
// second MAC at 24. The last MAC ends at byte 29, so the block must hold kNetConfigBytes; nothing
// here checks it.
QString NetConfigText(const QByteArray& b, QChar separator) {
    const auto address = [&b](int at) {
        return QStringLiteral("%1.%2.%3.%4")
            .arg(uint8_t(b[at]))
            .arg(uint8_t(b[at + 1]))
            .arg(uint8_t(b[at + 2]))
            .arg(uint8_t(b[at + 3]));
    };
    const auto mac = [&](int at) {
        QStringList pairs;
        for (int i = 0; i < 6; ++i)
            pairs << QStringLiteral("%1").arg(uint8_t(b[at + i]), 2, 16, QLatin1Char('0')).toUpper();
        return pairs.join(separator);
    };
    return address(0) + u';' + address(4) + u';' + address(8) + u';' + mac(12) + u';' + address(18) + u';' +
           QString::number(frames::Be16At(b, 22)) + u';' + mac(24) + u';';
}

QString ChannelText(const QByteArray& block) {
    QString text;
    int at = 0;
    for (int field = 1; field <= kChannelFields; ++field) {
        const int width = kWidths[field - 1];
        // The offset of a field is the sum of the widths before it, so one wrong width shifts
        // every later field. The widths add up to 70, and a shorter block would leave a slice with
        // no first byte to read below.
        const QByteArray bytes = block.mid(at, width);
        at += width;
        QString value;
        if (field == 14 || field == 15) {
            QByteArray name;
            for (char c : bytes)
                if (c != '\0')
                    name += c;
            // A ";" would end the field early: the text leaves it out (the
            // device's bytes go back whole while the name is not edited).
            value = plat::fromCp936(name).trimmed().remove(QLatin1Char(';'));
        } else if (field >= 16 && field <= 20) {
            value = frames::Hex4(frames::Be16At(bytes, 0));
        } else {
            // One-byte fields are unsigned except field 11, which is read as signed: byte 0xF6
            // shows as -10 there and as 246 elsewhere.
            const int number = width == 1 ? uint8_t(bytes[0]) : frames::Be16At(bytes, 0);
            value = field == 3 ? rateText(number) : field == 11 ? QString::number(int8_t(bytes[0]))
                                                                : QString::number(number);
        }
        text += value + QLatin1Char(';');
    }
    return text;
}

QByteArray ChannelSetFrame(int channel, const QString& text,
                           const std::array<std::optional<QByteArray>, 2>& deviceNames) {
    static const char* const kNames[kChannelFields] = {
        "video standard", "coding format", "bit rate",  "resolution", "bit mode",      "GOP",
        "aspect ratio",   "brightness",    "contrast",  "saturation", "hue",           "audio format",
        "audio bit rate", "program name",  "provider",  "program number", "PMT PID",   "video PID",
        "PCR PID",        "audio PID",     "output"};
    const QStringList fields = frames::EndedItems(text, QLatin1Char(';'));
    QByteArray block;
    for (int field = 1; field <= kChannelFields; ++field) {
        const QString name = QString::fromLatin1(kNames[field - 1]);
        // A short text stops at the first field it lacks, with that field's name in the exception.
        // The block is local, so whatever was appended so far is dropped.
        if (fields.size() < field)
            throw frames::BadValue(name, QString(), true);
        const QString& v = fields[field - 1];
        const int width = kWidths[field - 1];
        if (field == 14 || field == 15) {
            // Index 0 is the program name, index 1 the provider. Device bytes of any other length
            // than 20 are passed over in favour of the text, because they would shift all the
            // fields behind them.
            const std::optional<QByteArray>& device = deviceNames[std::size_t(field - 14)];
            block += device && device->size() == kNameBytes ? *device : frames::FixedName(v, kNameBytes, '\0');
        } else if (field >= 16) {
            // The output's two bytes as the device's own value came (the
            // buttons give 0 or 1 only).
            frames::AppendBe16(block, field == 21 ? frames::Dec16(v, name) : frames::Hex16(v, name));
        } else if (field == 11) {
            bool ok = false;
            const int hue = v.trimmed().toInt(&ok);
            // Both the signed and the unsigned spelling of the byte are accepted: -10 and 246 each
            // become 0xF6, which ChannelText shows as -10.
            if (!ok || hue < -128 || hue > 255)
                throw frames::BadValue(name, v, !ok);
            block += char(hue & 0xFF);
        } else if (width == 1) {
            block += char(frames::Dec8(v, name));
        } else {
            frames::AppendBe16(block, frames::Dec16(v, name));
        }
    }
    // The length 0x004B is 75: four bytes of class, address and command, one of channel and the 70
    // of the block. It has to change with the width table.
    return frames::DeviceCommandFrame(0x01, 0x004B, frames::EncoderMuxItem(0x0001) + char(channel) + block);
}

QStringList RateItems() {
    QStringList items;
    for (int code = kFirstRateCode; code <= kLastRateCode; ++code)
        items << rateText(code) + QStringLiteral("Mbps");
    return items;
}

int RatePosition(const QString& mbps) {
    QString t = mbps.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Working in whole thousandths keeps the comparison exact: "1,125" becomes 1125, which is code
    // 9 and position 1. A value such as 1.1 leaves a remainder and is no list entry.
    const std::optional<qint64> thousandths = ScaledDecimal(t, 3);
    if (!thousandths || *thousandths % 125 != 0)
        return -1;
    const qint64 code = *thousandths / 125;
    // The range is checked on the 64-bit value, before the cast to int could cut a very large
    // number down to a valid position.
    if (code < kFirstRateCode || code > kLastRateCode)
        return -1;
    return int(code - kFirstRateCode);
}

} // namespace lowrate
