// The single-channel multiplexer's output grid edited through the real grid
// with key events after a Read from a fake device: what each typed text
// stores, the message it gives and what the cell shows afterwards.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/ReadDeviceFixture.h"
#include "tests/support/DvbPsiDecoder.h"

#include <vector>

namespace {

using singlemuxtest::pathNode;
using testsupport::ScriptedDialogs;

// Edits run here from a click in the tree, through keys typed into a grid row, to the settings
// store, and a test then checks the dialogs, the stored text, the tree and the redrawn row. Stored
// values are nested lists: backslashes part the channels, commas or '|' part the programs, and
// fields count from 1. The table-driven tests run their rows in order on one frame, so a row may
// start from what the row before it stored. Some tests go on to build the SDT, NIT or PMT and
// decode the packets, which ties the stored text to the bytes sent out.
class OutputGridEditsTest : public singlemuxtest::ReadDeviceFixture {
protected:
    // The base SetUp has to run first, since the frame and tree used here come from it. The PID is
    // entered in both pass_pid, as the pair 0100 and 0120, and o_pid, as the output PID 0120. In
    // o_pid the six separators before 1030 stay six (two, then 0120, then four), so the new PID
    // lands in entry 3 and 1030 keeps its own entry.
    void SetUp() override {
        ReadDeviceFixture::SetUp();
        clickTab(1);
        sm().TreeView6->FullExpand();
        // An unknown PID of CH3 passed as 0120.
        set("S", "pass_pid", R"(\\01000120,\\\\\\\)");
        set("S", "o_pid", value("S", "o_pid").replace(R"(\\\\\\1030)", R"(\\0120,\\\\1030)"));
        // The node is put in by hand to match the two keys set above. Its text repeats the pair in
        // pass_pid, and the table below finds it by that text until an edit renames it.
        sm().TreeView6->Items.AddChild(pathNode(sm().TreeView6, {"PIDs"}), "3-Unknown:0100->0120");
    }
    // Takes the text of channel c, counted from 1: with "A\B" entry 2 is "B". A channel's text may
    // hold several programs, each ended by a comma, and these come back unsplit.
    QString entry(const char* key, int c) const { return frm->store.GetField(value("S", key), '\\', c); }
    // The user types into a row; the one message that gives, if any.
    void typeExpecting(const QString& caption, const QString& typed, const char* message) {
        // The dialogs must be scripted before the typing starts, because the message comes up
        // while the keys are handled. A new object for each call also starts the count at zero.
        ScriptedDialogs boxes;
        typeInto(caption, typed);
        if (message) {
            // last() needs at least one box, so the count is asserted first. A failed assertion
            // leaves only this helper, and the calling test goes on with its next check.
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, message);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
        }
    }
};

