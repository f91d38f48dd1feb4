// The eight-channel QAM modulator's window against a fake of plain register
// frames, loaded from Hubdesk.Dat into the real main window: the first read
// and what it shows, the two frequency plans and the QAM save, the input
// rows typed and saved, the program read of an input from the shared
// program-read stream, the tabs' reads, the ports, the login reads and the
// toolbar's save that the main window keeps disabled.
#include "DeviceWindowFixture.h"
#include "FakeQamOne.h"
#include "EightChannelQamCapture.h"
#include "FakeRegisterDevice.h"

#include "common/IPEdit.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <map>

using devmgrtest::FakeQamOne;
using devmgrtest::SubtreeTexts;
using testsupport::ScriptedDialogs;

namespace {

// Packs a number as the device's registers hold it: two bytes of integer part, then two of
// thousandths, high byte first in both. whole(6, 875) gives 00 06 03 6B, since 875 is 0x036B, and
// whole(800, 0) gives 03 20 00 00. The second argument counts thousandths, so 48.5 needs 500, not
// 5.
QByteArray whole(int integer, int thousandths) {
    return QByteArray(1, char(integer >> 8)) + char(integer) + char(thousandths >> 8) + char(thousandths);
}

// SetUp fills the fake's registers before open() loads the window, because the window's first read
// takes its values from them. A test that needs other start values sets them before calling
// open(), and a test that changes a register later needs a new read to see it. Until open() has
// run, w is null, so planOf, settle and reply depend on it.
class EightChannelQamWindow : public devmgrtest::DeviceWindowTest {
protected:
    devmgrtest::FakeRegisterDevice fake{device};
    TForm_DVB_C8QAM* w = nullptr;

