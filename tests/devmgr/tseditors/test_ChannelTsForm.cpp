// The channel editors of the IP-to-QAM unit and of the scrambling
// multiplexer: channel tree, table nodes, pages, scrambling state and PID
// remapping, each twin in a host widget as its device window embeds it.
#include "devmgr/core/Glob.h"
#include "devmgr/core/PidDialog.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Modal.h"
#include "tests/devmgr/core/DatFixture.h"
#include "tests/devmgr/tseditors/ChannelHost.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/devmgr/tseditors/InputFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include "devmgr/psi/DescriptorPages.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace fixtures;

namespace {

// One caption per group of eight inputs, counted from 1, with the last group cut off at the input
// count. 12 inputs give "1---8" and "9---12", 128 give sixteen captions, and 0 gives an empty list
// because the loop never starts.
QStringList range(const QString& word, int inputs) {
    QStringList out;
    for (int first = 1; first <= inputs; first += 8)
        out << word + ": " + QString::number(first) + "---" + QString::number(std::min(first + 7, inputs));
    return out;
}

} // namespace

// Builds a fresh editor for both twins with each pair of counts and compares the tree and the
// per-channel lists with the case. The two halves are checked together because the lists follow
// the counts even where the tree has no node for them.
TEST(ChannelTsTree, RootsChannelsAndAddToItemsForEachCount) {
    // An empty firstAddTo skips the caption check. The last two cases have one count at zero: 0/4
    // must give no roots at all, and 8/0 only the input group.
    struct Case {
        int inputs, outputs, language;
        QStringList roots;
        QString firstAddTo;
    };
    const QString in1 = QString::fromUtf8("输入"), out1 = QString::fromUtf8("输出");
    const Case cases[] = {
        {128, 12, 2, range("Input", 128) << "Out", "Add to (&1) Out"},
        {128, 12, 1, range(in1, 128) << out1, QString::fromUtf8("添加到输出(&1)通道")},
        {12, 1, 2, {"Input: 1---8", "Input: 9---12", "Out"}, "Add to (&1) Out"},
        {0, 4, 2, {}, {}},
        {8, 0, 2, {"Input: 1---8"}, {}},
    };
    for (Twin twin : kTwins)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(twin)) + " " + std::to_string(c.inputs) + "/" +
                         std::to_string(c.outputs) + " lag " + std::to_string(c.language));
            Host h(twin, c.language, c.inputs, c.outputs);
            TChannelTsForm* f = h.f;
            EXPECT_EQ(h.roots(), c.roots);
            // The output root, and with it the "Add to" items, needs both counts above zero. With
            // 0 inputs and 4 outputs there is no root and no menu item, yet PidMaps and SendSdt
            // still have four elements.
            const bool outputRoot = c.inputs > 0 && c.outputs > 0;
            EXPECT_EQ(h.addTo().size(), outputRoot ? c.outputs : 0);
            if (!c.firstAddTo.isEmpty()) {
                EXPECT_EQ(h.addTo().first(), c.firstAddTo);
            }
            // Per-output data is sized even without an output root.
            EXPECT_EQ(int(f->PidMaps.size()), c.outputs);
            EXPECT_EQ(f->SendSdt, std::vector<bool>(c.outputs, true));
            EXPECT_EQ(f->SendPmt, std::vector<bool>(c.inputs, true));
            if (twin == Twin::Scm8) {
                auto* s = static_cast<TTSFormScm8*>(f);
                EXPECT_EQ(s->InsertTdtFlags, std::vector<bool>(c.outputs, false));
                EXPECT_EQ(s->InsertTotFlags, std::vector<bool>(c.outputs, false));
            }
            // A step of 9 changes both the group and the place inside it: channels 0, 9, 18 and so
            // on. Channel 9 is the second node of the second group, and its text is 9 % 8 + 1 + 8
            // = 10, the channel index plus one.
            for (int ch = 0; ch < c.inputs; ch += 9) {
                plat::TTreeNode* node = f->ChannelNode(ch);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->Text(), QString::number(ch % 8 + 1 + (ch / 8) * 8));
                EXPECT_EQ(f->ChannelIndexOfNode(node), ch);
            }
            if (outputRoot) {
                // Output channels are numbered straight after the inputs, so with 128 inputs the
                // first output is channel 128. The lookup is checked both ways, from node to index
                // and from index to node.
                plat::TTreeNode* out = f->OutputRoot();
                EXPECT_EQ(f->ChannelIndexOfNode(out->Item(0)), c.inputs);
                EXPECT_EQ(f->ChannelNode(c.inputs), out->Item(0));
                EXPECT_TRUE(f->IsEditableRoot(h.roots().size() - 1));
                // An output has its six table groups from the start, each still empty, while an
                // input gets its groups only when tables are shown.
                EXPECT_EQ(out->Item(0)->Count(), 6);
                for (int k = 0; k < out->Item(0)->Count(); ++k)
                    EXPECT_EQ(out->Item(0)->Item(k)->Count(), 0);
            } else {
                EXPECT_EQ(f->OutputRoot(), nullptr);
            }
            // InputCount + OutputCount is the first index past the last channel. The lookup must
            // answer null there, and callers have to expect that.
            EXPECT_EQ(f->ChannelNode(c.inputs + c.outputs), nullptr);
            // A channel image past the channels changes nothing.
            f->SetChannelImage(c.inputs + c.outputs, 1);
        }
}

// 12 inputs make two groups, the second holding channels 8 to 11, so its third node is channel 10.
// Code that takes the last root for the output root without looking at OutputCount would fail
// here.
TEST(ChannelTsTree, WithoutOutputsTheLastRootStaysAnInputGroup) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Host h(twin, 2, 12, 0);
        TChannelTsForm* f = h.f;
        plat::TTreeNode* last = f->TSTreeView->Items.GetFirstNode()->getNextSibling();
        ASSERT_NE(last, nullptr);
        EXPECT_FALSE(f->IsEditableRoot(1));
        EXPECT_EQ(f->ChannelIndexOfNode(last->Item(2)), 10);
        h.select(last->Item(2));
        // An input's ASI page: nothing of an output is offered.
        EXPECT_FALSE(f->Edit2->isEnabled());
        EXPECT_FALSE(f->SaveButton->isEnabled());
        EXPECT_TRUE(f->SearchButton->isEnabled());
        // The group number comes back through the reference argument, and -2 as the result says
        // that it was filled in. Starting from -1 shows that the call really wrote the 1.
        int group = -1;
        h.select(last);
        EXPECT_EQ(f->GetSelectedChannel(group), -2);
        EXPECT_EQ(group, 1);
    }
}

