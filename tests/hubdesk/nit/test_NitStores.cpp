// A parsed NIT stored into a device's NIT values by the three stores: the
// delivery, logical channel, service-list and private descriptors, the slot
// numbering, what the stores do differently, refusals that write nothing,
// slots that do not fit, and real sections through the section library.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "sectora/Sectora.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"

#include <functional>

namespace {

using testsupport::hexBytes;

// The body of a tag 68 descriptor. 03 12 00 00 are decimal digits and give "312.0000", 05 gives
// "QAM256", and the last four bytes hold the symbol rate 6.8750 with the inner FEC code 3 in the
// final half byte.
const char* const kCable = "03 12 00 00 FF F2 05 00 68 75 03";
// Tag 67, also decimal digits: 01 17 57 25 gives "11.75725" and 01 92 gives "19.2". A1 packs three
// fields: top bit set for east, the next two bits 01 for vertical, the lowest two bits 01 for
// QPSK.
const char* const kSatellite = "01 17 57 25 01 92 A1 02 75 05 03";
// Tag 90, where the frequency is a plain binary number: 02 D3 44 40 is 47400000, in units of 10
// Hz, and is stored without scaling to MHz.
const char* const kTerrestrial = "02 D3 44 40 1F 82 0B FF FF FF FF";
// Two entries of four bytes: a service id, then a flag in the top bit and the channel in the low
// ten bits. FC 01 has the flag set and channel 1, giving "1,1,1,"; 7C 05 has it clear and channel
// 5, giving "2,0,5,".
const char* const kLcn = "00 01 FC 01 00 02 7C 05";

// A transport-stream descriptor text ("68.11.03-12-...-.").
QString tsd(int tag, const char* hex) {
    // The length in the text comes from the bytes given, so an empty hex string makes a descriptor
    // of length 0, such as "95.0..".
    return nitvalues::TsDescriptorText(tag, hexBytes(hex));
}
// A network-loop descriptor text ("64,3,41.42.43.,").
QString netd(int tag, const char* hex) {
    return nitvalues::NetworkDescriptorText(tag, hexBytes(hex));
}
// A transport-stream text of the record.
QString ts(int id, const QStringList& descriptors, const QString& onId = "00A1") {
    // The id is decimal and the network id is hex text. A comma closes each descriptor as well, so
    // a stream without descriptors ends right after its network id.
    QString out = QString::number(id) + "," + onId + ",";
    for (const QString& d : descriptors)
        out += d + ",";
    return out;
}
// Fills both arrays from the front without gaps; the entries behind stay as NIT's default
// construction leaves them.
NIT record(const QStringList& network, const QStringList& streams, const QString& networkId = "00A1") {
    NIT r;
    r.network_id = networkId;
    for (int i = 0; i < network.size(); ++i)
        r.descriptors[i] = network[i];
    for (int i = 0; i < streams.size(); ++i)
        r.transport_streams[i] = streams[i];
    return r;
}

// Output and InSection write the same keys, the first into section 1 and the second into a given
// section. Input writes a given section of the keys that begin with "in_".
enum class Store { Output, InSection, Input };
const char* storeName(Store s) {
    return s == Store::Output ? "StoreNitRecord" : s == Store::InSection ? "StoreNitRecordInSection" : "StoreInputNitRecord";
}

class NitStoresTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // "S" is there for the tests that need eight input sections or the NIT builder; "Other"
        // receives the result of the round trip.
        writeTree({"F", "\tQAM Modulator(4in1)", "\t\tD", "\t\tOther", "\tsingle channel Mux", "\t\tS"});
        open();
        select("D");
        // StoreNitRecord writes this number as nit_version, so the expected "6" in the tests comes
        // from here.
        frm->sections.NitVersion = 6;
    }
    NitEditors& nit() { return frm->parts.nit(); }
    // The record goes in through the window's shared NitRecord, not as an argument, so it stays
    // there after the call. The section number has no effect for Store::Output.
    bool store(const NIT& r, Store kind = Store::Output, int s = 1) {
        frm->sections.NitRecord = r;
        switch (kind) {
        case Store::Output: return nit().StoreNitRecord();
        case Store::InSection: return nit().StoreNitRecordInSection(s);
        case Store::Input: return nit().StoreInputNitRecord(s);
        }
        return false;
    }
    // Slot n of section s of a key of "D"; "missing" when the key is.
    QString slot(const QString& key, int n, int s = 1) const {
        // The default text separates a key that was never written from one whose slot is empty.
        // Both would otherwise read as an empty string, and several tests depend on the
        // difference.
        const QString v = value("D", key, "missing");
        return v == "missing" ? v : nitvalues::SectionSlot(v, s, n);
    }
    QString section(const QString& key, int s = 1) const {
        const QString v = value("D", key, "missing");
        return v == "missing" ? v : nitvalues::Section(v, s);
    }
    // Erases the device's values in the settings file, so the next store must create its keys.
    // Without it, values from an earlier case could satisfy or spoil the checks for missing keys.
    void forget(const QString& device = "D") const { TMyIniFile(settingsPath()).EraseSection(device); }
};

