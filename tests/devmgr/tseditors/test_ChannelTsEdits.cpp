// The channel editors' outputs edited as the user does it: values typed into
// the fields of the selected node's page, and entries added and deleted from
// the tree's popup, with what follows through the output's tables, program
// map, PID remap entries and CA associations.
#include "devmgr/tseditors/TSTreeIndex.h"
#include "tests/devmgr/tseditors/ChannelCopies.h"
#include "tests/devmgr/tseditors/EditorMessages.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Output 1 with CA1 and CA3 on: stream 0101 of program 101 scrambled under
// both (ECM 1A01, 1C01), stream 0102 under CA1; a NIT copied in; its PMT
// nodes shown again with their ticks.
struct Scrambled : Built {
    // The associations are written straight into the form's list, so the PMT node is taken down
    // and shown again after them. Without that the tree would keep the ticks it had before, and
    // the partly checked state the delete tests start from would not be there.
    explicit Scrambled(Twin twin) : Built(twin) {
        f->CaSwitches[0] = true;
        f->CaSwitches[2] = true;
        f->AccessCriteriaList.assign(1, TAccessCriteria{});
        // Stream PIDs are hex and program numbers decimal: 0x101 is a PID, 101 the program. The
        // third argument counts CA sets from 0, so 0 and 2 are the two switches turned on above.
        f->CaAssociations = {association(0x101, 101, 0, 0x1A01, 0), association(0x102, 101, 0, 0x1A01, 0),
                             association(0x101, 101, 2, 0x1C01, 0)};
        addToOutput(table(1, "NIT_ACTUAL")->Item(0), 1);
        f->RemovePmtNode(o1);
        f->ShowPmt(o1);
    }
    // Program numbers in list order with repeats kept, as the form works them out. The fixture
    // starts with {101, 101, 101}, so after renumbering to 12 a caller expects three times 12.
    std::vector<int> associationPrograms() const {
        std::vector<int> out;
        for (const TCaAssociation& a : f->CaAssociations)
            out.push_back(f->AssociationProgramNumber(a));
        return out;
    }
    std::vector<int> associationPids() const {
        std::vector<int> out;
        for (const TCaAssociation& a : f->CaAssociations)
            out.push_back(TTsEditorData::AssociationEsPid(a));
        return out;
    }
    // Outputs count from 0 here, so the default is output 1, while programMap() takes 1 for the
    // same output. Entries that send the same PID appear once for each entry.
    std::vector<int> outputPids(int ordinal = 0) const {
        std::vector<int> out;
        for (const TPID& e : f->PidMaps[ordinal])
            out.push_back(PsiGet16(e.OutputPid));
        return out;
    }
    // Looks at the PID sent, not at the input's PID. False therefore means that no entry of the
    // output sends it; true may rest on several entries, as with 0111 in the program delete test.
    bool mapsTo(int pid, int ordinal = 0) const {
        const std::vector<int> pids = outputPids(ordinal);
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    }
    // Every record of every channel with records, as text.
    std::string records() const {
        std::string out;
        for (int ch = 0; ch < f->ChannelCount(); ++ch) {
            for (const TPatInfo* p : f->PatLists[ch])
                out += dump(p);
            // A slot may be empty, and "-" stands for it, so a record that vanishes changes the
            // text just as an edited one does.
            for (const TPmtInfo* p : f->PmtLists[ch])
                out += p ? dump(p) : "-";
            for (const TSdtInfo* p : f->SdtActual[ch])
                out += p ? dump(p) : "-";
            for (const TNitInfo* p : f->NitActual[ch])
                out += p ? dump(p) : "-";
            for (const TCatInfo* p : f->CatLists[ch])
                out += p ? dump(p) : "-";
        }
        return out;
    }
    // Moving the focus to the tree makes the field commit as it does when the user clicks away.
    // Events still queued are run here, so the checks that follow see their results.
    void leaveField() const {
        f->TSTreeView->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(ChannelTsEdits, TypedValuesReachEveryTableThatCarriesThem) {
    using Node = std::function<plat::TTreeNode*(Scrambled&)>;
    using Field = std::function<plat::TEdit*(TChannelTsForm*)>;
    // One edit and what must follow. An empty message means the value is accepted without a box.
    // The text in shown is expected after the field was left, not just after Enter.
    struct Case {
        const char* what;
        Node node;
        Field field;
        QString typed, message, shown;
        std::function<void(Scrambled&)> check;
        std::function<void(Scrambled&)> prepare = {};
        QString onLeaving = {}; // the box of the commit that leaving the field runs
    };
    const int o1 = Copies::out(1);
    // Nodes are looked up through a function because the table of cases is built before any form
    // exists, and each run has a form of its own.
    auto pat = [o1](int i) { return Node([o1, i](Scrambled& s) { return s.patEntry(o1, i); }); };
    auto program = [o1](int i) { return Node([o1, i](Scrambled& s) { return s.program(o1, i); }); };
    // Program 101's node begins with its two program descriptors, so stream k sits at item 2 + k.
    auto stream = [o1](int k) { return Node([o1, k](Scrambled& s) { return s.program(o1)->Item(2 + k); }); };
    // Checks the program number in the PAT, the PMT, the SDT, the output side of the program map
    // and all three associations. PAT entry 0 is the network entry, hence index 1. Called with 101
    // it shows that a refused value changed none of them.
    auto numbersOf101 = [o1](int n) {
        return [o1, n](Scrambled& s) {
            EXPECT_EQ(s.pat(o1)[1].first, n);
            EXPECT_EQ(PsiGet16(s.f->PmtLists[o1][0]->program_number), n);
            EXPECT_EQ(PsiGet16(s.f->SdtActual[o1][0]->services->service_id), n);
            EXPECT_EQ(std::get<2>(s.programMap(1)[0]), n);
            EXPECT_EQ(s.associationPrograms(), std::vector<int>(3, n));
        };
    };
    // A refused value gives way to the stored one, and a new value is shown in the field's own
    // form: 00012 becomes 12, 20 becomes 0020. A value equal to the stored one stays as typed,
    // which is why 0101 and the lower case 1b00 remain.
    const Case cases[] = {
        {"program number 0", pat(0), [](auto* f) { return f->Edit4; }, "0", kIsInt, "101", numbersOf101(101)},
        {"program number 65536", pat(0), [](auto* f) { return f->Edit4; }, "65536", kIsInt, "101",
         numbersOf101(101)},
        {"00012 renumbers program 101 everywhere", program(0), [](auto* f) { return f->Edit14; }, "00012", {}, "12",
         [o1, numbersOf101](Scrambled& s) {
             numbersOf101(12)(s);
             EXPECT_EQ(s.patEntry(o1)->Text(), "Program_No.:12 News");
             EXPECT_EQ(s.service(o1)->Text(), "Program_No.:12 News");
         }},
        {"the current number with zeros", program(0), [](auto* f) { return f->Edit14; }, "0101", {}, "0101",
         numbersOf101(101)},
        {"a number the output has", [o1](Scrambled& s) { return s.service(o1); }, [](auto* f) { return f->Edit1; },
         "102", kProHave, "101", numbersOf101(101)},
        {"PCR 1F", program(0), [](auto* f) { return f->Edit16; }, "1F", kIsInteger, "0101",
         [o1](Scrambled& s) { EXPECT_EQ(PsiGet16(s.f->PmtLists[o1][0]->pcr_pid), 0x101); }},
        {"PCR 1FFF", program(0), [](auto* f) { return f->Edit16; }, "1FFF", kIsInteger, "0101", [](Scrambled&) {}},
        {"PCR emptied", program(0), [](auto* f) { return f->Edit16; }, "", kIsInteger, "0101", [](Scrambled&) {}},
        {"PCR 20 moves the video stream with it", program(0), [](auto* f) { return f->Edit16; }, "20", {}, "0020",
         [o1](Scrambled& s) {
             // The text is read as hex. PCR and first stream shared PID 0101, so both go to 0x20,
             // and the two associations on that stream follow while the one on 0102 stays. In the
             // remap entry just the sent PID changes; the input's 0101 stays on its left side.
             const TPmtInfo* p = s.f->PmtLists[o1][0];
             EXPECT_EQ(PsiGet16(p->pcr_pid), 0x20);
             EXPECT_EQ(PsiGet16(p->streams->elementary_pid), 0x20);
             EXPECT_EQ(s.associationPids(), std::vector<int>({0x20, 0x102, 0x20}));
             EXPECT_TRUE(s.mapsTo(0x20));
             EXPECT_FALSE(s.mapsTo(0x101));
             EXPECT_TRUE(s.pidLines(o1).contains("Input=2;0101->0020"));
         }},
        {"a stream on another program's PCR", stream(1), [](auto* f) { return f->Edit6; }, "0111", kIsHave, "0102",
         [](Scrambled&) {}},
        {"a stream on an association's ECM PID", stream(1), [](auto* f) { return f->Edit6; }, "1A01", kIsHave, "0102",
         [](Scrambled&) {}},
        {"a stream on a CA set's EMM PID", stream(1), [](auto* f) { return f->Edit6; }, "1e03", kIsHave, "0102",
         [](Scrambled&) {}},
        // Any remap entry of the output sends its output PID, a program
        // copy's included, also when no node shows the PID.
        {"a stream on a program copy's PID that no node shows", stream(1), [](auto* f) { return f->Edit6; }, "0200",
         kIsHave, "0102",
         [o1](Scrambled& s) { EXPECT_EQ(PsiGet16(s.f->PmtLists[o1][0]->streams->next->elementary_pid), 0x102); },
         [](Scrambled& s) { s.f->AddPidMapping(3, 0, false, PidKindStream, {}, "0200", "0555"); }},
        {"the current ECM PID in lower case", [o1](Scrambled& s) { return s.program(o1)->Item(4)->Item(0); },
         [](auto* f) { return f->Edit5; }, "1b00", {}, "1b00", [](Scrambled& s) { EXPECT_TRUE(s.mapsTo(0x1B00)); }},
        {"an ECM PID moved", [o1](Scrambled& s) { return s.program(o1)->Item(4)->Item(0); },
         [](auto* f) { return f->Edit5; }, "0567", {}, "0567",
         [o1](Scrambled& s) {
             // The third stream's CA descriptor: system id 0100, then the PID, then one private
             // byte. The edit must rewrite the two middle bytes from 1B00 to 0567 and leave 0100
             // and 11 alone.
             const TDescriptorInfo* d = s.f->PmtLists[o1][0]->streams->next->next->descriptors;
             EXPECT_EQ(hex(d->payload, d->descriptor_length), "01000567" "11");
             EXPECT_TRUE(s.mapsTo(0x567));
             EXPECT_FALSE(s.mapsTo(0x1B00));
             EXPECT_EQ(s.program(o1)->Item(4)->Item(0)->Text(), "09:CA_Descriptor");
         }},
        {"an EMM PID moved", [o1](Scrambled& s) { return s.caEntry(o1, 0); }, [](auto* f) { return f->Edit58; },
         "0123", {}, "0123",
         [o1](Scrambled& s) {
             // The record and the node text are checked apart, since the entry's text contains the
             // PID and has to be made anew after the edit.
             EXPECT_EQ(s.caEntry(o1, 0)->Text(), "CAS_SYS_ID:0100 EMM_PID:0123");
             EXPECT_EQ(PsiGet16(s.f->CatLists[o1][0]->ca_pid), 0x123);
         }},
        {"CA data ABC", [o1](Scrambled& s) { return s.caEntry(o1, 0); }, [](auto* f) { return f->Edit50; }, "ABC",
         {}, "0ABC",
         [o1](Scrambled& s) {
             // Three hex digits do not fill whole bytes, so a zero goes in front: ABC is stored as
             // the two bytes 0A BC and shown as 0ABC.
             const TCatInfo* r = s.f->CatLists[o1][0];
             EXPECT_EQ(hex(r->private_data, r->private_length), "0ABC");
         }},
        {"CA data emptied", [o1](Scrambled& s) { return s.caEntry(o1, 0); }, [](auto* f) { return f->Edit50; }, "",
         {}, "", [o1](Scrambled& s) { EXPECT_EQ(s.f->CatLists[o1][0]->private_length, 0); }},
        {"TS id 12 on the PAT list", [o1](Scrambled& s) { return s.table(o1, "PAT")->Item(0); },
         [](auto* f) { return f->Edit13; }, "12", {}, "0012",
         [o1](Scrambled& s) {
             // The transport stream id is kept beside the PAT list and again in the SDT, so one
             // edit has to reach both, besides the text of the list's node.
             EXPECT_EQ(s.f->PatTsIds[o1], std::vector<uint32_t>({0x12}));
             EXPECT_EQ(s.table(o1, "PAT")->Item(0)->Text(), "PAT:Transport_Stream_ID:0012");
             EXPECT_EQ(PsiGet16(s.f->SdtActual[o1][0]->transport_stream_id), 0x12);
         }},
        {"network PID 0010", [o1](Scrambled& s) { return s.table(o1, "PAT")->Item(0); },
         [](auto* f) { return f->Edit3; }, "0010", {}, "0010", [o1](Scrambled& s) { EXPECT_EQ(s.pat(o1)[0].second, 0x10); }},
        {"network PID 0000", [o1](Scrambled& s) { return s.table(o1, "PAT")->Item(0); },
         [](auto* f) { return f->Edit3; }, "0000", kIsInteger, "0010", [](Scrambled&) {}},
        {"network PID on a list without program 0", [o1](Scrambled& s) { return s.table(o1, "PAT")->Item(0); },
         [](auto* f) { return f->Edit3; }, "20", {}, "0020",
         [o1](Scrambled& s) {
             // The prepared list starts at program 101, so there is no network entry to take the
             // PID. The field accepts 20 and shows 0020, but no entry for program 0 is made and
             // the three programs keep their PIDs.
             EXPECT_EQ(s.pat(o1), (std::vector<std::pair<int, int>>{{101, 0x100}, {102, 0x110}, {103, 0x104}}));
         },
         [o1](Scrambled& s) { s.f->PatLists[o1][0] = s.f->PatLists[o1][0]->next; }},
        {"a PCR of 1FFF stays", program(1), [](auto* f) { return f->Edit16; }, "0300", {}, "0300",
         [o1](Scrambled& s) {
             // 0300 is in range and free, so no box comes up and the field keeps it, yet the
             // stored 1FFF is not replaced and no remap entry is made for 0300.
             EXPECT_EQ(PsiGet16(s.f->PmtLists[o1][1]->pcr_pid), 0x1FFF);
             EXPECT_FALSE(s.mapsTo(0x300));
         },
         [o1](Scrambled& s) { PsiSet16(s.f->PmtLists[o1][1]->pcr_pid, 0x1FFF); }},
        // The stored 1FFF shown again is outside the range when the field
        // is left.
        {"a PCR of 1FFF given a taken PID", program(1), [](auto* f) { return f->Edit16; }, "0100", kIsHave, "1FFF",
         [o1](Scrambled& s) { EXPECT_EQ(PsiGet16(s.f->PmtLists[o1][1]->pcr_pid), 0x1FFF); },
         [o1](Scrambled& s) { PsiSet16(s.f->PmtLists[o1][1]->pcr_pid, 0x1FFF); }, kIsInteger},
        {"a PCR of 1FFF left as it stands", program(1), [](auto* f) { return f->Edit16; }, "1FFF", kIsInteger,
         "1FFF", [o1](Scrambled& s) { EXPECT_EQ(PsiGet16(s.f->PmtLists[o1][1]->pcr_pid), 0x1FFF); },
         [o1](Scrambled& s) { PsiSet16(s.f->PmtLists[o1][1]->pcr_pid, 0x1FFF); }, kIsInteger},
    };
    // Every case runs on both twins with a newly built form, so no case depends on what an earlier
    // one left behind.
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Scrambled s(twin);
            // Boxes are recorded from here on, after the fixture is built, so that the list
            // compared below holds those of this case's edit and not of the setup.
            testsupport::ScriptedDialogs dialogs;
            // The records must be changed before the node is selected, so that its page opens on
            // the prepared values.
            if (k.prepare)
                k.prepare(s);
            s.select(k.node(s));
            plat::TEdit* field = k.field(s.f);
            ASSERT_TRUE(field->isEnabled());
            TypeInto(field, k.typed);
            // Enter committed; leaving the field commits once more.
            s.leaveField();
            // Expected boxes in order: the one from Enter, then the one from leaving. Program
            // number 0 gives a single box, because the field is back at 101 when it is left. A
            // taken PID typed over 1FFF gives two, as the 1FFF shown again is itself refused.
            QStringList messages;
            for (const QString& m : {k.message, k.onLeaving})
                if (!m.isEmpty())
                    messages << m;
            EXPECT_EQ(dialogs.texts(), messages);
            if (!k.message.isEmpty()) {
                EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Error);
                EXPECT_EQ(dialogs.last().caption, Glob->GetSelfCaption());
            }
            EXPECT_EQ(field->Text(), k.shown);
            k.check(s);
        }
}

