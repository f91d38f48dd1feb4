/*
 * Checks how program records are read out of a device's settings text, how selected programs and
 * their output order are found, and what a new or reset device starts with. Reads go to the
 * section of the device selected at the time, so selecting another one changes the answers.
 * Channels and programs are counted from 1 in the calls, whereas o_i_td and o_i_pg store them from
 * 0. The table of output program numbers lives in the shared state instead of the settings, so it
 * has to be set up and checked on its own.
 */
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "tests/hubdesk/mux/MuxFixture.h"

namespace {

namespace pr = programrecords;

class ProgramRecordsTest : public MuxFixture {
protected:
    // A new device's values, written as the new-device dialog writes them.
    void writeNewDevice(const QString& name, DeviceKind kind) const {
        // Only the keys in the returned list are written, so a key of the section that the list
        // does not name keeps its value.
        for (const auto& [key, v] : MuxPrograms::NewDeviceValues(kind))
            set(name, key, v);
    }
};

TEST_F(ProgramRecordsTest, ProgramValuesAndCountsReadFromTheSelectedDevice) {
    put("O_Pro_No", "0001,0002,\\0011,\\");
    put("O_audio_pid", "0101.0102.,0201.,\\0301.,\\");
    put("N_audio_pid", "0101.0102.,\\\\"); // shorter than O_audio_pid: read as far as it goes
    // Key, channel, program. A place past the end, in either count, reads as empty text just as a
    // missing key does, so the result alone cannot tell the two apart.
    EXPECT_EQ(mux().ProgramValue("O_Pro_No", 1, 2), "0002");
    EXPECT_EQ(mux().ProgramValue("o_pro_no", 2, 1), "0011"); // keys without regard to case
    EXPECT_EQ(mux().ProgramValue("O_Pro_No", 2, 2), "");
    EXPECT_EQ(mux().ProgramValue("O_Pro_No", 3, 1), "");
    EXPECT_EQ(mux().ProgramValue("missing_key", 1, 1), "");
    EXPECT_EQ(mux().ProgramSubValues("O_audio_pid", 1, 1), QStringList({"0101", "0102"}));
    EXPECT_EQ(mux().ProgramSubValues("O_audio_pid", 2, 1), QStringList({"0301"}));
    EXPECT_EQ(mux().ProgramSubValues("O_audio_pid", 2, 2), QStringList());
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("O_audio_pid"), 1), 2);
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("N_audio_pid"), 1), 1);
    // The closed but empty entry of channel 2 counts as no program, not as one empty program.
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("N_audio_pid"), 2), 0);
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("missing_key"), 1), 0);

    // Another device's section is another device.
    select("Sm");
    EXPECT_EQ(mux().ProgramValue("O_Pro_No", 1, 1), "");
}

TEST_F(ProgramRecordsTest, SelectionFlagsSeventyPerChannel) {
    // The position is (channel - 1) * 70 + program, here 70 + 70 = 140. It counts from 1, so the
    // character at string index 70 is position 71.
    EXPECT_EQ(pr::SelectionFlagPosition(2, 70), 140);
    EXPECT_EQ(pr::SelectionFlagPosition(2, 1), 71);
    EXPECT_EQ(pr::SelectionFlagPosition(1, 1), 1);
    QString flags(140, '0');
    flags[70] = '1';  // channel 2, program 1
    flags[139] = '1'; // channel 2, program 70
    put("o_mux_info", flags);
    EXPECT_TRUE(mux().IsProgramSelected(2, 1));
    EXPECT_TRUE(mux().IsProgramSelected(2, 70));
    EXPECT_FALSE(mux().IsProgramSelected(1, 70));
    // The formula alone would give position 71, which is set for channel 2; the program number has
    // to be checked against 70 first.
    EXPECT_FALSE(mux().IsProgramSelected(1, 71)); // not channel 2's first
    EXPECT_FALSE(mux().IsProgramSelected(3, 1));  // past the flags

    // The four counts differ within one kind, so one cannot stand in for another: kind 3 has 8
    // output PID channels but 9 program entries, and kind 5 has 5 and 1. The flag count is 70
    // times the sharing channels, such as 6 * 70 = 420. An unknown kind gets zeros.
    const struct {
        int kind, outputPid, programs, flags, sharing;
    } kinds[] = {{1, 6, 6, 420, 6}, {2, 7, 7, 490, 7}, {3, 8, 9, 560, 8}, {4, 2, 2, 140, 2}, {5, 5, 1, 70, 1},
                 {6, 0, 0, 0, 0}};
    for (const auto& k : kinds) {
        const pr::KindChannels c = pr::ChannelsOf(k.kind);
        EXPECT_EQ(c.outputPid, k.outputPid) << k.kind;
        EXPECT_EQ(c.programs, k.programs) << k.kind;
        EXPECT_EQ(c.flags, k.flags) << k.kind;
        EXPECT_EQ(c.sharing, k.sharing) << k.kind;
    }
}

TEST_F(ProgramRecordsTest, OutputProgramListInOutputOrder) {
    put("o_i_td", "0,1,8,");
    put("o_i_pg", "2,0,0,");
    using OP = MuxPrograms::OutputProgram;
    // The two lists are paired by place and raised by one: 0 with 2 gives channel 1, program 3,
    // and 8 with 0 gives channel 9, program 1.
    EXPECT_EQ(mux().OutputProgramList(), QList<OP>({{1, 3}, {2, 1}, {9, 1}}));
    // Thirty empty items are how a new device stores these keys; they must not be read as thirty
    // programs on channel 1.
    put("o_i_td", QString(30, ','));
    put("o_i_pg", QString(30, ','));
    EXPECT_TRUE(mux().OutputProgramList().isEmpty());
    put("o_i_td", "");
    EXPECT_TRUE(mux().OutputProgramList().isEmpty());
}

