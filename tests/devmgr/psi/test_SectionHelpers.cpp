/*
 * Checks the helpers that turn PSI/SI records into MPEG-TS sections, packets and hex text, and
 * those that read them back. Expected values are literal bytes taken in wire order, so a change of
 * a single bit in a header, length or CRC shows up. The longer tests send data round a loop:
 * fixture records go through a builder, the packets through a demultiplexer or parser, and the
 * result is compared with the input. The tests share no state, only the small builders in the
 * unnamed namespace, and a test that makes record lists frees them itself.
 */
#include "devmgr/psi/SectionHelpers.h"

#include "common/Crc32Mpeg2.h"
#include "sectora/Sectora.h"
#include "common/ContinuityCounters.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/SectionDemux.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace psi;
using fixtures::Bytes;

namespace {

QByteArray bytesOf(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Appends the CRC most significant byte first (shifts 24, 16, 8, 0), the order in which a section
// carries it. The caller's section_length must already count these four bytes.
QByteArray withCrc(QByteArray s) {
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), s.size());
    for (int i = 0; i < 4; ++i) s.append(char(crc >> (24 - 8 * i)));
    return s;
}

// ------------------------------------------------------------ CRC and hex reader

TEST(SectionHelpers, LenientHexTextToInt) {
    // Characters that are not hex digits are skipped, so " 1-F " reads as 1F = 31. Text without a
    // single digit gives -1 but empty text gives 0, and past eight digits the last eight count.
    // FFFFFFFF also gives -1, so a caller can't tell that value from unreadable text.
    struct Case { const char* text; qint32 value; };
    const Case cases[] = {{"", 0}, {"xyz", -1}, {"1F", 31}, {"1f", 31}, {" 1-F ", 31},
                          {"FFFFFFFF", -1}, {"ABCDEF012", qint32(0xBCDEF012)}, {"0", 0}};
    for (const Case& c : cases) EXPECT_EQ(HexTextToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(SectionHelpers, SectionCrcOk) {
    // The length 0x009 counts the 5 bytes after the length field plus 4 CRC bytes, so the whole
    // section is 3 + 9 = 12 bytes.
    const QByteArray good = withCrc(QByteArray::fromHex("01B009FFFFC10000"));
    EXPECT_TRUE(SectionCrcOk(good));
    QByteArray bad = good;
    bad[4] = 0x00;
    EXPECT_FALSE(SectionCrcOk(bad));
    EXPECT_FALSE(SectionCrcOk(QByteArray::fromHex("01B0")));
    EXPECT_FALSE(SectionCrcOk(good.left(good.size() - 1))); // section_length past the end
    EXPECT_FALSE(SectionCrcOk(QByteArray()));
}

// ------------------------------------------------------------ CAT

TEST(CatHelpers, EmptyCatPacketAndVersion) {
    QByteArray packet;
    ASSERT_EQ(BuildCatPacket(packet, nullptr, 0, 0), 188);
    ASSERT_EQ(packet.size(), 188);
    EXPECT_EQ(packet.left(17).toHex().toUpper(), "474001100001B009FFFFC10000D66DA242");
    EXPECT_EQ(packet.mid(17), QByteArray(171, char(0xFF)));
    ASSERT_EQ(BuildCatPacket(packet, nullptr, 0, 5), 188);
    // Byte 10 is the section's sixth byte, which holds two reserved bits, the version and the
    // current flag: C0 | 5 << 1 | 1 = CB. With version 0 it is the C1 seen above.
    EXPECT_EQ(uint8_t(packet[10]), 0xCB);
    EXPECT_EQ(CreateCatHex(nullptr, 0).left(34), "474001100001B009FFFFC10000D66DA242");
    EXPECT_EQ(CreateCatHex(nullptr, 0).size(), 376);
}

TEST(CatHelpers, SectionsLongerThanOnePacket) {
    // A descriptor of 181 bytes: the section runs on into a second packet.
    TCatInfo* list = NewCatInfo(0x0B00, 0x0100, 175, nullptr);
    QByteArray out;
    // The section is 8 + 181 + 4 = 193 bytes, but the first packet has room for only 188 - 4 - 1 =
    // 183. The single-packet builder therefore returns 0 and leaves the output empty instead of
    // cutting the section short.
    EXPECT_EQ(BuildCatPacket(out, list, 0, 0), 0);
    EXPECT_TRUE(out.isEmpty());
    ASSERT_EQ(BuildCatPackets(out, list, 0, 0), 376);
    // The continuation packet has no start flag (00 rather than 40), no pointer field, and the
    // counter moved on to 1.
    EXPECT_EQ(out.mid(188, 4).toHex().toUpper(), "47000111");
    const Bytes section = fixtures::sectionFromPackets(
        reinterpret_cast<const uint8_t*>(out.constData()), int(out.size()), kCatPid);
    ASSERT_EQ(section.size(), 8u + 181 + 4);
    EXPECT_TRUE(SectionCrcOk(bytesOf(section)));
    FreeCatList(list);

    // Six packets are refused.
    TCatInfo* big = nullptr;
    // Each descriptor takes 2 + 4 + 190 = 196 bytes, so the section is 8 + 5 * 196 + 4 = 992
    // bytes. Five packets carry 183 + 4 * 184 = 919, which makes a sixth necessary. The section
    // still fits a 1024-byte limit, so it is the packet count that is tested.
    for (int i = 0; i < 5; ++i) {
        TCatInfo* c = NewCatInfo(uint16_t(i), 0x100, 190, nullptr);
        c->next = big;
        big = c;
    }
    EXPECT_EQ(BuildCatPackets(out, big, 0, 0), 0);
    FreeCatList(big);
}

TEST(CatHelpers, ParseCatSection) {
    TCatInfo* source = fixtures::catList({{0x0B00, 0x0100}, {0x0B01, 0x0101}}, {0x12});
    QByteArray packet;
    ASSERT_EQ(BuildCatPacket(packet, source, 0, 7), 188);
    // Dropping the 4 header bytes and the pointer field leaves the section with its FF stuffing
    // still behind it. The parser has to stop by section_length, not at the end of the array.
    const QByteArray section = packet.mid(5);

    int32_t version = -1;
    TCatInfo* list = nullptr;
    // Success is -1 here and failure 0, so the result must not be tested for being negative as an
    // error.
    EXPECT_EQ(ParseCatSection(version, section, list), -1);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(fixtures::dump(list), fixtures::dump(source));
    EXPECT_EQ(list->ca_pid[0], 0x01); // E1 on the wire, 01 in the record
    FreeCatList(list);
    FreeCatList(source);

    // A marker address that is only compared, never followed or freed. It proves that a failed
    // parse doesn't write to the list argument, which a null start value could not show.
    TCatInfo* const untouched = reinterpret_cast<TCatInfo*>(0x1);
    struct Case { const char* what; QByteArray section; };
    // Each case but the last breaks one length or tag rule. In "descriptor past the section" the
    // descriptor claims 9 bytes where only 4 stand before the CRC; in "section_length past the
    // bytes" the length 0x0F promises 18 bytes and 12 are given.
    const Case cases[] = {
        {"no CA descriptor", withCrc(QByteArray::fromHex("01B009FFFFC10000"))},
        {"first descriptor tag 0x0A", withCrc(QByteArray::fromHex("01B00FFFFFC100000A040B00E100"))},
        {"CA descriptor shorter than 4", withCrc(QByteArray::fromHex("01B00DFFFFC1000009020B00"))},
        {"descriptor past the section", withCrc(QByteArray::fromHex("01B00FFFFFC1000009090B00E100"))},
        {"section_length past the bytes", withCrc(QByteArray::fromHex("01B00FFFFFC10000090400")).left(12)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        TCatInfo* l = untouched;
        EXPECT_EQ(ParseCatSection(version, c.section, l), 0) << c.what;
        EXPECT_EQ(l, untouched) << c.what;
    }

    // A wrong CRC is no error here: the records are read all the same.
    QByteArray wrongCrc = withCrc(QByteArray::fromHex("01B011FFFFCB000009060B00E1000102"));
    wrongCrc[wrongCrc.size() - 1] = char(wrongCrc.back() ^ 0x5A);
    ASSERT_FALSE(SectionCrcOk(wrongCrc));
    // The list from the first parse has been freed, so the old pointer must not linger into this
    // call.
    list = nullptr;
    EXPECT_EQ(ParseCatSection(version, wrongCrc, list), -1);
    EXPECT_EQ(version, 5);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(PsiGet16(list->ca_system_id), 0x0B00);
    EXPECT_EQ(PsiGet16(list->ca_pid), 0x0100);
    // The descriptor length 6 includes 2 bytes of system id and 2 of PID, which leaves 2 private
    // bytes.
    EXPECT_EQ(list->private_length, 2);
    FreeCatList(list);
}

// ------------------------------------------------------------ hex wrappers

TEST(HexWrappers, WholePacketsOfTheLibrarySections) {
    TPatInfo* pat = fixtures::patList({{0, 0x10}, {1, 0x100}});
    const QString patHex = CreatePatHex(pat, 1, 5, 0x10);
    EXPECT_EQ(patHex.size(), 376);
    // The section length 0x011 is 5 + 2 * 4 + 4: two program entries of four bytes each between
    // the fixed fields and the CRC.
    EXPECT_TRUE(patHex.startsWith("4740001000" "00B011"));
    // The version field has five bits, so 31 is the highest value; 32 gives empty text rather than
    // wrapping to 0.
    EXPECT_EQ(CreatePatHex(pat, 32, 5, 0x10), ""); // a version that does not fit
    FreePatList(pat);

    TSdtInfo* sdt = fixtures::sdt(1, 0x10, nullptr);
    EXPECT_TRUE(CreateSdtHex(sdt, 0).startsWith("4740111000" "42"));
    FreeSdt(sdt);
    TNitInfo* nit = fixtures::nit(0xA1, nullptr, nullptr);
    const QString nitHex = CreateNitHex(nit, 0, 0xA1);
    EXPECT_TRUE(nitHex.startsWith("4740101000" "40F00D00A1")) << nitHex.toStdString();
    FreeNit(nit);
}

// ------------------------------------------------------------ time sections

TEST(TimeSections, FixedTime) {
    const QDateTime at(QDate(2026, 12, 13), QTime(12, 34, 56));
    const QString tot = BuildTotSectionHex(0, at);
    // 28 digits are 14 bytes: 3 up to the length, 5 of date and time, 2 for the empty descriptor
    // loop and 4 of CRC.
    ASSERT_EQ(tot.size(), 28);
    // EFCB is the Modified Julian Date 61387 for 13 December 2026, followed by the time as BCD
    // digits, 12 34 56.
    EXPECT_TRUE(tot.startsWith("73700BEFCB123456F000"));
    const QByteArray bytes = QByteArray::fromHex(tot.toLatin1());
    // Running the CRC over a section together with its own CRC gives zero, so this checks the
    // value without computing it separately.
    EXPECT_EQ(hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(bytes.constData()), 14), 0u);
    EXPECT_TRUE(SectionCrcOk(bytes));

    const QString tdt = BuildTdtSectionHex(0, at);
    EXPECT_TRUE(tdt.startsWith("70700BEFCB123456F000"));
    // Only the nine bytes between the table id and the last four are compared, since a different
    // table id also changes the CRC.
    EXPECT_EQ(tdt.mid(2, 18), tot.mid(2, 18));

    // The time difference comes off the local time, over midnight too.
    EXPECT_TRUE(BuildTdtSectionHex(13, at).startsWith("70700BEFCA233456F000"));
    EXPECT_TRUE(BuildTotSectionHex(-8, at).startsWith("73700BEFCB203456F000"));
    // January and February use the year before in the date formula.
    EXPECT_TRUE(BuildTotSectionHex(0, QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0))).startsWith("73700BEE71000000"));
}