TEST(ChannelTsEdits, IdsOfTheWholeOutputAndTheServiceDescriptor) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambled s(twin);
        TChannelTsForm* f = s.f;
        const int o1 = s.o1;
        testsupport::ScriptedDialogs dialogs;
        s.select(s.table(o1, "SDT_ACTUAL")->Item(0));
        ASSERT_EQ(f->ActivePage(), (QWidget*)f->TS_ID_Tab);
        // Edit32 is committed by moving on to Edit33, and Edit33 by Enter, so both ways of
        // committing are used.
        TypeInto(f->Edit32, "0002", f->Edit33);
        TypeInto(f->Edit33, "0005");
        // The stream id 2 must reach the PAT list and the SDT. The network id 5 goes to the SDT's
        // original network id and also to the NIT, whose node text shows it as 0005.
        EXPECT_EQ(f->PatTsIds[o1], std::vector<uint32_t>({2}));
        EXPECT_EQ(PsiGet16(f->SdtActual[o1][0]->transport_stream_id), 2);
        EXPECT_EQ(PsiGet16(f->SdtActual[o1][0]->original_network_id), 5);
        EXPECT_EQ(PsiGet16(f->NitActual[o1][0]->network_id), 5);
        EXPECT_EQ(s.table(o1, "NIT_ACTUAL")->Item(0)->Text(), "NIT:NetWork_ID:0005");
        EXPECT_EQ(s.table(o1, "PAT")->Item(0)->Text(), "PAT:Transport_Stream_ID:0002");

        // A name of four characters and no provider: seven bytes.
        s.select(s.service(o1)->Item(0));
        ASSERT_EQ(f->ActivePage(), (QWidget*)f->SDT_Descriptor);
        // Backspace on the selected text empties the provider field. The focus then moves to the
        // name field, which ends the edit of the provider with nothing in it.
        f->Edit55->setFocus();
        f->Edit55->selectAll();
        QTest::keyClick(f->Edit55, Qt::Key_Backspace);
        TypeInto(f->Edit54, "ABCD");
        const TDescriptorInfo* d = f->SdtActual[o1][0]->services->descriptors;
        // Service type 01, provider length 00, name length 04, then the letters ABCD. An empty
        // provider still keeps its length byte, so the name's length is the third byte.
        EXPECT_EQ(hex(d->payload, d->descriptor_length), "010004" "41424344");
        EXPECT_EQ(s.service(o1)->Text(), "Program_No.:101 ABCD");
        EXPECT_EQ(dialogs.count(), 0u);
        // The hints of the program number and service id fields.
        EXPECT_EQ(f->Edit4->toolTip(), twin == Twin::Scm8 ? "1--65535" : "1-65535");
        EXPECT_EQ(f->Edit43->toolTip(), twin == Twin::Scm8 ? "1--65535" : "0--65535");
    }
}

