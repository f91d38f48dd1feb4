// The command channel against a fake device on loopback, driven turn by
// turn: greeting, replies cut into frames whatever the reads, one command in
// flight, resends, lost links and idle polling. The window side is a small
// receiver that parses replies the way device windows do.
#include "devmgr/core/TSendTThread.h"
#include "ChannelClock.h"

#include "common/HexText.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WarningLog.h"

#include <QMap>

#include <gtest/gtest.h>

#include <memory>

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;

namespace {

constexpr int kDeviceId = 7;

QByteArray bytesOf(const QString& hex) {
    return hd::HexToByteArray(hex).value();
}

// The main window and a device window in one.
struct Window {
    plat::EventReceiver receiver;
    TSafeStringList queue, replies, polls;
    TtreeDate tree;
    std::unique_ptr<TSendThread> channel;
    bool monitor = true;
    // A window that does not take its replies leaves them in the list.
    bool takeReplies = true;
    QStringList events; // "data", "loggedin", "disconnected", "poll"
    QStringList texts;  // every reply text taken from the list
    QMap<QString, QString> items;
    int completions = 0;

    explicit Window(const FakeTcpDevice& device, int category = 1) {
        tree.SetIP(device.address());
        tree.Port = device.port();
        tree.Category = category;
        tree.DeviceId = kDeviceId;
        receiver.setHandler([this](unsigned msg, std::intptr_t w, std::intptr_t l) {
            EXPECT_EQ(msg, DeviceEventMessage);
            EXPECT_EQ(l, kDeviceId);
            Handle(w);
            return std::intptr_t(0);
        });
        channel = std::make_unique<TSendThread>(receiver.target(), &queue, &replies);
        channel->TreeDate = &tree;
        channel->PollList = &polls;
        // Turns that expect nothing do not wait for it.
        channel->ReadTimeoutMs = 0;
        channel->MonitorOn = [this] { return monitor; };
    }

    void Handle(std::intptr_t code) {
        switch (code) {
        case DeviceData:
            events << "data";
            if (!takeReplies)
                break;
            if (auto t = replies.TakeFirst())
                Parse(*t);
            break;
        case DeviceLoggedIn: events << "loggedin"; break;
        case DeviceDisconnected: events << "disconnected"; break;
        case DevicePoll: events << "poll"; break;
        default: events << QString::number(code);
        }
    }

    // A device window's walk through one reply text.
    void Parse(QString t) {
        texts << t;
        while (t.size() >= 8) {
            if (t.startsWith("01080000")) {
                t.remove(0, 8);
                ++completions;
                channel->ReadyToSend = true;
            } else if (t.startsWith("01060000")) {
                t.remove(0, 8);
            } else if (t.startsWith("0103")) {
                int left = t.mid(4, 4).toInt(nullptr, 16);
                t.remove(0, 8);
                while (left > 0 && t.size() >= 8) {
                    const QString id = t.left(4);
                    const int n = t.mid(4, 4).toInt(nullptr, 16);
                    t.remove(0, 8);
                    items[id] = t.left(2 * n);
                    t.remove(0, 2 * n);
                    left -= n + 4;
                }
            } else {
                break;
            }
        }
    }

    void turns(int n) {
        for (int i = 0; i < n; ++i)
            channel->RunTurn();
    }

    // Turns, each waiting up to waitMs for bytes, until done() holds.
    template <typename Pred>
    bool turnUntil(Pred done, int maxTurns = 40, int waitMs = 100) {
        channel->ReadTimeoutMs = waitMs;
        for (int i = 0; i < maxTurns && !done(); ++i)
            channel->RunTurn();
        channel->ReadTimeoutMs = 0;
        return done();
    }

    // One turn that reads whatever arrives next.
    bool readOnce() {
        channel->BytesRead = 0;
        return turnUntil([this] { return channel->BytesRead > 0; });
    }

    bool logIn() {
        channel->BeginStepping();
        return turnUntil([this] { return channel->LoggedIn.load(); });
    }
};

// The entry queued and sent in one turn; its bytes, which the device got.
QByteArray queueAndSend(Window& w, const FakeTcpDevice& device, const QString& entry) {
    const QByteArray sent = bytesOf(entry.section('|', 0, 0));
    const qsizetype before = device.received().size();
    w.queue.Add(entry);
    w.turns(1);
    EXPECT_TRUE(device.waitForReceived(before + sent.size(), 1000));
    return sent;
}

// A device that answers the get of parameter 0x0110 with `reply`, and a
// window logged in to it that has queued that get.
struct GetExchange {
    FakeTcpDevice device;
    std::unique_ptr<Window> w;

    explicit GetExchange(const std::vector<ReplyPiece>& reply) {
        device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 10"), reply));
        device.start();
        w = std::make_unique<Window>(device);
        if (w->logIn())
            w->queue.Add("010200020110");
    }
};

} // namespace