    void SetUp() override {
        fake.set(0x1120, QByteArray::fromHex("01000210"));
        fake.set(0x1100, QByteArray::fromHex("0A000005" "001122334455" "0A000001" "FFFFFF00"));
        fake.set(0x1110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F"));
        QByteArray table;
        // Eight entries of 12 bytes make the 96-byte table: four of address, two of port, six of
        // MAC. Only the port's low byte varies with the row, so row 3 holds 10 03, port 0x1003 or
        // 4099, and a row mixed up with another shows in its port.
        for (int n = 1; n <= 8; ++n)
            table += QByteArray::fromHex("EF020202") + char(0x10) + char(n) + QByteArray::fromHex("01005E020202");
        fake.set(0x1200, table);
        // These three registers hold one byte per input: enable, lock, overflow. Inputs 1 and 2
        // are enabled, with 01 and 02 to show that the value itself is kept; input 2 alone is
        // locked; input 3 alone overflows. The tests on rows, lamps and the program read rest on
        // this pattern.
        fake.set(0x1300, QByteArray::fromHex("0102000000000000"));
        fake.set(0x1400, QByteArray::fromHex("0001000000000000"));
        fake.set(0x1500, QByteArray::fromHex("0000010000000000"));
        // Both groups as a new device has them: their plans coincide.
        for (int base : {0x0000, 0x0009}) {
            fake.set(base + 0, whole(800, 0));
            fake.set(base + 1, QByteArray(1, char(0x04)));
            fake.set(base + 2, whole(6, 875));
            fake.set(base + 3, QByteArray(1, char(0)));
            fake.set(base + 4, QByteArray(1, char(0)));
            fake.set(base + 5, QByteArray(1, char(0x01)));
        }
        // Each output's registers sit under its number as the high byte. Values carry n where the
        // tests tell outputs apart: the attenuation byte counts half steps, so output 5 shows 2.5,
        // and the rates end in n, so output 3 shows 38.003 in and 38.103 out. Output 2 is the one
        // whose switch byte is 1.
        for (int n = 1; n <= 8; ++n) {
            const int c = n << 8;
            fake.set(c | 0x00, QByteArray(1, char(n == 2 ? 1 : 0)));
            fake.set(c | 0x01, QByteArray(1, char(n)));
            fake.set(c | 0x02, QByteArray(1, char(0)));
            fake.set(c | 0x03, QByteArray(1, char(1)));
            fake.set(c | 0x04, whole(38, n));
            fake.set(c | 0x05, whole(38, 100 + n));
            fake.set(c | 0x08, QByteArray(1, char(0xFF)));
            fake.set(c | 0x09, FakeQamOne::nullPackets(5));
            fake.set(c | 0x0A, FakeQamOne::nullPackets(5));
            fake.set(c | 0x0B, QByteArray(12, char(0)));
        }
    }
    void open(int lag = 2) { openWindow(w, 7, 1, lag); }
    bool settle() { return settleWindow(w, 600); }
    QStringList framesSince(qsizetype from) { return fake.frames().mid(from); }
    // Gives the plan list's rows as caption, space and first subitem, such as "CH1 808.000", so
    // that a whole plan compares in one expectation. The group counts from 0.
    QStringList planOf(int group) const {
        QStringList out;
        plat::TListView* list = w->Groups[size_t(group)].Plan;
        for (int i = 0; i < list->Items.Count(); ++i)
            out << list->Items[i]->Caption() + " " + list->Items[i]->SubItems.Strings(0);
        return out;
    }
    // Selects all of an edit and types `text` (and Enter when asked).
    static void type(plat::TEdit* edit, const QString& text, bool enter = false) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    // A reply handed to the window as its channel hands one.
    void reply(const QString& hex) {
        w->ReplyList.Add(hex);
        TMessage m;
        m.WParam = DeviceData;
        w->HandleDeviceMessage(m);
    }
};

// Builds the expected request frames: 0102, a two-byte length, then two bytes per register id, so
// six ids give length 000C and seven give 000E. Seven single reads, two for the groups, eight for
// the outputs and sixteen for the slot pieces make 33. The slot pieces are asked for one by one
// and come last.
QStringList firstRead() {
    QStringList reads = {"010200021120", "010200021100", "010200021110", "010200021200",
                         "010200021300", "010200021400", "010200021500", "0102000C000000010002000300040005",
                         "0102000C0009000A000B000C000D000E"};
    for (int n = 1; n <= 8; ++n) {
        QString ids;
        for (const char* r : {"00", "01", "02", "03", "04", "05", "08"})
            ids += "0" + QString::number(n) + r;
        reads << "0102000E" + ids;
    }
    for (int n = 1; n <= 8; ++n)
        reads << "010200020" + QString::number(n) + "09" << "010200020" + QString::number(n) + "0A";
    return reads;
}

} // namespace

// Follows the register values of SetUp into the window, then hands it replies written by hand for
// cases the fake does not produce. The later replies build on the state left by the earlier ones,
// so their order matters.
TEST_F(EightChannelQamWindow, TheFirstShowReadsThirtyThreeItemsInOrderAndShowsThem) {
    open();
    EXPECT_EQ(fake.frames(), firstRead());
    EXPECT_EQ(w->PageControl1->count(), 3);
    EXPECT_EQ(w->PageControl1->tabText(2), "Network Parameter");
    EXPECT_EQ(w->PageControl2->tabText(0), "Input");
    EXPECT_EQ(w->PageControl2->tabText(1), "Nit");
    EXPECT_EQ(w->Label79->text(), "1.0.2.10");
    EXPECT_EQ(w->Ports->ServiceIP->IPString(), "10.0.0.5");
    EXPECT_EQ(w->Ports->IPEdit3->IPString(), "255.255.255.0");
    EXPECT_EQ(w->Ports->MaskEdit2->Text(), "0A-0B-0C-0D-0E-0F");
    EXPECT_FALSE(w->Ports->MaskEdit1->isEnabled());
    const TGatewayChannelRow& row3 = w->Ports->Rows[2];
    EXPECT_EQ(row3.Ip->objectName(), "IP3");
    EXPECT_EQ(row3.Ip->IPString(), "239.2.2.2");
    EXPECT_EQ(row3.Port->Text(), QString::number(0x1003));
    EXPECT_EQ(row3.Mac->Text(), "01-00-5E-02-02-02");
    // Enables: any byte but 0 ticks, and the row follows its box.
    EXPECT_TRUE(w->Ports->Rows[0].Check->Checked());
    EXPECT_TRUE(w->Ports->Rows[1].Check->Checked());
    EXPECT_FALSE(row3.Check->Checked());
    EXPECT_TRUE(w->Ports->Rows[1].Ip->isEnabled());
    EXPECT_FALSE(row3.Ip->isEnabled());
    // Lock and overflow per input, ticked or not; the tree's roots follow the lock.
    EXPECT_FALSE(w->Ports->Rows[0].Lock->IsGreen());
    EXPECT_TRUE(w->Ports->Rows[1].Lock->IsGreen());
    EXPECT_FALSE(row3.Overflow->IsGreen());
    EXPECT_TRUE(w->Ports->Rows[3].Overflow->IsGreen());
    EXPECT_EQ(w->Inputs->InputRoot(0)->ImageIndex(), 0);
    EXPECT_EQ(w->Inputs->InputRoot(1)->ImageIndex(), 1);
    EXPECT_EQ(w->Inputs->InputRoot(7)->Text(), "IP TS 8:");
    // The QAM tab.
    EXPECT_EQ(w->Groups[0].Frequency->Text(), "800.000");
    EXPECT_EQ(w->Groups[1].SymbolRate->Text(), "6.875");
    EXPECT_EQ(w->Groups[1].Constellation->ItemIndex(), 2);
    // The first mode leaves out the start frequency itself: with 8 per step the channels are 800 +
    // 8, + 16, + 24 and + 32.
    EXPECT_EQ(planOf(0), (QStringList{"CH1 808.000", "CH2 816.000", "CH3 824.000", "CH4 832.000"}));
    EXPECT_EQ(planOf(1), planOf(0));
    EXPECT_EQ(w->Outputs[1].Switch->ItemIndex(), 1);
    EXPECT_EQ(w->Outputs[0].Switch->ItemIndex(), 0);
    EXPECT_EQ(w->Outputs[4].Attenuation->Text(), "2.5");
    EXPECT_TRUE(w->Outputs[7].Overflow->IsGreen());
    EXPECT_EQ(w->Outputs[2].InputRate->text(), "38.003");
    EXPECT_EQ(w->Outputs[2].OutputRate->text(), "38.103");
    EXPECT_EQ(record->StateTile->StatusText, "");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Reading Parameter ...", "Read Complete!"}));
    // The register image keeps the items at their sizes, in the device's order.
    const std::vector<int> ids = w->RegisterImage.ReceivedIds();
    ASSERT_GE(ids.size(), 7u);
    EXPECT_EQ((std::vector<int>(ids.begin(), ids.begin() + 7)),
              (std::vector<int>{0x1120, 0x1110, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500}));
    // An image item keeps its four header bytes, id and size, ahead of the data: 4 + 5 * 188 =
    // 944.
    EXPECT_EQ(w->RegisterImage.Item(0x0109).size(), 944);

    // An overflow of output 3 turns its lamp red; the tile waits for output 8.
    reply("0103000A" "03020001" "80" "01020001" "00" "01080000");
    EXPECT_FALSE(w->Outputs[2].Overflow->IsGreen());
    EXPECT_EQ(record->StateTile->StatusText, "");
    // Output 8 reports no overflow of its own here. The tile still shows one because output 3's
    // earlier 80 is remembered until output 8's item closes the round.
    reply("01030005" "08020001" "00");
    EXPECT_EQ(record->StateTile->StatusText, "Data Overflow!");
    // A value neither 0x00 nor 0x80 leaves the lamp; an unknown id is skipped.
    reply("0103000F" "03020001" "01" "030B0001" "00" "08020001" "00");
    EXPECT_FALSE(w->Outputs[2].Overflow->IsGreen());
    // Items longer than the register keeps are cut to it.
    reply("01030008" "01000004" "00000000");
    EXPECT_EQ(w->RegisterImage.Item(0x0100).size(), 5);
    EXPECT_EQ(w->Outputs[0].Switch->ItemIndex(), 0);
    // A version byte with a hex letter leaves the label; the reply's next
    // item and its completion still count.
    w->OutstandingCount = 1;
    reply("0103000D" "11200004" "010A0210" "00030001" "01" "01080000");
    EXPECT_EQ(w->Label79->text(), "1.0.2.10");
    EXPECT_EQ(w->Groups[0].Bandwidth->ItemIndex(), 1);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// Both groups start at 800, so their plans share each frequency and the first save is refused with
// nothing queued. Moving group 2 to 850 parts them: 808 to 832 against 858 to 882. The save then
// sends six registers for each of the two groups, followed by eight switches and eight
// attenuations: 12 + 16 = 28 frames.
TEST_F(EightChannelQamWindow, TheQamSaveRefusesARepeatedFrequencyThenSendsTwentyEightFrames) {
    open();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Frequency Repeated!"});
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    w->PageControl1->setCurrentWidget(w->TabSheet2);
    type(w->Groups[1].Frequency, "850", true);
    EXPECT_EQ(w->Groups[1].Frequency->Text(), "850.000");
    EXPECT_EQ(planOf(1), (QStringList{"CH1 858.000", "CH2 866.000", "CH3 874.000", "CH4 882.000"}));
    // The user's choices.
    for (const auto& [combo, index] :
         {std::pair{w->Outputs[3].Switch, 1}, {w->Outputs[6].Attenuation, 20}, {w->Groups[1].Constellation, 4},
          {w->Groups[1].Attenuation, 40}}) {
        // Qt sends activated for a user's choice but not for an index set by code, so the test
        // sends it itself. The window needs it to tell a value the user set from one the device
        // sent; without it the save would send the device's byte back.
        combo->SetItemIndex(index);
        emit combo->activated(index);
    }
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    // Checked before settle(), because the replies count it down.
    EXPECT_EQ(w->OutstandingCount, 28);
    EXPECT_EQ(w->Groups[0].Frequency->Text(), "800.000");
    // The save rewrites the edits with three integer digits, so the 6.875 shown after the read
    // becomes 006.875 even in a group the user did not touch.
    EXPECT_EQ(w->Groups[0].SymbolRate->Text(), "006.875");
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_EQ(frames.size(), 28);
    // A write frame is 0101, length, id, data size, data; four data bytes give length 0008. In
    // group 2 the start is 0352, which is 850, constellation index 4 goes as 10, and attenuation
    // index 40 as 28 hex.
    EXPECT_EQ(frames.mid(0, 12), (QStringList{"010100080000000403200000", "010100050001000104",
                                              "0101000800020004" "0006036B", "010100050003000100",
                                              "010100050004000100", "010100050005000101",
                                              "010100080009000403520000", "01010005000A000110",
                                              "01010008000B00040006036B", "01010005000C000100",
                                              "01010005000D000128", "01010005000E000101"}));
    // Frames 12 to 19 are the switches and 20 to 27 the attenuations, both in output order. Frame
    // 15 is therefore output 4's switch, now 01, and frame 26 output 7's attenuation, index 20
    // sent as 14 hex. Frame 20 shows output 1's attenuation going back as it was read.
    EXPECT_EQ(frames[12], "010100050100000100");
    EXPECT_EQ(frames[15], "010100050400000101");
    EXPECT_EQ(frames[20], "010100050101000101");
    EXPECT_EQ(frames[26], "010100050701000114");
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

TEST_F(EightChannelQamWindow, FrequencyPlansAndEditChecks) {
    open();
    plat::TEdit* start = w->Groups[0].Frequency;
    struct PlanCase {
        const char* start;
        int bandwidth, mode;
        QStringList plan;
    };
    // A plan picks four of five slots spaced by the bandwidth, 8 for index 0 and 6 for index 1,
    // and in these cases the mode index is the slot left out. Mode 2 from 800 drops 816, giving
    // 800, 808, 824, 832; mode 4 drops the last slot.
    const PlanCase cases[] = {
        {"800", 1, 4, {"CH1 800.000", "CH2 806.000", "CH3 812.000", "CH4 818.000"}},
        {"800", 0, 2, {"CH1 800.000", "CH2 808.000", "CH3 824.000", "CH4 832.000"}},
        {"48.5", 0, 0, {"CH1 56.500", "CH2 64.500", "CH3 72.500", "CH4 80.500"}},
        // Out of range quietly to the default.
        {"900", 0, 1, {"CH1 800.000", "CH2 816.000", "CH3 824.000", "CH4 832.000"}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.start);
        start->SetText(c.start);
        w->Groups[0].Bandwidth->SetItemIndex(c.bandwidth);
        w->Groups[0].Mode->SetItemIndex(c.mode);
        // Called directly once the three controls are set, so the plan is worked out from the
        // complete case.
        w->ComboBox4Change(w->Groups[0].Mode);
        EXPECT_EQ(planOf(0), c.plan);
    }
    // A bandwidth chosen by the user recomputes its own group only.
    const QStringList other = planOf(1);
    w->Groups[0].Bandwidth->setFocus();
    QTest::keyClick(w->Groups[0].Bandwidth, Qt::Key_Down);
    EXPECT_EQ(w->Groups[0].Bandwidth->ItemIndex(), 1);
    // The last case left mode 1, which drops the second slot, so with a step of 6 channel 2 is 800
    // + 2 * 6 = 812.
    EXPECT_EQ(planOf(0)[1], "CH2 812.000");
    EXPECT_EQ(planOf(1), other);

    struct EditCase {
        bool frequency;
        const char* typed;
        const char* shown;
        bool refused;
    };
    // A refused value is replaced by the default, 800.000 or 6.875, not by what stood there
    // before. The cases lie on both sides of the range: 47 and 1000 are refused for the frequency,
    // 2.9 and 7.5 for the symbol rate, while 3 is still taken.
    const EditCase edits[] = {
        {true, "1000", "800.000", true}, {true, "47", "800.000", true},  {true, "860", "860.000", false},
        {false, "7.5", "6.875", true},   {false, "2.9", "6.875", true},  {false, "3", "3.000", false},
    };
    for (const EditCase& e : edits) {
        SCOPED_TRACE(e.typed);
        plat::TEdit* edit = e.frequency ? w->Groups[1].Frequency : w->Groups[1].SymbolRate;
        ScriptedDialogs boxes;
        // Letters are dropped as they are typed.
        type(edit, QString::fromLatin1(e.typed) + "x", true);
        EXPECT_EQ(edit->Text(), e.shown);
        EXPECT_EQ(boxes.texts(), e.refused ? QStringList{"please input correct value !"} : QStringList{});
    }
    EXPECT_EQ(planOf(1)[0], "CH1 868.000");

    // The save checks the edits in order; the first bad one is reset.
    // Typed, neither edit left.
    for (const auto& [edit, text] : {std::pair{start, "900"}, {w->Groups[1].Frequency, "700"}}) {
        edit->SetText(text);
        emit edit->textEdited(text);
    }
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
        // The save stops at the first bad edit: 900 is reset to the default and not a single frame
        // is queued, so the device never gets half a set of values.
        EXPECT_EQ(start->Text(), "800.000");
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    w->Groups[0].SymbolRate->SetText("8");
    emit w->Groups[0].SymbolRate->textEdited("8");
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
        EXPECT_EQ(w->Groups[0].SymbolRate->Text(), "006.875");
        // Group 2's 700 has already been rewritten as 700.000 when the box for group 1's symbol
        // rate comes. The frequencies are thus checked before the symbol rates, not group by
        // group.
        EXPECT_EQ(w->Groups[1].Frequency->Text(), "700.000");
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    start->SetText("48.5");
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    ASSERT_TRUE(settle());
    // The fraction goes in thousandths: 48.5 is 0030 for 48 and 01F4 for 500.
    EXPECT_EQ(framesSince(before).value(0), "0101000800000004" "003001F4");

    // Busy: refused.
    w->OutstandingCount = 1;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        w->WriteConfig();
        EXPECT_EQ(boxes.texts(), QStringList(3, "Other Operation is in Progress, Please hold on..."));
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    // Back to 0, or the next WriteConfig would be refused as busy and would not show what it does
    // in a free window.
    w->OutstandingCount = 0;
    // The toolbar's save writes nothing at all.
    {
        ScriptedDialogs boxes;
        w->WriteConfig();
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
}

// Types a row through the edits' filters, saves it and compares the frames byte by byte, then
// tries values the save or the MAC edit must refuse, and at last reads the inputs back. Row index
// 2 is input 3, whose box starts unticked, so its edits have to be enabled first.
TEST_F(EightChannelQamWindow, AnInputRowTypedByTheUserIsSavedWithTheStoredTable) {
    open();
    const TGatewayChannelRow& row = w->Ports->Rows[2];
    QTest::mouseClick(row.Check, Qt::LeftButton);
    ASSERT_TRUE(row.Ip->isEnabled());
    // The lamps stay as the status left them.
    EXPECT_FALSE(row.Overflow->IsGreen());
    row.Ip->SetFocus();
    QTest::keyClicks(row.Ip->Field(0), "225");
    for (int f = 1; f < 4; ++f) {
        row.Ip->Field(f)->setFocus();
        row.Ip->Field(f)->selectAll();
        QTest::keyClicks(row.Ip->Field(f), f == 3 ? "9" : "0");
    }
    // The filter keeps the digits and drops the rest, leaving 1234, which is 04D2 in the frame.
    type(row.Port, "12a.3-4");
    EXPECT_EQ(row.Port->Text(), "1234");
    row.Mac->setFocus();
    row.Mac->selectAll();
    // The mask takes hex digits in either case and skips the x. The first twelve digits fill it,
    // so the final 22 finds no place. The edit keeps the case as typed; the frame has it as bytes.
    QTest::keyClicks(row.Mac, "0x2AbFfcdEe1122");
    EXPECT_EQ(row.Mac->Text(), "02-Ab-Ff-cd-Ee-11");
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 4);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_EQ(frames.size(), 4);
    // Eight header bytes and 8 * 12 table bytes make 104, two hex digits each. The item size 0060
    // is the 96 table bytes, and the length 0064 adds the item's own four header bytes.
    ASSERT_EQ(frames[0].size(), 2 * 104);
    EXPECT_TRUE(frames[0].startsWith("0101006412000060"));
    // Skips 16 digits of header and two rows of 24 digits to reach the third row: E1000009 is
    // 225.0.0.9.
    EXPECT_EQ(frames[0].mid(16 + 2 * 12 * 2, 24), "E1000009" "04D2" "02ABFFCDEE11");
    // Channel 2's enable byte goes as the device sent it (02), its box untouched.
    EXPECT_EQ(frames[1], "0101000C13000008" "0102010000000000");
    EXPECT_EQ(frames.mid(2), (QStringList{"010200021400", "010200021500"}));
    // The table is the stored item, header included.
    EXPECT_EQ(frames[0].mid(8), hd::BytesToHex(w->RegisterImage.Item(0x1200)));
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // A port past its field: refused; no number at all: its conversion
    // error in the program's box. Nothing queued either way.
    for (const auto& [typed, refusal] : {std::pair<const char*, const char*>{"70000", "Please enter the correct integer !"},
                                         {"", "'' is not a valid integer value"}}) {
        SCOPED_TRACE(typed);
        row.Port->SetText(typed);
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        ASSERT_GE(boxes.count(), 1u);
        EXPECT_EQ(boxes.texts().last(), refusal);
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        // A refused save must not leave the count above 0, or each later action would be turned
        // away as busy.
        EXPECT_LE(w->OutstandingCount, 0);
    }
    // A valid port again, so that the one box expected below can come from the MAC edit alone.
    row.Port->SetText("1");
    // A MAC left incomplete: the main window's box.
    {
        ScriptedDialogs boxes;
        row.Mac->setFocus();
        row.Mac->selectAll();
        QTest::keyClicks(row.Mac, "12");
        // Moving the focus away is what makes the MAC edit check its text.
        row.Port->setFocus();
        plat::processMessages();
        EXPECT_EQ(boxes.texts(), QStringList{" Please enter a valid MAC address!"});
    }
    row.Mac->SetText("02-AB-FF-CD-EE-11");

    // The inputs' read.
    fake.set(0x1500, QByteArray(8, char(0)));
    const qsizetype read = fake.frames().size();
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    EXPECT_TRUE(w->PartReading);
    ASSERT_TRUE(settle());
    EXPECT_EQ(framesSince(read), (QStringList{"010200021200", "010200021300", "010200021400", "010200021500"}));
    EXPECT_TRUE(row.Overflow->IsGreen());
    EXPECT_EQ(row.Ip->IPString(), "225.0.0.9");
    EXPECT_EQ(logTexts().last(), "Read Complete!");
}

// Reads input 2's tables section by section: each request is written to register 0x0207 and its
// answer fetched from 0x0206, the high byte being the input's number. The SDT request carries 11
// and 42, the NIT request 10 and 40, their PID and table id in DVB. The results go into the
// input's tree and on to the NIT editor.
TEST_F(EightChannelQamWindow, AnInputsProgramsAreReadFromTheStreamIntoItsTree) {
    ASSERT_FALSE(devmgrtest::ProgramReadSections().empty());
    devmgrtest::CaptureSelectedTables(fake);
    open();
    w->IN_TS_TreeView->SetSelected(w->Inputs->InputRoot(1));
    const qsizetype before = fake.frames().size();
    const qsizetype logged = logTexts().size();
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    EXPECT_TRUE(w->Inputs->ProgramReadRunning);
    ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && w->OutstandingCount <= 0; }, 600));
    EXPECT_EQ(framesSince(before),
              (QStringList{"0101000D02070009000000000000000000", "010200020206", "0101000D02070009010011420000000000",
                           "010200020206", "0101000D02070009000010400000000000", "010200020206"}));
    plat::TTreeNode* root = w->Inputs->InputRoot(1);
    // The programs stand under PMT although the frames above hold no request for a PMT section.
    const QStringList programs = SubtreeTexts(devmgrtest::ChildNamed(root, "PMT"));
    ASSERT_EQ(programs.size(), 2);
    EXPECT_TRUE(programs[0].startsWith("Program No.:1 Hubdesk Programme One"));
    EXPECT_TRUE(programs[1].startsWith("Program No.:2 Hubdesk Programme Two"));
    const QStringList nit = SubtreeTexts(devmgrtest::ChildNamed(root, "NIT"));
    ASSERT_FALSE(nit.isEmpty());
    EXPECT_EQ(nit[0], "Network_id:3001");
    // The editor's arrays count from 0, so index 1 belongs to input 2. The network id is kept as
    // hex text without a prefix.
    EXPECT_EQ(w->NitEditor->SdtNetworkIds[1], "3001");
    ASSERT_NE(w->NitEditor->ChannelNits[1], nullptr);
    EXPECT_EQ(logTexts().mid(logged), (QStringList{"Read Channel 2 PAT ...", "PAT Read Complete!",
                                                   "Read Channel 2 SDT ...", "SDT Read Complete!",
                                                   "Read Channel 2 NIT ...", "NIT Read Complete!"}));
    EXPECT_FALSE(w->Inputs->ProgramReadRunning);

