// A page's edit, made while no exchange runs, stores into the device whose
// page is shown. Arrow keys, a typed letter, a right-button press or a call
// move the equipment tree's selection without the click that changes the
// page: the device they land on, of the page's kind or another, keeps its
// section byte for byte, and the shown device's section takes the edit as
// it would with the selection left where the click put it.
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalBlocker>


namespace {

using selectionmoves::Move;
using selectionmoves::PageEdit;
using selectionmoves::PageEditPlace;
using testsupport::ScriptedDialogs;

// The devices around a page's device: of its kind above and below it, and
// of other kinds above and below everything. No kind node begins with
// their letters, so a typed letter goes to the device itself.
const QStringList kDevices{"Kam", "Alt", "Scr", "Ysc", "Bux", "Mux", "Nux", "Zed"};

class PageEditDeviceTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree(treeLines());
        // Every device holds values of its own under the keys the pages write.
        for (const QString& d : kDevices)
            for (const char* k : {"o_i_td", "o_i_pg", "o_pid", "TDT1", "TDT2", "snit", "disNIT1", "disNIT2",
                                  "o_mux_info", "N_Pro_No", "ena_out"})
                set(d, k, QStringLiteral("%1 of %2").arg(QLatin1String(k), d));
        openShown();
    }
    virtual QStringList treeLines() const {
        return {"F", "\tQAM Modulator", "\t\tKam", "\tStand Alone Scrambler(Mux)", "\t\tAlt", "\t\tScr", "\t\tYsc",
                "\tTwo Separate Outputs Mux", "\t\tBux", "\t\tMux", "\t\tNux", "\tDVB-T Modulator", "\t\tZed"};
    }

    // The page of `page`, its neighbours of its kind above and below it.
    virtual PageEditPlace place(const QString& page, const QString& sameAbove, const QString& sameBelow) const {
        return {frm->tree.TreeView1, settingsPath(), page, kDevices,
                selectionmoves::TargetsAround(sameAbove, sameBelow, "Kam", "Zed"),
                [this] { return frm->tree.PageDeviceName; }};
    }

    void twoOutputMultiplexerControls();
    void scramblingMultiplexerSendAndDelete();
};

// A frequency point named as a device of another point (its text is
// unchecked), kind nodes and frequency points around each page's device.
class PageEditOffDeviceNodesTest : public PageEditDeviceTest {
protected:
    QStringList treeLines() const override {
        return {"Zed", "\tStand Alone Scrambler(Mux)", "\t\tAlt", "\t\tScr", "\t\tYsc", "\tTwo Separate Outputs Mux",
                "\t\tBux", "\t\tMux", "\t\tNux", "Far", "\tQAM Modulator", "\t\tKam", "\tDVB-T Modulator", "\t\tZed"};
    }
    // Only nodes that are no device's: the kind above the page's device and
    // the point above it, the next kind or point below it. A letter goes to
    // the kinds (the point "Zed" shares its letter with the device).
    PageEditPlace place(const QString& page, const QString&, const QString&) const override {
        const bool scrambler = page == "Scr";
        const QString ownKind = scrambler ? "Stand Alone Scrambler(Mux)" : "Two Separate Outputs Mux";
        const QString below = scrambler ? "Two Separate Outputs Mux" : "Far";
        QStringList checked = kDevices;
        checked << "Stand Alone Scrambler(Mux)" << "Two Separate Outputs Mux" << "Far" << "QAM Modulator"
                << "DVB-T Modulator";
        return {frm->tree.TreeView1, settingsPath(), page, checked,
                [=](Move m) {
                    if (m == Move::Up)
                        return QStringList{ownKind, "Zed"};
                    if (m == Move::Down)
                        return QStringList{below};
                    if (m == Move::Letter)
                        return QStringList{ownKind, below};
                    return QStringList{ownKind, "Zed", below};
                },
                [this] { return frm->tree.PageDeviceName; }};
    }
};

// Every check box and radio button of the two-output multiplexer's page,
// each on its own tab as the user reaches it: those whose click stores a
// value of the device.
void PageEditDeviceTest::twoOutputMultiplexerControls() {
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    clickNode("Mux");
    ASSERT_EQ(frm->tree.PageDeviceName, "Mux");
    QWidget* page = frm->frame.Pages.at("TabSheet2");
    const QList<QAbstractButton*> buttons = page->findChildren<QAbstractButton*>();
    QList<QAbstractButton*> checkable;
    for (QAbstractButton* b : buttons)
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            checkable << b;
    ASSERT_FALSE(checkable.isEmpty());
    QStringList storing;
    int runs = 0;
    for (QAbstractButton* b : checkable) {
        // The boxes' states as the tab shows them, put back before each run.
        std::vector<std::pair<QAbstractButton*, bool>> states;
        const PageEdit e{
            "Two-output multiplexer " + b->objectName().toStdString(),
            [&] {
                showTabsOf(b);
                if (states.empty()) {
                    for (QAbstractButton* c : checkable)
                        states.emplace_back(c, c->isChecked());
                    return;
                }
                std::vector<std::unique_ptr<QSignalBlocker>> quiet;
                for (QAbstractButton* c : checkable)
                    quiet.push_back(std::make_unique<QSignalBlocker>(c));
                for (const auto& [c, on] : states)
                    c->setChecked(on);
            },
            [&] {
                if (b->isVisible() && b->isEnabled())
                    clickIndicator(b);
            }};
        bool stored = false;
        runs += selectionmoves::RunPageEdit(place("Mux", "Bux", "Nux"), e, &stored);
        if (stored)
            storing << b->objectName();
    }
    // The tab's output choice, same-NIT box and time-table choice at least.
    EXPECT_GE(storing.size(), 2) << storing.join(' ').toStdString();
    int moves = 0;
    for (const Move m : selectionmoves::MovesWithoutClick())
        moves += int(place("Mux", "Bux", "Nux").targets(m).size());
    EXPECT_EQ(runs, storing.size() * moves);
}

