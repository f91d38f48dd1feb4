// The 49-slot packing, its slot codes and refusals, the PID tables and the
// PAT of an upload with its network entry.
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "tests/devmgr/psi/PsiUploadFixtures.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// One packet: PID, continuity counter, table_id after a zero pointer_field.
QString packet(int pid, int tableId, int cc = 0, bool start = true) {
    // The start flag is bit 0x4000 above the PID: PID 0x11 with start gives 47 4011 10 00 42. The
    // counter must stay below 16 to fit its one digit. The zero and the table_id are written in
    // continuation packets too.
    QString text = QStringLiteral("47") + hd::ToHex((start ? 0x4000 : 0) | pid, 4) + QStringLiteral("1") +
                   hd::ToHex(cc, 1) + QStringLiteral("00") + hd::ToHex(tableId, 2);
    // 376 hex digits are the 188 bytes of a packet.
    while (text.size() < 376)
        text += QStringLiteral("FF");
    return text;
}

// One entry is one string of whole packets. Only the first has the start flag, and the counters
// run from 0.
QString entry(int pid, int tableId, int packets) {
    QString text;
    for (int i = 0; i < packets; ++i)
        text += packet(pid, tableId, i, i == 0);
    return text;
}

// Takes the list by value because PackPsiSlots removes the entries it has placed; the caller's
// list stays whole.
QStringList pack(QStringList entries, bool tdt = false) {
    return psi::PackPsiSlots(entries, "1110", "1120", "1130", tdt);
}

} // namespace

TEST(PsiSlots, OneSdtFillsSlotZeroAndNullPacketsTheRest) {
    QStringList entries = {entry(0x11, 0x42, 1)};
    const QStringList commands = psi::PackPsiSlots(entries, "1110", "1120", "1130", false);
    EXPECT_TRUE(entries.isEmpty());
    // Seven blocks of seven packets for the 49 slots, then the slot table, then the bitmap.
    ASSERT_EQ(commands.size(), 9);
    for (int b = 0; b < 7; ++b) {
        // The length fields count what follows them: 0x0525 is 1317, the block number and 1316
        // bytes of packets; 0x0529 is four more, for the register and the inner length.
        EXPECT_TRUE(commands[b].startsWith(QStringLiteral("0101052911100525") + hd::ToHex(b, 2))) << b;
        EXPECT_EQ(commands[b].size(), 2 * (9 + 1316)) << b;
    }
    EXPECT_EQ(SlotHeader(commands, 0), "4740111000");
    // Unused slots are not left out: they carry null packets, PID 1FFF, so every block has its
    // full size.
    for (int s = 1; s < 49; ++s)
        EXPECT_EQ(SlotHeader(commands, s), "471FFF10FF") << s;
    // Code 10 for slot 0, then 48 zero bytes: one code for each of the 49 slots.
    EXPECT_EQ(commands[7], "0101002F1120002B10" + QString(96, '0'));
    // One bit per slot, lowest bit first, so slot 0 alone gives 01 in the first byte.
    EXPECT_EQ(commands[8], "0101000A11300006010000000000");
}

// The high digit of a code is the number of packets in the entry, the low digit the packet's place
// in it. Three packets give 30 31 32, and 00 marks the first empty slot. A TDT and TOT together
// count as one entry of two, 20 21; a TOT alone is 10.
TEST(PsiSlots, SlotCodesOfEntries) {
    struct Case {
        const char* what;
        QStringList entries;
        bool tdt;
        const char* table; // the first bytes of the slot table
    } const cases[] = {
        {"three packets", {entry(0x11, 0x42, 1), entry(0x100, 0x02, 3)}, false, "1030313200"},
        {"two one-packet entries", {entry(0x11, 0x42, 1), entry(0x10, 0x40, 1)}, false, "101000"},
        {"nine packets", {entry(0x11, 0x42, 9)}, false, "90919293949596979800"},
        {"TDT and TOT", {entry(0x11, 0x42, 1), psi::TdtPacketHex(0), psi::TotPacketHex(0, true)}, true, "10202100"},
        {"TOT alone", {entry(0x11, 0x42, 1), psi::TotPacketHex(0, false)}, false, "101000"},
        // The TOT opens block 1: the TDT's byte is in block 0.
        {"time pair across blocks",
         {entry(0x11, 0x42, 6), psi::TdtPacketHex(0), psi::TotPacketHex(0, true)}, true, "6061626364652021"},
    };
    // Packs a second time only for the message, which works because pack() leaves the row's list
    // untouched.
    for (const Case& c : cases)
        EXPECT_TRUE(SlotTableHex(pack(c.entries, c.tdt)).startsWith(c.table)) << c.what << ": " << SlotTableHex(pack(c.entries, c.tdt)).left(20).toStdString();
}

