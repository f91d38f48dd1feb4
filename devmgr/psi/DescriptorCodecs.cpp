/*
 * Converts between the raw payload bytes of PSI/SI descriptors and the texts and numbers an editor
 * shows, and names descriptor tags, stream types and coded text. Decoders check the payload length
 * before reading and return false or an empty text when it is too short. Encoders parse and
 * range-check their input before touching the descriptor, so a refused edit leaves it as it was.
 * The delivery encoders keep the descriptor's length, while the list and CA encoders set a new
 * one. Names go through DvbNameText, which picks the character set from the first byte.
 */
#include "devmgr/psi/DescriptorCodecs.h"

#include "common/DeliveryDescriptors.h"
#include "common/HexText.h"
#include "platform/Codepage.h"

#include <array>
#include <cstring>
#include <optional>

namespace psi {

namespace {

using Payload11 = std::array<uint8_t, 11>;

// A need of 0 accepts an empty payload but still refuses a null descriptor or null payload
// pointer.
bool hasPayload(const TDescriptorInfo* d, int need) {
    return d && d->payload && d->descriptor_length >= need;
}

// The 11 built bytes over the first descriptor_length payload bytes.
bool writeDelivery(TDescriptorInfo* d, const Payload11& bytes) {
    if (!d || !d->payload) return false;
    // The length field bounds the copy and is not changed: a length of 8 takes the first 8 built
    // bytes, and a length of 13 keeps its last 2 bytes.
    const std::size_t n = d->descriptor_length < bytes.size() ? d->descriptor_length : bytes.size();
    std::memcpy(d->payload, bytes.data(), n);
    return true;
}

// The digits of a BCD text: intDigits + fracDigits digits, with the point
// after the integer digits or without a point. The nibbles are shown as the
// hex digits they are, so hex digits are taken back as they stand: a field
// that was not decimal on the wire survives an edit of its neighbours.
std::optional<QString> bcdDigits(const QString& text, int intDigits, int fracDigits) {
    QString digits = text;
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // With 4 integer digits, "0346.0000" has its point at index 4 and becomes "03460000";
        // "346.0000" is refused, since a shifted point would put digits into the wrong nibbles.
        if (dot != intDigits) return std::nullopt;
        digits.remove(dot, 1);
    }
    if (digits.size() != intDigits + fracDigits || !hd::ParseHex(digits, 16)) return std::nullopt;
    return digits;
}

// Digit pairs into bytes from `at` on (hex digits only, even count).
void packDigits(const QString& digits, Payload11& bytes, std::size_t at) {
    // "03460000" at 0 gives the bytes 03 46 00 00. The parse result is used unchecked, so the
    // digits must have passed bcdDigits first.
    for (int i = 0; i + 1 < digits.size() && at < bytes.size(); i += 2, ++at)
        bytes[at] = static_cast<uint8_t>(*hd::ParseHex(QStringView(digits).mid(i, 2), 2));
}

// The digits of a packed decimal field with a point after intDigits.
QString withPoint(QString digits, int intDigits) {
    return digits.insert(intDigits, QLatin1Char('.'));
}

// For 4 bits this takes 0 to 15. A larger or negative value would spill into neighbouring fields
// once shifted and combined.
bool fits(int value, int bits) { return value >= 0 && value < (1 << bits); }

// "a|b|c" into exactly n decimal fields, each at most its limit.
bool splitDecimalLine(const QString& line, int n, const quint64* limits, quint64* values) {
    // Empty parts are kept by the split, so "5||1" counts as three fields and does not pass for
    // two. On failure some values may already be written, so callers must use them only after
    // true.
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() != n) return false;
    for (int i = 0; i < n; ++i) {
        const auto v = hd::ParseDecimal(parts[i], limits[i]);
        if (!v) return false;
        values[i] = *v;
    }
    return true;
}

// The caller must have checked that the payload holds at least "from" bytes, or the length goes
// negative. Equal lengths give an empty text.
QString payloadHex(const TDescriptorInfo* d, int from) {
    return hd::BytesToHex(QByteArrayView(d->payload + from, d->descriptor_length - from));
}

} // namespace

