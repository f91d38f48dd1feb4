// The single-channel multiplexer's programs added by hand, the order of the
// output programs and the SDT branch rebuilt from the values, on a device
// whose values and output tree are as a Read leaves them.
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using singlemuxtest::dump;
using singlemuxtest::entries;
using testsupport::ScriptedDialogs;

// Entry 9 of a program key as a Read leaves it: 40 empty items.
const QString kForty(40, ',');
// The same entry with item 1 (or the first items) given.
QString added(const QString& firstItems) {
    return firstItems + QString(40 - int(firstItems.count(',')), ',');
}

const char* const kAddedKeys[] = {"N_pcr_pid",   "O_pcr_pid",    "PCR_sch",          "N_video_pid",
                                  "O_video_pid", "V_sch",        "O_Service_Id",     "N_Service_Id",
                                  "O_pmt_pid",   "N_pmt_pid",    "EIT_schedule_flag", "EIT_present_following_flag",
                                  "running_status", "free_CA_mode", "Service_Type"};

// Output programs CH1 program 1 ("News" behind its guard), CH3 program 1
// and CH1 program 2; the output tree filled; the "PMT" branch selected.
class AddedProgramsTest : public SingleMuxValuesFixture {
protected:
    void SetUp() override {
        SingleMuxValuesFixture::SetUp();
        put("o_i_td", "0,2,0,");
        put("o_i_pg", "0,0,1,");
        for (const char* key : kAddedKeys)
            put(key, entries({"", "", "", "", "", "", "", "", kForty}));
        put("N_Service_Id", entries({"1101,1102,", "", "1301,", "", "", "", "", "", kForty}));
        put("O_Service_Id", entries({"101,102,", "", "301,", "", "", "", "", "", kForty}));
        put("Pro_Name", entries({"aNews,Sport,", "", "Film,", "", "", "", "", "", kForty}));
        put("O_Pro_Name", entries({"aNews,Sport,", "", "Film,"}));
        put("o_pid", entries({"0100,0101,", "", "0300,"}));
        put("OUT_SDT_INFO", "7,00A1");
        put("sdtsw", "1");
        set("Mux_Descriptor", "pdes",
            entries({"1101,0,0,4,0,254.1.7-.,|1102,0,0,4,0,10.1.5-.,|", "", "1301,0,0,4,0,|", "", "", "", "", "",
                     QString(40, '|')}));
        mux().PmtStreamList = entries({"2,256,;|2,272,;|", "", "2,768,;|", "", "", "", "", "", QString(40, '|')});
        mux().BuildOutputTreeSingleMux();
        mux().TreeView6->SetSelected(branch("PMT"));
    }
    void put(const QString& key, const QString& v) const { set("S", key, v); }
    QString get(const QString& key) const { return value("S", key, QStringLiteral("missing")); }
    plat::TTreeNode* branch(const char* text) const { return outputTable(text); }
    QString lastAdded() {
        QString p;
        mux().FindLastAddedProgramPositionSingleMux(p);
        return p;
    }
};

TEST_F(AddedProgramsTest, TheFirstAddedProgramTakesItem1OfEntry9AndComesLast) {
    EXPECT_EQ(lastAdded(), "-1");
    ASSERT_TRUE(mux().AddUnknownProgramSingleMux());
    const QString eight(8, '\\');
    expectValues({
        {"S", "o_i_td", "0,2,0,8,"},
        {"S", "o_i_pg", "0,0,1,0,"},
        {"S", "N_pcr_pid", eight + added("1FFF,") + "\\"},
        {"S", "O_pcr_pid", eight + added("1FFF,") + "\\"},
        {"S", "PCR_sch", eight + added("8,") + "\\"},
        {"S", "N_video_pid", eight + added("1FFF,") + "\\"},
        {"S", "O_video_pid", eight + added("1FFF,") + "\\"},
        {"S", "V_sch", eight + added("8,") + "\\"},
        {"S", "O_Service_Id", "101,102,\\\\301,\\\\\\\\\\\\" + added("1,") + "\\"},
        {"S", "N_Service_Id", "1101,1102,\\\\1301,\\\\\\\\\\\\" + added("1,") + "\\"},
        {"S", "O_pmt_pid", eight + added("0020,") + "\\"},
        {"S", "N_pmt_pid", eight + added("0020,") + "\\"},
        {"S", "Pro_Name", "aNews,Sport,\\\\Film,\\\\\\\\\\\\" + added("unknown,") + "\\"},
        {"S", "EIT_schedule_flag", eight + added("0,") + "\\"},
        {"S", "EIT_present_following_flag", eight + added("0,") + "\\"},
        {"S", "running_status", eight + added("4,") + "\\"},
        {"S", "free_CA_mode", eight + added("0,") + "\\"},
        {"S", "Service_Type", eight + added("1,") + "\\"},
        {"S", "o_pid", entries({"0100,0101,", "", "0300,", "", "", "", "", "", "0020,"})},
    });
    EXPECT_TRUE(value("Mux_Descriptor", "pdes")
                    .endsWith("\\1,0,0,4,0,72.10.1-0-7-117-110-107-110-111-119-110-.,|" + QString(39, '|') + "\\"));
    EXPECT_TRUE(mux().PmtStreamList.endsWith("\\2,8191,;|" + QString(39, '|') + "\\"));
    EXPECT_TRUE(frm->state.OutputProgramNumberTable.contains("1"));
    EXPECT_EQ(dump(branch("PMT")), QStringList({"1-101:News", "3-301:Film", "1-102:Sport", "Add-1:unknown"}));
    EXPECT_EQ(mux().TreeView6->Selected()->Text(), "Add-1:unknown");
    EXPECT_EQ(dump(branch("SDT")).mid(10), QStringList({"service_id:1", "  tag:0x48(unknown)"}));
    EXPECT_EQ(lastAdded(), "0");

    // The next one: position 1, item 2, the next number and PMT PID, again
    // under the "PMT" branch although the first one is selected now.
    ASSERT_TRUE(mux().AddUnknownProgramSingleMux());
    EXPECT_EQ(get("o_i_td"), "0,2,0,8,8,");
    EXPECT_EQ(get("o_i_pg"), "0,0,1,0,1,");
    EXPECT_EQ(get("N_pmt_pid"), eight + added("0020,0021,") + "\\");
    EXPECT_EQ(get("N_Service_Id").section('\\', 8, 8), added("1,2,"));
    EXPECT_EQ(dump(branch("PMT")).last(), "Add-2:unknown");
}

