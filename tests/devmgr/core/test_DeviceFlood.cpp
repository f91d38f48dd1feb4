// A device that floods the program, through the main window and the real
// device windows: what the windows have not taken stays under the caps,
// the link drops once with one warning, and a window that takes its
// replies keeps at most its bounded items until it is shown.
#include "DatFixture.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/WarningLog.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using devmgrtest::DatFolder;
using testsupport::FakeTcpDevice;

namespace {

// 2.5 MiB of one pattern.
QByteArray flood(const QString& pattern) {
    constexpr int size = 5 << 19;
    QByteArray bytes;
    bytes.reserve(size + 1100);
    if (pattern == "replies") {
        QByteArray frame("\x01\x03\x04\x04\x0A\xFF\x04\x00", 8);
        for (int i = 0; i < 1024; ++i)
            frame.append(char(i % 251));
        while (bytes.size() < size)
            bytes += frame;
    } else if (pattern == "random") {
        QRandomGenerator random(7);
        bytes.resize(size);
        for (char& c : bytes)
            c = char(random.bounded(256));
    } else {
        for (int i = 0; i < size; ++i)
            bytes.append(char(i & 0xFF));
    }
    return bytes;
}

qsizetype heldChars(TBaseForm* w) {
    return w->ReplyList.Locked([](QStringList& items) {
        qsizetype n = 0;
        for (const QString& s : items)
            n += s.size();
        return n;
    });
}

} // namespace

TEST(DeviceFlood, WindowsThatTakeNoReplyDropTheLinkOnceWithWhatTheyHoldBounded) {
    struct Row {
        int category, model;
        const char* pattern;
        bool drops; // the window takes no reply: the caps drop the link
        // Parameter ids of one flood frame as the window reads it (the DVB-T
        // window reads a module byte first, and uses a frame whose CRC fails).
        int ids = 1;
    };
    const std::vector<Row> rows = {
        {1, 2, "ramp", true},    {1, 2, "replies", true},  {1, 2, "random", true},
        {1, 1, "replies", false}, {4, 1, "replies", false}, {3, 3, "replies", false}, {5, 1, "replies", false}, {5, 6, "replies", false, 2},
        {7, 2, "replies", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.category << "/" << row.model << " " << row.pattern);
        FakeTcpDevice device;
        device.start();
        DatFolder dat;
        dat.write(2);
        dat.writeDevices({QStringLiteral("Flood|%1|8192|%2|%3").arg(device.address()).arg(row.category).arg(row.model)});
        auto form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
        ASSERT_EQ(Glob->Devices.size(), 1);
        TBaseForm* w = Glob->Devices.at(0)->DeviceForm;
        TSendThread* channel = w->SendThread;
        channel->BeginStepping();
        channel->ReadTimeoutMs = 100;
        for (int i = 0; i < 40 && !channel->LoggedIn; ++i)
            channel->RunTurn();
        ASSERT_TRUE(channel->LoggedIn.load());
        const int connections = device.connectionCount();

        std::optional<testsupport::WarningLog> log(std::in_place);
        const QByteArray bytes = flood(row.pattern);
        device.push(bytes);
        qsizetype most = 0;
        for (int i = 0; i < 400 && channel->Connected() && device.received().isEmpty(); ++i) {
            channel->RunTurn();
            most = std::max(most, heldChars(w));
            // A window that takes its replies has taken them all.
            if (!row.drops && channel->BytesRead == 0 && i > 20)
                break;
        }
        // A few turns more: nothing connects again on its own.
        channel->ReadTimeoutMs = 0;
        for (int i = 0; i < 5; ++i)
            channel->RunTurn();
        const QStringList warnings = log->texts();
        log.reset();

        EXPECT_LE(most, 2 * TSendThread::MaxReplyBytes);
        EXPECT_EQ(device.connectionCount(), connections);
        if (row.drops) {
            EXPECT_FALSE(channel->Connected());
            EXPECT_EQ(warnings.filter("link dropped").size(), 1) << warnings.join('\n').toStdString();
            EXPECT_EQ(w->ReplyList.Count(), 0);
            EXPECT_TRUE(plat::pumpUntil([&] { return device.openConnections() == 0; }, 3000));
        } else {
            EXPECT_TRUE(channel->Connected());
            EXPECT_TRUE(warnings.filter("link dropped").isEmpty());
            EXPECT_EQ(w->ReplyList.Count(), 0);
            // Not shown yet: its items wait, one per parameter id.
            EXPECT_FALSE(w->ContentBuilt());
            EXPECT_LE(int(w->KeptItems().size()), row.ids);
        }
        form.reset();
    }
}
