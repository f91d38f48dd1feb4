// The input page of the IP-output and the scrambling multiplexer windows
// against a fake all-in-one multiplexer: the input types and output
// switches and the reads they call for, the tuner parameters typed and
// saved, the status refresh, the input rates and the device tile.
#include "DeviceWindowFixture.h"

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QGroupBox>
#include <QLabel>

using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

// Packs a tuner register the way the tests expect it on the wire: three big-endian 32-bit numbers
// at offsets 0, 4 and 8, then polarisation, tone and mode at 12, 13 and 14, 15 bytes in all. The
// downlink comes before the symbol rate and the local frequency last, an order the byte checks
// further down rely on.
QByteArray tuner(quint32 downlink, quint32 symbolRate, quint32 local, int polarisation, int tone, int mode) {
    QByteArray b;
    // The shifts run 24, 16, 8, 0, so the high byte goes first: 11800 is 0x2E18 and becomes 00 00
    // 2E 18.
    for (quint32 v : {downlink, symbolRate, local})
        for (int k = 0; k < 4; ++k)
            b += char(v >> (24 - 8 * k));
    b += char(polarisation), b += char(tone), b += char(mode);
    return b;
}

// Overflow flags, eight input rates (kbit/s), four output rates, eight
// signal flags.
QByteArray status(const QByteArray& overflow, const std::array<quint32, 8>& rates, const QByteArray& signal) {
    // With the four overflow bytes and eight signal bytes the tests pass, the block is 4 + 32 + 16
    // + 8 = 60 bytes. Nothing here checks those two lengths, and a wrong one would shift what
    // follows it.
    QByteArray b = overflow;
    for (quint32 r : rates)
        for (int k = 0; k < 4; ++k)
            b += char(r >> (24 - 8 * k));
    // The four output rates, four bytes each, stay zero; the tests vary the inputs alone.
    b += QByteArray(16, char(0));
    return b + signal;
}

// A test sets the registers first and then opens the window, because the reads sent on showing
// fetch them. Most tests run several rounds in one body and call TearDown themselves at the end of
// a round; the framework calls it once more after the body, so TearDown has to bear being
// repeated, and load has to work again without a new SetUp.
class InputPanel : public devmgrtest::DeviceWindowTest {
protected:
    // Built on the fixture's device, which as a base class member exists before it. It lives as
    // long as the test object, not one round, so each round sets the registers it depends on
    // again.
    FakeAllInOneMux mux{device};

    // Loads a window of the wanted kind, shows it and lets the exchange run out. On return the mux
    // log holds the traffic from the showing onwards, which is what the tests index into.
    template <class Window>
    Window* open(int lag) {
        QByteArray identity(65, char(0));
        identity[1] = 7;
        // The same two numbers, 7 and then 4 or 3, go to load below, so the identity the device
        // reports agrees with the record the window is opened for.
        identity[2] = std::is_same_v<Window, TForm_Ipm128> ? 4 : 3;
        mux.SetRegister(0xFFF5, identity);
        // Slots that hold no table: the program read of the inputs that
        // follows the configuration read ends at once.
        mux.SetRegister(0x1230, QByteArray(1, char(0xFF)));
        auto* w = load<Window>(7, identity[2], lag);
        EXPECT_NE(w, nullptr);
        // Cleared between loading and showing: positions in the command list would otherwise count
        // whatever loading had sent.
        device.clearReceived();
        mux.ClearLog();
        showByTreeClick();
        EXPECT_TRUE(drain());
        return w;
    }
    static QStringList topTexts(plat::TTreeView* tree) {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out << static_cast<plat::TTreeNode*>(tree->topLevelItem(i))->Text();
        return out;
    }
    // Keeps the order and the repeats of the commands, so a comparison with a list also proves
    // that nothing was sent twice.
    static QStringList gets(const QStringList& commands, const QString& prefix) {
        QStringList out;
        for (const QString& c : commands)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
    // The gets of the eight tuner registers.
    static QStringList tunerGets(const QStringList& commands) {
        QStringList out;
        // The prefix leaves one hex digit of the register open. The size test keeps bare gets,
        // such as 010200021001 with its 12 digits, and drops longer commands that begin alike.
        for (const QString& c : gets(commands, "01020002100"))
            if (c.size() == 12)
                out << c;
        return out;
    }
    // The click goes to the viewport, since an item view takes its mouse events there and not on
    // the outer widget.
    void clickNode(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }
};

const QString kIpm = "ipm", kScm = "scm";

} // namespace

