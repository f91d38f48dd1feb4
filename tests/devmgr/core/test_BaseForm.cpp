// The device window base: the reply walk, the counters of the convention,
// the "havecmd" refusal and the log, and the whole way from a fake device
// through the channel and the main window to the window's items, driven
// turn by turn.
#include "DatFixture.h"
#include "RecordingWindow.h"

#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

using devmgrtest::DatFolder;
using devmgrtest::TRecordingForm;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

namespace {

// Turns until done() holds, each waiting up to 100 ms for bytes.
template <typename Pred>
bool turnUntil(TSendThread* channel, Pred done, int maxTurns = 40) {
    // The condition is asked before each turn, so one that already holds runs no turn. With the
    // default 40 turns of up to 100 ms of waiting for bytes, a condition that never comes true
    // costs about 4 seconds of waiting.
    channel->ReadTimeoutMs = 100;
    for (int i = 0; i < maxTurns && !done(); ++i)
        channel->RunTurn();
    // Back to no waiting, so turns a test runs later by hand return at once. The condition is
    // asked once more for the result, which lets one that came true in the very last turn count.
    channel->ReadTimeoutMs = 0;
    return done();
}

// The main window exists only after start(), or after a test builds it itself. A test that uses
// neither has a null form and must not call logTexts() or go through the device list.
class BaseFormTest : public ::testing::Test {
protected:
    DatFolder dat;
    std::unique_ptr<TFormMain> form;

    void start(const QStringList& devices = {}) {
        // The folder is filled before the main window is made, because the window comes up with
        // these devices already in Glob->Devices. The 2 picks the English texts that most log
        // checks here compare with.
        dat.write(2);
        dat.writeDevices(devices);
        form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
    }
    // The window goes while the folder still exists. The declaration order gives the same
    // guarantee, since members are destroyed last to first.
    void TearDown() override { form.reset(); }

