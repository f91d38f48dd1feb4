// The channel editors' copies of input programs, CA entries and NITs into
// their outputs through the tree's popup, and the sections they build for an
// output, read back by a decoder we did not write.
#include "devmgr/tseditors/TSForm_UnitScm8.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "tests/devmgr/tseditors/ChannelCopies.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

using Items = std::vector<bool>;

// One flag for each of the four outputs, in order, true where the popup's add item for that output
// is enabled.
const std::vector<bool> kAllFour = {true, true, true, true};

} // namespace

// Opens the popup on one kind of node after another and compares its items. Copies made along the
// way change what later nodes offer, so the order of the steps matters: each expectation counts on
// the copies before it.
TEST(ChannelTsCopies, PopupOffersCopiesOnInputsAndEditsOnOutputs) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Copies c(twin);
        TChannelTsForm* f = c.f;
        testsupport::ScriptedDialogs dialogs;
        // Empty space, a root, a channel: nothing.
        f->TSTreeView->collapseAll();
        // With the tree collapsed, only the top rows are filled, so a point two pixels above the
        // viewport's lower edge lies on no node.
        f->PopupMenu1Popup(QPoint(5, f->TSTreeView->viewport()->height() - 2));
        EXPECT_TRUE(f->PopupMenu1->actions().isEmpty());
        EXPECT_TRUE(c.popup(f->InputRoots()[1]).empty());
        EXPECT_TRUE(c.popup(f->ChannelNode(1)).empty());
        EXPECT_TRUE(c.popup(f->ChannelNode(Copies::out(1))).empty());
        // Input 9 sits under the second root and offers what input 1 would.
        const auto items = c.popup(c.patEntry(8));
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[2].first, "Add to (&3) Out");
        // Opening the popup also selects the node under it, which the menu's actions then work on.
        EXPECT_EQ(f->TSTreeView->Selected(), c.patEntry(8));

        // Program 101 of input 2 in output 3: output 3 is off on its three
        // nodes under input 2, on under input 5; a NIT is offered everywhere.
        c.addToOutput(c.program(1), 3);
        const Items third = {true, true, false, true};
        EXPECT_EQ(c.offered(c.patEntry(1)), third);
        EXPECT_EQ(c.offered(c.program(1)), third);
        EXPECT_EQ(c.offered(c.service(1)), third);
        // The second program of the same input was not copied, so the block is per program and not
        // per input.
        EXPECT_EQ(c.offered(c.program(1, 1)), kAllFour);
        EXPECT_EQ(c.offered(c.patEntry(4)), kAllFour);
        EXPECT_EQ(c.offered(c.table(1, "NIT_ACTUAL")->Item(0)), kAllFour);
        // Nothing is offered below a program (its streams) or on a table.
        EXPECT_TRUE(c.popup(c.program(1)->Item(2)).empty());
        EXPECT_TRUE(c.popup(c.table(1, "PMT")).empty());

        // A CA entry is off where its EMM PID comes from this input already;
        // the IP-to-QAM editor asks for the same CA system name too.
        c.addToOutput(c.caEntry(1, 0), 1);
        // Output 1 is off right after the copy, and the other three stay on.
        EXPECT_EQ(c.offered(c.caEntry(1, 0)), Items({false, true, true, true}));
        // A hand-made PID row for output 2 (ordinal 1) from input 2 (channel 1). It has the EMM
        // PID of CA entry 0200 but not its system name, a pair that a copy through the popup would
        // not give.
        TPID other;
        other.InputChannel = 1;
        other.OutputOrdinal = 1;
        other.InputPid[0] = 0x05; // the EMM PID of CA entry 0200
        // FFFF differs from the entry's system id 0200, so the row matches by PID alone. That
        // separates the two editors: the multiplexer turns output 2 off, the IP-to-QAM editor
        // leaves it on.
        other.Name = "FFFF";
        other.Kind = PidKindEmm;
        f->PidMaps[1].push_back(other);
        EXPECT_EQ(c.offered(c.caEntry(1, 1)), Items({true, twin == Twin::Qam12, true, true}));

        // Edit items of an output's nodes.
        const int o3 = Copies::out(3);
        // Gives output 3 a CAT entry and rows in its PID list, which the table below needs besides
        // program 101.
        c.addToOutput(c.caEntry(1, 2), 3);
        // A program's node lists its program descriptors before its streams. With two descriptors,
        // items 0 and 1 are descriptors and items 2 to 4 the three streams.
        plat::TTreeNode* program = c.program(o3);
        struct Row {
            plat::TTreeNode* node;
            QStringList items;
        } rows[] = {
            {c.patEntry(o3), {"MenuDelete"}},
            {program, {"MenuPrivateDescriptor", "MenuDelete"}},
            {program->Item(1), {"MenuDelete"}},                          // FE program descriptor
            {program->Item(4), {"MenuPrivateDescriptor", "MenuDelete"}}, // third stream
            {program->Item(4)->Item(0), {"MenuDelete"}},                 // its CA descriptor
            {c.service(o3), {"MenuPrivateDescriptor", "MenuDelete"}},    // has a service descriptor
            {c.service(o3)->Item(0), {"MenuDelete"}},
            {c.caEntry(o3, 0), {"MenuDelete"}},
            {c.table(o3, "PIDList"), {"MenuAddPid"}},
            {c.table(o3, "PIDList")->Item(0), {"MenuDelete"}},
            {c.table(o3, "SDT_ACTUAL"), {}},
            {c.table(o3, "PAT")->Item(0), {}},
        };
        // The node's text is printed on a mismatch, since the rows carry no names of their own.
        for (const Row& r : rows)
            EXPECT_EQ(c.editItems(r.node), r.items) << r.node->Text().toStdString();
        EXPECT_EQ(dialogs.count(), 0u);
    }
}

