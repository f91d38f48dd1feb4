// From captured packets to parsed tables: the filter picks one section's
// packets, the assembly joins them, a PMT run is split, and the source
// compare parameter of a program is taken from its PMT.
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeRules.h"
#include "tests/support/FakeSingleMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SourceFile.h"

#include <QDir>

namespace {

using testsupport::hexBytes;

// The section with its section_length set from its size and its CRC added.
QByteArray withCrc(QByteArray s) {
    // section_length counts what follows its own three header bytes, CRC included. A 36-byte body
    // gets 37, and the finished section is 40 bytes.
    const int length = int(s.size()) + 4 - 3;
    // The upper four bits of byte 1 stay as the caller set them. Both length bytes must be in
    // place before the CRC is computed, since it covers them.
    s[1] = char((uint8_t(s[1]) & 0xF0) | (length >> 8));
    s[2] = char(length & 0xFF);
    const uint32_t crc = SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), int(s.size()));
    // The CRC goes in most significant byte first. Only in that order does a CRC run over the
    // whole section come out as zero, which crcHolds relies on.
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((crc >> shift) & 0xFF);
    return s;
}

// The CRC is run over the section together with its own four CRC bytes. An intact section leaves
// zero, so the stored value need not be cut out and compared.
bool crcHolds(const QByteArray& s) {
    return SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), int(s.size())) == 0;
}

// One packet: an adaptation field of afLength bytes (none when negative),
// then the payload, 0xFF after it. No payload makes an adaptation-only packet.
QByteArray packet(int pid, bool start, const QByteArray& payload, int afLength = -1) {
    // Filling with 0xFF first makes every byte the payload does not reach stuffing.
    QByteArray p(188, char(0xFF));
    p[0] = char(0x47);
    p[1] = char((start ? 0x40 : 0) | (pid >> 8));
    p[2] = char(pid & 0xFF);
    // 0x20 announces an adaptation field and 0x10 a payload. The low four bits, the continuity
    // counter, are 0 in every packet built here, so the tests say nothing about counter gaps.
    p[3] = char((afLength >= 0 ? 0x20 : 0) | (payload.isEmpty() ? 0 : 0x10));
    int at = 4;
    if (afLength >= 0) {
        // The length byte does not count itself. With afLength 7 the payload starts at byte 4 + 1
        // + 7 = 12, and with 0 the field is this one byte.
        p[at++] = char(afLength);
        if (afLength > 0)
            p[at] = 0x00; // no flags; the rest is stuffing
        at += afLength;
    }
    // A payload longer than the room left makes the array grow. The cut to 188 afterwards keeps
    // the packet at its fixed size and drops the excess.
    p.replace(at, payload.size(), payload);
    return p.left(188);
}

// A section cut into packets on pid: pointer_field 0 in the first.
QList<QByteArray> packetsOf(int pid, const QByteArray& section) {
    // Each packet carries 188 - 4 = 184 payload bytes, and only the first gives one of them to the
    // pointer field. A 400-byte section is thus 401 bytes of payload: 184, 184 and 33, three
    // packets.
    QList<QByteArray> out;
    const QByteArray payload = QByteArray(1, '\0') + section;
    for (qsizetype at = 0; at < payload.size(); at += 184)
        out << packet(pid, at == 0, payload.mid(at, 184));
    return out;
}

QByteArray join(const QList<QByteArray>& packets) {
    QByteArray all;
    for (const QByteArray& p : packets)
        all += p;
    return all;
}

// A private section of n bytes with that table_id, extension and number.
QByteArray privateSection(int tableId, int extension, int number, int n) {
    // The filler bytes follow their position, so a byte lost, doubled or moved in the assembly
    // shows in a comparison. The size comes out as n when n is at least 12, the 8 header bytes and
    // the CRC; a smaller n still gives 12.
    QByteArray s = hexBytes("00 B0 00 00 00 C1 00 00");
    s[0] = char(tableId);
    s[3] = char(extension >> 8);
    s[4] = char(extension & 0xFF);
    // The same number goes into section_number and last_section_number, so each section claims to
    // be the last of its table.
    s[6] = char(number);
    s[7] = char(number);
    while (s.size() < n - 4)
        s += char(s.size() & 0xFF);
    return withCrc(s);
}