TEST(SendThread, RepliesAreCutIntoFrames) {
    struct Row {
        const char* bytes;
        ReplyCut::Kind kind;
        qsizetype size;
    };
    const std::vector<Row> rows = {
        {"", ReplyCut::Partial, 0},
        {"01", ReplyCut::Partial, 0},
        {"010800", ReplyCut::Partial, 0},
        {"01080000", ReplyCut::Frame, 4},
        {"0106000001080000", ReplyCut::Frame, 4},
        {"0103", ReplyCut::Partial, 0},
        {"01030002AB", ReplyCut::Partial, 0},
        {"01030002ABCD01", ReplyCut::Frame, 6},
        {"01030000", ReplyCut::Frame, 4},
        // Not a frame: up to where one may start.
        {"AABB01080000", ReplyCut::Other, 2},
        {"0107000001080000", ReplyCut::Other, 4},
        {"01FF0103", ReplyCut::Other, 2},
        {"0108FF00", ReplyCut::Other, 4},
        {"AA01", ReplyCut::Other, 1},
        {"AABBCC", ReplyCut::Other, 3},
        // A data head that runs past a whole completion after stray bytes is
        // the tail of a split reply, not a frame.
        {"00010301080000", ReplyCut::Other, 3},
        {"00010301060000", ReplyCut::Other, 3},
        {"000103010800", ReplyCut::Other, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        const ReplyCut cut = CutReply(bytesOf(row.bytes));
        EXPECT_EQ(cut.kind, row.kind);
        EXPECT_EQ(cut.size, row.size);
    }
}

TEST(SendThread, GreetingWholeSplitOrJoinedWithData) {
    struct Row {
        const char* what;
        std::vector<const char*> pieces; // the greeting, then one read each
        QStringList events;
        QStringList texts;
    };
    const std::vector<Row> rows = {
        {"whole", {"01060000"}, {"loggedin"}, {}},
        {"split in two reads", {"0106", "0000"}, {"loggedin"}, {}},
        {"split in three", {"01", "0600", "00"}, {"loggedin"}, {}},
        {"joined with data",
         {"010600000103000601100002ABCD01080000"},
         {"loggedin", "data", "data"},
         {"0103000601100002ABCD", "01080000"}},
        {"split and joined",
         {"010600", "00010300060110", "0002ABCD0108", "0000"},
         {"loggedin", "data", "data"},
         {"0103000601100002ABCD", "01080000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeTcpDevice device;
        device.setGreeting(bytesOf(row.pieces.front()));
        device.start();
        Window w(device);
        w.channel->BeginStepping();
        ASSERT_TRUE(w.readOnce());
        EXPECT_EQ(w.channel->LoggedIn, row.pieces.size() == 1);
        for (std::size_t i = 1; i < row.pieces.size(); ++i) {
            // A few empty reads in between (six in all drop the link).
            w.turns(2);
            device.push(bytesOf(row.pieces[i]));
            ASSERT_TRUE(w.readOnce());
        }
        EXPECT_TRUE(w.channel->LoggedIn);
        EXPECT_EQ(w.events, row.events);
        EXPECT_EQ(w.texts, row.texts);
        EXPECT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusConnected);
    }
}

TEST(SendThread, NoGreetingDropsTheLinkAfterSixEmptyReads) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.start();
    Window w(device);
    w.channel->BeginStepping();
    ASSERT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusConnected);
    w.turns(5);
    EXPECT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusConnected);
    EXPECT_EQ(w.events, QStringList{});
    w.turns(1);
    EXPECT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusDisconnected);
    EXPECT_EQ(w.events, QStringList{"disconnected"});
    // Not connected again by itself.
    w.turns(10);
    ASSERT_TRUE(device.waitForConnections(1, 1000));
    EXPECT_EQ(device.connectionCount(), 1);
}

