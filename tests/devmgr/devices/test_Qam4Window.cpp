// The four-channel QAM modulator's window against a fake that speaks its
// checksummed frames: the first read on the wire and in the controls, the
// parameter save typed by the user, the toolbar's save with the NIT, the
// frequency plan, the registers' edge values, a reply with a bad CRC and
// the busy refusal.
#include "DeviceWindowFixture.h"
#include "FakeChecksummedModulator.h"

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <map>

using devmgrtest::FakeChecksummedModulator;
using testsupport::ScriptedDialogs;

namespace {

// Takes a frame as hex text without its CRC and gives the whole frame as hex, so expectations can
// be written by hand and still match the wire and the poll list, which both carry the CRC.
QString withCrcHex(const QString& hex) {
    return hd::BytesToHex(testsupport::withCrc(hex.toLatin1().constData()));
}

// Tests load the fake's registers first and call open() second, because opening the window is what
// starts the first read. After a click that queues frames, settle() has to run before the controls
// or the log are checked.
class Qam4Window : public devmgrtest::DeviceWindowTest {
protected:
    // Built on the base fixture's `device`, which exists by then because base classes are
    // constructed before members.
    FakeChecksummedModulator fake{device, FakeChecksummedModulator::Qam4};
    // Null until open() has run, so no test may touch a control before that.
    TForm4QAM* w = nullptr;

    // Runs before the test body, so a test can still replace single registers ahead of open(), as
    // Qam4Save does.
    void SetUp() override {
        // Decimal values are split into a whole part and a fraction, each in its own binary field.
        // Frequencies and rates use two bytes for each, the fraction in thousandths: 0006 036B is
        // 6 and 875, so 6.875. Attenuations use one byte for each, the fraction in hundredths: 0A
        // 32 is 10 and 50, so 10.5 dB.
        const auto set = [this](int id, const char* hex) { fake.set(id, QByteArray::fromHex(hex)); };
        set(0x0000, "01DA0000"); // 474.000
        set(0x0001, "08");       // 128QAM
        set(0x0002, "0006036B"); // 6.875
        set(0x0003, "01");       // 6M
        set(0x0004, "0A32");     // 10.5 dB
        set(0x0005, "04");       // mode 3
        set(0x0006, "10");
        set(0x0007, "01");
        set(0x0008, "02");
        // A channel's registers have its number, counted from 1, in the high byte: channel 2's
        // attenuation is 0x0200 | 0x01 = 0x0201. The values differ between channels so that a
        // reply shown in the wrong column would be noticed.
        for (int n = 1; n <= 4; ++n) {
            const int r = n << 8;
            set(r | 0x00, n == 2 ? "00" : "01");
            set(r | 0x01, n == 1 ? "0A00" : "0132");
            set(r | 0x02, "00");
            set(r | 0x03, n % 2 ? "01" : "00");
            set(r | 0x04, "0026000F");
            set(r | 0x05, "000C01F4");
            set(r | 0x08, "FF");
            // Five transport stream packets of 188 bytes make 940 bytes, the 03AC that the save's
            // frames give as their data length.
            fake.set(r | 0x09, devmgrtest::FakeQamOne::nullPackets(5));
            fake.set(r | 0x0A, devmgrtest::FakeQamOne::nullPackets(5));
            // The char(0) picks the constructor that takes a size and a fill character, giving
            // twelve zero bytes.
            fake.set(r | 0x0B, QByteArray(12, char(0)));
        }
    }

