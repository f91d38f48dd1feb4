/*
 * Runs real UDP sockets against a scripted peer on loopback addresses and checks what arrives, on
 * which thread, and what becomes of a port that is taken, released or opened again. The tests set
 * address, port and any read handler first and activate the socket last. Handlers record what they
 * get in state shared between threads, which the test polls while it pumps the main event loop,
 * because main-thread delivery depends on that pumping. Where no handler is set, datagrams are
 * fetched with receive() instead.
 */
#include "platform/EventLoop.h"
#include "platform/UdpSocket.h"
#include "tests/support/FakeUdpPeer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

using plat::SocketError;
using plat::UdpSocket;
using testsupport::FakeRule;
using testsupport::FakeUdpPeer;
using testsupport::LoopbackAddress;
using testsupport::hexBytes;
using Delivery = UdpSocket::Delivery;

namespace {

// What a read handler saw, filled from whichever thread it runs on.
struct Inbox {
    std::mutex m;
    std::vector<UdpSocket::Datagram> datagrams;
    // threads[i] is the thread that delivered datagrams[i]; both are appended under one lock, so
    // the indexes keep matching.
    std::vector<QThread*> threads;

    UdpSocket::ReadHandler handler() {
        return [this](const UdpSocket::Datagram& dg) {
            std::lock_guard lk(m);
            datagrams.push_back(dg);
            threads.push_back(QThread::currentThread());
        };
    }
    // Takes the lock itself, and std::mutex is not recursive, so neither this nor waitFor() may be
    // called while the caller holds m.
    std::size_t count() {
        std::lock_guard lk(m);
        return datagrams.size();
    }
    // Pumps events while it polls. A plain sleep would never see a main-thread delivery, since
    // that handler runs only when the main thread serves events.
    bool waitFor(std::size_t n, int timeoutMs = 1000) {
        return plat::pumpUntil([&] { return count() >= n; }, timeoutMs);
    }
};

// Must come before activate(), which does the bind. Port 0 lets the system pick a free port, which
// is then read from localPort().
void bindTo(UdpSocket& socket, const QString& address, quint16 port) {
    socket.setBindAddress(address);
    socket.setPort(port);
}

} // namespace