TEST(SendThread, AGetReachesTheWindowAndCompletes) {
    struct Row {
        const char* what;
        std::vector<ReplyPiece> reply;
    };
    const QByteArray data = hexBytes("01 03 00 06 01 10 00 02 AB CD");
    const QByteArray done = hexBytes("01 08 00 00");
    const std::vector<Row> rows = {
        {"one read", {{data + done, 0}}},
        {"data and completion apart", {{data, 0}, {done, 30}}},
        {"cut inside the header", {{data.left(3), 0}, {data.mid(3) + done, 30}}},
        {"cut inside the item and the completion", {{data.left(9), 0}, {data.mid(9) + done.left(1), 30}, {done.mid(1), 30}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GetExchange get(row.reply);
        Window& w = *get.w;
        FakeTcpDevice& device = get.device;
        ASSERT_TRUE(w.channel->LoggedIn);
        ASSERT_TRUE(w.turnUntil([&] { return w.completions == 1; }));
        EXPECT_EQ(w.items.value("0110"), "ABCD");
        EXPECT_EQ(w.texts, (QStringList{"0103000601100002ABCD", "01080000"}));
        EXPECT_EQ(w.events, (QStringList{"loggedin", "data", "data"}));
        EXPECT_TRUE(w.channel->ReadyToSend);
        EXPECT_EQ(w.replies.Count(), 0);
        EXPECT_EQ(device.received(), hexBytes("01 02 00 02 01 10"));
    }
}

TEST(SendThread, OneCommandInFlightAtATime) {
    FakeTcpDevice device;
    // The first get is answered with data only, the completion comes on request.
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 10"), hexBytes("01 03 00 06 01 10 00 02 00 01")));
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 11"), hexBytes("01 08 00 00")));
    device.start();
    Window w(device);
    ASSERT_TRUE(w.logIn());
    w.queue.AddStrings({"010200020110", "010200020111"});
    ASSERT_TRUE(w.turnUntil([&] { return w.items.contains("0110"); }));
    w.turns(5);
    EXPECT_EQ(w.queue.Snapshot(), QStringList{"010200020111"});
    EXPECT_EQ(w.channel->LastCommand(), "010200020110");
    EXPECT_FALSE(w.channel->ReadyToSend);

    // The completion frees the channel; the next command goes in the same turn.
    device.push(hexBytes("01 08 00 00"));
    ASSERT_TRUE(w.readOnce());
    EXPECT_EQ(w.completions, 1);
    EXPECT_EQ(w.queue.Count(), 0);
    EXPECT_EQ(w.channel->LastCommand(), "010200020111");
    ASSERT_TRUE(w.turnUntil([&] { return w.completions == 2; }));
    EXPECT_EQ(device.received(), hexBytes("01 02 00 02 01 10 01 02 00 02 01 11"));
}

TEST(SendThread, SilentDeviceGetsTheCommandAgain) {
    struct Row {
        const char* entry;
        int turns; // empty turns until it goes again
    };
    const std::vector<Row> rows = {
        {"0101000600100002000A", 151},
        {"0101000600100002000A|50", 151},
        {"0101000600100002000A|1000", 11},
        {"010200070AFF0003000110|1000", 901},
        {"0102000A0E0107000000000000", 901},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        FakeTcpDevice device;
        device.start();
        Window w(device);
        ASSERT_TRUE(w.logIn());
        const QByteArray sent = queueAndSend(w, device, row.entry);
        for (int round = 2; round <= 3; ++round) {
            SCOPED_TRACE(round);
            w.turns(row.turns - 1);
            EXPECT_EQ(w.channel->WaitTicks, row.turns - 1);
            EXPECT_FALSE(w.channel->ReadyToSend);
            EXPECT_EQ(w.queue.Count(), 0);
            // Put back at the head of the queue and sent again in the same turn.
            w.turns(1);
            EXPECT_EQ(w.channel->WaitTicks, 0);
            EXPECT_EQ(w.queue.Count(), 0);
            EXPECT_EQ(w.channel->LastCommand(), QString(row.entry).section('|', 0, 0));
            ASSERT_TRUE(device.waitForReceived(sent.size() * round, 1000));
        }
        EXPECT_EQ(device.received(), sent.repeated(3));
        EXPECT_EQ(w.events, QStringList{"loggedin"});
    }
}

TEST(SendThread, ResentCommandKeepsItsOwnWait) {
    FakeTcpDevice device;
    device.start();
    Window w(device);
    ASSERT_TRUE(w.logIn());
    w.queue.Add("0101000600100002000A|1000");
    w.turns(11);
    EXPECT_EQ(w.channel->WaitTicks, 10);
    // Keep the channel from taking the entry again, to look at it.
    w.channel->LoggedIn = false;
    w.turns(1);
    EXPECT_EQ(w.queue.Snapshot(), QStringList{"0101000600100002000A|1000"});
    EXPECT_TRUE(w.channel->ReadyToSend);
}

TEST(SendThread, EntriesThatAreNoFrames) {
    struct Row {
        const char* what;
        QStringList entries;
        QByteArray sent;
        bool dropsLink;
    };
    const std::vector<Row> rows = {
        {"odd length", {"01020002011", "010200020110"}, hexBytes("01 02 00 02 01 10"), false},
        {"empty", {"", "|3000", "010200020110"}, hexBytes("01 02 00 02 01 10"), false},
        {"not hexadecimal", {"01GG", "010200020110"}, {}, true},
        {"wait not a number", {"010200020110|soon", "010200020111"}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeTcpDevice device;
        device.start();
        Window w(device);
        ASSERT_TRUE(w.logIn());
        w.queue.AddStrings(row.entries);
        w.turns(int(row.entries.size()));
        if (row.dropsLink) {
            EXPECT_EQ(w.events, (QStringList{"loggedin", "disconnected"}));
            EXPECT_EQ(w.queue.Count(), 0);
            EXPECT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusDisconnected);
        } else {
            ASSERT_TRUE(device.waitForReceived(row.sent.size(), 1000));
            EXPECT_EQ(w.events, QStringList{"loggedin"});
            EXPECT_EQ(w.channel->LastCommand(), "010200020110");
        }
        EXPECT_EQ(device.received(), row.sent);
    }
}

TEST(SendThread, DroppedLinkEmptiesTheQueueAndReports) {
    FakeTcpDevice device;
    device.start();
    Window w(device);
    ASSERT_TRUE(w.logIn());
    w.queue.AddStrings({"010200020110", "010200020111", "010200020112"});
    w.turns(1);
    ASSERT_TRUE(device.waitForReceived(6, 1000));
    EXPECT_EQ(w.queue.Count(), 2);

    device.dropConnections();
    ASSERT_TRUE(w.turnUntil([&] { return w.events.contains("disconnected"); }));
    EXPECT_EQ(w.events, (QStringList{"loggedin", "disconnected"}));
    EXPECT_EQ(w.queue.Count(), 0);
    EXPECT_EQ(w.replies.Count(), 0);
    EXPECT_FALSE(w.channel->LoggedIn);
    EXPECT_TRUE(w.channel->ReadyToSend);
    EXPECT_EQ(w.channel->LastCommand(), "");
    EXPECT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusDisconnected);

    // It stays down until there is something to send.
    w.turns(10);
    EXPECT_EQ(device.connectionCount(), 1);
    device.clearReceived();
    w.queue.Add("010200020113");
    ASSERT_TRUE(w.turnUntil([&] { return device.received().size() == 6; }));
    EXPECT_EQ(device.connectionCount(), 2);
    EXPECT_EQ(device.received(), hexBytes("01 02 00 02 01 13"));
    EXPECT_EQ(w.events, (QStringList{"loggedin", "disconnected", "loggedin"}));
}

TEST(SendThread, FailedConnectReportsAndKeepsTheQueue) {
    FakeTcpDevice device; // never started: nothing listens
    Window w(device);
    w.queue.Add("010200020110");
    w.channel->Connect(); // before the start: nothing happens
    EXPECT_EQ(w.events, QStringList{});
    w.channel->BeginStepping();
    EXPECT_EQ(w.events, QStringList{"disconnected"});
    EXPECT_EQ(w.queue.Snapshot(), QStringList{"010200020110"});
    // The next try waits its 5 s.
    w.turns(2);
    EXPECT_EQ(w.events, QStringList{"disconnected"});
    EXPECT_EQ(w.channel->ConnectAttempts, 1);
    EXPECT_EQ(w.queue.Count(), 1);
    // A connect action tries at once and tells its failure.
    w.channel->Connect();
    EXPECT_EQ(w.channel->ConnectAttempts, 2);
    EXPECT_EQ(w.events, (QStringList{"disconnected", "disconnected"}));
    EXPECT_EQ(w.queue.Count(), 1);
}

TEST(SendThread, MonitoringOnQueuesThePollListWhileIdle) {
    struct Row {
        std::function<int()> period;
        int first; // turns after the login turn until the first round
        int every;
    };
    const std::vector<Row> rows = {{nullptr, 100, 100}, {[] { return 2000; }, 20, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.every);
        FakeTcpDevice device;
        device.start();
        Window w(device);
        w.channel->MonitorPeriodMs = row.period;
        const QStringList polls{"010200020101", "010200020102", "010200020103", "010200020104"};
        w.polls.AddStrings(polls);
        ASSERT_TRUE(w.logIn());
        w.turns(row.first - 1);
        EXPECT_EQ(w.queue.Count(), 0);
        w.turns(1);
        EXPECT_EQ(w.queue.Snapshot(), polls);
        EXPECT_EQ(w.events, (QStringList{"loggedin", "poll"}));
        for (int round = 0; round < 2; ++round) {
            // Take them back before they go, to count the idle turns again.
            w.queue.Clear();
            w.turns(row.every - 1);
            EXPECT_EQ(w.queue.Count(), 0);
            w.turns(1);
            EXPECT_EQ(w.queue.Snapshot(), polls);
        }
        EXPECT_EQ(w.events, (QStringList{"loggedin", "poll", "poll", "poll"}));
        EXPECT_EQ(device.received(), QByteArray());
    }
}

TEST(SendThread, MonitoringOffKeepsOnlyScramblersAlive) {
    struct Row {
        int category;
        QStringList polls;
        QStringList queued;
        QStringList events;
    };
    const std::vector<Row> rows = {
        {CategoryScrambler, {"010200060AFF0002000D", "010200020101"}, {"010200060AFF0002000D"}, {"loggedin", "poll"}},
        {CategoryScrambler, {}, {}, {"loggedin"}},
        {CategoryModulator, {"010200020101"}, {}, {"loggedin"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        FakeTcpDevice device;
        device.start();
        Window w(device, row.category);
        w.monitor = false;
        w.polls.AddStrings(row.polls);
        ASSERT_TRUE(w.logIn());
        w.turns(499);
        EXPECT_EQ(w.queue.Count(), 0);
        EXPECT_EQ(w.events, QStringList{"loggedin"});
        w.turns(1);
        EXPECT_EQ(w.queue.Snapshot(), row.queued);
        EXPECT_EQ(w.events, row.events);
        // The window counts the completions of what went, not of its list.
        EXPECT_EQ(w.channel->PollsQueued.load(), row.queued.isEmpty() ? -1 : int(row.queued.size()));
    }
}

TEST(SendThread, LargeRepliesAreReadWhole) {
    FakeTcpDevice device;
    QByteArray item = hexBytes("0A FF 27 10");
    for (int i = 0; i < 10000; ++i)
        item.append(char(i % 251));
    const QByteArray frame = hexBytes("01 03") + QByteArray(1, char(item.size() >> 8)) + char(item.size() & 0xFF) + item;
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 0A FF"), frame + hexBytes("01 08 00 00")));
    device.start();
    Window w(device);
    ASSERT_TRUE(w.logIn());
    w.queue.Add("010200020AFF");
    ASSERT_TRUE(w.turnUntil([&] { return w.completions == 1; }));
    EXPECT_EQ(w.items.value("0AFF"), hd::BytesToHex(item.mid(4)));
    EXPECT_EQ(w.texts.size(), 2);
}

TEST(SendThread, BytesThatAreNoFrameAreStillHandedOver) {
    FakeTcpDevice device;
    device.start();
    Window w(device);
    ASSERT_TRUE(w.logIn());

    // Two stray bytes before a completion: both reach the window, the completion counts.
    w.channel->ReadyToSend = false;
    device.push(hexBytes("AA BB 01 08 00 00"));
    ASSERT_TRUE(w.readOnce());
    EXPECT_EQ(w.texts, (QStringList{"AABB", "01080000"}));
    EXPECT_EQ(w.completions, 1);

}

// A reply split at any byte, its rest coming 1.2 s or 2.5 s after the first
// part while its command waits: every item reaches the window whole, each
// data frame once, the completion after them; the command is not sent again.
TEST(SendThread, AReplySplitAnywhereComesWholeWithinItsCommandsWait) {
    struct Item {
        const char* id;
        const char* value;
    };
    struct Row {
        const char* what;
        const char* reply;
        std::vector<Item> items;
        QStringList texts; // whole frames
    };
    const std::vector<Row> rows = {
        {"one item", "010300050920000103" "01080000", {{"0920", "03"}}, {"010300050920000103", "01080000"}},
        {"four data bytes", "0103000809200004" "00001770" "01080000", {{"0920", "00001770"}},
         {"010300080920000400001770", "01080000"}},
        {"two replies in one read", "010300050920000103" "010300050921000104" "01080000",
         {{"0920", "03"}, {"0921", "04"}}, {"010300050920000103", "010300050921000104", "01080000"}},
        // Cut after the item's length byte 01: that 01 is no completion start.
        {"an item length ending on 01", "0103000509230001" "03" "01080000", {{"0923", "03"}},
         {"010300050923000103", "01080000"}},
        // Data that reads as frames of its own when a cut puts it first.
        {"data like a completion and a data head", "0103000C0924000801080000" "01030000" "01080000",
         {{"0924", "0108000001030000"}}, {"0103000C092400080108000001030000", "01080000"}},
    };
    const QString command = "010200020920";
    for (const int lateTurns : {12, 25}) {
        for (const Row& row : rows) {
            const QByteArray reply = bytesOf(row.reply);
            FakeTcpDevice device;
            device.start();
            Window w(device);
            ASSERT_TRUE(w.logIn());
            // At 0 the reply comes whole, in one read.
            for (qsizetype at = 0; at < reply.size(); ++at) {
                SCOPED_TRACE(std::string(row.what) + ", split at byte " + std::to_string(at) + ", rest after " +
                             std::to_string(lateTurns) + " turns");
                w.texts.clear();
                w.items.clear();
                w.completions = 0;
                device.clearReceived();
                queueAndSend(w, device, command);
                if (at > 0) {
                    device.push(reply.left(at));
                    ASSERT_TRUE(w.readOnce());
                    w.turns(lateTurns);
                }
                device.push(reply.mid(at));
                ASSERT_TRUE(w.readOnce());
                EXPECT_EQ(w.texts, row.texts);
                EXPECT_EQ(w.completions, 1);
                for (const Item& item : row.items)
                    EXPECT_EQ(w.items.value(item.id), item.value) << item.id;
                EXPECT_EQ(hd::BytesToHex(device.received()), command);
                ASSERT_TRUE(w.channel->ReadyToSend);
            }
        }
    }
}

// The head of a data frame waits for its rest up to its command's resend:
// then it is dropped, nothing of it reaches the window, and the command goes
// again. A frame that starts a later read ends an unfinished one whose rest
// it is not (that one's length lied): that reply is broken, nothing more of
// it (its completion neither) reaches the window, and the command goes
// again when its wait ends.
TEST(SendThread, AnUnfinishedDataFrameIsNoReply) {
    const QByteArray data = hexBytes("01 03 00 06 01 10 00 02 AB CD");
    const QByteArray lying = hexBytes("01 03 00 10 01 10 00 02 AB CD"); // claims 16 bytes, carries 6
    const QByteArray done = hexBytes("01 08 00 00");
    struct Row {
        const char* what;
        const char* entry;
        std::vector<std::pair<QByteArray, int>> pieces; // bytes, turns before them
        int resendTurn;                                 // the empty turn that sends it again
    };
    const std::vector<Row> rows = {
        {"cut, then silence", "010200020110", {{data.left(7), 0}}, 151},
        {"lying, then silence", "010200020110", {{lying, 0}}, 151},
        {"lying, then the completion", "010200020110", {{lying, 0}, {done, 2}}, 151},
        {"lying with its completion", "010200020110", {{lying + done, 0}}, 151},
        {"cut, the rest after the command's own wait", "010200020110|1000",
         {{data.left(7), 0}, {data.mid(7) + done, 12}}, 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeTcpDevice device;
        device.start();
        Window w(device);
        ASSERT_TRUE(w.logIn());
        const QByteArray sent = queueAndSend(w, device, row.entry);
        int turn = 0;
        for (const auto& [bytes, after] : row.pieces) {
            w.turns(after);
            turn += after;
            device.push(bytes);
            ASSERT_TRUE(w.readOnce());
        }
        // Stray bytes after the resend may reach the window; no data frame does.
        const auto noData = [&] {
            for (const QString& t : w.texts)
                EXPECT_FALSE(t.startsWith("0103")) << t.toStdString();
            EXPECT_TRUE(w.items.isEmpty());
        };
        noData();
        if (turn < row.resendTurn) {
            EXPECT_EQ(w.completions, 0);
            w.turns(row.resendTurn - 1 - w.channel->WaitTicks);
            EXPECT_EQ(device.received(), sent);
            w.turns(1);
        }
        ASSERT_TRUE(device.waitForReceived(2 * sent.size(), 1000));
        EXPECT_EQ(device.received(), sent.repeated(2));
        EXPECT_FALSE(w.channel->ReadyToSend);
        EXPECT_EQ(w.channel->LastCommand(), QString::fromLatin1(sent.toHex().toUpper()));
        w.turns(5);
        noData();

        // The answer to the command sent again counts.
        device.push(data + done);
        ASSERT_TRUE(w.readOnce());
        EXPECT_EQ(w.texts.mid(w.texts.size() - 2), (QStringList{"0103000601100002ABCD", "01080000"}));
        EXPECT_EQ(w.items.value("0110"), "ABCD");
        EXPECT_TRUE(w.channel->ReadyToSend);
    }
}

// A get and a set whose reply goes wrong, once: cut inside its data and
// nothing after, cut with the rest 1.5 s later, garbled, the link closed
// mid-reply, no reply. A broken reply gives the window no data frame and no
// completion; its command goes again when its wait ends, and the whole
// answer to that completes it. A rest in time makes the reply whole. A
// closed link loses the command (the window starts over).
namespace {

// A get and a set, with their whole replies.
struct Exchange {
    const char* what;
    const char* request;
    const char* reply;
    QStringList texts; // the whole reply's frames
};

const std::vector<Exchange>& getAndSet() {
    static const std::vector<Exchange> exchanges = {
        {"get", "010200020110", "0103000601100002ABCD01080000", {"0103000601100002ABCD", "01080000"}},
        {"set", "0101000600100002000A", "01080000", {"01080000"}},
    };
    return exchanges;
}

} // namespace

TEST(SendThread, AReplyThatGoesWrongIsNoAnswer) {
    using testsupport::ReplyFault;
    const int resendTurns = TSendThread::ResendMs / TSendThread::TurnMs + 1;
    for (const Exchange& ex : getAndSet()) {
        for (const ReplyFault fault : testsupport::replyFaults()) {
            SCOPED_TRACE(std::string(ex.what) + ", " + testsupport::replyFaultName(fault));
            FakeTcpDevice device;
            device.addRule(FakeRule::exact(bytesOf(ex.request), bytesOf(ex.reply)));
            device.rules().setFault(testsupport::FaultSwitch{fault, {}, 1500, 1});
            device.start();
            Window w(device);
            ASSERT_TRUE(w.logIn());
            const QByteArray request = queueAndSend(w, device, ex.request);
            // What comes of the reply (the late rest after 1.5 s).
            w.turnUntil([&] { return w.completions > 0 || !w.channel->Connected(); },
                        fault == ReplyFault::CutRestLate ? 30 : 5);
            const auto frames = [&] {
                QStringList out;
                for (const QString& t : w.texts)
                    if (t.startsWith("0103") || t == "01080000")
                        out << t;
                return out;
            };
            if (fault == ReplyFault::CutRestLate) {
                EXPECT_EQ(frames(), ex.texts);
                EXPECT_EQ(w.completions, 1);
                EXPECT_EQ(device.received(), request);
                continue;
            }
            EXPECT_EQ(frames(), QStringList{});
            EXPECT_EQ(w.completions, 0);
            EXPECT_TRUE(w.items.isEmpty());
            if (fault == ReplyFault::ClosedMidReply) {
                EXPECT_EQ(w.events.last(), "disconnected");
                EXPECT_EQ(w.queue.Count(), 0);
                EXPECT_TRUE(w.channel->LastCommand().isEmpty());
                continue;
            }
            EXPECT_TRUE(w.channel->Connected());
            w.turns(resendTurns - 1 - w.channel->WaitTicks);
            EXPECT_EQ(device.received(), request);
            w.turns(1);
            ASSERT_TRUE(device.waitForReceived(2 * request.size(), 1000));
            ASSERT_TRUE(w.turnUntil([&] { return w.completions == 1; }));
            EXPECT_EQ(frames(), ex.texts);
            EXPECT_EQ(device.received(), request.repeated(2));
        }
    }
}

// A get answered with its completion alone (its item never came), and a
// set under the same fault, whose answer is its completion anyway: the
// completion ends each command once, no data frame reaches the window and
// nothing is sent again.
TEST(SendThread, ACompletionAloneEndsTheCommandWithoutData) {
    using testsupport::ReplyFault;
    const int resendTurns = TSendThread::ResendMs / TSendThread::TurnMs + 1;
    for (const Exchange& ex : getAndSet()) {
        SCOPED_TRACE(ex.what);
        // The fault leaves out a data frame where the reply has one.
        const bool changed = ex.texts.size() > 1;
        FakeTcpDevice device;
        device.addRule(FakeRule::exact(bytesOf(ex.request), bytesOf(ex.reply)));
        device.rules().setFault(testsupport::FaultSwitch{ReplyFault::CompletionOnly, {}, 1500, 1});
        device.start();
        Window w(device);
        ASSERT_TRUE(w.logIn());
        const QByteArray request = queueAndSend(w, device, ex.request);
        ASSERT_TRUE(w.turnUntil([&] { return w.completions > 0; }, 5));
        QStringList frames;
        for (const QString& t : w.texts)
            if (t.startsWith("0103") || t == "01080000")
                frames << t;
        EXPECT_EQ(frames, QStringList{"01080000"});
        EXPECT_TRUE(w.items.isEmpty());
        EXPECT_EQ(device.rules().spoiledCount(), 1);
        EXPECT_EQ(device.rules().changedCount(), changed ? 1 : 0);
        w.turns(resendTurns);
        EXPECT_EQ(w.completions, 1);
        EXPECT_EQ(device.received(), request);
        EXPECT_TRUE(w.channel->ReadyToSend);
    }
}

TEST(SendThread, AFrameAfterAnUnfinishedOneEndsIt) {
    struct Row {
        const char* what;
        std::vector<ReplyPiece> reply;
    };
    const QByteArray data = hexBytes("01 03 00 06 01 10 00 02 AB CD");
    const QByteArray done = hexBytes("01 08 00 00");
    const std::vector<Row> rows = {
        {"split", {{data.left(5), 0}, {data.mid(5) + done, 200}}},
        {"joined", {{data + done, 0}}},
        // The start of a completion before a whole one: stray bytes.
        {"a completion cut, then a whole one", {{data + done.left(2), 0}, {done, 200}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GetExchange get(row.reply);
        Window& w = *get.w;
        ASSERT_TRUE(w.channel->LoggedIn);
        ASSERT_TRUE(w.turnUntil([&] { return w.completions == 1; }));
        EXPECT_EQ(w.texts.first(), "0103000601100002ABCD");
        EXPECT_EQ(w.texts.last(), "01080000");
        EXPECT_EQ(w.items.value("0110"), "ABCD");
        EXPECT_EQ(get.device.received(), hexBytes("01 02 00 02 01 10"));
    }
}

TEST(SendThread, RepliesTheWindowDoesNotTakeAreCappedAndDropTheLink) {
    const testsupport::WarningLog log;
    FakeTcpDevice device;
    device.start();
    Window w(device);
    w.takeReplies = false;
    ASSERT_TRUE(w.logIn());
    const QByteArray frame = hexBytes("01 03 00 06 01 10 00 02 AB CD");
    device.push(frame.repeated(TSendThread::MaxReplies + 50));
    ASSERT_TRUE(w.turnUntil([&] { return w.events.contains("disconnected"); }, 200));
    const QStringList warnings = log.texts();
    // Every frame up to the cap reached the window, then the link went, once.
    EXPECT_EQ(w.events.count("data"), TSendThread::MaxReplies);
    EXPECT_EQ(w.events.last(), "disconnected");
    EXPECT_EQ(w.events.count("disconnected"), 1);
    EXPECT_EQ(w.channel->LinkStatus, plat::TcpClient::StatusDisconnected);
    EXPECT_EQ(w.replies.Count(), 0);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(plat::pumpUntil([&] { return device.openConnections() == 0; }, 3000));
}

TEST(SendThread, TheLinkStateIsTheChannelsOwnAndAskingItTouchesNoSocket) {
    FakeTcpDevice device;
    device.start();
    Window w(device);
    ASSERT_TRUE(w.logIn());
    device.dropConnections();
    // The window asks as often as it paints: the socket is left to the
    // channel, which sees the loss on its next turn.
    EXPECT_FALSE(plat::pumpUntil([&] { return !w.channel->Connected(); }, 300));
    EXPECT_EQ(w.events, QStringList{"loggedin"});
    ASSERT_TRUE(w.turnUntil([&] { return !w.channel->Connected(); }));
    EXPECT_EQ(w.events, (QStringList{"loggedin", "disconnected"}));
}

TEST(SendThread, TheNextDeadlineIsWhereTheTimeRulesFire) {
    // The device goes away, 5 s pass, then a command is queued.
    const auto queuedAfterALoss = [](Window& w, FakeTcpDevice& device) {
        ASSERT_TRUE(w.logIn());
        device.dropConnections();
        ASSERT_TRUE(w.turnUntil([&] { return !w.channel->Connected(); }));
        device.stop();
        w.turns(TSendThread::ReconnectMs / TSendThread::TurnMs);
        w.queue.Add("010200020110");
    };
    struct Row {
        const char* what;
        std::function<void(Window&, FakeTcpDevice&)> setUp;
        int due; // turns until the next rule fires; -1: none
    };
    const std::vector<Row> rows = {
        {"logged in, quiet, monitoring on",
         [](Window& w, FakeTcpDevice&) {
             w.polls.Add("010200020101");
             ASSERT_TRUE(w.logIn());
         },
         100},
        {"monitoring every 2 s",
         [](Window& w, FakeTcpDevice&) {
             w.polls.Add("010200020101");
             w.channel->MonitorPeriodMs = [] { return 2000; };
             ASSERT_TRUE(w.logIn());
         },
         20},
        {"monitoring off, a scrambler kept alive",
         [](Window& w, FakeTcpDevice&) {
             w.polls.Add("010200060AFF0002000D");
             w.tree.Category = CategoryScrambler;
             w.monitor = false;
             ASSERT_TRUE(w.logIn());
         },
         500},
        // Nothing the idle rule would send: no deadline at all.
        {"logged in, nothing to poll", [](Window& w, FakeTcpDevice&) { ASSERT_TRUE(w.logIn()); }, -1},
        {"monitoring off, not a scrambler",
         [](Window& w, FakeTcpDevice&) {
             w.polls.Add("010200020101");
             w.monitor = false;
             ASSERT_TRUE(w.logIn());
         },
         -1},
        {"a command in flight",
         [](Window& w, FakeTcpDevice&) {
             ASSERT_TRUE(w.logIn());
             w.queue.Add("0101000600100002000A");
             w.turns(1);
         },
         151},
        {"a command with its own wait",
         [](Window& w, FakeTcpDevice&) {
             ASSERT_TRUE(w.logIn());
             w.queue.Add("0101000600100002000A|1000");
             w.turns(4);
         },
         8},
        {"a slow command",
         [](Window& w, FakeTcpDevice&) {
             ASSERT_TRUE(w.logIn());
             w.queue.Add("010200070AFF0003000110|1000");
             w.turns(1);
         },
         901},
        // It waits for its rest while its command waits.
        {"an unfinished data frame",
         [](Window& w, FakeTcpDevice& device) {
             ASSERT_TRUE(w.logIn());
             w.queue.Add("010200020110");
             w.turns(1);
             device.push(hexBytes("01 03 00 10 01 10"));
             ASSERT_TRUE(w.readOnce());
             w.turns(12);
         },
         139},
        {"waiting for the greeting", [](Window& w, FakeTcpDevice&) { w.channel->BeginStepping(); }, 6},
        {"link down, nothing queued",
         [](Window& w, FakeTcpDevice& device) {
             ASSERT_TRUE(w.logIn());
             device.dropConnections();
             ASSERT_TRUE(w.turnUntil([&] { return !w.channel->Connected(); }));
         },
         -1},
        {"link down, the last try 5 s ago, a command queued",
         [&](Window& w, FakeTcpDevice& device) { queuedAfterALoss(w, device); }, 0},
        {"a command waiting, the link refused 1 s ago",
         [&](Window& w, FakeTcpDevice& device) {
             queuedAfterALoss(w, device);
             w.turns(11);
         },
         40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeTcpDevice device;
        if (std::string(row.what) == "waiting for the greeting")
            device.setGreeting({});
        device.start();
        Window w(device);
        row.setUp(w, device);
        EXPECT_EQ(w.channel->TurnsUntilDue(), row.due);
    }
}

TEST(SendThread, AQuietDeviceIsNotWokenBetweenDeadlines) {
    FakeTcpDevice device;
    device.start();
    Window w(device);
    w.polls.Add("010200020101");
    std::atomic<long long> clockMs{0};
    w.channel->Now = [&] { return TSendThread::Clock::time_point(std::chrono::milliseconds(clockMs.load())); };
    w.channel->Resume();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("loggedin"); }, 3000));
    const long long awake = w.channel->Wakeups;

    // Half a monitoring period goes by on the channel's clock: nothing is due.
    clockMs = 5000;
    plat::pumpFor(200);
    EXPECT_EQ(w.channel->Wakeups, awake);
    EXPECT_EQ(w.events, QStringList{"loggedin"});

    // Past the period the idle rule is due: the wake-up runs every turn that
    // passed and polls once (sending the poll takes the turns after).
    clockMs = 10100;
    w.channel->Wake();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("poll"); }, 3000));
    EXPECT_GE(w.channel->Wakeups, awake + 1);
    EXPECT_EQ(w.events, (QStringList{"loggedin", "poll"}));
}


TEST(SendThread, RunsOnItsOwnThread) {
    FakeTcpDevice device;
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 10"), hexBytes("01 03 00 06 01 10 00 02 12 34 01 08 00 00")));
    device.start();
    Window w(device);
    w.channel->ReadTimeoutMs = 50;
    w.channel->Resume();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("loggedin"); }, 3000));
    w.queue.Add("010200020110");
    ASSERT_TRUE(plat::pumpUntil([&] { return w.completions == 1; }, 3000));
    EXPECT_EQ(w.items.value("0110"), "1234");

    // A connect action of the window while the thread runs.
    w.events.clear();
    w.channel->Connect();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("loggedin"); }, 3000));
    EXPECT_EQ(w.events.first(), "disconnected");
    EXPECT_EQ(device.connectionCount(), 2);

    // Destroyed while the thread waits for the window to take an event: the
    // event is not handled by a window that is going away.
    w.events.clear();
    device.push(hexBytes("01 08 00 00"));
    for (int i = 0; i < 3000 && w.replies.Count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(w.replies.Count(), 1);
    w.channel.reset();
    EXPECT_EQ(w.events, QStringList{});
}

