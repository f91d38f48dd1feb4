// The "Real Time Data" tab: entered by a click on its tab, the rate
// monitor driven tick by tick, the maximum, the prefixes in both languages,
// a failed tick, and the tab left.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include "tests/hubdesk/ChartTestHelpers.h"

#include <QTabBar>

namespace {

using RateFault = FakeTwoOutputMux::Fault;

class RateMonitorTest : public TwoMuxFixture {
protected:
    void openWithRates(bool chinese = false, const QStringList& moreTree = {}) {
        openOnDevice(chinese, moreTree);
        fake.SetRegister(0x2C, hexBytes("00 00 94 70")); // 38000: 38 Mbit/s
        fake.SetRegister(0x33, hexBytes("00 00 27 10")); // 10000 packets: 16
        fake.SetRegister(0x2D, hexBytes("00 01 86 A0")); // 100 Mbit/s
        fake.SetRegister(0x34, hexBytes("00 00 00 00"));
    }
    void clickTab(int index) const {
        QTabBar* bar = two().PageControl2->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(two().PageControl2->ActivePageIndex(), index);
    }
    static QStringList labels(plat::TChartSeries* s) { return charttest::labels(s); }
    static QStringList range(int from, int to) { return charttest::range(from, to); }
};

TEST_F(RateMonitorTest, TicksFillTheWindowAndScroll) {
    openWithRates();
    clickTab(2);
    EXPECT_EQ(two().Chart1->Title(), "Real Time TS Monitor");
    EXPECT_TRUE(two().Timer3->Enabled());
    two().Timer3Timer();
    EXPECT_EQ(labels(two().Series1), (QStringList{"0", "1"}));
    EXPECT_EQ(two().Series1->Value(0), 0);
    EXPECT_EQ(two().Series1->Value(1), 22);
    EXPECT_EQ(two().Series2->Value(1), 100);
    EXPECT_EQ(two().Edit30->text(), "Current TS:22");
    EXPECT_EQ(two().Edit31->text(), "MAX TS:22");
    EXPECT_EQ(two().edt291->text(), "Current TS:100");
    for (int tick = 2; tick <= 25; ++tick)
        two().Timer3Timer();
    EXPECT_EQ(labels(two().Series1), range(0, 25));
    two().Timer3Timer();
    EXPECT_EQ(labels(two().Series1), range(1, 26));
    // A lower rate: the current box follows, the maximum stays.
    fake.SetRegister(0x2C, hexBytes("00 00 75 30")); // 30 Mbit/s
    two().Timer3Timer();
    EXPECT_EQ(labels(two().Series2), range(2, 27));
    EXPECT_EQ(two().Series1->Value(25), 14);
    EXPECT_EQ(two().Series1->Value(24), 22);
    EXPECT_EQ(two().Edit30->text(), "Current TS:14");
    EXPECT_EQ(two().Edit31->text(), "MAX TS:22");
    EXPECT_TRUE(two().Timer3->Enabled());
    // A second in which another exchange has the link: the curves stay
    // as they were drawn, and the next tick goes on from them.
    frm->link.DeviceBusy = 1;
    two().Timer3Timer();
    frm->link.DeviceBusy = 0;
    EXPECT_EQ(labels(two().Series1), range(2, 27));
    EXPECT_EQ(labels(two().Series2), range(2, 27));
    EXPECT_TRUE(two().Timer3->Enabled());
    two().Timer3Timer();
    EXPECT_EQ(labels(two().Series1), range(3, 28));

    // Leaving the tab stops the ticks and empties the curves; coming back
    // starts again from the first sample and a maximum of 0.
    clickTab(0);
    EXPECT_FALSE(two().Timer3->Enabled());
    EXPECT_EQ(two().Series1->Count(), 0);
    EXPECT_EQ(two().Series2->Count(), 0);
    clickTab(2);
    two().Timer3Timer();
    EXPECT_EQ(labels(two().Series1), (QStringList{"0", "1"}));
    EXPECT_EQ(two().Edit31->text(), "MAX TS:14");
}

TEST_F(RateMonitorTest, TheOutputChoicesAreUncheckedOnEveryOtherTab) {
    openWithRates();
    clickTab(2);
    EXPECT_EQ(two().RadioButton7->text(), "OutPut CH1");
    EXPECT_EQ(two().RadioButton8->text(), "OutPut CH2");
    for (const int tab : {0, 1, 3, 4}) {
        SCOPED_TRACE(tab);
        clickTab(2);
        for (plat::TRadioButton* b : {two().RadioButton8, two().RadioButton7}) {
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            EXPECT_TRUE(b->Checked());
        }
        EXPECT_FALSE(two().RadioButton8->Checked());
        clickTab(tab);
        EXPECT_FALSE(two().RadioButton7->Checked());
        EXPECT_FALSE(two().RadioButton8->Checked());
    }
}

TEST_F(RateMonitorTest, ChineseTextsAFailedTickAndAnUnreachableDevice) {
    openWithRates(true);
    frm->alarms.Timer1->SetEnabled(true);
    clickTab(2);
    EXPECT_EQ(two().Chart1->Title(), "实时码流监测");
    two().Timer3Timer();
    EXPECT_EQ(two().Edit30->text(), "当前码流:22");
    EXPECT_EQ(two().Edit31->text(), "最大码流:22");
    // A refused reply: no alarm row, the curves and the alarm poll stopped,
    // and leaving the tab does not start the poll again.
    const int rows = frm->alarms.ListView1->Items.Count();
    fake.ClearLog();
    fake.FailGet(0x33, 1, RateFault::WrongHeader);
    two().Timer3Timer();
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), rows);
    EXPECT_FALSE(two().Timer3->Enabled());
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    clickTab(4);
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    EXPECT_FALSE(two().Timer3->Enabled());

    // The device unreachable on entry: one alarm row, no title, no ticks.
    two().Chart1->SetTitle(QString());
    setKey("IP Address", testsupport::LoopbackAddress::next());
    const int before = frm->alarms.ListView1->Items.Count();
    clickTab(2);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), before + 1);
    EXPECT_EQ(two().Chart1->Title(), QString());
    EXPECT_FALSE(two().Timer3->Enabled());
}