// The order of the rows matters, as refused edits are checked against the value an earlier row
// stored: the rates 0 and 101 must both leave the 100 typed before them. Node paths follow the
// edits too, so transport_stream_id:5 is looked up as transport_stream_id:7 once 7 is stored.
TEST_F(OutputGridEditsTest, TypedValuesStoredOrRefused) {
    // News is program 1 of channel 1. Its PMT node is still found under this text after the name
    // has been changed to Omega, so one path serves all its rows.
    const QStringList news{"PMT", "1-1:News"};
    const struct Case {
        const char* what;
        QStringList path;
        QString caption;
        QString typed;
        // 0 gives the English messages and 1 the Chinese ones.
        int language;
        const char* key;      // nullptr: nothing looked up
        // An entry holds the channel's programs together. For News the expected text therefore
        // includes the second program's value, as in "1FFE,0200,", which shows that the edit left
        // the neighbour alone.
        int entryOf;          // 0: the whole value; n: entry n; -1: NIT slot 1 of section 1
        // Stored and shown text can differ: EIT schedule YES is stored as -1, service type
        // FM-wireless as 10, and the name Omega as aOmega with a guard letter in front.
        QString expected;     // the key's value (as stored() reads it) after the edit
        const char* message;  // nullptr: none
        // A null string means that the cell must read as it did before the typing. An empty but
        // non-null string would demand an empty cell.
        QString cell;         // the cell's text after the edit
    } cases[] = {
        {"the port", {}, "2:Port", "6001", 0, "port", 0, "6001", nullptr, "6001"},
        {"a port that is no number", {}, "2:Port", "60a1", 0, "port", 0, "6001", nullptr, "6001"},
        // Digits only: stored as typed, leading zeros and all.
        {"a port of six digits", {}, "2:Port", "000080", 0, "port", 0, "000080", nullptr, "000080"},
        // A UDP port past 16 bits opens no socket: refused with a word.
        {"a port no device has", {}, "2:Port", "65536", 0, "port", 0, "000080",
         "Invalid value, please set other value!", "000080"},
        {"the rate", {}, "Out Total Rate(Mbps)", "100", 0, "max_ts", 0, "100", nullptr, "100"},
        {"a rate of 0", {}, "Out Total Rate(Mbps)", "0", 0, "max_ts", 0, "100", nullptr, "100"},
        {"a rate of 101", {}, "Out Total Rate(Mbps)", "101", 0, "max_ts", 0, "100", nullptr, "100"},
        // No number at all: nothing stored, the cell keeps the text.
        {"a rate that is no number", {}, "Out Total Rate(Mbps)", "abc", 0, "max_ts", 0, "100", nullptr, "abc"},
        {"a rate of 50", {}, "Out Total Rate(Mbps)", "50", 0, "max_ts", 0, "50", nullptr, "50"},
        {"the address takes no edit", {}, "1:IP address", "1.2.3.4", 0, nullptr, 0, {}, nullptr, {}},
        {"a CA system takes no edit", {"CAT", "2816"}, "CA_system_id", "1234", 0, "OUT_CA_Sys_ID", 0, "2816,",
         nullptr, "2816"},
        {"an unknown PID's output PID", {"PIDs", "3-Unknown:0100->0120"}, "Output PIDs", "ABCD", 0, "pass_pid",
         3, "0100ABCD,", nullptr, "ABCD"},
        {"three hex digits", {"PIDs", "3-Unknown:0100->ABCD"}, "Output PIDs", "ABC", 0, "pass_pid",
         3, "0100ABCD,", "Please input hex No.",
         "ABCD"},
        {"the same in Chinese", {"PIDs", "3-Unknown:0100->ABCD"}, "Output PIDs", "ABC", 1, "pass_pid",
         3, "0100ABCD,", "请输入16进制数！", "ABCD"},
        {"the SDT's stream id", {"SDT*", "transport_stream_id:5"}, "transport_stream_id", "7", 0, "OUT_SDT_INFO", 0,
         "7,0002,", nullptr, "7"},
        {"a stream id that is no number", {"SDT*", "transport_stream_id:7"}, "transport_stream_id", "7x", 0,
         "OUT_SDT_INFO", {}, "7,0002,", nullptr, "7"},
        // A number its 16-bit field cannot hold is refused with a word.
        {"a stream id past 16 bits", {"SDT*", "transport_stream_id:7"}, "transport_stream_id", "65536", 0,
         "OUT_SDT_INFO", {}, "7,0002,", "Invalid value, please set other value!", "7"},
        // The network id is stored as typed.
        {"a network id that is no hex", {"SDT*", "network_id:0002"}, "network_id", "12G4", 0, "OUT_SDT_INFO", 0,
         "7,12G4,", nullptr, "12G4"},
        {"a network id past 16 bits", {"SDT*", "network_id:12G4"}, "network_id", "ABCDE", 0, "OUT_SDT_INFO", 0,
         "7,12G4,", "Invalid value, please set other value!", "12G4"},
        {"the same in Chinese", {"SDT*", "network_id:12G4"}, "network_id", "10000", 1, "OUT_SDT_INFO", 0,
         "7,12G4,", "无效的值！请设置其它值！", "12G4"},
        {"the network id", {"SDT*", "network_id:12G4"}, "network_id", "0002", 0, "OUT_SDT_INFO", 0, "7,0002,",
         nullptr, "0002"},
        {"the PMT PID 0020", news, "2.PMT_PID", "0020", 0, "N_pmt_pid",
         1, "0020,0200,", nullptr, "0020"},
        {"the PMT PID 1FFE", news, "2.PMT_PID", "1FFE", 0, "N_pmt_pid",
         1, "1FFE,0200,", nullptr, "1FFE"},
        {"001F", news, "2.PMT_PID", "001F", 0, "N_pmt_pid",
         1, "1FFE,0200,",
         "Please input hex No.(from 0020 to 1FFE)", "1FFE"},
        {"1FFF", news, "2.PMT_PID", "1FFF", 1, "N_pmt_pid",
         1, "1FFE,0200,", "参数值范围：0x0020至0x1FFE！",
         "1FFE"},
        {"20", news, "2.PMT_PID", "20", 0, "N_pmt_pid",
         1, "1FFE,0200,",
         "Please input hex No.(from 0020 to 1FFE)", "1FFE"},
        {"00G0", news, "2.PMT_PID", "00G0", 0, "N_pmt_pid",
         1, "1FFE,0200,",
         "Please input hex No.(from 0020 to 1FFE)", "1FFE"},
        {"a PCR PID another channel's program uses", news, "1.PCR_PID", "1011", 0, "N_pcr_pid",
         1, "1001,0201,",
         "PID Repeat,please set other value!", "1001"},
        {"a program number 12a", news, "1.program_number/service_id", "12a", 0, "N_Service_Id",
         1, "101,2,", nullptr, "101"},
        {"a program number taken", news, "1.program_number/service_id", "102", 0, "N_Service_Id",
         1, "101,2,",
         "Repeat,please set other value!", "101"},
        {"a program number past 16 bits", news, "1.program_number/service_id", "65536", 0, "N_Service_Id",
         1, "101,2,", "Invalid value, please set other value!", "101"},
        {"a free program number", news, "1.program_number/service_id", "150", 0, "N_Service_Id",
         1, "150,2,", nullptr, "150"},
        {"EIT schedule NO", news, "1.EIT_schedule_flag", "NO", 0, "EIT_schedule_flag",
         1, "0,,", nullptr, "NO"},
        {"EIT schedule YES", news, "1.EIT_schedule_flag", "YES", 0, "EIT_schedule_flag",
         1, "-1,,", nullptr, "YES"},
        {"service type FM-wireless", news, "5.Service_Type", "FM-wireless", 0, "Service_Type",
         1, "10,,", nullptr, "FM-wireless"},
        {"the first program's name", news, "6.Program Name", "Omega", 0, "Pro_Name",
         1, "aOmega,,", nullptr, "Omega"},
        {"a name with a separator", news, "6.Program Name", "O,mega", 0, "Pro_Name",
         1, "aOmega,,", nullptr, "Omega"},
        {"the NIT's stream id", {"NIT", "section:0", "transport_stream_loop", "transport_stream_id:5"},
         "transport_stream_id", "9", 0, "qpsk_ts_id",
         -1, "9",
         nullptr, "9"},
        // Not decimal digits: undone without a word.
        {"a NIT stream id that is no number", {"NIT", "section:0", "transport_stream_loop", "transport_stream_id:9"},
         "transport_stream_id", "9a", 0, "qpsk_ts_id", -1, "9", nullptr, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each row, so a row in Chinese does not leave its language to the next one.
        frm->text.LanguageFlag = c.language;
        // Many neighbouring rows use the same node, so the selection is dropped first and each
        // click starts from none.
        sm().TreeView6->SetSelected(nullptr);
        clickPath(sm().TreeView6, c.path);
        // Both the cell and the settings file are recorded after the click and before the typing,
        // so that a change made by selecting the node is not taken for one made by the edit.
        const QString before = outputRow(c.caption) ? outputRow(c.caption)->Value().value_or("") : "<none>";
        const QByteArray file = readBytes(settingsPath());
        typeExpecting(c.caption, c.typed, c.message);
        // A row without a key cannot name one value to compare, so the whole settings file must be
        // byte for byte the same. Otherwise entryOf picks the NIT slot, the channel's entry or the
        // whole value.
        if (c.key)
            EXPECT_EQ(c.entryOf < 0   ? nitvalues::SectionSlot(value("S", c.key), 1, 1)
                      : c.entryOf > 0 ? entry(c.key, c.entryOf)
                                      : value("S", c.key),
                      c.expected);
        else
            EXPECT_EQ(readBytes(settingsPath()), file);
        // The row is looked up again after the typing, since an edit may redraw the grid and a
        // pointer taken earlier could then point to an old row.
        plat::TGridRow* row = outputRow(c.caption);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Value().value_or(""), c.cell.isNull() ? before : c.cell);
    }
    // What follows the stored edits.
    EXPECT_EQ(frm->tree.ShownDeviceName, "");
    EXPECT_NE(pathNode(sm().TreeView6, {"PIDs", "3-Unknown:0100->ABCD"}), nullptr);
    // The PID list follows pass_pid: ABCD has taken the place of 0120 instead of joining it.
    EXPECT_EQ(entry("o_pid", 3), "ABCD,");
    // The node has the last accepted id; the refused 7x and 65536 left no trace in the tree.
    EXPECT_NE(pathNode(sm().TreeView6, {"SDT*", "transport_stream_id:7"}), nullptr);
    EXPECT_NE(pathNode(sm().TreeView6, {"SDT*", "network_id:0002"}), nullptr);
    // The table of used numbers must take in the new number and let go of the old one, or 101
    // would go on being refused as a repeat.
    EXPECT_TRUE(frm->state.OutputProgramNumberTable.contains("150"));
    EXPECT_FALSE(frm->state.OutputProgramNumberTable.contains("101"));
    // Channel 1 is cut out at the backslashes, then program 1 at the '|'. The descriptor in it
    // reads as tag 72, length 10, type 10, provider length 2 with 80-49 for "P1", name length 5
    // and the letters of "Omega"; 1+1+2+1+5 gives the 10.
    const QString part = frm->store.GetField(frm->store.GetField(value("Mux_Descriptor", "pdes"), '\\', 1), '|', 1);
    // Program number, the flag's "-1", the service descriptor with type 10
    // and the name without its guard.
    EXPECT_EQ(part, "150,-1,-1,4,0,72.10.10-2-80-49-5-79-109-101-103-97-.,");
    // The PMT PID is also kept in the channel's output PID list, where the edits must have put in
    // 1FFE and taken out 1000.
    EXPECT_TRUE(entry("o_pid", 1).contains("1FFE,"));
    EXPECT_FALSE(entry("o_pid", 1).contains("1000,"));
}

