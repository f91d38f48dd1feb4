// The low-rate encoder multiplexer's "PID" and "NIT" tabs after a tree
// click: the PID map grid typed into and its buttons against the fake
// device (bytes on the wire), the NIT tree's "Add Section", "Add TS",
// "send" and "Read", and what a tab change shows.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/hubdesk/devpages/LowRateEncoderDevice.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "platform/EventLoop.h"
#include "platform/StringGrid.h"

#include <QGuiApplication>
#include <QTabBar>

#include <vector>

namespace encodermuxtabs {

using lowratefixture::LowRateEncoderFixture;
using testsupport::ComputedReply;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kMapHead = hexBytes("01 01 00 05 0B FF 00 05 05");
const QByteArray kNitBlockHead = hexBytes("01 01 00 05 0B FF 00 06");

class EncoderMuxTabsTest : public LowRateEncoderFixture {
protected:
    EncoderMuxPage& mux() const { return frm->parts.devPages().encoderMuxPage(); }
    plat::TStringGrid* grid() const { return mux().StringGrid3; }
    plat::TTreeView* nitTree() const { return frm->parts.nit().TreeView10; }

    // The user clicks the tab of PageControl12.
    void clickTab(int index) const {
        showTabsOf(mux().PageControl12);
        QTabBar* bar = mux().PageControl12->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    void typeCell(int col, int row, const QString& text) const {
        clickTab(1);
        plat::TStringGrid* g = grid();
        g->setFocus();
        g->setCurrentCell(row, col);
        QTest::keyClick(g, Qt::Key_F2);
        QCoreApplication::processEvents();
        auto* edit = g->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        GridUser::settle();
    }
    void typePairs(const QList<std::pair<QString, QString>>& pairs) const {
        int row = 1;
        for (const auto& [old, now] : pairs) {
            typeCell(0, row, old);
            typeCell(1, row++, now);
        }
    }
    QStringList rows(int count) const {
        QStringList out;
        for (int r = 1; r <= count; ++r)
            out << grid()->Cells(0, r) + " " + grid()->Cells(1, r);
        return out;
    }
    void clickButton(plat::TButton* b) const {
        showTabsOf(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The frames the device got that start with head.
    QList<QByteArray> framesStarting(const FakeTcpDevice& d, const QByteArray& head) const {
        QList<QByteArray> out;
        for (const QByteArray& f : sets(d))
            if (f.startsWith(head))
                out << f;
        return out;
    }
    // A click on the NIT tree's node, then the menu item as the user picks it.
    void pickOnNode(plat::TTreeNode* node, QAction* item) const {
        showTabsOf(nitTree());
        nitTree()->scrollToItem(node);
        QTest::mouseClick(nitTree()->viewport(), Qt::LeftButton, {}, nitTree()->visualItemRect(node).center());
        ASSERT_EQ(nitTree()->Selected(), node);
        item->trigger();
    }
    plat::TTreeNode* nitNode(const QString& text) const {
        for (plat::TTreeNode* n : nitTree()->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    QStringList nitShape() const {
        QStringList out;
        for (plat::TTreeNode* n : nitTree()->Items)
            out << QString(n->Level(), ' ') + n->Text();
        return out;
    }
    void expectLinkFree() const {
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
};

TEST_F(EncoderMuxTabsTest, TabChangesWriteTheHeadingsAndShowTheNitSaveItemOnNitOnly) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        const bool cn = language == std::string("1");
        clickTab(1);
        EXPECT_EQ(grid()->Cells(0, 0), cn ? "      旧PID(Hex)" : "     Old_PID(Hex)");
        EXPECT_EQ(grid()->Cells(1, 0), cn ? "      新PID(Hex)" : "     New_PID(Hex)");
        EXPECT_FALSE(frm->frame.Nit2->isVisible());
        clickTab(2);
        EXPECT_TRUE(frm->frame.Nit2->isVisible());
        clickTab(0);
        EXPECT_FALSE(frm->frame.Nit2->isVisible());
        EXPECT_EQ(grid()->RowCount(), 21);
        frm.reset();
    }
}

TEST_F(EncoderMuxTabsTest, GetFillsTheGridFromTheDevice) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        typeCell(0, 4, "0999"); // left from before
        clickButton(mux().BitBtn80);
        EXPECT_EQ(frm->state.PidMapText, "01001234,00210031,\\");
        EXPECT_EQ(rows(5), (QStringList{"0100 1234", "0021 0031", " ", " ", " "}));
        EXPECT_EQ(grid()->Cells(0, 0), language == std::string("1") ? "      旧PID(Hex)" : "     Old_PID(Hex)");
        // The device's new PIDs are booked as the multiplexer's.
        EXPECT_TRUE(value("Enc", "o_pid").section('\\', 4, 4).contains("1234,")) << value("Enc", "o_pid").toStdString();
        expectLinkFree();
        frm.reset();
    }
}

// A PID map reply that goes wrong (its head garbled among them) is a failed
// read: no box, nothing stored, the grid and the booked PIDs stay, and
// "Set" then sends the map the grid shows.
TEST_F(EncoderMuxTabsTest, GetOfAReplyThatGoesWrongKeepsTheGridAndTheMap) {
    openPage();
    typePairs({{"0100", "0200"}});
    {
        ScriptedDialogs finish;
        clickButton(mux().BitBtn81);
    }
    const QString map = frm->state.PidMapText;
    QString pids = value("Enc", "o_pid");
    ASSERT_EQ(map, "01000200,\\");
    // "Set" reads the device's acknowledgement and sends the grid's map.
    const auto setSendsTheMap = [&] {
        dev.clearReceived();
        ScriptedDialogs dialogs;
        clickButton(mux().BitBtn81);
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        EXPECT_EQ(framesStarting(dev, kMapHead),
                  QList<QByteArray>{kMapHead + hexBytes("01 00 02 00") + QByteArray(16, char(0xFF))});
    };
    const auto getRow = [&](testsupport::ReplyFault fault) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        dev.rules().setFault(testsupport::FaultSwitch{fault, frames::EncoderMuxPidMapRequest(), 1500, 1});
        ScriptedDialogs dialogs;
        clickButton(mux().BitBtn80);
        EXPECT_EQ(dev.rules().spoiledCount(), 1);
        dev.rules().setFault(testsupport::ReplyFault::None);
        EXPECT_EQ(dialogs.texts(), QStringList{});
        EXPECT_EQ(rows(2), (QStringList{"0100 0200", " "}));
        EXPECT_EQ(frm->state.PidMapText, map);
        EXPECT_EQ(value("Enc", "o_pid"), pids);
        expectLinkFree();
        if (fault == testsupport::ReplyFault::CutRestLate) {
            // The rest comes in after the get gave up; the next "Get" reads
            // the device's reply, not that rest.
            const std::size_t before = frm->link.IdTCPClient.pullArrived();
            EXPECT_TRUE(plat::pumpUntil([&] { return frm->link.IdTCPClient.pullArrived() > before; }, 5000));
            ScriptedDialogs got;
            clickButton(mux().BitBtn80);
            EXPECT_EQ(got.texts(), QStringList{});
            EXPECT_EQ(rows(3), (QStringList{"0100 1234", "0021 0031", " "}));
            EXPECT_EQ(frm->state.PidMapText, "01001234,00210031,\\");
            expectLinkFree();
            // The map typed again for the rows that follow.
            clickButton(mux().BitBtn79);
            typePairs({{"0100", "0200"}});
            setSendsTheMap();
            ASSERT_EQ(frm->state.PidMapText, map);
            pids = value("Enc", "o_pid");
        }
    };
    for (const testsupport::ReplyFault fault : testsupport::replyFaults())
        getRow(fault);
    // The key column: the reply cut, and a key toward the encoder beside
    // while the get waits.
    {
        SCOPED_TRACE("a key toward Other");
        FakeTcpDevice beside;
        beside.setGreeting(lowratefixture::header());
        beside.start();
        set("Other", "IP Address", beside.address());
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "Other", selectionmoves::Move::Down, selected,
            [this] { return dev.rules().spoiledCount() > 0; }, [&] { getRow(testsupport::ReplyFault::Cut); });
        EXPECT_TRUE(beside.received().isEmpty());
    }
    setSendsTheMap();
}

TEST_F(EncoderMuxTabsTest, DeleteMovesTheRowsUpAndClearEmptiesTheMap) {
    openPage();
    typePairs({{"0100", "0200"}, {"0101", "0201"}, {"0102", "0202"}});
    grid()->setCurrentCell(2, 0);
    clickButton(mux().BitBtn78);
    EXPECT_EQ(rows(3), (QStringList{"0100 0200", "0102 0202", " "}));
    EXPECT_EQ(frm->state.PidMapText, "01000200,01020202,\\");

    // The last row goes too.
    typePairs({{"0100", "0200"}, {"0102", "0202"}});
    typeCell(0, 20, "0300");
    typeCell(1, 20, "0400");
    grid()->setCurrentCell(20, 1);
    clickButton(mux().BitBtn78);
    EXPECT_EQ(grid()->Cells(0, 20) + grid()->Cells(1, 20), "");
    EXPECT_EQ(frm->state.PidMapText, "01000200,01020202,\\");

    clickButton(mux().BitBtn79);
    EXPECT_EQ(frm->state.PidMapText, "");
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(grid()->Cells(0, r) + grid()->Cells(1, r), "") << r;
}

TEST_F(EncoderMuxTabsTest, SetSendsTheMapAsTyped) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        dev.clearReceived();
        // A row with an empty cell is left out; row 20 counts.
        typePairs({{"0100", "0200"}, {"0101", ""}, {"01a0", "1FFE"}});
        typeCell(0, 20, "0030");
        typeCell(1, 20, "0031");
        ScriptedDialogs dialogs;
        clickButton(mux().BitBtn81);
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        EXPECT_EQ(frm->state.PidMapText, "01000200,01a01FFE,00300031,\\");
        EXPECT_EQ(framesStarting(dev, kMapHead),
                  QList<QByteArray>{kMapHead + hexBytes("01 00 02 00  01 A0 1F FE  00 30 00 31") + QByteArray(8, char(0xFF))});
        expectLinkFree();
        frm.reset();
    }
}

