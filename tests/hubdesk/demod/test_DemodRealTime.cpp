// The demodulator pages' "Real Time Data" tabs, entered by a click on the
// tab and driven tick by tick: the rate from the set rate and the stuffing
// packets, the window of 26 samples, the rate boxes in both languages, the
// overflow alarm, a failed tick, the seven-in-one page that has no rate,
// and the curve the shown chart paints in each order a user takes.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "hubdesk/demod/Demod7Page.h"
#include "hubdesk/demod/DemodRealTime.h"
#include "platform/Chart.h"
#include "platform/Timer.h"

#include "tests/hubdesk/ChartTestHelpers.h"

#include <QLineSeries>
#include <QTabBar>
#include <QValueAxis>

namespace {

class DemodRealTimeTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    FakeDemodulator fake{dev, demod::SixChannel};

    void enter(const char* language = "0") {
        openOnDevice(dev, "QPSK Demodulator-6(6B)", language);
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        clickTab(5);
    }
    void clickTab(int index) {
        QTabBar* bar = page6().PageControl4->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(page6().PageControl4->ActivePageIndex(), index);
    }
    const demod::RealTimeTab& chart() const { return page6().RealTime; }
    static QStringList labels(plat::TChartSeries* s) { return charttest::labels(s); }
    static QStringList range(int from, int to) { return charttest::range(from, to); }
    int alarmRows() const { return frm->alarms.ListView1->Items.Count(); }
};

TEST(DemodRate, SetRateLessStuffing) {
    const struct {
        int set, stuffing, mbits;
    } cases[] = {{38000, 3000, 33}, {1000, 1000, 0}, {150000, 0, 150}, {38000, 0, 38}, {38000, 0xFFFFFF, -25194}};
    for (const auto& c : cases)
        EXPECT_EQ(demod::RateOf(c.set, c.stuffing), c.mbits) << c.set << " " << c.stuffing;
}

TEST_F(DemodRealTimeTest, TicksFillTheWindowAndScroll) {
    fake.SetTsData(1, 2, 38000);
    fake.SetRealTime(0, 3000);
    enter();
    EXPECT_TRUE(frm->frame.Timer6->Enabled());
    EXPECT_EQ(chart().chart->Title(), "Real Time TS Monitor");
    page6().Timer6Timer();
    EXPECT_EQ(labels(chart().series), (QStringList{"0", "1"}));
    EXPECT_EQ(chart().series->Value(0), 0);
    EXPECT_EQ(chart().series->Value(1), 33);
    EXPECT_EQ(chart().set->Text(), "Set TS:38");
    EXPECT_EQ(chart().current->Text(), "Current TS:33");
    EXPECT_EQ(chart().maximum->Text(), "MAX TS:33");
    for (int tick = 2; tick <= 25; ++tick)
        page6().Timer6Timer();
    EXPECT_EQ(labels(chart().series), range(0, 25));
    EXPECT_FALSE(frm->state.RateChart.full);
    page6().Timer6Timer();
    EXPECT_TRUE(frm->state.RateChart.full);
    EXPECT_EQ(labels(chart().series), range(1, 26));
    page6().Timer6Timer();
    EXPECT_EQ(labels(chart().series), range(2, 27));
    // A lower rate: the current box follows, the maximum stays.
    fake.SetRealTime(0, 10000);
    page6().Timer6Timer();
    EXPECT_EQ(chart().current->Text(), "Current TS:22");
    EXPECT_EQ(chart().maximum->Text(), "MAX TS:33");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);

    // Leaving the tab stops the tick; entering again starts from sample 1.
    clickTab(0);
    EXPECT_FALSE(frm->frame.Timer6->Enabled());
    clickTab(5);
    EXPECT_EQ(frm->state.RateChart.counter, 1);
    EXPECT_EQ(frm->state.RateChart.maximum, 0);
    page6().Timer6Timer();
    EXPECT_EQ(labels(chart().series), (QStringList{"0", "1"}));
}

