// The DVB-T modulator's input NIT grid shows what the device's input
// carries: no edit of it changes the row or the stored input NIT.
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/nit/NitTreeTestHelpers.h"
#include "tests/support/QtPrinters.h"

namespace dvbtinputgrid {

using namespace nittests;

class DvbtInputGridTest : public NitDeviceFixture {};

TEST_F(DvbtInputGridTest, AnEditOfTheInputGridAlwaysGetsTheStoredValueBack) {
    put({{"in_net_id", in(1, "0002")}, {"in_net_name", in(1, "64,7,64.65.66.61.75.6C.74.,|")}});
    nit().editor(NitPage::Dvbt).BuildInputNitTree(1);
    frm->window.resize(1024, 768);
    frm->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    plat::TTreeView* tree = nit().tv1;
    plat::TTreeNode* networkId = nullptr;
    for (plat::TTreeNode* n : tree->Items)
        if (n->Text() == "network_id:0002")
            networkId = n;
    ASSERT_NE(networkId, nullptr);
    tree->SetSelected(networkId);
    const GridUser user{nit().cxVerticalGrid8};
    ASSERT_EQ(user.shown("network_id"), "0002");
    const QByteArray stored = readBytes(settingsPath());

    // The row offers no editor.
    EXPECT_EQ(user.openEditor("network_id"), nullptr);
    // Should an editor open all the same, what the user types goes.
    user.editorRow("network_id")->SetReadOnly(false);
    for (const char* typed : {"0009", ""}) {
        SCOPED_TRACE(typed);
        user.type("network_id", typed);
        EXPECT_EQ(user.shown("network_id"), "0002");
    }
    EXPECT_EQ(readBytes(settingsPath()), stored);
}

} // namespace dvbtinputgrid
