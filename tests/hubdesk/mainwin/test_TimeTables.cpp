// The time offset section, its frame and the sender thread's turns against
// fake two-output multiplexers on port 8192.
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/TimeTableSender.h"
#include "hubdesk/mainwin/TimeTables.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/EventLoop.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeTcpDevice.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using testsupport::ComputedReply;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

const QDateTime kNow(QDate(2009, 1, 15), QTime(12, 34, 56));
// The sender's read time-out in the rows whose multiplexer stays silent or
// answers late: long enough for a loaded machine's fake to greet in time.
constexpr int kReadTimeoutMs = 1000;
constexpr int kFrameBytes = 1132;

// What the multiplexer gets for one output at a time: the frame header,
// the section in a packet on PID 0x0014, five null packets, the last four
// bytes left out.
QByteArray expectedFrame(const char* reg, const QByteArray& section) {
    QByteArray packet = hexBytes("47 40 14 10 00") + section;
    packet.append(188 - packet.size(), char(0xFF));
    QByteArray frame = hexBytes("01 01 04 6C 03") + hexBytes(reg) + hexBytes("04 68") + packet;
    for (int i = 0; i < 5; ++i)
        frame += hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF));
    return frame.left(kFrameBytes);
}

// A two-output multiplexer that greets and answers each time-table frame
// starting with `head` with two 4-byte replies, or takes it without a word.
void answerFrames(FakeTcpDevice& mux, const char* head = "01 01 04 6C 03", bool silent = false) {
    mux.addRule(FakeRule::computed(hexBytes(head), [silent](const QByteArray& pending) {
        if (pending.size() < kFrameBytes)
            return std::optional<ComputedReply>();
        if (silent)
            return std::optional<ComputedReply>(ComputedReply{kFrameBytes, {}});
        return std::optional<ComputedReply>(
            ComputedReply{kFrameBytes, {{hexBytes("01 07 00 00"), 0}, {hexBytes("01 07 00 00"), 0}}});
    }));
}

class TimeTablesTest : public MainWindowFixture {
protected:
    std::mutex sleepsMutex;
    QList<int> sleeps;          // every wait of the sender, in ms
    QList<int> busyWhileAsleep; // TwoMuxBusy at each of them
    QDateTime now = kNow;
    // Called on the sender's thread at each of its waits (0 the turn's
    // first), after the wait was noted.
    std::function<void(int)> onSleep;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMux", "\t\tMux2", "\tQAM Modulator", "\t\tQam"});
    }

    PageServices& openSender() {
        open();
        host().LocalClock = [this] { return now; };
        host().sendTdt().Sleep = [this](int ms) {
            int index = 0;
            {
                std::lock_guard lk(sleepsMutex);
                index = int(sleeps.size());
                sleeps << ms;
                busyWhileAsleep << frm->link.TwoMuxBusy.load();
            }
            if (onSleep)
                onSleep(index);
        };
        return *frm;
    }

    // One turn of the sender on a thread of its own, the window serving
    // its events meanwhile.
    void turn() {
        {
            std::lock_guard lk(sleepsMutex);
            sleeps.clear();
            busyWhileAsleep.clear();
        }
        std::atomic<bool> done{false};
        std::thread t([&] {
            host().sendTdt().Turn();
            done = true;
        });
        const bool ended = plat::pumpUntil([&] { return done.load(); }, 20000);
        t.join();
        ASSERT_TRUE(ended);
        QCoreApplication::processEvents(); // what the turn handed back
    }

    void target(const QString& device, const QString& ip, const char* tdt1, const char* tdt2) {
        set(device, "IP Address", ip);
        set(device, "TDT1", tdt1);
        set(device, "TDT2", tdt2);
    }

    QByteArray sectionAt(const QDateTime& t) const { return timetables::TimeOffsetSection(t); }

    // A multiplexer answering its frames, the window's only target.
    void startTarget(FakeTcpDevice& mux, const char* tdt1, const char* tdt2) {
        answerFrames(mux);
        mux.start();
        openSender();
        target("Mux", mux.address(), tdt1, tdt2);
        frm->parts.twoMux().BuildTdtTargetList();
    }
};