TEST(ChannelTsEdits, APidOfAPairMovesInBothOutputs) {
    // Program 101 of input 2 in outputs 1 and 2: the pair shares its PIDs.
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Copies c(twin);
        testsupport::ScriptedDialogs dialogs;
        const int o1 = Copies::out(1), o2 = Copies::out(2);
        c.addToOutput(c.program(1), 1);
        c.addToOutput(c.program(1), 2);
        // A second program goes to output 2 alone, which gives that output a PMT PID that output 1
        // does not send. The last part of the test tries to take it.
        c.addToOutput(c.program(1, 1), 2);
        // Entry 0 of the PAT is the network entry and entry 1 is program 101, so entry 2 is the
        // program added last.
        const int partnerPmtPid = c.pat(o2)[2].second;
        c.select(c.program(o1));
        TypeInto(c.f->Edit16, "0300");
        // Just the Scm8 twin treats outputs 1 and 2 as a pair. On the other twin the same edit
        // must leave output 2 at 0101, and the PID output 2 uses is free for output 1.
        const bool paired = twin == Twin::Scm8;
        EXPECT_EQ(PsiGet16(c.f->PmtLists[o1][0]->pcr_pid), 0x300);
        EXPECT_EQ(PsiGet16(c.f->PmtLists[o2][0]->pcr_pid), paired ? 0x300 : 0x101);
        EXPECT_EQ(PsiGet16(c.f->PmtLists[o2][0]->streams->elementary_pid), paired ? 0x300 : 0x101);
        EXPECT_EQ(dialogs.count(), 0u);
        // A PID the other output of the pair sends is taken.
        c.select(c.patEntry(o1));
        // The field reads hex, so the number is turned into hex digits first. With a pair it is
        // refused with one box and program 101 keeps PMT PID 0100; without one it is taken over.
        TypeInto(c.f->Edit12, QString::number(partnerPmtPid, 16));
        EXPECT_EQ(dialogs.count(), paired ? 1u : 0u);
        EXPECT_EQ(c.pat(o1)[1].second, paired ? 0x100 : partnerPmtPid);
    }
}

