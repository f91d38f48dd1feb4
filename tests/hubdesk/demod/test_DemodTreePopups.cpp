// A right click on every node of the demodulator pages' program trees, the
// trees filled as a user gets them (a Read from the fake device, programs
// selected into the output): none of these trees has a popup menu, so no
// menu opens, nothing is asked, and the page goes on working.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "tests/hubdesk/demod/DemodFixture.h"
#include "tests/support/QtPrinters.h"

#include "hubdesk/demod/Demod7Page.h"
#include "platform/TreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <vector>

namespace {

// Every node of the tree, parents before their children.
std::vector<plat::TTreeNode*> everyNode(plat::TTreeView* tree) {
    std::vector<plat::TTreeNode*> out;
    for (plat::TTreeNode* n : tree->Items)
        out.push_back(n);
    return out;
}

class DemodTreePopupsTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    FakeDemodulator fake{dev, demod::SixChannel};

    // Channel 1: Alpha with audio and private PIDs, in the device's output;
    // channel 3: Gamma, scrambled (a CA system and its ECM PID).
    void SetUp() override {
        DemodFixture::SetUp();
        fake.SetVersionCode(26);
        fake.SetChannelBlock(0, FakeDemodulator::Block(1, {0x0604}, {0x0100}, {0x0100}));
        fake.SetChannelBlock(2, FakeDemodulator::Block(1, {0x0604}, {0x0200}, {0x0220}));
        fake.SetProgram(0, 0,
                        programRecord({"Alpha", "P1", "1", "0", "", "0001", "0001", "0100", "0100", "0101", "0101", "0101",
                                "0101", "0102.", "0102.", "0110.", "0110.", "", ""},
                               true));
        fake.SetProgram(2, 0,
                        programRecord({"Gamma", "P3", "1", "2", "0604.", "0001", "0001", "0100", "0100", "0101", "0101",
                                "0101", "0101", "0102.", "0102.", "", "", "0300.", "0300."},
                               false));
    }

    // What a right click on the node opens: the popup's visible items, or
    // nothing when no menu opens.
    static QStringList rightClick(plat::TTreeView* tree, plat::TTreeNode* node) {
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &menu);
        QStringList items;
        if (auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* a : shown->actions())
                if (a->isVisible())
                    items << a->text();
            shown->close();
        }
        return items;
    }

    // The node kinds met on each level, in tree order, and what a right
    // click on each offered.
    static QStringList sweep(plat::TTreeView* tree) {
        QStringList offered;
        for (plat::TTreeNode* n : everyNode(tree)) {
            const QStringList items = rightClick(tree, n);
            if (!items.isEmpty())
                offered << n->Text() + ": " + items.join(", ");
        }
        return offered;
    }
    static QStringList levels(plat::TTreeView* tree) {
        QStringList out;
        for (plat::TTreeNode* n : everyNode(tree))
            out << QString::number(n->Level()) + ":" + n->Text();
        return out;
    }
};

TEST_F(DemodTreePopupsTest, NoNodeOfTheProgramTreesOpensAMenu) {
    openOnDevices({"F", "\tQPSK Demodulator-6(6B)", "\t\tD", "\tQPSK Demodulator(7 in 1)", "\t\tS"},
                  {{"D", &dev}, {"S", &dev}});
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    page6().PageControl4->SetActivePage(page6().TabSheet20);
    click(page6().BitBtn35); // Read: Alpha comes with the device's output
    clickTreeNode(page6().TreeView261, page6().TreeView261->Items.GetFirstNode()->Item(2)->Item(0));
    click(page6().BitBtn36); // Select Gamma into the output
    ASSERT_EQ(page6().TreeView361->Items.GetFirstNode()->Count(), 2);

    // Every kind of node the trees hold, level by level.
    const QStringList inputs = levels(page6().TreeView261);
    const QStringList outputs = levels(page6().TreeView361);
    for (const QString& kind : {"0:Input Programs Information", "1:CH1", "1:CH6", "2:Program1  Alpha*",
                                "3:Program No:0001", "3:Program Name:Alpha", "3:Provider:P1", "3:Encrypt:No",
                                "3:Encrypt:Yes", "3:PMT_PID:0100", "3:PCR_PID:0101", "3:Video_PID:0101",
                                "3:Audio_PID", "4:0102", "3:Private_PID", "4:0110", "3:CA_SYSTEM_ID", "4:0604",
                                "3:ECM_PID", "4:0300"})
        EXPECT_TRUE(inputs.contains(kind)) << kind.toStdString();
    for (const QString& kind : {"0:Output Programs Information", "1:Program1  Alpha", "2:Program No:0001",
                                "2:Program Name:Alpha", "2:Provider:P1", "2:PMT_PID:0100", "2:PCR_PID:0101",
                                "2:Video_PID:0101", "2:Audio_PID", "3:0102", "2:Private_PID", "3:0110",
                                "2:CA_SYSTEM_ID", "3:0604", "2:ECM_PID"})
        EXPECT_TRUE(outputs.contains(kind)) << kind.toStdString();

    const struct {
        const char* tree;
        plat::TTreeView* view;
    } sixChannel[] = {{"TreeView261", page6().TreeView261}, {"TreeView361", page6().TreeView361}};
    ScriptedDialogs dialogs;
    fake.ClearLog();
    const QString keys = key("N_pcr_pid") + key("o_mux_info") + key("o_pid");
    for (const auto& t : sixChannel) {
        SCOPED_TRACE(t.tree);
        EXPECT_EQ(sweep(t.view), QStringList{});
    }
    // The seven-in-one page's trees: a root and its channels, and a root.
    clickNode("S");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet25"));
    frm->parts.demod().PageControl5->setCurrentIndex(1);
    Demod7Page& p7 = frm->parts.demod().page7();
    EXPECT_EQ(levels(p7.TreeView271), (QStringList{"0:Input Programs Information", "1:CH1", "1:CH2", "1:CH3", "1:CH4",
                                                   "1:CH5", "1:CH6", "1:CH7"}));
    EXPECT_EQ(levels(p7.TreeView371), QStringList{"0:Output Programs Information"});
    const struct {
        const char* tree;
        plat::TTreeView* view;
    } sevenInOne[] = {{"TreeView271", p7.TreeView271}, {"TreeView371", p7.TreeView371}};
    for (const auto& t : sevenInOne) {
        SCOPED_TRACE(t.tree);
        EXPECT_EQ(sweep(t.view), QStringList{});
    }

    // Nothing was asked, sent or changed, and the link is free.
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_TRUE(fake.Frames().isEmpty());
    EXPECT_EQ(value("D", "N_pcr_pid") + value("D", "o_mux_info") + value("D", "o_pid"), keys);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

} // namespace