// As the user sees it: the chart the main window shows in the tab, ticked by
// its own timer, draws 0 and then each tick's rate, and is emptied only by a
// tick that draws it again.
TEST_F(DemodRealTimeTest, TheChartShownInTheTabDrawsEachTicksRate) {
    fake.SetTsData(1, 2, 40000);
    fake.SetRealTime(0, 1000);
    enter();
    auto* shown = frm->window.findChild<plat::TChart*>(QStringLiteral("Chart2"));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    const QList<QAbstractSeries*> all = shown->chart()->series();
    ASSERT_EQ(all.size(), 1);
    auto* line = qobject_cast<QLineSeries*>(all[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // The series is drawn against the chart's axes 0..25 and 0..150.
    const QList<QAbstractAxis*> axes = line->attachedAxes();
    ASSERT_EQ(axes.size(), 2);
    for (QAbstractAxis* axis : axes) {
        auto* values = qobject_cast<QValueAxis*>(axis);
        ASSERT_NE(values, nullptr);
        EXPECT_TRUE(shown->chart()->axes().contains(axis));
        EXPECT_EQ(values->max(), axis->orientation() == Qt::Horizontal ? 25 : 150);
    }
    // Every time the curve is emptied a tick draws it again.
    int emptied = 0, drawn = 0;
    QObject::connect(line, &QXYSeries::pointsRemoved, line, [&] { emptied += line->count() == 0; });
    QObject::connect(line, &QXYSeries::pointAdded, line, [&](int index) { drawn += index == 0; });
    // Timer6 ticks by itself; three ticks leave 0 and three samples of 38.
    QTRY_VERIFY_WITH_TIMEOUT(line->count() >= 4, 30000);
    EXPECT_EQ(line->at(0), QPointF(0, 0));
    for (int i = 1; i < line->count(); ++i)
        EXPECT_EQ(line->at(i), QPointF(i, 38)) << i;
    EXPECT_GE(drawn, 2);
    EXPECT_LE(emptied, drawn);
    EXPECT_EQ(chart().current->Text(), "Current TS:38");
    // A second whose tick finds the link held by another exchange is
    // skipped: the curve stays as drawn.
    const int points = int(line->count());
    frm->link.DeviceBusy = 1;
    page6().Timer6Timer();
    EXPECT_EQ(line->count(), points);
    frm->link.DeviceBusy = 0;
}

TEST_F(DemodRealTimeTest, TheLargestStuffingCountTheDeviceSendsIsTakenWhole) {
    // 0xFFFFFF packets of 1504 bits are past what 32 bits hold.
    fake.SetTsData(1, 2, 38000);
    fake.SetRealTime(0, 0xFFFFFF);
    enter();
    page6().Timer6Timer();
    EXPECT_EQ(chart().current->Text(), "Current TS:-25194");
    EXPECT_EQ(chart().series->Value(1), -25194);
    EXPECT_EQ(chart().set->Text(), "Set TS:38");
}

TEST_F(DemodRealTimeTest, OverflowAddsOneAlarmRowEachTick) {
    fake.SetRealTime(128, 0);
    enter();
    const int before = alarmRows();
    page6().Timer6Timer();
    page6().Timer6Timer();
    ASSERT_EQ(alarmRows(), before + 2);
    const QStringList row = alarmRow(alarmRows() - 1);
    EXPECT_TRUE(row.contains("Rate overflow")) << row.join('|').toStdString();
    EXPECT_TRUE(row.contains(dev.address())) << row.join('|').toStdString();
}

TEST_F(DemodRealTimeTest, ChineseTextsAndOverflow) {
    fake.SetRealTime(128, 0);
    enter("1");
    EXPECT_EQ(chart().chart->Title(), "实时码流监测");
    const int before = alarmRows();
    page6().Timer6Timer();
    ASSERT_EQ(alarmRows(), before + 1);
    EXPECT_TRUE(alarmRow(alarmRows() - 1).contains("码流溢出"));
    EXPECT_EQ(chart().current->Text(), "当前码流:38");
    EXPECT_EQ(chart().maximum->Text(), "最大码流:38");
    EXPECT_EQ(chart().set->Text(), "设置码流:38");
}

TEST_F(DemodRealTimeTest, AFailedTickSwitchesTheAlarmPollOffAndTheNextTickTriesAgain) {
    enter();
    page6().Timer6Timer();
    ASSERT_EQ(chart().series->Count(), 2);
    fake.SetScript([](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
        if (f.size() > 8 && uint8_t(f[8]) == 0x52)
            return testsupport::ComputedReply{0, {}, true}; // no answer
        return std::nullopt;
    });
    frm->link.IdTCPClient.setReadTimeout(100);
    frm->alarms.Timer1->SetEnabled(true);
    const QString current = chart().current->Text();
    page6().Timer6Timer();
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    EXPECT_TRUE(frm->frame.Timer6->Enabled());
    EXPECT_EQ(chart().current->Text(), current);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    // A tick while another exchange holds the link skips its second.
    fake.SetScript(nullptr);
    frm->link.DeviceBusy = 1;
    fake.ClearLog();
    page6().Timer6Timer();
    EXPECT_TRUE(fake.Frames().isEmpty());
    frm->link.DeviceBusy = 0;
}

TEST_F(DemodRealTimeTest, ADeviceThatCannotBeReachedFailsTheTickAndTheChartGoesOn) {
    fake.SetTsData(1, 2, 38000);
    enter();
    page6().Timer6Timer();
    ASSERT_EQ(chart().series->Count(), 2);
    const QString current = chart().current->Text();
    // Nothing listens where the device is now said to be.
    const QString address = dev.address();
    set("D", "IP Address", testsupport::LoopbackAddress::next());
    frm->link.IdTCPClient.disconnect();
    frm->alarms.Timer1->SetEnabled(true);
    page6().Timer6Timer();
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    EXPECT_TRUE(frm->frame.Timer6->Enabled());
    EXPECT_EQ(chart().current->Text(), current);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    // Back on the network: the next tick draws again.
    set("D", "IP Address", address);
    page6().Timer6Timer();
    EXPECT_EQ(chart().series->Count(), 3);
    EXPECT_TRUE(frm->frame.Timer6->Enabled());
}

TEST_F(DemodRealTimeTest, AfterAnotherDeviceIsSelectedTheChartAsksNothing) {
    FakeTcpDevice qam;
    qam.setGreeting(hexBytes("01 06 00 00"));
    QByteArray block(23, '\0');
    block[9] = 64;
    qam.addRule(testsupport::FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), hexBytes("01 06 00 00") + block));
    qam.start();
    fake.SetTsData(1, 2, 38000);
    enter();
    set("Q", "IP Address", qam.address());
    page6().Timer6Timer();
    ASSERT_EQ(chart().series->Count(), 2);
    const int rows = alarmRows();
    clickNode("Q");
    ASSERT_EQ(frm->tree.ShownDeviceName, "Q");
    EXPECT_FALSE(frm->frame.Timer6->Enabled());
    // A tick that was already due when the selection changed.
    fake.ClearLog();
    qam.clearReceived();
    page6().Timer6Timer();
    EXPECT_TRUE(fake.Frames().isEmpty());
    EXPECT_TRUE(qam.received().isEmpty());
    EXPECT_FALSE(frm->frame.Timer6->Enabled());
    EXPECT_EQ(alarmRows(), rows);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// From one demodulator to another of its kind the chart goes on, started
// afresh for the one clicked, whose device its next ticks ask; a device of
// another kind stops it (above).
TEST_F(DemodRealTimeTest, AClickOnAnotherDemodulatorOfItsKindKeepsTheChartForIt) {
    FakeTcpDevice dev2;
    FakeDemodulator fake2{dev2, demod::SixChannel};
    fake.SetTsData(1, 2, 38000);
    fake2.SetTsData(1, 2, 20000);
    // The seven-in-one page connects but exchanges nothing.
    openOnDevices({"F", "\tQPSK Demodulator-6(6B)", "\t\tD", "\t\tD2", "\tQPSK Demodulator(7 in 1)", "\t\tS", "\t\tS2"},
                  {{"D", &dev}, {"D2", &dev2}, {"S", &dev}, {"S2", &dev2}});
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    clickTab(5);
    page6().Timer6Timer();
    page6().Timer6Timer();
    ASSERT_EQ(chart().series->Count(), 3);

    clickNode("D2");
    ASSERT_EQ(frm->tree.ShownDeviceName, "D2");
    EXPECT_TRUE(frm->frame.Timer6->Enabled());
    EXPECT_EQ(page6().PageControl4->ActivePageIndex(), 5);
    // Nothing of D is left to show.
    EXPECT_EQ(chart().series->Count(), 0);
    EXPECT_TRUE(chart().set->Text().isEmpty());
    fake.ClearLog();
    fake2.ClearLog();
    page6().Timer6Timer();
    EXPECT_TRUE(fake.Frames().isEmpty());
    EXPECT_EQ(fake2.Frames().value(0), hexBytes("01 02 00 05 06 FF 00 01 51"));
    EXPECT_EQ(labels(chart().series), (QStringList{"0", "1"}));
    EXPECT_EQ(chart().set->Text(), "Set TS:20");
    EXPECT_EQ(chart().maximum->Text(), "MAX TS:20");
    EXPECT_TRUE(frm->frame.Timer6->Enabled());

    // The seven-in-one page's chart the same: its ticks go on switching the
    // alarm poll off.
    clickNode("S");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet25"));
    QTabBar* bar = frm->parts.demod().PageControl5->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(5).center());
    Demod7Page& p7 = frm->parts.demod().page7();
    ASSERT_TRUE(p7.Timer8->Enabled());
    EXPECT_FALSE(frm->frame.Timer6->Enabled());
    clickNode("S2");
    ASSERT_EQ(frm->tree.ShownDeviceName, "S2");
    EXPECT_TRUE(p7.Timer8->Enabled());
    frm->alarms.Timer1->SetEnabled(true);
    p7.Timer8Timer();
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    EXPECT_TRUE(p7.Timer8->Enabled());
    clickNode("D");
    EXPECT_FALSE(p7.Timer8->Enabled());
}

