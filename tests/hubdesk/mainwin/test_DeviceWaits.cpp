// The window during device exchanges: every wait on the device link keeps
// the event loop turning, shows the wait cursor, and holds the link from its
// connect to its last read, so clicks and alarm ticks in between change
// nothing.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::StalledListener;

const QByteArray kGreeting = hexBytes("01 06 00 00");

// Counts the turns of the event loop with a 1 ms timer and notes whether
// the wait cursor showed; onTurn runs at every turn.
class TurnWatch {
public:
    std::function<void(int turn)> onTurn;
    int turns = 0;
    bool sawWaitCursor = false;

    TurnWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++turns;
            const QCursor* c = QGuiApplication::overrideCursor();
            sawWaitCursor = sawWaitCursor || (c && c->shape() == Qt::WaitCursor);
            if (onTurn)
                onTurn(turns);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class DeviceWaitsTest : public MainWindowFixture {
protected:
    testsupport::ScriptedDialogs dialogs; // the toolbar's messages

    void clickToolButton(QAction* action) const {
        QWidget* button = frm->window.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void refreshAlarm() const {
        for (QAction* a : frm->frame.AlarmPopup->actions())
            if (a->text() == QLatin1String("Refresh Alarm"))
                a->trigger();
    }
    // Every tick of the alarm timer, counted.
    int* countTicks() {
        auto ticks = std::make_shared<int>(0);
        auto poll = frm->alarms.Timer1->OnTimer;
        frm->alarms.Timer1->OnTimer = [ticks, poll] {
            ++*ticks;
            poll();
        };
        m_ticks = ticks;
        return ticks.get();
    }

private:
    std::shared_ptr<int> m_ticks;
};

TEST_F(DeviceWaitsTest, EveryWaitOnADeviceKeepsTheWindowTurningUnderTheWaitCursor) {
    enum class Device { Stalled, Silent, Mute, HugeReply };
    enum class Action { ToolbarConnect, TreeClick, RefreshAlarm };
    enum class End { Disconnect, Greet, Drop };
    struct Case {
        const char* what;
        const char* kind;
        Device device;
        Action action;
        End end; // what ends the wait once the window has turned 20 times
        const char* flag;
    } cases[] = {
        {"toolbar Connect, the handshake never completes", "QAM Modulator", Device::Stalled, Action::ToolbarConnect,
         End::Disconnect, "1"},
        {"toolbar Connect, the greeting comes late", "QAM Modulator", Device::Silent, Action::ToolbarConnect, End::Greet,
         "0"},
        {"tree click, the handshake never completes", "H.264 HD Encoder", Device::Stalled, Action::TreeClick,
         End::Disconnect, "1"},
        {"tree click, the greeting comes late", "H.264 HD Encoder", Device::Silent, Action::TreeClick, End::Greet, "0"},
        {"alarm poll, the modulator never answers", "QAM Modulator", Device::Mute, Action::RefreshAlarm, End::Drop, "0"},
        {"alarm poll, an encoder reply of length 0xFFFF", "mpeg-2 Encoder(4 in 1)", Device::HugeReply,
         Action::RefreshAlarm, End::Drop, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsPath());
        writeTree({"F", QString("\t") + c.kind, "\t\tDev"});
        std::unique_ptr<StalledListener> stalled;
        std::unique_ptr<FakeTcpDevice> dev;
        QString address;
        if (c.device == Device::Stalled) {
            stalled = std::make_unique<StalledListener>();
            address = stalled->address();
        } else {
            dev = std::make_unique<FakeTcpDevice>();
            dev->setGreeting(c.device == Device::Silent ? QByteArray() : kGreeting);
            if (c.device == Device::HugeReply)
                dev->addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                                             kGreeting + hexBytes("00 00 00 00 00 00 FF FF 01 02 03")));
            dev->start();
            address = dev->address();
        }
        openShown();
        if (c.action == Action::ToolbarConnect)
            clickNode("Dev"); // a modulator's click only reads its settings
        set("Dev", "IP Address", address);

        TurnWatch watch;
        bool ended = false;
        watch.onTurn = [&](int turn) {
            if (turn < 20 || ended)
                return;
            ended = true;
            if (c.end == End::Disconnect)
                frm->link.IdTCPClient.disconnect();
            else if (c.end == End::Greet) {
                dev->push(kGreeting);
                dev->setGreeting(kGreeting); // "Read Setting" after the click connects again
            }
            else
                dev->dropConnections();
        };
        if (c.action == Action::ToolbarConnect)
            clickToolButton(frm->frame.BitBtn1);
        else if (c.action == Action::TreeClick)
            clickNode("Dev");
        else
            refreshAlarm();

        EXPECT_TRUE(ended); // the wait lasted until the test ended it
        EXPECT_GE(watch.turns, 20);
        EXPECT_TRUE(watch.sawWaitCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(value("Dev", "Flag"), c.flag);
        frm.reset();
        dialogs.clear();
    }
}

// The tree click's whole 5 s connect, on a clock that moves 100 ms at each
// turn of the window and nowhere else: the connect can only reach its time-out
// by letting the window turn (a blocked window would not turn at all).
TEST_F(DeviceWaitsTest, TheWindowTurnsThroughAFiveSecondConnect) {
    StalledListener stalled;
    writeTree({"F", "\tH.264 HD Encoder", "\t\tDev"});
    openShown().link.WaitPercent = 100;
    set("Dev", "IP Address", stalled.address());

    testsupport::ManualClock clock;
    TurnWatch watch;
    watch.onTurn = [&](int) { clock.advance(100); };
    clickNode("Dev");

    EXPECT_GE(clock.ms(), 5000) << "the connect keeps its 5 s time-out";
    EXPECT_GE(watch.turns, 50);
    EXPECT_EQ(value("Dev", "Flag"), "1");
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0)[2], "Equipment Connecting failed!");
}