TEST_F(EncoderMuxTabsTest, SetRefusesABadRowAndSendsTheFirstFivePairs) {
    openPage();
    frm->state.PidMapText = "01000200,\\";
    dev.clearReceived();
    struct Case {
        const char* what;
        QList<std::pair<QString, QString>> pairs;
        QString message;
        QString mapAfter;
    } cases[] = {
        {"a letter that is no hex digit", {{"0100", "0200"}, {"01G0", "0300"}}, "Please input hex No:xxxx", "01000200,\\"},
        {"three digits", {{"100", "0200"}}, "Please input hex No:xxxx", "01000200,\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickButton(mux().BitBtn79);
        frm->state.PidMapText = "01000200,\\";
        typePairs(c.pairs);
        ScriptedDialogs dialogs;
        clickButton(mux().BitBtn81);
        EXPECT_EQ(dialogs.texts(), QStringList{c.message});
        EXPECT_EQ(frm->state.PidMapText, c.mapAfter);
        EXPECT_TRUE(framesStarting(dev, kMapHead.left(8)).isEmpty());
        expectLinkFree();
    }
    // Seven pairs: the frame takes five, one message names the two left out.
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        frm->text.LanguageFlag = language == std::string("1") ? 1 : 0;
        clickButton(mux().BitBtn79);
        typePairs({{"0100", "0200"}, {"0101", "0201"}, {"0102", "0202"}, {"0103", "0203"}, {"0104", "0204"},
                   {"0105", "0205"}, {"0106", "0206"}});
        dev.clearReceived();
        ScriptedDialogs dialogs;
        clickButton(mux().BitBtn81);
        const QStringList said = frm->text.Chinese()
                                     ? QStringList{"设备最多接受5对PID，未发送：0105->0205、0106->0206", "完成！"}
                                     : QStringList{"The device takes 5 PID pairs; left out: 0105->0205, 0106->0206",
                                                   "Finish"};
        EXPECT_EQ(dialogs.texts(), said);
        EXPECT_EQ(framesStarting(dev, kMapHead),
                  QList<QByteArray>{kMapHead + hexBytes("01 00 02 00 01 01 02 01 01 02 02 02 01 03 02 03 01 04 02 04")});
        expectLinkFree();
    }
}