// A test that steps a channel whose thread the program has started takes
// over its turns: what it queues stays queued until its own turn sends it.
TEST(SendThread, SteppingTakesOverAStartedThread) {
    FakeTcpDevice device;
    device.start();
    Window w(device);
    w.channel->Resume();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("loggedin"); }, 3000));
    ASSERT_TRUE(w.logIn());
    device.clearReceived();
    w.queue.Add("010200020110");
    plat::pumpFor(200);
    EXPECT_EQ(w.queue.Snapshot(), QStringList{"010200020110"});
    EXPECT_EQ(device.received(), QByteArray());
    w.turns(1);
    EXPECT_EQ(w.queue.Count(), 0);
    ASSERT_TRUE(plat::pumpUntil([&] { return device.received() == bytesOf("010200020110"); }, 3000));
}

// The channel's thread on a clock of the test's. The clock moves while the
// thread sleeps: it is woken and has counted the time before anything else.
struct ClockedWindow : Window {
    devmgrtest::ChannelClock clock;
    explicit ClockedWindow(const FakeTcpDevice& device) : Window(device) { clock.drive(*channel); }
    bool start() {
        channel->Resume();
        return plat::pumpUntil([&] { return events.contains("loggedin"); }, 3000);
    }
    bool timeIs(long long ms) { return clock.moveTo(*channel, ms); }
    bool quietFor(long long ms) { return clock.pass(*channel, ms); }
};