// A PMT: program, PCR PID, program descriptors, then streams (type, PID,
// their descriptors).
struct Stream {
    int type;
    int pid;
    QByteArray descriptors;
};
// The 0xE0 and 0xF0 masks set the reserved bits in front of the 13-bit PIDs and 12-bit lengths, so
// a reader has to mask them off. Without descriptors and streams the section is 12 + 4 = 16 bytes;
// each stream adds 5 and its descriptors.
QByteArray pmtSection(int program, int pcrPid, const QByteArray& descriptors, const QList<Stream>& streams) {
    QByteArray s = hexBytes("02 B0 00 00 00 C1 00 00");
    s[3] = char(program >> 8);
    s[4] = char(program & 0xFF);
    s += char(0xE0 | (pcrPid >> 8));
    s += char(pcrPid & 0xFF);
    s += char(0xF0 | (descriptors.size() >> 8));
    s += char(descriptors.size() & 0xFF);
    s += descriptors;
    for (const Stream& e : streams) {
        s += char(e.type);
        s += char(0xE0 | (e.pid >> 8));
        s += char(e.pid & 0xFF);
        s += char(0xF0 | (e.descriptors.size() >> 8));
        s += char(e.descriptors.size() & 0xFF);
        s += e.descriptors;
    }
    return withCrc(s);
}

// Six bytes: tag 9, length 4, the CA system and the CA PID below three reserved bits.
QByteArray caDescriptor(int caSystem, int caPid) {
    QByteArray d = hexBytes("09 04");
    d += char(caSystem >> 8);
    d += char(caSystem & 0xFF);
    d += char(0xE0 | (caPid >> 8));
    d += char(caPid & 0xFF);
    return d;
}

class SectionAssemblyTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        open();
    }
    // Looked up through frm on each call, because the last test replaces the window and a kept
    // reference would dangle.
    SingleMux& mux() { return frm->parts.singleMux(); }

    // Filter, then assembly over what the filter kept.
    QByteArray pick(const QByteArray& capture, int pid, int tableId, int number, int extension) {
        QByteArray filtered;
        mux().FilterTsSection(capture, int(capture.size()), pid, tableId, number, extension, filtered);
        // The two calls are tied by LastLength: the filter leaves the length of the kept packets
        // there, and the assembly takes it as its count and then overwrites it with the section's
        // length. Nothing that changes LastLength may come between them.
        QByteArray section;
        mux().AssembleSection(filtered, frm->sections.LastLength, section);
        return section;
    }
};

// With no match the filter still delivers one packet, on the null PID 1FFF, and counts 188. The
// assembly turns that into the three bytes FF F0 00, a header with section_length 0. Callers
// therefore recognise "no section" by a length of 3, not by an empty array.
TEST_F(SectionAssemblyTest, NothingOfThePidGivesANullPacketAndNoSection) {
    const QByteArray capture = join(packetsOf(0x0000, privateSection(0, 1, 0, 40)));
    QByteArray filtered;
    EXPECT_EQ(mux().FilterTsSection(capture, int(capture.size()), 0x0011, 0x42, 0, 0, filtered), 188);
    EXPECT_EQ(frm->sections.LastLength, 188);
    EXPECT_EQ(filtered.left(5), hexBytes("47 1F FF 10 FF"));
    // The buffer has room for six packets whatever was kept; only LastLength tells how much of it
    // counts.
    EXPECT_EQ(filtered.size(), 6 * 188);
    QByteArray section;
    EXPECT_EQ(mux().AssembleSection(filtered, frm->sections.LastLength, section), 3);
    EXPECT_EQ(section, hexBytes("FF F0 00"));
}