TEST_F(OutputGridEditsTest, AProgramDescriptorsTagAndBytes) {
    // A second descriptor after the first output program's service descriptor.
    const QString pdes = value("Mux_Descriptor", "pdes");
    // The first '|' ends program 1 of channel 1, and the character before it is the comma that
    // closes the descriptor item. Cutting at end - 1 drops this comma, so the new descriptor joins
    // the same item, and the comma is added again after it.
    const int end = pdes.indexOf('|');
    set("Mux_Descriptor", "pdes", pdes.left(end - 1) + "10.4.101-110-103-0-.," + pdes.mid(end));
    // The store was changed directly, so the output SDT tree has to be rebuilt before it has a
    // tag:0x0A node to click.
    frm->parts.singleMux().RebuildOutputSdtSingleMux();
    sm().TreeView6->FullExpand();
    auto stored = [this] { return frm->store.GetField(frm->store.GetField(value("Mux_Descriptor", "pdes"), '\\', 1), '|', 1); };
    // The program's unchanged part: its number and flags, then the service descriptor with
    // provider "P1" and name "Alpha". Comparing it with each row shows that editing the second
    // descriptor leaves the first as it was.
    const QString head = "101,-1,-1,4,0,72.10.1-2-80-49-5-65-108-112-104-97-.";
    // The tag and bytes are typed in hex but stored in decimal, so FE becomes 254. The length
    // follows the bytes: typing 01-02-03 turns the stored 4 into 3, while typing into the length
    // row changes nothing. The tag edit comes last because it renames the node that the other rows
    // click.
    const struct {
        const char* what;
        QString node, caption, typed;
        const char* message;
        QString descriptor; // after the service descriptor
        QString cell;
    } cases[] = {
        {"three bytes", "tag:0x0A", "3:Bytes(HEX)", "01-02-03", nullptr, "10.3.1-2-3-.", "01-02-03"},
        {"hex digits without dashes", "tag:0x0A", "3:Bytes(HEX)", "010203", "Format:00-00", "10.3.1-2-3-.", "01-02-03"},
        {"bytes that are no hex", "tag:0x0A", "3:Bytes(HEX)", "0G-01", "Format:00-00", "10.3.1-2-3-.", "01-02-03"},
        {"the length takes no edit", "tag:0x0A", "2:Length", "9", nullptr, "10.3.1-2-3-.", "3"},
        {"a tag above FF", "tag:0x0A", "1:tag(HEX)", "100", "Format:00-00", "10.3.1-2-3-.", "0A"},
        {"the tag", "tag:0x0A", "1:tag(HEX)", "FE", nullptr, "254.3.1-2-3-.", "FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clickPath(sm().TreeView6, {"SDT*", "service_id:101", c.node});
        typeExpecting(c.caption, c.typed, c.message);
        EXPECT_EQ(stored(), head + c.descriptor + ",");
        ASSERT_NE(outputRow(c.caption), nullptr);
        EXPECT_EQ(outputRow(c.caption)->Value().value_or(""), c.cell);
    }
    EXPECT_NE(pathNode(sm().TreeView6, {"SDT*", "service_id:101", "tag:0xFE"}), nullptr);
    // The selected descriptor is also held as text of its own, which has to follow the edit along
    // with the store.
    EXPECT_EQ(sm().CurrentProgramDescriptorText, "254.3.1-2-3-.");
    // The node shows the tag as typed; the store keeps its number.
    clickPath(sm().TreeView6, {"SDT*", "service_id:101", "tag:0xFE"});
    // One lower-case digit is enough for a tag. It is stored as 10, the node takes the text as
    // typed, and the cell shows two upper-case digits.
    typeExpecting("1:tag(HEX)", "a", nullptr);
    EXPECT_EQ(stored(), head + "10.3.1-2-3-.,");
    EXPECT_NE(pathNode(sm().TreeView6, {"SDT*", "service_id:101", "tag:0xa"}), nullptr);
    EXPECT_EQ(outputRow("1:tag(HEX)")->Value().value_or(""), "0A");
}

// The name, provider and type live both in keys of their own and in the service descriptor. When
// the descriptor is missing, the first edit has to make one from the keys and put it before the
// others; when there is one, it is changed in place.
TEST_F(OutputGridEditsTest, ANameProviderOrTypeForAServiceWithoutAServiceDescriptorGivesItOne) {
    const QString tag10 = "10.4.101-110-103-0-.";
    const struct {
        const char* what;
        int c, p;
        QStringList program;
        QString descriptors;          // item 6 of the program's pdes entry before the edits
        // After the name edit on channel 8 the bytes are type 1, provider length 0, name length 3
        // and "Zed", so the length is 1+1+0+1+3 = 6. The provider "Pv" adds two bytes to make 8,
        // and the type only swaps 1 for 10. Channel 1 starts at 8, because its provider "P1" is
        // already stored.
        QStringList afterEachEdit;    // its service descriptor after the name, provider and type
        QString name, provider, type; // the program's keys at the end
    } cases[] = {
        {"no descriptor", 8, 1, {"PMT", "8-80:Eight"}, "",
         {"72.6.1-0-3-90-101-100-.", "72.8.1-2-80-118-3-90-101-100-.", "72.8.10-2-80-118-3-90-101-100-."},
         "Zed,", "Pv,", "10,"},
        {"a language descriptor", 8, 1, {"PMT", "8-80:Eight"}, tag10,
         {"72.6.1-0-3-90-101-100-.", "72.8.1-2-80-118-3-90-101-100-.", "72.8.10-2-80-118-3-90-101-100-."},
         "Zed,", "Pv,", "10,"},
        {"a service descriptor first", 8, 1, {"PMT", "8-80:Eight"}, "72.8.1-0-5-68-101-108-116-97-." + tag10,
         {"72.6.1-0-3-90-101-100-.", "72.8.1-2-80-118-3-90-101-100-.", "72.8.10-2-80-118-3-90-101-100-."},
         "Zed,", "Pv,", "10,"},
        // The first program of CH1: its stored texts keep the guard letter,
        // its descriptor does not.
        {"CH1's first program", 1, 1, {"PMT", "1-1:News"}, tag10,
         {"72.8.1-2-80-49-3-90-101-100-.", "72.8.1-2-80-118-3-90-101-100-.", "72.8.10-2-80-118-3-90-101-100-."},
         "aZed,,", "aPv,,", "10,,"},
    };
    const QString keys[] = {"Pro_Name", "Provider", "Service_Type"};
    // The edits change these three keys, and three of the rows use the same program, so each row
    // starts by putting the original texts back.
    QStringList kept;
    for (const QString& key : keys)
        kept << value("S", key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 3; ++k)
            set("S", keys[k], kept[k]);
        // Reads the store anew at each call, so the same lambda serves before and after the edits.
        auto part = [&] {
            return frm->store.GetField(frm->store.GetField(value("Mux_Descriptor", "pdes"), '\\', c.c), '|', c.p);
        };
        const QString head = frm->store.GetField(part(), ',', 1) + ",0,0,4,0,";
        // The new item is the program's own number, fixed flags and the descriptors of this row.
        // If it could not be stored, the later comparisons would mean nothing, hence the
        // assertion.
        ASSERT_TRUE(sm().SetDescriptorListItem(0, c.c, c.p, head + c.descriptors + ","));
        // What must still follow the service descriptor after the edits. A row that starts with
        // tag 72 has that descriptor rewritten and keeps only the tag 10 one; in the other rows
        // the whole old text stays behind the new descriptor.
        const QString other = c.descriptors.startsWith("72.") ? tag10 : c.descriptors;
        const QString before = value("Mux_Descriptor", "pdes");
        const QStringList edits[] = {{"6.Program Name", "Zed"}, {"7.Provider", "Pv"}, {"5.Service_Type", "FM-wireless"}};
        // The edits build on one another: the provider edit must keep the new name, and the type
        // edit must keep both.
        for (int e = 0; e < 3; ++e) {
            sm().TreeView6->SetSelected(nullptr);
            clickPath(sm().TreeView6, c.program);
            typeExpecting(edits[e][0], edits[e][1], nullptr);
            EXPECT_EQ(part(), head + c.afterEachEdit[e] + other + ",") << edits[e][0].toStdString();
            ASSERT_NE(outputRow(edits[e][0]), nullptr);
            EXPECT_EQ(outputRow(edits[e][0])->Value().value_or(""), edits[e][1]);
        }
        EXPECT_EQ(entry("Pro_Name", c.c), c.name);
        EXPECT_EQ(entry("Provider", c.c), c.provider);
        EXPECT_EQ(entry("Service_Type", c.c), c.type);
        // No other program's part changed.
        QString expected = before;
        // The expected text is the whole old value with only this program's part exchanged, so a
        // change in any other channel or program fails here.
        EXPECT_EQ(value("Mux_Descriptor", "pdes"),
                  expected.replace(head + c.descriptors + ",", head + c.afterEachEdit[2] + other + ","));
    }
}

