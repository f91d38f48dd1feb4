#pragma once
// The fault rows of a device page's exchanges: one step run while the
// fake's first reply to a request goes wrong, with what it showed and how
// long the window went without a turn meanwhile; each row once more with
// a key toward the device beside pressed while the exchange waits.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "platform/TcpHoldProbe.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pagefaults {

using testsupport::FakeTcpDevice;
using testsupport::FaultSwitch;
using testsupport::ReplyFault;

// A device's data header (and greeting) and its completion.
inline const QByteArray kHeader = testsupport::hexBytes("01 06 00 00");
inline const QByteArray kCompletion = testsupport::hexBytes("01 08 00 00");

// The window is never held longer than this between two turns. A busy
// machine delays turns by tens of milliseconds; the tables set the link's
// read time-out above this, so a read that holds the window shows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kLongestTurnMs = 500;
#else
inline constexpr qint64 kLongestTurnMs = 250;
#endif
inline constexpr int kReadTimeoutMs = 2 * int(kLongestTurnMs);

// The reply readers' tries, shortened: a reply that does not come costs a
// quarter of a second or so (the long reader's a second and more), not
// seconds. A try takes 2 ms at the least, longer in the sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kReplyTryPercent = 40;
#else
inline constexpr int kReplyTryPercent = 25;
#endif
// The rest of a reply cut short comes after the reader, the completion
// wait and a read on the link's time-out have given up, and before the
// long reader (2000 tries) has.
inline constexpr int kLateRestMs = kReadTimeoutMs + 300;
static_assert(kLateRestMs < 2000 * kReplyTryPercent / 100 * 2);
// The completion waits' tries: they end before a late rest comes.
inline constexpr int kAckTries = 100;
// A row whose device does not answer its request (at all, or not beyond a
// cut) runs on the test's clock, which each turn of the window moves so far
// once the device has taken that request: a plain read ends after the
// link's read time-out on that clock, the reply reader's tries (every one
// of them at least a turn) only far beyond it.
inline constexpr int kClockTurnMs = 50;
inline constexpr std::int64_t kSilentSlackMs = 3000;
static_assert(kSilentSlackMs < 400 * kReplyTryPercent / 100 * kClockTurnMs);

// The longest the device link's waits may hold the window between two
// turns: the milliseconds of each wait that may have held it that long (a
// slice of the link's sliced wait that ran out, a whole wait without the
// wait hook), and a step for each one that ended early on its bytes, added
// up until the window next turns. Counted on the waits asked for, not on
// wall time, so a loaded machine's slow turns do not count. (A wait shorter
// than the hook's slice ends without the hook: the page rows, whose
// shortened greeting tries are such waits in a loop, keep WindowTurns.)
inline constexpr qint64 kLongestHoldMs = 50;
class WindowHolds {
public:
    explicit WindowHolds(const plat::TcpClient& link) {
        plat::setTcpHoldProbe(&link, [this](int ms, bool whole) {
            m_held += !whole ? 1 : ms < 0 ? qint64(1) << 40 : qint64(ms);
            m_longest = std::max(m_longest, m_held);
            // Served at the window's next turn.
            if (!std::exchange(m_turnAsked, true))
                QMetaObject::invokeMethod(
                    &m_context,
                    [this] {
                        m_held = 0;
                        m_turnAsked = false;
                    },
                    Qt::QueuedConnection);
        });
    }
    ~WindowHolds() { plat::setTcpHoldProbe(nullptr, {}); }
    WindowHolds(const WindowHolds&) = delete;
    WindowHolds& operator=(const WindowHolds&) = delete;
    qint64 longestMs() const { return m_longest; }

private:
    QObject m_context;
    qint64 m_held = 0;
    qint64 m_longest = 0;
    bool m_turnAsked = false;
};

