// The six-channel demodulator page's tab change, "TS Data" tab and the
// "PID" tab's Delete, Clear and FreeSend, driven by clicks and keys
// against the fake demodulator.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QTabBar>

namespace {

// Joins the six channels' texts the way the settings keys hold them. The join alone leaves five
// backslashes, so one more closes the last group; six empty groups give exactly six backslashes,
// which equals QString(6, '\\').
QString groups(const QStringList& six) {
    return six.join('\\') + '\\';
}

class Demod6TabsTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    // Constructed from dev, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    FakeDemodulator fake{dev, demod::SixChannel};

    void SetUp() override {
        DemodFixture::SetUp();
        // The version code and TS data go into the fake before the window opens on it, because
        // selecting the device already reads them.
        fake.SetVersionCode(26);
        fake.SetTsData(0x0102, 0x0A0B, 38000);
        openOnDevice(dev, "QPSK Demodulator-6(6B)");
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    }
    // Clicks the tab itself, so the page change runs as it does for a user. The ASSERT leaves only
    // this helper, not the calling test. Clicking the tab that is already open changes nothing,
    // which is why a test that wants the page filled again goes to another tab first.
    void enterTab(int index) {
        QTabBar* bar = page6().PageControl4->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(page6().PageControl4->ActivePageIndex(), index);
    }
    // Flattens each row to "channel PID newPID": a channel 1 entry stored as 00200030 reads "1
    // 0020 0030".
    QStringList pidRows() const {
        QStringList out;
        plat::TListView* v = frm->parts.demod().ListView261;
        for (int i = 0; i < v->Items.Count(); ++i)
            out << v->Items.Item(i)->Caption() + " " + v->Items.Item(i)->SubItems.Strings(0) + " " +
                       v->Items.Item(i)->SubItems.Strings(1);
        return out;
    }
    // The row counts from zero in the list as shown, not by channel, and it must exist.
    void selectPidRow(int row) {
        plat::TListView* v = frm->parts.demod().ListView261;
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualItemRect(v->Items.Item(row)).center());
    }
};

TEST_F(Demod6TabsTest, TabChangesAsATable) {
    struct Row {
        int index;
        bool nitMenus;
        bool timer6;
    };
    // Tab 3 comes first, so that the following row proves the Nit menus are hidden again. Tab 1
    // has to stay last, since the root node checks after the loop look at the page it leaves open.
    const Row rows[] = {{3, true, false}, {0, false, false}, {2, false, false}, {4, false, false}, {1, false, false}};
    for (const Row& r : rows) {
        // Switched on before every change; otherwise a timer stopped by an earlier row would
        // satisfy the later ones.
        frm->frame.Timer6->SetEnabled(true);
        enterTab(r.index);
        EXPECT_EQ(frm->frame.Nit1->isVisible(), r.nitMenus) << r.index;
        EXPECT_EQ(frm->frame.Nit2->isVisible(), r.nitMenus) << r.index;
        EXPECT_EQ(frm->frame.Timer6->Enabled(), r.timer6) << r.index;
    }
    // "Program" with no programs: the root expanded and selected.
    plat::TTreeNode* root = page6().TreeView261->Items.GetFirstNode();
    EXPECT_TRUE(root->Expanded());
    EXPECT_TRUE(root->Selected());
}

TEST_F(Demod6TabsTest, TsDataReadAndSet) {
    enterTab(2);
    Demod6Page& p = page6();
    // Emptied so that "0102" below can only come from this read and not from the one made on
    // selection.
    p.Edit6->clear();
    fake.ClearLog();
    click(p.BitBtn49);
    EXPECT_EQ(fake.Frames(), QList<QByteArray>{hexBytes("01 02 00 05 06 FF 00 01 51")});
    // The two ids are shown as four hex digits with leading zeros, the rate in decimal.
    EXPECT_EQ(p.Edit6->Text(), "0102");
    EXPECT_EQ(p.Edit32->Text(), "0A0B");
    EXPECT_EQ(p.Edit34->Text(), "38000");

    // Keys that are no hex digit are dropped.
    type(p.Edit6, "1x2z3g4");
    EXPECT_EQ(p.Edit6->Text(), "1234");
    type(p.Edit32, "00a2");
    type(p.Edit34, "150000");
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(p.BitBtn50);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish!"});
    // The ids go out as typed, 12 34 and 00 A2, and the rate as three bytes, high byte first:
    // 150000 is 02 49 F0. It is also the highest rate the check lets through.
    EXPECT_EQ(fake.Frames(), QList<QByteArray>{hexBytes("01 01 00 0D 06 FF 00 09 51 12 34 00 A2 02 49 F0")});

    // One above the range, one below it, an empty field and a text that is no decimal number. Each
    // gets the same message, and the check comes before any traffic.
    for (const char* rate : {"150001", "999", "", "1A2B"}) {
        type(p.Edit34, rate);
        fake.ClearLog();
        dialogs.clear();
        click(p.BitBtn50);
        EXPECT_EQ(dialogs.texts(), QStringList{"scope 1000 - 150000"}) << rate;
        EXPECT_TRUE(fake.Frames().isEmpty()) << rate;
    }
}

