// A right click on every node of the device windows' trees that have no
// popup of their own, each tree filled as the user gets it: the modulators'
// input trees after a program read from the device, the multi-function
// multiplexer's input tree after the first read of a device holding every
// kind of table, and the multiplexer-scrambler's association tree and
// service list after the user scrambled a program and built a service list.
// No menu opens, and nothing changes, is asked or is sent.
#include "DeviceWindowFixture.h"
#include "FakeChecksummedModulator.h"
#include "FakeMultiFunMux.h"
#include "EightChannelQamCapture.h"
#include "FakeRegisterDevice.h"
#include "ScramblerWindowFixture.h"

#include "common/Crc32Mpeg2.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/ModulatorInputs.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

using devmgrtest::FakeChecksummedModulator;
using devmgrtest::FakeQamOne;
using testsupport::ScriptedDialogs;

namespace {

std::vector<plat::TTreeNode*> everyNode(plat::TTreeView* tree) {
    std::vector<plat::TTreeNode*> out;
    for (plat::TTreeNode* n : tree->Items)
        out.push_back(n);
    return out;
}

// Every node as "level:text", in tree order: the kinds the tree holds.
QStringList levels(plat::TTreeView* tree) {
    QStringList out;
    for (plat::TTreeNode* n : everyNode(tree))
        out << QString::number(n->Level()) + ":" + n->Text();
    return out;
}

// What the user sees of the tree: every node with its state and images,
// and the selection.
QStringList looks(plat::TTreeView* tree) {
    QStringList out;
    for (plat::TTreeNode* n : everyNode(tree))
        out << QStringLiteral("%1 s%2 i%3/%4")
                   .arg(n->Text())
                   .arg(n->StateIndex())
                   .arg(n->ImageIndex())
                   .arg(n->SelectedIndex());
    out << "selected " + (tree->Selected() ? tree->Selected()->Text() : QStringLiteral("none"));
    return out;
}

// A right click on the node as the mouse gives it: the visible items of the
// popup it opens, none when no menu opens.
QStringList rightClick(plat::TTreeView* tree, plat::TTreeNode* node) {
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
        if (items.isEmpty())
            items << "(an empty menu)";
    }
    return items;
}

// The nodes whose right click offered something, with what it offered.
QStringList sweep(plat::TTreeView* tree) {
    QStringList offered;
    for (plat::TTreeNode* n : everyNode(tree)) {
        const QStringList items = rightClick(tree, n);
        if (!items.isEmpty())
            offered << n->Text() + ": " + items.join(", ");
    }
    return offered;
}

// Sweeps the tree and holds that nothing changed, was asked or was queued.
void expectNoMenuAnywhere(plat::TTreeView* tree, TBaseForm* w) {
    // Every node opened, as the user opens them to reach it.
    tree->expandAll();
    const QStringList before = looks(tree);
    const int queued = w->CommandQueue.Count();
    ScriptedDialogs dialogs;
    EXPECT_EQ(sweep(tree), QStringList{});
    EXPECT_EQ(looks(tree), before);
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(w->CommandQueue.Count(), queued);
}

// Holds that every kind of node is in the tree (a node's text begins with
// the kind's).
void expectKinds(plat::TTreeView* tree, const QStringList& kinds) {
    const QStringList present = levels(tree);
    for (const QString& kind : kinds)
        EXPECT_TRUE(std::any_of(present.begin(), present.end(), [&](const QString& p) { return p.startsWith(kind); }))
            << kind.toStdString() << "\n"
            << present.join("\n").toStdString();
}

// The nodes of an input's program read: the root, its groups, the
// programs and the input NIT's subtree.
QStringList programReadKinds(const QString& root, const QString& program) {
    return {"0:" + root,
            "1:PMT",
            "1:NIT",
            "2:" + program,
            "2:Network_id:3001",
            "2:Network_Descriptors",
            "3:40:Network_Name_Descriptor",
            "2:Transport_Stream_Descriptors",
            "3:transport_stream_id:1",
            "4:44:Cable_Delivery_System_Descriptor",
            "4:Logical_Channel_Descriptor"};
}

} // namespace

class DeviceTreePopups : public devmgrtest::DeviceWindowTest {
protected:
    // "Read" of the input tree, turned until the program read has ended.
    template <class Window>
    bool readPrograms(Window* w) {
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        return turnUntil(
            [&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && !w->Inputs->ProgramReadRunning; },
            600);
    }
};