// Turns of the event loop (a 1 ms timer) moving the clock once the device
// has met the request whose reply it spoils.
class SilenceTurns {
public:
    SilenceTurns(testsupport::ManualClock& clock, FakeTcpDevice& dev) {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [&clock, &dev] {
            if (dev.rules().spoiledCount() > 0)
                clock.advance(kClockTurnMs);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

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

using FaultTexts = std::map<ReplyFault, QStringList>; // none for a fault not named

// The same texts for every fault of the table (a reply's head going wrong
// included).
inline FaultTexts every(const QStringList& texts) {
    FaultTexts out;
    for (const ReplyFault f : testsupport::readFaults())
        out[f] = texts;
    return out;
}

// The texts for every fault but those whose reply came whole: garbled, or
// another head before whole data. (The head alone leaves data to come.)
inline FaultTexts notWhole(const QStringList& texts) {
    FaultTexts out = every(texts);
    out.erase(ReplyFault::Garbled);
    out.erase(ReplyFault::OtherHead);
    return out;
}

// The texts for the faults a reader gives up on, the data never coming
// whole: cut, the rest late, the link closed, no reply.
inline FaultTexts notCome(const QStringList& texts) {
    FaultTexts out = notWhole(texts);
    out.erase(ReplyFault::Bare);
    return out;
}

// The last frame of a send: taken whatever became of its reply, unless
// no reply came at all.
inline FaultTexts lastFrame(const QStringList& taken, const QStringList& unanswered) {
    FaultTexts out = every(taken);
    out[ReplyFault::NoReply] = unanswered;
    return out;
}

inline QStringList textsFor(const FaultTexts& texts, ReplyFault fault) {
    const auto it = texts.find(fault);
    return it == texts.end() ? QStringList{} : it->second;
}

struct FaultyStep {
    QStringList boxes;
    int spoiled = 0;
    qint64 longestTurnMs = 0;
};

// Runs step while the first reply of dev to a request that begins with
// request, after `skip` such replies went whole, goes wrong by fault (a
// late rest lateMs after the first part).
inline FaultyStep runFaulty(FakeTcpDevice& dev, ReplyFault fault, const QByteArray& request,
                            const std::function<void()>& step, int lateMs = kLateRestMs, int skip = 0) {
    dev.rules().setFault(FaultSwitch{fault, request, lateMs, 1, skip});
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

// What of a row's reply is read plainly on the link's read time-out:
// nothing, its head (a device that does not answer fails the step after
// that time-out, on the test's clock), or the whole of it (a reply cut
// short too). A step that fails so without a row of its own keeps the
// device shown.
enum class LinkTimeOut { None, Head, Whole };

// One exchange of a table: the step whose first reply to `request` (after
// `skip` whole ones) goes wrong, and what each fault leaves in boxes and
// alarm rows.
struct Exchange {
    const char* what;
    QByteArray request;
    std::function<void()> run;
    FaultTexts boxes, rows;
    int lateMs = kLateRestMs; // when the rest of a reply cut short comes
    int skip = 0;
    std::vector<ReplyFault> faults = {}; // none: testsupport::replyFaults()
    LinkTimeOut linkTimeOut = LinkTimeOut::None;
};

// A read whose reply's head is tested: the head alone and another head
// fail it too.
template <class Row>
Row headTested(Row x) {
    x.faults = testsupport::readFaults();
    return x;
}
// A read for the page's boxes alone, whose refusal (the head alone) gives
// the empty fields: another head before the data fails it too.
template <class Row>
Row refusable(Row x) {
    x.faults = testsupport::replyFaults();
    x.faults.push_back(ReplyFault::OtherHead);
    return x;
}
// A read whose reply's head is not examined: its data never coming behind
// the head alone fails it too; another head before whole data does not.
template <class Row>
Row headNotExamined(Row x) {
    x.faults = testsupport::replyFaults();
    x.faults.push_back(ReplyFault::Bare);
    return x;
}

// A row whose late rest holds the device's next replies back until the
// step has ended: the frames after it find no reply.
template <class Row>
Row restHoldsNextBack(Row x) {
    x.lateMs = testsupport::kHeldUntilReleased;
    return x;
}

// The rows named (every row when none is) marked as read on the link's
// read time-out, as `how` says.
template <class Row>
std::vector<Row> onLinkTimeOut(std::vector<Row> rows, LinkTimeOut how, std::initializer_list<const char*> named = {}) {
    for (Row& x : rows)
        if (named.size() == 0 ||
            std::any_of(named.begin(), named.end(), [&x](const char* name) { return std::string(name) == x.what; }))
            x.linkTimeOut = how;
    return rows;
}

// What every fault table's fixture shares: the window's waits shortened,
// and the rows run with the checks every row makes.
template <class Base>
class FaultRows : public Base {
protected:
    using Base::frm;

    // The link's read time-out, the reply reader's and the commands' waits
    // shortened; the alarm poll kept out of the rows. A completion wait
    // with ackTries ends before a late rest comes (0: left as it is).
    void shortenWaits(int ackTries = 0) {
        frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
        frm->alarms.Timer1->SetInterval(600000);
        frm->link.WaitPercent = 5;
        frm->link.ReplyTryPercent = kReplyTryPercent;
        if (ackTries > 0)
            frm->link.TcpAckTries = ackTries;
    }
    // Every exchange under every fault of dev: `prepare` puts the window as
    // the row starts, then the step runs with the alarm rows emptied and
    // `other` (the device beside) cleared; `check` looks at what the row
    // leaves beyond the checks every row makes (the settings as they were
    // before the step given). The window was served throughout, the device
    // beside got nothing, the link and the cursor are free again.
    template <class Row>
    void runRows(FakeTcpDevice& dev, FakeTcpDevice& other, const std::vector<Row>& rows,
                 const std::function<void(const Row&)>& prepare,
                 const std::function<void(const Row&, ReplyFault, const QByteArray&)>& check) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Row& x = rows[r];
            const std::vector<ReplyFault>& faults = x.faults.empty() ? testsupport::replyFaults() : x.faults;
            // The key column: the reply cut, and while the exchange waits
            // for the rest a key that would move the selection onto the
            // device beside (Down and a typed letter in turn).
            const ReplyFault cut = std::find(faults.begin(), faults.end(), ReplyFault::Cut) != faults.end()
                                       ? ReplyFault::Cut
                                       : faults.front();
            QString selectedAfterCut;
            for (const ReplyFault fault : faults) {
                const QString selected = runRow(dev, other, x, fault, prepare, check, nullptr);
                if (this->HasFatalFailure())
                    return;
                if (fault == cut)
                    selectedAfterCut = selected;
            }
            const selectionmoves::Move key = r % 2 == 0 ? selectionmoves::Move::Down : selectionmoves::Move::Letter;
            runRow(dev, other, x, cut, prepare, check, &key, selectedAfterCut);
            if (this->HasFatalFailure())
                return;
        }
    }
    // The tree's device node whose "IP Address" is the fake's.
    QString nodeAt(const FakeTcpDevice& fake) const {
        for (const plat::TTreeNode* n : frm->tree.TreeView1->Items)
            if (n->Level() == 2 && this->value(n->Text(), QStringLiteral("IP Address")) == fake.address())
                return n->Text();
        return {};
    }

private:
    // One row under one fault; with `key`, that key is pressed toward the
    // device beside once the fault has struck, and the row also leaves the
    // device beside's section as it was and the selection on its device.
    // Returns where the row left the tree's selection.
    template <class Row>
    QString runRow(FakeTcpDevice& dev, FakeTcpDevice& other, const Row& x, ReplyFault fault,
                const std::function<void(const Row&)>& prepare,
                const std::function<void(const Row&, ReplyFault, const QByteArray&)>& check,
                const selectionmoves::Move* key, const QString& selectedAfter = {}) {
        SCOPED_TRACE(std::string(x.what) + " " + testsupport::replyFaultName(fault) +
                     (key ? ", a key toward the device beside" : ""));
        if (prepare)
            prepare(x);
        if (this->HasFatalFailure())
            return {};
        const QByteArray settings = this->readBytes(this->settingsPath());
        frm->alarms.ListView1->Items.Clear();
        other.clearReceived();
        const QString device = nodeAt(dev), beside = nodeAt(other);
        plat::TTreeView* tree = frm->tree.TreeView1;
        // An exchange that does not work on the selected device (the alarm
        // poll walking the tree) has no device beside to keep a key off.
        if (key && (!tree->Selected() || tree->Selected()->Text() != device))
            return {};
        const QByteArray besideBefore = selectionmoves::SectionBytes(this->settingsPath(), beside);
        std::optional<selectionmoves::KeyDuringHold> pressed;
        if (key) {
            EXPECT_FALSE(beside.isEmpty()) << "no device beside in the tree";
            // Every device within a key's reach.
            tree->expandAll();
            pressed.emplace(frm->link, tree, beside, *key, [&dev] { return dev.rules().spoiledCount() > 0; });
        }
        // Another head alone leaves a read whose head is not examined
        // waiting for its data; one that tests its head fails at once.
        const bool headExamined =
            std::find(x.faults.begin(), x.faults.end(), ReplyFault::OtherHead) != x.faults.end();
        const bool clocked = (fault == ReplyFault::NoReply && x.linkTimeOut != LinkTimeOut::None) ||
                             (x.linkTimeOut == LinkTimeOut::Whole &&
                              (fault == ReplyFault::Cut || (fault == ReplyFault::Bare && !headExamined)));
        const QString shownBefore = frm->tree.ShownDeviceName;
        std::optional<testsupport::ManualClock> clock;
        std::optional<SilenceTurns> turns;
        if (clocked) {
            clock.emplace();
            turns.emplace(*clock, dev);
        }
        // A rest the row's texts say is never taken (the same as a
        // cut with nothing after), or one that holds the device's next
        // replies back, comes once the step has ended, so a loaded
        // machine's slow turns cannot bring it in time.
        const bool restAfterStep =
            fault == ReplyFault::CutRestLate &&
            (x.lateMs == testsupport::kHeldUntilReleased ||
             (x.lateMs == kLateRestMs && textsFor(x.boxes, fault) == textsFor(x.boxes, ReplyFault::Cut) &&
              textsFor(x.rows, fault) == textsFor(x.rows, ReplyFault::Cut)));
        const FaultyStep step = runFaulty(dev, fault, x.request, x.run,
                                          restAfterStep ? testsupport::kHeldUntilReleased : x.lateMs, x.skip);
        if (restAfterStep)
            dev.releaseHeld();
        turns.reset();
        const std::int64_t clockMs = clock ? clock->ms() : 0;
        clock.reset();
        if (clocked) {
            const int timeOut = frm->link.IdTCPClient.readTimeout();
            EXPECT_GE(clockMs, timeOut) << "the link's read time-out";
            EXPECT_LT(clockMs, timeOut + kSilentSlackMs) << "one read time-out, not the reply reader's tries";
            if (textsFor(x.rows, fault).isEmpty())
                EXPECT_EQ(frm->tree.ShownDeviceName, shownBefore) << "the device stays shown";
        }
        EXPECT_EQ(step.spoiled, 1);
        EXPECT_EQ(step.boxes, textsFor(x.boxes, fault)) << step.boxes.join('|').toStdString();
        EXPECT_EQ(this->alarmTexts(), textsFor(x.rows, fault)) << this->alarmTexts().join('|').toStdString();
        EXPECT_LT(step.longestTurnMs, kLongestTurnMs);
        EXPECT_TRUE(other.received().isEmpty());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        const plat::TTreeNode* selected = tree->Selected();
        if (pressed) {
            pressed->expectPressed();
            pressed.reset();
            EXPECT_EQ(selectionmoves::SectionBytes(this->settingsPath(), beside), besideBefore) << beside.toStdString();
            // Where the same row without the key left it.
            EXPECT_EQ(selected ? selected->Text() : QString(), selectedAfter);
        }
        if (check)
            check(x, fault, settings);
        return selected ? selected->Text() : QString();
    }

protected:
    // The settings file as it was before the step.
    void expectSettings(const QByteArray& before) const { EXPECT_EQ(this->readBytes(this->settingsPath()), before); }
};

// Two devices of one kind at their own fakes, "D" (whose replies go wrong)
// and "D2" (which must get nothing), the window shown with no device
// clicked yet, its waits shortened.
class PageFaultsFixture : public FaultRows<MainWindowFixture> {
protected:
    FakeTcpDevice dev, bystander;

    // Both fakes greet and answer by the rules.
    void serve(const std::vector<testsupport::FakeRule>& rules) {
        for (FakeTcpDevice* d : {&dev, &bystander}) {
            d->setGreeting(kHeader);
            for (const testsupport::FakeRule& r : rules)
                d->addRule(r);
            d->start();
        }
    }
    void openOn(const QString& kind, int ackTries = 0) {
        writeTree({"F", QLatin1Char('\t') + kind, "\t\tD", "\t\tD2"});
        set("system", "language", "0");
        set("D", "IP Address", dev.address());
        set("D2", "IP Address", bystander.address());
        openShown();
        shortenWaits(ackTries);
    }
    // "D" in the page, clicked unless it is shown already, with the
    // version a whole read gave.
    void showDevice(const char* version) {
        if (frm->tree.ShownDeviceName != "D")
            clickNode("D");
        ASSERT_EQ(frm->tree.HardwareVersionText, version);
    }
    // Each row against "D", the bystander "D2"; the tool buttons are free
    // again after it.
    template <class Row>
    void runPageRows(const std::vector<Row>& rows, const std::function<void(const Row&)>& prepare,
                     const std::function<void(const Row&, ReplyFault, const QByteArray&)>& check) {
        runRows<Row>(dev, bystander, rows, prepare, [&](const Row& x, ReplyFault fault, const QByteArray& settings) {
            EXPECT_TRUE(frm->frame.ReadButton->isEnabled());
            EXPECT_TRUE(frm->frame.SendButton->isEnabled());
            check(x, fault, settings);
        });
    }
};

} // namespace pagefaults