TEST(SendThread, ADownLinkWithNothingQueuedCostsNoWakeUps) {
    FakeTcpDevice device; // nothing listens
    ClockedWindow w(device);
    w.channel->Resume();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("disconnected"); }, 3000));
    plat::pumpFor(300);
    EXPECT_EQ(w.channel->Wakeups, 0);
    EXPECT_EQ(w.events, QStringList{"disconnected"});

    // A queued command wakes it; the link is tried again 5 s after the last try.
    w.queue.Add("010200020110");
    ASSERT_TRUE(plat::pumpUntil([&] { return w.channel->Wakeups >= 1; }, 3000));
    EXPECT_EQ(w.channel->ConnectAttempts, 1);
    ASSERT_TRUE(w.timeIs(TSendThread::ReconnectMs));
    EXPECT_EQ(w.channel->ConnectAttempts, 2);
    EXPECT_EQ(w.events, QStringList{"disconnected"});
    w.queue.Clear();
}

// A device that refuses the link while a command waits: tried again every
// 5 s, reported once, and the command goes out once when it answers again.
TEST(SendThread, ARefusedLinkIsTriedEveryFiveSecondsAndReportedOnce) {
    FakeTcpDevice device; // refuses until started
    ClockedWindow w(device);
    w.channel->Resume();
    ASSERT_TRUE(plat::pumpUntil([&] { return w.events.contains("disconnected"); }, 3000));
    w.queue.Add("010200020110");
    long long at = 0;
    while (at < 15000) {
        at += TSendThread::TurnMs;
        ASSERT_TRUE(w.timeIs(at));
    }
    EXPECT_EQ(w.channel->ConnectAttempts, 4);
    EXPECT_EQ(w.events, QStringList{"disconnected"});
    EXPECT_EQ(w.queue.Snapshot(), QStringList{"010200020110"});

    device.start();
    while (device.connectionCount() == 0 && at < 20000) {
        at += TSendThread::TurnMs;
        ASSERT_TRUE(w.timeIs(at));
    }
    EXPECT_EQ(at, 20000);
    ASSERT_TRUE(plat::pumpUntil([&] { return device.received().size() >= 6; }, 3000));
    plat::pumpFor(100);
    EXPECT_EQ(device.received(), hexBytes("01 02 00 02 01 10"));
    EXPECT_EQ(device.connectionCount(), 1);
    EXPECT_EQ(w.events, (QStringList{"disconnected", "loggedin"}));
    EXPECT_EQ(w.queue.Count(), 0);
}