TEST_F(DeviceTreePopups, TheFourChannelQamsInputTree) {
    FakeChecksummedModulator fake(device, FakeChecksummedModulator::Qam4);
    for (int n = 1; n <= 4; ++n) {
        fake.set((n << 8) | 0x03, QByteArray(1, char(n == 2 ? 1 : 0)));
        fake.set((n << 8) | 0x08, QByteArray(1, char(0xFF)));
        fake.set((n << 8) | 0x09, FakeQamOne::nullPackets(5));
        fake.set((n << 8) | 0x0A, FakeQamOne::nullPackets(5));
    }
    TForm4QAM* w = nullptr;
    openWindow(w, 5, 5, 2);
    QTest::mouseClick(w->IN_TS_TreeView->viewport(), Qt::LeftButton, {},
                      fixtures::NodePoint(w->IN_TS_TreeView, w->InputRoot(1)));
    ASSERT_TRUE(readPrograms(w));
    expectKinds(w->IN_TS_TreeView, programReadKinds(w->InputRoot(1)->Text(), "Program No.:2 Hubdesk Programme Two"));
    expectNoMenuAnywhere(w->IN_TS_TreeView, w);
}

TEST_F(DeviceTreePopups, TheDvbtModulatorsInputTree) {
    FakeChecksummedModulator fake(device, FakeChecksummedModulator::Dvbt);
    fake.set(0x0102, QByteArray(1, char(1)));
    fake.set(0x0107, QByteArray(1, char(0xFF)));
    const QByteArray nulls = FakeQamOne::nullPackets(43);
    for (int k = 0; k < 8; ++k)
        fake.set(0x0113 + k, nulls.mid(1024 * k, k == 7 ? 916 : 1024));
    TFromDVB_T* w = nullptr;
    openWindow(w, 5, 6, 2);
    ASSERT_TRUE(readPrograms(w));
    expectKinds(w->IN_TS_TreeView, programReadKinds(w->InputRoot(0)->Text(), "Program number:2 Hubdesk Programme Two"));
    expectNoMenuAnywhere(w->IN_TS_TreeView, w);
}

TEST_F(DeviceTreePopups, TheEightChannelQamsInputTree) {
    devmgrtest::FakeRegisterDevice fake{device};
    for (int n = 1; n <= 8; ++n) {
        fake.set((n << 8) | 0x08, QByteArray(1, char(0xFF)));
        fake.set((n << 8) | 0x09, FakeQamOne::nullPackets(5));
        fake.set((n << 8) | 0x0A, FakeQamOne::nullPackets(5));
    }
    devmgrtest::CaptureSelectedTables(fake);
    TForm_DVB_C8QAM* w = nullptr;
    openWindow(w, 7, 1, 2);
    w->IN_TS_TreeView->SetSelected(w->Inputs->InputRoot(1));
    ASSERT_TRUE(readPrograms(w));
    expectKinds(w->IN_TS_TreeView,
                programReadKinds(w->Inputs->InputRoot(1)->Text(), "Program No.:2 Hubdesk Programme Two"));
    expectNoMenuAnywhere(w->IN_TS_TreeView, w);
}

