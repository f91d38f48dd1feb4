/*
 * Builds the scrambler's datagrams and turns its replies into values. ClassifyReply names a
 * reply's kind and checks its size before a parser is chosen, because the byte readers answer 0
 * past the end, so a parser given a short datagram may read zeros instead of failing. Program list
 * parts pass through ProgramListAssembler, then EntriesWhole judges the joined list and
 * ParseProgramList splits it. The two table writers check the typed values against their wire
 * fields and hand out a datagram only after the last one has passed. Only the assembler keeps
 * state between calls.
 */
#include "hubdesk/scrconsole/ScramblerProtocol.h"
#include "common/HexText.h"
#include "platform/Codepage.h"

#include <QtEndian>

namespace scr {

namespace {

constexpr int kChannelBlockSize = 118;
// The channel blocks are not evenly spaced: the program bytes, rate and key period (bytes 243 to
// 282) lie between the second and the third. Offsets count from the datagram's first byte, and
// reader and writer share them.
constexpr std::array<int, 4> kChannelOffsets{3, 123, 283, 403};
constexpr int kProgramBitsOffset = 243;
constexpr int kRateOffset = 275;
constexpr int kKeyPeriodOffset = 279;
constexpr int kListHeader = 6;
// Three 2-byte numbers, 8 stream types, 8 two-byte PIDs and a 16-byte name: 6 + 8 + 16 + 16 = 46.
constexpr int kEntrySize = 46;

// A byte past the end reads as 0. Only the upper bound is tested, so i must not be negative. The
// cast keeps bytes from 0x80 up positive where char is signed.
quint8 byteAt(const QByteArray& d, int i) { return i < d.size() ? quint8(d[i]) : 0; }
quint16 le16(const QByteArray& d, int i) { return quint16(byteAt(d, i) | byteAt(d, i + 1) << 8); }
quint32 le32(const QByteArray& d, int i) { return quint32(le16(d, i)) | quint32(le16(d, i + 2)) << 16; }
// Nothing checks the bounds here: d must already be long enough to hold the value at i.
void put16(QByteArray& d, int i, quint16 v) { qToLittleEndian(v, d.data() + i); }
void put32(QByteArray& d, int i, quint32 v) { qToLittleEndian(v, d.data() + i); }

std::optional<quint64> decimal(const QString& text, quint64 max) { return hd::ParseDecimal(text.trimmed(), max); }
// The limit is tested after parsing, so "12345" passes for a 32-bit field but gives nothing for a
// maximum of 0xFFFF.
std::optional<quint64> hex(const QString& text, quint32 max) {
    const auto v = hd::ParseHexWord(text.trimmed());
    return v && *v <= max ? std::optional<quint64>(*v) : std::nullopt;
}

// Within a block the 32 ECM PIDs fill bytes 22 to 85, two each, and the AC numbers bytes 86 to
// 117. Both lists are assigned by index, which needs the 32 entries the TCH constructor puts
// there.
TCH parseChannel(const QByteArray& d, int at) {
    TCH ch;
    ch.ECMG_IP = QStringLiteral("%1.%2.%3.%4").arg(byteAt(d, at)).arg(byteAt(d, at + 1)).arg(byteAt(d, at + 2)).arg(byteAt(d, at + 3));
    ch.SUPER_CAS_ID = hd::ToHex(le32(d, at + 4), 8);
    ch.ECMG_PORT = le16(d, at + 8);
    ch.ECM_CHANNEL_ID = QString::number(le16(d, at + 10));
    ch.EMM_PID = hd::ToHex(le16(d, at + 12), 4);
    ch.EMMG_PORT = le16(d, at + 14);
    ch.RESERVED_WORD = le32(d, at + 16);
    ch.EMMG_MODE = hd::ToHex(byteAt(d, at + 20), 2);
    ch.ENABLED = byteAt(d, at + 21) != 0;
    for (int i = 0; i < kProgramPositions; ++i) {
        ch.ECMPID_LIST[i] = hd::ToHex(le16(d, at + 22 + 2 * i), 4);
        ch.AC_LIST[i] = QString::number(byteAt(d, at + 86 + i));
    }
    return ch;
}

// Fills the block in place and stops at the first bad field. A refusal leaves d half written, so
// the caller must drop it.
std::optional<WriteRefusal> writeChannel(QByteArray& d, int at, const TCH& ch, int number) {
    const auto refuse = [&](WriteRefusal::Field f, const QString& text, bool notNumber) {
        return std::optional<WriteRefusal>(WriteRefusal{f, number, text, notNumber});
    };
    const QStringList octets = ch.ECMG_IP.trimmed().split(QLatin1Char('.'));
    if (octets.size() != 4)
        return refuse(WriteRefusal::EcmgIp, ch.ECMG_IP, true);
    for (int i = 0; i < 4; ++i) {
        const auto v = decimal(octets[i], 255);
        // The refusal carries the whole address, but the octet decides its kind: 300 is a number
        // too large for its byte, while "x" forms no number.
        if (!v)
            return refuse(WriteRefusal::EcmgIp, ch.ECMG_IP, !FormsDecimal(octets[i]));
        d[at + i] = char(*v);
    }
    const auto cas = hex(ch.SUPER_CAS_ID, 0xFFFFFFFFu);
    if (!cas)
        return refuse(WriteRefusal::SuperCasId, ch.SUPER_CAS_ID, !FormsHex(ch.SUPER_CAS_ID));
    put32(d, at + 4, quint32(*cas));
    // The port is a signed 32-bit value, so its range must be tested before the cast, which would
    // turn 65536 into 0.
    if (ch.ECMG_PORT < 0 || ch.ECMG_PORT > 0xFFFF)
        return refuse(WriteRefusal::EcmgPort, QString::number(ch.ECMG_PORT), false);
    put16(d, at + 8, quint16(ch.ECMG_PORT));
    const auto ecm = decimal(ch.ECM_CHANNEL_ID, 0xFFFF);
    if (!ecm)
        return refuse(WriteRefusal::EcmChannelId, ch.ECM_CHANNEL_ID, !FormsDecimal(ch.ECM_CHANNEL_ID));
    put16(d, at + 10, quint16(*ecm));
    const auto emm = hex(ch.EMM_PID, 0xFFFF);
    if (!emm)
        return refuse(WriteRefusal::EmmPid, ch.EMM_PID, !FormsHex(ch.EMM_PID));
    put16(d, at + 12, quint16(*emm));
    if (ch.EMMG_PORT < 0 || ch.EMMG_PORT > 0xFFFF)
        return refuse(WriteRefusal::EmmgPort, QString::number(ch.EMMG_PORT), false);
    put16(d, at + 14, quint16(ch.EMMG_PORT));
    // Carried over from parseChannel, so reading a configuration and writing it back keeps this
    // word.
    put32(d, at + 16, ch.RESERVED_WORD);
    // Only 0 and 1 are written: a block read with mode byte 2 goes back as 1.
    d[at + 20] = char(ch.EMMG_MODE == QLatin1String("00") ? 0 : 1);
    d[at + 21] = char(ch.ENABLED ? 1 : 0);
    for (int i = 0; i < kProgramPositions; ++i) {
        // For a list shorter than 32, value(i) gives an empty text to the check below instead of
        // reading out of range.
        const QString pidText = ch.ECMPID_LIST.value(i);
        const auto pid = hex(pidText, 0xFFFF);
        if (!pid)
            return refuse(WriteRefusal::EcmPid, pidText, !FormsHex(pidText));
        put16(d, at + 22 + 2 * i, quint16(*pid));
        const QString acText = ch.AC_LIST.value(i);
        const auto ac = decimal(acText, 255);
        if (!ac)
            return refuse(WriteRefusal::AcNumber, acText, !FormsDecimal(acText));
        d[at + 86 + i] = char(*ac);
    }
    return std::nullopt;
}

// The rate field's text as the digits of its kbit/s.
QString rateDigits(const QString& text) {
    const QString t = text.trimmed();
    qsizetype sep = t.indexOf(QLatin1Char('.'));
    // A comma separates only when there is no dot.
    if (sep < 0)
        sep = t.indexOf(QLatin1Char(','));
    if (sep < 0)
        return t + QStringLiteral("000");
    // Padding before cutting always gives three digits: "7,25" becomes "7" and "25000" cut to
    // "250", so 7250. Whether these are digits at all is left to the caller.
    return t.left(sep) + (t.mid(sep + 1, 3) + QStringLiteral("000")).left(3);
}

} // namespace

QString ScramblerAddress(const QString& text) {
    const QString t = text.trimmed();
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return t;
    QStringList numbers;
    for (const QString& part : parts) {
        // At most three characters keep toInt far from overflow, and the test of each character
        // keeps out signs and inner blanks.
        bool ok = part.size() >= 1 && part.size() <= 3;
        for (const QChar c : part)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok || part.toInt() > 255)
            return t;
        numbers << QString::number(part.toInt());
    }
    return numbers.join(QLatin1Char('.'));
}