TEST_F(RateMonitorTest, AnotherDeviceSelectedStopsTheChart) {
    FakeTcpDevice absent; // never started: its connect is refused
    openWithRates(false, {"\tQAM Modulator", "\t\tQ"});
    set("Q", "IP Address", absent.address());
    clickTab(2);
    two().Timer3Timer();
    ASSERT_EQ(two().Series1->Count(), 2);
    clickNode("Q");
    EXPECT_FALSE(two().Timer3->Enabled());
    // A tick that was already due asks nobody and files no row.
    const int rows = frm->alarms.ListView1->Items.Count();
    fake.ClearLog();
    dev.clearReceived();
    two().Timer3Timer();
    EXPECT_TRUE(dev.received().isEmpty());
    EXPECT_FALSE(two().Timer3->Enabled());
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), rows);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(RateMonitorTest, PidTabShowsTheRowsAndFreeSendByInput) {
    openWithRates();
    setKey("pass_pid", "\\\\01000101FFFF\\\\\\\\\\\\");
    struct Case {
        const char* input;
        bool freeSend;
    } cases[] = {{"1", false}, {"0", true}};
    for (const Case& c : cases) {
        setKey("input", c.input);
        clickTab(0);
        clickTab(4);
        EXPECT_EQ(two().Button25->isEnabled(), c.freeSend);
        ASSERT_EQ(two().ListView2->Items.Count(), 1);
        plat::TListItem* row = two().ListView2->Items.Item(0);
        EXPECT_EQ(row->Caption(), "3");
        EXPECT_EQ(row->SubItems.Strings(0), "0100");
        EXPECT_EQ(row->SubItems.Strings(1), "0101");
        EXPECT_EQ(row->SubItems.Strings(2), "");
        EXPECT_FALSE(frm->frame.Nit1->isVisible());
    }
}

} // namespace
