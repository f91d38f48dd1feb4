// The DVB-T modulator's window against a fake that speaks its checksummed
// frames: the one poll, the first read, the parameter frame with the RF
// frequency, spectrum inversion by firmware version, the RF and IF checks
// before anything is queued, the item values at their edges and the tile.
#include "DeviceWindowFixture.h"
#include "FakeChecksummedModulator.h"

#include "common/HexText.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/Controls.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using devmgrtest::FakeChecksummedModulator;
using devmgrtest::FakeQamOne;
using testsupport::ScriptedDialogs;

namespace {

QString withCrcHex(const QString& hex) {
    return hd::BytesToHex(testsupport::withCrc(hex.toLatin1().constData()));
}

class DvbtWindow : public devmgrtest::DeviceWindowTest {
protected:
    FakeChecksummedModulator fake{device, FakeChecksummedModulator::Dvbt};
    TFromDVB_T* w = nullptr;

    void SetUp() override {
        const auto set = [this](int id, const char* hex) { fake.set(id, QByteArray::fromHex(hex)); };
        set(0x0000, "02");
        set(0x0001, "02");
        set(0x0002, "03");
        set(0x0003, "01");
        set(0x0004, "01");
        set(0x0005, "02");
        set(0x0006, "000088B8"); // 35000 kHz
        set(0x0007, "00073C8A"); // 474250 kHz
        set(0x0008, "0F");       // 1.5 dB
        set(0x000C, "3F");       // 63
        set(0x0101, "00");
        set(0x0102, "01");
        set(0x0103, "00009470");
        set(0x0104, "000094D4");
        set(0x0107, "FF");
        const QByteArray nulls = FakeQamOne::nullPackets(43);
        for (int k = 0; k < 8; ++k)
            fake.set(0x0113 + k, nulls.mid(1024 * k, k == 7 ? 916 : 1024));
    }

    void open(int lag = 2) { openWindow(w, 5, 6, lag); }
    bool settle() { return settleWindow(w); }
    QStringList framesSince(size_t from) { return fake.framesSince(from); }
    size_t frameCount() { return fake.frameCount(); }
    // The user's typing, the edit left unchecked (as by a click elsewhere
    // that runs no exit).
    static void typeInto(plat::TEdit* edit, const QString& text) {
        edit->SetText(text);
        emit edit->textEdited(text);
    }
    static QString parameters(const char* rf, const char* level = "0F", const char* ifKhz = "000088B8") {
        return QString("010100380D" "0000000102" "0001000102" "0002000103" "0003000101" "0004000101" "0005000102" "000600040000") +
               QString(ifKhz).mid(4) + "00070004" + rf + "00080001" + level;
    }
};

} // namespace

TEST_F(DvbtWindow, OnePollTheFirstReadAndTheItems) {
    open();
    EXPECT_EQ(w->PollList.Snapshot(), QStringList{withCrcHex("0102000F0D000C0101010201030104")});
    QString wire = withCrcHex("010200230D000000010002000300040005000600070008000C01010102010301040107");
    for (int id = 0x0113; id <= 0x011A; ++id)
        wire += withCrcHex("010200070D" + hd::ToHex(quint64(id), 4));
    EXPECT_EQ(receivedHex(), wire);
    EXPECT_EQ(w->ComboBox1->Text(), "64QAM");
    EXPECT_EQ(w->ComboBox3->ItemIndex(), 0);
    EXPECT_EQ(w->ComboBox5->Text(), "5/6");
    EXPECT_EQ(w->ComboBox2->Text(), "1/16");
    EXPECT_EQ(w->ComboBox4->Text(), "8k");
    EXPECT_EQ(w->ComboBox6->Text(), "8M");
    EXPECT_EQ(w->Edit1->Text(), "35000");
    EXPECT_EQ(w->Edit2->Text(), "474");
    EXPECT_EQ(w->ComboBox9->Text(), "250");
    EXPECT_EQ(w->ComboBox7->Text(), "1.5");
    EXPECT_EQ(w->Label79->text(), "1.63");
    EXPECT_EQ(w->Label16->text(), "38000");
    EXPECT_EQ(w->Label17->text(), "38100");
    EXPECT_TRUE(w->Shape2->IsGreen());
    EXPECT_TRUE(w->Shape1->IsGreen());
    EXPECT_EQ(w->InputRoot(0)->ImageIndex(), 1);
    EXPECT_EQ(record->StateTile->StatusText, "No alarm .");
    EXPECT_EQ(w->NitEditor->ChannelRoot(0)->StateIndex(), plat::csUnchecked);
    const QStringList logs = logTexts();
    EXPECT_EQ(logs.mid(logs.size() - 2), (QStringList{"Read Channel Programs.", "Read Complete!"}));
    EXPECT_EQ(w->windowTitle(), "FromDVB_T");
}

