#pragma once
// A device window as the user reaches it: the device loaded from the
// program's Hubdesk.Dat into the real main window, its channel stepped turn
// by turn against a fake device on a loopback address of its own, the
// window shown by a click on its tree node.
#include "../core/ChannelClock.h"
#include "../core/DatFixture.h"
#include "../core/TreeClicks.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "tests/support/FakeTcpDevice.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace devmgrtest {

// The texts of a node's subtree, one line a node, indented by depth.
inline QStringList SubtreeTexts(plat::TTreeNode* node, int depth = 0) {
    QStringList lines;
    for (int i = 0; node && i < node->Count(); ++i) {
        lines << QString(depth * 2, ' ') + node->Item(i)->Text();
        lines << SubtreeTexts(node->Item(i), depth + 1);
    }
    return lines;
}

// The user types a dotted address into an address edit, field by field,
// each replacing what the field held.
inline void TypeAddress(TIPEdit* edit, const QString& dotted) {
    const QStringList octets = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < octets.size(); ++i) {
        edit->Field(i)->setFocus(Qt::OtherFocusReason);
        edit->Field(i)->selectAll();
        QTest::keyClicks(edit->Field(i), octets[i]);
    }
}

// The child of that text (an input root's "PMT", "CAT", "NIT"), or null.
inline plat::TTreeNode* ChildNamed(plat::TTreeNode* node, const char* text) {
    for (int i = 0; node && i < node->Count(); ++i)
        if (node->Item(i)->Text() == QLatin1String(text))
            return node->Item(i);
    return nullptr;
}

// What the registers of a window's rows hold on a device nobody set them on:
// the window's own bytes before any item came (a row's fill where it has
// one), the identity register naming this category and model. A fake that
// serves them answers every register the window reads whole.
inline std::map<int, QByteArray> RegisterDefaults(const TBaseForm& w, int category, int model) {
    std::map<int, QByteArray> defaults;
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
        defaults[row.id] = row.fill > 0 ? QByteArray(row.keptSize, char(row.fill)) : w.RegisterImage.Data(row.id);
    // One parameter id kept in two rows, told apart by the first data byte
    // (0 for the row keyed past 16 bits): the plain row's item starts with 1.
    for (auto& [id, data] : defaults)
        if (id > 0xFFFF && defaults.contains(id & 0xFFFF) && !defaults[id & 0xFFFF].isEmpty())
            defaults[id & 0xFFFF][0] = 1;
    if (auto it = defaults.find(0xFFF5); it != defaults.end() && it->second.size() > 2) {
        it->second[1] = char(category);
        it->second[2] = char(model);
    }
    return defaults;
}