// Runs both windows in both languages, lag 1 being Chinese and lag 2 English. The two windows must
// end with the same tree but send the tuner reads at different places in the queue, which the two
// branches check.
TEST_F(InputPanel, InputTypesGiveTheInputNodesAndQueueTheTunerReads) {
    for (const QString& kind : {kIpm, kScm}) {
        for (int lag : {1, 2}) {
            SCOPED_TRACE((kind + QString::number(lag)).toStdString());
            // One byte per input: input 1 has type 1, inputs 2 and 7 have type 2, the rest are
            // off. Type 2 calls for a tuner read, from register 0x1000 plus the zero-based input:
            // 0x1001 for input 2, 0x1006 for input 7.
            mux.SetRegister(0x1350, QByteArray::fromHex("0102000000000200"));
            // One byte per output: outputs 1 and 4 are on.
            mux.SetRegister(0x1360, QByteArray::fromHex("01000001"));
            mux.SetRegister(0x1001, tuner(11800, 27500, 10600, 1, 1, 5));
            TInputMuxFrame* w = kind == kIpm ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(lag))
                                             : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(lag));
            const QStringList nodes = lag == 1 ? QStringList{QString::fromUtf8("输入1:"), QString::fromUtf8("输入2:"),
                                                             QString::fromUtf8("输入7:")}
                                               : QStringList{"Enter1:", "Enter2:", "Enter7:"};
            EXPECT_EQ(topTexts(w->ChanelList), nodes);
            // Nodes are looked up by zero-based input, so 6 is input 7, although it is the third
            // node in the tree.
            EXPECT_EQ(devmgrtest::SubtreeTexts(psi::FindChannelNode(w->ChanelList, 6)),
                      (QStringList{"CAT", "PMT", "NIT"}));
            EXPECT_EQ(psi::FindChannelNode(w->ChanelList, 1)->Text(), nodes[1]);
            EXPECT_EQ(w->EnabledInputs, 3);
            // Taken before the clicks below, so the order checks see the opening traffic alone.
            const QStringList wire = mux.Commands();
            EXPECT_EQ(tunerGets(wire), (QStringList{"010200021001", "010200021006"}));
            // Remap reads of outputs 1 and 4 over the enabled inputs.
            EXPECT_EQ(gets(wire, "0102000612A0"),
                      (QStringList{"0102000612A000020000", "0102000612A000020001", "0102000612A000020006",
                                   "0102000612A000020300", "0102000612A000020301", "0102000612A000020306"}));
            if (auto* ipm = dynamic_cast<TForm_Ipm128*>(w)) {
                // Appended behind the configuration read.
                EXPECT_EQ(wire.mid(10, 2), (QStringList{"010200021001", "010200021006"}));
                EXPECT_EQ(topTexts(ipm->ChanelList_In), nodes);
                // The items run 1 to 3 although the enabled inputs are 1, 2 and 7.
                EXPECT_EQ(ipm->ComboBox39->Items.ToStringList(), (QStringList{"1", "2", "3"}));
                EXPECT_EQ(ipm->ComboBox39->ItemIndex(), 0);
                // The lists are zero-based and the item index equals the device's byte: input 2
                // has type 2, input 3 has type 0, and output 4's switch is 1.
                EXPECT_EQ(ipm->InputTypeLists[1]->ItemIndex(), 2);
                EXPECT_EQ(ipm->InputTypeLists[2]->ItemIndex(), 0);
                EXPECT_EQ(ipm->OutputSwitchLists[3]->ItemIndex(), 1);
                EXPECT_EQ(ipm->EnabledOutputChannels, 2);
            } else {
                // Right behind the head: before the rest of the read and the
                // eight time-table reads; the remap reads went right behind
                // the head when the switches came, before the second tuner.
                const int at = int(wire.indexOf("010200021001"));
                EXPECT_EQ(wire.at(at - 1), "010200021360");
                // Seven commands follow the first tuner read: the six remap reads, two outputs
                // times three inputs, and then the tuner read of input 7.
                EXPECT_EQ(wire.mid(at + 1, 7), gets(wire, "0102000612A0") + QStringList{"010200021006"});
                EXPECT_LT(wire.indexOf("010200021006"), wire.indexOf("010200021310"));
                EXPECT_EQ(gets(wire, "01020005103900").size(), 8);
                EXPECT_LT(wire.indexOf("010200021006"), wire.indexOf("010200051039000100"));
                auto* scm = static_cast<TFrom_Scm8*>(w);
                EXPECT_EQ(scm->TsClass->Editor()->InputCount, 3);
            }
            EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').toStdString();
            // An upper bound and not an equality: the count may end below zero, but nothing may be
            // left waiting.
            EXPECT_LE(w->OutstandingCount, 0);
            // The first input is selected and shown: ASI, the group disabled.
            EXPECT_TRUE(w->RadioButton1->Checked());
            EXPECT_FALSE(w->GroupBox78->isEnabled());
            EXPECT_EQ(w->Edit1->Text(), "0");
            // The tuner input shows its item.
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 1));
            EXPECT_TRUE(w->RadioButton2->Checked());
            EXPECT_TRUE(w->GroupBox78->isEnabled());
            EXPECT_FALSE(w->Edit4->isEnabled());
            EXPECT_EQ(w->GroupBox78->title(), "2:" + (lag == 1 ? QString::fromUtf8("参数设置") : "Parameter settings"));
            EXPECT_EQ(w->Edit1->Text(), "10600");
            EXPECT_EQ(w->Edit2->Text(), "11800");
            EXPECT_EQ(w->Edit3->Text(), "27500");
            // Edit4 is worked out and not typed, hence disabled: downlink 11800 less local 10600
            // gives 1200.
            EXPECT_EQ(w->Edit4->Text(), "1200");
            EXPECT_EQ(w->ComboBox1->ItemIndex(), 1);
            EXPECT_EQ(w->ComboBox2->ItemIndex(), 1);
            // Mode 5 reads as DVB-S2, while the all-zero tuner of input 7 below reads as DVB-S.
            EXPECT_EQ(w->ComboBox15->Text(), "DVB-S2");
            // isVisibleTo asks whether the box itself is hidden inside its group, whatever the
            // state of the window around it.
            EXPECT_FALSE(w->ComboBox15->isVisibleTo(w->GroupBox78));
            // The tuner of input 7 has not been given: all zero.
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 6)->Item(1));
            EXPECT_EQ(w->Edit1->Text(), "0");
            EXPECT_EQ(w->ComboBox15->Text(), "DVB-S");
            TearDown();
        }
    }
}

