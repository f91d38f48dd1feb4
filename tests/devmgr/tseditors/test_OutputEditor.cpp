// The output editor of the multi-function multiplexer ("Mux 4 Out"): its tree
// as the window fills it from parsed sections, the check rules, the PID
// clash and remap rules, the renumbering of a whole output, its pages and
// its pop-up menu.
#include "devmgr/core/Glob.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/StringGrid.h"
#include "sectora/Sectora.h"
#include "tests/devmgr/core/DatFixture.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace fixtures;
using testsupport::ScriptedDialogs;

namespace {

// Records built into sections by the section library and parsed back by it,
// as the window gets them from the device. The parsed records are the test's.
struct Parsed {
    // Each vector owns the list heads put into it. Tests and the editor are handed plain pointers
    // to them, which stay good until this struct is destroyed.
    std::vector<TPatInfo*> pats;
    std::vector<TPmtInfo*> pmts;
    std::vector<TSdtInfo*> sdts;
    std::vector<TCatInfo*> cats;
    // Each kind of record has its own free function. The PAT and CAT ones take the head of a list,
    // so only heads may be stored in the vectors.
    ~Parsed() {
        for (auto& p : pats)
            FreePatList(p);
        for (auto& p : pmts)
            FreePmt(p);
        for (auto& p : sdts)
            FreeSdt(p);
        for (auto& p : cats)
            FreeCatList(p);
    }
    // Takes over the list it is given: it builds the section from it, frees it and returns a
    // second list parsed from the bytes. The caller must not touch its argument afterwards. The
    // checks are EXPECT because a function that returns a value cannot use ASSERT.
    TPatInfo* pat(TPatInfo* list) {
        const uint8_t* out = nullptr;
        const Bytes s = sectionFromPackets(out, CreatePAT(&out, 0, list, 1, 1, 0x10), kPatPid);
        FreePatList(list);
        int32_t version = 0, tsId = 0;
        TPatInfo* parsed = nullptr;
        EXPECT_EQ(ParsePAT(&version, s.data(), &parsed, &tsId), 1);
        return pats.emplace_back(parsed);
    }
    // The PID is passed beside the record since a PMT does not carry its own PID. The same value
    // goes into the packets and is used to take the section out of them again, so the two uses
    // must agree.
    const TPmtInfo* pmt(TPmtInfo* record, int pid) {
        const uint8_t* out = nullptr;
        const Bytes s = sectionFromPackets(out, CreatePMT(&out, pid, 1, 0, record), pid);
        FreePmt(record);
        int32_t version = 0;
        TPmtInfo* parsed = nullptr;
        EXPECT_EQ(ParsePMT(&version, s.data(), &parsed), 1);
        return pmts.emplace_back(parsed);
    }
    // Frees the record it is given, as pat() does, and keeps the parsed one in sdts.
    TSdtInfo* sdt(TSdtInfo* record) {
        const uint8_t* out = nullptr;
        intptr_t cell = 0;
        const Bytes s = sectionFromPackets(out, CreateSDT(&out, record, &cell, 1), kSdtPid);
        FreeSdt(record);
        int32_t version = 0;
        TSdtInfo* parsed = nullptr;
        EXPECT_EQ(ParseSDT(&version, s.data(), &parsed), 1);
        return sdts.emplace_back(parsed);
    }
    // Takes a whole chain of CA entries and returns the parsed chain; the chain passed in is freed
    // here.
    TCatInfo* cat(TCatInfo* list) {
        const uint8_t* out = nullptr;
        const Bytes s = sectionFromPackets(out, CreateCAT(&out, list, 0, 1), kCatPid);
        FreeCatList(list);
        int32_t version = 0;
        TCatInfo* parsed = nullptr;
        EXPECT_EQ(ParseCAT(&version, s.data(), &parsed), 1);
        return cats.emplace_back(parsed);
    }
};

// Payload of a service descriptor without tag and length: service type 01, a provider name of no
// bytes, then the name after its length. "One" gives 01 00 03 4F 6E 65. The length is one byte, so
// the name must stay short enough for a descriptor.
Bytes serviceDescriptor(const std::string& name) {
    Bytes b = {0x01, 0x00, uint8_t(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// Passing another entry as next chains them into one CAT. The caller owns the chain until it hands
// the head on, as the tests do with Parsed::cat.
TCatInfo* caEntry(uint16_t system, uint16_t emm, TCatInfo* next = nullptr) {
    TCatInfo* c = NewCatInfo(system, emm, 0, nullptr);
    c->next = next;
    return c;
}

// The window with one output editor; the application object reads the
// temporary Hubdesk.Dat.
class OutputEditor : public testing::Test {
protected:
    // The Dat file has to be written before Glob is made, because that object reads it. The window
    // is given a size and shown so that nodes have a place on screen for the mouse clicks below.
    void SetUp() override {
        dat.write(2);
        Glob = new TGlobClass(nullptr);
        window = std::make_unique<TForm_Multi_Fun_MuL>();
        window->resize(1000, 700);
        window->show();
    }
    // Undoes SetUp in reverse: the window goes while Glob still exists. Glob is set back to null
    // so that no stale global is left for the next test.
    void TearDown() override {
        window.reset();
        delete Glob;
        Glob = nullptr;
    }
    // The two counts must be set before the editors are created from them. A second call in one
    // test replaces the editors, so e and any node taken from the former editor are then no longer
    // valid.
    TTS_TFrom* make(int inputs, int outputs = 1) {
        window->InputCount = inputs;
        window->OutputCount = outputs;
        window->CreateOutputEditors();
        e = window->OutputEditors.at(0);
        return e;
    }

    // Input 1: programmes 1 and 2 share their PCR/video PID 0101; a CA
    // descriptor on programme 1; an SDT naming both; a CAT of one entry.
    // Input 2: programme 1 on PMT PID 0100 again with PCR 1FFF, programme 3
    // on the same PMT PID, programme FFFF; no CAT.
    void fillTwoInputs() {
        make(2);
        // Number 0 in a PAT names the network PID and is no programme. It gets no node under the
        // input, which is why program(0, 0) is programme 1.
        const TPatInfo* pat0 = parsed.pat(patList({{0, 0x10}, {1, 0x100}, {2, 0x200}}));
        const TSdtInfo* sdt0 = parsed.sdt(sdt(1, 1,
            service(1, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor("One")}}),
                    service(2, 1, 0, 4, 1, descriptors({{0x48, serviceDescriptor("Two")}})))));
        // The CA descriptor holds system 0B00 and the PID bytes E1 F4. The upper three bits are
        // not part of the PID, so E1F4 gives 01F4, the value the CA page shows later.
        std::vector<const TPmtInfo*> pmts0 = {
            parsed.pmt(pmt(1, 0x101, descriptors({{0x09, {0x0B, 0x00, 0xE1, 0xF4}}}),
                           stream(0x02, 0x101, nullptr, stream(0x04, 0x102))), 0x100),
            parsed.pmt(pmt(2, 0x101, nullptr, stream(0x02, 0x101, nullptr, stream(0x04, 0x202))), 0x200)};
        const TCatInfo* cat0 = parsed.cat(caEntry(0x0B00, 0x300));
        // Inputs are counted from 0 here, while the tree labels them from 1: index 0 is "Enter1:".
        window->ShowInputInEditor(e, 0, pat0, sdt0, pmts0, cat0);

        const TPatInfo* pat1 = parsed.pat(patList({{1, 0x100}, {3, 0x100}, {0xFFFF, 0x400}}));
        // Each PMT is wrapped on the PID its PAT entry names. Programmes 1 and 3 both use 0100, so
        // a change of that output PID concerns two programmes at once.
        std::vector<const TPmtInfo*> pmts1 = {
            parsed.pmt(pmt(1, 0x1FFF, nullptr, stream(0x02, 0x110)), 0x100),
            parsed.pmt(pmt(3, 0x301, nullptr, stream(0x02, 0x301)), 0x100),
            parsed.pmt(pmt(0xFFFF, 0x401, nullptr, stream(0x1B, 0x401)), 0x400)};
        window->ShowInputInEditor(e, 1, pat1, nullptr, pmts1, nullptr);
        e->TSTreeView->FullExpand();
    }

    // Input 1: programme 1 on PMT PID 00F1, PCR and video 0101, a CA entry
    // on EMM PID 0301. Input 2: programme 5 on 00F0, PCR and video 0100, a
    // CA entry on 0300. No SDT.
    void fillNeighbouringPids() {
        // Each PID of input 1 lies one above its counterpart in input 2: 00F1 and 00F0, 0101 and
        // 0100, 0301 and 0300. A search that starts on input 2's PID therefore reaches input 1's
        // own PID in a single step.
        make(2);
        window->ShowInputInEditor(e, 0, parsed.pat(patList({{1, 0xF1}})), nullptr,
                                  {parsed.pmt(pmt(1, 0x101, nullptr, stream(0x02, 0x101)), 0xF1)},
                                  parsed.cat(caEntry(0x0B00, 0x301)));
        window->ShowInputInEditor(e, 1, parsed.pat(patList({{5, 0xF0}})), nullptr,
                                  {parsed.pmt(pmt(5, 0x100, nullptr, stream(0x02, 0x100)), 0xF0)},
                                  parsed.cat(caEntry(0x0B00, 0x300)));
        e->TSTreeView->FullExpand();
    }

    // These three find nodes by position, not by programme number. They look them up in the
    // current tree on every call, so they stay usable after make() has replaced the editor, which
    // a stored node would not.
    plat::TTreeNode* program(int input, int index) const { return e->InputNode(input)->Item(index); }
    // The node must be a programme, since the result of ProgramDataOf is dereferenced without a
    // check.
    ProgramNodeData& data(int input, int index) const { return *e->ProgramDataOf(program(input, index)); }
    plat::TTreeNode* cat(int index) const { return e->GroupNode("CAT")->Item(index); }

    // A click on the node's box, as the user toggles it.
    void click(plat::TTreeNode* node) {
        // The node is scrolled into view and pending events are run before its box is measured. If
        // the box still has no area there is nothing to hit with the mouse, and the toggle is
        // asked for directly.
        node->MakeVisible();
        QCoreApplication::processEvents();
        const QRect r = e->TSTreeView->StateImageRect(node);
        if (r.isEmpty())
            e->TSTreeView->ToggleByUser(node);
        else
            QTest::mouseClick(e->TSTreeView->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Events are run after the selection so that a test can look at the active page and its fields
    // right away.
    void select(plat::TTreeNode* node) {
        e->TSTreeView->SetSelected(node);
        QCoreApplication::processEvents();
    }
    // Types into a field, then Enter (or leaves it).
    void type(plat::TEdit* edit, const QString& text, bool enter = true) {
        // Without Enter the focus is passed to the tree, so the field commits, if at all, through
        // being left.
        TypeInto(edit, text, enter ? nullptr : e->TSTreeView);
    }
    // Runs the menu's own handler for the node's point without opening the menu. The handler
    // decides which items are visible, so it has to run before shownItems() is read or an item is
    // triggered.
    void popupOn(plat::TTreeNode* node) { e->PopupMenu1Popup(NodePoint(e->TSTreeView, node)); }
    QStringList shownItems() const { return ShownItems(e->PopupMenu1); }

    // A NIT entry with one TS entry; the TS entry node.
    plat::TTreeNode* addTsEntry() {
        // Goes the user's way through the menu: N1 on the NIT group appends an entry, whose child
        // 0 holds the network descriptors and child 1 the TS entries. Each new node is appended
        // last, hence GetLastChild.
        plat::TTreeNode* nit = e->GroupNode("NIT");
        popupOn(nit);
        e->N1->trigger();
        plat::TTreeNode* group = nit->GetLastChild()->Item(1);
        popupOn(group);
        e->AddTSA1->trigger();
        return group->GetLastChild();
    }
    // Adds through the menu, then selects the new node so that its page is loaded and can be typed
    // into. The returned record is the one the page edits in place, so a test sees later commits
    // through the same pointer.
    TDescriptorInfo* addDescriptor(plat::TTreeNode* parent, QAction* item) {
        popupOn(parent);
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        item->trigger();
        select(parent->GetLastChild());
        return e->DescriptorOf(parent->GetLastChild());
    }

    // Declared first and thus destroyed last, after everything that may use the temporary folder.
    devmgrtest::DatFolder dat;
    std::unique_ptr<TForm_Multi_Fun_MuL> window;
    // Borrowed from the window, which owns the editors.
    TTS_TFrom* e = nullptr;
    // TearDown has destroyed the window by the time this member frees the records, so the editor
    // never outlives the input data it was shown.
    Parsed parsed;
};

// These helpers read the output side, the one that checking, remapping and the fields change. The
// input side is left as it was parsed.
uint16_t pmtPid(const ProgramNodeData& p) { return PsiGet16(p.OutputPat->pid); }
uint16_t pcrPid(const ProgramNodeData& p) { return PsiGet16(p.OutputPmt->pcr_pid); }
// Counts from 0 along the linked list without looking for its end, so the programme must have more
// than n streams.
uint16_t streamPid(const ProgramNodeData& p, int n) {
    const TStreamInfo* s = p.OutputPmt->streams;
    while (n-- > 0)
        s = s->next;
    return PsiGet16(s->elementary_pid);
}

// Over the whole output: no two checked elements of different inputs on
// one output PID (1FFF is no PID a programme takes).
void expectNoPidOfTwoInputs(const TOutputView& view) {
    // Remembers for each output PID the input that was seen on it first.
    std::map<uint16_t, int> inputOf;
    const auto look = [&](const TPidElement& el) {
        const uint16_t out = el.OutputPid();
        if (out == 0x1FFF)
            return;
        // try_emplace keeps an entry that is already there. A PID seen for the first time passes,
        // and so does one repeated by the same input; 0101 as PCR and video of input 1 is fine,
        // while 0101 from input 2 after that fails.
        const auto [held, fresh] = inputOf.try_emplace(out, el.Input);
        EXPECT_TRUE(fresh || held->second == el.Input)
            << "output PID " << std::hex << out << " of inputs " << held->second + 1 << " and " << el.Input + 1;
    };
    // Unchecked programmes are left out, as they may keep PIDs that clash until they are checked.
    for (const TOutputProgram& p : view.Programs)
        if (p.Checked)
            for (const TPidElement& el : TOutputView::ElementsOf(p))
                look(el);
    // The CA entries go into the same map, so an EMM PID that equals another input's stream PID is
    // found as well.
    for (const TOutputCat& c : view.Cats)
        if (c.Checked)
            for (const TPidElement& el : TOutputView::ElementsOf(c))
                look(el);
}

TEST_F(OutputEditor, TheWindowFillsTheTreeFromParsedSections) {
    fillTwoInputs();
    EXPECT_EQ(e->RootNode()->Text(), "Output Channel 1");
    EXPECT_EQ(e->InputNode(0)->Text(), "Enter1:");
    // The name comes from the SDT. Input 2 was shown without one, so its programme 1 is labelled
    // by number alone.
    EXPECT_EQ(program(0, 0)->Text(), "1 One");
    EXPECT_EQ(program(1, 0)->Text(), "1");
    // The order matters to the other tests: with an SDT, child 0 is the descriptor group and the
    // streams start at 1; without one, the streams start at 0.
    QStringList children;
    for (int i = 0; i < program(0, 0)->Count(); ++i)
        children << program(0, 0)->Item(i)->Text();
    EXPECT_EQ(children, QStringList({"SDT_Descriptors", "MPEG-2 Video", "MPEG-2 Audio", "PMT_Descriptors"}));
    EXPECT_EQ(program(0, 0)->Item(0)->Item(0)->Text(), "Service_Descriptor");
    EXPECT_EQ(program(0, 0)->Item(3)->Item(0)->Text(), "CA_Descriptor");
    EXPECT_EQ(program(0, 0)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(program(0, 0)->ImageIndex(), OutImageNotInUse);
    ASSERT_EQ(e->GroupNode("CAT")->Count(), 1);
    EXPECT_EQ(cat(0)->Text(), "1___CA:1");
    // All inputs share one CAT group, so an entry's input cannot be told from its parent and is
    // asked for here.
    EXPECT_EQ(e->InputIndexOf(cat(0)), 0);
    // A node below a programme answers with the input it belongs to; this one is a stream two
    // levels under input 2.
    EXPECT_EQ(e->InputIndexOf(program(1, 2)->Item(0)), 1);
    // Input and output sides are copies of their own.
    ProgramNodeData& p = data(0, 0);
    EXPECT_NE(p.InputPmt, p.OutputPmt);
    EXPECT_EQ(pcrPid(p), 0x101);
    EXPECT_EQ(PsiGet16(p.OutputService->service_id), 1);
    EXPECT_EQ(data(1, 0).OutputService, nullptr);
}

TEST_F(OutputEditor, CreateOutputEditorsMakesOnePagePerOutput) {
    make(3, 4);
    ASSERT_EQ(window->OutputEditors.size(), 4u);
    EXPECT_EQ(window->PageControl1->ActivePageIndex(), 0);
    // The registers run on in hexadecimal, three to an output: the fourth output starts at 1300 +
    // 3 * 3 = 1309 and ends at 130B.
    const char* const registers[4][3] = {
        {"1300", "1301", "1302"}, {"1303", "1304", "1305"}, {"1306", "1307", "1308"}, {"1309", "130A", "130B"}};
    for (int k = 0; k < 4; ++k) {
        TTS_TFrom* editor = window->OutputEditors[k];
        EXPECT_EQ(window->PageControl1->tabText(window->PageControl1->indexOf(window->OutputSheets[k])),
                  QStringLiteral("Output Channel %1").arg(k + 1));
        EXPECT_EQ(editor->objectName(), QStringLiteral("TTS_TFrame%1").arg(k + 1));
        EXPECT_EQ(editor->OutputIndex, k);
        EXPECT_EQ(QStringList({editor->OnidRegister, editor->RateRegister, editor->TsIdRegister}),
                  QStringList({registers[k][0], registers[k][1], registers[k][2]}));
        // Unlike the three above, these registers are the same for every output.
        EXPECT_EQ(QStringList({editor->BlockRegister, editor->SlotTableRegister, editor->BitmapRegister,
                               editor->PidTableRegister}),
                  QStringList({"1110", "1120", "1130", "12A0"}));
        EXPECT_EQ(editor->RootNode()->Text(), QStringLiteral("Output Channel %1").arg(k + 1));
        // One node for each input, whether or not anything has been shown in it yet.
        EXPECT_EQ(editor->GroupNode("PMT")->Count(), 3);
        EXPECT_EQ(editor->RemapGrid, window->StringGrid1);
        EXPECT_EQ(editor->OutputRate, 38014u);
        EXPECT_EQ(editor->TransportStreamId, 1);
    }
    // Made again, the editors are replaced, not added.
    window->OutputCount = 2;
    window->CreateOutputEditors();
    // Two output pages beside two of the window's own. Had the first four been kept, there would
    // be eight.
    EXPECT_EQ(window->PageControl1->PageCount(), 2 + 2);
}

// Checking programmes and CA entries one after another, as the user does.
TEST_F(OutputEditor, CheckingKeepsOutputPidsAndNumbersFreeOfClashes) {
    // The steps build on each other: every programme stays checked, so its PIDs and number are
    // taken for those that follow.
    fillTwoInputs();
    click(program(0, 0));
    EXPECT_EQ(program(0, 0)->StateIndex(), plat::csChecked);
    EXPECT_EQ(program(0, 0)->Item(1)->ImageIndex(), OutImageInUse);
    EXPECT_EQ(pmtPid(data(0, 0)), 0x100);

    // The rows must run in this order. The second finds number 2 taken only because the first row
    // has just been given it.
    struct Case {
        const char* what;
        int input, index;
        uint16_t number, pmt, pcr, firstStream;
    } const cases[] = {
        // PMT PID 0100 is input 1's: the next PID not taken by input 1's
        // elements (0101, 0102) is 0103. Number 1 is taken: 2.
        {"clashing PMT PID moves on", 1, 0, 2, 0x103, 0x1FFF, 0x110},
        // PCR/video 0101 shared within input 1 stays shared; 2 is taken: 3.
        {"shared PID of one input stays", 0, 1, 3, 0x200, 0x101, 0x101},
    };
    for (const Case& c : cases) {
        click(program(c.input, c.index));
        const ProgramNodeData& p = data(c.input, c.index);
        EXPECT_EQ(OutputProgramNumber(p), c.number) << c.what;
        // The programme number stands in both the PAT entry and the PMT, and a renumbering has to
        // change the two together.
        EXPECT_EQ(PsiGet16(p.OutputPmt->program_number), c.number) << c.what;
        EXPECT_EQ(pmtPid(p), c.pmt) << c.what;
        EXPECT_EQ(pcrPid(p), c.pcr) << c.what;
        EXPECT_EQ(streamPid(p, 0), c.firstStream) << c.what;
    }
    // The remap of input 2's PMT PID reached its unchecked programme on that PID.
    EXPECT_EQ(pmtPid(data(1, 1)), 0x103);
    expectNoPidOfTwoInputs(e->View());
    // A taken programme number after FFFF goes on at 1.
    select(program(0, 0));
    // The field belongs to the selected programme and takes a decimal number. Moving this
    // programme to 65535 also gives up number 1, which the next step needs.
    type(e->Edit47, "65535");
    EXPECT_EQ(OutputProgramNumber(data(0, 0)), 0xFFFF);
    // Its own number is FFFF, now taken. The search goes on past the end to 1, not to 0, and finds
    // it free because the others hold FFFF, 2 and 3.
    click(program(1, 2));
    EXPECT_EQ(OutputProgramNumber(data(1, 2)), 1);
    // Unchecking frees the number for the next one.
    click(program(1, 2));
    EXPECT_EQ(program(1, 2)->ImageIndex(), OutImageNotInUse);
}

// An element moved onto another input's input PID, unchecked, that PID
// then taken by the other input, and checked again: its search ends on its
// own input PID, and that is where it goes.
TEST_F(OutputEditor, CheckingAgainLeavesNoPidOfAnotherInput) {
    struct Case {
        const char* what;
        // Functions and not nodes, because every case fills a new editor and the nodes of the last
        // one are gone. The owner is the node that is checked, page the one whose fields are
        // edited, other the node of input 2 that takes the PID.
        std::function<plat::TTreeNode*()> owner, page, other;
        // A pointer to member for the same reason: it is applied to whichever editor e is when the
        // case runs.
        plat::TEdit* TTS_TFrom::*edit;
        const char* typed;
        std::function<uint16_t()> pid;
        uint16_t expected;
    };
    // Traced for the PMT PID: the programme starts on F1, is typed to F0 and unchecked. Input 2 is
    // then checked and holds F0. On checking the first again, F0 is taken and the next PID is F1,
    // its own input PID, where it must stop.
    const Case cases[] = {
        {"PMT PID", [&] { return program(0, 0); }, [&] { return program(0, 0); }, [&] { return program(1, 0); },
         &TTS_TFrom::Edit48, "F0", [&] { return pmtPid(data(0, 0)); }, 0xF1},
        {"stream PID", [&] { return program(0, 0); }, [&] { return program(0, 0)->Item(0); },
         [&] { return program(1, 0); }, &TTS_TFrom::Edit7, "100", [&] { return streamPid(data(0, 0), 0); }, 0x101},
        {"EMM PID", [&] { return cat(0); }, [&] { return cat(0); }, [&] { return cat(1); }, &TTS_TFrom::Edit2, "300",
         [&] { return PsiGet16(e->CatDataOf(cat(0))->Output->ca_pid); }, 0x301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillNeighbouringPids();
        ScriptedDialogs boxes;
        click(c.owner());
        select(c.page());
        // Accepted because input 2 is still unchecked and does not yet hold the PID. The next line
        // makes sure the move took place, otherwise the rest would prove nothing.
        type(e->*c.edit, c.typed);
        EXPECT_EQ(c.pid(), uint16_t(QString(c.typed).toUInt(nullptr, 16)));
        // The order is the point: the PID has to be given up before the other input is checked,
        // and asked for again only after that.
        click(c.owner());
        click(c.other());
        click(c.owner());
        EXPECT_EQ(c.owner()->StateIndex(), plat::csChecked);
        EXPECT_EQ(c.pid(), c.expected);
        // The clash is resolved by moving on, without a message box; a box would be counted here.
        EXPECT_EQ(boxes.count(), 0u);
        expectNoPidOfTwoInputs(e->View());
    }
}

TEST_F(OutputEditor, CaEntriesAndTheClashRule) {
    fillTwoInputs();
    click(program(1, 0)); // input 2, elements 0100 (PMT), 1FFF, 0110
    click(cat(0));
    // EMM 0300 of input 1 is free.
    EXPECT_EQ(PsiGet16(e->CatDataOf(cat(0))->Output->ca_pid), 0x300);
    EXPECT_EQ(cat(0)->ImageIndex(), OutImageInUse);
    expectNoPidOfTwoInputs(e->View());
    const TOutputView view = e->View();
    const TPidElement emm = view.ElementOf(e->CatDataOf(cat(0)), TPidKind::Emm);
    EXPECT_TRUE(view.IsOutputPidTaken(0x110, emm));  // another input's stream
    EXPECT_FALSE(view.IsOutputPidTaken(0x300, emm)); // its own
    // 1FFE is held by no element, so it is free for this entry too.
    EXPECT_FALSE(view.IsOutputPidTaken(0x1FFF - 1, emm));
    // A CA entry whose text has no number finds every PID free.
    cat(0)->SetText("CA:1");
    // The view is taken again after the renaming, since the earlier one was built while the text
    // still had its number.
    const TOutputView renamed = e->View();
    EXPECT_FALSE(renamed.IsOutputPidTaken(0x110, renamed.ElementOf(e->CatDataOf(cat(0)), TPidKind::Emm)));
    // 1FFF stays 1FFF through a remap.
    TOutputView again = e->View();
    // Asks for all 1FFF of that input to become 0050. The PCR of this programme is 1FFF, so
    // without the exception it would move.
    again.ApplyPidRemap(0x1FFF, 0x0050, again.ElementOf(e->ProgramDataOf(program(1, 0)), TPidKind::Pcr));
    EXPECT_EQ(pcrPid(data(1, 0)), 0x1FFF);
}

TEST_F(OutputEditor, CheckingANitEntryUnchecksTheOthers) {
    fillTwoInputs();
    plat::TTreeNode* nit = e->GroupNode("NIT");
    for (int i = 0; i < 2; ++i) {
        popupOn(nit);
        ASSERT_EQ(shownItems(), QStringList{"N1"});
        e->N1->trigger();
    }
    ASSERT_EQ(nit->Count(), 2);
    EXPECT_EQ(nit->Item(0)->Text(), "9___Network_id:0000");
    // Two clicks, no unchecking in between: the second entry has to switch the first one off by
    // itself. The images of the child nodes must follow their entry both ways.
    click(nit->Item(0));
    click(nit->Item(1));
    EXPECT_EQ(nit->Item(0)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(nit->Item(0)->Item(0)->ImageIndex(), OutImageNotInUse);
    EXPECT_EQ(nit->Item(1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(nit->Item(1)->Item(1)->ImageIndex(), OutImageInUse);
}

TEST_F(OutputEditor, AllocateOutputPidsRenumbersAWholeOutput) {
    make(1);
    const TPatInfo* pat = parsed.pat(patList({{10, 0x500}, {20, 0x600}}));
    std::vector<const TPmtInfo*> pmts = {
        parsed.pmt(pmt(10, 0x510, nullptr, stream(0x02, 0x511, nullptr, stream(0x04, 0x512))), 0x500),
        parsed.pmt(pmt(20, 0x610, nullptr, stream(0x02, 0x611, nullptr, stream(0x04, 0x612))), 0x600)};
    const TCatInfo* cats = parsed.cat(caEntry(0x0B00, 0x700));
    window->ShowInputInEditor(e, 0, pat, nullptr, pmts, cats);
    e->AllocateOutputPids();
    // One step for each programme and each CA entry: 2 + 1 = 3.
    EXPECT_EQ(e->ProgressWindow->ProgressBar1->maximum(), 3);
    EXPECT_EQ(e->ProgressWindow->ProgressBar1->value(), 3);
    EXPECT_EQ(e->ProgressWindow->Label1->text(), "1/4");
    EXPECT_FALSE(e->ProgressWindow->isVisible());
    const ProgramNodeData& a = data(0, 0);
    const ProgramNodeData& b = data(0, 1);
    // Numbers are handed out from 1 in tree order, so 10 becomes 1 and 20 becomes 2.
    EXPECT_EQ(OutputProgramNumber(a), 1);
    EXPECT_EQ(OutputProgramNumber(b), 2);
    // Numbering starts at 2A and takes PMT, PCR and then each stream before it goes to the next
    // programme: 2A to 2D, then 2E to 31. The CA entry follows all programmes with 32. The outer
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ((std::vector<int>{pmtPid(a), pcrPid(a), streamPid(a, 0), streamPid(a, 1), pmtPid(b), pcrPid(b),
                                streamPid(b, 0), streamPid(b, 1)}),
              (std::vector<int>{0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31}));
    EXPECT_EQ(PsiGet16(e->CatDataOf(cat(0))->Output->ca_pid), 0x32);
}

// A PCR on the video PID gets its own number first, then moves with the
// video; 1FFF stays.
TEST_F(OutputEditor, AllocateOutputPidsFollowsSharedAndNullPids) {
    fillTwoInputs();
    e->AllocateOutputPids();
    const ProgramNodeData& a = data(0, 0);
    EXPECT_EQ(pcrPid(a), streamPid(a, 0));
    // Programme 2 has its PCR on the same input PID 0101. It has to end on the same output PID, or
    // the stream shared in the input would be split in two.
    EXPECT_EQ(pcrPid(a), pcrPid(data(0, 1)));
    EXPECT_EQ(pcrPid(data(1, 0)), 0x1FFF);
    // Input 2's programmes 1 and 3 share PMT PID 0100: the later number wins for both.
    EXPECT_EQ(pmtPid(data(1, 0)), pmtPid(data(1, 1)));
}

// ---- pages ----

TEST_F(OutputEditor, OutputPidAndNumberFields) {
    fillTwoInputs();
    click(program(0, 0));
    click(program(1, 0)); // output PMT PID 0103
    select(program(0, 0));
    ASSERT_EQ(e->ActivePage(), e->PMTTab);
    ASSERT_TRUE(e->Edit48->isEnabled());
    EXPECT_FALSE(e->Edit39->isEnabled());
    EXPECT_EQ(e->Edit54->Text(), "One");

    // The rows share one programme and run in order. Clashes are with input 2's programme 1, which
    // was moved to PMT PID 0103 and number 2 when checked. A refused entry falls back to the
    // stored value in its usual form, and 01AB stays stored through the last rows.
    struct Case {
        plat::TEdit* edit;
        QString typed;
        QString message; // "" none
        QString shown;
        uint16_t pmt;
    } const cases[] = {
        {e->Edit48, "", "Please enter the correct Pid!", "0100", 0x100},
        {e->Edit48, "100", "", "100", 0x100},
        {e->Edit48, "103", "Pid you entered has been repeated!", "0100", 0x100},
        {e->Edit48, "1fff", "Please enter the correct Pid!", "0100", 0x100},
        {e->Edit48, "1ab", "", "01AB", 0x1AB},
        {e->Edit47, "0", "Please enter the correct integer !", "1", 0x1AB},
        {e->Edit47, "2", "Program No you entered has been repeated!", "1", 0x1AB},
    };
    for (const Case& c : cases) {
        // Made anew for each row so that only this row's boxes are counted.
        ScriptedDialogs boxes;
        type(c.edit, c.typed);
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.typed.toStdString();
        // Rows without a message have no last box to look at.
        if (boxes.count()) {
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
        }
        EXPECT_EQ(c.edit->Text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(pmtPid(data(0, 0)), c.pmt) << c.typed.toStdString();
    }
    // Unchecked: the output fields are disabled.
    select(program(0, 1));
    EXPECT_FALSE(e->Edit48->isEnabled());
}

TEST_F(OutputEditor, ServiceFieldsStoreIntoTheOutputService) {
    fillTwoInputs();
    click(program(0, 0));
    select(program(0, 0));
    // The index is set by code here, so the change handler is called by hand in place of the
    // user's pick. Item 1 stands for running status 2, as the check below shows.
    e->ComboBox16->setCurrentIndex(1);
    e->ComboBox16->OnChange();
    // Every change stores (the test types no Chinese keys).
    e->Edit54->SetText(QString::fromUtf8("新闻"));
    const ProgramNodeData& p = data(0, 0);
    EXPECT_EQ(p.OutputService->running_status, 2);
    // The edit must leave the input side alone; 4 is the status given in fillTwoInputs.
    EXPECT_EQ(p.InputService->running_status, 4);
    QString name, provider;
    int type = 0;
    ASSERT_TRUE(psi::DecodeServiceDescriptor(p.OutputService->descriptors, name, provider, type));
    EXPECT_EQ(name, QString::fromUtf8("新闻"));
    // Three bytes for the type and the two name lengths, plus two characters of two bytes each in
    // the code page.
    EXPECT_EQ(p.OutputService->descriptors->descriptor_length, 3 + 4);
    // A programme without a service gets both on show.
    select(program(1, 0));
    EXPECT_NE(data(1, 0).InputService, nullptr);
    EXPECT_NE(data(1, 0).OutputService, nullptr);
}

TEST_F(OutputEditor, TransportParameters) {
    make(1);
    select(e->RootNode());
    ASSERT_EQ(e->ActivePage(), e->ASITab);
    {
        ScriptedDialogs boxes;
        // The field takes -24 to 24. This is the first value outside, and the field goes back to
        // the 0 it had.
        type(e->Edit4, "25");
        EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
        EXPECT_EQ(e->Edit4->Text(), "0");
    }
    for (const QString v : {"-24", "24"}) {
        type(e->Edit4, v);
        // The default of 99 lies outside the range, so a value that was never written cannot pass.
        // The loop ends on 24, which the refusal further down then falls back to.
        EXPECT_EQ(dat.ini().readInteger("Setting", "DateDif", 99), v.toInt());
    }
    {
        ScriptedDialogs boxes;
        type(e->Edit4, "-25");
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_EQ(e->Edit4->Text(), "24"); // what the file holds
    }
    type(e->Edit15, "5000", false);
    EXPECT_EQ(e->OutputRate, 5000u);
    type(e->Edit15, "", false);
    EXPECT_EQ(e->Edit15->Text(), "38014");
    EXPECT_EQ(e->OutputRate, 5000u);
    // Read as hexadecimal and shown again with four digits.
    type(e->Edit9, "1a");
    EXPECT_EQ(e->TransportStreamId, 0x1A);
    EXPECT_EQ(e->Edit9->Text(), "001A");
    type(e->Edit10, "");
    EXPECT_EQ(e->Edit10->Text(), "0000");
}


TEST_F(OutputEditor, TsEntriesAndTheirMenu) {
    make(1);
    plat::TTreeNode* ts1 = addTsEntry();
    plat::TTreeNode* group = ts1->Parent();
    EXPECT_EQ(ts1->Text(), "transport_stream_id:1");
    popupOn(group);
    e->AddTSA1->trigger();
    popupOn(group);
    e->AddTSA1->trigger();
    ASSERT_EQ(group->Count(), 3);
    // Ids 1 and 3 in the loop: the next one added is 2.
    select(group->Item(1));
    {
        ScriptedDialogs boxes;
        // Child 1 has id 2, as ids are given out from 1 upwards; id 1 belongs to ts1.
        type(e->Edit32, "1");
        EXPECT_EQ(boxes.texts(), QStringList{"Repeat,please set other value !"});
        EXPECT_EQ(e->Edit32->Text(), "2");
    }
    // Changing 2 to 5 and then removing that entry leaves ids 1 and 3. The new entry takes the
    // lowest free id, 2, and not the next after the highest.
    type(e->Edit32, "5");
    EXPECT_EQ(group->Item(1)->Text(), "transport_stream_id:5");
    popupOn(group->Item(1));
    e->N3->trigger();
    popupOn(group);
    e->AddTSA1->trigger();
    EXPECT_EQ(group->GetLastChild()->Text(), "transport_stream_id:2");

    popupOn(ts1);
    EXPECT_EQ(shownItems(), QStringList({"Add1", "AddCable", "AddSatellite", "AddTerrestrial", "AddServiceList",
                                         "AddLogical", "N3"}));
    // One delivery system descriptor is enough to take all three kinds off the menu. The private
    // descriptor item Add1 and the remove item N3 stay.
    addDescriptor(ts1, e->AddCabledeliverysystemdescriptor1);
    popupOn(ts1);
    EXPECT_EQ(shownItems(), QStringList({"Add1", "AddServiceList", "AddLogical", "N3"}));
    // The network descriptors: a name once.
    plat::TTreeNode* network = group->Parent()->Item(0);
    addDescriptor(network, e->Add2);
    popupOn(network);
    EXPECT_EQ(shownItems(), QStringList{"Add1"});
}

// Each field takes only the characters of its kind; Enter commits where it may.
// A right click on every kind of node of the output tree (filled from parsed
// sections as the window fills it, the NIT through the menu itself) opens
// the items of its node, none where the node has none.
TEST_F(OutputEditor, ARightClickOnEveryKindOfNodeOffersItsItems) {
    make(1);
    const TPatInfo* pat0 = parsed.pat(patList({{0, 0x10}, {1, 0x100}}));
    const TSdtInfo* sdt0 =
        parsed.sdt(sdt(1, 1, service(1, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor("One")}}))));
    std::vector<const TPmtInfo*> pmts0 = {
        parsed.pmt(pmt(1, 0x101, descriptors({{0x09, {0x0B, 0x00, 0xE1, 0xF4}}}),
                       stream(0x02, 0x101, descriptors({{0x52, {0x01}}}), stream(0x04, 0x102))),
                   0x100)};
    window->ShowInputInEditor(e, 0, pat0, sdt0, pmts0, parsed.cat(caEntry(0x0B00, 0x300)));
    e->TSTreeView->FullExpand();
    // The output's page, as its tab is clicked.
    window->PageControl1->SetActivePageIndex(window->PageControl1->indexOf(window->OutputSheets[0]));
    QCoreApplication::processEvents();
    ASSERT_TRUE(e->TSTreeView->isVisible());

    // Below the last node (the root folded) nothing is offered.
    e->RootNode()->SetExpanded(false);
    QCoreApplication::processEvents();
    // Two pixels above the lower edge of the view; with the root folded only one line is left at
    // the top. The assertion after it makes sure that no node is under the point.
    const QPoint below(5, e->TSTreeView->viewport()->height() - 2);
    ASSERT_FALSE(e->TSTreeView->GetNodeAt(below.x(), below.y()));
    RightClickAt(e->TSTreeView, below);
    EXPECT_TRUE(shownItems().isEmpty());
    EXPECT_FALSE(e->PopupMenu1->isVisible());
    // Opened again, because the rows below need every node on screen.
    e->TSTreeView->FullExpand();

    // The items a right click on the node shows; the popup opens exactly
    // when it has some, and the node is selected.
    auto rightClick = [this](plat::TTreeNode* node, plat::TTreeNode* selects = nullptr) {
        RightClick(e->TSTreeView, node);
        // The expected node differs from the one clicked where a selection is passed on to another
        // node.
        EXPECT_EQ(e->TSTreeView->Selected(), selects ? selects : node);
        const QStringList items = shownItems();
        EXPECT_EQ(e->PopupMenu1->isVisible(), !items.isEmpty());
        // An open popup would take the next mouse click for itself.
        e->PopupMenu1->close();
        return items;
    };
    auto take = [&](plat::TTreeNode* node, QAction* item) {
        rightClick(node);
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        item->trigger();
    };
    plat::TTreeNode* programme = program(0, 0);
    plat::TTreeNode* nit = e->GroupNode("NIT");
    // Filled in by the rows as they run; until then there is no entry to click on.
    plat::TTreeNode* entry = nullptr;
    plat::TTreeNode* ts = nullptr;
    const QStringList allOfAnEntry = {"Add1",           "AddCable",   "AddSatellite", "AddTerrestrial",
                                      "AddServiceList", "AddLogical", "N3"};
    // Fetching the node may also build it, so node is a function that must be called just once for
    // each row. An empty selects means that the clicked node itself is selected.
    struct Row {
        const char* what;
        std::function<plat::TTreeNode*()> node;
        QStringList items;
        std::function<plat::TTreeNode*()> selects = {};
    };
    // The order of the rows counts. The "NIT entry" row creates the entry and the "TS entry" row
    // the TS entry that later rows use, and each added descriptor shortens the menu expected from
    // then on. The comma expressions add first and then yield the node to click.
    const std::vector<Row> rows = {
        {"output root", [&] { return e->RootNode(); }, {}},
        {"CAT group", [&] { return e->GroupNode("CAT"); }, {}},
        {"PMT group", [&] { return e->GroupNode("PMT"); }, {}},
        {"NIT group", [&] { return nit; }, {"N1"}},
        {"input", [&] { return e->InputNode(0); }, {}},
        {"programme", [&] { return programme; }, {}},
        {"SDT_Descriptors", [&] { return programme->Item(0); }, {"Add1"}},
        // A service descriptor shows its programme's page.
        {"service descriptor", [&] { return programme->Item(0)->Item(0); }, {}, [&] { return programme; }},
        {"stream", [&] { return programme->Item(1); }, {}},
        {"stream descriptor", [&] { return programme->Item(1)->Item(0); }, {}},
        {"PMT_Descriptors", [&] { return programme->GetLastChild(); }, {}},
        {"programme descriptor", [&] { return programme->GetLastChild()->Item(0); }, {}},
        {"CAT entry", [&] { return cat(0); }, {}},
        {"NIT entry", [&] { return take(nit, e->N1), entry = nit->Item(0); }, {}},
        {"network descriptors", [&] { return entry->Item(0); }, {"Add2", "Add1"}},
        {"network descriptors with a name", [&] { return take(entry->Item(0), e->Add2), entry->Item(0); }, {"Add1"}},
        {"network descriptor", [&] { return entry->Item(0)->Item(0); }, {"N3"}},
        {"TS entries", [&] { return entry->Item(1); }, {"AddTSA1"}},
        {"TS entry", [&] { return take(entry->Item(1), e->AddTSA1), ts = entry->Item(1)->Item(0); }, allOfAnEntry},
        {"TS entry with a cable descriptor",
         [&] { return take(ts, e->AddCabledeliverysystemdescriptor1), ts; },
         {"Add1", "AddServiceList", "AddLogical", "N3"}},
        {"TS entry with all it may have",
         [&] { return take(ts, e->AddServicelistdescriptor1), take(ts, e->AddLogical_Channel_Descriptor), ts; },
         {"Add1", "N3"}},
        {"TS descriptor", [&] { return ts->Item(0); }, {"N3"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Called before the click and kept, as a second call could add another descriptor.
        plat::TTreeNode* node = r.node();
        ASSERT_TRUE(node);
        EXPECT_EQ(rightClick(node, r.selects ? r.selects() : nullptr), r.items);
    }
    EXPECT_EQ(programme->Item(0)->Text(), "SDT_Descriptors");
    EXPECT_EQ(programme->GetLastChild()->Text(), "PMT_Descriptors");

    // The service list of a service list descriptor has no menu: a right
    // click on its line opens none and leaves the line.
    select(ts->Item(1));
    psi::TServiceListPage* page = e->service_list_descriptor;
    // The cast brings both sides to the same pointer type for the comparison.
    ASSERT_EQ(e->ActivePage(), (QWidget*)page);
    page->ServiceIdEdit->SetText("5");
    page->AddButton->Click();
    ASSERT_EQ(page->ServiceList->Items.Count(), 1);
    plat::TTreeNode* line = page->ServiceList->Items.GetFirstNode();
    RightClick(page->ServiceList, line);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(page->ServiceList->Items.Count(), 1);
}

TEST_F(OutputEditor, KeyFilters) {
    fillTwoInputs();
    // The output fields are enabled only for a checked programme, and a disabled field takes no
    // keys.
    click(program(0, 0));
    select(program(0, 0));
    // Edit48 keeps hexadecimal digits and Edit47 decimal ones; Edit4 also lets a minus through.
    // Characters that are refused are dropped one by one, and typing goes on with the next.
    struct Case {
        plat::TEdit* edit;
        const char* typed;
        const char* kept;
    } const cases[] = {
        {e->Edit48, "1g2h", "12"},
        {e->Edit47, "1a2-", "12"},
        {e->Edit4, "-1x.", "-1"},
        {e->Edit15, "38.0a", "380"},
        {e->service_list_descriptor->ServiceIdEdit, "7-b", "7"},
    };
    // Leaving the fields commits what they keep; the refusals are not the point here.
    ScriptedDialogs boxes;
    for (const Case& c : cases) {
        c.edit->SetText({});
        c.edit->setFocus(Qt::OtherFocusReason);
        // Keys are sent one at a time, since setting the text by code would not show what the key
        // filter does.
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->Text(), c.kept) << c.typed;
    }
    e->Edit47->SetText("5");
    e->Edit47->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(e->Edit47, Qt::Key_Return);
    EXPECT_EQ(OutputProgramNumber(data(0, 0)), 5);
    // The focus leaves the last field while boxes still exists, so a message raised on leaving is
    // answered here.
    e->TSTreeView->setFocus(Qt::OtherFocusReason);
}

TEST_F(OutputEditor, ServiceDescriptorsOfAProgramme) {
    fillTwoInputs();
    plat::TTreeNode* sdtGroup = program(0, 0)->Item(0);
    // The service descriptor is edited on the programme's page.
    select(sdtGroup->Item(0));
    // Selecting the service descriptor is passed on to its programme, which is why no test reads
    // that node's own selection.
    EXPECT_EQ(e->TSTreeView->Selected(), program(0, 0));
    EXPECT_EQ(e->ActivePage(), e->PMTTab);
    popupOn(sdtGroup);
    EXPECT_EQ(shownItems(), QStringList{"Add1"});
    e->Add1->trigger();
    EXPECT_EQ(e->TSTreeView->Selected(), program(0, 0));
    ASSERT_EQ(sdtGroup->Count(), 2);
    // The new descriptor is appended behind the service descriptor, and only on the output side;
    // the input list must still end after its first item.
    const TDescriptorInfo* added = data(0, 0).OutputService->descriptors->next;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->descriptor_tag, 0xFE);
    EXPECT_EQ(data(0, 0).InputService->descriptors->next, nullptr);
    select(sdtGroup->Item(1));
    EXPECT_EQ(e->ActivePage(), e->User_Descriptor);
    EXPECT_FALSE(e->Edit31->isEnabled()); // the programme is not checked
}

// The menu's new descriptors, byte for byte, and what commits make of them.
TEST_F(OutputEditor, DescriptorPayloadsAfterCommits) {
    make(1);
    plat::TTreeNode* ts = addTsEntry();
    // Copies the payload as it is now, so it has to be called again after each commit.
    auto bytes = [](const TDescriptorInfo* d) { return Bytes(d->payload, d->payload + d->descriptor_length); };

    TDescriptorInfo* cable = addDescriptor(ts, e->AddCabledeliverysystemdescriptor1);
    EXPECT_EQ(bytes(cable), (Bytes{0x08, 0x00, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F}));
    EXPECT_EQ(e->ActivePage(), e->cable_delivery_system_descriptor);
    // The frequency is stored as decimal digits, two to a byte, with four before and four after
    // the point: 474 becomes 0474.0000, that is 04 74 00 00. The other bytes must not change.
    type(e->cable_delivery_system_descriptor->FrequencyEdit, "474", false);
    EXPECT_EQ(bytes(cable), (Bytes{0x04, 0x74, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F}));
    {
        ScriptedDialogs boxes;
        // Five digits before the point do not fit the field, so the value held before is shown
        // again.
        type(e->cable_delivery_system_descriptor->FrequencyEdit, "10000", false);
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
        EXPECT_EQ(e->cable_delivery_system_descriptor->FrequencyEdit->Text(), "0474.0000");
    }
    // This is the group of TS entries, not a second entry. Each delivery system gets an entry of
    // its own below, because the menu offers only one kind for each entry.
    plat::TTreeNode* ts2 = ts->Parent();
    popupOn(ts2);
    e->AddTSA1->trigger();
    TDescriptorInfo* sat = addDescriptor(ts2->GetLastChild(), e->AddSatelliteDeliverySystemDescriptor1);
    EXPECT_EQ(bytes(sat), (Bytes{0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x70, 0x00, 0x00}));
    // The position has three digits before the point, so 1000 is too large with or without a
    // decimal.
    for (const char* bad : {"1000.1", "1000"}) {
        ScriptedDialogs boxes;
        type(e->satellite_delivery_system_descriptor->OrbitalPositionEdit, bad, false);
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"}) << bad;
        EXPECT_EQ(e->satellite_delivery_system_descriptor->OrbitalPositionEdit->Text(), "000.0");
    }
    popupOn(ts2);
    e->AddTSA1->trigger();
    TDescriptorInfo* terr = addDescriptor(ts2->GetLastChild(), e->AddSatelliteDeliverySystemDescriptorS1);
    EXPECT_EQ(bytes(terr), (Bytes{0x00, 0x00, 0x01, 0xF4, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    {
        ScriptedDialogs boxes;
        // This is 2 to the power of 32, the first value that does not fit four bytes. One less is
        // accepted and fills the field with FF. The 500 shown after the refusal is the 01F4 of the
        // payload above.
        type(e->terrestrial_delivery_system_descriptor->CentreFrequencyEdit, "4294967296", false);
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
        EXPECT_EQ(e->terrestrial_delivery_system_descriptor->CentreFrequencyEdit->Text(), "500");
    }
    type(e->terrestrial_delivery_system_descriptor->CentreFrequencyEdit, "4294967295", false);
    EXPECT_EQ(bytes(terr).at(0), 0xFF);

    // Up from the TS entry to its group and to the NIT entry, whose child 0 holds the network
    // descriptors.
    plat::TTreeNode* network = ts->Parent()->Parent()->Item(0);
    TDescriptorInfo* name = addDescriptor(network, e->Add2);
    EXPECT_EQ(bytes(name), (Bytes{'d', 'e', 'f', 'a', 'u', 'l', 't'}));
    e->Edit22->SetText(QString::fromUtf8("网络"));
    // Setting the text is enough to store it. Each of the two characters takes two bytes in the
    // code page.
    EXPECT_EQ(bytes(name), (Bytes{0xCD, 0xF8, 0xC2, 0xE7}));

    TDescriptorInfo* priv = addDescriptor(network, e->Add1);
    EXPECT_EQ(priv->descriptor_tag, 0xFE);
    EXPECT_EQ(bytes(priv), Bytes{0x00});
    type(e->Edit31, "abc");
    // Three digits are filled up with a leading zero to whole bytes: ABC becomes 0ABC, stored as
    // 0A BC.
    EXPECT_EQ(bytes(priv), (Bytes{0x0A, 0xBC}));
    EXPECT_EQ(e->Edit31->Text(), "0ABC");
    {
        ScriptedDialogs boxes;
        // 512 digits make 256 bytes, one more than a descriptor can hold, so the payload stays as
        // it was.
        type(e->Edit31, QString(512, 'A'));
        EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct Pid!"});
        EXPECT_EQ(bytes(priv), (Bytes{0x0A, 0xBC}));
        type(e->Edit31, "0ABC");
    }
    // A new tag shows the page that fits it.
    type(e->Edit44, "40");
    EXPECT_EQ(priv->descriptor_tag, 0x40);
    EXPECT_EQ(e->ActivePage(), e->Network_Name);
}

// The output editor's service list offers every type code, item index =
// code; the other NIT editors keep the named codes.
TEST_F(OutputEditor, ServiceListTypesRunOverEveryCode) {
    make(1);
    TDescriptorInfo* list = addDescriptor(addTsEntry(), e->AddServicelistdescriptor1);
    psi::TServiceListPage* page = e->service_list_descriptor;
    plat::TComboBox* types = page->ServiceTypeCombo;
    ASSERT_EQ(types->Items.Count(), 256);
    EXPECT_EQ(types->Items.Strings(0), "00=unknow ");
    EXPECT_EQ(types->Items.Strings(0x01), "01=digital television service ");
    EXPECT_EQ(types->Items.Strings(0xFF), "FF=unknow");
    // The service id is set to the type code, which makes each three-byte entry easy to tell: 00
    // 13 13 is id 0013 with type 13.
    for (const int type : {0x13, 0x14, 0x16}) {
        page->ServiceIdEdit->SetText(QString::number(type));
        types->SetItemIndex(type);
        page->AddButton->Click();
    }
    EXPECT_EQ(Bytes(list->payload, list->payload + list->descriptor_length),
              (Bytes{0x00, 0x13, 0x13, 0x00, 0x14, 0x14, 0x00, 0x16, 0x16}));
    // Each line selected puts its own type back into the box.
    for (const int line : {1, 2, 0}) {
        page->ServiceList->SetSelected(page->ServiceList->Items.Item(line));
        const int type = line == 2 ? 0x16 : 0x13 + line;
        EXPECT_EQ(types->ItemIndex(), type) << line;
        EXPECT_EQ(page->ServiceIdEdit->Text(), QString::number(type));
    }
    plat::Translator texts;
    plat::TPageControl pages;
    EXPECT_EQ(psi::TNitDescriptorPages(texts, &pages).ServiceList->ServiceTypeCombo->Items.Count(), 252);
}

TEST_F(OutputEditor, ServiceAndLogicalChannelListsStopWhereTheDescriptorIsFull) {
    make(1);
    plat::TTreeNode* ts = addTsEntry();
    TDescriptorInfo* list = addDescriptor(ts, e->AddServicelistdescriptor1);
    psi::TServiceListPage* page = e->service_list_descriptor;
    // An entry takes three bytes, so 85 of them make exactly the 255 a descriptor can hold. A
    // further one would need 258.
    for (int id = 1; id <= 85; ++id) {
        page->ServiceIdEdit->SetText(QString::number(id));
        page->AddButton->Click();
    }
    EXPECT_EQ(list->descriptor_length, 255);
    EXPECT_EQ((Bytes{list->payload[0], list->payload[1], list->payload[2]}), (Bytes{0x00, 0x01, 0x01}));
    {
        ScriptedDialogs boxes;
        page->ServiceIdEdit->SetText("86");
        page->AddButton->Click();
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
        EXPECT_EQ(page->ServiceList->Items.Count(), 85);
        // Does not fit the 16-bit id. The list is still full, so the other message shows that the
        // number is checked before the room.
        page->ServiceIdEdit->SetText("65536");
        page->AddButton->Click();
        EXPECT_EQ(boxes.texts().last(), "Please enter the correct integer !");
    }
    EXPECT_EQ(list->descriptor_length, 255);

    TDescriptorInfo* lcn = addDescriptor(ts, e->AddLogical_Channel_Descriptor);
    psi::TLogicalChannelPage* lp = e->Logical_Channel_Descriptor;
    // An entry takes four bytes here: 63 make 252, and a 64th would need 256.
    for (int n = 0; n < 63; ++n) {
        lp->NumberEdit->SetText(QString::number(n));
        lp->AddButton->Click();
    }
    EXPECT_EQ(lcn->descriptor_length, 252);
    ScriptedDialogs boxes;
    lp->AddButton->Click();
    EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
    EXPECT_EQ(lp->ChannelList->Items.Count(), 63);
    // The channel number ends at 1023. As above, the range message comes although the list is
    // full.
    lp->NumberEdit->SetText("1024");
    lp->AddButton->Click();
    EXPECT_EQ(boxes.texts().last(), "Please enter the correct integer !");
}

TEST_F(OutputEditor, CaDescriptorPage) {
    fillTwoInputs();
    click(program(0, 0));
    click(program(1, 0)); // stream 0110 of input 2
    plat::TTreeNode* ca = program(0, 0)->Item(3)->Item(0);
    select(ca);
    ASSERT_EQ(e->ActivePage(), e->CA_Descriptor);
    EXPECT_EQ(e->Edit5->Text(), "01F4");
    EXPECT_FALSE(e->Edit12->isEnabled());
    {
        ScriptedDialogs boxes;
        // 0110 is the stream of input 2's checked programme, and the ECM PID must keep clear of it
        // like any other PID.
        type(e->Edit5, "110");
        EXPECT_EQ(boxes.texts(), QStringList{"Pid you entered has been repeated!"});
        EXPECT_EQ(e->Edit5->Text(), "01F4");
    }
    type(e->Edit5, "1f5");
    EXPECT_EQ(psi::CaDescriptorPidHex(data(0, 0).OutputPmt->descriptors), "01F5");
    // The input descriptor keeps the PID it was parsed with.
    EXPECT_EQ(psi::CaDescriptorPidHex(data(0, 0).InputPmt->descriptors), "01F4");
    ScriptedDialogs boxes;
    // The answer is laid ready before the click, because the box opens and waits within it.
    boxes.answer(plat::MsgResult::OK);
    e->CheckBox3->click();
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Warning);
    EXPECT_EQ(boxes.last().text, "Chang this value when special TS only!");
    EXPECT_TRUE(e->Edit12->isEnabled());
}

// ---- faults mended ----

// Every output PID of another input taken: the search stops after one round.
TEST(OutputPidRules, NoFreePidOrNumberLeavesTheElementAsItWas) {
    ProgramNodeData full;
    full.InputPat = patList({{1, 0x20}});
    full.OutputPat = patList({{1, 0x20}});
    TStreamInfo* streams = nullptr;
    // Runs downwards because each stream is put in front of the last, which leaves the list in
    // rising order. With the PMT on 0020, every PID from 0020 to 1FFE is taken.
    for (int pid = 0x1FFE; pid > 0x20; --pid)
        streams = stream(0x02, uint16_t(pid), nullptr, streams);
    full.InputPmt = pmt(1, 0x21, nullptr, streams);
    full.OutputPmt = CopyPmt(full.InputPmt, false);
    std::vector<StreamNodeData> streamData;
    TOutputView view;
    view.Programs.push_back({1, true, &full, {}});
    // The view keeps pointers to these elements, so the vector must not move them as it grows.
    // 2000 hexadecimal is 8192, enough for the 8158 streams.
    streamData.reserve(0x2000);
    // Both lists are walked in step; the output list is a copy of the input list and has the same
    // length.
    for (TStreamInfo *in = full.InputPmt->streams, *out = full.OutputPmt->streams; in; in = in->next, out = out->next)
    {
        StreamNodeData& s = streamData.emplace_back();
        s.Input = in;
        s.Output = out;
        view.Programs.back().Streams.push_back(&s);
    }
    // An entry of the other input, on PID 0100, which the programme also holds. The search must
    // give up and not go round for ever.
    CatNodeData entry;
    entry.Input = NewCatInfo(0x0B00, 0x0100, 0, nullptr);
    entry.Output = NewCatInfo(0x0B00, 0x0100, 0, nullptr);
    view.Cats.push_back({0, true, &entry});
    EXPECT_FALSE(view.FindFreePid(view.ElementOf(&entry, TPidKind::Emm)));
    EXPECT_EQ(PsiGet16(entry.Output->ca_pid), 0x0100);

    // Every programme number taken by another checked programme.
    std::vector<std::unique_ptr<ProgramNodeData>> programs;
    TOutputView numbers;
    // Counts in an int, as a 16-bit counter would wrap from FFFF to 0 and never end the loop.
    for (int n = 1; n <= 0xFFFF; ++n) {
        // Held by unique_ptr so that the addresses given to the view stay valid while the vector
        // grows.
        auto& p = programs.emplace_back(std::make_unique<ProgramNodeData>());
        p->OutputPat = patList({{uint16_t(n), 0x100}});
        numbers.Programs.push_back({0, true, p.get(), {}});
    }
    ProgramNodeData mine;
    mine.OutputPat = patList({{7, 0x100}});
    numbers.Programs.push_back({1, true, &mine, {}});
    // Every number from 1 to FFFF belongs to another programme, so the search fails and 7 stays.
    EXPECT_FALSE(numbers.AssignProgramNumber(mine));
    EXPECT_EQ(OutputProgramNumber(mine), 7);
}

// Checking a CA entry when every output PID is another input's: the message,
// and the entry keeps its PID.
TEST_F(OutputEditor, CheckingWithNoFreePidSaysSo) {
    fillTwoInputs();
    auto full = std::make_unique<ProgramNodeData>();
    full->InputPat = patList({{9, 0x1FFE}});
    full->OutputPat = CopyPatList(full->InputPat, true);
    TDescriptorInfo* ecms = nullptr;
    // The PIDs are taken by CA descriptors this time and not by streams: 0020 to 1FFD here and
    // 1FFE as PMT and PCR PID. The three upper bits of the PID field are set, so 1FFD is written
    // as FF FD.
    for (int pid = 0x1FFD; pid >= 0x20; --pid) {
        const uint8_t payload[] = {0x0B, 0x00, uint8_t(0xE0 | (pid >> 8)), uint8_t(pid & 0xFF)};
        TDescriptorInfo* d = NewDescriptor(0x09, 4, payload);
        d->next = ecms;
        ecms = d;
    }
    full->InputPmt = pmt(9, 0x1FFE, ecms, nullptr);
    full->OutputPmt = CopyPmt(full->InputPmt, false);
    plat::TTreeNode* node = e->AddChildNode(e->InputNode(1), "9", OutImageInUse);
    // The state is set directly, without a click, so that the check rules do not try to move this
    // programme's PIDs.
    node->SetStateIndex(plat::csChecked);
    // The node data takes over the programme; full is empty after this line.
    e->SetNodeData(node, std::move(full));

    ScriptedDialogs boxes;
    click(cat(0));
    EXPECT_EQ(boxes.texts(), QStringList{"Pid you entered has been repeated!"});
    EXPECT_EQ(PsiGet16(e->CatDataOf(cat(0))->Output->ca_pid), 0x300);
}

// Names count the bytes they take on the wire, not their characters.
TEST(DescriptorCommits, NamesCountCodePageBytes) {
    TDescriptorInfo* d = NewDescriptor(0x48, 0, nullptr);
    const Bytes start = serviceDescriptor("A");
    std::copy(start.begin(), start.end(), d->payload);
    d->descriptor_length = uint8_t(start.size());
    TServiceInfo service{};
    service.descriptors = d;
    // Two bytes to a character give 252, and the three bytes for type and lengths bring the
    // descriptor to exactly 255.
    const QString chinese126(126, QChar(0x4E2D)); // 252 bytes
    EXPECT_EQ(psi::SetServiceNames(&service, chinese126, ""), "");
    EXPECT_EQ(d->descriptor_length, 255);
    // One more byte for the provider would make 256. The result "input" stands for a refusal, and
    // the descriptor stays as it was.
    EXPECT_EQ(psi::SetServiceNames(&service, chinese126, "x"), "input");
    EXPECT_EQ(d->descriptor_length, 255);

    plat::Translator texts;
    psi::TNetworkNamePage page(texts);
    // Lifts the field's own limit so that a text that is too long gets as far as the commit.
    page.NameEdit->SetMaxLength(0);
    TDescriptorInfo* name = NewDescriptor(0x40, 3, reinterpret_cast<const uint8_t*>("abc"));
    page.NameEdit->SetText(QString(128, QChar(0x4E2D))); // 256 bytes
    EXPECT_EQ(psi::CommitNetworkName(page, name), "input");
    // After a refusal the field shows the name that is still stored.
    EXPECT_EQ(page.NameEdit->Text(), "abc");
    EXPECT_EQ(name->descriptor_length, 3);
    // 127 * 2 + 1 = 255 bytes, the most that fits, although it has as many characters as the
    // refused name.
    page.NameEdit->SetText(QString(127, QChar(0x4E2D)) + "a");
    EXPECT_EQ(psi::CommitNetworkName(page, name), "");
    EXPECT_EQ(name->descriptor_length, 255);
    FreeDescriptorList(name);
    // The service is a local variable that only points to its descriptors, so the list has to be
    // freed by hand.
    FreeDescriptorList(service.descriptors);
}

} // namespace