// The bytes after 0x47 are the codes by which ClassifyReply tells the answers apart. A value
// outside the enum gives an empty array.
QByteArray Request(ScramblerCommand command) {
    switch (command) {
    case ScramblerCommand::AnalyseInput:
        return QByteArray::fromHex("474001");
    case ScramblerCommand::ReadProgramList:
        return QByteArray::fromHex("474002");
    case ScramblerCommand::ReadConfiguration:
        return QByteArray::fromHex("47400300");
    case ScramblerCommand::ReadAcList:
        return QByteArray::fromHex("474005");
    case ScramblerCommand::ReadOutputRate:
        return QByteArray::fromHex("474007");
    case ScramblerCommand::SaveToFlash:
        return QByteArray::fromHex("4709");
    case ScramblerCommand::RebootDevice:
        return QByteArray::fromHex("4715");
    case ScramblerCommand::ReadAlarms:
        return QByteArray::fromHex("4795");
    }
    return {};
}

// Byte 0 is not looked at. A missing byte 1 or 2 reads as 0, which no case matches, so such a
// datagram is ignored.
ReplyKind ClassifyReply(const QByteArray& d) {
    switch (byteAt(d, 1)) {
    case 0x09:
        return d.size() >= 2 ? ReplyKind::Saved : ReplyKind::Ignored;
    case 0x15:
        return d.size() >= 2 ? ReplyKind::Rebooting : ReplyKind::Ignored;
    case 0x95:
        return d.size() >= 4 ? ReplyKind::Alarms : ReplyKind::Ignored;
    case 0x40:
        switch (byteAt(d, 2)) {
        case 0x01:
        case 0x02:
            // A part may end inside an entry the next part completes:
            // wholeness is judged on the joined list (EntriesWhole).
            return d.size() >= kListHeader ? ReplyKind::ProgramList : ReplyKind::Ignored;
        case 0x03:
            return d.size() >= kConfigDatagramSize ? ReplyKind::Configuration : ReplyKind::Ignored;
        // A reply without records passes too; ParseAcList then gives an empty list.
        case 0x05:
            return d.size() >= 3 ? ReplyKind::AcList : ReplyKind::Ignored;
        case 0x07:
            return d.size() >= 5 ? ReplyKind::OutputRate : ReplyKind::Ignored;
        default:
            return ReplyKind::Ignored;
        }
    default:
        return ReplyKind::Ignored;
    }
}

