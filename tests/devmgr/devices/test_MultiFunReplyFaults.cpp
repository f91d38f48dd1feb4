// The multi-function multiplexer's "Send Program Info" against replies that
// go wrong, one row per fault: no "Save Success!" after the broken reply,
// the command sent again when its wait ends.
#include "FakeMultiFunMux.h"
#include "ReplyFaultRows.h"

#include "devmgr/core/Main.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QTabBar>
#include <QTest>

using devmgrtest::FaultExchange;

namespace {

class MultiFunFaults : public devmgrtest::ReplyFaultTest {
protected:
    devmgrtest::FakeMultiFunMux mux{device};
    TForm_Multi_Fun_MuL* w = nullptr;

    void SetUp() override {
        devmgrtest::ReplyFaultTest::SetUp();
        mux.regs.set(0xFFF0, QByteArray::fromHex("020503010000"));
        mux.regs.set(0xFFF5, QByteArray(65, char(0)));
        mux.regs.set(0x1350, QByteArray::fromHex("0100000000000000"));
        mux.regs.set(0x1360, QByteArray::fromHex("01000000"));
        QByteArray status(60, char(0));
        status[52] = 1;
        mux.regs.set(0x1310, status);
        mux.regs.set(0x1140, QByteArray(1316, char(0xFF)));
        mux.regs.set(0x1300, QByteArray::fromHex("3001"));
        mux.regs.set(0x1301, QByteArray::fromHex("00007530"));
        mux.regs.set(0x1302, QByteArray::fromHex("0005"));
    }
    // Nothing queued or in flight and no read chain running.
    bool idle() const { return w->OutstandingCount <= 0 && !w->ReadingAllInputs && w->OutputReadIndex == -1; }
    void open() {
        form.reset();
        w = load<TForm_Multi_Fun_MuL>(2, 3, 2);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return idle() && linkIdle(); }, 800));
        ASSERT_EQ(w->OutputEditors.size(), 1u);
    }
};

} // namespace

TEST_F(MultiFunFaults, SendProgramInfoRepliesThatGoWrongAreFailedExchanges) {
    const std::vector<FaultExchange> rows = {
        {"Send Program Info", QByteArray::fromHex("0101052811400524"), {},
         [&] {
             QTabBar* tabs = w->PageControl1->tabBar();
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
             QTest::mouseClick(w->OutputEditors[0]->Button2, Qt::LeftButton);
         },
         {}, {}, {"Save Success!"}},
    };
    runFaultRows([&] { open(); }, rows, [&] { return idle(); });
}

// The configuration read with a tuner input whose item goes wrong: nothing
// of the broken reply is the input's, and once the whole item came again
// "保存参数" writes it back as the device holds it.
TEST_F(MultiFunFaults, ATunerItemThatGoesWrongIsNotTheInputs) {
    const QByteArray tuner = QByteArray::fromHex("00002DE6" "00006B6C" "000029FE" "020104");
    mux.regs.set(0x1350, QByteArray::fromHex("0200000000000000"));
    mux.regs.set(0x1000, tuner);
    const auto record = [&]() -> const ChanelNodeDate* {
        return w && !w->InputRecords.empty() ? w->InputRecords[0].get() : nullptr;
    };
    const std::vector<FaultExchange> rows = {
        {"configuration read", QByteArray::fromHex("010200021000"), {},
         [&] { QTest::mouseClick(form->ToolButton9, Qt::LeftButton); },
         [&] {
             ASSERT_NE(record(), nullptr);
             EXPECT_EQ(w->RegisterImage.Length(0x1000), 0);
         },
         [&] {
             ASSERT_NE(record(), nullptr);
             EXPECT_EQ(w->RegisterImage.Length(0x1000), 15);
             plat::TTreeNode* node = w->InputNodes[0];
             QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                               w->ChanelList->visualItemRect(node).center());
             EXPECT_EQ(w->ComboBox1->ItemIndex(), 1);
             const qsizetype before = mux.regs.frames().size();
             QTest::mouseClick(w->Button3, Qt::LeftButton);
             ASSERT_TRUE(turnUntil([&] { return idle() && linkIdle(); }));
             QStringList sets;
             for (const QString& frame : mux.regs.frames().mid(before))
                 if (frame.startsWith("0101"))
                     sets << frame;
             EXPECT_EQ(sets, QStringList{"010100131000000F" + hd::BytesToHex(tuner)});
         },
         {"Read Complete!"}},
    };
    runFaultRows([&] { open(); }, rows, [&] { return idle(); });
}