TEST_F(SectionAssemblyTest, SectionOverThreePacketsWithAForeignPacketBetween) {
    const QByteArray section = privateSection(0x42, 1, 0, 400);
    QList<QByteArray> run = packetsOf(0x0011, section);
    ASSERT_EQ(run.size(), 3);
    run.insert(1, packet(0x0100, true, hexBytes("00 02 B0 00")));
    // The next section of the PID ends the filtering.
    run += packetsOf(0x0011, privateSection(0x42, 1, 1, 100));
    const QByteArray capture = join(run);
    QByteArray filtered;
    mux().FilterTsSection(capture, int(capture.size()), 0x0011, 0x42, 0, 0, filtered);
    EXPECT_EQ(frm->sections.LastLength, 3 * 188);
    // Only the front of the buffer is compared. The foreign packet is gone from between the first
    // and second, and the packet of section 1 was not taken.
    EXPECT_EQ(filtered.left(3 * 188), join(packetsOf(0x0011, section)));
    EXPECT_EQ(pick(capture, 0x0011, 0x42, 0, 0), section);
    // LastLength was 564 after the filter, and is now the length of the section itself.
    EXPECT_EQ(frm->sections.LastLength, 400);
    // The second section by its number.
    EXPECT_EQ(pick(capture, 0x0011, 0x42, 1, 0), privateSection(0x42, 1, 1, 100));
}

// Both sections share PID, table_id and number, so only the extension tells them apart. 0 takes
// the first that comes, 5 passes over the section of 3, and 4 finds nothing.
TEST_F(SectionAssemblyTest, ExtensionZeroTakesAnyOtherOnlyItsOwn) {
    const QByteArray three = privateSection(0x02, 3, 0, 30);
    const QByteArray five = privateSection(0x02, 5, 0, 30);
    const QByteArray capture = join(packetsOf(0x0100, three) + packetsOf(0x0100, five));
    EXPECT_EQ(pick(capture, 0x0100, 0x02, 0, 0), three);
    EXPECT_EQ(pick(capture, 0x0100, 0x02, 0, 5), five);
    EXPECT_EQ(pick(capture, 0x0100, 0x02, 0, 4), hexBytes("FF F0 00"));
    EXPECT_EQ(pick(capture, 0x0100, 0x03, 0, 0), hexBytes("FF F0 00"));
}

TEST_F(SectionAssemblyTest, AdaptationFieldsAndPacketsWithoutPayload) {
    // The first packet is full: 4 header bytes, 8 of adaptation field with its length byte, the
    // pointer field and 175 bytes of the section make 188.
    const QByteArray section = privateSection(0x00, 1, 0, 300);
    // First packet: 7 bytes of adaptation field before the pointer field.
    QByteArray first = packet(0x0000, true, QByteArray(1, '\0') + section.left(175), 7);
    // An adaptation-only packet, then a continuation behind 20 bytes of
    // adaptation field.
    const QByteArray none = packet(0x0000, false, QByteArray(), 183);
    const QByteArray second = packet(0x0000, false, section.mid(175, 163), 20);
    const QByteArray third = packet(0x0000, false, section.mid(338));
    const QByteArray capture = join({first, none, second, third});
    QByteArray filtered;
    mux().FilterTsSection(capture, int(capture.size()), 0x0000, 0x00, 0, 1, filtered);
    // The filter keeps the adaptation-only packet and counts it too. Leaving out what is not
    // payload is the assembly's part.
    EXPECT_EQ(frm->sections.LastLength, 4 * 188);
    EXPECT_EQ(pick(capture, 0x0000, 0x00, 0, 1), section);
    EXPECT_TRUE(crcHolds(pick(capture, 0x0000, 0x00, 0, 1)));
}