// A quiet spell of any length before a command is no time waited for its
// reply. The device never answers, so every copy on the wire is a send of
// the channel's own.
TEST(SendThread, AfterAQuietSpellACommandGoesOutOnceAndWaitsItsFullTime) {
    const QByteArray command = bytesOf("0101000600100002000A");
    for (const int quietMs : {9000, 22000, 53000, 100000}) {
        SCOPED_TRACE(quietMs);
        FakeTcpDevice device;
        device.start();
        ClockedWindow w(device);
        ASSERT_TRUE(w.start());
        const auto copiesAfter = [&](int n) {
            plat::pumpUntil([&] { return device.received().count(command) >= n; }, 3000);
            plat::pumpFor(100);
            return int(device.received().count(command));
        };

        ASSERT_TRUE(w.quietFor(quietMs));
        w.queue.Add(QString::fromLatin1(command.toHex().toUpper()));
        EXPECT_EQ(copiesAfter(1), 1);
        // 15 s after the send it still waits; past them it sends again, once.
        ASSERT_TRUE(w.timeIs(quietMs + 15000));
        EXPECT_EQ(copiesAfter(1), 1);
        ASSERT_TRUE(w.timeIs(quietMs + 15100));
        EXPECT_EQ(copiesAfter(2), 2);
        w.queue.Clear();
    }
}