TEST_F(ProgramRecordsTest, OutputProgramNumbersTakenFreedAndLookedUpByValue) {
    QStringList& table = frm->state.OutputProgramNumberTable;
    ASSERT_EQ(table, QStringList(40, "0"));
    EXPECT_TRUE(mux().IsOutputProgramNumberTaken("0")); // a free slot matches 0
    EXPECT_TRUE(mux().TakeOutputProgramNumber("0010"));
    EXPECT_TRUE(mux().TakeOutputProgramNumber("0020"));
    EXPECT_EQ(table.mid(0, 3), QStringList({"0010", "0020", "0"}));
    // Numbers are compared by value, so 10 finds the slot that holds "0010".
    EXPECT_TRUE(mux().IsOutputProgramNumberTaken("10"));
    EXPECT_TRUE(mux().IsOutputProgramNumberTaken("0010"));
    EXPECT_FALSE(mux().IsOutputProgramNumberTaken("0011"));

    // Freeing puts "0" back in the slot and moves nothing, so the other numbers keep their index
    // and the gap is the first to be filled again.
    mux().FreeOutputProgramNumber("0010");
    EXPECT_EQ(table.mid(0, 3), QStringList({"0", "0020", "0"}));
    mux().FreeOutputProgramNumber("0099"); // not there: nothing
    EXPECT_EQ(table.mid(0, 3), QStringList({"0", "0020", "0"}));
    EXPECT_TRUE(mux().TakeOutputProgramNumber("0030")); // into the first free slot
    EXPECT_EQ(table[0], "0030");

    table = QStringList(40, "0001");
    // A full table refuses the number and overwrites no slot, so the caller has to look at the
    // result.
    EXPECT_FALSE(mux().TakeOutputProgramNumber("0002"));
    EXPECT_EQ(table, QStringList(40, "0001"));
}

TEST_F(ProgramRecordsTest, NewDeviceValuesOfBothMultiplexers) {
    // A leftover PID list must be emptied by the new values, while net_id, which is not among
    // them, must survive.
    put("o_pid", "0100,\\\\");
    put("net_id", "keep");
    writeNewDevice("Scr", DeviceKind::ScramblerMux);
    expectValues({{"Scr", "O_Pro_No", "\\\\"},
                  {"Scr", "ECM_PID_stat", "\\\\"},
                  {"Scr", "CA_State", "\\\\"},
                  {"Scr", "o_pid", "\\\\"},
                  {"Scr", "pass_pid", "\\\\"},
                  {"Scr", "N_EMM_PID", "\\\\"},
                  {"Scr", "ACIndex4", "\\\\"},
                  {"Scr", "sf_flag", "\\\\"},
                  {"Scr", "ena_out", "\\\\"},
                  {"Scr", "o_mux_info", QString(140, '0')},
                  {"Scr", "o_i_td", QString(30, ',')},
                  {"Scr", "o_i_pg", QString(30, ',')},
                  {"Scr", "OUT_CA_Sys_ID", ""},
                  {"Scr", "OUT_EMM_PID", ""},
                  {"Scr", "OUT_SDT_INFO", "missing"},
                  {"Scr", "net_id", "keep"}});

    writeNewDevice("Sm", DeviceKind::SingleMux);
    // Eight closed entries leave out the ninth, for programs added by hand; that one is made when
    // a PID is first booked for such a program. The 560 flags below are 8 * 70.
    const QString b8 = QString(8, '\\');
    expectValues({{"Sm", "O_Service_Id", b8},
                  {"Sm", "Pro_Name", b8},
                  {"Sm", "SDT_INFO", b8},
                  {"Sm", "Service_Type", b8},
                  {"Sm", "CA_State", b8},
                  {"Sm", "o_pid", b8},
                  {"Sm", "CA_ID", b8},
                  {"Sm", "SrcCmpParamter", b8},
                  {"Sm", "allpidlist", b8},
                  {"Sm", "PCR_sch", "missing"},
                  {"Sm", "ACIndex1", "missing"},
                  {"Sm", "o_mux_info", QString(560, '0')},
                  {"Sm", "o_i_td", QString(30, ',')},
                  {"Sm", "OUT_EMM_PID", ""},
                  {"Sm", "OUT_SDT_INFO", "1,0001,"}});

    // A kind without start values gives an empty list, so writing them would change nothing.
    EXPECT_TRUE(MuxPrograms::NewDeviceValues(DeviceKind::TwoOutputMux).isEmpty());
}

TEST_F(ProgramRecordsTest, ScramblerResetLeavesNoProgramAndNoOutput) {
    // The keys are filled first, because empty ones would pass the checks below without any reset.
    put("O_Pro_No", "0001,0002,\\0003,\\");
    put("o_pid", "0100,\\0200,\\");
    put("o_i_td", "0,1,");
    frm->state.CaAssociationText[0] = "x";
    mux().ResetScramblerSettings();
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("O_Pro_No"), 1), 0);
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("O_Pro_No"), 2), 0);
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("o_pid"), 1), 0);
    EXPECT_EQ(pr::ProgramCount(mux().ReadValue("o_pid"), 2), 0);
    EXPECT_TRUE(mux().OutputProgramList().isEmpty());
    EXPECT_EQ(get("o_mux_info"), QString(140, '0'));
    // The reset also has to clear text held in memory, or the former device's CA association would
    // outlive its settings.
    EXPECT_TRUE(frm->state.CaAssociationText[0].isEmpty());
}

} // namespace