// Both inputs have type 1, so no tuner read comes between and the remap reads can be checked on
// their own.
TEST_F(InputPanel, OutputSwitchesQueueTheRemapReadsInOrder) {
    for (const QString& kind : {kIpm, kScm}) {
        SCOPED_TRACE(kind.toStdString());
        mux.SetRegister(0x1350, QByteArray::fromHex("0100010000000000"));
        mux.SetRegister(0x1360, QByteArray::fromHex("01000001"));
        TInputMuxFrame* w = kind == kIpm ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(2))
                                         : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(2));
        const QStringList wire = mux.Commands();
        // The last two bytes are the zero-based output and input. The output is the outer loop:
        // output 1 with inputs 1 and 3, then output 4 with the same two.
        const QStringList remaps = {"0102000612A000020000", "0102000612A000020002", "0102000612A000020300",
                                    "0102000612A000020302"};
        EXPECT_EQ(gets(wire, "0102000612A0"), remaps);
        if (kind == kIpm) {
            const int at = int(wire.indexOf(remaps[0]));
            EXPECT_EQ(wire.mid(at, 4), remaps);
            EXPECT_GT(at, wire.indexOf("0102000210440000"));
        } else {
            // Right behind the head at their arrival.
            EXPECT_EQ(wire.at(wire.indexOf("010200021360") + 2), remaps[0]);
            EXPECT_TRUE(w->isVisible());
        }
        EXPECT_LE(w->OutstandingCount, 0);
        TearDown();
    }
}