TEST(TimeSections, PacketForm) {
    const QString section = BuildTotSectionHex(0, QDateTime(QDate(2026, 12, 13), QTime(12, 34, 56)));
    const QString packet = TimeSectionPacketHex(section, 0xA);
    ASSERT_EQ(packet.size(), 376);
    EXPECT_TRUE(packet.startsWith("474014" "1A" "00" + section));
    EXPECT_TRUE(packet.endsWith("FFFF"));
    // The section ends after 4 + 1 + 14 = 19 bytes, and FF fills the packet from there on.
    EXPECT_EQ(packet.mid(2 * 19), QString(2 * (188 - 19), 'F'));
    // The continuity counter has four bits, so values outside 0 to 15 are refused with empty text.
    EXPECT_EQ(TimeSectionPacketHex(section, 16), "");
    EXPECT_EQ(TimeSectionPacketHex(section, -1), "");
}

TEST(SectionHelpers, NullPacket) {
    uint8_t buffer[188] = {};
    const QString text = NullPacketHex(buffer);
    EXPECT_EQ(text, "471FFF10" + QString(368, 'F'));
    EXPECT_EQ(buffer[0], 0x47);
    EXPECT_EQ(buffer[3], 0x10);
    EXPECT_EQ(buffer[187], 0xFF);
    EXPECT_EQ(NullPacketHex(), text);
}

