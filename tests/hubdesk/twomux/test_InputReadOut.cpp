// "Read out input" of the "CH Data" tab: the eight inputs read into the
// device's section one after the other; a read that breaks off keeps the
// inputs before it and still marks the inputs as read.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/SubsystemSet.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::ScriptedDialogs;

class InputReadOutTest : public TwoMuxFixture {
protected:
    void clickReadOut() {
        fake.ClearLog();
        ASSERT_TRUE(two().BitBtn2->isVisible());
        QTest::mouseClick(two().BitBtn2, Qt::LeftButton);
    }
    void expectPageBack() const {
        EXPECT_TRUE(two().BitBtn2->isEnabled());
        EXPECT_TRUE(two().Button4->isEnabled());
        EXPECT_EQ(two().Bar1->Position(), 0);
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    }
};

TEST_F(InputReadOutTest, AllEightInputsWhateverIsSelected) {
    openOnDevice();
    serveAllInputs();
    two().TreeView2->SetSelected(two().TreeView2->Items.Item(2)); // CH2
    ScriptedDialogs dialogs;
    clickReadOut();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // Per input the eight channel informations and its three table replies.
    QList<int> gets;
    for (int input = 0; input < 8; ++input)
        gets << QList<int>{0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, input, input, input};
    EXPECT_EQ(fake.Gets(), gets);
    EXPECT_EQ(key("iprogram_id"), "\\\\0065,0066,0067,\\\\\\\\\\\\");
    EXPECT_EQ(key("i_emm_pid_count"), "1\\0\\0\\0\\0\\0\\0\\0\\");
    EXPECT_EQ(key("out"), "0");
    QStringList ch3;
    for (plat::TTreeNode* n : two().TreeView2->Items)
        if (n->Level() == 2 && n->Parent()->Text() == "CH3")
            ch3 << n->Text();
    EXPECT_EQ(ch3, (QStringList{"Program1  节目", "Program2  B", "Program3  C"}));
    expectPageBack();
}

// A refused table reply (a wrong header), a read time-out or a lost link on
// input 3 ends the read-out with its failure text: inputs 1 and 2 as the
// device gave them, 3 to 8 as they were, no later input asked.
TEST_F(InputReadOutTest, ARefusedInputOrABrokenReadEndsTheReadOutKeepingTheInputsBeforeIt) {
    using F = FakeTwoOutputMux::Fault;
    openOnDevice();
    serveAllInputs();
    struct Case {
        int language;
        F fault; // on input 3's second table reply
        QStringList texts;
        const char* programs; // "iprogram_id" after the read-out
        bool laterInputsAsked;
    } cases[] = {
        {0, F::WrongHeader, {"Refresh input failed!"}, "\\\\C,\\D,\\E,\\F,\\G,\\H,\\", false},
        {1, F::WrongHeader, {"提取节目失败！"}, "\\\\C,\\D,\\E,\\F,\\G,\\H,\\", false},
        {0, F::Silent, {"Refresh input failed!"}, "\\\\C,\\D,\\E,\\F,\\G,\\H,\\", false},
        {1, F::Drop, {"提取节目失败！"}, "\\\\C,\\D,\\E,\\F,\\G,\\H,\\", false},
    };
    const QString old = "A,\\B,\\C,\\D,\\E,\\F,\\G,\\H,\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programs);
        SCOPED_TRACE(c.language);
        frm->text.LanguageFlag = c.language;
        setKey("out", "1");
        setKey("iprogram_id", old);
        fake.FailGet(0x02, 2, c.fault);
        ScriptedDialogs dialogs;
        // Both "Search input" and "Read out input" are off while it reads.
        bool buttonsOff = false;
        dialogs.service().onShown = [&](const auto&) {
            buttonsOff = !two().Button4->isEnabled() && !two().BitBtn2->isEnabled();
        };
        clickReadOut();
        EXPECT_EQ(dialogs.texts(), c.texts);
        EXPECT_EQ(buttonsOff, !c.texts.isEmpty());
        EXPECT_EQ(fake.Gets().contains(0x07), c.laterInputsAsked);
        EXPECT_EQ(key("iprogram_id"), c.programs);
        EXPECT_EQ(key("out"), "0");
        expectPageBack();
        fake.FailGet(0x02, 0, c.fault);
    }
}

// Every exchange of the page belongs to the multiplexer it started for:
// whichever way the tree's selection is moved at its first, a middle or its
// last wait, toward a second multiplexer or a modulator, it is put back,
// their sections stay as they were and get no frame, and Mux's section holds
// what a run without the move stores.
TEST_F(InputReadOutTest, EveryExchangeStaysOnItsMultiplexerWhereverTheSelectionIsMoved) {
    FakeTcpDevice mux2, qam;
    for (FakeTcpDevice* d : {&mux2, &qam}) {
        d->setGreeting(hexBytes("01 06 00 00"));
        d->start();
    }
    openOnDevice(false, {"\t\tMux2", "\tQAM Modulator", "\t\tQam"});
    serveAllInputs();
    set("Mux2", "IP Address", mux2.address());
    set("Qam", "IP Address", qam.address());
    set("Mux2", "i_emm_pid_count", "7\\7\\");
    two().SearchRoundLimit = 2;
    ScriptedDialogs dialogs;
    dialogs.allowUnusedAnswers();
    const std::vector<std::pair<std::string, std::function<void()>>> exchanges{
        {"read out input", [this] { QTest::mouseClick(two().BitBtn2, Qt::LeftButton); }},
        {"Refresh Output", [this] { QTest::mouseClick(two().Button7, Qt::LeftButton); }},
        {"Search input", [this] { QTest::mouseClick(two().Button4, Qt::LeftButton); }},
        {"Acquire", [this] { two().Button27Click(); }},
        {"CH Data Send", [this] { QTest::mouseClick(two().Button34, Qt::LeftButton); }},
        {"Send Setting", [this] { frm->parts.devPages().N5Click(); }},
    };
    int cases = 0;
    for (const auto& [name, run] : exchanges) {
        const selectionmoves::ExchangeRow row =
            selectionmoves::RowBeside<FakeTcpDevice>(name, "Mux", {"Mux2", "Qam"}, run, {&mux2, &qam});
        cases += selectionmoves::RunRow(frm->link, frm->tree.TreeView1, settingsPath(), row,
                                        {selectionmoves::Move::Down, selectionmoves::Move::End,
                                         selectionmoves::Move::LeftClick, selectionmoves::Move::Letter,
                                         selectionmoves::Move::CurrentItem});
    }
    EXPECT_GT(cases, 0);
    EXPECT_EQ(value("Mux2", "i_emm_pid_count"), "7\\7\\");
}

} // namespace