TEST_F(EncoderMuxTabsTest, AddSectionOnceAndStreamsNumberedFromTheLargestStored) {
    openPage();
    // Stored streams up to 7, in the cable list of section 1.
    set("Enc", "qam_ts_id", "3,7" + QString(39, ',') + "\\");
    plat::TTreeNode* root = nitNode("NIT");
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->HasChildren());
    pickOnNode(root, frm->parts.nit().g4Section);
    EXPECT_EQ(nitShape(), (QStringList{"NIT", " section:0", "  network_id:0001", "  network_descriptor",
                                       "  transport_stream_loop"}));
    EXPECT_TRUE(value("Enc", "net_id").startsWith("0001\\")) << value("Enc", "net_id").toStdString();
    EXPECT_FALSE(frm->parts.nit().g4Section->isVisible());
    // A second section is not added.
    pickOnNode(root, frm->parts.nit().g4Section);
    EXPECT_EQ(nitShape().size(), 5);

    const QByteArray before = readBytes(settingsPath());
    plat::TTreeNode* loop = nitNode("transport_stream_loop");
    pickOnNode(loop, frm->parts.nit().g4ts);
    pickOnNode(loop, frm->parts.nit().g4ts);
    EXPECT_EQ(nitShape().mid(5), (QStringList{"   transport_stream_id:8", "    original_network_id:0001",
                                              "   transport_stream_id:9", "    original_network_id:0001"}));
    // A stream enters the settings only with a descriptor.
    EXPECT_EQ(readBytes(settingsPath()), before);
    while (loop->Count() < 80)
        pickOnNode(loop, frm->parts.nit().g4ts);
    EXPECT_EQ(loop->Item(79)->Text(), "transport_stream_id:87");
    pickOnNode(loop, frm->parts.nit().g4ts);
    EXPECT_EQ(loop->Count(), 80);
}