// ---------------------------------------------------------------------------
// Delivery descriptors

TEST_F(NitStoresTest, DeliveryDescriptorsDecodedIntoTheirTexts) {
    struct Value {
        const char* key;
        QString text; // "unwritten": slot 1 stays empty
    };
    // The variants change single fields. Byte 7 as C1 has polarisation bits 10, circular left; as
    // 02 it has the east bit clear, horizontal, and modulation 2, which has no text. In the
    // terrestrial row 7F has 011 in its top three bits, bandwidth code 3, also without a text. A
    // terrestrial descriptor of length 0 is accepted and read as zeros.
    const struct {
        const char* what;
        QString descriptor;
        std::vector<Value> values;
    } cases[] = {
        {"cable",
         tsd(68, kCable),
         {{"qam_ts_id", "7"},
          {"qam_net_id", "00A1"},
          {"qam_rf", "312.0000"},
          {"qam_FEC_outer", "RS(204/188)"},
          {"qam_parameter", "QAM256"},
          {"qam_symbol_rate", "6.8750"},
          {"qam_FEC_inner", "3/4"}}},
        {"satellite",
         tsd(67, kSatellite),
         {{"qpsk_ts_id", "7"},
          {"qpsk_net_id", "00A1"},
          {"qpsk_rf", "11.75725"},
          {"qpsk_oribital_position", "19.2"},
          {"qpsk_west_east_flag", "Eastern"},
          {"qpsk_parameter", "Liner vertical"},
          {"qpsk_modulation", "QPSK"},
          {"qpsk_symbol_rate", "27.5050"},
          {"qpsk_FEC_inner", "3/4"}}},
        {"satellite, byte 7 C1",
         tsd(67, "01 17 57 25 01 92 C1 02 75 05 03"),
         {{"qpsk_west_east_flag", "Eastern"}, {"qpsk_parameter", "Cirular left"}, {"qpsk_modulation", "QPSK"}}},
        {"satellite, western, horizontal, modulation 2",
         tsd(67, "01 17 57 25 01 92 02 02 75 05 0F"),
         {{"qpsk_west_east_flag", "Western"},
          {"qpsk_parameter", "Liner horizontal"},
          {"qpsk_modulation", "unwritten"},
          {"qpsk_FEC_inner", "Not FEC_inner"}}},
        {"terrestrial",
         tsd(90, kTerrestrial),
         {{"cofdm_ts_id", "7"},
          {"cofdm_net_id", "00A1"},
          {"cofdm_rf", "47400000"},
          {"cofdm_width", "8MHz"},
          {"cofdm_constellation", "QAM64"},
          {"cofdm_hierarchy", "non hierarchy"},
          {"cofdm_rate", "3/4"},
          {"cofdm_interval", "1/16"},
          {"cofdm_mode", "8k"},
          {"cofdm_other", "1"}}},
        {"terrestrial, bandwidth code 3", tsd(90, "02 D3 44 40 7F 82 0B FF FF FF FF"), {{"cofdm_width", "unwritten"}}},
        {"terrestrial of length 0 reads zeros",
         tsd(90, ""),
         {{"cofdm_rf", "0"}, {"cofdm_width", "8MHz"}, {"cofdm_constellation", "QPSK"}, {"cofdm_mode", "2k"}}},
    };
    for (const auto& c : cases) {
        // Each case starts without keys, which is what makes the slot count below a check of newly
        // created sections.
        forget();
        ASSERT_TRUE(store(record({}, {ts(7, {c.descriptor})}))) << c.what;
        for (const Value& v : c.values) {
            // A code without a text is no failure: the store succeeds, the key is created and the
            // slot stays empty.
            EXPECT_EQ(slot(v.key, 1), v.text == "unwritten" ? QString() : v.text) << c.what << " " << v.key;
            // A new key gets the 40 slots of a reset section.
            EXPECT_EQ(nitvalues::SlotCount(section(v.key)), 40) << c.what << " " << v.key;
        }
    }
}