// Full-length items that enable no input, or no output, make the scrambling multiplexer's window
// hide and its channel log out. The IP-output window stays shown and connected on the same data.
TEST_F(InputPanel, NothingEnabledDropsTheScramblingMuxOnly) {
    struct Row {
        const char* what;
        QByteArray types, switches;
    };
    const Row rows[] = {
        {"no input", QByteArray(8, char(0)), QByteArray::fromHex("01000000")},
        {"no output channel", QByteArray::fromHex("0100000000000000"), QByteArray(4, char(0))},
    };
    for (const Row& row : rows) {
        for (const QString& kind : {kIpm, kScm}) {
            SCOPED_TRACE(row.what + kind.toStdString());
            mux.SetRegister(0x1350, row.types);
            mux.SetRegister(0x1360, row.switches);
            TInputMuxFrame* w = nullptr;
            if (kind == kIpm) {
                w = open<TForm_Ipm128>(2);
            } else {
                // Does not go through open, which expects the exchange to drain; here the window
                // is expected to give up its connection instead.
                w = load<TFrom_Scm8>(7, 3, 2);
                showByTreeClick();
                // The hiding and the logout are waited for one after the other, since neither has
                // to be complete when showByTreeClick returns.
                ASSERT_TRUE(turnUntil([&] { return !w->isVisible(); }));
                ASSERT_TRUE(turnUntil([&] { return !channel->LoggedIn.load(); }));
            }
            if (kind == kIpm) {
                EXPECT_TRUE(w->isVisible());
                // Eight zero types give an empty tree. In the second row seven are zero, so input
                // 1 has its node even though no output is on.
                EXPECT_EQ(w->ChanelList->topLevelItemCount(), row.types.count(char(0)) == 8 ? 0 : 1);
                EXPECT_TRUE(channel->LoggedIn.load());
            } else {
                EXPECT_EQ(w->CommandQueue.Count(), 0);
                EXPECT_FALSE(w->isVisible());
            }
            TearDown();
        }
    }
}

// An input-type or output-switch item cut short says nothing of the inputs
// or outputs it did not carry: the scrambling multiplexer stays connected
// and shown, its read fails, and the inputs it carried are the tree's.
TEST_F(InputPanel, ATypeOrSwitchItemCutShortDropsNothing) {
    struct Row {
        const char* what;
        QByteArray types, switches;
        // Inputs in the tree.
        int inputs;
    };
    // The counterpart of the rows above: there eight or four zero bytes prove that nothing is
    // enabled, here a single 00 speaks for the first input or output and leaves the others
    // unknown.
    const Row rows[] = {
        {"types cut after input 1", QByteArray::fromHex("01"), QByteArray::fromHex("01000000"), 1},
        {"types cut to none", QByteArray::fromHex("00"), QByteArray::fromHex("01000000"), 0},
        {"switches cut to none", QByteArray::fromHex("0100000000000000"), QByteArray::fromHex("00"), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mux.SetRegister(0x1350, row.types);
        mux.SetRegister(0x1360, row.switches);
        auto* w = load<TFrom_Scm8>(7, 3, 2);
        showByTreeClick();
        ASSERT_TRUE(drain());
        // A drained exchange is not enough: the queue must be empty and the output tables' reading
        // over before the log and the tree are final.
        ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && !w->OutputTablesReading; }, 600));
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(channel->LoggedIn.load());
        EXPECT_EQ(w->ChanelList->topLevelItemCount(), row.inputs);
        EXPECT_TRUE(logTexts().contains("Read Failed!")) << logTexts().join(" | ").toStdString();
        TearDown();
    }
}

