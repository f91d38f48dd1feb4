/*
 * Drives the main window's alarm poll against fake TCP devices and checks the rows it puts in the
 * alarm list. The poll tests write a device tree and its addresses to the settings, open the
 * window and start a poll through the timer's handler or the "Refresh Alarm" item, then read the
 * rows back. The poll shares the device link with page reads and menu commands; DeviceBusy shows
 * who holds it, so several tests check that it is back at 0 afterwards. The last tests cover the
 * period dialog and the list's own popup.
 */
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/Hubdesk.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/devmgr/devices/TreeRightClick.h"

#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

const QByteArray kMuxAlarmRequest = hexBytes("01 02 00 04 03 32 00 00");
const QByteArray kQamRequest = hexBytes("01 02 00 04 03 FF 00 00");
const QByteArray kStatusRequest = hexBytes("01 02 00 04 02 FF 00 00");

// The alarm word sits big-endian in bytes 8 to 11 of a 12-byte block that follows the header. The
// header is a parameter so that a test can send one the poll does not accept.
QByteArray muxAlarmReply(uint32_t word, const char* header = "01 06 00 00") {
    QByteArray block(12, '\0');
    // The shifts are 24, 16, 8 and 0, and char keeps the low eight bits: 0x201 becomes 00 00 02
    // 01.
    for (int i = 0; i < 4; ++i)
        block[8 + i] = char(word >> (24 - 8 * i));
    return hexBytes(header) + block;
}

// Byte 22 is the input state. The filler is 0x55, not 0, so a "No TS" row for input 0 cannot come
// from reading a neighbouring byte.
QByteArray qamReply(uint8_t input) {
    QByteArray block(24, '\x55');
    block[22] = char(input);
    return hexBytes("01 06 00 00") + block;
}

// A 336-byte encoder status block whose last byte is the run state.
QByteArray statusReply(uint8_t state) {
    // 336 is 0x150, the 01 50 that ends the header below; the two must change together.
    QByteArray block(336, '\0');
    block[335] = char(state);
    return hexBytes("01 06 00 00 00 00 00 00 00 00 01 50") + block;
}

// The rule matches the request byte for byte, so a poll that sends any other frame does not get
// this reply. Greeting and rule are in place before start(), ahead of the first connection. The
// caller must keep the returned device alive for as long as it is to be polled.
std::unique_ptr<FakeTcpDevice> device(const QByteArray& request, const QByteArray& reply) {
    auto d = std::make_unique<FakeTcpDevice>();
    d->setGreeting(hexBytes("01 06 00 00"));
    d->addRule(FakeRule::exact(request, reply));
    d->start();
    return d;
}

// The helpers rely on the column order of an alarm row: 0 is the device name, 1 its address, 2 the
// alarm text, and 3 a further text that is only checked for not being empty.
class AlarmPollTest : public MainWindowFixture {
protected:
    QStringList texts() const {
        QStringList out;
        for (int r = 0; r < frm->alarms.ListView1->Items.Count(); ++r)
            out << alarmRow(r)[2];
        return out;
    }
    // One device of that kind, polled once.
    QStringList pollOne(const QString& kind, const QString& ip) {
        // The tabs give the depth: folder, kind, device. The kind line decides whether and how the
        // device is polled, so callers vary just that.
        writeTree({"F", "\t" + kind, "\t\tDev"});
        set("Dev", "IP Address", ip);
        // Calls the handler directly, so no test has to wait for the timer's period.
        open().alarms.Timer1Timer();
        return texts();
    }
};