    // Reading all: only the locked input 2 is read, and the window is free
    // again after the others are passed over.
    const qsizetype all = fake.frames().size();
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    EXPECT_TRUE(w->Inputs->ReadAllChannels);
    ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && w->OutstandingCount <= 0; }, 600));
    EXPECT_EQ(framesSince(all).size(), 6);
    EXPECT_EQ(framesSince(all).value(0), "0101000D02070009000000000000000000");
    EXPECT_FALSE(w->Inputs->ReadAllChannels);
    // The same two programs as before: a second read replaces the branch and does not add to it.
    EXPECT_EQ(SubtreeTexts(devmgrtest::ChildNamed(root, "PMT")), programs);
    // The window is free again.
    QTest::mouseClick(w->Button9, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(logTexts().last(), "Read Complete!");

    // The input's read status: 1 reads the section, anything else fails
    // and takes one completion off.
    w->OutstandingCount = 6;
    const qsizetype lines = logTexts().size();
    reply("01030005" "03070001" "00");
    EXPECT_EQ(w->OutstandingCount, 5);
    reply("01030005" "03070001" "01");
    EXPECT_EQ(w->CommandQueue.Snapshot().last(), "010200020306");
    EXPECT_EQ(logTexts().mid(lines), (QStringList{"Read Failed!", "Read Complete!"}));
    // The device may answer an input's section read with that status: the
    // read goes on, nothing of it failed.
    w->CommandQueue.Clear();
    w->Inputs->ProgramReadChannel = 2;
    w->Inputs->ProgramReadTable = 1;
    w->Inputs->SectionReadPending = true;
    w->SendThread->SetLastCommand("010200020306");
    w->OutstandingCount = 2;
    const qsizetype statusLines = logTexts().size();
    reply("01030005" "03070001" "01" "01080000");
    // One completion, one off the count: 2 becomes 1. The status itself takes nothing off here,
    // the section is queued again, and the read stays pending.
    EXPECT_EQ(w->OutstandingCount, 1);
    EXPECT_EQ(w->CommandQueue.Snapshot().value(0), "010200020306");
    EXPECT_EQ(logTexts().mid(statusLines), QStringList{"Read Complete!"});
    EXPECT_TRUE(w->Inputs->SectionReadPending);
    // The read was set up by hand and will not finish by itself, so its flag, queue and count are
    // put back by hand.
    w->Inputs->SectionReadPending = false;
    w->CommandQueue.Clear();
    w->OutstandingCount = 0;
    // The tree shows no check marks.
    w->Inputs->InputRoot(0)->SetStateIndex(2);
    EXPECT_EQ(w->Inputs->InputRoot(0)->StateIndex(), 2);
    w->IN_TS_TreeView->ToggleByUser(w->Inputs->InputRoot(0));
    EXPECT_EQ(w->Inputs->InputRoot(0)->StateIndex(), 0);
}

