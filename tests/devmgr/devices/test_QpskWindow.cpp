// The QPSK modulator window: the read at the first show, the parameter item
// into the controls, the checked write with its 10M command on the wire,
// the model table, the spin, scroll and edit rules, and the counting of
// completions.
#include "DeviceWindowFixture.h"

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/QPSK_250_2150.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using devmgrtest::DatFolder;
using testsupport::FakeRule;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

namespace {

// Item 0x04FF as a reply: frequency, symbol rate, attenuation, code rate,
// RF, three unused bytes, the 10M state, and four bytes more.
QByteArray parameterReply(quint32 hz, quint32 rate, quint32 att, quint32 code, quint32 rf, uint8_t tenM) {
    QByteArray data;
    for (quint32 v : {hz, rate, att, code, rf})
        for (int i = 3; i >= 0; --i)
            data += char(v >> (8 * i));
    data += QByteArray(3, char(0x55)) + char(tenM) + QByteArray(4, char(0x77));
    return hexBytes("01 03 00 20 04 FF 00 1C") + data;
}

class QpskWindow : public devmgrtest::DeviceWindowTest {};

} // namespace

TEST_F(QpskWindow, FirstShowReadsTheParametersAndSaveWritesWhatWasTyped) {
    device.addRule(FakeRule::exact(hexBytes("01 02 00 04 04 FF 00 00"),
                                   parameterReply(500500000, 27500, 0, 2, 1, 0) + hexBytes("01 08 00 00")));
    device.addRule(FakeRule::prefix(hexBytes("01 01"), hexBytes("01 08 00 00")));
    auto* w = load<TForm_QPSK>(5, 2, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ContentBuilt());
    device.clearReceived();

    showByTreeClick();
    ASSERT_TRUE(w->ContentBuilt());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_EQ(receivedHex(), "0102000404FF0000");
    EXPECT_EQ(w->Edit3->Text(), "500.5");
    EXPECT_EQ(w->Edit1->Text(), "27500");
    EXPECT_EQ(w->ComboBox3->Text(), "3/4");
    EXPECT_EQ(w->ComboBox2->Text(), QString::fromUtf8("开"));
    EXPECT_EQ(w->ComboBox5->Text(), QString::fromUtf8("输出"));
    EXPECT_EQ(w->Label6->text(), QString::fromUtf8("(范围:250-750Mhz)"));
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("读取完成!"));
    EXPECT_FALSE(w->Reading);

    fixtures::TypeInto(w->Edit3, "600", w->Edit1);
    device.clearReceived();
    ScriptedDialogs none;
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    EXPECT_EQ(w->Button3->text(), QString::fromUtf8("保存"));
    EXPECT_TRUE(w->Writing);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(receivedHex(), "0101002804000004"
                             "23C34600"
                             "0404000400006B6C0408000400000000040C0004000000020410000400000001"
                             "01010005041A000100");
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("操作完成!"));
    // Completed through "01080000": the write is over, so a later greeting
    // counts for nothing.
    EXPECT_FALSE(w->Writing);
    const int lines = int(logTexts().size());
    w->WalkReply("01060000", w->OutstandingCount, w->PollReplyCount);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(int(logTexts().size()), lines);

    // Typed and not left, then "保存配置" (which takes no focus): values
    // outside the edits' ranges go out as they stand.
    w->Edit3->setFocus();
    w->Edit3->selectAll();
    QTest::keyClicks(w->Edit3, "100");
    w->Edit1->SetText("999");
    emit w->Edit1->textEdited("999");
    device.clearReceived();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_TRUE(none.texts().isEmpty()) << none.texts().join('|').toStdString();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(receivedHex(), "0101002804000004"
                             "05F5E100"
                             "04040004000003E70408000400000000040C0004000000020410000400000001"
                             "01010005041A000100");
    EXPECT_EQ(w->Edit3->Text(), "100");

    // A frequency that is no number fails in its conversion: the
    // application's error box, nothing queued, the edit as typed.
    w->Edit3->setFocus();
    w->Edit3->selectAll();
    QTest::keyClick(w->Edit3, Qt::Key_Backspace);
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_EQ(none.texts(), QStringList{"'' is not a valid floating point value"});
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->Edit3->Text(), "");
}