// The result has three special values: -1 with nothing selected, -3 on the output root and -2 on
// an input group, whose number goes into the argument. A node below a channel answers with its
// channel, so a PMT group of input 21 gives 20 and the fifth group of output 12 gives 128 + 11 =
// 139.
TEST(ChannelTsTree, SelectedChannelOfRootsGroupsAndTables) {
    Host h(Twin::Qam12, 2, 128, 12);
    TChannelTsForm* f = h.f;
    int group = -1;
    EXPECT_EQ(f->GetSelectedChannel(group), -1);
    h.select(f->OutputRoot());
    EXPECT_EQ(f->GetSelectedChannel(group), -3);
    plat::TTreeNode* root3 = f->InputRoots().at(2);
    EXPECT_EQ(root3->Text(), "Input: 17---24");
    h.select(root3);
    EXPECT_EQ(f->GetSelectedChannel(group), -2);
    EXPECT_EQ(group, 2);
    InputFixture input;
    input.fill(*f, 20);
    f->ShowChannelTables(20);
    h.select(h.table(20, "PMT"));
    EXPECT_EQ(f->GetSelectedChannel(group), 20);
    h.select(f->OutputRoot()->Item(11)->Item(4));
    EXPECT_EQ(f->GetSelectedChannel(group), 139);
}

// Versions, PatTsIds and Rates are indexed by channel, inputs first and outputs after them.
// SendSdt and PidMaps are indexed by output from 0, and SendPmt by input. A rebuild may keep the
// channel values only as long as an index still means the same channel.
TEST(ChannelTsTree, RebuildKeepsChannelValuesOnlyWhenTheCountsStay) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Host h(twin, 2, 12, 2);
        TChannelTsForm* f = h.f;
        auto mark = [&] {
            f->Versions[3] = 7;
            f->PatTsIds[3] = {0x21};
            f->Rates[3] = 12.5;
            f->SendSdt[1] = false;
            f->PidMaps[1].push_back(TPID{});
        };
        mark();
        h.owner->BuildChannelTree();
        EXPECT_EQ(f->Versions[3], 7u);
        EXPECT_EQ(f->PatTsIds[3], std::vector<uint32_t>({0x21}));
        EXPECT_EQ(double(f->Rates[3]), 12.5);
        // The send flags go back to true on every build, even with unchanged counts, so the false
        // set by mark() is gone while the version, TS ID and rate survive.
        EXPECT_EQ(f->SendSdt, std::vector<bool>({true, true}));
        // The scrambling multiplexer's outputs start empty at every build.
        EXPECT_EQ(f->PidMaps[1].size(), twin == Twin::Scm8 ? 0u : 1u);

        // Other counts: index 3 names another channel now.
        f->InputCount = 16;
        f->OutputCount = 3;
        h.owner->BuildChannelTree();
        EXPECT_EQ(h.roots(), QStringList({"Input: 1---8", "Input: 9---16", "Out"}));
        EXPECT_EQ(h.addTo(), QStringList({"Add to (&1) Out", "Add to (&2) Out", "Add to (&3) Out"}));
        // 16 inputs and 3 outputs make 19 channel entries, all zero again. Keeping the old values
        // would hand the data of one channel to another, since the old output indices 12 and 13
        // are inputs now.
        EXPECT_EQ(f->Versions, std::vector<uint32_t>(19, 0));
        EXPECT_TRUE(f->PatTsIds[3].empty());
        EXPECT_EQ(double(f->Rates[3]), 0.0);
        EXPECT_TRUE(f->PidMaps[1].empty());
        EXPECT_EQ(f->SendPmt, std::vector<bool>(16, true));
    }
}

TEST(ChannelTsTree, AsiPageBoxesLabelAndButtons) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Host h(twin, 2, 16, 2);
        TChannelTsForm* f = h.f;
        // The flags stand in the order read, read all, search, search all, save, save all, the
        // same order in which the shown array is filled below.
        struct Row {
            plat::TTreeNode* node;
            std::array<bool, 6> buttons;
        };
        // The "all" buttons belong to the roots. Outputs offer saving but no search, inputs offer
        // search but no saving. Channel 17 is output 2 after 16 inputs, and a table group below it
        // gets the buttons of that single output.
        const Row rows[] = {
            {f->OutputRoot(), {true, true, false, false, true, true}},
            {f->InputRoots()[1], {true, true, true, true, false, false}},
            {f->ChannelNode(9), {true, false, true, false, false, false}},
            {f->ChannelNode(17)->Item(2), {true, false, false, false, true, false}},
        };
        for (const Row& r : rows) {
            h.select(r.node);
            EXPECT_EQ(f->ActivePage(), f->ASITab);
            const std::array<bool, 6> shown = {f->ReadButton->isEnabled(),      f->ReadAllButton->isEnabled(),
                                               f->SearchButton->isEnabled(),    f->SearchAllButton->isEnabled(),
                                               f->SaveButton->isEnabled(),      f->SaveAllButton->isEnabled()};
            EXPECT_EQ(shown, r.buttons) << r.node->Text().toStdString();
        }
        // An output's send flags follow its boxes; an input's "Send PMT".
        h.select(f->ChannelNode(17));
        // The click acts on the channel selected at that moment. Channel 17 is 17 - 16 = 1 in the
        // output lists, so only the second SendSdt flag falls, while the box of input 9 changes
        // SendPmt at the input's own index.
        EXPECT_TRUE(f->CheckBox2->isEnabled());
        f->CheckBox2->click();
        EXPECT_EQ(f->SendSdt, std::vector<bool>({true, false}));
        h.select(f->ChannelNode(9));
        EXPECT_TRUE(f->CheckBox4->isEnabled());
        f->CheckBox4->click();
        EXPECT_FALSE(f->SendPmt[9]);
        // isVisibleTo() tells whether a widget would show once the given ancestor does, so these
        // checks do not depend on which page is on top or whether the window is really shown.
        EXPECT_TRUE(f->Label23->isVisibleTo(f));
        EXPECT_TRUE(f->GroupBox1->isVisibleTo(f->Stream_ID));

        EXPECT_FALSE(f->Edit2->isVisibleTo(f->ASITab));
        // "Multiplexing programs automatically sorted" is kept in Hubdesk.Dat
        // at once, and a new editor starts with it.
        f->CheckBox1->click();
        // Glob outlives the host and is shared by both twins, so the box is clicked a second time
        // further down to put the setting back. Without that the next pass, and later tests, would
        // start with sorting switched on.
        EXPECT_TRUE(Glob->GetOrderByServiceId());
        {
            // The second editor is a TTS_Class12 for either twin, so a setting made in the
            // scrambling multiplexer's editor is seen to reach the other kind as well. The block
            // ends its life before the setting is turned back.
            TTS_Class12 another(&h.tab, nullptr, nullptr);
            EXPECT_TRUE(another.Editor()->AutoSort);
            EXPECT_TRUE(another.Editor()->CheckBox1->Checked());
        }
        f->CheckBox1->click();
        EXPECT_FALSE(Glob->GetOrderByServiceId());

        // The double click leaves the "Send PMT" box visible in the IP-to-QAM editor only. In the
        // other twin label and box are both hidden, although the box could be clicked above,
        // because click() needs an enabled button and not a visible one.
        QTest::mouseDClick(f->Label27, Qt::LeftButton);
        if (twin == Twin::Qam12) {
            EXPECT_TRUE(f->CheckBox4->isVisibleTo(f->ASITab));
        } else {
            EXPECT_FALSE(f->Label27->isVisibleTo(f->ASITab));
            EXPECT_FALSE(f->CheckBox4->isVisibleTo(f->ASITab));
            auto* s = static_cast<TTSFormScm8*>(f);
            // Input 9 is still selected here, so the box is disabled. It becomes usable once an
            // output is selected, and channel 16 being the first output, the clicks set element 0
            // of both flag lists.
            EXPECT_FALSE(s->CheckBox10->isEnabled());
            h.select(f->ChannelNode(16));
            EXPECT_TRUE(s->CheckBox10->isEnabled());
            s->CheckBox10->click();
            s->CheckBox9->click();
            EXPECT_EQ(s->InsertTdtFlags, std::vector<bool>({true, false}));
            EXPECT_EQ(s->InsertTotFlags, std::vector<bool>({true, false}));
        }
    }
    // Without scrambling the hint and the stream page's CA group stay hidden.
    Host plain(Twin::Qam12, 2, 8, 1, false);
    EXPECT_FALSE(plain.f->Label23->isVisibleTo(plain.f));
    EXPECT_FALSE(plain.f->GroupBox1->isVisibleTo(plain.f->Stream_ID));
}