// Runs each case in both editors on a fresh set of copies: `act` copies through the popup, and
// `check` reads the output's records, maps and tree nodes. No case may open a message box.
TEST(ChannelTsCopies, ProgramCopiesFillAnOutput) {
    struct Case {
        const char* what;
        std::function<void(Copies&)> act;
        std::function<void(Copies&)> check;
    };
    // Channels count inputs and outputs in one row, so this is the index of output 4 in the
    // per-channel lists. ProgramMaps and PidMaps are indexed by output alone, where output 4 is 3.
    const int o4 = Copies::out(4);
    const Case cases[] = {
        {"the first program into empty output 4",
         [](Copies& c) { c.addToOutput(c.patEntry(1), 4); },
         [o4](Copies& c) {
             TChannelTsForm* f = c.f;
             // The first copy into an empty output also creates the network's entry, program 0 on
             // PID 0010, and puts it before the program.
             EXPECT_EQ(c.pat(o4), (std::vector<std::pair<int, int>>{{0, 0x10}, {101, 0x100}}));
             // With no transport stream id of its own yet, the output takes its number, 4. The new
             // SDT gets the same value for both of its ids.
             EXPECT_EQ(f->PatTsIds[o4], std::vector<uint32_t>({4}));
             ASSERT_EQ(f->SdtActual[o4].size(), 1u);
             EXPECT_EQ(PsiGet16(f->SdtActual[o4][0]->transport_stream_id), 4);
             EXPECT_EQ(PsiGet16(f->SdtActual[o4][0]->original_network_id), 4);
             // Each triple is the input's channel index, the program number at the input and the
             // number at the output. Input 2 therefore shows as 1.
             EXPECT_EQ(c.programMap(4), (std::vector<std::tuple<int, int, int>>{{1, 101, 101}}));
             const QStringList nodes = c.nodes(o4);
             for (const QString& n : {QString("PAT/PAT:Transport_Stream_ID:0004/Program_No.:101 News"),
                                      QString("PMT/Program_No.:101 News/PES_PRIVATE/09:CA_Descriptor"),
                                      QString("SDT_ACTUAL/SDT:Transport_Stream_ID:0004/Program_No.:101 News"),
                                      QString("PID List/Input=2;0100->0100")})
                 EXPECT_TRUE(nodes.contains(n)) << n.toStdString() << "\n" << nodes.join("\n").toStdString();
             // Copies, not the input's records.
             EXPECT_NE(f->PmtLists[o4][0], c.in2.pmts[0]);
             // Equal dumps with different pointers show a deep copy: the values match, and the
             // output has a record of its own.
             EXPECT_EQ(dump(f->PmtLists[o4][0]), dump(c.in2.pmts[0]));
         }},
        {"an output with a NIT names its SDT's network by it",
         [](Copies& c) {
             // The NIT has to go first. The SDT made by the second copy then takes the NIT's
             // network id 002A; without a NIT it would be 4, as in the case above.
             c.addToOutput(c.table(1, "NIT_ACTUAL")->Item(0), 4);
             c.addToOutput(c.service(1), 4);
         },
         [o4](Copies& c) { EXPECT_EQ(PsiGet16(c.f->SdtActual[o4][0]->original_network_id), 0x2A); }},
        {"a taken number moves to the next free one",
         [](Copies& c) {
             // The order makes the numbers move. Input 2's 101 keeps its number, input 5's 101
             // finds it taken and becomes 102, and input 2's own 102 then has to become 103.
             c.addToOutput(c.program(1), 4);
             c.addToOutput(c.program(4), 4);
             c.addToOutput(c.program(1, 1), 4);
         },
         [](Copies& c) {
             EXPECT_EQ(c.programMap(4),
                       (std::vector<std::tuple<int, int, int>>{{1, 101, 101}, {4, 101, 102}, {1, 102, 103}}));
         }},
        {"a moved CA descriptor keeps its other bytes; one left in place keeps its reserved bits",
         [](Copies& c) {
             c.addToOutput(c.program(1), 4);
             c.addToOutput(c.program(4), 4);
         },
         [o4](Copies& c) {
             const TDescriptorInfo* kept = c.f->PmtLists[o4][0]->descriptors;
             const TDescriptorInfo* moved = c.f->PmtLists[o4][1]->descriptors;
             // The bytes F2 34 hold PID 1234 in their low 13 bits, with the three reserved bits
             // above it set. The first copy keeps its PID, so these bytes stay as they came.
             EXPECT_EQ(hex(kept->payload, kept->descriptor_length), "0B00F234AB");
             // The second copy's PID moves to 1235 and is written anew as 12 35, with the reserved
             // bits clear. The system id 0B00 before it and the private byte AB after it are
             // unchanged.
             EXPECT_EQ(hex(moved->payload, moved->descriptor_length), "0B001235AB");
             // Entry 0 is the network's and entry 1 the first program's, so entry 2 is the moved
             // program. Its PMT has a PID of its own, 0104.
             EXPECT_EQ(c.pat(o4)[2], std::make_pair(102, 0x104));
         }},
        {"an input without SDT gives the service \"None\"",
         [](Copies& c) {
             // This empties input 5's list of pointers only; the records themselves are not freed
             // by it.
             c.f->SdtActual[4].clear();
             c.addToOutput(c.patEntry(4, 1), 4);
         },
         [o4](Copies& c) {
             const TServiceInfo* s = c.f->SdtActual[o4][0]->services;
             EXPECT_EQ(PsiGet16(s->service_id), 102);
             EXPECT_EQ(s->running_status, 4);
             // A service descriptor: type 01, provider length 00, name length 04, then the four
             // letters of "None".
             EXPECT_EQ(hex(s->descriptors->payload, s->descriptors->descriptor_length), "010004" "4E6F6E65");
             EXPECT_TRUE(c.nodes(o4).contains("PAT/PAT:Transport_Stream_ID:0004/Program_No.:102 None"));
         }},
        {"a PCR of 1FFF stays 1FFF",
         [](Copies& c) {
             // Changes the input's parsed record in place. The editor's list points to the same
             // record, so the copy that follows sees the new value.
             PsiSet16(c.in2.pmts[1]->pcr_pid, 0x1FFF);
             c.addToOutput(c.program(1, 1), 4);
         },
         [o4](Copies& c) {
             // A PCR PID of 1FFF means that the program has no PCR. It is no real stream, so it
             // must not move to a free PID as other taken PIDs do.
             EXPECT_EQ(PsiGet16(c.f->PmtLists[o4][0]->pcr_pid), 0x1FFF);
             // The PID map still gets a PCR row, with 1FFF on both sides.
             bool mapped = false;
             for (const TPID& e : c.f->PidMaps[3])
                 mapped = mapped || (e.Kind == PidKindPcr && PsiGet16(e.InputPid) == 0x1FFF &&
                                     PsiGet16(e.OutputPid) == 0x1FFF);
             EXPECT_TRUE(mapped);
         }},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            // A fresh object for each case, since the copies of one case would take numbers and
            // PIDs from the next.
            Copies c(twin);
            testsupport::ScriptedDialogs dialogs;
            k.act(c);
            k.check(c);
            EXPECT_EQ(dialogs.count(), 0u);
        }
}