TEST_F(DvbtWindow, TheWriteSendsTheParametersAndTheNitAndInversionByVersion) {
    struct Case {
        const char* version;
        bool inversion;
    };
    for (const Case& c : {Case{"3F", false}, Case{"40", true}}) {
        SCOPED_TRACE(c.version);
        fake.set(0x000C, QByteArray::fromHex(c.version));
        if (!w)
            open();
        QTest::mouseClick(w->Button4, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(w->Label79->text(), c.inversion ? "1.64" : "1.63");
        // The user turns the inversion on.
        w->ComboBox8->SetItemIndex(0);
        w->ComboBox8->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w->ComboBox8, Qt::Key_Down);
        const size_t before = frameCount();
        form->ToolButton10->click();
        EXPECT_EQ(w->OutstandingCount, c.inversion ? 12 : 11);
        ASSERT_TRUE(settle());
        const QStringList frames = framesSince(before);
        ASSERT_EQ(frames.size(), c.inversion ? 12 : 11);
        EXPECT_EQ(frames[0], parameters("00073C8A"));
        EXPECT_EQ(frames[1].startsWith("010100060D000F000101"), c.inversion);
        EXPECT_EQ(frames.last(), "010100360D011B0031" + QString(98, '0'));
        EXPECT_EQ(fake.snapshot().badFrames, 0);
        EXPECT_EQ(logTexts().last(), "Save Success!");
    }
    // The read after version 64 asked for the inversion too.
    EXPECT_TRUE(receivedHex().contains(withCrcHex("010200070D000F")));
}

TEST_F(DvbtWindow, RfAndIfGoAsTheyStandAndOnlyATextThatIsNoNumberIsRefused) {
    open();
    struct Case {
        const char* mhz;
        int khzItem;
        bool accepted;
        const char* rf;
    };
    // Never left, the edit is not checked for its range: the save sends it.
    const std::vector<Case> cases = {
        {"474", 1, true, "00073C8A"}, {"47", 3, true, "0000BA86"},  {"862", 0, true, "000D2730"},
        {"862", 1, true, "000D282A"}, {"48", 0, true, "0000BB80"}, {"", 0, true, "00073C8A"},
        // The "$" form the integer check takes goes as its value.
        {"$1DA", 1, true, "00073C8A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mhz) + "/" + std::to_string(c.khzItem));
        typeInto(w->Edit2, c.mhz);
        w->ComboBox9->SetItemIndex(c.khzItem);
        // The kHz chosen while the MHz is out of range would be refused at
        // once: its mark stands for the choice.
        w->RegisterImage.MarkTypedPart(0x0007, 0, TRegisterImage::WholeRegister, 1, 2);
        const size_t before = frameCount();
        ScriptedDialogs boxes;
        w->WriteConfig();
        if (c.accepted) {
            EXPECT_EQ(boxes.count(), 0u);
            ASSERT_TRUE(settle());
            EXPECT_EQ(framesSince(before).first(), parameters(c.rf));
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            EXPECT_EQ(w->CommandQueue.Count(), 0);
            // The last value read is back.
            EXPECT_EQ(w->Edit2->Text(), "474");
            EXPECT_EQ(w->ComboBox9->Text(), "250");
        }
    }
    // Keys: digits only; the list's change checks as leaving the edit does.
    w->Edit2->setFocus();
    w->Edit2->selectAll();
    QTest::keyClicks(w->Edit2, "8a6.2");
    EXPECT_EQ(w->Edit2->Text(), "862");
    {
        ScriptedDialogs boxes;
        w->ComboBox9->SetItemIndex(0);
        w->ComboBox9->setFocus();
        QTest::keyClick(w->ComboBox9, Qt::Key_Down);
        EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
    }
    // The IF, hidden, is checked as well: a text that is no number sends nothing.
    w->Edit1->SetText("12x");
    ScriptedDialogs boxes;
    w->WriteConfig();
    EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
    EXPECT_EQ(w->Edit1->Text(), "35000");
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    // An IF in the "$" form goes as its value.
    typeInto(w->Edit1, "$88B8");
    typeInto(w->Edit2, "474");
    w->ComboBox9->SetItemIndex(1);
    const size_t before = frameCount();
    boxes.clear();
    w->WriteConfig();
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(framesSince(before).first(), parameters("00073C8A"));
}

TEST_F(DvbtWindow, AWriteLeavesOutTheFrequenciesTheDeviceDidNotSend) {
    // The device answers nothing to the first read's parameters.
    fake.with([](FakeChecksummedModulator::State& s) {
        s.registers.erase(0x0006);
        s.registers.erase(0x0007);
    });
    open();
    EXPECT_EQ(w->Edit2->Text(), "0");
    const size_t before = frameCount();
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: 0006, 0007"});
    }
    EXPECT_GE(w->OutstandingCount, 1);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_FALSE(frames.isEmpty());
    // The other parameters go as read; no frequency the device never sent.
    EXPECT_EQ(frames[0], QString("010100280D" "0000000102" "0001000102" "0002000103" "0003000101" "0004000101"
                         "0005000102" "000800010F"));
    EXPECT_EQ(fake.snapshot().registers.count(0x0006), 0u);
    EXPECT_EQ(fake.snapshot().registers.count(0x0007), 0u);
}