// Calls the draw handler directly with made-up states, so no painting is needed. The font is blue
// in every state. For the background the selection wins over the focus, and with neither of them
// the brush stays an invalid colour, which is what QColor() compares equal to.
TEST(ChannelTsTree, TreeColoursOfTheIpToQamEditor) {
    Host h(Twin::Qam12, 2, 8, 1);
    auto* f = static_cast<TTSForm12*>(h.f);
    ASSERT_TRUE(bool(f->TSTreeView->OnCustomDrawItem));
    struct Case {
        bool selected, focused;
        QColor brush;
    } cases[] = {
        {false, false, QColor()},
        {false, true, QColor(234, 234, 234)},
        {true, false, QColor(194, 194, 194)},
        {true, true, QColor(194, 194, 194)},
    };
    for (const Case& c : cases) {
        plat::TNodeDraw draw;
        plat::TCustomDrawState state;
        state.Selected = c.selected;
        state.Focused = c.focused;
        f->TSTreeView->OnCustomDrawItem(f->OutputRoot(), state, draw);
        EXPECT_EQ(draw.FontColor, QColor(0, 0, 255));
        EXPECT_EQ(draw.BrushColor, c.brush);
    }
    // The scrambling multiplexer's tree must have no handler set, so its nodes are drawn in the
    // default way.
    Host scm(Twin::Scm8, 2, 8, 8);
    EXPECT_FALSE(bool(scm.f->TSTreeView->OnCustomDrawItem));
}

// ---- tables shown ----

namespace {

// Input 9 (second group) and output 1 read from the fixture.
struct Shown : Host {
    InputFixture in{true};
    InputFixture out{true};
    int input = 9;
    int output;
    Shown(Twin twin, int language) : Host(twin, language, 16, 2), output(16) {
        for (auto [fixture, channel] : {std::pair{&in, input}, std::pair{&out, output}}) {
            fixture->fill(*f, channel);
            f->CatLists[channel] = fixture->cats;
            // The network ID has to be written before the tables are shown, since the node text is
            // made from it: 0x2A appears as "NIT:NetWork_ID:002A".
            PsiSet16(fixture->nits[0]->network_id, 0x2A);
            f->ShowChannelTables(channel);
            // The CAT sections are one chain now, freed from its head.
            fixture->cats.resize(1);
        }
    }
    // Gives each node below the channel as a path of texts joined by slashes, so a test can look
    // for a node without knowing its position.
    QStringList dump(int channel) const { return NodeTexts(f->ChannelNode(channel)); }
};

} // namespace

// Only the captions change with the language; IDs, PIDs and program names must come out the same.
// Each expected path is looked up separately, and a failure prints the whole dump, so a renamed
// parent node is easy to spot.
TEST(ChannelTsTables, FixtureNodesInBothLanguages) {
    struct Case {
        int language;
        QString word, sdt, nit;
    } cases[] = {
        {2, "Program_No.:", "SDT_ACTUAL", "NIT_ACTUAL"},
        {1, QString::fromUtf8("节目号:"), QString::fromUtf8("SDT当前"), QString::fromUtf8("NIT当前")},
    };
    for (Twin twin : kTwins)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(twin)) + " lag " + std::to_string(c.language));
            Shown s(twin, c.language);
            const QStringList nodes = s.dump(s.input);
            for (const QString& n : {QString("PAT/PAT:Transport_Stream_ID:0005/") + c.word + "101 News",
                                     QString("PAT/PAT:Transport_Stream_ID:0005/") + c.word + "102 ",
                                     QString("CAT/CAT/CAS_SYS_ID:0100 EMM_PID:1E01"),
                                     QString("CAT/CAT/CAS_SYS_ID:0B00 EMM_PID:0600"),
                                     QString("PMT/") + c.word + "101 News/PES_PRIVATE/09:CA_Descriptor",
                                     c.sdt + "/SDT:Transport_Stream_ID:0005/" + c.word + "101 News",
                                     c.nit + "/NIT:NetWork_ID:002A/Transport_Stream_Descriptors"})
                EXPECT_TRUE(nodes.contains(n)) << n.toStdString() << "\n" << nodes.join("\n").toStdString();
            // Two CAT sections become one element of three records.
            ASSERT_EQ(s.f->CatLists[s.input].size(), 1u);
            // The records of both sections hang under one CAT node, so the count is taken over the
            // whole chain and not over the first section alone.
            EXPECT_EQ(s.table(s.input, "CAT")->Item(0)->Count(), 3);
            // An input's table groups come in the order PAT, CAT, PMT, SDT, NIT.
            QStringList groups;
            for (int i = 0; i < s.f->ChannelNode(s.input)->Count(); ++i)
                groups << s.f->ChannelNode(s.input)->Item(i)->Text();
            EXPECT_EQ(groups, QStringList({"PAT", "CAT", "PMT", c.sdt, c.nit}));
            // The scrambling multiplexer's editor opens its PMT group.
            EXPECT_EQ(s.table(s.input, "PMT")->Expanded(), twin == Twin::Scm8);
            // PMT nodes of an input carry no boxes.
            EXPECT_EQ(s.table(s.input, "PMT")->Item(0)->StateIndex(), 0);
        }
}

