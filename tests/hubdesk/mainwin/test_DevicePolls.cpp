// The polls of the page shown (rate charts, real-time refreshes) follow the
// device clicks: a click on a kind node or a frequency point leaves them
// running on their device, a click on another device stops them, but for
// the rate chart of a two-output multiplexer clicked after another.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "platform/Chart.h"
#include "platform/Timer.h"

#include <QTabBar>

namespace {

class DevicePollsTest : public TwoMuxFixture {
protected:
    void clickTab(int index) const {
        QTabBar* bar = two().PageControl2->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(two().PageControl2->ActivePageIndex(), index);
    }
};

TEST_F(DevicePollsTest, KindAndFrequencyPointClicksLeaveTheRateChartPolling) {
    fake.SetRegister(0x2C, hexBytes("00 00 94 70"));
    fake.SetRegister(0x33, hexBytes("00 00 27 10"));
    fake.SetRegister(0x2D, hexBytes("00 01 86 A0"));
    fake.SetRegister(0x34, hexBytes("00 00 00 00"));
    openOnDevice(false, {"\tQAM Modulator", "\t\tQam"});
    set("Qam", "IP Address", "127.0.0.1");
    clickTab(2);
    ASSERT_TRUE(two().Timer3->Enabled());
    two().Timer3Timer();
    ASSERT_EQ(two().Series1->Count(), 2);

    for (const char* node : {"Two Separate Outputs Mux", "F", "QAM Modulator"}) {
        SCOPED_TRACE(node);
        clickNode(node);
        EXPECT_TRUE(two().Timer3->Enabled());
        const int before = two().Series1->Count();
        two().Timer3Timer();
        // The tick read its own device's rates and drew one more sample.
        EXPECT_EQ(two().Series1->Count(), before + 1);
        EXPECT_TRUE(two().Timer3->Enabled());
    }

    // Another device: the chart stops.
    clickNode("Qam");
    EXPECT_FALSE(two().Timer3->Enabled());
}

// From one two-output multiplexer to another the chart goes on, and its
// next ticks ask the multiplexer clicked.
TEST_F(DevicePollsTest, AClickOnAnotherTwoOutputMuxKeepsTheRateChartForIt) {
    FakeTcpDevice dev2;
    FakeTwoOutputMux fake2{dev2};
    for (FakeTwoOutputMux* f : {&fake, &fake2}) {
        f->SetRegister(0x2C, hexBytes("00 00 94 70"));
        f->SetRegister(0x33, hexBytes("00 00 27 10"));
        f->SetRegister(0x2D, hexBytes("00 01 86 A0"));
        f->SetRegister(0x34, hexBytes("00 00 00 00"));
    }
    fake2.SetRegister(0x80, hexBytes("01 83"));
    dev2.start();
    openOnDevice(false, {"\t\tMux2"});
    set("Mux2", "IP Address", dev2.address());
    clickTab(2);
    two().Timer3Timer();
    ASSERT_TRUE(fake.Gets().contains(0x2C));

    clickNode("Mux2");
    ASSERT_EQ(frm->tree.ShownDeviceName, "Mux2");
    EXPECT_TRUE(two().Timer3->Enabled());
    fake.ClearLog();
    fake2.ClearLog();
    for (int tick = 0; tick < 2; ++tick)
        two().Timer3Timer();
    EXPECT_EQ(fake2.Gets(), (QList<int>{0x2C, 0x33, 0x2D, 0x34, 0x2C, 0x33, 0x2D, 0x34}));
    EXPECT_TRUE(fake.Gets().isEmpty());
    EXPECT_TRUE(two().Timer3->Enabled());
}

// "Delete Equipment" on the multiplexer whose rate chart polls it: the
// chart stops at the deletion and a tick that was due asks nothing.
TEST_F(DevicePollsTest, ADeletedMultiplexerIsPolledNoMore) {
    fake.SetRegister(0x2C, hexBytes("00 00 94 70"));
    fake.SetRegister(0x33, hexBytes("00 00 27 10"));
    fake.SetRegister(0x2D, hexBytes("00 01 86 A0"));
    fake.SetRegister(0x34, hexBytes("00 00 00 00"));
    openOnDevice();
    clickTab(2);
    two().Timer3Timer();
    ASSERT_TRUE(fake.Gets().contains(0x2C));
    select(device);
    frm->frame.N4->trigger();
    ASSERT_EQ(node(device), nullptr);
    EXPECT_FALSE(two().Timer3->Enabled());
    fake.ClearLog();
    dev.clearReceived();
    two().Timer3Timer();
    EXPECT_TRUE(fake.Gets().isEmpty());
    EXPECT_TRUE(dev.received().isEmpty());
}

} // namespace