TEST_F(AddedProgramsTest, PositionsGoOnAfterTheHighestAddedOne) {
    // Added programs at positions 0 and 2 (the one at 1 removed): the next is 3.
    put("o_i_td", "0,8,8,");
    put("o_i_pg", "0,0,2,");
    put("Pro_Name", entries({"aNews,", "", "", "", "", "", "", "", added("one,,three,")}));
    put("N_Service_Id", entries({"1101,", "", "", "", "", "", "", "", added("5,,6,")}));
    frm->state.OutputProgramNumberTable[0] = "5";
    frm->state.OutputProgramNumberTable[1] = "6";
    mux().BuildOutputTreeSingleMux();
    EXPECT_EQ(lastAdded(), "2");
    ASSERT_TRUE(mux().AddUnknownProgramSingleMux());
    EXPECT_EQ(get("o_i_td"), "0,8,8,8,");
    EXPECT_EQ(get("o_i_pg"), "0,0,2,3,");
    EXPECT_EQ(get("Pro_Name").section('\\', 8, 8), added("one,,three,unknown,"));
    EXPECT_EQ(get("N_Service_Id").section('\\', 8, 8), added("5,,6,1,"));
    EXPECT_EQ(dump(branch("PMT")), QStringList({"1-101:News", "Add-5:one", "Add-6:three", "Add-1:unknown"}));
}

TEST_F(AddedProgramsTest, AnOutputWithoutTheEntryForAddedProgramsGetsIt) {
    // As an input search or a device added in this session leaves o_pid:
    // the missing entry reads as empty, and the PMT PID booked makes it.
    const QString eights[] = {entries({"0100,0101,", "", "0300,"}, 8), QString(8, '\\')};
    for (int n = 1; n <= 2; ++n) {
        const QString& eight = eights[n - 1];
        SCOPED_TRACE(eight.toStdString());
        put("o_pid", eight);
        ScriptedDialogs boxes;
        ASSERT_TRUE(mux().AddUnknownProgramSingleMux());
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(get("o_pid"), eight + "0020,\\");
        EXPECT_EQ(frm->parts.mux().ProgramValue("N_pmt_pid", 9, n), "0020");
        EXPECT_EQ(mux().TreeView6->Selected()->Text(), QString("Add-%1:unknown").arg(n));
    }
}

TEST_F(AddedProgramsTest, AFullNumberTableStillGivesTheFirstFreeNumber) {
    // Numbers another page left in the table fill all 40 slots: the first
    // number none of them holds is given, only not recorded.
    frm->state.OutputProgramNumberTable = QStringList(40, "7");
    ScriptedDialogs boxes;
    ASSERT_TRUE(mux().AddUnknownProgramSingleMux());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(frm->state.OutputProgramNumberTable, QStringList(40, "7"));
    EXPECT_EQ(get("N_Service_Id").section('\\', 8, 8), added("1,"));
    EXPECT_EQ(dump(branch("PMT")).last(), "Add-1:unknown");
}