bool DecodeCableDelivery(const TDescriptorInfo* d, QString& frequency, QString& symbolRate,
                         int& fecOuter, int& modulation, int& fecInner) {
    if (!hasPayload(d, hd::DeliveryPayloadLength)) return false;
    const hd::CableDeliveryFields f = hd::DecodeCableDeliveryFields(d->payload);
    // The point goes after digit 4 here and after digit 3 in the symbol rate, the places
    // EncodeCableDelivery expects it back.
    frequency = withPoint(f.frequency, 4);
    fecOuter = f.fecOuter;
    modulation = f.modulation;
    symbolRate = withPoint(f.symbolRate, 3);
    fecInner = f.fecInner;
    return true;
}

// Example: "0346.0000", "006.8750", outer FEC 2, modulation 3 and inner FEC 3 build 03 46 00 00 FF
// F2 03 00 68 75 03.
bool EncodeCableDelivery(TDescriptorInfo* d, const QString& frequency, const QString& symbolRate,
                         int fecOuter, int modulation, int fecInner) {
    const auto f = bcdDigits(frequency, 4, 4);
    const auto s = bcdDigits(symbolRate, 3, 4);
    if (!f || !s || !fits(fecOuter, 4) || !fits(modulation, 8) || !fits(fecInner, 4)) return false;
    Payload11 b{};
    packDigits(*f, b, 0);
    // The reserved bits between the frequency and the outer FEC are written as ones, here and in
    // the high nibble of the next byte.
    b[4] = 0xFF;
    b[5] = static_cast<uint8_t>(0xF0 | fecOuter);
    b[6] = static_cast<uint8_t>(modulation);
    // Seven digits fill three and a half bytes, so a 0 is added to make whole pairs. Its nibble is
    // the low half of byte 10, where the inner FEC goes next; packing after that would wipe the
    // FEC.
    packDigits(*s + QLatin1Char('0'), b, 7);
    b[10] = static_cast<uint8_t>((b[10] & 0xF0) | fecInner);
    return writeDelivery(d, b);
}

bool DecodeSatelliteDelivery(const TDescriptorInfo* d, QString& frequency,
                             QString& orbitalPosition, QString& symbolRate, int& westEastFlag,
                             int& polarization, int& modulation, int& fecInner) {
    if (!hasPayload(d, hd::DeliveryPayloadLength)) return false;
    const hd::SatelliteDeliveryFields f = hd::DecodeSatelliteDeliveryFields(d->payload);
    // Satellite frequencies have 3 digits before the point where cable has 4, so the two kinds of
    // text cannot be exchanged.
    frequency = withPoint(f.frequency, 3);
    orbitalPosition = withPoint(f.orbitalPosition, 3);
    westEastFlag = f.westEastFlag;
    polarization = f.polarization;
    modulation = f.modulation;
    symbolRate = withPoint(f.symbolRate, 3);
    fecInner = f.fecInner;
    return true;
}

bool EncodeSatelliteDelivery(TDescriptorInfo* d, const QString& frequency,
                             const QString& orbitalPosition, const QString& symbolRate,
                             int westEastFlag, int polarization, int modulation, int fecInner) {
    const auto f = bcdDigits(frequency, 3, 5);
    // Four digits make two bytes: "108.2" becomes 10 82.
    const auto o = bcdDigits(orbitalPosition, 3, 1);
    const auto s = bcdDigits(symbolRate, 3, 4);
    if (!f || !o || !s || !fits(westEastFlag, 1) || !fits(polarization, 2) ||
        !fits(modulation, 5) || !fits(fecInner, 4))
        return false;
    Payload11 b{};
    packDigits(*f, b, 0);
    packDigits(*o, b, 4);
    // The flag takes bit 7, polarization bits 6 and 5, and modulation the low five bits as one
    // value. Flag 1, polarization 2 and modulation 5 give 0xC5.
    b[6] = static_cast<uint8_t>((westEastFlag << 7) | (polarization << 5) | modulation);
    packDigits(*s + QLatin1Char('0'), b, 7);
    b[10] = static_cast<uint8_t>((b[10] & 0xF0) | fecInner);
    return writeDelivery(d, b);
}