TEST_F(PageEditDeviceTest, TheTwoOutputMultiplexersControlsStoreIntoTheShownDevice) {
    twoOutputMultiplexerControls();
}

// A kind node or a frequency point selected leaves the page shown: its
// edits store into its device, never into a section of the node's text.
TEST_F(PageEditOffDeviceNodesTest, TheTwoOutputMultiplexersControlsStoreIntoTheShownDevice) {
    twoOutputMultiplexerControls();
}

// The scrambling multiplexer's output composed by hand: "Send" of an input
// program, and "Delete" of an output program, both storing through the
// multiplexer's program values and the settings store.
void PageEditDeviceTest::scramblingMultiplexerSendAndDelete() {
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    clickNode("Scr");
    ASSERT_EQ(frm->tree.PageDeviceName, "Scr");
    MuxPrograms& mux = frm->parts.mux();
    // Two programs on each channel, none in the output.
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"O_Pro_No", "0001,0002,\\0004,0005,\\"},
             {"N_Pro_No", ",,\\,,\\"},
             {"O_Pro_Name", "A,B,\\C,D,\\"},
             {"O_pmt_pid", "0100,0200,\\0100,1FF5,\\"},
             {"N_pmt_pid", ",,\\,,\\"},
             {"O_pcr_pid", "0101,0201,\\0101,0301,\\"},
             {"N_pcr_pid", ",,\\,,\\"},
             {"O_video_pid", "0101,0201,\\0101,0301,\\"},
             {"N_video_pid", ",,\\,,\\"},
             {"O_audio_pid", "0102.0102.,0202.,\\0102.,0302.,\\"},
             {"N_audio_pid", ",,\\,,\\"},
             {"O_Pri_PID", ",,\\,,\\"},
             {"N_Pri_PID", ",,\\,,\\"},
             {"CA_Sys_ID", "0B00.,0B00.,\\0B00.,,\\"},
             {"O_ECM_PID", "0110.,0110.,\\0110.,,\\"},
             {"N_ECM_PID", ",,\\,,\\"},
             {"ena_out", "0,0,\\0,0,\\"},
             {"video_pid_stat", "0,0,\\0,0,\\"},
             {"audio_pid_stat", "0,0,\\0,0,\\"},
             {"Pri_PID_stat", "0,0,\\0,0,\\"},
             {"ECM_PID_stat", "0,0,\\0,0,\\"},
             {"CA_ID", "0B00,\\0B00,\\"},
             {"sf_flag", "0\\0\\"},
             {"o_i_td", ""},
             {"o_i_pg", ""},
             {"o_pid", "\\\\"}})
        set("Scr", k, v);
    set("Scr", "o_mux_info", QString(140, '0'));
    const QStringList numbers = frm->state.OutputProgramNumberTable;
    auto trees = [&] {
        frm->state.OutputProgramNumberTable = numbers;
        mux.BuildInputTreeScrambler(1);
        mux.BuildInputTreeScrambler(2);
        mux.BuildPmtCatTreeScrambler();
    };
    auto input = [&](int channel, const char* table, int index) -> plat::TTreeNode* {
        plat::TTreeNode* ch = mux.TreeView8->Items.GetFirstNode()->Item(channel - 1);
        for (int i = 0; i < ch->Count(); ++i)
            if (ch->Item(i)->Text() == table)
                return ch->Item(i)->Item(index);
        return nullptr;
    };
    auto send = [&](int channel, const char* table, int index) {
        plat::TTreeNode* n = input(channel, table, index);
        ASSERT_NE(n, nullptr);
        mux.TreeView8->SetSelected(n);
        mux.Sendjrj->trigger();
    };
    auto remove = [&](const QString& text) {
        for (plat::TTreeNode* n : mux.RzCheckTree1->Items)
            if (n->Text() == text) {
                mux.RzCheckTree1->SetSelected(n);
                mux.UpdateOutputTreeMenuScrambler();
                ASSERT_TRUE(mux.N12->isVisible()) << text.toStdString();
                mux.N12->trigger();
                return;
            }
        ADD_FAILURE() << "no output node " << text.toStdString();
    };
    const std::vector<PageEdit> edits{
        {"scrambling multiplexer, Send of a program", trees, [&] { send(2, "PMT", 1); }},
        {"scrambling multiplexer, Send of a CA system", trees, [&] { send(1, "CAT", 0); }},
        {"scrambling multiplexer, Delete of an output program",
         [&] {
             trees();
             send(1, "PMT", 0);
             mux.BuildPmtCatTreeScrambler();
         },
         [&] { remove("1-0001:A"); },
         true},
    };
    selectionmoves::RunPageEdits(place("Scr", "Alt", "Ysc"), edits);
}

TEST_F(PageEditDeviceTest, TheScramblingMultiplexersSendAndDeleteStoreIntoTheShownDevice) {
    scramblingMultiplexerSendAndDelete();
}

TEST_F(PageEditOffDeviceNodesTest, TheScramblingMultiplexersSendAndDeleteStoreIntoTheShownDevice) {
    scramblingMultiplexerSendAndDelete();
}

} // namespace