TEST_F(SectionAssemblyTest, DeclaredLengthPastWhatWasAssembledGivesNoSection) {
    const struct {
        const char* what;
        QByteArray capture;
    } cases[] = {
        // 2000 declared, but six packets at most reach the assembly.
        {"longer than the work area", join(packetsOf(0x0020, privateSection(0x00, 1, 0, 2000)))},
        // The capture ends after the first packet of a 400-byte section.
        {"capture ends early", packetsOf(0x0020, privateSection(0x00, 1, 0, 400)).first()},
        // A section starting in the packet's last byte.
        {"start in the last byte", packet(0x0020, true, QByteArray(1, char(182)) + QByteArray(182, 'x') + "\x00", -1)},
    };
    // The captures go to the assembly directly, without the filter. Both ways of joining must give
    // the same three-byte empty section, and the PMT run must also set SectionCount to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray section;
        EXPECT_EQ(mux().AssembleSection(c.capture, int(c.capture.size()), section), 3);
        EXPECT_EQ(section, hexBytes("FF F0 00"));
        EXPECT_EQ(mux().AssemblePmtSections(c.capture, int(c.capture.size()), section), 3);
        EXPECT_EQ(mux().SectionCount, 0);
    }
    // The count given bounds the walk: the whole section lies past it.
    const QByteArray capture = join(packetsOf(0x0020, privateSection(0x00, 1, 0, 100)));
    // The section ends at byte 5 + 100 = 105 of its only packet, but 187 is one byte short of a
    // packet, so no packet is read at all.
    QByteArray section;
    EXPECT_EQ(mux().AssembleSection(capture, 187, section), 3);
}

TEST_F(SectionAssemblyTest, TheFilterStopsAtLostSyncTheAssemblySkipsIt) {
    const QByteArray section = privateSection(0x00, 1, 0, 300);
    QList<QByteArray> run = packetsOf(0x0000, section);
    QByteArray broken = run[1];
    broken[0] = 0x00;
    const QByteArray capture = join({run[0], broken, run[1]});
    QByteArray filtered;
    mux().FilterTsSection(capture, int(capture.size()), 0x0000, 0x00, 0, 0, filtered);
    // Only the packet before the lost sync is kept, though the rest of the section follows intact
    // behind it.
    EXPECT_EQ(frm->sections.LastLength, 188);
    QByteArray out;
    // Given the same capture unfiltered, the assembly goes on behind the broken packet. The 301
    // payload bytes need two good packets, the first and the last here.
    EXPECT_EQ(mux().AssembleSection(capture, int(capture.size()), out), 300);
    EXPECT_EQ(out, section);
}

// The sections are 21, 32 and 16 bytes, 69 in all, behind a single pointer field. Each next one is
// found only through the section_length of the one before, until 0xFF stands where a table_id
// would.
TEST_F(SectionAssemblyTest, ARunOfPmtsEndsAtStuffing) {
    const QByteArray a = pmtSection(1, 0x0100, QByteArray(), {{2, 0x0101, {}}});
    const QByteArray b = pmtSection(2, 0x0200, caDescriptor(0x0B00, 0x0300), {{2, 0x0201, {}}, {4, 0x0202, {}}});
    const QByteArray c = pmtSection(300, 0x1FFF, QByteArray(), {});
    // The device sends the run as one payload, stuffing after it.
    const QByteArray run = a + b + c;
    QList<QByteArray> packets = packetsOf(0x0100, run);
    packets += packet(0x1FFF, false, QByteArray(184, char(0xFF)));
    const QByteArray capture = join(packets);
    QByteArray filtered;
    mux().FilterTsSection(capture, int(capture.size()), 0x0100, 0x02, 0, 0, filtered);
    QByteArray out;
    EXPECT_EQ(mux().AssemblePmtSections(filtered, frm->sections.LastLength, out), run.size());
    EXPECT_EQ(frm->sections.LastLength, run.size());
    EXPECT_EQ(out, run);
    EXPECT_EQ(mux().SectionCount, 3);
    // Both lists run in the order of the sections and have a comma after each entry, the last
    // included: here "21,32,16,". Program 300 needs both bytes of its number.
    EXPECT_EQ(mux().SectionLengthList, QStringLiteral("%1,%2,%3,").arg(a.size()).arg(b.size()).arg(c.size()));
    EXPECT_EQ(mux().SectionProgramList, "1,2,300,");
    // A run that passes the 1024-byte work area keeps the sections in it.
    const QByteArray big = pmtSection(9, 0x0100, hexBytes("80 B6") + QByteArray(182, 'x'), {});
    ASSERT_EQ(big.size(), 200);
    const QByteArray six = join(packetsOf(0x0100, big + big + big + big + big + big));
    EXPECT_EQ(mux().AssemblePmtSections(six, int(six.size()), out), 1000);
    EXPECT_EQ(mux().SectionCount, 5);
    EXPECT_EQ(mux().SectionProgramList, "9,9,9,9,9,");
}