TEST_F(DvbtWindow, ItemValuesAtTheirEdgesAndTheTile) {
    open();
    struct Case {
        const char* what;
        int id;
        const char* data;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"level 15", 0x0008, "0F", [&] { EXPECT_EQ(w->ComboBox7->Text(), "1.5"); }},
        {"level 205", 0x0008, "CD", [&] { EXPECT_EQ(w->ComboBox7->ItemIndex(), -1); }},
        {"level 200", 0x0008, "C8", [&] { EXPECT_EQ(w->ComboBox7->Text(), "20"); }},
        {"overflow", 0x0101, "80",
         [&] {
             EXPECT_FALSE(w->Shape1->IsGreen());
             EXPECT_EQ(record->StateTile->StatusText, "Data Overflow!");
             EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
         }},
        {"no overflow", 0x0101, "00",
         [&] {
             EXPECT_TRUE(w->Shape1->IsGreen());
             EXPECT_EQ(record->StateTile->StatusText, "No alarm .");
             EXPECT_EQ(record->StateTile->StatusColour, TFormStates::LampOnline);
         }},
        {"lost lock", 0x0102, "00",
         [&] {
             EXPECT_FALSE(w->Shape2->IsGreen());
             EXPECT_EQ(w->InputRoot(0)->ImageIndex(), 0);
         }},
        {"constellation outside the list", 0x0000, "07", [&] { EXPECT_EQ(w->ComboBox1->Text(), "64QAM"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.set(c.id, QByteArray::fromHex(c.data));
        QTest::mouseClick(w->Button4, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 1);
        ASSERT_TRUE(settle());
        c.check();
        EXPECT_EQ(logTexts().last(), "Read Complete!");
    }
    // A reply whose CRC fails is used all the same, with one line naming it.
    fake.set(0x0003, QByteArray::fromHex("00"));
    fake.with([](FakeChecksummedModulator::State& s) { s.corruptNextReply = true; });
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->ComboBox2->Text(), "1/32");
    const QStringList crc = logTexts().filter("CRC error");
    ASSERT_EQ(crc.size(), 1);
    EXPECT_TRUE(crc[0].startsWith("CRC error in the reply 0103")) << crc[0].toStdString();
    EXPECT_TRUE(crc[0].endsWith("0D0000; its values are used.")) << crc[0].toStdString();
}

TEST_F(DvbtWindow, ChineseTexts) {
    fake.set(0x0101, QByteArray::fromHex("80"));
    open(1);
    EXPECT_EQ(w->PageControl1->tabText(0), QString::fromUtf8("参数设置"));
    EXPECT_EQ(w->PageControl1->tabText(1), QString::fromUtf8("NIT 替换"));
    EXPECT_EQ(w->Button8->text(), QString::fromUtf8("读取节目信息"));
    EXPECT_EQ(w->ComboBox8->Text(), QString::fromUtf8("不倒置"));
    EXPECT_EQ(record->StateTile->StatusText, QString::fromUtf8("有数据溢出! "));
    fake.set(0x0101, QByteArray::fromHex("00"));
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(record->StateTile->StatusText, QString::fromUtf8("系统正常"));
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("读取完成！"));
}

