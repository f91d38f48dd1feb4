// The transport-stream editors' tree popup, right-clicked on every kind of
// node their trees hold, input and output: the single-channel multiplexer's
// editor in its window, its trees filled by the first read from a fake
// multiplexer, and the channel editors of the IP-to-QAM unit and of the
// scrambling multiplexer as their windows embed them.
#include "tests/devmgr/devices/MuxOneDevice.h"
#include "tests/devmgr/tseditors/ChannelCopies.h"
#include "tests/devmgr/tseditors/TreePopup.h"

#include <functional>

using namespace fixtures;
using muxonelinktest::committed;
using muxonelinktest::inSegments;

namespace {

// Input 2 as the device captures it: program 3 (PMT 0200), whose video
// stream carries a descriptor, and a stuffing packet.
QByteArray secondInputCapture() {
    // The capture is plain transport packets back to back: the PAT, the PMT it points to, then one
    // stuffing packet.
    QByteArray out;
    // Each Create call points this at the packets it made and returns their length in bytes, so
    // the bytes are appended to out before the pointer is used again.
    const uint8_t* packets = nullptr;
    // Entry 0 is the network entry on PID 0010. Program 3 names PID 0200, which has to match the
    // PID given to CreatePMT below, or the program would have no PMT in the capture.
    TPatInfo* pat = patList({{0, 0x10}, {3, 0x200}});
    int n = CreatePAT(&packets, 0, pat, 0, 2, 0x10);
    out += QByteArray(reinterpret_cast<const char*>(packets), n);
    FreePatList(pat);
    // The program gets no descriptors of its own, so its video stream is its first child in the
    // tree, and descriptor 52 is the first child of that stream. The "input stream descriptor" row
    // counts on both.
    TPmtInfo* program = pmt(3, 0x201, nullptr, stream(0x02, 0x201, descriptors({{0x52, {0x01}}})));
    n = CreatePMT(&packets, 0x200, 0, 0, program);
    out += QByteArray(reinterpret_cast<const char*>(packets), n);
    FreePmt(program);
    // 47 is the sync byte, 1FFF the PID of null packets, and 10 means payload only with continuity
    // counter 0. The four bytes are filled with FF to the packet length of 188.
    return out + testsupport::hexBytes("47 1F FF 10").leftJustified(188, char(0xFF));
}

// Looks nodes up in the tree by their captions rather than keeping pointers to them, so a lookup
// made after an edit sees the tree as it then stands.
class SingleMuxPopup : public muxonelinktest::MuxOneLinkTest {
protected:
    TTSForm* editor() const { return window->TsClass->Editor(); }
    // The key is first turned into the caption the editor displays, because the children of a
    // channel node are matched by text. A table the channel lacks is not caught here: callers go
    // straight on to Item().
    plat::TTreeNode* table(int channel, const char* key) const {
        return editor()->ChildByText(editor()->ChannelNode(channel), editor()->Text(key));
    }
};

// One expectation: how to reach a node and what its menu must offer. An empty items list means
// that a right click offers nothing.
struct Row {
    const char* node;
    // Called only when the row's turn comes, so the path is walked through the tree as it is then,
    // not as it was when the table of rows was built.
    std::function<plat::TTreeNode*()> at;
    // Compared in order. An entry such as "NIT_POP 3" pairs a menu with an item index, the same
    // pair that TakeItem takes to choose an item.
    QStringList items;
};

// Checks the rows in order. A missing node ends this function, since the fatal assertion returns
// from it, but the calling test carries on with its next statement.
void expectRows(TTSForm* f, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // The many rows share one assertion, so this label is what tells which of them failed.
        SCOPED_TRACE(row.node);
        plat::TTreeNode* node = row.at();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(RightClickItems(f, node), row.items);
    }
}

// A right click on every node of the tree: none offers anything on a root
// or a channel.
void rightClickEveryNode(TTSForm* f) {
    // For nodes below the channels nothing is compared. The click itself is the exercise, and it
    // reaches nodes that no row names, such as the remaining PID lines.
    for (plat::TTreeNode* node : EveryNode(f->TSTreeView)) {
        SCOPED_TRACE(node->Text().toStdString());
        const QStringList items = RightClickItems(f, node);
        // Roots are level 0 and channels level 1, so the tables, from level 2 down, are left out
        // of the check.
        if (node->Level() <= 1)
            EXPECT_TRUE(items.isEmpty());
    }
}

} // namespace

