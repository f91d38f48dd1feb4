// The UDP server of port 5849 against fake UDP devices on loopback: the
// server binds a loopback address of this process, each fake device one of
// its own, both on port 5849. Routing by address, sending, read
// events on the listener thread when hosted, the port taken, and the
// connect and disconnect actions of the single-channel multiplexer.
#include "DatFixture.h"
#include "RecordingWindow.h"

#include "devmgr/core/Main.h"
#include "devmgr/core/UDP_Server.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "platform/UdpSocket.h"
#include "tests/support/FakeUdpPeer.h"
#include "devmgr/core/TSendTThread.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WarningLog.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using devmgrtest::DatFolder;
using devmgrtest::TRecordingForm;
using testsupport::FakeUdpPeer;
using testsupport::LoopbackAddress;
using testsupport::ScriptedDialogs;

namespace {

QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

class UdpServerTest : public ::testing::Test {
protected:
    DatFolder dat;
    const QString serverAddress = TFromUDP_Server::DefaultBindAddress();
    std::unique_ptr<FakeUdpPeer> device = std::make_unique<FakeUdpPeer>(LoopbackAddress::next(), 5849);
    std::unique_ptr<TFormMain> form;
    TRecordingForm* window = nullptr; // the window of the device with the fake's address

    void SetUp() override {
        ASSERT_TRUE(serverAddress.startsWith("127."));
        device->start();
        dat.write(2);
        // The first device has another address; the second is the fake.
        dat.writeDevices({"Other|" + LoopbackAddress::next() + "|5849|3|2", "Mux|" + device->address() + "|5849|3|2"});
        form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
        ASSERT_TRUE(Glob->UdpServer->Active());
        window = new TRecordingForm;
        devmgrtest::ReplaceDeviceWindow(Glob->Devices.at(1), window);
        // The multiplexer's own window said hello when the device was loaded.
        ASSERT_TRUE(device->waitForDatagrams(1, 3000));
        device->clearReceived();
    }
    void TearDown() override { form.reset(); }

    int id() const { return Glob->Devices.at(1)->DeviceId; }
};

TEST_F(UdpServerTest, DatagramsReachTheDeviceWithTheirAddressWhateverItsPort) {
    // The device answering from another port is still the device.
    FakeUdpPeer otherPort(device->address(), 0);
    otherPort.start();
    FakeUdpPeer stranger(LoopbackAddress::next(), 5849);
    stranger.start();

    otherPort.sendTo(serverAddress, 5849, bytes("20120001"));
    ASSERT_TRUE(plat::pumpUntil([&] { return window->Texts.size() == 1; }, 3000));
    stranger.sendTo(serverAddress, 5849, bytes("20120002"));
    device->sendTo(serverAddress, 5849, bytes("2012AB00"));
    device->sendTo(serverAddress, 5849, QByteArray());
    ASSERT_TRUE(plat::pumpUntil([&] { return window->Texts.size() == 3; }, 3000));
    plat::pumpFor(50);
    EXPECT_EQ(window->Texts, (QStringList{"20120001", "2012AB00", ""}));
    EXPECT_EQ(window->Events, (QStringList{"data", "data", "data"}));
    EXPECT_TRUE(window->AllOnUiThread);
}

// As a channel's: past the caps on what the window has not taken, the list
// is emptied with one warning and the device reported disconnected; the
// next datagram finds room again.
TEST_F(UdpServerTest, RepliesTheWindowHasNotTakenAreCappedAndTheDeviceIsReportedDisconnected) {
    const testsupport::WarningLog log;
    window->ReplyList.AddStrings(QStringList(TSendThread::MaxReplies, QStringLiteral("2012")));
    device->sendTo(serverAddress, 5849, bytes("2012AB00"));
    const bool told = plat::pumpUntil([&] { return window->Events.contains("disconnected"); }, 3000);
    const QStringList warnings = log.texts();
    ASSERT_TRUE(told);
    EXPECT_EQ(window->Events, QStringList{"disconnected"});
    EXPECT_EQ(window->ReplyList.Count(), 0);
    EXPECT_EQ(warnings.filter("link dropped").size(), 1);

    device->sendTo(serverAddress, 5849, bytes("2012CD00"));
    ASSERT_TRUE(plat::pumpUntil([&] { return window->Texts.contains("2012CD00"); }, 3000));
    EXPECT_EQ(window->Events, (QStringList{"disconnected", "data"}));
}

TEST_F(UdpServerTest, SendHexWritesTheBytesFromPort5849OrReportsTheDeviceDisconnected) {
    Glob->SendUdp(device->address(), 5849, id(), "20120001");
    ASSERT_TRUE(device->waitForDatagrams(1, 2000));
    const auto got = device->received();
    EXPECT_EQ(got.at(0).data, bytes("20120001"));
    EXPECT_EQ(got.at(0).address, serverAddress);
    EXPECT_EQ(got.at(0).port, 5849);

    for (const QString& bad : {QString("2012X1"), QString("201"), QString(4002, '0')}) {
        SCOPED_TRACE(bad.left(8).toStdString());
        window->Events.clear();
        Glob->SendUdp(device->address(), 5849, id(), bad);
        EXPECT_EQ(window->Events, QStringList{"disconnected"});
    }
    // 2000 bytes still go in one datagram.
    Glob->SendUdp(device->address(), 5849, id(), QString(4000, 'A'));
    ASSERT_TRUE(device->waitForDatagrams(2, 2000));
    EXPECT_EQ(device->received().at(1).data.size(), 2000);
}

TEST_F(UdpServerTest, HostedServerReadsOnItsListenerThreadAndTheWindowStillRunsOnTheUiThread) {
    // A second server as the library makes it, on an address of its own.
    const QString hostedAddress = LoopbackAddress::next();
    TFromUDP_Server hosted(form->Handle(), true, hostedAddress, 5849);
    ASSERT_TRUE(hosted.Active());
    device->sendTo(hostedAddress, 5849, bytes("2012CD"));
    ASSERT_TRUE(plat::pumpUntil([&] { return !window->Texts.isEmpty(); }, 3000));
    EXPECT_EQ(window->Texts, QStringList{"2012CD"});
    EXPECT_TRUE(window->AllOnUiThread);

    // Stopping while a datagram waits for the user-interface thread does
    // not hang: the listener is served until it ends.
    device->sendTo(hostedAddress, 5849, bytes("2012EF"));
    plat::pumpFor(20);
    hosted.Deactivate();
    EXPECT_FALSE(hosted.Active());
}

TEST_F(UdpServerTest, PortInUseShowsTheUdpPortBoxAndSendsNothing) {
    ScriptedDialogs boxes;
    TFromUDP_Server second(form->Handle(), false, serverAddress, 5849);
    EXPECT_FALSE(second.Active());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text,
              "The single multiplexer port 5849 has been occupied, and connected to the type of equipment will not "
              "succeed!");
    EXPECT_EQ(boxes.last().caption, " Network Management Software");
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);

    second.SendHex(device->address(), 5849, id(), "20120001");
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_FALSE(device->waitForDatagrams(1, 100));
}