TCH::TCH() {
    for (int i = 0; i < kProgramPositions; ++i) {
        AC_LIST << QStringLiteral("0");
        ECMPID_LIST << QStringLiteral("0000");
    }
}

void TCH::SetEcmgIp(const QString& text) {
    if (!text.trimmed().isEmpty())
        ECMG_IP = text;
}

// An index out of range is ignored. The text is stored unchecked; writeChannel judges it when the
// configuration is written.
void TCH::UPDATE_AC_LIST(int index, const QString& text) {
    if (index >= 0 && index < AC_LIST.size())
        AC_LIST[index] = text.trimmed();
}

void TCH::UPDATE_ECMPID_LIST(int index, const QString& text) {
    if (index >= 0 && index < ECMPID_LIST.size())
        ECMPID_LIST[index] = text.trimmed();
}

std::optional<ScramblerConfig> ParseChannelConfig(const QByteArray& d) {
    if (d.size() < kConfigDatagramSize)
        return std::nullopt;
    ScramblerConfig config;
    for (int c = 0; c < 4; ++c)
        config.Channels[std::size_t(c)] = parseChannel(d, kChannelOffsets[std::size_t(c)]);
    ParseProgramBits(d, config);
    return config;
}

// Has no size check of its own, so a short datagram gives zeros here. A program byte of 0x81
// becomes "10000001".
void ParseProgramBits(const QByteArray& d, ScramblerConfig& config) {
    config.ProgramScrambleBits.clear();
    for (int p = 0; p < kProgramPositions; ++p)
        config.ProgramScrambleBits << QStringLiteral("%1").arg(byteAt(d, kProgramBitsOffset + p), 8, 2, QLatin1Char('0'));
    config.OutputRateKbps = le32(d, kRateOffset);
    // Read as four bytes although the writer sets only the lowest, so a period of 300 can be read
    // but is refused when written back.
    config.KeyPeriod = le32(d, kKeyPeriodOffset);
}

