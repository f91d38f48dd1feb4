/*
 * Checks the exact text that the NIT resets leave in the settings, and that sampled input keys and
 * a neighbouring device keep theirs. The output and input values reset here are four sections,
 * each closed by a backslash; list values also carry commas inside a section. The fixture selects
 * Qam4, each test stores values, calls a reset and reads them back. The resets take no device
 * argument, so they work on whatever the tree has selected.
 */
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nitstore/NitStore.h"
#include "tests/hubdesk/MainWindowFixture.h"

namespace {

// Four backslashes once the C++ escapes are undone: four empty sections.
const QString bs4 = QStringLiteral("\\\\\\\\");
const QString c40 = QString(40, ',');

class NitResetsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator(4in1)", "\t\tQam4", "\t\tOther"});
        open();
        select("Qam4");
    }
    // Every key of the groups holds `expected`.
    void expectAll(const QStringList& keys, const QString& expected) const {
        for (const QString& k : keys)
            EXPECT_EQ(value("Qam4", k, "missing"), expected) << k.toStdString();
    }
};

TEST_F(NitResetsTest, OutputResetsWriteExactEmptyValuesAndNothingElse) {
    set("Qam4", "nit_version", "7");
    set("Qam4", "in_qam_ts_id", "keep");
    set("Qam4", "qam_ts_id", "1,2,\\");
    set("Other", "qam_ts_id", "other");

    frm->parts.nit().ResetNitSettings();
    // Each section is 40 commas plus its terminator, so 4 * 41 = 164 characters, 160 of them
    // commas.
    EXPECT_EQ(value("Qam4", "qam_ts_id").size(), 164);
    EXPECT_EQ(value("Qam4", "qam_ts_id").count(','), 160);
    expectAll(nitkeys::OutputNetwork(), bs4);
    expectAll(nitkeys::OutputLists(), (c40 + "\\").repeated(4));

    frm->parts.nit().ResetNitSettingsOneSection();
    // Here only the first section gets its commas; the other three are bare terminators, giving 40
    // + 4 = 44 characters.
    EXPECT_EQ(value("Qam4", "qam_ts_id"), c40 + bs4);
    EXPECT_EQ(value("Qam4", "qam_ts_id").size(), 44);
    expectAll(nitkeys::OutputNetwork(), bs4);
    expectAll(nitkeys::OutputLists(), c40 + bs4);

    expectValues({{"Qam4", "nit_version", "7"}, {"Qam4", "in_qam_ts_id", "keep"}, {"Other", "qam_ts_id", "other"}});
}

TEST_F(NitResetsTest, InputResetKeepsTheInputLogicalChannelList) {
    set("Qam4", "in_net_lcn_des", "1,1,1,|\\");
    set("Qam4", "net_id", "0001\\");
    frm->parts.nit().ResetInputNitSettings();
    expectAll(nitkeys::InputNetwork(), bs4);
    expectAll(nitkeys::InputLists(), c40 + bs4);
    expectValues({{"Qam4", "in_net_lcn_des", "1,1,1,|\\"}, {"Qam4", "net_id", "0001\\"}});
}

TEST_F(NitResetsTest, NetUserDescriptorOfSectionOne) {
    set("Qam4", "net_name", "64,7,64.65.66.61.75.6C.74.,|2,1,00.,|\\254,1,00.,|\\\\\\");
    // Section 1 holds entries starting with 64 and 2; only the latter comes back, without its
    // closing "|". Section 2 has just a 254 entry, and sections count from 1, so the next two
    // calls give an empty string.
    EXPECT_EQ(frm->parts.nitStore().GetNetUserDescriptor(1), "2,1,00.,");
    EXPECT_EQ(frm->parts.nitStore().GetNetUserDescriptor(2), "");
    EXPECT_EQ(frm->parts.nitStore().GetNetUserDescriptor(0), "");
}

TEST_F(NitResetsTest, ChannelResetEmptiesOneSectionOfEveryOutputKey) {
    set("Qam4", "net_id", "0001\\0002\\0003\\0004\\");
    set("Qam4", "net_lcn_des", "1,1,1,|\\2,1,2,|\\\\\\");
    set("Qam4", "cofdm_ts_id", "7,\\"); // one section only
    set("Qam4", "service_list", ("65.3.00-01-01-.," + QString(39, ',') + "\\").repeated(4));
    set("Qam4", "in_net_id", "0005\\0006\\");
    // Section 2 is emptied in place and short or missing values are filled up to four terminators.
    // The one-section "7,\" keeps its first section, gains 40 commas as section 2, then two empty
    // sections.
    frm->parts.nit().ResetChannelNit(2);
    expectValues({
        {"Qam4", "net_id", "0001\\\\0003\\0004\\"},
        {"Qam4", "net_lcn_des", "1,1,1,|\\\\\\\\"},
        {"Qam4", "cofdm_ts_id", "7,\\" + c40 + "\\\\\\"},
        {"Qam4", "service_list",
         ("65.3.00-01-01-.," + QString(39, ',') + "\\") + c40 + "\\" +
             ("65.3.00-01-01-.," + QString(39, ',') + "\\").repeated(2)},
        {"Qam4", "qpsk_modulation", "\\" + c40 + "\\\\\\"}, // missing before
        {"Qam4", "in_net_id", "0005\\0006\\"},
    });
    const QByteArray before = readBytes(settingsPath());
    // Section 5 is past the last one, so the file must stay identical byte for byte.
    frm->parts.nit().ResetChannelNit(5);
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(NitResetsTest, NothingSelectedNothingWritten) {
    frm->tree.TreeView1->SetSelected(nullptr);
    const QByteArray before = readBytes(settingsPath());
    frm->parts.nit().ResetNitSettings();
    frm->parts.nit().ResetInputNitSettings();
    frm->parts.nit().ResetChannelNit(1);
    EXPECT_EQ(frm->parts.nitStore().GetNetUserDescriptor(1), "");
    EXPECT_EQ(readBytes(settingsPath()), before);
}

} // namespace
