// The resets before a NIT import and a single-channel multiplexer's Read:
// which keys they empty, with which empty values, and what they leave.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitKeys.h"
#include "tests/hubdesk/MainWindowFixture.h"

#include <functional>

namespace {

// Both devices start with "old" under the keys a reset could touch, one reset runs, and the store
// is compared with the exact empty text or with "old" where nothing may be written. A backslash
// closes a section and a comma closes a slot. Output values keep 40 or 80 commas in the first
// section and leave the other three bare, while input values repeat the commas in each of eight
// sections.
const QString bs = QStringLiteral("\\");
const QString c40 = QString(40, ',');
const QString c80 = QString(80, ',');

class DeviceTableResetsTest : public MainWindowFixture {
protected:
    // The tree must be written before open() and a device selected before the resets run. Filling
    // comes last, so each test starts from "old" whatever opening and selecting stored.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tsingle channel Mux", "\t\tS", "\t\tOther"});
        open();
        select("S");
        fillOld();
    }
    // Every key a reset could touch holds "old".
    void fillOld() const {
        QStringList keys = nitkeys::OutputNetwork() + nitkeys::OutputLists() + nitkeys::InputNetwork() +
                           nitkeys::InputLists();
        keys << "nit_version" << "o_mux_info" << "OUT_CA_Sys_ID" << "OUT_EMM_PID" << "OUT_SDT_INFO";
        for (const QString& k : keys) {
            set("S", k, "old");
            set("Other", k, "old");
        }
        set("Mux_Descriptor", "pdes", "old");
        set("Mux_Descriptor", "Descriptor", "old");
    }
    // The default "missing" tells a key that was removed from one that was emptied: both would
    // otherwise read as "".
    void expectKeys(const QStringList& keys, const QString& expected) const {
        for (const QString& k : keys)
            EXPECT_EQ(value("S", k, "missing"), expected) << k.toStdString();
    }
};

TEST_F(DeviceTableResetsTest, OutputNitClearsKeepTheLogicalChannelsAndTheVersion) {
    const struct {
        const char* what;
        std::function<void(NitEditors&)> clear;
    } cases[] = {{"ClearOutputNit", [](NitEditors& n) { n.ClearOutputNit(); }}};
    for (const auto& c : cases) {
        // Fills again for each case, so a further entry in the table would not pass on what the
        // one before it cleared.
        fillOld();
        c.clear(frm->parts.nit());
        SCOPED_TRACE(c.what);
        expectKeys(nitkeys::Network(), bs.repeated(4));
        expectKeys(nitkeys::QamQpsk() + nitkeys::Cofdm(), c40 + bs.repeated(4));
        expectKeys(nitkeys::DescriptorLists(), c80 + bs.repeated(4));
        expectKeys(QStringList{"net_lcn_des", "nit_version", "o_mux_info", "OUT_SDT_INFO"} + nitkeys::InputNetwork() +
                       nitkeys::InputLists(),
                   "old");
        expectValues({{"Other", "qam_rf", "old"}, {"Mux_Descriptor", "pdes", "old"}});
    }
}

TEST_F(DeviceTableResetsTest, SingleMuxReadEmptiesOutputInputSelectionAndServiceEntries) {
    frm->parts.nit().ResetSingleMuxTables();
    // Both shapes of emptiness are checked here: "qam_ts_id" has commas in its first section
    // alone, "in_qam_ts_id" has them in all eight.
    expectValues({{"S", "qam_ts_id", c40 + bs.repeated(4)},
                  {"S", "cofdm_rf", c40 + bs.repeated(4)},
                  {"S", "private_des", c80 + bs.repeated(4)},
                  {"S", "net_lcn_des", bs.repeated(4)},
                  {"S", "net_private_des", bs.repeated(4)},
                  {"S", "in_qam_ts_id", (c40 + bs).repeated(8)},
                  {"S", "in_qpsk_modulation", (c40 + bs).repeated(8)},
                  {"S", "in_service_list", (c80 + bs).repeated(8)},
                  {"S", "in_net_name", bs.repeated(8)},
                  {"S", "o_mux_info", QString(560, '0')},
                  {"S", "OUT_CA_Sys_ID", ""},
                  {"S", "OUT_EMM_PID", ""},
                  {"S", "OUT_SDT_INFO", "1,0001,"},
                  {"Mux_Descriptor", "pdes", ""},
                  // Not written.
                  {"S", "nit_version", "old"},
                  {"S", "in_cofdm_rf", "old"},
                  {"Mux_Descriptor", "Descriptor", "old"},
                  {"Other", "qam_ts_id", "old"},
                  {"Other", "o_mux_info", "old"}});
}

// The reset works on two devices at once. The NIT values emptied are those of the device named,
// "S", but "o_mux_info" is zeroed for the selected one, "Other". "Descriptor" goes too, which the
// single multiplexer's reset leaves.
TEST_F(DeviceTableResetsTest, TablesDeviceResetLeavesTerrestrialAndLogicalChannels) {
    select("Other");
    frm->parts.nit().ResetDeviceTables("S");
    expectValues({{"S", "qam_ts_id", c40 + bs.repeated(4)},
                  {"S", "in_private_des", (c80 + bs).repeated(8)},
                  {"S", "cofdm_rf", "old"},
                  {"S", "net_lcn_des", "old"},
                  {"S", "o_mux_info", "old"},
                  {"Other", "o_mux_info", QString(560, '0')},
                  {"Other", "qam_ts_id", "old"},
                  {"Mux_Descriptor", "pdes", ""},
                  {"Mux_Descriptor", "Descriptor", ""}});
}

TEST_F(DeviceTableResetsTest, NoDeviceSelectedWritesNothing) {
    frm->tree.TreeView1->SetSelected(nullptr);
    // Comparing the whole settings file also catches a write under a section with no device name,
    // which reading the keys of "S" would miss.
    const QByteArray before = readBytes(settingsPath());
    frm->parts.nit().ClearOutputNit();
    frm->parts.nit().ResetSingleMuxTables();
    EXPECT_EQ(readBytes(settingsPath()), before);
}

} // namespace
