#pragma once
// A window's exchanges against each way a reply goes wrong: cut inside its
// data and nothing after, cut with the rest late, garbled, the link closed
// mid-reply, no reply, the completion alone. The first reply to the
// exchange's request goes wrong; the user's action returns at once; nothing
// of the broken reply is shown or stored and no success text follows it;
// the command goes again when its wait ends and its whole answer completes
// the step (a rest in time makes the first reply whole); a closed link ends
// the step as a lost connection. A completion alone where data was due
// answers the command: it is not sent again, and the step ends with its
// failure text; a reply that carries no data (a set's) is the whole
// answer. No other device gets a frame.
#include "DeviceWindowFixture.h"

#include "tests/support/FakeRules.h"
#include "tests/support/ScriptedDialogs.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace devmgrtest {

struct FaultExchange {
    const char* what;
    // The first request that starts with these bytes gets the broken reply.
    QByteArray request;
    // The device's values that a whole reply would show (may be empty).
    std::function<void()> prepare;
    // The user's action (a first-show row opens the window itself).
    std::function<void()> run;
    // What the window still holds after the broken reply.
    std::function<void()> keeps;
    // What it holds once the whole reply came.
    std::function<void()> shows;
    // Success texts: none may follow the broken reply; one follows the
    // whole reply unless the step ends without one.
    QStringList doneTexts;
    bool opensWindow = false;
    bool saysDone = true;
    // How often requests of that head go out in the whole exchange.
    int sends = 1;
    // What ends the step when the item never came (the completion alone):
    // the failure text, or the step's own log line.
    QStringList failTexts = {"Read Failed!"};
    // What the window holds once that step ended (default: keeps).
    std::function<void()> failed;
    // How often requests of that head go out then, the step's own retries
    // included (-1: as sends).
    int failSends = -1;
};

template <class Base>
class ReplyFaultTestOf : public Base {
protected:
    using Base::channel;
    using Base::device;
    using Base::form;
    using Base::logTexts;
    using Base::otherDevices;
    using Base::record;
    using Base::turnUntil;

    testsupport::FakeTcpDevice other;

    void SetUp() override {
        Base::SetUp();
        other.start();
        otherDevices = {"Other|" + other.address() + "|8192|6|1"};
    }

    static constexpr int kLateRestMs = 1500;

    // Turns of an unanswered command before it goes again.
    static int resendTurns() { return TSendThread::ResendMs / TSendThread::TurnMs + 1; }

    bool linkIdle() { return record->DeviceForm->CommandQueue.Count() == 0 && channel->ReadyToSend; }