// ---------------------------------------------------------------------------
// Logical channels, network descriptors

TEST_F(NitStoresTest, LogicalChannelEntries) {
    // Only whole entries of four bytes count, so length 6 gives one entry. Length 0 gives none,
    // yet still replaces the old list with an empty one. Entries from the network loop come before
    // those of the streams, whatever their service numbers.
    const struct {
        const char* what;
        QStringList network;
        QStringList streams;
        QString lcn;
    } cases[] = {
        {"length 8", {netd(131, kLcn)}, {}, "1,1,1,|2,0,5,|"},
        {"length 6", {netd(131, "00 01 FC 01 00 02")}, {}, "1,1,1,|"},
        {"length 0", {netd(131, "")}, {}, ""},
        {"network loop first, then the streams in order",
         {netd(131, "00 09 80 03")},
         {ts(1, {tsd(131, "00 0A 00 04")}), ts(2, {tsd(131, kLcn)})},
         "9,1,3,|10,0,4,|1,1,1,|2,0,5,|"},
        {"a second network-loop descriptor is dropped",
         {netd(131, "00 09 80 03"), netd(131, kLcn)},
         {},
         "9,1,3,|"},
        {"a stream's alone", {}, {ts(1, {tsd(131, kLcn)})}, "1,1,1,|2,0,5,|"},
    };
    for (const auto& c : cases) {
        set("D", "net_lcn_des", "old\\keep\\\\\\");
        ASSERT_TRUE(store(record(c.network, c.streams))) << c.what;
        // Section 1 is replaced as a whole, not appended to, and the "keep" of section 2 survives.
        EXPECT_EQ(value("D", "net_lcn_des"), c.lcn + "\\keep\\\\\\") << c.what;
        // Empty and not "missing": the key was written, and tag 131 did not end up among the
        // network descriptors.
        EXPECT_EQ(section("net_name"), "") << c.what;
        // Nor did it take a private descriptor slot, although the last case and the fourth carry
        // it in a stream.
        EXPECT_EQ(slot("private_des_ts_id", 1), "missing") << c.what;
    }
    // Without a logical channel descriptor the list stays.
    set("D", "net_lcn_des", "5,1,5,|\\");
    // Neither descriptor here has tag 131, so the list is not rewritten, not even to fill it up to
    // four sections.
    ASSERT_TRUE(store(record({netd(64, "41 42")}, {ts(1, {tsd(68, kCable)})})));
    EXPECT_EQ(value("D", "net_lcn_des"), "5,1,5,|\\");
}

TEST_F(NitStoresTest, NetworkDescriptorsAsTheirTexts) {
    QStringList network;
    // Descriptors 2 and 3 get tags 0x81 and 0x87, the others 0xF0. The single data byte spells the
    // running number, so a lost or swapped entry shows in the text.
    for (int i = 1; i <= 41; ++i)
        network << netd(i == 2 ? 0x81 : i == 3 ? 0x87 : 0xF0, QByteArray::number(i % 100).rightJustified(2, '0').constData());
    set("D", "net_name", "old|\\s2|\\");
    set("D", "net_id", "0001\\0002\\");
    ASSERT_TRUE(store(record(network, {}, "1234")));
    const QStringList stored = nitvalues::Entries(section("net_name"));
    ASSERT_EQ(stored.size(), 40); // the 41st is not read
    EXPECT_EQ(stored[0], "240,1,01.,");
    EXPECT_EQ(stored[1], "129,1,02.,"); // other logical channel tags stay descriptors
    EXPECT_EQ(stored[2], "135,1,03.,");
    EXPECT_EQ(stored[39], "240,1,40.,");
    EXPECT_EQ(section("net_name", 2), "s2|");
    // Section 1 takes the new id, section 2 stays, and the two sections the value lacked are added
    // empty.
    EXPECT_EQ(value("D", "net_id"), "1234\\0002\\\\\\");
    EXPECT_EQ(value("D", "nit_version"), "6");
}

// ---------------------------------------------------------------------------
// Slots over the streams

