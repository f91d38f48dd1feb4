// The IP-output multiplexer's "IP输出节目选择" page against a fake
// multiplexer: two inputs searched, their programs double-clicked onto IP
// outputs, the numbers, marks, table nodes and PID lists that follow, the
// removal by the popup and the refusals. Then the "IP输出节目编辑" page:
// fields typed on the node's page, descriptors added by the tree's menu, and
// the tables built into sections that a standard decoder reads.
#include "DeviceRemoval.h"
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"
#include "TreeRightClick.h"

#include "common/Crc32Mpeg2.h"
#include "common/UploadPlan.h"
#include "devmgr/core/PidDialog.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/Modal.h"
#include "sectora/Sectora.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeRules.h"
#include "tests/sectora/PsiFixtures.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/devmgr/tseditors/TreePopup.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include "devmgr/core/Main.h"

using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

QByteArray outputRows() {
    QByteArray first(898, char(0)), second(898, char(0));
    first[0] = 2, second[0] = 2, second[1] = 1;
    first.replace(2, 14, QByteArray::fromHex("0001EF01010101005E0101010BB8"));
    first.replace(16, 14, QByteArray::fromHex("0101EF01010201005E0101020BB8"));
    return first;
}

class OutputSelection : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};
    devmgrtest::CaptureFake capture{mux};
    // The device's output channel switches.
    const char* outputSwitches = "01000000";

    // One pass-through row typed on its page: input 1, output 1, 0100 to 0200.
    void typePassThroughRow(TForm_Ipm128* w);
    // The routing and program map a device without placements answers (the
    // PAT entry for all outputs, no program), so a write after the window's
    // first read sends them as the window holds them.
    void holdNoPlacements() {
        QByteArray routing = QByteArray::fromHex("0100");
        for (int k = 0; k < 70; ++k)
            routing += QByteArray::fromHex("0000") + QByteArray(16, char(0xFF));
        mux.SetRegister(0x1045, routing);
        mux.SetRegister(0x1046, QByteArray::fromHex("01000000"));
    }
    // The seven blocks written after commands[select] answer their reads.
    void keepChannelBlocks(const QStringList& commands, int select) {
        for (int b = 0; b < 7; ++b)
            mux.SetRegister(0x1110, QByteArray(1, char(b)),
                            QByteArray::fromHex(commands[select + 1 + b].mid(18).toLatin1()) + QByteArray(1, char(0)));
    }

    TForm_Ipm128* open(int lag) {
        devmgrtest::SetAllInOneInputs(mux, 4, "0100010000000000", outputSwitches);
        QByteArray second(898, char(0));
        second[0] = 2, second[1] = 1;
        mux.SetRegister(0x1042, QByteArray::fromHex("0000"), outputRows());
        mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
        auto* w = load<TForm_Ipm128>(7, 4, lag);
        devmgrtest::AnswerWindowDefaults(mux, device, *w, 4);
        showByTreeClick();
        EXPECT_TRUE(drain());
        EXPECT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
        // Both inputs searched from the input page.
        for (int input : {0, 2}) {
            click(w->ChanelList, psi::FindChannelNode(w->ChanelList, input));
            QTest::mouseClick(w->Button2, Qt::LeftButton);
            EXPECT_TRUE(turnUntil(
                [&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }, 600));
        }
        w->PageControl1->SetActivePage(w->TabSheet3);
        plat::processMessages();
        return w;
    }
    void click(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }
    void doubleClick(plat::TTreeView* tree, plat::TTreeNode* node) {
        const QPoint at = fixtures::NodePoint(tree, node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    static plat::TTreeNode* program(TForm_Ipm128* w, int input, int k) {
        return psi::FindChannelNode(w->ChanelList_In, input)->Item(k);
    }
    // The editor tree's node of output o: the table of this key, then the
    // children at these positions.
    static plat::TTreeNode* editorNode(TForm_Ipm128* w, int o, const QString& tableKey,
                                       std::initializer_list<int> positions = {}) {
        plat::TTreeNode* node = psi::FindChildNoCase(w->TSTreeView, psi::FindChannelNode(w->TSTreeView, o),
                                                     tableKey == "PIDList" ? w->WindowTexts.text("PIDList")
                                                                           : psi::PsiTreeText(tableKey));
        for (int k : positions)
            node = node && k < node->Count() ? node->Item(k) : nullptr;
        return node;
    }
    // The right-click on a node: the object names (or texts) of the items offered.
    QStringList popup(TForm_Ipm128* w, plat::TTreeNode* node) {
        w->PopupMenu3Popup(fixtures::NodePoint(w->TSTreeView, node));
        QStringList names;
        for (QAction* a : w->PopupMenu3->actions())
            names << (a->objectName().isEmpty() ? a->text() : a->objectName());
        return names;
    }
    void choose(TForm_Ipm128* w, plat::TTreeNode* node, const QString& item) {
        popup(w, node);
        for (QAction* a : w->PopupMenu3->actions())
            if (a->objectName() == item || a->text() == item) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << item.toStdString();
    }
    // Two programs on output 0 and 1 (input 1's program 2 on both, input 3's
    // program 2 on output 1 as 3), the editor page shown.
    TForm_Ipm128* openEditor(int lag) {
        TForm_Ipm128* w = open(lag);
        click(w->ChanelList_Out, psi::FindChannelNode(w->ChanelList_Out, 0));
        doubleClick(w->ChanelList_In, program(w, 0, 1));
        click(w->ChanelList_Out, psi::FindChannelNode(w->ChanelList_Out, 1));
        doubleClick(w->ChanelList_In, program(w, 0, 1));
        doubleClick(w->ChanelList_In, program(w, 2, 1));
        w->PageControl1->SetActivePage(w->TabSheet4);
        plat::processMessages();
        return w;
    }
    // IP output 1's PSI places read back holding these packets, the rest
    // null packets.
    bool readBackPlaces(TForm_Ipm128* w, QByteArray packets) {
        while (packets.size() < 7 * 188)
            packets += QByteArray::fromHex("471FFF10").leftJustified(188, char(0xFF));
        mux.SetRegister(0x1043, QByteArray::fromHex("0000"), QByteArray::fromHex("00000100") + packets);
        w->ReadOutputSelection();
        return drain() && turnUntil([&] { return w->OutstandingCount == 0; });
    }
    // What the output NIT table node offers: a new NIT, then a copy of each
    // input's NIT the read brought.
    static QStringList nitTableItems(TForm_Ipm128* w) {
        QStringList items{"NITA1"};
        for (int n = 0; n < 8; ++n)
            if (!w->InNits[size_t(n)].empty() && w->InNits[size_t(n)][0])
                items << (n == 0   ? QStringLiteral("Add1")
                          : n == 1 ? QStringLiteral("objectAdd1TMenuItem1")
                                   : QStringLiteral("N2NIT%1").arg(n - 1));
        return items;
    }
    static QStringList children(plat::TTreeNode* node) {
        QStringList out;
        for (int k = 0; node && k < node->Count(); ++k)
            // Up to the first word of the service name.
            out << node->Item(k)->Text().left(node->Item(k)->Text().indexOf("Hubdesk") + 7);
        return out;
    }
};

} // namespace

TEST_F(OutputSelection, ProgramsDoubleClickedOntoOutputsKeepOneNumberAndOnePidEach) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        TForm_Ipm128* w = open(lag);
        const QString no = lag == 1 ? QString::fromUtf8("节目号:") : "Program No.:";
        plat::TTreeNode* out0 = psi::FindChannelNode(w->ChanelList_Out, 0);
        plat::TTreeNode* out1 = psi::FindChannelNode(w->ChanelList_Out, 1);
        ASSERT_NE(out0, nullptr);
        ASSERT_NE(out1, nullptr);
        ASSERT_EQ(psi::FindChannelNode(w->ChanelList_In, 0)->Count(), 2);

        click(w->ChanelList_Out, out0);
        doubleClick(w->ChanelList_In, program(w, 0, 1));
        EXPECT_EQ(children(out0), QStringList{"1_" + no + "2 Hubdesk"});
        EXPECT_EQ(program(w, 0, 1)->ImageIndex(), 4);
        EXPECT_EQ(program(w, 0, 0)->ImageIndex(), 5);
        // Input 3's program 2 meets the number 2: it gets 3, on output 2.
        click(w->ChanelList_Out, out1);
        EXPECT_EQ(w->ChanelList_Out->Selected(), out1);
        EXPECT_EQ(program(w, 0, 1)->ImageIndex(), 5);
        doubleClick(w->ChanelList_In, program(w, 2, 1));
        doubleClick(w->ChanelList_In, program(w, 0, 1));
        EXPECT_EQ(children(out1), (QStringList{"3_" + no + "3 Hubdesk", "1_" + no + "2 Hubdesk"}));
        EXPECT_EQ(w->Outputs.OutputProgramNumberAt(1, 1), 2);
        // The same input PIDs give the same output PIDs on both outputs.
        EXPECT_EQ(w->Outputs.OutPidTexts[0].mid(0, 3), w->Outputs.OutPidTexts[1].mid(3, 3));
        EXPECT_EQ(w->Outputs.OutPidTexts[1].first(), (lag == 1 ? QString::fromUtf8("输入") : "Input") + "=3;1001->1002");

        // The output's table nodes in the editor tree.
        plat::TTreeNode* edited = psi::FindChannelNode(w->TSTreeView, 1);
        const QStringList tables = devmgrtest::SubtreeTexts(edited);
        EXPECT_TRUE(tables.contains("  PAT:Transport_Stream_ID:0002")) << tables.join('\n').toStdString();
        EXPECT_TRUE(tables.contains((lag == 1 ? QString::fromUtf8("PID 列表") : "PID List")));
        EXPECT_TRUE(std::any_of(tables.begin(), tables.end(),
                                [](const QString& t) { return t.trimmed().endsWith("1001->1002"); }));

        // The popup offers the removal over a program node only, and removes
        // the program right-clicked, not the one selected before.
        EXPECT_EQ(devmgrtest::RightClickNode(w->ChanelList_Out, out1), QStringList{});
        click(w->ChanelList_Out, out1->Item(1));
        ASSERT_EQ(devmgrtest::RightClickNode(w->ChanelList_Out, out1->Item(0)), QStringList{"N2"});
        EXPECT_EQ(w->ChanelList_Out->Selected(), out1->Item(0));
        w->N2->trigger();
        EXPECT_EQ(children(out1), QStringList{"1_" + no + "2 Hubdesk"});
        EXPECT_EQ(w->ChanelList_Out->Selected(), out1);
        EXPECT_EQ(w->Outputs.ProgramCount(1), 1);
        EXPECT_EQ(program(w, 2, 1)->ImageIndex(), 5);
        EXPECT_EQ(program(w, 0, 1)->ImageIndex(), 4);
        // The program already on the output is not offered again; "使用" puts
        // the program right-clicked on it.
        EXPECT_EQ(devmgrtest::RightClickNode(w->ChanelList_In, program(w, 0, 1)), QStringList{});
        click(w->ChanelList_In, program(w, 0, 0));
        ASSERT_EQ(devmgrtest::RightClickNode(w->ChanelList_In, program(w, 2, 1)), QStringList{"N1"});
        EXPECT_EQ(w->ChanelList_In->Selected(), program(w, 2, 1));
        w->N1->trigger();
        EXPECT_EQ(children(out1), (QStringList{"1_" + no + "2 Hubdesk", "3_" + no + "3 Hubdesk"}));
        EXPECT_EQ(program(w, 0, 0)->ImageIndex(), 5);
        TearDown();
    }
}

TEST_F(OutputSelection, RefusalsAndWhatASearchTakesBack) {
    TForm_Ipm128* w = open(2);
    plat::TTreeNode* out0 = psi::FindChannelNode(w->ChanelList_Out, 0);
    {
        // No output selected.
        ScriptedDialogs boxes;
        w->ChanelList_Out->SetSelected(nullptr);
        doubleClick(w->ChanelList_In, program(w, 0, 0));
        EXPECT_EQ(boxes.texts(), QStringList{"Please select the channel after the operation!"});
    }
    click(w->ChanelList_Out, out0);
    {
        // A double click below the nodes, a program selected: no program
        // under the mouse.
        ScriptedDialogs boxes;
        click(w->ChanelList_In, program(w, 0, 1));
        const QPoint below(5, w->ChanelList_In->viewport()->height() - 3);
        ASSERT_EQ(w->ChanelList_In->GetNodeAt(below.x(), below.y()), nullptr);
        QTest::mouseClick(w->ChanelList_In->viewport(), Qt::LeftButton, {}, below);
        QTest::mouseDClick(w->ChanelList_In->viewport(), Qt::LeftButton, {}, below);
        EXPECT_EQ(boxes.texts(), QStringList{"Please select the channel after the operation!"});
        EXPECT_EQ(w->Outputs.ProgramCount(0), 0);
    }
    doubleClick(w->ChanelList_In, program(w, 0, 0));
    EXPECT_EQ(w->Outputs.ProgramCount(0), 1);
    // Forty program nodes: the next is refused.
    for (int k = 1; k < 40; ++k)
        psi::AddTreeNode(w->ChanelList_Out, out0, QStringLiteral("x"), 4, 0);
    {
        ScriptedDialogs boxes;
        doubleClick(w->ChanelList_In, program(w, 2, 1));
        EXPECT_EQ(boxes.texts(), QStringList{"More than the system maximum!"});
    }
    EXPECT_EQ(w->Outputs.ProgramCount(0), 1);
    // A new search of input 1 takes its programs off every output.
    w->PageControl1->SetActivePage(w->TabSheet1);
    click(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; },
                          600));
    EXPECT_EQ(w->Outputs.ProgramCount(0), 0);
    EXPECT_EQ(out0->Count(), 0);
    // The device is told the placement without them.
    EXPECT_TRUE(mux.Commands().contains("01010008104600040100" "0000"));
    // Deleting the output row empties its tables.
    w->PageControl1->SetActivePage(w->TabSheet3);
    click(w->ChanelList_Out, out0);
    doubleClick(w->ChanelList_In, program(w, 2, 0));
    EXPECT_EQ(w->Outputs.ProgramCount(0), 1);
    w->IpTable.RzListView1->SetSelected(w->IpTable.RzListView1->Items[0]);
    w->IpTable.Delete();
    EXPECT_EQ(w->Outputs.ProgramCount(0), 0);
    EXPECT_TRUE(w->Outputs.OutPmts[0].empty());
    EXPECT_EQ(psi::FindChannelNode(w->ChanelList_Out, 0), nullptr);
}

// ---- the output table editor ----

namespace {

std::vector<uint8_t> bytes(const char* hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    return {b.begin(), b.end()};
}

// The user picks item `index` of a drop-down list with the keys.
void pick(plat::TComboBox* combo, int index) {
    combo->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(combo, Qt::Key_Home);
    for (int k = 0; k < index; ++k)
        QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), index);
}

// What the library builds of a table, as the packets carry it.
template <class Create>
fixtures::SectionList built(Create create, int pid) {
    const uint8_t* packets = nullptr;
    const int n = create(&packets);
    EXPECT_GT(n, 0);
    return fixtures::SectionsFromPackets(std::vector<uint8_t>(packets, packets + std::max(n, 0)), pid);
}

} // namespace

