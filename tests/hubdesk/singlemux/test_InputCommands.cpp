// The single-channel multiplexer's "Search" from the input tree's menu, as
// the fake multiplexer receives it.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QMenu>

namespace {

using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kHello = hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00");

// Search1 runs a whole command: the question, the search, the emptying of the output keys, the
// upload of an empty image and a closing box. remember() has to run before a test's first search,
// since without a remembered address the command ends right after the question. seen marks where
// the datagrams of interest begin in the device's record.
class SearchTest : public SingleMuxFixture {
protected:
    SingleMux& sm() const { return frm->parts.singleMux(); }
    qsizetype seen = 0;
    // The address remembered as selecting the device does; what came before
    // is not looked at any more.
    void remember() {
        // Connecting stores the device's address, and the socket is closed again so that the
        // command starts without one. The count is taken last, which leaves the hellos of this
        // connection before seen.
        frm->udp.ConnectUdpDevice("S");
        frm->udp.CloseUdpSocket();
        seen = device.peer().received().size();
    }
    // What the device received since, without the hellos.
    QList<QByteArray> requests() {
        QList<QByteArray> out;
        const auto all = device.peer().received();
        for (qsizetype i = seen; i < all.size(); ++i)
            if (all[i].data != kHello)
                out << all[i].data;
        return out;
    }
    plat::TTreeNode* inputNode(const QString& channel, const QString& table = QString()) const {
        // An empty channel gives the root. A name that is not found falls back as well, a channel
        // to the root and a table to its channel, so a misspelt one selects a higher node without
        // failing.
        plat::TTreeNode* n = sm().TreeView5->Items.GetFirstNode();
        for (int i = 0; !channel.isEmpty() && i < n->Count(); ++i)
            if (n->Item(i)->Text() == channel) {
                n = n->Item(i);
                break;
            }
        for (int i = 0; !table.isEmpty() && i < n->Count(); ++i)
            if (n->Item(i)->Text() == table)
                return n->Item(i);
        return n;
    }
};

TEST_F(SearchTest, YesSearchesBySelectedLevelThenEmptiesTheOutput) {
    sm().SearchPollLimit = 5;
    device.completeSearchAfterPolls(2);
    const struct {
        const char* what;
        QString channel, table;
        const char* search; // nullptr: none sent
    } cases[] = {
        {"the root: every input", "", "", "20 12 00 01 03 00 05 00 1B 00 01 00"},
        {"CH3: that input", "CH3", "", "20 12 02 01 03 00 05 00 1C 00 01 00"},
        {"a node below a channel: no search", "CH3", "PMT", nullptr},
    };
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            remember();
            // The command empties both output keys, so they are filled anew in each round;
            // otherwise the checks after it could pass on what the round before left behind.
            device.completeSearchAfterPolls(2);
            set("S", "o_i_td", "0,");
            set("S", "o_pid", "0100,\\\\\\\\\\\\\\\\");
            sm().TreeView5->SetSelected(inputNode(c.channel, c.table));
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            // The menu offers no Search below a channel: there the handler
            // itself searches nothing.
            if (c.table.isEmpty())
                sm().Search1->trigger();
            else
                sm().Search1Click();
            ASSERT_EQ(boxes.count(), 2u);
            EXPECT_EQ(boxes.shown()[0].text, language ? QStringLiteral("搜索节目，系统将清除复用信息，是否继续(Y/N)?")
                                                      : QStringLiteral("If Continue,All Setting will be Clear(Y/N)?"));
            EXPECT_EQ(boxes.shown()[0].buttons, plat::MsgButtons::YesNo);
            EXPECT_EQ(boxes.last().text, language ? QStringLiteral("完成！") : QStringLiteral("Finish"));
            // Below a channel no search goes out, yet the output is still emptied and the image
            // sent, so there is at least one request in each case.
            const QList<QByteArray> sent = requests();
            ASSERT_FALSE(sent.isEmpty());
            if (c.search)
                EXPECT_EQ(sent.first(), hexBytes(c.search));
            else
                EXPECT_FALSE(sent.first().startsWith(hexBytes("20 12 02 01 03")));
            // The empty image went out and the output keys are empty.
            EXPECT_EQ(sent.last().left(3), hexBytes("20 12 30"));
            EXPECT_EQ(value("S", "o_i_td"), "");
            // An emptied o_pid is not an empty text: the PID goes and the eight separators stay.
            EXPECT_EQ(value("S", "o_pid"), QString(8, '\\'));
            EXPECT_EQ(frm->udp.UdpSocket, nullptr);
            // Usable again where the menu offers it.
            EXPECT_EQ(sm().Search1->isEnabled(), c.table.isEmpty());
        }
    }
}