bool DecodeTerrestrialDelivery(const TDescriptorInfo* d, QString& centreFrequency, int& bandwidth,
                               int& constellation, int& hierarchy, int& codeRateHp,
                               int& codeRateLp, int& guardInterval, int& transmissionMode,
                               int& otherFrequencyFlag) {
    if (!hasPayload(d, hd::DeliveryPayloadLength)) return false;
    const hd::TerrestrialDeliveryFields f = hd::DecodeTerrestrialDeliveryFields(d->payload);
    // This frequency is a plain binary number, not packed digits, so it is shown without a point
    // and in the field's own unit.
    centreFrequency = QString::number(f.centreFrequency);
    bandwidth = f.bandwidth;
    constellation = f.constellation;
    hierarchy = f.hierarchy;
    codeRateHp = f.codeRateHp;
    codeRateLp = f.codeRateLp;
    guardInterval = f.guardInterval;
    transmissionMode = f.transmissionMode;
    otherFrequencyFlag = f.otherFrequencyFlag;
    return true;
}

bool EncodeTerrestrialDelivery(TDescriptorInfo* d, const QString& centreFrequency, int bandwidth,
                               int constellation, int hierarchy, int codeRateHp, int codeRateLp,
                               int guardInterval, int transmissionMode, int otherFrequencyFlag) {
    // The limit is the largest value the four-byte field can hold.
    const auto f = hd::ParseDecimal(centreFrequency, 0xFFFFFFFFull);
    if (!f || !fits(bandwidth, 3) || !fits(constellation, 2) || !fits(hierarchy, 3) ||
        !fits(codeRateHp, 3) || !fits(codeRateLp, 3) || !fits(guardInterval, 2) ||
        !fits(transmissionMode, 2) || !fits(otherFrequencyFlag, 1))
        return false;
    Payload11 b{};
    // The high byte goes first: 57000000 is 0x0365C040 and is stored as 03 65 C0 40.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(*f >> (24 - 8 * i));
    b[4] = static_cast<uint8_t>((bandwidth << 5) | 0x1F);
    // Constellation 2, hierarchy 0 and HP rate 1 give 0x81. In the next byte, LP rate 0, guard
    // interval 1, mode 1 and other-frequency flag 0 give 0x0A.
    b[5] = static_cast<uint8_t>((constellation << 6) | (hierarchy << 3) | codeRateHp);
    b[6] = static_cast<uint8_t>((codeRateLp << 5) | (guardInterval << 3) |
                                (transmissionMode << 1) | otherFrequencyFlag);
    b[7] = b[8] = b[9] = b[10] = 0xFF;
    return writeDelivery(d, b);
}

bool DecodeServiceList(const TDescriptorInfo* d, QStringList& lines) {
    if (!hasPayload(d, 0)) return false;
    lines.clear();
    const uint8_t* p = d->payload;
    // An entry is a two-byte service id and a one-byte type. One or two bytes left at the end make
    // no line.
    for (int at = 0; at + 3 <= d->descriptor_length; at += 3)
        lines << QStringLiteral("%1|%2").arg((p[at] << 8) | p[at + 1]).arg(p[at + 2]);
    return true;
}

bool EncodeServiceList(TDescriptorInfo* d, const QStringList& lines) {
    // The length field is one byte, so 85 lines of 3 bytes are the most that fit. The payload
    // buffer must have room for the new length, which may exceed the old one.
    if (!d || !d->payload || lines.size() * 3 > 255) return false;
    static const quint64 limits[] = {0xFFFF, 0xFF};
    // The bytes are gathered apart from the payload, so a bad line further down cannot leave a
    // half-written list. "1234|1" becomes 04 D2 01.
    QByteArray bytes;
    for (const QString& line : lines) {
        quint64 v[2];
        if (!splitDecimalLine(line, 2, limits, v)) return false;
        bytes.append(char(v[0] >> 8)).append(char(v[0] & 0xFF)).append(char(v[1]));
    }
    std::memcpy(d->payload, bytes.constData(), bytes.size());
    d->descriptor_length = static_cast<uint8_t>(bytes.size());
    return true;
}

bool DecodeLogicalChannels(const TDescriptorInfo* d, QStringList& lines) {
    if (!hasPayload(d, 0)) return false;
    lines.clear();
    const uint8_t* p = d->payload;
    // The third field is a flag in the top bit of byte 2, and the number is the low 2 bits of that
    // byte with byte 3. The five bits between them are not shown.
    for (int at = 0; at + 4 <= d->descriptor_length; at += 4)
        lines << QStringLiteral("%1|%2|%3")
                     .arg((p[at] << 8) | p[at + 1])
                     .arg(p[at + 2] >> 7)
                     .arg(((p[at + 2] & 0x03) << 8) | p[at + 3]);
    return true;
}