TEST(TimeOffsetSection, BytesAndCrc) {
    const QByteArray s = timetables::TimeOffsetSection(kNow);
    EXPECT_EQ(s, hexBytes("73 70 0B D6 3E 12 34 56 F0 00 E1 01 4C 80"));
    EXPECT_EQ(SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), 14), 0u);
    // January and February count from the year before.
    EXPECT_EQ(timetables::ModifiedJulianDate(QDate(2009, 3, 1)), 54891);
    EXPECT_EQ(timetables::ModifiedJulianDate(QDate(2000, 2, 29)), 51603);
    EXPECT_EQ(timetables::ModifiedJulianDate(QDate(1993, 10, 13)), 49273);
}

TEST(TimeOffsetSection, TimeDifferenceTexts) {
    const struct {
        const char* text;
        std::optional<int> hours;
    } cases[] = {{"", 0}, {"0", 0}, {"8", 8}, {"24", 24}, {"25", -1}, {"30", -6}, {"-3", -3}, {"1a", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(timetables::TimeDifferenceHours(QString::fromLatin1(c.text)), c.hours) << c.text;
}

TEST(TimeTableFrame, AStandardDecoderReadsItsPacketAsATot) {
    const QByteArray frame = DeviceParameterPages::TimeTableFrame("FE", timetables::TimeOffsetSection(kNow));
    const QByteArray packets = frame.mid(8, 188 * 5); // the section's packet and four null packets
    const fixtures::SectionList sections =
        fixtures::SectionsFromPackets(std::vector<uint8_t>(packets.begin(), packets.end()), 0x14);
    const std::optional<fixtures::DecodedTot> tot = fixtures::DecodeTot(sections);
    ASSERT_TRUE(tot.has_value());
    EXPECT_EQ(tot->tableId, 0x73);
    EXPECT_EQ(tot->utcTime, (uint64_t(54846) << 24) | 0x123456);
    EXPECT_TRUE(tot->descriptors.empty());
}

TEST(TimeTableFrame, LayoutAndCodes) {
    const QByteArray section = timetables::TimeOffsetSection(kNow);
    const QByteArray fe = DeviceParameterPages::TimeTableFrame("FE", section);
    ASSERT_EQ(fe.size(), kFrameBytes);
    EXPECT_EQ(fe.left(8), hexBytes("01 01 04 6C 03 2E 04 68"));
    EXPECT_EQ(fe.mid(8, 5 + 14), hexBytes("47 40 14 10 00") + section);
    EXPECT_EQ(fe.mid(8 + 19, 188 - 19), QByteArray(188 - 19, char(0xFF)));
    for (int p = 1; p < 6; ++p)
        EXPECT_EQ(fe.mid(8 + 188 * p, 4), hexBytes("47 1F FF 10")) << p;
    EXPECT_EQ(fe.mid(8 + 188 * 5 + 4), QByteArray(180, char(0xFF)));
    EXPECT_EQ(DeviceParameterPages::TimeTableFrame("FF", section).mid(5, 1), hexBytes("2F"));
    EXPECT_TRUE(DeviceParameterPages::TimeTableFrame("FD", section).isEmpty());
}

TEST_F(TimeTablesTest, SectionFromTheWindowStoresTheDifference) {
    const struct {
        const char* mux_t;
        QDateTime time;
        const char* stored;
    } cases[] = {
        {"0", kNow, "0"},
        {"", kNow, "0"},
        {"30", kNow.addSecs(-6 * 3600), "-6"},
        {"25", kNow.addSecs(-3600), "-1"},
        {"24", kNow.addDays(1), "24"},
    };
    openSender();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mux_t);
        QTest::keyClick(frm->frame.mux_t, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(frm->frame.mux_t, Qt::Key_Delete);
        QTest::keyClicks(frm->frame.mux_t, QString::fromLatin1(c.mux_t));
        QString text;
        frm->tdt.BuildTimeOffsetSection(text);
        EXPECT_EQ(text, QString::fromLatin1(sectionAt(c.time).toHex().toUpper()));
        EXPECT_EQ(value("System", "time_difference"), c.stored);
    }
    frm->frame.mux_t->SetText("x1");
    QString text;
    EXPECT_THROW(frm->tdt.BuildTimeOffsetSection(text), std::invalid_argument);
}

TEST_F(TimeTablesTest, OutputOneGetsItsFrame) {
    FakeTcpDevice mux;
    startTarget(mux, "0", "1");
    turn();
    EXPECT_EQ(mux.connectionCount(), 1);
    EXPECT_EQ(mux.received(), expectedFrame("2E", sectionAt(kNow)));
    // Two waits of the turn, the pause between the frame's replies; the
    // flag is held only while the entry is sent.
    EXPECT_EQ(sleeps, (QList<int>{1000, 1000, 1000}));
    EXPECT_EQ(busyWhileAsleep, (QList<int>{0, 0, 1}));
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    EXPECT_EQ(value("System", "time_difference"), "0");
}

TEST_F(TimeTablesTest, BothOutputsOnOneConnectionEachTurnItsOwnTime) {
    FakeTcpDevice mux;
    startTarget(mux, "0", "0");
    turn();
    const QByteArray first = sectionAt(kNow);
    EXPECT_EQ(mux.received(), expectedFrame("2E", first) + expectedFrame("2F", first));
    EXPECT_EQ(mux.connectionCount(), 1);
    EXPECT_EQ(sleeps, (QList<int>{1000, 1000, 1000, 1000}));

    mux.clearReceived();
    now = kNow.addSecs(2);
    turn();
    const QByteArray second = sectionAt(kNow.addSecs(2));
    EXPECT_NE(second, first);
    EXPECT_EQ(mux.received(), expectedFrame("2E", second) + expectedFrame("2F", second));
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
}

TEST_F(TimeTablesTest, NothingIsSentWhileATurnMustSkip) {
    enum class Why { PageHoldsFlag, SkipCounterOdd, RealTimePage, SwitchesOff };
    const struct {
        const char* what;
        Why why;
        QList<int> sleeps;
    } cases[] = {
        {"a page holds the flag", Why::PageHoldsFlag, {1000, 1000}},
        {"skip counter odd", Why::SkipCounterOdd, {1000}},
        {"Real Time Data shown", Why::RealTimePage, {1000, 1000}},
        {"no output switched on", Why::SwitchesOff, {1000, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTcpDevice mux;
        startTarget(mux, c.why == Why::SwitchesOff ? "1" : "0", "1");
        switch (c.why) {
        case Why::PageHoldsFlag:
            ASSERT_TRUE(frm->link.TryTakeTwoMuxBusy());
            break;
        case Why::SkipCounterOdd:
            select("Mux");
            QTest::keyClick(frm->tree.TreeView1, Qt::Key_F2);
            ASSERT_EQ(host().TdtSkipCounter.load(), 1);
            break;
        case Why::RealTimePage:
            frm->parts.twoMux().PageControl2->SetActivePageIndex(2);
            break;
        case Why::SwitchesOff:
            break;
        }
        turn();
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(mux.connectionCount(), 0);
        EXPECT_TRUE(mux.received().isEmpty());
        // A page's hold is the page's to end.
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), c.why == Why::PageHoldsFlag ? 1 : 0);
        frm.reset();
    }
}

TEST_F(TimeTablesTest, ASilentTargetFreesTheFlagAndTheNextFollows) {
    FakeTcpDevice silent; // greets, then never answers a frame
    silent.start();
    FakeTcpDevice mux;
    answerFrames(mux);
    mux.start();
    openSender();
    target("Mux", silent.address(), "0", "0");
    target("Mux2", mux.address(), "0", "1");
    frm->parts.twoMux().BuildTdtTargetList();
    frm->link.idtcpclnt_TDT.setReadTimeout(kReadTimeoutMs);
    turn();
    // The silent one got both frames, each ending at its time-out (taken
    // in on the fake's own thread).
    ASSERT_TRUE(silent.settle());
    EXPECT_EQ(silent.received(), expectedFrame("2E", sectionAt(kNow)) + expectedFrame("2F", sectionAt(kNow)));
    EXPECT_EQ(mux.received(), expectedFrame("2E", sectionAt(kNow)));
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);

    // A refused connection is a failed entry too.
    FakeTcpDevice refusing;
    target("Mux", refusing.address(), "0", "1");
    frm->parts.twoMux().BuildTdtTargetList();
    mux.clearReceived();
    turn();
    EXPECT_EQ(mux.received(), expectedFrame("2E", sectionAt(kNow)));
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
}