// The expected values add the program number, the PCR PID, each CA PID and each stream's type
// times its PID. The sum is multiplied by 256, and the number of PIDs that went in is added. First
// case: 1 + 256 + 2 * 257 = 771, times 256, plus 2, gives 197378. PCR PID 1FFF counts neither in
// the sum nor in the number, and the descriptor with tag 52 adds nothing.
TEST_F(SectionAssemblyTest, SourceCompareParameter) {
    const struct {
        const char* what;
        QByteArray pmt;
        uint32_t expected;
    } cases[] = {
        {"PCR and one stream", pmtSection(1, 0x0100, QByteArray(), {{2, 0x0101, {}}}), 197378},
        {"no PCR", pmtSection(1, 0x1FFF, QByteArray(), {{2, 0x0101, {}}}), (1 + 514) * 256 + 1},
        {"CA PIDs in the program and in a stream",
         pmtSection(5, 0x0100, caDescriptor(0x0B00, 0x0300),
                    {{2, 0x0101, caDescriptor(0x0B00, 0x0301) + hexBytes("52 01 07")}, {3, 0x0102, {}}}),
         (5 + 0x100 + 0x300 + 514 + 0x301 + 774) * 256 + 5},
        {"product wraps at 65536", pmtSection(0, 0x1FFF, QByteArray(), {{0x81, 0x1000, {}}}),
         ((0x81 * 0x1000) % 65536) * 256 + 1},
    };
    // In the wrap case 129 * 4096 = 528384 leaves 4096 after the modulo, so 4096 * 256 + 1 =
    // 1048577 is expected.
    for (const auto& c : cases) {
        EXPECT_EQ(SingleMux::ComputeSourceCompareParameter(reinterpret_cast<const uint8_t*>(c.pmt.constData()),
                                                           int(c.pmt.size())),
                  c.expected)
            << c.what;
    }
    // A section cut short is read only as far as it goes.
    const QByteArray pmt = pmtSection(1, 0x0100, caDescriptor(1, 0x0300), {{2, 0x0101, {}}});
    // 14 bytes reach just past the tag and length of the CA descriptor. Its PID is not there, so
    // only the program and the PCR PID count.
    EXPECT_EQ(SingleMux::ComputeSourceCompareParameter(reinterpret_cast<const uint8_t*>(pmt.constData()), 14),
              (1 + 0x100) * 256 + 1);
    // Five bytes end before the PCR PID, and the result is 0 instead of a value from the program
    // number alone.
    EXPECT_EQ(SingleMux::ComputeSourceCompareParameter(reinterpret_cast<const uint8_t*>(pmt.constData()), 5), 0u);
}