TEST_F(EncoderMuxTabsTest, SendGoesToTheSelectedDeviceAndReadBringsTheNitBack) {
    FakeTcpDevice other;
    other.setGreeting(lowratefixture::header());
    other.start();
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        set("Other", "IP Address", other.address());
        pickOnNode(nitNode("NIT"), frm->parts.nit().g4Section);
        // Another device's link left open: the send connects the selected one.
        ASSERT_EQ(frm->link.ConnectTcpDevice("Other"), 0);
        dev.clearReceived();
        ScriptedDialogs dialogs;
        pickOnNode(nitNode("NIT"), frm->parts.nit().g4send);
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        EXPECT_FALSE(other.received().contains(kNitBlockHead));
        const QList<QByteArray> blocks = framesStarting(dev, kNitBlockHead);
        ASSERT_EQ(blocks.size(), 1);
        ASSERT_EQ(blocks[0].size(), 9 + 1024);
        EXPECT_EQ(uint8_t(blocks[0][8]), 0); // block 0
        const QByteArray section = blocks[0].mid(9);
        const int length = 3 + (((uint8_t(section[1]) & 0x0F) << 8) | uint8_t(section[2]));
        const QByteArray whole = section.left(length);
        EXPECT_TRUE(fixtures::DecodeNit({std::vector<uint8_t>(whole.begin(), whole.end())}));
        expectLinkFree();

        // "Read" brings back what the device holds, into the keys and the tree.
        set("Enc", "net_id", "\\\\\\\\");
        nitTree()->Items.Clear();
        nitTree()->Items.Add(nullptr, "NIT");
        ASSERT_EQ(frm->link.ConnectTcpDevice("Other"), 0);
        pickOnNode(nitNode("NIT"), frm->parts.nit().N13);
        EXPECT_EQ(dialogs.texts().size(), 1);
        EXPECT_TRUE(value("Enc", "net_id").startsWith("0001\\")) << value("Enc", "net_id").toStdString();
        EXPECT_EQ(nitShape().mid(0, 3), (QStringList{"NIT", " section:0", "  network_id:0001"}));
        EXPECT_FALSE(other.received().contains(hexBytes("01 02 00 05 0B FF 00 07")));
        expectLinkFree();
        frm.reset();
    }
}