// The order matters: captures are put in place, the window reads them, the output is edited until
// it holds each wanted kind of node, and only then are the rows checked against the result.
TEST_F(SingleMuxPopup, EveryKindOfNodeOfBothRootsOffersItsItems) {
    // The keys are the device's segment numbers, not editor channels: 0 and 1 show up as channels
    // 0 and 1, while the output stored under 0x30 shows up as channel 8.
    segments[0] = inSegments(committed("mux_one_input.ts"));
    segments[1] = inSegments(secondInputCapture());
    segments[0x30] = inSegments(committed("mux_one_output.ts"));
    load();
    show();
    // The nodes come from the window's first read, so nothing below may touch the trees until that
    // read has finished.
    ASSERT_TRUE(settle());
    TTSForm* e = editor();
    // Lives from before the first edit to the end of the test, so the last check covers message
    // boxes raised by any step in between.
    testsupport::ScriptedDialogs dialogs;
    const int out = 8;
    // These three walk the tree on each call. The edits below add and delete nodes, so a node
    // pointer taken once could be stale by the time the rows use it.
    auto nitOut = [&] { return table(out, "NIT_ACTUAL")->Item(0); };
    auto sdtOut = [&] { return table(out, "SDT_ACTUAL")->Item(0); };
    auto programOut = [&] { return table(out, "PMT")->Item(0); };

    // The output's network descriptors hold the network's name.
    expectRows(e, {{"network descriptors with a name", [&] { return nitOut()->Item(0); }, {"NIT_POP 3"}}});
    // The user adds a descriptor to a stream, a private one beside the
    // network's name and then deletes the name, drops the service
    // descriptor of program 2 and adds a transport stream.
    TakeItem(e, programOut()->Item(1), e->PMT_POP, 0);
    // Item 3 adds the private descriptor behind the name, so the name is still child 0 for the
    // next line to delete.
    TakeItem(e, nitOut()->Item(0), e->NIT_POP, 3);
    // Item 9 deletes. With the name gone the private descriptor moves up to child 0, which the
    // "output network descriptor" row expects, and the parent's menu offers item 2 again beside
    // item 3.
    TakeItem(e, nitOut()->Item(0)->Item(0), e->NIT_POP, 9);
    // Item 2 of this menu deletes. The second service then has no service descriptor and must
    // offer item 1, while the first keeps its own and must not.
    TakeItem(e, sdtOut()->Item(1)->Item(0), e->SDT_POP, 2);
    // Item 1 adds a transport stream entry. The new one has no descriptors, unlike the captured
    // entry before it, so both kinds of entry are at hand.
    TakeItem(e, nitOut()->Item(1), e->NIT_POP, 1);
    // The rows index entries 0 and 1, so the test stops here if the new entry is not there.
    ASSERT_EQ(nitOut()->Item(1)->Count(), 2);

    // The ampersand marks the shortcut digit in the caption and is part of the text compared.
    const QString add = "Add to &1 Out";
    // The form expected for something the output already carries: the item is still listed, but
    // with this mark.
    const QString taken = add + " off";
    // The lambdas hold references to the locals above, so the rows are good only inside this test.
    // In the output, a TS entry with descriptors offers items 3 and 9, while an empty one offers
    // the whole run from 3 to 9. A NIT section of an input has the plain item.
    const std::vector<Row> rows = {
        // Input 1 (program 1 and its PIDs are in the output) and input 2.
        {"input root", [&] { return e->InputRoot(); }, {}},
        {"input channel", [&] { return e->ChannelNode(0); }, {}},
        {"input PAT", [&] { return table(0, "PAT"); }, {}},
        {"input PAT section", [&] { return table(0, "PAT")->Item(0); }, {}},
        {"input PAT program in the output", [&] { return table(0, "PAT")->Item(0)->Item(0); }, {taken}},
        {"input PAT program of input 2", [&] { return table(1, "PAT")->Item(0)->Item(0); }, {add}},
        {"input CAT", [&] { return table(0, "CAT"); }, {}},
        {"input CAT section", [&] { return table(0, "CAT")->Item(0); }, {}},
        {"input CA record in the output", [&] { return table(0, "CAT")->Item(0)->Item(0); }, {taken}},
        {"input PMT", [&] { return table(0, "PMT"); }, {}},
        {"input PMT program", [&] { return table(0, "PMT")->Item(0); }, {taken}},
        {"input program descriptor", [&] { return table(0, "PMT")->Item(0)->Item(0); }, {}},
        {"input stream", [&] { return table(0, "PMT")->Item(0)->Item(1); }, {}},
        {"input stream descriptor", [&] { return table(1, "PMT")->Item(0)->Item(0)->Item(0); }, {}},
        {"input SDT", [&] { return table(0, "SDT_ACTUAL"); }, {}},
        {"input SDT section", [&] { return table(0, "SDT_ACTUAL")->Item(0); }, {}},
        {"input service", [&] { return table(0, "SDT_ACTUAL")->Item(0)->Item(0); }, {taken}},
        {"input service descriptor", [&] { return table(0, "SDT_ACTUAL")->Item(0)->Item(0)->Item(0); }, {}},
        {"input NIT", [&] { return table(0, "NIT_ACTUAL"); }, {}},
        {"input NIT section", [&] { return table(0, "NIT_ACTUAL")->Item(0); }, {add}},
        {"input network descriptors", [&] { return table(0, "NIT_ACTUAL")->Item(0)->Item(0); }, {}},
        {"input network descriptor", [&] { return table(0, "NIT_ACTUAL")->Item(0)->Item(0)->Item(0); }, {}},
        {"input TS entries", [&] { return table(0, "NIT_ACTUAL")->Item(0)->Item(1); }, {}},
        {"input TS entry", [&] { return table(0, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0); }, {}},
        {"input TS descriptor", [&] { return table(0, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0)->Item(0); }, {}},
        {"input PID list", [&] { return table(0, "PIDList"); }, {}},
        {"input PID line passed", [&] { return table(0, "PIDList")->Item(6); }, {taken}},
        {"input PID line not passed", [&] { return table(0, "PIDList")->Item(0); }, {add}},
        // The output.
        {"output root", [&] { return e->OutputRoot(); }, {}},
        {"output channel", [&] { return e->ChannelNode(out); }, {}},
        {"output PAT", [&] { return table(out, "PAT"); }, {}},
        {"output PAT section", [&] { return table(out, "PAT")->Item(0); }, {}},
        {"output PAT program", [&] { return table(out, "PAT")->Item(0)->Item(0); }, {"PAT_POP 0"}},
        {"output CAT", [&] { return table(out, "CAT"); }, {}},
        {"output CAT section", [&] { return table(out, "CAT")->Item(0); }, {}},
        {"output CA record", [&] { return table(out, "CAT")->Item(0)->Item(0); }, {"CAT_POP 0"}},
        {"output PMT", [&] { return table(out, "PMT"); }, {}},
        {"output PMT program", programOut, {"PMT_POP 0", "PMT_POP 1"}},
        {"output program descriptor", [&] { return programOut()->Item(0); }, {"PMT_POP 1"}},
        {"output stream", [&] { return programOut()->Item(1); }, {"PMT_POP 0", "PMT_POP 1"}},
        {"output stream descriptor", [&] { return programOut()->Item(1)->Item(0); }, {"PMT_POP 1"}},
        {"output SDT", [&] { return table(out, "SDT_ACTUAL"); }, {}},
        {"output SDT section", sdtOut, {}},
        {"output service with a service descriptor", [&] { return sdtOut()->Item(0); }, {"SDT_POP 0", "SDT_POP 2"}},
        {"output service without one", [&] { return sdtOut()->Item(1); }, {"SDT_POP 0", "SDT_POP 1", "SDT_POP 2"}},
        {"output service descriptor", [&] { return sdtOut()->Item(0)->Item(0); }, {"SDT_POP 2"}},
        {"output NIT", [&] { return table(out, "NIT_ACTUAL"); }, {"NIT_POP 0"}},
        {"output NIT section", nitOut, {"NIT_POP 9"}},
        {"output network descriptors without a name", [&] { return nitOut()->Item(0); }, {"NIT_POP 2", "NIT_POP 3"}},
        {"output network descriptor", [&] { return nitOut()->Item(0)->Item(0); }, {"NIT_POP 9"}},
        {"output TS entries", [&] { return nitOut()->Item(1); }, {"NIT_POP 1"}},
        {"output TS entry with its descriptors", [&] { return nitOut()->Item(1)->Item(0); }, {"NIT_POP 3", "NIT_POP 9"}},
        {"output TS entry without any",
         [&] { return nitOut()->Item(1)->Item(1); },
         {"NIT_POP 3", "NIT_POP 4", "NIT_POP 5", "NIT_POP 6", "NIT_POP 7", "NIT_POP 8", "NIT_POP 9"}},
        {"output TS descriptor", [&] { return nitOut()->Item(1)->Item(0)->Item(0); }, {"NIT_POP 9"}},
        {"output PID list", [&] { return table(out, "PIDList"); }, {"PIDListPOP 0"}},
        {"output PID line", [&] { return table(out, "PIDList")->Item(0); }, {"PIDListPOP 1"}},
    };
    // Has to follow all the edits above, because the rows index the nodes that those edits left
    // behind, and to come before the next edit, which gives the empty TS entry a descriptor.
    expectRows(e, rows);
    rightClickEveryNode(e);

    // The service list of a service list descriptor has no menu: a right
    // click on its line opens none and leaves the line.
    plat::TTreeNode* entry = nitOut()->Item(1)->Item(1);
    // The entry was empty until now, so the descriptor added by item 7 is its last child, which
    // the next line selects.
    TakeItem(e, entry, e->NIT_POP, 7);
    e->TSTreeView->SetSelected(entry->GetLastChild());
    // Selecting the node must have opened the service list page. The field and button used next
    // belong to it, so the test stops if another page is showing.
    ASSERT_EQ(e->ActivePage(), (QWidget*)e->service_list_descriptor);
    // Enters service 5 and adds it as a line, because the right click below needs a line to land
    // on.
    e->Edit43->SetText("5");
    e->Button4->Click();
    ASSERT_EQ(e->ServiceList->Items.Count(), 1);
    // A bare click is used in place of RightClickItems because no menu may open. Qt reports a null
    // active popup when none is showing.
    RightClick(e->ServiceList, e->ServiceList->Items.GetFirstNode());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(e->ServiceList->Items.Count(), 1);
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

// The channel editors: inputs 2 and 9 (under the second input root) read,
// output 1 holding programs 101 and 102 and the first CA entry of input 2,
// program 101 of input 5 and input 2's NIT, then edited from the popup.
TEST(ChannelTsPopup, EveryKindOfNodeOfEveryRootOffersItsItems) {
    // The same steps run for both kinds of channel editor. A fresh editor is built in each pass,
    // so the edits of one cannot leak into the other.
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Built b(twin);
        TChannelTsForm* f = b.f;
        testsupport::ScriptedDialogs dialogs;
        // Channel indexes count from 0 while the captions count from 1: input 2 is channel 1 and
        // input 9 is channel 8.
        const int in2 = 1, in9 = 8, o1 = b.o1;
        for (int input : {in2, in9}) {
            f->PidLists[input] = QStringList{"0100", "0777"};
            f->ShowPidList(input);
        }
        // Gives output 1 a NIT to edit, so it must come before the first use of nitOut. Taking the
        // NIT does not mark its source: the row for input 2's NIT section still expects all four
        // items unmarked.
        b.addToOutput(b.table(in2, "NIT_ACTUAL")->Item(0), 1);
        auto nitOut = [&] { return b.table(o1, "NIT_ACTUAL")->Item(0); };
        auto sdtOut = [&] { return b.table(o1, "SDT_ACTUAL")->Item(0); };
        auto programOut = [&] { return b.program(o1); };
        // Checked ahead of the table because the next two edits replace the name with a private
        // descriptor, after which this state no longer exists.
        expectRows(f, {{"network descriptors with a name", [&] { return nitOut()->Item(0); }, {"NIT_POP 3"}}});
        // The private descriptor goes in behind the name, so child 0 is still the name when the
        // next line deletes it.
        TakeItem(f, nitOut()->Item(0), f->NIT_POP, 3);
        TakeItem(f, nitOut()->Item(0)->Item(0), f->NIT_POP, 9);
        // Adds an entry without descriptors after the one copied from input 2, for the two rows
        // that tell such entries apart.
        TakeItem(f, nitOut()->Item(1), f->NIT_POP, 1);
        ASSERT_EQ(nitOut()->Item(1)->Count(), 2);

        // Builds the expected captions for the four outputs, marking the one numbered off.
        // copies(1) gives "Add to (&1) Out off" and then outputs 2 to 4 unmarked; copies(0) marks
        // none, because k starts at 1.
        auto copies = [](int off) {
            QStringList items;
            for (int k = 1; k <= 4; ++k)
                items << QString("Add to (&%1) Out").arg(k) + (k == off ? " off" : "");
            return items;
        };
        // not1 is for things that output 1 already has: only that copy is marked, and the other
        // three stay on offer.
        const QStringList all = copies(0), not1 = copies(1);
        // The pairs of rows for inputs 2 and 9, and for CA entries 0 and 2, differ only in whether
        // output 1 holds the thing. The last row takes another output, whose PMT table is empty,
        // and expects no menu there either.
        const std::vector<Row> rows = {
            {"first input root", [&] { return f->InputRoots().at(0); }, {}},
            {"second input root", [&] { return f->InputRoots().at(1); }, {}},
            {"input channel", [&] { return f->ChannelNode(in2); }, {}},
            {"input PAT", [&] { return b.table(in2, "PAT"); }, {}},
            {"input PAT section", [&] { return b.table(in2, "PAT")->Item(0); }, {}},
            {"input PAT program in output 1", [&] { return b.patEntry(in2); }, not1},
            {"input 9's PAT program", [&] { return b.patEntry(in9); }, all},
            {"input CAT", [&] { return b.table(in2, "CAT"); }, {}},
            {"input CAT section", [&] { return b.table(in2, "CAT")->Item(0); }, {}},
            {"input CA entry in output 1", [&] { return b.caEntry(in2, 0); }, not1},
            {"input CA entry in none", [&] { return b.caEntry(in2, 2); }, all},
            {"input PMT", [&] { return b.table(in2, "PMT"); }, {}},
            {"input PMT program", [&] { return b.program(in2); }, not1},
            {"input 9's PMT program", [&] { return b.program(in9); }, all},
            {"input program descriptor", [&] { return b.program(in2)->Item(0); }, {}},
            {"input stream", [&] { return b.program(in2)->Item(3); }, {}},
            {"input stream descriptor", [&] { return b.program(in2)->Item(3)->Item(0); }, {}},
            {"input SDT", [&] { return b.table(in2, "SDT_ACTUAL"); }, {}},
            {"input SDT section", [&] { return b.table(in2, "SDT_ACTUAL")->Item(0); }, {}},
            {"input service", [&] { return b.service(in2); }, not1},
            {"input service descriptor", [&] { return b.service(in2)->Item(0); }, {}},
            {"input NIT", [&] { return b.table(in2, "NIT_ACTUAL"); }, {}},
            {"input NIT section", [&] { return b.table(in2, "NIT_ACTUAL")->Item(0); }, all},
            {"input network descriptors", [&] { return b.table(in2, "NIT_ACTUAL")->Item(0)->Item(0); }, {}},
            {"input network descriptor", [&] { return b.table(in2, "NIT_ACTUAL")->Item(0)->Item(0)->Item(0); }, {}},
            {"input TS entries", [&] { return b.table(in2, "NIT_ACTUAL")->Item(0)->Item(1); }, {}},
            {"input TS entry", [&] { return b.table(in2, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0); }, {}},
            {"input TS descriptor",
             [&] { return b.table(in2, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0)->Item(0); },
             {}},
            {"input PID list", [&] { return b.table(in2, "PIDList"); }, {}},
            {"input PID line in output 1", [&] { return b.table(in2, "PIDList")->Item(0); }, not1},
            {"input PID line in none", [&] { return b.table(in2, "PIDList")->Item(1); }, all},
            {"input 9's PID line", [&] { return b.table(in9, "PIDList")->Item(0); }, all},
            {"output root", [&] { return f->OutputRoot(); }, {}},
            {"output channel", [&] { return f->ChannelNode(o1); }, {}},
            {"output PAT", [&] { return b.table(o1, "PAT"); }, {}},
            {"output PAT section", [&] { return b.table(o1, "PAT")->Item(0); }, {}},
            {"output PAT program", [&] { return b.patEntry(o1); }, {"PAT_POP 0"}},
            {"output CAT", [&] { return b.table(o1, "CAT"); }, {}},
            {"output CAT section", [&] { return b.table(o1, "CAT")->Item(0); }, {}},
            {"output CA entry", [&] { return b.caEntry(o1, 0); }, {"CAT_POP 0"}},
            {"output PMT", [&] { return b.table(o1, "PMT"); }, {}},
            {"output PMT program", programOut, {"PMT_POP 0", "PMT_POP 1"}},
            {"output program descriptor", [&] { return programOut()->Item(1); }, {"PMT_POP 1"}},
            {"output stream", [&] { return programOut()->Item(3); }, {"PMT_POP 0", "PMT_POP 1"}},
            {"output stream descriptor", [&] { return programOut()->Item(3)->Item(0); }, {"PMT_POP 1"}},
            {"output SDT", [&] { return b.table(o1, "SDT_ACTUAL"); }, {}},
            {"output SDT section", sdtOut, {}},
            {"output service with a service descriptor", [&] { return sdtOut()->Item(0); }, {"SDT_POP 0", "SDT_POP 2"}},
            {"output service without one",
             [&] { return sdtOut()->Item(1); },
             {"SDT_POP 0", "SDT_POP 1", "SDT_POP 2"}},
            {"output service descriptor", [&] { return sdtOut()->Item(0)->Item(0); }, {"SDT_POP 2"}},
            {"output NIT", [&] { return b.table(o1, "NIT_ACTUAL"); }, {"NIT_POP 0"}},
            {"output NIT section", nitOut, {"NIT_POP 9"}},
            {"output network descriptors without a name",
             [&] { return nitOut()->Item(0); },
             {"NIT_POP 2", "NIT_POP 3"}},
            {"output network descriptor", [&] { return nitOut()->Item(0)->Item(0); }, {"NIT_POP 9"}},
            {"output TS entries", [&] { return nitOut()->Item(1); }, {"NIT_POP 1"}},
            {"output TS entry with its descriptors",
             [&] { return nitOut()->Item(1)->Item(0); },
             {"NIT_POP 3", "NIT_POP 9"}},
            {"output TS entry without any",
             [&] { return nitOut()->Item(1)->Item(1); },
             {"NIT_POP 3", "NIT_POP 4", "NIT_POP 5", "NIT_POP 6", "NIT_POP 7", "NIT_POP 8", "NIT_POP 9"}},
            {"output TS descriptor", [&] { return nitOut()->Item(1)->Item(0)->Item(0); }, {"NIT_POP 9"}},
            {"output PID list", [&] { return b.table(o1, "PIDList"); }, {"PIDListPOP 0"}},
            {"output PID line", [&] { return b.table(o1, "PIDList")->Item(0); }, {"PIDListPOP 1"}},
            {"an empty output's PMT", [&] { return b.table(Copies::out(2), "PMT"); }, {}},
        };
        expectRows(f, rows);
        rightClickEveryNode(f);
        // Checked in each pass, as the dialogs object belongs to one editor's run: neither the
        // edits nor the clicks may raise a message.
        EXPECT_TRUE(dialogs.texts().isEmpty());
    }
}