// Selecting a node stores nothing but the names a service or network name
// descriptor shows: without the blanks at their ends, on the input and the
// output, the service's type kept where the list has no item for it.
TEST(ChannelTsEdits, SelectingEveryNodeTrimsOnlyTheShownNames) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambled s(twin);
        // These pointers are used until the end of the test, so they rely on selection changing
        // the descriptors in place and not replacing them.
        TDescriptorInfo* output = s.f->SdtActual[s.o1][0]->services->descriptors;
        TDescriptorInfo* input = s.in2.sdts[0]->services->descriptors;
        std::vector<TDescriptorInfo*> networkNames;
        for (TNitInfo* nit : {s.f->NitActual[s.o1][0], s.in2.nits[0]}) {
            ASSERT_EQ(nit->descriptors->descriptor_tag, 0x40);
            networkNames.push_back(nit->descriptors);
        }
        // Overwrites length and payload but keeps the descriptor itself, so the chain around it
        // stays as it was. The bytes must fit the payload and a length of one byte.
        auto write = [](TDescriptorInfo* d, const Bytes& bytes) {
            d->descriptor_length = uint8_t(bytes.size());
            std::copy(bytes.begin(), bytes.end(), d->payload);
        };
        auto names = [&](const Bytes& service, const std::string& network) {
            for (TDescriptorInfo* d : {output, input})
                write(d, service);
            for (TDescriptorInfo* d : networkNames)
                write(d, Bytes(network.begin(), network.end()));
        };
        // What every record holds once the names are trimmed.
        names(serviceDescriptor(0x13, "P", "News"), "Net");
        const std::string expected = s.records();
        names(serviceDescriptor(0x13, " P ", " News\t"), " Net ");
        // The names were written behind the form's back, so the nodes of the output are brought up
        // to date before the selecting starts.
        s.f->RefreshTableNodeTexts(s.o1);
        testsupport::ScriptedDialogs dialogs;
        // The nodes are collected before the first one is selected, so the walk through the tree
        // does not run while pages open and store names.
        std::vector<plat::TTreeNode*> all;
        for (plat::TTreeNode* n = s.f->TSTreeView->Items.GetFirstNode(); n; n = n->GetNext())
            all.push_back(n);
        for (plat::TTreeNode* n : all)
            s.select(n);
        EXPECT_EQ(s.records(), expected);
        // Type 13 is kept, " P " shrinks from three bytes to one, and " News" with its tab from
        // six to four. Both length bytes must follow, or a reader would look for the name in the
        // wrong place.
        EXPECT_EQ(hex(input->payload, input->descriptor_length), "13" "0150" "044E657773");
        // The service's nodes show the name as it is now stored.
        EXPECT_EQ(s.service(s.o1)->Text(), "Program_No.:101 News");
        EXPECT_EQ(dialogs.count(), 0u);
    }
}