// With the box ticked, output numbers ignore the input's numbers: the first copy, 102, becomes 1
// and the second, 101, becomes 2.
TEST(ChannelTsCopies, AutoSortNumbersFromOne) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Copies c(twin);
        // The box belongs to the page of a selected channel, so a channel has to be selected
        // before the click.
        c.select(c.f->ChannelNode(1));
        c.f->CheckBox1->click();
        c.addToOutput(c.program(1, 1), 2);
        c.addToOutput(c.program(4), 2);
        EXPECT_EQ(c.programMap(2), (std::vector<std::tuple<int, int, int>>{{1, 102, 1}, {4, 101, 2}}));
        // The IP-to-QAM editor moves the PIDs to the lowest free ones too.
        const int pmtPid = c.pat(Copies::out(2))[1].second;
        // The multiplexer renumbers the program but leaves its PMT on the input's PID 0110. The
        // IP-to-QAM editor moves it down to 0020.
        EXPECT_EQ(pmtPid, twin == Twin::Qam12 ? 0x0020 : 0x0110);
        c.f->CheckBox1->click();
    }
}

// Takes away one of input 2's tables after the tree was built, so that a node still offers a copy
// the records can no longer supply. The copy has to stop with one box and leave no part of itself
// in the output.
TEST(ChannelTsCopies, RefusedCopiesChangeNothing) {
    struct Case {
        const char* what;
        std::function<plat::TTreeNode*(Copies&)> prepare;
        QString text;
        plat::MsgIcon icon;
    };
    const Case cases[] = {
        {"in the SDT only",
         [](Copies& c) {
             // Only the record list is emptied. The tree keeps its nodes, so the service can still
             // be found and clicked.
             c.f->PatLists[1].clear();
             return c.service(1);
         },
         "Could not find programs info in PAT, fail to output.", plat::MsgIcon::Error},
        {"in the PAT without PMT",
         [](Copies& c) {
             c.f->PmtLists[1].clear();
             return c.patEntry(1);
         },
         "Could not find programs info in PMT, fail to output.", plat::MsgIcon::Error},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Copies c(twin);
            testsupport::ScriptedDialogs dialogs;
            plat::TTreeNode* node = k.prepare(c);
            c.addToOutput(node, 2);
            ASSERT_EQ(dialogs.count(), 1u);
            EXPECT_EQ(dialogs.last().text, k.text);
            EXPECT_EQ(dialogs.last().icon, k.icon);
            EXPECT_EQ(dialogs.last().caption, Glob->GetSelfCaption());
            // The program map, PAT, PID map and PMT nodes are checked one by one, since a copy
            // that stopped halfway could have filled some of them and not the others.
            EXPECT_TRUE(c.programMap(2).empty());
            EXPECT_TRUE(c.pat(Copies::out(2)).empty());
            EXPECT_TRUE(c.f->PidMaps[1].empty());
            EXPECT_EQ(c.table(Copies::out(2), "PMT")->Count(), 0);
        }
}

// Fills output 1 to its limit, then asks for one more program through the popup. The refusal must
// leave the maps, records and nodes as they were, and the limit must count for each output alone.
TEST(ChannelTsCopies, ProgramsPerOutputHaveALimit) {
    // The scrambling multiplexer takes 50 programs an output, the IP-to-QAM
    // unit 100; the next one is refused in either language.
    struct Case {
        Twin twin;
        // Language 1 gives the Chinese text and 2 the English one.
        int language, limit;
        QString text;
    } cases[] = {
        {Twin::Scm8, 2, 50, "More than the system maximum!"},
        {Twin::Scm8, 1, 50, QString::fromUtf8("已超过系统最大值！")},
        {Twin::Qam12, 2, 100, "More than the system maximum!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(name(k.twin)) + " lag " + std::to_string(k.language));
        // Eight inputs and two outputs, so channel 8 is the first output and channel 9 the second.
        // The second is there to take the program that the first refuses.
        Host h(k.twin, k.language, 8, 2);
        TChannelTsForm* f = h.f;
        // One program more than fits: indices 0 to limit-1 fill the output, and the one at index
        // limit is left for the popup.
        ManyPrograms many(k.limit + 1);
        many.fill(*f, 0);
        f->ShowChannelTables(0);
        const int out = 8;
        // Calls the copy directly instead of opening the popup up to 100 times. The n-th PAT
        // entry, PMT and service belong to the same program, so one index picks all three.
        for (int p = 0; p < k.limit; ++p)
            f->AddProgramToOutput(tsindex::nth(many.pat, p), many.pmts[p], out, 0,
                                  tsindex::nth(many.sdt->services, p));
        ASSERT_EQ(ProgramMapCount(f->ProgramMaps[0]), k.limit);
        // Taken by value, so that the comparison after the refusal is with the old content and not
        // with the live map.
        const TProgramMap before = f->ProgramMaps[0];
        const size_t pids = f->PidMaps[0].size();
        const int nodes = h.table(out, "PMT")->Count();
        testsupport::ScriptedDialogs dialogs;
        // Calls the popup handler with the node's point, without a right click. The menu's actions
        // then stay filled, and two of them can be triggered in turn: item 0 adds to output 1,
        // item 1 to output 2.
        h.f->PopupMenu1Popup(NodePoint(f->TSTreeView, h.table(0, "PMT")->Item(k.limit)));
        f->PopupMenu1->actions().at(0)->trigger();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, k.text);
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Information);
        EXPECT_EQ(f->ProgramMaps[0], before);
        EXPECT_EQ(f->PidMaps[0].size(), pids);
        EXPECT_EQ(int(f->PmtLists[out].size()), k.limit);
        EXPECT_EQ(h.table(out, "PMT")->Count(), nodes);
        // The other output still takes it.
        f->PopupMenu1->actions().at(1)->trigger();
        EXPECT_EQ(ProgramMapCount(f->ProgramMaps[1]), 1);
    }
}

