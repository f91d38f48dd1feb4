// The transport-stream editor's editing panel and tree popup, driven as the
// user drives them: keys typed into the fields, items of the popup taken.
// The editor's input is filled from sections the section library parsed; an
// output's tables are built to sections and read back by a standard DVB
// decoder.
#include "common/HexText.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorPages.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/EditorMessages.h"
#include "tests/devmgr/tseditors/ParsedTables.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

// The box text for refused names, frequencies and entries that no longer fit. It is compared
// letter for letter.
const QString kInput = "please input correct value !";

// Edit34 shows this descriptor's frequency as 0474.0000, and Edit42 shows 500 for the next one.
// Those texts have to come back after a refused value.
const Bytes kCable474 = {0x04, 0x74, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F};
const Bytes kTerrestrial500 = {0x00, 0x00, 0x01, 0xF4, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

// Programs 1 (PMT 0100, a private descriptor, PCR and video 0101, audio 0102
// with an ECM on 0300) and 2 (PMT 0200, no PCR, video 0201), their services
// (only 1 has a service descriptor, "News"),
// a CA system 4A02 on EMM 0500 and a NIT of network 0022 whose first TS has
// a cable, a service list and a logical channel descriptor, its second a
// terrestrial one.
struct Input : ParsedInput {
    Input() {
        // The entry for program 0 gets no program node in the tree, so program 1 is the first node
        // below the PAT section.
        addPat(patList({{0, 0x10}, {1, 0x100}, {2, 0x200}}), 1);
        // The PCR shares PID 0101 with the video, which the PCR test needs. The private descriptor
        // is the program's child 0, so video and audio are children 1 and 2.
        addPmt(pmt(1, 0x101, descriptors({{0xFE, {0x00}}}),
                   stream(0x02, 0x101, nullptr,
                          stream(0x04, 0x102, descriptors({{0x09, {0x4A, 0x02, 0xE3, 0x00}}})))),
               0x100);
        // PID 1FFF stands for no PCR; the tests on Edit16 use this program to show that such a PCR
        // is left alone.
        addPmt(pmt(2, 0x1FFF, nullptr, stream(0x02, 0x201)), 0x200);
        addSdt(sdt(1, 0x22,
                   service(1, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 4, 'N', 'e', 'w', 's'}}}),
                           service(2, 0, 1, 4, 0))));
        addCat(catList({{0x4A02, 0x500}}));
        addNit(nit(0x22, descriptors({{0x40, {'N', 'e', 't'}}}),
                   tsEntry(1, 0x22,
                           descriptors({{0x44, kCable474}, {0x41, {0x00, 0x01, 0x01}}, {0x83, {0x00, 0x01, 0xFC, 0x01}}}),
                           tsEntry(2, 0x22, descriptors({{0x5A, kTerrestrial500}})))));
    }
    void fill(TTSForm& f, int channel) const {
        // The lists hold pointers, so the form works on the very records parsed here, and a change
        // made through its lists shows in this fixture too.
        f.PatLists[channel] = pats;
        f.PatTsIds[channel] = {1};
        f.PmtLists[channel] = pmts;
        f.SdtActual[channel] = sdts;
        f.CatLists[channel] = cats;
        f.NitActual[channel] = nits;
        // 0100 is the PMT PID of program 1, while 0777 occurs in none of the tables. One line is
        // thus a PID an output may already carry, the other a free one.
        f.PidLists[channel] = QStringList{"0100", "0777"};
    }
};