// A refused program number or PID, left for the tree: the field shows the
// stored value again with its text selected, and the focus stays on the tree.
TEST(ChannelTsEdits, ARefusedValueLeavesTheFocusWhereTheUserWent) {
    struct Case {
        const char* what;
        std::function<plat::TTreeNode*(Scrambled&)> node;
        std::function<plat::TEdit*(TChannelTsForm*)> field;
        QString typed, message, stored;
    };
    const int o1 = Copies::out(1);
    auto stream = [o1](int k) { return [o1, k](Scrambled& s) { return s.program(o1)->Item(2 + k); }; };
    const Case cases[] = {
        {"program number 0", [o1](Scrambled& s) { return s.patEntry(o1); }, [](auto* f) { return f->Edit4; }, "0",
         kIsInt, "101"},
        {"a number the output has", [o1](Scrambled& s) { return s.service(o1); }, [](auto* f) { return f->Edit1; },
         "102", kProHave, "101"},
        {"stream PID 0010", stream(1), [](auto* f) { return f->Edit6; }, "0010", kIsInteger, "0102"},
        {"a stream on another program's PCR", stream(1), [](auto* f) { return f->Edit6; }, "0111", kIsHave, "0102"},
        {"network PID 0000", [o1](Scrambled& s) { return s.table(o1, "PAT")->Item(0); },
         [](auto* f) { return f->Edit3; }, "0000", kIsInteger, "0010"},
        {"ECM PID 0010", stream(0), [](auto* f) { return f->Edit15; }, "0010", kIsInteger, "1A01"},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Scrambled s(twin);
            testsupport::ScriptedDialogs dialogs;
            s.select(k.node(s));
            plat::TEdit* field = k.field(s.f);
            ASSERT_TRUE(field->isEnabled());
            ASSERT_TRUE(field->isVisible());
            // Taken after the node was selected, so the comparison covers the refused edit alone
            // and not what opening the page may store.
            const std::string before = s.records();
            const std::vector<int> associations = s.associationPids();
            // With the tree as third argument the field is left for it, without Enter. The refusal
            // therefore happens while the focus is already on its way.
            TypeInto(field, k.typed, s.f->TSTreeView);
            // Lets queued events run first, so a focus change still waiting would be seen by the
            // checks below.
            QCoreApplication::processEvents();
            // Exactly one box: putting the stored value back must not start another commit.
            EXPECT_EQ(dialogs.texts(), QStringList({k.message}));
            EXPECT_TRUE(s.f->TSTreeView->hasFocus());
            EXPECT_FALSE(field->hasFocus());
            EXPECT_EQ(field->Text(), k.stored);
            EXPECT_EQ(field->selectedText(), k.stored);
            // records() does not contain the CA associations, so their stream PIDs are compared
            // separately.
            EXPECT_EQ(s.records(), before);
            EXPECT_EQ(s.associationPids(), associations);
        }
}