TEST_F(OutputSelection, TypedFieldsAndMenuDescriptorsReachTheSectionsOfEveryOutput) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        TForm_Ipm128* w = openEditor(lag);
        ScriptedDialogs boxes;
        // The program number typed on output 1's PMT page: output 2 carries
        // the same program and gets it too.
        plat::TTreeNode* pmt = editorNode(w, 0, "PMT", {0});
        ASSERT_NE(pmt, nullptr);
        click(w->TSTreeView, pmt);
        ASSERT_EQ(w->EditorPage(), w->PMTTab);
        EXPECT_EQ(w->Edit14->Text(), "2");
        fixtures::TypeInto(w->Edit14, "00012");
        EXPECT_EQ(w->Edit14->Text(), "12");
        EXPECT_EQ(w->Outputs.OutputProgramNumberAt(0, 0), 12);
        EXPECT_EQ(w->Outputs.OutputProgramNumberAt(1, 0), 12);
        EXPECT_TRUE(editorNode(w, 1, "PMT", {0})->Text().startsWith(psi::PsiTreeText("Service_Id") + "12 "));
        // The PCR PID: every output that sends 0101 sends 0200 instead.
        fixtures::TypeInto(w->Edit16, "200");
        EXPECT_EQ(w->Edit16->Text(), "0200");
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

        // A NIT with three transport streams, made by the menu.
        plat::TTreeNode* nitTable = editorNode(w, 0, "NIT_Actual");
        choose(w, nitTable, "NITA1");
        plat::TTreeNode* streams = editorNode(w, 0, "NIT_Actual", {0, 1});
        ASSERT_NE(streams, nullptr);
        for (int k = 0; k < 3; ++k)
            choose(w, streams, "SA1");
        ASSERT_EQ(streams->Count(), 3);
        EXPECT_EQ(streams->Item(2)->Text(), "Transport_Stream_ID:0003");
        plat::TTreeNode* cableTs = streams->Item(0);
        choose(w, cableTs, "CableDeliverySystemDescriptorC1");
        EXPECT_EQ(popup(w, cableTs), (QStringList{"PrivateDescriptorA3", "ServiceListDescriptorE1",
                                                  "LogicalChannelDescriptorAddLogicalChannelDescriptorL1", "D5"}));
        choose(w, cableTs, "ServiceListDescriptorE1");
        choose(w, cableTs, "LogicalChannelDescriptorAddLogicalChannelDescriptorL1");
        EXPECT_EQ(popup(w, cableTs), (QStringList{"PrivateDescriptorA3", "D5"}));
        choose(w, streams->Item(1), "SatelliteDeliverySystemDescriptorS1");
        choose(w, streams->Item(2), "errestrialDeliverySystemDescriptorT1");

        // Cable: 474 MHz, 6.875 Msymbol/s, FEC 3/4; 10000 MHz is refused.
        click(w->TSTreeView, cableTs->Item(0));
        ASSERT_EQ(w->EditorPage(), w->cable_delivery_system_descriptor);
        EXPECT_EQ(w->Edit34->Text(), "0800.0000");
        pick(w->ComboBox24, 3);
        fixtures::TypeInto(w->Edit34, "10000");
        EXPECT_EQ(boxes.texts(), QStringList{w->WindowTexts.text("input")});
        boxes.clear();
        fixtures::TypeInto(w->Edit34, "474");
        fixtures::TypeInto(w->Edit35, "6.875");
        // Service 1 of type 0x19 on the service list.
        click(w->TSTreeView, cableTs->Item(1));
        ASSERT_EQ(w->EditorPage(), w->service_list_descriptor);
        fixtures::TypeInto(w->Edit43, "1");
        pick(w->ComboBox37, psi::ItemIndexByCode(psi::ServiceTypeCodeItems(), 0x19));
        QTest::mouseClick(w->Button17, Qt::LeftButton);
        EXPECT_TRUE(w->ServiceList->Items.GetFirstNode()->Text().startsWith("00001--->19="));
        // A second entry deleted again: the first remaining one is selected.
        fixtures::TypeInto(w->Edit43, "2");
        pick(w->ComboBox37, psi::ItemIndexByCode(psi::ServiceTypeCodeItems(), 0x01));
        QTest::mouseClick(w->Button17, Qt::LeftButton);
        ASSERT_EQ(w->ServiceList->Items.Count(), 2);
        click(w->ServiceList, w->ServiceList->Items.GetFirstNode()->getNextSibling());
        QTest::mouseClick(w->Button18, Qt::LeftButton);
        ASSERT_EQ(w->ServiceList->Items.Count(), 1);
        EXPECT_EQ(w->ServiceList->Selected(), w->ServiceList->Items.GetFirstNode());
        EXPECT_EQ(w->Edit43->Text(), "1");
        // Logical channel 5 of service 1, visible; 1024 is refused.
        click(w->TSTreeView, cableTs->Item(2));
        ASSERT_EQ(w->EditorPage(), w->Logical_Channel_Descriptor);
        fixtures::TypeInto(w->Edit28, "1");
        fixtures::TypeInto(w->Edit52, "1024");
        QTest::mouseClick(w->Button19, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{w->WindowTexts.text("isint")});
        boxes.clear();
        fixtures::TypeInto(w->Edit52, "5");
        QTest::mouseClick(w->Button19, Qt::LeftButton);
        // Satellite at 19.2, western, circular left, QPSK.
        click(w->TSTreeView, streams->Item(1)->Item(0));
        ASSERT_EQ(w->EditorPage(), w->satellite_delivery_system_descriptor);
        pick(w->ComboBox28, 1);
        pick(w->ComboBox25, 2);
        pick(w->ComboBox26, 1);
        fixtures::TypeInto(w->Edit41, "19.2");
        // Terrestrial at 474 MHz in units of 10 Hz.
        click(w->TSTreeView, streams->Item(2)->Item(0));
        ASSERT_EQ(w->EditorPage(), w->terrestrial_delivery_system_descriptor);
        fixtures::TypeInto(w->Edit42, "47400000");
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

        // The library's sections, read by a standard decoder.
        const TNitInfo* nitRecord = w->Outputs.OutNits[0][0];
        intptr_t cell = 0;
        const auto nit = fixtures::DecodeNit(built(
            [&](const uint8_t** out) { return CreateNIT(out, nitRecord, &cell, 1, PsiGet16(nitRecord->network_id)); },
            0x10));
        ASSERT_TRUE(nit);
        ASSERT_EQ(nit->streams.size(), 3u);
        const auto& cable = nit->streams[0].descriptors;
        ASSERT_EQ(cable.size(), 3u);
        EXPECT_EQ(cable[0].tag, 0x44);
        EXPECT_EQ(cable[0].data, bytes("04740000FFF20300687503"));
        EXPECT_EQ(cable[1].tag, 0x41);
        EXPECT_EQ(cable[1].data, bytes("000119"));
        EXPECT_EQ(cable[2].tag, 0x83);
        EXPECT_EQ(cable[2].data, bytes("0001FC05"));
        ASSERT_EQ(nit->streams[1].descriptors.size(), 1u);
        EXPECT_EQ(nit->streams[1].descriptors[0].data, bytes("000800000192C102700000"));
        ASSERT_EQ(nit->streams[2].descriptors.size(), 1u);
        EXPECT_EQ(nit->streams[2].descriptors[0].data, bytes("02D344401F0000FFFFFFFF"));
        EXPECT_EQ(nit->streams[0].originalNetworkId, 1);
        // Output 2's PAT and PMT: program 12 with its PCR on 0200.
        for (int o : {0, 1}) {
            const TPmtInfo* record = w->Outputs.OutPmts[o][0];
            const auto pmtTable = fixtures::DecodePmt(
                built([&](const uint8_t** out) { return CreatePMT(out, 0x1001, 1, 0, record); }, 0x1001), 12);
            ASSERT_TRUE(pmtTable);
            EXPECT_EQ(pmtTable->pcrPid, 0x0200);
            ASSERT_FALSE(pmtTable->streams.empty());
            EXPECT_EQ(pmtTable->streams[0].pid, 0x0200);
        }
        const TPatInfo* patList = w->Outputs.OutPatLists[1][0];
        const auto pat = fixtures::DecodePat(built(
            [&](const uint8_t** out) { return CreatePAT(out, 0, patList, 1, int(w->Outputs.OutTsIds[1][0]), 0x10); },
            0));
        ASSERT_TRUE(pat);
        EXPECT_TRUE(std::find(pat->programs.begin(), pat->programs.end(), std::make_pair(12, 0x1001)) !=
                    pat->programs.end());
        TearDown();
    }
}

TEST_F(OutputSelection, EditorCommitsCheckWhatIsTyped) {
    TForm_Ipm128* w = openEditor(2);
    // A private descriptor on output 1's PMT, for the descriptor rows.
    choose(w, editorNode(w, 0, "PMT", {0}), "PrivateDescriptorA1");
    // A PCR the null PID, a stream on a PID below the range.
    PsiSet16(w->Outputs.OutPmts[0][0]->pcr_pid, 0x1FFF);
    TStreamInfo* firstStream = w->Outputs.OutPmts[0][0]->streams;
    ASSERT_NE(firstStream, nullptr);
    PsiSet16(firstStream->elementary_pid, 0x0010);
    using Node = std::function<plat::TTreeNode*()>;
    const Node patEntry0 = [&] { return editorNode(w, 0, "PAT", {0, 0}); };
    const Node patEntry1 = [&] { return editorNode(w, 1, "PAT", {0, 1}); };
    const Node pmt0 = [&] { return editorNode(w, 0, "PMT", {0}); };
    const Node privateDescriptor = [&] { return editorNode(w, 0, "PMT", {0, 0}); };
    // The program's descriptors come first, then its streams.
    const Node streamNode = [&] {
        int descriptors = 0;
        for (const TDescriptorInfo* d = w->Outputs.OutPmts[0][0]->descriptors; d; d = d->next)
            ++descriptors;
        return editorNode(w, 0, "PMT", {0, descriptors});
    };
    const auto pmtPid = [&](int o, int number) {
        for (const TPatInfo* p = w->Outputs.OutPatLists[o][0]; p; p = p->next)
            if (PsiGet16(p->program_number) == number)
                return PsiGet16(p->pid) & 0x1FFF;
        return -1;
    };
    const auto lastDescriptor = [&](int o) {
        const TDescriptorInfo* d = w->Outputs.OutPmts[o][0]->descriptors;
        while (d && d->next)
            d = d->next;
        return d;
    };
    struct Case {
        const char* what;
        Node node;
        plat::TEdit* field;
        QString typed;
        QString box; // message key, "" for none
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"PID padded, on both outputs", patEntry0, w->Edit12, "20", "",
         [&] { return pmtPid(0, 2) == 0x20 && pmtPid(1, 2) == 0x20; }},
        {"the same PID again", patEntry0, w->Edit12, "20", "", [&] { return pmtPid(0, 2) == 0x20; }},
        {"a PID another input sends on", patEntry1, w->Edit12, "20", "ishave",
         [&] { return pmtPid(1, 3) == 0x1002 && w->Edit12->Text() == "1002"; }},
        {"below the range", patEntry0, w->Edit12, "10", "isinteger", [&] { return pmtPid(0, 2) == 0x20; }},
        {"the null PID", patEntry0, w->Edit12, "1FFF", "isinteger", [&] { return pmtPid(0, 2) == 0x20; }},
        // The range comes first, then the value as it stands, then the conflict test.
        {"a PID below the range left as it stands", streamNode, w->Edit15, "0010", "isinteger",
         [&] { return PsiGet16(firstStream->elementary_pid) == 0x10 && w->Edit15->Text() == "0010"; }},
        {"a null PCR and a PID of its output", pmt0, w->Edit16, "20", "ishave",
         [&] { return PsiGet16(w->Outputs.OutPmts[0][0]->pcr_pid) == 0x1FFF && w->Edit16->Text() == "1FFF"; }},
        {"a null PCR and a free PID: shown, nothing renamed", pmt0, w->Edit16, "0300", "",
         [&] { return PsiGet16(w->Outputs.OutPmts[0][0]->pcr_pid) == 0x1FFF && w->Edit16->Text() == "0300"; }},
        {"a null PCR and a PID below the range", pmt0, w->Edit16, "10", "isinteger",
         [&] { return PsiGet16(w->Outputs.OutPmts[0][0]->pcr_pid) == 0x1FFF && w->Edit16->Text() == "1FFF"; }},
        {"a null PCR left as it stands", pmt0, w->Edit16, "1FFF", "isinteger",
         [&] { return w->Edit16->Text() == "1FFF"; }},
        {"leading zeros", pmt0, w->Edit14, "00012", "", [&] { return w->Outputs.OutputProgramNumberAt(1, 0) == 12; }},
        {"zero", pmt0, w->Edit14, "0", "isint", [&] { return w->Edit14->Text() == "12"; }},
        {"too large", pmt0, w->Edit14, "65536", "isint", [&] { return w->Outputs.OutputProgramNumberAt(0, 0) == 12; }},
        {"a number of another program list", pmt0, w->Edit14, "3", "ProHave",
         [&] { return w->Outputs.OutputProgramNumberAt(0, 0) == 12; }},
        {"a one-digit tag", privateDescriptor, w->Edit21, "5", "",
         [&] {
             return lastDescriptor(0)->descriptor_tag == 0x05 && lastDescriptor(1)->descriptor_tag == 0x05 &&
                    privateDescriptor()->Text().startsWith("05:");
         }},
        {"an empty payload", privateDescriptor, w->Edit31, "", "",
         [&] { return lastDescriptor(0)->descriptor_length == 0 && lastDescriptor(1)->descriptor_length == 0; }},
        {"a payload past 255 bytes", privateDescriptor, w->Edit31, QString(512, 'A') + "B", "isinteger",
         [&] { return lastDescriptor(0)->descriptor_length == 0; }},
        // The id fields pad to four digits: emptied, they hold 0000.
        {"an emptied transport_stream_id", [&] { return editorNode(w, 0, "PAT", {0}); }, w->Edit17, "", "",
         [&] { return w->Outputs.OutTsIds[0][0] == 0 && w->Edit17->Text() == "0000"; }},
        {"an emptied network_id", [&] { return editorNode(w, 0, "NIT_Actual", {0}); }, w->Edit19, "", "",
         [&] {
             return PsiGet16(w->Outputs.OutNits[0][0]->network_id) == 0 && w->Edit19->Text() == "0000" &&
                    editorNode(w, 0, "NIT_Actual", {0})->Text() == "NIT:NetWork_ID:0000";
         }},
        {"an emptied SDT transport_stream_id", [&] { return editorNode(w, 0, "SDT_Actual", {0}); }, w->Edit32, "",
         "", [&] {
             return PsiGet16(w->Outputs.OutSdts[0][0]->transport_stream_id) == 0 && w->Edit32->Text() == "0000";
         }},
    };
    choose(w, editorNode(w, 0, "NIT_Actual"), "NITA1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs boxes;
        plat::TTreeNode* node = c.node();
        ASSERT_NE(node, nullptr);
        click(w->TSTreeView, node);
        // Typed, then left for the tree: one commit.
        fixtures::TypeInto(c.field, c.typed, w->TSTreeView);
        EXPECT_EQ(boxes.texts(), c.box.isEmpty() ? QStringList() : QStringList{w->WindowTexts.text(c.box)});
        EXPECT_TRUE(c.holds());
        // A refusal leaves the focus where the user took it.
        EXPECT_TRUE(w->TSTreeView->hasFocus());
    }
    // Pasted past the digit filter, a "$" number is its value.
    for (const auto& [pasted, box, number] :
         {std::tuple{"$3", "ProHave", 12}, std::tuple{"$0D", "", 13}, std::tuple{"$0", "isint", 13}}) {
        SCOPED_TRACE(pasted);
        ScriptedDialogs boxes;
        click(w->TSTreeView, pmt0());
        fixtures::PasteInto(w->Edit14, QString::fromLatin1(pasted), w->TSTreeView);
        EXPECT_EQ(boxes.texts(), *box ? QStringList{w->WindowTexts.text(box)} : QStringList());
        EXPECT_EQ(w->Outputs.OutputProgramNumberAt(0, 0), number);
        EXPECT_EQ(w->Edit14->Text(), QString::number(number));
    }

    // A running_status the list has no item for: a change of the service's
    // page stores the list's choice, 0 while it shows none.
    TServiceInfo* service = w->Outputs.OutSdts[0][0]->services;
    ASSERT_NE(service, nullptr);
    service->running_status = 5;
    click(w->TSTreeView, editorNode(w, 0, "SDT_Actual", {0, 0}));
    ASSERT_EQ(w->EditorPage(), w->SDTtab);
    EXPECT_EQ(w->ComboBox19->ItemIndex(), -1);
    pick(w->ComboBox17, 1);
    EXPECT_EQ(service->eit_schedule_flag, 1);
    EXPECT_EQ(service->running_status, 0);
    pick(w->ComboBox19, 2);
    EXPECT_EQ(service->running_status, 3);
}