// Both answers to the question: No keeps the output's two NITs as they are, and Yes puts a single
// copy in the place of both.
TEST(ChannelTsCopies, NitCopyAsksBeforeReplacingTheOutputsNit) {
    struct Case {
        plat::MsgResult answer;
        int nits;
        int networkId;
    } cases[] = {
        {plat::MsgResult::No, 2, 0x0077},
        {plat::MsgResult::Yes, 1, 0x0004},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + (k.answer == plat::MsgResult::Yes ? " yes" : " no"));
            Copies c(twin);
            const int o4 = Copies::out(4);
            // The program goes first so that the output has an SDT. The NIT copied later takes its
            // network id 0004 from it, which is what the Yes row expects.
            c.addToOutput(c.program(1), 4); // the SDT of output 4: network 0004
            // Two NITs read back from the device.
            TNitInfo* first = nit(0x77, nullptr, nullptr);
            // Two records with ids found nowhere else in the test, so the list shows at once
            // whether it was kept: 0077 in front after No, one NIT with 0004 after Yes.
            TNitInfo* second = nit(0x78, nullptr, nullptr);
            c.f->NitActual[o4] = {first, second};
            testsupport::ScriptedDialogs dialogs;
            // The answer has to be queued before the copy, because the box opens inside the
            // triggered menu action.
            dialogs.answer(k.answer);
            c.addToOutput(c.table(1, "NIT_ACTUAL")->Item(0), 4);
            ASSERT_EQ(dialogs.count(), 1u);
            EXPECT_EQ(dialogs.last().text,
                      "The operation will replace the exisiting output info of NIT, will it continue?");
            EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Question);
            ASSERT_EQ(int(c.f->NitActual[o4].size()), k.nits);
            EXPECT_EQ(PsiGet16(c.f->NitActual[o4][0]->network_id), k.networkId);
            if (k.answer == plat::MsgResult::Yes) {
                EXPECT_NE(c.f->NitActual[o4][0], c.in2.nits[0]);
                // Tag 44 is the cable delivery descriptor of the input's first transport stream.
                // Finding it here shows that the nested lists were copied too, not just the
                // header.
                EXPECT_EQ(c.f->NitActual[o4][0]->transport_streams->descriptors->descriptor_tag, 0x44);
                EXPECT_EQ(c.table(o4, "NIT_ACTUAL")->Item(0)->Text(), "NIT:NetWork_ID:0004");
            }
            // The test made these two records, so it frees them after either answer. A replacement
            // has to drop them from the list without freeing them.
            FreeNit(first);
            FreeNit(second);
        }
}

// Starts with three good map entries, writes five bad ones behind them and takes the source of the
// third good one away. Compacting must keep the first two in their order and clear the rest.
TEST(ChannelTsCopies, CompactOutputProgramsKeepsWhatTheTablesStillCarry) {
    Copies c(Twin::Scm8);
    // The cast is valid because the object was made for Twin::Scm8.
    auto* f = static_cast<TTSFormScm8*>(c.f);
    c.addToOutput(c.program(1), 1);     // (1, 101, 101)
    c.addToOutput(c.program(1, 1), 1);  // (1, 102, 102)
    c.addToOutput(c.program(4), 1);     // (4, 101, 103)
    TProgramMap& map = f->ProgramMaps[0];
    // Writes one map entry by hand. Entries are five bytes each from byte 2 on: the input, then
    // the input and output program numbers, high byte first. Entry 3 therefore starts at byte 2 +
    // 5 * 3 = 17.
    auto put = [&map](int at, int input, int in, int out) {
        const int b = 2 + 5 * at;
        map[b] = uint8_t(input);
        map[b + 1] = uint8_t(in >> 8);
        map[b + 2] = uint8_t(in);
        map[b + 3] = uint8_t(out >> 8);
        map[b + 4] = uint8_t(out);
    };
    put(3, 1, 101, 101);  // repeats the first
    put(4, 1, 0, 102);    // no input number
    put(5, 1, 101, 300);  // no PMT at the output
    put(6, 20, 101, 101); // not an input
    put(7, 2, 101, 101);  // an input without that PMT
    // Byte 1 is the number of entries. It has to be raised from 3 to 8 by hand, or the five
    // entries written above would lie past the end of the map.
    map[1] = 8;
    // Input 5's tables are read again without program 101.
    f->PmtLists[4].clear();
    f->CompactOutputPrograms(Copies::out(1));
    EXPECT_EQ(c.programMap(1), (std::vector<std::tuple<int, int, int>>{{1, 101, 101}, {1, 102, 102}}));
    // Two entries of five bytes behind the two leading bytes end at byte 11, so everything from
    // byte 12 on must be zero, with nothing left of the dropped entries.
    for (int b = 2 + 5 * 2; b < ProgramMapSize; ++b)
        ASSERT_EQ(map[b], 0) << b;
}