TEST(PsiSlots, FortyNineEntriesFillEverySlotAndTheFiftiethStays) {
    QStringList entries;
    for (int i = 0; i < 50; ++i)
        entries << entry(0x20 + i, 0x02, 1);
    // Saved before packing, which takes the placed entries out of the list.
    const QString fiftieth = entries.last();
    const QStringList commands = psi::PackPsiSlots(entries, "1110", "1120", "1130", false);
    // What did not fit stays in the list, so the caller can see that something was left over.
    EXPECT_EQ(entries, QStringList{fiftieth});
    EXPECT_EQ(SlotTableHex(commands), QString("10").repeated(49));
    // Slot 48 has no bit.
    EXPECT_EQ(commands[8], "0101000A11300006FFFFFFFFFFFF");
    EXPECT_EQ(SlotHeader(commands, 48), packet(0x20 + 48, 0x02).left(10));

    // Two limits apart from each other: an entry may have nine packets, and all entries together
    // 49. One entry of ten is refused although there is room, and 6 x 9 = 54 is too many although
    // each entry is allowed.
    struct Check {
        int entries, packetsEach;
        psi::TSlotCheck::Problem problem;
    } const checks[] = {
        {49, 1, psi::TSlotCheck::Fits},
        {50, 1, psi::TSlotCheck::TooManyPackets},
        {1, 9, psi::TSlotCheck::Fits},
        {1, 10, psi::TSlotCheck::EntryTooLong},
        {6, 9, psi::TSlotCheck::TooManyPackets},
    };
    for (const Check& c : checks) {
        QStringList list;
        for (int i = 0; i < c.entries; ++i)
            list << entry(0x20 + i, 0x02, c.packetsEach);
        EXPECT_EQ(psi::CheckPsiSlots(list).problem, c.problem) << c.entries << " x " << c.packetsEach;
    }
    // Ten packets have no code of their own: "100" keeps only 0x00, the
    // empty-slot mark.
    EXPECT_EQ(psi::SlotCode(10, 0), 0x00);
    // The ninth packet of nine: the highest code an entry can give.
    EXPECT_EQ(psi::SlotCode(9, 8), 0x98);
}

TEST(PsiSlots, PacketsOfOnePidRunOnInTheSlots) {
    // Two sections built apart on one PID, each numbered from 0.
    QStringList entries = {entry(0x100, 0x02, 2), entry(0x100, 0x02, 1), psi::TdtPacketHex(0),
                           psi::TotPacketHex(0, true)};
    // Packing renumbers the counters by PID. The second entry on PID 0x100 was built with 0 and
    // must go out with 2, after 0 and 1.
    const std::vector<uint8_t> packets = SlotPackets(pack(entries, true));
    ASSERT_EQ(packets.size(), 49u * 188);
    // Slots 0 to 2 are PID 0x100. The TDT and TOT share PID 0x14, which counts from 0 on its own.
    const int expected[] = {0, 1, 2, 0, 1};
    // The counter is the low four bits of a packet's fourth byte.
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(packets[188 * s + 3] & 0x0F, expected[s]) << s;
}