    // A window of the first device, kept by the convention.
    TRecordingForm* recordingWindow(int i = 0) {
        // The pointer returned is only borrowed by the test, and no test deletes it. Take
        // SendThread and TreeDate from this window after the replacement, since the events are
        // addressed with its own device id.
        auto* w = new TRecordingForm;
        devmgrtest::ReplaceDeviceWindow(Glob->Devices.at(i), w);
        return w;
    }
    QStringList logTexts() const {
        QStringList out;
        // A log line is time, device name, address and text, set apart by four spaces. Everything
        // from the fourth field on is taken, so a text that itself held four spaces would stay
        // whole.
        for (const QString& line : form->Memo1->Lines.ToStringList())
            out << line.section("    ", 3);
        return out;
    }
};

// A frame is a kind and a length of four hex digits each, and the length counts bytes. In the
// first row 0103 carries 000B, which is 11: item 0110 takes 2+2+1 bytes and item 0211 takes 2+2+2.
// 01080000 is a completion with nothing in it.
TEST_F(BaseFormTest, ReplyWalkHandsOverItemsAndNeverReadsPastTheText) {
    start({"Dev|127.0.0.9|8192|2|1"});
    struct Row {
        const char* what;
        const char* text;
        // The id as a number and the data as the hex text it came in, in the order handed over.
        QList<QPair<int, QString>> items;
        int completions;
    };
    // Broken frames fall in two groups. Where the walk stops inside a data frame, a 01080000 at
    // the very end of the text still counts, so a damaged reply does not leave the window waiting.
    // A frame of an unknown kind, as 0107, drops what follows it, the completion included.
    const std::vector<Row> rows = {
        {"two items then completion", "0103000B0110000112021100020304" "01080000",
         {{0x110, "12"}, {0x211, "0304"}}, 1},
        {"greeting and completion", "0106000001080000", {}, 1},
        {"empty data reply", "0103000001080000", {}, 1},
        {"item longer than the text", "0103000601100009ABCD", {}, 0},
        {"frame length beyond its items", "010300FF0110000112", {{0x110, "12"}}, 0},
        {"item running past its frame's length ends the walk; the closing completion counts",
         "0103000201100001120211000103" "01080000", {}, 1},
        {"item running past the text; the closing completion counts", "0103000A011000200102" "01080000", {}, 1},
        {"header cut short", "01030006011000", {}, 0},
        {"length not hex ends the walk; the closing completion counts", "0103ZZZZ011000011201080000", {}, 1},
        {"item length not hex", "010300060110XX0112", {}, 0},
        {"item id not hex; the closing completion counts", "01030005ZZ10000112" "01080000", {}, 1},
        {"item data not hex is skipped alone", "0103000A" "01100001ZZ" "0111000134" "01080000",
         {{0x111, "34"}}, 1},
        {"anything else drops the rest", "0107000001080000", {}, 0},
        {"data reply shorter than its header", "010300", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A window of its own for each row, so the items and the count come from that row's text
        // alone.
        TRecordingForm w;
        // Without the content the items would be kept back and Items would stay empty in each row.
        w.BuildContent();
        // Five is more than any row completes, so the count ends at 5 or 4 and the steps that
        // belong to the last completion stay out of this test.
        w.CommandsPending = 5;
        w.WalkReply(row.text, w.CommandsPending, w.PollsPending);
        EXPECT_EQ(w.Items, row.items);
        EXPECT_EQ(w.CommandsPending, 5 - row.completions);
    }
}

TEST_F(BaseFormTest, ItemsBeforeTheContentAreKeptAndHandedOnWhenTheTreeClickBuildsIt) {
    start({"Dev|127.0.0.9|8192|2|1", "Other|127.0.0.10|8192|2|1"});
    TRecordingForm* w = recordingWindow();
    // Does what the channel does for a reply: the text goes into the list first, then the event
    // with the device's id makes the main window have it walked. The call is direct, so the result
    // can be checked on the next line.
    auto feed = [&](const QString& text) {
        w->ReplyList.Add(text);
        TMessage data{DeviceEventMessage, DeviceData, w->TreeDate->DeviceId};
        form->WMDeviceEvent(data);
    };
    // A poll's items reach the tile's hook at once; the content's wait, the
    // last of each id kept in the order they came.
    feed("0103000B0110000112021100020304");
    // The same id a second time. The kept 12 is dropped and AB goes in at the end, behind 0x211.
    feed("0103000501100001AB");
    EXPECT_FALSE(w->ContentBuilt());
    EXPECT_EQ(w->ContentBuilds, 0);
    EXPECT_TRUE(w->Items.isEmpty());
    // The tile's hook got three items for two ids: unlike the kept list, nothing is merged for it.
    EXPECT_EQ(w->StateItems, (QList<QPair<int, QString>>{{0x110, "12"}, {0x211, "0304"}, {0x110, "AB"}}));

    // Selecting the other device leaves this one as it is.
    plat::TTreeView* tree = form->ListTreeView;
    // Clicks go to the viewport, since visualItemRect gives its place in the viewport's
    // coordinates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Glob->Devices.at(1)->Node).center());
    EXPECT_EQ(tree->Selected(), Glob->Devices.at(1)->Node);
    EXPECT_EQ(w->ContentBuilds, 0);

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(w->TreeNode).center());
    EXPECT_EQ(tree->Selected(), w->TreeNode);
    EXPECT_TRUE(w->ContentBuilt());
    EXPECT_EQ(w->ContentBuilds, 1);
    // 0x110 came first but was renewed after 0x211, so it is handed on second and with its newer
    // data.
    EXPECT_EQ(w->Items, (QList<QPair<int, QString>>{{0x211, "0304"}, {0x110, "AB"}}));
    // Handing on empties the kept list, so a later selection cannot deliver the same items again.
    EXPECT_TRUE(w->KeptItems().empty());
    // Built once; items go straight on from now.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Glob->Devices.at(1)->Node).center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(w->TreeNode).center());
    // With the content built the item reaches Items within the call, without another click on the
    // tree.
    feed("0103000501120001CD");
    EXPECT_EQ(w->ContentBuilds, 1);
    EXPECT_EQ(w->Items.last(), qMakePair(0x112, QString("CD")));
}

TEST_F(BaseFormTest, KeptItemsStayWithinTheirBounds) {
    TRecordingForm w;
    // The walk takes both counters by reference. The texts here hold data frames alone, which
    // complete nothing under the default rules, so the starting values do not matter to the
    // result.
    int pending = -1, polls = 0;
    // One id more than the limit: the oldest goes.
    for (int id = 0; id <= TBaseForm::KeptItemsLimit; ++id)
        w.WalkReply("01030005" + QString("%1").arg(id, 4, 16, QChar('0')) + "000112", pending, polls);
    ASSERT_EQ(int(w.KeptItems().size()), TBaseForm::KeptItemsLimit);
    // The ids run from 0 to the limit, both included. Id 0 is the one that had to go, so the front
    // is 1 and the newest is still at the back.
    EXPECT_EQ(w.KeptItems().front().first, 1);
    EXPECT_EQ(w.KeptItems().back().first, TBaseForm::KeptItemsLimit);
    // Long items: the characters kept stay under their limit.
    const QString big(2 * 30000, QChar('A'));
    // Four such items make 240000 characters on top of the short ones, while their number alone is
    // far from breaking the limit on entries. It is the limit on characters that is put to the
    // test.
    for (int id = 0x1000; id < 0x1004; ++id)
        w.WalkReply(QString("0103%1%2%3").arg(30004, 4, 16, QChar('0')).arg(id, 4, 16, QChar('0')).arg(30000, 4, 16, QChar('0')) + big,
                    pending, polls);
    qsizetype chars = 0;
    for (const auto& item : w.KeptItems())
        chars += item.second.size();
    EXPECT_LE(chars, TBaseForm::KeptItemCharsLimit);
    // Room is made by dropping older items, so the one that came last is still there.
    EXPECT_EQ(w.KeptItems().back().first, 0x1003);
    // The bounds hold for the kept list alone: the tile's hook got the limit plus one short items
    // and the four long ones.
    EXPECT_EQ(w.StateItems.size(), TBaseForm::KeptItemsLimit + 1 + 4);
    // A copy, taken before the content is built, because building it empties the kept list.
    const QList<QPair<int, QString>> kept(w.KeptItems().begin(), w.KeptItems().end());
    w.BuildContent();
    EXPECT_EQ(w.Items, kept);
}

TEST_F(BaseFormTest, ReplyRulesTellWhichRepliesCompleteAndWhatTheLastLogs) {
    start({"Dev|127.0.0.9|8192|2|1"});
    TRecordingForm* w = recordingWindow();
    w->BuildContent();
    struct Row {
        const char* what;
        TReplyRules rules;
        bool reading;
        bool writing;
        const char* text;
        // The count is given before and after the walk, so a row shows how many completions the
        // text was worth: 2 and 1 means that the data frame took none and 01080000 took one.
        int pendingBefore;
        int pendingAfter;
        const char* log; // "" for none
        QList<QPair<int, QString>> items;
    };
    // With these rules a data frame takes one from the count itself, a greeting does so only while
    // a write is on, and the closing line is the save text whichever of the two was running.
    TReplyRules dataCompletes;
    dataCompletes.dataFrameCompletes = true;
    dataCompletes.completionLog = TDoneLog::Save;
    dataCompletes.greetingCompletesWhileWriting = true;
    // Here the frame holds one byte before the items and four after them. In 0103000A the 10 bytes
    // are 1 for the module byte, 5 for the item 01100001AB and 4 for the CRC; an item walk that
    // ignored the rules would start one byte too early.
    TReplyRules framed;
    framed.moduleByte = true;
    framed.trailingCrc = true;
    framed.readLog = "ReadYes";
    const std::vector<Row> rows = {
        {"data frame completes and logs the read", dataCompletes, true, false, "0103000501100001AB", 1, 0,
         "Read Complete!", {{0x110, "AB"}}},
        {"the completion logs the save even while reading", dataCompletes, true, false, "0108000001080000", 2, 0,
         "Save Success!", {}},
        {"greeting completes while writing", dataCompletes, false, true, "0106000001060000", 2, 0, "Save Success!", {}},
        {"greeting alone is no completion", dataCompletes, false, false, "0106000001060000", 2, 2, "", {}},
        {"by default a data frame is no completion", TReplyRules{}, true, false, "0103000501100001AB01080000", 2,
         1, "", {{0x110, "AB"}}},
        {"module byte and CRC around the items", framed, true, false,
         "0103000A" "0E" "01100001AB" "DBFA14CB" "0108000001080000", 2, 0, "Read Complete!", {{0x110, "AB"}}},
        // A frame whose CRC fails is used all the same; what follows counts.
        {"a bad CRC", framed, true, false, "0103000A" "0E" "01100001AB" "DEADBEEF" "0108000001080000", 2, 0,
         "Read Complete!", {{0x110, "AB"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        w->ReplyRules = row.rules;
        // The framed rules name their read log by this id, so the text has to be known to the
        // window before the walk reaches the last completion.
        w->WindowTexts.add("ReadYes", "", "Read Complete!");
        // One window serves all rows, so what the row before left in the items, the flags and the
        // counter is set anew before the walk.
        w->Items.clear();
        w->Reading = row.reading;
        w->Writing = row.writing;
        w->CommandsPending = row.pendingBefore;
        // The log goes on through the rows. The number of lines before the walk is what tells this
        // row's lines from older ones.
        const int lines = int(logTexts().size());
        w->WalkReply(row.text, w->CommandsPending, w->PollsPending);
        EXPECT_EQ(w->CommandsPending, row.pendingAfter);
        EXPECT_EQ(w->Items, row.items);
        const bool badCrc = QString(row.text).contains("DEADBEEF");
        // The CRC line is written while the frame is walked, so it stands before the completion's
        // line, at the first new place.
        if (badCrc)
            EXPECT_EQ(logTexts().at(lines), "CRC error in the reply 0103000A0E0110; its values are used.");
        if (*row.log) {
            // The count must be exact: one line for the last completion and one more only for the
            // bad CRC, though two completions came in that text.
            ASSERT_EQ(int(logTexts().size()), lines + 1 + (badCrc ? 1 : 0));
            EXPECT_EQ(logTexts().last(), row.log);
            // The last completion also ends the write. The greeting row starts with Writing set
            // and shows the change.
            EXPECT_FALSE(w->Writing);
        } else {
            EXPECT_EQ(int(logTexts().size()), lines);
        }
    }
}

TEST(RegisterImage, ItemsAreCutAtTheKeptSizeAndShortOnesKeepOrFill) {
    TRegisterImage image;
    int shown = 0;
    // Both rows keep 4 bytes. The first has no fill byte, so bytes a short item does not bring
    // stay as they were; the second has 0xFF, which is put in their place.
    image.AddRows({{0x0110, 4, TWhole::KeptSize(), [&] { ++shown; }}, {0x12A0, 4, TWhole::KeptSize(), {}, {}, 0xFF}});
    // An item is written as two bytes of id, two of length and the kept bytes. The length is what
    // came, not what is kept, so before anything came it is 0 in front of four zero bytes.
    EXPECT_EQ(image.Item(0x0110), QByteArray::fromHex("0110000000000000"));
    // Seeding takes an item in the same form and sets the bytes, but it does not count as having
    // come from the device.
    image.Seed(0x0110, QByteArray::fromHex("0110000411223344"));
    EXPECT_FALSE(image.Received(0x0110));
    struct Row {
        int id;
        const char* data;
        const char* item;
    };
    // The order of the rows matters, since each starts from the bytes the one before left.
    // AABBCCDDEEFF is cut to AABBCCDD with length 6; then 99 replaces the first byte alone and
    // gives 99BBCCDD with length 1. For 0x12A0 a lone 77 becomes 77FFFFFF. Empty data changes only
    // the length.
    for (const Row& row : {Row{0x0110, "AABBCCDDEEFF", "01100006AABBCCDD"}, Row{0x0110, "99", "0110000199BBCCDD"},
                           Row{0x12A0, "0102030405", "12A0000501020304"}, Row{0x12A0, "77", "12A0000177FFFFFF"},
                           Row{0x0110, "", "0110000099BBCCDD"}}) {
        EXPECT_TRUE(image.Store(row.id, QByteArray::fromHex(row.data)));
        EXPECT_EQ(image.Item(row.id).toHex().toUpper(), QByteArray(row.item)) << row.data;
    }
    // An id without a row is refused and leaves no trace; it is missing from the received ids
    // below.
    EXPECT_FALSE(image.Store(0x0999, "x"));
    // Offset and number of bytes, the highest byte first: the kept bytes are 99 BB CC DD, so two
    // from offset 1 are BBCC.
    EXPECT_EQ(image.Value(0x0110, 1, 2), 0xBBCCu);
    EXPECT_EQ(image.Value(0x0110, 3, 2), 0xDD00u); // past the kept bytes: 0
    EXPECT_EQ(image.Length(0x12A0), 1);
    EXPECT_EQ(image.ReceivedIds(), (std::vector<int>{0x0110, 0x12A0}));
}

// A short item is not whole, though an earlier whole item left the bytes
// past it, and is not written back unless typed.
TEST(RegisterImage, AShortItemAfterAWholeOneIsNotWhole) {
    TRegisterImage image;
    // One row that keeps old bytes and one that fills. In both all six bytes hold something after
    // a short item, so whether it is whole has to follow from the length that came, not from the
    // bytes.
    image.AddRows({{0x0110, 6, TWhole::KeptSize()}, {0x12A0, 6, TWhole::KeptSize(), {}, {}, 0xFF}});
    for (const int id : {0x0110, 0x12A0}) {
        const std::string name = std::to_string(id);
        EXPECT_FALSE(image.Sendable(id)) << name;
        EXPECT_TRUE(image.Store(id, QByteArray::fromHex("010203040506")));
        EXPECT_TRUE(image.Whole(id)) << name;
        EXPECT_TRUE(image.Sendable(id)) << name;
        // Two of six bytes. The other four are left from the first item or filled, and neither is
        // what the device has now, so sending them back could change the device.
        EXPECT_TRUE(image.Store(id, QByteArray::fromHex("0A0B")));
        EXPECT_FALSE(image.Whole(id)) << name << ": short after a whole item";
        EXPECT_FALSE(image.Sendable(id)) << name;
        // Being short does not stick: the next item of full length makes the register whole and
        // sendable again.
        EXPECT_TRUE(image.Store(id, QByteArray::fromHex("0C0D0E0F1011")));
        EXPECT_TRUE(image.Whole(id)) << name;
    }
    EXPECT_EQ(image.Item(0x0110).toHex().toUpper(), "011000060C0D0E0F1011");
}

// A byte of several flags, and a value set by two controls: a short item
// goes only once every flag and every part the device did not send was set.
TEST(RegisterImage, FlagsAndPartsOfAFieldCountTypedOnlyWhenEachWasSet) {
    // One step of typing. A part of -1 makes it a flag mark; otherwise bits is not used.
    struct Mark {
        int bits;     // a flag of byte 0, or
        int part;     // part 0 or 1 of the value in bytes 1-4
    };
    struct Case {
        const char* name;
        // How many bytes of the five the device sent, counted from the start: 0 is nothing, 1 the
        // flag byte alone, 5 everything.
        int carried;
        std::vector<Mark> marks;
        bool sendable;
    };
    // The flags to be covered are 0x0F. 0x01 and 0x0E make 0x0F, but one part of the value is
    // still open. 0x07 leaves 0x08 open. 0x05 and 0x0A make 0x0F, and with both parts, in either
    // order, the register may go. With all five bytes come, no mark is needed at all.
    const Case cases[] = {
        {"one flag of the byte that never came", 0, {{0x01, -1}}, false},
        {"every flag the write sends, and the value's MHz", 0, {{0x01, -1}, {0x0E, -1}, {0, 0}}, false},
        {"the value's two parts but a flag left", 0, {{0x07, -1}, {0, 0}, {0, 1}}, false},
        {"every flag and both parts", 0, {{0x05, -1}, {0x0A, -1}, {0, 1}, {0, 0}}, true},
        {"the flags came, the kHz alone typed", 1, {{0, 1}}, false},
        {"the flags came, both parts typed", 1, {{0, 0}, {0, 1}}, true},
        {"the value came, one flag typed inside it", 5, {{0x02, -1}}, true},
    };
    for (const Case& c : cases) {
        TRegisterImage image;
        image.AddRows({{0x0110, 5, TWhole::KeptSize()}});
        // Bits 4-7 of the flag byte are the write's own.
        image.SentBits(0x0110, 0, 0x0F);
        // Cut to the bytes this case carries; with 0 an empty item is stored, which brings no
        // byte.
        image.Store(0x0110, QByteArray::fromHex("0F00000001").left(c.carried));
        for (const Mark& m : c.marks) {
            if (m.part < 0)
                image.MarkTypedBits(0x0110, 0, uint8_t(m.bits));
            else
                image.MarkTypedPart(0x0110, 1, 4, m.part, 2);
        }
        EXPECT_EQ(image.Sendable(0x0110), c.sendable) << c.name;
    }
    // A fresh image into which nothing is stored, to look at the marks themselves rather than at
    // what they allow.
    TRegisterImage image;
    image.AddRows({{0x0110, 5, TWhole::KeptSize()}});
    image.SentBits(0x0110, 0, 0x0F);
    image.MarkTypedBits(0x0110, 0, 0x03);
    EXPECT_TRUE(image.TypedBits(0x0110, 0, 0x02));
    EXPECT_FALSE(image.TypedBits(0x0110, 0, 0x04));
    // Asked for the whole byte, the answer is no while 0x04 and 0x08 are open, though two of its
    // flags were typed.
    EXPECT_FALSE(image.Typed(0x0110, 0, 1));
    image.MarkTypedBits(0x0110, 0, 0x0C);
    // 0x03 and 0x0C make 0x0F. Bits 4-7 were never marked, and the byte still counts as typed
    // because SentBits leaves them out.
    EXPECT_TRUE(image.Typed(0x0110, 0, 1));
    image.MarkTypedPart(0x0110, 1, 4, 1, 2);
    EXPECT_FALSE(image.Typed(0x0110, 1, 4));
    // Forgetting takes part 1 with it. If the mark stayed, part 0 below would complete the value
    // with something typed for an older state.
    image.Forget(0x0110);
    image.MarkTypedPart(0x0110, 1, 4, 0, 2);
    EXPECT_FALSE(image.Typed(0x0110, 1, 4)) << "a part typed before the window forgot counts no more";
}

// A write is the device's bytes with what the operator typed laid on them:
// a field, a flag, a part of a value several controls set; a byte no write
// sends as the device sent it is the window's; a register that did not come
// whole and was not typed where it did not is named in the one box.
TEST(ComposedWrite, TheDevicesBytesGoWithOnlyTheTypedFieldsLaidOnThem) {
    // Takes the message boxes and records them, so the test can count them and read their texts.
    testsupport::ScriptedDialogs boxes;
    TRecordingForm w;
    w.RegisterImage.AddRows({{0x0110, 6, TWhole::KeptSize()}, {0x0111, 2, TWhole::KeptSize()},
                             {0x0112, 2, TWhole::KeptSize()}, {0x0113, 4, TWhole::KeptSize()}});
    // Byte 5 of 0x0110: the write sends only its low flags as the window holds them.
    w.RegisterImage.SentBits(0x0110, 5, 0x0F);
    // Only the first two registers come whole. 0x0112 lacks one of its two bytes and 0x0113 lacks
    // the second half of four.
    w.RegisterImage.Store(0x0110, QByteArray::fromHex("A1A2A3A4A5F5"));
    w.RegisterImage.Store(0x0111, QByteArray::fromHex("B1B2"));
    w.RegisterImage.Store(0x0112, QByteArray::fromHex("C1"));
    w.RegisterImage.Store(0x0113, QByteArray::fromHex("D1D2"));
    // What the window's controls hold. For 0x0110 it is 8 bytes, two more than the row keeps, and
    // those two go along behind the device's bytes. 0x77 differs from the device's bytes, so it
    // shows where a control's byte was used.
    const auto controls = [](int id) {
        return id == 0x0110 ? QByteArray::fromHex("0000000000000000") : QByteArray(id == 0x0113 ? 4 : 2, char(0x77));
    };
    struct Row {
        const char* what;
        std::function<void()> type;
        const char* data0110;
        const char* data0113;
    };
    // The marks add up from row to row, as the window stays the same. Byte 5 came as F5: the low
    // half is the device's 5 and the high half the window's 0, which gives 05, and with flag 0x01
    // typed as 0 it is 04. One typed part takes both bytes of its value from the controls, so A4A5
    // becomes 0000.
    const Row rows[] = {
        {"nothing typed: the device's bytes, the window's own bits and what it holds past them", [] {},
         "A1A2A3A4A5050000", nullptr},
        {"bytes 1-2 typed", [&] { w.RegisterImage.MarkTyped(0x0110, 1, 2); }, "A10000A4A5050000", nullptr},
        {"one flag typed", [&] { w.RegisterImage.MarkTypedBits(0x0110, 5, 0x01); }, "A10000A4A5040000", nullptr},
        {"one part of a value", [&] { w.RegisterImage.MarkTypedPart(0x0110, 3, 2, 0, 2); },
         "A100000000040000", nullptr},
        {"the half of 0x0113 that never came typed", [&] { w.RegisterImage.MarkTyped(0x0113, 2, 2); },
         "A100000000040000", "D1D27777"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.type();
        boxes.clear();
        const TComposedWrite write = w.ComposeRegisters({0x0110, 0x0111, 0x0112, 0x0113}, controls);
        EXPECT_EQ(write.Data(0x0110).toHex().toUpper(), QByteArray(row.data0110));
        EXPECT_EQ(write.Data(0x0111).toHex().toUpper(), "B1B2");
        // No row types the missing byte of 0x0112, so it stays out of each write and is named in
        // each box.
        EXPECT_FALSE(write.Goes(0x0112));
        EXPECT_EQ(write.Goes(0x0113), row.data0113 != nullptr);
        if (row.data0113) {
            EXPECT_EQ(write.Data(0x0113).toHex().toUpper(), row.data0113);
        }
        // One box for the whole call, however many registers stay behind.
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.texts().front().endsWith(row.data0113 ? "0112" : "0112, 0113"))
            << boxes.texts().front().toStdString();
    }
    // The write took the whole value from the controls, but the mark still tells the parts apart.
    EXPECT_TRUE(w.PartTyped(0x0110, 3, 2, 0));
    EXPECT_FALSE(w.PartTyped(0x0110, 3, 2, 1));
    // An id the window composes itself is judged alone.
    boxes.clear();
    // The controls give nothing here, and still the register goes: it came whole, which is all
    // that is judged.
    const TComposedWrite judged = w.ComposeRegisters({0x0111}, [](int) { return QByteArray(); });
    EXPECT_TRUE(judged.Goes(0x0111));
    EXPECT_EQ(boxes.count(), 0u);
}

// What a save leaves out goes in one box: a box that takes every box makes
// each of the window's boxes a line of it; one that takes only what it is
// handed lets the others show at once, and names the items not read whole
// in one line after its other lines, each once, as it ends judges them.
TEST(OneBox, WhatASaveLeavesOutIsNamedInOneBox) {
    using Box = TBaseForm::TOneBox;
    using plat::MsgIcon;
    struct Shown {
        QString text;
        MsgIcon icon;
    };
    struct Row {
        const char* what;
        // Plays the scene in its own scope. A box shows what it gathered when it is destroyed, at
        // the latest as the function returns, so the boxes can be compared right after the call.
        std::function<void(TRecordingForm& w, std::set<int>& whole)> act;
        std::vector<Shown> boxes;
    };
    // The window's own text without its placeholder, so that the rows only add the ids they
    // expect.
    const QString notWhole = TRecordingForm().WindowTexts.text("NotWhole").replace("%s", "");
    // The set is held by reference on purpose. A box asks again when it ends and then has to see
    // ids that were added meanwhile; the set must therefore outlive the box, which it does in the
    // loop below.
    const auto judge = [](const std::set<int>& whole) { return [&whole](int id) { return whole.count(id) > 0; }; };
    // 0x0111 is whole from the start in each row, so where it is handed over it must not be named.
    const Row rows[] = {
        {"every box: the window's boxes are its lines, with the gravest icon",
         [](TRecordingForm& w, std::set<int>&) {
             // It gathers until the scope ends. Information and Warning together show as Warning,
             // the graver of the two.
             const Box box(w);
             w.TellText("a", MsgIcon::Information);
             w.TellText("b", MsgIcon::Warning);
         },
         {{"a\nb", MsgIcon::Warning}}},
        {"handed only: another box shows at once, the handed lines after",
         [](TRecordingForm& w, std::set<int>&) {
             Box box(w, Box::HandedOnly);
             box.Add({"l1", "l2"}, MsgIcon::Information);
             // Shown while the box is still open, which is why it comes before the lines handed
             // over earlier.
             w.TellText("other", MsgIcon::Error);
         },
         {{"other", MsgIcon::Error}, {"l1\nl2", MsgIcon::Information}}},
        {"items not read whole alone: one warning naming each once",
         [&](TRecordingForm& w, std::set<int>& whole) {
             const Box box(w, Box::HandedOnly);
             w.TellNotWhole({0x0110, 0x0111}, judge(whole));
             // 0x0110 is handed over a second time and named once, at the place where it first
             // came.
             w.TellNotWhole({0x0112, 0x0110}, judge(whole));
         },
         {{notWhole + "0110, 0112", MsgIcon::Warning}}},
        {"beside the handed lines: last, with their icon",
         [&](TRecordingForm& w, std::set<int>& whole) {
             Box box(w, Box::HandedOnly);
             // Handed over before l1 but named after it. The box takes the icon of the handed
             // line; the warning icon is for a box that has nothing but such items.
             w.TellNotWhole({0x0112}, judge(whole));
             box.Add({"l1"}, MsgIcon::Information);
         },
         {{"l1\n" + notWhole + "0112", MsgIcon::Information}}},
        {"judged again as it ends: an item that came meanwhile is not named",
         [&](TRecordingForm& w, std::set<int>& whole) {
             const Box box(w, Box::HandedOnly);
             w.TellNotWhole({0x0110, 0x0112}, judge(whole));
             // 0x0110 was short when it was handed over and is whole when the box ends, so only
             // 0x0112 is left to name.
             whole.insert(0x0110);
         },
         {{notWhole + "0112", MsgIcon::Warning}}},
        {"an inner box adds to the outermost, shown once as it ends",
         [&](TRecordingForm& w, std::set<int>& whole) {
             const Box outer(w, Box::HandedOnly);
             {
                 // As it ends, the inner box shows nothing and leaves its line and its item to the
                 // outer one. Items keep the order of handing over across both: 0112, then 0110.
                 Box inner(w, Box::HandedOnly);
                 inner.Add({"l1"}, MsgIcon::Information);
                 w.TellNotWhole({0x0112}, judge(whole));
             }
             w.TellNotWhole({0x0110}, judge(whole));
         },
         {{"l1\n" + notWhole + "0112, 0110", MsgIcon::Information}}},
        {"outside a box: the items' box at once",
         [&](TRecordingForm& w, std::set<int>& whole) { w.TellNotWhole({0x0110, 0x0111}, judge(whole)); },
         {{notWhole + "0110", MsgIcon::Warning}}},
        {"an exception on its way out: its own box alone, of either kind",
         [&](TRecordingForm& w, std::set<int>& whole) {
             for (const Box::TTakes takes : {Box::EveryBox, Box::HandedOnly})
                 try {
                     // When an exception ends the scope, the gathered lines are dropped. Taking
                     // every box, it drops a as well; taking only what is handed, it lets a show
                     // before the throw. So two rounds leave one box.
                     Box box(w, takes);
                     box.Add({"l1"}, MsgIcon::Information);
                     w.TellText("a", MsgIcon::Information);
                     w.TellNotWhole({0x0110}, judge(whole));
                     throw std::runtime_error("conversion");
                 } catch (const std::runtime_error&) {
                 }
         },
         {{"a", MsgIcon::Information}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScriptedDialogs boxes;
        TRecordingForm w;
        std::set<int> whole = {0x0111};
        row.act(w, whole);
        // The number is asserted first, since the loop below reads the shown boxes by index.
        ASSERT_EQ(boxes.count(), row.boxes.size()) << boxes.texts().join('|').toStdString();
        for (size_t k = 0; k < row.boxes.size(); ++k) {
            EXPECT_EQ(boxes.shown()[k].text, row.boxes[k].text);
            EXPECT_EQ(boxes.shown()[k].icon, row.boxes[k].icon) << k;
        }
    }
}

TEST_F(BaseFormTest, AnItemWhoseDisplayFailsSkipsOnlyThatItem) {
    start({"Dev|127.0.0.9|8192|2|1"});
    TRecordingForm* w = recordingWindow();
    QStringList shown;
    // The first row's display throws and the second one's records that it ran, so the test sees
    // whether the walk went on past the failure.
    w->RegisterImage.AddRows({{0x0110, 1, TWhole::KeptSize(), [&] { throw std::runtime_error("bad"); }},
                              {0x0111, 1, TWhole::KeptSize(), [&] { shown << "0111"; }}});
    w->BuildContent();
    // Makes the walk put the items into the image and run the rows' displays.
    w->UseRegisterImage = true;
    w->CommandsPending = 1;
    // Two items of 5 bytes in a frame of 10, then the completion, so that what comes after the
    // failing item is seen at both levels.
    w->WalkReply("0103000A" "0110000101" "0111000102" "01080000", w->CommandsPending, w->PollsPending);
    EXPECT_EQ(shown, QStringList{"0111"});
    // The value is stored before its display runs, so it is there although the display failed.
    EXPECT_EQ(w->RegisterImage.Value(0x0110, 0, 1), 1u);
    EXPECT_EQ(w->CommandsPending, 0);
}

TEST_F(BaseFormTest, CountersLogOnlyTheLastCompletionAndPollsDoNotCount) {
    start({"Dev|127.0.0.9|8192|2|1"});
    TRecordingForm* w = recordingWindow();
    w->ReadCommands = {"010200020110", "010200020111", "010200020112", "010200020113", "010200020114",
                       "010200020115"};
    w->ReadConfig();
    EXPECT_TRUE(w->Reading);
    EXPECT_EQ(w->CommandsPending, 6);
    EXPECT_EQ(w->CommandQueue.Snapshot(), w->ReadCommands);
    EXPECT_EQ(logTexts(), QStringList{"Reading Parameter ..."});

    // Four polls go out meanwhile: their completions come first.
    w->PollList.AddStrings({"A", "B", "C", "D"});
    TMessage poll{DeviceEventMessage, DevicePoll, w->TreeDate->DeviceId};
    form->WMDeviceEvent(poll);
    EXPECT_EQ(w->PollsPending, 4);
    // Ten completions for four polls and six reads. While polls are open they take the
    // completions: after the 4th, 0 polls and 6 commands are left; the 5th brings the commands to
    // 5 and the 10th to 0.
    for (int i = 1; i <= 10; ++i) {
        // Put down before each reply, so that finding it up afterwards proves this completion
        // freed the channel, a poll's as well as a read's.
        w->SendThread->ReadyToSend = false;
        w->ReplyList.Add("01080000");
        TMessage data{DeviceEventMessage, DeviceData, w->TreeDate->DeviceId};
        form->WMDeviceEvent(data);
        EXPECT_TRUE(w->SendThread->ReadyToSend) << i;
        EXPECT_EQ(w->PollsPending, qMax(0, 4 - i)) << i;
        EXPECT_EQ(w->CommandsPending, i <= 4 ? 6 : 6 - (i - 4)) << i;
        // The line from the start of the read stays alone until the tenth completion adds the
        // closing one.
        EXPECT_EQ(logTexts().size(), i < 10 ? 1 : 2) << i;
    }
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    EXPECT_FALSE(w->Reading);

    // A write logs the save text after its n-th completion.
    w->FirstShowPending = false;
    w->WriteCommands = {"0101000600100002000A", "0101000600110002000B"};
    w->WriteConfig();
    EXPECT_EQ(w->CommandsPending, 2);
    EXPECT_FALSE(w->Reading);
    w->WalkReply("0108000001080000", w->CommandsPending, w->PollsPending);
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // Nothing counted: a completion only frees the channel.
    w->CommandsPending = -1;
    w->SendThread->ReadyToSend = false;
    w->WalkReply("01080000", w->CommandsPending, w->PollsPending);
    EXPECT_EQ(w->CommandsPending, -1);
    EXPECT_TRUE(w->SendThread->ReadyToSend);
    // The start of the read, its end and the save; the uncounted completion added no line.
    EXPECT_EQ(logTexts().size(), 3);
}

TEST_F(BaseFormTest, SecondRequestWhileBusyIsRefusedAndWriteWaitsForTheFirstShow) {
    start({"Dev|127.0.0.9|8192|2|1"});
    TRecordingForm* w = recordingWindow();
    w->ReadCommands = {"010200020110"};
    w->WriteCommands = {"0101000600100002000A"};

    // Before the window was shown a write queues nothing, and says nothing.
    w->WriteConfig();
    EXPECT_EQ(w->CommandQueue.Count(), 0);

    // A read does not wait for the first show. It is taken up and leaves one command open, which
    // is what makes the window busy for the next two requests.
    w->ReadConfig();
    testsupport::ScriptedDialogs boxes;
    w->FirstShowPending = false;
    w->ReadConfig();
    w->WriteConfig();
    ASSERT_EQ(boxes.count(), 2u);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.text, "Other Operation is in Progress, Please hold on...");
        EXPECT_EQ(box.caption, " Network Management Software");
        EXPECT_EQ(box.icon, plat::MsgIcon::Information);
    }
    // The refused requests left the queue and the counter as the first read set them.
    EXPECT_EQ(w->CommandQueue.Snapshot(), QStringList{"010200020110"});
    EXPECT_EQ(w->CommandsPending, 1);
}

TEST_F(BaseFormTest, LogLineAndLanguageOfTheWindowTexts) {
    // start() is not used, since it would write 2. With 1 the window takes its Chinese texts.
    dat.write(1);
    dat.writeDevices({QString::fromUtf8("编码|127.0.0.9|8192|2|1")});
    form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    TRecordingForm* w = recordingWindow();
    w->Log(w->WindowTexts.text("saveok"));
    const QString line = form->Memo1->Lines.ToStringList().last();
    const QStringList parts = line.split("    ");
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[1], QString::fromUtf8("编码"));
    EXPECT_EQ(parts[2], "127.0.0.9");
    EXPECT_EQ(parts[3], QString::fromUtf8("保存成功!"));
    // The hour may turn between the log line and this check; the length lets the line pass then.
    EXPECT_TRUE(parts[0].contains(QTime::currentTime().toString("HH:")) || parts[0].size() > 8);
    EXPECT_EQ(w->Dialog1.Filter, "*.VQCon|*.VQCon");
}

TEST_F(BaseFormTest, GetFromAFakeDeviceReachesTheWindowThroughTheMainWindow) {
    FakeTcpDevice device;
    // The request is the command 010200020110 as bytes. The answer's frame length 000A is 10: 6
    // bytes for item 0110 with ABCD and 4 for item 0111, which has no data. The completion follows
    // in the same answer.
    device.addRule(FakeRule::exact(hexBytes("01 02 00 02 01 10"),
                                   hexBytes("01 03 00 0A 01 10 00 02 AB CD 01 11 00 00") + hexBytes("01 08 00 00")));
    // The fake device listens before the main window comes up, as the channel connects without a
    // click.
    device.start();
    start({"Dev|" + device.address() + "|8192|2|1"});
    TREquClass* record = Glob->Devices.at(0);
    TRecordingForm* w = recordingWindow();
    // The device is selected before it is connected, so the toolbar shows the unconnected state
    // and has to be brought up to date by the login.
    form->ListTreeView->SetSelected(record->Node);
    EXPECT_EQ(w->FirstShowPending, true);

    TSendThread* channel = w->SendThread;
    // From here the test runs the channel's turns itself, so nothing happens on the connection
    // between two checks.
    channel->BeginStepping();
    ASSERT_TRUE(turnUntil(channel, [&] { return channel->LoggedIn.load(); }));
    EXPECT_EQ(w->Events, QStringList{"loggedin"});
    EXPECT_EQ(record->Node->ImageIndex(), 1);
    EXPECT_EQ(record->Node->SelectedIndex(), 1);
    EXPECT_EQ(record->StateTile->LampColour, TFormStates::LampOnline);
    EXPECT_EQ(logTexts().last(), "Connection is Success!");
    // The selection handler ran again: connected now.
    EXPECT_FALSE(form->ToolButton6->isEnabled());
    EXPECT_TRUE(form->ToolButton7->isEnabled());

    w->ReadCommands = {"010200020110"};
    form->ToolButton9Click();
    ASSERT_TRUE(turnUntil(channel, [&] { return w->CommandsPending == 0; }));
    // An item without data is handed over too, with an empty text.
    EXPECT_EQ(w->Items, (QList<QPair<int, QString>>{{0x110, "ABCD"}, {0x111, ""}}));
    EXPECT_EQ(w->Events, (QStringList{"loggedin", "data", "data"}));
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    EXPECT_TRUE(channel->ReadyToSend);

    // The device drops the link: queue emptied, counters reset, images back.
    w->CommandQueue.Add("010200020112");
    w->CommandsPending = 1;
    w->ReplyList.Add("leftover");
    device.dropConnections();
    ASSERT_TRUE(turnUntil(channel, [&] { return w->Events.last() == "disconnected"; }));
    // Back to -1, not 0, so a completion that still comes is not taken for the end of a read.
    EXPECT_EQ(w->CommandsPending, -1);
    EXPECT_EQ(w->PollsPending, 0);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->ReplyList.Count(), 0);
    EXPECT_EQ(record->Node->ImageIndex(), 0);
    EXPECT_EQ(record->StateTile->LampColour, TFormStates::LampOffline);
    EXPECT_EQ(logTexts().last(), "Connection  failed!");
    EXPECT_TRUE(form->ToolButton6->isEnabled());

    // The toolbar connects again; the tree menu disconnects.
    form->ToolButton6Click();
    ASSERT_TRUE(turnUntil(channel, [&] { return channel->LoggedIn.load(); }));
    EXPECT_TRUE(w->ChannelConnected());
    form->N2->trigger();
    // No turn is run in between: the menu's disconnect takes effect within the call.
    EXPECT_FALSE(w->ChannelConnected());
    EXPECT_EQ(w->Events.last(), "disconnected");
}

TEST_F(BaseFormTest, AddedTcpDeviceConnectsAtOnceAndCloseOfAllDisconnectsEveryOne) {
    FakeTcpDevice a, b;
    a.start();
    b.start();
    start({"A|" + a.address() + "|8192|2|1", "B|" + b.address() + "|8192|5|3"});
    // True only once every device is connected; the first one that is not ends the search.
    auto connected = [] {
        for (TREquClass* d : Glob->Devices)
            if (!d->DeviceForm->ChannelConnected())
                return false;
        return true;
    };
    // No stepping here: the channels work by themselves while the events are pumped.
    ASSERT_TRUE(plat::pumpUntil(connected, 3000));
    EXPECT_EQ(Glob->Devices[1]->SendThread->TreeDate, Glob->Devices[1]->TreeDate);

    Glob->DisconnectAll();
    for (TREquClass* d : Glob->Devices)
        EXPECT_FALSE(d->DeviceForm->ChannelConnected());
    ASSERT_TRUE(a.waitForConnections(1, 1000));
    // The closing is also checked from the devices' side, where it arrives later, so events are
    // pumped until both have seen it.
    EXPECT_TRUE(plat::pumpUntil([&] { return a.openConnections() == 0 && b.openConnections() == 0; }, 3000));
}

TEST_F(BaseFormTest, ModifyReconnectsOnlyWhenTheAddressChanges) {
    FakeTcpDevice first, second;
    first.start();
    second.start();
    start({"Dev|" + first.address() + "|8192|2|1"});
    TREquClass* record = Glob->Devices.at(0);
    TRecordingForm* w = recordingWindow();
    w->SendThread->BeginStepping();
    ASSERT_TRUE(turnUntil(w->SendThread, [&] { return w->SendThread->LoggedIn.load(); }));
    // Connections counted so far. A reconnect to the same address would raise the number even if
    // the link were up again by the time it is checked.
    const int before = first.connectionCount();

    record->Modify("Renamed", first.address());
    EXPECT_EQ(first.connectionCount(), before);
    EXPECT_EQ(record->Node->Text(), "Renamed");
    EXPECT_TRUE(w->SendThread->LoggedIn);

    record->Modify("Renamed", second.address());
    ASSERT_TRUE(second.waitForConnections(1, 2000));
    EXPECT_EQ(record->TreeDate->IP(), second.address());
    // The change is also in the device list on disk, with the fields that were not changed as they
    // were.
    EXPECT_EQ(dat.devices(), QStringList{"Renamed|" + second.address() + "|8192|2|1"});
}

// The monitor switched between the channel queueing its polls and the
// window hearing of them: the window counts the polls that went, so a
// poll's completion never ends the read, and the read's last one does.
TEST_F(BaseFormTest, APollCountsWhatTheChannelQueuedWhateverTheMonitorIsNow) {
    start({"Dev|127.0.0.9|8192|2|1"});
    TRecordingForm* w = recordingWindow();
    w->PollList.AddStrings({"A", "B", "C"});
    struct Row {
        const char* name;
        int queued;          // polls the channel put in the queue
        bool monitorOnAfter; // the monitor when the window hears of them
    };
    for (const Row& row : {Row{"all queued, then switched off", 3, false}, Row{"one queued, then switched on", 1, true}}) {
        SCOPED_TRACE(row.name);
        w->ReadCommands = {"010200020110"};
        w->ReadConfig();
        ASSERT_EQ(w->CommandsPending, 1);
        // Both rows write to one log, so the end of this read is told by the rise over this
        // number.
        const qsizetype reads = logTexts().count("Read Complete!");
        // Set by hand in place of the channel. In both rows the monitor's state afterwards
        // suggests another number than the one queued: off with 3 queued, and on with 1 queued
        // from a list of three.
        w->SendThread->PollsQueued = row.queued;
        if (Glob->MonitorOn != row.monitorOnAfter)
            form->ToolButton15Click();
        TMessage poll{DeviceEventMessage, DevicePoll, w->TreeDate->DeviceId};
        form->WMDeviceEvent(poll);
        EXPECT_EQ(w->PollsPending, row.queued);
        // One round more than the polls. With 3 queued, the first three completions belong to them
        // and the fourth ends the read; at the top of each round the end must not be logged yet.
        for (int i = 0; i <= row.queued; ++i) {
            EXPECT_EQ(logTexts().count("Read Complete!"), reads) << i;
            w->ReplyList.Add("01080000");
            TMessage data{DeviceEventMessage, DeviceData, w->TreeDate->DeviceId};
            form->WMDeviceEvent(data);
        }
        EXPECT_EQ(w->CommandsPending, 0);
        EXPECT_EQ(logTexts().count("Read Complete!"), reads + 1);
    }
}

TEST_F(BaseFormTest, MonitorSwitchFeedsTheChannels) {
    start({"Scr|127.0.0.9|8192|4|1"});
    TSendThread* channel = Glob->Devices.at(0)->SendThread;
    // Asserted before the call, since an empty function must not be called.
    ASSERT_TRUE(channel->MonitorOn);
    EXPECT_TRUE(channel->MonitorOn());
    EXPECT_EQ(channel->MonitorPeriodMs(), 10000);
    form->ToolButton15Click();
    EXPECT_FALSE(channel->MonitorOn());
    // The switch is saved as it is thrown, not when the window closes.
    EXPECT_EQ(dat.ini().readString("Setting", "ISSend", ""), "0");
    form->ToolButton15Click();
    // The same channel object sees each change because it asks for the state through the function
    // instead of holding a copy.
    EXPECT_TRUE(channel->MonitorOn());
}

} // namespace
