/*
 * Drives the window's device link against a scripted TCP device and checks what each exchange
 * returns and leaves behind: the node's Flag and image, alarm rows, the busy mark and the read
 * timeout. A typical test scripts the device's greeting and replies, starts it, opens the window,
 * connects, and then runs one wait or read. Connecting goes either through the link's own connect
 * routine or straight through its client, which leaves the greeting unread. The last tests turn to
 * nested waits, the flag shared between two threads, and the lookup of device nodes.
 */
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "platform/EventLoop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;

// The scripted rules match these eight bytes exactly, so the tests must send this same constant to
// get a reply.
const QByteArray kRequest = hexBytes("01 02 00 04 03 FF 00 00");

class DeviceLinkTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Leading tabs give the depth: a root, one category below it, and the device "Dev" below
        // that.
        writeTree({"F", "\tQAM Modulator", "\t\tDev"});
    }
    // Connects the link straight to the device, without reading anything.
    void link(const FakeTcpDevice& d) {
        frm->link.IdTCPClient.setHost(d.address());
        frm->link.IdTCPClient.setPort(d.port());
        // Going past ConnectTcpDevice leaves any greeting in the stream for the test's own read.
        // Tests that only care about a later reply set an empty greeting, so that its bytes cannot
        // be mistaken for that reply.
        frm->link.IdTCPClient.connect(1000);
    }
    // The device node selected, as when a page runs its exchange.
    void selectDevice(const QString& ip) {
        set("Dev", "IP Address", ip);
        // The address is stored before the node is selected, so the selection already finds it.
        select("Dev");
    }
};

// A connect succeeds on any of the listed four-byte greetings, even 01 08 00 00, which
// WaitDeviceReady passes over. A device that is silent or refuses gives 1, Flag "1", image 2 and
// an alarm. Without an IP Address the result is also 1, but nothing else changes: no Flag, no
// image, no alarm.
TEST_F(DeviceLinkTest, ConnectOutcomes) {
    struct Case {
        const char* what;
        bool hasAddress;
        bool listening;
        // Hex text of what the device sends on connecting; empty means that it accepts and says
        // nothing.
        const char* greeting;
        int result;
        const char* flag; // "" when no Flag may be written
        // Expected StateIndex of the node: 1 after a connect, 2 after a failure, -1 when it was
        // left as it was.
        int image;
        bool alarm;
    } cases[] = {
        {"greeting", true, true, "01 06 00 00", 0, "0", 1, false},
        {"other greeting bytes", true, true, "01 08 00 00", 0, "0", 1, false},
        {"silent", true, true, "", 1, "1", 2, true},
        {"refused", true, false, "", 1, "1", 2, true},
        {"no IP Address", false, false, "", 1, "", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the settings of the previous case; a Flag left by it would spoil the last case,
        // which expects none.
        QFile::remove(settingsPath());
        FakeTcpDevice dev;
        dev.setGreeting(hexBytes(c.greeting));
        if (c.listening)
            dev.start();
        open();
        frm->link.IdTCPClient.setReadTimeout(200); // the silent device's wait
        if (c.hasAddress)
            set("Dev", "IP Address", dev.address());
        frm->tree.ShownDeviceName = "Dev";
        EXPECT_EQ(frm->link.ConnectTcpDevice("Dev"), c.result);
        EXPECT_EQ(value("Dev", "Flag"), c.flag);
        EXPECT_EQ(node("Dev")->StateIndex(), c.image);
        // Only a connect that was tried and failed clears the shown name; a missing address leaves
        // it at "Dev".
        EXPECT_EQ(frm->tree.ShownDeviceName, c.result == 1 && c.hasAddress ? "" : "Dev");
        if (c.alarm) {
            ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
            EXPECT_EQ(alarmRow(0).mid(0, 3), (QStringList{"Dev", dev.address(), "Equipment Connecting failed!"}));
        } else {
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        }
        if (c.result == 0) {
            EXPECT_TRUE(frm->link.IdTCPClient.connected());
        }
        // The window goes before the device does, as the device is local to this pass of the loop.
        frm.reset();
    }
}

TEST_F(DeviceLinkTest, ConnectFailureInChinese) {
    set("system", "language", "1");
    FakeTcpDevice refusing;
    set("Dev", "IP Address", refusing.address());
    open().link.ConnectTcpDevice("Dev");
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0)[2], "设备连接失败!");
}