// ------------------------------------------------------------ merging PMT entries

QString entry(const char* pidField, const char* tableId, const char* tag) {
    return QLatin1String("47") + QLatin1String(pidField) + QLatin1String("1000") + QLatin1String(tableId) +
           QLatin1String(tag);
}

TEST(SectionHelpers, MergeSamePidSections) {
    QStringList list = {
        entry("4100", "00", "PAT"),
        entry("4100", "02", "A1"),  // PMT on 0x0100
        entry("4101", "02", "B1"),  // PMT on 0x0101
        entry("0100", "02", "A2"),  // more of 0x0100 (no start flag: same 13 bits)
        entry("4101", "02", "B2"),
        entry("E100", "02", "A3"),  // top bits differ, PID the same
        "47",                       // too short to say: left alone
    };
    // The search starts after the given index, so 1 skips the entry at 1 and finds the one at 3,
    // while -1 covers the whole list.
    EXPECT_EQ(FindSamePidSection("02", 0x100, 1, list), 3);
    EXPECT_EQ(FindSamePidSection("02", 0x100, -1, list), 1);
    EXPECT_EQ(FindSamePidSection("02", 0x1FFF, -1, list), -1);
    MergeSamePidSections(list);
    // The PAT entry also carries PID 0x0100 but stays apart, because the table id must match as
    // well. Joined entries keep list order and sit where the first of them stood.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], entry("4100", "00", "PAT"));
    EXPECT_EQ(list[1], entry("4100", "02", "A1") + entry("0100", "02", "A2") + entry("E100", "02", "A3"));
    EXPECT_EQ(list[2], entry("4101", "02", "B1") + entry("4101", "02", "B2"));
    EXPECT_EQ(list[3], "47");
}