class DeviceWindowTest : public ::testing::Test {
protected:
    // Loads one device of this category and model in language `lag` and
    // logs its channel in; the window is not shown yet.
    template <class Window>
    Window* load(int category, int model, int lag = 2) {
        device.start();
        dat.write(lag);
        dat.writeDevices(QStringList{"Dev|" + device.address() + "|8192|" + QString::number(category) + "|" +
                                     QString::number(model)} +
                         otherDevices);
        form = std::make_unique<TFormMain>();
        form->show();
        QApplication::setActiveWindow(form.get());
        plat::processMessages();
        record = Glob->Devices.at(0);
        auto* w = dynamic_cast<Window*>(record->DeviceForm);
        EXPECT_NE(w, nullptr);
        channel = record->SendThread;
        channel->BeginStepping();
        EXPECT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
        return w;
    }
    // Loaded, shown by the user's click and its first read done.
    template <class Window>
    void openWindow(Window*& w, int category, int model, int lag) {
        w = load<Window>(category, model, lag);
        ASSERT_NE(w, nullptr);
        device.clearReceived();
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settleWindow(w));
    }
    // Turns until nothing is outstanding or queued.
    template <class Window>
    bool settleWindow(Window* w, int maxTurns = 400) {
        return turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }, maxTurns);
    }
    // The user's double click on the device in the tree shows its window.
    void showByTreeClick() { ShowByTreeClick(form->ListTreeView, record->Node); }
    void TearDown() override { form.reset(); }

    // From here the channel runs on its own thread as in the program, its
    // time rules on the test's clock: it connects again, logs in, and what
    // the window queues at the log-in is answered.
    void runChannelOnTestClock() {
        clock.drive(*channel);
        const QString loggedIn = record->DeviceForm->WindowTexts.text("ConOK");
        const qsizetype before = logTexts().count(loggedIn);
        channel->Resume();
        // Asleep too: only then has the window shown what the log-in reads
        // brought (a reply taken after the test typed would overwrite the
        // typing).
        ASSERT_TRUE(plat::pumpUntil(
            [&] { return logTexts().count(loggedIn) > before && channelIdle() && ChannelClock::sleeping(*channel); },
            5000));
    }
    // Time the user lets pass without a command: what wakes the channel
    // next finds it passed.
    bool letTimePass(int ms) { return clock.pass(*channel, ms); }
    bool channelIdle() const {
        return channel->LoggedIn && record->DeviceForm->CommandQueue.Count() == 0 && channel->ReadyToSend;
    }
    ChannelClock clock;

    // Turns until done() holds, each waiting up to 100 ms for bytes, but
    // for a turn that sends a queued command: no reply is owed before it.
    template <typename Pred>
    bool turnUntil(Pred done, int maxTurns = 200) {
        for (int i = 0; i < maxTurns && !done(); ++i) {
            channel->ReadTimeoutMs = sendsNow() ? 0 : 100;
            channel->RunTurn();
        }
        channel->ReadTimeoutMs = 0;
        return done();
    }
    bool sendsNow() const {
        return channel->LoggedIn && channel->ReadyToSend && channel->Connected() &&
               record->DeviceForm->CommandQueue.Count() > 0;
    }
    // A reply the fault switch spoiled (its late rest held) has come: the
    // rest is let go, and an unanswered command goes again when its wait
    // ends, in the channel's counted turns.
    void turnPastFault() {
        turnUntil([&] { return device.rules().spoiledCount() > 0 || !channel->Connected(); }, 300);
        // The spoiled reply is on the link before a quick turn counts as
        // waiting; its held rest goes from here, in its own time.
        device.settle();
        device.releaseHeld();
        // Only the spoiled command's wait is hurried: once it is answered or
        // another command went, a quick turn would count towards the resend
        // of a command whose answer a loaded machine's fake is still
        // writing, and that second answer would be taken for the next one's.
        const QString spoiled = hd::BytesToHex(device.rules().lastSpoiled());
        const auto waitingOnIt = [&] {
            return channel->Connected() && !channel->ReadyToSend &&
                   channel->LastCommand().compare(spoiled, Qt::CaseInsensitive) == 0;
        };
        channel->ReadTimeoutMs = 0;
        const int turns = (TSendThread::ResendMs + TSendThread::SlowResendMs) / TSendThread::TurnMs + 2;
        for (int i = 0, waited = channel->WaitTicks; i < turns && waitingOnIt(); ++i, waited = channel->WaitTicks) {
            channel->RunTurn();
            if (channel->WaitTicks < waited)
                break;
        }
    }
    // The command the fault switch spoiled was sent and its broken answer
    // taken, up to a turn that brings nothing; then the link is lost before
    // the command goes again (until `dropped`: the window dropped its
    // count), and made anew. False when a step did not come.
    bool loseLinkAfterFault(int maxTurns, const std::function<bool()>& dropped) {
        if (!turnUntil([&] { return device.rules().spoiledCount() > 0; }, maxTurns))
            return false;
        channel->ReadTimeoutMs = 100;
        for (int i = 0; i < 20 && channel->Connected(); ++i) {
            channel->RunTurn();
            if (channel->BytesRead == 0)
                break;
        }
        channel->ReadTimeoutMs = 0;
        // Still waiting for its answer, unless the link closed.
        if (channel->Connected() && channel->ReadyToSend)
            return false;
        if (channel->Connected())
            device.dropConnections();
        if (!turnUntil(dropped, 100))
            return false;
        device.rules().setFault(testsupport::ReplyFault::None);
        record->DeviceForm->ConnectChannel();
        return turnUntil([&] { return channel->LoggedIn.load(); }, 100) && drain();
    }
    // Turns until the queue is empty and the last command was answered.
    bool drain(int maxTurns = 400) {
        return turnUntil([&] { return record->DeviceForm->CommandQueue.Count() == 0 && channel->ReadyToSend; },
                         maxTurns);
    }
    QString receivedHex() const { return hd::BytesToHex(device.received()); }
    QStringList logTexts() const {
        QStringList out;
        for (const QString& line : form->Memo1->Lines.ToStringList())
            out << line.section("    ", 3);
        return out;
    }

    testsupport::FakeTcpDevice device;
    // Device list entries loaded after the one under test.
    QStringList otherDevices;
    DatFolder dat;
    std::unique_ptr<TFormMain> form;
    TREquClass* record = nullptr;
    TSendThread* channel = nullptr;
};

} // namespace devmgrtest
