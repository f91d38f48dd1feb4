// The private control tables as the device receives them: word and byte
// table sections, their packets, map words and service map records, and
// the readers of the word tables the device reports back.
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "common/ContinuityCounters.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SectionDemux.h"

namespace {

using testsupport::hexBytes;

QByteArray bytesOf(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// CRC-32/MPEG-2 run over data followed by its own CRC, high byte first, ends at 0. So the section
// goes in whole, last four bytes included, and the stored value need not be picked out and
// compared.
bool crcHolds(const QByteArray& section) {
    return SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), int(section.size())) == 0;
}

// A section of n bytes that a demultiplexer can cut: table_id 0x00,
// section_length n - 3, then counting bytes.
QByteArray sectionOf(int n) {
    QByteArray s(n, '\0');
    // The length counts what follows byte 2, hence n - 3, and its top four bits share this byte
    // with the flags. For n = 4000 it is 3997 = 0xF9D, giving BF 9D; for n = 400 it is 0x18D,
    // giving B1 8D.
    s[1] = char(0xB0 | ((n - 3) >> 8));
    s[2] = char((n - 3) & 0xFF);
    // The last four bytes are filler as well, not a CRC. Bytes 184 apart differ by 8 (184 * 7 =
    // 1288 = 5 * 256 + 8), so neighbouring packet payloads that change places alter the section.
    for (int i = 3; i < n; ++i)
        s[i] = char(i * 7);
    return s;
}

// The builders and readers return their result and also leave a number in
// frm->sections.LastLength: bytes for a section or packets, words or PIDs for the readers. A later
// call overwrites it, so it is read straight after the call it belongs to.
class ControlTablesTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        open();
    }
    SingleMux& mux() { return frm->parts.singleMux(); }
};