TEST_F(OutputGridEditsTest, TheOutputSdtAndNitCarryTheEdits) {
    // One object watches all the edits, so the single count below covers the five of them.
    ScriptedDialogs boxes;
    clickPath(sm().TreeView6, {"SDT*", "transport_stream_id:5"});
    typeInto("transport_stream_id", "7");
    clickPath(sm().TreeView6, {"PMT", "1-1:News"});
    typeInto("6.Program Name", "Omega");
    typeInto("4.free_CA_mode", "Scramble");
    clickPath(sm().TreeView6, {"NIT", "section:0", "network_id:0010"});
    typeInto("network_id", "0020");
    clickPath(sm().TreeView6, {"NIT", "section:0", "network_descriptor", "network_name:Out"});
    typeInto("network_name", "Net");
    EXPECT_EQ(boxes.count(), 0u);

    // The decoders take a vector of bytes, while the builders fill a QByteArray.
    auto bytes = [](const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); };
    QByteArray block;
    ASSERT_TRUE(sm().BuildSdt(block, sm().OutputPrograms())) << sm().LastBuildError.toStdString();
    // 0x0011 is the PID on which DVB carries the SDT; the NIT further down is on 0x0010.
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(bytes(block), 0x0011));
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->tsId, 7);
    ASSERT_FALSE(sdt->services.empty());
    EXPECT_EQ(sdt->services[0].serviceId, 101);
    EXPECT_TRUE(sdt->services[0].freeCa);
    ASSERT_FALSE(sdt->services[0].descriptors.empty());
    // Type 1, then provider and name, each behind its length byte. The name is sent as "Omega",
    // without the guard letter its key is stored with.
    const std::vector<uint8_t> service = sdt->services[0].descriptors[0].data;
    EXPECT_EQ(service, (std::vector<uint8_t>{1, 2, 'P', '1', 5, 'O', 'm', 'e', 'g', 'a'}));

    ASSERT_TRUE(sm().BuildNit(0, 1, 0, block)) << sm().LastBuildError.toStdString();
    const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(bytes(block), 0x0010));
    ASSERT_TRUE(nit);
    // The network id is typed in hex, so "0020" must arrive as 0x0020 and not as decimal 20.
    EXPECT_EQ(nit->networkId, 0x0020);
    ASSERT_FALSE(nit->descriptors.empty());
    // 0x40 is the network name descriptor, whose data is the bare name without a length byte of
    // its own.
    EXPECT_EQ(nit->descriptors[0].tag, 0x40);
    EXPECT_EQ(nit->descriptors[0].data, (std::vector<uint8_t>{'N', 'e', 't'}));
}