// ---- sections ----

namespace {

std::vector<uint8_t> bytesOf(const QString& hexText) {
    const QByteArray b = QByteArray::fromHex(hexText.toLatin1());
    return std::vector<uint8_t>(b.begin(), b.end());
}

SectionList sectionsOf(const QString& hexText, int pid) {
    // A transport packet is 188 bytes, or 376 hex digits, so any other remainder means that a
    // packet was cut.
    EXPECT_EQ(hexText.size() % 376, 0);
    return SectionsFromPackets(bytesOf(hexText), pid);
}

// The packets of a text of several tables, cut where each table starts.
std::vector<std::vector<uint8_t>> splitAtStarts(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> tables;
    // Steps by whole packets; a rest shorter than 188 bytes would be passed over.
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
        // Bit 0x40 of the second header byte marks a packet in which a section starts. The test
        // for an empty result gives the first packet a table to go into even without that bit.
        if ((bytes[at + 1] & 0x40) || tables.empty())
            tables.emplace_back();
        tables.back().insert(tables.back().end(), bytes.begin() + long(at), bytes.begin() + long(at) + 188);
    }
    return tables;
}

// The PMT PID of a built line: the low 13 bits of its header.
int pidOfLine(const QString& line) {
    // The first packet is enough, since all packets of a line share one PID.
    const std::vector<uint8_t> b = bytesOf(line.left(376));
    // The upper three bits of the second byte are flags and have to be masked off. Bytes 47 41 04
    // give (01 << 8) | 04 = 0104.
    return ((b[1] & 0x1F) << 8) | b[2];
}

} // namespace

// Builds the three tables of output 1, decodes them again and compares version, ids and programs.
// The version sent is one above the stored one, and a cleared box gives an empty text rather than
// a failure.
TEST(ChannelTsSections, PatSdtNitAndVersions) {
    struct Case {
        const char* what;
        std::function<void(Built&)> prepare;
        // The version field has five bits, so a stored 31 wraps to 0. The cases that store nothing
        // expect 1.
        int version, networkPid, tsId;
        bool sdt, nit;
    } cases[] = {
        {"version 5", [](Built& b) { b.f->Versions[b.o1] = 5; }, 6, 0x10, 1, true, true},
        {"version 31", [](Built& b) { b.f->Versions[b.o1] = 31; }, 0, 0x10, 1, true, true},
        {"network PID 0020, no TS id",
         [](Built& b) {
             // The first PAT record is the network's entry, so this moves the NIT PID that the PAT
             // announces and no program.
             PsiSet16(b.f->PatLists[b.o1][0]->pid, 0x20);
             b.f->PatTsIds[b.o1].clear();
         },
         1, 0x20, 0, true, true},
        {"SDT and NIT boxes cleared",
         [](Built& b) {
             // The boxes act on the selected channel, so the output's page has to be shown before
             // they are clicked.
             b.select(b.f->ChannelNode(b.o1));
             b.f->CheckBox2->click();
             b.f->CheckBox3->click();
         },
         1, 0x10, 1, false, false},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Built b(twin);
            TChannelTsForm* f = b.f;
            b.addToOutput(b.table(1, "NIT_ACTUAL")->Item(0), 1);
            TNitInfo* second = nit(0x99, nullptr, nullptr);
            // Puts a NIT that the test owns behind the copied one. It is taken out of the list
            // again before it is freed at the end of the loop.
            f->NitActual[b.o1].push_back(second);
            k.prepare(b);
            // Taken after the case has changed the records, so that only what the building does
            // could make a difference.
            const std::string before = dump(f->PatLists[b.o1][0]) + dump(f->SdtActual[b.o1][0]);
            // The second round must give the same version as the first: building may not advance
            // the stored number.
            for (int twice = 0; twice < 2; ++twice) {
                QString pat, sdt, nit;
                ASSERT_TRUE(f->BuildPatSection(b.o1, pat));
                ASSERT_TRUE(f->BuildSdtSection(b.o1, sdt));
                ASSERT_TRUE(f->BuildNitSections(b.o1, nit));
                const auto decodedPat = DecodePat(sectionsOf(pat, 0));
                ASSERT_TRUE(decodedPat);
                EXPECT_EQ(decodedPat->version, k.version);
                EXPECT_EQ(decodedPat->tsId, k.tsId);
                EXPECT_EQ(decodedPat->programs,
                          (std::vector<std::pair<int, int>>{{0, k.networkPid}, {101, 0x100}, {102, 0x110}, {103, 0x104}}));
                // The build call still returned true here; an empty text is how a table that is
                // switched off is told.
                EXPECT_EQ(sdt.isEmpty(), !k.sdt);
                EXPECT_EQ(nit.isEmpty(), !k.nit);
                if (k.sdt) {
                    const auto s = DecodeSdt(sectionsOf(sdt, 0x11));
                    ASSERT_TRUE(s);
                    EXPECT_EQ(s->version, k.version);
                    ASSERT_EQ(s->services.size(), 3u);
                    EXPECT_EQ(s->services[2].serviceId, 103);
                }
                if (k.nit) {
                    // Both NITs, the first one's packets first.
                    const std::vector<std::vector<uint8_t>> tables = splitAtStarts(bytesOf(nit));
                    // Both NITs travel in one text, one after the other, and each has to be
                    // decoded by itself.
                    ASSERT_EQ(tables.size(), 2u);
                    const auto one = DecodeNit(SectionsFromPackets(tables[0], 0x10));
                    const auto two = DecodeNit(SectionsFromPackets(tables[1], 0x10));
                    ASSERT_TRUE(one && two);
                    EXPECT_EQ(one->networkId, 0x0001);
                    EXPECT_EQ(two->networkId, 0x99);
                    EXPECT_EQ(one->version, k.version);
                }
            }
            // Building writes nothing back.
            EXPECT_EQ(dump(f->PatLists[b.o1][0]) + dump(f->SdtActual[b.o1][0]), before);
            f->NitActual[b.o1].pop_back();
            FreeNit(second);
        }
}

