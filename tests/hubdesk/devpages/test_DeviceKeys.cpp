#include "hubdesk/devpages/DeviceParameterPages.h"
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
    frm->OutputProgramNumberTable[3] = "0010";
    frm->devPages().InitDeviceKeys();
    EXPECT_EQ(value("Low", "o_mux_info"), QString(70, '0'));
    EXPECT_EQ(value("Low", "o_pid"), "\\\\\\\\\\");
    EXPECT_EQ(value("Low", "net_lcn_des"), "\\\\\\\\");
    const QString qamRf = value("Low", "qam_rf");
    EXPECT_EQ(SettingsStore::FieldEndPos(qamRf, '\\', 4), 44);
    EXPECT_EQ(SettingsStore::GetField(SettingsStore::GetField(qamRf, '\\', 1), ',', 40), "");
    EXPECT_EQ(value("Low", "in_net_lcn_des"), "keep");
    EXPECT_EQ(frm->OutputProgramNumberTable, QStringList(40, "0"));

    select("Qam4");
    frm->devPages().InitQam4DeviceKeys();
    EXPECT_EQ(value("Qam4", "O_Pro_No"), "\\\\\\\\");
    EXPECT_EQ(value("Qam4", "in_cofdm_rf"), (QString(40, ',') + "\\").repeated(4));
    EXPECT_EQ(value("Qam4", "private_des_net_id"), (QString(40, ',') + "\\").repeated(4));

    select("Scr");
    frm->CaAssociationText[2] = "0001.1.0B00.0100.,\\";
    frm->mux().ResetScramblerSettings();
    EXPECT_TRUE(frm->CaAssociationText[2].isEmpty());
    EXPECT_EQ(value("Scr", "sf_flag"), "0\\0\\");
    EXPECT_EQ(value("Scr", "o_mux_info"), QString(140, '0'));
    EXPECT_EQ(value("Scr", "O_Pro_No"), "\\\\");
    EXPECT_EQ(value("Scr", "in_service_list"), (QString(40, ',') + "\\").repeated(2));
    EXPECT_EQ(value("Scr", "service_list"), QString(80, ',') + "\\\\\\\\");
}

TEST_F(DeviceKeysTest, InputNitResetOfTheFourChannelModulatorKeepsEverythingElse) {
    // The input list keys, as the settings file names them.
    const QStringList inputLists{
        "in_qam_ts_id", "in_qam_ts_private_des", "in_qam_net_id", "in_qam_rf", "in_qam_symbol_rate",
        "in_qam_parameter", "in_qam_FEC_outer", "in_qam_FEC_inner", "in_qpsk_ts_id", "in_qpsk_ts_private_des",
        "in_qpsk_net_id", "in_qpsk_rf", "in_qpsk_symbol_rate", "in_qpsk_parameter", "in_qpsk_oribital_position",
        "in_qpsk_west_east_flag", "in_qpsk_FEC_inner", "in_qpsk_modulation", "in_service_list_ts_id",
        "in_service_list_net_id", "in_service_list", "in_private_des_ts_id", "in_private_des_net_id",
        "in_private_des", "in_cofdm_ts_id", "in_cofdm_net_id", "in_cofdm_rf", "in_cofdm_width",
        "in_cofdm_constellation", "in_cofdm_hierarchy", "in_cofdm_rate", "in_cofdm_interval", "in_cofdm_mode",
        "in_cofdm_other"};
    ASSERT_EQ(inputLists.size(), 34);
    const QStringList kept{"in_net_lcn_des", "net_id", "net_name", "net_lcn_des", "qam_rf", "cofdm_rf",
                           "service_list", "private_des", "O_Pro_No", "Pro_Name", "O_pmt_pid"};
    for (const QString& key : inputLists + QStringList{"in_net_id", "in_net_name", "in_net_private_des"} + kept)
        set("Qam4", key, "0001,\\0002,\\\\");
    set("Low", "in_qam_rf", "other device");
    select("Qam4");
    frm->devPages().ResetInputNitSettingsQam4();
    const QString emptyLists = (QString(40, ',') + "\\").repeated(4);
    for (const QString& key : inputLists)
        EXPECT_EQ(value("Qam4", key), emptyLists) << key.toStdString();
    for (const char* key : {"in_net_id", "in_net_name", "in_net_private_des"})
        EXPECT_EQ(value("Qam4", key), "\\\\\\\\") << key;
    for (const QString& key : kept)
        EXPECT_EQ(value("Qam4", key), "0001,\\0002,\\\\") << key.toStdString();
    EXPECT_EQ(value("Low", "in_qam_rf"), "other device");
}

TEST_F(DeviceKeysTest, TimeTableTargetsAndKindTests) {
    set("MuxA", "IP Address", "10.0.0.1");
    set("MuxA", "TDT1", "0");
    set("MuxB", "IP Address", "10.0.0.2");
    set("MuxC", "IP Address", "10.0.0.3");
    set("MuxC", "TDT2", "0");
    frm->devPages().BuildTdtTargetList();
    EXPECT_EQ(frm->TdtTargetList(), "10.0.0.1,0,1,;10.0.0.2,1,1,;10.0.0.3,1,0,;");

    EXPECT_FALSE(frm->devPages().IsNotTwoOutputMux("MuxA"));
    EXPECT_FALSE(frm->devPages().IsNotTwoOutputMux("MuxC"));
    EXPECT_TRUE(frm->devPages().IsNotTwoOutputMux("Scr"));
    EXPECT_TRUE(frm->devPages().IsNotTwoOutputMux("Multiplexer")); // a kind node, not a device
    EXPECT_TRUE(frm->devPages().IsNotTwoOutputMux("nobody"));
    EXPECT_FALSE(frm->devPages().IsNotScramblerMux("Scr"));
    EXPECT_TRUE(frm->devPages().IsNotScramblerMux("MuxA"));
}

TEST_F(DeviceKeysTest, RestoreTreeSelectionCollapsesKindsAndSelectsTheRememberedDevice) {
    frm->TreeView1->FullExpand();
    frm->RememberedDeviceIndex = node("MuxB")->AbsoluteIndex();
    frm->devPages().RestoreTreeSelection();
    EXPECT_EQ(frm->SelectedNodeText(), "MuxB");
    EXPECT_TRUE(node("Multiplexer")->Expanded());
    EXPECT_FALSE(node("Low Rate Encoder(4 in 1)")->Expanded());

    frm->RememberedDeviceIndex = 0;
    frm->devPages().RestoreTreeSelection();
    EXPECT_EQ(frm->SelectedNodeText(), "F1");

    frm->RememberedDeviceIndex = 999;
    frm->devPages().RestoreTreeSelection();
    EXPECT_EQ(frm->SelectedNodeText(), "F1"); // beyond the tree: nothing selected anew
    EXPECT_FALSE(node("Multiplexer")->Expanded());
}

} // namespace