// The rate goes back as the device sent it while Edit34 shows what the read
// put there (at most 150000); only a typed rate meets the range check.
TEST_F(Demod6TabsTest, TsDataSetWritesTheDevicesOwnRateUnlessOneWasTyped) {
    enterTab(2);
    Demod6Page& p = page6();
    // Three bytes, high byte first, as the frame carries the rate: 200001 becomes 03 0D 41.
    const auto rateBytes = [](uint32_t rate) {
        return QByteArray(1, char(rate >> 16)) + char((rate >> 8) & 0xFF) + char(rate & 0xFF);
    };
    // The shown text is capped at 150000 but has no lower limit, so a device rate of 0 shows as
    // "0" although 0 could not be typed. 0xFFFFFF is the largest value three bytes can hold.
    struct Row {
        uint32_t rate;
        const char* shown;
    } rows[] = {{200001, "150000"}, {150000, "150000"}, {26000, "26000"}, {0xFFFFFF, "150000"}, {0, "0"}};
    for (const Row& r : rows) {
        // The second pass types only the TS id. That must not make the rate count as typed, or
        // 200001 would go back as the capped 150000.
        for (const bool tsIdTyped : {false, true}) {
            SCOPED_TRACE(std::to_string(r.rate) + (tsIdTyped ? ", TS id typed" : ", untouched"));
            fake.SetTsData(0x0102, 0x0A0B, r.rate);
            // Each pass reads afresh, which puts the device's values back in the fields and undoes
            // what the previous pass typed.
            click(p.BitBtn49);
            EXPECT_EQ(p.Edit34->Text(), r.shown);
            if (tsIdTyped)
                type(p.Edit6, "0103");
            fake.ClearLog();
            ScriptedDialogs dialogs;
            click(p.BitBtn50);
            EXPECT_EQ(dialogs.texts(), QStringList{"Finish!"});
            EXPECT_EQ(fake.Frames(), QList<QByteArray>{hexBytes(tsIdTyped ? "01 01 00 0D 06 FF 00 09 51 01 03 0A 0B"
                                                                          : "01 01 00 0D 06 FF 00 09 51 01 02 0A 0B") +
                                                       rateBytes(r.rate)});
        }
    }
    // A rate typed past the cap is refused as before.
    type(p.Edit34, "200001");
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(p.BitBtn50);
    EXPECT_EQ(dialogs.texts(), QStringList{"scope 1000 - 150000"});
    EXPECT_TRUE(fake.Frames().isEmpty());
}

TEST_F(Demod6TabsTest, TsDataSetSaysFinishInChinese) {
    // The window from SetUp is taken down before the language key is written, and the new one then
    // starts with Chinese set.
    frm.reset();
    set("system", "language", "1");
    openShown();
    clickNode("D");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    enterTab(2);
    // The lowest rate the range check accepts, so this covers the lower bound as well.
    type(page6().Edit34, "1000");
    ScriptedDialogs dialogs;
    click(page6().BitBtn50);
    EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8("完成！")});
    EXPECT_EQ(dialogs.last().caption, QString::fromUtf8("提示"));
}

TEST_F(Demod6TabsTest, PidListDeleteAndClear) {
    set("D", "pass_pid", groups({"00200030", "002100310000", "00220032", "00230033", "", ""}));
    set("D", "o_pid", groups({"0030,0100,", "0031,", "0032,", "0033,0030,", "", ""}));
    enterTab(4);
    // An entry is eight hex digits, the PID and its new PID. Channel 2 holds twelve digits; the
    // four left over make no row.
    EXPECT_EQ(pidRows(), (QStringList{"1 0020 0030", "2 0021 0031", "3 0022 0032", "4 0023 0033"}));

    // The only entry of channel 3 deleted: its group stays, empty.
    selectPidRow(2);
    // Row 2 is the third row, channel 3's 0022 to 0032. Its new PID leaves o_pid together with the
    // entry.
    click(page6().BitBtn45);
    EXPECT_EQ(key("pass_pid"), groups({"00200030", "002100310000", "", "00230033", "", ""}));
    EXPECT_EQ(key("o_pid"), groups({"0030,0100,", "0031,", "", "0033,0030,", "", ""}));
    EXPECT_EQ(pidRows().size(), 3);

    // Clear: channels 1, 2 and 4 lose their new PIDs, no other channel's.
    click(page6().BitBtn46);
    EXPECT_EQ(key("pass_pid"), QString(6, '\\'));
    // The match is made per channel: channel 1 loses its 0030 and keeps 0100, while channel 4
    // loses 0033 and keeps its own 0030.
    EXPECT_EQ(key("o_pid"), groups({"0100,", "", "", "0030,", "", ""}));
    EXPECT_TRUE(pidRows().isEmpty());
}