// Each character doubles the value and adds its bit: "101" goes through 1 and 2 to 5.
int BinTextToInt(const QString& text) {
    int value = 0;
    for (const QChar c : text.toUpper())
        value = value * 2 + (c == QLatin1Char('1') ? 1 : 0);
    return value;
}

// Digits are tested one at a time, so length does not matter: a number of thirty digits still
// counts as one, and its refusal means too large, not "no number". A sign alone does not count.
bool FormsDecimal(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype start = t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (t.size() <= start)
        return false;
    for (qsizetype i = start; i < t.size(); ++i)
        if (!hd::ParseDecimal(QStringView(t).mid(i, 1), 9))
            return false;
    return true;
}

bool FormsHex(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!hd::ParseHex(QStringView(t).mid(i, 1), 1))
            return false;
    return true;
}

// The limit is the largest 32-bit value, so the cast below loses nothing.
std::optional<quint32> ParseRateText(const QString& text) {
    const auto v = hd::ParseDecimal(rateDigits(text), 0xFFFFFFFFu);
    if (!v)
        return std::nullopt;
    return quint32(*v);
}

// Rate and key period are checked first, then channels 1 to 4. The first refusal ends the work, so
// one call reports one bad field at most.
ConfigWrite BuildWriteConfiguration(const std::array<TCH, 4>& channels, const std::vector<quint8>& programBytes,
                                    const QString& rateText, const QString& keyPeriodText) {
    ConfigWrite out;
    // The zero fill supplies what is not set below: positions without a program, the gaps between
    // blocks and the upper three bytes of the key period.
    QByteArray d(kConfigDatagramSize, char(0));
    d[0] = char(0x47);
    d[1] = char(0x40);
    d[2] = char(0x04);
    for (std::size_t p = 0; p < programBytes.size() && p < std::size_t(kProgramPositions); ++p)
        d[kProgramBitsOffset + int(p)] = char(programBytes[p]);
    const auto rate = ParseRateText(rateText);
    if (!rate) {
        out.refusal = WriteRefusal{WriteRefusal::OutputRate, 0, rateText, !FormsDecimal(rateDigits(rateText))};
        return out;
    }
    put32(d, kRateOffset, *rate);
    const auto period = decimal(keyPeriodText, 255);
    if (!period) {
        out.refusal = WriteRefusal{WriteRefusal::KeyPeriod, 0, keyPeriodText, !FormsDecimal(keyPeriodText)};
        return out;
    }
    d[kKeyPeriodOffset] = char(*period);
    for (int c = 0; c < 4; ++c) {
        out.refusal = writeChannel(d, kChannelOffsets[std::size_t(c)], channels[std::size_t(c)], c + 1);
        if (out.refusal)
            return out;
    }
    out.datagram = d;
    return out;
}

QString StreamText(quint8 type, quint16 pid) {
    const QString p = hd::ToHex(pid, 4);
    switch (type) {
    case 0x01:
    case 0x02:
        return QStringLiteral("VideoPid:0x") + p;
    case 0x03:
    case 0x04:
        return QStringLiteral("AudioPid:0x") + p;
    case 0x05:
        return QStringLiteral("Private sections:0x") + p;
    case 0x06:
        return QStringLiteral("Pes Private:0x") + p;
    default:
        return QStringLiteral("Type:0x") + hd::ToHex(type, 2) + QLatin1Char(':') + p;
    }
}

QString ScramblerProgramEntry::NumberText() const { return QStringLiteral("Number:") + hd::ToHex(Number, 4); }
QString ScramblerProgramEntry::PmtText() const { return QStringLiteral("PMT PID:0x") + hd::ToHex(PmtPid, 4); }
QString ScramblerProgramEntry::PcrText() const { return QStringLiteral("PCR PID:0x") + hd::ToHex(PcrPid, 4); }
QString ScramblerProgramEntry::NameText() const { return QStringLiteral("Name:") + Name; }

