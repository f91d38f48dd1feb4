// A device's NIT values built into a network information table and read
// back by a standard decoder: delivery descriptors, loop order, logical
// channels, streams without a delivery slot, versions and refusals.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/FakeRules.h"

namespace {

using testsupport::hexBytes;

// Writes a device's NIT settings as delimited text under section "S", has the multiplexer build a
// table from them and checks the outcome. The helpers fill the slot lists, and build() turns the
// resulting packets back into sections and decodes them, so those tests compare decoded fields.
// The null packet and refusal tests call BuildNit directly, because they need the raw block. The
// version and last length live in frm->sections, shared between test and builder, so a test sets
// the version before a build and reads it afterwards.
std::vector<uint8_t> bytes(const char* hex) {
    const QByteArray b = hexBytes(hex);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Forty slots with the given ones first, in section 1.
QString slotList(QStringList first) {
    // Padding only adds entries, so a list longer than 40 would go through uncut. One entry gives
    // "x" followed by 40 commas and the backslash, as the last entry also ends with a comma.
    while (first.size() < 40)
        first << QString();
    return first.join(',') + ",\\";
}

class NitBuilderTest : public SingleMuxValuesFixture {
protected:
    // Gives each test network 00A1 and one name descriptor, written as decimal tag, length and hex
    // bytes: 64,3,41.42.43. is tag 0x40 with the three bytes 41 42 43.
    void SetUp() override {
        SingleMuxValuesFixture::SetUp();
        set("S", "net_id", "00A1\\");
        set("S", "net_name", "64,3,41.42.43.,|\\");
    }

    // Slots count from 1, so slot must be at least 1 or the index below falls outside the list.
    // Earlier slots get delivery values but an empty stream id. Each call replaces the whole qam_
    // lists, so two calls do not add up to two streams.
    void cableSlot(int slot, const char* tsId) {
        QStringList ids(slot);
        ids[slot - 1] = tsId;
        set("S", "qam_ts_id", slotList(ids));
        set("S", "qam_net_id", slotList(QStringList(slot, "00A1")));
        set("S", "qam_rf", slotList(QStringList(slot, "211.125")));
        set("S", "qam_FEC_outer", slotList(QStringList(slot, "RS(204/188)")));
        set("S", "qam_parameter", slotList(QStringList(slot, "QAM64")));
        set("S", "qam_symbol_rate", slotList(QStringList(slot, "6.875")));
        set("S", "qam_FEC_inner", slotList(QStringList(slot, "Not FEC_inner")));
    }
    // The ids decide how many slots get the shared network id and frequency; the other lists
    // should have the same length, since slotList fills whatever is short with empty entries.
    void terrestrial(const QStringList& ids, const QStringList& width, const QStringList& constellation,
                     const QStringList& rate, const QStringList& interval, const QStringList& mode,
                     const QStringList& other) {
        set("S", "cofdm_ts_id", slotList(ids));
        set("S", "cofdm_net_id", slotList(QStringList(ids.size(), "00A1")));
        set("S", "cofdm_rf", slotList(QStringList(ids.size(), "474000")));
        set("S", "cofdm_width", slotList(width));
        set("S", "cofdm_constellation", slotList(constellation));
        set("S", "cofdm_rate", slotList(rate));
        set("S", "cofdm_interval", slotList(interval));
        set("S", "cofdm_mode", slotList(mode));
        set("S", "cofdm_other", slotList(other));
    }
    // Returns nullopt when BuildNit refuses, so callers must assert on the result before reading
    // it. The decoder collects sections from PID 0x0010, the NIT's PID.
    std::optional<fixtures::DecodedNit> build(int lookup = 0, int section = 1, int input = 0) {
        QByteArray block;
        if (!mux().BuildNit(lookup, section, input, block))
            return std::nullopt;
        EXPECT_EQ(frm->sections.LastLength, block.size());
        return fixtures::DecodeNit(fixtures::SectionsFromPackets(std::vector<uint8_t>(block.begin(), block.end()), 0x0010));
    }
};

TEST_F(NitBuilderTest, CableStreamWithItsLogicalChannels) {
    cableSlot(1, "1");
    set("S", "net_lcn_des", "1,1,5,|2,0,6,|\\");
    const auto nit = build();
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 0x00A1);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    EXPECT_EQ(nit->descriptors[0].tag, 0x40);
    EXPECT_EQ(nit->descriptors[0].data, bytes("41 42 43"));
    ASSERT_EQ(nit->streams.size(), 1u);
    const auto& d = nit->streams[0].descriptors;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].tag, 0x44);
    // Frequency and symbol rate are BCD: 211.125 becomes 0211.1250, and 6.875 becomes the seven
    // digits 006.8750. The symbol rate's last byte shares its low half with the inner FEC, F for
    // none. In FF F2 the twelve high bits are reserved ones and 2 is RS(204/188); 03 is QAM64.
    EXPECT_EQ(d[0].data, bytes("02 11 12 50 FF F2 03 00 68 75 0F"));
    EXPECT_EQ(d[1].tag, 0x83);
    // Four bytes a channel: a 16-bit service id, then a visible bit, five reserved ones and a
    // 10-bit number. Channel 5 with flag 1 gives FC 05; channel 6 with flag 0 gives 7C 06.
    EXPECT_EQ(d[1].data, bytes("00 01 FC 05 00 02 7C 06"));
}