TEST_F(QpskWindow, GreetingsCompleteARunningWriteAndADisconnectionFreesTheWindow) {
    device.addRule(FakeRule::exact(hexBytes("01 02 00 04 04 FF 00 00"), parameterReply(500000000, 27500, 0, 2, 1, 0)));
    device.addRule(FakeRule::prefix(hexBytes("01 01"), hexBytes("01 06 00 00")));
    auto* w = load<TForm_QPSK>(5, 2);
    showByTreeClick();
    // The data frame alone completes the read: "readok" at 0.
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button4, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    }
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    EXPECT_FALSE(w->Writing);

    // Busy again, then the link goes: -1, and a read is taken at once.
    w->OutstandingCount = 2;
    device.dropConnections();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_EQ(logTexts().last(), "Connection  failed!");
    EXPECT_EQ(record->Node->ImageIndex(), 0);
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::NormalColour);
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 1);
    EXPECT_EQ(w->CommandQueue.Snapshot(), QStringList{"0102000404FF0000"});
}

namespace {

// A window of its own on a device of this model, shown and idle.
struct LooseQpsk {
    explicit LooseQpsk(int model) {
        tree.Model = model;
        tree.Category = 5;
        w.TreeDate = &tree;
        w.AfterCreate();
        w.show();
        QApplication::setActiveWindow(&w);
        w.OutstandingCount = 0;
        w.CommandQueue.Clear();
    }
    // The device's answer to a read: item 0x04FF of 28 bytes, then idle.
    void readWhole() {
        w.OutstandingCount = 1;
        w.ReplyList.Add(hd::BytesToHex(parameterReply(500000000, 27500, 0, 2, 1, 0)) + "01080000");
        TMessage m;
        m.WParam = DeviceData;
        w.HandleDeviceMessage(m);
        w.OutstandingCount = 0;
    }
    TtreeDate tree;
    TForm_QPSK w;
};

class QpskRules : public ::testing::Test {
protected:
    void SetUp() override {
        dat.write(2);
        Glob = new TGlobClass(nullptr);
    }
    void TearDown() override {
        delete Glob;
        Glob = nullptr;
    }
    DatFolder dat;
};

} // namespace