// The cases pin down the bits of the word. Bits 0 and 1 set mean an overflow of CH1 and CH2; bits
// 2 to 9 clear mean no signal on inputs 1 to 8. So 0x3FC gives no row and 0 gives eight. In the
// fourth case bit 0 is clear, bit 1 set and bit 4 clear: CH2 overflows and input 3 has no signal,
// while the set bits above 9 add nothing. 0x201 has bits 0 and 9 set: CH1 overflows and only input
// 8 has a signal.
TEST_F(AlarmPollTest, MultiplexerAlarmWordGivesItsRows) {
    const QStringList noSignal{"Input CH1 no signal!", "Input CH2 no signal!", "Input CH3 no signal!",
                               "Input CH4 no signal!", "Input CH5 no signal!", "Input CH6 no signal!",
                               "Input CH7 no signal!", "Input CH8 no signal!"};
    struct Case {
        uint32_t word;
        const char* language;
        QStringList rows;
    } cases[] = {
        {0x3FC, "0", {}},
        {0x0, "0", noSignal},
        {0x3FF, "0", {"CH1 bit Rate overflow!", "CH2 bit Rate overflow!"}},
        {0xFFFFFFFE & ~0x10u, "0", {"CH2 bit Rate overflow!", "Input CH3 no signal!"}},
        {0x201, "1", {"通道1码流溢出!", "输入通道1无信号!", "输入通道2无信号!", "输入通道3无信号!", "输入通道4无信号!",
                      "输入通道5无信号!", "输入通道6无信号!", "输入通道7无信号!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        auto mux = device(kMuxAlarmRequest, muxAlarmReply(c.word));
        set("system", "language", c.language);
        // Comparing with a QLatin1String compares the characters; two plain char pointers would
        // compare addresses. Language "1" is paired with the Chinese kind name, so that name must
        // be recognised as well.
        EXPECT_EQ(pollOne(c.language == QLatin1String("1") ? "复用器" : "Two Separate Outputs Mux", mux->address()),
                  c.rows);
        for (int r = 0; r < frm->alarms.ListView1->Items.Count(); ++r) {
            EXPECT_EQ(alarmRow(r)[0], "Dev");
            EXPECT_EQ(alarmRow(r)[1], mux->address());
            EXPECT_FALSE(alarmRow(r)[3].isEmpty());
        }
        // The window goes before this round's fake device does, and the next round's open() starts
        // with an empty list.
        frm.reset();
    }
}

// State 0 gives no row, 1 and 2 have texts of their own, and 3 shows the fallback that names the
// number. The Chinese kind names run without a language setting and still expect English rows: the
// kind's name does not choose the language. The last two replies would give a row if the poll
// asked those devices, so their empty lists show that it does not.
TEST_F(AlarmPollTest, EncoderRunStateAndQamInput) {
    struct Case {
        const char* kind;
        QByteArray request;
        QByteArray reply;
        QStringList rows;
    } cases[] = {
        {"mpeg-2 Encoder(4 in 1)", kStatusRequest, statusReply(0), {}},
        {"Encoder(4 IN 1)", kStatusRequest, statusReply(1), {"Bit rate overflow"}},
        {"Encoder", kStatusRequest, statusReply(2), {"Input no video"}},
        {"编码器(四合一)", kStatusRequest, statusReply(3), {"Encoder state 3"}},
        {"QAM Modulator", kQamRequest, qamReply(0), {"No TS"}},
        {"QAM调制器", kQamRequest, qamReply(1), {}},
        // Kinds the poll does not visit.
        {"mpeg-2 Encoder", kStatusRequest, statusReply(1), {}},
        {"QPSK Modulator(250-750M)", kQamRequest, qamReply(0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto dev = device(c.request, c.reply);
        EXPECT_EQ(pollOne(c.kind, dev->address()), c.rows);
        frm.reset();
    }
}

TEST_F(AlarmPollTest, OneTickVisitsEveryDeviceAndGoesOnPastAnUnknownReply) {
    // The word 0 would give eight "no signal" rows under the usual header; with 01 07 it must give
    // none.
    auto badMux = device(kMuxAlarmRequest, muxAlarmReply(0, "01 07 00 00"));
    // Never started, so connecting to its address fails.
    FakeTcpDevice refusing;
    auto qam = device(kQamRequest, qamReply(0));
    set("system", "language", "1");
    writeTree({"F", "\tMultiplexer", "\t\tMux", "\tQAM Modulator", "\t\tGone", "\t\tQam"});
    set("Mux", "IP Address", badMux->address());
    set("Gone", "IP Address", refusing.address());
    set("Qam", "IP Address", qam->address());
    // Rows come in tree order. The failed connection adds a row, sets the device's Flag and
    // changes its tree icon state, and the tick still reaches the QAM modulator after it.
    open().alarms.Timer1->OnTimer(); // the alarm timer's tick
    EXPECT_EQ(texts(), (QStringList{"设备连接失败!", "无码流"}));
    EXPECT_EQ(alarmRow(0)[0], "Gone");
    EXPECT_EQ(alarmRow(1)[0], "Qam");
    EXPECT_EQ(value("Gone", "Flag"), "1");
    EXPECT_EQ(node("Gone")->StateIndex(), 2);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// Unlike a refused connection or an unknown reply, a read that fails after the greeting stops the
// whole tick. The QAM modulator comes later in the tree and would give a "No TS" row, so no row
// and no connection there show where the tick stopped.
TEST_F(AlarmPollTest, AReadThatFailsEndsTheTickAndFreesTheLink) {
    auto mute = std::make_unique<FakeTcpDevice>();
    mute->setGreeting(hexBytes("01 06 00 00"));
    mute->addRule(FakeRule::drop(kMuxAlarmRequest));
    mute->start();
    auto qam = device(kQamRequest, qamReply(0));
    writeTree({"F", "\tMultiplexer", "\t\tMux", "\tQAM Modulator", "\t\tQam"});
    set("Mux", "IP Address", mute->address());
    set("Qam", "IP Address", qam->address());
    open();
    frm->text.Guarded([&] { frm->alarms.Timer1Timer(); });
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0); // the tick ended at the multiplexer
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(qam->connectionCount(), 0);
}

TEST_F(AlarmPollTest, NoPollWhileAnotherExchangeHoldsTheLink) {
    auto qam = device(kQamRequest, qamReply(0));
    writeTree({"F", "\tQAM Modulator", "\t\tQam"});
    set("Qam", "IP Address", qam->address());
    // Set by hand to stand for another exchange. The poll must leave the count at 1, since it may
    // release only a hold it took itself.
    open().link.DeviceBusy = 1;
    frm->alarms.Timer1Timer();
    EXPECT_EQ(qam->connectionCount(), 0);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 1);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
}

TEST_F(AlarmPollTest, PeriodZeroLeavesTheTimerStoppedButRefreshStillPolls) {
    auto qam = device(kQamRequest, qamReply(0));
    writeTree({"F", "\tQAM Modulator", "\t\tQam"});
    set("Qam", "IP Address", qam->address());
    set("System", "Alarm", "0");
    open();
    shell().FormShow();
    EXPECT_FALSE(frm->alarms.Timer1->Running());
    // Drops whatever showing the window may have added, so the single row below can come only from
    // the refresh.
    frm->alarms.ListView1->Items.Clear();
    for (QAction* a : frm->frame.AlarmPopup->actions())
        if (a->text() == "Refresh Alarm")
            a->trigger();
    EXPECT_EQ(texts(), QStringList{"No TS"});
}

// "Refresh Alarm" chosen while a device's read holds the link runs the poll
// once that read has ended.
TEST_F(AlarmPollTest, RefreshDuringAnotherExchangeWaitsItsTurn) {
    auto enc = device(kStatusRequest, statusReply(0));
    FakeTcpDevice silent; // never started: its connection fails
    writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc", "\tQAM Modulator", "\t\tSilent"});
    openShown();
    set("Enc", "IP Address", enc->address());
    set("Silent", "IP Address", silent.address());
    frm->link.IdTCPClient.setReadTimeout(300);
    testsupport::ScriptedDialogs boxes;
    QAction* refresh = nullptr;
    for (QAction* a : frm->frame.AlarmPopup->actions())
        if (a->text() == "Refresh Alarm")
            refresh = a;
    ASSERT_NE(refresh, nullptr);
    // The poll adds a row for "Silent" each time its connection fails, so this count tells how
    // many polls have reached it.
    auto silentRows = [this] {
        int n = 0;
        for (int r = 0; r < frm->alarms.ListView1->Items.Count(); ++r)
            n += alarmRow(r)[0] == "Silent";
        return n;
    };
    bool chosen = false;
    // Acts once, and only while the link is held, so the choice falls inside the encoder's
    // exchange. The zero timer lets the event loop trigger the item, as a user's click would,
    // instead of the hook itself.
    frm->link.OnWaitMs = [&](int) {
        if (chosen || frm->link.DeviceBusy.load() == 0)
            return;
        chosen = true;
        QTimer::singleShot(0, frm.get(), [&] { refresh->trigger(); });
    };
    clickNode("Enc"); // its read of the status block
    // The hook refers to locals of this test and must not outlive them.
    frm->link.OnWaitMs = nullptr;
    ASSERT_TRUE(chosen);
    // The click's read has returned, yet the refresh has not run: it was put off, not nested in
    // the read.
    EXPECT_EQ(silentRows(), 0);
    // Waits up to about a second, 100 turns of 10 ms, and stops at the first row.
    for (int i = 0; i < 100 && silentRows() == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(silentRows(), 1);
    // Gives a second, unwanted poll time to show itself.
    QTest::qWait(50);
    EXPECT_EQ(silentRows(), 1); // once
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// "Delete Equipment" (the popup's item, the main menu's) on a polled device,
// between two polls or chosen during a poll's wait (it waits its turn, and
// so does the device's "Read Setting" chosen after it): from the deletion on
// the device gets nothing, neither from the poll nor from the read that
// waited for it; the device beside it is polled as before.
TEST_F(AlarmPollTest, ADeletedDeviceIsPolledNoMoreAndNothingThatWaitedReachesIt) {
    // Both removal paths run N4Click: each row takes one of them.
    for (const auto& [duringAPoll, mainMenu] : {std::pair{false, false}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(duringAPoll ? "during a poll" : "between two polls") +
                     (mainMenu ? ", main menu" : ", popup"));
        frm.reset();
        auto qam = device(kQamRequest, qamReply(1));
        auto gone = device(kQamRequest, qamReply(1));
        writeTree({"F", "\tQAM Modulator", "\t\tQam", "\t\tGone"});
        set("Qam", "IP Address", qam->address());
        set("Gone", "IP Address", gone->address());
        open();
        testsupport::ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        // The tree holds its selection while the poll has the link: the
        // device is selected before it.
        select("Gone");
        // The read is triggered straight after the delete, so during a poll both are waiting at
        // once and the read comes up when its device is already gone.
        auto remove = [&] {
            (mainMenu ? frm->frame.Copy1 : frm->frame.N4)->trigger();
            EXPECT_TRUE(frm->frame.ReadButton->isEnabled());
            frm->frame.ReadButton->trigger(); // "Read Setting" of the device, after the delete
        };
        if (duringAPoll) {
            bool chosen = false;
            // std::exchange returns the old value, so only the first wait schedules the removal.
            frm->link.OnWaitMs = [&](int) {
                if (!std::exchange(chosen, true))
                    QTimer::singleShot(0, frm.get(), remove);
            };
            frm->alarms.Timer1->OnTimer();
            frm->link.OnWaitMs = nullptr;
            ASSERT_TRUE(chosen);
            // The delete ran once the poll had let go of the link.
            plat::pumpUntil([&] { return !node("Gone") && frm->link.DeviceBusy.load() == 0; },
                            10000); // a hang guard only
        } else {
            remove();
        }
        QCoreApplication::processEvents(); // what waited its turn
        ASSERT_EQ(node("Gone"), nullptr);
        // Counted after the deletion, because the poll under way may or may not have asked the
        // device before it. From here one tick must add nothing for the deleted device and exactly
        // one request for the other.
        const qsizetype atDeletion = gone->requests().size(), polled = qam->requests().count(kQamRequest);
        frm->alarms.Timer1->OnTimer();
        QCoreApplication::processEvents();
        EXPECT_EQ(gone->requests().size(), atDeletion);
        EXPECT_EQ(qam->requests().count(kQamRequest), polled + 1);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

// A whole number is stored exactly as typed, "05" included; an empty, cancelled or non-integer
// answer leaves the old "3" without a message. The running timer keeps its 3 minutes, 3 * 60000 =
// 180000 ms, whatever is stored.
TEST_F(AlarmPollTest, PeriodDialog) {
    struct Case {
        const char* what;
        std::optional<QString> answer; // nothing: cancelled
        const char* stored;
    } cases[] = {
        {"minutes", QString("5"), "5"},
        {"zero", QString("0"), "0"},
        {"stored as typed", QString("05"), "05"},
        {"seven", QString("7"), "7"},
        {"empty", QString(""), "3"},
        {"cancelled", std::nullopt, "3"},
        {"not a number", QString("2.5"), "3"},
        {"letters", QString("x"), "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("System", "Alarm", "3");
        open();
        shell().FormShow();
        testsupport::ScriptedDialogs dialogs;
        if (c.answer)
            dialogs.answerInput(*c.answer);
        else
            dialogs.cancelInput();
        frm->frame.AlarmTime1->trigger();
        ASSERT_EQ(dialogs.count(), 1u); // the input box only: nothing is said
        EXPECT_EQ(dialogs.last().caption, "System Setting");
        EXPECT_EQ(dialogs.last().text, "please input interval(Minute)[0:Disable] ：         ");
        EXPECT_EQ(dialogs.last().defaultText, "3");
        EXPECT_EQ(value("System", "Alarm"), c.stored);
        EXPECT_EQ(frm->alarms.Timer1->Interval(), 180000); // until the next start
        frm.reset();
    }
}

TEST_F(AlarmPollTest, DeleteAndClearRows) {
    open();
    frm->alarms.N6Click(); // an empty list: nothing happens
    for (const char* n : {"A", "B", "C"})
        frm->alarms.AddAlarmRow(n, "ip", "text");
    frm->alarms.N6Click(); // nothing selected
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 3);
    // Index 1 is "B", so "C" must move up to row 1 once it is deleted.
    frm->alarms.ListView1->SetSelected(frm->alarms.ListView1->Items.Item(1));
    frm->alarms.N6Click();
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 2);
    EXPECT_EQ(alarmRow(1)[0], "C");
    frm->alarms.MenuItem5Click();
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
}

// The list's popup as the user opens it: the same four items on a row,
// below the rows and on an empty list; a right click on a row selects it,
// so "Delete information" deletes the row clicked, and "Clear informations"
// then empties the list.
TEST_F(AlarmPollTest, ARightClickAnywhereOnTheListOffersItsItemsAndDeletesTheRowClicked) {
    openShown();
    plat::TListView* list = frm->alarms.ListView1;
    const QStringList items{"Alarm Setting", "Delete information", "Clear informations", "Refresh Alarm"};
    // Worked out at each call from the viewport's current height, five pixels in from the lower
    // left corner. It counts as below the rows only while the three rows do not fill the list.
    const auto below = [list] { return QPoint(5, list->viewport()->height() - 5); };
    EXPECT_EQ(devmgrtest::RightClickAt(list, below()), items) << "an empty list";
    for (const char* n : {"A", "B", "C"})
        frm->alarms.AddAlarmRow(n, "ip", "text");
    QCoreApplication::processEvents();
    EXPECT_EQ(devmgrtest::RightClickAt(list, below()), items) << "below the rows";
    // Selects "A" first, so that finding "B" selected afterwards can only be the work of the right
    // click.
    list->SetSelected(list->Items.Item(0));
    EXPECT_EQ(devmgrtest::RightClickAt(list, list->visualItemRect(list->Items.Item(1)).center()), items) << "a row";
    EXPECT_EQ(list->Selected(), list->Items.Item(1));
    // Items are taken by position, as in the list above: 1 is "Delete information", 2 is "Clear
    // informations". value() gives null for a missing index, which the assertion catches before
    // the trigger.
    QAction* remove = frm->frame.AlarmPopup->actions().value(1);
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_EQ(list->Items.Count(), 2);
    EXPECT_EQ(alarmRow(0)[0], "A");
    EXPECT_EQ(alarmRow(1)[0], "C");
    EXPECT_EQ(devmgrtest::RightClickAt(list, list->visualItemRect(list->Items.Item(1)).center()), items);
    frm->frame.AlarmPopup->actions().value(2)->trigger();
    EXPECT_EQ(list->Items.Count(), 0);
}

} // namespace
