// The IP-output multiplexer's "IP输出节目选择" page against a fake
// multiplexer: two inputs searched, their programs double-clicked onto IP
// outputs, the numbers, marks, table nodes and PID lists that follow, the
// removal by the popup and the refusals.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"

#include "devmgr/devices/FromIpm128.h"
#include "devmgr/psi/PsiTree.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>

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

    TForm_Ipm128* open(int lag) {
        QByteArray identity(65, char(0));
        identity[1] = 7, identity[2] = 4;
        mux.SetRegister(0xFFF5, identity);
        mux.SetRegister(0x1350, QByteArray::fromHex("0100010000000000"));
        mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
        mux.SetRegister(0x1380, QByteArray(8, char(7)));
        QByteArray second(898, char(0));
        second[0] = 2, second[1] = 1;
        mux.SetRegister(0x1042, QByteArray::fromHex("0000"), outputRows());
        mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
        auto* w = load<TForm_Ipm128>(7, 4, lag);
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

        // The popup offers the removal over a program node only.
        w->ChanelList_Out->SetSelected(out1);
        w->PopupMenu2Popup();
        EXPECT_FALSE(w->N2->isVisible());
        w->ChanelList_Out->SetSelected(out1->Item(0));
        w->PopupMenu2Popup();
        ASSERT_TRUE(w->N2->isVisible());
        w->N2->trigger();
        EXPECT_EQ(children(out1), QStringList{"1_" + no + "2 Hubdesk"});
        EXPECT_EQ(w->ChanelList_Out->Selected(), out1);
        EXPECT_EQ(w->Outputs.ProgramCount(1), 1);
        EXPECT_EQ(program(w, 2, 1)->ImageIndex(), 5);
        EXPECT_EQ(program(w, 0, 1)->ImageIndex(), 4);
        // The program already on the output is not offered again.
        w->ChanelList_In->SetSelected(program(w, 0, 1));
        w->PopupMenu1Popup();
        EXPECT_FALSE(w->N1->isVisible());
        w->ChanelList_In->SetSelected(program(w, 2, 1));
        w->PopupMenu1Popup();
        EXPECT_TRUE(w->N1->isVisible());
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