TEST(PsiSlots, PidTableHoldsItsPairsAndRefusesMore) {
    // The output comes before the input, and the pairs keep their order. 0xA100 and 0xA200 are
    // more than a 13-bit PID holds and must come back unchanged.
    const PidTable t = ReadPidTable(psi::PidTableCommand("12A0", 1, 0, {{0xA100, 0xA200}, {0x101, 0x31}}));
    EXPECT_EQ(t.output, 1);
    EXPECT_EQ(t.input, 0);
    EXPECT_EQ(t.pairs, (std::vector<std::pair<int, int>>{{0xA100, 0xA200}, {0x101, 0x31}}));
    // The table has a fixed size: 0x0402 is 1026, the output, the input and 256 pairs of four
    // bytes. Pairs not given are filled with FF.
    EXPECT_TRUE(psi::PidTableCommand("12A0", 0, 2, {}).startsWith("0101040612A004020002FFFF"));

    // 256 pairs fill the table exactly: 8 bytes of head and 1026 of data.
    std::vector<psi::TPidPair> pairs(256, {0x20, 0x30});
    EXPECT_EQ(BytesOf(psi::PidTableCommand("12A0", 0, 0, pairs)).size(), 8u + 1026);
    // One pair more gives an empty command, not a shortened table.
    pairs.push_back({0x21, 0x31});
    EXPECT_EQ(psi::PidTableCommand("12A0", 0, 0, pairs), QString());
}

// The added network entry is program 0 on PID 0x10. A list that already has one, first or further
// down, gets no second.
TEST(PsiSlots, PatGetsOneNetworkEntryWhenTheDevicesNeedIt) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<uint16_t, uint16_t>> list;
        // Compared in sorted order, so the test does not fix where in the PAT the network entry
        // stands.
        std::vector<std::pair<int, int>> programs; // sorted
    } const cases[] = {
        {"PMT PID 002A passes", {{1, 0x2A}}, {{1, 0x2A}}},
        {"PMT PID 0100 gets the entry", {{1, 0x100}}, {{0, 0x10}, {1, 0x100}}},
        {"number 0x0101 gets the entry", {{0x0101, 0x20}}, {{0, 0x10}, {0x0101, 0x20}}},
        {"network entry first stays alone", {{0, 0x10}, {1, 0x100}}, {{0, 0x10}, {1, 0x100}}},
        {"network entry further down is not added twice", {{1, 0x100}, {0, 0x10}}, {{0, 0x10}, {1, 0x100}}},
    };
    for (const Case& c : cases) {
        TPatInfo* list = patList(c.list);
        const QString hex = psi::CreateUploadPatHex(list, 5, 0x22);
        FreePatList(list);
        // Takes the upload apart with a decoder, so the check is on the finished section and not
        // on its hex text. The PAT is on PID 0.
        const auto pat = DecodePat(SectionsFromPackets(BytesOf(hex), 0));
        ASSERT_TRUE(pat) << c.what;
        // A copy, because pat is const and the programs are sorted in place.
        auto programs = pat->programs;
        std::sort(programs.begin(), programs.end());
        EXPECT_EQ(programs, c.programs) << c.what;
        EXPECT_EQ(pat->version, 5) << c.what;
        EXPECT_EQ(pat->tsId, 0x22) << c.what;
    }
}

// Both tables share PID 0x14, so a TOT that follows a TDT is built with counter 1 ("11") and one
// sent alone with counter 0 ("10").
TEST(PsiSlots, TimePacketsOnPid14) {
    const QString tdt = psi::TdtPacketHex(0);
    const QString tot = psi::TotPacketHex(8, true);
    EXPECT_TRUE(tdt.startsWith("474014100070"));
    EXPECT_TRUE(tot.startsWith("474014110073"));
    EXPECT_TRUE(psi::TotPacketHex(0, false).startsWith("4740141000"));
    const auto decoded = DecodeTot(SectionsFromPackets(BytesOf(psi::TotPacketHex(0, false)), 0x14));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tableId, 0x73);
}