TEST_F(SearchTest, NoSendsNothingAndAFailedSearchResetsNothing) {
    remember();
    set("S", "o_i_td", "0,");
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        sm().Search1->trigger();
        // The question alone: after a No there is no closing box either.
        EXPECT_EQ(boxes.count(), 1u);
    }
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(value("S", "o_i_td"), "0,");

    // The device never reports completion.
    sm().SearchPollLimit = 3;
    device.completeSearchAfterPolls(0);
    // remember() is not needed again here: the address stays stored when the command closes its
    // socket, so the second round reaches the device too.
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        sm().Search1->trigger();
        EXPECT_EQ(boxes.last().text, language ? QStringLiteral("错误！") : QStringLiteral("Error!"));
    }
    EXPECT_EQ(value("S", "o_i_td"), "0,");
    // 20 12 30 begins an upload to the output. Sent after a failed search, it would empty the
    // device's output while the stored keys still list programs.
    for (const QByteArray& r : requests())
        EXPECT_FALSE(r.startsWith(hexBytes("20 12 30"))) << r.toHex().toStdString();

    // No address remembered: the socket cannot be opened, and the command
    // ends without a word once the output tree's details are gone.
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        frm->udp.UdpDeviceAddress.clear();
        plat::TTreeNode* pmt = sm().TreeView6->Items.GetFirstNode()->Item(1);
        plat::TTreeNode* program = sm().TreeView6->Items.AddChild(pmt, "1-1:News");
        sm().TreeView6->Items.AddChild(program, "detail");
        // The failed searches above left requests in the record; moving the mark keeps them out of
        // the check for none below.
        seen = device.peer().received().size();
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        sm().Search1->trigger();
        EXPECT_EQ(boxes.count(), 1u);
        // The detail below the program is gone, while the program's own node stays in the tree.
        EXPECT_EQ(program->Count(), 0);
        EXPECT_TRUE(requests().isEmpty());
        EXPECT_EQ(value("S", "o_i_td"), "0,");
        EXPECT_EQ(frm->udp.UdpSocket, nullptr);
        EXPECT_TRUE(sm().Search1->isEnabled());
    }
}

TEST_F(SearchTest, ADeviceThatAnswersNoImageChunkStillEndsInFinish) {
    sm().SearchPollLimit = 5;
    // UploadImage returns 0 whether or not its chunks are answered, so the command has no failure
    // to report here.
    device.setAnswersWrites(false);
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        remember();
        device.completeSearchAfterPolls(2);
        set("S", "o_i_td", "0,");
        sm().TreeView5->SetSelected(inputNode(""));
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        sm().Search1->trigger();
        EXPECT_EQ(boxes.texts(), (language ? QStringList{"搜索节目，系统将清除复用信息，是否继续(Y/N)?", "完成！"}
                                           : QStringList{"If Continue,All Setting will be Clear(Y/N)?", "Finish"}));
        // The search, then the empty image whole in one datagram.
        const QList<QByteArray> sent = requests();
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0], hexBytes("20 12 00 01 03 00 05 00 1B 00 01 00"));
        // 765 = 13 header bytes + 752 of image, which is four packets of 188. The header agrees:
        // 0x02F6 = 752 + 6, 0x02F2 = 752 + 2, and chunk 0 is also the last.
        EXPECT_EQ(sent[1].size(), 765);
        EXPECT_EQ(sent[1].left(13), hexBytes("20 12 30 01 01 02 F6 00 90 02 F2 00 00"));
        EXPECT_EQ(value("S", "o_i_td"), "");
        EXPECT_EQ(frm->udp.UdpSocket, nullptr);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