bool EncodeLogicalChannels(TDescriptorInfo* d, const QStringList& lines) {
    // At 4 bytes a line, 63 lines (252 bytes) are the most the length byte allows.
    if (!d || !d->payload || lines.size() * 4 > 255) return false;
    static const quint64 limits[] = {0xFFFF, 1, 0x3FF};
    QByteArray bytes;
    for (const QString& line : lines) {
        quint64 v[3];
        if (!splitDecimalLine(line, 3, limits, v)) return false;
        // The five bits between flag and number are set to ones. "101|1|5" gives the word 0xFC05
        // and the bytes 00 65 FC 05, which decode to the same line.
        const quint64 word = (v[1] << 15) | 0x7C00 | v[2];
        bytes.append(char(v[0] >> 8)).append(char(v[0] & 0xFF));
        bytes.append(char(word >> 8)).append(char(word & 0xFF));
    }
    std::memcpy(d->payload, bytes.constData(), bytes.size());
    d->descriptor_length = static_cast<uint8_t>(bytes.size());
    return true;
}

bool DecodeServiceDescriptor(const TDescriptorInfo* d, QString& serviceName,
                             QString& providerName, int& serviceType) {
    if (!hasPayload(d, 2)) return false;
    const uint8_t* p = d->payload;
    const int len = d->descriptor_length;
    const int n = p[1];
    // The second length byte stands after the provider name, so it must be inside the payload
    // before it is read. With a provider of 3 bytes and a name of 4, the payload needs 3 + 3 + 4 =
    // 10 bytes.
    if (2 + n + 1 > len) return false;
    const int m = p[2 + n];
    if (3 + n + m > len) return false;
    serviceType = p[0];
    providerName = DvbNameText(QByteArrayView(p + 2, n));
    serviceName = DvbNameText(QByteArrayView(p + 3 + n, m));
    return true;
}

// The first service descriptor (tag 0x48) decides, even if it is empty and a later one is not. A
// null service, no such descriptor or an empty one gives -1.
int ServiceTypeOf(const TServiceInfo* service) {
    for (const TDescriptorInfo* d = service ? service->descriptors : nullptr; d; d = d->next)
        if (d->descriptor_tag == 0x48)
            return hasPayload(d, 1) ? d->payload[0] : -1;
    return -1;
}

QString DescriptorToHex(const TDescriptorInfo* d) {
    return hasPayload(d, 0) ? payloadHex(d, 0) : QString();
}

QString DescriptorToText(const TDescriptorInfo* d) {
    // The whole payload is read as one name, so its first byte may be taken as a character set
    // selector.
    return hasPayload(d, 0) ? DvbNameText(QByteArrayView(d->payload, d->descriptor_length))
                            : QString();
}

bool SplitCaDescriptor(const TDescriptorInfo* d, QString& caSystemId, QString& caPid,
                       QString& privateData) {
    if (!hasPayload(d, 4)) return false;
    const uint8_t* p = d->payload;
    caSystemId = hd::ToHex((p[0] << 8) | p[1], 4);
    // The top three bits are not part of the 13-bit PID: bytes E1 00 give 0100. The tag is not
    // checked here, unlike in CaDescriptorPidHex.
    caPid = hd::ToHex(((p[2] & 0x1F) << 8) | p[3], 4);
    privateData = payloadHex(d, 4);
    return true;
}

bool SetCaDescriptorData(TDescriptorInfo* d, const QString& caSystemId, const QString& caPid,
                         const QString& privateData) {
    if (!d || !d->payload) return false;
    const auto id = hd::ParseHex(caSystemId, 4);
    const auto pid = hd::ParseHex(caPid, 4);
    const auto priv = hd::HexToByteArray(privateData);
    // Four bytes go to the system id and PID, leaving 251 of the 255 for private data. Every text
    // is judged before the first write, and the payload must have room for the result.
    if (!id || !pid || *pid > 0x1FFF || !priv || priv->size() > 255 - 4) return false;
    uint8_t* p = d->payload;
    p[0] = static_cast<uint8_t>(*id >> 8);
    p[1] = static_cast<uint8_t>(*id & 0xFF);
    p[2] = static_cast<uint8_t>(*pid >> 8);
    p[3] = static_cast<uint8_t>(*pid & 0xFF);
    std::memcpy(p + 4, priv->constData(), priv->size());
    d->descriptor_length = static_cast<uint8_t>(4 + priv->size());
    return true;
}