TEST_F(DeviceTreePopups, TheMultiFunctionMultiplexersInputTree) {
    devmgrtest::FakeMultiFunMux mux{device};
    devmgrtest::FakeRegisterDevice& fake = mux.regs;
    fake.set(0xFFF0, QByteArray::fromHex("020503010000"));
    fake.set(0xFFF5, QByteArray(65, char(0)));
    fake.set(0x1350, QByteArray::fromHex("0201000000000000"));
    fake.set(0x1360, QByteArray::fromHex("01000000"));
    fake.set(0x1310, QByteArray(60, char(0)));
    fake.set(0x1000, QByteArray(15, char(0)));
    fake.set(0x1140, QByteArray(1316, char(0xFF)));
    // Every table an input can hold, the other SDT made from the SDT.
    QByteArray other = mux.section(0x0011, 0x42);
    ASSERT_GT(other.size(), 4);
    other[0] = char(0x46);
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(other.constData()), size_t(other.size() - 4));
    for (int i = 0; i < 4; ++i)
        other[other.size() - 4 + i] = char(crc >> (24 - 8 * i));
    mux.setBuffer(0, mux.section(0x0000, 0x00));
    mux.setBuffer(1, mux.section(0x0011, 0x42));
    mux.setBuffer(2, other);
    mux.setBuffer(3, mux.section(0x0001, 0x01));
    mux.setBuffer(4, mux.section(0x0010, 0x40));
    mux.setBuffer(5, mux.section(0x1000, 0x02, 1) + mux.section(0x1001, 0x02, 2));
    TForm_Multi_Fun_MuL* w = load<TForm_Multi_Fun_MuL>(2, 3);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil(
        [&] {
            return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                   !w->ReadingAllInputs && !w->Searching && w->OutputReadIndex == -1;
        },
        800));
    ASSERT_TRUE(w->InputRecords[0]->ReadComplete);
    plat::TTreeNode* input = w->InputNodes[0];
    const QString root = "0:" + input->Text();
    const QString program = "2:" + devmgrtest::ChildNamed(input, "PMT")->Item(0)->Text();
    const QString stream = "3:" + devmgrtest::ChildNamed(input, "PMT")->Item(0)->Item(0)->Text();
    const QString others = "2:" + devmgrtest::ChildNamed(input, "Other")->Item(0)->Text();
    ASSERT_TRUE(others.contains("Other_SDT")) << others.toStdString();
    const QString service = "3:" + devmgrtest::ChildNamed(input, "Other")->Item(0)->Item(0)->Text();
    const QString serviceDescriptor = "4:" + devmgrtest::ChildNamed(input, "Other")->Item(0)->Item(0)->Item(0)->Text();
    expectKinds(w->ChanelList, {root, "1:CAT", "1:PMT", "1:NIT", "1:Other", "2:CA:1", program, stream,
                                "2:Network_id:3001", "3:Network_Descriptors", "4:40:Network_Name_Descriptor",
                                "3:Transport_Stream_Descriptors", "4:transport_stream_id:1",
                                "5:44:Cable_Delivery_System_Descriptor", "5:Logical_Channel_Descriptor", others,
                                service, serviceDescriptor});
    // The NIT's descriptor groups hang below its network node, as in the
    // output editors.
    EXPECT_EQ(devmgrtest::SubtreeTexts(devmgrtest::ChildNamed(input, "NIT")),
              (QStringList{"Network_id:3001", "  Network_Descriptors", "    40:Network_Name_Descriptor",
                           "  Transport_Stream_Descriptors", "    transport_stream_id:1",
                           "      44:Cable_Delivery_System_Descriptor", "      41:Service_List_Descriptor",
                           "      Logical_Channel_Descriptor"}));
    expectNoMenuAnywhere(w->ChanelList, w);
}

class ScramblerTreePopups : public devmgrtest::ScramblerWindowTest {};

TEST_F(ScramblerTreePopups, TheAssociationTreeAndTheServiceList) {
    TForm_JRJ* w = open();
    // Two programs scrambled by the user: one entry each.
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    for (int channel : {0x10, 0x11}) {
        w->InPutList->SetSelected(pmt(w, channel)->Item(0));
        emit w->PopupMenu1->aboutToShow();
        w->S1->trigger();
    }
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 2);
    w->PageControl1->SetActivePage(w->TabSheets[4]);
    click(w->RzCheckTree1, static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(1)));
    expectNoMenuAnywhere(w->RzCheckTree1, w);

    // The output NIT built from the channel tree's menu, with a service
    // list of two services typed on its page.
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* nit = w->NitNodeOf(scrambler::Output);
    ASSERT_NE(nit, nullptr);
    w->InPutList->SetSelected(nit);
    w->N1Click();
    ASSERT_GE(nit->Count(), 3);
    w->InPutList->SetSelected(nit->Item(2));
    w->AddTSA1Click();
    ASSERT_EQ(nit->Item(2)->Count(), 1);
    plat::TTreeNode* ts = nit->Item(2)->Item(0);
    w->InPutList->SetSelected(ts);
    w->AddNitDescriptorClick(0x41);
    ASSERT_EQ(ts->Count(), 1);
    click(w->InPutList, ts->Item(0));
    psi::TServiceListPage* list = w->NitPages->ServiceList;
    ASSERT_EQ(w->PageControl3->ActivePage(), list);
    for (const char* id : {"1", "2"}) {
        fixtures::TypeInto(list->ServiceIdEdit, id, list->AddButton);
        QTest::mouseClick(list->AddButton, Qt::LeftButton);
    }
    ASSERT_EQ(list->ServiceList->Items.Count(), 2);
    click(list->ServiceList, list->ServiceList->Items.GetFirstNode());
    const QStringList lines = list->Lines();
    expectNoMenuAnywhere(list->ServiceList, w);
    EXPECT_EQ(list->Lines(), lines);
}