// A PMT of two packets on PID 0x0100 for the program.
QString twoPacketPmtEntry(uint16_t program) {
    TPmtInfo* rec = fixtures::pmt(program, 0x101, fixtures::descriptors({{0x05, Bytes(200, uint8_t(program))}}),
                                  fixtures::stream(2, 0x101));
    const uint8_t* out = nullptr;
    const int n = CreatePMT(&out, 0x100, 0, 0, rec);
    FreePmt(rec);
    // The bytes become text at once, so the entry no longer depends on the builder's output
    // pointer, which is not freed here.
    return PointerBytesToHex(out, n);
}

std::vector<int> programsOf(const fixtures::SectionDemux& demux) {
    std::vector<int> programs;
    for (const auto& s : demux.sections()) {
        TPmtInfo* rec = nullptr;
        int32_t version = 0;
        // A section that doesn't parse is recorded as -1 instead of being dropped, so the
        // comparison also shows its position.
        programs.push_back(ParsePMT(&version, s.bytes.data(), &rec) ? PsiGet16(rec->program_number) : -1);
        FreePmt(rec);
    }
    return programs;
}

TEST(SectionHelpers, JoinedPmtEntryReachesADemultiplexerWhole) {
    // Nine PMTs of two packets each, every one numbered from 0 by its build:
    // joined they are 18 packets, so the counter also wraps past 15.
    QStringList list = {CreatePatHex(nullptr, 0, 1, 0x10)};
    for (uint16_t program = 1; program <= 9; ++program) list << twoPacketPmtEntry(program);
    ASSERT_EQ(list[1].size(), 2 * 376);
    // Digit 7 is the low half of the fourth header byte, the continuity counter. Both entries
    // start at 0, so merging must renumber the packets; plain joining would repeat 0, 1, 0, 1.
    EXPECT_EQ(list[1].mid(7, 1), "0");
    EXPECT_EQ(list[2].mid(7, 1), "0");

    MergeSamePidSections(list);
    ASSERT_EQ(list.size(), 2);
    const QByteArray joined = QByteArray::fromHex(list[1].toLatin1());
    ASSERT_EQ(joined.size(), 18 * 188);
    // The upper half stays 1 (payload only) while the counter runs on across the old entry
    // borders: packet 15 has 1F, packet 16 has 10 again.
    for (int k = 0; k < 18; ++k) EXPECT_EQ(uint8_t(joined[188 * k + 3]), 0x10 | (k % 16)) << "packet " << k;

    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(joined.constData()), std::size_t(joined.size()));
    EXPECT_EQ(demux.duplicates(), 0);
    EXPECT_EQ(demux.discontinuities(), 0);
    EXPECT_EQ(programsOf(demux), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SectionHelpers, TwoPatVersionsBackToBackOnOneStream) {
    const auto build = [](int version) {
        TPatInfo* list = fixtures::patList({{1, 0x100}});
        const uint8_t* out = nullptr;
        const int n = CreatePAT(&out, 0, list, version, 1, 0x10);
        FreePatList(list);
        return QByteArray(reinterpret_cast<const char*>(out), n);
    };
    const auto versionsSeen = [](const QByteArray& stream) {
        fixtures::SectionDemux demux;
        demux.Feed(reinterpret_cast<const uint8_t*>(stream.constData()), std::size_t(stream.size()));
        std::vector<int> versions;
        // The version sits in bits 1 to 5 of the sixth section byte: version 2 gives C5, and C5 >>
        // 1 = 62, masked with 1F, is 2.
        for (const auto& s : demux.sections()) versions.push_back((s.bytes[5] >> 1) & 0x1F);
        return versions;
    };
    QByteArray first = build(1);
    QByteArray second = build(2);
    // As built, both carry counter 0: the decoder keeps the first alone.
    EXPECT_EQ(versionsSeen(first + second), std::vector<int>{1});

    // One object must stamp both streams in sending order, because it carries the count over from
    // the first to the second. Otherwise the second packet looks like a repeat of the first and is
    // dropped.
    hd::ContinuityCounters counters;
    counters.Stamp(first);
    counters.Stamp(second);
    EXPECT_EQ(versionsSeen(first + second), (std::vector<int>{1, 2}));
}

