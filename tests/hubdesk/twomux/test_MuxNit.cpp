// The two-output multiplexer's NIT section from the [system] keys, its
// slot on the wire, the time offset table in the same slot and the null
// packets of a disabled NIT; read back with libdvbpsi.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/twomux/MuxValues.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"

namespace {

// The descriptor opens with length 0x25, 37 bytes, but only 24 of them stand here. The byte after
// this constant follows the pgver box and twelve more complete it, so the tests append those
// themselves.
const QString kLinkage = "4A25000000000001C08401010101010101010000000105F5E0FF";

// Helpers to write [system] keys, build a section straight from them without the wire, and turn a
// captured slot frame back into transport packets for the decoder.
class MuxNitTest : public TwoMuxFixture {
protected:
    void setSystem(const char* k, const QString& v) const { set("system", k, v); }
    // Not a pure read: a successful build also steps the output's stored nit_var key, so each
    // extra call in a test shifts the versions expected later. Settings that cannot be built
    // surface as twomux::ValueError.
    QString build(int output) {
        QString text;
        two().BuildNitHex(output, text);
        return text;
    }
    // The six packets of a slot frame, its last four bytes put back.
    static std::vector<uint8_t> packets(const QByteArray& frame) {
        // Behind the 8-byte head a frame carries 1124 bytes, four short of 6 x 188 = 1128. FF
        // restores them because the sixth packet ends in filler in these tests.
        const QByteArray p = frame.mid(8) + QByteArray(4, char(0xFF));
        return std::vector<uint8_t>(p.begin(), p.end());
    }
    static std::vector<uint8_t> data(const char* hex) {
        const QByteArray b = hexBytes(hex);
        return std::vector<uint8_t>(b.begin(), b.end());
    }
};

TEST_F(MuxNitTest, SectionOfTheExamples) {
    openOnDevice();
    setSystem("net_name", "DTV");
    setSystem("net_id", "1");
    const QString base = build(1);
    ASSERT_EQ(base.size(), 120); // 60 bytes
    // 112 digits are the 56 bytes before the CRC, which is left to the decoder below. The lengths
    // add up: 0x39 = 57 plus the 3 bytes up to the length field gives 60, and 0x2C = 44 is the
    // 5-byte name descriptor plus the 39-byte 4A one.
    EXPECT_EQ(base.left(112), "40F0390001C30000F02C4003445456" + kLinkage + "00" + "0000091FFE0A1220007D0003F000");
    EXPECT_EQ(value("system", "nit_var_1"), "1");

    // The keys are output 2's; `contains` is a fragment of the hex, since version and CRC differ
    // from build to build. Frequencies become packed decimal digits: 474 gives 04740000, 474.25
    // gives 04742500 and 12.5 gives 01250000. The Chinese and the English polarization name must
    // yield the same byte, 21.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QString>> keys;
        QString pgver;
        QString contains;
    } cases[] = {
        {"one cable entry",
         {{"qam_ts_id_2", "1,"}, {"qam_net_id_2", "1,"}, {"qam_rf_2", "474,"}, {"qam_symbol_rate_2", "6.875,"},
          {"qam_parameter_2", "64QAM,"}},
         "",
         "F01300010001F00D440B04740000FFF10300687500"},
        {"cable at 474.25",
         {{"qam_ts_id_2", "1,"}, {"qam_net_id_2", "1,"}, {"qam_rf_2", "474.25,"}, {"qam_symbol_rate_2", "6.875,"},
          {"qam_parameter_2", "256QAM,"}},
         "7",
         "07" + QString("0000091FFE0A1220007D0003") + "F01300010001F00D440B04742500FFF10500687500"},
        {"satellite 12.5 linear vertical",
         {{"qpsk_ts_id_2", "2,"}, {"qpsk_net_id_2", "3,"}, {"qpsk_rf_2", "12.5,"}, {"qpsk_symbol_rate_2", "27.5,"},
          {"qpsk_parameter_2", "线性-垂直,"}},
         "300",
         "FF0000091FFE0A1220007D0003F01300020003F00D430B012500000000210275000"},
        {"cable entries before satellite ones",
         {{"qpsk_ts_id_2", "2,"}, {"qpsk_net_id_2", "3,"}, {"qpsk_rf_2", "12.5,"}, {"qpsk_symbol_rate_2", "27.5,"},
          {"qpsk_parameter_2", "linearity-plumb,"}, {"qam_ts_id_2", "1,"}, {"qam_net_id_2", "1,"},
          {"qam_rf_2", "474,"}, {"qam_symbol_rate_2", "6.875,"}, {"qam_parameter_2", "64QAM,"}},
         "",
         "F02600010001F00D440B04740000FFF1030068750000020003F00D430B0125000000002102750000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Blanking the ID lists is enough to drop the previous case's entries. The satellite case
        // still has the old qam_rf_2 and its companions stored, yet its loop length 0x13 = 19
        // leaves room for one entry only.
        for (const char* k : {"qam_ts_id_2", "qpsk_ts_id_2"})
            setSystem(k, "");
        for (const auto& [k, v] : c.keys)
            setSystem(k, v);
        // The box ends up as the byte before 0000091F: 7 gives 07, and 300 is held at FF.
        two().pgver->SetText(c.pgver);
        const QString hex = build(2);
        EXPECT_TRUE(hex.contains(c.contains)) << hex.toStdString();
        const QByteArray section = QByteArray::fromHex(hex.toLatin1());
        const auto nit = fixtures::DecodeNit({std::vector<uint8_t>(section.begin(), section.end())});
        ASSERT_TRUE(nit.has_value()); // CRC and lengths right
        // net_id carries no output number, so output 2's section takes the same value as output
        // 1's.
        EXPECT_EQ(nit->networkId, 1);
    }
    // One step for each of the four builds; output 1's build above did not touch this counter.
    EXPECT_EQ(value("system", "nit_var_2"), "4");
}

TEST_F(MuxNitTest, VersionsRunToThirtyThenZero) {
    openOnDevice();
    // Each tuple holds the stored version, the one stored after the build, and the section byte
    // expected; an empty byte means the build must throw.
    for (auto [stored, version, byte] : {std::tuple{"29", "30", "FD"}, std::tuple{"30", "0", "C1"},
                                         std::tuple{"x", "x", ""}}) {
        setSystem("nit_var_1", stored);
        if (QString(byte).isEmpty()) {
            EXPECT_THROW(build(1), twomux::ValueError);
        } else {
            // Digits 10 and 11 are the sixth byte: two set bits, five version bits and the
            // current-next bit. Version 30 is 11 11110 1 = FD, version 0 is 11 00000 1 = C1.
            EXPECT_EQ(build(1).mid(10, 2), byte);
        }
        EXPECT_EQ(value("system", "nit_var_1"), version);
    }
}

TEST_F(MuxNitTest, SettingsTheSectionCannotCarryAreRefusedBeforeTheVersionMoves) {
    openOnDevice();
    // The bare section with a three-letter name takes 60 bytes and a cable entry 19, so 51 entries
    // make 60 + 969 = 1029, above the 1024 a NIT section may have. A 256-byte name exceeds a
    // one-byte descriptor length, and 65536 exceeds 16 bits.
    struct Case {
        const char* what;
        const char* key;
        QString value;
        const char* message;
    } cases[] = {
        {"51 cable entries: 1029 bytes", "qam_ts_id_1", QString("1,").repeated(51), "NIT overlong!"},
        {"a name of 256 bytes", "net_name", QString(256, 'n'), "shorten it"},
        {"an unknown modulation", "qam_parameter_1", "512QAM,", "qam_parameter_1"},
        {"an unknown polarization", "qpsk_parameter_1", "diagonal,", "qpsk_parameter_1"},
        {"a frequency with a letter", "qam_rf_1", "47x,", "qam_rf_1"},
        {"a symbol rate with two points", "qpsk_symbol_rate_1", "6.8.7,", "qpsk_symbol_rate_1"},
        {"a transport_stream_id above 65535", "qam_ts_id_1", "65536,", "qam_ts_id_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setSystem("net_name", "DTV");
        // A full valid set is written back for each case, because the case before left one key
        // broken; the refusal can then come only from the key changed below.
        for (const auto& [k, v] : {std::pair{"qam_ts_id_1", "1,"}, std::pair{"qam_net_id_1", "1,"},
                                   std::pair{"qam_rf_1", "474,"}, std::pair{"qam_symbol_rate_1", "6.875,"},
                                   std::pair{"qam_parameter_1", "64QAM,"}, std::pair{"qpsk_ts_id_1", "1,"},
                                   std::pair{"qpsk_net_id_1", "1,"}, std::pair{"qpsk_rf_1", "12,"},
                                   std::pair{"qpsk_symbol_rate_1", "27.5,"},
                                   std::pair{"qpsk_parameter_1", "linearity-plane,"}})
            setSystem(k, v);
        setSystem("nit_var_1", "5");
        setSystem(c.key, c.value);
        try {
            build(1);
            ADD_FAILURE() << "built";
        } catch (const twomux::ValueError& e) {
            EXPECT_TRUE(e.english.contains(c.message)) << e.english.toStdString();
            EXPECT_FALSE(e.chinese.isEmpty());
        }
        // The settings must be checked before the counter is stepped, or a refused build would use
        // up a version number.
        EXPECT_EQ(value("system", "nit_var_1"), "5");
        // The command sends nothing and says why.
        fake.ClearLog();
        EXPECT_FALSE(two().MuxCommand("2E", 0));
        EXPECT_TRUE(fake.Sets().isEmpty());
        EXPECT_TRUE(two().LastMuxError.contains(c.message));
    }
}

TEST_F(MuxNitTest, NitSlotsOnTheWireDecode) {
    openOnDevice();
    setSystem("net_name", "DTV");
    setSystem("net_id", "7");
    // Starting at 29 makes the two sends below cross the wrap: the first goes out as version 30,
    // the second as 0.
    setSystem("nit_var_1", "29");
    for (const auto& [k, v] : {std::pair{"qam_ts_id_1", "1,"}, std::pair{"qam_net_id_1", "1,"},
                               std::pair{"qam_rf_1", "474,"}, std::pair{"qam_symbol_rate_1", "6.875,"},
                               std::pair{"qam_parameter_1", "64QAM,"}, std::pair{"qpsk_ts_id_1", "2,"},
                               std::pair{"qpsk_net_id_1", "3,"}, std::pair{"qpsk_rf_1", "12.5,"},
                               std::pair{"qpsk_symbol_rate_1", "27.5,"},
                               std::pair{"qpsk_parameter_1", "linearity-plumb,"}})
        setSystem(k, v);
    two().SharedNitFlag = 1; // output 2 carries output 1's NIT
    ASSERT_TRUE(two().MuxCommand("2E", 0));
    ASSERT_TRUE(two().MuxCommand("2F", 0));
    const QList<QByteArray> sets = fake.Sets();
    ASSERT_EQ(sets.size(), 2);
    int expectedVersion = 30;
    for (const QByteArray& frame : sets) {
        SCOPED_TRACE(expectedVersion);
        ASSERT_EQ(frame.size(), 1132);
        // The sixth byte is the slot register, 2E for output 1 and 2F for output 2.
        EXPECT_EQ(frame.left(8), hexBytes(expectedVersion == 30 ? "01 01 04 6C 03 2E 04 68" : "01 01 04 6C 03 2F 04 68"));
        EXPECT_EQ(frame.mid(8, 5), hexBytes("47 40 10 10 00"));
        // The size is 60 + 2 x 19 = 98, against 183 bytes left after the packet header and pointer
        // byte. The next packet is therefore already a null one, PID 0x1FFF.
        EXPECT_EQ(frame.mid(8 + 188, 4), hexBytes("47 1F FF 10")); // 98 bytes fit the first packet
        const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(packets(frame), 0x10));
        ASSERT_TRUE(nit.has_value());
        EXPECT_EQ(nit->networkId, 7);
        EXPECT_EQ(nit->version, expectedVersion);
        ASSERT_EQ(nit->descriptors.size(), 2u);
        EXPECT_EQ(nit->descriptors[0].tag, 0x40);
        EXPECT_EQ(nit->descriptors[0].data, data("44 54 56"));
        EXPECT_EQ(nit->descriptors[1].tag, 0x4A);
        EXPECT_EQ(nit->descriptors[1].data.size(), 37u);
        ASSERT_EQ(nit->streams.size(), 2u);
        EXPECT_EQ(nit->streams[0].tsId, 1);
        EXPECT_EQ(nit->streams[0].descriptors.at(0).tag, 0x44);
        EXPECT_EQ(nit->streams[0].descriptors.at(0).data, data("04 74 00 00 FF F1 03 00 68 75 00"));
        EXPECT_EQ(nit->streams[1].tsId, 2);
        EXPECT_EQ(nit->streams[1].originalNetworkId, 3);
        EXPECT_EQ(nit->streams[1].descriptors.at(0).tag, 0x43);
        EXPECT_EQ(nit->streams[1].descriptors.at(0).data, data("01 25 00 00 00 00 21 02 75 00 00"));
        expectedVersion = 0;
    }
    EXPECT_EQ(value("system", "nit_var_1"), "0");
    // With the shared flag set, both builds step output 1's counter and output 2's key is never
    // created; "missing" is the fallback passed in.
    EXPECT_EQ(value("system", "nit_var_2", "missing"), "missing");

    // The section that fills the first packet and goes on in the second.
    setSystem("net_name", QString(150, 'n'));
    // 147 more name bytes make the section 98 + 147 = 245 long: 183 go into the first packet and
    // 62 into the second.
    fake.ClearLog();
    ASSERT_TRUE(two().MuxCommand("2E", 0));
    const QByteArray frame = fake.Sets().value(0);
    // A continuation packet: the same PID 0x10 without the unit start bit, and the continuity
    // counter moved on to 1.
    EXPECT_EQ(frame.mid(8 + 188, 4), hexBytes("47 00 10 11"));
    EXPECT_TRUE(fixtures::DecodeNit(fixtures::SectionsFromPackets(packets(frame), 0x10)).has_value());
}

TEST_F(MuxNitTest, TimeTableAndDisabledNitSlots) {
    openOnDevice();
    frm->frame.mux_t->SetText("8");
    QList<int> waits;
    frm->link.OnWaitMs = [&waits](int ms) { waits << ms; };
    ASSERT_TRUE(two().MuxCommand("FE", 0));
    EXPECT_EQ(waits, QList<int>{1000}); // between the two replies, the window served
    // The argument counts outputs from zero, unlike BuildNitHex: 1 blanks register 2F and 0 blanks
    // 2E, as the frames below show.
    EXPECT_TRUE(two().DisableMuxNit(1));
    EXPECT_EQ(waits, (QList<int>{1000, 1000}));
    EXPECT_TRUE(two().DisableMuxNit(0));
    const QList<QByteArray> sets = fake.Sets();
    ASSERT_EQ(sets.size(), 3);

    const QByteArray tot = sets[0];
    ASSERT_EQ(tot.size(), 1132);
    EXPECT_EQ(tot.left(8), hexBytes("01 01 04 6C 03 2E 04 68"));
    EXPECT_EQ(tot.mid(8, 8), hexBytes("47 40 14 10 00 73 70 0B"));
    // The section is 3 + 0x0B = 14 bytes; with the 4-byte header and the pointer byte that leaves
    // 188 - 19 = 169 bytes of filler.
    EXPECT_EQ(tot.mid(8 + 5 + 14, 169), QByteArray(169, char(0xFF)));
    EXPECT_EQ(tot.mid(8 + 188, 4), hexBytes("47 1F FF 10"));
    EXPECT_TRUE(fixtures::DecodeTot(fixtures::SectionsFromPackets(packets(tot), 0x14)).has_value());

    QByteArray nulls;
    for (int i = 0; i < 6; ++i)
        nulls += hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF));
    // Cutting at 1124 drops the last four filler bytes of the sixth null packet, as in the other
    // slot frames.
    EXPECT_EQ(sets[1], hexBytes("01 01 04 6C 03 2F 04 68") + nulls.left(1124));
    EXPECT_EQ(sets[2], hexBytes("01 01 04 6C 03 2E 04 68") + nulls.left(1124));
    // No third output: nothing goes out.
    EXPECT_FALSE(two().DisableMuxNit(2));
    EXPECT_EQ(fake.Sets().size(), 3);
    // The hook holds a reference to the local `waits`, so it must be gone before this body ends;
    // the link belongs to the fixture and lives on into teardown.
    frm->link.OnWaitMs = nullptr;
}

} // namespace
