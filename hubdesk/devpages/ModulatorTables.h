#pragma once
// The PSI side of the DVB-T modulator and the QAM modulator 4 in 1 as plain
// functions: the table request and table data frames, the NIT packet frames
// and the packet buffer they carry, the section a data reply holds, the
// output NIT joined from the device's packet area, and the program list
// texts taken from parsed PAT, PMT and SDT records. What the two devices do
// differently is one ModulatorLink row each.
#include "hubdesk/SectionRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace modtables {

// What differs between the two modulators on the link.
struct ModulatorLink {
    uint8_t deviceClass;    // 0x0D DVB-T, 0x0E QAM 4 in 1
    uint8_t requestCommand; // table request (capture one section)
    uint8_t dataCommand;    // table data (fetch the captured section)
    uint8_t firstNitCommand; // first packet chunk; the closing one follows the last
    int nitChunkBytes;      // bytes a chunk carries (the last may carry fewer)
    int nitReadChunks;      // chunks read back for the output NIT
    int nitReplyBuffer;     // bytes a chunk reply is read into
    int packetSlots;        // 188-byte slotCount of the packet buffer
    QByteArray closingLead; // constant bytes in front of the packet table
};
const ModulatorLink& DvbtLink();
const ModulatorLink& Qam4Link();

inline constexpr int kPacketSize = 188;
inline constexpr int kSectionBlock = 1024;
// Bytes a table data reply is read into.
inline constexpr int kDataReplyBuffer = 1400;
// The section starts at this offset of a data or chunk reply frame.
inline constexpr int kFrameDataOffset = 9;

// One section capture asked of the device.
struct TableRequest {
    uint8_t kind = 0;
    uint16_t pid = 0;
    uint8_t tableId = 0;
    uint16_t valueA = 0;
    uint16_t valueB = 0;
    uint8_t sectionNumber = 0;
};
TableRequest PatRequest();
TableRequest PmtRequest(uint16_t pmtPid, uint16_t programNumber);
TableRequest SdtRequest(uint16_t transportStreamId, uint8_t sectionNumber);
TableRequest NitRequest(uint8_t sectionNumber);

// The 22-byte request frame.
QByteArray TableRequestFrame(const ModulatorLink& link, uint8_t address, const TableRequest& r);
// An 11-byte get frame: 01 02 00 07, class, address, command, CRC.
QByteArray GetFrame(uint8_t deviceClass, uint8_t address, uint8_t command);
// A set frame carrying data; innerLength as the command gives it.
QByteArray NitPacketFrame(uint8_t deviceClass, uint8_t address, uint8_t command, uint16_t innerLength,
                          const QByteArray& data);

// ---- Reply frames: 01, operation, L (big-endian), then L bytes whose last
// four are the CRC of the frame.
// L of a frame head (4 bytes).
int FrameLength(const QByteArray& head);
// The CRC over the whole frame gives 0.
bool FrameCrcChecks(const QByteArray& frame);
// The section a table data frame carries: section_length + 3, capped at
// 1024; none when it runs past the frame's data or fails its own CRC.
std::optional<QByteArray> SectionOfDataFrame(const QByteArray& frame);

// ---- NIT download.
// Every slot a null packet 47 1F FF (0x10 + slot) FF..FF.
QByteArray NullPacketBuffer(int slotCount);
// The NIT packets laid over the start of the buffer; none when they take
// more slotCount than the buffer has (a cut NIT fails its CRC in every
// receiver). The packet count in `packets`.
std::optional<QByteArray> LayNitPackets(const QByteArray& nit, int slotCount, int& packets);
// Slot i: (n x 16 + i) mod 256 for i < n, else 0.
QByteArray NitPacketTable(int packets, int slotCount);
// The command of the closing frame, behind the last chunk's.
uint8_t ClosingCommand(const ModulatorLink& link);

// ---- Output NIT read back from the device's packet area: section 0 without
// its CRC, the transport-stream loops of sections 1 .. last behind it, and
// section 0's section_length and loop length grown by what was appended,
// numbered 0 of 0 with its CRC made again. buffer (4096 bytes) is set to
// 0xFF first and holds the joined section only when Joined.
enum class OutputNit { None, Joined, Broken };
OutputNit JoinOutputNit(const QByteArray& area, std::array<uint8_t, 4096>& buffer);

// ---- The programs of one read, one entry a program in PAT order.
struct ProgramListTexts {
    QStringList programNumbers; // decimal
    QStringList pmtPids;        // 4 hex digits
    QStringList pcrPids;
    QStringList videoPids;      // empty when none
    QStringList audioPids;      // "0101.0102.", empty when none
    QStringList serviceNames;
    int Count() const { return int(programNumbers.size()); }
};
// PCR, video and audio entries of a parsed PMT (its first 30 streams; the
// first video stream when there are more).
struct PmtPids {
    QString pcr, video, audio;
};
PmtPids PidsOfPmt(const PMT& pmt);
// The names of the SDT's services put on the programs they match (service
// types 1 to 12 and 193, bytes 0 left out); the i-th service entry is
// examined for i up to the number of programs.
void NameServices(const SDT& sdt, ProgramListTexts& texts);
// The audio PIDs of an entry ("0101.0102." gives two).
QStringList AudioPids(const QString& entry);

} // namespace modtables