// Runs the same selections on the input and on the output. Both show the same values because they
// were filled from equal fixtures, and only the enabled state differs. Program numbers are shown
// in decimal, PIDs and stream IDs as four hex digits.
TEST(ChannelTsTables, PagesReadOnlyOnInputsAndEditableOnOutputs) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Shown s(twin, 2);
        TChannelTsForm* f = s.f;
        for (auto [channel, editable] : {std::pair{s.input, false}, std::pair{s.output, true}}) {
            plat::TTreeNode* pat = s.table(channel, "PAT")->Item(0);
            s.select(pat->Item(1));
            EXPECT_EQ(f->ActivePage(), f->PATtab);
            EXPECT_EQ(f->Edit4->Text(), "102");
            EXPECT_EQ(f->Edit4->isEnabled(), editable);
            EXPECT_EQ(f->Edit12->isEnabled(), editable);
            s.select(pat);
            EXPECT_EQ(f->Edit13->Text(), "0005");
            EXPECT_EQ(f->Edit3->Text(), "0010");
            EXPECT_EQ(f->Edit13->isEnabled(), editable);
            s.select(s.table(channel, "PMT")->Item(0)->Item(2));
            EXPECT_EQ(f->ActivePage(), f->Stream_ID);
            EXPECT_EQ(f->Edit6->Text(), "0101");
            EXPECT_EQ(f->Edit6->isEnabled(), editable);
            // This field stays disabled on outputs too, so the editable flag of the loop does not
            // apply to it.
            EXPECT_FALSE(f->Edit20->isEnabled());
            s.select(s.table(channel, "CAT")->Item(0)->Item(1));
            EXPECT_EQ(f->ActivePage(), f->CATTab);
            EXPECT_EQ(f->Edit58->Text(), "0500");
            EXPECT_EQ(f->Edit58->isEnabled(), editable);
        }
        // A field typed into and left by a click on another node is stored
        // against the node it was shown for.
        s.select(s.table(s.output, "PAT")->Item(0));
        // Real focus, typing and a real mouse click are used because the value is stored when the
        // field is left, while the same click already moves the selection to the PMT group. A
        // handler that asked the tree for the current node at that point would store to the wrong
        // place.
        f->Edit13->setFocus(Qt::OtherFocusReason);
        f->Edit13->selectAll();
        QTest::keyClicks(f->Edit13, "0033");
        QTest::mouseClick(f->TSTreeView->viewport(), Qt::LeftButton, {},
                          NodePoint(f->TSTreeView, s.table(s.output, "PMT")));
        EXPECT_EQ(f->TSTreeView->Selected(), s.table(s.output, "PMT"));
        EXPECT_EQ(f->PatTsIds[s.output], std::vector<uint32_t>({0x33}));
        EXPECT_EQ(s.table(s.output, "PAT")->Item(0)->Text(), "PAT:Transport_Stream_ID:0033");
        // A node whose record went without the nodes being rebuilt shows none.
        const PPAT_INFOS pats = std::exchange(f->PatLists[s.input], {});
        s.select(s.table(s.input, "PAT")->Item(0)->Item(0));
        EXPECT_EQ(f->ActivePage(), nullptr);
        f->PatLists[s.input] = pats;
        // The single CAT node, a PID line and the NIT's group nodes show no page.
        s.select(s.table(s.input, "CAT")->Item(0));
        EXPECT_EQ(f->ActivePage(), nullptr);
        s.select(s.table(s.input, "NIT_ACTUAL")->Item(0)->Item(0));
        EXPECT_EQ(f->ActivePage(), nullptr);
    }
}

// A line is the service number in five decimal digits, an arrow, the type in two hex digits and
// its name. The type must stay readable even if it has no name, so 0x13 gives "13=unknow" and not
// a lost code.
TEST(ChannelTsTables, ServiceListLinesNameEveryType) {
    Shown s(Twin::Qam12, 2);
    plat::TTreeNode* ts = s.table(s.input, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0);
    s.select(ts->Item(1));
    ASSERT_EQ(s.f->ActivePage(), static_cast<QWidget*>(s.f->service_list_descriptor));
    const QStringList lines = s.f->service_list_descriptor->Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("00022--->16="));
    EXPECT_EQ(lines[1], "00101--->01=digital television service ");
    // 0x12-0x15 have no item of their own: the code reads back all the same.
    EXPECT_EQ(lines[2], "00033--->13=unknow");
}