TEST_F(NitStoresTest, SlotsNumberedInTheOrderMet) {
    // Each list numbers its own slots. Stream 2 takes cable slot 2 but private slot 1, because
    // stream 1 has no private descriptor; a slot number therefore says nothing about another
    // group's list.
    const NIT r = record({},
                         {ts(1, {tsd(68, kCable)}),
                          ts(2, {tsd(68, kCable), tsd(95, "00 00 00 28"), tsd(254, "00")}, "00B2"),
                          ts(3, {tsd(0x81, "00 01 FC 01")}, "00B3"),
                          ts(4, {}),
                          ts(5, {tsd(65, "00 07 01"), tsd(65, "00 08 02")}, "00B5"),
                          "6,00B6,"});
    ASSERT_TRUE(store(r));
    EXPECT_EQ(section("qam_ts_id"), "1,2," + QString(38, ','));
    // Eleven characters cover two ids of four digits with their commas and one more comma, so slot
    // 3 is checked to be empty too.
    EXPECT_EQ(section("qam_net_id").left(11), "00A1,00B2,,");
    // One private slot a stream, its own ts id and onid; a logical channel
    // descriptor of another tag is private.
    EXPECT_EQ(section("private_des_ts_id"), "2,3," + QString(38, ','));
    EXPECT_EQ(section("private_des_net_id").left(11), "00B2,00B3,,");
    // Tags 95 and 254 of stream 2 share one slot, each closed by a bar.
    EXPECT_EQ(slot("private_des", 1), "95.4.00-00-00-28-.|254.1.00-.|");
    EXPECT_EQ(slot("private_des", 2), "129.4.00-01-FC-01-.|");
    // Two service lists of one stream.
    EXPECT_EQ(section("service_list_ts_id").left(5), "5,5,,");
    EXPECT_EQ(section("service_list_net_id").left(11), "00B5,00B5,,");
    EXPECT_EQ(slot("service_list", 1), "65.3.00-07-01-.");
    EXPECT_EQ(slot("service_list", 2), "65.3.00-08-02-.");
    // Streams 4 and 6 have no descriptor: no slot anywhere.
    for (const char* key : {"qam_ts_id", "private_des_ts_id", "service_list_ts_id"})
        EXPECT_FALSE(nitvalues::Slots(section(key), 80).contains("4") || nitvalues::Slots(section(key), 80).contains("6")) << key;
    // No stream has a satellite or terrestrial descriptor, so those keys are not even created.
    EXPECT_EQ(slot("qpsk_ts_id", 1), "missing");
    EXPECT_EQ(slot("cofdm_ts_id", 1), "missing");
}

TEST_F(NitStoresTest, OtherSlotsAndSectionsKeptAsTheyWere) {
    // Forty slots with the first three filled: storing one stream must replace "a" and leave "b"
    // and "c".
    const QString fortySlots = "a,b,c," + QString(37, ',');
    set("D", "qam_ts_id", "s1\\s2\\" + fortySlots + "\\s4\\");
    set("D", "qam_rf", "r1\\r2\\" + fortySlots + "\\r4\\");
    set("D", "cofdm_ts_id", "t1\\t2\\" + fortySlots + "\\t4\\");
    set("D", "net_id", "0001\\0002\\0003\\0004\\");
    set("D", "net_lcn_des", "l1\\l2\\l3\\l4\\");
    set("D", "nit_version", "2");
    // One stream with both a cable and a terrestrial descriptor takes slot 1 in each of the two
    // groups.
    ASSERT_TRUE(store(record({netd(131, kLcn)}, {ts(8, {tsd(68, kCable), tsd(90, kTerrestrial)})}, "00C3"),
                      Store::InSection, 3));
    // Slots the record has no stream for are not cleared, so entries of an earlier table remain
    // behind the new ones.
    EXPECT_EQ(value("D", "qam_ts_id"), "s1\\s2\\8,b,c," + QString(37, ',') + "\\s4\\");
    EXPECT_EQ(value("D", "qam_rf"), "r1\\r2\\312.0000,b,c," + QString(37, ',') + "\\r4\\");
    EXPECT_EQ(value("D", "cofdm_ts_id"), "t1\\t2\\8,b,c," + QString(37, ',') + "\\t4\\");
    // This key did not exist before; it is created with the value in section 3, and section 1 is
    // left without slots.
    EXPECT_EQ(slot("cofdm_rf", 1, 3), "47400000");
    EXPECT_EQ(section("cofdm_rf", 1), "");
    EXPECT_EQ(value("D", "net_id"), "0001\\0002\\00C3\\0004\\");
    EXPECT_EQ(value("D", "net_lcn_des"), "l1\\l2\\1,1,1,|2,0,5,|\\l4\\");
    // Storing into a chosen section leaves the version alone, although the fixture's number is 6.
    EXPECT_EQ(value("D", "nit_version"), "2");
}