TEST_F(AddedProgramsTest, ListsWithoutTheProgramsItemAddNothingWithoutAWord) {
    const QStringList treeBefore = dump(mux().TreeView6->Items.GetFirstNode());
    const QString streamsBefore = mux().PmtStreamList;
    const QStringList numbers = frm->state.OutputProgramNumberTable;
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        // A device whose program lists have no entry for added programs.
        put("Pro_Name", "aNews,Sport,\\\\Film,\\");
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        EXPECT_FALSE(mux().AddUnknownProgramSingleMux());
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(frm->state.OutputProgramNumberTable, numbers); // the number taken is given back
        EXPECT_EQ(mux().PmtStreamList, streamsBefore);
        EXPECT_EQ(dump(mux().TreeView6->Items.GetFirstNode()), treeBefore);
    }
}

TEST_F(AddedProgramsTest, MovingAnOutputProgramNeedsANeighbourThatWay) {
    const struct {
        int p, direction;
        bool moved;
        const char *td, *pg;
    } moves[] = {
        {2, 1, true, "0,0,2,", "0,1,0,"}, // second down: exchanged with the third
        {3, 0, true, "0,2,0,", "0,0,1,"}, // and the third back up
        {2, 0, true, "2,0,0,", "0,0,1,"}, // second up: exchanged with the first
        {1, 0, false, nullptr, nullptr},  // the first has none above
        {3, 1, false, nullptr, nullptr},  // the last has none below
        {4, 0, false, nullptr, nullptr},  // beyond the list
        {0, 1, false, nullptr, nullptr},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.p << " " << m.direction);
        const QString td = get("o_i_td"), pg = get("o_i_pg");
        EXPECT_EQ(mux().MoveOutputProgramSingleMux(m.p, m.direction), m.moved);
        EXPECT_EQ(get("o_i_td"), m.moved ? QString(m.td) : td);
        EXPECT_EQ(get("o_i_pg"), m.moved ? QString(m.pg) : pg);
    }
    // The empty items a new device keeps after its programs are no neighbours.
    put("o_i_td", "0,1," + QString(28, ','));
    put("o_i_pg", "0,0," + QString(28, ','));
    EXPECT_FALSE(mux().MoveOutputProgramSingleMux(2, 1));
    EXPECT_TRUE(mux().MoveOutputProgramSingleMux(1, 1));
    EXPECT_EQ(get("o_i_td"), "1,0," + QString(28, ','));
}

TEST_F(AddedProgramsTest, TheSdtBranchFollowsTheOutputOrder) {
    ASSERT_TRUE(mux().MoveOutputProgramSingleMux(1, 1));
    EXPECT_EQ(mux().RebuildOutputSdtSingleMux(), 0);
    EXPECT_EQ(branch("SDT")->Text(), "SDT*");
    EXPECT_EQ(dump(branch("SDT")),
              QStringList({"transport_stream_id:7", "network_id:00A1", "service_id:1301", "  tag:0x48(Film)",
                           "service_id:1101", "  tag:0x48(News)", "  tag:0xFE", "service_id:1102",
                           "  tag:0x48(Sport)", "  tag:0x0A"}));
    // A program whose channel has no names gets no service; the others keep
    // their own tags.
    put("Pro_Name", entries({"aNews,Sport,", "", "", "", "", "", "", "", kForty}));
    mux().RebuildOutputSdtSingleMux();
    EXPECT_EQ(dump(branch("SDT")),
              QStringList({"transport_stream_id:7", "network_id:00A1", "service_id:1101", "  tag:0x48(News)",
                           "  tag:0xFE", "service_id:1102", "  tag:0x48(Sport)", "  tag:0x0A"}));
    // An empty output: the default identity, also stored.
    put("o_i_td", "");
    put("o_i_pg", "");
    mux().RebuildOutputSdtSingleMux();
    EXPECT_EQ(dump(branch("SDT")), QStringList({"transport_stream_id:1", "network_id:0001"}));
    EXPECT_EQ(get("OUT_SDT_INFO"), "1,0001");
}

TEST_F(AddedProgramsTest, SdtSwitchedOffKeepsTheBranchName) {
    put("sdtsw", "0");
    branch("SDT")->SetText("SDT");
    mux().RebuildOutputSdtSingleMux();
    EXPECT_EQ(branch("SDT")->Text(), "SDT");
    put("sdtsw", "1");
    mux().RebuildOutputSdtSingleMux();
    EXPECT_EQ(branch("SDT")->Text(), "SDT*");
}

TEST_F(AddedProgramsTest, ClearingTheDetailsKeepsTheBranchesEntries) {
    mux().ClearOutputTreeDetailsSingleMux();
    for (plat::TTreeNode* n : mux().TreeView6->Items)
        EXPECT_LE(n->Level(), 2) << n->Text().toStdString();
    EXPECT_EQ(dump(branch("SDT")),
              QStringList({"transport_stream_id:7", "network_id:00A1", "service_id:1101", "service_id:1301",
                           "service_id:1102"}));
    EXPECT_EQ(dump(branch("PMT")).size(), 3);
}

} // namespace