// Checks which CA descriptors reach the CAT: the output's own records first, then each CA set that
// is both switched on and used by an association. Without a PAT there is no CAT at all.
TEST(ChannelTsSections, CatOfOwnRecordsAndUsedCaSets) {
    struct Case {
        const char* what;
        std::array<bool, 4> switches;
        // Set indices count from 0, so 2 is CA3. The second case names the sets as 2, 0 and still
        // expects CA1 before CA3: the CAT follows the order of the sets and not that of the
        // associations.
        std::vector<int> usedSets;
        bool ownRecord, pat;
        std::vector<int> expectedSystems; // CA_system_id of each descriptor, in order
    } cases[] = {
        {"own record only", {false, false, false, false}, {}, true, true, {0x0100}},
        {"CA1 and CA3 used after the own record", {true, false, true, false}, {2, 0}, true, true,
         {0x0100, 0x0A01, 0x0A03}},
        {"CA3 used, CA1 switched on but unused", {true, false, true, true}, {2}, false, true, {0x0A03}},
        {"no CAT without a PAT", {true, false, false, false}, {0}, true, false, {}},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Built b(twin);
            TChannelTsForm* f = b.f;
            // Bytes 0 and 1 of a set are its CA system id, byte 4 is the length of its private
            // data, and the data starts at byte 5. Each set gets different values, so a descriptor
            // shows which set it came from.
            for (int set = 0; set < 4; ++set) {
                f->CaSets[set][0] = 0x0A;
                f->CaSets[set][1] = uint8_t(set + 1);
                f->CaSets[set][4] = 2;
                f->CaSets[set][5] = 0xC0;
                f->CaSets[set][6] = uint8_t(set);
                f->CaSwitches[set] = k.switches[set];
            }
            // One empty entry, so that AC index 0, which the associations below use, exists in the
            // list.
            f->AccessCriteriaList.assign(1, TAccessCriteria{});
            for (int set : k.usedSets)
                f->CaAssociations.push_back(b.association(0x101, 101, set, 0x1A01, 0));
            if (!k.ownRecord)
                f->DeleteCatDescriptor(b.o1, 0);
            // The list keeps its single place but holds null, which has to count as having no PAT.
            if (!k.pat)
                f->PatLists[b.o1][0] = nullptr;
            QStringList lines;
            ASSERT_TRUE(f->BuildCatSections(b.o1, lines));
            if (k.expectedSystems.empty()) {
                // No CAT is a normal result: the call returned true and added no line.
                EXPECT_TRUE(lines.isEmpty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1);
            const auto cat = DecodeCat(sectionsOf(lines[0], 1));
            ASSERT_TRUE(cat);
            std::vector<int> systems;
            for (const PsiDescriptor& d : cat->descriptors) {
                EXPECT_EQ(d.tag, 0x09);
                systems.push_back((d.data[0] << 8) | d.data[1]);
            }
            EXPECT_EQ(systems, k.expectedSystems);
            const PsiDescriptor& last = cat->descriptors.back();
            // Only descriptors made from a CA set start with 0A; the output's own record has
            // system id 0100 and is passed over here.
            if ((last.data[0]) == 0x0A) {
                // EMM PID 1E0k (its reserved bits set) and the set's private data.
                const int set = last.data[1] - 1;
                // For CA3 the bytes are 0A 03 FE 03 C0 02: the system id, PID 1E03 with the
                // reserved bits E000 added, and two private bytes.
                EXPECT_EQ(last.data, std::vector<uint8_t>({0x0A, uint8_t(set + 1), 0xFE, uint8_t(set + 1), 0xC0,
                                                           uint8_t(set)}));
            }
        }
}

// Associates one stream of program 101 with a CA set and looks for the added descriptor in the
// built PMT. The stored PMT must stay unchanged, or each further build would add the descriptor
// again.
TEST(ChannelTsSections, PmtsWithTheCaDescriptorsOfScrambledStreams) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Built b(twin);
        TChannelTsForm* f = b.f;
        f->CaSets[1][0] = 0x0B;
        f->CaSets[1][1] = 0x02;
        TAccessCriteria ac{};
        // Byte 0 is the length of the AC data, and the three bytes behind it are the data.
        ac[0] = 3;
        ac[1] = 0xA1;
        ac[2] = 0xA2;
        ac[3] = 0xA3;
        f->AccessCriteriaList = {TAccessCriteria{}, ac};
        // Stream 0102 of program 101 uses CA set 1, ECM PID 1A01 and AC index 1. Set and AC index
        // both count from 0, so they pick the set and the AC entry filled above.
        f->CaAssociations = {b.association(0x102, 101, 1, 0x1A01, 1)};
        f->Versions[b.o1] = 7;
        const std::string before = dump(f->PmtLists[b.o1][0]);
        QStringList lines;
        ASSERT_TRUE(f->BuildPmtSections(b.o1, lines));
        // One line for each program of the output, in PAT order: 101 on PID 0100, 102, then 103 on
        // PID 0104.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(pidOfLine(lines[0]), 0x100);
        EXPECT_EQ(pidOfLine(lines[2]), 0x104);
        const auto pmt = DecodePmt(sectionsOf(lines[0], 0x100), 101);
        ASSERT_TRUE(pmt);
        EXPECT_EQ(pmt->version, 8);
        ASSERT_EQ(pmt->streams.size(), 3u);
        // The 7-byte descriptor on the associated stream only.
        ASSERT_EQ(pmt->streams[1].descriptors.size(), 2u);
        EXPECT_EQ(pmt->streams[1].descriptors[1].tag, 0x09);
        // System id 0B02, ECM PID 1A01 and the AC data A1 A2 A3: 2 + 2 + 3 = 7 bytes. The set has
        // no private data to add.
        EXPECT_EQ(pmt->streams[1].descriptors[1].data,
                  std::vector<uint8_t>({0x0B, 0x02, 0x1A, 0x01, 0xA1, 0xA2, 0xA3}));
        EXPECT_TRUE(pmt->streams[0].descriptors.empty());
        EXPECT_EQ(pmt->streams[2].descriptors.size(), 1u); // its own CA descriptor
        EXPECT_EQ(dump(f->PmtLists[b.o1][0]), before);

        // Input 5's send-PMT box cleared: program 103 goes without PMT.
        b.select(f->ChannelNode(4));
        // The box belongs to an input and not to the output, so it stops the PMT of every program
        // that this input gave.
        f->CheckBox4->click();
        EXPECT_FALSE(f->SendPmt[4]);
        // Emptied so that the count below is of the second build alone.
        lines.clear();
        ASSERT_TRUE(f->BuildPmtSections(b.o1, lines));
        EXPECT_EQ(lines.size(), 2);
    }
}