// The box of a program has three states: 1 when none of its streams is scrambled, 2 when all are
// and 3 when only some are. With 0103 alone, one of three streams of 101 is ticked, which gives 3,
// while 0111 is the only stream of 102 and gives 2.
TEST(ChannelTsTables, ScrambledOutputProgramsAndGeneratedCaDescriptors) {
    // Program 101's streams 0101, 0102, 0103; program 102's stream 0111.
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> scrambled; // program, stream PID
        int program101, program102;
        uint8_t acData;
        // The CA descriptor of stream 0103 goes only if the stream is scrambled and the private
        // data matches an access criterion. "none" keeps it because the stream is not scrambled,
        // "other private data" because 0x22 does not match where 0x11 does.
        bool caKept;
    } cases[] = {
        {"none", {}, 1, 1, 0x11, true},
        {"all of 101", {{101, 0x101}, {101, 0x102}, {101, 0x103}}, 2, 1, 0x11, false},
        {"some of 101, all of 102", {{101, 0x103}, {102, 0x111}}, 3, 2, 0x11, false},
        {"other private data", {{101, 0x103}}, 3, 1, 0x22, true},
    };
    for (Twin twin : kTwins)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(twin)) + " " + c.what);
            Host h(twin, 2, 8, 2);
            TChannelTsForm* f = h.f;
            InputFixture out(true);
            out.fill(*f, 9);
            f->CaSets[0][0] = 0x01; // CA system 0100
            f->CaSets[0][1] = 0x00;
            TAccessCriteria ac{};
            ac[0] = 1;
            ac[1] = c.acData;
            f->AccessCriteriaList = {ac};
            for (auto [program, pid] : c.scrambled) {
                // Bytes 0 and 1 hold the stream PID, 2 and 3 the ECM PID, high byte first, and
                // byte 4 the output counted from 0. Channel 9 with 8 inputs is output 1 in that
                // count, so the association belongs to the channel shown below.
                TCaAssociation a{};
                a[0] = uint8_t(pid >> 8);
                a[1] = uint8_t(pid);
                a[2] = 0x1B; // ECM PID 1B00
                a[4] = 1;    // output 2
                // The twins lay out the tail differently: the program number sits in bytes 8 and 9
                // for the scrambling multiplexer and in 7 and 8 for the IP-to-QAM unit. Using the
                // wrong layout would tie the stream to another program and leave its box unticked.
                if (twin == Twin::Scm8) {
                    a[8] = uint8_t(program >> 8);
                    a[9] = uint8_t(program);
                } else {
                    a[7] = uint8_t(program >> 8);
                    a[8] = uint8_t(program);
                }
                f->CaAssociations.push_back(a);
            }
            // Associations, CA sets and access criteria must be in place before this call, because
            // it sets the boxes and drops the generated descriptors while it builds the nodes.
            f->ShowChannelTables(9);
            plat::TTreeNode* pmt = h.table(9, "PMT");
            EXPECT_EQ(pmt->Item(0)->StateIndex(), c.program101);
            EXPECT_EQ(pmt->Item(1)->StateIndex(), c.program102);
            // Program descriptors carry no box.
            EXPECT_EQ(pmt->Item(0)->Item(0)->StateIndex(), 0);
            // Items 0 and 1 come before the streams, so 0101 is item 2 and 0103 is item 4. The
            // check after it looks at the record as well, since the descriptor must leave the
            // table and not just the tree.
            plat::TTreeNode* third = pmt->Item(0)->Item(4);
            EXPECT_EQ(third->Count(), c.caKept ? 1 : 0);
            EXPECT_EQ(out.pmts[0]->streams->next->next->descriptors != nullptr, c.caKept);
            // Another output's associations tick nothing here.
            EXPECT_EQ(h.table(8, "PMT")->Count(), 0);
        }
}

TEST(ChannelTsTables, StreamPageScramblingSelectors) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Shown s(twin, 2);
        TChannelTsForm* f = s.f;
        // Four criteria are needed so that index 3 exists in the selection lists. They are filled
        // from AccessCriteriaList, so the order is assign first, then FillAcIndexLists().
        f->AccessCriteriaList.assign(4, TAccessCriteria{});
        f->FillAcIndexLists();
        f->SetCaSwitch2(true);
        TCaAssociation a{};
        a[0] = 0x01;
        a[1] = 0x03; // stream 0103
        a[2] = 0x1B; // ECM 1B00
        a[4] = 0;
        // Byte 5 picks the CA set counted from 0, so 1 is the second set, shown by CheckBox6,
        // Edit10 and ComboBox38. The index of the access criterion follows in byte 6 or 7
        // depending on the twin.
        a[5] = 1; // CA2
        a[twin == Twin::Scm8 ? 7 : 6] = 3;
        f->CaAssociations = {a};
        s.select(s.table(s.output, "PMT")->Item(0)->Item(4));
        ASSERT_EQ(f->ActivePage(), f->Stream_ID);
        EXPECT_EQ(f->CheckBox6->Text(), "ON");
        EXPECT_EQ(f->Edit10->Text(), "1B00");
        EXPECT_EQ(f->ComboBox38->ItemIndex(), 3);
        EXPECT_TRUE(f->ComboBox38->isEnabled());
        EXPECT_TRUE(f->Edit10->isEnabled());
        // The other sets are switched off, so their selectors read "OFF" and cannot be changed. A
        // set can be chosen for a stream only while its own switch is on.
        for (plat::TComboBox* other : {f->CheckBox5, f->CheckBox7, f->CheckBox8}) {
            EXPECT_EQ(other->Text(), "OFF");
            EXPECT_FALSE(other->isEnabled());
        }
        EXPECT_FALSE(f->Edit15->isEnabled());

        // The same stream of the input: "OFF", nothing to change.
        s.select(s.table(s.input, "PMT")->Item(0)->Item(4));
        EXPECT_EQ(f->CheckBox6->Text(), "OFF");
        EXPECT_FALSE(f->CheckBox6->isEnabled());
        EXPECT_TRUE(f->Edit10->Text().isEmpty());

        // All four sets off: every selector disabled, every ECM field empty.
        f->SetCaSwitch2(false);
        f->CaAssociations.clear();
        // The selected node has not changed, so the handler is called by hand to bring the page up
        // to date with the switch and the emptied list before the selection moves on.
        f->TSTreeViewChange(f->TSTreeView->Selected());
        s.select(s.table(s.output, "PMT")->Item(0)->Item(4));
        for (plat::TComboBox* sel : f->CaSelectors)
            EXPECT_FALSE(sel->isEnabled());
        for (plat::TEdit* e : f->EcmPidEdits)
            EXPECT_TRUE(e->Text().isEmpty());
    }
}

