/*
 * Reads and writes fields of the block in place and converts between window texts and field
 * values. The accessors take byte offsets and check none of them, so callers build them from the
 * off constants and OutputBase. Each output keeps its PIDs as a packed list of two-byte slots
 * behind a count byte, and a change to the list ends by rewriting that count. The parsers touch no
 * block and report bad text through an empty optional or an Invalid kind, so a caller can refuse
 * an entry before anything is stored.
 */
#include "tsgate/IpOutputBlock.h"

#include "common/HexText.h"

#include <QRegularExpression>

#include <algorithm>

namespace tsgate {

// The array's own size sets the copy length, so offset + 4 must not pass BlockSize.
IpAddress IpOutputBlock::Ip(int offset) const {
    IpAddress ip{};
    std::copy_n(Bytes.begin() + offset, ip.size(), ip.begin());
    return ip;
}

void IpOutputBlock::SetIp(int offset, const IpAddress& ip) {
    std::copy(ip.begin(), ip.end(), Bytes.begin() + offset);
}

MacAddress IpOutputBlock::Mac(int offset) const {
    MacAddress mac{};
    std::copy_n(Bytes.begin() + offset, mac.size(), mac.begin());
    return mac;
}

void IpOutputBlock::SetMac(int offset, const MacAddress& mac) {
    std::copy(mac.begin(), mac.end(), Bytes.begin() + offset);
}

uint16_t IpOutputBlock::Port(int offset) const {
    // High byte first: 0x0B and 0xB8 give 0x0B << 8 | 0xB8 = 3000.
    return uint16_t(Bytes[std::size_t(offset)] << 8 | Bytes[std::size_t(offset + 1)]);
}

void IpOutputBlock::SetPort(int offset, uint16_t port) {
    Bytes[std::size_t(offset)] = uint8_t(port >> 8);
    Bytes[std::size_t(offset + 1)] = uint8_t(port);
}

int IpOutputBlock::PidCount(int output) const {
    return std::min<int>(Bytes[std::size_t(OutputBase(output) + off::OutPidCount)], MaxPids);
}

uint16_t IpOutputBlock::Pid(int output, int slot) const {
    // Slots are two bytes wide: output 1, slot 2 lies at 6 + 213 + 13 + 4 = 236.
    return Port(OutputBase(output) + off::OutPids + 2 * slot);
}

QStringList IpOutputBlock::PidTexts(int output) const {
    QStringList texts;
    const int n = PidCount(output);
    for (int slot = 0; slot < n; ++slot)
        texts << PidText(Pid(output, slot));
    return texts;
}

bool IpOutputBlock::AddPid(int output, uint16_t pid) {
    // A PID already in the list is stored a second time; RemovePid takes out one copy per call.
    const int n = PidCount(output);
    if (n >= MaxPids)
        return false;
    SetPort(OutputBase(output) + off::OutPids + 2 * n, pid);
    SetPidCount(output, n + 1);
    return true;
}

bool IpOutputBlock::RemovePid(int output, const QString& pidText) {
    const int n = PidCount(output);
    for (int slot = 0; slot < n; ++slot) {
        if (PidText(Pid(output, slot)) != pidText)
            continue;
        const auto pidSlots = Bytes.begin() + OutputBase(output) + off::OutPids;
        // Copying forwards is right because the target starts before the source. With 3 PIDs and
        // slot 0 removed, slots 1 and 2 land in 0 and 1 and the count becomes 2.
        std::copy(pidSlots + 2 * (slot + 1), pidSlots + 2 * MaxPids, pidSlots + 2 * slot);
        SetPidCount(output, n - 1);
        return true;
    }
    return false;
}

void IpOutputBlock::ClearPids(int output) {
    const auto pidSlots = Bytes.begin() + OutputBase(output) + off::OutPids;
    std::fill(pidSlots, pidSlots + 2 * MaxPids, uint8_t(0));
    SetPidCount(output, 0);
}

QString PidText(uint16_t pid) {
    return hd::ToHex(pid, 4);
}

std::optional<IpAddress> ParseDottedIp(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    IpAddress ip{};
    for (int i = 0; i < 4; ++i) {
        const auto n = hd::ParseDecimal(parts[i], 255);
        if (!n)
            return std::nullopt;
        ip[std::size_t(i)] = uint8_t(*n);
    }
    return ip;
}

QString DottedIp(const IpAddress& ip) {
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

std::optional<MacAddress> ParseMac(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 6)
        return std::nullopt;
    MacAddress mac{};
    for (int i = 0; i < 6; ++i) {
        const auto n = hd::ParseHex(parts[i], 2);
        if (!n)
            return std::nullopt;
        mac[std::size_t(i)] = uint8_t(*n);
    }
    return mac;
}

QString MacText(const MacAddress& mac) {
    QStringList parts;
    for (uint8_t b : mac)
        parts << hd::ToHex(b, 2);
    return parts.join(QLatin1Char('-'));
}

PortEntry ParsePort(const QString& text) {
    if (text.isEmpty())
        return {};
    // toLongLong alone would accept blanks around the number, so the shape is checked first; "+80"
    // passes and gives 80.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return {PortEntry::Invalid, 0};
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // ok is false when the digits overflow 64 bits; "-5" and "65536" fail on the range.
    if (!ok || n < 0 || n > 65535)
        return {PortEntry::Invalid, 0};
    return {PortEntry::Valid, uint16_t(n)};
}

QString PadPidText(const QString& text) {
    QString padded = text.trimmed();
    // "1f" becomes "001f", and an empty text becomes "0000", which ParsePidToAdd then refuses.
    while (padded.size() < 4)
        padded.prepend(QLatin1Char('0'));
    return padded;
}

std::optional<uint16_t> ParsePidToAdd(const QString& padded) {
    const auto n = hd::ParseHex(padded, 4);
    if (!n || *n < 0x0020 || *n > 0x1FFE)
        return std::nullopt;
    return uint16_t(*n);
}

std::optional<std::vector<uint16_t>> ParseProgramPids(const QStringList& texts) {
    std::vector<uint16_t> pids;
    for (const QString& t : texts) {
        // A short text such as "1FF" is refused here, not padded as a typed PID is. An empty list
        // gives an empty vector, not a failure.
        const auto n = t.size() == 4 ? hd::ParseHex(t, 4) : std::nullopt;
        if (!n)
            return std::nullopt;
        pids.push_back(uint16_t(*n));
    }
    return pids;
}

std::optional<ProgramLine> ParseProgramLine(const QString& line) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype size = line.size();
    auto skipBlanks = [&] {
        while (i < size && line.at(i).unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    if (i >= size)
        return std::nullopt;
    // Each pass stores one field. The line "A|B"|0101| gives the name A|B and the single PID 0101:
    // the last bar adds an empty field, which is dropped further down.
    for (;;) {
        QString field;
        if (i < size && line.at(i) == QLatin1Char('"')) {
            // To the closing quote; two quotes in a row stand for one.
            ++i;
            while (i < size) {
                if (line.at(i) == QLatin1Char('"')) {
                    if (i + 1 < size && line.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line.at(i++);
            }
            // Text between the closing quote and the next bar is skipped.
            while (i < size && line.at(i) != QLatin1Char('|'))
                ++i;
        } else {
            while (i < size && line.at(i) != QLatin1Char('|'))
                field += line.at(i++);
        }
        fields << field;
        if (i >= size)
            break;
        ++i; // the "|"
        skipBlanks();
    }
    ProgramLine program;
    // The list cannot be empty here, as the loop stores a field before it can break.
    program.name = fields.takeFirst();
    for (const QString& f : fields)
        if (!f.trimmed().isEmpty())
            program.pids << f;
    return program;
}

bool ProgramChecked(const QStringList& programPids, const QStringList& storedPidTexts) {
    return std::all_of(programPids.begin(), programPids.end(),
                       [&](const QString& pid) { return storedPidTexts.contains(pid); });
}

} // namespace tsgate