TEST_F(Demod6TabsTest, FreeSendClearsThenSendsEveryChannelWithEntries) {
    set("D", "pass_pid", groups({"01000200", "", "", "0300040003010401", "", ""}));
    enterTab(4);
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(page6().BitBtn48);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish!"});
    QList<QByteArray> expected;
    // All six channels are cleared first, the channel byte running from 0x40 to 0x45. The 40 zero
    // bytes are the room for ten entries of four bytes.
    for (int i = 0; i < 6; ++i)
        expected << hexBytes("01 01 00 2D 06 FF 00 29") + char(0x40 + i) + QByteArray(40, '\0');
    // One entry takes four bytes, so 36 zeros pad the frame. Channel 4 below has two entries,
    // eight bytes, and 32 zeros.
    expected << hexBytes("01 01 00 2D 06 FF 00 29 40 01 00 02 00") + QByteArray(36, '\0');
    expected << hexBytes("01 01 00 2D 06 FF 00 29 43 03 00 04 00 03 01 04 01") + QByteArray(32, '\0');
    EXPECT_EQ(fake.Frames(), expected);

    // An empty list: the six clears only.
    set("D", "pass_pid", QString(6, '\\'));
    // Leaving the tab and coming back fills the list from the changed key.
    enterTab(0);
    enterTab(4);
    fake.ClearLog();
    dialogs.clear();
    click(page6().BitBtn48);
    EXPECT_EQ(fake.Frames().size(), 6);

    // Eleven entries on channel 2 and twelve on channel 5: every entry is
    // listed, the first ten of each go out, and the user reads which
    // entries stayed behind before "Finish!".
    auto run = [](int first, int count) {
        // Builds count entries with rising PIDs, each new PID 0x100 above its PID: run(0x20, 2)
        // gives 0020012000210121.
        QString out;
        for (int k = 0; k < count; ++k)
            out += QString::asprintf("%04X%04X", first + k, first + 0x100 + k);
        return out;
    };
    set("D", "pass_pid", groups({"", run(0x20, 11), "", "", run(0x40, 12), ""}));
    enterTab(0);
    enterTab(4);
    EXPECT_EQ(pidRows().size(), 23);
    fake.ClearLog();
    dialogs.clear();
    click(page6().BitBtn48);
    EXPECT_EQ(dialogs.texts(),
              (QStringList{"CH2: the first 10 of its 11 pass-through PIDs were sent, the other 1 were not.\n"
                           "CH5: the first 10 of its 12 pass-through PIDs were sent, the other 2 were not.",
                           "Finish!"}));
    // Six clears plus one frame each for channels 2 and 5. The ASSERT guards the two indexed
    // frames below.
    ASSERT_EQ(fake.Frames().size(), 8);
    // Ten entries fill the 40 bytes exactly, so no padding follows.
    EXPECT_EQ(fake.Frames()[6], hexBytes("01 01 00 2D 06 FF 00 29 41") + hexBytes(run(0x20, 10).toLatin1().constData()));
    EXPECT_EQ(fake.Frames()[7], hexBytes("01 01 00 2D 06 FF 00 29 44") + hexBytes(run(0x40, 10).toLatin1().constData()));
    // The list and the key keep every entry.
    EXPECT_EQ(key("pass_pid"), groups({"", run(0x20, 11), "", "", run(0x40, 12), ""}));
}

TEST_F(Demod6TabsTest, FreeSendWithoutAnAnswerEndsWithoutAWord) {
    set("D", "pass_pid", groups({"01000200", "", "", "", "", ""}));
    enterTab(4);
    fake.SetScript([](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
        // Picks out the first clear: 9 bytes of header and 40 of data make 49, and 0x40 is channel
        // 1. The link is closed without a reply; other frames get the fake's usual answer.
        if (f.size() == 49 && uint8_t(f[8]) == 0x40 && f[3] == 0x2D)
            return testsupport::ComputedReply{0, {}, true};
        return std::nullopt;
    });
    ScriptedDialogs dialogs;
    click(page6().BitBtn48);
    EXPECT_TRUE(dialogs.texts().isEmpty()); // no "Finish!" either
    // The busy count has to be back at zero after a failed send too.
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

} // namespace