TEST_F(EightChannelQamWindow, TabReadsPortsAndTheLoginReads) {
    open();
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button5, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 10);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_EQ(frames.size(), 10);
    // This read asks for seven registers of each output like the first one, but ends with 010B
    // where the first read has 0108.
    EXPECT_EQ(frames[2], "0102000E010001010102010301040105010B");
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    const qsizetype ports = fake.frames().size();
    QTest::mouseClick(w->Button10, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(framesSince(ports), QStringList{"010200021110"});

    // The gigabit port's save, then the management port's with its address kept.
    devmgrtest::TypeAddress(w->Ports->IPEdit2, "192.168.1.7");
    const qsizetype saves = fake.frames().size();
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    // The device's own address is typed, so the save takes the whole path of an address change
    // while the device can still be reached. The change stays pending past the reply, which is why
    // the test waits for the flag separately after settle().
    devmgrtest::TypeAddress(w->Ports->ServiceIP, device.address());
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_TRUE(w->Ports->IpChangePending);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(plat::pumpUntil([&] { return !w->Ports->IpChangePending; }, 2000));
    const QStringList addr = device.address().split('.');
    QString ip;
    // The address comes from the fixture, so its bytes are worked out here: each part becomes two
    // hex digits, four bytes in all.
    for (const QString& part : addr)
        ip += hd::ToHex(part.toUInt(), 2);
    EXPECT_EQ(framesSince(saves), (QStringList{"0101000E1110000A" "C0A80107" "0A0B0C0D0E0F",
                                               "0101001611000012" + ip + "001122334455" "0A000001" "FFFFFF00"}));
    EXPECT_EQ(record->IP, device.address());
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // A login after the show reads both ports, counted by nothing.
    const int lines = int(logTexts().size());
    const qsizetype login = fake.frames().size();
    TMessage m;
    m.WParam = DeviceLoggedIn;
    w->HandleDeviceMessage(m);
    EXPECT_EQ(w->OutstandingCount, -1);
    ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && channel->ReadyToSend; }));
    EXPECT_EQ(framesSince(login), (QStringList{"010200021100", "010200021110"}));
    EXPECT_EQ(logTexts().mid(lines), QStringList{"Connection is Success!"});
    QTest::mouseClick(w->Button9, Qt::LeftButton);
    // The new read sets the count to 1 instead of adding to the -1 seen after the login, so a
    // count below 0 does not disturb what follows.
    EXPECT_EQ(w->OutstandingCount, 1);
    ASSERT_TRUE(settle());
}