TEST_F(SearchTest, AMaxTsThatIsNoNumberEmptiesTheOutputKeysAndSendsNoImage) {
    sm().SearchPollLimit = 5;
    // The two values stop the upload at different points. "x" throws after the keys are emptied,
    // so no further box appears; "70000" does convert, is refused with a message, and the command
    // still runs on to "Finish".
    const struct {
        const char* maxTs;
        QStringList boxes;
    } cases[] = {
        // The conversion ends the command: the keys emptied, no "Finish".
        {"x", {"If Continue,All Setting will be Clear(Y/N)?"}},
        {"70000",
         {"If Continue,All Setting will be Clear(Y/N)?", "Invalid value for max_ts: \"70000\". Nothing was sent.", "Finish"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxTs);
        remember();
        device.completeSearchAfterPolls(2);
        set("S", "max_ts", c.maxTs);
        set("S", "o_i_td", "0,");
        set("S", "o_i_pg", "0,");
        set("S", "o_pid", "0100,\\\\\\\\\\\\\\\\");
        sm().TreeView5->SetSelected(inputNode(""));
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        sm().Search1->trigger();
        EXPECT_EQ(boxes.texts(), c.boxes);
        // The search only: no image goes out.
        const QList<QByteArray> sent = requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0], hexBytes("20 12 00 01 03 00 05 00 1B 00 01 00"));
        // max_ts keeps the text it was given: the command neither corrects nor clears it.
        expectValues({{"S", "o_i_td", ""}, {"S", "o_i_pg", ""}, {"S", "o_pid", QString(8, '\\')}, {"S", "max_ts", c.maxTs}});
        EXPECT_EQ(frm->udp.UdpSocket, nullptr);
        // The page's commands are offered again and the link is free.
        EXPECT_TRUE(sm().Search1->isEnabled());
        // Both marks have to be given back even when the conversion ends the command early, so
        // their release cannot depend on reaching the normal end.
        EXPECT_FALSE(sm().PageCommandRunning);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

TEST_F(SearchTest, ASecondStartWhileOneRunsIsIgnored) {
    remember();
    sm().SearchPollLimit = 3;
    device.completeSearchAfterPolls(0);
    int waits = 0;
    // Enabled by hand, so that its being disabled during the command and restored afterwards can
    // be seen.
    sm().Savetooutput1->setEnabled(true);
    // The hook runs inside the first command's wait, so its call of Search1Click is nested in that
    // command. Were the call not ignored, it would ask the question again and its own waits would
    // nest deeper still.
    frm->link.OnWaitMs = [&](int) {
        device.settle();
        ++waits;
        // While it waits the item is disabled, and a start from code is
        // ignored as well.
        EXPECT_FALSE(sm().Search1->isEnabled());
        EXPECT_FALSE(sm().Savetooutput1->isEnabled());
        sm().Search1Click();
    };
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::Yes);
    sm().Search1Click();
    // At least one wait for each of the three polls allowed; the bound leaves room for waits
    // elsewhere in the command.
    EXPECT_GE(waits, 3);
    EXPECT_EQ(boxes.count(), 2u); // one question, one "Error!"
    EXPECT_TRUE(sm().Search1->isEnabled());
    EXPECT_TRUE(sm().Savetooutput1->isEnabled());
}

} // namespace