// The status poll asks for the spectrum inversion too (firmware 64 and up):
// it leaves a choice the user has not saved and logs no read; a save, then a
// read of the user's, show the device's value again.
TEST_F(DvbtWindow, APollLeavesAnUnsavedSpectrumInversionAndLogsNoRead) {
    fake.set(0x000C, QByteArray::fromHex("40"));
    fake.set(0x000F, QByteArray::fromHex("00"));
    open();
    ASSERT_EQ(w->ComboBox8->ItemIndex(), 0);
    const auto pollOnce = [&] {
        for (int i = 0; i < 200 && w->PollReplyCount == 0; ++i)
            channel->RunTurn();
        ASSERT_EQ(w->PollReplyCount, 1);
        ASSERT_TRUE(turnUntil([&] { return w->PollReplyCount == 0 && channelIdle() && w->UncountedPending == 0; }));
    };
    const QString inversionRead = withCrcHex("010200070D000F");
    const auto inversionReads = [&] { return receivedHex().count(inversionRead); };

    // "ON" picked with the keyboard; two polls come and go.
    w->ComboBox8->setFocus();
    QTest::keyClick(w->ComboBox8, Qt::Key_Down);
    ASSERT_EQ(w->ComboBox8->ItemIndex(), 1);
    const qsizetype readsLogged = logTexts().count("Read Complete!");
    const qsizetype asked = inversionReads();
    pollOnce();
    pollOnce();
    EXPECT_EQ(inversionReads(), asked + 2);
    EXPECT_EQ(w->ComboBox8->ItemIndex(), 1);
    EXPECT_EQ(logTexts().count("Read Complete!"), readsLogged);
    EXPECT_EQ(w->OutstandingCount, 0);

    // Saved: the device holds "ON", and the next poll shows it.
    form->ToolButton10->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(fake.snapshot().registers.at(0x000F), QByteArray::fromHex("01"));
    fake.set(0x000F, QByteArray::fromHex("00"));
    pollOnce();
    EXPECT_EQ(w->ComboBox8->ItemIndex(), 0);

    // A change followed by the user's read: the device's value wins.
    w->ComboBox8->setFocus();
    QTest::keyClick(w->ComboBox8, Qt::Key_Down);
    ASSERT_EQ(w->ComboBox8->ItemIndex(), 1);
    form->ToolButton9->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->ComboBox8->ItemIndex(), 0);
    EXPECT_EQ(logTexts().count("Read Complete!"), readsLogged + 1);
}

// A poll's data that no counted operation waits for (the poll answered
// again after a resend, alone or while the inversion read its first answer
// set off is still out) sets off a read that counts for nothing: no "Read
// Complete!" and nothing left counted to refuse the user's read; only the
// user's read logs it.
TEST_F(DvbtWindow, OnlyAReadThatWasSentLogsReadComplete) {
    fake.set(0x000C, QByteArray::fromHex("40"));
    fake.set(0x000F, QByteArray::fromHex("00"));
    open();
    // The poll's data frame as the device sends it.
    const QString body = "0D" "000C000140" "0101000100" "0102000101" "010300040000947001040004000094D4";
    const QString frame = withCrcHex("0103" + hd::ToHex(quint64(body.size() / 2 + 4), 4) + body);
    const auto pollAnsweredAgain = [&] {
        w->ReplyList.Add(frame);
        TMessage m;
        m.WParam = DeviceData;
        w->HandleDeviceMessage(m);
    };
    struct Row {
        const char* name;
        bool polled;   // the poll's own answer first (the channel posted the poll)
        bool userRead; // the user's "Read" after them
    };
    for (const Row& row : {Row{"answered again, nothing outstanding", false, false},
                           Row{"answered again while its inversion read is out", true, false},
                           Row{"answered again, then the user's read", true, true}}) {
        SCOPED_TRACE(row.name);
        // Each row after a read of the user's, which leaves the count at 0.
        form->ToolButton9->click();
        ASSERT_TRUE(settle());
        ASSERT_EQ(w->OutstandingCount, 0);
        const qsizetype readsLogged = logTexts().count("Read Complete!");
        if (row.polled) {
            w->PollReplyCount = 1;
            pollAnsweredAgain();
            ASSERT_EQ(w->UncountedPending, 1);
        }
        pollAnsweredAgain();
        EXPECT_LE(w->OutstandingCount, 0);
        ASSERT_TRUE(turnUntil([&] { return channelIdle() && w->UncountedPending == 0; }));
        EXPECT_LE(w->OutstandingCount, 0);
        EXPECT_EQ(logTexts().count("Read Complete!"), readsLogged);
        if (!row.userRead)
            continue;
        ScriptedDialogs none;
        form->ToolButton9->click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(none.count(), 0u) << none.texts().join('|').toStdString();
        EXPECT_EQ(logTexts().count("Read Complete!"), readsLogged + 1);
    }
}

