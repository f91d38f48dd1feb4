/*
 * Turns settings of the multiplexer-scrambler into hex command texts and its reply items back into
 * values. A reply item is copied into a fixed-size block, whose bounds-checked big-endian readers
 * serve the record accessors and the functions that list rows, indexes and items; a program record
 * changed through its setters goes out again through ProgramCommand. Replies are described by
 * sub-parameter: their size, their key bytes and when they came whole. No changing state is kept
 * here, so the order of sending rests with the caller.
 */
#include "devmgr/devices/ScramblerBlocks.h"

#include "common/HexText.h"
#include "platform/Codepage.h"

#include <algorithm>


namespace scrambler {

// Sizes count from the parameter id, so 6 bytes of id, length and sub-parameter come first: the AC
// index list is 6 + 1 count byte + 200 indexes = 207. They must agree with the sizes the block
// types pass to TBlockBytes.
int BlockSize(int sub) {
    switch (sub) {
    case SubChannel: return 77;
    case SubProgram: return 260;
    case SubNit: return 1032;
    case SubPassThrough: return 71;
    case SubTsParameters: return 18;
    case SubCaSet: return 44;
    case SubKeyPeriod: return 17;
    case SubAcInfo: return 280;
    case SubAssociation: return 498;
    case SubStatus: return 14;
    case SubAcIndex: return 207;
    default: return 0;
    }
}

int KeyBytes(int sub) {
    switch (sub) {
    case SubChannel:
    case SubNit:
    case SubPassThrough:
    case SubCaSet:
    case SubAcInfo: return 1;
    case SubProgram:
    case SubAssociation: return 2;
    default: return 0;
    }
}

TWhole ReplyWhole(int sub) {
    switch (sub) {
    case SubNit:
        // Data byte 4 on: a table_id other than 0x40 says there is no NIT.
        return TWhole::By([](const QByteArray& data, int keptSize) {
            if (data.size() >= keptSize)
                return true;
            if (data.size() < 5)
                return false;
            if (uint8_t(data[4]) != 0x40)
                return true;
            // section_length is the low 12 bits of the two bytes after the table_id and leaves out
            // the section's first 3 bytes: 40 F0 20 gives 32 + 3 = 35, so the data must reach 4 +
            // 35 = 39 bytes. The size test comes first because it guards the two reads.
            return data.size() >= 7 && data.size() - 4 >= (((uint8_t(data[5]) << 8) | uint8_t(data[6])) & 0x0FFF) + 3;
        });
    case SubAcIndex: return TWhole::CountField(2, 1, 1, 3);
    default: return TWhole::KeptSize();
    }
}

void TBlockBytes::CopyFrom(const QByteArray& item) {
    const qsizetype n = qMin(item.size(), m_bytes.size());
    std::copy_n(item.constData(), n, m_bytes.data());
}

int TBlockBytes::U8(int at) const {
    return at >= 0 && at < m_bytes.size() ? uint8_t(m_bytes[at]) : 0;
}

int TBlockBytes::U16(int at) const {
    return (U8(at) << 8) | U8(at + 1);
}

quint32 TBlockBytes::U32(int at) const {
    // Widened before the shift, as a high word from 0x8000 up would not fit a signed int.
    return (quint32(U16(at)) << 16) | quint32(U16(at + 2));
}

void TBlockBytes::SetU8(int at, int v) {
    if (at >= 0 && at < m_bytes.size())
        m_bytes[at] = char(v & 0xFF);
}

void TBlockBytes::SetBytes(int at, const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        SetU8(at + int(i), uint8_t(bytes[i]));
}

void TBlockBytes::SetU16(int at, int v) {
    SetU8(at, v >> 8);
    SetU8(at + 1, v);
}

void TBlockBytes::SetU32(int at, quint32 v) {
    SetU16(at, int(v >> 16));
    SetU16(at + 2, int(v & 0xFFFF));
}

QString TBlockBytes::Name(int at, int n) const {
    QByteArray bytes = m_bytes.mid(at, n);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return plat::fromCp936(bytes);
}

QByteArray NameBytesOf(const QString& text, int n) {
    QByteArray out;
    const QString trimmed = text.trimmed();
    for (qsizetype i = 0; i < trimmed.size();) {
        // A surrogate pair is one character.
        const qsizetype len = trimmed[i].isHighSurrogate() && i + 1 < trimmed.size() ? 2 : 1;
        const QByteArray one = plat::toCp936(trimmed.mid(i, len));
        i += len;
        // Stops at the first character that does not fit, even if a shorter one follows: with 23
        // of 24 bytes used, a two-byte character ends the name at 23.
        if (out.size() + one.size() > n)
            break;
        out += one;
    }
    return out;
}

// Writes all n bytes so that no tail of a longer earlier name stays. A name of exactly n bytes
// gets no ending zero; Name copes by reading at most n.
void TBlockBytes::SetName(int at, const QString& text, int n) {
    const QByteArray bytes = NameBytesOf(text, n);
    for (int i = 0; i < n; ++i)
        SetU8(at + i, i < bytes.size() ? uint8_t(bytes[i]) : 0);
}

QString TBlockBytes::Hex(int at, int n) const {
    return hd::BytesToHex(m_bytes.mid(at, n));
}

namespace {

struct StreamAt {
    int in, out;
};

// Byte offsets of a stream's input and output PID in a program record. Ten 2-byte slots take 20
// bytes, so audio inputs fill 104..123 and outputs 124..143, right before the flags at 144. The
// slot is clamped to 0..9: slot 12 addresses slot 9, at 122 and 142.
StreamAt streamAt(TStream kind, int slot) {
    const int s = 2 * qBound(0, slot, Slots - 1);
    switch (kind) {
    case TStream::Pmt: return {89, 91};
    case TStream::Pcr: return {94, 96};
    case TStream::Video: return {99, 101};
    case TStream::Audio: return {104 + s, 124 + s};
    case TStream::User: return {148 + s, 168 + s};
    case TStream::Ecm: return {212 + s, 232 + s};
    }
    return {89, 91};
}

} // namespace

int TProgramRecord::InputPid(TStream kind, int slot) const {
    return U16(streamAt(kind, slot).in);
}

int TProgramRecord::OutputPid(TStream kind, int slot) const {
    return U16(streamAt(kind, slot).out);
}

void TProgramRecord::SetOutputPid(TStream kind, int slot, int pid) {
    SetU16(streamAt(kind, slot).out, pid);
}

QString TCaSetBlock::EcmgIp() const {
    return QStringLiteral("%1.%2.%3.%4").arg(U8(8)).arg(U8(9)).arg(U8(10)).arg(U8(11));
}

// Byte 27 is the descriptor's length and its data fill bytes 28..43, up to the block's end; a
// length of 20 is read as 16.
QString TCaSetBlock::EmmDescriptorHex() const {
    return Hex(28, qMin(U8(27), 16));
}

QString RateMbps(quint32 tenKbps) {
    QString text = QString::number(tenKbps / 100);
    const quint32 cents = tenKbps % 100;
    // A non-zero remainder makes the loop stop at a digit before it reaches the point: 3850 gives
    // 38.50, then 38.5. The padding keeps 3805 at 38.05.
    if (cents != 0) {
        text += "." + QString::number(cents).rightJustified(2, QLatin1Char('0'));
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return text;
}

// ---- command texts ----

namespace {

QString hex(quint64 v, int digits) {
    return hd::ToHex(v, digits);
}

} // namespace

// The item length counts sub-parameter and arguments, the frame length 4 bytes more for id and
// item length: a summary get for channel 0x10 is 0102 0007 0AFF 0003 0002 10.
QString GetCommand(int sub, const QByteArray& args) {
    const int itemLength = 2 + int(args.size());
    return QStringLiteral("0102") + hex(4 + itemLength, 4) + hex(ParameterId, 4) + hex(itemLength, 4) + hex(sub, 4) +
           hd::BytesToHex(args);
}

QString GetStatusCommand() {
    return GetCommand(GetStatus);
}

QString GetChannelSummaryCommand(int channel) {
    return GetCommand(GetChannelSummary, QByteArray(1, char(channel)));
}

QString GetProgramCommand(int channel, int index) {
    // The braces choose the count-and-fill constructor, one byte holding the channel; the index is
    // appended as the second argument byte.
    return GetCommand(GetProgram, QByteArray{1, char(channel)} + char(index));
}

QString SearchProgramsCommand(int channel) {
    return GetCommand(SearchPrograms, QByteArray(1, char(channel)));
}

QString GetNitCommand(int channel) {
    return GetCommand(GetNit, QByteArray{1, char(channel)} + char(0));
}

QStringList ReadCommands() {
    QStringList out;
    out << GetCommand(GetTsParameters) << GetCommand(GetKeyPeriod);
    for (int ca = 0; ca < 4; ++ca)
        out << GetCommand(GetCaSet, QByteArray(1, char(ca)));
    out << GetStatusCommand() << GetChannelSummaryCommand(Input1) << GetChannelSummaryCommand(Input2);
    out << GetNitCommand(Input1) << GetNitCommand(Input2) << GetNitCommand(Output);
    out << GetCommand(GetAcList);
    out << GetCommand(GetPassThrough, QByteArray(1, char(Input1))) << GetCommand(GetPassThrough, QByteArray(1, char(Input2)));
    for (int channel : {Input1, Input2})
        for (int ca = 0; ca < 4; ++ca)
            out << GetCommand(GetAssociation, QByteArray{1, char(channel)} + char(ca));
    return out;
}

QStringList SearchCommands() {
    return {SearchProgramsCommand(Input1), GetNitCommand(Input1), SearchProgramsCommand(Input2),
            GetNitCommand(Input2), GetNitCommand(Output)};
}

QString StartProgramWriteCommand() {
    return QStringLiteral("010100060AFF00020010");
}

QString FinishWriteCommand() {
    return QStringLiteral("010100060AFF0002000E|30000");
}

// The first byte FF is not the table_id 0x40, the same test by which ReplyWhole tells that there
// is no NIT.
QByteArray NoNitPayload() {
    QByteArray payload(NitPayloadBytes, char(0xFF));
    payload[1] = char(0xF0);
    payload[2] = 0;
    return payload;
}

TNitPayload NitPayloadOf(const QByteArray& packets) {
    constexpr int packet = 188;
    QByteArray payload;
    // The first packet gives 183 bytes and later ones 184, so five make 919 and six 1103, past the
    // limit. The fixed cuts presume packets without an adaptation field and a pointer field of 0.
    for (qsizetype at = 0; at + packet <= packets.size(); at += packet)
        payload += packets.mid(at + (at == 0 ? 5 : 4), at == 0 ? packet - 5 : packet - 4);
    if (payload.isEmpty())
        return {TNitPayload::NothingBuilt, {}};
    if (payload.size() > NitPayloadBytes)
        return {TNitPayload::TooLong, {}};
    return {TNitPayload::None, payload.leftJustified(NitPayloadBytes, '\0')};
}

QString NitCommand(const QByteArray& payload) {
    return QStringLiteral("010104070AFF0403000400") + hd::BytesToHex(payload.leftJustified(NitPayloadBytes, '\0', true));
}

QString KeyPeriodCommand(int seconds) {
    return QStringLiteral("010100080AFF00020008") + hex(quint64(seconds) & 0xFFFF, 4) + QString(18, QLatin1Char('0'));
}

// addSecs carries the date along: 03:00 on 1 January less 8 hours gives 12311900 and the previous
// year.
QString DeviceTimeDigits(const QDateTime& local, int dateDif) {
    return local.addSecs(-qint64(dateDif) * 3600).toString(QStringLiteral("MMddHHmmyyyy"));
}

// The two ids are inserted as they come, so each must be exactly 4 hex digits or the later fields
// shift. deviceTime goes out as character codes, "1" as 31, so 12 digits take 12 bytes.
QString TsParametersCommand(const QString& tsIdHex, const QString& onIdHex, quint64 outputRateKbps, bool tdt,
                            bool tot, const QString& deviceTime) {
    QString time;
    for (QChar c : deviceTime)
        time += hex(c.unicode() & 0xFF, 2);
    return QStringLiteral("0101001A0AFF00160006") + tsIdHex + onIdHex + hex(outputRateKbps & 0xFFFFFFFFu, 8) +
           (tdt ? "01" : "00") + (tot ? "01" : "00") + time;
}

// The literal item length 0x0028 = 40 holds only while the fields keep their widths: 24 bytes up
// to and including the descriptor length, then 16 descriptor bytes. Hence the padding and cutting
// of the texts.
QString CaSetCommand(int caIndex, const TCaSetValues& v) {
    QString text = QStringLiteral("0101002C0AFF00280007") + hex(caIndex, 2) + hex(v.switchOn, 2);
    for (int octet : v.ecmgIp)
        text += hex(octet & 0xFF, 2);
    text += hex(v.ecmgPort & 0xFFFF, 4) + hex(v.ecmChannelId & 0xFFFF, 4);
    text += v.superCasId.leftJustified(8, QLatin1Char('0'), true).toUpper();
    text += hex(v.emmMode, 2) + hex(v.emmgTcpPort & 0xFFFF, 4) + hex(v.emmgUdpPort & 0xFFFF, 4);
    text += v.emmPid.rightJustified(4, QLatin1Char('0'), true).toUpper();
    const QString descriptor = v.emmDescriptor.trimmed().left(32);
    // Halving drops an odd last digit: "ABC" gives length 1, then AB and 15 zero bytes.
    const int length = int(descriptor.size()) / 2;
    text += hex(length, 2) + descriptor.left(2 * length) + QString(2 * (16 - length), QLatin1Char('0'));
    return text;
}

// Bytes 35..74 hold the input and then the output EMM PIDs, 20 bytes each. The record's own flags
// at byte 75 are not sent.
QString CatCommand(int channel, const TChannelRecord& record, int catFlags) {
    return QStringLiteral("010100310AFF002D0001") + hex(channel, 2) + record.Hex(35, 40) + hex(catFlags & 0xFFFF, 4);
}

// Item length 0xFE is 2 + 1 + 1 + 248 + 2. Record bytes 256 and 257 are not sent; the flag comes
// from 258.
QString ProgramCommand(int channel, const TProgramRecord& record) {
    return QStringLiteral("010101020AFF00FE0002") + hex(channel, 2) + hex(record.ProgramIndex(), 2) +
           record.Hex(8, 248) + record.Hex(258, 2);
}

std::optional<TSearchAnswer> SearchAnswer(const QString& dataHex) {
    static const QString found = hd::BytesToHex("hasprog");
    static const QString nothing = hd::BytesToHex("nothing");
    // One channel byte and a 7-letter word make 8 bytes, 16 digits.
    if (dataHex.size() != 16)
        return std::nullopt;
    const QString channel = dataHex.left(2);
    if (channel != QLatin1String("10") && channel != QLatin1String("11"))
        return std::nullopt;
    const QString word = dataHex.mid(2).toUpper();
    if (word != found && word != nothing)
        return std::nullopt;
    return TSearchAnswer{channel == QLatin1String("10") ? Input1 : Input2, word == found};
}

QString HasReceItems() {
    return QStringLiteral("0AFF0007") + hd::BytesToHex("hasrece");
}

} // namespace scrambler

namespace scrambler {

QString GetPassThroughCommand(int channel) {
    return GetCommand(SubPassThrough, QByteArray(1, char(channel)));
}

// Item length 0x43 is 2 + 1 + 16 entries of 4 bytes. Rows past the sixteenth are not sent.
QString PassThroughCommand(int channel, const std::vector<TPassThroughRow>& rows) {
    QString out = QStringLiteral("010100470AFF00430005") + hex(quint64(channel), 2);
    for (int k = 0; k < PassThroughEntries; ++k)
        out += k < int(rows.size()) ? hex(quint64(rows[k].oldPid) & 0xFFFF, 4) + hex(quint64(rows[k].newPid) & 0xFFFF, 4)
                                    : QStringLiteral("FFFFFFFF");
    return out;
}

std::vector<TPassThroughRow> PassThroughRowsOf(const TBlockBytes& block) {
    std::vector<TPassThroughRow> rows;
    for (int k = 0; k < PassThroughEntries; ++k) {
        const int oldPid = block.U16(7 + 4 * k);
        const int newPid = block.U16(9 + 4 * k);
        const auto unset = [](int pid) { return pid == 0x0000 || pid == 0xFFFF; };
        // One unset PID drops the entry, so a row's place in the result need not be its place in
        // the block.
        if (!unset(oldPid) && !unset(newPid))
            rows.push_back({oldPid, newPid});
    }
    return rows;
}

QString GetAcInfoCommand(int index) {
    return GetCommand(SubAcInfo, QByteArray(1, char(index)));
}

QString ClearAcListCommand() {
    return QStringLiteral("010100060AFF0002000B");
}

// Callers must keep the data to 255 bytes and the description to 16: the padding cannot shorten a
// longer text, and the fixed item length 0x0114 (2 + 3 + 255 + 16) would no longer match.
QString AcInfoCommand(int index, const QString& dataHex, const QString& descriptionHex) {
    const int a = int(dataHex.size() / 2);
    const int e = int(descriptionHex.size() / 2);
    return QStringLiteral("010101180AFF01140009") + hex(quint64(index) & 0xFF, 2) + hex(quint64(a), 2) +
           hex(quint64(e), 2) + dataHex.toUpper() + QString(2 * (AcDataBytes - a), QLatin1Char('0')) +
           descriptionHex.toUpper() + QString(2 * (AcDescriptionBytes - e), QLatin1Char('0'));
}

// An item length of 8 covers the sub-parameter, the count and 5 indexes, so a count of 10 still
// yields 5; a length below 3 yields none.
std::vector<int> AcIndexesOf(const TBlockBytes& block) {
    std::vector<int> indexes;
    // Only the indexes the item carried: the zeros past a cut name no
    // criterion of the device. Its length sits in bytes 2 and 3.
    const int n = std::min({block.U8(6), 200, std::max(block.U16(2) - 3, 0)});
    for (int j = 0; j < n; ++j)
        indexes.push_back(block.U8(7 + j));
    return indexes;
}

TAcInfo AcInfoOf(const TBlockBytes& block) {
    TAcInfo info;
    info.index = block.U8(6);
    // A length byte cannot exceed 255, so the data end by 264, where the description starts; only
    // the description's length needs a bound.
    info.dataHex = block.Hex(9, block.U8(7));
    info.descriptionHex = block.Hex(264, std::min(block.U8(8), AcDescriptionBytes));
    return info;
}

} // namespace scrambler

namespace scrambler {

// Item length 0x01EE is 2 + 1 + 1 + 70 items of 7 bytes = 494; filling unused places with zeros
// keeps it true.
QString AssociationCommand(int channel, int caSet, const std::vector<TAssociationItem>& items) {
    QString out = QStringLiteral("010101F20AFF01EE000A") + hex(quint64(channel), 2) + hex(quint64(caSet), 2);
    for (int k = 0; k < AssociationItems; ++k) {
        if (k >= int(items.size())) {
            out += QString(14, QLatin1Char('0'));
            continue;
        }
        const TAssociationItem& i = items[size_t(k)];
        out += hex(quint64(i.programNumber) & 0xFFFF, 4) + hex(quint64(i.acIndex) & 0xFF, 2) +
               hex(quint64(i.caId) & 0xFFFF, 4) + hex(quint64(i.ecmPid) & 0xFFFF, 4);
    }
    return out;
}

// Zero items stay in the result, so place k in it is place k in the block, and callers must tell
// unused ones themselves. The last item starts at 8 + 7 * 69 = 491 and ends with the block at 498.
std::vector<TAssociationItem> AssociationItemsOf(const TBlockBytes& block) {
    std::vector<TAssociationItem> items;
    for (int k = 0; k < AssociationItems; ++k) {
        const int at = 8 + 7 * k;
        items.push_back({block.U16(at), block.U8(at + 2), block.U16(at + 3), block.U16(at + 5)});
    }
    return items;
}

} // namespace scrambler