// A program number pasted past the digit filter in the "$" form the integer
// check takes is read as its value.
TEST(ChannelTsEdits, AProgramNumberPastedInTheHexFormIsItsValue) {
    struct Case {
        const char* what;
        QString pasted, message, shown;
        int number;
    };
    // The digits after "$" are hex: $C is 12, $65 is 101, $66 is 102 and $10000 is 65536, one past
    // the highest number. $65 equals the stored number, so its text stays as pasted, while $C is
    // replaced by 12.
    const Case cases[] = {
        {"$C renumbers program 101", "$C", {}, "12", 12},
        {"$65 is the number it has", "$65", {}, "$65", 101},
        {"$66 is a number the output has", "$66", kProHave, "101", 101},
        {"$10000 is past the range", "$10000", kIsInt, "101", 101},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Scrambled s(twin);
            testsupport::ScriptedDialogs dialogs;
            s.select(s.program(s.o1, 0));
            plat::TEdit* field = s.f->Edit14;
            ASSERT_TRUE(field->isEnabled());
            // The field needs the focus first, or there would be no leaving it and so no commit.
            field->setFocus(Qt::OtherFocusReason);
            // Setting the text directly skips the key presses, and with them the filter that would
            // stop the "$".
            field->SetText(k.pasted);
            s.leaveField();
            EXPECT_EQ(dialogs.texts(), k.message.isEmpty() ? QStringList() : QStringList({k.message}));
            EXPECT_EQ(field->Text(), k.shown);
            EXPECT_EQ(s.pat(s.o1)[1].first, k.number);
            EXPECT_EQ(PsiGet16(s.f->PmtLists[s.o1][0]->program_number), k.number);
            EXPECT_EQ(PsiGet16(s.f->SdtActual[s.o1][0]->services->service_id), k.number);
            EXPECT_EQ(std::get<2>(s.programMap(1)[0]), k.number);
            EXPECT_EQ(s.associationPrograms(), std::vector<int>(3, k.number));
        }
}

// ---- adds and deletes ----