// The first four bytes, 01 08 00 00, are skipped, the next four are the greeting, and AA has to be
// still there for the next read. A device that sends nothing but 01 08 00 00 never counts as
// ready, so the second wait gives 1.
TEST_F(DeviceLinkTest, WaitDeviceReadySkipsOtherRepliesUntilTheGreeting) {
    FakeTcpDevice dev;
    dev.setGreeting(hexBytes("01 08 00 00 01 06 00 00 AA"));
    dev.start();
    open();
    link(dev);
    EXPECT_EQ(frm->link.WaitDeviceReady(), 0);
    EXPECT_EQ(frm->link.IdTCPClient.read(1), hexBytes("AA")); // nothing past the greeting was eaten
    EXPECT_EQ(frm->link.IdTCPClient.readTimeout(), 1000);

    FakeTcpDevice completionOnly;
    completionOnly.setGreeting(hexBytes("01 08 00 00"));
    completionOnly.start();
    // The client is still connected to the first device and has to be closed before it can be
    // linked to the second.
    frm->link.IdTCPClient.disconnect();
    link(completionOnly);
    EXPECT_EQ(frm->link.WaitDeviceReady(), 1);
}

// A greeting that comes in parts: every try waits for the four bytes with
// the window served, so the wait keeps its 100 tries and the device that
// completes its greeting late has answered.
TEST_F(DeviceLinkTest, AHalfGreetingIsWaitedForTryByTryWithTheWindowServed) {
    for (const bool completes : {true, false}) {
        SCOPED_TRACE(completes ? "completed at the 30th try" : "never completed");
        FakeTcpDevice dev;
        dev.setGreeting(hexBytes("01 06"));
        dev.start();
        open();
        frm->link.WaitPercent = 100; // the rest of the greeting has time to come
        link(dev);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // An interval of zero fires whenever the event loop runs, so a growing count shows that
        // events were served.
        ticker.start(0);
        int tries = 0;
        int servedTries = 0;
        int ticksBefore = 0;
        // The link calls this hook once per try with the length of the wait, which lets the test
        // count tries and act at a chosen one.
        frm->link.OnWaitMs = [&](int ms) {
            EXPECT_EQ(ms, 20);
            ++tries;
            // Events were served since the try before.
            if (ticks > ticksBefore)
                ++servedTries;
            ticksBefore = ticks;
            if (completes && tries == 30)
                dev.push(hexBytes("00 00"));
        };
        const int result = frm->link.WaitDeviceReady();
        if (completes) {
            EXPECT_EQ(result, 0);
            EXPECT_GE(tries, 30);
            EXPECT_LT(tries, 100);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(tries, 100);
        }
        // Some tries may pass without a tick, so three quarters are enough: 75 of 100, or 22 of 30
        // after integer division.
        EXPECT_GE(servedTries, tries * 3 / 4);
        // The hook refers to locals of this pass and must not outlive them.
        frm->link.OnWaitMs = nullptr;
        frm.reset();
    }
}