// ---------------------------------------------------------------------------
// The three stores

TEST_F(NitStoresTest, WhatTheThreeStoresDoDifferently) {
    struct Expect {
        const char* key;   // output name; the input store's has "in_" in front
        // A value of -1 compares the complete value and keeps the key's name without "in_" for the
        // input store as well; nit_version needs this, as it is not divided into sections.
        int slot;          // 0: the whole section 1
        QString text;      // "missing": the key was not written
    };
    // One record goes through all three stores. The input store treats tag 131 as an ordinary
    // descriptor. Stream descriptors of length 0 and satellite descriptors with an FF byte are
    // taken by StoreNitRecord and skipped by the other two. Cable modulation code 0 becomes
    // "Undefined" in StoreNitRecordInSection and an empty slot elsewhere.
    const struct {
        const char* what;
        NIT record;
        std::vector<Expect> output, inSection, input;
    } cases[] = {
        {"tag 131 in the network loop",
         record({netd(64, "41"), netd(131, kLcn)}, {}),
         {{"net_name", 0, "64,1,41.,|"}, {"net_lcn_des", 0, "1,1,1,|2,0,5,|"}},
         {{"net_name", 0, "64,1,41.,|"}, {"net_lcn_des", 0, "1,1,1,|2,0,5,|"}},
         {{"net_name", 0, "64,1,41.,|131,8,00.01.FC.01.00.02.7C.05.,|"}, {"net_lcn_des", 0, "missing"}}},
        {"tag 131 in a stream",
         record({}, {ts(3, {tsd(131, kLcn)})}),
         {{"net_lcn_des", 0, "1,1,1,|2,0,5,|"}, {"private_des_ts_id", 1, "missing"}},
         {{"net_lcn_des", 0, "1,1,1,|2,0,5,|"}, {"private_des_ts_id", 1, "missing"}},
         {{"net_lcn_des", 0, "missing"}, {"private_des_ts_id", 1, "3"}, {"private_des", 1, "131.8.00-01-FC-01-00-02-7C-05-.|"}}},
        {"a stream descriptor of length 0",
         record({}, {ts(3, {tsd(95, ""), tsd(131, "")})}),
         {{"private_des", 1, "95.0..|"}, {"net_lcn_des", 0, ""}},
         {{"private_des_ts_id", 1, "missing"}, {"net_lcn_des", 0, "missing"}},
         {{"private_des_ts_id", 1, "missing"}}},
        {"satellite with an FF byte",
         record({}, {ts(3, {tsd(67, "01 17 57 25 01 92 FF 02 75 05 03")})}),
         {{"qpsk_ts_id", 1, "3"}, {"qpsk_west_east_flag", 1, "Eastern"}, {"qpsk_parameter", 1, "Cirular right"},
          {"qpsk_modulation", 1, ""}},
         {{"qpsk_ts_id", 1, "missing"}},
         {{"qpsk_ts_id", 1, "missing"}}},
        {"cable modulation code 0",
         record({}, {ts(3, {tsd(68, "03 12 00 00 FF F2 00 00 68 75 03")})}),
         {{"qam_ts_id", 1, "3"}, {"qam_parameter", 1, ""}},
         {{"qam_ts_id", 1, "3"}, {"qam_parameter", 1, "Undefined"}},
         {{"qam_ts_id", 1, "3"}, {"qam_parameter", 1, ""}}},
        {"the version",
         record({}, {}),
         {{"nit_version", -1, "6"}, {"net_id", 0, "00A1"}},
         {{"nit_version", -1, "missing"}, {"net_id", 0, "00A1"}},
         {{"nit_version", -1, "missing"}, {"net_id", 0, "00A1"}}},
    };
    for (const auto& c : cases)
        for (Store kind : {Store::Output, Store::InSection, Store::Input}) {
            // Needed before each store as well as each case, since Output and InSection share
            // their keys.
            forget();
            ASSERT_TRUE(store(c.record, kind)) << c.what << " " << storeName(kind);
            const auto& rows = kind == Store::Output ? c.output : kind == Store::InSection ? c.inSection : c.input;
            for (const Expect& e : rows) {
                const QString key = (kind == Store::Input && e.slot >= 0 ? "in_" : "") + QString(e.key);
                const QString v = value("D", key, "missing");
                // A missing key is passed on as it is; cutting a section out of the word "missing"
                // would hide the difference.
                const QString got = v == "missing" || e.slot < 0 ? v
                                    : e.slot == 0                ? nitvalues::Section(v, 1)
                                                                 : nitvalues::SectionSlot(v, 1, e.slot);
                EXPECT_EQ(got, e.text) << c.what << ", " << storeName(kind) << ", " << key.toStdString();
            }
            // The input store never writes an output key, nor the others an input one.
            const QString other = kind == Store::Input ? "net_id" : "in_net_id";
            EXPECT_EQ(value("D", other, "missing"), "missing") << c.what << ", " << storeName(kind);
        }
}