namespace {

// Packs in one of the three forms. The list is a copy, as in pack(), and table is filled for
// callers that want the slot codes apart from the commands.
QStringList packForm(QStringList entries, psi::TSlotForm form, int output, QByteArray* table = nullptr,
                     int bitmapSlots = 48) {
    psi::TSlotOptions options;
    options.form = form;
    options.output = output;
    options.bitmapSlots = bitmapSlots;
    // The register is written into each block command, so the heads the tests expect, such as
    // 10340527, depend on this choice.
    const QString block = form == psi::TSlotForm::OutputBlocks ? "1034"
                          : form == psi::TSlotForm::OutputTableAndOccupancy ? "1021"
                                                                             : "1110";
    const QString tableRegister = form == psi::TSlotForm::OutputTableAndOccupancy ? "1022" : "1120";
    // The table and bitmap registers are passed for each form, though not each form sends them:
    // the output blocks form gives block commands only.
    return psi::PackPsiSlots(entries, block, tableRegister, "1130", options, table);
}

QStringList onePacketEntries(int count) {
    QStringList list;
    // Each entry has its own PID, so no counters run on between them and each takes one slot with
    // code 10.
    for (int i = 0; i < count; ++i)
        list << entry(0x20 + i, 0x02, 1);
    return list;
}

} // namespace

