// The NIT sent to the multiplexers in 1024-byte blocks and read back section
// by section, against fakes that keep the blocks and serve them back: the
// frames on the wire, the sections read by a standard DVB decoder, the
// joined section with its own CRC, and the reads that must store nothing.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/WindowText.h"
#include "common/Crc32Mpeg2.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/nit/NitSections.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeNitMux.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <memory>
#include <vector>

namespace {

using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::KeptNitBlocks;
using testsupport::ScriptedDialogs;

// Set as the greeting of both fakes, and placed again in front of the scripted reply in the
// time-out test.
const QByteArray kHeader = hexBytes("01 06 00 00");
// The head stops short of the block number, which is the next byte on the wire, so one pattern
// finds the frame of whichever block was sent. blocksSent relies on this and skips one byte after
// the head.
const QByteArray kScramblerBlockHead = hexBytes("01 01 00 07 0A FF 00 03 00 04");
const QByteArray kEncoderBlockHead = hexBytes("01 01 00 05 0B FF 00 06");

std::vector<uint8_t> vec(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}
std::vector<uint8_t> bytes(const char* hex) {
    return vec(hexBytes(hex));
}
// The 12-bit section_length counts the bytes after itself, so the 3 bytes up to and including it
// are added. F0 0D gives 13 + 3 = 16. The argument needs at least 3 bytes.
int sectionBytes(const QByteArray& s) {
    return 3 + (((uint8_t(s[1]) & 0x0F) << 8) | uint8_t(s[2]));
}
// A CRC run over a section together with its own four CRC bytes comes to 0, so nothing has to be
// cut out and compared. The padding after the section stays out of the sum; the array must hold
// the whole section that its length field announces.
bool crcChecks(const QByteArray& s) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(sectionBytes(s))) == 0;
}

// One section value followed by three empty sections.
QString fourSections(const QString& first, const QString& empty) {
    // Nothing is put between the parts, so both arguments must already end in the backslash that
    // closes a section.
    return first + empty + empty + empty;
}
// Forty delivery slots, the given ones first.
QString slots40(QStringList first) {
    while (first.size() < 40)
        first << QString();
    // The join puts commas between the slots, 39 for forty, and the added one closes the last
    // slot. The backslash ends the section; callers that want the bare section text chop it off.
    return first.join(',') + ",\\";
}
// Eighty descriptor slots, the given ones first.
QString slots80(QStringList first) {
    while (first.size() < 80)
        first << QString();
    // As with forty slots, each slot ends in a comma: {"7", "1"} gives "7,1," and 78 more commas
    // before the backslash.
    return first.join(',') + ",\\";
}

// A NIT section made by hand: network descriptors, then stream entries
// (each ts id, original network id and its descriptor bytes), with its CRC.
QByteArray nitSection(int number, int last, const QByteArray& networkDescriptors, const QList<QByteArray>& entries,
                      int networkId = 0x00A1, int version = 4) {
    // The loop is joined first because its size is written in front of it.
    QByteArray loop;
    for (const QByteArray& e : entries)
        loop += e;
    QByteArray s;
    s += char(0x40);
    // Room for the section length, filled in below once the size is known.
    s += QByteArray(2, '\0');
    s += char(networkId >> 8);
    s += char(networkId & 0xFF);
    // The two reserved bits and current_next_indicator are set around the five version bits:
    // version 4 gives C1 | 08 = C9. A version above 31 would run into the reserved bits.
    s += char(0xC1 | (version << 1));
    s += char(number);
    s += char(last);
    s += char(0xF0 | (networkDescriptors.size() >> 8));
    s += char(networkDescriptors.size() & 0xFF);
    s += networkDescriptors;
    s += char(0xF0 | (loop.size() >> 8));
    s += char(loop.size() & 0xFF);
    s += loop;
    // The length leaves out the first 3 bytes and takes in the 4 CRC bytes still to come. With no
    // network descriptors and one 11-byte entry there are 23 bytes here, so the length is 24 and
    // the finished section 27 bytes.
    const int length = int(s.size()) - 3 + 4;
    s[1] = char(0xF0 | (length >> 8));
    s[2] = char(length & 0xFF);
    // The length bytes are under the CRC, so they must be in place before it is computed.
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
    // Most significant byte first, the order that makes the sum over the whole section come to 0.
    for (int i = 3; i >= 0; --i)
        s += char(crc >> (8 * i));
    return s;
}
// A stream entry with one service-list descriptor of one service.
QByteArray entry(int tsId, int service) {
    // The F0 05 covers one descriptor: tag 41, length 3, then the service id in two bytes and the
    // service type 01. That makes 11 bytes an entry, a size the joined-section test counts on.
    QByteArray e = hexBytes("00 00 00 A1 F0 05 41 03");
    e[0] = char(tsId >> 8);
    e[1] = char(tsId & 0xFF);
    e += char(service >> 8);
    e += char(service & 0xFF);
    e += char(0x01);
    return e;
}
QByteArray block(const QByteArray& section) {
    // FF is also what the tests expect behind a section on the wire and in the joined buffer. A
    // section of exactly 1024 bytes gets no padding.
    return section + QByteArray(1024 - section.size(), char(0xFF));
}