// Skips empty slots rather than stopping at the first, so a stream after a gap is still listed.
QStringList ScramblerProgramEntry::StreamTexts() const {
    QStringList texts;
    for (std::size_t s = 0; s < Types.size(); ++s)
        if (Types[s] != 0)
            texts << StreamText(Types[s], Pids[s]);
    return texts;
}

// A header alone counts as whole, with no entries. 98 bytes (6 + 2 * 46) pass, 97 do not.
bool EntriesWhole(const QByteArray& list) {
    return list.size() >= kListHeader && (list.size() - kListHeader) % kEntrySize == 0;
}

std::vector<ScramblerProgramEntry> ParseProgramList(const QByteArray& bytes) {
    std::vector<ScramblerProgramEntry> entries;
    // The test for a short header keeps the count from being worked out on a negative length. 100
    // bytes give 94 / 46 = 2 entries.
    const int count = bytes.size() < kListHeader ? 0 : (int(bytes.size()) - kListHeader) / kEntrySize;
    for (int e = 0; e < count; ++e) {
        const int at = kListHeader + e * kEntrySize;
        ScramblerProgramEntry entry;
        entry.Number = le16(bytes, at);
        entry.PmtPid = le16(bytes, at + 2);
        entry.PcrPid = le16(bytes, at + 4);
        for (int s = 0; s < 8; ++s) {
            entry.Types[std::size_t(s)] = byteAt(bytes, at + 6 + s);
            entry.Pids[std::size_t(s)] = le16(bytes, at + 14 + 2 * s);
        }
        // The name ends at its first zero byte, or takes all 16 bytes when there is none. It is
        // cut before decoding so that padding does not reach the text.
        QByteArray name = bytes.mid(at + 30, 16);
        const qsizetype zero = name.indexOf('\0');
        if (zero >= 0)
            name.truncate(zero);
        entry.Name = plat::fromCp936(name);
        entries.push_back(entry);
    }
    return entries;
}

// lastPart is 0 while no list is being joined. Parts 1, 2 and 3 of 3 move it to 1, then 2, then
// back to 0 as the list is returned. A repeated part 2 does not follow itself and drops the list.
std::optional<QByteArray> ProgramListAssembler::AppendProgramListPart(const QByteArray& d) {
    const int part = byteAt(d, 4);
    const int count = byteAt(d, 5);
    if (count <= 1) {
        // A list in one datagram also ends a join in progress, so a late part 2 cannot attach to
        // it.
        lastPart = 0;
        return d;
    }
    if (part == 1) {
        // Part 1 starts afresh at any time and keeps its header; later parts lose theirs, so the
        // joined list has just one.
        ProgramListBuffer = d;
    } else if (lastPart != 0 && part == lastPart + 1 && count == partCount) {
        ProgramListBuffer += d.mid(kListHeader);
    } else {
        // A part lost or out of order: wait for the next part 1.
        ProgramListBuffer.clear();
        lastPart = 0;
        return std::nullopt;
    }
    lastPart = part;
    partCount = count;
    if (part != count)
        return std::nullopt;
    lastPart = 0;
    return ProgramListBuffer;
}

// A record is a number byte, an index length, the index, a value length and the value. With a
// 2-byte index and a 2-byte value, the record at 6 has its value length at 10 and the next record
// starts at 13.
std::optional<QList<AcEntry>> ParseAcList(const QByteArray& d) {
    QList<AcEntry> list;
    int at = kListHeader;
    // The end is looked for in the index length, because the number byte may itself be 0xFF.
    while (at + 1 < d.size() && quint8(d[at + 1]) != 0xFF) {
        // A record its own lengths carry past the datagram's end: the list
        // was cut, and none of it is taken.
        const int indexLength = byteAt(d, at + 1);
        const int valueLengthAt = at + 2 + indexLength;
        if (valueLengthAt >= d.size())
            return std::nullopt;
        const int valueLength = byteAt(d, valueLengthAt);
        if (valueLengthAt + 1 + valueLength > d.size())
            return std::nullopt;
        AcEntry entry;
        entry.Number = QString::number(byteAt(d, at));
        entry.Index = plat::fromCp936(d.mid(at + 2, indexLength));
        entry.Value = hd::BytesToHex(d.mid(valueLengthAt + 1, valueLength));
        list << entry;
        at = valueLengthAt + 1 + valueLength;
    }
    return list;
}