TEST_F(DemodRealTimeTest, SevenInOneTicksDrawNothingAndSwitchThePollOff) {
    openOnDevice(dev, "QPSK Demodulator(7 in 1)");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet25"));
    QTabBar* bar = frm->parts.demod().PageControl5->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(5).center());
    Demod7Page& p = frm->parts.demod().page7();
    ASSERT_TRUE(p.Timer8->Enabled());
    EXPECT_EQ(p.RealTime.chart->objectName(), "Chart3");
    frm->alarms.Timer1->SetEnabled(true);
    fake.ClearLog();
    p.Timer8Timer();
    p.Timer8Timer();
    EXPECT_EQ(p.RealTime.series->Count(), 0);
    EXPECT_TRUE(p.RealTime.current->Text().isEmpty());
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    EXPECT_TRUE(p.Timer8->Enabled());
    EXPECT_TRUE(fake.Frames().isEmpty());
}

} // namespace

namespace {

// The red pixels the shown chart paints (its curve).
int curvePixels(plat::TChart* chart) {
    const QImage image = chart->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

} // namespace

// The curve as the user sees it, in each order a user may take: the tab
// first shown, another tab first, after the page's own read, after
// another device and back: the ticks of Timer6 paint it.
TEST_F(DemodRealTimeTest, TheShownChartPaintsItsCurveInEveryOrderAUserTakes) {
    FakeTcpDevice second;
    FakeDemodulator other{second, demod::SixChannel};
    fake.SetTsData(1, 2, 40000);
    fake.SetRealTime(0, 1000);
    other.SetTsData(1, 2, 60000);
    other.SetRealTime(0, 1000);
    openOnDevices({"F", "\tQPSK Demodulator-6(6B)", "\t\tD", "\t\tE"}, {{"D", &dev}, {"E", &second}});
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    auto* shown = frm->window.findChild<plat::TChart*>(QStringLiteral("Chart2"));
    ASSERT_NE(shown, nullptr);
    auto* line = qobject_cast<QLineSeries*>(shown->chart()->series().value(0));
    ASSERT_NE(line, nullptr);
    // Before a tick the tab shows no curve.
    EXPECT_EQ(curvePixels(shown), 0);
    int added = 0;
    QObject::connect(line, &QXYSeries::pointAdded, line, [&] { ++added; });
    // Two ticks' points drawn since the order began, the last at the rate.
    const auto ticksPaint = [&](const char* order, double rate) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(shown->isVisible());
        added = 0;
        QTRY_VERIFY_WITH_TIMEOUT(added >= 4 && line->count() >= 2, 30000);
        EXPECT_EQ(line->at(0), QPointF(0, 0));
        EXPECT_EQ(line->at(line->count() - 1).y(), rate);
        EXPECT_GT(curvePixels(shown), 20);
    };
    // Another tab first, then "Real Time Data".
    clickTab(0);
    clickTab(5);
    ticksPaint("another tab first", 38);
    // Away and back.
    clickTab(1);
    clickTab(5);
    ticksPaint("away and back", 38);
    // After the "TS Data" tab's "Read".
    clickTab(2);
    click(page6().BitBtn49);
    clickTab(5);
    ticksPaint("after a read", 38);
    // Another device, then the first again, the tab still shown.
    clickNode("E");
    ASSERT_EQ(frm->tree.ShownDeviceName, "E");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    clickTab(0);
    clickTab(5);
    ticksPaint("another device", 58);
    clickNode("D");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    clickTab(0);
    clickTab(5);
    ticksPaint("the first device again", 38);
}