// Save All with nothing touched sends every parameter as the device sent
// it, on its list or grid or off it (a level no item shows, an index past
// its list, a frequency off the 250 kHz grid); a value the user picks goes
// as picked, and only that one differs.
struct DvbtSaveRow {
    const char* what;
    int id;
    const char* device;
    const char* picked; // the item sent once the user picked
};
const DvbtSaveRow kDvbtSaveRows[] = {
    {"constellation on its list", 0x0000, "02", "00"},
    {"constellation past its list", 0x0000, "07", "00"},
    {"code rate on its list", 0x0002, "03", "00"},
    {"code rate past its list", 0x0002, "05", "00"},
    {"guard interval on its list", 0x0003, "01", "00"},
    {"guard interval past its list", 0x0003, "05", "00"},
    {"carrier mode on its list", 0x0004, "01", "00"},
    {"carrier mode past its list", 0x0004, "02", "00"},
    {"bandwidth on its list", 0x0005, "02", "00"},
    {"bandwidth past its list", 0x0005, "03", "00"},
    // The MHz typed: the kHz the device sent stays.
    {"RF on the grid", 0x0007, "00073C8A", "0007A21A"},
    {"RF off the grid", 0x0007, "00073BF4", "0007A184"},
    {"level on its list", 0x0008, "0F", "00"},
    {"level 20.5 dB, no item", 0x0008, "CD", "00"},
    {"level 0.3 dB, no item", 0x0008, "03", "00"},
    {"inversion on its list", 0x000F, "01", "00"},
    {"inversion past its list", 0x000F, "02", "00"},
};

class DvbtSave : public DvbtWindow, public testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(DvbtSave, AnUntouchedSaveSendsTheDevicesBytesAndAPickedValueAsPicked) {
    const DvbtSaveRow& c = kDvbtSaveRows[std::get<0>(GetParam())];
    const bool pick = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(c.what) + (pick ? ", picked" : ", untouched"));
    fake.set(0x000C, QByteArray::fromHex("40"));
    fake.set(0x000F, QByteArray::fromHex("00"));
    fake.set(c.id, QByteArray::fromHex(c.device));
    open();
    if (pick) {
        if (c.id == 0x0007) {
            w->Edit2->setFocus();
            w->Edit2->selectAll();
            QTest::keyClicks(w->Edit2, "500");
        } else {
            const std::map<int, plat::TComboBox*> combos = {
                {0x0000, w->ComboBox1}, {0x0002, w->ComboBox5}, {0x0003, w->ComboBox2}, {0x0004, w->ComboBox4},
                {0x0005, w->ComboBox6}, {0x0008, w->ComboBox7}, {0x000F, w->ComboBox8}};
            plat::TComboBox* combo = combos.at(c.id);
            combo->SetItemIndex(1);
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Up);
            ASSERT_EQ(combo->ItemIndex(), 0);
        }
    }
    const auto item = [](int id, const QString& data) {
        return hd::ToHex(quint64(id), 4) + hd::ToHex(quint64(data.size() / 2), 4) + data;
    };
    const auto sent = [&](int id) {
        return id == c.id && pick ? QString(c.picked) : hd::BytesToHex(fake.snapshot().registers.at(id));
    };
    QString parameters;
    for (int id = 0x0000; id <= 0x0008; ++id)
        parameters += item(id, sent(id));
    parameters = "0D" + parameters;
    const QString inversion = "010100060D" + item(0x000F, sent(0x000F));
    const size_t before = frameCount();
    ScriptedDialogs boxes;
    form->ToolButton10->click();
    EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join(" / ").toStdString();
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_GE(frames.size(), 2);
    EXPECT_EQ(frames[0], "0101" + hd::ToHex(quint64(parameters.size() / 2 + 4), 4) + parameters);
    EXPECT_EQ(frames[1], inversion);
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

INSTANTIATE_TEST_SUITE_P(Rows, DvbtSave,
                         testing::Combine(testing::Range(0, int(std::size(kDvbtSaveRows))), testing::Bool()));
