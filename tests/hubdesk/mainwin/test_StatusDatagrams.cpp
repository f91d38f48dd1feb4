// Status datagrams of a scrambling multiplexer and the lamps of its CA
// systems; the main window's UDP socket hears only its device.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/FakeUdpPeer.h"

namespace {

using testsupport::FakeTcpDevice;
using testsupport::FakeUdpPeer;
using testsupport::hexBytes;
using testsupport::LoopbackAddress;

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

QByteArray addressBytes(const QString& ip) {
    QByteArray b;
    for (const QString& part : ip.split('.'))
        b += char(part.toInt());
    return b;
}

// Bytes 0-3 the address, 4-5 unread, 6-9 the states of CA1..CA4.
QByteArray statusDatagram(const QString& ip, const char* states) {
    return addressBytes(ip) + hexBytes("00 00") + hexBytes(states);
}

class StatusDatagramsTest : public MainWindowFixture {
protected:
    QString bindAddress = LoopbackAddress::next();

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\tQAM Modulator", "\t\tQam"});
    }
    PageServices& openWindow() {
        open();
        // frm exists only after open(), and the address has to be in place before a test connects
        // or opens the socket that binds to it.
        frm->udp.UdpBindAddress = bindAddress;
        return *frm;
    }
    // Gives the ECMG and EMMG colours in turn for CA1 to CA4, eight in all, so the expected lists
    // below read as four pairs, one for each state byte.
    QList<QColor> lamps() const {
        QList<QColor> out;
        for (int n = 0; n < 4; ++n)
            out << frm->frame.ecm[n]->BrushColor() << frm->frame.emm[n]->BrushColor();
        return out;
    }
};

// Bit 2 decides whether the lamps leave yellow; then bit 1 picks green or red for the ECMG lamp
// and bit 0 for the EMMG lamp. Status 5 is binary 101: ECMG red, EMMG green.
TEST(StatusLampColour, EveryStatus) {
    // status: ECMG lamp, EMMG lamp (0 yellow, 1 red, 2 green)
    const int expected[8][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(ScramblerConsole::StatusLampColour(s, 1), expected[s][0]) << s;
        EXPECT_EQ(ScramblerConsole::StatusLampColour(s, 2), expected[s][1]) << s;
    }
    EXPECT_EQ(PageHost::LampColour(0), kYellow);
    EXPECT_EQ(PageHost::LampColour(1), kRed);
    EXPECT_EQ(PageHost::LampColour(2), kGreen);
}

TEST_F(StatusDatagramsTest, TheConnectedDeviceColoursItsLamps) {
    FakeUdpPeer device;
    device.start();
    FakeTcpDevice link(device.address());
    link.start();
    openWindow();
    set("Scr", "IP Address", device.address());
    select("Scr");
    ASSERT_EQ(frm->link.ConnectTcpDevice("Scr"), 0);
    ASSERT_TRUE(frm->udp.UdpSocket && frm->udp.UdpSocket->active());
    EXPECT_EQ(frm->udp.UdpSocket->localPort(), 8191);

    // Only the low three bits count.
    device.sendTo(bindAddress, 8191, statusDatagram(device.address(), "07 05 F4 02"));
    // F4 cut to three bits is 4, so CA3 shows red twice; 02 has bit 2 clear, so both lamps of CA4
    // are yellow although bit 1 is set.
    const QList<QColor> expected{kGreen, kGreen, kRed, kGreen, kRed, kRed, kYellow, kYellow};
    EXPECT_TRUE(plat::pumpUntil([&] { return lamps() == expected; }, 5000));

    // Whatever comes before the device's next datagram is not taken for it.
    FakeUdpPeer stranger;
    stranger.start();
    // The stranger writes the device's own address into bytes 0-3, so only its sender address
    // gives it away; if taken, it would turn all eight lamps red.
    stranger.sendTo(bindAddress, 8191, statusDatagram(device.address(), "04 04 04 04"));
    device.sendTo(bindAddress, 8191, statusDatagram(device.address(), "06 06 06 06"));
    const QList<QColor> next{kGreen, kRed, kGreen, kRed, kGreen, kRed, kGreen, kRed};
    EXPECT_TRUE(plat::pumpUntil([&] { return lamps() == next; }, 5000));
}

TEST_F(StatusDatagramsTest, DatagramsThatAreNotTheSelectedDevicesChangeNothing) {
    const QString device = "192.168.1.10";
    const QString other = "192.168.1.11";
    const struct {
        const char* what;
        const char* selected;
        // In the third row this text names the same four bytes as the datagram, yet no lamp may
        // change: the stored spelling counts, not just the address it stands for.
        QString ip; // the selected device's "IP Address"
        QString stated;
        QString sender;
    } cases[] = {
        {"another sender naming the device", "Scr", device, device, other},
        {"the device naming another address", "Scr", device, other, device},
        {"the address written with leading zeros", "Scr", "192.168.001.010", device, device},
        {"another device selected", "Qam", device, device, device},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openWindow();
        set("Scr", "IP Address", c.ip);
        set("Qam", "IP Address", other);
        select(c.selected);
        const QList<QColor> before = lamps();
        // Calls the handler directly with a chosen sender, so no socket is needed and addresses
        // outside loopback will do. Four states of 07 would turn all eight lamps green if the
        // datagram were taken.
        frm->udp.ReadData_scs(statusDatagram(c.stated, "07 07 07 07"), c.sender);
        EXPECT_EQ(lamps(), before);
        frm.reset();
    }
    // The same datagram from the device itself is taken.
    openWindow();
    set("Scr", "IP Address", device);
    select("Scr");
    frm->udp.ReadData_scs(statusDatagram(device, "07 05 04 02"), device);
    EXPECT_EQ(lamps(), (QList<QColor>{kGreen, kGreen, kRed, kGreen, kRed, kRed, kYellow, kYellow}));
}

TEST_F(StatusDatagramsTest, ReceiveHearsOnlyTheDeviceAndKeepsItsTarget) {
    FakeUdpPeer device(LoopbackAddress::next(), 5849);
    device.start();
    FakeUdpPeer stranger(LoopbackAddress::next(), 5849);
    stranger.start();
    openWindow();
    ASSERT_EQ(frm->udp.OpenUdpSocket(device.address(), 5849), 0);
    stranger.sendTo(bindAddress, 5849, hexBytes("20 12 AA"));
    device.sendTo(bindAddress, 5849, hexBytes("20 12 01"));
    QByteArray block;
    ASSERT_TRUE(plat::pumpUntil(
        [&] {
            block = frm->udp.UdpReceive();
            // A first byte of zero counts as nothing received yet; the awaited datagram starts
            // with 20, so the wait ends as soon as it is in the block.
            return block[0] != 0;
        },
        5000));
    EXPECT_EQ(block.size(), 1037);
    EXPECT_EQ(block.left(4), hexBytes("20 12 01 00"));
    EXPECT_EQ(frm->udp.UdpDeviceAddress, device.address());
    // UdpSend is given no address, so where this datagram lands shows that the stranger's traffic
    // did not move the target away from the device.
    ASSERT_EQ(frm->udp.UdpSend(hexBytes("20 12 02")), 0);
    ASSERT_TRUE(device.waitForDatagrams(1, 5000));
    EXPECT_EQ(device.received().at(0).data, hexBytes("20 12 02"));
    EXPECT_TRUE(stranger.received().isEmpty());
}

} // namespace
