// The IP-to-QAM unit's exchanges against replies that go wrong: its data
// port's read and write and the program editor's read, search, read-back
// and upload, one row per fault.
#include "ReplyFaultRows.h"

#include "common/IPEdit.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeAllInOneMux.h"

#include <QTest>

using devmgrtest::FaultExchange;
using testsupport::FakeAllInOneMux;

namespace {

QByteArray address(int last) {
    return QByteArray::fromHex("AC1000") + char(last);
}

class IpQamFaults : public devmgrtest::ReplyFaultTest {
protected:
    FakeAllInOneMux mux{device};
    TForm_12_IP_QAM* w = nullptr;

    void open() {
        QByteArray identity(65, char(0));
        identity[1] = char(7);
        identity[2] = char(2);
        mux.SetRegister(0xFFF5, identity);
        form.reset();
        w = load<TForm_12_IP_QAM>(7, 2);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(drain());
    }
    void select(plat::TTreeNode* node) {
        TTSForm12* editor = w->TsClass->Editor();
        w->PageControl1->SetActivePage(w->TabSheet3);
        plat::processMessages();
        node->MakeVisible();
        plat::processMessages();
        QTest::mouseClick(editor->TSTreeView->viewport(), Qt::LeftButton, {},
                          fixtures::NodePoint(editor->TSTreeView, node));
        ASSERT_EQ(editor->TSTreeView->Selected(), node);
    }
};

} // namespace

TEST_F(IpQamFaults, RepliesThatGoWrongAreFailedExchanges) {
    mux.SetRegister(0x1002, QByteArray::fromHex("001122AABBCC"));
    // Each row has the device report another data port address.
    int last = 10;
    const auto newAddress = [&] {
        ++last;
        mux.SetRegister(0x1001, address(last) + QByteArray::fromHex("FFFF0000AC100001"));
    };
    const auto shown = [&] { return w->GigabitIP->GetIPString() == "172.16.0." + QString::number(last); };
    const auto editor = [&] { return w->TsClass->Editor(); };
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
    const std::vector<FaultExchange> rows = {
        {"data port read", QByteArray::fromHex("0102000410010000"), newAddress,
         [&] { QTest::mouseClick(w->Button21, Qt::LeftButton); }, [&] { EXPECT_FALSE(shown()); },
         [&] { EXPECT_TRUE(shown()); }, done},
        {"data port write", QByteArray::fromHex("010100101001"), {},
         [&] { QTest::mouseClick(w->Button2, Qt::LeftButton); }, {}, {}, done},
        {"input read", QByteArray::fromHex("010100051012000102"), {},
         [&] {
             select(editor()->ChannelNode(2));
             QTest::mouseClick(editor()->ReadButton, Qt::LeftButton);
         },
         {}, {}, done},
        {"input search", QByteArray::fromHex("010100051010000104"), {},
         [&] {
             select(editor()->ChannelNode(4));
             QTest::mouseClick(editor()->SearchButton, Qt::LeftButton);
         },
         {}, [&] { EXPECT_FALSE(w->ProgramSearchRunning); }, done},
        {"output read-back", QByteArray::fromHex("010300051023000100"),
         {},
         [&] {
             select(editor()->OutputRoot());
             QTest::mouseClick(editor()->ReadButton, Qt::LeftButton);
         },
         {}, {}, done},
        {"output upload", QByteArray::fromHex("0101052A102105260100"), {},
         [&] {
             select(editor()->ChannelNode(128 + 1));
             QTest::mouseClick(editor()->SaveButton, Qt::LeftButton);
         },
         {}, {}, done},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}