TEST(ChannelTsTables, ClearsAndRemovals) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Shown s(twin, 2);
        TChannelTsForm* f = s.f;
        // Byte 4 names the output from 0, so "mine" belongs to channel 16 and "other" to the
        // second output. PidMaps[0] and ProgramMaps[0] are also data of channel 16.
        TCaAssociation mine{}, other{};
        mine[4] = 0;
        other[4] = 1;
        f->CaAssociations = {mine, other};
        f->PidMaps[0].push_back(TPID{});
        f->ProgramMaps[0][1] = 1;
        f->Versions[s.input] = 4;
        f->Versions[s.output] = 6;

        // Clearing an input drops its own tables and TS IDs but must leave alone what outputs
        // hold, even the mappings that take PIDs from that input. The version number survives as
        // well.
        f->ClearChannelTables(s.input);
        EXPECT_EQ(f->CaAssociations.size(), 2u);
        EXPECT_EQ(f->PidMaps[0].size(), 1u);
        EXPECT_EQ(f->ProgramMaps[0][1], 1);
        EXPECT_TRUE(f->PatLists[s.input].empty());
        EXPECT_TRUE(f->PatTsIds[s.input].empty());
        EXPECT_EQ(f->Versions[s.input], 4u);
        // Between the steps the input keeps empty table nodes; then none.
        EXPECT_EQ(s.table(s.input, "PAT")->Count(), 0);
        s.owner->RemoveChannelTableNodes(s.input);
        EXPECT_EQ(f->ChannelNode(s.input)->Count(), 0);

        // Clearing an output also takes its associations, PID mappings and program map, and only
        // its own: the association of the second output must remain. As with the input, the
        // version is kept.
        s.owner->ClearChannelTables(s.output);
        EXPECT_EQ(f->CaAssociations.size(), 1u);
        EXPECT_EQ(f->CaAssociations[0][4], 1);
        EXPECT_TRUE(f->PidMaps[0].empty());
        EXPECT_EQ(f->ProgramMaps[0], TProgramMap{});
        EXPECT_EQ(f->Versions[s.output], 6u);
        // Clearing empties the data and this second step tidies the tree. An input ends with no
        // nodes below it, an output keeps its six empty groups, as after a fresh build.
        s.owner->RemoveChannelTableNodes(s.output);
        EXPECT_EQ(f->ChannelNode(s.output)->Count(), 6);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(f->ChannelNode(s.output)->Item(k)->Count(), 0);
    }
    // Without scrambling an output's associations stay.
    Host h(Twin::Qam12, 2, 8, 1, false);
    h.f->CaAssociations.assign(1, TCaAssociation{});
    h.f->ClearChannelTables(8);
    EXPECT_EQ(h.f->CaAssociations.size(), 1u);
}

// The first SDT follows the PAT of the same position and shows 0005. The second has no PAT to
// follow, so the refresh must leave 0077 both in the node text and in the record.
TEST(ChannelTsTables, RefreshKeepsTheTsIdOfAnSdtWithoutPat) {
    Host h(Twin::Qam12, 2, 8, 1);
    InputFixture in;
    InputFixture more;
    in.fill(*h.f, 2);
    // Two SDT sections read for one PAT.
    h.f->SdtActual[2].push_back(more.sdts[0]);
    // The list holds a pointer to this record, so the change made after the push is still seen
    // when the tables are shown.
    PsiSet16(more.sdts[0]->transport_stream_id, 0x0077);
    h.f->ShowChannelTables(2);
    h.f->RefreshChannelTexts(2);
    plat::TTreeNode* sdt = h.table(2, "SDT_ACTUAL");
    ASSERT_EQ(sdt->Count(), 2);
    EXPECT_EQ(sdt->Item(0)->Text(), "SDT:Transport_Stream_ID:0005");
    EXPECT_EQ(sdt->Item(1)->Text(), "SDT:Transport_Stream_ID:0077");
    EXPECT_EQ(PsiGet16(more.sdts[0]->transport_stream_id), 0x0077);
    // Captions of input channels as the device window sets them.
    h.f->SetChannelCaption(3, "38.015", 1);
    EXPECT_EQ(h.f->ChannelNode(2)->Text(), "3--->38.015");
    EXPECT_EQ(h.f->ChannelNode(2)->ImageIndex(), 1);
    // Channel numbers are counted from 1 here, so 3 lands on ChannelNode(2). 99 is past the 9
    // channels and must be ignored. The form with two texts shows the second one, the rate, and
    // not the address.
    h.f->SetChannelCaption(99, "x", 1);
    static_cast<TTSForm12*>(h.f)->SetChannelCaption(4, "239.1.1.4", "12.500", 0);
    EXPECT_EQ(h.f->ChannelNode(3)->Text(), "4--->12.500");
}

// ---- PID remapping ----

namespace {

// Writes each mapping as input:inPID>outPID:kind, with the PIDs in upper-case hex and the input
// counted from 0. "2:0200>0010:33" is PID 0200 of input 3 sent out as 0010 with kind 33. The order
// of the list is kept, so comparisons cover it too.
QString entries(const TPIDS& maps) {
    QStringList out;
    for (const TPID& e : maps)
        out << QString("%1:%2>%3:%4")
                   .arg(e.InputChannel)
                   .arg((e.InputPid[0] << 8) | e.InputPid[1], 4, 16, QChar('0'))
                   .arg((e.OutputPid[0] << 8) | e.OutputPid[1], 4, 16, QChar('0'))
                   .arg(e.Kind)
                   .toUpper();
    return out.join(' ');
}

// Allocates the input PID on the output and records it, as a copy does.
QString take(TChannelTsForm* f, int input, const QString& pid, int output, uint8_t kind = PidKindStream) {
    const QString out = f->AllocateOutputPid(pid, pid, output, input);
    if (!out.isEmpty())
        f->AddPidMapping(input, output - f->InputCount, true, kind, {}, out, pid);
    return out;
}

} // namespace