TEST_F(OutputSelection, EditorMenuOffersPerNodeAndItsEdits) {
    TForm_Ipm128* w = openEditor(2);
    choose(w, editorNode(w, 0, "NIT_Actual"), "NITA1");
    choose(w, editorNode(w, 0, "NIT_Actual", {0, 1}), "SA1");
    const QStringList inputNits = nitTableItems(w);
    using Node = std::function<plat::TTreeNode*()>;
    const std::pair<Node, QStringList> offers[] = {
        {[&] { return psi::FindChannelNode(w->TSTreeView, 0); }, {}},
        {[&] { return editorNode(w, 0, "PAT"); }, {}},
        {[&] { return editorNode(w, 0, "PAT", {0}); }, {}},
        {[&] { return editorNode(w, 0, "CAT"); }, {}},
        {[&] { return editorNode(w, 0, "PIDList"); }, {"MenuAddPid"}},
        {[&] { return editorNode(w, 0, "PIDList", {0}); }, {}},
        {[&] { return editorNode(w, 0, "PMT", {0}); }, {"PrivateDescriptorA1"}},
        {[&] { return editorNode(w, 0, "PMT", {0, 0}); }, {"PrivateDescriptorA1", "D1"}},
        {[&] { return editorNode(w, 0, "SDT_Actual", {0, 0}); }, {"PrivateDescriptorA2"}},
        {[&] { return editorNode(w, 0, "SDT_Actual", {0, 0, 0}); }, {"D3"}},
        {[&] { return editorNode(w, 0, "NIT_Actual"); }, inputNits},
        {[&] { return editorNode(w, 0, "NIT_Actual", {0}); }, {"D5"}},
        {[&] { return editorNode(w, 0, "NIT_Actual", {0, 0}); }, {"NetworkNameN1", "PrivateDescriptorA3"}},
        {[&] { return editorNode(w, 0, "NIT_Actual", {0, 1}); }, {"SA1"}},
        {[&] { return editorNode(w, 0, "NIT_Actual", {0, 1, 0}); },
         {"PrivateDescriptorA3", "CableDeliverySystemDescriptorC1", "SatelliteDeliverySystemDescriptorS1",
          "errestrialDeliverySystemDescriptorT1", "ServiceListDescriptorE1",
          "LogicalChannelDescriptorAddLogicalChannelDescriptorL1", "D5"}},
    };
    for (const auto& [node, items] : offers) {
        plat::TTreeNode* n = node();
        ASSERT_NE(n, nullptr) << items.join(',').toStdString();
        EXPECT_EQ(popup(w, n), items) << n->Text().toStdString();
    }
    // A network name hides its own item.
    choose(w, editorNode(w, 0, "NIT_Actual", {0, 0}), "NetworkNameN1");
    EXPECT_EQ(popup(w, editorNode(w, 0, "NIT_Actual", {0, 0})), QStringList{"PrivateDescriptorA3"});

    // "NIT_Re" answered No keeps the NIT; Yes makes a new one.
    const TNitInfo* nit = w->Outputs.OutNits[0][0];
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        choose(w, editorNode(w, 0, "NIT_Actual"), "NITA1");
        EXPECT_EQ(boxes.texts(), QStringList{w->WindowTexts.text("NIT_Re")});
    }
    EXPECT_EQ(w->Outputs.OutNits[0][0], nit);
    EXPECT_NE(nit->descriptors, nullptr);
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        choose(w, editorNode(w, 0, "NIT_Actual"), "NITA1");
    }
    EXPECT_EQ(w->Outputs.OutNits[0][0]->descriptors, nullptr);
    EXPECT_EQ(editorNode(w, 0, "NIT_Actual", {0, 0})->Count(), 0);

    // A private descriptor on a stream reaches output 2's copy; deleting it
    // keeps the PID map.
    const int mapSize = int(w->Outputs.OutPidMap[1].size());
    choose(w, editorNode(w, 0, "PMT", {0, 0}), "PrivateDescriptorA1");
    EXPECT_EQ(editorNode(w, 0, "PMT", {0, 0})->Count(), 1);
    const TStreamInfo* copied = w->Outputs.OutPmts[1][0]->streams;
    ASSERT_NE(copied->descriptors, nullptr);
    EXPECT_EQ(copied->descriptors->descriptor_tag, 0xFE);
    EXPECT_EQ(editorNode(w, 1, "PMT", {0, 0})->Count(), 1);
    choose(w, editorNode(w, 0, "PMT", {0, 0, 0}), "D1");
    EXPECT_EQ(w->Outputs.OutPmts[1][0]->streams->descriptors, nullptr);
    EXPECT_EQ(int(w->Outputs.OutPidMap[1].size()), mapSize);
    // Deleting output 1's service descriptor: the node shows no name, output 2 keeps its own.
    choose(w, editorNode(w, 0, "SDT_Actual", {0, 0, 0}), "D3");
    EXPECT_EQ(w->Outputs.OutSdts[0][0]->services->descriptors, nullptr);
    EXPECT_EQ(editorNode(w, 0, "SDT_Actual", {0, 0})->Count(), 0);
    EXPECT_EQ(w->Outputs.OutputServiceName(0, 2), "");
    EXPECT_NE(w->Outputs.OutSdts[1][0]->services->descriptors, nullptr);

    // The custom pass-through dialog from output 2's "PID 列表" menu: a
    // taken output PID keeps it open.
    int runs = 0;
    plat::setModalRunner([&](QDialog&) {
        ++runs;
        TPID_Form* d = w->PidDialog;
        d->ComboBox1->SetItemIndex(1);
        fixtures::TypeInto(d->Edit1, "0700");
        fixtures::TypeInto(d->Edit2, "1002");
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{d->siLang_PID.text("ishave")});
        }
        fixtures::TypeInto(d->Edit2, "0701");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        return d->result();
    });
    choose(w, editorNode(w, 1, "PIDList"), "MenuAddPid");
    plat::setModalRunner({});
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(w->Outputs.OutPidTexts[1].last(), "Input=2;0700->0701");
    EXPECT_EQ(editorNode(w, 1, "PIDList")->Item(editorNode(w, 1, "PIDList")->Count() - 1)->Text(),
              "Input=2;0700->0701");
}

// "修改" on the IP output table moves output 1's tables to channel 5: the
// editor page follows the node selected afterwards.
// A right click on every node of the four trees of the window, each filled
// as the user gets it (two inputs searched, programs put on two outputs, a
// NIT with its name, a transport stream and a delivery descriptor added by
// the menu, a private descriptor on a stream): the node is selected and
// offers the items of its kind, or no menu; nothing is asked or sent.
TEST_F(OutputSelection, ARightClickOnEveryNodeOfTheFourTreesOffersItsKindsItems) {
    TForm_Ipm128* w = openEditor(2);
    choose(w, editorNode(w, 0, "NIT_Actual"), "NITA1");
    choose(w, editorNode(w, 0, "NIT_Actual", {0, 0}), "NetworkNameN1");
    choose(w, editorNode(w, 0, "NIT_Actual", {0, 1}), "SA1");
    choose(w, editorNode(w, 0, "NIT_Actual", {0, 1, 0}), "CableDeliverySystemDescriptorC1");
    choose(w, editorNode(w, 0, "PMT", {0, 0}), "PrivateDescriptorA1");
    ASSERT_EQ(editorNode(w, 0, "NIT_Actual", {0, 1, 0})->Count(), 1);
    ASSERT_EQ(editorNode(w, 0, "PMT", {0, 0})->Count(), 1);

    const QStringList inputNits = nitTableItems(w);
    const auto hasTag = [](const TDescriptorInfo* d, int tag) {
        for (; d; d = d->next)
            if (d->descriptor_tag == tag)
                return true;
        return false;
    };
    // The items of the editor tree's node by its table and level.
    const auto editorItems = [&](plat::TTreeNode* n) -> QStringList {
        std::vector<plat::TTreeNode*> path(size_t(n->Level() + 1));
        for (plat::TTreeNode* p = n; p; p = p->Parent())
            path[size_t(p->Level())] = p;
        const int level = n->Level();
        if (level == 0)
            return {};
        const int o = int(reinterpret_cast<intptr_t>(path[0]->Data()));
        const QString table = path[1]->Text();
        const int k = level >= 2 ? path[2]->Index() : -1;
        if (table == psi::PsiTreeText("PMT")) {
            const TPmtInfo* pmt = level >= 2 ? w->Outputs.OutPmts[size_t(o)][size_t(k)] : nullptr;
            int programDescriptors = 0;
            for (const TDescriptorInfo* d = pmt ? pmt->descriptors : nullptr; d; d = d->next)
                ++programDescriptors;
            if (level == 2)
                return {"PrivateDescriptorA1"};
            if (level == 3)
                return n->Index() < programDescriptors ? QStringList{"D1"}
                                                       : QStringList{"PrivateDescriptorA1", "D1"};
            return level == 4 ? QStringList{"D1"} : QStringList{};
        }
        if (table == psi::PsiTreeText("SDT_ACTUAL")) {
            if (level == 3) {
                const TServiceInfo* s = w->Outputs.OutSdts[size_t(o)][size_t(k)]->services;
                for (int i = 0; i < n->Index(); ++i)
                    s = s->next;
                return hasTag(s->descriptors, 0x48) ? QStringList{"PrivateDescriptorA2"}
                                                    : QStringList{"PrivateDescriptorA2", "A1"};
            }
            return level == 4 ? QStringList{"D3"} : QStringList{};
        }
        if (table == psi::PsiTreeText("NIT_ACTUAL")) {
            switch (level) {
            case 1: return inputNits;
            case 2: return {"D5"};
            case 3: {
                if (n->Index() == 1)
                    return {"SA1"};
                const TNitInfo* nit = w->Outputs.OutNits[size_t(o)][size_t(k)];
                return hasTag(nit->descriptors, 0x40) ? QStringList{"PrivateDescriptorA3"}
                                                      : QStringList{"NetworkNameN1", "PrivateDescriptorA3"};
            }
            case 4:
                // The one transport stream carries a cable delivery descriptor.
                return path[3]->Index() == 0 ? QStringList{"D5"}
                                             : QStringList{"PrivateDescriptorA3", "ServiceListDescriptorE1",
                                                           "LogicalChannelDescriptorAddLogicalChannelDescriptorL1",
                                                           "D5"};
            default: return {"D5"};
            }
        }
        // The custom pass-through item on the PID list (the implementer's place for it).
        if (table == w->WindowTexts.text("PIDList") && level == 1)
            return {"MenuAddPid"};
        return {};
    };
    // The program selection's trees select the program a popup is for;
    // the others every node right-clicked.
    struct Tree {
        const char* name;
        plat::TTreeView* tree;
        std::function<QStringList(plat::TTreeNode*)> items;
        bool selectsEveryNode;
    };
    const Tree trees[] = {
        {"ChanelList", w->ChanelList, [](plat::TTreeNode*) { return QStringList{}; }, true},
        {"ChanelList_In", w->ChanelList_In,
         [](plat::TTreeNode* n) {
             return n->Level() == 1 && n->ImageIndex() != 4 ? QStringList{"N1"} : QStringList{};
         },
         false},
        {"ChanelList_Out", w->ChanelList_Out,
         [](plat::TTreeNode* n) { return n->Level() == 1 ? QStringList{"N2"} : QStringList{}; }, false},
        {"TSTreeView", w->TSTreeView, editorItems, true},
    };
    const int queued = w->CommandQueue.Count();
    ScriptedDialogs boxes;
    for (const Tree& t : trees) {
        SCOPED_TRACE(t.name);
        for (QWidget* sheet : {w->TabSheet1, w->TabSheet3, w->TabSheet4})
            if (sheet->isAncestorOf(t.tree))
                w->PageControl1->SetActivePage(sheet);
        plat::processMessages();
        std::set<int> levels;
        for (plat::TTreeNode* n : fixtures::EveryNode(t.tree)) {
            SCOPED_TRACE(n->Text().toStdString());
            levels.insert(n->Level());
            plat::TTreeNode* before = t.tree->Selected();
            const QStringList expected = t.items(n);
            EXPECT_EQ(devmgrtest::RightClickNode(t.tree, n), expected);
            EXPECT_EQ(t.tree->Selected(), t.selectsEveryNode || !expected.isEmpty() ? n : before);
        }
        EXPECT_GE(levels.size(), t.tree == w->TSTreeView ? 6u : 2u);
    }
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(w->CommandQueue.Count(), queued);
}

TEST_F(OutputSelection, AModifiedOutputRowRefreshesTheEditorPage) {
    TForm_Ipm128* w = openEditor(2);
    click(w->TSTreeView, editorNode(w, 0, "PMT", {0}));
    ASSERT_EQ(w->EditorPage(), w->PMTTab);
    ASSERT_EQ(w->Edit14->Text(), "2");
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    TIpStreamTable& t = w->IpTable;
    t.RzListView1->SetSelected(t.RzListView1->Items[0]);
    fixtures::TypeInto(t.Edit50, "5");
    QTest::mouseClick(t.ModifyButton, Qt::LeftButton);
    ASSERT_EQ(t.RzListView1->Items[0]->Caption(), "5");
    // The programme's node went with the rebuilt tables; its table node is
    // the one selected now, and its page is shown.
    plat::TTreeNode* selected = w->TSTreeView->Selected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected, editorNode(w, 4, "PMT"));
    EXPECT_EQ(w->EditorPage(), w->ASITab);
    // The programme at its new place shows what it had.
    click(w->TSTreeView, editorNode(w, 4, "PMT", {0}));
    ASSERT_EQ(w->EditorPage(), w->PMTTab);
    EXPECT_EQ(w->Edit14->Text(), "2");
}

// ---- the PID pass-through page and the remap blocks ----

TEST_F(OutputSelection, PassThroughRowsAndTheOutputsMapsGoToTheRemapBlocks) {
    // The device's block of output channel 1, input 1: a hand-entered pair,
    // a plain one and one whose PIDs end in an FF byte.
    QByteArray block(1026, char(0xFF));
    block.replace(0, 14, QByteArray::fromHex("0000A100A2000100010000FF00FF"));
    mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), block);
    TForm_Ipm128* w = openEditor(2);
    ASSERT_EQ(w->PidMapReadBack.size(), 3u);
    const auto readBack = [&](size_t k) {
        const TPID& e = w->PidMapReadBack[k];
        return QStringLiteral("%1/%2:%3->%4/%5")
            .arg(e.InputChannel)
            .arg(e.OutputOrdinal)
            .arg(hd::ToHex((e.InputPid[0] << 8) | e.InputPid[1], 4))
            .arg(hd::ToHex((e.OutputPid[0] << 8) | e.OutputPid[1], 4))
            .arg(e.Kind);
    };
    EXPECT_EQ(readBack(0), "0/0:0100->0200/33");
    EXPECT_EQ(readBack(1), "0/0:0100->0100/39");
    EXPECT_EQ(readBack(2), "0/0:00FF->00FF/39");

    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    const auto addRow = [&](int input, int output, const QString& oldPid, const QString& newPid) {
        pick(w->ComboBox39, input);
        pick(w->ComboBox40, output);
        fixtures::TypeInto(w->Edit6, oldPid, w->Edit27);
        fixtures::TypeInto(w->Edit27, newPid, w->PIDADD);
        QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    };
    {
        ScriptedDialogs boxes;
        addRow(0, 0, "0", "200");
        addRow(0, 0, "100", "1FFF");
        EXPECT_EQ(boxes.texts(), QStringList(2, w->WindowTexts.text("isinteger")));
    }
    EXPECT_EQ(w->ListView1->Items.Count(), 0);
    addRow(0, 0, "100", "200");
    ASSERT_EQ(w->ListView1->Items.Count(), 1);
    plat::TListItem* row = w->ListView1->Items[0];
    EXPECT_EQ((QStringList{row->Caption(), row->SubItems[0], row->SubItems[1], row->SubItems[2]}),
              (QStringList{"1", "1", "0100", "0200"}));
    // A second row onto a PID output 1 sends already: the write is refused.
    addRow(1, 0, "300", "1001");
    {
        ScriptedDialogs boxes;
        w->WriteConfig();
        EXPECT_EQ(boxes.texts(), QStringList{w->WindowTexts.text("touchuanpid")});
    }
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->ListView1->Selected(), w->ListView1->Items[1]);
    QTest::mouseClick(w->PIDDELL, Qt::LeftButton);
    ASSERT_EQ(w->ListView1->Items.Count(), 1);

    // Output channel 1 carries inputs 1 and 2: input 1's block holds its
    // mapped PIDs once however many outputs carry them, then the row;
    // input 3's block goes out empty.
    mux.ClearLog();
    w->WriteConfig();
    ASSERT_TRUE(drain());
    EXPECT_EQ(mux.Commands().filter(QRegularExpression("^0101040612A0")),
              (QStringList{psi::PidTableCommand("12A0", 0, 0, {{0x0101, 0x0101}, {0xA100, 0xA200}}),
                           psi::PidTableCommand("12A0", 0, 2, {})}));

    // The output's row goes with the output.
    w->IpTable.RzListView1->SetSelected(w->IpTable.RzListView1->Items[0]);
    w->IpTable.Delete();
    EXPECT_EQ(w->ListView1->Items.Count(), 0);
}

