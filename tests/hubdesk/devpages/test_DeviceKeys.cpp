/*
 * Checks the key strings that initialising a device stores, the time table target list, the kind
 * tests and the restoring of the tree selection. Every test starts from the same tree, written
 * before the window opens, in which tabs give the level: none for a root, one for a device kind,
 * two for a device. The initialisers take no device name, so a test selects the device first and
 * then reads the keys stored under it.
 */
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "tests/hubdesk/MainWindowFixture.h"

namespace {

class DeviceKeysTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tLow Rate Encoder(4 in 1)", "\t\tLow", "\tQAM Modulator(4in1)", "\t\tQam4",
                   "\tStand Alone Scrambler(Mux)", "\t\tScr", "F2", "\tMultiplexer", "\t\tMuxA", "\t\tMuxB",
                   "\tTwo Separate Outputs Mux", "\t\tMuxC"});
        open();
    }
};

TEST_F(DeviceKeysTest, InitialisersWriteTheFullEmptyShapes) {
    select("Low");
    set("Low", "in_net_lcn_des", "keep");
    // Entry 3 and the "keep" above are planted so that the checks can tell a key that is reset
    // from one that is left alone.
    frm->state.OutputProgramNumberTable[3] = "0010";
    frm->parts.devPages().InitDeviceKeys();
    EXPECT_EQ(value("Low", "o_mux_info"), QString(70, '0'));
    EXPECT_EQ(value("Low", "o_pid"), "\\\\\\\\\\");
    EXPECT_EQ(value("Low", "net_lcn_des"), "\\\\\\\\");
    const QString qamRf = value("Low", "qam_rf");
    EXPECT_EQ(SettingsStore::FieldEndPos(qamRf, '\\', 4), 44);
    EXPECT_EQ(SettingsStore::GetField(SettingsStore::GetField(qamRf, '\\', 1), ',', 40), "");
    EXPECT_EQ(value("Low", "in_net_lcn_des"), "keep");
    EXPECT_EQ(frm->state.OutputProgramNumberTable, QStringList(40, "0"));

    select("Qam4");
    frm->parts.devPages().InitQam4DeviceKeys();
    EXPECT_EQ(value("Qam4", "O_Pro_No"), "\\\\\\\\");
    EXPECT_EQ(value("Qam4", "in_cofdm_rf"), (QString(40, ',') + "\\").repeated(4));
    EXPECT_EQ(value("Qam4", "private_des_net_id"), (QString(40, ',') + "\\").repeated(4));

    select("Scr");
    frm->state.CaAssociationText[2] = "0001.1.0B00.0100.,\\";
    frm->parts.mux().ResetScramblerSettings();
    EXPECT_TRUE(frm->state.CaAssociationText[2].isEmpty());
    EXPECT_EQ(value("Scr", "sf_flag"), "0\\0\\");
    EXPECT_EQ(value("Scr", "o_mux_info"), QString(140, '0'));
    EXPECT_EQ(value("Scr", "O_Pro_No"), "\\\\");
    EXPECT_EQ(value("Scr", "in_service_list"), (QString(40, ',') + "\\").repeated(2));
    // Unlike in_service_list, the separators are not interleaved here: all 80 commas come first,
    // then the four backslashes.
    EXPECT_EQ(value("Scr", "service_list"), QString(80, ',') + "\\\\\\\\");
}

TEST_F(DeviceKeysTest, TimeTableTargetsAndKindTests) {
    set("MuxA", "IP Address", "10.0.0.1");
    set("MuxA", "TDT1", "0");
    set("MuxB", "IP Address", "10.0.0.2");
    set("MuxC", "IP Address", "10.0.0.3");
    set("MuxC", "TDT2", "0");
    // Each entry is the address and two flags taken from TDT1 and TDT2. A key that was never
    // written counts as 1, so MuxB gives 1,1 while MuxA, with TDT1 at 0, gives 0,1.
    frm->parts.twoMux().BuildTdtTargetList();
    EXPECT_EQ(host().TdtTargetList(), "10.0.0.1,0,1,;10.0.0.2,1,1,;10.0.0.3,1,0,;");

    // The answer is negative, and false covers devices under both multiplexer kinds, not just the
    // one with two outputs.
    EXPECT_FALSE(frm->parts.devPages().IsNotTwoOutputMux("MuxA"));
    EXPECT_FALSE(frm->parts.devPages().IsNotTwoOutputMux("MuxC"));
    EXPECT_TRUE(frm->parts.devPages().IsNotTwoOutputMux("Scr"));
    EXPECT_TRUE(frm->parts.devPages().IsNotTwoOutputMux("Multiplexer")); // a kind node, not a device
    EXPECT_TRUE(frm->parts.devPages().IsNotTwoOutputMux("nobody"));
    EXPECT_FALSE(frm->parts.devPages().IsNotScramblerMux("Scr"));
    EXPECT_TRUE(frm->parts.devPages().IsNotScramblerMux("MuxA"));
}

TEST_F(DeviceKeysTest, RestoreTreeSelectionCollapsesKindsAndSelectsTheRememberedDevice) {
    frm->tree.TreeView1->FullExpand();
    // The index counts nodes of every level from 0 at F1, which makes MuxB number 10.
    frm->tree.RememberedDeviceIndex = node("MuxB")->AbsoluteIndex();
    frm->parts.devPages().RestoreTreeSelection();
    EXPECT_EQ(frm->tree.SelectedNodeText(), "MuxB");
    EXPECT_TRUE(node("Multiplexer")->Expanded());
    EXPECT_FALSE(node("Low Rate Encoder(4 in 1)")->Expanded());

    frm->tree.RememberedDeviceIndex = 0;
    frm->parts.devPages().RestoreTreeSelection();
    EXPECT_EQ(frm->tree.SelectedNodeText(), "F1");

    frm->tree.RememberedDeviceIndex = 999;
    frm->parts.devPages().RestoreTreeSelection();
    EXPECT_EQ(frm->tree.SelectedNodeText(), "F1"); // beyond the tree: nothing selected anew
    // Multiplexer was open after the first call because MuxB below it was selected; without that
    // it stays collapsed.
    EXPECT_FALSE(node("Multiplexer")->Expanded());
}

} // namespace