// Each case spoils one program out of three. The build must still succeed with the other two, show
// a single box and keep the same text for BuildFailureText.
TEST(ChannelTsSections, WhatCannotBeBuiltIsLeftOutAndNamedOnce) {
    struct Case {
        const char* what;
        std::function<void(Built&)> prepare;
        QString message;
    } cases[] = {
        {"a PMT without PAT entry",
         [](Built& b) {
             TPatInfo* list = b.f->PatLists[b.o1][0];
             list->next->next = list->next->next->next; // program 102 leaves the PAT
         },
         "Programs 102 of output 1 have no entry in its PAT: their PMTs were left out."},
        {"a CA descriptor of 256 bytes",
         [](Built& b) {
             // Byte 0 is the length of the AC data and byte 257 that of the ECM private data. With
             // two bytes of system id and two of PID the descriptor has 4 + 200 + 52 = 256 bytes,
             // one more than its length byte can tell.
             TAccessCriteria ac{};
             ac[0] = 200;
             ac[257] = 52;
             b.f->AccessCriteriaList = {ac};
             b.f->CaAssociations = {b.association(0x102, 101, 0, 0x1A01, 0)};
         },
         "The CA descriptor of stream 0102 of program 101 on output 1 would pass 255 bytes. Shorten its AC data or "
         "ECM private data."},
        {"an AC index past the list",
         [](Built& b) {
             // The list holds index 0 only, while the association asks for index 1.
             b.f->AccessCriteriaList = {TAccessCriteria{}};
             b.f->CaAssociations = {b.association(0x101, 101, 0, 0x1A01, 1)};
         },
         "Stream 0101 of program 101 on output 1 uses AC index 1, which the AC list does not hold. Choose its AC "
         "index again."},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Built b(twin);
            k.prepare(b);
            QStringList lines;
            testsupport::ScriptedDialogs boxes;
            // True although a PMT is missing: leaving one out is reported by the box and not by
            // the result.
            EXPECT_TRUE(b.f->BuildPmtSections(b.o1, lines));
            EXPECT_EQ(boxes.texts(), QStringList{k.message});
            EXPECT_EQ(b.f->BuildFailureText(), k.message);
            // The other PMTs were built; none went out on PID 0.
            EXPECT_EQ(lines.size(), 2);
            // PID 0 belongs to the PAT, so a PMT without a PAT entry must not be sent there for
            // want of a PID.
            for (const QString& line : lines)
                EXPECT_NE(pidOfLine(line), 0);
        }
    // 255 bytes still fit, and a CAT of more than five packets is left out.
    Built b(Twin::Qam12);
    TAccessCriteria ac{};
    ac[0] = 200;
    // One byte less than in the case above: 4 + 200 + 51 = 255, the largest length that fits.
    ac[257] = 51;
    b.f->AccessCriteriaList = {ac};
    b.f->CaAssociations = {b.association(0x102, 101, 0, 0x1A01, 0)};
    QStringList lines;
    EXPECT_TRUE(b.f->BuildPmtSections(b.o1, lines));
    const auto pmt = DecodePmt(sectionsOf(lines[0], 0x100), 101);
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->streams[1].descriptors[1].data.size(), 255u);
    // A CA descriptor with 251 private bytes takes 2 + 4 + 251 = 257 bytes. Five packets hold 183
    // + 4 * 184 = 919 bytes of a section, so four such descriptors are already too many.
    b.f->CatLists[b.o1][0]->private_length = 251;
    TCatInfo* more = catList({{0x1, 0x1E10}, {0x2, 0x1E11}, {0x3, 0x1E12}, {0x4, 0x1E13}}, Bytes(251, 0x55));
    b.f->CatLists[b.o1][0]->next = more;
    lines.clear();
    testsupport::ScriptedDialogs boxes;
    EXPECT_TRUE(b.f->BuildCatSections(b.o1, lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(boxes.texts(),
              QStringList{"The CAT of output 1 needs more than five packets. Delete some of its CA entries."});
    // The test owns the added records, so they are unlinked before they are freed; otherwise the
    // output's CAT would still point to them.
    b.f->CatLists[b.o1][0]->next = nullptr;
    FreeCatList(more);
}

// A NIT read back from the device that no section holds is left out alone:
// the output's other NIT goes, and one box names the NIT.
TEST(ChannelTsSections, ANitTooLongIsLeftOutAndTheOtherGoes) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Built b(twin);
        b.addToOutput(b.table(1, "NIT_ACTUAL")->Item(0), 1);
        // Network descriptors fill the second NIT past its own 16 bytes.
        TNitInfo* tooLong = nit(0x99, descriptorsOfBytes(1025 - 16, 0x40), nullptr);
        // 1009 bytes of descriptors and the section's own 16 make 1025, one byte past the limit.
        b.f->NitActual[b.o1].push_back(tooLong);
        testsupport::ScriptedDialogs boxes;
        QString nitText;
        // The result stays true and the text is not empty: the NIT that fits is still sent.
        EXPECT_TRUE(b.f->BuildNitSections(b.o1, nitText));
        EXPECT_EQ(boxes.texts(), QStringList{"The NIT section is 1025 bytes; a section holds at most 1024. Remove "
                                             "transport streams or descriptors."});
        const std::vector<std::vector<uint8_t>> tables = splitAtStarts(bytesOf(nitText));
        ASSERT_EQ(tables.size(), 1u);
        const auto first = DecodeNit(SectionsFromPackets(tables[0], 0x10));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->networkId, 0x0001);
        // Taken out of the output's list first, so that the list holds no freed record.
        b.f->NitActual[b.o1].pop_back();
        FreeNit(tooLong);
    }
}