// ---- the placement registers (0x1045, 0x1046, 0x1047) ----

namespace {

QString nullPackets(int n) {
    QString out;
    for (int k = 0; k < n; ++k)
        out += psi::NullPacketHex();
    return out;
}

// An 18-byte routing entry: PID, then the mask of these outputs.
QString routed(int pid, std::initializer_list<int> outputs) {
    QByteArray mask(16, char(0));
    for (int o : outputs)
        mask[15 - o / 8] = char(uint8_t(mask[15 - o / 8]) | (1 << (o % 8)));
    return hd::ToHex(pid, 4) + hd::BytesToHex(mask);
}
const QString kPatRoute = "0000" + QString(32, 'F');

// A program table of `count` entries of input 1 program n -> n.
void fillProgramTable(TProgramMap& map, int count, int first) {
    map.fill(0);
    map[0] = uint8_t(count >> 8), map[1] = uint8_t(count);
    for (int k = 0; k < count; ++k) {
        uint8_t* e = map.data() + 2 + 5 * k;
        e[0] = 0;
        e[1] = uint8_t((first + k) >> 8), e[2] = uint8_t(first + k);
        e[3] = e[1], e[4] = e[2];
    }
}

} // namespace

TEST_F(OutputSelection, PlacementRegistersArePackedFromTheOutputsTables) {
    TForm_Ipm128* w = openEditor(2);
    // Output 1: input 1's program 2; output 2: input 3's program 2 as 3,
    // input 1's program 2.
    QStringList map;
    w->PackOutProgramMap(map);
    EXPECT_EQ(map, QStringList{"0101001A1046001601000012" "00000002" "0002" "00010002" "0002" "02010002" "0003"});

    // The placed counts: none, exactly one full block, one more.
    struct Case {
        std::vector<int> counts; // program table counts of outputs 1, 2, 3
        QStringList heads;       // each command up to its entries
        int lastBytes;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, {"01010008104600040100" "0000"}, 0},
        {{100, 100, 20}, {"010105301046052C0100" "0528"}, 1320},
        {{100, 100, 21}, {"010105301046052C0200" "0528", "0101000E1046000A0201" "0006"}, 6},
    };
    for (const Case& c : cases) {
        for (int o = 0; o < 3; ++o)
            fillProgramTable(w->Outputs.OutProgramTable[o], c.counts[o], 100 * o + 1);
        QStringList commands;
        w->PackOutProgramMap(commands);
        ASSERT_EQ(commands.size(), c.heads.size());
        for (int k = 0; k < commands.size(); ++k)
            EXPECT_TRUE(commands[k].startsWith(c.heads[k])) << commands[k].left(40).toStdString();
        EXPECT_EQ(commands.last().size(), c.heads.last().size() + 2 * c.lastBytes);
        if (c.counts[2] == 21)
            // The 221st entry: input 1, output 3, program 221.
            EXPECT_TRUE(commands.last().endsWith("000200DD00DD"));
    }

    // Each output's NIT: none is six null packets; one made on output 1 by
    // the menu goes out in its packets, its count in front.
    EXPECT_EQ(w->PackOutNitPackets(1), "0101046E1047046A0100" + nullPackets(6));
    choose(w, editorNode(w, 0, "NIT_Actual"), "NITA1");
    const QString nit = psi::CreateNitHex(w->Outputs.OutNits[0][0], w->TableVersion,
                                          PsiGet16(w->Outputs.OutNits[0][0]->network_id));
    ASSERT_EQ(nit.size(), psi::kPacketDigits);
    EXPECT_EQ(w->PackOutNitPackets(0), "0101046E1047046A0001" + nit + nullPackets(5));

    // Routing: the PAT entry first; the SDT of both outputs, output 1's NIT,
    // every mapped PID on the outputs that map it.
    const QStringList routing = w->PackOutPidRouting();
    ASSERT_EQ(routing.size(), 1);
    EXPECT_TRUE(routing[0].startsWith("010104F2104504EE0100" + kPatRoute + routed(0x0011, {0, 1}) +
                                      routed(0x0010, {0})));
    for (const TPID& e : w->Outputs.OutPidMap[1])
        EXPECT_TRUE(routing[0].contains(routed(PsiGet16(e.OutputPid), {0, 1}).left(4)));
    EXPECT_EQ(routing[0].size(), 20 + 70 * 36);
}

TEST_F(OutputSelection, RoutingBlocksAsTheOutputsAndPassThroughRowsAsk) {
    TForm_Ipm128* w = open(2);
    // An output at channel 128 beside outputs 1 and 2.
    psi::AddChannelNode("128", w->ChanelList_Out, 127, 0, 0);
    const auto mapPids = [&](int o, int first, int count) {
        w->Outputs.OutPidMap[o].clear();
        for (int k = 0; k < count; ++k) {
            TPID e;
            PsiSet16(e.OutputPid, uint16_t(first + k));
            e.Kind = PidKindStream;
            w->Outputs.OutPidMap[o].push_back(e);
        }
    };
    struct Case {
        int pids;
        int blocks;
    };
    for (const Case c : {Case{69, 1}, Case{70, 2}}) {
        mapPids(127, 0x0100, c.pids);
        const QStringList routing = w->PackOutPidRouting();
        ASSERT_EQ(routing.size(), c.blocks);
        EXPECT_EQ(routing.last().mid(16, 4), hd::ToHex(c.blocks, 2) + hd::ToHex(c.blocks - 1, 2));
        if (c.blocks == 2)
            // The 70th PID, then 69 fillers equal to the PAT entry.
            EXPECT_EQ(routing.last().mid(20), routed(0x0100 + 69, {127}) + kPatRoute.repeated(69));
    }
    // A PID on the first and the last output, and a pass-through row of
    // output 2: the mask bytes 80, fourteen 00, 01.
    mapPids(127, 0x0200, 1);
    mapPids(0, 0x0200, 1);
    plat::TListItem* row = w->ListView1->Items.Add();
    row->SetCaption("1");
    row->SubItems.Add("2");
    row->SubItems.Add("0300");
    row->SubItems.Add("0400");
    const QStringList routing = w->PackOutPidRouting();
    EXPECT_EQ(routing[0].mid(20, 4 * 36), kPatRoute + "0200" "80" + QString(28, '0') + "01" + routed(0x0400, {1}) +
                                              kPatRoute);
}

namespace {

// A routing block of these entries, filled up with PAT entries.
QByteArray routingBlock(int n, int index, const QStringList& entries) {
    QString hex = hd::ToHex(n, 2) + hd::ToHex(index, 2) + entries.join(QString());
    for (int k = int(entries.size()); k < 70; ++k)
        hex += kPatRoute;
    return QByteArray::fromHex(hex.toLatin1());
}

// A NIT whose network name takes 250 bytes: two packets.
QString twoPacketNit() {
    TNitInfo* nit = new TNitInfo{};
    PsiSet16(nit->network_id, 0x0021);
    const QByteArray name(250, 'N');
    nit->descriptors = NewDescriptor(0x40, 250, reinterpret_cast<const uint8_t*>(name.constData()));
    const QString hex = psi::CreateNitHex(nit, 5, 0x0021);
    FreeNit(nit);
    return hex;
}

} // namespace

TEST_F(OutputSelection, PlacementRegistersReadBackRebuildTheOutputs) {
    // Input 1's remap block: a hand-entered pair and a plain one.
    QByteArray remap(1026, char(0xFF));
    remap.replace(0, 10, QByteArray::fromHex("0000A100A20001000300"));
    mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), remap);
    TForm_Ipm128* w = openEditor(2);
    ASSERT_EQ(w->PidMapReadBack.size(), 2u);
    // Output 1's PSI places hold what the window would write of them.
    int sdtPackets = 0;
    mux.SetRegister(0x1043, QByteArray::fromHex("0000"),
                    QByteArray::fromHex(w->IpOutPsiCommand(0, sdtPackets, {}).mid(16).toLatin1()));
    // What the device holds when the outputs are read again (the first
    // read found nothing placed).
    // Routing in two blocks: the pass-through PID on output 1, the plain
    // one on outputs 1 and 2, the CAT on output 2 (the device has none).
    mux.SetRegister(0x1045, QByteArray::fromHex("0100"),
                    routingBlock(2, 0, {kPatRoute, routed(0x0200, {0}), routed(0x0300, {0, 1})}));
    mux.SetRegister(0x1045, QByteArray::fromHex("0201"), routingBlock(2, 1, {routed(0x0001, {1})}));
    // Output 1 keeps input 1's program 2; an entry past the outputs; output
    // 2 is not listed.
    mux.SetRegister(0x1046, QByteArray::fromHex("0100"), QByteArray::fromHex("0100000C" "000000020002" "008000010001"));
    const QString nit = twoPacketNit();
    ASSERT_EQ(nit.size(), 2 * psi::kPacketDigits);
    mux.SetRegister(0x1047, QByteArray::fromHex("00"),
                    QByteArray::fromHex(("0002" + nit + nullPackets(4)).toLatin1()));
    ASSERT_EQ(w->Outputs.ProgramCount(1), 2);
    plat::TTreeNode* out0 = psi::FindChannelNode(w->ChanelList_Out, 0);
    plat::TTreeNode* out1 = psi::FindChannelNode(w->ChanelList_Out, 1);

    // "Button25" on the ASI page of output 1, while the device is busy and then not.
    click(w->TSTreeView, psi::FindChannelNode(w->TSTreeView, 0));
    ASSERT_EQ(w->EditorPage(), w->ASITab);
    w->OutstandingCount = 1;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button25, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
    }
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    w->OutstandingCount = 0;
    device.clearReceived();
    QTest::mouseClick(w->Button25, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 4);
    ASSERT_TRUE(drain());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').toStdString();
    EXPECT_EQ(receivedHex(), "01020005104300020000" "010200051047000100" "01020006104500020100"
                             "01020006104500020201" "01020006104600020100");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"IP 1 Read Complete!", "Read Complete!"}));

    // The hand-entered pair is a pass-through row again.
    ASSERT_EQ(w->ListView1->Items.Count(), 1);
    plat::TListItem* row = w->ListView1->Items[0];
    EXPECT_EQ((QStringList{row->Caption(), row->SubItems[0], row->SubItems[1], row->SubItems[2]}),
              (QStringList{"1", "1", "0100", "0200"}));
    // The plain pair on both outputs; output 1's PMT PID behind it.
    const auto entries = [&](int o) {
        QStringList out;
        for (const TPID& e : w->Outputs.OutPidMap[o])
            out << QStringLiteral("%1:%2->%3/%4")
                       .arg(e.InputChannel)
                       .arg(hd::ToHex(PsiGet16(e.InputPid), 4))
                       .arg(hd::ToHex(PsiGet16(e.OutputPid), 4))
                       .arg(e.Kind);
        return out;
    };
    const int pmtPid = [&] {
        for (const TPatInfo* p = w->InPatLists[0].front(); p; p = p->next)
            if (PsiGet16(p->program_number) == 2)
                return PsiGet16(p->pid) & 0x1FFF;
        return -1;
    }();
    ASSERT_EQ(entries(0).size(), 2);
    EXPECT_EQ(entries(0)[0], "0:0100->0300/39");
    EXPECT_TRUE(entries(0)[1].startsWith("0:" + hd::ToHex(pmtPid, 4) + "->")) << entries(0)[1].toStdString();
    EXPECT_TRUE(entries(0)[1].endsWith("/1"));
    // Output 1 carries its one program; output 2's programs, not listed,
    // left its tables, and its map kept nothing they used; the CAT routing
    // without a device CAT changed nothing.
    EXPECT_TRUE(entries(1).isEmpty()) << entries(1).join(' ').toStdString();
    EXPECT_EQ(children(out0), QStringList{"1_Program No.:2 Hubdesk"});
    EXPECT_EQ(out1->Count(), 0);
    EXPECT_EQ(w->Outputs.ProgramCount(1), 0);
    EXPECT_TRUE(w->Outputs.OutPmts[1].empty());
    EXPECT_TRUE(w->Outputs.OutPatLists[1].empty() || !w->Outputs.OutPatLists[1].front());
    // The NIT of two packets read as one section.
    ASSERT_EQ(w->Outputs.OutNits[0].size(), 1u);
    ASSERT_NE(w->Outputs.OutNits[0][0], nullptr);
    EXPECT_EQ(PsiGet16(w->Outputs.OutNits[0][0]->network_id), 0x0021);
    ASSERT_NE(w->Outputs.OutNits[0][0]->descriptors, nullptr);
    EXPECT_EQ(w->Outputs.OutNits[0][0]->descriptors->descriptor_length, 250);
    EXPECT_EQ(w->TableVersion, 5);
}

TEST_F(OutputSelection, TheOutputSelectionReadAndWhatAReplyCannotHold) {
    TForm_Ipm128* w = openEditor(2);
    device.clearReceived();
    w->ReadOutputSelection();
    EXPECT_EQ(w->OutstandingCount, 6);
    EXPECT_FALSE(w->ChanelList_Out->isEnabled());
    ASSERT_TRUE(drain());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    // The last row first.
    EXPECT_EQ(receivedHex(), "01020005104300020001" "010200051047000101" "01020005104300020000"
                             "010200051047000100" "01020006104500020100" "01020006104600020100");
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    EXPECT_TRUE(w->ChanelList_Out->isEnabled());

    // A NIT reply of an output past 128 is not looked at; 101 programs for
    // output 1 keep its table's 100 with a line in the log.
    int pending = 0, polls = 0;
    w->Outputs.OutNits[0].clear();
    w->WalkReply("0103000A" "10470006" "800100000000", pending, polls);
    EXPECT_TRUE(w->Outputs.OutNits[0].empty());
    QString entries;
    for (int k = 0; k < 101; ++k)
        entries += "0000" + hd::ToHex(k + 1, 4) + hd::ToHex(k + 1, 4);
    const int bytes = 4 + 101 * 6;
    w->WalkReply("0103" + hd::ToHex(bytes + 4, 4) + "1046" + hd::ToHex(bytes, 4) + "0100" + hd::ToHex(101 * 6, 4) +
                     entries,
                 pending, polls);
    EXPECT_EQ(w->Outputs.ProgramCount(0), 100);
    EXPECT_EQ(logTexts().last(), "Output 1 carries more than 100 programs; the others were not read.");
}

// ---- the write of every output table, and its read-back ----

void OutputSelection::typePassThroughRow(TForm_Ipm128* w) {
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    pick(w->ComboBox39, 0);
    pick(w->ComboBox40, 0);
    fixtures::TypeInto(w->Edit6, "100", w->Edit27);
    fixtures::TypeInto(w->Edit27, "200", w->PIDADD);
    QTest::mouseClick(w->PIDADD, Qt::LeftButton);
}