// A PID is kept if it is free on the output or already belongs to the same input PID, otherwise
// the search goes upwards. 1FFF always passes unchanged, and after 1FFE the search goes on at
// 0020, so neither the null PID nor the SI range is handed out.
TEST(ChannelTsPids, AllocationRules) {
    struct Case {
        const char* what;
        Twin twin;
        bool scrambling, autoSort;
        // These mappings exist before the call under test. Outputs count from 0 here, so for the
        // scrambling multiplexer 0 and 1 form a pair that shares its PIDs, and 2 starts the next
        // pair and may use 0100 again.
        std::vector<std::tuple<int, QString, int>> before; // input, PID, output ordinal
        int input;
        QString pid;
        int output;
        QString expected;
    } cases[] = {
        {"A keeps 0100", Twin::Qam12, false, false, {}, 0, "0100", 0, "0100"},
        {"B moves above A", Twin::Qam12, false, false, {{0, "0100", 0}}, 1, "0100", 0, "0101"},
        {"B skips the output's own", Twin::Qam12, false, false, {{0, "0100", 0}, {2, "0101", 0}}, 1, "0100", 0,
         "0102"},
        {"shared PCR reused", Twin::Qam12, false, false, {{0, "0100", 0}}, 0, "0100", 0, "0100"},
        {"another output is free", Twin::Qam12, false, false, {{0, "0100", 0}}, 1, "0100", 1, "0100"},
        {"null PID", Twin::Qam12, true, true, {{0, "1FFF", 0}}, 1, "1FFF", 0, "1FFF"},
        {"EMM free without scrambling", Twin::Qam12, false, false, {}, 0, "1E01", 0, "1E01"},
        {"EMM taken with scrambling", Twin::Qam12, true, false, {}, 0, "1E01", 0, "1E05"},
        {"1FFE taken wraps", Twin::Qam12, false, false, {{0, "1FFE", 0}}, 1, "1FFE", 0, "0020"},
        {"SI PID stays below 0020", Twin::Qam12, false, false, {}, 0, "0012", 0, "0012"},
        {"auto sort from 0020", Twin::Qam12, false, true, {{0, "0100", 0}}, 1, "0100", 0, "0020"},
        {"auto sort leaves PIDs", Twin::Scm8, false, true, {{0, "0100", 0}}, 1, "0100", 0, "0101"},
        {"pair partner taken", Twin::Scm8, false, false, {{0, "0100", 0}}, 1, "0100", 1, "0101"},
        {"pair partner reused", Twin::Scm8, false, false, {{0, "0100", 0}}, 0, "0100", 1, "0100"},
        {"next pair free", Twin::Scm8, false, false, {{0, "0100", 0}}, 1, "0100", 2, "0100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(c.twin, 2, 8, 4, c.scrambling);
        h.f->AutoSort = c.autoSort;
        for (auto [input, pid, ordinal] : c.before) {
            // The earlier mappings are made with sorting off so that they get exactly the PIDs
            // listed. With it on, an entry that collides would be moved to 0020 or above and the
            // case would start from another state.
            const bool autoSort = std::exchange(h.f->AutoSort, false);
            take(h.f, input, pid, 8 + ordinal);
            h.f->AutoSort = autoSort;
        }
        // With sorting on, a colliding PID restarts at 0020 in the IP-to-QAM editor, while the
        // scrambling multiplexer still goes on to 0101. With scrambling, the EMM PIDs 1E01 to 1E04
        // are refused, so 1E01 becomes 1E05.
        EXPECT_EQ(h.f->AllocateOutputPid(c.pid, c.pid, 8 + c.output, c.input), c.expected);
    }
}

TEST(ChannelTsPids, UsedAcrossOutputsAndNoFreePid) {
    Host h(Twin::Qam12, 2, 8, 2);
    InputFixture out;
    out.fill(*h.f, 9);
    QString pid = "0101";
    // With -1 for the output and the input the question covers all outputs, so PIDs of tables,
    // EMMs and ECMs count, whichever output they belong to. 0778 is the counter-check: one above
    // the ECM PID and free.
    EXPECT_TRUE(h.f->IsOutputPidUsed("0000", pid, -1, -1)); // output 2's PCR
    pid = "1E02";
    EXPECT_TRUE(h.f->IsOutputPidUsed("0000", pid, -1, -1)); // CA set 2's EMM
    TCaAssociation a{};
    a[2] = 0x07;
    a[3] = 0x77;
    h.f->CaAssociations = {a};
    pid = "0777";
    EXPECT_TRUE(h.f->IsOutputPidUsed("0000", pid, -1, -1)); // an ECM PID
    pid = "0778";
    EXPECT_FALSE(h.f->IsOutputPidUsed("0000", pid, -1, -1));

    // Every PID of output 1 mapped from input 1: one full round, then none.
    TPIDS& maps = h.f->PidMaps[0];
    // Fills 0x0020 to 0x1FFE, all 8159 PIDs that may be handed out. The search for the second
    // input must end after one round with an empty text instead of running on, while the first
    // input still gets back the PID it already has.
    for (int p = 0x20; p <= 0x1FFE; ++p) {
        TPID e;
        e.InputPid[0] = e.OutputPid[0] = uint8_t(p >> 8);
        e.InputPid[1] = e.OutputPid[1] = uint8_t(p);
        maps.push_back(e);
    }
    EXPECT_EQ(h.f->AllocateOutputPid("0100", "0100", 8, 1), QString());
    EXPECT_EQ(h.f->AllocateOutputPid("0100", "0100", 8, 0), "0100");
}

TEST(ChannelTsPids, ListLinesAndInputPidNames) {
    struct Case {
        int language;
        int input;
        QString in, out, line, unknown;
    } cases[] = {
        {2, 2, "0100", "0021", "Input=3;0100->0021", "1235:Unknow"},
        {1, 127, "1FFE", "0020", QString::fromUtf8("输入=128;1FFE->0020"), QString::fromUtf8("1235:未知")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Host h(Twin::Qam12, c.language, 128, 12);
        // The output PID comes before the input PID in the call but after it in the line, so
        // "0021", "0100" reads "0100->0021". The input is shown counted from 1, and channel 128 is
        // the first output after 128 inputs.
        h.f->AddPidMapping(c.input, 0, true, PidKindUser, {}, c.out, c.in);
        EXPECT_EQ(h.f->PidLists[128], QStringList({c.line}));
        EXPECT_EQ(h.pidLines(128), QStringList({c.line}));
        // Device entries are not listed until the list is shown again.
        h.f->AddPidMapping(c.input, 0, false, PidKindOther, {}, "0500", "0500");
        EXPECT_EQ(h.pidLines(128).size(), 1);
        // The list is rebuilt from PidMaps, which holds both entries, so the one added without a
        // line appears now.
        h.f->RemovePidListNode(128);
        h.f->ShowPidList(128);
        EXPECT_EQ(h.pidLines(128).size(), 2);

        InputFixture in(true);
        in.fill(*h.f, 3);
        h.f->CatLists[3] = in.cats;
        // The names come from the tables of channel 3, so these must be filled first. 0101 is both
        // the PCR and the video stream and gets both names, 0500 is known only through the CAT,
        // and 1235 is in no table.
        h.f->PidLists[3] = {"0000", "0010", "0100", "0101", "0102", "0500", "1235"};
        h.f->ShowPidList(3);
        EXPECT_EQ(h.pidLines(3), QStringList({"0000:PAT", "0010:NIT", "0100:_Pmt_pid", "0101:_Pcr_pid_MPEG-2 Video",
                                              "0102:_MPEG-2 Audio", "0500:_Emm_pid", c.unknown}));
        EXPECT_EQ(h.f->PidRoleText("0011", 3), "0011:SDT/BAT");
        EXPECT_EQ(h.f->PidRoleText("0001", 3), "0001:CAT");
    }
}

TEST(ChannelTsPids, DeletingALineAndPruning) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Host h(twin, 2, 8, 2);
        TChannelTsForm* f = h.f;
        InputFixture out(true);
        out.fill(*f, 8);
        f->CatLists[8] = out.cats;
        // Output 1 carries the fixture as it was copied from input 1.
        f->AddPidMapping(0, 0, true, PidKindPmt, {}, "0100", "0100");
        f->AddPidMapping(0, 0, true, PidKindPcr, {}, "0101", "0101");
        f->AddPidMapping(0, 0, true, PidKindStream, {}, "0101", "0101");
        f->AddPidMapping(0, 0, true, PidKindStream, {}, "0900", "0900"); // a stream since deleted
        f->AddPidMapping(0, 0, true, PidKindUser, {}, "0901", "0901");
        f->AddPidMapping(0, 0, true, PidKindEmm, "0100", "1E01", "1E01");
        f->AddPidMapping(0, 0, true, PidKindEmm, "0B00", "1E01", "1E01"); // no such CA system in the CAT
        // Entries are judged by their kind: PMT, PCR and stream entries must still be found in the
        // output's tables, while user entries stay without any table. The two EMM entries share
        // PID 1E01 but are judged by their CA system, so only the one for 0100 stays.
        f->PrunePidMappings(8);
        EXPECT_EQ(entries(f->PidMaps[0]), "0:0100>0100:1 0:0101>0101:0 0:0101>0101:2 0:0901>0901:33 0:1E01>1E01:28");
        EXPECT_EQ(h.pidLines(8).size(), 5);

        // Deleting a line removes every entry it names.
        h.select(h.table(8, "PIDList")->Item(1));
        f->N2Click();
        EXPECT_EQ(entries(f->PidMaps[0]), "0:0100>0100:1 0:0901>0901:33 0:1E01>1E01:28");
        EXPECT_EQ(h.pidLines(8).size(), 4);
        // An input's line is not deleted.
        f->PidLists[0] = {"0100"};
        f->ShowPidList(0);
        h.select(h.table(0, "PIDList")->Item(0));
        f->N2Click();
        EXPECT_EQ(h.pidLines(0).size(), 1);
    }
}

