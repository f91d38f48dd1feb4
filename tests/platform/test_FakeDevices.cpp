/*
 * Runs the real TCP client and UDP socket against scripted peers on loopback addresses, to prove
 * the fakes before other tests rely on them. Rules pair a request pattern, exact or prefix, with
 * reply bytes that may be sent in delayed pieces. TCP has no message borders, so the fake device
 * cuts the incoming stream by its patterns, while the UDP peer matches whole datagrams. Rules are
 * added and the peer started before a client talks to it.
 */
#include "platform/TcpClient.h"
#include "platform/UdpSocket.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/FakeUdpPeer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

using plat::TcpClient;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::LoopbackAddress;

namespace {

// Connects in its constructor, so the device must already be started when its address and port are
// read. It keeps only a reference, so the device must outlive it.
struct Connected {
    FakeTcpDevice& device;
    TcpClient client;
    explicit Connected(FakeTcpDevice& d, int readTimeoutMs = 500) : device(d) {
        client.setHost(d.address());
        client.setPort(d.port());
        client.setReadTimeout(readTimeoutMs);
        client.connect(1000);
    }
};

} // namespace

TEST(FakeDevices, LoopbackAddressesAreFreshAndNeverTheUsualOne) {
    QSet<QString> seen;
    // With 0 and 255 ruled out, the last part has 254 values, so 300 different addresses also need
    // another part to change.
    for (int i = 0; i < 300; ++i) {
        const QString a = LoopbackAddress::next();
        EXPECT_TRUE(a.startsWith("127.")) << a.toStdString();
        EXPECT_NE(a, "127.0.0.1");
        const auto parts = a.split('.');
        ASSERT_EQ(parts.size(), 4);
        for (const QString& p : parts.mid(1))
            EXPECT_TRUE(p.toInt() >= 0 && p.toInt() <= 255);
        EXPECT_NE(parts[3].toInt(), 0);
        EXPECT_NE(parts[3].toInt(), 255);
        seen.insert(a);
    }
    EXPECT_EQ(seen.size(), 300);
}

TEST(FakeDevices, TcpRulesSplitTheStreamByTheirOwnBytes) {
    FakeTcpDevice device;
    device.setGreeting(hexBytes("AA"));
    // The length field of the second frame claims 5 bytes but 1 follows:
    // the frame is still taken as sent.
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 10"), hexBytes("01 03")));
    device.addRule(FakeRule::exact(hexBytes("01 01 00 05 FF"), hexBytes("01 08 00 00")));
    // Overlaps the first exact rule: both match a request that starts 01 02 00 02 01 10, and the
    // longer pattern must win.
    device.addRule(FakeRule::prefix(hexBytes("01 02"), hexBytes("EE")));
    device.rules().setUnmatched(FakeRule::Action::Reply, {{hexBytes("BA D0"), 0}});
    device.start();
    Connected c(device);
    // The greeting comes first in the stream; left unread, it would shift the replies below by one
    // byte.
    EXPECT_EQ(c.client.read(1), hexBytes("AA"));

    // Two frames in one write are answered one after the other.
    c.client.write(hexBytes("01 02 00 02 01 10 01 01 00 05 FF"));
    // Two reply bytes for the first frame plus four for the second, in request order.
    EXPECT_EQ(c.client.read(6), hexBytes("01 03 01 08 00 00"));
    // The longest pattern wins; a prefix rule takes all that came.
    c.client.write(hexBytes("01 02 00 02 09 99"));
    // The request leaves the exact pattern at its fifth byte, 09 instead of 01, so only the prefix
    // rule fits.
    EXPECT_EQ(c.client.read(1), hexBytes("EE"));
    c.client.write(hexBytes("77"));
    EXPECT_EQ(c.client.read(2), hexBytes("BA D0"));

    const QList<QByteArray> expected{hexBytes("01 02 00 02 01 10"), hexBytes("01 01 00 05 FF"), hexBytes("01 02 00 02 09 99"),
                                     hexBytes("77")};
    // Split into four requests although only three writes were made; received() below keeps the 18
    // bytes unsplit.
    EXPECT_EQ(device.requests(), expected);
    EXPECT_EQ(device.received(), hexBytes("01 02 00 02 01 10 01 01 00 05 FF 01 02 00 02 09 99 77"));
}

