#pragma once
// The fault rows of a device page's exchanges: one step run while the
// fake's first reply to a request goes wrong, with what it showed and how
// long the window went without a turn meanwhile.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace pagefaults {

using testsupport::FakeTcpDevice;
using testsupport::FaultSwitch;
using testsupport::ReplyFault;

// The window is never held longer than this between two turns. A busy
// machine delays turns by tens of milliseconds; the tables set the link's
// read time-out above this, so a read that holds the window shows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kLongestTurnMs = 500;
#else
inline constexpr qint64 kLongestTurnMs = 250;
#endif
inline constexpr int kReadTimeoutMs = 2 * int(kLongestTurnMs);

// A timer of the window ticking every 5 ms: the longest time between two
// of its turns (from the start to the first, and from the last to the end
// included).
class WindowTurns {
public:
    WindowTurns() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() {
        tick();
        return m_longest;
    }

private:
    void tick() {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The same texts for every fault of the table.
inline std::map<ReplyFault, QStringList> every(const QStringList& texts) {
    std::map<ReplyFault, QStringList> out;
    for (const ReplyFault f : testsupport::replyFaults())
        out[f] = texts;
    return out;
}

struct FaultyStep {
    QStringList boxes;
    int spoiled = 0;
    qint64 longestTurnMs = 0;
};

// Runs step while the first reply of dev to a request that begins with
// request goes wrong by fault (a late rest lateMs after the first part).
inline FaultyStep runFaulty(FakeTcpDevice& dev, ReplyFault fault, const QByteArray& request,
                            const std::function<void()>& step, int lateMs = 1500) {
    dev.rules().setFault(FaultSwitch{fault, request, lateMs, 1});
    testsupport::ScriptedDialogs dialogs;
    FaultyStep out;
    {
        WindowTurns turns;
        step();
        out.longestTurnMs = turns.longestMs();
    }
    out.spoiled = dev.rules().spoiledCount();
    dev.rules().setFault(ReplyFault::None);
    out.boxes = dialogs.texts();
    return out;
}

// Two devices of one kind at their own fakes, "D" (whose replies go wrong)
// and "D2" (which must get nothing), the window shown with no device
// clicked yet, its waits shortened.
class PageFaultsFixture : public MainWindowFixture {
protected:
    FakeTcpDevice dev, bystander;

    // Both fakes greet and answer by the rules.
    void serve(const std::vector<testsupport::FakeRule>& rules) {
        for (FakeTcpDevice* d : {&dev, &bystander}) {
            d->setGreeting(testsupport::hexBytes("01 06 00 00"));
            for (const testsupport::FakeRule& r : rules)
                d->addRule(r);
            d->start();
        }
    }
    void openOn(const QString& kind) {
        writeTree({"F", QLatin1Char('\t') + kind, "\t\tD", "\t\tD2"});
        set("system", "language", "0");
        set("D", "IP Address", dev.address());
        set("D2", "IP Address", bystander.address());
        openShown();
        frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
        frm->alarms.Timer1->SetInterval(600000);
        // The reply reader's tries and the commands' waits.
        frm->link.WaitPercent = 5;
    }
    // After a step with a broken reply: the window was served throughout,
    // the device beside got nothing, the link, the cursor and the commands
    // are free again.
    void expectEnded(const FaultyStep& step) const {
        EXPECT_LT(step.longestTurnMs, kLongestTurnMs);
        EXPECT_TRUE(bystander.received().isEmpty());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(frm->frame.ReadButton->isEnabled());
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
    }
    // The message column of the alarm rows.
    QStringList alarmTexts() const {
        QStringList out;
        for (int i = 0; i < frm->alarms.ListView1->Items.Count(); ++i)
            out << alarmRow(i).value(2);
        return out;
    }
};

} // namespace pagefaults