// Output 1's replies go wrong each way: its frame ends there without a
// word or an alarm row, output 2's frame follows on the same connection
// (none once the device closed it), the flag is free again, the
// multiplexer beside it gets nothing, and the next turn sends both.
TEST_F(TimeTablesTest, RepliesThatGoWrongEndTheirFrameAndTheNextTurnSendsBoth) {
    FakeTcpDevice mux, other;
    answerFrames(mux);
    answerFrames(other);
    mux.start();
    other.start();
    openSender();
    target("Mux", mux.address(), "0", "0");
    target("Mux2", other.address(), "1", "1");
    frm->parts.twoMux().BuildTdtTargetList();
    frm->link.idtcpclnt_TDT.setReadTimeout(kReadTimeoutMs);
    const QByteArray both = expectedFrame("2E", sectionAt(kNow)) + expectedFrame("2F", sectionAt(kNow));
    const int alarms = frm->alarms.ListView1->Items.Count();
    for (const testsupport::ReplyFault fault : testsupport::replyFaults()) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        mux.clearReceived();
        other.clearReceived();
        mux.rules().setFault(testsupport::FaultSwitch{fault, hexBytes("01 01 04 6C 03 2E"), kReadTimeoutMs + 200, 1});
        turn();
        EXPECT_EQ(mux.rules().spoiledCount(), 1);
        mux.rules().setFault(testsupport::ReplyFault::None);
        EXPECT_EQ(mux.received(),
                  fault == testsupport::ReplyFault::ClosedMidReply ? expectedFrame("2E", sectionAt(kNow)) : both);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), alarms);
        mux.clearReceived();
        turn();
        EXPECT_EQ(mux.received(), both);
        EXPECT_TRUE(other.received().isEmpty());
    }
}

