// The "Real Time Data" tab: both outputs' current rates drawn once a
// second over the last 26 samples, and what a change of the page's tab
// prepares or winds down.
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/RateChartState.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include <QAction>
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QBoxLayout>
#include <QLabel>

#include <stdexcept>
#include <tuple>

using namespace twomux;

void TwoOutputMux::BuildRealTimeTab(QBoxLayout* tab) {
    Chart1 = Named(new plat::TChart, "Chart1");
    Series1 = Chart1->AddSeries(Qt::red);
    Series2 = Chart1->AddSeries(Qt::green);
    Chart1->SetAxes(0, 25, 0, 120, 10);
    Chart1->SetLegendVisible(false);
    Chart1->setMinimumHeight(240);
    tab->addWidget(Chart1);
    for (auto [label, current, maximum] : {std::tuple{"CH1", &Edit30, &Edit31}, std::tuple{"CH2", &edt291, &edt311}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QString::fromLatin1(label)));
        for (auto [edit, name] : {std::pair{current, label[2] == '1' ? "Edit30" : "edt291"},
                                  std::pair{maximum, label[2] == '1' ? "Edit31" : "edt311"}}) {
            *edit = Named(new plat::TEdit, name);
            (*edit)->setReadOnly(true);
            line->addWidget(*edit);
        }
        line->addStretch(1);
        tab->addLayout(line);
    }
    auto* outputs = new QHBoxLayout;
    RadioButton7 = Named(new plat::TRadioButton(QStringLiteral("OutPut CH1")), "RadioButton7");
    RadioButton8 = Named(new plat::TRadioButton(QStringLiteral("OutPut CH2")), "RadioButton8");
    outputs->addWidget(RadioButton7);
    outputs->addWidget(RadioButton8);
    outputs->addStretch(1);
    tab->addLayout(outputs);
    Timer3 = new plat::TTimer(Chart1, 1000, false);
    Timer3->OnTimer = [this] { frm.text.Guarded([this] { Timer3Timer(); }); };
}

int TwoOutputMux::CurrentRate(int output) {
    auto number = [this](const char* code) {
        QString text;
        bool ok = false;
        const qint64 v = TryMuxQuery(QString::fromLatin1(code), 0, text) ? text.toLongLong(&ok, 10) : 0;
        if (!ok)
            throw std::runtime_error("rate register refused");
        return v;
    };
    return int(number(output == 1 ? "2C" : "2D") / 1000 - number(output == 1 ? "33" : "34"));
}

void TwoOutputMux::Timer3Timer() {
    // The device the chart was started for, whatever node is selected now.
    const QString device = frm.link.PolledDevice(Timer3);
    if (device.isEmpty())
        return;
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held())
        return; // another exchange has the link: this second is skipped, the curves kept
    Series1->Clear();
    Series2->Clear();
    Timer3->SetEnabled(false);
    // The requests go to this page's device, wherever the alarm poll left
    // the link; one that cannot be reached ends the chart.
    if (frm.link.KeepLinkTo(device) != 0)
        return;
    try {
        for (int output = 1; output <= 2; ++output) {
            RateChartState& s = output == 1 ? frm.state.RateChart : RateChart2;
            plat::TChartSeries* series = output == 1 ? Series1 : Series2;
            const int rate = CurrentRate(output);
            DrawRateSample(s, *series, rate);
            (output == 1 ? Edit30 : edt291)->setText(frm.text.CurrentTsCaption + QStringLiteral(":") + QString::number(rate));
            if (rate > s.maximum) {
                s.maximum = rate;
                (output == 1 ? Edit31 : edt311)->setText(frm.text.MaxTsCaption + QStringLiteral(":") + QString::number(rate));
            }
            ++s.counter;
        }
    } catch (const std::exception&) {
        // The curves stay stopped until the tab is entered again, and the
        // alarm poll with them.
        frm.alarms.Timer1->SetEnabled(false);
        return;
    }
    Timer3->SetEnabled(true);
}

void TwoOutputMux::PageControl2Change() {
    const int t = PageControl2->ActivePageIndex();
    if (t != 2) {
        // Leaving the rate monitor: stopped and emptied.
        Timer3->SetEnabled(false);
        RadioButton7->SetChecked(false);
        RadioButton8->SetChecked(false);
        Series1->Clear();
        Series2->Clear();
    }
    if (t == 0 || t == 1 || t == 4) {
        frm.frame.Nit1->setVisible(false);
        frm.frame.Nit2->setVisible(false);
    }
    if (t == 3)
        EnterNitTab();
    if (t == 4) {
        Button25->setEnabled(ReadMuxValue(QStringLiteral("input")) != QLatin1String("1"));
        ShowPassPids();
    }
    if (t == 2)
        StartRateChart();
}

void TwoOutputMux::StartRateChart() {
    // Entered during another exchange: the chart starts once that one has
    // ended, if its tab is still shown then.
    const BusyHold link(
        frm.link.DeviceBusy,
        [this] {
            if (PageControl2->ActivePageIndex() == 2)
                StartRateChart();
        },
        QStringLiteral("PageControl2"));
    if (!link.held() || frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    frm.state.RateChart = {};
    RateChart2 = {};
    frm.link.StartDevicePoll(Timer3);
    frm.frame.Nit1->setVisible(false);
    frm.frame.Nit2->setVisible(false);
    Chart1->SetTitle(frm.text.Chinese() ? QStringLiteral("实时码流监测") : QStringLiteral("Real Time TS Monitor"));
}