// The number a copy takes at the output is the editor's own choice: from
// the input's number (0001 with AutoSort) up to the first that no PAT entry
// (the network's 0 included), PMT or actual SDT service of the output has.
TEST(ChannelTsCopies, TheOutputProgramNumberIsTheFirstTheOutputDoesNotUse) {
    struct Case {
        const char* what;
        // Puts parsed tables straight into the output's lists, as no copy would, so that each kind
        // of table can hold a number by itself.
        std::function<void(Copies&, ParsedInput&)> readBack; // the output's tables as a read leaves them
        QString input;
        bool autoSort;
        QString chosen;
    };
    const int o4 = Copies::out(4);
    const Case cases[] = {
        {"a free number stays", [](Copies&, ParsedInput&) {}, "0065", false, "0065"},
        {"taken by a PAT entry",
         [o4](Copies& c, ParsedInput& read) {
             read.addPat(patList({{0, 0x10}, {0x65, 0x300}}), 4);
             c.f->PatLists[o4] = read.pats;
             c.f->PatTsIds[o4] = {4};
         },
         "0065", false, "0066"},
        {"taken by a PMT",
         [o4](Copies& c, ParsedInput& read) {
             read.addPmt(pmt(0x65, 0x301, nullptr, stream(0x02, 0x301)), 0x300);
             c.f->PmtLists[o4] = read.pmts;
         },
         "0065", false, "0066"},
        {"taken by an actual service, typed in lower case",
         [o4](Copies& c, ParsedInput& read) {
             // Two services in a row, 00FF and 0100, so the search has to step twice and ends at
             // 0101.
             read.addSdt(sdt(4, 4, service(0xFF, 0, 1, 4, 0, nullptr, service(0x100, 0, 1, 4, 0))));
             c.f->SdtActual[o4] = read.sdts;
         },
         "00ff", false, "0101"},
        {"the network's entry holds 0",
         [o4](Copies& c, ParsedInput& read) {
             read.addPat(patList({{0, 0x10}}), 4);
             c.f->PatLists[o4] = read.pats;
             c.f->PatTsIds[o4] = {4};
         },
         "0000", false, "0001"},
        {"past FFFF comes 0001",
         [o4](Copies& c, ParsedInput& read) {
             // The search wraps to 0001 and not to 0000, even though this output has no PAT entry
             // that holds 0.
             read.addPmt(pmt(0xFFFF, 0x301, nullptr, stream(0x02, 0x301)), 0x300);
             c.f->PmtLists[o4] = read.pmts;
         },
         "FFFF", false, "0001"},
        {"AutoSort starts at 0001",
         [o4](Copies& c, ParsedInput& read) {
             // The input's number 0065 is free here, and still AutoSort starts at 0001, finds it
             // taken by the PMT and goes on to 0002.
             read.addPmt(pmt(1, 0x301, nullptr, stream(0x02, 0x301)), 0x300);
             c.f->PmtLists[o4] = read.pmts;
         },
         "0065", true, "0002"},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Copies c(twin);
            // Declared after the copies, so it is destroyed before them. The output's lists
            // therefore have to be emptied at the end of the loop, while the records they point to
            // still exist.
            ParsedInput read;
            k.readBack(c, read);
            c.f->AutoSort = k.autoSort;
            testsupport::ScriptedDialogs dialogs;
            // Numbers go in and come out as four hex digits: 0065 is program 101.
            EXPECT_EQ(c.f->ChooseOutputProgramNumber(k.input, o4), k.chosen);
            EXPECT_FALSE(c.f->IsProgramNumberUsed(o4, k.chosen));
            EXPECT_FALSE(c.f->IsProgramNumberUsed(o4, k.chosen.toLower()));
            EXPECT_EQ(dialogs.count(), 0u);
            // The output's read-back records go with the test's parse.
            c.f->PatLists[o4].clear();
            c.f->PmtLists[o4].clear();
            c.f->SdtActual[o4].clear();
        }
    // A copy takes that number: program 101 of input 5 beside input 2's.
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Copies c(twin);
        testsupport::ScriptedDialogs dialogs;
        c.addToOutput(c.program(1), 4);
        EXPECT_TRUE(c.f->IsProgramNumberUsed(o4, "0065"));
        // Asking reserves nothing. The copy below makes the same choice again and gets 0066, which
        // the program map shows as 102.
        EXPECT_EQ(c.f->ChooseOutputProgramNumber("0065", o4), "0066");
        c.addToOutput(c.program(4), 4);
        EXPECT_EQ(c.programMap(4), (std::vector<std::tuple<int, int, int>>{{1, 101, 101}, {4, 101, 102}}));
        EXPECT_EQ(dialogs.count(), 0u);
    }
}