// A capture of a standard muxer's first packets, read from the device,
// down to its parsed tables.
TEST_F(SectionAssemblyTest, CaptureOfAStandardMuxerToParsedTables) {
    QFile file(testsupport::SourceFile("tests/hubdesk/singlemux/data/muxer_start.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ts = file.readAll();
    testsupport::FakeSingleMux device;
    device.setCapture(0x30, ts);
    device.start();
    writeTree({"F", "\tsingle channel Mux", "\t\tS"});
    // The window opened in SetUp must go before the next one opens, and the tree with S has to be
    // written by then.
    frm.reset();
    open();
    // Bind address and wait hook belong to the new window, so they are set after open() and before
    // the socket is used.
    frm->udp.UdpBindAddress = testsupport::LoopbackAddress::next();
    frm->link.OnWaitMs = [&](int) { device.settle(); };
    set("S", "IP Address", device.address());
    ASSERT_EQ(frm->udp.OpenUdpSocket(device.address(), device.port()), 0);
    QByteArray capture;
    ASSERT_TRUE(mux().ReadCaptureBuffer(capture));
    frm->udp.CloseUdpSocket();
    ASSERT_EQ(frm->sections.LastLength, ts.size());
    // Kept in a variable because each filter, assembly and parse below writes LastLength anew,
    // while every table is filtered from the whole capture.
    const int captured = frm->sections.LastLength;

    // Each table as the Read handler takes it: filter, assemble, CRC, parse.
    const auto table = [&](int pid, int tableId) {
        QByteArray filtered;
        mux().FilterTsSection(capture, captured, pid, tableId, 0, 0, filtered);
        QByteArray section;
        mux().AssembleSection(filtered, frm->sections.LastLength, section);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning the section does not allow.
        EXPECT_GT(section.size(), 3);
        EXPECT_TRUE(crcHolds(section));
        // The parse methods are given no bytes; they read SectionBuffer. Each must therefore
        // follow its own table() call, before the next one overwrites the buffer and LastLength.
        std::copy(section.begin(), section.end(), frm->sections.SectionBuffer.begin());
        return section;
    };
    table(0x0000, 0x00);
    mux_pat_table pat;
    ASSERT_TRUE(mux().ParsePatSection(pat));
    // The parse has changed LastLength once more: 1 is no longer the length of the section, which
    // was more than 3 bytes.
    EXPECT_EQ(frm->sections.LastLength, 1);
    EXPECT_EQ(frm->sections.PatTransportStreamId, 0x0102);
    EXPECT_EQ(pat[0].program_number, "7");
    EXPECT_EQ(pat[0].PID, "0100");

    const QByteArray pmtBytes = table(0x0100, 0x02);
    PMT pmt;
    ASSERT_TRUE(mux().ParsePmtSection(pmt));
    EXPECT_EQ(pmt.program_number, "7");
    // PIDs in the PAT and the PCR PID are four hex digits, but the PIDs in the stream entries are
    // decimal: 0101 here is the 257 of the first stream.
    EXPECT_EQ(pmt.PCR_PID, "0101");
    EXPECT_EQ(pmt.streams[0], "2,257,");
    EXPECT_EQ(pmt.streams[1], "3,258,");
    EXPECT_EQ(pmt.streams[2], "");
    // 7 + 257 + 514 + 774 = 1552, times 256, plus 3 for the PCR and two streams, gives 397315.
    EXPECT_EQ(SingleMux::ComputeSourceCompareParameter(reinterpret_cast<const uint8_t*>(pmtBytes.constData()),
                                                       int(pmtBytes.size())),
              (7u + 257 + 2 * 257 + 3 * 258) * 256 + 3);

    table(0x0011, 0x42);
    SDT sdt;
    ASSERT_TRUE(mux().ParseSdtSection(sdt));
    // The same id as the PAT's 0x0102, here in decimal, while original_network_id is kept in hex.
    EXPECT_EQ(sdt.transport_stream_id, "258");
    EXPECT_EQ(sdt.original_network_id, "0203");
    // The descriptor's bytes are in decimal. Its length 14 is the type byte, a length byte with 7
    // bytes and a length byte with 4.
    EXPECT_EQ(sdt.services[0], "7,0,0,4,0,72.14.1-7-72-117-98-100-101-115-107-4-84-101-115-116-.,");
}

} // namespace