TEST_F(NitBuilderTest, SatelliteAndTerrestrialBytes) {
    set("S", "qpsk_ts_id", slotList({"2"}));
    set("S", "qpsk_net_id", slotList({"00A1"}));
    set("S", "qpsk_rf", slotList({"12.5"}));
    set("S", "qpsk_oribital_position", slotList({"0"}));
    set("S", "qpsk_west_east_flag", slotList({"Eastern"}));
    set("S", "qpsk_parameter", slotList({"Liner vertical"}));
    set("S", "qpsk_modulation", slotList({"QPSK"}));
    set("S", "qpsk_symbol_rate", slotList({"27"}));
    set("S", "qpsk_FEC_inner", slotList({"3/4"}));
    terrestrial({"3", "4"}, {"8MHz", "7MHz"}, {"QPSK", "QAM64"}, {"1/2", "2/3"}, {"1/32", "1/4"}, {"2k", "8k"},
                {"0", "1"});
    const auto nit = build();
    ASSERT_TRUE(nit);
    ASSERT_EQ(nit->streams.size(), 3u);
    // Satellite first, then the terrestrial streams in slot order.
    EXPECT_EQ(nit->streams[0].tsId, 2);
    EXPECT_EQ(nit->streams[0].descriptors[0].tag, 0x43);
    // 12.5 is BCD 012.50000, followed by orbital position 0. A1 is binary 1 01 00 0 01: east,
    // vertical, roll-off 0, DVB-S, QPSK. The rate 27 is BCD 027.0000, and the final 3 is FEC 3/4.
    EXPECT_EQ(nit->streams[0].descriptors[0].data, bytes("01 25 00 00 00 00 A1 02 70 00 03"));
    EXPECT_EQ(nit->streams[1].tsId, 3);
    EXPECT_EQ(nit->streams[1].descriptors[0].tag, 0x5A);
    EXPECT_EQ(nit->streams[1].descriptors[0].data, bytes("00 07 3B 90 1F 00 00 FF FF FF FF"));
    // The bandwidth takes the top three bits of its byte, so 7MHz turns 1F into 3F. 81 is QAM64
    // (10), no hierarchy (000) and rate 2/3 (001); 1B is low-priority rate 000, interval 1/4 (11),
    // 8k (01) and other frequency 1.
    EXPECT_EQ(nit->streams[2].descriptors[0].data, bytes("00 07 3B 90 3F 81 1B FF FF FF FF"));
}