// ---------------------------------------------------------------------------
// Refusals and limits

TEST_F(NitStoresTest, UndecodableRecordWritesNothing) {
    // The first record has a valid stream ahead of the broken one, so everything must be decoded
    // before the first value is written. Decimal fields reject the digits A to F, and the cable
    // descriptor with 7 of its 11 bytes is refused. Length 0 is an error for cable and satellite,
    // unlike terrestrial.
    const struct {
        const char* what;
        NIT record;
        Store kind;
    } cases[] = {
        {"BCD byte 0A in the frequency", record({}, {ts(1, {tsd(68, kCable)}), ts(2, {tsd(68, "0A 12 00 00 FF F2 05 00 68 75 03")})}), Store::Output},
        {"BCD digit F in the symbol rate", record({}, {ts(1, {tsd(68, "03 12 00 00 FF F2 05 00 6F 75 03")})}), Store::Input},
        {"satellite orbital position not decimal", record({}, {ts(1, {tsd(67, "01 17 57 25 01 9A A1 02 75 05 03")})}), Store::InSection},
        {"cable shorter than its layout", record({}, {ts(1, {tsd(68, "03 12 00 00 FF F2 05")})}), Store::Output},
        {"cable of length 0", record({}, {ts(1, {tsd(68, "")})}), Store::Output},
        {"satellite of length 0", record({}, {ts(1, {tsd(67, "")})}), Store::Output},
        {"tag not decimal", record({}, {ts(1, {"6x.1.00-."})}), Store::Input},
        {"byte not hex", record({}, {ts(1, {"95.1.0G-."})}), Store::Output},
        {"network descriptor length not decimal", record({"64,a,41.,"}, {}), Store::Output},
        {"logical channels missing bytes", record({"131,8,00.01.FC.01.,"}, {}), Store::InSection},
    };
    set("D", "net_id", "0001\\");
    set("D", "qam_ts_id", "9," + QString(39, ',') + "\\\\\\\\");
    set("D", "nit_version", "3");
    // Existing values are in place first, so comparing the file's bytes also catches a partial
    // overwrite or a changed version.
    const QByteArray before = readBytes(settingsPath());
    for (const auto& c : cases) {
        EXPECT_FALSE(store(c.record, c.kind)) << c.what;
        EXPECT_EQ(readBytes(settingsPath()), before) << c.what;
    }
}

TEST_F(NitStoresTest, SlotsBeyondASectionAreLeftOutAndReported) {
    QStringList streams;
    for (int i = 1; i <= 41; ++i)
        streams << ts(i, {tsd(68, kCable)});
    // False means here that something was left out, not that nothing was stored: the streams that
    // fit are written. A caller cannot take false as proof of an unchanged file.
    EXPECT_FALSE(store(record({}, streams)));
    const QStringList ids = nitvalues::Slots(section("qam_ts_id"), 41);
    EXPECT_EQ(nitvalues::SlotCount(section("qam_ts_id")), 40);
    // Slot 40 holds stream 40, so it is the 41st that was dropped and no earlier one was
    // overwritten.
    EXPECT_EQ(ids[39], "40");
    EXPECT_EQ(nitvalues::SlotCount(section("qam_FEC_inner")), 40);
    // The version is written despite the false result.
    EXPECT_EQ(value("D", "nit_version"), "6");

    // Service lists: 81 in one stream fill the 80 slots of the section.
    QStringList lists;
    for (int i = 0; i < 81; ++i)
        lists << tsd(65, "00 07 01");
    // Starts over with a service list of 40 slots, which serves both stores that follow.
    forget();
    set("D", "service_list", QString(40, ',') + "\\\\\\\\");
    EXPECT_FALSE(store(record({}, {ts(5, lists)}), Store::Input, 2));
    // The input store must leave the output key of the same list untouched, even when it reports
    // an overflow.
    EXPECT_EQ(value("D", "service_list"), QString(40, ',') + "\\\\\\\\");
    // Service lists go up to 80 slots a section, twice the limit of the delivery lists.
    EXPECT_EQ(nitvalues::SlotCount(section("in_service_list_ts_id", 2)), 80);
    EXPECT_EQ(slot("in_service_list", 80, 2), "65.3.00-07-01-.");
    EXPECT_EQ(section("in_service_list_ts_id", 1), "");

    // 80 fit.
    lists.removeLast();
    EXPECT_TRUE(store(record({}, {ts(5, lists)})));
    // The output key held 40 slots in section 1; the store extends it to 80 when the entries need
    // them.
    EXPECT_EQ(nitvalues::SlotCount(section("service_list")), 80);
}