TEST(UdpServerAtStart, PortTakenAtStartIsToldInTheLanguageOfTheFile) {
    struct Row {
        int lag;
        QString text, caption;
    };
    const std::vector<Row> rows = {
        {1, QString::fromUtf8("单路复用器端口5849已经被占用，连接该类设备将不会成功！"), QString::fromUtf8("网络管理软件")},
        {2,
         "The single multiplexer port 5849 has been occupied, and connected to the type of equipment will not "
         "succeed!",
         " Network Management Software"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lag);
        DatFolder dat;
        dat.write(row.lag);
        plat::UdpSocket squatter;
        squatter.setBindAddress(TFromUDP_Server::DefaultBindAddress());
        squatter.setPort(5849);
        squatter.activate();
        ScriptedDialogs boxes;
        TFormMain form;
        EXPECT_FALSE(Glob->UdpServer->Active());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, row.text);
        EXPECT_EQ(boxes.last().caption, row.caption);
    }
}

TEST_F(UdpServerTest, ConnectAndDisconnectActionsOfTheSingleChannelMultiplexer) {
    TREquClass* record = Glob->Devices.at(1);
    form->ListTreeView->SetSelected(record->Node);
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    EXPECT_TRUE(form->ToolButton7->isEnabled());

    form->ToolButton7Click();
    EXPECT_FALSE(Glob->UdpServer->Active());
    EXPECT_EQ(window->Events, QStringList{"disconnected"});
    EXPECT_EQ(record->Node->ImageIndex(), 0);

    form->ToolButton6Click();
    EXPECT_TRUE(Glob->UdpServer->Active());
    EXPECT_EQ(window->UdpConnects, 1);

    // Someone else takes the port: the connect action says so.
    form->ToolButton7Click();
    plat::UdpSocket squatter;
    squatter.setBindAddress(serverAddress);
    squatter.setPort(5849);
    squatter.activate();
    ScriptedDialogs boxes;
    form->ToolButton6Click();
    EXPECT_EQ(window->UdpConnects, 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.startsWith("The single multiplexer port 5849"));
}

} // namespace
