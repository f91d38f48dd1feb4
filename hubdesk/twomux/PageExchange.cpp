// How every exchange of the two-output multiplexer's page holds the device
// link: against a second exchange, the alarm poll and the time-table sender.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include <QMainWindow>
#include "platform/Controls.h"
#include <functional>
#include <vector>
#include "platform/Timer.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QScopeGuard>

bool TwoOutputMux::TakeTwoMuxBusy(std::function<void()> again, const QString& key) {
    // The time-table sender talks to the multiplexers on its own link: an
    // exchange never runs beside it, it waits for the sender to let go.
    if (frm.link.TryTakeTwoMuxBusy())
        return true;
    frm.link.WaitTurn(std::move(again), key, true);
    return false;
}

void TwoOutputMux::RunPageExchange(std::initializer_list<QWidget*> buttons, const std::function<void()>& exchange,
                                   std::function<void()> again, const QString& key) {
    const BusyHold link(frm.link.DeviceBusy, again, key);
    if (!link.held() || !TakeTwoMuxBusy(std::move(again), key))
        return;
    std::vector<std::pair<QWidget*, bool>> enabled;
    for (QWidget* b : buttons) {
        // Its own state, not the window's: an exchange that runs under a
        // dialog holding the window gives its buttons back usable.
        enabled.emplace_back(b, !b->testAttribute(Qt::WA_ForceDisabled));
        b->setEnabled(false);
    }
    frm.alarms.Timer1->SetEnabled(false);
    PollStaysStopped = false;
    const auto restore = qScopeGuard([&] {
        for (const auto& [b, on] : enabled)
            b->setEnabled(on);
        frm.alarms.Timer1->SetEnabled(!PollStaysStopped);
        PollStaysStopped = false;
        frm.link.ReleaseTwoMuxBusy();
    });
    exchange();
}

void TwoOutputMux::StepBar(plat::TProgressBar* bar) {
    const int next = bar->Position() + 1;
    bar->SetPosition(next > bar->Max() ? 0 : next);
}

void TwoOutputMux::ShowPlain(const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm.window);
}