    // The last argument picks the language of the texts: 2 gives the English ones most tests
    // compare with, 1 the Chinese ones.
    void open(int lag = 2) { openWindow(w, 5, 5, lag); }
    bool settle() { return settleWindow(w); }
    // What the fake got since `from`, each frame's hex without its CRC.
    QStringList framesSince(size_t from) { return fake.framesSince(from); }
    // Sends real key events, so the edit's key filter and its handlers for user input run as they
    // would for a person. The focus stays in the edit afterwards, so nothing that hangs on leaving
    // it has happened yet.
    static void typeInto(plat::TEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Joins each row's caption and its first sub-item, so the whole frequency plan can be compared
    // at once, order included.
    QStringList listRows() const {
        QStringList out;
        for (int i = 0; i < w->ListView1->Items.Count(); ++i)
            out << w->ListView1->Items.Item(i)->Caption() + "=" + w->ListView1->Items.Item(i)->SubItems[0];
        return out;
    }
};

} // namespace

TEST_F(Qam4Window, TheFirstShowReadsEverythingWithValidCrcsAndShowsIt) {
    open();
    QString wire;
    // The bytes 0017 are the length of the frame without its CRC: two bytes of command, two of
    // length, the 0E and nine register ids of two bytes make 23, which is 0x17. The channel reads
    // below have seven ids, so 5 + 14 = 19 = 0x13.
    QStringList reads = {"010200170E000000010002000300040005000600070008"};
    for (int n = 1; n <= 4; ++n) {
        const QString c = "0" + QString::number(n);
        reads << "010200130E" + c + "00" + c + "01" + c + "02" + c + "03" + c + "04" + c + "05" + c + "08";
    }
    // A loop of its own, because the NIT reads start only after all four channels' parameters have
    // been asked for.
    for (int n = 1; n <= 4; ++n)
        reads << "010200070E0" + QString::number(n) + "09" << "010200070E0" + QString::number(n) + "0A";
    for (const QString& r : reads)
        wire += withCrcHex(r);
    // Compares one joined string, so a missing, extra or reordered frame fails as surely as a
    // wrong byte.
    EXPECT_EQ(receivedHex(), wire);
    EXPECT_EQ(fake.snapshot().badFrames, 0);
    // Polling asks each channel for registers 01 to 05 only. The RF switch (00) and the NIT switch
    // (08) are left out, as are the registers common to all channels.
    EXPECT_EQ(w->PollList.Snapshot(),
              (QStringList{withCrcHex("0102000D0E0102010301040105"), withCrcHex("0102000D0E0202020302040205"),
                           withCrcHex("0102000D0E0302030303040305"), withCrcHex("0102000D0E0402040304040405")}));

    EXPECT_EQ(w->Edit1->Text(), "474.000");
    EXPECT_EQ(w->ComboBox1->Text(), "128QAM");
    EXPECT_EQ(w->Edit3->Text(), "6.875");
    EXPECT_EQ(w->ComboBox2->Text(), "6M");
    // The list runs in steps of 0.5 dB from 0, so 10.5 dB is item 21.
    EXPECT_EQ(w->ComboBox3->ItemIndex(), 21);
    EXPECT_EQ(w->ComboBox3->Text(), "10.5  dB");
    EXPECT_EQ(w->ComboBox4->Text(), "Mode 3");
    // Mode 3 with "6M" from 474 leaves out 486.
    EXPECT_EQ(listRows(), (QStringList{"CH1=474.000", "CH2=480.000", "CH3=492.000", "CH4=498.000"}));
    // The parts come from registers 0007, 0008 and 0006 in that order, and their hex digits are
    // shown as they stand: 0x10 reads as 10, not 16.
    EXPECT_EQ(w->Label79->text(), "1.2.10");
    const auto& ch = w->ChannelColumns;
    EXPECT_EQ(ch[0].RfSwitch->Text(), "ON");
    EXPECT_EQ(ch[1].RfSwitch->Text(), "OFF");
    EXPECT_EQ(ch[0].Attenuation->Text(), "10");
    EXPECT_EQ(ch[1].Attenuation->Text(), "1.5");
    EXPECT_TRUE(ch[0].Lock->IsGreen());
    EXPECT_FALSE(ch[1].Lock->IsGreen());
    // The root's image follows the channel's lock register, like the lock lamp: channel 1 sent 01,
    // channel 2 sent 00.
    EXPECT_EQ(w->InputRoot(0)->ImageIndex(), 1);
    EXPECT_EQ(w->InputRoot(1)->ImageIndex(), 0);
    EXPECT_TRUE(ch[3].Overflow->IsGreen());
    // Whole and thousandths again: 0026 000F is 38 and 15, which must be padded to 38.015 and not
    // shown as 38.15.
    EXPECT_EQ(ch[2].InputRate->text(), "38.015");
    EXPECT_EQ(ch[2].OutputRate->text(), "12.500");
    EXPECT_EQ(w->InputRoot(2)->Text(), "TS 3:12.500/Mbps");
    // 0xFF in the NIT switch register means off. Ticking the root writes 00, as the Qam4Save rows
    // show.
    EXPECT_EQ(w->NitEditor->ChannelRoot(0)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    EXPECT_EQ(w->OutstandingCount, 0);
}

TEST_F(Qam4Window, TheTabsSaveWritesTheTypedParametersAndTheToolbarAddsTheNit) {
    open();
    const size_t before = fake.frameCount();
    typeInto(w->Edit1, "800.125");
    typeInto(w->Edit3, "6.9");
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    // Six common registers, four RF switches and four attenuations, each written in a frame of its
    // own.
    EXPECT_EQ(w->OutstandingCount, 14);
    ASSERT_TRUE(settle());
    // Channel registers go out grouped by register, not by channel: all four RF switches, then all
    // four attenuations. The typed values are split as on reading: 800.125 becomes 0320 007D and
    // 6.9 becomes 0006 0384, since .9 is 900 thousandths.
    QStringList expected = {"0101000D0E000000040320007D", "0101000A0E0001000108", "0101000D0E0002000400060384",
                            "0101000A0E0003000101",       "0101000B0E000400020A32", "0101000A0E0005000104",
                            "0101000A0E0100000101",       "0101000A0E0200000100", "0101000A0E0300000101",
                            "0101000A0E0400000101",       "0101000B0E010100020A00", "0101000B0E020100020132",
                            "0101000B0E030100020132",     "0101000B0E040100020132"};
    EXPECT_EQ(framesSince(before), expected);
    EXPECT_EQ(w->Edit1->Text(), "800.125");
    EXPECT_EQ(w->Edit3->Text(), "6.900");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Save Parameter Setting", "Save Success!"}));

    // The toolbar's save: the parameters, then every channel's NIT frames.
    const size_t second = fake.frameCount();
    form->ToolButton10->click();
    // The same 14 parameter frames and four NIT frames for each of the four channels: 14 + 16 =
    // 30.
    EXPECT_EQ(w->OutstandingCount, 30);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(second);
    ASSERT_EQ(frames.size(), 30);
    EXPECT_EQ(frames.mid(0, 14), expected);
    const QString nulls = hd::BytesToHex(devmgrtest::FakeQamOne::nullPackets(5));
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // Each channel's NIT frames follow the 14 parameter frames as a block of four, so channel
        // 2's start at index 18.
        const QStringList nit = frames.mid(14 + 4 * (n - 1), 4);
        const QString c = "0" + QString::number(n);
        EXPECT_EQ(nit[0], "0101000A0E" + c + "080001FF");
        EXPECT_EQ(nit[1], "010103B50E" + c + "0903AC" + nulls);
        EXPECT_EQ(nit[2], "010103B50E" + c + "0A03AC" + nulls);
        EXPECT_EQ(nit[3], "010100110E" + c + "0B000C" + QString(24, '0'));
    }
    EXPECT_EQ(fake.snapshot().badFrames, 0);
    EXPECT_EQ(logTexts().mid(logTexts().size() - 3),
              (QStringList{"Save Parameter Setting", "Save NIT Replacement", "Save Success!"}));
}

TEST_F(Qam4Window, SavedStartFrequenciesAndSymbolRates) {
    open();
    struct Case {
        const char* start;
        const char* rate;
        bool accepted;
        const char* startAfter;
        const char* rateAfter;
    };
    // The accepted rows sit on the limits, 48 to 836 for the start and 2.5 to 7 for the rate, and
    // the refused ones just outside or empty. A refused value is replaced by a fixed default,
    // 800.000 or 6.875, and not by what the device sent. In the last two rows the start is good,
    // so it is kept and only the rate falls back.
    const std::vector<Case> cases = {
        {"836", "7", true, "836.000", "7.000"},
        {"48", "2.5", true, "48.000", "2.500"},
        {"836.001", "6.875", false, "800.000", "6.875"},
        {"840", "6.875", false, "800.000", "6.875"},
        {"47.999", "6.875", false, "800.000", "6.875"},
        {"", "6.875", false, "800.000", "6.875"},
        {"500", "7.001", false, "500.000", "6.875"},
        {"500", "2.4", false, "500.000", "6.875"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + std::string(" / ") + c.rate);
        // Typed, neither edit left.
        for (const auto& [edit, text] : {std::pair{w->Edit1, c.start}, std::pair{w->Edit3, c.rate}}) {
            edit->SetText(text);
            // Qt's line edits give this signal only for changes by the user, so it is sent by
            // hand. The focus does not move, which leaves the checking to the save itself.
            emit edit->textEdited(text);
        }
        const size_t before = fake.frameCount();
        // Has to exist before the click, since the error box opens while the click is being
        // handled.
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        if (c.accepted) {
            EXPECT_EQ(boxes.count(), 0u);
            ASSERT_TRUE(settle());
            EXPECT_EQ(framesSince(before).size(), 14);
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            // A refusal must stop the save as a whole, so not even the fields that were good may
            // be queued.
            EXPECT_EQ(w->CommandQueue.Count(), 0);
            EXPECT_LE(w->OutstandingCount, 0);
        }
        EXPECT_EQ(w->Edit1->Text(), c.startAfter);
        EXPECT_EQ(w->Edit3->Text(), c.rateAfter);
    }
    // Keys: digits, "." and backspace pass; Enter checks.
    typeInto(w->Edit3, "6a.5-");
    EXPECT_EQ(w->Edit3->Text(), "6.5");
    QTest::keyClick(w->Edit3, Qt::Key_Return);
    EXPECT_EQ(w->Edit3->Text(), "6.500");
}

TEST_F(Qam4Window, TheFrequencyPlanFollowsModeBandwidthAndStart) {
    open();
    struct Case {
        int mode;
        int bandwidth;
        const char* start;
        QStringList rows;
    };
    // The plan has five slots one bandwidth apart, beginning at the start frequency, and in these
    // rows the mode's index is the slot left empty. Index 2 with 6M from 474 gives 474, 480, skips
    // 486, then 492 and 498. Index 0 skips the start itself, and index 4 skips the fifth slot, so
    // the channels run straight on from the start.
    const std::vector<Case> cases = {
        {0, 0, "800", {"CH1=808.000", "CH2=816.000", "CH3=824.000", "CH4=832.000"}},
        {4, 0, "800", {"CH1=800.000", "CH2=808.000", "CH3=816.000", "CH4=824.000"}},
        {2, 1, "474", {"CH1=474.000", "CH2=480.000", "CH3=492.000", "CH4=498.000"}},
        {1, 0, "800.125", {"CH1=800.125", "CH2=816.125", "CH3=824.125", "CH4=832.125"}},
        // The plan alone takes up to 860; above it quietly falls back.
        {0, 0, "860", {"CH1=868.000", "CH2=876.000", "CH3=884.000", "CH4=892.000"}},
        {0, 0, "861", {"CH1=808.000", "CH2=816.000", "CH3=824.000", "CH4=832.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ScriptedDialogs none;
        w->Edit1->SetText(c.start);
        w->ComboBox2->SetItemIndex(c.bandwidth);
        w->ComboBox4->SetItemIndex(c.mode);
        // Called directly once all three inputs are set, so the rows compared come from this
        // case's values together.
        w->ComboBox4Change();
        EXPECT_EQ(listRows(), c.rows);
        // Planning never opens a box in these cases, not even for 861, which the save would refuse
        // with one.
        EXPECT_EQ(none.count(), 0u);
    }
    // Leaving the start edit checks it as a save does, then replans.
    ScriptedDialogs boxes;
    // 850 lies between the two limits: the plan would take it, but the check made on leaving the
    // edit stops at 836.
    typeInto(w->Edit1, "850");
    w->Edit3->setFocus();
    EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
    EXPECT_EQ(w->Edit1->Text(), "800.000");
    // Mode and bandwidth are still index 0 from the last case, so the first channel is one 8 MHz
    // step above the 800 put back.
    EXPECT_EQ(listRows().first(), "CH1=808.000");
}

TEST_F(Qam4Window, RegisterValuesAtTheirEdges) {
    open();
    struct Case {
        const char* what;
        int id;
        const char* data;
        std::function<void()> check;
    };
    const auto& ch = w->ChannelColumns;
    // The rows build on each other: the fake keeps every value set, and the window keeps what it
    // showed before. "Total attenuation not a half" sends 1.25 dB and expects item 1 because the
    // row before it chose 0.5 dB, so the order of the rows matters.
    const std::vector<Case> cases = {
        {"constellation outside the list", 0x0001, "20", [&] { EXPECT_EQ(w->ComboBox1->Text(), "128QAM"); }},
        {"total attenuation 0.5", 0x0004, "0032", [&] { EXPECT_EQ(w->ComboBox3->ItemIndex(), 1); }},
        {"total attenuation not a half", 0x0004, "0119", [&] { EXPECT_EQ(w->ComboBox3->ItemIndex(), 1); }},
        {"channel attenuation 10", 0x0201, "0A00", [&] { EXPECT_EQ(ch[1].Attenuation->Text(), "10"); }},
        {"bandwidth outside the list", 0x0003, "02", [&] { EXPECT_EQ(w->ComboBox2->Text(), "6M"); }},
        {"mode outside the list replans", 0x0005, "03", [&] { EXPECT_EQ(w->ComboBox4->ItemIndex(), 2); }},
        {"version not decimal", 0x0006, "1A", [&] { EXPECT_EQ(w->Label79->text(), "1.2.10"); }},
        {"overflow 0x01 on channel 2", 0x0202, "01",
         [&] {
             // The lamp and the tile judge the value differently: 0x01 leaves the channel's lamp
             // green while the tile already shows the alarm. The next row shows that 0x80 does
             // change the lamp.
             EXPECT_TRUE(ch[1].Overflow->IsGreen());
             // A failed ASSERT leaves only this lambda, which is enough to keep a null tile from
             // being used on the next line.
             ASSERT_NE(record->StateTile, nullptr);
             EXPECT_EQ(record->StateTile->StatusText, "Data Overflow!");
             EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
         }},
        {"overflow 0x80 on channel 3", 0x0302, "80", [&] { EXPECT_FALSE(ch[2].Overflow->IsGreen()); }},
        {"lock outside the list", 0x0103, "07", [&] { EXPECT_TRUE(ch[0].Lock->IsGreen()); }},
        {"rates", 0x0405, "00220000", [&] { EXPECT_EQ(w->InputRoot(3)->Text(), "TS 4:34.000/Mbps"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.set(c.id, QByteArray::fromHex(c.data));
        QTest::mouseClick(w->Button4, Qt::LeftButton);
        // One frame for the common registers and one for each channel. This button does not read
        // the NIT pieces.
        EXPECT_EQ(w->OutstandingCount, 5);
        ASSERT_TRUE(settle());
        c.check();
        // The items behind the odd one and the completions still count.
        EXPECT_EQ(w->OutstandingCount, 0);
        EXPECT_EQ(logTexts().last(), "Read Complete!");
    }
    // One line for each click. The read made on opening must not log this text, or the count would
    // be one too high.
    EXPECT_EQ(logTexts().filter("Read Parameter Setting").size(), qsizetype(cases.size()));
    // Back to no overflow: the tile clears.
    fake.set(0x0202, QByteArray::fromHex("00"));
    // Channels 2 and 3 both still hold an overflow value from the table, and the tile stands for
    // the whole device, so both go back to 00 before it is expected to clear.
    fake.set(0x0302, QByteArray::fromHex("00"));
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(record->StateTile->StatusText, "");
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::LampOnline);
}

TEST_F(Qam4Window, AReplyWithABadCrcIsUsedAndNamedInTheLog) {
    open();
    fake.set(0x0000, QByteArray::fromHex("03200000"));
    fake.set(0x0001, QByteArray::fromHex("10"));
    // Set just before the click, so the reply it spoils is the first of the read: the one for the
    // common registers, which holds the two values changed above.
    fake.with([](FakeChecksummedModulator::State& s) { s.corruptNextReply = true; });
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->Edit1->Text(), "800.000");
    EXPECT_EQ(w->ComboBox1->Text(), "256QAM");
    const QStringList crc = logTexts().filter("CRC error");
    // Only one reply was spoiled, so the four channel replies behind it must pass without a log
    // line.
    ASSERT_EQ(crc.size(), 1);
    EXPECT_TRUE(crc[0].startsWith("CRC error in the reply 0103")) << crc[0].toStdString();
    EXPECT_TRUE(crc[0].contains("0E0000; its values are used.")) << crc[0].toStdString();
    EXPECT_EQ(w->OutstandingCount, 0);
}

TEST_F(Qam4Window, EverythingIsRefusedWhileCommandsArePending) {
    open();
    // This read is accepted and left pending, as settle() is not called. It is what makes the
    // window busy for everything that follows.
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    const QStringList queued = w->CommandQueue.Snapshot();
    ScriptedDialogs boxes;
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    form->ToolButton10->click();
    // Called as a method, because the refusal has to hold for callers in code as well as for
    // buttons.
    w->ReadConfig();
    QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton);
    QTest::mouseClick(w->NitEditor->Button2, Qt::LeftButton);
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    // One box for each of the seven attempts above, counting the direct ReadConfig call.
    EXPECT_EQ(boxes.count(), 7u);
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.text, "Other Operation is in Progress, Please hold on...");
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    // The refused actions must neither add to the queue nor drop or reorder what was waiting in
    // it.
    EXPECT_EQ(w->CommandQueue.Snapshot(), queued);
    // Lets the pending read finish before the fixture is taken down.
    ASSERT_TRUE(settle());
}

TEST_F(Qam4Window, ChineseTextsAndTheTile) {
    // Set before opening, so the first read alone has to raise the tile's alarm, here from channel
    // 4.
    fake.set(0x0402, QByteArray::fromHex("80"));
    open(1);
    EXPECT_EQ(w->PageControl1->tabText(0), QString::fromUtf8("参数设置"));
    EXPECT_EQ(w->PageControl1->tabText(1), QString::fromUtf8("NIT 替换"));
    EXPECT_EQ(w->Button7->text(), QString::fromUtf8("读取所有通道"));
    EXPECT_EQ(w->ComboBox4->Text(), QString::fromUtf8("模式三"));
    EXPECT_EQ(w->ChannelColumns[0].RfSwitch->Text(), QString::fromUtf8("开"));
    EXPECT_EQ(record->StateTile->StatusText, QString::fromUtf8("有数据溢出! "));
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(settle());
    const QStringList logs = logTexts();
    EXPECT_EQ(logs.mid(logs.size() - 2),
              (QStringList{QString::fromUtf8("读取 参数设置"), QString::fromUtf8("读取完成！")}));
}

// Save All with nothing touched sends every register as the device sent it,
// values off the window's lists and grids among them (a constellation code
// no item has, a bandwidth past its list, attenuations off the 0.5 dB grid,
// an RF switch of 2, a NIT switch of 0x55, a start the frequency mode puts
// back to 800 MHz); a value the user sets goes as set, and only that one
// differs.
struct Qam4SaveRow {
    // `device` is the register's content before the window opens, and `picked` the bytes expected
    // once the user has chosen the first item, typed 474 or ticked the NIT root. Both are hex.
    const char* what;
    int id;
    const char* device;
    const char* picked;
};
// In every row the two byte strings differ, so a save that mixed up the untouched and the set case
// would fail. 0x0384 is 900, above what the plan accepts, yet untouched it must go back as
// 03840000 and not as 800.
const Qam4SaveRow kQam4SaveRows[] = {
    {"constellation 0x20", 0x0001, "20", "01"},
    {"bandwidth 2", 0x0003, "02", "00"},
    {"total attenuation 1.25 dB", 0x0004, "0119", "0000"},
    {"RF switch 2", 0x0100, "02", "00"},
    {"channel attenuation 0.25 dB", 0x0201, "0019", "0000"},
    {"NIT switch 0x55", 0x0108, "55", "00"},
    {"start 900 MHz", 0x0000, "03840000", "01DA0000"},
};

// The parameter pairs a row of the table with whether the user sets the value.
class Qam4Save : public Qam4Window, public testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(Qam4Save, AnUntouchedSaveSendsTheDevicesBytesAndASetValueAsSet) {
    const Qam4SaveRow& c = kQam4SaveRows[std::get<0>(GetParam())];
    const bool pick = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(c.what) + (pick ? ", set" : ", untouched"));
    // Must come before open(), so that the odd value arrives with the first read like any other.
    fake.set(c.id, QByteArray::fromHex(c.device));
    open();
    // The choice has to come from a key press to count as the user's. Starting from item 1 makes
    // sure that Key_Up has somewhere to move, even when the window showed item 0 or had no item
    // for the device's value.
    const auto pickItem0 = [](plat::TComboBox* combo) {
        combo->SetItemIndex(1);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Up);
        ASSERT_EQ(combo->ItemIndex(), 0);
    };
    if (pick) {
        switch (c.id) {
        case 0x0000: typeInto(w->Edit1, "474"); break;
        case 0x0001: pickItem0(w->ComboBox1); break;
        case 0x0003: pickItem0(w->ComboBox2); break;
        case 0x0004: pickItem0(w->ComboBox3); break;
        case 0x0100: pickItem0(w->ChannelColumns[0].RfSwitch); break;
        case 0x0201: pickItem0(w->ChannelColumns[1].Attenuation); break;
        case 0x0108: {
            plat::TTreeNode* root = w->NitEditor->ChannelRoot(0);
            // 0x55 shows as unchecked just as 0xFF does, so one toggle ticks the root and the save
            // then writes 00.
            ASSERT_EQ(root->StateIndex(), plat::csUnchecked);
            w->NitEditor->NITTree->ToggleByUser(root);
            break;
        }
        }
    }
    // Taken before the save, so it holds what the device sent and not what the save has written to
    // the fake.
    std::map<QString, QString> device;
    for (const auto& [id, bytes] : fake.snapshot().registers)
        device[hd::ToHex(quint64(id), 4)] = hd::BytesToHex(bytes);
    const size_t before = fake.frameCount();
    ScriptedDialogs boxes;
    form->ToolButton10->click();
    EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join(" / ").toStdString();
    ASSERT_TRUE(settle());
    int checked = 0;
    bool found = false;
    for (const QString& frame : framesSince(before)) {
        // The first ten digits are command, length and 0E, then come four of register id, four of
        // data length and the data. In 0101000A0E0001000108 the id is 0001, the length 1 and the
        // data 08.
        const QString id = frame.mid(10, 4);
        const int n = frame.mid(14, 4).toInt(nullptr, 16);
        // The parameters and the switches; the NIT pieces have their own rows.
        if (n > 4)
            continue;
        const QString data = frame.mid(18, 2 * n);
        const bool theRow = id == hd::ToHex(quint64(c.id), 4);
        found = found || theRow;
        EXPECT_EQ(data, theRow && pick ? QString(c.picked) : device[id]) << id.toStdString();
        ++checked;
    }
    // Without this, a save that never sent the row's register could pass on the other frames
    // alone.
    EXPECT_TRUE(found);
    // The 14 parameter frames and the four NIT switches. The other 12 of the 30 frames carry 940
    // or 12 bytes and were skipped above.
    EXPECT_EQ(checked, 18);
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// Range leaves out its end, so the indexes follow the table's size and a new row is picked up by
// itself. Seven rows, each untouched and set, give 14 tests.
INSTANTIATE_TEST_SUITE_P(Rows, Qam4Save,
                         testing::Combine(testing::Range(0, int(std::size(kQam4SaveRows))), testing::Bool()));