TEST_F(InputPanel, TunerParametersTypedAreSavedByteForByte) {
    for (const QString& kind : {kIpm, kScm}) {
        for (int lag : {1, 2}) {
            SCOPED_TRACE((kind + QString::number(lag)).toStdString());
            mux.SetRegister(0x1350, QByteArray::fromHex("0102000000000200"));
            mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
            // Downlink and local start at zero, so their values in the saved frame can come only
            // from typing. Polarisation 2, tone 0 and mode 5 are left alone and must go back as
            // read.
            mux.SetRegister(0x1001, tuner(0, 27500, 0, 2, 0, 5));
            TInputMuxFrame* w = kind == kIpm ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(lag))
                                             : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(lag));
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 1));
            fixtures::TypeInto(w->Edit1, "10600");
            fixtures::TypeInto(w->Edit2, "11800", w->Edit3);
            EXPECT_EQ(w->Edit4->Text(), "1200");
            // Letters do not get in.
            fixtures::TypeInto(w->Edit3, "2a8b000");
            EXPECT_EQ(w->Edit3->Text(), "28000");
            device.clearReceived();
            // Remembers the log's length, so that mid(lines) below yields just the entries of this
            // save.
            const int lines = int(logTexts().size());
            {
                ScriptedDialogs none;
                QTest::mouseClick(w->Button3, Qt::LeftButton);
                // Checked before draining: one save is one outstanding command.
                EXPECT_EQ(w->OutstandingCount, 1);
                ASSERT_TRUE(drain());
            }
            // The length 0x0013 is 19: two bytes of register, two of data length and 15 of data.
            // The fields are 0x2E18 = 11800, 0x6D60 = 28000 and 0x2968 = 10600, in the order
            // downlink, symbol rate, local.
            EXPECT_EQ(receivedHex(), "010100131001000F" "00002E18" "00006D60" "00002968" "02" "00" "05");
            const QStringList saved = lag == 1 ? QStringList{QString::fromUtf8("保存2通道参数..."), QString::fromUtf8("操作完成!")}
                                               : QStringList{"Save 2 Channel Programs.", "Operate  Success!"};
            EXPECT_EQ(logTexts().mid(lines), saved);
            EXPECT_TRUE(mux.Flagged().isEmpty());

            // A difference outside 950-2150: the hint as an error, nothing sent.
            fixtures::TypeInto(w->Edit1, "9750");
            fixtures::TypeInto(w->Edit2, "10600");
            // 10600 less 9750 is 850, under the lower limit of 950; the 1200 saved before lay
            // inside the range.
            EXPECT_EQ(w->Edit4->Text(), "850");
            device.clearReceived();
            {
                ScriptedDialogs boxes;
                QTest::mouseClick(w->Button3, Qt::LeftButton);
                // The box repeats the page's own hint label, so the two texts cannot drift apart.
                EXPECT_EQ(boxes.texts(), QStringList{w->Label6->text()});
                EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
                EXPECT_TRUE(w->Label6->text().contains("950-2150"));
            }
            EXPECT_EQ(w->CommandQueue.Count(), 0);
            EXPECT_EQ(w->OutstandingCount, 0);

            // An emptied field: "isint", the stored bytes kept.
            {
                ScriptedDialogs boxes;
                fixtures::TypeInto(w->Edit1, "", w->Edit3);
                EXPECT_EQ(boxes.texts(), QStringList{lag == 1 ? QString::fromUtf8("请输入正确的整数 ！")
                                                              : "Please enter the correct integer !"});
            }
            // Offset 8 is the local frequency. It holds 9750 although that save was refused:
            // typing a valid number changes the image at once, Button3 only sends it. The emptied
            // field must not overwrite it with zero.
            EXPECT_EQ(w->RegisterImage.Value(0x1001, 8, 4), 9750u);
            // Tone and polarisation picked by the user.
            w->ComboBox1->SetItemIndex(1);
            w->ComboBox1->OnChange();
            // Offset 13 is the tone byte, which was read as 0, so the 1 comes from the pick in
            // ComboBox1.
            EXPECT_EQ(w->RegisterImage.Value(0x1001, 13, 1), 1u);
            TearDown();
        }
    }
}