TEST_F(EightChannelQamWindow, TheMainWindowKeepsTheToolbarSaveOffAndTheQamTabFollowsItsSize) {
    open(1);
    EXPECT_FALSE(form->ToolButton10->isEnabled());
    EXPECT_TRUE(form->ToolButton9->isEnabled());
    EXPECT_EQ(w->PageControl1->tabText(0), "IP ASI 参数");
    EXPECT_EQ(w->PageControl1->tabText(1), "QAM 参数");
    EXPECT_EQ(w->Groups[0].Mode->Text(), "模式一");
    EXPECT_EQ(w->Button6->text(), "保存");
    EXPECT_EQ(logTexts().last(), "参数读取完成!");
    // The overflow of output 8 in Chinese.
    fake.set(0x0802, QByteArray(1, char(0x80)));
    QTest::mouseClick(w->Button5, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(record->StateTile->StatusText, "有数据溢出! ");
    EXPECT_EQ(logTexts().last(), "参数读取完成!");

    // Qt resizes the current page of a tab widget, not the hidden ones, so the QAM page must be in
    // front before the window's size changes.
    w->PageControl1->setCurrentWidget(w->TabSheet2);
    w->resize(900, 600);
    plat::processMessages();
    // The group boxes follow the page: half its height less 20, and each group half the width of
    // the box around it. The edits, lamps and button inside keep fixed places, as the plain
    // numbers below show.
    EXPECT_EQ(w->GroupBox5->height(), w->TabSheet2->height() / 2 - 20);
    EXPECT_EQ(w->Groups[1].Box->width(), w->GroupBox5->width() / 2);
    EXPECT_EQ(w->Groups[0].Frequency->geometry(), QRect(136, 16, 121, 21));
    EXPECT_EQ(w->Outputs[7].Switch->geometry().topLeft(), QPoint(681, 31));
    EXPECT_EQ(w->Outputs[7].Overflow->geometry().topLeft(), QPoint(689, 104));
    EXPECT_EQ(w->Button6->geometry(), QRect(663, 192, 60, 22));
}

// The QAM Save with nothing touched sends every register as the device sent
// it, values the window cannot show among them (a constellation code and an
// attenuation past their lists, a switch of 2, a symbol rate past the
// edit's range); a value the user sets goes as set.
TEST_F(EightChannelQamWindow, AnUntouchedQamSaveSendsTheDevicesBytes) {
    // Parts group 2 from group 1's 800; with equal plans the save would be refused and send
    // nothing. These registers are set before open(), so the first read is what brings them into
    // the window.
    fake.set(0x0009, whole(850, 0));
    fake.set(0x0001, QByteArray(1, char(0x20)));
    fake.set(0x0002, whole(9, 0));
    fake.set(0x0004, QByteArray(1, char(0x63)));
    fake.set(0x0100, QByteArray(1, char(0x02)));
    fake.set(0x0301, QByteArray(1, char(0x77)));
    open();
    // The untouched pass comes first, while the window holds nothing but what it read. The second
    // pass sets one switch, so one register may differ and the other 27 must still match.
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "one set" : "untouched");
        if (set) {
            w->Outputs[0].Switch->SetItemIndex(1);
            emit w->Outputs[0].Switch->activated(1);
        }
        // The registers are copied before the click, because the save writes to the fake and would
        // otherwise be compared with itself. The ids are the 28 the save sends: twelve of the
        // groups and two of each output.
        std::map<QString, QString> device;
        for (const int id : {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D,
                             0x000E})
            device[hd::ToHex(quint64(id), 4)] = hd::BytesToHex(fake.reg(id));
        for (int n = 1; n <= 8; ++n)
            for (const int low : {0x00, 0x01})
                device[hd::ToHex(quint64((n << 8) | low), 4)] = hd::BytesToHex(fake.reg((n << 8) | low));
        const qsizetype before = fake.frames().size();
        ScriptedDialogs none;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const QStringList frames = framesSince(before);
        ASSERT_EQ(frames.size(), 28);
        for (const QString& frame : frames) {
            const QString id = frame.mid(8, 4);
            // The id stands after the four digits of kind and four of length, the data after four
            // more digits of size. A frame with an id not copied above finds an empty string in
            // the map and fails the comparison.
            const QString expected = set && id == "0100" ? QStringLiteral("01") : device[id];
            EXPECT_EQ(frame.mid(16), expected) << id.toStdString();
        }
    }
}
