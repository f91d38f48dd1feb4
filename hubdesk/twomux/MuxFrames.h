#pragma once
// The two-output multiplexer's register frames (device class 0x03) and
// the decoders of its replies, as plain functions over bytes and texts.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace twomux {

inline constexpr int ChannelInfoBytes = 47;    // registers 0x08..0x0F
inline constexpr int ProgramEntryBytes = 134;  // one input program
inline constexpr int ProgramTableBytes = 1340; // ten of them a reply
inline constexpr int ReplyBufferBytes = 1340;
inline constexpr int NitSlotBytes = 1128;      // six packets
// A NIT slot frame goes out without the last four bytes of its sixth packet.
inline constexpr int NitSlotFrameBytes = 1132;

// The 8-byte get request of a register.
QByteArray GetRequest(int reg);
// The set frame of a register with its data; the NIT slot registers 0x2E
// and 0x2F are cut to their first 1132 bytes.
QByteArray SetFrame(int reg, const QByteArray& data);

// The register a query code reads (-1: no query code) and the one a
// command code writes (-1: no command code).
int QueryRegister(const QString& code);
int CommandRegister(const QString& code);

// The EMM PID texts of the eight inputs from their channel information.
struct EmmTables {
    std::array<QString, 8> inputs;  // "," ended PIDs
    std::array<QString, 8> outputs; // their output PIDs, from 0x0020
    std::array<int, 8> counts{};
};
EmmTables DecodeEmmTables(const std::array<QByteArray, 8>& infos);

// The twelve texts of one input's 30 program records (InputProgramKeys
// order), as bytes in the device's code page. ch4: the input CH4, whose CA
// system ids with a first byte 0xFF are left out.
std::array<QByteArray, 12> DecodeProgramTable(const QByteArray& records, bool ch4);

// The result text of a register read from its data bytes; empty when the
// data are shorter than the conversion takes. part: 1 or 2 for 0x30/0x31.
QString ResultText(int reg, const QByteArray& data);
// Data bytes a result conversion takes (the least the reply must carry).
int ResultBytes(int reg);

// A null transport-stream packet.
QByteArray NullPacket();
// A section in packets of one PID (the first with payload_unit_start and a
// pointer field, counters from 0), then null packets up to six packets:
// 1128 bytes. The section must fit (at most 1103 bytes).
QByteArray SlotPackets(const QByteArray& section, int pid);

// Bytes of a hexadecimal text, two digits a byte; a pair that is not
// hexadecimal gives 0xFF.
QByteArray HexPairs(const QString& text);

} // namespace twomux