// ------------------------------------------------------------ small conversions

TEST(SectionHelpers, AddHexClamped) {
    struct Case { const char* a; const char* b; int mode; bool ok; const char* out; };
    // Mode 1 keeps the sum below 1FFF, so 1FFE + 1 restarts at 0020; mode 2 uses all 16 bits and
    // restarts at 0001. Mode 3 succeeds with empty text, so an empty result alone doesn't mean
    // failure.
    const Case cases[] = {
        {"1FFE", "1", 1, true, "0020"}, {"0010", "0010", 1, true, "0020"},
        {"0100", "0001", 1, true, "0101"}, {"FFFF", "1", 2, true, "0001"},
        {"0FF0", "0010", 2, true, "1000"}, {"1", "1", 3, true, ""},
        {"1G", "1", 1, false, ""}, {"", "1", 1, false, ""}, {"10000", "1", 2, false, ""},
    };
    for (const Case& c : cases) {
        // Old text in the output shows that failing calls clear it too.
        QString out = "stale";
        EXPECT_EQ(AddHexClamped(c.a, c.b, c.mode, out), c.ok) << c.a << "+" << c.b;
        EXPECT_EQ(out, c.out) << c.a << "+" << c.b;
    }
}

TEST(SectionHelpers, MulticastMacFromIp) {
    struct Case { const char* ip; bool ok; const char* mac; };
    // Only the low 23 bits of the address enter the MAC, so 129 (0x81) becomes 01 and 255 becomes
    // 7F. Bad input still writes the prefix with zeros, so callers must look at the return value,
    // not the text.
    const Case cases[] = {
        {"239.129.1.2", true, "01-00-5E-01-01-02"}, {"224.0.0.251", true, "01-00-5E-00-00-FB"},
        {"239.255.255.255", true, "01-00-5E-7F-FF-FF"}, {"239.1.2", false, "01-00-5E-00-00-00"},
        {"239.1.2.256", false, "01-00-5E-00-00-00"}, {"239.1.x.2", false, "01-00-5E-00-00-00"},
        {"239.1.2.3.4", false, "01-00-5E-00-00-00"}, {"", false, "01-00-5E-00-00-00"},
    };
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(MulticastMacFromIp(c.ip, out), c.ok) << c.ip;
        EXPECT_EQ(out, c.mac) << c.ip;
    }
}

