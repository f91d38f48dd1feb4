// "Search input" of the "CH Data" tab (the whole device or one input, the
// completion waited for with the window served) and the EMM PID lists of
// a clicked input channel.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include "platform/EventLoop.h"

#include <QTabBar>
#include <QTimer>

#include <functional>

namespace {

using testsupport::ScriptedDialogs;
using SearchFault = FakeTwoOutputMux::Fault;

class InputSearchTest : public TwoMuxFixture {
protected:
    // The device with CH3's three programs read, one of them selected into output 1.
    void openWithPrograms() {
        openOnDevice();
        readAndSelect();
    }
    void readAndSelect() {
        serveAllInputs({0x100, 0x101});
        ScriptedDialogs dialogs;
        clickButton(two().BitBtn2);
        selectInto(3, 1, 1);
        ASSERT_TRUE(dialogs.texts().isEmpty());
        setKey("i_share_pid_2", "1\\2\\3\\4\\5\\6\\7\\8\\");
        fake.ClearLog();
    }
    // After a search that ended with "Finish" the alarm poll stays off.
    void expectPageBack(bool pollOn = true) const {
        EXPECT_TRUE(two().Button4->isEnabled());
        EXPECT_EQ(two().Bar1->Position(), 0);
        EXPECT_EQ(frm->alarms.Timer1->Enabled(), pollOn);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    }
    QStringList setCodes() const {
        QStringList out;
        for (const QByteArray& f : fake.Sets())
            out << f.toHex(' ');
        return out;
    }
    static QStringList rows(plat::TListView* list) {
        QStringList out;
        for (int i = 0; i < list->Items.Count(); ++i)
            out << list->Items.Item(i)->Caption() + ":" + list->Items.Item(i)->SubItems.Strings(0);
        return out;
    }
};

TEST_F(InputSearchTest, WholeDeviceAndOneInput) {
    openWithPrograms();
    const QString none8 = QString(8, '\\');
    // The root: every program key back to a new device's, "36" sent.
    {
        clickTree(two().TreeView2, two().TreeView2->Items.GetFirstNode());
        ScriptedDialogs dialogs;
        dialogs.answer(plat::MsgResult::Yes);
        clickButton(two().Button4);
        EXPECT_EQ(dialogs.texts(), (QStringList{"If Continue,Output Setting will be Clear(Y/N)?", "Finish"}));
        EXPECT_EQ(setCodes(), QStringList{"01 01 00 04 03 36 00 00"});
        expectValues({
            {"Mux", "iprogram_id", none8},
            {"Mux", "o_pid", "\\\\"},
            {"Mux", "o_mux_info", QString(480, '0')},
            {"Mux", "oprogram_id", QString(29, ',') + '\\' + QString(29, ',') + '\\'},
            {"Mux", "pass_pid", none8},
            {"Mux", "out", "1"},
            {"Mux", "input", "1"},
            {"Mux", "i_share_pid_2", none8},
        });
        EXPECT_EQ(nodes(two().TreeView2, 3), QStringList{});
        EXPECT_EQ(nodes(two().TreeView3, 1), QStringList{});
        expectPageBack(false);
    }
    // CH3 alone: "37" with 02; only CH3 of the inputs and both outputs emptied.
    readAndSelect();
    setInputPrograms(2, {{"0001", "Kept", "0100", "0101", "0102"}});
    const QString ids = key("iprogram_id");
    clickTree(two().TreeView2, channelNode(two().TreeView2, 3));
    frm->text.LanguageFlag = 1;
    ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::Yes);
    clickButton(two().Button4);
    EXPECT_EQ(dialogs.texts(), (QStringList{"搜索节目，系统将清除复用信息，是否继续(Y/N)?", "完成！"}));
    EXPECT_EQ(setCodes(), QStringList{"01 01 00 05 03 37 00 01 02"});
    EXPECT_EQ(key("iprogram_id"), ids);
    EXPECT_EQ(key("i_share_pid_2"), none8);
    EXPECT_EQ(nodes(two().TreeView2, 3), QStringList{});
    EXPECT_EQ(channelNode(two().TreeView2, 2)->Count(), 1);
    EXPECT_EQ(nodes(two().TreeView3, 1), QStringList{});
    expectPageBack(false);
}

