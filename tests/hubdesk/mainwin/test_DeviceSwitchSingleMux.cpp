// Two single-channel multiplexers of one file: what the user did on A (its
// output NIT switched on and a section added before any Read, later its
// Read) does not show on B's page, whose "NIT" and "SDT" branches say what
// B's own settings image sends.
#include "hubdesk/SubsystemSet.h"
#include "common/IPEdit.h"
#include "hubdesk/mainwin/EquipmentDialog.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/NewDeviceKeys.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/TreePath.h"
#include "tests/hubdesk/singlemux/ReadFixtures.h"
#include "tests/support/FakeSingleMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QTabBar>
#include <QTest>

namespace singlemuxswitch {

using hubdesktest::pathNode;
using testsupport::FakeSingleMux;
using testsupport::ScriptedDialogs;

// A's services (from its Read), its section, its switched-on NIT.
const QStringList kShownA{"News", "Eight", "Alpha", "Beta", "Gamma", "Delta", "section:0", "NIT*"};

class SingleMuxSwitchTest : public MainWindowFixture {
protected:
    FakeSingleMux a, b;

    SingleMux& sm() const { return frm->parts.singleMux(); }
    QStringList shownOfA() const { return testsupport::ValuesWith(frm->frame.Pages.at("TabSheet32"), kShownA); }
    void clickTab(int index) const {
        QTabBar* bar = sm().PageControl6->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    void clickPath(plat::TTreeView* tree, const QStringList& path) const {
        tree->FullExpand();
        plat::TTreeNode* n = pathNode(tree, path);
        ASSERT_NE(n, nullptr) << path.join('/').toStdString();
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
    }
    // A command of a tree's menu on the node.
    void command(plat::TTreeView* tree, const QStringList& path, QAction* SingleMux::*item) const {
        clickPath(tree, path);
        QAction* action = sm().*item;
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
    // A with eight captured inputs and a settings image; B with neither.
    void openAAndB() {
        for (int c = 0; c < 8; ++c)
            a.setCapture(uint8_t(c), readtest::inputCapture(c));
        a.setCapture(0x30, readtest::settingsImage((2u << 30) | (0x101u << 13) | 0x1001u));
        a.start();
        // B's inputs carry no tables and it keeps no settings image.
        for (int c = 0; c < 8; ++c)
            b.setCapture(uint8_t(c), readtest::nullPackets(2));
        b.start();
        writeTree({"F", "\tsingle channel Mux", "\t\tA", "\t\tB"});
        // Both as "Add Equipment" leaves them; B's rate typed in, its SDT off.
        for (auto [name, fake] : {std::pair{"A", &a}, std::pair{"B", &b}}) {
            for (const newdevice::Value& v : newdevice::Keys(newdevice::Kind::SingleMux, fake->address()))
                set(v.section.isEmpty() ? QString(name) : v.section, v.key, v.value);
            set(name, "port", QString::number(fake->port()));
        }
        set("B", "max_ts", "38");
        set("B", "sdtsw", "0");
        openShown();
        frm->udp.UdpBindAddress = testsupport::LoopbackAddress::next();
        frm->link.OnWaitMs = [this](int) {
            a.settle();
            b.settle();
        };
    }
    // A clicked and read, its SDT services shown.
    void readAAndShowItsServices() {
        clickNode("A");
        clickTab(0);
        clickPath(sm().TreeView5, {});
        sm().Read1->trigger();
        ASSERT_EQ(value("A", "o_i_td"), "0,1,8,7,");
        clickTab(1);
        clickPath(sm().TreeView6, {"SDT*"});
        ASSERT_GT(shownOfA().size(), 4);
    }
    // B's page shows nothing of A, its "NIT" and "SDT" say B's own switches,
    // and "Send" gives B an image without A's services.
    void expectBShowsAndSendsNothingOfA(const ScriptedDialogs& dialogs) {
        EXPECT_EQ(shownOfA().join('\n'), "");
        EXPECT_EQ(branchText("NIT"), "NIT");
        EXPECT_EQ(branchText("SDT"), "SDT");
        frm->frame.SendButton->trigger();
        ASSERT_FALSE(b.writtenChunks().isEmpty()) << dialogs.texts().join("|").toStdString();
        for (const char* name : {"News", "Alpha", "Beta", "Gamma", "Delta", "Eight"})
            EXPECT_FALSE(b.writtenImage().contains(name)) << name;
    }
    QString branchText(const char* table) const {
        const plat::TTreeNode* root = sm().TreeView6->Items.GetFirstNode();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Item(i)->Text().startsWith(table))
                return root->Item(i)->Text();
        return QString();
    }
};

TEST_F(SingleMuxSwitchTest, NothingOfTheLastDeviceShowsAndTheSwitchesAreTheDevicesOwn) {
    openAAndB();
    ScriptedDialogs dialogs;

    // A, first of its kind since the start: its output NIT switched on and a
    // section added, no Read.
    clickNode("A");
    clickTab(1);
    command(sm().TreeView6, {"NIT"}, &SingleMux::Send2);
    command(sm().TreeView6, {"NIT*"}, &SingleMux::Section);
    ASSERT_EQ(value("A", "nitsw"), "1");
    ASSERT_FALSE(shownOfA().isEmpty());

    clickNode("B");
    ASSERT_EQ(frm->tree.ShownDeviceName, "B");
    EXPECT_EQ(shownOfA().join('\n'), "");
    EXPECT_EQ(branchText("NIT"), "NIT");
    EXPECT_EQ(branchText("SDT"), "SDT");

    // A again shows its own switch and the section its keys hold; its Read
    // fills both trees.
    clickNode("A");
    EXPECT_EQ(branchText("NIT"), "NIT*");
    EXPECT_NE(pathNode(sm().TreeView6, {"NIT*", "section:0"}), nullptr);
    clickTab(0);
    clickPath(sm().TreeView5, {});
    sm().Read1->trigger();
    ASSERT_EQ(value("A", "o_i_td"), "0,1,8,7,");
    clickTab(1);
    clickPath(sm().TreeView6, {"SDT*"});
    ASSERT_GT(shownOfA().size(), 4);

    clickNode("B");
    EXPECT_EQ(shownOfA().join('\n'), "");
    EXPECT_EQ(branchText("NIT"), "NIT");
    EXPECT_EQ(branchText("SDT"), "SDT");
    // B's Read finds no settings image and leaves the page; its own image
    // goes out as the page shows it.
    clickTab(0);
    clickPath(sm().TreeView5, {});
    sm().Read1->trigger();
    EXPECT_EQ(shownOfA().join('\n'), "");
    frm->frame.SendButton->trigger();
    ASSERT_FALSE(b.writtenChunks().isEmpty()) << dialogs.texts().join("|").toStdString();
    for (const char* name : {"News", "Alpha", "Beta", "Gamma", "Delta", "Eight"})
        EXPECT_FALSE(b.writtenImage().contains(name)) << name;
    EXPECT_EQ(shownOfA().join('\n'), "");
}

// A read and then deleted: the window holds no device, no key of A comes
// back, and B, clicked, shows nothing of A and its image carries none of it.
TEST_F(SingleMuxSwitchTest, ADeletedDeviceLeavesNothingForTheNext) {
    openAAndB();
    ScriptedDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(readAAndShowItsServices());
    ASSERT_EQ(frm->tree.TablesDeviceName, "A");

    deleteShownDevice("A", {});
    EXPECT_TRUE(b.writtenChunks().isEmpty());
    clickNode("B");
    ASSERT_EQ(frm->tree.ShownDeviceName, "B");
    expectBShowsAndSendsNothingOfA(dialogs);
    QStringList keys;
    TMyIniFile(settingsPath()).ReadSection("A", keys);
    EXPECT_EQ(keys, QStringList());
}

// A read and then renamed to C through "Edit Equipment"; B, chosen with the
// right button, takes the name A: clicked, it shows nothing of C and its
// image carries none of it.
TEST_F(SingleMuxSwitchTest, ARenamedDeviceLeavesNothingForTheOneGivenItsOldName) {
    openAAndB();
    ScriptedDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(readAAndShowItsServices());

    const auto rename = [&](const QString& from, const QString& to) {
        select(from);
        frm->frame.N7->trigger();
        TForm2* dialog = shell().equipmentDialogs().Form2;
        ASSERT_NE(dialog, nullptr);
        dialog->Edit1->selectAll();
        QTest::keyClicks(dialog->Edit1, to);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        ASSERT_NE(node(to), nullptr) << dialogs.texts().join("|").toStdString();
    };
    rename("A", "C");
    rename("B", "A");
    clickNode("A");
    ASSERT_EQ(frm->tree.ShownDeviceName, "A");
    expectBShowsAndSendsNothingOfA(dialogs);
}

} // namespace singlemuxswitch