namespace {

// The output as a whole: its records, program map, remap entries,
// associations and nodes.
std::string outputState(const Scrambled& s) {
    std::string out;
    const int o1 = s.o1;
    for (const TPatInfo* p : s.f->PatLists[o1])
        out += p ? dump(p) : "-";
    for (const TPmtInfo* p : s.f->PmtLists[o1])
        out += dump(p);
    for (const TSdtInfo* p : s.f->SdtActual[o1])
        out += p ? dump(p) : "-";
    // Input, the program's number there, and its number in the output. Inputs count from 0, so 1
    // stands for input 2.
    for (const auto& [in, from, to] : s.programMap(1))
        out += "|" + std::to_string(in) + "," + std::to_string(from) + "," + std::to_string(to);
    for (int pid : s.outputPids())
        out += "/" + std::to_string(pid);
    for (int p : s.associationPrograms())
        out += "a" + std::to_string(p);
    out += s.nodes(o1).join(";").toStdString();
    return out;
}

} // namespace

TEST(ChannelTsDeletes, AProgramGoesFromEveryTableWhereverItIsDeleted) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        std::vector<std::string> states;
        // The same program is deleted from its PAT entry, its PMT node and its service in turn,
        // each time on a new form, and the three results are compared at the end.
        for (int from = 0; from < 3; ++from) {
            Scrambled s(twin);
            const int o1 = s.o1;
            // An entry made by the user on the deleted program's own input: 0111 is the PID sent,
            // 0700 the one read. It belongs to no program, so the delete must pass it by.
            s.f->AddPidMapping(1, 0, true, PidKindUser, {}, "0111", "0700");
            plat::TTreeNode* node = from == 0 ? s.patEntry(o1, 0) : from == 1 ? s.program(o1, 0) : s.service(o1, 0);
            s.menu(node, "MenuDelete");
            EXPECT_EQ(s.pat(o1), (std::vector<std::pair<int, int>>{{0, 0x10}, {102, 0x110}, {103, 0x104}}));
            EXPECT_EQ(s.f->PmtLists[o1].size(), 2u);
            EXPECT_EQ(PsiGet16(s.f->SdtActual[o1][0]->services->service_id), 102);
            // Program 101 from the input with index 4 is sent as 103. It has the same number at
            // its source as the deleted one, so the delete has to go by input and number together.
            EXPECT_EQ(s.programMap(1), (std::vector<std::tuple<int, int, int>>{{1, 102, 102}, {4, 101, 103}}));
            // All three associations were on streams of program 101.
            EXPECT_TRUE(s.f->CaAssociations.empty());
            EXPECT_FALSE(s.mapsTo(0x100));
            EXPECT_FALSE(s.mapsTo(0x1234));
            EXPECT_TRUE(s.mapsTo(0x111)); // the user's entry and program 102's
            EXPECT_EQ(s.table(o1, "PMT")->Count(), 2);
            // The PAT has three records left but two nodes, because the network entry has no node
            // of its own.
            EXPECT_EQ(s.table(o1, "PAT")->Item(0)->Count(), 2);
            EXPECT_EQ(s.table(o1, "SDT_ACTUAL")->Item(0)->Count(), 2);
            states.push_back(outputState(s));
        }
        EXPECT_EQ(states[1], states[0]);
        EXPECT_EQ(states[2], states[0]);
    }
}

TEST(ChannelTsDeletes, LastProgramsLastServiceAndReReadInputs) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambled s(twin);
        const int o1 = s.o1;
        // Programs 102 and 103 lose their services: 101's is the last one.
        s.f->SdtActual[o1][0]->services->next = nullptr;
        s.f->RemoveSdtActualNode(o1);
        s.f->ShowSdtActual(o1);
        s.menu(s.service(o1, 0), "MenuDelete");
        // An emptied SDT keeps its slot with null in it. The size is asserted first because the
        // next line reads that slot.
        ASSERT_EQ(s.f->SdtActual[o1].size(), 1u);
        EXPECT_EQ(s.f->SdtActual[o1][0], nullptr);
        s.menu(s.patEntry(o1, 0), "MenuDelete"); // 102: PAT entry and PMT, no service
        EXPECT_EQ(s.pat(o1), (std::vector<std::pair<int, int>>{{0, 0x10}, {103, 0x104}}));
        EXPECT_EQ(s.programMap(1), (std::vector<std::tuple<int, int, int>>{{4, 101, 103}}));
        EXPECT_FALSE(s.mapsTo(0x110));
        s.menu(s.program(o1, 0), "MenuDelete");
        // With the last program the network entry goes as well, though it was still there a step
        // earlier. The PAT is left with a null slot, while the PMT list has no elements at all.
        EXPECT_EQ(s.f->PatLists[o1][0], nullptr);
        EXPECT_TRUE(s.f->PmtLists[o1].empty());
        EXPECT_TRUE(s.programMap(1).empty());

        // Input 2 read again: exactly its programs leave every output.
        Scrambled r(twin);
        r.addToOutput(r.program(1, 1), 2);
        r.addToOutput(r.program(4, 0), 2);
        // The removal works on one output at a time, so it is called for outputs 1 to 4. The first
        // argument is the input's index: 1 is input 2.
        for (int k = 1; k <= 4; ++k)
            r.owner->RemoveInputProgramsFromOutput(1, Copies::out(k));
        EXPECT_EQ(r.programMap(1), (std::vector<std::tuple<int, int, int>>{{4, 101, 103}}));
        EXPECT_EQ(r.programMap(2), (std::vector<std::tuple<int, int, int>>{{4, 101, 101}}));
        // One program is left, so the network entry stays, unlike after the last delete above.
        EXPECT_EQ(r.pat(r.o1), (std::vector<std::pair<int, int>>{{0, 0x10}, {103, 0x104}}));
    }
}

