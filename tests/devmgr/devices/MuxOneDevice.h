#pragma once
// A single-channel multiplexer loaded from the program's own files, its
// window shown by a double click, against a fake multiplexer on a loopback
// address of its own (the program's UDP server on another one) that serves
// each channel's capture in segments.
#include "../core/DatFixture.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/UDP_Server.h"
#include "devmgr/devices/MuxOneDatagrams.h"
#include "devmgr/devices/Mux_One.h"
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "tests/support/FakeSingleMux.h"
#include "tests/support/FakeUdpPeer.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SourceFile.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace muxonelinktest {

using devmgrtest::DatFolder;
using testsupport::FakeRule;
using testsupport::FakeUdpPeer;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

inline QString hexOf(const QByteArray& b) {
    return QString::fromLatin1(b.toHex().toUpper());
}

// A committed capture of tests/support/data.
inline QByteArray committed(const QString& name) {
    QFile f(testsupport::SourceFile("tests/support/data/" + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// A capture as the device serves it: segments of 1024 bytes.
inline QList<QByteArray> inSegments(const QByteArray& bytes) {
    QList<QByteArray> out;
    for (qsizetype at = 0; at < bytes.size(); at += 1024)
        out << bytes.mid(at, 1024);
    return out;
}

// A text message of the device.
inline QByteArray textMessage(const QByteArray& text, int declared = -1) {
    const int n = declared < 0 ? int(text.size()) : declared;
    QByteArray d = hexBytes("20 12 00 01 05");
    for (int b : {(n + 4) >> 8, (n + 4) & 0xFF, 0x60, 0x00, n >> 8, n & 0xFF})
        d += char(b);
    return d + text;
}

class MuxOneLinkTest : public ::testing::Test {
protected:
    DatFolder dat;
    FakeUdpPeer device{testsupport::LoopbackAddress::next(), 5849};
    std::unique_ptr<TFormMain> form;
    // Device list entries loaded after the multiplexer.
    QStringList otherDevices;
    TREquClass* record = nullptr;
    TFromMux_One* window = nullptr;
    // What each channel byte's read returns, segment by segment; a channel
    // without an entry answers one segment of one null packet. The device's
    // thread reads it: change it under its lock once loaded.
    struct Served {
        std::mutex lock;
        std::map<int, QList<QByteArray>> segments;
    };
    std::shared_ptr<Served> served = std::make_shared<Served>();
    std::map<int, QList<QByteArray>>& segments = served->segments;
    // What a read of the channel byte returns from now on.
    void serve(int ch, const QList<QByteArray>& parts) {
        std::lock_guard<std::mutex> hold(served->lock);
        served->segments[ch] = parts;
    }
    // A channel whose reads go unanswered (-1: none).
    std::shared_ptr<std::atomic<int>> silentChannel = std::make_shared<std::atomic<int>>(-1);
    // Every datagram goes unanswered.
    std::shared_ptr<std::atomic<bool>> mute = std::make_shared<std::atomic<bool>>(false);
    // Datagrams the device sent the program, and those the program has
    // handled: a read's last answer is still on its way while the queue is
    // already empty.
    std::shared_ptr<std::atomic<int>> sentToProgram = std::make_shared<std::atomic<int>>(0);
    int handledByProgram = 0;

    // The device loaded from Hubdesk.Dat: the hello goes out at once.
    void load() {
        auto serving = served;
        auto silent = silentChannel;
        auto quiet = mute;
        auto sent = sentToProgram;
        const auto answer = [=](const QByteArray& d) -> std::optional<testsupport::ComputedReply> {
            if (*quiet)
                return testsupport::ComputedReply{};
            if (d.size() == 13 && uint8_t(d[4]) == 0x02) {
                const int ch = uint8_t(d[2]);
                if (ch == *silent)
                    return testsupport::ComputedReply{};
                QList<QByteArray> parts{hexBytes("47 1F FF 10").leftJustified(188, char(0xFF))};
                {
                    std::lock_guard<std::mutex> hold(serving->lock);
                    const auto it = serving->segments.find(ch);
                    if (it != serving->segments.end())
                        parts = it->second;
                }
                const int s = uint8_t(d[11]);
                return testsupport::ComputedReply{
                    d.size(),
                    {{testsupport::FakeSingleMux::segmentReply(uint8_t(ch), s, int(parts.size()) - 1, parts.value(s))}}};
            }
            return testsupport::ComputedReply{d.size(), {{d.left(9)}}};
        };
        device.addRule(FakeRule::computed(hexBytes("20 12"), [=](const QByteArray& d) {
            auto reply = answer(d);
            if (reply)
                *sent += int(reply->replies.size());
            return reply;
        }));
        device.start();
        dat.write(2);
        dat.writeDevices(QStringList{"Single|" + device.address() + "|5849|3|2"} + otherDevices);
        form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
        ASSERT_EQ(Glob->Devices.size(), 1 + otherDevices.size());
        record = Glob->Devices.at(0);
        window = dynamic_cast<TFromMux_One*>(record->DeviceForm);
        ASSERT_NE(window, nullptr);
        // The hello's answer, which would also send a datagram, is in.
        ASSERT_TRUE(plat::pumpUntil([&] { return record->Node->ImageIndex() == 1; }, 5000));
        // From here on the program's datagrams are counted as it handles them.
        ASSERT_TRUE(device.waitIdle(5000));
        TFromUDP_Server* server = Glob->UdpServer;
        server->IdUDPServer1.deactivate();
        server->IdUDPServer1.setReadHandler(
            [this, server](const plat::UdpSocket::Datagram& d) {
                server->IdUDPServer1UDPRead(d);
                ++handledByProgram;
            },
            plat::UdpSocket::Delivery::UiThread);
        server->IdUDPServer1.activate();
        handledByProgram = *sentToProgram;
    }
    // The user's double click on the device: the first show reads the nine
    // channels.
    void show() {
        plat::TTreeView* tree = form->ListTreeView;
        const QPoint at = tree->visualItemRect(record->Node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        plat::processMessages();
        ASSERT_TRUE(window->ContentBuilt());
    }
    void TearDown() override { form.reset(); }

    QStringList received() const {
        QStringList out;
        for (const auto& d : device.received())
            out << hexOf(d.data);
        return out;
    }
    bool waitReceived(int n) {
        return plat::pumpUntil([&] { return device.received().size() >= n; }, 5000);
    }
    // Waits until the queue is empty, the device has answered all it got
    // and the program has handled every answer.
    bool settle() {
        return plat::pumpUntil(
            [&] { return window->CommandQueue.IsEmpty() && device.waitIdle(0) && handledByProgram == *sentToProgram; },
            30000);
    }
    QStringList logTexts() const {
        QStringList out;
        for (const QString& line : form->Memo1->Lines.ToStringList())
            out << line.section("    ", 3);
        return out;
    }
    void fromDevice(const QByteArray& d) {
        ++*sentToProgram;
        device.sendTo(TFromUDP_Server::DefaultBindAddress(), 5849, d);
    }

    static QStringList nineReads() {
        QStringList reads;
        for (int ch : {0, 1, 2, 3, 4, 5, 6, 7, 0x30})
            reads << muxone::ChannelReadDatagram(ch);
        return reads;
    }
};

} // namespace muxonelinktest