// Both bytes are stored as given, so the caller also supplies the three bits above the PID. The
// system id, private data and length stay.
bool SetCaDescriptorPid(TDescriptorInfo* d, uint8_t high, uint8_t low) {
    if (!hasPayload(d, 4)) return false;
    d->payload[2] = high;
    d->payload[3] = low;
    return true;
}

QString CaDescriptorPidHex(const TDescriptorInfo* d) {
    // An empty text means that this is no CA descriptor or that it is too short to hold a PID.
    if (!hasPayload(d, 4) || d->descriptor_tag != 0x09) return QString();
    return hd::ToHex(((d->payload[2] & 0x1F) << 8) | d->payload[3], 4);
}

QString DescriptorTagName(int tag) {
    static const char* const k02to0E[] = {
        "Video_Descriptor", "Audio_Descriptor", "Hierarchy_Descriptor",
        "Registration_Descriptor", "Data_Stream_alignment_Descriptor",
        "Target_Background_Grid_Descriptor", "Video_Window_Descriptor", "CA_Descriptor",
        "ISO_639_Language_Descriptor", "System_Clock_Descriptor",
        "Multiplex_Buffer_Utilization_Descriptor", "Copyright_Descriptor",
        "Max_Bit_Rate_Descriptor"};
    // The place in the table is the tag minus 0x40, so 0x48 takes entry 8. The 47 entries must
    // keep their order and number, as the range test below relies on them.
    static const char* const k40to6E[] = {
        "Network_Name_Descriptor", "Service_List_Descriptor", "Stuffing_Descriptor",
        "Satellite_Delivery_System_Descriptor", "Cable_Delivery_System_Descriptor",
        "VBI_Date_Descriptor", "VBI_teletext_Descriptor", "Bouquet_name_Descriptor",
        "Service_Descriptor", "Country_Availability_Descriptor", "Linkage_Descriptor",
        "NVOD_reference_Descriptor", "Time_Shifted_Service_Descriptor",
        "Short_Event_Descriptor", "Extended_Event_Descriptor", "Time_Shifted_Event_Descriptor",
        "Component_Descriptor", "Mosaic_Descriptor", "Stream_Identifier_Descriptor",
        "CA_Identifier_Descriptor", "Content_Descriptor", "Parental_Rating_Descriptor",
        "Teletext_Descriptor", "Telephone_Descriptor", "Local_Time_Offset_Descriptor",
        "Subtitling_Descriptor", "Terrestrial_Delivery_System_Descriptor",
        "Multilingual_Network_Name_Descriptor", "Multilingual_Bouquet_Name_Descriptor",
        "Multilingual_Service_Name_Descriptor", "Multilingual_Component_Descriptor",
        "Private_Data_Specifier_Descriptor", "Service_Move_Descriptor",
        "Short_Smoothing_buffer_Descriptor", "Frequency_List_Descriptor",
        "Partial_Transport_Stream_Descriptor", "Data_Broadcast_Descriptor",
        "CA_System_Descriptor", "Data_Broadcast_Id_Descriptor",
        "Transport_Stream_Descriptor", "DSNG_Descriptor", "PDC_Descriptor", "AC_3_Descriptor",
        "Ancillary_Data_Descriptor", "Cell_List_Descriptor", "Cell_Frequency_Link_Descriptor",
        "Announcement_Support_Descriptor"};
    const char* name = "Unknow_Descriptor";
    // The logical channel tags must be tested before the general range 0x80 to 0xFE, which would
    // otherwise claim them. Tags in no branch, such as 0x10 or 0xFF, keep the default name.
    if (tag == 0x00 || tag == 0x01 || (tag >= 0x6F && tag <= 0x7F)) name = "Reserved_Descriptor";
    else if (tag >= 0x02 && tag <= 0x0E) name = k02to0E[tag - 0x02];
    else if (tag == 0x0F) name = "User_Descriptor";
    else if (tag >= 0x40 && tag <= 0x6E) name = k40to6E[tag - 0x40];
    else if (tag == 0x81 || tag == 0x83 || tag == 0x87) name = "Logical_Channel_Descriptor";
    else if (tag >= 0x80 && tag <= 0xFE) name = "User_Descriptor";
    return QString::fromLatin1(name);
}

