#include "platform/TcpClient.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using plat::SocketError;
using plat::TcpClient;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using Kind = SocketError::Kind;

namespace {

const QByteArray kGreeting = hexBytes("01 06 00 00");

// Runs fn and returns the kind of the SocketError it threw.
template <typename Fn>
std::optional<Kind> errorKind(Fn&& fn) {
    try {
        fn();
    } catch (const SocketError& e) {
        return e.kind();
    }
    return std::nullopt;
}

struct Recorder {
    std::mutex m;
    std::vector<QString> events;
    void add(const QString& e) {
        std::lock_guard lk(m);
        events.push_back(e);
    }
    std::vector<QString> take() {
        std::lock_guard lk(m);
        return std::exchange(events, {});
    }
};

void attach(TcpClient& client, Recorder& rec) {
    client.setOnStatus([&rec](int s) { rec.add(QStringLiteral("status %1").arg(s)); });
    client.setOnConnected([&rec] { rec.add(QStringLiteral("connected")); });
    client.setOnDisconnected([&rec] { rec.add(QStringLiteral("disconnected")); });
}

// The client's waits in slices of 10 ms, on a clock that moves 10 ms at
// each slice and nowhere else: how many slices a call took is how long it
// waited, however loaded the machine.
class Slices {
public:
    explicit Slices(TcpClient& client) : m_client(client) {
        client.setWaitHook([this] {
            ++m_count;
            m_clock.advance(10);
        });
    }
    ~Slices() { m_client.setWaitHook({}); }
    // Slices since the last take.
    int take() { return std::exchange(m_count, 0); }
    // Slices the call took.
    int of(const std::function<void()>& call) {
        take();
        call();
        return take();
    }

private:
    TcpClient& m_client;
    testsupport::ManualClock m_clock;
    int m_count = 0;
};

void connectTo(TcpClient& client, const FakeTcpDevice& device, int timeoutMs = 1000) {
    client.setHost(device.address());
    client.setPort(device.port());
    client.connect(timeoutMs);
}

} // namespace

TEST(TcpClient, ConnectReadsGreetingAndReportsLinkEvents) {
    FakeTcpDevice device;
    device.start();
    TcpClient client;
    Recorder rec;
    attach(client, rec);
    client.setReadTimeout(1000);

    connectTo(client, device);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(rec.take(), (std::vector<QString>{"status 2", "connected"}));
    EXPECT_EQ(client.read(4), kGreeting);

    client.write(hexBytes("01 02 00 02 01 10"));
    ASSERT_TRUE(device.waitForReceived(6, 1000));
    EXPECT_EQ(device.received(), hexBytes("01 02 00 02 01 10"));

    client.disconnect();
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(rec.take(), (std::vector<QString>{"status 4", "disconnected"}));
    // A second disconnect, or one that was never connected, does nothing.
    client.disconnect();
    TcpClient idle;
    Recorder idleRec;
    attach(idle, idleRec);
    idle.disconnect();
    EXPECT_TRUE(rec.take().empty());
    EXPECT_TRUE(idleRec.take().empty());

    // Reconnecting works and starts with an empty buffer.
    connectTo(client, device);
    EXPECT_EQ(client.read(4), kGreeting);
    EXPECT_EQ(device.connectionCount(), 2);
    EXPECT_EQ(errorKind([&] { client.connect(100); }), Kind::AlreadyConnected);
}

TEST(TcpClient, TimedOutReadKeepsPartialBytesForTheNextRead) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 20"), hexBytes("01 03 00")));
    device.start();
    TcpClient client;
    Slices slices(client);
    client.setReadTimeout(40);
    connectTo(client, device);

    client.write(hexBytes("01 02 00 02 01 20"));
    // Every try times out after its whole 40 ms; what arrived meanwhile
    // stays buffered.
    for (int tries = 0; client.buffered() < 3 && tries < 50; ++tries)
        EXPECT_GE(slices.of([&] { EXPECT_EQ(errorKind([&] { client.read(6); }), Kind::Timeout); }), 4);
    EXPECT_EQ(client.buffered(), 3u);
    EXPECT_EQ(client.peek(2), hexBytes("01 03"));
    EXPECT_EQ(client.buffered(), 3u);

    device.push(hexBytes("02 AB CD"));
    client.setReadTimeout(1000);
    EXPECT_EQ(client.read(6), hexBytes("01 03 00 02 AB CD"));
    EXPECT_EQ(client.buffered(), 0u);
    // Nothing waiting: a time-out, even for a single byte.
    client.setReadTimeout(40);
    EXPECT_EQ(errorKind([&] { client.read(1); }), Kind::Timeout);
}