TEST_F(InputPanel, BusyAndNothingSelectedAreRefused) {
    mux.SetRegister(0x1350, QByteArray::fromHex("0200000000000000"));
    mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
    auto* w = open<TForm_Ipm128>(2);
    // Set by hand to make the window look busy without any traffic. Both the refresh and the save
    // must refuse, which gives two equal boxes.
    w->OutstandingCount = 1;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList(2, "Other Operation is in Progress, Please hold on..."));
    }
    // The busy state has to go first, or its message would hide the one about the missing
    // selection.
    w->OutstandingCount = 0;
    w->ChanelList->SetSelected(nullptr);
    // A difference within 950-2150, so the range check has no cause to speak up in place of the
    // selection check.
    w->Edit4->SetText("1200");
    {
        ScriptedDialogs boxes;
        // Called directly, so the handler's own check is reached whether or not the button can be
        // clicked with nothing selected.
        w->Button3Click();
        EXPECT_EQ(boxes.texts(), QStringList{"Please select the channel after the operation!"});
    }
    EXPECT_EQ(w->CommandQueue.Count(), 0);
}

TEST_F(InputPanel, StatusShowsRatesSignalsAndTheOverflowOnTheTile) {
    for (const QString& kind : {kIpm, kScm}) {
        for (int lag : {1, 2}) {
            SCOPED_TRACE((kind + QString::number(lag)).toStdString());
            mux.SetRegister(0x1350, QByteArray::fromHex("0102000000000200"));
            mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
            // Overflow byte 2 is set for channel 2, a value other than 0 and 1. Inputs 1 and 7
            // have a signal, input 2 has none.
            mux.SetRegister(0x1310, status(QByteArray::fromHex("00020000"), {38010, 1500, 0, 0, 0, 0, 77, 0},
                                           QByteArray::fromHex("0100000000000100")));
            TInputMuxFrame* w = kind == kIpm ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(lag))
                                             : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(lag));
            const QString in = lag == 1 ? QString::fromUtf8("输入") : "Enter";
            // The kbit/s figures are divided by 1000 and shown with two decimals: 38010 gives
            // 38.01, 1500 gives 1.50 and 77 is rounded up to 0.08.
            EXPECT_EQ(topTexts(w->ChanelList), (QStringList{in + "1:38.01/Mbps", in + "2:1.50/Mbps", in + "7:0.08/Mbps"}));
            // In this tree picture 0 stands for a signal and 1 for none. The scrambling editor
            // checked below numbers them the other way round.
            EXPECT_EQ(psi::FindChannelNode(w->ChanelList, 0)->ImageIndex(), 0);
            EXPECT_EQ(psi::FindChannelNode(w->ChanelList, 1)->ImageIndex(), 1);
            EXPECT_EQ(psi::FindChannelNode(w->ChanelList, 6)->SelectedIndex(), 0);
            // The first input is selected.
            EXPECT_EQ(w->Label24->text(), "38010");
            if (auto* ipm = dynamic_cast<TForm_Ipm128*>(w)) {
                EXPECT_EQ(topTexts(ipm->ChanelList_In), topTexts(w->ChanelList));
                EXPECT_EQ(psi::FindChannelNode(ipm->ChanelList_In, 1)->ImageIndex(), 1);
            } else {
                TTSFormScm8* editor = static_cast<TFrom_Scm8*>(w)->TsClass->Editor();
                EXPECT_EQ(editor->ChannelNode(0)->ImageIndex(), 1);
                EXPECT_EQ(editor->ChannelNode(1)->ImageIndex(), 0);
            }
            // Only the value 1 names a channel.
            EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
            EXPECT_EQ(record->StateTile->StatusText,
                      lag == 1 ? QString::fromUtf8("TS  码流溢出 ") : QStringLiteral("TS  Stream Overflow "));

            // Refreshed: channels 1 and 3 overflow; then all clear.
            mux.SetRegister(0x1310, status(QByteArray::fromHex("01000100"), {0, 0, 0, 0, 0, 0, 0, 0},
                                           QByteArray(8, char(0))));
            // The refresh is in the tuner's group.
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 1));
            // The selection is taken away only after the click has enabled the group; the refresh
            // button can then be pressed with no input selected.
            w->ChanelList->SetSelected(nullptr);
            device.clearReceived();
            QTest::mouseClick(w->Button8, Qt::LeftButton);
            ASSERT_TRUE(drain());
            // A refresh is a single get of the status register; the configuration is not read
            // again.
            EXPECT_EQ(receivedHex(), "010200021310");
            EXPECT_EQ(record->StateTile->StatusText,
                      lag == 1 ? QString::fromUtf8("TS 1,3 码流溢出 ") : QStringLiteral("TS 1,3 Stream Overflow "));
            // Nothing selected: the last enabled input's rate stays.
            EXPECT_EQ(w->Label24->text(), "0");
            mux.SetRegister(0x1310, status(QByteArray(4, char(0)), {1, 2, 3, 4, 5, 6, 7, 8}, QByteArray(8, char(1))));
            QTest::mouseClick(w->Button8, Qt::LeftButton);
            ASSERT_TRUE(drain());
            // Input 7 is the last enabled input and its rate is 7. The 8 belongs to input 8, which
            // is off and must not reach the label.
            EXPECT_EQ(w->Label24->text(), "7");
            EXPECT_EQ(record->StateTile->StatusColour, TFormStates::LampOnline);
            EXPECT_EQ(record->StateTile->StatusText, lag == 1 ? QString::fromUtf8("状态正常") : "Status:Normal");
            TearDown();
        }
    }
}