TEST_F(TimeTablesTest, OutputTwoGetsItsFrameWhenOutputOnesWentUnanswered) {
    FakeTcpDevice mux;
    answerFrames(mux, "01 01 04 6C 03 2E", true);
    answerFrames(mux, "01 01 04 6C 03 2F");
    mux.start();
    openSender();
    target("Mux", mux.address(), "0", "0");
    frm->parts.twoMux().BuildTdtTargetList();
    frm->link.idtcpclnt_TDT.setReadTimeout(kReadTimeoutMs);
    turn();
    EXPECT_EQ(mux.received(), expectedFrame("2E", sectionAt(kNow)) + expectedFrame("2F", sectionAt(kNow)));
    EXPECT_EQ(mux.connectionCount(), 1);
    // The flag is held to the end of the entry: through output 2's pause.
    EXPECT_EQ(sleeps, (QList<int>{1000, 1000, 1000}));
    EXPECT_EQ(busyWhileAsleep, (QList<int>{0, 0, 1}));
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
}

TEST_F(TimeTablesTest, TheMainLinkIsDroppedOnlyWhenATwoOutputMultiplexerIsSelected) {
    FakeTcpDevice mux;
    answerFrames(mux);
    mux.start();
    FakeTcpDevice other;
    other.start();
    for (const char* selected : {"Qam", "Mux2"}) {
        SCOPED_TRACE(selected);
        openSender();
        target("Mux", mux.address(), "0", "1");
        frm->parts.twoMux().BuildTdtTargetList();
        select(selected);
        frm->link.IdTCPClient.setHost(other.address());
        frm->link.IdTCPClient.setPort(other.port());
        frm->link.IdTCPClient.connect(1000);
        turn();
        EXPECT_EQ(frm->link.IdTCPClient.connected(), QString(selected) == "Qam");
        frm.reset();
    }
}