TEST(TcpClient, ReadTimeoutZeroWaitsForSlowReply) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.addRule(FakeRule::exact(hexBytes("AA"), {{hexBytes("01"), 30}, {hexBytes("08 00 00"), 30}}));
    device.start();
    TcpClient client;
    client.setReadTimeout(0);
    connectTo(client, device);
    client.write(hexBytes("AA"));
    EXPECT_EQ(client.read(4), hexBytes("01 08 00 00"));
}

TEST(TcpClient, WaitForBytesReportsWhatArrivedWithoutUpperBound) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.start();
    TcpClient client;
    client.setReadTimeout(30);
    connectTo(client, device);

    // Nothing within the time-out: 0, not an error.
    EXPECT_EQ(client.waitForBytes(), 0u);

    QByteArray big(20000, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    device.push(big);
    QElapsedTimer timer;
    timer.start();
    while (client.buffered() < static_cast<std::size_t>(big.size()) && timer.elapsed() < 2000)
        client.waitForBytes();
    EXPECT_EQ(client.waitForBytes(), static_cast<std::size_t>(big.size()));
    EXPECT_EQ(client.take(10), big.left(10));
    EXPECT_EQ(client.takeAll(), big.mid(10));
}

TEST(TcpClient, ASenderWithoutPauseIsTakenInAtMostPullLimitAtATime) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.start();
    TcpClient client;
    client.setReadTimeout(200);
    connectTo(client, device);
    QByteArray flood(3 * int(TcpClient::PullLimit) + 5, Qt::Uninitialized);
    for (int i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<char>(i % 251);
    device.push(flood);

    // Every call takes in a bounded share; together they give every byte in order.
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < flood.size() && timer.elapsed() < 5000) {
        EXPECT_LE(client.waitForBytes(), TcpClient::PullLimit);
        got += client.takeAll();
    }
    EXPECT_EQ(got, flood);
}