// Both waits must end with 0 on a reply whose 01 06 00 00 comes first and whose 01 08 00 00
// follows later. On a dropped connection they must end with 1 at once.
TEST_F(DeviceLinkTest, CompletionWaitsFindTheAckAndGiveUpWhenTheLinkDrops) {
    // Called through the class that declares them: a member pointer of the main
    // window would be adjusted across its several bases.
    using Wait = int (DeviceLink::*)();
    for (Wait wait : {&DeviceLink::WaitTcpAck, &DeviceLink::WaitEncoderAck}) {
        FakeTcpDevice dev;
        dev.setGreeting(QByteArray());
        dev.addRule(FakeRule::exact(hexBytes("01"), std::vector<ReplyPiece>{{hexBytes("01 06 00 00"), 0},
                                                                            {hexBytes("01 08 00 00"), 40}}));
        dev.addRule(FakeRule::drop(hexBytes("02")));
        dev.start();
        open();
        link(dev);
        // The window keeps serving its timers while the device works.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(1);
        frm->link.IdTCPClient.write(hexBytes("01"));
        EXPECT_EQ(((&frm->link)->*wait)(), 0);
        EXPECT_GT(ticks, 0);

        frm->link.IdTCPClient.write(hexBytes("02"));
        // The drop has to be complete before the wait starts, or the link could still look alive
        // for a few tries and the count of one would not hold.
        ASSERT_TRUE(plat::pumpUntil([&] { return dev.openConnections() == 0; }, 5000));
        int tries = 0;
        frm->link.OnWaitMs = [&](int) { ++tries; };
        EXPECT_EQ(((&frm->link)->*wait)(), 1);
        EXPECT_EQ(tries, 1); // not 10000 tries of a dead link
        frm->link.OnWaitMs = nullptr;
        frm.reset();
    }
}

// Both readers skip 4 bytes and deliver the next 7, here spread over three pieces of 5, 2 and 4
// bytes. The block starts as EE throughout, so the 00 expected in its eighth byte shows that a
// good read also clears what follows the data.
TEST_F(DeviceLinkTest, ReplyInPiecesIsDeliveredWhole) {
    using Reader = bool (DeviceLink::*)(int, int, DeviceLink::DeviceBlock&);
    for (Reader read : {&DeviceLink::ReadDeviceReply, &DeviceLink::ReadDeviceReplyLong}) {
        FakeTcpDevice dev;
        dev.setGreeting(QByteArray());
        dev.addRule(FakeRule::exact(kRequest, std::vector<ReplyPiece>{{hexBytes("01 06 00 00 11"), 20},
                                                                       {hexBytes("22 33"), 60},
                                                                       {hexBytes("44 55 66 77"), 60}}));
        dev.start();
        open();
        selectDevice(dev.address());
        link(dev);
        // Marks an exchange as running, as a page would. A good read leaves the mark for its
        // owner, while a failed one resets it to 0.
        frm->link.DeviceBusy = 1;
        DeviceLink::DeviceBlock block;
        block.fill(0xEE);
        frm->link.IdTCPClient.write(kRequest);
        ASSERT_TRUE(((&frm->link)->*read)(4, 7, block));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block.data()), 8), hexBytes("11 22 33 44 55 66 77 00"));
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 1); // still the page's exchange
        EXPECT_EQ(frm->link.IdTCPClient.readTimeout(), 1000);
        frm.reset();
    }
}

// The read wants 4 + 12 = 16 bytes and gets none, 6 or 3. Even the two data bytes of the short
// reply must not reach the block, and each failure adds exactly one alarm row, clears the busy
// mark and the shown name, and leaves the timeout at 1000.
TEST_F(DeviceLinkTest, AReplyThatNeverComesWholeLeavesTheBlockAloneAndOneRow) {
    struct Case {
        const char* what;
        FakeRule rule;
    } cases[] = {
        {"silent", FakeRule::silent(kRequest)},
        {"too short", FakeRule::exact(kRequest, hexBytes("01 06 00 00 11 22"))},
        {"dropped mid-reply", FakeRule{kRequest, FakeRule::Match::Exact, FakeRule::Action::Drop,
                                       {{hexBytes("01 06 00"), 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTcpDevice dev;
        dev.setGreeting(QByteArray());
        dev.addRule(c.rule);
        dev.start();
        open();
        selectDevice(dev.address());
        link(dev);
        frm->link.DeviceBusy = 1;
        frm->tree.ShownDeviceName = "Dev";
        DeviceLink::DeviceBlock block;
        block.fill(0xEE);
        frm->link.IdTCPClient.write(kRequest);
        EXPECT_FALSE(frm->link.ReadDeviceReply(4, 12, block));
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xEE; }));
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
        EXPECT_EQ(alarmRow(0).mid(0, 3), (QStringList{"Dev", dev.address(), "Read error!"}));
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->tree.ShownDeviceName, "");
        EXPECT_EQ(frm->link.IdTCPClient.readTimeout(), 1000);
        frm.reset();
    }
}