TEST_F(ControlTablesTest, WordAndByteTableSections) {
    struct Case {
        const char* what;
        QByteArray section;
        const char* head; // every byte before the CRC
    };
    // In the one-word case 0D = 5 bytes after the length field + 4 of the word + 4 of CRC, C5 =
    // 0xC0 | version 2 << 1 | 1, and 03 04 are the section and last section numbers. Version 31
    // fills its five bits and gives FF. Byte tables take no extension argument and carry FF FF
    // there.
    const Case cases[] = {
        {"empty word table, version 1", mux().BuildWordTableSection(0x0026, 1, 0, 1, {}), "00 B0 09 00 26 C3 00 01"},
        {"empty word table, version 0", mux().BuildWordTableSection(0x0001, 0, 0, 0, {}), "00 B0 09 00 01 C1 00 00"},
        {"one word", mux().BuildWordTableSection(0x1234, 2, 3, 4, {0x48200200}),
         "00 B0 0D 12 34 C5 03 04 48 20 02 00"},
        {"two words", mux().BuildWordTableSection(0, 31, 0, 0, {1, 0xFFFFFFFF}),
         "00 B0 11 00 00 FF 00 00 00 00 00 01 FF FF FF FF"},
        {"empty byte table", mux().BuildByteTableSection(0, 0, 1, QByteArray()), "01 B0 09 FF FF C1 00 01"},
        {"five bytes", mux().BuildByteTableSection(1, 0, 0, hexBytes("01 02 03 04 05")),
         "01 B0 0E FF FF C3 00 00 01 02 03 04 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray head = hexBytes(c.head);
        EXPECT_EQ(c.section.left(head.size()).toHex(' '), head.toHex(' '));
        EXPECT_EQ(c.section.size(), head.size() + 4);
        EXPECT_TRUE(crcHolds(c.section));
    }
    // The length of the last one built is left for the caller.
    mux().BuildByteTableSection(0, 0, 0, hexBytes("01 02 03 04 05"));
    EXPECT_EQ(frm->sections.LastLength, 17);
    mux().BuildWordTableSection(1, 0, 0, 0, {7});
    EXPECT_EQ(frm->sections.LastLength, 16);
}

TEST_F(ControlTablesTest, ASectionTooLongForItsLengthFieldIsNotBuilt) {
    // 1021 words make 4096 bytes, with section_length 4093, and are still built; one word more
    // makes 4100. The 4085 bytes below would make 4097 and are refused although 4094 still fits in
    // 12 bits, so the bound is the section's size.
    EXPECT_EQ(mux().BuildWordTableSection(1, 0, 0, 0, std::vector<uint32_t>(1021, 5)).size(), 12 + 4 * 1021);
    EXPECT_TRUE(mux().BuildWordTableSection(1, 0, 0, 0, std::vector<uint32_t>(1022, 5)).isEmpty());
    EXPECT_EQ(frm->sections.LastLength, 0);
    EXPECT_TRUE(mux().BuildByteTableSection(0, 0, 0, QByteArray(4085, 'x')).isEmpty());
}

TEST_F(ControlTablesTest, MapWordsFitTheirFieldsOrAreRefused) {
    // kind 1, channel 2, old 0x0100, new 0x0200: the bytes 48 20 02 00.
    const auto word = mux().PackMapWord(1, 2, 0x0100, 0x0200);
    ASSERT_TRUE(word);
    EXPECT_EQ(mux().BuildWordTableSection(0, 0, 0, 0, {*word}).mid(8, 4), hexBytes("48 20 02 00"));
    // Two bits of kind, four of channel and 13 for each PID make 32, so the largest values set
    // every bit. Zero below is a valid word too, which is why a refusal is an empty result and not
    // 0.
    EXPECT_EQ(mux().PackMapWord(3, 15, 0x1FFF, 0x1FFF), 0xFFFFFFFFu);
    EXPECT_EQ(mux().PackMapWord(0, 0, 0, 0), 0u);
    // Each row breaks one field, by one step past its largest value or by -1. Masking instead of
    // refusing would turn channel 16 into channel 0.
    const struct {
        const char* what;
        int kind, channel, oldPid, newPid;
    } refused[] = {
        {"kind 4", 4, 0, 0x100, 0x100},     {"channel 16", 0, 16, 0x100, 0x100},
        {"old PID 0x2000", 0, 0, 0x2000, 0}, {"new PID 0x2000", 0, 0, 0, 0x2000},
        {"negative channel", 0, -1, 0, 0},  {"negative PID", 0, 0, -1, 0},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(mux().PackMapWord(r.kind, r.channel, r.oldPid, r.newPid)) << r.what;
}

TEST_F(ControlTablesTest, ServiceMapRecord) {
    // 197378 is 0x00030302, written as four bytes, high byte first. The second 09 counts the bytes
    // after it: 1 + 2 + 2 + 4.
    EXPECT_EQ(mux().PackServiceMapRecord(2, 0x0102, 0x0304, 197378).toHex(' '),
              hexBytes("09 09 02 01 02 03 04 00 03 03 02").toHex(' '));
}

TEST_F(ControlTablesTest, ASmallSectionInOnePacket) {
    hd::ContinuityCounters counters;
    const QByteArray section = mux().BuildWordTableSection(0x0026, 1, 0, 1, {});
    const QByteArray packets = mux().PacketizeSection(section, int(section.size()), 0x1FFF, counters);
    EXPECT_EQ(frm->sections.LastLength, 188);
    ASSERT_EQ(packets.size(), 188);
    // 5F is the payload start flag 0x40 with the PID's high bits 0x1F, 10 means payload only with
    // counter 0, and the last 00 is the pointer_field: the section begins right behind it.
    EXPECT_EQ(packets.left(5), hexBytes("47 5F FF 10 00"));
    EXPECT_EQ(packets.mid(5, 12), section);
    EXPECT_EQ(packets.mid(17), QByteArray(171, char(0xFF)));
    // The PID is taken modulo 0x2000.
    EXPECT_EQ(mux().PacketizeSection(section, 12, 0x2100, counters).left(3), hexBytes("47 41 00"));
}

TEST_F(ControlTablesTest, LongSectionsGoOutWholeAndInSequence) {
    // With the pointer_field, 919 bytes fill five packets exactly (920 = 5 * 184) and 920 need a
    // sixth. 4000 take 22 packets, so the four-bit counter wraps past 15.
    for (int n : {400, 919, 920, 1000, 4000}) {
        SCOPED_TRACE(n);
        hd::ContinuityCounters counters;
        const QByteArray section = sectionOf(n);
        const QByteArray packets = mux().PacketizeSection(section, n, 0x0100, counters);
        const int expected = (n + 1 + 183) / 184;
        ASSERT_EQ(packets.size(), expected * 188);
        EXPECT_EQ(frm->sections.LastLength, expected * 188);
        for (int k = 0; k < expected; ++k) {
            const QByteArray p = packets.mid(k * 188, 188);
            EXPECT_EQ(uint8_t(p[1]), k == 0 ? 0x41 : 0x01) << k;
            EXPECT_EQ(uint8_t(p[3]), 0x10 | (k % 16)) << k;
        }
        // An exact fit has no fill: with n = 919 the last byte sent belongs to the section.
        if ((n + 1) % 184 != 0) {
            EXPECT_EQ(uint8_t(packets[188 * expected - 1]), 0xFF);
        }
        fixtures::SectionDemux demux;
        demux.Feed(reinterpret_cast<const uint8_t*>(packets.constData()), std::size_t(packets.size()));
        ASSERT_EQ(demux.sections().size(), 1u);
        EXPECT_EQ(bytesOf(demux.sections()[0].bytes), section);
    }
}

TEST_F(ControlTablesTest, TablesJoinedOnOnePidAllReachADemultiplexer) {
    // Two tables of one image on one PID: the second's packets carry on the
    // counter, so a decoder does not drop them as repeats.
    hd::ContinuityCounters counters;
    const QByteArray first = mux().BuildWordTableSection(1, 0, 0, 1, {1, 2});
    const QByteArray second = mux().BuildWordTableSection(1, 0, 1, 1, {3});
    QByteArray image = mux().PacketizeSection(first, int(first.size()), 0x0020, counters);
    // The same counters object goes into both calls. Each table fits one packet, so the two carry
    // 0 and 1; a fresh object would give the second one 0 again.
    image += mux().PacketizeSection(second, int(second.size()), 0x0020, counters);
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(image.constData()), std::size_t(image.size()));
    EXPECT_EQ(demux.duplicates(), 0);
    ASSERT_EQ(demux.sections().size(), 2u);
    EXPECT_EQ(bytesOf(demux.sections()[1].bytes), second);
}

TEST_F(ControlTablesTest, WordTableReadBackAsText) {
    const QByteArray table = mux().BuildWordTableSection(0, 0, 0, 0, {0x48200200, 0, 0xFFFFFFFF});
    EXPECT_EQ(mux().ReadWordTableText(table, int(table.size())), "1210057216,0,4294967295,");
    EXPECT_EQ(frm->sections.LastLength, 3);
    // A given length short of the section covers only the whole words in it.
    EXPECT_EQ(mux().ReadWordTableText(table, 16), "1210057216,");
    // The last four bytes of the given length count as the CRC: 16 - 8 - 4 leaves one word.
    EXPECT_EQ(frm->sections.LastLength, 1);
    EXPECT_EQ(mux().ReadWordTableText(QByteArray("\x00", 1), 1), "");
    EXPECT_EQ(frm->sections.LastLength, 0);
}

TEST_F(ControlTablesTest, PidPairsOfAnInputReport) {
    // Each word holds two PIDs, high half first, and halves of 0x1FFF are left out: of six halves
    // three remain, 0x0101 = 257, 0x20 = 32 and 0x21 = 33.
    QByteArray table = mux().BuildWordTableSection(0, 0, 0, 0, {0x1FFF0101, 0x00200021, 0x1FFF1FFF});
    EXPECT_EQ(mux().ReadPidPairTable(table, int(table.size())), (QStringList{"257", "32", "33"}));
    EXPECT_EQ(frm->sections.LastLength, 3);
    const struct {
        const char* what;
        QByteArray section;
        int length;
    } refused[] = {
        {"shorter than 12", table.left(11), 11},
        {"not table_id 0", mux().BuildByteTableSection(0, 0, 0, hexBytes("00 20 00 21")), 16},
        {"section_length past the given length", table, int(table.size()) - 1},
        {"section_length below 9", hexBytes("00 B0 08 00 00 C1 00 00 00 00 00 00"), 12},
    };
    for (const auto& r : refused) {
        // A count from an earlier call must not survive a refusal; the 9 makes the written 0
        // visible.
        frm->sections.LastLength = 9;
        EXPECT_TRUE(mux().ReadPidPairTable(r.section, r.length).isEmpty()) << r.what;
        EXPECT_EQ(frm->sections.LastLength, 0) << r.what;
    }
    // At most 1024 PIDs are kept.
    table = mux().BuildWordTableSection(0, 0, 0, 0, std::vector<uint32_t>(600, 0x00200021));
    // 600 words hold 1200 PIDs. Repeats are kept and count towards the limit: these are the same
    // two PIDs over and over.
    EXPECT_EQ(mux().ReadPidPairTable(table, int(table.size())).size(), 1024);
}

} // namespace