TEST_F(NitStoresTest, MissingKeysAndSectionsMadeWithEmptySlots) {
    // A device whose input values no reset made: the terrestrial input keys
    // are created, four sections at least, 40 slots in the one written.
    ASSERT_TRUE(store(record({}, {ts(4, {tsd(90, kTerrestrial)})}), Store::Input, 3));
    const QString rf = value("D", "in_cofdm_rf", "missing");
    // Two backslashes put the text in section 3. The first of the 40 commas closes the filled slot
    // and 39 empty ones follow, while sections 1, 2 and 4 get no slots at all.
    EXPECT_EQ(rf, "\\\\47400000" + QString(40, ',') + "\\\\");
    EXPECT_EQ(slot("in_cofdm_mode", 1, 3), "8k");
    // A single-channel multiplexer's eight input sections stay eight.
    select("S");
    set("S", "in_qam_ts_id", (QString(40, ',') + "\\").repeated(8));
    frm->sections.NitRecord = record({}, {ts(4, {tsd(68, kCable)})});
    ASSERT_TRUE(nit().StoreInputNitRecord(6));
    // Four sections are a minimum for a value that is made or filled up, not a size to cut down
    // to.
    EXPECT_EQ(nitvalues::SectionCount(value("S", "in_qam_ts_id")), 8);
    EXPECT_EQ(nitvalues::SectionSlot(value("S", "in_qam_ts_id"), 6, 1), "4");
}

TEST_F(NitStoresTest, NothingWithoutADeviceOrASection) {
    frm->tree.TreeView1->SetSelected(nullptr);
    const QByteArray before = readBytes(settingsPath());
    EXPECT_FALSE(store(record({}, {ts(1, {tsd(68, kCable)})})));
    // Selected again, so the two refusals below come from the section number alone.
    select("D");
    // Sections count from 1; 0 and negative numbers are refused before anything is written.
    EXPECT_FALSE(store(record({}, {ts(1, {tsd(68, kCable)})}), Store::InSection, 0));
    EXPECT_FALSE(store(record({}, {ts(1, {tsd(68, kCable)})}), Store::Input, -1));
    EXPECT_EQ(readBytes(settingsPath()), before);
}

// ---------------------------------------------------------------------------
// Real sections

class NitStoresSectionTest : public NitStoresTest {
protected:
    // The section the library made, parsed as a reader does.
    void parse(const uint8_t* packets, int count) {
        const fixtures::Bytes section = fixtures::sectionFromPackets(packets, count, 0x0010);
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on with the record already in NitRecord.
        ASSERT_FALSE(section.empty());
        // The buffer is shared and is longer than a short section, so it is cleared first to keep
        // bytes of an earlier section from following the new one.
        frm->sections.SectionBuffer.fill(0);
        std::copy(section.begin(), section.end(), frm->sections.SectionBuffer.begin());
        // Fills the same NitRecord the stores read, which is why a test can call StoreNitRecord
        // straight after parse.
        ASSERT_TRUE(frm->parts.singleMux().ParseNitSection(frm->sections.NitRecord));
    }
};