// Fixture with one scrambling and one encoder multiplexer, each a TCP fake paired with a store of
// blocks. A test writes its keys or plants blocks in the store, calls connected() for the device,
// then drives the page methods and looks at the wire, the store, the record or the settings.
class NitBlocksTest : public MainWindowFixture {
protected:
    FakeTcpDevice scr, enc;
    // Handed to the fake's NIT rules in SetUp and kept here as well, so a test can plant blocks
    // for a read with Put and look at those that were sent.
    std::shared_ptr<KeptNitBlocks> scrKept = std::make_shared<KeptNitBlocks>();
    std::shared_ptr<KeptNitBlocks> encKept = std::make_shared<KeptNitBlocks>();

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\tLow Rate Encoder(4 in 1)", "\t\tEnc"});
        for (FakeTcpDevice* dev : {&scr, &enc})
            dev->setGreeting(kHeader);
        // The rules that keep and serve blocks go in before the fakes start, so they are in place
        // for the first connection.
        testsupport::ServeScramblerNit(scr, scrKept);
        testsupport::ServeEncoderMuxNit(enc, encKept);
        scr.start();
        enc.start();
        set("Scr", "IP Address", scr.address());
        set("Enc", "IP Address", enc.address());
    }
    // Selects and connects the device and leaves the link marked busy, the state the page methods
    // are called in here. The window is opened on the first call alone, so loops can call this
    // again for another device or a fresh connection. The check is an EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    PageServices& connected(const QString& name) {
        if (!frm)
            open();
        frm->link.DeviceBusy = 0; // the tree holds its selection while the link is held
        select(name);
        EXPECT_EQ(frm->link.ConnectTcpDevice(name), 0);
        frm->link.DeviceBusy = 1; // as the page handler holds it
        return *frm;
    }
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }

    // NIT keys of every kind: the value of section 1 of each, and how many
    // slots an empty section of it has (0: none).
    struct Key {
        const char* key;
        // Held without its closing backslash, the form nitvalues::Section gives back, so stored
        // values can be compared with it directly.
        QString section1;
        int slotCount;
    };
    static std::vector<Key> nitTable() {
        // Value in slot 1, the other 39 empty, the backslash chopped: "1" becomes a 1 followed by
        // forty commas.
        const auto d40 = [](const char* key, const char* value) { return Key{key, slots40({value}).chopped(1), 40}; };
        // The rows describe five streams, not six: 1 is cable, 2 satellite, 3 terrestrial, 7 has a
        // service list and 8 a private descriptor. The second service list names stream 1 again,
        // with the same network id, and so joins the cable stream. The two logical channels of
        // net_lcn_des go out in stream 3.
        std::vector<Key> keys = {
            {"net_id", "00A1", 0},
            {"net_name", "64,5,4E.65.74.20.41.,|", 0},
            {"net_lcn_des", "1,1,5,|2,0,6,|", 0},
            d40("qam_ts_id", "1"),
            d40("qam_net_id", "00A1"),
            d40("qam_rf", "211.1250"),
            d40("qam_FEC_outer", "RS(204/188)"),
            d40("qam_parameter", "QAM64"),
            d40("qam_symbol_rate", "6.8750"),
            d40("qam_FEC_inner", "Not FEC_inner"),
            d40("qpsk_ts_id", "2"),
            d40("qpsk_net_id", "00A1"),
            d40("qpsk_rf", "12.50000"),
            d40("qpsk_oribital_position", "0.0"),
            d40("qpsk_west_east_flag", "Eastern"),
            d40("qpsk_parameter", "Liner vertical"),
            d40("qpsk_modulation", "QPSK"),
            d40("qpsk_symbol_rate", "27.0000"),
            d40("qpsk_FEC_inner", "3/4"),
            d40("cofdm_ts_id", "3"),
            d40("cofdm_net_id", "00A1"),
            d40("cofdm_rf", "474000"),
            d40("cofdm_width", "8MHz"),
            d40("cofdm_constellation", "QAM64"),
            d40("cofdm_rate", "2/3"),
            d40("cofdm_interval", "1/4"),
            d40("cofdm_mode", "8k"),
            d40("cofdm_other", "1"),
            {"service_list_ts_id", slots80({"7", "1"}).chopped(1), 80},
            {"service_list_net_id", slots80({"00B2", "00A1"}).chopped(1), 80},
            {"service_list", slots80({"65.3.00-02-01-.", "65.3.00-01-01-."}).chopped(1), 80},
            {"private_des_ts_id", slots80({"8"}).chopped(1), 80},
            {"private_des_net_id", slots80({"00C3"}).chopped(1), 80},
            {"private_des", slots80({"95.1.07-.|"}).chopped(1), 80},
        };
        return keys;
    }
    // A count of 40 gives forty commas and the backslash; a count of 0 gives the backslash alone.
    static QString emptySection(const Key& k) { return QString(k.slotCount, ',') + "\\"; }
    // The table's values in section 1 of the output keys, sections 2-4 empty.
    void nitKeys(const QString& d) {
        for (const Key& k : nitTable())
            set(d, k.key, fourSections(k.section1 + "\\", emptySection(k)));
    }
    // Every key of the table empty in `sections` sections, with the prefix.
    void emptyNitKeys(const QString& d, const QString& prefix, int sections) {
        // The tests use no prefix with four sections for the output keys, and "in_" with two for
        // the input channels.
        for (const Key& k : nitTable())
            set(d, prefix + k.key, emptySection(k).repeated(sections));
    }
    // The block of each NIT block frame the device received.
    static QList<QByteArray> blocksSent(const FakeTcpDevice& dev, const QByteArray& head) {
        // Each search starts one byte after the last match, so later frames are found too. The
        // extra 1 in the offset skips the block number. A frame cut short would give a block under
        // 1024 bytes, which the size checks of the callers show.
        QList<QByteArray> out;
        const QByteArray all = dev.received();
        for (qsizetype at = all.indexOf(head); at >= 0; at = all.indexOf(head, at + 1))
            out << all.mid(at + head.size() + 1, 1024);
        return out;
    }
    MuxLinkPage& muxPage(bool encoder) const {
        if (encoder)
            return pages().encoderMuxPage();
        return pages().scramblerMuxPage();
    }
    static QByteArray merged(const MuxLinkPage& page) {
        // This constructor copies the bytes, so the result keeps its content when the page reads
        // again.
        return QByteArray(reinterpret_cast<const char*>(page.NitSectionBuffer.data()), 4096);
    }
};

