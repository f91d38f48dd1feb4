// A click on another single-channel multiplexer while "Read" runs: the
// click waits for the Read, which goes on untouched, and no device is
// reported unreachable.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/singlemux/ReadFixtures.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QGuiApplication>
#include <algorithm>
#include <QTimer>

namespace {

using namespace readtest;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

class ReadLinkTest : public SingleMuxFixture {
protected:
    testsupport::FakeSingleMux other;
    SingleMux& sm() const { return frm->parts.singleMux(); }
    void SetUp() override {
        moreTree = {"\t\tT"};
        other.start();
        SingleMuxFixture::SetUp();
        set("T", "IP Address", other.address());
        set("T", "port", QString::number(other.port()));
        for (int c = 0; c < 8; ++c)
            device.setCapture(uint8_t(c), inputCapture(c));
        device.setCapture(0x30, settingsImage((2u << 30) | (0x101u << 13) | 0x1001u));
        frm->window.resize(1024, 768);
        frm->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        QCoreApplication::processEvents(); // the first show's pass
        clickNode("S");
        ASSERT_EQ(frm->tree.ShownDeviceName, "S");
    }
    // The capture requests a device received, by channel byte.
    static QList<int> captureChannels(testsupport::FakeSingleMux& d) {
        QList<int> out;
        for (const auto& datagram : d.peer().received())
            if (const QByteArray& b = datagram.data;
                b.size() == 13 && b.startsWith(hexBytes("20 12")) && b[4] == 0x02 && b[11] == 0)
                out << uint8_t(b[2]);
        return out;
    }
};

TEST_F(ReadLinkTest, AClickOnAnotherMultiplexerDuringTheReadEndsThere) {
    // Once the Read has asked for its third input the user clicks T.
    bool clicked = false;
    QString selectedAfterClick;
    bool waitCursor = false;
    frm->link.OnWaitMs = [&](int) {
        device.settle();
        if (clicked || captureChannels(device).count(2) == 0)
            return;
        clicked = true;
        QTimer::singleShot(0, frm.get(), [&] {
            clickNode("T");
            selectedAfterClick = frm->tree.SelectedNodeText();
            waitCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
    };
    const int helloBefore = int(other.peer().received().size());
    ScriptedDialogs boxes;
    sm().Read1->trigger();
    frm->link.OnWaitMs = [this](int) {
        device.settle();
        other.settle();
    };
    ASSERT_TRUE(clicked);
    EXPECT_EQ(selectedAfterClick, "S");
    EXPECT_TRUE(waitCursor);
    // The Read went on to its end: every input and the settings image, no
    // message, and T was not touched meanwhile.
    EXPECT_EQ(boxes.count(), 0u);
    // (The click's own short wait ends the Read's wait early, so a capture
    // may be asked twice.)
    QList<int> asked = captureChannels(device);
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 0x30}));
    EXPECT_EQ(value("S", "o_i_td"), "0,1,8,7,");
    EXPECT_EQ(int(other.peer().received().size()), helloBefore);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    // Nothing of the click on T comes later.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(frm->tree.ShownDeviceName, "S");
    EXPECT_EQ(int(other.peer().received().size()), helloBefore);
    // The user clicks T again: its page, its hello answered, no alarm.
    clickNode("T");
    EXPECT_EQ(frm->tree.ShownDeviceName, "T");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "T");
    EXPECT_GT(int(other.peer().received().size()), helloBefore);
    EXPECT_EQ(value("T", "Flag"), "0");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