// "Delete Equipment" (the popup's item, the main menu's) on a two-output
// multiplexer whose time tables are on: between two turns, at a turn's
// first wait, while the sender serves the multiplexer before it, or between
// its own two frames. From the deletion on it gets no frame, in this turn
// or the next; the multiplexer beside it gets its frames as before.
TEST_F(TimeTablesTest, ADeletedMultiplexerGetsNoFrameFromTheDeletionOn) {
    enum class When { BetweenTurns, TurnsFirstWait, OthersEntry, BetweenItsFrames };
    // Both removal paths run N4Click: each moment takes one of them.
    const struct {
        const char* what;
        When when;
        int sleep; // the sender's wait the delete comes in
        bool mainMenu;
    } moments[] = {
        {"between two turns, popup", When::BetweenTurns, -1, false},
        {"at the turn's first wait, main menu", When::TurnsFirstWait, 0, true},
        {"while the multiplexer before it is served, popup", When::OthersEntry, 2, false},
        {"between its own two frames, main menu", When::BetweenItsFrames, 3, true},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.what);
        writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMux", "\t\tMux2", "\tQAM Modulator", "\t\tQam"});
        FakeTcpDevice mux, deleted;
        answerFrames(mux);
        answerFrames(deleted);
        mux.start();
        deleted.start();
        openSender();
        target("Mux", mux.address(), "0", "1");
        target("Mux2", deleted.address(), "0", "0");
        frm->parts.twoMux().BuildTdtTargetList();
        // Both answer every frame: the sender's full read time keeps a busy
        // machine from failing a reply and costs nothing.
        frm->link.idtcpclnt_TDT.setReadTimeout(2000);
        select("Qam"); // the window works on another device
        QByteArray atDeletion;
        int connectedAtDeletion = 0;
        auto remove = [&] {
            select("Mux2");
            (m.mainMenu ? frm->frame.Copy1 : frm->frame.N4)->trigger();
            atDeletion = deleted.received();
            connectedAtDeletion = deleted.connectionCount();
        };
        if (m.when == When::BetweenTurns) {
            remove();
        } else {
            onSleep = [&](int index) {
                if (index == m.sleep)
                    QMetaObject::invokeMethod(&frm->window, remove, Qt::BlockingQueuedConnection);
            };
        }
        turn();
        onSleep = nullptr;
        ASSERT_EQ(node("Mux2"), nullptr);
        const QByteArray fe = expectedFrame("2E", sectionAt(kNow));
        EXPECT_EQ(atDeletion, m.when == When::BetweenItsFrames ? fe : QByteArray());
        EXPECT_EQ(deleted.received(), atDeletion);
        EXPECT_EQ(mux.received(), fe);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);

        mux.clearReceived();
        turn();
        EXPECT_EQ(deleted.received(), atDeletion);
        // Not even connected to again: the sender's connection of each turn
        // goes to the multiplexers listed.
        EXPECT_EQ(deleted.connectionCount(), connectedAtDeletion);
        EXPECT_EQ(mux.received(), fe);
        frm.reset();
    }
}

TEST_F(TimeTablesTest, TheFirstActivationStartsTheOneSender) {
    open();
    frm->link.WaitPercent = 100;
    EXPECT_FALSE(host().sendTdt().Running());
    shell().FormActivate();
    EXPECT_TRUE(host().sendTdt().Running());
    EXPECT_TRUE(host().SendTdtRunning);
    // Reads of a silent multiplexer give up after 2 s.
    EXPECT_EQ(frm->link.idtcpclnt_TDT.readTimeout(), 2000);
    shell().FormActivate();
    EXPECT_TRUE(host().sendTdt().Running());
    frm.reset(); // the window ends the thread
}

} // namespace