TEST(TcpClient, ConnectFailures) {
    FakeTcpDevice notStarted; // nothing listens there
    testsupport::StalledListener stalled;
    struct Case {
        const char* name;
        QString host;
        quint16 port;
        int timeoutMs;
        Kind expected;
        int slices; // of 10 ms: the refusals come at once
    };
    const Case cases[] = {
        {"refused", notStarted.address(), notStarted.port(), 1000, Kind::Refused, 0},
        {"time-out", stalled.address(), stalled.port(), 100, Kind::Timeout, 10},
        {"empty host", QString(), 8192, 100, Kind::Resolve, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client;
        Slices slices(client);
        Recorder rec;
        attach(client, rec);
        client.setHost(c.host);
        client.setPort(c.port);
        EXPECT_EQ(slices.of([&] { EXPECT_EQ(errorKind([&] { client.connect(c.timeoutMs); }), c.expected); }),
                  c.slices);
        EXPECT_FALSE(client.connected());
        EXPECT_TRUE(rec.take().empty()) << "no link events for a failed connect";
        EXPECT_EQ(errorKind([&] { client.read(1); }), Kind::NotConnected);
        EXPECT_EQ(errorKind([&] { client.write(hexBytes("01")); }), Kind::NotConnected);
    }
}

TEST(TcpClient, LostConnectionFailsAfterBufferedBytes) {
    struct Case {
        const char* name;
        bool reset;
    };
    for (const Case c : {Case{"closed", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.name);
        FakeTcpDevice device;
        device.setGreeting({});
        device.addRule(FakeRule::exact(hexBytes("01 02"), hexBytes("AA BB")));
        device.start();
        TcpClient client;
        Slices slices(client);
        Recorder rec;
        attach(client, rec);
        client.setReadTimeout(1000);
        connectTo(client, device);
        rec.take();

        client.write(hexBytes("01 02"));
        ASSERT_TRUE(device.waitForReceived(2, 1000));
        // Let the reply arrive before the connection goes.
        while (client.buffered() < 2)
            client.waitForBytes();
        device.dropConnections(c.reset);
        ASSERT_TRUE(QTest::qWaitFor([&] { return device.openConnections() == 0; }, 5000));

        // Bytes already taken in are still delivered, then the loss shows.
        EXPECT_EQ(client.read(1), hexBytes("AA"));
        EXPECT_EQ(client.read(1), hexBytes("BB"));
        EXPECT_EQ(slices.of([&] { EXPECT_EQ(errorKind([&] { client.read(1); }), Kind::Closed); }), 0)
            << "a lost connection is no time-out";
        EXPECT_EQ(errorKind([&] { client.waitForBytes(); }), Kind::Closed);
        EXPECT_EQ(errorKind([&] { client.write(hexBytes("01")); }), Kind::Closed);
        EXPECT_FALSE(client.connected());

        // The owner's disconnect after the error still reports the link down.
        client.disconnect();
        EXPECT_EQ(rec.take(), (std::vector<QString>{"status 4", "disconnected"}));
    }
}

TEST(TcpClient, DeviceDroppingAfterRequestIsSeenOnNextRead) {
    FakeTcpDevice device;
    device.addRule(FakeRule::drop(hexBytes("01 01"), FakeRule::Match::Prefix));
    device.start();
    TcpClient client;
    client.setReadTimeout(1000);
    connectTo(client, device);
    EXPECT_EQ(client.read(4), kGreeting);
    client.write(hexBytes("01 01 00 04 00 01 00 00"));
    EXPECT_EQ(errorKind([&] { client.read(4); }), Kind::Closed);
}

TEST(TcpClient, DisconnectFromAnotherThreadReleasesBlockedCalls) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.start();
    testsupport::StalledListener stalled;

    struct Case {
        const char* name;
        std::function<void(TcpClient&)> setUp;
        std::function<void(TcpClient&)> blockingCall;
        bool firesDisconnected;
    };
    const Case cases[] = {
        {"read without time-out",
         [&](TcpClient& c) {
             c.setReadTimeout(0);
             connectTo(c, device);
         },
         [](TcpClient& c) { c.read(4); }, true},
        {"wait for bytes",
         [&](TcpClient& c) {
             c.setReadTimeout(5000);
             connectTo(c, device);
         },
         [](TcpClient& c) { c.waitForBytes(); }, true},
        {"connect",
         [&](TcpClient& c) {
             c.setHost(stalled.address());
             c.setPort(stalled.port());
         },
         [](TcpClient& c) { c.connect(3000); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client;
        c.setUp(client);
        Recorder rec;
        attach(client, rec);
        std::atomic<bool> entered{false};
        auto result = std::async(std::launch::async, [&] {
            entered = true;
            return errorKind([&] { c.blockingCall(client); });
        });
        while (!entered)
            std::this_thread::yield();
        // Give the call time to block inside the client.
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        client.disconnect();
        ASSERT_EQ(result.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
        EXPECT_EQ(result.get(), Kind::Disconnected);
        EXPECT_EQ(rec.take().size(), c.firesDisconnected ? 2u : 0u);
        EXPECT_FALSE(client.connected());
    }
}

TEST(TcpClient, ConcurrentDisconnectAndReconnectLeaveAConsistentClient) {
    FakeTcpDevice device;
    device.start();
    TcpClient client;
    client.setHost(device.address());
    client.setPort(device.port());
    client.setReadTimeout(20);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            try {
                client.waitForBytes();
                client.takeAll();
            } catch (const SocketError&) {
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        try {
            client.connect(500);
        } catch (const SocketError& e) {
            ADD_FAILURE() << e.what();
        }
        client.disconnect();
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(device.waitForConnections(20, 1000));
}

namespace {

// Descriptors this process holds besides its sockets (the fake device's
// sockets are in this process too).
int otherDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        n += std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) != 0;
    }
    return n;
}

} // namespace

// A channel's thread sleeps in waitForBytes() and is woken by its window
// through interruptWait(); every other wait keeps its whole time.
TEST(TcpClient, AnInterruptEndsOnlyAWaitForBytes) {
    FakeTcpDevice device;
    device.setGreeting({});
    device.start();
    const int before = otherDescriptors();
    TcpClient client;
    // No descriptor but its socket: a thousand device links hold a thousand.
    EXPECT_EQ(otherDescriptors() - before, 0);
    connectTo(client, device);

    // How many slices of 10 ms a call with this read time-out took; nothing
    // ever comes.
    auto slices = std::make_unique<Slices>(client);
    const auto took = [&](int timeoutMs, const std::function<void()>& call) {
        client.setReadTimeout(timeoutMs);
        return slices->of(call);
    };
    const auto waitForNothing = [&] { EXPECT_EQ(client.waitForBytes(), 0u); };

    // Asked before the wait: the next wait returns at once, with nothing.
    client.interruptWait();
    EXPECT_EQ(took(5000, waitForNothing), 0);
    // Taken once: the wait after it lasts its time.
    EXPECT_EQ(took(150, waitForNothing), 15);

    // A read is not cut short by it, and leaves it for the next wait.
    client.interruptWait();
    EXPECT_EQ(took(150, [&] { EXPECT_EQ(errorKind([&] { client.read(4); }), Kind::Timeout); }), 15);
    EXPECT_EQ(took(5000, waitForNothing), 0);

    // From another thread, during a wait without limit, as a channel's
    // thread waits (no hook, the system's clock).
    slices.reset();
    client.setReadTimeout(0);
    std::atomic<bool> entered{false};
    auto waited = std::async(std::launch::async, [&] {
        entered = true;
        return client.waitForBytes();
    });
    while (!entered)
        std::this_thread::yield();
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    client.interruptWait();
    ASSERT_EQ(waited.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready);
    EXPECT_EQ(waited.get(), 0u);
    EXPECT_TRUE(client.connected());
    // Interrupts open nothing.
    EXPECT_EQ(otherDescriptors() - before, 0);
}