TEST(ChannelTsPids, PassThroughDialogRefusesATakenPid) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        testsupport::ScriptedDialogs dialogs;
        Host h(twin, 2, 8, 2);
        TChannelTsForm* f = h.f;
        take(f, 0, "0200", 8);
        h.select(h.table(8, "PIDList"));
        int presses = 0;
        // The runner takes the place of the dialog's own event loop and does what the user would
        // do. The first press is refused because 0200 is taken on this output, so the dialog stays
        // open and a second press with another PID is possible.
        const plat::ModalRunner previous = plat::setModalRunner([&](QDialog& dialog) {
            auto& d = static_cast<TPID_Form&>(dialog);
            EXPECT_EQ(d.ComboBox1->Items.Count(), 8);
            d.ComboBox1->SetItemIndex(2);
            TypeInto(d.Edit1, "200");
            TypeInto(d.Edit2, "200");
            d.Button1->Click();
            ++presses;
            EXPECT_EQ(dialogs.last().text, "Pid you entered has been repeated!");
            // Short input is filled up to four digits, so "10" is stored as 0010. A PID below 0020
            // is accepted when it is given by hand.
            TypeInto(d.Edit2, "10");
            d.Button1->Click();
            ++presses;
            return d.result();
        });
        f->N1Click();
        // The runner captures locals of this loop by reference, so it must be put back before they
        // go out of scope.
        plat::setModalRunner(previous);
        // Assertions inside the runner would pass unnoticed if it were never called, so the count
        // proves that both presses took place.
        EXPECT_EQ(presses, 2);
        EXPECT_EQ(entries(f->PidMaps[0]), "0:0200>0200:2 2:0200>0010:33");
        EXPECT_EQ(h.pidLines(8).last(), "Input=3;0200->0010");

        // Cancel adds nothing.
        const plat::ModalRunner again = plat::setModalRunner([&](QDialog& dialog) {
            auto& d = static_cast<TPID_Form&>(dialog);
            TypeInto(d.Edit2, "0300");
            d.Button2->Click();
            return d.result();
        });
        f->N1Click();
        plat::setModalRunner(again);
        EXPECT_EQ(f->PidMaps[0].size(), 2u);
    }
}

TEST(ChannelTsPids, PassThroughFromAnInputPidLine) {
    testsupport::ScriptedDialogs dialogs;
    Host h(Twin::Scm8, 2, 8, 2);
    TChannelTsForm* f = h.f;
    // Channel 9 is the second output, whose mappings are in PidMaps[1]. PidMaps[0] stays empty, so
    // the refusal below can only come from the partner.
    take(f, 0, "0200", 9); // output 2, the partner of output 1
    f->PidLists[2] = {"0200", "0012"};
    f->ShowPidList(2);
    h.select(h.table(2, "PIDList")->Item(0));
    // Output 1 shares its PIDs with output 2: 0200 is taken. Cancel keeps
    // the proposed 0200, which is taken still: the question comes back
    // until a free PID is given.
    dialogs.answerInput("0200").answer(plat::MsgResult::OK).cancelInput().answer(plat::MsgResult::OK).answerInput(
        "0201");
    h.addToOutput(h.f->TSTreeView->Selected(), 1);
    const QString prompt = "\"0000\"--\"1FFE\"";
    const QString repeated = "Pid you entered has been repeated!";
    EXPECT_EQ(dialogs.texts(), QStringList({prompt, repeated, prompt, repeated, prompt}));
    EXPECT_EQ(dialogs.shown()[2].defaultText, "0200");
    EXPECT_EQ(dialogs.shown()[4].defaultText, "0200");
    EXPECT_EQ(entries(f->PidMaps[0]), "2:0200>0201:33");
    // Emptied so that the last check sees only the entry made for the SI PID.
    f->PidMaps[0].clear();
    // An SI PID passes at its own value.
    dialogs.clear();
    h.select(h.table(2, "PIDList")->Item(1));
    dialogs.answerInput("0012");
    h.addToOutput(h.f->TSTreeView->Selected(), 1);
    EXPECT_EQ(entries(f->PidMaps[0]), "2:0012>0012:33");
}