TEST_F(DeviceWaitsTest, ASecondClickAndAnAlarmTickDuringAConnectLeaveTheLinkToIt) {
    // Two multiplexers of a polled kind: the click on A connects and reads
    // its identity; A greets only when the test says so.
    FakeTcpDevice a, b;
    a.setGreeting(QByteArray());
    a.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 80 00 00"), hexBytes("01 06 00 00 00 00 00 00 00 00 00 02 02 03")));
    a.start();
    startTwoOutputMux(b, "01 07");
    writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tA", "\t\tB"});
    openShown();
    set("A", "IP Address", a.address());
    set("B", "IP Address", b.address());
    int* ticks = countTicks();

    TurnWatch watch;
    bool clickedB = false, greeted = false, waitCursorAtB = false;
    QString selectedAfterB;
    watch.onTurn = [&](int) {
        if (!clickedB && frm->link.DeviceBusy.load() == 1) {
            // A's exchange has begun: the alarm timer ticks from now on.
            frm->alarms.Timer1->SetInterval(1);
            frm->alarms.Timer1->SetEnabled(true);
            clickedB = true;
            clickNode("B");
            waitCursorAtB = QGuiApplication::overrideCursor() &&
                            QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            selectedAfterB = frm->tree.SelectedNodeText();
        } else if (clickedB && !greeted && *ticks >= 2) {
            greeted = true;
            a.push(kGreeting);
        }
    };
    clickNode("A");
    frm->alarms.Timer1->SetEnabled(false);

    ASSERT_TRUE(clickedB);
    ASSERT_TRUE(greeted);
    // The second click found the link held: the selection went back to A
    // and the click ended there; the ticks polled nothing.
    EXPECT_TRUE(waitCursorAtB); // A's exchange
    EXPECT_EQ(selectedAfterB, "A");
    EXPECT_EQ(b.connectionCount(), 0);
    EXPECT_EQ(a.connectionCount(), 1);
    // A answered and is shown as it is.
    EXPECT_EQ(value("A", "Flag"), "0");
    EXPECT_EQ(node("A")->StateIndex(), 1);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    EXPECT_EQ(frm->tree.ShownDeviceName, "A");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "A");
    EXPECT_EQ(infoPanel(), (QStringList{"", "  Equipment Type:Two Separate Outputs Mux", "", "  IPAddress:" + a.address(),
                                        "", "  Hardware Version:V 2.03"}));
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);

    // Nothing of the click on B comes later.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(b.connectionCount(), 0);
    EXPECT_EQ(frm->tree.ShownDeviceName, "A");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "A");

    // The user clicks B again; then the next tick goes through.
    clickNode("B");
    EXPECT_EQ(b.connectionCount(), 1);
    EXPECT_EQ(frm->tree.ShownDeviceName, "B");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "B");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const int before = a.connectionCount();
    frm->alarms.Timer1->OnTimer();
    EXPECT_EQ(a.connectionCount(), before + 1);
}

} // namespace
