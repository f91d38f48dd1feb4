/*
 * Turns PSI section entries into the command texts that load a device output, and prepares the
 * records behind them. PackPsiSlots cuts the entries into packets, codes and numbers them, gathers
 * them in blocks of seven and then writes the commands. It consumes the caller's list, so
 * CheckPsiSlots has to run before it. The PAT and PMT builders and the filtered copies supply the
 * records, while ProgramPids and PidsOnlyOf work out which PIDs belong to the programs left out.
 * The functions here keep no state between calls.
 */
#include "devmgr/psi/PsiUpload.h"

#include "common/ContinuityCounters.h"
#include "common/HexText.h"
#include "devmgr/psi/SectionHelpers.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <array>

namespace psi {

namespace {

constexpr int kBlockSlots = 7;
constexpr int kPidTableSize = 1026;

QString hex2(int v) {
    return hd::ToHex(quint64(v & 0xFF), 2);
}

// byte 5 of a packet (table_id after a zero pointer_field) is 0x73.
bool isTotPacket(const QString& packet) {
    return packet.mid(10, 2).compare(QLatin1String("73"), Qt::CaseInsensitive) == 0;
}

// Walks the whole list, so a network entry further back counts as well as one in front.
bool hasProgramZero(const TPatInfo* list) {
    for (; list; list = list->next)
        if (PsiGet16(list->program_number) == 0)
            return true;
    return false;
}

// The devices' test for a list that needs the network entry in front.
bool needsNetworkEntry(const TPatInfo* first) {
    if (!first)
        return false;
    const bool number = first->program_number[0] != 0 && first->program_number[1] != 0;
    const bool pid = first->pid[0] != 0 && first->pid[1] != 0x16;
    return number || pid;
}

} // namespace

// Rounds up: 376 digits are one packet, 377 are two, and an empty entry is none.
int EntryPacketCount(const QString& entry) {
    return int((entry.size() + kPacketDigits - 1) / kPacketDigits);
}

TSlotCheck CheckPsiSlots(const QStringList& entries, int places) {
    TSlotCheck check;
    for (const QString& e : entries) {
        const int n = EntryPacketCount(e);
        check.packets += n;
        check.longest = std::max(check.longest, n);
    }
    // The entry length is tested first, so a list that breaks both limits reports EntryTooLong.
    // The counts are filled in either way.
    if (check.longest > kMaxEntryPackets)
        check.problem = TSlotCheck::EntryTooLong;
    else if (check.packets > places)
        check.problem = TSlotCheck::TooManyPackets;
    return check;
}

// For n 3 and i 2 the text "32" is read as 0x32. With n 12 and i 3 the text "123" would be cut to
// 0x23 and lose its first digit, hence the limit of nine packets an entry.
uint8_t SlotCode(int n, int i) {
    const QString digits = QString::number(n) + QString::number(i);
    return uint8_t(digits.toULongLong(nullptr, 16) & 0xFF);
}

QStringList PackPsiSlots(QStringList& entries, const QString& blockRegister, const QString& slotTableRegister,
                         const QString& bitmapRegister, bool tdtInserted) {
    TSlotOptions options;
    options.tdtInserted = tdtInserted;
    return PackPsiSlots(entries, blockRegister, slotTableRegister, bitmapRegister, options);
}

QStringList PackPsiSlots(QStringList& entries, const QString& blockRegister, const QString& slotTableRegister,
                         const QString& bitmapRegister, const TSlotOptions& options, QByteArray* slotTable) {
    const bool tdtInserted = options.tdtInserted;
    const bool blocksOnly = options.form == TSlotForm::OutputBlocks;
    // Both sizes are multiples of kBlockSlots (7 x 7 and 15 x 7). A block is stored only when its
    // seventh place is filled, so another size would lose the packets of the last part block.
    const int places = blocksOnly ? kOutputBlockPlaces : kPsiSlotCount;
    const QString null = options.nullPacket.isEmpty() ? NullPacketHex() : options.nullPacket;
    QByteArray table(places, char(blocksOnly ? 0xFF : 0x00));
    QByteArray used(places, char(0));
    std::array<uint8_t, 6> bitmap{};
    hd::ContinuityCounters counters;
    QStringList blocks;
    QString block;
    bool blockHasTot = false;
    // n and i live across slots: n is the packet count of the entry being cut, i the next part. An
    // entry of 1128 digits sets n to 3 and gets 0x30, then 0x31; its last 376 digits take the
    // other branch, get 0x32 and reset both for the next entry.
    int n = 1, i = 0;
    for (int s = 0; s < places; ++s) {
        // The output blocks stop at the last block that holds a packet.
        if (blocksOnly && entries.isEmpty() && s % kBlockSlots == 0 && s > 0)
            break;
        if (entries.isEmpty()) {
            // The private packet is used only if the entries have run out by its slot; an entry
            // that reaches the slot takes it instead.
            block += s == options.privateSlot && !options.privatePacket.isEmpty() ? options.privatePacket : null;
        } else {
            QString& entry = entries.first();
            QString packet = entry.left(kPacketDigits);
            // A short last packet is filled up with 0xFF bytes, so that each place in a block
            // keeps its 376 digits.
            while (packet.size() < kPacketDigits)
                packet += QStringLiteral("FF");
            used[s] = 1;
            // The limit of 48 keeps s / 8 inside the six bytes, so slot 48 never has a bit. Slot
            // 10 sets bit 2 of byte 1, which is 0x04.
            if (s < std::min(options.bitmapSlots, 48))
                bitmap[s / 8] |= uint8_t(1u << (s % 8));
            if (entry.size() <= kPacketDigits) {
                table[s] = char(SlotCode(n, i));
                entries.removeFirst();
                n = 1;
                i = 0;
            } else {
                // The count has to be taken at the first part, because the entry gets shorter with
                // each packet cut from it.
                if (n == 1) {
                    n = int(entry.size() / kPacketDigits);
                    i = 0;
                }
                table[s] = char(SlotCode(n, i));
                ++i;
                entry.remove(0, kPacketDigits);
            }
            blockHasTot = blockHasTot || isTotPacket(packet);
            if (tdtInserted && blockHasTot) {
                table[s] = char(0x21);
                if (s > 0)
                    table[s - 1] = char(0x20);
            }
            // One set of counters serves the whole call, so entries on the same PID continue each
            // other's numbering. Filler and private packets take the other branch and are not
            // stamped.
            counters.StampHex(packet);
            block += packet;
        }
        if (s % kBlockSlots == kBlockSlots - 1) {
            blocks << block;
            block.clear();
            blockHasTot = false;
        }
    }
    if (slotTable)
        *slotTable = table;
    // The commands are written after the packing because OutputBlocks puts the total block count
    // into every command.
    QStringList commands;
    for (int b = 0; b < blocks.size(); ++b) {
        switch (options.form) {
        case TSlotForm::TableAndBitmap:
            commands << QStringLiteral("01010529") + blockRegister + QStringLiteral("0525") + hex2(b) + blocks[b];
            break;
        case TSlotForm::OutputTableAndOccupancy:
            commands << QStringLiteral("0101052A") + blockRegister + QStringLiteral("0526") + hex2(options.output) +
                            hex2(b) + blocks[b];
            break;
        case TSlotForm::OutputBlocks:
            commands << QStringLiteral("0101052B") + blockRegister + QStringLiteral("0527") + hex2(int(blocks.size())) +
                            hex2(b) + hex2(options.output) + blocks[b];
            break;
        }
    }
    if (options.form == TSlotForm::TableAndBitmap) {
        commands << QStringLiteral("0101002F") + slotTableRegister + QStringLiteral("002B") + hd::BytesToHex(table);
        commands << QStringLiteral("0101000A") + bitmapRegister + QStringLiteral("0006") +
                        hd::BytesToHex(QByteArrayView(bitmap.data(), bitmap.size()));
    } else if (options.form == TSlotForm::OutputTableAndOccupancy) {
        QByteArray occupancy(kPsiSlotCount, char(0));
        // Slot 13 is flagged in byte 10: 8 * 1 + 7 - 2 = 13. Slot 48 stands outside the groups of
        // eight and keeps its own place.
        for (int p = 0; p < kPsiSlotCount; ++p)
            occupancy[p] = p < 48 ? used[8 * (p / 8) + 7 - p % 8] : used[p];
        commands << QStringLiteral("01010067") + slotTableRegister + QStringLiteral("0063") + hex2(options.output) +
                        hd::BytesToHex(table) + hd::BytesToHex(occupancy);
    }
    return commands;
}

QString PidTableCommand(const QString& pidTableRegister, int output, int input, const std::vector<TPidPair>& pairs) {
    // 2 + 4 * 256 is exactly the 1026 bytes of the buffer, so this test is also what keeps the
    // writes below inside it.
    if (pairs.size() > size_t(kMaxPidPairs))
        return QString();
    QByteArray buffer(kPidTableSize, char(0xFF));
    buffer[0] = char(output);
    buffer[1] = char(input);
    int at = 2;
    for (const TPidPair& p : pairs) {
        buffer[at++] = char(p.input >> 8);
        buffer[at++] = char(p.input & 0xFF);
        buffer[at++] = char(p.output >> 8);
        buffer[at++] = char(p.output & 0xFF);
    }
    return QStringLiteral("01010406") + pidTableRegister + QStringLiteral("0402") + hd::BytesToHex(buffer);
}

std::vector<TPidPair> PidTablePairs(const QByteArray& data) {
    std::vector<TPidPair> pairs;
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
    // Stops before a part group at the end of short data and ignores what lies behind the 1026
    // bytes. A free place is skipped, not taken as the end, so pairs behind a gap are still found.
    for (int at = 2; at + 4 <= std::min(int(data.size()), kPidTableSize); at += 4) {
        // A PID whose low byte is 0xFF is a PID: only four 0xFF bytes are free.
        if (b[at] == 0xFF && b[at + 1] == 0xFF && b[at + 2] == 0xFF && b[at + 3] == 0xFF)
            continue;
        pairs.push_back({uint16_t((b[at] << 8) | b[at + 1]), uint16_t((b[at + 2] << 8) | b[at + 3])});
    }
    return pairs;
}

QString CreateUploadPatHex(const TPatInfo* list, int version, int transportStreamId) {
    if (!needsNetworkEntry(list) || hasProgramZero(list))
        return CreatePatHex(list, version, transportStreamId, kNitPid);
    // The entry goes in front for this call only; the list stays as it is.
    TPatInfo network{};
    // Only the PID is set; the zeroed record already has program number 0. It lives on the stack
    // and just points at the caller's list, so it must not be kept after the call.
    PsiSet16(network.pid, kNitPid);
    network.next = const_cast<TPatInfo*>(list);
    return CreatePatHex(&network, version, transportStreamId, kNitPid);
}

QString CreateUploadPmtHex(const TPatInfo* patList, const TPmtInfo* pmt, int version) {
    if (!pmt)
        return QString();
    int pid = 0;
    // The first PAT entry with the PMT's program number decides, and its PID is cut to 13 bits.
    for (const TPatInfo* e = patList; e; e = e->next)
        if (PsiGet16(e->program_number) == PsiGet16(pmt->program_number)) {
            pid = PsiGet16(e->pid) & 0x1FFF;
            break;
        }
    const uint8_t* bytes = nullptr;
    const int count = CreatePMT(&bytes, pid, version, 0, pmt);
    return count > 0 && bytes ? hd::BytesToHex(QByteArrayView(bytes, count)) : QString();
}

TPatInfo* CopyPatListWithout(const TPatInfo* list, const std::set<uint16_t>& leftOut) {
    TPatInfo* head = nullptr;
    // tail points at the link to be filled next, so the first kept record needs no special case
    // and the order stays. The next copy is written over the link of the one before, so each copy
    // has to be a single record.
    TPatInfo** tail = &head;
    for (; list; list = list->next) {
        const uint16_t number = PsiGet16(list->program_number);
        if (number != 0 && leftOut.count(number))
            continue;
        *tail = CopyPatList(list, true);
        tail = &(*tail)->next;
    }
    return head;
}

TSdtInfo* CopySdtWithout(const TSdtInfo* sdt, const std::set<uint16_t>& leftOut) {
    TSdtInfo* copy = CopySdt(sdt, true);
    if (!copy)
        return nullptr;
    // The services are linked in anew here, in their old order. Unlike the PAT copy, this makes no
    // exception for id 0.
    TServiceInfo** tail = &copy->services;
    for (const TServiceInfo* s = sdt->services; s; s = s->next) {
        if (leftOut.count(PsiGet16(s->service_id)))
            continue;
        *tail = CopyServiceList(s, true, 0, 0);
        tail = &(*tail)->next;
    }
    return copy;
}

namespace {

void addCaPids(const TDescriptorInfo* d, std::set<uint16_t>& pids) {
    for (; d; d = d->next)
        if (d->descriptor_tag == 0x09 && d->descriptor_length >= 4)
            pids.insert(uint16_t(((d->payload[2] & 0x1F) << 8) | d->payload[3]));
}

} // namespace

std::set<uint16_t> ProgramPids(const TPatInfo* patList, const TPmtInfo* pmt) {
    std::set<uint16_t> pids;
    if (!pmt)
        return pids;
    const uint16_t number = PsiGet16(pmt->program_number);
    for (const TPatInfo* e = patList; e; e = e->next)
        if (PsiGet16(e->program_number) == number) {
            pids.insert(PsiGet16(e->pid) & 0x1FFF);
            break;
        }
    const uint16_t pcr = PsiGet16(pmt->pcr_pid) & 0x1FFF;
    // PCR PID 0x1FFF means that the program has no PCR, so it must not appear as a PID in use.
    if (pcr != 0x1FFF)
        pids.insert(pcr);
    addCaPids(pmt->descriptors, pids);
    for (const TStreamInfo* s = pmt->streams; s; s = s->next) {
        pids.insert(PsiGet16(s->elementary_pid) & 0x1FFF);
        addCaPids(s->descriptors, pids);
    }
    return pids;
}

std::set<uint16_t> PidsOnlyOf(const TPatInfo* patList, const std::vector<const TPmtInfo*>& pmts,
                              const std::set<uint16_t>& leftOut) {
    std::set<uint16_t> theirs, kept;
    for (const TPmtInfo* pmt : pmts) {
        if (!pmt)
            continue;
        const std::set<uint16_t> pids = ProgramPids(patList, pmt);
        (leftOut.count(PsiGet16(pmt->program_number)) ? theirs : kept).insert(pids.begin(), pids.end());
    }
    // A PID that a kept program shares must stay mapped. If the program left out uses 0x0100 and
    // 0x0101 and a kept one uses 0x0101, only 0x0100 is returned.
    for (uint16_t pid : kept)
        theirs.erase(pid);
    return theirs;
}

QString TdtPacketHex(int hours) {
    return TimeSectionPacketHex(BuildTdtSectionHex(hours), 0);
}

QString TotPacketHex(int hours, bool behindTdt) {
    return TimeSectionPacketHex(BuildTotSectionHex(hours), behindTdt ? 1 : 0);
}

} // namespace psi