// The write must be built from the bytes the device sent, not from the lists: a list without an
// item for 9 would otherwise turn it into something else.
TEST_F(InputPanel, TheIpOutputMuxServicePageWritesTypesAndSwitchesAsTheyStand) {
    // Input 1's type and output 3's switch are values no list item shows.
    mux.SetRegister(0x1350, QByteArray::fromHex("0902000000000200"));
    mux.SetRegister(0x1360, QByteArray::fromHex("01000901"));
    auto* w = open<TForm_Ipm128>(1);
    EXPECT_FALSE(w->PageControl1->TabVisible(w->TabSheet2));
    device.clearReceived();
    w->OutstandingCount = 3; // no busy test
    // The operator picks input 8's type; the other lists go as the device
    // sent them.
    w->InputTypeLists[7]->SetItemIndex(1);
    // Qt sends activated for a user's choice and not for an index set from code, so the signal is
    // emitted by hand.
    emit w->InputTypeLists[7]->activated(1);
    ScriptedDialogs none;
    QTest::mouseClick(w->Button5, Qt::LeftButton);
    // The handler sets the count to its two writes instead of adding to it, which would have made
    // 5 of the 3 set above.
    EXPECT_EQ(w->OutstandingCount, 2);
    ASSERT_TRUE(drain());
    // Lengths 0x000C and 0x0008 are four bytes of register and data length plus 8 types or 4
    // switches. Both 09 bytes survive, and in the types only the last byte differs from what was
    // read, 01 for input 8. The prefix test lets further commands follow.
    EXPECT_TRUE(receivedHex().startsWith("0101000C135000080902000000000201" "0101000813600004" "01000901"))
        << receivedHex().toStdString();
    EXPECT_TRUE(mux.Flagged().isEmpty());
}