TEST_F(QpskRules, ModelTableSetsRangeDefaultAndTheFrequencyItem) {
    struct Row {
        int model;
        const char* range;
        const char* defaultText; // after a refused entry, from the defaults
        const char* top;         // the maximum typed and written
        const char* topHex;
    };
    const Row rows[] = {
        {2, "250-750", "500", "750", "2CB41780"},
        {3, "450-1000", "550", "1000", "3B9ACA00"},
        {4, "950-2150", "1350", "2150", "80266580"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        LooseQpsk q(row.model);
        EXPECT_EQ(q.w.Edit3->Hint(), row.range);
        EXPECT_EQ(q.w.Label6->text(), QStringLiteral("(Scope:%1Mhz)").arg(row.range));
        {
            ScriptedDialogs boxes;
            fixtures::TypeInto(q.w.Edit3, "9999");
            EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            EXPECT_EQ(q.w.Edit3->Text(), row.defaultText);
        }
        fixtures::TypeInto(q.w.Edit3, row.top);
        {
            // Nothing read: the frequency typed goes alone.
            ScriptedDialogs boxes;
            q.w.WriteConfig();
            EXPECT_EQ(boxes.texts(),
                      QStringList{"Not read whole from the device, left out: 0404, 0408, 040C, 0410, 041A"});
        }
        ASSERT_EQ(q.w.CommandQueue.Count(), 1);
        EXPECT_EQ(q.w.CommandQueue.Get(0), "0101000804000004" + QString(row.topHex));
    }
}

TEST_F(QpskRules, SpinScrollAndEditRules) {
    LooseQpsk q(2);
    TForm_QPSK& w = q.w;
    // 5 Hz steps in exact decimals, clamped at the bounds by the next click.
    struct Spin {
        const char* from;
        bool up;
        const char* to;
    };
    for (const Spin& s : {Spin{"749.999998", true, "750.000003"}, Spin{"750.000003", true, "750"},
                          Spin{"250.000002", false, "249.999997"}, Spin{"249.999997", false, "250"},
                          Spin{"500", true, "500.000005"}}) {
        w.Edit3->SetText(s.from);
        QTest::mouseClick(s.up ? w.SpinButton1->UpButton() : w.SpinButton1->DownButton(), Qt::LeftButton);
        EXPECT_EQ(w.Edit3->Text(), s.to) << s.from;
    }
    // 0.5 dB a step: the label and the attenuation item.
    for (auto [position, label, item] : {std::tuple{40, "20 dB", "000000C8"}, {3, "1.5 dB", "0000000F"},
                                         {0, "0 dB", "00000000"}}) {
        w.ScrollBar1->SetPosition(position);
        EXPECT_EQ(w.Label5->text(), label);
        w.Edit3->SetText("500");
        EXPECT_EQ(hd::BytesToHex(w.ItemBytes(0x0408)), item);
    }
    // Symbol rates: the bounds pass, the rest is refused and refilled.
    struct Entry {
        const char* text;
        bool accepted;
    };
    for (const Entry& e : {Entry{"999", false}, Entry{"45001", false}, Entry{"1000", true}, Entry{"45000", true},
                           Entry{"", false}}) {
        ScriptedDialogs boxes;
        fixtures::TypeInto(w.Edit1, e.text, w.Edit3);
        EXPECT_EQ(boxes.count(), e.accepted ? 0u : 1u) << e.text;
        if (!e.accepted) {
            EXPECT_EQ(boxes.last().text, "Please enter the correct integer !");
            EXPECT_EQ(w.Edit1->Text(), "27500");
        }
    }
    // Keys: digits and "." in the frequency, digits alone in the rate
    // (what they leave behind is refused when the edits are left).
    ScriptedDialogs leaving;
    w.Edit3->setFocus();
    w.Edit3->SetText("");
    QTest::keyClicks(w.Edit3, "6a0.5-");
    EXPECT_EQ(w.Edit3->Text(), "60.5");
    w.Edit1->SetText("");
    w.Edit1->setFocus();
    QTest::keyClicks(w.Edit1, "3.0x0");
    EXPECT_EQ(w.Edit1->Text(), "300");
}

TEST_F(QpskRules, SaveSendsEditsNeverLeftAsTheyStandAndFailsOnlyOnWhatIsNoNumber) {
    struct Row {
        const char* frequency;
        const char* rate;
        const char* error;      // the conversion's error, "" when the write is queued
        const char* frequencyHex; // F and S as queued
        const char* rateHex;
    };
    for (const Row& row : {Row{"1000", "27500", "", "3B9ACA00", "00006B6C"},
                           Row{"600", "999", "", "23C34600", "000003E7"},
                           Row{"4295", "27500", "", "00007FC0", "00006B6C"},
                           Row{"600", "", "'' is not a valid integer value", "", ""},
                           Row{"", "27500", "'' is not a valid floating point value", "", ""},
                           Row{"1.2.3", "", "'1.2.3' is not a valid floating point value", "", ""}}) {
        SCOPED_TRACE(row.frequency);
        LooseQpsk q(2);
        q.readWhole();
        TForm_QPSK& w = q.w;
        // Typed, neither edit left.
        for (const auto& [edit, text] : {std::pair{w.Edit3, row.frequency}, std::pair{w.Edit1, row.rate}}) {
            edit->SetText(text);
            emit edit->textEdited(text);
        }
        ScriptedDialogs boxes;
        QString error;
        try {
            w.WriteConfig();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // The edits keep what was typed; no box of the window's own.
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(w.Edit3->Text(), row.frequency);
        EXPECT_EQ(w.Edit1->Text(), row.rate);
        EXPECT_EQ(error, row.error);
        if (*row.error) {
            EXPECT_EQ(w.CommandQueue.Count(), 0);
            EXPECT_EQ(w.OutstandingCount, 0);
            EXPECT_FALSE(w.Writing);
            continue;
        }
        ASSERT_EQ(w.CommandQueue.Count(), 2);
        EXPECT_EQ(w.CommandQueue.Get(0).mid(16, 8), row.frequencyHex);
        EXPECT_EQ(w.CommandQueue.Get(0).mid(32, 8), row.rateHex);
        EXPECT_EQ(w.OutstandingCount, 2);
    }
}

TEST_F(QpskRules, RepliesCountPollsFirstAndItemsKeepWhatTheyDoNotCarry) {
    LooseQpsk q(2);
    TForm_QPSK& w = q.w;
    // Two items, the first not ours: skipped, the second still read: a
    // short parameter item, the frequency alone; the rest keeps its bytes.
    w.OutstandingCount = 1;
    w.Reading = true;
    w.WalkReply("0103000E" "01230002ABCD" "04FF0004" "23C34600", w.OutstandingCount, w.PollReplyCount);
    EXPECT_EQ(w.Edit3->Text(), "600");
    EXPECT_EQ(w.Edit1->Text(), "27500");
    EXPECT_EQ(w.ComboBox3->ItemIndex(), 2);
    EXPECT_EQ(w.OutstandingCount, 0);
    EXPECT_FALSE(w.Reading);

    // A poll cycle during a write: its completion comes off the polls.
    w.OutstandingCount = 2;
    w.Writing = true;
    w.PollList.Add("0102000404FF0000");
    TMessage poll{DeviceEventMessage, DevicePoll, 0};
    w.HandleDeviceMessage(poll);
    EXPECT_EQ(w.PollReplyCount, 1);
    w.WalkReply("01080000", w.OutstandingCount, w.PollReplyCount);
    EXPECT_EQ(w.PollReplyCount, 0);
    EXPECT_EQ(w.OutstandingCount, 2);
    w.WalkReply("0106000001080000", w.OutstandingCount, w.PollReplyCount);
    EXPECT_EQ(w.OutstandingCount, 0);
    EXPECT_FALSE(w.Writing);
    // Never below -1.
    w.OutstandingCount = -1;
    w.WalkReply("010800000103000401FF0000", w.OutstandingCount, w.PollReplyCount);
    EXPECT_EQ(w.OutstandingCount, -1);
}

// "保存" with nothing touched sends every item as the device's block holds
// it, values the controls cannot show among them (an attenuation off the
// 0.5 dB steps or past the bar, a code rate, RF state or 10M byte past its
// list); an item whose control the user set goes as set, alone, until a
// read shows the device's values again.
namespace {
struct QpskSaveRow {
    const char* what;
    quint32 att, code, rf;
    uint8_t tenM;
    const char* item;   // the item the user sets: its id
    const char* picked; // and its data as sent then
};
const QpskSaveRow kQpskSaveRows[] = {
    {"attenuation 7", 7, 2, 1, 0, "0408", "00000000"},
    {"attenuation 203", 203, 2, 1, 0, "0408", "00000000"},
    {"code rate 6", 0, 6, 1, 0, "040C", "00000000"},
    {"RF 2", 0, 2, 2, 0, "0410", "00000000"},
    {"10M 3", 0, 2, 1, 3, "041A", "00"},
};
// The user's part: nothing, the item set, the item set and then a read.
enum class QpskUser { Untouched, Set, SetThenRead };
class QpskSave : public QpskWindow, public testing::WithParamInterface<std::tuple<int, QpskUser>> {};
} // namespace

TEST_P(QpskSave, AnUntouchedSaveSendsTheDevicesValuesAndASetItemAsSet) {
    const QpskSaveRow& c = kQpskSaveRows[std::get<0>(GetParam())];
    const QpskUser user = std::get<1>(GetParam());
    const bool pick = user != QpskUser::Untouched;
    SCOPED_TRACE(std::string(c.what) + (user == QpskUser::Set           ? ", set"
                                        : user == QpskUser::SetThenRead ? ", set, then read"
                                                                        : ", untouched"));
    device.addRule(FakeRule::exact(hexBytes("01 02 00 04 04 FF 00 00"),
                                   parameterReply(500500000, 27500, c.att, c.code, c.rf, c.tenM) +
                                       hexBytes("01 08 00 00")));
    device.addRule(FakeRule::prefix(hexBytes("01 01"), hexBytes("01 08 00 00")));
    auto* w = load<TForm_QPSK>(5, 2, 1);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    const QString id = c.item;
    if (pick) {
        if (id == "0408") {
            w->ScrollBar1->setFocus();
            w->ScrollBar1->SetPosition(1);
            QTest::keyClick(w->ScrollBar1, Qt::Key_Home);
            ASSERT_EQ(w->ScrollBar1->Position(), 0);
        } else {
            plat::TComboBox* combo = id == "040C" ? w->ComboBox3 : id == "0410" ? w->ComboBox2 : w->ComboBox5;
            combo->SetItemIndex(1);
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Up);
            ASSERT_EQ(combo->ItemIndex(), 0);
        }
    }
    if (user == QpskUser::SetThenRead) {
        QTest::mouseClick(w->Button4, Qt::LeftButton);
        ASSERT_EQ(w->OutstandingCount, 1);
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    }
    device.clearReceived();
    ScriptedDialogs none;
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_TRUE(none.texts().isEmpty()) << none.texts().join('|').toStdString();
    const bool set = user == QpskUser::Set;
    const auto value = [&](const char* item, quint32 device) {
        return set && id == item ? QString(c.picked) : hd::ToHex(device, 8);
    };
    EXPECT_EQ(receivedHex(), "01010028" "040000041DD50620" "040400040000" "6B6C" "04080004" + value("0408", c.att) +
                                 "040C0004" + value("040C", c.code) + "04100004" + value("0410", c.rf) +
                                 "01010005041A0001" + (set && id == "041A" ? QString(c.picked)
                                                                           : hd::ToHex(c.tenM, 2)));
}

INSTANTIATE_TEST_SUITE_P(Rows, QpskSave,
                         testing::Combine(testing::Range(0, int(std::size(kQpskSaveRows))),
                                          testing::Values(QpskUser::Untouched, QpskUser::Set, QpskUser::SetThenRead)));