// An output's tables built to sections, each table's sections apart.
struct Built {
    SectionList pat, cat, sdt, nit;
    // One section list per PMT record, in the order of PmtLists, so pmts[0] is the output's first
    // program.
    std::vector<SectionList> pmts;
    // Joins the sections in a fixed order into one run of bytes. Comparing two such runs is how
    // the tests show that a refused value changed nothing.
    Bytes all() const {
        Bytes out;
        for (const SectionList* list : {&pat, &cat, &sdt, &nit})
            for (const auto& s : *list)
                out.insert(out.end(), s.begin(), s.end());
        for (const SectionList& list : pmts)
            for (const auto& s : list)
                out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

// Builds with `create` (which sets the packet pointer and gives the byte
// count) and adds the sections the packets carry.
void append(SectionList& to, const std::function<int(const uint8_t**)>& create, int pid) {
    const uint8_t* packets = nullptr;
    // create() sets the pointer and returns a length in bytes. The packets are copied into a
    // vector at once, so nothing is read through the pointer later.
    const int count = create(&packets);
    for (auto& s : SectionsFromPackets(std::vector<uint8_t>(packets, packets + count), pid))
        to.push_back(std::move(s));
}

// Works from the form's present records, so a call before an edit and one after it can be
// compared. Null records are skipped.
Built build(const TTSForm& f, int channel) {
    Built b;
    intptr_t cell = 0;
    for (size_t i = 0; i < f.PatLists[channel].size(); ++i)
        if (const TPatInfo* list = f.PatLists[channel][i]) {
            // The TS id comes from PatTsIds at the same index as the list; 0 is used when PatTsIds
            // is shorter.
            const int tsId = i < f.PatTsIds[channel].size() ? int(f.PatTsIds[channel][i]) : 0;
            append(b.pat, [&](const uint8_t** out) { return CreatePAT(out, 0, list, 1, tsId, 0x10); }, 0);
        }
    for (const TPmtInfo* pmt : f.PmtLists[channel]) {
        if (!pmt)
            continue;
        // The PID comes from the PAT entry with the same program number and stays 0 when none
        // matches. CreatePMT() and the unpacking must get the same PID, or the sections would not
        // be found in the packets.
        int pid = 0;
        for (const TPatInfo* list : f.PatLists[channel])
            for (const TPatInfo* e = list; e; e = e->next)
                if (PsiGet16(e->program_number) == PsiGet16(pmt->program_number))
                    pid = PsiGet16(e->pid);
        SectionList& list = b.pmts.emplace_back();
        append(list, [&](const uint8_t** out) { return CreatePMT(out, pid, 1, 0, pmt); }, pid);
    }
    // The SDT, NIT and CAT travel on fixed PIDs: 0x11, 0x10 and 1.
    for (const TSdtInfo* sdt : f.SdtActual[channel])
        if (sdt)
            append(b.sdt, [&](const uint8_t** out) { return CreateSDT(out, sdt, &cell, 1); }, 0x11);
    for (const TNitInfo* nit : f.NitActual[channel])
        if (nit)
            append(b.nit, [&](const uint8_t** out) { return CreateNIT(out, nit, &cell, 1, PsiGet16(nit->network_id)); }, 0x10);
    for (const TCatInfo* list : f.CatLists[channel])
        if (list)
            append(b.cat, [&](const uint8_t** out) { return CreateCAT(out, list, 0, 1); }, 1);
    return b;
}

// The editor of a device window with one input and `outputs` outputs
// (channels 1 ..), English, the input's tables shown.
struct Panel : Editor {
    testsupport::ScriptedDialogs dialogs;
    Input in;

    // With one input, which is channel 0, output k is also channel k. The helpers below rely on
    // this and use the output number as the channel.
    explicit Panel(int outputs = 1) : Editor(2, 1, outputs) {
        in.fill(*f, 0);
        f->ShowChannelTables(0);
    }

    // ---- the popup, as a right-click opens it ----
    struct Item {
        QString text;
        bool enabled;
        bool operator==(const Item&) const = default;
    };
    // PopupMenu1Popup() fills the menu for the node at the given point. The node therefore has to
    // be scrolled into view and the layout brought up to date before its rectangle is asked for.
    // The handler also selects the node, which is checked here.
    std::vector<Item> popupOn(plat::TTreeNode* node) const {
        node->MakeVisible();
        QCoreApplication::processEvents();
        f->PopupMenu1Popup(f->TSTreeView->visualItemRect(node).center());
        EXPECT_EQ(f->TSTreeView->Selected(), node);
        std::vector<Item> items;
        for (QAction* a : f->PopupMenu1->actions())
            items.push_back({a->text(), a->isEnabled()});
        return items;
    }
    // Opens the popup on the node first, so the item is one the node really offers, then triggers
    // the action whose caption matches in full, & included. A missing item fails the test without
    // stopping it.
    void take(plat::TTreeNode* node, const QString& item) const {
        popupOn(node);
        for (QAction* a : f->PopupMenu1->actions())
            if (a->text() == item) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << item.toStdString();
    }
    // An input node into output k (1-based).
    void addToOutput(plat::TTreeNode* node, int k) const { take(node, QString("Add to &%1 Out").arg(k)); }

    // ---- nodes ----
    plat::TTreeNode* inPat(int program) const { return table(0, "PAT")->Item(0)->Item(program - 1); }
    plat::TTreeNode* inCat() const { return table(0, "CAT")->Item(0)->Item(0); }
    plat::TTreeNode* inNit() const { return table(0, "NIT_ACTUAL")->Item(0); }
    // The index counts nodes, not PAT entries. Program 0 has no node, so outPat(0) goes with
    // programs[1] of a decoded PAT.
    plat::TTreeNode* outPat(int index, int out = 1) const { return table(out, "PAT")->Item(0)->Item(index); }
    plat::TTreeNode* outPmt(int index, int out = 1) const { return table(out, "PMT")->Item(index); }
    plat::TTreeNode* outSdt(int out = 1) const { return table(out, "SDT_ACTUAL")->Item(0); }
    plat::TTreeNode* outNit(int out = 1) const { return table(out, "NIT_ACTUAL")->Item(0); }
    // A TS entry of the output's NIT and its descriptors.
    plat::TTreeNode* outTs(int index, int out = 1) const { return outNit(out)->Item(1)->Item(index); }

    // Programs 1 and 2, the CA system and the NIT in output 1.
    void fillOutput() const {
        // The order fixes the indexes used by the tests: program 1 becomes node 0 and program 2
        // node 1 in the output's PAT, PMT and SDT.
        addToOutput(inPat(1), 1);
        addToOutput(inPat(2), 1);
        addToOutput(inCat(), 1);
        addToOutput(inNit(), 1);
        f->TSTreeView->FullExpand();
    }

    // Clears the field and types the keys, then Enter.
    static void type(plat::TEdit* edit, const QString& keys, bool enter = true) {
        // The keys pass through the field's filter one by one, and Enter commits. Fields that take
        // each change at once, or that a button reads, are typed into with enter set to false.
        edit->clear();
        QTest::keyClicks(edit, keys);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    // Looks in output 1 by the present program number, so after a renumbering the old number gives
    // null.
    const TPmtInfo* pmtOf(int program) const {
        for (const TPmtInfo* p : f->PmtLists[1])
            if (p && PsiGet16(p->program_number) == program)
                return p;
        return nullptr;
    }
};

QStringList nodeTexts(plat::TTreeNode* node) {
    return NodeTexts(node);
}

} // namespace

// The main rules of the panel, each from a fresh output holding programs 1
// and 2, the CA system and the NIT. A refused value leaves every table of
// the output as it was, byte for byte.
TEST(TSFormFields, TypedValuesReachEveryTableThatCarriesThem) {
    // act does the typing, messages lists the boxes expected, in order, and check looks at the
    // result. An empty messages list demands that no box came up.
    struct Case {
        const char* name;
        std::function<void(Panel&)> act;
        QStringList messages;
        std::function<void(Panel&)> check;
        bool refused = false; // no record changes, whether or not a box says so
    };
    // PID fields take 0020 to 1FFE. 001f, 1FFF and an empty text are refused and the field goes
    // back to the stored PID; a PID that passes is rewritten with four digits.
    const Case cases[] = {
        {"PMT PID 20 becomes 0020 in the PAT and the remap outputs",
         [](Panel& p) {
             p.select(p.outPat(0));
             Panel::type(p.f->Edit12, "20");
         },
         {},
         [](Panel& p) {
             EXPECT_EQ(p.f->Edit12->Text(), "0020");
             const auto pat = DecodePat(build(*p.f, 1).pat);
             ASSERT_TRUE(pat);
             EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x20}, {2, 0x200}}));
             // Two things are wanted: no entry still puts out 0100, and at least one turns input
             // 0100 into 0020. Without the flag an empty map would pass.
             bool remapped = false;
             for (const TPID& e : p.f->PidMaps[0]) {
                 EXPECT_NE(PsiGet16(e.OutputPid), 0x100);
                 remapped = remapped || (PsiGet16(e.InputPid) == 0x100 && PsiGet16(e.OutputPid) == 0x20);
             }
             EXPECT_TRUE(remapped);
             // Inputs are numbered from 1 in this text, so channel 0 reads Input=1.
             EXPECT_TRUE(nodeTexts(p.table(1, "PIDList")).contains("Input=1;0100->0020"));
         }},
        {"null PID", [](Panel& p) { p.select(p.outPat(0)); Panel::type(p.f->Edit12, "1FFF"); }, {kIsInteger},
         [](Panel& p) { EXPECT_EQ(p.f->Edit12->Text(), "0100"); }},
        {"PID below 0020", [](Panel& p) { p.select(p.outPat(0)); Panel::type(p.f->Edit12, "001f"); }, {kIsInteger},
         [](Panel& p) { EXPECT_EQ(p.f->Edit12->Text(), "0100"); }},
        {"empty PID", [](Panel& p) { p.select(p.outPat(0)); Panel::type(p.f->Edit12, ""); }, {kIsInteger},
         [](Panel& p) { EXPECT_EQ(p.f->Edit12->Text(), "0100"); }},
        {"PID of another stream", [](Panel& p) { p.select(p.outPmt(0)->Item(1)); Panel::type(p.f->Edit6, "102"); },
         {kIsHave}, [](Panel& p) { EXPECT_EQ(p.f->Edit6->Text(), "0101"); }},
        {"PCR equal to the video PID changes both",
         [](Panel& p) {
             // The PCR and the video are both on 0101, so typing 150 has to move both; otherwise
             // the PCR would name a PID that no stream has. The audio on 0102 stays.
             p.select(p.outPmt(0));
             Panel::type(p.f->Edit16, "150");
         },
         {},
         [](Panel& p) {
             const auto pmt = DecodePmt(build(*p.f, 1).pmts[0], 1);
             ASSERT_TRUE(pmt);
             EXPECT_EQ(pmt->pcrPid, 0x150);
             EXPECT_EQ(pmt->streams[0].pid, 0x150);
             EXPECT_EQ(pmt->streams[1].pid, 0x102);
         }},
        {"a PCR of 1FFF stays", [](Panel& p) { p.select(p.outPmt(1)); Panel::type(p.f->Edit16, "160"); }, {},
         [](Panel& p) { EXPECT_EQ(p.f->Edit16->Text(), "0160"); }, true},
        // The range comes first: a stored PID outside it is refused as typed.
        {"a PCR of 1FFF left as it stands",
         [](Panel& p) {
             p.select(p.outPmt(1));
             Panel::type(p.f->Edit16, "1FFF");
         },
         {kIsInteger}, [](Panel& p) { EXPECT_EQ(p.f->Edit16->Text(), "1FFF"); }},
        {"the stored PID typed without its zeros",
         [](Panel& p) {
             // 100 is the stored 0100 as a number, so nothing is written and no box calls it
             // taken; the field just gets its zero back.
             p.select(p.outPat(0));
             Panel::type(p.f->Edit12, "100");
         },
         {}, [](Panel& p) { EXPECT_EQ(p.f->Edit12->Text(), "0100"); }, true},
        {"ECM PID of a CA descriptor",
         [](Panel& p) {
             // Child 2 of the program is the audio stream, behind the private descriptor and the
             // video, and its child 0 is the CA descriptor.
             p.select(p.outPmt(0)->Item(2)->Item(0));
             Panel::type(p.f->Edit5, "310");
         },
         {},
         [](Panel& p) {
             EXPECT_EQ(psi::CaDescriptorPidHex(p.pmtOf(1)->streams->next->descriptors), "0310");
         }},
        {"EMM PID of a CA record",
         [](Panel& p) {
             p.select(p.table(1, "CAT")->Item(0)->Item(0));
             Panel::type(p.f->Edit58, "510");
         },
         {},
         [](Panel& p) {
             EXPECT_EQ(p.table(1, "CAT")->Item(0)->Item(0)->Text(), "CAS_SYS_ID:4A02 EMM_PID:0510");
             const auto cat = DecodeCat(build(*p.f, 1).cat);
             ASSERT_TRUE(cat);
             // The PID shares its two bytes with three leading bits that are set: 0xE000 | 0x0510
             // = 0xE510.
             EXPECT_EQ(cat->descriptors[0].data, (std::vector<uint8_t>{0x4A, 0x02, 0xE5, 0x10}));
         }},
        {"service number a PAT entry uses",
         [](Panel& p) {
             p.select(p.outSdt()->Item(1));
             Panel::type(p.f->Edit1, "1");
         },
         {kProHave}, [](Panel& p) { EXPECT_EQ(p.f->Edit1->Text(), "2"); }},
        {"the current program number with zeros", [](Panel& p) { p.select(p.outPat(0)); Panel::type(p.f->Edit4, "001"); },
         {}, [](Panel& p) { EXPECT_EQ(p.f->Edit4->Text(), "001"); }, true},
        {"program number 0", [](Panel& p) { p.select(p.outPat(0)); Panel::type(p.f->Edit4, "0"); }, {kIsInt},
         [](Panel& p) { EXPECT_EQ(p.f->Edit4->Text(), "1"); }},
        {"program number 65536", [](Panel& p) { p.select(p.outPmt(0)); Panel::type(p.f->Edit14, "65536"); }, {kIsInt},
         [](Panel& p) { EXPECT_EQ(p.f->Edit14->Text(), "1"); }},
        {"renumbering 1 to 5",
         [](Panel& p) {
             // Leading zeros do not count: 005 is program 5 and is shown as 5. In the case with
             // 001 the number equals the present one, so nothing is rewritten, not even the text.
             p.select(p.outPat(0));
             Panel::type(p.f->Edit4, "005");
         },
         {},
         [](Panel& p) {
             EXPECT_EQ(p.f->Edit4->Text(), "5");
             const Built b = build(*p.f, 1);
             const auto pat = DecodePat(b.pat);
             ASSERT_TRUE(pat);
             // Index 1, since entry 0 is program 0. The program keeps its PID 0100 under the new
             // number.
             EXPECT_EQ(pat->programs[1], (std::pair<int, int>{5, 0x100}));
             EXPECT_TRUE(DecodePmt(b.pmts[0], 5));
             const auto sdt = DecodeSdt(b.sdt);
             ASSERT_TRUE(sdt);
             EXPECT_EQ(sdt->services[0].serviceId, 5);
             // In the program map just the output number changes; the input number stays 1,
             // because the program still comes from program 1 of the input.
             EXPECT_EQ(ProgramMapEntry(p.f->ProgramMaps[0], 0).OutputNumber, 5);
             EXPECT_EQ(ProgramMapEntry(p.f->ProgramMaps[0], 0).InputNumber, 1);
             // The name News has to survive in all three texts, which it does because the SDT
             // service is renumbered along with the PAT and PMT.
             EXPECT_EQ(p.outPat(0)->Text(), "Program_No.:5 News");
             EXPECT_EQ(p.outPmt(0)->Text(), "Program_No.:5 News");
             EXPECT_EQ(p.outSdt()->Item(0)->Text(), "Program_No.:5 News");
         }},
        {"SDT-actual TS id and network id",
         [](Panel& p) {
             // Both fields are hexadecimal and reach past the SDT: the TS id goes to the PAT as
             // well, and the network id to the NIT and its node.
             p.select(p.outSdt());
             Panel::type(p.f->Edit32, "42");
             Panel::type(p.f->Edit33, "77");
         },
         {},
         [](Panel& p) {
             const Built b = build(*p.f, 1);
             EXPECT_EQ(DecodePat(b.pat)->tsId, 0x42);
             EXPECT_EQ(DecodeSdt(b.sdt)->tsId, 0x42);
             EXPECT_EQ(DecodeSdt(b.sdt)->originalNetworkId, 0x77);
             EXPECT_EQ(DecodeNit(b.nit)->networkId, 0x77);
             EXPECT_EQ(p.outNit()->Text(), "NIT:NetWork_ID:0077");
             EXPECT_EQ(p.table(1, "PAT")->Item(0)->Text(), "PAT:Transport_Stream_ID:0042");
         }},
        {"cable frequency above 10000",
         [](Panel& p) {
             // Four digits before the point is the limit, so 9999.5 passes in the next case while
             // 10000 and above are refused.
             p.select(p.outTs(0)->Item(0));
             Panel::type(p.f->Edit34, "10000.5");
         },
         {kInput}, [](Panel& p) { EXPECT_EQ(p.f->Edit34->Text(), "0474.0000"); }},
        {"cable frequency 9999.5",
         [](Panel& p) {
             p.select(p.outTs(0)->Item(0));
             Panel::type(p.f->Edit34, "9999.5");
         },
         {},
         [](Panel& p) {
             // Leaving the node and coming back reloads the field from the record; without that
             // the check would just see the text as typed.
             p.select(p.outTs(0));
             p.select(p.outTs(0)->Item(0));
             EXPECT_EQ(p.f->Edit34->Text(), "9999.5000");
         }},
        {"terrestrial 0",
         [](Panel& p) {
             p.select(p.outTs(1)->Item(0));
             Panel::type(p.f->Edit42, "0");
         },
         {kInput}, [](Panel& p) { EXPECT_EQ(p.f->Edit42->Text(), "500"); }},
        {"service id 65536",
         [](Panel& p) {
             // Edit43 is read when Button4 is clicked, so no Enter is sent. 65536 is one more than
             // a 16-bit service id can hold.
             p.select(p.outTs(0)->Item(1));
             Panel::type(p.f->Edit43, "65536", false);
             p.f->Button4->Click();
         },
         {kIsInt}, [](Panel& p) { EXPECT_EQ(p.f->ServiceList->Items.Count(), 1); }},
        {"logical channel 1024",
         [](Panel& p) {
             // The channel number has ten bits, so 1023 is the last that fits and 1024 would spill
             // into the bits above.
             p.select(p.outTs(0)->Item(2));
             Panel::type(p.f->Edit52, "1024", false);
             p.f->Button13->Click();
         },
         {kIsInt}, [](Panel& p) { EXPECT_EQ(p.f->Logical_Channel_Descriptor->ChannelList->Items.Count(), 1); }},
        {"logical channel 1023",
         [](Panel& p) {
             p.select(p.outTs(0)->Item(2));
             Panel::type(p.f->Edit28, "9", false);
             Panel::type(p.f->Edit52, "1023", false);
             p.f->Button13->Click();
         },
         {},
         [](Panel& p) {
             const auto nit = DecodeNit(build(*p.f, 1).nit);
             ASSERT_TRUE(nit);
             // The first four bytes are the entry that was there, with channel 1 as FC 01. The new
             // one is service 0009 with 0xFC00 | 0x3FF = 0xFFFF.
             EXPECT_EQ(nit->streams[0].descriptors[2].data,
                       (std::vector<uint8_t>{0x00, 0x01, 0xFC, 0x01, 0x00, 0x09, 0xFF, 0xFF}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.fillOutput();
        // Taken before the typing and checked for content, since two empty results would compare
        // equal and prove nothing.
        const Bytes before = build(*p.f, 1).all();
        ASSERT_FALSE(before.empty());
        p.dialogs.clear();
        c.act(p);
        EXPECT_EQ(p.dialogs.texts(), c.messages);
        // A case that shows a box must leave the tables alone as well; refused covers those where
        // the value is dropped without one.
        if (!c.messages.isEmpty() || c.refused) {
            EXPECT_EQ(build(*p.f, 1).all(), before);
        }
        if (c.check)
            c.check(p);
    }
}

// Values that pass a loose check but do not fit the bytes they go to are
// refused with one message, and the output's sections stay as they were.
TEST(TSFormFields, ValuesTheTablesCannotHoldAreRefused) {
    struct Case {
        const char* name;
        // prepare runs before the reference bytes are taken, so its changes belong to the state
        // that must be kept. act then makes the one step to be refused.
        std::function<void(Panel&)> prepare; // may be null
        std::function<void(Panel&)> act;
        QString message;
        std::function<void(Panel&)> check; // may be null
    };
    const Case cases[] = {
        {"network name of 256 bytes", nullptr,
         [](Panel& p) {
             // 128 characters of two bytes each make 256, and a descriptor's length byte ends at
             // 255.
             p.select(p.outNit()->Item(0)->Item(0));
             p.f->Edit22->SetText(QString(128, QChar(0x4E2D)));
         },
         kInput, [](Panel& p) { EXPECT_EQ(p.f->Edit22->Text(), "Net"); }},
        {"service and provider names of 253 bytes",
         [](Panel& p) {
             // Besides the names the descriptor holds a type byte and two length bytes. The
             // provider's 1 byte and the name's 126 * 2 = 252 make 253, and 253 + 3 = 256 is one
             // too many, though either name would fit alone.
             p.select(p.outSdt()->Item(0)->Item(0));
             p.f->Edit55->SetText("x");
         },
         [](Panel& p) { p.f->Edit54->SetText(QString(126, QChar(0x4E2D))); }, kInput,
         [](Panel& p) { EXPECT_EQ(p.f->Edit54->Text(), "News"); }},
        {"payload of 256 bytes", [](Panel& p) { p.take(p.outTs(1), "Add Private Descriptor (&A)"); },
         [](Panel& p) {
             // Two hex digits make a byte, so 512 digits are 256 bytes. The added descriptor is
             // child 1, behind the terrestrial one.
             p.select(p.outTs(1)->Item(1));
             Panel::type(p.f->Edit31, QString(512, 'A'));
         },
         kIsInteger, [](Panel& p) { EXPECT_EQ(p.f->Edit31->Text(), "00"); }},
        {"empty tag", [](Panel& p) { p.take(p.outTs(1), "Add Private Descriptor (&A)"); },
         [](Panel& p) {
             // A new private descriptor starts with tag FE and payload 00; these are the texts
             // that come back after a refusal here and in the case above.
             p.select(p.outTs(1)->Item(1));
             Panel::type(p.f->Edit44, "");
         },
         kIsInteger, [](Panel& p) { EXPECT_EQ(p.f->Edit44->Text(), "FE"); }},
        {"terrestrial above 32 bits", nullptr,
         [](Panel& p) {
             // 4294967296 is 2^32, the first value past 32 bits; cut down to them it would be 0.
             p.select(p.outTs(1)->Item(0));
             Panel::type(p.f->Edit42, "4294967296");
         },
         kInput, [](Panel& p) { EXPECT_EQ(p.f->Edit42->Text(), "500"); }},
        {"cable frequency 10000", nullptr,
         [](Panel& p) {
             p.select(p.outTs(0)->Item(0));
             Panel::type(p.f->Edit34, "10000");
         },
         kInput, [](Panel& p) { EXPECT_EQ(p.f->Edit34->Text(), "0474.0000"); }},
        {"satellite orbital position 1000",
         [](Panel& p) {
             // The NIT from the input has two TS entries, so the added one is index 2. It starts
             // without descriptors, which makes the satellite one its child 0.
             p.take(p.outNit()->Item(1), "Add TS (&A)");
             p.take(p.outTs(2), "Add Satellite Delivery System Descriptor (&S)");
         },
         [](Panel& p) {
             p.select(p.outTs(2)->Item(0));
             Panel::type(p.f->Edit41, "1000");
         },
         kInput, [](Panel& p) { EXPECT_EQ(p.f->Edit41->Text(), "000.0"); }},
        {"86th service",
         [](Panel& p) {
             p.select(p.outTs(0)->Item(1));
             // An entry takes 3 bytes. One is there already and ids 2 to 85 add 84, so 85 * 3 =
             // 255 bytes fill the descriptor exactly; the 86th would need 258.
             for (int id = 2; id <= 85; ++id) {
                 p.f->Edit43->SetText(QString::number(id));
                 p.f->Button4->Click();
             }
         },
         [](Panel& p) {
             p.f->Edit43->SetText("86");
             p.f->Button4->Click();
         },
         kInput, [](Panel& p) { EXPECT_EQ(p.f->ServiceList->Items.Count(), 85); }},
        {"64th logical channel",
         [](Panel& p) {
             p.select(p.outTs(0)->Item(2));
             // An entry takes 4 bytes. One is there already and 2 to 63 add 62, so 63 * 4 = 252
             // bytes are used and a 64th entry would make 256.
             for (int n = 2; n <= 63; ++n) {
                 p.f->Edit52->SetText(QString::number(n));
                 p.f->Button13->Click();
             }
         },
         [](Panel& p) { p.f->Button13->Click(); }, kInput,
         [](Panel& p) { EXPECT_EQ(p.f->Logical_Channel_Descriptor->ChannelList->Items.Count(), 63); }},
        {"logical channel number of more than 32 bits",
         [](Panel& p) { p.select(p.outTs(0)->Item(2)); },
         [](Panel& p) {
             // 4294967297 is 2^32 + 1 and would wrap round to a valid 1 in 32 bits, so a range
             // check made after such a conversion would miss it.
             p.f->Edit52->SetText("4294967297");
             p.f->Button13->Click();
         },
         kIsInt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.fillOutput();
        if (c.prepare)
            c.prepare(p);
        // A box during the preparation would be counted with the one under test, so there must be
        // none yet.
        ASSERT_EQ(p.dialogs.count(), 0u);
        const Bytes before = build(*p.f, 1).all();
        c.act(p);
        EXPECT_EQ(p.dialogs.texts(), QStringList{c.message});
        EXPECT_EQ(build(*p.f, 1).all(), before);
        if (c.check)
            c.check(p);
    }
}

namespace {

// These captions have to match the menu's text in full, shortcut marks included, because take()
// and the popup tests compare whole strings.
const QString kDel = "Del(&D)";
const QString kPrivate = "Add Private Descriptor (&A)";
const QString kServiceDescriptor = "Add Service_Descriptor(&S)";
const QString kCable = "Add Cable Delivery System Descriptor (&C)";
const QString kSatellite = "Add Satellite Delivery System Descriptor (&S)";
const QString kTerrestrial = "Add Terrestrial Delivery System Descriptor (&T)";
const QString kServiceList = "Add Service List Descriptor (&E)";
const QString kLogical = "Add Logical Channel Descriptor Add Logical Channel Descriptor (&L)";

// On an output, items that do not apply are left out of the popup instead of being switched off,
// so each item found must be enabled. Input items work the other way.
QStringList texts(const std::vector<Panel::Item>& items) {
    QStringList out;
    for (const auto& i : items) {
        EXPECT_TRUE(i.enabled) << i.text.toStdString();
        out << i.text;
    }
    return out;
}

// Picks an item as the user does, with the keyboard.
void pick(plat::TComboBox* combo, int index) {
    // The box is set to a neighbour and the arrow key makes the last step, so the change arrives
    // as a user's would. For index 5 that is 4 and Down; nothing comes before index 0, so there it
    // is 1 and Up.
    combo->SetItemIndex(index > 0 ? index - 1 : 1);
    QTest::keyClick(combo, index > 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(combo->ItemIndex(), index);
}

} // namespace

// What the popup offers on an output, node kind by node kind.
TEST(TSFormPopup, OutputItemsByNode) {
    Panel p;
    p.fillOutput();
    // Both TS entries from the input have a delivery system already. The added third one has no
    // descriptors and so gives the case with all kinds on offer.
    p.take(p.outNit()->Item(1), "Add TS (&A)");
    // A service, service list or logical channel descriptor is offered while the node lacks one,
    // but a private descriptor can be added again. A cable or terrestrial descriptor takes all
    // three delivery systems off the popup.
    const struct {
        const char* name;
        plat::TTreeNode* node;
        QStringList items;
    } cases[] = {
        {"output channel", p.f->ChannelNode(1), {}},
        {"PAT table", p.table(1, "PAT"), {}},
        {"PAT section", p.table(1, "PAT")->Item(0), {}},
        {"PAT program", p.outPat(0), {kDel}},
        {"PMT program", p.outPmt(0), {kPrivate, kDel}},
        {"PMT program descriptor", p.outPmt(0)->Item(0), {kDel}},
        {"PMT stream", p.outPmt(0)->Item(1), {kPrivate, kDel}},
        {"PMT stream descriptor", p.outPmt(0)->Item(2)->Item(0), {kDel}},
        {"SDT section", p.outSdt(), {}},
        {"SDT service with a service descriptor", p.outSdt()->Item(0), {kPrivate, kDel}},
        {"SDT service without one", p.outSdt()->Item(1), {kPrivate, kServiceDescriptor, kDel}},
        {"SDT descriptor", p.outSdt()->Item(0)->Item(0), {kDel}},
        {"NIT table", p.table(1, "NIT_ACTUAL"), {"Add NIT (&A)"}},
        {"NIT section", p.outNit(), {kDel}},
        {"network descriptors with a name", p.outNit()->Item(0), {kPrivate}},
        {"TS entries", p.outNit()->Item(1), {"Add TS (&A)"}},
        {"network descriptor", p.outNit()->Item(0)->Item(0), {kDel}},
        {"TS entry with every kind", p.outTs(0), {kPrivate, kDel}},
        {"TS entry with a delivery system", p.outTs(1), {kPrivate, kServiceList, kLogical, kDel}},
        {"new TS entry", p.outTs(2), {kPrivate, kCable, kSatellite, kTerrestrial, kServiceList, kLogical, kDel}},
        {"TS descriptor", p.outTs(0)->Item(1), {kDel}},
        {"CAT section", p.table(1, "CAT")->Item(0), {}},
        {"CA record", p.table(1, "CAT")->Item(0)->Item(0), {kDel}},
        {"PID list", p.table(1, "PIDList"), {"Add  user-defined PID for transparent transmission (&A)"}},
        {"PID list line", p.table(1, "PIDList")->Item(0), {kDel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(p.popupOn(c.node)), c.items);
    }
    // Without a network name the NIT offers one.
    p.take(p.outNit()->Item(0)->Item(0), kDel);
    EXPECT_EQ(texts(p.popupOn(p.outNit()->Item(0))), (QStringList{"Add Network Name (&N)", kPrivate}));
    // Chinese captions follow the language.
    p.f->siLang_Encoder2644in1Form.setLanguage(1);
    // The popup is filled when it opens, so the new language shows without rebuilding the tree.
    EXPECT_EQ(texts(p.popupOn(p.outPmt(0))), (QStringList{"添加 Private Descriptor (&A)", "删除(&D)"}));
}

// On an input, one add-to-output item per output, off for an output that
// holds what the node stands for already.
TEST(TSFormPopup, InputItemsAreOffForOutputsThatHaveTheThingAlready) {
    // The outputs are put in different states: 1 stays empty, 2 gets program 1 and 3 gets the CA
    // system.
    Panel p(3);
    p.addToOutput(p.inPat(1), 2);
    p.addToOutput(p.inCat(), 3);
    p.f->TSTreeView->FullExpand();
    using I = Panel::Item;
    const std::vector<I> all = {{"Add to &1 Out", true}, {"Add to &2 Out", true}, {"Add to &3 Out", true}};
    const std::vector<I> not2 = {{"Add to &1 Out", true}, {"Add to &2 Out", false}, {"Add to &3 Out", true}};
    const std::vector<I> not3 = {{"Add to &1 Out", true}, {"Add to &2 Out", true}, {"Add to &3 Out", false}};
    const struct {
        const char* name;
        plat::TTreeNode* node;
        std::vector<I> items;
    } cases[] = {
        {"PAT program in output 2", p.inPat(1), not2},
        {"PAT program in none", p.inPat(2), all},
        {"PMT program", p.table(0, "PMT")->Item(0), not2},
        {"PMT stream", p.table(0, "PMT")->Item(0)->Item(1), {}},
        {"SDT service", p.table(0, "SDT_ACTUAL")->Item(0)->Item(0), not2},
        {"SDT section", p.table(0, "SDT_ACTUAL")->Item(0), {}},
        {"CA record in output 3", p.inCat(), not3},
        {"NIT section", p.inNit(), all},
        {"NIT TS entry", p.inNit()->Item(1)->Item(0), {}},
        {"PID line of output 2's PMT", p.table(0, "PIDList")->Item(0), not2},
        {"PID line in none", p.table(0, "PIDList")->Item(1), all},
        {"input channel", p.f->ChannelNode(0), {}},
        {"PAT table", p.table(0, "PAT"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.popupOn(c.node), c.items);
    }
}

TEST(TSFormPopup, AnInputNitReplacesTheOutputsOnlyWhenTheUserSaysYes) {
    Panel p;
    p.fillOutput();
    // The record's address is kept along with the built bytes, since a copy with the same content
    // would pass a comparison of the bytes.
    const TNitInfo* kept = p.f->NitActual[1][0];
    const Bytes before = build(*p.f, 1).all();
    // The answer is queued first, because the box comes up inside addToOutput().
    p.dialogs.answer(plat::MsgResult::No);
    p.addToOutput(p.inNit(), 1);
    ASSERT_EQ(p.dialogs.count(), 1u);
    EXPECT_EQ(p.dialogs.last().text,
              "The operation will replace the exisiting output info of NIT, will it continue?");
    EXPECT_EQ(p.dialogs.last().icon, plat::MsgIcon::Question);
    EXPECT_EQ(p.dialogs.last().buttons, plat::MsgButtons::YesNo);
    EXPECT_EQ(p.f->NitActual[1][0], kept);
    EXPECT_EQ(build(*p.f, 1).all(), before);

    // Yes: a copy of its own, on the network the output's SDT names.
    p.select(p.outSdt());
    // Gives the output a network id of 0x33, unlike the 0x22 of the input's NIT, so the test can
    // tell which of the two the copy ends up with.
    Panel::type(p.f->Edit33, "33");
    p.dialogs.answer(plat::MsgResult::Yes);
    p.addToOutput(p.inNit(), 1);
    ASSERT_EQ(p.f->NitActual[1].size(), 1u);
    EXPECT_NE(p.f->NitActual[1][0], kept);
    // If the output shared the input's record, setting the network id would change the input as
    // well; the check on 0x22 below covers that.
    EXPECT_NE(p.f->NitActual[1][0], p.f->NitActual[0][0]);
    EXPECT_EQ(PsiGet16(p.f->NitActual[1][0]->network_id), 0x33);
    EXPECT_EQ(PsiGet16(p.f->NitActual[0][0]->network_id), 0x22);
    EXPECT_EQ(p.table(1, "NIT_ACTUAL")->Count(), 1);
    EXPECT_EQ(p.outNit()->Text(), "NIT:NetWork_ID:0033");
}

// A line of the input's PID list passes the PID through under the number
// the user gives; the box asks again while the number fails or is taken.
// "Add to 1 Out" on a program whose service brings the output's SDT to
// exactly 1024 bytes takes it, and the SDT decodes; one byte more takes it
// all the same, without a word (the SDT cannot be built then, and the
// device window's upload says so).
TEST(TSFormPopup, AProgramIsTakenWhateverTheSizeOfTheOutputsSdt) {
    for (int size : {1024, 1025}) {
        SCOPED_TRACE(size);
        Panel p;
        p.addToOutput(p.inPat(1), 1);
        // The output's SDT: 15 bytes, program 1's service of 14, program 2's
        // 5 and its descriptors.
        TServiceInfo* second = p.f->SdtActual[0][0]->services->next;
        // 15 + 14 + 5 = 34 bytes are fixed, so the descriptors get size - 34: 990 bytes for 1024
        // and 991 for 1025. The input's record has to be changed before the program is added from
        // it.
        second->descriptors = descriptorsOfBytes(size - 34);
        const int patNodes = p.outPat(0)->Parent()->Count();
        p.addToOutput(p.inPat(2), 1);
        const TSdtInfo* sdt = p.f->SdtActual[1][0];
        int services = 0;
        for (const TServiceInfo* s = sdt->services; s; s = s->next)
            ++services;
        if (size <= 1024) {
            EXPECT_TRUE(p.dialogs.texts().isEmpty());
            EXPECT_EQ(services, 2);
            const uint8_t* out = nullptr;
            const Bytes section = sectionFromPackets(out, CreateSDT(&out, sdt, nullptr, 1), kSdtPid);
            EXPECT_EQ(int(section.size()), size);
            EXPECT_TRUE(DecodeSdt({section}));
            continue;
        }
        EXPECT_TRUE(p.dialogs.texts().isEmpty());
        EXPECT_EQ(services, 2);
        EXPECT_EQ(p.outPat(0)->Parent()->Count(), patNodes + 1);
        EXPECT_EQ(p.f->PmtLists[1].size(), 2u);
        const uint8_t* out = nullptr;
        // No packets come out for the oversized table, yet LastSectionSize() still tells the size
        // it would have had.
        EXPECT_LE(CreateSDT(&out, sdt, nullptr, 1), 0);
        EXPECT_EQ(LastSectionSize(), 1025);
    }
}

TEST(TSFormPopup, PidLineToAnOutputAsksUntilTheNumberIsFree) {
    Panel p;
    p.addToOutput(p.inCat(), 1); // EMM 0500 is taken on output 1
    plat::TTreeNode* line = p.table(0, "PIDList")->Item(0);
    EXPECT_TRUE(line->Text().startsWith("0100"));
    // The answers are used in order: 2000 lies above 1FFE, 500 is the EMM PID in use and 21 is
    // free. Each refusal shows a box that needs its own OK before the question comes again.
    p.dialogs.answerInput("2000").answer(plat::MsgResult::OK);
    p.dialogs.answerInput("500").answer(plat::MsgResult::OK);
    p.dialogs.answerInput("21");
    p.addToOutput(line, 1);
    // Prompts and refusals are recorded in one sequence, so three prompts with two messages
    // between them show that the question was repeated twice.
    EXPECT_EQ(p.dialogs.texts(), (QStringList{"\"0000\"--\"1FFE\"", kIsInteger, "\"0000\"--\"1FFE\"", kIsHave,
                                              "\"0000\"--\"1FFE\""}));
    EXPECT_EQ(p.dialogs.shown()[0].caption, "Input PID:");
    EXPECT_EQ(p.dialogs.shown()[0].defaultText, "0100");
    ASSERT_FALSE(p.f->PidMaps[0].empty());
    // A new entry goes to the end of the map. Its InputChannel counts from 0, while the node's
    // text says Input=1.
    const TPID& e = p.f->PidMaps[0].back();
    EXPECT_EQ(e.Kind, PidKindUser);
    EXPECT_EQ(PsiGet16(e.InputPid), 0x100);
    EXPECT_EQ(PsiGet16(e.OutputPid), 0x21);
    EXPECT_EQ(e.InputChannel, 0);
    EXPECT_EQ(nodeTexts(p.table(1, "PIDList")).last(), "Input=1;0100->0021");
    // Now taken by a kind 33 entry: a PID field of the output refuses it.
    p.select(p.table(1, "CAT")->Item(0)->Item(0));
    Panel::type(p.f->Edit58, "21");
    EXPECT_EQ(p.dialogs.texts().last(), kIsHave);

    // Cancelling keeps the proposed PID: a free one maps to itself.
    const size_t entries = p.f->PidMaps[0].size();
    p.dialogs.cancelInput();
    p.addToOutput(p.table(0, "PIDList")->Item(1), 1);
    ASSERT_EQ(p.f->PidMaps[0].size(), entries + 1);
    const TPID& passed = p.f->PidMaps[0].back();
    // The first four characters of a PID list line are the PID, here 0777, which no table of the
    // output uses.
    EXPECT_EQ(hd::ToHex(PsiGet16(passed.InputPid), 4), p.f->PidLists[0].at(1).left(4));
    EXPECT_EQ(PsiGet16(passed.OutputPid), PsiGet16(passed.InputPid));
    EXPECT_EQ(passed.Kind, PidKindUser);
}

// A whole output edited through the panel, read back by a standard decoder.
TEST(TSFormFields, AnOutputEditedThroughThePanelDecodesWithTheTypedValues) {
    Panel p;
    p.fillOutput();
    TTSForm* f = p.f;
    p.select(p.outPat(0));
    Panel::type(f->Edit4, "7");
    Panel::type(f->Edit12, "123");
    p.select(p.outPmt(0));
    // The video shares the PCR's PID, so the one value typed is expected for both below.
    Panel::type(f->Edit16, "456");
    p.select(p.outSdt()->Item(0));
    pick(f->ComboBox14, 1);
    // Index 0 is "Stop", but the decoded running status is 1: the list starts at status 1, so the
    // code is index + 1.
    pick(f->ComboBox16, 0);
    pick(f->ComboBox17, 1);
    p.select(p.outSdt()->Item(0)->Item(0));
    Panel::type(f->Edit54, "Nouvelles", false);
    Panel::type(f->Edit55, "Prov", false);
    pick(f->ComboBox18, 20); // 0x19
    p.select(p.outSdt());
    Panel::type(f->Edit32, "42");
    // This 77 does not last: the 99 typed as the NIT's network id below also sets the SDT's
    // original network id, so the SDT decodes with 0x99. The order of these edits decides the
    // expected values.
    Panel::type(f->Edit33, "77");
    p.select(p.outNit());
    Panel::type(f->Edit19, "99");
    p.select(p.outTs(0));
    // The same two fields now belong to a TS entry of the NIT, so 5 and 6 go to that entry and the
    // PAT and SDT keep TS id 0x42.
    Panel::type(f->Edit32, "5");
    Panel::type(f->Edit33, "6");
    p.select(p.outTs(0)->Item(0));
    Panel::type(f->Edit34, "698");
    pick(f->ComboBox4, 5);
    p.select(p.outNit()->Item(0)->Item(0));
    Panel::type(f->Edit22, "Reseau", false);
    p.select(p.table(1, "CAT")->Item(0)->Item(0));
    // An odd number of hex digits gets a zero in front: abc becomes 0A BC, and the 123 typed into
    // Edit31 below becomes 01 23.
    Panel::type(f->Edit50, "abc");
    p.take(p.outTs(1), kPrivate);
    p.select(p.outTs(1)->Item(1));
    Panel::type(f->Edit44, "f0");
    Panel::type(f->Edit31, "123");
    EXPECT_EQ(p.outTs(1)->Item(1)->Text(), "F0:" + psi::DescriptorTagName(0xF0));
    EXPECT_EQ(p.dialogs.count(), 0u);

    const Built b = build(*f, 1);
    const auto pat = DecodePat(b.pat);
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->tsId, 0x42);
    // Program 7 stands where program 1 stood, ahead of 2: renumbering does not sort the PAT.
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {7, 0x123}, {2, 0x200}}));
    const auto pmt = DecodePmt(b.pmts[0], 7);
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->pcrPid, 0x456);
    EXPECT_EQ(pmt->streams[0].pid, 0x456);
    const auto sdt = DecodeSdt(b.sdt);
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->tsId, 0x42);
    EXPECT_EQ(sdt->originalNetworkId, 0x99);
    const DecodedSdtService& s = sdt->services[0];
    EXPECT_EQ(s.serviceId, 7);
    EXPECT_TRUE(s.eitSchedule);
    EXPECT_EQ(s.runningStatus, 1);
    EXPECT_TRUE(s.freeCa);
    ASSERT_EQ(s.descriptors.size(), 1u);
    // The type byte, then each name behind its length: 4 for Prov and 9 for Nouvelles. P and N are
    // not hex digits, so they end the escapes before them.
    const std::string name = "\x19\x04Prov\x09Nouvelles";
    EXPECT_EQ(s.descriptors[0].data, std::vector<uint8_t>(name.begin(), name.end()));
    const auto nit = DecodeNit(b.nit);
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 0x99);
    EXPECT_EQ(nit->descriptors[0].data, (std::vector<uint8_t>{'R', 'e', 's', 'e', 'a', 'u'}));
    EXPECT_EQ(nit->streams[0].tsId, 5);
    EXPECT_EQ(nit->streams[0].originalNetworkId, 6);
    // 698 is stored as decimal digits, 06 98 00 00, and item 5 of ComboBox4 as 05. The other bytes
    // are still those of kCable474.
    EXPECT_EQ(nit->streams[0].descriptors[0].data,
              (std::vector<uint8_t>{0x06, 0x98, 0x00, 0x00, 0xFF, 0xF2, 0x05, 0x00, 0x68, 0x75, 0x0F}));
    EXPECT_EQ(nit->streams[1].descriptors[1].tag, 0xF0);
    EXPECT_EQ(nit->streams[1].descriptors[1].data, (std::vector<uint8_t>{0x01, 0x23}));
    const auto cat = DecodeCat(b.cat);
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->descriptors[0].data, (std::vector<uint8_t>{0x4A, 0x02, 0xE5, 0x00, 0x0A, 0xBC}));
}