TEST(ChannelTsDeletes, StreamsDescriptorsAndCaEntries) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambled s(twin);
        TChannelTsForm* f = s.f;
        const int o1 = s.o1;
        plat::TTreeNode* program = s.program(o1);
        // Two of three streams ticked.
        EXPECT_EQ(program->StateIndex(), plat::csPartlyChecked);
        // Taking the stream removes its associations under CA1 and CA3. Of the two streams left,
        // 0102 is still scrambled and the third is not, so the tick stays partial.
        s.menu(program->Item(2), "MenuDelete"); // stream 0101: both its sets go
        EXPECT_EQ(s.associationPids(), std::vector<int>({0x102}));
        EXPECT_EQ(program->StateIndex(), plat::csPartlyChecked);
        // The streams below have moved up, so item 2 is now 0102. With it the last association
        // goes, and the program loses its tick.
        s.menu(program->Item(2), "MenuDelete"); // stream 0102
        EXPECT_TRUE(f->CaAssociations.empty());
        EXPECT_EQ(program->StateIndex(), plat::csUnchecked);
        EXPECT_FALSE(s.mapsTo(0x102));
        // The flag must be down again once the popup's delete is done.
        EXPECT_FALSE(f->DeletingPmtChild);

        // A stream's other descriptor leaves the remap entries, its CA
        // descriptor takes the ECM PID's entry with it.
        plat::TTreeNode* third = program->Item(2);
        // Kept to show that the descriptor takes exactly one entry with it and leaves the other
        // entries of the output alone.
        const std::vector<int> pids = s.outputPids();
        s.menu(third->Item(0), "MenuDelete");
        EXPECT_FALSE(s.mapsTo(0x1B00));
        EXPECT_EQ(s.outputPids().size(), pids.size() - 1);
        s.menu(third, "MenuDelete");
        EXPECT_EQ(program->StateIndex(), plat::csUnchecked);
        EXPECT_EQ(f->PmtLists[o1][0]->streams, nullptr);

        // A private descriptor goes after the program descriptors, before
        // the first stream.
        f->PmtLists[o1][1]->descriptors = CopyDescriptorList(f->PmtLists[o1][0]->descriptors, false);
        f->RemovePmtNode(o1);
        f->ShowPmt(o1);
        plat::TTreeNode* second = s.program(o1, 1);
        s.menu(second, "MenuPrivateDescriptor");
        EXPECT_EQ(second->Item(2)->Text(), "FE:User_Descriptor");
        // Two copied descriptors, the new one at item 2, and the stream pushed down to item 3.
        EXPECT_EQ(second->Count(), 4);
        // On a stream: after its descriptors, and the stream opens.
        plat::TTreeNode* lastStream = second->Item(3);
        // Closed on purpose, so that finding it open afterwards shows that the add opened it.
        lastStream->SetExpanded(false);
        const int descriptors = lastStream->Count();
        s.menu(lastStream, "MenuPrivateDescriptor");
        ASSERT_EQ(lastStream->Count(), descriptors + 1);
        EXPECT_EQ(lastStream->Item(descriptors)->Text(), "FE:User_Descriptor");
        EXPECT_TRUE(lastStream->Expanded());

        // Service descriptors: added to 102 (none yet), deleted from 101.
        s.menu(s.service(o1, 1), "MenuServiceDescriptor");
        EXPECT_EQ(s.service(o1, 1)->Item(0)->Text(), "48:Service_Descriptor");
        // The service's text is made again from its records, and now takes the name from the
        // descriptor just added.
        f->RefreshChannelTexts(o1);
        EXPECT_EQ(s.service(o1, 1)->Text(), "Program_No.:102 NoName");
        s.menu(s.service(o1, 0)->Item(0), "MenuDelete");
        // Without a descriptor there is no name, and the text ends with the blank after the
        // number.
        EXPECT_EQ(s.service(o1, 0)->Text(), "Program_No.:101 ");

        // CA entries: a position past the list changes nothing; the popup's
        // delete takes the entry and its EMM PID's remap entry.
        const uint16_t emm = PsiGet16(f->CatLists[o1][0]->ca_pid);
        // The list has a single entry, at position 0, so 1 is the first position past its end.
        f->DeleteCatDescriptor(o1, 1);
        EXPECT_NE(f->CatLists[o1][0], nullptr);
        s.menu(s.caEntry(o1, 0), "MenuDelete");
        EXPECT_EQ(f->CatLists[o1][0], nullptr);
        EXPECT_FALSE(s.mapsTo(emm));
        EXPECT_EQ(s.table(o1, "CAT")->Item(0)->Count(), 0);
    }
}