namespace {

// The register id of each set command, consecutive repeats counted:
// "1110x7".
QStringList setRuns(const QStringList& commands) {
    QStringList runs;
    QString last;
    int count = 0;
    const auto flush = [&] {
        if (count)
            runs << (count == 1 ? last : last + "x" + QString::number(count));
    };
    for (const QString& c : commands) {
        if (!c.startsWith("0101"))
            continue;
        const QString id = c.mid(8, 4);
        if (id == last) {
            ++count;
            continue;
        }
        flush();
        last = id;
        count = 1;
    }
    flush();
    return runs;
}

std::vector<uint8_t> packetsOf(const QString& command, int skip, int count) {
    const QByteArray b = QByteArray::fromHex(command.toLatin1()).mid(skip, count * 188);
    return {b.begin(), b.end()};
}

// Output channel 1's 49 slots as a write sent them (empty when it did not).
std::vector<uint8_t> channelOneSlots(const QStringList& commands) {
    const int select = int(commands.indexOf("010100051100000100"));
    std::vector<uint8_t> group;
    for (int b = 0; select >= 0 && b < 7 && select + 1 + b < commands.size(); ++b) {
        const std::vector<uint8_t> p = packetsOf(commands[select + 1 + b], 9, 7);
        group.insert(group.end(), p.begin(), p.end());
    }
    return group;
}

// The programs whose PMT output channel k's written slots carry, each on
// its PMT PID.
std::set<int> programsWrittenTo(const QStringList& commands, int k, const std::vector<int>& numbers,
                                const std::function<int(int)>& pmtPid = [](int n) { return 0x100 + n; }) {
    std::set<int> out;
    const int select = int(commands.indexOf("01010005110000010" + QString::number(k)));
    if (select < 0)
        return out;
    std::vector<uint8_t> group;
    for (int b = 0; b < 7; ++b) {
        const std::vector<uint8_t> p = packetsOf(commands.value(select + 1 + b), 9, 7);
        group.insert(group.end(), p.begin(), p.end());
    }
    for (const int n : numbers)
        if (fixtures::DecodePmt(fixtures::SectionsFromPackets(group, pmtPid(n)), n))
            out.insert(n);
    return out;
}

} // namespace

TEST_F(OutputSelection, SaveConfigurationSendsEveryOutputTableInOrder) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        TForm_Ipm128* w = openEditor(lag);
        // The second time the device holds what the first write sent: the
        // typed row comes back from its routing and remap blocks.
        EXPECT_EQ(w->ListView1->Items.Count(), lag - 1);
        if (w->ListView1->Items.Count() == 0)
            typePassThroughRow(w);
        ASSERT_EQ(w->ListView1->Items.Count(), 1);

        mux.ClearLog();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        const int total = w->ProgressBar1->Max();
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(w->ProgressBar1->isVisible());
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        const QStringList commands = mux.Commands();
        EXPECT_EQ(mux.Flagged(), QStringList{});
        EXPECT_EQ(total, commands.size());
        EXPECT_EQ(w->Label7->text(), QStringLiteral("%1/%1").arg(total));
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(w->ProgressBar1->isVisible());
        EXPECT_EQ(logTexts().last(), w->WindowTexts.text("saveok"));

        QStringList expected = {"1043", "1047", "1043", "1047"};
        for (int k = 0; k < 4; ++k)
            expected << "1100" << "1110x7" << "1120" << "1130";
        // Two inputs on output channel 1: two remap blocks. The routing and
        // the remap blocks came whole at the window's read (the second time
        // as the first write left them), so nothing is left out.
        EXPECT_EQ(boxes.texts(), QStringList{});
        expected << "1301" << "1304" << "1307" << "130A" << "12A0x2" << "1045" << "1046";
        EXPECT_EQ(setRuns(commands), expected);
        // The typed row in input 1's block, behind the outputs' pairs.
        const QStringList remaps = commands.filter(QRegularExpression("^0101040612A004020000"));
        ASSERT_EQ(remaps.size(), 1);
        EXPECT_TRUE(remaps[0].contains("A100A200")) << remaps[0].left(60).toStdString();

        // The slot table: 57 bytes though its lengths say 0x2F and 0x2B.
        const QStringList tables = commands.filter(QRegularExpression("^0101002F1120002B"));
        ASSERT_EQ(tables.size(), 4);
        for (const QString& t : tables)
            EXPECT_EQ(t.size(), 2 * 57);

        // What the device received, as a transport stream file: output
        // channel 1's 49 slots, then each IP output's PAT, SDT and NIT places.
        std::vector<uint8_t> stream;
        const int firstBlock = int(commands.indexOf(QRegularExpression("^010100051100000100$")));
        ASSERT_GE(firstBlock, 0);
        for (int b = 1; b <= 7; ++b) {
            const std::vector<uint8_t> p = packetsOf(commands[firstBlock + b], 9, 7);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        QTemporaryDir dir;
        const QString tsPath = dir.filePath("channel1.ts");
        {
            QFile f(tsPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(stream.data()), qint64(stream.size()));
        }
        QFile f(tsPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        const std::vector<uint8_t> ts(file.begin(), file.end());
        ASSERT_EQ(ts.size(), 49u * 188);
        // The reserved PAT of the first channel, then every program's PMT on
        // the PID its output PAT gives it.
        const auto reserved = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0));
        ASSERT_TRUE(reserved);
        EXPECT_EQ(reserved->tsId, 1);
        EXPECT_EQ(reserved->version, w->TableVersion);
        EXPECT_EQ(reserved->programs, (std::vector<std::pair<int, int>>{{0, 0x10}}));
        int pmts = 0;
        for (int o : {0, 1})
            for (const TPatInfo* e = w->Outputs.OutPatLists[size_t(o)].front(); e; e = e->next) {
                const int number = PsiGet16(e->program_number);
                if (number == 0)
                    continue;
                const auto pmt =
                    fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, PsiGet16(e->pid) & 0x1FFF), number);
                ASSERT_TRUE(pmt) << number;
                const TPmtInfo* model = nullptr;
                for (const TPmtInfo* p : w->Outputs.OutPmts[size_t(o)])
                    if (PsiGet16(p->program_number) == number)
                        model = p;
                ASSERT_NE(model, nullptr);
                EXPECT_EQ(pmt->pcrPid, PsiGet16(model->pcr_pid) & 0x1FFF);
                std::vector<int> streams;
                for (const TStreamInfo* s = model->streams; s; s = s->next)
                    streams.push_back(PsiGet16(s->elementary_pid) & 0x1FFF);
                std::vector<int> decoded;
                for (const auto& s : pmt->streams)
                    decoded.push_back(s.pid);
                EXPECT_EQ(decoded, streams) << number;
                ++pmts;
            }
        EXPECT_EQ(pmts, 3);
        // Each IP output's own PAT and SDT in its 0x1043 places.
        for (int o : {0, 1}) {
            const QString psi = commands.filter(QRegularExpression("^0101052C10430528" + hd::ToHex(o, 4)))
                                    .value(0);
            ASSERT_FALSE(psi.isEmpty());
            const std::vector<uint8_t> places = packetsOf(psi, 12, 7);
            const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(places, 0));
            ASSERT_TRUE(pat);
            EXPECT_EQ(pat->tsId, int(w->Outputs.OutTsIds[size_t(o)].front()));
            std::vector<std::pair<int, int>> model;
            for (const TPatInfo* e = w->Outputs.OutPatLists[size_t(o)].front(); e; e = e->next)
                model.emplace_back(PsiGet16(e->program_number), PsiGet16(e->pid) & 0x1FFF);
            auto programs = pat->programs;
            std::sort(programs.begin(), programs.end());
            std::sort(model.begin(), model.end());
            EXPECT_EQ(programs, model);
            const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(places, 0x11));
            ASSERT_TRUE(sdt);
            EXPECT_EQ(int(sdt->services.size()), w->Outputs.ProgramCount(o));
            // PAT present, and the SDT's packet count.
            EXPECT_EQ(psi.mid(20, 4), "01" + hd::ToHex(psi::EntryPacketCount(w->BuildOutputSdtHex(o)), 2));
        }
        TearDown();
    }
}

namespace {

// Output o carries these programs: PAT entries (number, PMT PID 0x100 +
// number) and, unless left out, a PMT of one video stream; `padding` bytes
// of descriptors make the PMT longer.
void carry(TForm_Ipm128* w, int o, const std::vector<int>& numbers, int padding = 0, int withoutPmt = -1) {
    TPatInfo* head = nullptr;
    TPatInfo** tail = &head;
    for (int n : numbers) {
        *tail = fixtures::patList({{uint16_t(n), uint16_t(0x100 + n)}});
        tail = &(*tail)->next;
        if (n != withoutPmt)
            w->Outputs.OutPmts[size_t(o)].push_back(
                fixtures::pmt(uint16_t(n), uint16_t(0x200 + n), padding ? fixtures::descriptorsOfBytes(padding) : nullptr,
                    fixtures::stream(0x02, uint16_t(0x200 + n))));
    }
    if (head)
        w->Outputs.OutPatLists[size_t(o)].push_back(head);
}

} // namespace

// Output channel 1 maps 257 PIDs of input 1: its block carries the first
// 256, one box names the last, and everything else of the write goes.
TEST_F(OutputSelection, ARemapBlockPastItsEntriesSendsTheFirstAndTheWriteGoesOn) {
    TForm_Ipm128* w = openEditor(2);
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    // Besides the pair the outputs map already (0101), 256 typed rows.
    std::vector<psi::TPidPair> pairs = {{0x0101, 0x0101}};
    for (int i = 0; i < 256; ++i) {
        const QString pid = hd::ToHex(quint64(0x0800 + i), 4);
        pick(w->ComboBox39, 0);
        pick(w->ComboBox40, 0);
        fixtures::TypeInto(w->Edit6, pid, w->Edit27);
        fixtures::TypeInto(w->Edit27, pid, w->PIDADD);
        QTest::mouseClick(w->PIDADD, Qt::LeftButton);
        pairs.push_back({uint16_t(0xA000 | (0x0800 + i)), uint16_t(0xA000 | (0x0800 + i))});
    }
    ASSERT_EQ(w->ListView1->Items.Count(), 256);
    ASSERT_TRUE(w->CheckPassThroughRows());

    mux.ClearLog();
    ScriptedDialogs boxes;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(boxes.texts(), QStringList{w->WindowTexts.text("PidMapOver").arg("1", "1:08FF->08FF")});
    const QStringList commands = mux.Commands();
    QStringList expected = {"1043", "1047", "1043", "1047"};
    for (int k = 0; k < 4; ++k)
        expected << "1100" << "1110x7" << "1120" << "1130";
    // The routing blocks carry every typed row.
    expected << "1301" << "1304" << "1307" << "130A" << "12A0x2" << "1045x4" << "1046";
    EXPECT_EQ(setRuns(commands), expected);
    pairs.resize(256);
    const QStringList remaps = commands.filter(QRegularExpression("^0101040612A004020000"));
    ASSERT_EQ(remaps.size(), 1);
    EXPECT_EQ(remaps[0], psi::PidTableCommand("12A0", 0, 0, pairs));
    EXPECT_EQ(logTexts().last(), w->WindowTexts.text("saveok"));
}

TEST_F(OutputSelection, OutputChannelsLeaveOutWhatDoesNotFitAndSpreadThePmts) {
    holdNoPlacements();
    TForm_Ipm128* w = openEditor(2);
    // The input PID an output PID stands for, by the input it comes from.
    EXPECT_EQ(w->Outputs.MappedInputPid(2, 0x0102), 0x0101);
    EXPECT_EQ(w->Outputs.MappedInputPid(0, 0x0101), 0x0101);
    EXPECT_EQ(w->Outputs.MappedInputPid(0, 0x0102), std::nullopt);
    struct Case {
        const char* what;
        std::function<void()> fill;
        QString box;                  // "" when none
        std::array<int, 4> groups;    // PMTs per output channel written
        bool refused = false;         // nothing goes out
    };
    const QString slotOver = w->WindowTexts.text("SlotOver").arg("1", "PMT 25");
    const QString noPat = w->WindowTexts.text("PmtNoPat").replace("%s", "7");
    const std::vector<Case> cases = {
        {"31 outputs with program 1 keep one copy",
         [&] {
             for (int o = 0; o < 31; ++o)
                 carry(w, o, {1});
         },
         "", {1, 0, 0, 0}},
        {"156 programs fill the four channels",
         [&] {
             for (int n = 1; n <= 156; ++n)
                 carry(w, (n - 1) % 128, {n});
         },
         "", {30, 42, 42, 42}},
        {"a PMT without a PAT entry", [&] { carry(w, 1, {7, 8}, 0, 8), carry(w, 0, {}); }, "", {1, 0, 0, 0}},
        {"two-packet PMTs past 49 slots", [&] { carry(w, 0, [] {
             std::vector<int> v;
             for (int n = 1; n <= 25; ++n)
                 v.push_back(n);
             return v;
         }(), 300); },
         slotOver + "\n" + hd::ProgramsLeftOutMessage({"25"}).english, {24, 0, 0, 0}},
        // Last: this refusal also drops the link.
        {"157 programs are too many",
         [&] {
             for (int n = 1; n <= 157; ++n)
                 carry(w, (n - 1) % 128, {n});
         },
         w->WindowTexts.text("MuxOver"), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int o = 0; o < TOutputPrograms::Outputs; ++o)
            w->Outputs.ClearOutputTables(o);
        c.fill();
        w->IpTable.IpTableChanged = true;
        const int version = w->TableVersion;
        mux.ClearLog();
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), c.box.isEmpty() ? QStringList{} : QStringList{c.box});
        if (c.refused) {
            // Nothing sent, nothing changed; too many programs for the
            // output channels close the connection with an empty queue.
            const bool dropsLink = c.box == w->WindowTexts.text("MuxOver");
            EXPECT_EQ(mux.Commands(), QStringList{});
            EXPECT_TRUE(w->IpTable.IpTableChanged);
            EXPECT_EQ(w->TableVersion, version);
            EXPECT_EQ(channel->LoggedIn.load(), !dropsLink);
            EXPECT_EQ(w->CommandQueue.Count(), 0);
            if (dropsLink)
                EXPECT_EQ(logTexts().last(), w->WindowTexts.text("ConDis"));
            EXPECT_TRUE(w->isEnabled());
            continue;
        }
        EXPECT_FALSE(w->IpTable.IpTableChanged);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(w->GroupPmts[size_t(k)].size()), c.groups[size_t(k)]) << k;
        if (c.box.startsWith(slotOver)) {
            // What fits the first channel's 49 slots still went.
            const QStringList tables = mux.Commands().filter(QRegularExpression("^0101002F1120002B"));
            ASSERT_FALSE(tables.isEmpty());
            int used = 0;
            for (int i = 0; i < 49; ++i)
                used += tables[0].mid(16 + 2 * i, 2) != "00";
            EXPECT_GE(used, 48);
        }
    }
    // The PMT whose program no PAT names is left out and named once, never
    // sent on PID 0; the rest of the write goes out.
    w->ConnectChannel();
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
    ASSERT_TRUE(drain());
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        w->Outputs.ClearOutputTables(o);
    carry(w, 0, {8});
    w->Outputs.OutPmts[0].push_back(fixtures::pmt(7, 0x207, nullptr, fixtures::stream(0x02, 0x207)));
    mux.ClearLog();
    ScriptedDialogs boxes;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{noPat});
    ASSERT_TRUE(drain());
    const QStringList sent = mux.Commands();
    EXPECT_TRUE(sent.contains(QStringLiteral("010100051100000100")));
    const QRegularExpression pmtOnPatPid(QStringLiteral("4740001[0-9A-F]0002"));
    for (const QString& command : sent)
        EXPECT_FALSE(command.contains(pmtOnPatPid)) << command.left(40).toStdString();
    EXPECT_EQ(int(w->GroupPmts[0].size()), 2);
}