TEST_F(DeviceLinkTest, ReadErrorInChinese) {
    set("system", "language", "1");
    FakeTcpDevice dev;
    dev.setGreeting(QByteArray());
    dev.start();
    open();
    selectDevice(dev.address());
    link(dev);
    // With the connection gone the read fails without any request having been sent.
    dev.dropConnections();
    DeviceLink::DeviceBlock block{};
    EXPECT_FALSE(frm->link.ReadDeviceReplyLong(0, 4, block));
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0)[2], "读取设备信息错误!");
}

TEST_F(DeviceLinkTest, AWaitStartedInsideAnotherEndsBoth) {
    open();
    const NestedWaits waits = nestedWaits(400, 20);
    EXPECT_TRUE(waits.innerDone);
    // The inner wait's one firing ended the outer wait too.
    EXPECT_EQ(waits.firings, 1);
    EXPECT_FALSE(waits.guardEnded);
    // Timer2 must not be left running once both waits are over.
    EXPECT_FALSE(frm->frame.Timer2->Enabled());
}

TEST_F(DeviceLinkTest, TwoMuxBusyIsHeldByOneThreadAtATime) {
    open();
    std::atomic<int> holders{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> ready{0};
    std::atomic<int> takenByPage{0}, takenBySender{0};
    // Both sides go on until each has held the flag many times.
    auto hammer = [&](std::atomic<int>& taken) {
        ready.fetch_add(1);
        // Neither thread starts before the other is there, so that they really compete for the
        // flag.
        while (ready.load() < 2) {
        }
        QElapsedTimer t;
        t.start();
        // A thread that has its 2000 goes on until the other has them too, which keeps up the
        // contest; the 5 seconds end the loop if one side starves.
        while ((takenByPage < 2000 || takenBySender < 2000) && t.elapsed() < 5000) {
            if (!frm->link.TryTakeTwoMuxBusy())
                continue;
            // fetch_add returns the count before the addition, so anything but 0 means that the
            // other thread holds the flag as well.
            if (holders.fetch_add(1) != 0)
                overlap = true;
            ++taken;
            // The count goes down before the flag is released. The other way round, the other
            // thread could take the flag at once, still see 1 and report an overlap that never
            // was.
            holders.fetch_sub(1);
            frm->link.ReleaseTwoMuxBusy();
        }
    };
    std::thread sender(hammer, std::ref(takenBySender));
    hammer(takenByPage);
    sender.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_GE(takenByPage.load(), 2000);
    EXPECT_GE(takenBySender.load(), 2000);

    ASSERT_TRUE(frm->link.TryTakeTwoMuxBusy());
    // Starts as true, so the check passes only if the second thread was really turned away. The
    // attempt has to return rather than block, as the flag is released only after the join.
    bool otherTook = true;
    std::thread([&] { otherTook = frm->link.TryTakeTwoMuxBusy(); }).join();
    EXPECT_FALSE(otherTook);
    frm->link.ReleaseTwoMuxBusy();
}

// Nodes count from 0 in the order written: F, the category, A, the device "QAM Modulator",
// Encoder, the second A. The first device of a name wins, so "A" gives 2 and not 5, and the
// category at 1 is passed over for the device at 3. A result of 0 means not found, which is
// unambiguous because the root is no device.
TEST_F(DeviceLinkTest, FindDeviceNodeLooksAtDeviceNodesOnly) {
    writeTree({"F", "\tQAM Modulator", "\t\tA", "\t\tQAM Modulator", "\tEncoder", "\t\tA"});
    open();
    EXPECT_EQ(frm->tree.FindDeviceNode("A"), 2);
    EXPECT_EQ(frm->tree.FindDeviceNode("QAM Modulator"), 3);
    EXPECT_EQ(frm->tree.FindDeviceNode("F"), 0);
    EXPECT_EQ(frm->tree.FindDeviceNode("missing"), 0);
}

} // namespace