TEST(FakeDevices, TcpRequestArrivingInPiecesIsAnsweredOnceComplete) {
    FakeTcpDevice device;
    device.setGreeting({});
    // The reply has two pieces: 01 at once, then 02 03 after 20 ms.
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 10"), {{hexBytes("01"), 0}, {hexBytes("02 03"), 20}}));
    // Also the start of the next pattern, so on receiving 05 the device can't tell yet which rule
    // applies.
    device.addRule(FakeRule::exact(hexBytes("05"), hexBytes("50")));
    device.addRule(FakeRule::exact(hexBytes("05 06"), hexBytes("56")));
    device.start();
    // A short read timeout, because the first read is meant to run into it.
    Connected c(device, 80);
    c.client.write(hexBytes("01 02 00"));
    // Makes sure the half request has arrived, so the timeout below can't come from bytes still on
    // their way.
    ASSERT_TRUE(device.waitForReceived(3, 500));
    EXPECT_THROW(c.client.read(1), plat::SocketError) << "no answer to half a request";
    c.client.setReadTimeout(500);
    QElapsedTimer timer;
    // Started before the write, so the measured time includes the whole delay.
    timer.start();
    c.client.write(hexBytes("02 01 10"));
    EXPECT_EQ(c.client.read(1), hexBytes("01"));
    EXPECT_EQ(c.client.read(2), hexBytes("02 03"));
    EXPECT_GE(timer.elapsed(), 20) << "the second piece comes after its delay";
    // The two writes of three bytes count as one request.
    EXPECT_EQ(device.requests().size(), 1);

    // A complete short request that could still grow into a longer one is
    // answered once no more bytes come.
    c.client.write(hexBytes("05"));
    EXPECT_EQ(c.client.read(1), hexBytes("50"));
    c.client.write(hexBytes("05 06"));
    EXPECT_EQ(c.client.read(1), hexBytes("56"));
}

TEST(FakeDevices, UdpPeerAnswersByRulesAndSendsOnRequest) {
    testsupport::FakeUdpPeer peer;
    peer.addRule(FakeRule::exact(hexBytes("47 01"), hexBytes("47 81")));
    peer.addRule(FakeRule::prefix(hexBytes("47"), hexBytes("47 FF")));
    peer.start();
    plat::UdpSocket socket;
    // Bound to an address of its own, which the peer needs later to send without being asked.
    socket.setBindAddress(LoopbackAddress::next());
    socket.activate();

    socket.sendTo(peer.address(), peer.port(), hexBytes("47 01"));
    EXPECT_EQ(socket.receive(500)->data, hexBytes("47 81"));
    // In the TCP stream an exact rule could take the first two bytes; here the third byte rules it
    // out and the prefix rule answers.
    socket.sendTo(peer.address(), peer.port(), hexBytes("47 01 00"));
    EXPECT_EQ(socket.receive(500)->data, hexBytes("47 FF")) << "exact means the whole datagram";
    socket.sendTo(peer.address(), peer.port(), hexBytes("20"));
    EXPECT_FALSE(socket.receive(30).has_value()) << "unmatched datagrams get no answer";

    // Not a reply: the peer sends first, to the port the socket holds since activate().
    peer.sendTo(socket.bindAddress(), socket.localPort(), hexBytes("0A 00 00 05"));
    EXPECT_EQ(socket.receive(500)->data, hexBytes("0A 00 00 05"));
    // The socket sent three datagrams; waiting for them makes index 2 below valid, and shows that
    // the unanswered one was still recorded.
    ASSERT_TRUE(peer.waitForDatagrams(3, 500));
    EXPECT_EQ(peer.received()[2].data, hexBytes("20"));
}
