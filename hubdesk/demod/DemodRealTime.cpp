// The demodulator pages' "Real Time Data" tab and its one-second tick.
#include "hubdesk/demod/DemodRealTime.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/RateChartState.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodText.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Timer.h"

#include <QBoxLayout>
#include <QLabel>

#include <stdexcept>

namespace demod {

RealTimeTab BuildRealTimeTab(QBoxLayout* tab, const RealTimeNames& n) {
    RealTimeTab t;
    t.chart = new plat::TChart;
    t.chart->setObjectName(QString::fromLatin1(n.chart));
    t.series = t.chart->AddSeries(Qt::red);
    t.chart->SetAxes(0, 25, 0, 150, 10);
    t.chart->SetLegendVisible(false);
    t.chart->SetTitle(QStringLiteral("Real Time TS Monitor"));
    t.chart->setMinimumHeight(240);
    tab->addWidget(t.chart);
    auto* line = new QHBoxLayout;
    for (auto [edit, name] : {std::pair{&t.current, n.current}, std::pair{&t.maximum, n.maximum},
                              std::pair{&t.set, n.set}}) {
        *edit = new plat::TEdit;
        (*edit)->setObjectName(QString::fromLatin1(name));
        (*edit)->setReadOnly(true);
        line->addWidget(*edit);
        line->addWidget(new QLabel(QStringLiteral("Mbps")));
    }
    line->addStretch(1);
    tab->addLayout(line);
    return t;
}

void ClearRealTimeTab(const RealTimeTab& t) {
    t.series->Clear();
    for (plat::TEdit* e : {t.current, t.maximum, t.set})
        e->SetText(QString());
}

} // namespace demod

int DemodPages::SetRate(bool sevenInOne) {
    QString ts;
    if (sevenInOne)
        ReadDemod7TsData(ts);
    else
        ReadDemodTsData(ts);
    const QString set = demod::Field(ts, 3);
    if (!demod::IsNumber(set))
        throw std::invalid_argument("no set rate");
    return set.toInt();
}

int DemodPages::RateValue(bool sevenInOne) {
    const int set = SetRate(sevenInOne);
    return demod::RateOf(set, sevenInOne ? ReadDemod7RealTime(1) : ReadDemodRealTime(1));
}

void DemodPages::StartRateMonitor(plat::TPageControl* tabs, plat::TTimer* timer) {
    const BusyHold hold(
        frm.link.DeviceBusy,
        [this, tabs, timer] {
            if (tabs->ActivePageIndex() == 5)
                StartRateMonitor(tabs, timer);
        },
        tabs->objectName());
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    RestartRateChart();
    frm.link.StartDevicePoll(timer);
}

void DemodPages::RestartRateChart() {
    frm.state.RateChart = {};
    frm.state.RateChart.selectedOutput = 1;
}

void DemodPages::RateTick(const demod::RealTimeTab& t, bool sevenInOne, plat::TTimer* timer) {
    // The device the chart was started for, whatever node is selected now.
    const QString device = frm.link.PolledDevice(timer);
    if (device.isEmpty())
        return;
    // A tick that comes while another exchange has the link (this chart's
    // own last tick still waiting for its replies among them) skips its
    // second and keeps the curve: emptied here, it would stay empty until
    // a tick ran whole again.
    const BusyHold hold(frm.link.DeviceBusy);
    if (!hold.held())
        return;
    t.series->Clear();
    // Whatever moved the link meanwhile (the alarm poll), the requests go to
    // this page's device; one that cannot be reached fails the tick like any
    // read, and the next tick tries again.
    if (frm.link.KeepLinkTo(device) != 0) {
        frm.alarms.Timer1->SetEnabled(false);
        return;
    }
    // The link stays up between ticks: bytes of a reply that came cut or
    // late in an earlier tick are no reply to this tick's requests.
    DropArrived();
    // The seven-in-one page shows its texts in English in both languages.
    auto caption = [&](const char* english, const QString& shown) {
        return (sevenInOne ? QString::fromLatin1(english) : shown) + QLatin1Char(':');
    };
    try {
        t.set->SetText(caption("Set TS", frm.text.SetTsCaption) + QString::number(SetRate(sevenInOne) / 1000));
        RateChartState& s = frm.state.RateChart;
        DrawRateSample(s, *t.series, RateValue(sevenInOne));
        t.current->SetText(caption("Current TS", frm.text.CurrentTsCaption) + QString::number(RateValue(sevenInOne)));
        if (RateValue(sevenInOne) > s.maximum) {
            s.maximum = RateValue(sevenInOne);
            t.maximum->SetText(caption("MAX TS", frm.text.MaxTsCaption) + QString::number(s.maximum));
        }
        ++s.counter;
        const QString ip = TMyIniFile(frm.store.SettingsPath).ReadString(device, QStringLiteral("IP Address"), QString());
        if ((sevenInOne ? ReadDemod7RealTime(0) : ReadDemodRealTime(0)) == 128)
            frm.alarms.AddAlarmRow(device, ip, frm.text.Chinese() ? QStringLiteral("码流溢出") : QStringLiteral("Rate overflow"));
    } catch (const std::exception&) {
        // The tick ends here and the alarm poll is switched off; the next
        // tick tries again.
        DropArrived();
        frm.alarms.Timer1->SetEnabled(false);
    }
}