TEST_F(NitBuilderTest, LoopOrderAndWhereTheLogicalChannelsGo) {
    terrestrial({"1", "2"}, {"8MHz", "8MHz"}, {"QPSK", "QPSK"}, {"1/2", "1/2"}, {"1/32", "1/32"}, {"2k", "2k"},
                {"0", "0"});
    cableSlot(1, "3");
    set("S", "net_lcn_des", "1,1,5,|\\");
    const auto nit = build();
    ASSERT_TRUE(nit);
    ASSERT_EQ(nit->streams.size(), 3u);
    EXPECT_EQ(nit->streams[0].tsId, 3);
    EXPECT_EQ(nit->streams[1].tsId, 1);
    EXPECT_EQ(nit->streams[2].tsId, 2);
    EXPECT_EQ(nit->streams[0].descriptors.size(), 1u);
    // With terrestrial streams present the logical channels go to the first of them, although the
    // cable stream stands ahead of it in the loop and uses the same network id.
    ASSERT_EQ(nit->streams[1].descriptors.size(), 2u);
    EXPECT_EQ(nit->streams[1].descriptors[1].tag, 0x83);
    EXPECT_EQ(nit->streams[2].descriptors.size(), 1u);
}

TEST_F(NitBuilderTest, StreamsWithoutADeliverySlot) {
    cableSlot(1, "1");
    const QString eighty = QString(79, ',') + ",\\";
    set("S", "service_list_ts_id", "1,7," + QString(78, ',') + "\\");
    set("S", "service_list_net_id", "00A1,00B2," + QString(78, ',') + "\\");
    set("S", "service_list", "65.3.00-01-01-.,65.3.00-02-01-.," + QString(78, ',') + "\\");
    set("S", "private_des_ts_id", "8,1," + QString(78, ',') + "\\");
    set("S", "private_des_net_id", "00C3,00A1," + QString(78, ',') + "\\");
    set("S", "private_des", "95.1.07-.|,254.1.00-.|," + QString(78, ',') + "\\");
    const auto nit = build();
    ASSERT_TRUE(nit);
    // Four list entries and one cable slot make three streams, because the entries for stream 1 on
    // network 00A1 join the cable stream instead of opening their own.
    ASSERT_EQ(nit->streams.size(), 3u);
    // Service-list group, private group, then the cable stream.
    EXPECT_EQ(nit->streams[0].tsId, 7);
    EXPECT_EQ(nit->streams[0].originalNetworkId, 0x00B2);
    ASSERT_EQ(nit->streams[0].descriptors.size(), 1u);
    EXPECT_EQ(nit->streams[0].descriptors[0].tag, 0x41);
    EXPECT_EQ(nit->streams[0].descriptors[0].data, bytes("00 02 01"));
    EXPECT_EQ(nit->streams[1].tsId, 8);
    EXPECT_EQ(nit->streams[1].originalNetworkId, 0x00C3);
    EXPECT_EQ(nit->streams[1].descriptors[0].tag, 95);
    // The delivered stream: delivery, service list, private descriptors.
    const auto& cable = nit->streams[2].descriptors;
    ASSERT_EQ(cable.size(), 3u);
    EXPECT_EQ(cable[0].tag, 0x44);
    EXPECT_EQ(cable[1].tag, 0x41);
    EXPECT_EQ(cable[2].tag, 254);
}

TEST_F(NitBuilderTest, NoNetworkGivesANullPacket) {
    // An empty first field, a zero id and an empty value all count as no network.
    for (const char* netId : {"\\", "0000\\", ""}) {
        SCOPED_TRACE(netId);
        set("S", "net_id", netId);
        frm->sections.NitVersion = 6;
        QByteArray block;
        ASSERT_TRUE(mux().BuildNit(0, 1, 0, block));
        EXPECT_EQ(frm->sections.LastLength, 188);
        // The header 47 1F FF 10 carries the null PID 0x1FFF; with 184 stuffing bytes it fills one
        // 188-byte packet. The build still reports success, but no version is used up.
        EXPECT_EQ(block, hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF)));
        EXPECT_EQ(frm->sections.NitVersion, 6);
    }
}