namespace {

// Output o carries programs 1..count whole: carry()'s PAT and PMTs, a
// service each, a program-table entry each (input 1, same number) and the
// remap entries of their PMT and stream PIDs; `padding` of a program's
// descriptors makes its PMT longer.
void carryWhole(TForm_Ipm128* w, int o, int count, const std::function<int(int)>& padding) {
    TPatInfo* head = nullptr;
    TPatInfo** tail = &head;
    TServiceInfo* services = nullptr;
    TProgramMap& table = w->Outputs.OutProgramTable[size_t(o)];
    table.fill(0);
    for (int n = 1; n <= count; ++n) {
        *tail = fixtures::patList({{uint16_t(n), uint16_t(0x100 + n)}});
        tail = &(*tail)->next;
        w->Outputs.OutPmts[size_t(o)].push_back(fixtures::pmt(
            uint16_t(n), uint16_t(0x200 + n), padding(n) ? fixtures::descriptorsOfBytes(padding(n)) : nullptr,
            fixtures::stream(0x02, uint16_t(0x200 + n))));
        const uint8_t entry[5] = {0, uint8_t(n >> 8), uint8_t(n), uint8_t(n >> 8), uint8_t(n)};
        std::copy_n(entry, 5, table.begin() + 2 + 5 * (n - 1));
        for (const auto& [pid, kind] : {std::pair{0x100 + n, PidKindPmt}, std::pair{0x200 + n, PidKindStream}}) {
            TPID e;
            e.OutputOrdinal = uint8_t(o);
            PsiSet16(e.InputPid, uint16_t(pid));
            PsiSet16(e.OutputPid, uint16_t(pid));
            e.Kind = uint8_t(kind);
            w->Outputs.OutPidMap[size_t(o)].push_back(e);
        }
    }
    table[0] = uint8_t(count >> 8), table[1] = uint8_t(count);
    for (int n = count; n >= 1; --n)
        services = fixtures::service(uint16_t(n), 0, 0, 4, 0, nullptr, services);
    w->Outputs.OutPatLists[size_t(o)].push_back(head);
    w->Outputs.OutTsIds[size_t(o)].push_back(1);
    w->Outputs.OutSdts[size_t(o)].push_back(fixtures::sdt(1, 1, services));
}

} // namespace

// The write goes by its plan: a program whose PMT cannot be built, or finds
// no slot in its output channel, is in no IP output's PAT or SDT, no group
// slot, routing, remap block or program map entry of that write; the others
// keep their order; one box names each program left out.
TEST_F(OutputSelection, TheWritesPlanLeavesOutWholeTheProgramsWhosePmtDoesNotGo) {
    holdNoPlacements();
    TForm_Ipm128* w = openEditor(2);
    struct Row {
        const char* name;
        int programs;
        int tooLong; // the program whose PMT passes 1024 bytes; 0: none
        int padding; // every other PMT's descriptors
        std::vector<int> kept;
        QString firstLine;
    };
    const QString tooLong = "The PMT section is ";
    const std::vector<Row> rows = {
        {"control", 3, 0, 0, {1, 2, 3}, ""},
        {"the first PMT past 1024 bytes", 3, 1, 0, {2, 3}, tooLong},
        {"the middle PMT past 1024 bytes", 3, 2, 0, {1, 3}, tooLong},
        {"the last PMT past 1024 bytes", 3, 3, 0, {1, 2}, tooLong},
        // The reserved PAT and SDT and 23 two-packet PMTs fill 48 slots.
        {"two-packet PMTs past 49 slots", 25, 0, 300, {}, w->WindowTexts.text("SlotOver").arg("1", "PMT 24, PMT 25")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int o = 0; o < TOutputPrograms::Outputs; ++o)
            w->Outputs.ClearOutputTables(o);
        carryWhole(w, 0, row.programs, [&row](int n) { return n == row.tooLong ? 1100 : row.padding; });
        std::vector<int> kept = row.kept;
        if (kept.empty())
            for (int n = 1; n <= 23; ++n)
                kept.push_back(n);
        QStringList leftOut;
        for (int n = 1; n <= row.programs; ++n)
            if (std::find(kept.begin(), kept.end(), n) == kept.end())
                leftOut << QString::number(n);
        w->IpTable.IpTableChanged = true;
        mux.ClearLog();
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        if (leftOut.isEmpty()) {
            EXPECT_EQ(boxes.texts(), QStringList{});
        } else {
            ASSERT_EQ(boxes.texts().size(), 1);
            const QStringList lines = boxes.texts()[0].split('\n');
            EXPECT_TRUE(lines.first().startsWith(row.firstLine)) << lines.first().toStdString();
            EXPECT_EQ(lines.last(), hd::ProgramsLeftOutMessage(leftOut).english);
        }
        const QStringList commands = mux.Commands();
        // IP output 1's own PAT and SDT.
        const QString psi = commands.filter(QRegularExpression("^0101052C104305280000")).value(0);
        ASSERT_FALSE(psi.isEmpty());
        const fixtures::DecodedPrograms own = fixtures::DecodePrograms(packetsOf(psi, 12, 7));
        EXPECT_EQ(own.pat, kept);
        EXPECT_EQ(own.sdt, kept);
        // Output channel 1's slots: the PMT of every program sent, of no other.
        const std::vector<uint8_t> group = channelOneSlots(commands);
        ASSERT_EQ(group.size(), 49u * 188);
        for (int n = 1; n <= row.programs; ++n) {
            const bool sent = std::find(kept.begin(), kept.end(), n) != kept.end();
            EXPECT_EQ(bool(fixtures::DecodePmt(fixtures::SectionsFromPackets(group, 0x100 + n), n)), sent) << n;
        }
        // The routing carries to IP output 1 the PIDs of the programs sent.
        std::set<int> routed;
        for (const QString& c : commands.filter(QRegularExpression("^010104F2104504EE")))
            for (int k = 0; k < 70; ++k) {
                const QString entry = c.mid(20 + 36 * k, 36);
                const int pid = entry.left(4).toInt(nullptr, 16);
                if (pid >= 0x20 && (entry.right(2).toInt(nullptr, 16) & 1))
                    routed.insert(pid);
            }
        std::set<int> expected;
        for (int n : kept)
            expected.insert({0x100 + n, 0x200 + n});
        EXPECT_EQ(routed, expected);
        // Input 1's remap block for output channel 1: the streams sent.
        const QString remap = commands.filter(QRegularExpression("^0101040612A004020000")).value(0);
        ASSERT_FALSE(remap.isEmpty());
        std::set<int> remapped;
        for (const psi::TPidPair& pair : psi::PidTablePairs(QByteArray::fromHex(remap.mid(16).toLatin1())))
            remapped.insert(pair.output & 0x1FFF);
        std::set<int> streams;
        for (int n : kept)
            streams.insert(0x200 + n);
        EXPECT_EQ(remapped, streams);
        // The program map.
        std::vector<int> placed;
        for (const QString& c : commands.filter(QRegularExpression("^0101....1046")))
            for (int at = 24; at + 12 <= c.size(); at += 12)
                placed.push_back(c.mid(at + 8, 4).toInt(nullptr, 16));
        EXPECT_EQ(placed, kept);
    }
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        w->Outputs.ClearOutputTables(o);
}

// The routing and remap blocks go together, and the PMTs whose PIDs the
// remap moves go only with them. Input 1's program 2 sits on IP outputs 1
// and 2 with its PIDs as they come, input 3's program 2 on IP output 2 as
// 3 with its PIDs moved. Read whole, every program goes. With the routing
// cut, a program goes only where the device carried it at the read, from
// the same input on the same PIDs: after a read of a device that carried
// nothing, none goes; after a read of what an earlier write left, program
// 2 goes, and program 3 (moved) and one the operator put on IP output 1
// since stay out, named once in the box that names the routing; with the
// program map cut as well, nothing counts as carried. With IP output 2's
// PAT and SDT cut instead, program 3, which only that output names, stays
// out of the routing and the slots with them; program 2, which IP output 1
// names too, goes. With output channel 1's slots, where every PMT goes,
// not read whole, no program goes: not in a PAT, SDT, routing, program map
// or another channel's slots. "Button25" reading IP output 1 alone again
// leaves what IP output 2 carried at its own last read; reading IP output 2
// after a write that sent the routing whole leaves IP output 1 what that
// write put there.
TEST_F(OutputSelection, APmtNamingPidsTheRemapMovesGoesOnlyWithTheRemap) {
    // Output channels 1 and 2 carry inputs 1 and 3: the remap of input 3's
    // streams is written and read back.
    outputSwitches = "01010000";
    enum Cut {
        None,
        Routing,
        SecondPsi,
        KeptSlots,
        CarriedWhole,
        CarriedRouting,
        CarriedRoutingAndMap,
        CarriedRoutingAsiRead,
        WrittenAsiRead,
        WrittenUnansweredAsiRead
    };
    const auto name = [](Cut c) {
        switch (c) {
        case None:
            return "all whole";
        case Routing:
            return "routing cut, nothing carried";
        case SecondPsi:
            return "IP output 2's PAT and SDT cut";
        case KeptSlots:
            return "output channel 1's fourth block cut";
        case CarriedWhole:
            return "carried, a program added, all whole";
        case CarriedRouting:
            return "carried, a program added, routing cut";
        case CarriedRoutingAsiRead:
            return "carried, routing cut, IP output 1 read again alone, a program added";
        case WrittenAsiRead:
            return "carried, a program added and written whole, IP output 2 read again alone, routing cut";
        case WrittenUnansweredAsiRead:
            return "carried, a program added, its map write never answered whole, IP output 2 read again alone, "
                   "routing cut";
        default:
            return "carried, a program added, routing and program map cut";
        }
    };
    // The map write of the unanswered rows goes wrong each way once.
    std::vector<std::pair<Cut, testsupport::ReplyFault>> rows;
    for (const Cut cut : {None, Routing, SecondPsi, KeptSlots, CarriedWhole, CarriedRouting, CarriedRoutingAndMap,
                          CarriedRoutingAsiRead, WrittenAsiRead})
        rows.emplace_back(cut, testsupport::ReplyFault::None);
    for (const testsupport::ReplyFault fault : testsupport::replyFaults())
        rows.emplace_back(WrittenUnansweredAsiRead, fault);
    for (const auto& [cut, fault] : rows) {
        SCOPED_TRACE(name(cut));
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        const bool rewritten = cut == WrittenAsiRead || cut == WrittenUnansweredAsiRead;
        const bool carried = cut >= CarriedWhole;
        const bool routingCut =
            cut == Routing || cut == CarriedRouting || cut == CarriedRoutingAndMap || cut == CarriedRoutingAsiRead ||
            rewritten;
        holdNoPlacements();
        if (cut == Routing)
            mux.SetRegister(0x1045, mux.Register(0x1045).left(40));
        if (cut == SecondPsi)
            mux.SetRegister(0x1043, QByteArray::fromHex("0001"), QByteArray::fromHex("00010100"));
        // Output channel 1's fourth block cut: its slots stay the device's.
        if (cut == KeptSlots)
            mux.SetRegister(0x1110, QByteArray(1, char(3)), QByteArray(600, char(0xFF)));
        TForm_Ipm128* w = openEditor(2);
        // The program the operator puts on IP output 1 after the read.
        int added = -1;
        if (carried) {
            // Written whole; the device keeps it and the window reads it back.
            {
                ScriptedDialogs dialogs;
                dialogs.allowUnusedAnswers();
                w->IpTable.IpTableChanged = true;
                mux.ClearLog();
                QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
                ASSERT_TRUE(drain());
                ASSERT_TRUE(settleWindow(w));
            }
            const QStringList written = mux.Commands();
            const int select = int(written.indexOf("010100051100000100"));
            ASSERT_GE(select, 0);
            keepChannelBlocks(written, select);
            ASSERT_FALSE(written.filter(QRegularExpression("^010104F2104504EE")).isEmpty());
            if (cut != CarriedWhole && !rewritten)
                mux.SetRegister(0x1045, mux.Register(0x1045, QByteArray::fromHex("0100")).left(40));
            if (cut == CarriedRoutingAndMap)
                mux.SetRegister(0x1046, mux.Register(0x1046, QByteArray::fromHex("0100")).left(6));
            {
                ScriptedDialogs dialogs;
                dialogs.allowUnusedAnswers();
                QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
                ASSERT_TRUE(drain(800));
                ASSERT_TRUE(settleWindow(w, 800));
            }
            if (cut == CarriedRoutingAsiRead) {
                // "Button25" reads IP output 1 again, the routing cut again:
                // what IP output 2 carried at the last read of it stands.
                click(w->TSTreeView, psi::FindChannelNode(w->TSTreeView, 0));
                ASSERT_EQ(w->EditorPage(), w->ASITab);
                QTest::mouseClick(w->Button25, Qt::LeftButton);
                ASSERT_TRUE(drain(800));
                ASSERT_TRUE(settleWindow(w, 800));
            }
            // The read takes the inputs' programs off the outputs, and a
            // whole program map puts them back.
            const int before = w->Outputs.ProgramCount(0);
            EXPECT_EQ(before, cut == CarriedRoutingAndMap ? 0 : 1);
            if (cut != CarriedRoutingAndMap)
                EXPECT_EQ(w->Outputs.ProgramCount(1), 2);
            click(w->ChanelList_Out, psi::FindChannelNode(w->ChanelList_Out, 0));
            doubleClick(w->ChanelList_In, program(w, 0, 0));
            ASSERT_EQ(w->Outputs.ProgramCount(0), before + 1);
            added = w->Outputs.OutputProgramNumberAt(0, before);
            ASSERT_FALSE(added == 2 || added == 3) << added;
            // Its PIDs go as they come: the remap does not move them.
            for (const TPID& e : w->Outputs.OutPidMap[0])
                ASSERT_EQ(PsiGet16(e.InputPid) & 0x1FFF, PsiGet16(e.OutputPid) & 0x1FFF);
            if (rewritten) {
                // Sent whole with the routing: the device carries it from
                // then on, though "Button25" reads only IP output 2 again;
                // unless its program map write was never answered whole
                // (the link lost before it goes again): the device may hold
                // the write or not.
                {
                    ScriptedDialogs dialogs;
                    dialogs.allowUnusedAnswers();
                    w->IpTable.IpTableChanged = true;
                    // The program map's one block, the write's last placing frame.
                    int entries = 0;
                    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
                        entries += w->Outputs.ProgramCount(o);
                    const QByteArray mapWrite =
                        QByteArray::fromHex(("0101" + hd::ToHex(entries * 6 + 8, 4) + "1046").toLatin1());
                    device.rules().setFault(
                        testsupport::FaultSwitch{fault, mapWrite, testsupport::kHeldUntilReleased, 1});
                    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
                    if (fault == testsupport::ReplyFault::None)
                        ASSERT_TRUE(drain());
                    else
                        ASSERT_TRUE(loseLinkAfterFault(4000, [&] { return w->OutstandingCount < 0; }));
                    device.rules().setFault(testsupport::ReplyFault::None);
                    ASSERT_TRUE(settleWindow(w));
                }
                mux.SetRegister(0x1045, mux.Register(0x1045, QByteArray::fromHex("0100")).left(40));
                click(w->TSTreeView, psi::FindChannelNode(w->TSTreeView, 1));
                ASSERT_EQ(w->EditorPage(), w->ASITab);
                QTest::mouseClick(w->Button25, Qt::LeftButton);
                ASSERT_TRUE(drain(800));
                ASSERT_TRUE(settleWindow(w, 800));
                ASSERT_EQ(w->Outputs.ProgramCount(0), 2);
            }
        }
        // Each program's PIDs and PMT PID on the outputs that hold it.
        std::map<int, std::set<uint16_t>> pids;
        std::map<int, int> pmtPids;
        std::array<std::vector<int>, 2> placed;
        QStringList order;
        for (int o : {0, 1}) {
            const PPAT_INFOS& pats = w->Outputs.OutPatLists[size_t(o)];
            ASSERT_FALSE(pats.empty()) << o;
            for (const TPmtInfo* pmt : w->Outputs.OutPmts[size_t(o)]) {
                const int n = PsiGet16(pmt->program_number);
                placed[size_t(o)].push_back(n);
                if (!order.contains(QString::number(n)))
                    order << QString::number(n);
                for (uint16_t pid : psi::ProgramPids(pats.front(), pmt))
                    pids[n].insert(pid);
                for (const TPatInfo* e = pats.front(); e; e = e->next)
                    if (PsiGet16(e->program_number) == n)
                        pmtPids[n] = PsiGet16(e->pid) & 0x1FFF;
            }
        }
        ASSERT_EQ(pmtPids.size(), carried ? 3u : 2u);
        std::set<int> goes;
        if (cut == None || cut == CarriedWhole)
            goes = {2, 3, added};
        else if (cut == SecondPsi || cut == CarriedRouting || cut == CarriedRoutingAsiRead)
            goes = {2};
        else if (cut == WrittenAsiRead)
            goes = {2, added};
        else if (cut == WrittenUnansweredAsiRead)
            goes = {2};
        goes.erase(-1);
        w->IpTable.IpTableChanged = true;
        mux.ClearLog();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        const QStringList commands = mux.Commands();
        const QStringList routing = commands.filter(QRegularExpression("^010104F2104504EE"));
        EXPECT_EQ(routing.isEmpty(), routingCut);
        // Routed anywhere: the PIDs of the programs that go, none only of those left out.
        std::set<uint16_t> routed;
        for (const QString& c : routing)
            for (int k = 0; k < 70; ++k) {
                const QString entry = c.mid(20 + 36 * k, 36);
                if (entry.mid(4) != QString(32, '0'))
                    routed.insert(uint16_t(entry.left(4).toInt(nullptr, 16)));
            }
        for (const auto& [n, theirs] : pids)
            for (uint16_t pid : theirs) {
                bool shared = false;
                for (int other : goes)
                    shared = shared || (other != n && pids[other].count(pid));
                if (!routingCut && !shared)
                    EXPECT_EQ(bool(routed.count(pid)), bool(goes.count(n))) << n << " " << pid;
            }
        for (int o : {0, 1}) {
            const QString psi = commands.filter(QRegularExpression("^0101052C10430528" + hd::ToHex(o, 4))).value(0);
            // The device keeps the PAT and SDT it did not send whole.
            if (cut == SecondPsi && o == 1) {
                EXPECT_TRUE(psi.isEmpty());
                continue;
            }
            ASSERT_FALSE(psi.isEmpty()) << o;
            std::vector<int> expected;
            for (int n : placed[size_t(o)])
                if (goes.count(n))
                    expected.push_back(n);
            const fixtures::DecodedPrograms own = fixtures::DecodePrograms(packetsOf(psi, 12, 7));
            std::vector<int> pat = own.pat, sdt = own.sdt;
            std::sort(expected.begin(), expected.end());
            std::sort(pat.begin(), pat.end());
            std::sort(sdt.begin(), sdt.end());
            EXPECT_EQ(pat, expected) << o;
            EXPECT_EQ(sdt, expected) << o;
        }
        const std::vector<uint8_t> group = channelOneSlots(commands);
        if (cut == KeptSlots) {
            // The device keeps the slots it did not send whole, and no other
            // channel takes their PMTs.
            EXPECT_TRUE(group.empty());
            std::vector<int> numbers;
            for (const auto& [n, pmtPid] : pmtPids)
                numbers.push_back(n);
            for (int k = 1; k < 4; ++k)
                EXPECT_EQ(programsWrittenTo(commands, k, numbers, [&](int n) { return pmtPids[n]; }), std::set<int>{})
                    << k;
        } else {
            ASSERT_EQ(group.size(), 49u * 188);
            for (const auto& [n, pmtPid] : pmtPids)
                EXPECT_EQ(bool(fixtures::DecodePmt(fixtures::SectionsFromPackets(group, pmtPid), n)),
                          bool(goes.count(n)))
                    << n;
        }
        // The program map places the programs that go, when it goes.
        std::set<int> mapped;
        const QStringList maps = commands.filter(QRegularExpression("^0101....1046"));
        for (const QString& c : maps)
            for (int at = 24; at + 12 <= c.size(); at += 12)
                mapped.insert(c.mid(at + 8, 4).toInt(nullptr, 16));
        EXPECT_EQ(maps.isEmpty(), cut == CarriedRoutingAndMap);
        if (!maps.isEmpty())
            EXPECT_EQ(mapped, goes);
        const QStringList lines = boxes.texts().filter("were left out of the upload");
        QStringList leftOut;
        for (const QString& n : order)
            if (!goes.count(n.toInt()))
                leftOut << n;
        if (leftOut.isEmpty()) {
            EXPECT_EQ(lines, QStringList{});
        } else {
            ASSERT_EQ(lines.size(), 1) << boxes.texts().join(" | ").toStdString();
            EXPECT_TRUE(lines[0].endsWith(hd::ProgramsLeftOutMessage(leftOut).english)) << lines[0].toStdString();
            const char* notWhole = routingCut ? "1045" : cut == KeptSlots ? "1110 (1)" : "1043 (IP 2)";
            EXPECT_TRUE(boxes.texts().filter("Not read whole").value(0).contains(notWhole))
                << boxes.texts().join(" | ").toStdString();
            // One box names both: what was not read whole, and the programs.
            EXPECT_EQ(boxes.texts().filter("Not read whole"), lines) << boxes.texts().join(" | ").toStdString();
        }
        TearDown();
        // The next row's device holds no PSI of its own, as at the start.
        const std::optional<QByteArray> psiDefault = device.registerDefault(0x1043);
        ASSERT_TRUE(psiDefault.has_value());
        for (const char* key : {"0000", "0001"}) {
            const QByteArray output = QByteArray::fromHex(key);
            mux.SetRegister(0x1043, output, output + psiDefault->mid(2));
        }
        QByteArray nullPackets;
        for (int p = 0; p < 7; ++p)
            nullPackets += QByteArray::fromHex("471FFF10") + QByteArray(184, char(0xFF));
        for (int b = 0; b < 7; ++b)
            mux.SetRegister(0x1110, QByteArray(1, char(b)), nullPackets + char(b));
        mux.ClearLog();
        device.clearReceived();
    }
}