// With 46 bits the last bitmap byte has six: five bytes of FF and then 3F. Using 49 slots gives
// the same map as using 46, while the slot table still has a code for each of the 49.
TEST(PsiSlotForms, MultiplexerChannelFormHasNoBitForTheLastThreeSlots) {
    struct Case {
        const char* what;
        QStringList entries;
        const char* tableStart;
        const char* map;
    } const cases[] = {
        {"empty channel", {}, "00", "0101000A11300006000000000000"},
        {"three packets then one", {entry(0x100, 0x02, 3), entry(0x101, 0x02, 1)}, "3031321000",
         "0101000A113000060F0000000000"},
        {"46 slots used", onePacketEntries(46), "10", "0101000A11300006FFFFFFFFFF3F"},
        {"49 slots used", onePacketEntries(49), "10", "0101000A11300006FFFFFFFFFF3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList commands = packForm(c.entries, psi::TSlotForm::TableAndBitmap, 0, nullptr, 46);
        ASSERT_EQ(commands.size(), 9);
        EXPECT_TRUE(SlotTableHex(commands).startsWith(c.tableStart));
        EXPECT_EQ(commands[8], c.map);
        // 57 bytes on the wire, though the length fields say 0x2F and 0x2B.
        EXPECT_EQ(commands[7].size(), 2 * 57);
        EXPECT_TRUE(commands[7].startsWith("0101002F1120002B"));
    }
    // An empty channel still sends the full set of commands, with null packets in all the slots
    // and zero codes, so nothing of an earlier upload stays in the slots.
    const QStringList empty = packForm({}, psi::TSlotForm::TableAndBitmap, 0, nullptr, 46);
    EXPECT_EQ(SlotTableHex(empty), QString(98, '0'));
    for (int s = 0; s < 49; ++s)
        EXPECT_EQ(SlotHeader(empty, s), "471FFF10FF") << s;
}

TEST(PsiSlotForms, QamOutputFormCarriesTheOutputAndReversedOccupancy) {
    // The occupancy byte that holds each used slot's flag.
    struct Case {
        int usedSlots;
        // The flags run backwards within each group of eight: slot 0 sets byte 7, slot 2 byte 5,
        // slot 7 byte 0, and slot 8 starts the next group at byte 15.
        std::vector<int> setBytes;
    } const cases[] = {
        {0, {}},
        {1, {7}},
        {3, {5, 6, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {9, {0, 1, 2, 3, 4, 5, 6, 7, 15}},
        {49, {}}, // every byte, 48 included
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usedSlots);
        const QStringList commands = packForm(onePacketEntries(c.usedSlots), psi::TSlotForm::OutputTableAndOccupancy, 3);
        // Seven blocks and one command with both the slot codes and the occupancy; there is no
        // separate bitmap.
        ASSERT_EQ(commands.size(), 8);
        for (int b = 0; b < 7; ++b) {
            // After the lengths come the output, 03, and the block number, so 0x0526 is 1316 + 2.
            EXPECT_TRUE(commands[b].startsWith(QStringLiteral("0101052A1021052603") + hd::ToHex(b, 2)));
            EXPECT_EQ(commands[b].size(), 2 * (4 + 4 + 2 + 1316));
        }
        const std::vector<uint8_t> slotBytes = BytesOf(commands[7]);
        // Head, output, 49 codes and 49 occupancy bytes. The inner length 0x63 is 99, the output
        // and the two tables; the outer 0x67 is four more.
        ASSERT_EQ(slotBytes.size(), 4u + 4 + 1 + 49 + 49);
        EXPECT_TRUE(commands[7].startsWith("010100671022006303"));
        std::vector<int> set;
        for (int p = 0; p < 49; ++p) {
            // The codes start at byte 9 in slot order; only the occupancy behind them, from byte
            // 58, is reversed.
            EXPECT_EQ(slotBytes[9 + p], p < c.usedSlots ? 0x10 : 0x00) << p;
            if (slotBytes[9 + 49 + p])
                set.push_back(p);
        }
        // Slot 48 would fall on byte 55 by the rule for groups of eight, past the 49 bytes, so
        // here the count alone is checked.
        if (c.usedSlots == 49)
            EXPECT_EQ(set.size(), 49u);
        else
            EXPECT_EQ(set, c.setBytes);
    }
}

TEST(PsiSlotForms, ScramblerOutputBlocksAsManyAsThePacketsNeed) {
    struct Case {
        const char* what;
        QStringList entries;
        // The packets divided by seven and rounded up, but at least one: eight packets need 2
        // blocks, and no packets still send 1.
        int blocks;
        // FF marks an unused place in this form, where the other two use 00.
        const char* tableStart;
        int usedPlaces;
    } const cases[] = {
        {"no sections", {}, 1, "FF", 0},
        {"eight packets", {entry(0x100, 0x02, 3), entry(0x11, 0x42, 5)}, 2, "3031325051525354FF", 8},
        {"seven packets", onePacketEntries(7), 1, "10101010101010FF", 7},
        {"105 packets", onePacketEntries(105), 15, "10", 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray table;
        const QStringList commands = packForm(c.entries, psi::TSlotForm::OutputBlocks, 5, &table);
        ASSERT_EQ(commands.size(), c.blocks);
        for (int b = 0; b < c.blocks; ++b) {
            // The head carries the number of blocks, the block's own number and then the output,
            // so 0x0527 is 1316 + 3.
            EXPECT_TRUE(commands[b].startsWith(QStringLiteral("0101052B10340527") + hd::ToHex(c.blocks, 2) +
                                               hd::ToHex(b, 2) + "05"));
            EXPECT_EQ(commands[b].size(), 2 * (4 + 4 + 3 + 1316));
        }
        // The table has all 105 places, 15 blocks of seven, however few blocks are sent.
        ASSERT_EQ(table.size(), 105);
        EXPECT_TRUE(hd::BytesToHex(table).startsWith(c.tableStart));
        for (int p = c.usedPlaces; p < 105; ++p)
            EXPECT_EQ(uint8_t(table[p]), 0xFF) << p;
        // Places past the packets are null packets.
        const std::vector<uint8_t> last = BytesOf(commands.last());
        // Places used in the last block: with eight packets in two blocks, 8 - 7 = 1, so places 1
        // to 6 must be null packets. The packets start at byte 11, behind the head and its three
        // numbers.
        const int inLast = c.usedPlaces - 7 * (c.blocks - 1);
        for (int s = std::max(inLast, 0); s < 7; ++s)
            EXPECT_EQ(hd::BytesToHex(QByteArrayView(last.data() + 11 + 188 * s, 4)), "471FFF10") << s;
    }
    // One block, number 0, for output 2: even without sections the output is sent something.
    EXPECT_EQ(packForm({}, psi::TSlotForm::OutputBlocks, 2).first().left(22), "0101052B10340527010002");
    // The form has room for 105 packets instead of 49, but the limit of nine packets to an entry
    // stays.
    EXPECT_EQ(psi::CheckPsiSlots(onePacketEntries(105), psi::kOutputBlockPlaces).problem, psi::TSlotCheck::Fits);
    EXPECT_EQ(psi::CheckPsiSlots(onePacketEntries(106), psi::kOutputBlockPlaces).problem,
              psi::TSlotCheck::TooManyPackets);
    EXPECT_EQ(psi::CheckPsiSlots({entry(0x100, 0x02, 10)}, psi::kOutputBlockPlaces).problem,
              psi::TSlotCheck::EntryTooLong);
}