// ---- Sending

TEST_F(NitBlocksTest, ScramblerGetsTheSectionInBlockZeroAndReadsItBackAsSent) {
    nitKeys("Scr");
    connected("Scr");
    ScriptedDialogs boxes;
    ASSERT_TRUE(pages().scramblerMuxPage().SendNitBlocks());
    EXPECT_EQ(boxes.count(), 0u);

    const QByteArray wire = scr.received();
    // One frame: 10 bytes of head, the block number and 1024 bytes of block.
    ASSERT_EQ(wire.size(), 1035);
    EXPECT_EQ(wire.left(11), hexBytes("01 01 00 07 0A FF 00 03 00 04 00"));
    const QByteArray sent = wire.mid(11);
    const QByteArray section = sent.left(sectionBytes(sent));
    EXPECT_EQ(sent.mid(section.size()), QByteArray(1024 - section.size(), char(0xFF)));
    EXPECT_TRUE(crcChecks(section));

    // What went out, read by a standard decoder: every descriptor with the
    // values of the keys.
    const auto nit = fixtures::DecodeNit({vec(section)});
    // The decoder is given the section without the padding behind it.
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 0x00A1);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    EXPECT_EQ(nit->descriptors[0].tag, 0x40);
    // The key text "64,5,4E.65.74.20.41.,|" holds tag 64 (0x40) and length 5 in decimal and the
    // data in hex, which are these five bytes.
    EXPECT_EQ(nit->descriptors[0].data, bytes("4E 65 74 20 41"));
    struct Stream {
        int tsId;
        int onId;
        std::vector<int> tags;
    };
    std::vector<Stream> streams;
    for (const auto& s : nit->streams) {
        Stream st{s.tsId, s.originalNetworkId, {}};
        for (const auto& d : s.descriptors)
            st.tags.push_back(d.tag);
        streams.push_back(st);
    }
    ASSERT_EQ(streams.size(), 5u);
    // Service-list stream, private stream, then cable, satellite, terrestrial.
    const std::vector<std::tuple<int, int, std::vector<int>>> expected = {
        {7, 0x00B2, {0x41}}, {8, 0x00C3, {95}}, {1, 0x00A1, {0x44, 0x41}}, {2, 0x00A1, {0x43}}, {3, 0x00A1, {0x5A, 0x83}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(streams[i].tsId, std::get<0>(expected[i]));
        EXPECT_EQ(streams[i].onId, std::get<1>(expected[i]));
        EXPECT_EQ(streams[i].tags, std::get<2>(expected[i]));
    }
    // Frequency and symbol rate are packed decimal: 211.1250 becomes 02 11 12 50 and 6.8750
    // becomes 00 68 75 0. The 2 in F2 is RS(204/188), 03 is QAM64, and the last half-byte F means
    // no inner FEC.
    EXPECT_EQ(nit->streams[2].descriptors[0].data, bytes("02 11 12 50 FF F2 03 00 68 75 0F"));
    EXPECT_EQ(nit->streams[2].descriptors[1].data, bytes("00 01 01"));
    // 12.50000 becomes 01 25 00 00, and the orbital position is 0. A1 packs east (1), vertical
    // (01), roll-off and system bits 0 and QPSK (01). The symbol rate 27.0000 is 02 70 00 0, and
    // the closing 3 is FEC 3/4.
    EXPECT_EQ(nit->streams[3].descriptors[0].data, bytes("01 25 00 00 00 00 A1 02 70 00 03"));
    // In 1F the top three bits 000 are 8MHz. 81 holds QAM64 (10), no hierarchy and rate 2/3 (001).
    // 1B holds interval 1/4 (11), mode 8k (01) and the other-frequency bit.
    EXPECT_EQ(nit->streams[4].descriptors[0].data, bytes("00 07 3B 90 1F 81 1B FF FF FF FF"));
    // Each logical channel is a service id and two bytes with the visible flag on top: "1,1,5"
    // gives 00 01 FC 05, and "2,0,6" gives 00 02 7C 06 because its flag is 0.
    EXPECT_EQ(nit->streams[4].descriptors[1].data, bytes("00 01 FC 05 00 02 7C 06"));
    EXPECT_EQ(nit->streams[1].descriptors[0].data, bytes("07"));

    // Read back: the same section, its length and CRC as sent.
    frm->sections.NitVersion = 0;
    pages().scramblerMuxPage().ReadScramblerOutputNit();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(merged(pages().scramblerMuxPage()).left(section.size()), section);
    EXPECT_EQ(merged(pages().scramblerMuxPage()).mid(section.size()), QByteArray(4096 - section.size(), char(0xFF)));
    EXPECT_EQ(frm->sections.NitRecord.network_id, "00A1");
    EXPECT_EQ(frm->sections.NitRecord.transport_streams[4].left(2), "3,");
    EXPECT_EQ(frm->sections.NitVersion, nit->version);
    // The last byte is the block number. It is still 0 in the last request: the section names
    // itself the last one, so the read asks for no further block.
    EXPECT_EQ(scr.requests().last(), hexBytes("01 02 00 08 0A FF 00 04 00 05 99 00"));
}