TEST_F(OutputSelection, OutputChannelSlotsAndIpOutputPsiReadBack) {
    TForm_Ipm128* w = openEditor(1);
    // Output channel 1 filled to its last slot: 14 two-packet and 14
    // one-packet PMTs besides the editor's two.
    std::vector<int> twoPackets, onePacket;
    for (int n = 100; n < 114; ++n)
        twoPackets.push_back(n), onePacket.push_back(n + 14);
    carry(w, 5, twoPackets, 300);
    carry(w, 6, onePacket);
    mux.ClearLog();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_TRUE(settleWindow(w));
    const QStringList commands = mux.Commands();
    const int select = int(commands.indexOf("010100051100000100"));
    ASSERT_GE(select, 0);
    // The device keeps what was written and answers it.
    keepChannelBlocks(commands, select);
    for (int o : {0, 1}) {
        const QString psi =
            commands.filter(QRegularExpression("^0101052C10430528" + hd::ToHex(o, 4))).value(0);
        mux.SetRegister(0x1043, QByteArray::fromHex(hd::ToHex(o, 4).toLatin1()),
                        QByteArray::fromHex(psi.mid(16).toLatin1()));
    }
    std::vector<int> written;
    for (const TPmtInfo* p : w->GroupPmts[0])
        written.push_back(PsiGet16(p->program_number));
    ASSERT_EQ(written.size(), 30u);
    const QString table = commands[select + 8];
    ASSERT_TRUE(table.startsWith("0101002F1120002B"));
    // Slots 44 to 47 hold PMTs too.
    EXPECT_EQ(table.mid(16 + 2 * 44, 8), "10101010") << table.mid(16).toStdString();
    QStringList pats;
    for (int o : {0, 1})
        pats << QString::fromStdString(fixtures::dump(w->Outputs.OutPatLists[size_t(o)].front()));
    const int sdtServices = w->Outputs.ProgramCount(1);
    w->FreeGroupTables(0);

    // "读取配置": the inputs, then output channel 1's seven blocks.
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(drain(800));
    ASSERT_TRUE(settleWindow(w, 800));
    std::vector<int> read;
    for (const TPmtInfo* p : w->GroupPmts[0])
        read.push_back(PsiGet16(p->program_number));
    EXPECT_EQ(read, written);
    const QStringList log = logTexts();
    const int readOut = int(log.lastIndexOf(QString::fromUtf8("读取输出1通道参数...")));
    ASSERT_GE(readOut, 0);
    // The channel's "readok", then the output selection's.
    EXPECT_EQ(log.mid(readOut + 1).count(w->WindowTexts.text("readok")), 2);

    // The output selection read gave each IP output its PAT and SDT from
    // its 0x1043 places.
    for (int o : {0, 1}) {
        ASSERT_EQ(w->Outputs.OutPatLists[size_t(o)].size(), 1u) << o;
        EXPECT_EQ(QString::fromStdString(fixtures::dump(w->Outputs.OutPatLists[size_t(o)].front())), pats[o]);
        ASSERT_EQ(w->Outputs.OutSdts[size_t(o)].size(), 1u) << o;
        EXPECT_EQ(w->Outputs.OutTsIds[size_t(o)].size(), 1u);
    }
    int services = 0;
    for (const TServiceInfo* s = w->Outputs.OutSdts[1].front()->services; s; s = s->next)
        ++services;
    EXPECT_EQ(services, sdtServices);
}

namespace {

// What the user sees of IP outputs 1 and 2 and the device keeps: their
// program nodes, their table trees in the editor (the PID lists are the
// editor's own), their PID pairs and the pass-through rows.
QStringList outputsAsShown(TForm_Ipm128* w) {
    QStringList out;
    const QString pidList = w->WindowTexts.text("PIDList");
    for (int o : {0, 1}) {
        out << devmgrtest::SubtreeTexts(psi::FindChannelNode(w->ChanelList_Out, o));
        bool inPidList = false;
        for (const QString& line : devmgrtest::SubtreeTexts(psi::FindChannelNode(w->TSTreeView, o))) {
            if (!line.startsWith(' '))
                inPidList = line == pidList;
            if (!inPidList)
                out << line;
        }
        QStringList map;
        for (const TPID& e : w->Outputs.OutPidMap[size_t(o)])
            map << QStringLiteral("map %1 %2:%3->%4")
                       .arg(o)
                       .arg(e.InputChannel)
                       .arg(hd::ToHex(PsiGet16(e.InputPid) & 0x1FFF, 4))
                       .arg(hd::ToHex(PsiGet16(e.OutputPid) & 0x1FFF, 4));
        map.sort();
        map.removeDuplicates();
        out << map;
    }
    for (int i = 0; i < w->ListView1->Items.Count(); ++i) {
        plat::TListItem* row = w->ListView1->Items[i];
        out << QStringList{"row", row->Caption(), row->SubItems[0], row->SubItems[1], row->SubItems[2]}.join(' ');
    }
    return out;
}

} // namespace

TEST_F(OutputSelection, AnOutputChannelSwitchedOffKeepsNothingOfTheLastWrite) {
    TForm_Ipm128* w = openEditor(1);
    std::vector<int> programs;
    for (int n = 100; n < 140; ++n)
        programs.push_back(n);
    carry(w, 5, programs);
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_TRUE(settleWindow(w));
    // Past the first channel's 30 PMTs the rest went to the second.
    ASSERT_FALSE(w->GroupPmts[1].empty());

    mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(drain(800));
    ASSERT_TRUE(settleWindow(w, 800));
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(w->GroupPmts[size_t(k)].empty() && w->GroupCats[size_t(k)].empty()) << k;
}

TEST_F(OutputSelection, AFreshWindowReadsTheSavedOutputsBack) {
    // The device keeps what the first window wrote: one language. Output
    // channels 1 and 2 carry inputs 1 and 3.
    outputSwitches = "01010000";
    for (int lag : {1}) {
        TForm_Ipm128* w = openEditor(lag);
        typePassThroughRow(w);
        mux.ClearLog();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        const QStringList shown = outputsAsShown(w);
        ASSERT_FALSE(shown.filter("row ").isEmpty());

        // The device keeps what was written: each block, output and remap
        // table answers its own read.
        const QStringList commands = mux.Commands();
        const int select = int(commands.indexOf("010100051100000100"));
        ASSERT_GE(select, 0);
        keepChannelBlocks(commands, select);
        for (const QString& c : commands) {
            const QByteArray data = QByteArray::fromHex(c.mid(16).toLatin1());
            if (c.startsWith("0101052C10430528"))
                mux.SetRegister(0x1043, data.left(2), data);
            else if (c.startsWith("0101046E1047046A"))
                mux.SetRegister(0x1047, data.left(1), data);
            else if (c.startsWith("0101040612A00402"))
                mux.SetRegister(0x12A0, data.left(2), data);
        }
        TearDown();

        TForm_Ipm128* fresh = load<TForm_Ipm128>(7, 4, lag);
        ASSERT_NE(fresh, nullptr);
        showByTreeClick();
        ASSERT_TRUE(drain(800));
        ASSERT_TRUE(settleWindow(fresh, 800));
        EXPECT_EQ(outputsAsShown(fresh), shown);
        const QStringList log = logTexts();
        const QString readOk = fresh->WindowTexts.text("readok");
        const int readOut = int(log.lastIndexOf(fresh->WindowTexts.text("ReadOutChs").replace("%d", "1")));
        ASSERT_GE(readOut, 0);
        // Each output channel, then the output selection.
        QStringList chain;
        for (const QString& line : log.mid(readOut))
            if (line == readOk || line.startsWith(QString::fromUtf8("读取输出")))
                chain << line;
        EXPECT_EQ(chain, (QStringList{QString::fromUtf8("读取输出1通道参数..."), readOk,
                                      QString::fromUtf8("读取输出2通道参数..."), readOk, readOk}));
        EXPECT_EQ(log.last(), readOk);
        TearDown();
    }
}

// ---- the custom pass-through dialog while the device goes ----

namespace {

class PidDialogWhileInUse : public OutputSelection,
                            public ::testing::WithParamInterface<devmgrtest::RemovalOrOther> {};

} // namespace

// The dialog is the window's own: the device removed meanwhile is removed
// once the dialog has closed, and is sent nothing more; another device
// clicked meanwhile leaves the OK to the window it was opened for.
TEST_P(PidDialogWhileInUse, TheDialogEndsOnItsOwnWindowAndARemovalFollowsIt) {
    testsupport::FakeTcpDevice second;
    second.start();
    otherDevices = {"Other|" + second.address() + "|8192|6|1"};
    TForm_Ipm128* w = openEditor(2);
    QPointer<TForm_Ipm128> window(w);
    const int id = record->DeviceId;
    TREquClass* other = Glob->Devices.at(1);
    const int before = int(w->Outputs.OutPidTexts[1].size());
    qsizetype sent = -1;
    const plat::ModalRunner previous = plat::setModalRunner([&](QDialog&) {
        TPID_Form* d = w->PidDialog;
        sent = device.received().size();
        devmgrtest::RemoveOrShowOther(*form, record, other, GetParam());
        d->ComboBox1->SetItemIndex(1);
        fixtures::TypeInto(d->Edit1, "0700");
        fixtures::TypeInto(d->Edit2, "0701");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        return d->result();
    });
    choose(w, editorNode(w, 1, "PIDList"), "MenuAddPid");
    plat::setModalRunner(previous);
    if (!GetParam().removal) {
        EXPECT_EQ(w->Outputs.OutPidTexts[1].size(), before + 1);
        EXPECT_EQ(w->Outputs.OutPidTexts[1].last(), "Input=2;0700->0701");
        EXPECT_EQ(Glob->IndexOfDevice(id), 0);
        return;
    }
    ASSERT_TRUE(plat::pumpUntil([&] { return Glob->IndexOfDevice(id) < 0; }, 5000));
    EXPECT_FALSE(window);
    EXPECT_EQ(dat.devices(), QStringList{"Other|" + second.address() + "|8192|6|1"});
    plat::processMessages();
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.received().size(), sent);
}