TEST_F(NitStoresSectionTest, SectionMadeByTheLibraryStored) {
    using fixtures::Bytes;
    // The streams form a chain: the last argument of the first tsEntry is the second stream. Tag
    // 0x83 is 131 in the stored texts and 0x5F is 95.
    TNitInfo* table = fixtures::nit(
        0x00A1, fixtures::descriptors({{0x40, {'N', 'e', 't'}}, {0x83, {0x00, 0x01, 0xFC, 0x01}}}),
        fixtures::tsEntry(
            1, 0x00A1,
            fixtures::descriptors({{0x44, {0x03, 0x12, 0x00, 0x00, 0xFF, 0xF2, 0x05, 0x00, 0x68, 0x75, 0x03}},
                                   {0x41, {0x00, 0x07, 0x01}},
                                   {0x5F, {0x00, 0x00, 0x00, 0x28}}}),
            fixtures::tsEntry(2, 0x00B2,
                              fixtures::descriptors({{0x5A, {0x02, 0xD3, 0x44, 0x40, 0x1F, 0x82, 0x0B, 0xFF, 0xFF,
                                                             0xFF, 0xFF}}}))));
    const uint8_t* packets = nullptr;
    const int count = CreateNIT(&packets, table, nullptr, 9, 0xA1);
    // The table can go here because the packets are already made; parse needs only those.
    FreeNit(table);
    parse(packets, count);
    ASSERT_TRUE(nit().StoreNitRecord());
    // The version is 9, the number given to CreateNIT, and no longer the fixture's 6: parsing sets
    // it from the section. The tag 0x83 descriptor went to net_lcn_des and is absent from
    // net_name.
    expectValues({{"D", "nit_version", "9"},
                  {"D", "net_id", "00A1\\\\\\\\"},
                  {"D", "net_name", "64,3,4E.65.74.,|\\\\\\\\"},
                  {"D", "net_lcn_des", "1,1,1,|\\\\\\\\"}});
    EXPECT_EQ(slot("qam_ts_id", 1), "1");
    EXPECT_EQ(slot("qam_rf", 1), "312.0000");
    EXPECT_EQ(slot("service_list", 1), "65.3.00-07-01-.");
    EXPECT_EQ(slot("private_des", 1), "95.4.00-00-00-28-.|");
    // The second stream is the first with a terrestrial descriptor, so it takes slot 1 there.
    EXPECT_EQ(slot("cofdm_ts_id", 1), "2");
    EXPECT_EQ(slot("cofdm_net_id", 1), "00B2");
    EXPECT_EQ(slot("cofdm_rf", 1), "47400000");
}

TEST_F(NitStoresSectionTest, StoredValuesBuiltParsedAndStoredAgainAreTheSame) {
    select("S");
    // Both devices are reset before their store, so their values have the same sections and slots
    // and can be compared as complete texts.
    nit().ResetSingleMuxTables();
    // Cable, satellite and terrestrial occur in one stream each, so the order of the streams
    // cannot change those lists. Service lists and private descriptors occur in streams 1 and 4,
    // so their slots can swap.
    frm->sections.NitRecord = record({netd(64, "41 42 43"), netd(131, kLcn)},
                            {ts(1, {tsd(68, kCable), tsd(65, "00 07 01"), tsd(95, "00 00 00 28")}),
                             ts(2, {tsd(67, kSatellite)}, "00B2"),
                             ts(3, {tsd(90, kTerrestrial)}, "00B3"),
                             ts(4, {tsd(65, "00 09 02"), tsd(254, "00")}, "00B4")});
    ASSERT_TRUE(nit().StoreNitRecord());
    QByteArray block;
    // Builds the NIT from the values just stored for "S", so it must run before another device is
    // selected.
    ASSERT_TRUE(frm->parts.singleMux().BuildNit(0, 1, 0, block)) << frm->parts.singleMux().LastBuildError.toStdString();
    select("Other");
    nit().ResetSingleMuxTables();
    parse(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
    ASSERT_TRUE(nit().StoreNitRecord());
    const QStringList keys{"net_id", "net_name", "net_lcn_des", "qam_ts_id", "qam_net_id", "qam_rf", "qam_FEC_outer",
                           "qam_parameter", "qam_symbol_rate", "qam_FEC_inner", "qpsk_ts_id", "qpsk_net_id", "qpsk_rf",
                           "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_parameter", "qpsk_modulation",
                           "qpsk_symbol_rate", "qpsk_FEC_inner", "cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width",
                           "cofdm_constellation", "cofdm_hierarchy", "cofdm_rate", "cofdm_interval", "cofdm_mode",
                           "cofdm_other"};
    for (const QString& key : keys)
        EXPECT_EQ(value("Other", key), value("S", key)) << key.toStdString();
    // The builder puts the streams in its own order: the slots hold the same
    // entries, maybe in another order.
    for (const char* key : {"service_list", "private_des", "service_list_ts_id", "private_des_ts_id"}) {
        // Asking for all 80 slots brings the empty ones along; after sorting they stand first on
        // both sides, so a lost or doubled entry also shows as a mismatch.
        QStringList a = nitvalues::Slots(nitvalues::Section(value("S", key), 1), 80);
        QStringList b = nitvalues::Slots(nitvalues::Section(value("Other", key), 1), 80);
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << key;
    }
}

} // namespace