TEST(TSFormFields, KeyFilters) {
    Panel p;
    // Edit34 and Edit42 accept a point, but Edit2 does not, so 3.5x becomes 35. Edit12 and Edit31
    // keep hex digits, and the remaining fields decimal digits.
    const struct {
        plat::TEdit* edit;
        const char* keys;
        const char* kept;
    } cases[] = {
        {p.f->Edit4, "1a-2.", "12"},        {p.f->Edit12, "1fG2", "1f2"},   {p.f->Edit31, "aZ9", "a9"},
        {p.f->Edit34, "1.5x-", "1.5"},      {p.f->Edit42, "1.2k", "1.2"},   {p.f->Edit43, "1.a2", "12"},
        {p.f->Edit52, "-7", "7"},           {p.f->Edit2, "3.5x", "35"},
    };
    for (const auto& c : cases) {
        // No node has been selected, so a field may be disabled, and a disabled widget takes no
        // keys.
        c.edit->setEnabled(true);
        // Enter is left out so that the result shows the filter alone, without the check or
        // rewriting of a commit.
        Panel::type(c.edit, c.keys, false);
        EXPECT_EQ(c.edit->Text(), c.kept) << c.keys;
    }
}

TEST(TSFormFields, ChoiceLists) {
    Panel p;
    TTSForm* f = p.f;
    auto items = [](plat::TComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->Items.Count(); ++i)
            out << c->Items[i];
        return out;
    };
    // Lists such as ComboBox5 have an item for each code, with "unknow" as filler, so index and
    // code agree. The service type lists leave codes out: in ComboBox18 index 7 is 0x08 but index
    // 22 is 0x1B.
    const struct {
        plat::TComboBox* combo;
        int count;
        std::vector<std::pair<int, QString>> some;
    } cases[] = {
        {f->ComboBox14, 2, {{0, "No"}, {1, "Yes"}}},
        {f->ComboBox16, 4, {{0, "Stop"}, {3, "Running"}}},
        {f->ComboBox17, 2, {{1, "Scramble"}}},
        {f->ComboBox3, 3, {{2, "RS(204/188)"}}},
        {f->ComboBox4, 6, {{1, "16   QAM"}, {5, "256  QAM"}}},
        {f->ComboBox5, 16, {{5, "5=7/8"}, {6, "6=unknow"}, {14, "E=unknow"}, {15, "F=Not FEC_inner"}}},
        {f->ComboBox8, 16, {{0, "0=Undefined"}}},
        {f->ComboBox6, 4, {{3, "3=Cirular right"}}},
        {f->ComboBox7, 32, {{1, "1=QPSK"}, {2, "2=unknow"}, {31, "1F=unknow"}}},
        {f->ComboBox19, 2, {{0, "0=Western"}, {1, "1=Eastern"}}},
        {f->ComboBox20, 8, {{2, "2=6 MHz"}, {7, "7=unknow"}}},
        {f->ComboBox21, 4, {{3, "3=unknow"}}},
        {f->ComboBox22, 8, {{3, "3=4"}, {4, "4=unknow"}}},
        {f->ComboBox23, 8, {{4, "4=7/8"}, {5, "5=unknow"}}},
        {f->ComboBox25, 4, {{0, "0=1/32"}, {3, "3=1/4"}}},
        {f->ComboBox26, 4, {{1, "1=8k"}, {3, "3=unknow"}}},
        {f->ComboBox27, 2, {{1, "1=1"}}},
        {f->ComboBox37, 2, {{0, "0"}, {1, "1"}}},
        {f->ComboBox18,
         23,
         {{0, "0x01=digital television service "},
          {7, "0x08=DVB SRM service"},
          {22, "0x1B=advanced codec HD NVOD reference service "}}},
        {f->ComboBox28,
         252,
         {{0, "00=unknow "},
          {17, "11=MPEG-2 HD digital television service "},
          {18, "16=advanced codec SD digital television service "},
          {24, "1C=unknow"},
          {251, "FF=unknow"}}},
    };
    for (const auto& c : cases) {
        const QStringList list = items(c.combo);
        // QStringList::value() gives an empty string past the end, so a list that is too short
        // fails the check instead of ending the run.
        EXPECT_EQ(list.size(), c.count) << list.value(0).toStdString();
        for (const auto& [index, text] : c.some)
            EXPECT_EQ(list.value(index), text);
    }
    // The chosen service type shows in full as the list's hint.
    p.take(p.table(1, "NIT_ACTUAL"), "Add NIT (&A)");
    // The output starts empty, so a NIT, a TS entry and the descriptor are added to get a service
    // list page to work on.
    p.take(p.outNit()->Item(1), "Add TS (&A)");
    p.take(p.outTs(0), kServiceList);
    p.select(p.outTs(0)->Item(0));
    // Index 18 is type 0x16, the first item after the gap at 0x12 to 0x15.
    pick(f->ComboBox28, 18);
    EXPECT_EQ(f->ComboBox28->toolTip(), "16=advanced codec SD digital television service ");
}