TEST_F(NitBlocksTest, EncoderMuxGetsBlockZeroWithSectionNumbersZeroAndACrcThatChecks) {
    nitKeys("Enc");
    connected("Enc");
    ScriptedDialogs boxes;
    ASSERT_TRUE(pages().encoderMuxPage().SendNitBlocks());
    const QByteArray wire = enc.received();
    ASSERT_EQ(wire.size(), 1033);
    EXPECT_EQ(wire.left(9), hexBytes("01 01 00 05 0B FF 00 06 00"));
    const QByteArray sent = wire.mid(9);
    // Bytes 6 and 7 are section_number and last_section_number.
    EXPECT_EQ(sent.mid(6, 2), hexBytes("00 00"));
    EXPECT_TRUE(crcChecks(sent));
    EXPECT_TRUE(fixtures::DecodeNit({vec(sent.left(sectionBytes(sent)))}));
    EXPECT_EQ(encKept->Sent(), std::vector<int>{0});
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(NitBlocksTest, BlocksOfASectionAsEachMultiplexerTakesIt) {
    // Section 1 of 2: the scrambling multiplexer takes it as built, the
    // encoder multiplexer as section 0 of 0 with its CRC made again.
    const QByteArray section = nitSection(1, 2, hexBytes("40 01 41"), {entry(1, 1)});
    const auto scrambler = nitsections::NitBlock(section, false);
    const auto encoder = nitsections::NitBlock(section, true);
    ASSERT_TRUE(scrambler && encoder);
    EXPECT_EQ(*scrambler, block(section));
    EXPECT_EQ(encoder->mid(6, 2), hexBytes("00 00"));
    EXPECT_EQ(encoder->left(6), section.left(6));
    // Bytes 6 and 7 and the four CRC bytes are where the two forms may differ. The 12 taken off
    // the size are the 8 bytes in front and the CRC behind.
    EXPECT_EQ(encoder->mid(8, section.size() - 12), section.mid(8, section.size() - 12));
    EXPECT_TRUE(crcChecks(*encoder));
    // One byte past the block size gives no block at all instead of a shortened one. A full 1024
    // bytes pass unpadded, and for the scrambling multiplexer the content is not checked: plain
    // letters come back as they went in.
    EXPECT_FALSE(nitsections::NitBlock(QByteArray(1025, '\0'), false));
    EXPECT_EQ(nitsections::NitBlock(QByteArray(1024, 'x'), false), QByteArray(1024, 'x'));
}

// Network name descriptors of `total` bytes in all (at most 257 each).
QString namesOfBytes(int total) {
    QString names;
    while (total >= 2) {
        // A length byte allows 255 data bytes, so a descriptor takes up to 257 with its tag and
        // length.
        int take = std::min(total, 257);
        // A single byte left over could not hold a tag and a length, so two more are left for the
        // next round. For 258 the first descriptor takes 255 instead of 257, and the last 3 make
        // one with a single data byte.
        if (total - take == 1)
            take -= 2;
        names += QStringLiteral("64,%1,").arg(take - 2);
        for (int b = 0; b < take - 2; ++b)
            names += "41.";
        names += ",|";
        total -= take;
    }
    return names;
}

TEST_F(NitBlocksTest, ANitOfASectionsSizeIsSentAndOneByteMoreSendsNothing) {
    // BuildNit gives transport packets: 4 bytes of packet header and the pointer byte come before
    // the section, so its table id is at 5 and its length at 6 and 7.
    const auto sectionSize = [](const QByteArray& packets) { return 3 + (((uint8_t(packets[6]) & 0x0F) << 8) | uint8_t(packets[7])); };
    for (const char* device : {"Scr", "Enc"}) {
        SCOPED_TRACE(device);
        const bool encoder = QString(device) == "Enc";
        FakeTcpDevice& dev = encoder ? enc : scr;
        nitKeys(device);
        set(device, "net_name", fourSections(namesOfBytes(100) + "\\", "\\"));
        connected(device);
        QByteArray packets;
        ASSERT_TRUE(frm->parts.singleMux().BuildNit(0, 1, 0, packets));
        // The section size without its 100 bytes of names. Names of size - base bytes then bring
        // the section to exactly the size wanted, whatever the other keys take up.
        const int base = sectionSize(packets) - 100;
        for (int size : {1024, 1025, 1405}) {
            SCOPED_TRACE(size);
            set(device, "net_name", fourSections(namesOfBytes(size - base) + "\\", "\\"));
            // Noted before the attempt, since a refused NIT must not use up a version number.
            const int version = frm->sections.NitVersion;
            dev.clearReceived();
            ScriptedDialogs boxes;
            if (size <= 1024) {
                ASSERT_TRUE(muxPage(encoder).SendNitBlocks());
                EXPECT_EQ(boxes.count(), 0u);
                const QByteArray sent = blocksSent(dev, encoder ? kEncoderBlockHead : kScramblerBlockHead).value(0);
                ASSERT_EQ(sectionBytes(sent), size);
                EXPECT_TRUE(fixtures::DecodeNit({vec(sent.left(size))}));
                continue;
            }
            EXPECT_FALSE(muxPage(encoder).SendNitBlocks());
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, QStringLiteral("The NIT section is %1 bytes; a section holds at most 1024. "
                                                         "Remove transport streams or descriptors. NIT was not sent.")
                                             .arg(size));
            EXPECT_EQ(frm->sections.NitVersion, version);
            // Gives bytes that were sent by mistake time to reach the fake before it is found
            // empty.
            frm->link.WaitMs(20);
            EXPECT_TRUE(dev.received().isEmpty());
        }
    }
}

