// The multi-function multiplexer's "Send Program Info" against replies that
// go wrong, one row per fault: no "Save Success!" after the broken reply,
// the command sent again when its wait ends.
#include "FakeMultiFunMux.h"
#include "ReplyFaultRows.h"

#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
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