// A reply that was long in coming does not shorten the wait of the command
// sent after it.
TEST(SendThread, ASlowReplyLeavesTheNextCommandItsFullWait) {
    FakeTcpDevice device;
    device.start();
    ClockedWindow w(device);
    ASSERT_TRUE(w.start());
    const QByteArray first = bytesOf("010200020110"), second = bytesOf("010200020111");
    ASSERT_TRUE(devmgrtest::ChannelClock::asleep(*w.channel));
    w.queue.AddStrings({"010200020110", "010200020111"});
    ASSERT_TRUE(plat::pumpUntil([&] { return device.received().contains(first); }, 3000));

    // Completed after 14 s: the second command goes out then.
    ASSERT_TRUE(w.quietFor(14000));
    device.push(hexBytes("01 08 00 00"));
    ASSERT_TRUE(plat::pumpUntil([&] { return device.received().contains(second); }, 3000));
    ASSERT_TRUE(w.timeIs(14000 + 1200));
    plat::pumpFor(100);
    EXPECT_EQ(device.received().count(first), 1);
    EXPECT_EQ(device.received().count(second), 1);
    ASSERT_TRUE(w.timeIs(14000 + 15100));
    EXPECT_TRUE(plat::pumpUntil([&] { return device.received().count(second) == 2; }, 3000));
}