TEST(SectionHelpers, ByteTexts) {
    const QByteArray b = QByteArray::fromHex("0A1B");
    EXPECT_EQ(BytesToHex(b), "0A1B");
    EXPECT_EQ(BytesToHex(b, 1), "0A");
    EXPECT_EQ(BytesToHex(b, 5), "0A1B");
    // The dotted hex form ends with a dot, unlike the decimal form below.
    EXPECT_EQ(BytesToDottedHex(b), "0A.1B.");
    EXPECT_EQ(BytesToDottedDecimal(QByteArray::fromHex("C0A80101")), "192.168.1.1");
    const uint8_t raw[] = {0xAB, 0xCD};
    EXPECT_EQ(PointerBytesToHex(raw, 2), "ABCD");
    EXPECT_EQ(PointerBytesToHex(nullptr, 2), "");

    EXPECT_EQ(BytesToInt64(QByteArray::fromHex("0102")), 0x0102u);
    EXPECT_EQ(BytesToInt64(QByteArray::fromHex("FFFFFFFFFFFFFFFF")), ~0ull);
    // Length decides, not value: nine bytes are refused even when all are zero, while eight bytes
    // of FF are accepted.
    EXPECT_EQ(BytesToInt64(QByteArray(9, 0)), std::nullopt);
    EXPECT_EQ(BytesToDecText(QByteArray::fromHex("FFFFFFFF")), QString("4294967295"));
    EXPECT_EQ(BytesToDecText(QByteArray(9, 1)), std::nullopt);
}

TEST(SectionHelpers, HexToBytes) {
    struct Case { const char* text; int lastIndex; bool ok; const char* bytes; };
    // The second argument is the index of the last byte, so 1 means two bytes. Shorter text is
    // right-aligned with zeros in front: ABC becomes 0A BC. Text with too many digits is refused,
    // not cut.
    const Case cases[] = {
        {"1FFE", 1, true, "1FFE"}, {"1", 1, true, "0001"}, {"", 1, true, "0000"},
        {"ABC", 1, true, "0ABC"}, {"12345", 1, false, "5555"}, {"1G", 1, false, "5555"},
        {"01020304", 3, true, "01020304"}, {"12", -1, false, "5555"},
    };
    for (const Case& c : cases) {
        // The 55 filling shows that a refused text leaves the target bytes as they were.
        uint8_t dest[4] = {0x55, 0x55, 0x55, 0x55};
        EXPECT_EQ(HexToBytes(dest, c.lastIndex, QString::fromLatin1(c.text)), c.ok) << c.text;
        const int n = int(std::strlen(c.bytes)) / 2;
        EXPECT_EQ(fixtures::hex(dest, n), c.bytes) << c.text;
    }
}

} // namespace
