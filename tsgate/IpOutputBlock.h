#pragma once
// The IP output board's settings as one 1320-byte block, exactly as the
// encoder sends and receives it (big-endian numbers, addresses in written
// order), and the parsers that turn the window's texts into its fields.
// Everything here runs without a window.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tsgate {

constexpr int BlockSize = 1320;
constexpr int OutputCount = 6;
constexpr int MaxPids = 100;

using IpAddress = std::array<uint8_t, 4>;
using MacAddress = std::array<uint8_t, 6>;

// Offsets of the block's fields; the first four bytes (parameter id and
// item length) are never read or changed.
namespace off {
constexpr int Standard = 4;
constexpr int Protocol = 5;
constexpr int Outputs = 6;
constexpr int OutputSize = 213;
constexpr int OpenFlags = 1284;
constexpr int LocalIp = 1290;
constexpr int Gateway = 1294;
constexpr int SubnetMask = 1298;
constexpr int SourceMac = 1302;
constexpr int DvbIp = 1308;
constexpr int DvbMac = 1312;
constexpr int DvbPort = 1318;
// Within one output.
constexpr int OutIp = 0;
constexpr int OutMac = 4;
constexpr int OutPort = 10;
constexpr int OutPidCount = 12;
constexpr int OutPids = 13;
} // namespace off

class IpOutputBlock {
public:
    std::array<uint8_t, BlockSize> Bytes{};

    static int OutputBase(int output) { return off::Outputs + off::OutputSize * output; }

    IpAddress Ip(int offset) const;
    void SetIp(int offset, const IpAddress& ip);
    MacAddress Mac(int offset) const;
    void SetMac(int offset, const MacAddress& mac);
    uint16_t Port(int offset) const;
    void SetPort(int offset, uint16_t port);

    bool Open(int output) const { return Bytes[std::size_t(off::OpenFlags + output)] == 1; }
    void SetOpen(int output, bool open) { Bytes[std::size_t(off::OpenFlags + output)] = open ? 1 : 0; }

    // The stored count held to 100: a larger count from a device reads as
    // 100, so nothing outside the output's 200 bytes of slots is touched.
    int PidCount(int output) const;
    uint16_t Pid(int output, int slot) const;
    // The PIDs of slots 0..n-1 as four upper-case hex digits each.
    QStringList PidTexts(int output) const;
    // Appended in slot n; false (nothing stored) when the output is full.
    bool AddPid(int output, uint16_t pid);
    // The first stored PID with this text is removed: the later slots move
    // down one place (slot 99 keeps its content). False when none matches.
    bool RemovePid(int output, const QString& pidText);
    // Count 0 and all 200 bytes of slots zero.
    void ClearPids(int output);

private:
    void SetPidCount(int output, int n) { Bytes[std::size_t(OutputBase(output) + off::OutPidCount)] = uint8_t(n); }
};

// Four upper-case hex digits.
QString PidText(uint16_t pid);

// Four decimal numbers 0..255 joined by "." and nothing else.
std::optional<IpAddress> ParseDottedIp(const QString& text);
QString DottedIp(const IpAddress& ip);

// Six parts of one or two hex digits (either case) joined by "-".
std::optional<MacAddress> ParseMac(const QString& text);
// Six two-digit upper-case hex numbers joined by "-".
QString MacText(const MacAddress& mac);

// A port edit's text: empty, not a whole number from 0 to 65535, or a port.
struct PortEntry {
    enum Kind { Empty, Invalid, Valid } kind = Empty;
    uint16_t value = 0;
};
PortEntry ParsePort(const QString& text);

// A PID typed to be added: trimmed and padded with "0" in front to four
// characters (the text the edit shows afterwards).
QString PadPidText(const QString& text);
// The padded text read as hex, when it lies in 0x0020..0x1FFE.
std::optional<uint16_t> ParsePidToAdd(const QString& padded);

// A program's PID texts, each exactly four hex digits; none when any is not.
std::optional<std::vector<uint16_t>> ParseProgramPids(const QStringList& texts);

// One line of the host's program list: "name|pid|pid..." with blanks and
// control characters dropped in front of each field and double quotes
// around a field that holds "|". No value for a line without fields.
struct ProgramLine {
    QString name;
    QStringList pids; // the non-blank fields after the name, unchanged
};
std::optional<ProgramLine> ParseProgramLine(const QString& line);

// A program is checked when each of its PID texts is one of the stored
// texts (a program without PIDs always is).
bool ProgramChecked(const QStringList& programPids, const QStringList& storedPidTexts);

} // namespace tsgate