TEST_F(NitBlocksTest, WithoutANetworkTheBlockHoldsAnEmptySection) {
    set("Scr", "net_id", "\\\\\\\\");
    connected("Scr");
    QByteArray packets;
    // With all four net_id sections empty the build still succeeds and gives one null packet, PID
    // 1FFF filled with FF.
    ASSERT_TRUE(frm->parts.singleMux().BuildNit(0, 1, 0, packets));
    EXPECT_EQ(frm->sections.LastLength, 188);
    EXPECT_EQ(packets, hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF)));
    ScriptedDialogs boxes;
    EXPECT_TRUE(pages().scramblerMuxPage().SendNitBlocks());
    // The block is still sent, with a section of length 0: table id FF, length bytes F0 00, and FF
    // from there on.
    EXPECT_EQ(blocksSent(scr, kScramblerBlockHead), QList<QByteArray>{block(hexBytes("FF F0 00"))});
}

// A value past its field refuses the NIT with a message naming it; a text
// the builder cannot read (no number, a delivery text of no kind) throws to
// the command's own exception path. Nothing goes out in either case.
TEST_F(NitBlocksTest, AValueTheNitCannotCarrySendsNothingAndSaysWhich) {
    // 70000 is a number but does not fit the 16-bit service id, so it is refused by name. "QAM512"
    // and "x" cannot be turned into a value at all and throw.
    struct Case {
        const char* key;
        QString value;
        const char* named; // in the message; nullptr: thrown
    } cases[] = {
        {"net_lcn_des", fourSections("70000,1,5,|\\", "\\"), "net_lcn_des: \"70000\""},
        {"qam_parameter", fourSections(slots40({"QAM512"}), QString(40, ',') + "\\"), nullptr},
        {"net_lcn_des", fourSections("x,1,5,|\\", "\\"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // Writes the whole table again, so the bad value of the case before is gone and each case
        // has one fault of its own.
        nitKeys("Scr");
        set("Scr", c.key, c.value);
        connected("Scr");
        scr.clearReceived();
        ScriptedDialogs boxes;
        if (c.named) {
            EXPECT_FALSE(pages().scramblerMuxPage().SendNitBlocks());
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_TRUE(boxes.last().text.contains(c.named)) << boxes.last().text.toStdString();
        } else {
            EXPECT_THROW(pages().scramblerMuxPage().SendNitBlocks(), nitvalues::EConvertError);
            EXPECT_EQ(boxes.count(), 0u);
        }
        frm->link.WaitMs(20);
        EXPECT_TRUE(scr.received().isEmpty());
        frm->link.DeviceBusy = 0; // the handler's hold ends
    }
}

// ---- Reading

TEST_F(NitBlocksTest, ThreeSectionsAreJoinedIntoOneWithItsOwnCrc) {
    const QByteArray names = hexBytes("40 03 41 42 43");
    // The network name is in sections 0 and 1 on purpose: the joined section must have it once.
    // The entries are split 2, 1 and 2, so a lost or reordered section shows in the stream ids.
    const QList<QByteArray> sections = {
        nitSection(0, 2, names, {entry(1, 0x101), entry(2, 0x201)}),
        nitSection(1, 2, names, {entry(3, 0x301)}),
        nitSection(2, 2, hexBytes(""), {entry(4, 0x401), entry(5, 0x501)}),
    };
    struct Case {
        const char* what;
        const char* device;
        // The place in the fake's store that the read is served from. Channel 2 is index 1 for the
        // page, selector 0x11 here and section 2 of the in_ keys.
        int selector;
        std::function<MuxLinkPage&(DeviceParameterPages&)> read; // gives the page that read
        const char* storedIn; // the service-list key it is stored in
        int section;
    } cases[] = {
        {"scrambler output", "Scr", KeptNitBlocks::kOutput, [](DeviceParameterPages& p) -> MuxLinkPage& {
             p.scramblerMuxPage().ReadScramblerOutputNit();
             return p.scramblerMuxPage();
         },
         "service_list_ts_id", 1},
        {"scrambler channel 2", "Scr", 0x11, [](DeviceParameterPages& p) -> MuxLinkPage& {
             p.scramblerMuxPage().ReadScramblerChannelNit(1);
             return p.scramblerMuxPage();
         },
         "in_service_list_ts_id", 2},
        {"encoder multiplexer", "Enc", 0, [](DeviceParameterPages& p) -> MuxLinkPage& {
             p.encoderMuxPage().ReadEncoderMuxNit();
             return p.encoderMuxPage();
         },
         "service_list_ts_id", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& kept = QString(c.device) == "Enc" ? encKept : scrKept;
        for (int i = 0; i < sections.size(); ++i)
            kept->Put(c.selector, i, block(sections[i]));
        connected(c.device);
        ScriptedDialogs boxes;
        MuxLinkPage& page = c.read(pages());
        EXPECT_EQ(boxes.count(), 0u);
        const QByteArray s = merged(page);
        // Header and network loop of section 0, the five entries of all three.
        const int loop = int(5 * entry(1, 1).size());
        // 8 bytes of header, 2 of network loop length, 5 of name descriptor, 2 of stream loop
        // length, 5 x 11 = 55 of entries and 4 of CRC: 76 in all.
        EXPECT_EQ(sectionBytes(s), 8 + 2 + 5 + 2 + loop + 4);
        // The stream loop length is at 8 + 2 + 5 = 15. For 55 bytes it reads F0 37, the top four
        // bits being reserved and set.
        EXPECT_EQ(s.mid(15, 2), QByteArray::fromHex(QByteArray::number(0xF000 | loop, 16)));
        EXPECT_TRUE(crcChecks(s));
        EXPECT_EQ(s.mid(sectionBytes(s)), QByteArray(4096 - sectionBytes(s), char(0xFF)));
        const auto nit = fixtures::DecodeNit({vec(s.left(sectionBytes(s)))});
        ASSERT_TRUE(nit);
        std::vector<int> ids;
        for (const auto& st : nit->streams)
            ids.push_back(st.tsId);
        EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(nit->descriptors.size(), 1u);
        // Service 0x501 of type 1 in the text form of the record: tag 65, length 3, then the bytes
        // 05-01-01. The slot after it must be empty, as no sixth stream was sent.
        EXPECT_EQ(frm->sections.NitRecord.transport_streams[4], "5,00A1,65.3.05-01-01-.,");
        EXPECT_EQ(frm->sections.NitRecord.transport_streams[5], "");
        EXPECT_EQ(frm->sections.NitVersion, 4);
        EXPECT_EQ(nitvalues::Section(value(c.device, c.storedIn), c.section).left(11), "1,2,3,4,5,,");
    }
}

TEST_F(NitBlocksTest, AReadThatCannotBeStoredLeavesTheRecordEmptyAndTheSettingsAsTheyWere) {
    const QByteArray names = hexBytes("40 03 41 42 43");
    const QByteArray good = nitSection(0, 0, names, {entry(1, 0x101)});
    QByteArray longSection = good;
    // 0x3FF is 1023, and with the 3 bytes in front the section would take 1026 of the block's
    // 1024.
    longSection[1] = char(0xF3); // section_length 0x3FF: more than the block holds
    longSection[2] = char(0xFF);
    QByteArray networkOverrun = good;
    // Byte 9 is the low byte of the network loop length, 5 before this change.
    networkOverrun[9] = char(0x40); // network loop of 64 bytes in a 30-byte section
    QByteArray loopOverrun = good;
    // With 5 bytes of names, byte 16 is the low byte of the stream loop length. The loop really
    // holds 11 bytes.
    loopOverrun[16] = char(0x30); // stream loop of 48 bytes
    // 4096 bytes do not hold five sections of 900 loop bytes each.
    QList<QByteArray> big;
    // Each section has 90 x 11 = 990 loop bytes and fits its own block. Four joined would take
    // 3960 + 16 = 3976 bytes and still fit; the fifth goes past 4096.
    for (int i = 0; i < 5; ++i) {
        QList<QByteArray> entries;
        for (int e = 0; e < 90; ++e)
            entries << entry(i * 100 + e, 1);
        big << block(nitSection(i, 4, QByteArray(), entries));
    }
    // A device without a NIT there stores nothing and the read goes on; a
    // NIT that came but cannot be taken fails the read as a reply gone
    // wrong does, without a box of its own: the scrambling multiplexer's
    // reads end "Error!", the encoder multiplexer's leaves its read-error row.
    struct Case {
        const char* what;
        QList<QByteArray> blocks;
        bool fails;
    } cases[] = {
        {"first section not a NIT", {block(hexBytes("42 F0 0D") + good.mid(3))}, false},
        {"no NIT at all", {QByteArray(1024, char(0xFF))}, false},
        {"section longer than its block", {block(longSection.left(1024))}, true},
        {"network loop past the section", {block(networkOverrun)}, true},
        {"stream loop past the section", {block(loopOverrun)}, true},
        {"sections together past 4096 bytes", big, true},
        {"bad second section", {block(nitSection(0, 1, names, {entry(1, 1)})), QByteArray(1024, char(0xFF))}, true},
    };
    set("Scr", "net_id", "00B7\\\\\\\\");
    set("Enc", "net_id", "00B7\\\\\\\\");
    for (const char* device : {"Scr", "Enc"}) {
        const bool encoder = QString(device) == "Enc";
        connected(device);
        // The net_id 00B7 set above differs from the 00A1 in the sections, so a read that stored
        // anything would change this file.
        const QByteArray before = readBytes(settingsPath());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << device << ": " << c.what);
            // Blocks of earlier cases stay in the store until replaced. That does no harm: each
            // case plants block 0, and those whose section 0 announces more plant the following
            // ones too.
            for (int i = 0; i < c.blocks.size(); ++i)
                (encoder ? encKept : scrKept)->Put(encoder ? 0 : KeptNitBlocks::kOutput, i, c.blocks[i]);
            // Connects afresh, so a case does not depend on how the failed read before it left the
            // link.
            connected(device);
            frm->tree.ShownDeviceName = device;
            // Leftovers of an earlier read, planted to show that the record is emptied even when
            // nothing new is stored.
            frm->sections.NitRecord.network_id = "0999";
            frm->sections.NitRecord.transport_streams[0] = "left over";
            const int rows = frm->alarms.ListView1->Items.Count();
            ScriptedDialogs boxes;
            const auto read = [&] {
                if (encoder)
                    pages().encoderMuxPage().ReadEncoderMuxNit();
                else
                    pages().scramblerMuxPage().ReadScramblerOutputNit();
            };
            if (c.fails)
                EXPECT_THROW(read(), plat::SocketError);
            else
                EXPECT_NO_THROW(read());
            EXPECT_EQ(boxes.count(), 0u);
            // Only a failed encoder read adds a row and clears the shown device name; in the other
            // cases both stay as they were.
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), rows + (encoder && c.fails ? 1 : 0));
            EXPECT_EQ(frm->tree.ShownDeviceName, encoder && c.fails ? "" : device);
            EXPECT_EQ(frm->sections.NitRecord.network_id, "");
            EXPECT_EQ(frm->sections.NitRecord.transport_streams[0], "");
            EXPECT_EQ(readBytes(settingsPath()), before);
        }
    }
}