AcTableWrite WriteAcTable(const QList<AcEntry>& rows) {
    AcTableWrite out;
    // The fill is laid first, so whatever follows the closing zero is already 0xFF.
    QByteArray d(kAcTableDatagramSize, char(0xFF));
    const QByteArray head = QByteArray::fromHex("474006000001");
    d.replace(0, head.size(), head);
    int at = head.size();
    for (int r = 0; r < rows.size(); ++r) {
        const AcEntry& row = rows[r];
        const auto number = decimal(row.Number, 255);
        if (!number) {
            out.refusal = WriteRefusal{WriteRefusal::AcRowNumber, r + 1, row.Number, !FormsDecimal(row.Number)};
            return out;
        }
        const QByteArray index = plat::toCp936(row.Index);
        if (index.size() > 255) {
            out.refusal = WriteRefusal{WriteRefusal::AcRowIndex, r + 1, row.Index};
            return out;
        }
        QString valueText = row.Value.trimmed();
        valueText.truncate(valueText.size() / 2 * 2); // a lone last digit is dropped
        const auto value = hd::HexToByteArray(valueText);
        if (!value || value->size() > 255) {
            // A missing value means the text was not hex; one that is present but too long is
            // refused without the notNumber mark.
            out.refusal = WriteRefusal{WriteRefusal::AcRowValue, r + 1, row.Value, !value};
            return out;
        }
        QByteArray record;
        record += char(*number);
        record += char(index.size());
        record += index;
        record += char(value->size());
        record += *value;
        // The closing zero byte must still fit after the last record.
        if (at + record.size() + 1 > kAcTableDatagramSize) {
            out.refusal = WriteRefusal{WriteRefusal::AcTableFull, r + 1, row.Number};
            return out;
        }
        // Replaces as many bytes as it inserts, so the datagram keeps its fixed size.
        d.replace(at, record.size(), record);
        at += int(record.size());
    }
    // This zero stands where the next number would be and the fill after it where its index length
    // would be, which is the end ParseAcList looks for. With no rows it lands on byte 6.
    d[at] = 0;
    out.datagram = d;
    return out;
}

QString RateTextOfValue(quint16 value) {
    // Multiplying first keeps the decimals, and 65535 * 1000 still fits 32 bits. 26500 gives
    // 38020.
    const quint32 thousandths = quint32(value) * 1000u / 697u;
    QString text = QString::number(thousandths / 1000);
    const quint32 fraction = thousandths % 1000;
    if (fraction != 0) {
        // The leading zeros must stay: 20 thousandths are "020", shortened to "02"; without the
        // padding the text would read 38.2. The fraction is not 0, so the loop stops at a digit.
        QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return text;
}

// The rate comes high byte first, unlike the little-endian fields read elsewhere: 0x67 0x84 is
// 26500.
QString ScramblerRateText(const QByteArray& d) { return RateTextOfValue(quint16(byteAt(d, 3) << 8 | byteAt(d, 4))); }

AlarmState ParseAlarmReply(const QByteArray& d) {
    AlarmState state;
    const int n = byteAt(d, 3);
    // The second test asks for both bytes of a code, so a count larger than the datagram holds, or
    // half a code at its end, is not read.
    for (int i = 0; i < n && 4 + 2 * i + 1 < d.size(); ++i) {
        switch (le16(d, 4 + 2 * i)) {
        // One code sets all four flags of the first two channels but adds a single log line.
        case 9:
            state.EcmgFail[0] = state.EcmgFail[1] = state.EmmgFail[0] = state.EmmgFail[1] = true;
            state.LogKeys << QStringList{QStringLiteral("Allenable")};
            break;
        case 10:
            state.EcmgFail[0] = true;
            state.LogKeys << QStringList{QStringLiteral("ch1"), QStringLiteral("ecmg")};
            break;
        case 11:
            state.EcmgFail[1] = true;
            state.LogKeys << QStringList{QStringLiteral("ch2"), QStringLiteral("ecmg")};
            break;
        case 12:
            state.EmmgFail[0] = true;
            state.LogKeys << QStringList{QStringLiteral("ch1"), QStringLiteral("emmg")};
            break;
        case 13:
            state.EmmgFail[1] = true;
            state.LogKeys << QStringList{QStringLiteral("ch2"), QStringLiteral("emmg")};
            break;
        // Unknown codes leave no trace, so LogKeys can be shorter than the count in the reply.
        default:
            break;
        }
    }
    return state;
}

} // namespace scr
