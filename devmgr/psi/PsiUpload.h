#pragma once
// Loading PSI into a device output: the 49 packet slots with their slot table
// and bitmap, the PID remap tables, and the PAT and PMT entries every upload
// builds the same way. Plain functions over section entries (upper-case hex
// of whole 188-byte packets, 376 digits a packet); the windows queue the
// command texts they return.
#include "sectora/PsiRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <vector>

namespace psi {

inline constexpr int kPsiSlotCount = 49;
inline constexpr int kPacketDigits = 376;
// A slot code holds the packet count as one decimal digit.
inline constexpr int kMaxEntryPackets = 9;
inline constexpr int kMaxPidPairs = 256;

// The packets an entry takes (a part packet counts whole).
int EntryPacketCount(const QString& entry);

// Why a section list cannot be loaded whole; Fits when it can.
struct TSlotCheck {
    enum Problem { Fits, TooManyPackets, EntryTooLong } problem = Fits;
    int packets = 0; // all entries together
    int longest = 0; // packets of the longest entry
};
// `places` is 49 for the slot areas, 105 for the scrambler's output blocks.
TSlotCheck CheckPsiSlots(const QStringList& entries, int places = kPsiSlotCount);

// The slot table byte of packet i of an entry of n packets: the decimal
// digits of n and i read as one hex number, low 8 bits (0x10, 0x30..0x32).
uint8_t SlotCode(int n, int i);

// How the placed packets go to the device. Every form sends the packets
// seven a block command, one slot-table byte a place (SlotCode).
enum class TSlotForm {
    // 49 slots: blocks "01010529" + block register + "0525" + index;
    // slot table "0101002F" + register + "002B" + 49 bytes (the length
    // fields say 43 as the devices expect); bitmap "0101000A" + register +
    // "0006" + 6 bytes, byte m bit n the flag of slot 8m + n, for the first
    // `bitmapSlots` slots.
    TableAndBitmap,
    // 49 slots of one output: blocks "0101052A" + block register + "0526" +
    // output + index; then "01010067" + slot-table register + "0063" +
    // output + 49 table bytes + 49 occupancy bytes, reversed in each group
    // of eight (byte 0 slot 7 .. byte 7 slot 0, byte 8 slot 15), byte 48
    // slot 48.
    OutputTableAndOccupancy,
    // 105 places of one output (15 blocks): only the blocks the packets
    // need, "0101052B" + block register + "0527" + block count + index +
    // output, the last filled with null packets; an empty list sends one
    // block of null packets. Free places of the table are 0xFF; the table
    // goes out with the caller's pair command (slotTable below).
    OutputBlocks,
};
inline constexpr int kOutputBlockPlaces = 105;

// Seven block commands, the slot table and the bitmap over the registers
// given. Placed entries leave the list; what did not fit in the 49 slots
// stays there. With tdtInserted, the TOT slot is coded 0x21 and the slot
// before it 0x20. The placed packets' continuity counters run on per PID.
QStringList PackPsiSlots(QStringList& entries, const QString& blockRegister, const QString& slotTableRegister,
                         const QString& bitmapRegister, bool tdtInserted);
// What differs between the devices' images: the form, the output byte of
// the per-output forms, how many slots have a bitmap bit, and a packet
// (hex) that one slot takes when no entry is left for it.
struct TSlotOptions {
    bool tdtInserted = false;
    int bitmapSlots = 48;
    int privateSlot = -1;
    QString privatePacket;
    TSlotForm form = TSlotForm::TableAndBitmap;
    int output = 0;
    // The packet (hex) of an empty slot, as the window's own routine fills
    // it; empty: NullPacketHex.
    QString nullPacket;
};
// The one packer of every form (registers as 4 hex digits; the bitmap
// register is not used by the per-output forms, neither is the slot-table
// register by OutputBlocks). `slotTable`, when given, receives the table
// as placed (49 or 105 bytes). Check the list with CheckPsiSlots first:
// what does not fit stays in `entries`.
QStringList PackPsiSlots(QStringList& entries, const QString& blockRegister, const QString& slotTableRegister,
                         const QString& bitmapRegister, const TSlotOptions& options,
                         QByteArray* slotTable = nullptr);

// One input PID carried out under another; the top three bits 101 of both
// mark a pass-through entry.
struct TPidPair {
    uint16_t input = 0;
    uint16_t output = 0;
};
// The PID table of one input of one output (1026 bytes): output and input
// index, up to 256 pairs, 0xFF after them. Empty when there are more pairs.
QString PidTableCommand(const QString& pidTableRegister, int output, int input, const std::vector<TPidPair>& pairs);
// The pairs of a PID table read back (data: output, input, 256 places of
// four bytes); a place of four 0xFF bytes is free.
std::vector<TPidPair> PidTablePairs(const QByteArray& data);

// A PAT entry for the upload. The network entry (programme 0, PID 0x0010)
// goes in front when the first entry fails the devices' byte test, and
// never when the list holds a programme-0 entry already. "" when the
// library refuses.
QString CreateUploadPatHex(const TPatInfo* list, int version, int transportStreamId);
// A PMT on the PID its programme has in the PAT list (0 when none).
QString CreateUploadPmtHex(const TPatInfo* patList, const TPmtInfo* pmt, int version);

// What an upload's plan (common/UploadPlan.h) leaves of an output's
// records: copies of the PAT list and the SDT without the programs left out
// (the network entry stays), and the output PIDs that only those programs
// use (PMT, PCR, streams, ECM), which the PID map then leaves out too.
TPatInfo* CopyPatListWithout(const TPatInfo* list, const std::set<uint16_t>& leftOut);
TSdtInfo* CopySdtWithout(const TSdtInfo* sdt, const std::set<uint16_t>& leftOut);
std::set<uint16_t> ProgramPids(const TPatInfo* patList, const TPmtInfo* pmt);
std::set<uint16_t> PidsOnlyOf(const TPatInfo* patList, const std::vector<const TPmtInfo*>& pmts,
                              const std::set<uint16_t>& leftOut);

// The time packets on PID 0x0014: the TDT (continuity 0) and the TOT
// (continuity 1 behind a TDT, else 0), for the local time less `hours`.
QString TdtPacketHex(int hours);
QString TotPacketHex(int hours, bool behindTdt);

} // namespace psi