TEST_F(EncoderMuxTabsTest, ACommandTheDeviceDoesNotAnswerEndsWithoutABox) {
    FakeTcpDevice mute;
    mute.setGreeting(lowratefixture::header());
    mute.addRule(FakeRule::drop(kNitBlockHead, FakeRule::Match::Prefix));
    mute.addRule(FakeRule::drop(hexBytes("01 02 00 05 0B FF 00 07"), FakeRule::Match::Prefix));
    mute.addRule(FakeRule::drop(hexBytes("01 01 00 05 0B FF 00 05"), FakeRule::Match::Prefix));
    mute.addRule(FakeRule::drop(hexBytes("01 02 00 05 0B FF 00 05"), FakeRule::Match::Prefix));
    mute.start();
    openPage();
    pickOnNode(nitNode("NIT"), frm->parts.nit().g4Section);
    typePairs({{"0100", "0200"}});
    // The page stays; the device behind the node answers no more.
    set("Enc", "IP Address", mute.address());
    struct Case {
        const char* what;
        std::function<void()> act;
        QByteArray request;
    } cases[] = {
        {"send", [&] { pickOnNode(nitNode("NIT"), frm->parts.nit().g4send); }, kNitBlockHead},
        {"read", [&] { pickOnNode(nitNode("NIT"), frm->parts.nit().N13); }, hexBytes("01 02 00 05 0B FF 00 07")},
        {"set", [&] { clickButton(mux().BitBtn81); }, kMapHead},
        {"get", [&] { clickButton(mux().BitBtn80); }, hexBytes("01 02 00 05 0B FF 00 05 05")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mute.clearReceived();
        ScriptedDialogs dialogs;
        c.act();
        EXPECT_EQ(dialogs.texts(), QStringList{});
        EXPECT_TRUE(mute.received().contains(c.request));
        expectLinkFree();
    }
    // Nothing came back, so nothing was stored.
    EXPECT_TRUE(value("Enc", "net_id").startsWith("0001\\")) << value("Enc", "net_id").toStdString();
    EXPECT_EQ(rows(2), (QStringList{"0100 0200", " "}));
}

TEST_F(EncoderMuxTabsTest, ASendWhoseBlockReplyNeverComesWholeEndsInFinish) {
    // The device takes the block and sends the reply header, nothing more.
    FakeTcpDevice half;
    half.setGreeting(lowratefixture::header());
    half.addRule(FakeRule::computed(kNitBlockHead, [](const QByteArray& pending) -> std::optional<ComputedReply> {
        if (pending.size() < 9 + 1024)
            return std::nullopt;
        return ComputedReply{9 + 1024, {{lowratefixture::header(), 0}}};
    }));
    half.start();
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        pickOnNode(nitNode("NIT"), frm->parts.nit().g4Section);
        set("Enc", "IP Address", half.address());
        frm->link.WaitPercent = 1;
        const int rows = frm->alarms.ListView1->Items.Count();
        half.clearReceived();
        ScriptedDialogs dialogs;
        pickOnNode(nitNode("NIT"), frm->parts.nit().g4send);
        EXPECT_EQ(half.received().size(), 9 + 1024);
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), rows + 1);
        EXPECT_EQ(alarmRow(rows).value(2), language == std::string("1") ? "读取设备信息错误!" : "Read error!");
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        expectLinkFree();
        frm.reset();
    }
}

} // namespace encodermuxtabs