// A PID already in the output is normally refused as a repeat. The exception tried here is a PCR:
// both programs have input PCR 0101 in O_pcr_pid, so News may move from 1001 to 0777, the output
// PCR its neighbour already uses.
TEST_F(OutputGridEditsTest, APcrSharedAtTheInputMayShareItsOutputPid) {
    // CH1's two programs share their input PCR; the second's output PCR is
    // 0777, in the output.
    set("S", "O_pcr_pid", R"(0101,0101,\0301,0311,\\\\\\0801,\)" + QString(40, ',') + "\\");
    set("S", "N_pcr_pid", R"(1001,0777,\0301,1011,\\\\\\1031,\)" + QString(40, ',') + "\\");
    set("S", "o_pid", value("S", "o_pid").replace("1150,", "1150,0777,"));
    ScriptedDialogs boxes;
    clickPath(sm().TreeView6, {"PMT", "1-1:News"});
    typeInto("1.PCR_PID", "0777");
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(entry("N_pcr_pid", 1), "0777,0777,");
    // The grid was drawn again with the stored PID.
    EXPECT_EQ(outputRow("1.PCR_PID")->Value(), "0777");
    // A PID the output carries as an audio PID, not as a shared PCR: refused.
    typeInto("1.PCR_PID", "1002");
    // The box count runs on from the accepted edit, which gave none, so this one belongs to 1002.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "PID Repeat,please set other value!");
    EXPECT_EQ(entry("N_pcr_pid", 1), "0777,0777,");
}