    // Runs every exchange under each of the faults; `open` (re)opens the window
    // and is called whenever the link was lost or nothing is open.
    void runFaultRows(const std::function<void()>& open, const std::vector<FaultExchange>& rows,
                      const std::function<bool()>& idle = {},
                      const std::vector<testsupport::ReplyFault>& faults = testsupport::registerFaults()) {
        using testsupport::ReplyFault;
        const auto done = [&] { return idle ? idle() && linkIdle() : linkIdle(); };
        for (const FaultExchange& x : rows) {
            for (const ReplyFault fault : faults) {
                SCOPED_TRACE(std::string(x.what) + ", " + testsupport::replyFaultName(fault));
                if (!form || !channel || !channel->Connected()) {
                    testsupport::ScriptedDialogs opening;
                    opening.allowUnusedAnswers();
                    open();
                }
                if (x.prepare)
                    x.prepare();
                const qsizetype logAt = form ? logTexts().size() : 0;
                const qsizetype sentAt = device.received().size();
                device.rules().setFault(testsupport::FaultSwitch{fault, x.request, testsupport::kHeldUntilReleased, 1});
                testsupport::ScriptedDialogs boxes;
                boxes.allowUnusedAnswers();
                x.run();
                // The reply stays held until the rows below turn the channel:
                // an action that waited for it would have drawn it already.
                EXPECT_EQ(device.rules().spoiledCount(), 0) << "the action waited for the device";
                // A row that opened the window anew: all its lines count.
                const qsizetype from = x.opensWindow ? 0 : logAt;
                const bool late = fault == ReplyFault::CutRestLate;
                turnUntil([&] { return device.rules().spoiledCount() > 0 || !channel->Connected(); }, 300);
                // What the broken reply brings, up to a turn that brings nothing.
                channel->ReadTimeoutMs = 100;
                for (int i = 0; i < 20; ++i) {
                    channel->RunTurn();
                    if (done() || !channel->Connected() || channel->BytesRead == 0)
                        break;
                }
                channel->ReadTimeoutMs = 0;
                if (late) {
                    // The rest comes 1.5 s on, counted in the channel's turns.
                    for (int i = 0; i < kLateRestMs / TSendThread::TurnMs && !done(); ++i)
                        channel->RunTurn();
                    device.releaseHeld();
                }
                turnUntil([&] { return done() || !channel->Connected(); }, late ? 30 : 1);
                EXPECT_EQ(device.rules().spoiledCount(), 1) << logTexts().mid(from).join(" | ").toStdString();
                // The completion alone: an item that never came, unless the
                // reply carried none.
                const bool completionOnly = fault == ReplyFault::CompletionOnly;
                const bool itemless = completionOnly && device.rules().changedCount() > 0;
                const auto timesSent = [&] {
                    return hd::BytesToHex(device.received().mid(sentAt)).count(hd::BytesToHex(x.request));
                };
                const auto saidDone = [&] {
                    QStringList said = logTexts().mid(from) + boxes.texts();
                    for (const QString& t : x.doneTexts)
                        if (said.contains(t))
                            return true;
                    return false;
                };
                // The step's end: the first success or failure text said (a
                // later step of the same read may end its own way).
                const auto stepEnd = [&] {
                    for (const QString& t : logTexts().mid(from) + boxes.texts())
                        if (x.doneTexts.contains(t) || x.failTexts.contains(t))
                            return t;
                    return QString();
                };
                if (itemless) {
                    EXPECT_TRUE(turnUntil(done, 100)) << logTexts().mid(from).join(" | ").toStdString();
                    EXPECT_TRUE(channel->Connected());
                    // Answered: not sent again.
                    EXPECT_GE(timesSent(), 1);
                    EXPECT_LE(timesSent(), x.failSends < 0 ? x.sends : x.failSends);
                    EXPECT_TRUE(x.failTexts.contains(stepEnd())) << logTexts().mid(from).join(" | ").toStdString();
                    if (x.failed)
                        x.failed();
                    else if (x.keeps)
                        x.keeps();
                    // The user's action again, answered whole, completes the
                    // step (and brings what the rows after it build on).
                    device.rules().setFault(ReplyFault::None);
                    const qsizetype againAt = logTexts().size();
                    const qsizetype sentAgainAt = device.received().size();
                    boxes.clear();
                    x.run();
                    EXPECT_TRUE(turnUntil(done, 300)) << logTexts().mid(againAt).join(" | ").toStdString();
                    EXPECT_TRUE(hd::BytesToHex(device.received().mid(sentAgainAt)).contains(hd::BytesToHex(x.request)));
                    if (x.saysDone && !x.doneTexts.isEmpty()) {
                        QStringList said = logTexts().mid(x.opensWindow ? 0 : againAt) + boxes.texts();
                        EXPECT_TRUE(std::any_of(x.doneTexts.begin(), x.doneTexts.end(),
                                                [&](const QString& t) { return said.contains(t); }))
                            << said.join(" | ").toStdString();
                    }
                    if (x.shows)
                        x.shows();
                } else if (late || completionOnly) {
                    EXPECT_TRUE(turnUntil(done, 100));
                    EXPECT_EQ(timesSent(), x.sends);
                    EXPECT_TRUE(!x.saysDone || x.doneTexts.isEmpty() || saidDone())
                        << logTexts().mid(from).join(" | ").toStdString();
                    if (x.shows)
                        x.shows();
                } else {
                    EXPECT_FALSE(saidDone()) << logTexts().mid(from).join(" | ").toStdString();
                    if (x.keeps)
                        x.keeps();
                    if (fault == ReplyFault::ClosedMidReply) {
                        EXPECT_FALSE(channel->Connected());
                        EXPECT_TRUE(logTexts().mid(from).contains(record->DeviceForm->WindowTexts.text("ConDis")));
                    } else {
                        EXPECT_TRUE(channel->Connected());
                        // The command goes again when its wait ends.
                        channel->ReadTimeoutMs = 0;
                        const int slowTurns = TSendThread::SlowResendMs / TSendThread::TurnMs + 1;
                        for (int i = 0; i < resendTurns() &&
                                        qint64(channel->WaitTicks) * TSendThread::TurnMs < TSendThread::ResendMs - TSendThread::TurnMs;
                             ++i)
                            channel->RunTurn();
                        EXPECT_EQ(timesSent(), 1) << "sent again before its wait ended";
                        // Up to the turn that sends it (a turn too many would
                        // count the reply's way over as waiting).
                        for (int i = 0, waited = channel->WaitTicks; i < slowTurns; ++i, waited = channel->WaitTicks) {
                            channel->RunTurn();
                            if (channel->WaitTicks < waited)
                                break;
                        }
                        EXPECT_TRUE(turnUntil(done, 100)) << logTexts().mid(from).join(" | ").toStdString();
                        EXPECT_EQ(timesSent(), x.sends + 1);
                        EXPECT_TRUE(!x.saysDone || x.doneTexts.isEmpty() || saidDone())
                            << logTexts().mid(from).join(" | ").toStdString();
                        if (x.shows)
                            x.shows();
                    }
                }
                device.rules().setFault(ReplyFault::None);
                EXPECT_TRUE(other.received().isEmpty()) << other.received().toHex().left(80).toStdString();
            }
        }
    }
};

using ReplyFaultTest = ReplyFaultTestOf<DeviceWindowTest>;

} // namespace devmgrtest