TEST_F(NitBlocksTest, ADeviceThatStopsAnsweringMidReadEndsItWithTheTimeOut) {
    // The serving rules would answer every block, so they give way to two scripted ones: block 0
    // is answered, block 1 is not.
    scr.rules().clear();
    // Section 0 of 2 announces two more, which makes the read ask for block 1.
    const QByteArray first = block(nitSection(0, 2, QByteArray(), {entry(1, 1)}));
    const QByteArray request = hexBytes("01 02 00 08 0A FF 00 04 00 05 99");
    scr.addRule(testsupport::FakeRule::exact(request + hexBytes("00"), kHeader + request + hexBytes("00") + first));
    scr.addRule(testsupport::FakeRule::silent(request + hexBytes("01")));
    set("Scr", "net_id", "00B7\\\\\\\\");
    connected("Scr");
    frm->link.WaitPercent = 1;
    frm->sections.NitRecord.network_id = "0999";
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    // The time-out runs on this clock, so the test can bound it without waiting for real.
    testsupport::ManualClock clock;
    {
        // The second section's head is read on the link's read time-out and
        // raises to the handler, without the reply reader's row.
        const testsupport::ClockTurns turns(clock, 50);
        EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerOutputNit(), plat::SocketError);
    }
    EXPECT_GE(clock.ms(), 1000);
    EXPECT_LT(clock.ms(), 3000);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    // Unlike a NIT that came but cannot be taken, a read cut off here leaves the old record in
    // place.
    EXPECT_EQ(frm->sections.NitRecord.network_id, "0999");
    EXPECT_EQ(boxes.count(), 0u);
    // Blocks 0 and 1, each asked for once: no second try and no request for block 2.
    EXPECT_EQ(scr.requests().size(), 2);
    EXPECT_EQ(readBytes(settingsPath()), before);
}