INSTANTIATE_TEST_SUITE_P(EachAct, PidDialogWhileInUse, ::testing::ValuesIn(devmgrtest::kRemovalsOrOther),
                         devmgrtest::RemovalOrOtherName);

// ---- an empty PAT list read back before the output's list ----

namespace {

// A PAT section of that transport stream id with these (program, PID)
// entries, in a packet of its own on PID 0.
QByteArray patPacket(int tsId, const std::vector<std::pair<int, int>>& entries) {
    QByteArray s;
    const int length = 9 + 4 * int(entries.size());
    for (int b : {0x00, 0xB0, length, tsId >> 8, tsId & 0xFF, 0xC1, 0x00, 0x00})
        s += char(b);
    for (const auto& [program, pid] : entries)
        for (int b : {program >> 8, program & 0xFF, 0xE0 | pid >> 8, pid & 0xFF})
            s += char(b);
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
    for (int k = 3; k >= 0; --k)
        s += char(crc >> (8 * k));
    return (QByteArray::fromHex("47400010") + char(0) + s).leftJustified(188, char(0xFF));
}

// An SDT section of that transport stream id with one service of that id
// named by its service descriptor, in a packet of its own on PID 0x11.
QByteArray sdtPacket(int tsId, int serviceId, const QByteArray& name) {
    // A service descriptor: digital TV, no provider name.
    const QByteArray d = QByteArray::fromHex("48") + char(3 + name.size()) + char(1) + char(0) + char(name.size()) + name;
    QByteArray s;
    const int length = 8 + 5 + int(d.size()) + 4;
    for (int b : {0x42, 0xF0, length, tsId >> 8, tsId & 0xFF, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xFF, serviceId >> 8,
                  serviceId & 0xFF, 0xFC, 0x80 | int(d.size()) >> 8, int(d.size()) & 0xFF})
        s += char(b);
    s += d;
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
    for (int k = 3; k >= 0; --k)
        s += char(crc >> (8 * k));
    return (QByteArray::fromHex("47401110") + char(0) + s).leftJustified(188, char(0xFF));
}

} // namespace

// IP output 1's places hold an empty PAT (its id kept, no node) before the
// one with its program: the list node shows, edits and renames the id of
// its own list.
TEST_F(OutputSelection, APatListNodeAfterAnEmptyListEditsItsOwnTransportStreamId) {
    TForm_Ipm128* w = openEditor(2);
    ASSERT_TRUE(readBackPlaces(w, patPacket(0x0700, {}) + patPacket(0x0777, {{5, 0x100}})));
    ASSERT_EQ(w->Outputs.OutPatLists[0].size(), 2u);
    EXPECT_EQ(w->Outputs.OutPatLists[0][0], nullptr);
    ASSERT_EQ(w->Outputs.OutTsIds[0], (std::vector<uint32_t>{0x0700, 0x0777}));
    plat::TTreeNode* list = editorNode(w, 0, "PAT", {0});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Text(), "PAT:Transport_Stream_ID:0777");
    click(w->TSTreeView, list);
    ASSERT_EQ(w->EditorPage(), w->Transport_Stream_ID);
    EXPECT_EQ(w->Edit17->Text(), "0777");
    fixtures::TypeInto(w->Edit17, "888");
    EXPECT_EQ(w->Outputs.OutTsIds[0], (std::vector<uint32_t>{0x0700, 0x0888}));
    EXPECT_EQ(editorNode(w, 0, "PAT", {0})->Text(), "PAT:Transport_Stream_ID:0888");
}

// Output 1's places hold two lists, each with its SDT; the first list's
// program is not among the output's programs, so the read leaves that list
// and its SDT empty ahead of the other: the remaining SDT's node shows its
// own TS id, and an edit of its list's id reaches that SDT.
TEST_F(OutputSelection, AnSdtNodeAfterAnEmptySdtShowsAndTakesTheTransportStreamIdOfItsOwnList) {
    TForm_Ipm128* w = openEditor(2);
    ASSERT_TRUE(readBackPlaces(w, patPacket(0x0700, {{6, 0x101}}) + patPacket(0x0777, {{5, 0x100}}) +
                                      sdtPacket(0x0700, 6, "Six") + sdtPacket(0x0777, 5, "Five")));
    ASSERT_EQ(w->Outputs.OutPatLists[0].size(), 2u);
    EXPECT_EQ(w->Outputs.OutPatLists[0][0], nullptr);
    ASSERT_EQ(w->Outputs.OutSdts[0].size(), 2u);
    EXPECT_EQ(w->Outputs.OutSdts[0][0], nullptr);
    ASSERT_NE(w->Outputs.OutSdts[0][1], nullptr);
    ASSERT_EQ(editorNode(w, 0, "SDT_Actual")->Count(), 1);
    plat::TTreeNode* sdt = editorNode(w, 0, "SDT_Actual", {0});
    EXPECT_EQ(sdt->Text(), "SDT:Transport_Stream_ID:0777");
    EXPECT_EQ(sdt->Item(0)->Text(), psi::PsiTreeText("Service_Id") + "5 Five");
    EXPECT_EQ(PsiGet16(w->Outputs.OutSdts[0][1]->transport_stream_id), 0x0777);

    click(w->TSTreeView, editorNode(w, 0, "PAT", {0}));
    ASSERT_EQ(w->EditorPage(), w->Transport_Stream_ID);
    fixtures::TypeInto(w->Edit17, "888");
    EXPECT_EQ(w->Outputs.OutTsIds[0], (std::vector<uint32_t>{0x0700, 0x0888}));
    EXPECT_EQ(editorNode(w, 0, "PAT", {0})->Text(), "PAT:Transport_Stream_ID:0888");
    EXPECT_EQ(editorNode(w, 0, "SDT_Actual", {0})->Text(), "SDT:Transport_Stream_ID:0888");
    EXPECT_EQ(PsiGet16(w->Outputs.OutSdts[0][1]->transport_stream_id), 0x0888);
}

// Output channel 2's blocks read back with one lost: the write leaves that
// channel's slots as the device holds them and the programs the
// distribution gives it out of the write, both named in the one box; the
// other channels go with their own programs. Read whole, every channel goes.
// A PMT without a PAT entry that falls in the kept channel stays with it,
// named: moved on, it would leave a full device's last program no room.

TEST_F(OutputSelection, AnOutputChannelWhoseBlocksDidNotAllComeIsLeftOutOfTheWrite) {
    struct Row {
        int programs;
        std::vector<int> lostBlocks;
        // A PMT without a PAT entry, program 999, among those channel 1 takes.
        bool patLess = false;
    };
    // 40 programs fill channel 0 and part of channel 1; 150 fill the device;
    // 155 and the PAT-less PMT fill every place of the four channels.
    for (const Row& row : {Row{40, {-1, 3, 0}}, Row{150, {3}}, Row{155, {3}, true}}) {
        SCOPED_TRACE(row.programs);
        outputSwitches = "01010000";
        TForm_Ipm128* w = openEditor(1);
        // The device's output channels, empty, read whole first: what the
        // write sends of them is then the window's.
        mux.Respond(0x1110, [](const QByteArray& frame) {
            if (frame.size() <= 8 || frame.at(1) != 0x02)
                return QByteArray();
            QByteArray block;
            for (int s = 0; s < 7; ++s)
                block += QByteArray::fromHex("471FFF10") + QByteArray(184, char(0xFF));
            return FakeAllInOneMux::Item(0x1110, block + QByteArray(1, char(0)));
        });
        {
            ScriptedDialogs dialogs;
            dialogs.allowUnusedAnswers();
            QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
            ASSERT_TRUE(drain());
            ASSERT_TRUE(settleWindow(w));
        }
        std::vector<int> programs;
        for (int n = 100; n < 100 + row.programs; ++n)
            programs.push_back(n);
        const auto carryAll = [&] {
            carry(w, 5, programs);
            if (row.patLess) {
                PPMT_INFOS& pmts = w->Outputs.OutPmts[5];
                pmts.insert(pmts.begin() + 40, fixtures::pmt(999, 0x0999, nullptr, fixtures::stream(0x02, 0x0999)));
            }
        };
        carryAll();
        mux.ClearLog();
        {
            ScriptedDialogs dialogs;
            dialogs.allowUnusedAnswers();
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            ASSERT_TRUE(drain());
            ASSERT_TRUE(settleWindow(w));
        }
        ASSERT_FALSE(w->GroupPmts[1].empty());
        // The device keeps each channel's blocks as written and answers them
        // for the channel selected.
        const QStringList written = mux.Commands();
        std::array<std::set<int>, 4> held;
        auto blocks = std::make_shared<std::array<std::array<QByteArray, 7>, 4>>();
        for (int k = 0; k < 4; ++k) {
            held[size_t(k)] = programsWrittenTo(written, k, programs);
            const int select = int(written.indexOf("01010005110000010" + QString::number(k)));
            ASSERT_GE(select, 0) << k;
            for (int b = 0; b < 7; ++b)
                (*blocks)[size_t(k)][size_t(b)] =
                    QByteArray::fromHex(written[select + 1 + b].mid(18).toLatin1()) + QByteArray(1, char(0));
        }
        // Channel 0 takes programs from 100 on, as many as its slots hold.
        EXPECT_EQ(*held[0].begin(), 100);
        EXPECT_LE(*held[0].rbegin(), 129);
        auto selected = std::make_shared<std::atomic<int>>(0);
        auto lost = std::make_shared<std::atomic<int>>(-1);
        mux.Respond(0x1100, [selected](const QByteArray& frame) {
            if (frame.size() > 8 && frame.at(1) == 0x01)
                *selected = frame.at(8);
            return QByteArray();
        });
        mux.Respond(0x1110, [blocks, selected, lost](const QByteArray& frame) {
            if (frame.size() <= 8 || frame.at(1) != 0x02)
                return QByteArray();
            const int k = *selected, b = frame.at(8);
            if (k < 0 || k > 3 || b < 0 || b > 6 || (k == 1 && b == *lost))
                return QByteArray();
            return FakeAllInOneMux::Item(0x1110, (*blocks)[size_t(k)][size_t(b)]);
        });
        for (const int lostBlock : row.lostBlocks) {
            SCOPED_TRACE(lostBlock);
            *lost = lostBlock;
            QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
            ASSERT_TRUE(drain(800));
            ASSERT_TRUE(settleWindow(w, 800));
            EXPECT_EQ(w->GroupPmts[1].empty(), lostBlock >= 0);
            // The device's outputs carry every program, as the read found
            // them; channel 1 is judged by what they give it.
            for (int o = 0; o < TOutputPrograms::Outputs; ++o)
                w->Outputs.ClearOutputTables(o);
            carryAll();
            // What the editor's outputs give each channel, a kept one too.
            std::array<PPMT_INFOS, 4> given;
            ASSERT_TRUE(w->DistributeGroupPmts(given));
            std::array<std::set<int>, 4> expected;
            std::vector<int> numbers = programs;
            for (int k = 0; k < 4; ++k) {
                for (const TPmtInfo* pmt : given[size_t(k)]) {
                    expected[size_t(k)].insert(PsiGet16(pmt->program_number));
                    numbers.push_back(PsiGet16(pmt->program_number));
                }
                psi::FreeRecords(given[size_t(k)]);
            }
            mux.ClearLog();
            QStringList boxes;
            {
                ScriptedDialogs dialogs;
                dialogs.allowUnusedAnswers();
                QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
                ASSERT_TRUE(drain());
                ASSERT_TRUE(settleWindow(w));
                boxes = dialogs.texts();
            }
            EXPECT_EQ(boxes.filter("1110 (2)").size(), lostBlock >= 0 ? 1 : 0) << boxes.join(" | ").toStdString();
            EXPECT_TRUE(boxes.filter("1110 (1)").isEmpty()) << boxes.join(" | ").toStdString();
            // The refusal would share the one box with what was not read whole.
            EXPECT_EQ(boxes.filter(w->WindowTexts.text("MuxOver")), QStringList{}) << boxes.join(" | ").toStdString();
            // The programs the kept channel would take stay out of the
            // write, named in the same box: no place of theirs goes to
            // another program.
            const bool chinese = w->WindowTexts.isChinese();
            const QStringList leftOut = boxes.filter(hd::ProgramsLeftOutMessage({}).text(chinese));
            // The PAT-less PMT is named as such wherever it falls, and
            // takes no place of a channel that goes.
            if (row.patLess) {
                EXPECT_EQ(expected[1].count(999), 1u);
                EXPECT_EQ(boxes.filter(w->WindowTexts.text("PmtNoPat").replace("%s", "999")).size(), 1)
                    << boxes.join(" | ").toStdString();
            }
            if (lostBlock >= 0) {
                QStringList names;
                for (const int n : expected[1])
                    if (n != 999)
                        names << QString::number(n);
                ASSERT_EQ(leftOut.size(), 1) << boxes.join(" | ").toStdString();
                EXPECT_TRUE(leftOut[0].endsWith(hd::ProgramsLeftOutMessage(names).text(chinese)))
                    << leftOut[0].toStdString();
                EXPECT_TRUE(leftOut[0].contains("1110 (2)")) << leftOut[0].toStdString();
            } else {
                EXPECT_EQ(leftOut, QStringList{});
            }
            EXPECT_TRUE(channel->LoggedIn.load());
            const QStringList sent = mux.Commands();
            EXPECT_TRUE(sent.contains("010100051100000100"));
            EXPECT_EQ(sent.contains("010100051100000101"), lostBlock < 0);
            const int channelsSent = int(sent.filter(QRegularExpression("^01010005110000010[0-3]$")).size());
            EXPECT_EQ(sent.filter(QRegularExpression("^0101052911100525")).size(), 7 * channelsSent);
            // Channel 0 still carries programs 100 to 129; the channels
            // written carry what the distribution gives them, and none of
            // them a program the device keeps in the channel left out.
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(k);
                if (k == 1 && lostBlock >= 0)
                    continue;
                const std::set<int> carried = programsWrittenTo(sent, k, numbers);
                // Channel 0's slots may take fewer than the distribution gives.
                if (k == 0)
                    EXPECT_TRUE(std::includes(expected[0].begin(), expected[0].end(), carried.begin(), carried.end()));
                else
                    EXPECT_EQ(carried, expected[size_t(k)]);
                if (lostBlock >= 0 && k >= 2)
                    for (const int n : held[1])
                        EXPECT_FALSE(carried.count(n)) << n;
            }
        }
        TearDown();
    }
}

// A search clears the input from the IP outputs and sends the program map
// without its programs only when the map came whole from the device: one
// cut short stays the device's, named.
TEST_F(OutputSelection, ASearchSendsTheProgramMapOnlyWhenItCameWhole) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        devmgrtest::SetAllInOneInputs(mux, 4, "0100010000000000", outputSwitches);
        mux.SetRegister(0x1042, QByteArray::fromHex("0000"), outputRows());
        QByteArray second(898, char(0));
        second[0] = 2, second[1] = 1;
        mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
        holdNoPlacements();
        // Its count says two entries; a short map carries one.
        mux.SetRegister(0x1046, QByteArray::fromHex(whole ? "0100000C" "000000020002" "000100020003"
                                                          : "0100000C" "000000020002"));
        auto* w = load<TForm_Ipm128>(7, 4, 1);
        showByTreeClick();
        ASSERT_TRUE(drain());
        ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
        mux.ClearLog();
        QStringList boxes;
        {
            ScriptedDialogs dialogs;
            dialogs.allowUnusedAnswers();
            click(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
            QTest::mouseClick(w->Button2, Qt::LeftButton);
            ASSERT_TRUE(turnUntil(
                [&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }, 600));
            boxes = dialogs.texts();
        }
        const QStringList maps = mux.Commands().filter(QRegularExpression("^0101....1046"));
        EXPECT_EQ(maps.size(), whole ? 1 : 0) << maps.join(" ").toStdString();
        EXPECT_EQ(boxes.size(), whole ? 0 : 1) << boxes.join(" | ").toStdString();
        EXPECT_TRUE(whole || boxes.value(0).endsWith(QString::fromUtf8("：1046"))) << boxes.join(" | ").toStdString();
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}