TEST_F(OutputGridEditsTest, AnEcmEditIsRefusedAtACaDescriptorWithoutItsPid) {
    // News lists a second ECM PID without a value, and its audio stream
    // carries a CA descriptor of two bytes: no CA_PID the old value could
    // match.
    QString ecms = value("S", "N_ECM_PID");
    // Dots part the ECM PIDs of one program. The next step replaces six characters by position, so
    // the text is checked first; "1150.." then stands for the PID 1150 and a second one left
    // empty.
    ASSERT_TRUE(ecms.startsWith("1150.,")) << ecms.toStdString();
    set("S", "N_ECM_PID", ecms.replace(0, 6, "1150..,"));
    // Each stream is its type, its PID in decimal and its descriptors, ended by a semicolon. The
    // two checked here take up exactly the 16 characters replaced below, where the audio stream
    // gets a descriptor 9 with two bytes, enough for the CA system id but not for the PID.
    ASSERT_TRUE(sm().PmtStreamList.startsWith("2,4097,;4,4098,;")) << sm().PmtStreamList.toStdString();
    sm().PmtStreamList.replace(0, 16, "2,4097,;4,4098,9.2.11-0-.,;");
    const QString streams = sm().PmtStreamList;
    const QString programDescriptors = value("Mux_Descriptor", "Descriptor");
    ScriptedDialogs boxes;
    clickPath(sm().TreeView6, {"PMT", "1-1:News"});
    // The row must exist with an empty text. The "<null>" fallback keeps a cell with no value at
    // all from passing as an empty one.
    ASSERT_EQ(outputRow("[1]")->Value().value_or("<null>"), "");
    const QString oPid = entry("o_pid", 1);
    typeInto("[1]", "0777");
    // This refusal is silent, unlike that of a repeated PID, so only the stored values and the
    // cell can show it.
    EXPECT_EQ(boxes.count(), 0u);
    // The descriptor cannot be read: the edit is refused, nothing stored and
    // the cell shows its old value again.
    EXPECT_TRUE(entry("N_ECM_PID", 1).startsWith("1150..,")) << entry("N_ECM_PID", 1).toStdString();
    EXPECT_EQ(entry("o_pid", 1), oPid);
    EXPECT_EQ(outputRow("[1]")->Value().value_or("<null>"), "");
    // Neither the stream descriptors nor the program's may be half changed when the edit is
    // refused.
    EXPECT_EQ(sm().PmtStreamList, streams);
    EXPECT_EQ(value("Mux_Descriptor", "Descriptor"), programDescriptors);
}

} // namespace
namespace {

// Two ECM edits in a row, the first typed in lower case: the second finds
// the CA descriptor the first one changed, at program level (News's own CA
// descriptor) or at stream level (one on its video stream instead), and the
// PMT tells the decoders where the ECMs now are.
TEST_F(OutputGridEditsTest, EcmEditsInARowKeepTheCaDescriptorsInStep) {
    const QString programLevel = value("Mux_Descriptor", "Descriptor");
    // The last two bytes carry the PID in their low 13 bits: 241.80 is 0xF150, and without the
    // three top bits that is 0x1150, the ECM PID News starts with. Program descriptors have dots
    // between the bytes, stream descriptors dashes.
    ASSERT_TRUE(programLevel.startsWith("9,4,11.0.241.80.,;|")) << programLevel.toStdString();
    ASSERT_TRUE(sm().PmtStreamList.startsWith("2,4097,;")) << sm().PmtStreamList.toStdString();
    const QString streams = sm().PmtStreamList;
    const struct {
        const char* what;
        bool onStream;
        // The second edit can only find the descriptor if the PID left by the first still matches
        // it, and the letters in 01a0 and 01b0 bring out a difference in case between the two.
        const char *first, *second;
        // The PID goes out with its three top bits set, so 0400 becomes E4 00 and 0500 becomes E5
        // 00. 0B 00 is the CA system id, which the edits leave alone.
        std::vector<uint8_t> ca; // the CA descriptor's bytes after both
    } rows[] = {{"a program CA descriptor", false, "01a0", "0400", {0x0B, 0x00, 0xE4, 0x00}},
                {"a stream CA descriptor", true, "01b0", "0500", {0x0B, 0x00, 0xE5, 0x00}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        set("S", "N_ECM_PID", value("S", "N_ECM_PID").replace(0, 5, "1150."));
        // Only one CA descriptor may exist in each row. For the stream row News's program part is
        // emptied up to its '|', which stays so that the later programs keep their places, and the
        // descriptor goes to the video stream instead.
        if (row.onStream) {
            set("Mux_Descriptor", "Descriptor", programLevel.mid(programLevel.indexOf('|')));
            // mid(8) skips the old "2,4097,;" that the new text replaces; the other streams follow
            // unchanged.
            sm().PmtStreamList = "2,4097,9.4.11-0-241-80-.,;" + streams.mid(8);
        } else {
            set("Mux_Descriptor", "Descriptor", programLevel);
            sm().PmtStreamList = streams;
        }
        ScriptedDialogs boxes;
        clickPath(sm().TreeView6, {"PMT", "1-1:News"});
        typeInto("[0]", row.first);
        typeInto("[0]", row.second);
        // Comparing the texts instead of a count makes a failure print the message that came up.
        EXPECT_EQ(boxes.texts(), QStringList{});
        EXPECT_TRUE(entry("N_ECM_PID", 1).startsWith(QString(row.second) + '.')) << entry("N_ECM_PID", 1).toStdString();

        QByteArray block;
        ASSERT_TRUE(sm().BuildPmt(1, 1, block)) << sm().LastBuildError.toStdString();
        // The PID is stored as hex text, while the section reader takes a number.
        const int pmtPid = int(SettingsStore::HexToInt(frm->store.GetField(entry("N_pmt_pid", 1), ',', 1)));
        const auto pmt = fixtures::DecodePmt(
            fixtures::SectionsFromPackets(std::vector<uint8_t>(block.begin(), block.end()), pmtPid), 101);
        ASSERT_TRUE(pmt);
        const std::vector<fixtures::PsiDescriptor>& cas =
            row.onStream ? pmt->streams.at(0).descriptors : pmt->descriptors;
        // Exactly one descriptor shows that the edits changed the existing one and did not add
        // another beside it.
        ASSERT_EQ(cas.size(), 1u);
        EXPECT_EQ(cas[0].tag, 9);
        EXPECT_EQ(cas[0].data, row.ca);
    }
}

} // namespace