TEST_F(NitBuilderTest, Versions) {
    // The version is five bits wide, so 31 is followed by 0. The second row has the auto-off flag
    // set and still counts up, which shows that type 4 ignores it; type 10 with the flag sends the
    // stored number, or 0 when that is empty.
    const struct {
        const char* what;
        const char* type;
        int autoOff;
        const char* stored; // nit_version, nullptr when absent
        int before;
        int sent;
    } cases[] = {
        {"next", "4", 0, "9", 6, 7},
        {"31 wraps", "4", 1, "9", 31, 0},
        {"fixed on the scrambling multiplexer", "10", 1, "7", 7, 7},
        {"fixed, absent", "10", 1, nullptr, 12, 0},
        {"not fixed on the scrambling multiplexer", "10", 0, "7", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frm->tree.DeviceTypeCode = devkind::FromCode(c.type);
        frm->state.NitVersionAutoOff = c.autoOff;
        // An absent version is written as empty text, which also clears the number left by the row
        // before.
        TMyIniFile(settingsPath()).WriteString("S", "nit_version", c.stored ? c.stored : "");
        frm->sections.NitVersion = c.before;
        const auto nit = build();
        ASSERT_TRUE(nit);
        EXPECT_EQ(nit->version, c.sent);
        EXPECT_EQ(frm->sections.NitVersion, c.sent);
    }
}

TEST_F(NitBuilderTest, InputKeysAndOtherSections) {
    set("S", "in_net_id", "\\00B7\\");
    set("S", "in_net_name", "\\64,1,58.,|\\");
    set("S", "in_service_list_ts_id", "\\5," + QString(79, ',') + "\\");
    set("S", "in_service_list_net_id", "\\00B7," + QString(79, ',') + "\\");
    set("S", "in_service_list", "\\65.3.00-05-01-.," + QString(79, ',') + "\\");
    // The values start with a backslash, leaving their first field empty; the data sits in the
    // second field, which section 2 selects.
    const auto nit = build(1, 2, 1);
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 0x00B7);
    EXPECT_EQ(nit->descriptors[0].data, bytes("58"));
    ASSERT_EQ(nit->streams.size(), 1u);
    EXPECT_EQ(nit->streams[0].tsId, 5);
}

TEST_F(NitBuilderTest, ValuesThatDoNotFitStopTheBuild) {
    // 64 channels of four bytes need 256 bytes, one more than a descriptor's 8-bit length can
    // state.
    QString many;
    for (int i = 1; i <= 64; ++i)
        many += QStringLiteral("%1,1,%1,|").arg(i);
    // The other rows step just past a limit or hold unreadable text: 65535 is the largest service
    // id, 1023 the largest 10-bit channel, and the cable frequency has four BCD digits before the
    // point, so 12345.1 has one too many.
    const struct {
        const char* what;
        const char* key;
        QString value;
        QString error;
    } cases[] = {
        {"64 logical channels", "net_lcn_des", many + "\\", "net_lcn_des: \"" + many + "\""},
        {"service id 65536", "net_lcn_des", "65536,1,1,|\\", "net_lcn_des: \"65536\""},
        {"channel 1024", "net_lcn_des", "1,1,1024,|\\", "net_lcn_des: \"1024\""},
        {"delivery text", "qam_parameter", slotList({"QAM512"}), "qam_parameter: \"QAM512\""},
        {"frequency wider than its field", "qam_rf", slotList({"12345.1"}), "qam_rf: \"12345.1\""},
        {"symbol rate digits", "qam_symbol_rate", slotList({"6.87a"}), "qam_symbol_rate: \"6.87a\""},
        {"descriptor length", "net_name", "64,x,41.,|\\", "net_name: \"x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewriting the cable slot undoes a qam_ value spoiled by the previous row, so each row
        // has a single bad value.
        cableSlot(1, "1");
        set("S", "net_lcn_des", "\\");
        set("S", c.key, c.value);
        frm->sections.NitVersion = 3;
        // A recognisable text shows that a refused build leaves the caller's block alone; the
        // version must not advance either.
        QByteArray block = "kept";
        EXPECT_FALSE(mux().BuildNit(0, 1, 0, block));
        EXPECT_EQ(block, "kept");
        EXPECT_EQ(frm->sections.LastLength, 0);
        EXPECT_EQ(frm->sections.NitVersion, 3);
        // The error names the key and quotes the rejected piece: one field such as "1024", or the
        // whole list when its total size is the problem.
        EXPECT_EQ(mux().LastBuildError, c.error);
        set("S", "net_name", "64,3,41.42.43.,|\\");
    }
}

} // namespace