TEST(UdpSocket, RoundTripDeliversOnTheChosenThread) {
    struct Case {
        const char* name;
        Delivery delivery;
        bool onMainThread;
    };
    const Case cases[] = {
        {"main thread", Delivery::UiThread, true},
        {"listener thread", Delivery::ListenerThread, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUdpPeer peer;
        // One request starting with 20 12 brings two replies, which is why the inbox is awaited
        // for 2 datagrams.
        peer.addRule(FakeRule::prefix(hexBytes("20 12"), {{hexBytes("20 12 80 01"), 0}, {hexBytes("20 12 80 02"), 5}}));
        peer.start();

        UdpSocket socket;
        const QString local = LoopbackAddress::next();
        // A fixed port lets the test compare both localPort() and the sender port seen by the peer
        // with a known number.
        bindTo(socket, local, 5849);
        Inbox inbox;
        socket.setReadHandler(inbox.handler(), c.delivery);
        socket.activate();
        ASSERT_TRUE(socket.active());
        EXPECT_EQ(socket.localPort(), 5849);

        socket.sendTo(peer.address(), peer.port(), hexBytes("20 12 00 01"));
        ASSERT_TRUE(inbox.waitFor(2));
        // The peer saw our bound port as the sender.
        ASSERT_EQ(peer.received().size(), 1);
        EXPECT_EQ(peer.received()[0].data, hexBytes("20 12 00 01"));
        EXPECT_EQ(peer.received()[0].address, local);
        EXPECT_EQ(peer.received()[0].port, 5849);

        // The socket is still active here, so the vectors may only be read directly with the lock
        // held.
        std::lock_guard lk(inbox.m);
        EXPECT_EQ(inbox.datagrams[0].data, hexBytes("20 12 80 01"));
        EXPECT_EQ(inbox.datagrams[1].data, hexBytes("20 12 80 02"));
        EXPECT_EQ(inbox.datagrams[0].address, peer.address());
        EXPECT_EQ(inbox.datagrams[0].port, peer.port());
        for (QThread* t : inbox.threads)
            EXPECT_EQ(t == QCoreApplication::instance()->thread(), c.onMainThread);
    }
}

TEST(UdpSocket, MainThreadDeliveryWaitsForTheEventLoopAndDeliversEmptyDatagrams) {
    FakeUdpPeer peer;
    peer.start();
    UdpSocket socket;
    bindTo(socket, LoopbackAddress::next(), 0);
    Inbox inbox;
    socket.setReadHandler(inbox.handler(), Delivery::UiThread);
    socket.activate();

    // A zero-length datagram is valid in UDP and must reach the handler like any other, ahead of
    // the one sent after it.
    peer.sendTo(socket.bindAddress(), socket.localPort(), QByteArray());
    peer.sendTo(socket.bindAddress(), socket.localPort(), hexBytes("01"));
    // Sleeps without pumping, so the listener has time to read while the main thread serves
    // nothing. A count above 0 would mean the handler ran on the wrong thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(inbox.count(), 0u) << "nothing runs until the main thread serves events";
    ASSERT_TRUE(inbox.waitFor(2));
    std::lock_guard lk(inbox.m);
    EXPECT_TRUE(inbox.datagrams[0].data.isEmpty());
    EXPECT_EQ(inbox.datagrams[1].data, hexBytes("01"));
}

TEST(UdpSocket, PortInUseIsReportedUntilTheOwnerLetsGo) {
    const QString address = LoopbackAddress::next();
    UdpSocket first;
    bindTo(first, address, 5849);
    first.activate();

    UdpSocket second;
    bindTo(second, address, 5849);
    try {
        second.activate();
        ADD_FAILURE() << "bind of a port in use succeeded";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.kind(), SocketError::Kind::AddressInUse);
        // The message has to name the port, so that a user can tell which one is taken.
        EXPECT_NE(std::string(e.what()).find("5849"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.active());

    // The first socket object stays alive, so the third bind shows that deactivate() alone gives
    // up the port, without the destructor.
    first.deactivate();
    UdpSocket third;
    bindTo(third, address, 5849);
    EXPECT_NO_THROW(third.activate());
}

TEST(UdpSocket, DeactivateStopsEventsAndReleasesAWaitingListener) {
    for (Delivery delivery : {Delivery::UiThread, Delivery::ListenerThread}) {
        SCOPED_TRACE(delivery == Delivery::UiThread ? "main thread" : "listener thread");
        FakeUdpPeer peer;
        peer.start();
        UdpSocket socket;
        const QString local = LoopbackAddress::next();
        bindTo(socket, local, 0);
        Inbox inbox;
        socket.setReadHandler(inbox.handler(), delivery);
        socket.activate();
        // Saved now because localPort() is 0 after deactivate(), while the test still sends to the
        // old port.
        const quint16 port = socket.localPort();

        peer.sendTo(local, port, hexBytes("01"));
        if (delivery == Delivery::UiThread) {
            // The listener is now blocked until the main thread serves it;
            // deactivating must neither hang nor deliver it later.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            ASSERT_TRUE(inbox.waitFor(1));
        }
        // 0 for main-thread delivery, where nothing has been pumped yet, and 1 for listener
        // delivery.
        const std::size_t before = inbox.count();
        socket.deactivate();
        EXPECT_FALSE(socket.active());
        EXPECT_EQ(socket.localPort(), 0);

        peer.sendTo(local, port, hexBytes("02"));
        // Gives a late event the chance to run, both the held-back 01 and the 02 sent to the
        // closed port.
        plat::pumpFor(30);
        EXPECT_EQ(inbox.count(), before);
        EXPECT_THROW(socket.sendTo(peer.address(), peer.port(), hexBytes("03")), SocketError);

        // Activating again serves the same port.
        socket.activate();
        peer.sendTo(local, socket.localPort(), hexBytes("04"));
        // No handler is set again, so the first one must survive deactivate(). The total awaited
        // is 1 for main-thread delivery and 2 for the listener.
        ASSERT_TRUE(inbox.waitFor(before + 1));
    }
}

TEST(UdpSocket, ReactivateFromInsideTheReadHandler) {
    // Like a connect action run from a read event: the handler deactivates
    // and activates the same port again.
    for (Delivery delivery : {Delivery::UiThread, Delivery::ListenerThread}) {
        SCOPED_TRACE(delivery == Delivery::UiThread ? "main thread" : "listener thread");
        FakeUdpPeer peer;
        peer.start();
        UdpSocket socket;
        bindTo(socket, LoopbackAddress::next(), 5849);
        // Atomic because with listener delivery the handler changes these while the main thread
        // polls them.
        std::atomic<int> calls{0};
        std::atomic<bool> reactivated{false};
        socket.setReadHandler(
            [&](const UdpSocket::Datagram&) {
                if (++calls > 1)
                    return;
                // Runs inside the delivery itself, so a deactivate() that waited for the current
                // handler to return would hang here.
                socket.deactivate();
                try {
                    socket.activate();
                    reactivated = true;
                } catch (const SocketError& e) {
                    ADD_FAILURE() << e.what();
                }
            },
            delivery);
        socket.activate();
        peer.sendTo(socket.bindAddress(), 5849, hexBytes("01"));
        // The second datagram is sent only after this, since one arriving between deactivate and
        // activate would find no bound port.
        ASSERT_TRUE(plat::pumpUntil([&] { return reactivated.load(); }, 1000));
        peer.sendTo(socket.bindAddress(), 5849, hexBytes("02"));
        ASSERT_TRUE(plat::pumpUntil([&] { return calls == 2; }, 1000));
        // Stops delivery before the counters captured by reference go out of scope; they are
        // destroyed before the socket.
        socket.deactivate();
        EXPECT_FALSE(socket.active());
    }
}

TEST(UdpSocket, PolledReceiveGetsTheReplyToAHello) {
    FakeUdpPeer peer;
    peer.addRule(FakeRule::exact(hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00"), hexBytes("20 12 00 01 03")));
    peer.start();
    UdpSocket socket;
    bindTo(socket, LoopbackAddress::next(), 0);
    socket.activate();

    EXPECT_FALSE(socket.receive(0).has_value()) << "nothing waiting";
    socket.sendTo(peer.address(), peer.port(), hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00"));
    const auto reply = socket.receive(1000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->data, hexBytes("20 12 00 01 03"));
    EXPECT_EQ(reply->address, peer.address());
    EXPECT_EQ(reply->port, peer.port());
    EXPECT_FALSE(socket.receive(20).has_value()) << "time-out gives nothing";

    // A receive blocked without limit is ended by deactivate().
    std::thread stopper([&] {
        // Gives the main thread time to enter the unlimited receive before the socket is closed
        // under it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        socket.deactivate();
    });
    EXPECT_FALSE(socket.receive(-1).has_value());
    stopper.join();
    // A receive started on an inactive socket throws, whereas one already waiting when the socket
    // closes returns empty.
    EXPECT_THROW(socket.receive(0), SocketError);
}