QString StreamTypeName(int streamType) {
    static const struct { int code; const char* name; } kNames[] = {
        {0x01, "MPEG-1 Video"}, {0x02, "MPEG-2 Video"}, {0x03, "MPEG-1 Audio"},
        {0x04, "MPEG-2 Audio"}, {0x06, "PES_PRIVATE"}, {0x0F, "AAC(MPEG-2 Part 7 Audio)"},
        {0x10, "MPEG-4 Video"}, {0x11, "AAC(MPEG-4 Part 3 Audio)"}, {0x12, "MPEG-4 Generic"},
        {0x1B, "H264 Video"}, {0x43, "AVS(Video)"}, {0x80, "MPEG2 Video or PCM Audio"},
        {0x81, "AC3-Audio"}, {0x82, "DTS Audio"}, {0x83, "TrueHD/AC3 interweaved Audio"},
        {0x84, "E-AC3 Audio"}, {0x85, "DTS(Audio)"}, {0x86, "DTS-HD Master Audio"},
        {0x87, "E-AC3 Audio"}, {0x91, "A52 vls(Audio)"}, {0x92, "DVD_SPU vls(sub)"},
        {0x94, "SDDS(Audio)"}, {0xA0, "MSCODEC vlc(Video)"}, {0xA1, "Secondary E-AC3 Audio"},
        {0xA2, "Secondary DTS Audio"}, {0xEA, "VC-1 Video"}};
    // The codes are sparse, so they are searched and not used as an index; an unlisted code such
    // as 0x05 falls through to the text below.
    for (const auto& n : kNames)
        if (n.code == streamType) return QString::fromLatin1(n.name);
    return QStringLiteral("Unknow");
}

QString CodePageText(QByteArrayView bytes) {
    return plat::fromCp936(bytes.toByteArray());
}

QString DvbNameText(QByteArrayView bytes) {
    if (bytes.isEmpty()) return QString();
    const auto selector = static_cast<uint8_t>(bytes[0]);
    // From 0x20 on the first byte is already text and stays in it. Without a selector the bytes
    // are read as code page 936.
    if (selector == 0x00 || selector >= 0x20) return CodePageText(bytes);
    // The index is the part number of ISO 8859; there is no part 0 or 12, so those places are null
    // and end in the code page fallback.
    static const char* const kLatinParts[] = {
        nullptr,        "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",
        "ISO-8859-6",   "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
        nullptr,        "ISO-8859-13", "ISO-8859-14", "ISO-8859-15"};
    QByteArrayView text = bytes.sliced(1);
    const char* charset = nullptr;
    switch (selector) {
    case 0x10: { // two more bytes give the part of ISO/IEC 8859
        if (bytes.size() < 3) return QString();
        // Bytes 10 00 02 choose part 2, and the text starts at the fourth byte. Part 16 or above
        // leaves the character set unset, and the check keeps the index within the table.
        const int part = (static_cast<uint8_t>(bytes[1]) << 8) | static_cast<uint8_t>(bytes[2]);
        if (part < 16) charset = kLatinParts[part];
        text = bytes.sliced(3);
        break;
    }
    case 0x11: charset = "UCS-2BE"; break;
    case 0x12: charset = "EUC-KR"; break;
    case 0x13: charset = "GB2312"; break;
    case 0x14: charset = "BIG5"; break;
    case 0x15: charset = "UTF-8"; break;
    case 0x1F: // an encoding_type_id follows: compressed text, not readable here
        // The minimum covers a text that is the selector alone, where slicing off two bytes would
        // go past the end.
        text = bytes.sliced(qMin<qsizetype>(2, bytes.size()));
        break;
    default:
        // Selectors 0x01 to 0x0B stand for parts 5 to 15, so 0x05 gives ISO-8859-9. 0x08 lands on
        // the missing part 12, and 0x0C to 0x0F stay unset.
        if (selector <= 0x0B) charset = kLatinParts[selector + 4]; // 0x01 is part 5
        break;
    }
    // The selector bytes known above are already cut off here, so they do not show up as
    // characters in the fallback text.
    if (!charset) return CodePageText(text);
    return plat::fromCharset(text.toByteArray(), charset);
}

} // namespace psi