// ---- Storing what was read

TEST_F(NitBlocksTest, ANitSentAndReadBackStoresTheKeysThatWereSent) {
    nitKeys("Scr");
    connected("Scr");
    ScriptedDialogs boxes;
    ASSERT_TRUE(pages().scramblerMuxPage().SendNitBlocks());
    const int sentVersion = frm->sections.NitVersion;
    // The keys are emptied after the send, so the values compared below can only come from the
    // read.
    emptyNitKeys("Scr", "", 4);
    emptyNitKeys("Scr", "in_", 2);
    set("Scr", "nit_version", "0");

    frm->sections.NitVersion = 0;
    pages().scramblerMuxPage().ReadScramblerOutputNit();
    EXPECT_EQ(boxes.count(), 0u);
    for (const Key& k : nitTable()) {
        const QString stored = value("Scr", k.key);
        EXPECT_EQ(nitvalues::Section(stored, 1), k.section1) << k.key;
        for (int s = 2; s <= 4; ++s)
            EXPECT_EQ(nitvalues::Section(stored, s), emptySection(k).chopped(1)) << k.key << " " << s;
    }
    EXPECT_EQ(value("Scr", "nit_version"), QString::number(sentVersion));

    // The same NIT on input channel 2: the in_ keys of section 2.
    scrKept->Put(0x11, 0, scrKept->Get(KeptNitBlocks::kOutput, 0));
    pages().scramblerMuxPage().ReadScramblerChannelNit(1);
    EXPECT_EQ(boxes.count(), 0u);
    // The input keys keep the logical channels as the private descriptor
    // of their stream.
    const QMap<QString, QString> inputForm = {
        {"net_lcn_des", ""},
        {"private_des_ts_id", slots80({"8", "3"}).chopped(1)},
        {"private_des_net_id", slots80({"00C3", "00A1"}).chopped(1)},
        {"private_des", slots80({"95.1.07-.|", "131.8.00-01-FC-05-00-02-7C-06-.|"}).chopped(1)},
    };
    for (const Key& k : nitTable()) {
        const QString stored = value("Scr", QStringLiteral("in_") + k.key);
        // Channel 2 writes section 2 of the in_ keys; section 1, the other channel's, must stay
        // empty.
        EXPECT_EQ(nitvalues::Section(stored, 1), emptySection(k).chopped(1)) << k.key;
        // Keys not listed in inputForm take the same text as on the output side.
        EXPECT_EQ(nitvalues::Section(stored, 2), inputForm.value(k.key, k.section1)) << k.key;
    }
    EXPECT_EQ(value("Scr", "nit_version"), QString::number(sentVersion));
}

TEST_F(NitBlocksTest, ANitTheStoreCannotDecodeChangesNoKeyAndFailsTheRead) {
    // A cable descriptor whose frequency is not packed decimal.
    QByteArray cable = hexBytes("00 01 00 A1 F0 0D 44 0B 0A 11 12 50 FF F2 03 00 68 75 0F");
    scrKept->Put(KeptNitBlocks::kOutput, 0, block(nitSection(0, 0, hexBytes("40 01 41"), {cable})));
    nitKeys("Scr");
    connected("Scr");
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerOutputNit(), plat::SocketError);
    EXPECT_EQ(boxes.count(), 0u);
    // The table's values were in the keys before the read, so a store that stopped halfway would
    // show as a changed file.
    EXPECT_EQ(readBytes(settingsPath()), before);
}

} // namespace