TEST_F(InputSearchTest, RefusedSearchesSendNothing) {
    openWithPrograms();
    struct Case {
        const char* what;
        int node; // 0 root, 1 CH3, 2 a program of CH3
        plat::MsgResult answer;
        QStringList texts;
        bool sharedReset; // the confirmed search drops the shared-PID pairs first
    } cases[] = {
        {"question refused", 0, plat::MsgResult::No, {"If Continue,Output Setting will be Clear(Y/N)?"}, false},
        {"a program node", 2, plat::MsgResult::Yes,
         {"If Continue,Output Setting will be Clear(Y/N)?",
          "Please Choose Channel,If need to refresh all Channels,Choose root node!"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickTree(two().TreeView2, c.node == 0   ? two().TreeView2->Items.GetFirstNode()
                                   : c.node == 1 ? channelNode(two().TreeView2, 3)
                                                 : channelNode(two().TreeView2, 3, 1));
        setKey("i_share_pid_2", "1\\2\\3\\4\\5\\6\\7\\8\\");
        const QString ids = key("iprogram_id"), selection = key("o_mux_info");
        ScriptedDialogs dialogs;
        dialogs.answer(c.answer);
        clickButton(two().Button4);
        EXPECT_EQ(dialogs.texts(), c.texts);
        EXPECT_TRUE(fake.Sets().isEmpty());
        EXPECT_EQ(key("i_share_pid_2"), c.sharedReset ? QString(8, '\\') : QString("1\\2\\3\\4\\5\\6\\7\\8\\"));
        EXPECT_EQ(key("iprogram_id"), ids);
        EXPECT_EQ(key("o_mux_info"), selection);
        EXPECT_EQ(channelNode(two().TreeView2, 3)->Count(), 3);
        expectPageBack();
    }
}

TEST_F(InputSearchTest, TheWaitServesTheWindowAndATakenSearchEndsWithFinish) {
    openWithPrograms();
    two().SearchRoundLimit = 50; // a wait that never ends fails the test instead
    clickTree(two().TreeView2, channelNode(two().TreeView2, 3));
    // While the device holds its completion a timer of the window keeps
    // firing; once the search is under way the device ends it (or drops).
    auto duringWait = [&](const std::function<void()>& end) {
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, frm.get(), [&] {
            if (fake.Sets().isEmpty())
                return;
            if (++ticks == 5) {
                timer.stop();
                end();
            }
        });
        timer.start();
        clickButton(two().Button4);
        EXPECT_EQ(ticks, 5);
    };
    const struct {
        const char* what;
        SearchFault fault;
        std::function<void()> end; // during the wait; none: the rounds run out
    } cases[] = {
        {"completion comes", SearchFault::NoCompletion, [&] { dev.push(hexBytes("01 07 00 00")); }},
        {"link dropped while waiting", SearchFault::NoCompletion, [&] { dev.dropConnections(); }},
        {"first reply only", SearchFault::NoCompletion, {}},
        {"no reply at all", SearchFault::Silent, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.ClearLog();
        fake.FailSet(0x37, 1, c.fault);
        two().SearchRoundLimit = c.end ? 50 : 2;
        const int connections = dev.connectionCount();
        ScriptedDialogs dialogs;
        dialogs.answer(plat::MsgResult::Yes);
        if (c.end)
            duringWait(c.end);
        else
            clickButton(two().Button4);
        EXPECT_EQ(dialogs.texts(), (QStringList{"If Continue,Output Setting will be Clear(Y/N)?", "Finish"}));
        EXPECT_EQ(setCodes(), QStringList{"01 01 00 05 03 37 00 01 02"});
        // The search's connect and the one after the wait.
        EXPECT_EQ(dev.connectionCount(), connections + 2);
        EXPECT_EQ(dev.openConnections(), 1);
        expectPageBack(false);
    }
}

TEST_F(InputSearchTest, RealTimeDataEnteredDuringASearchLeavesItsConnectionAlone) {
    openWithPrograms();
    two().SearchRoundLimit = 50; // a wait that never ends fails the test instead
    clickTree(two().TreeView2, channelNode(two().TreeView2, 3));
    fake.FailSet(0x37, 1, SearchFault::NoCompletion);
    // Once the search waits for its completion the user opens "Real Time
    // Data"; a few window turns later the device completes the search.
    int ticks = 0, connections = -1, connectionsAtEnd = -1;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, frm.get(), [&] {
        if (fake.Sets().isEmpty())
            return;
        if (++ticks == 1) {
            connections = dev.connectionCount(); // the search's own
            QTabBar* bar = two().PageControl2->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        } else if (ticks == 5) {
            timer.stop();
            connectionsAtEnd = dev.connectionCount();
            dev.push(hexBytes("01 07 00 00"));
        }
    });
    timer.start();
    ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::Yes);
    clickButton(two().Button4);
    ASSERT_EQ(ticks, 5);
    EXPECT_EQ(two().PageControl2->ActivePageIndex(), 2);
    EXPECT_EQ(connectionsAtEnd, connections);
    EXPECT_EQ(dialogs.texts().last(), "Finish");
    EXPECT_EQ(setCodes(), QStringList{"01 01 00 05 03 37 00 01 02"});
    // The chart starts once the search has ended (the pump only guards
    // against a hang).
    plat::pumpUntil([&] { return two().Timer3->Enabled(); }, 10000);
    EXPECT_TRUE(two().Timer3->Enabled());
    // The search's own connect at its end, then the chart's.
    EXPECT_EQ(dev.connectionCount(), connections + 2);
    two().Timer3->SetEnabled(false);
}

TEST_F(InputSearchTest, ChannelClickListsItsEmmPids) {
    openWithPrograms();
    clickTree(two().TreeView2, channelNode(two().TreeView2, 1));
    EXPECT_EQ(rows(two().ListView5), (QStringList{"1:0100", "2:0101"}));
    EXPECT_EQ(rows(two().ListView6), (QStringList{"1:0020", "2:0021"}));
    // A program node and the root list nothing; an entry of 12 characters neither.
    clickTree(two().TreeView2, channelNode(two().TreeView2, 3, 1));
    EXPECT_TRUE(rows(two().ListView5).isEmpty());
    clickTree(two().TreeView2, channelNode(two().TreeView2, 1));
    clickTree(two().TreeView2, two().TreeView2->Items.GetFirstNode());
    EXPECT_TRUE(rows(two().ListView6).isEmpty());
    setKey("i_emm_pid", "0100,0101,01\\\\\\\\\\\\\\\\");
    clickTree(two().TreeView2, channelNode(two().TreeView2, 1));
    EXPECT_TRUE(rows(two().ListView5).isEmpty());
    EXPECT_EQ(rows(two().ListView6), (QStringList{"1:0020", "2:0021"}));
}

} // namespace
