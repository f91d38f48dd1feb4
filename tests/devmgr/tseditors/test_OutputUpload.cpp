// The output editor's PSI upload as the multi-function multiplexer window
// drives it: the sections of the checked tree in their slots, the PID tables
// of the inputs with the window's remap grid, the stream parameters, what is
// left out when the output does not fit the device, and the time refresh.
#include "devmgr/core/Glob.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/StringGrid.h"
#include "tests/devmgr/core/DatFixture.h"
#include "tests/devmgr/psi/PsiUploadFixtures.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace fixtures;
using testsupport::ScriptedDialogs;

namespace {

// Builds the body of a service descriptor without tag and length; callers pair it with tag 0x48.
// The zero is an empty provider name, and the name length goes in one byte, so a name must stay
// within 255 bytes.
Bytes serviceDescriptor(uint8_t type, const std::string& name) {
    Bytes b = {type, 0x00, uint8_t(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// Runs a real multiplexer window with its output editors and reads the built commands back as
// text. A test calls make first, since the tree helpers and upload work on the editor it stores,
// then fills an input, checks nodes and builds.
class OutputUpload : public testing::Test {
protected:
    void SetUp() override {
        // The folder is written before the global object and the window are created, so it is in
        // place for whatever they read while starting up.
        dat.write(2);
        Glob = new TGlobClass(nullptr);
        window = std::make_unique<TForm_Multi_Fun_MuL>();
        window->resize(1000, 700);
        window->show();
    }
    void TearDown() override {
        // The window goes before the global object, the reverse of SetUp, so nothing in its
        // destructor meets a deleted Glob.
        window.reset();
        delete Glob;
        Glob = nullptr;
    }
    // Sets both counts before the editors are created from them, and keeps the first output's
    // editor in e. Tests call it again inside a loop to go on with the editor the new call gives.
    TTS_TFrom* make(int inputs, int outputs = 1) {
        window->InputCount = inputs;
        window->OutputCount = outputs;
        window->CreateOutputEditors();
        e = window->OutputEditors.at(0);
        return e;
    }
    // The input side as a search brings it; the records given are freed.
    void input(TTS_TFrom* editor, int n, TPatInfo* pat, TSdtInfo* sdt, std::vector<TPmtInfo*> pmts,
               TCatInfo* cat = nullptr) {
        // The records are freed straight after this call, so a caller must build new ones for each
        // input and must not touch them afterwards. Changes meant for the output go through the
        // editor's own node data instead.
        window->ShowInputInEditor(editor, n, pat, sdt, {pmts.begin(), pmts.end()}, cat);
        FreePatList(pat);
        FreeSdt(sdt);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        FreeCatList(cat);
    }
    plat::TTreeNode* program(int in, int index) const { return e->InputNode(in)->Item(index); }
    // Toggles as a user's click would, so a second call on the same node takes the check away
    // again; the test of what does not fit relies on that. The node is scrolled into view first.
    void check(plat::TTreeNode* node) {
        node->MakeVisible();
        e->TSTreeView->ToggleByUser(node);
    }
    void clickBox(plat::TCheckBox* box) {
        // Aims five pixels from the left edge at mid-height, where the box itself is drawn, not at
        // the middle of the widget. It toggles, so callers look at the state first when they need
        // a given one.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
    // Every call is a new build and moves PsiVersion on by one, so a test that compares versions
    // has to count its calls. A failed build is reported but still returns whatever commands there
    // are.
    QStringList upload() {
        EXPECT_TRUE(e->BuildPsiUpload());
        return e->UploadCommands;
    }

    // Declared ahead of the window, so the folder is destroyed after it.
    devmgrtest::DatFolder dat;
    std::unique_ptr<TForm_Multi_Fun_MuL> window;
    // Borrowed from the window. After a test replaces the window this pointer is stale until make
    // sets it again.
    TTS_TFrom* e = nullptr;
};

// A PMT whose streams carry big descriptors, so its section spans packets.
TPmtInfo* widePmt(uint16_t number, uint16_t firstPid, int streams) {
    TStreamInfo* list = nullptr;
    // Runs backwards because each stream is put in front of the list, which leaves the PIDs
    // ascending from firstPid. A stream takes 5 + 2 + 100 = 107 bytes, so four make a section of
    // 12 + 428 + 4 = 444 bytes: more than the 183 + 184 that two packets hold, hence three
    // packets.
    for (int i = streams - 1; i >= 0; --i)
        list = stream(0x04, uint16_t(firstPid + i), descriptors({{0x80, Bytes(100, uint8_t(i))}}), list);
    return pmt(number, firstPid, nullptr, list);
}

} // namespace

// With two inputs and an empty tree the upload still has its full shape. The SDT goes out with no
// services, there is no PAT, and the unused slots hold null packets.
TEST_F(OutputUpload, NothingCheckedSendsTheSdtAloneAndEveryTable) {
    make(2);
    const QStringList c = upload();
    // Seven commands of seven packets fill the 49 slots, two describe the slots, then comes one
    // PID table per input, and three more close the list.
    ASSERT_EQ(c.size(), 7 + 2 + 2 + 3);
    for (int b = 0; b < 7; ++b)
        EXPECT_TRUE(c[b].startsWith(QStringLiteral("0101052911100525") + hd::ToHex(b, 2))) << b;
    // The header reads as sync byte 47, start flag with PID 0x11, payload with counter 0, and a
    // zero pointer field. The next slot is a null packet on PID 0x1FFF.
    EXPECT_EQ(SlotHeader(c, 0), "4740111000");
    EXPECT_EQ(SlotHeader(c, 1), "471FFF10FF");
    // One code byte per slot: 10 for the SDT's single packet and 48 zero bytes for the empty
    // slots, 49 in all.
    EXPECT_EQ(c[7], "0101002F1120002B10" + QString(96, '0'));
    EXPECT_EQ(c[8], "0101000A11300006010000000000");
    // After the output and input bytes come 256 pairs of two 16-bit PIDs, 1024 bytes, with FF
    // where no pair is set. The next command differs in its input byte.
    EXPECT_EQ(c[9], "0101040612A004020000" + QString("FF").repeated(1024));
    EXPECT_EQ(c[10], "0101040612A004020001" + QString("FF").repeated(1024));
    EXPECT_EQ(c.mid(11), QStringList({"01010006130000020000", "01010008130100040000947E", "01010006130200020001"}));
    const auto sdt = DecodeSdt(SectionsFromPackets(SlotPackets(c), 0x11));
    ASSERT_TRUE(sdt);
    // The version starts at 0 and is raised before the sections are built, so the first upload
    // carries 1.
    EXPECT_EQ(sdt->version, 1);
    EXPECT_EQ(sdt->tsId, 1);
    EXPECT_TRUE(sdt->services.empty());
    EXPECT_EQ(e->LastSectionList.size(), 1);
    // A time refresh resends the slots and the two commands after them, and leaves out the PID
    // tables and the closing commands.
    EXPECT_EQ(e->TimeRefreshCommands, c.mid(0, 9));
    EXPECT_EQ(e->ProgramSelections[0], 0xFF);
}

// A slot code holds the number of packets in a run in its high digit and the packet's place in
// that run in the low one. PAT and SDT give 10 10, and a three-packet PMT then gives 30 31 32.
// Sections that share a PID form one run, so two small PMTs on 0x100 give 20 21, while on two PIDs
// they give 10 10.
TEST_F(OutputUpload, SlotCodesOfTheOutputsTables) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> pat;
        int streams; // streams of each PMT
        int checked; // programmes checked, from the first
        const char* table;
    } const cases[] = {
        {"a three-packet PMT", {{1, 0x100}}, 4, 1, "1010303132"},
        {"two programmes on one PMT PID", {{1, 0x100}, {2, 0x100}}, 1, 2, "10102021"},
        {"two programmes on two PIDs", {{1, 0x100}, {2, 0x200}}, 1, 2, "10101010"},
    };
    for (const Case& c : cases) {
        make(1);
        TPatInfo* pat = nullptr;
        std::vector<TPmtInfo*> pmts;
        // The entries are taken from the last to the first because each one is put at the head, so
        // the list ends in the order of the case.
        for (auto it = c.pat.rbegin(); it != c.pat.rend(); ++it) {
            TPatInfo* entry = patList({*it});
            entry->next = pat;
            pat = entry;
        }
        for (auto [number, pid] : c.pat)
            pmts.push_back(widePmt(number, uint16_t(pid + 1), c.streams));
        input(e, 0, pat, nullptr, pmts);
        for (int i = 0; i < c.checked; ++i)
            check(program(0, i));
        const QStringList commands = upload();
        // On failure the message shows the first eight slot codes, found behind the command's 16
        // header digits. Using value here gives an empty string, not a crash, if the list is too
        // short.
        EXPECT_TRUE(SlotTableHex(commands).startsWith(c.table)) << c.what << ": " << commands.value(7).mid(16, 16).toStdString();
        // The joined PMTs still decode: their counters run on.
        const std::vector<uint8_t> packets = SlotPackets(commands);
        for (auto [number, pid] : c.pat)
            if (number <= c.checked) {
                EXPECT_TRUE(DecodePmt(SectionsFromPackets(packets, pid), number)) << c.what << " " << number;
            }
    }
}

// TDT and TOT share PID 0x14, so together they form a run of two, codes 20 and 21, with counters 0
// and 1. Either one alone is a single packet with code 10, followed by a null packet with code 00.
// Slot 0 belongs to the SDT.
TEST_F(OutputUpload, TimeTablesAndVersion) {
    make(1);
    struct Case {
        bool tdt, tot;
        std::vector<std::pair<QString, int>> expect; // header, code from slot 1
    } const cases[] = {
        {true, true, {{"4740141000", 0x20}, {"4740141100", 0x21}}},
        {false, true, {{"4740141000", 0x10}, {"471FFF10FF", 0x00}}},
        {true, false, {{"4740141000", 0x10}, {"471FFF10FF", 0x00}}},
    };
    for (const Case& c : cases) {
        // The boxes keep their state from the case before and a click toggles, so a box is clicked
        // when it differs from what the case wants.
        if (e->CheckBox1->Checked() != c.tdt)
            clickBox(e->CheckBox1);
        if (e->CheckBox2->Checked() != c.tot)
            clickBox(e->CheckBox2);
        const QStringList commands = upload();
        const std::vector<uint8_t> table = SlotTable(commands);
        for (size_t i = 0; i < c.expect.size(); ++i) {
            EXPECT_EQ(SlotHeader(commands, int(i) + 1), c.expect[i].first) << c.tdt << c.tot << i;
            EXPECT_EQ(table[i + 1], c.expect[i].second) << c.tdt << c.tot << i;
        }
        EXPECT_EQ(e->TdtInserted, c.tdt);
        EXPECT_EQ(e->TotInserted, c.tot);
    }
    // The version field of a section has five bits, so the build after 31 must wrap to 0, in the
    // section and in the editor's own count.
    e->PsiVersion = 31;
    const auto sdt = DecodeSdt(SectionsFromPackets(SlotPackets(upload()), 0x11));
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->version, 0);
    EXPECT_EQ(e->PsiVersion, 0);
}

// PAT, SDT, CAT, two PMTs, NIT and TOT, read back by a standard decoder.
// The TDT is left out: its 0x70 section has the TOT's layout, as the devices
// expect it.
TEST_F(OutputUpload, AFullOutputDecodesWithAStandardDecoder) {
    make(1);
    // The CA descriptor's last two bytes, E1 F4, carry the ECM PID in their low 13 bits: 0x1F4,
    // which returns in the PID table below.
    input(e, 0, patList({{0, 0x10}, {5, 0x100}, {9, 0x200}}),
          sdt(1, 1, service(5, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor(1, "Five")}}),
                            service(9, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor(1, "Nine")}})))),
          {pmt(5, 0x101, descriptors({{0x09, {0x0B, 0x00, 0xE1, 0xF4}}}),
               stream(0x02, 0x101, nullptr, stream(0x04, 0x102))),
           pmt(9, 0x201, nullptr, stream(0x02, 0x201, nullptr, stream(0x04, 0x202)))},
          catList({{0x0B00, 0x300}}));
    check(program(0, 0));
    check(program(0, 1));
    check(e->GroupNode("CAT")->Item(0));
    // The NIT group has to be selected before N1Click, which then puts a new entry under it; that
    // entry is checked like any other node.
    e->TSTreeView->SetSelected(e->GroupNode("NIT"));
    e->N1Click();
    check(e->GroupNode("NIT")->Item(0));
    clickBox(e->CheckBox2);
    const QStringList commands = upload();
    const std::vector<uint8_t> packets = SlotPackets(commands);
    // The packet count does not depend on how many sections there are: unused slots are sent as
    // null packets.
    ASSERT_EQ(packets.size(), 49u * 188);

    const auto pat = DecodePat(SectionsFromPackets(packets, 0));
    ASSERT_TRUE(pat);
    auto programs = pat->programs;
    // Sorted so that the comparison does not depend on where the PAT places the network entry,
    // programme 0.
    std::sort(programs.begin(), programs.end());
    EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {5, 0x100}, {9, 0x200}}));
    const auto sdtTable = DecodeSdt(SectionsFromPackets(packets, 0x11));
    const auto cat = DecodeCat(SectionsFromPackets(packets, 1));
    const auto five = DecodePmt(SectionsFromPackets(packets, 0x100), 5);
    const auto nine = DecodePmt(SectionsFromPackets(packets, 0x200), 9);
    const auto nit = DecodeNit(SectionsFromPackets(packets, 0x10));
    const auto tot = DecodeTot(SectionsFromPackets(packets, 0x14));
    ASSERT_TRUE(sdtTable && cat && five && nine && nit && tot);
    // One version number serves the whole upload. The TOT is absent from this list because its
    // section has no version field.
    for (int version : {pat->version, sdtTable->version, cat->version, five->version, nine->version, nit->version})
        EXPECT_EQ(version, 1);
    EXPECT_EQ(sdtTable->services.size(), 2u);
    EXPECT_EQ(five->streams.size(), 2u);
    EXPECT_EQ(five->descriptors.at(0).tag, 0x09);
    EXPECT_EQ(cat->descriptors.size(), 1u);
    EXPECT_EQ(tot->tableId, 0x73);

    // The input's PID table: programme 5's PCR, ECM, streams; programme 9's;
    // the CA entry's EMM.
    const PidTable t = ReadPidTable(commands[9]);
    // Repeated PIDs are not merged: 0x101 stands once as PCR and once as stream. PIDs taken from
    // the tree map to themselves here, without the marking that grid rows get.
    EXPECT_EQ(t.pairs, (std::vector<std::pair<int, int>>{{0x101, 0x101}, {0x1F4, 0x1F4}, {0x101, 0x101},
                                                         {0x102, 0x102}, {0x201, 0x201}, {0x201, 0x201},
                                                         {0x202, 0x202}, {0x300, 0x300}}));
    // Two bytes per checked programme, the input and the programme's index under it: 0,0 for
    // programme 5 and 0,1 for programme 9. FF marks the unused rest.
    EXPECT_EQ(std::vector<uint8_t>(e->ProgramSelections.begin(), e->ProgramSelections.begin() + 6),
              (std::vector<uint8_t>{0, 0, 0, 1, 0xFF, 0xFF}));
    EXPECT_EQ(e->CatSelections[0], 0);
    EXPECT_EQ(e->CatSelections[1], 0xFF);
}

// Service type 2 is radio, so the MPEG video stream of type 0x02 is dropped from the PMT, and its
// PID 0x101 from the PID table. The two equal pairs left are the PCR and the audio stream, both on
// 0x102.
TEST_F(OutputUpload, ARadioServiceCarriesNoVideo) {
    make(1);
    input(e, 0, patList({{3, 0x100}}),
          sdt(1, 1, service(3, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor(2, "Radio")}}))),
          {pmt(3, 0x102, nullptr, stream(0x02, 0x101, nullptr, stream(0x04, 0x102)))});
    check(program(0, 0));
    const QStringList commands = upload();
    const auto p = DecodePmt(SectionsFromPackets(SlotPackets(commands), 0x100), 3);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->streams.size(), 1u);
    EXPECT_EQ(p->streams[0].type, 0x04);
    EXPECT_EQ(ReadPidTable(commands[9]).pairs, (std::vector<std::pair<int, int>>{{0x102, 0x102}, {0x102, 0x102}}));
}

// A checked programme whose PMT cannot go out (no PMT read, or no output
// PAT entry to give it a PID) ahead of another: it is in none of the tables,
// has no selection and no PID pairs, and the box names it; the other
// programme's selection is the first, as its PAT entry is.
TEST_F(OutputUpload, AProgrammeWhosePmtCannotGoOutLeavesTheWholeUpload) {
    struct Case {
        const char* what;
        bool pmtRead, patEntry;
    } const cases[] = {{"no PMT read", false, true}, {"no output PAT entry", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old window is destroyed before its successor is constructed; assigning the new one
        // directly would have both alive for a moment.
        window.reset();
        window = std::make_unique<TForm_Multi_Fun_MuL>();
        make(1);
        std::vector<TPmtInfo*> pmts;
        if (c.pmtRead)
            pmts.push_back(pmt(5, 0x101, nullptr, stream(0x02, 0x101)));
        pmts.push_back(pmt(9, 0x201, nullptr, stream(0x02, 0x201)));
        input(e, 0, patList({{5, 0x100}, {9, 0x200}}),
              sdt(1, 1, service(5, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor(1, "Five")}}),
                                service(9, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor(1, "Nine")}})))),
              pmts);
        if (!c.patEntry) {
            ProgramNodeData* five = e->ProgramDataOf(program(0, 0));
            // The pointer is cleared along with the free, so the editor sees a missing entry and
            // not a dangling one. This comes before the programme is checked.
            FreePatList(five->OutputPat);
            five->OutputPat = nullptr;
        }
        check(program(0, 0));
        check(program(0, 1));
        QStringList commands;
        {
            ScriptedDialogs dialogs;
            commands = upload();
            EXPECT_EQ(dialogs.texts(),
                      QStringList{"These programs were left out of the upload (PAT, SDT, PMT and PID map): 5"});
        }
        const std::vector<uint8_t> packets = SlotPackets(commands);
        const auto pat = DecodePat(SectionsFromPackets(packets, 0));
        ASSERT_TRUE(pat);
        // The entry for programme 0 on PID 0x10 comes from the output side; the input's PAT above
        // has none.
        EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {9, 0x200}}));
        const auto services = DecodeSdt(SectionsFromPackets(packets, 0x11));
        ASSERT_TRUE(services);
        ASSERT_EQ(services->services.size(), 1u);
        EXPECT_EQ(services->services[0].serviceId, 9);
        EXPECT_TRUE(SectionsFromPackets(packets, 0x100).empty());
        EXPECT_TRUE(DecodePmt(SectionsFromPackets(packets, 0x200), 9));
        EXPECT_EQ(ReadPidTable(commands[9]).pairs, (std::vector<std::pair<int, int>>{{0x201, 0x201}, {0x201, 0x201}}));
        // Programme 9 moves to the first place in the table but keeps its tree index 1, so the
        // bytes are 0,1 and not 0,0.
        EXPECT_EQ(std::vector<uint8_t>(e->ProgramSelections.begin(), e->ProgramSelections.begin() + 4),
                  (std::vector<uint8_t>{0, 1, 0xFF, 0xFF}));
        // The time refresh rebuilds the same list, without a word.
        const QStringList sent = e->LastSectionList;
        // Emptied first, so that the comparison below cannot pass on the list left by the upload.
        e->LastSectionList.clear();
        ScriptedDialogs none;
        e->RebuildSectionList();
        EXPECT_EQ(e->LastSectionList, sent);
        EXPECT_TRUE(none.texts().isEmpty());
    }
}

// A programme whose PMT passes the 1024 bytes of a section, first, middle
// or last of three, goes out of the upload whole: PAT, SDT, PID table and
// selection; the others keep their order; one box gives why and names it.
TEST_F(OutputUpload, AProgrammeWhosePmtIsTooLongLeavesTheWholeUploadWhereverItStands) {
    // The -1 is the control run: nothing is too long, all three programmes go and no box appears.
    for (int tooLong : {-1, 0, 1, 2}) {
        SCOPED_TRACE(tooLong);
        window.reset();
        window = std::make_unique<TForm_Multi_Fun_MuL>();
        make(1);
        input(e, 0, patList({{1, 0x100}, {2, 0x200}, {3, 0x300}}),
              sdt(1, 1, service(1, 0, 1, 4, 0, nullptr, service(2, 0, 1, 4, 0, nullptr, service(3, 0, 1, 4, 0, nullptr)))),
              {pmt(1, 0x101, nullptr, stream(0x02, 0x101)), pmt(2, 0x201, nullptr, stream(0x02, 0x201)),
               pmt(3, 0x301, nullptr, stream(0x02, 0x301))});
        for (int i = 0; i < 3; ++i)
            check(program(0, i));
        if (tooLong >= 0) {
            // The output's own PMT record is changed after checking, with its old descriptors
            // freed. The 1100 bytes of new ones pass the section limit of 1024 by themselves.
            TPmtInfo* output = e->ProgramDataOf(program(0, tooLong))->OutputPmt;
            FreeDescriptorList(output->descriptors);
            output->descriptors = descriptorsOfBytes(1100);
        }
        // Programme numbers are the tree index plus one. With tooLong at 1 this holds 1 and 3, and
        // every list below is compared with it in order.
        std::vector<int> kept;
        for (int i = 0; i < 3; ++i)
            if (i != tooLong)
                kept.push_back(i + 1);
        QStringList commands;
        {
            ScriptedDialogs dialogs;
            commands = upload();
            if (tooLong < 0) {
                EXPECT_EQ(dialogs.texts(), QStringList{});
            } else {
                ASSERT_EQ(dialogs.texts().size(), 1);
                const QStringList lines = dialogs.texts()[0].split('\n');
                EXPECT_TRUE(lines.first().startsWith("The PMT section is ")) << lines.first().toStdString();
                EXPECT_EQ(lines.last(), QStringLiteral("These programs were left out of the upload (PAT, SDT, PMT and "
                                                       "PID map): %1")
                                            .arg(tooLong + 1));
            }
        }
        const std::vector<uint8_t> packets = SlotPackets(commands);
        const auto pat = DecodePat(SectionsFromPackets(packets, 0));
        ASSERT_TRUE(pat);
        std::vector<int> inPat, withPmt, services;
        for (const auto& [number, pid] : pat->programs) {
            // Programme 0 is the network entry, whose PID leads to no PMT.
            if (number == 0)
                continue;
            inPat.push_back(number);
            if (DecodePmt(SectionsFromPackets(packets, pid), number))
                withPmt.push_back(number);
        }
        EXPECT_EQ(inPat, kept);
        EXPECT_EQ(withPmt, kept);
        const auto sdt = DecodeSdt(SectionsFromPackets(packets, 0x11));
        ASSERT_TRUE(sdt);
        for (const auto& service : sdt->services)
            services.push_back(service.serviceId);
        EXPECT_EQ(services, kept);
        // The PID table pairs the PCR and stream of each programme sent.
        std::vector<std::pair<int, int>> pairs;
        // Programme n has its PCR and its one stream on the same PID, so with 1 and 3 kept the
        // pairs are 0x101 twice, then 0x301 twice.
        for (int n : kept)
            pairs.insert(pairs.end(), {{0x101 + 0x100 * (n - 1), 0x101 + 0x100 * (n - 1)},
                                       {0x101 + 0x100 * (n - 1), 0x101 + 0x100 * (n - 1)}});
        EXPECT_EQ(ReadPidTable(commands[9]).pairs, pairs);
        std::vector<uint8_t> selections;
        for (int n : kept)
            selections.insert(selections.end(), {0, uint8_t(n - 1)});
        // The closing FF pair proves that nothing follows the kept programmes. For 1 and 3 the
        // whole run is 0,0,0,2,FF,FF.
        selections.insert(selections.end(), {0xFF, 0xFF});
        EXPECT_EQ(std::vector<uint8_t>(e->ProgramSelections.begin(), e->ProgramSelections.begin() + selections.size()),
                  selections);
    }
}

// Grid rows take zero-based output and input numbers but show them from 1. The sent PIDs are
// marked with 0xA000, so 0x100 becomes 0xA100 and 0x1FFE becomes 0xBFFE. The row with 1FFF, the
// null packet PID, is dropped, and the other rows for that input still go.
TEST_F(OutputUpload, GridRowsGoToTheirOutputAndInput) {
    make(2, 2);
    TTS_TFrom* second = window->OutputEditors.at(1);
    window->AddGridRow(1, 0, "0100", "0200"); // shown as 2, 1
    window->AddGridRow(0, 0, "0101", "0201"); // the first output's
    window->AddGridRow(1, 1, "0102", "0202"); // input 2
    window->AddGridRow(1, 0, "1FFF", "0203"); // out of range
    window->AddGridRow(1, 0, "30", "1FFE");
    ASSERT_EQ(window->StringGrid1->Cells(0, 1), "2");
    ASSERT_EQ(window->StringGrid1->Cells(1, 1), "1");
    ASSERT_TRUE(second->BuildPsiUpload());
    // PID tables start at command 9, one per input in order, so input 2 is found at command 10.
    const PidTable input0 = ReadPidTable(second->UploadCommands[9]);
    EXPECT_EQ(input0.output, 1);
    EXPECT_EQ(input0.input, 0);
    EXPECT_EQ(input0.pairs, (std::vector<std::pair<int, int>>{{0xA100, 0xA200}, {0xA030, 0xBFFE}}));
    EXPECT_TRUE(second->UploadCommands[9].startsWith("0101040612A004020100A100A200"));
    EXPECT_EQ(ReadPidTable(second->UploadCommands[10]).pairs, (std::vector<std::pair<int, int>>{{0xA102, 0xA202}}));
}

// What does not fit the device is left out alone: a programme whose PMT has
// no slot leaves the PAT, SDT, PID table and selection with it, a table too
// long and the PID pairs past 256 are named in one box; everything else of
// the upload goes.
TEST_F(OutputUpload, WhatDoesNotFitTheDeviceIsLeftOutAndTheRestGoes) {
    make(1);
    // 46 programmes: PAT (2 packets), SDT and 46 PMTs fill all 49 slots.
    TPatInfo* pat = nullptr;
    std::vector<TPmtInfo*> pmts;
    // Built from 47 down to 1 by putting each entry at the head, which leaves the programmes
    // ascending.
    for (int i = 47; i >= 1; --i) {
        TPatInfo* entry = patList({{uint16_t(i), uint16_t(0x100 + i)}});
        entry->next = pat;
        pat = entry;
    }
    for (int i = 1; i <= 47; ++i)
        pmts.push_back(pmt(uint16_t(i), uint16_t(0x800 + i), nullptr, stream(0x04, uint16_t(0x800 + i))));
    input(e, 0, pat, nullptr, pmts);
    for (int i = 0; i < 46; ++i)
        check(program(0, i));
    const QStringList full = upload();
    // The PAT has 46 programmes and the network entry: 8 + 47 * 4 + 4 = 200 bytes, more than the
    // 183 of a first packet, hence 20 21. The SDT and 46 PMTs add 47 single packets, 49 slots in
    // all.
    EXPECT_EQ(SlotTableHex(full), "2021" + QString("10").repeated(47));
    EXPECT_EQ(full[8], "0101000A11300006FFFFFFFFFFFF");

    // A 50th packet: programme 47 goes out of the upload whole and is
    // named; the slots go as they were.
    check(program(0, 46));
    uint16_t version = e->PsiVersion;
    {
        ScriptedDialogs dialogs;
        EXPECT_TRUE(e->BuildPsiUpload());
        EXPECT_EQ(dialogs.texts(),
                  QStringList{"These programs were left out of the upload (PAT, SDT, PMT and PID map): 47"});
    }
    // Leaving something out still counts as a build, so the version moves on.
    EXPECT_EQ(e->PsiVersion, version + 1);
    EXPECT_EQ(e->UploadCommands.size(), full.size());
    EXPECT_EQ(SlotTableHex(e->UploadCommands), SlotTableHex(full));
    const std::vector<uint8_t> packets = SlotPackets(e->UploadCommands);
    const auto sentPat = DecodePat(SectionsFromPackets(packets, 0));
    ASSERT_TRUE(sentPat);
    EXPECT_EQ(sentPat->programs.size(), 1u + 46);
    for (const auto& [number, pid] : sentPat->programs)
        EXPECT_NE(number, 47);
    EXPECT_TRUE(SectionsFromPackets(packets, 0x12F).empty());
    EXPECT_EQ(ReadPidTable(e->UploadCommands[9]).pairs.size(), 46u * 2);
    // The 46th programme sits at bytes 90 and 91, and byte 92 is already unused.
    EXPECT_EQ(e->ProgramSelections[2 * 45 + 1], 45);
    EXPECT_EQ(e->ProgramSelections[2 * 46], 0xFF);
    // The list has one entry per section, not per packet: the two-packet PAT counts once, beside
    // the SDT and 46 PMTs.
    EXPECT_EQ(e->LastSectionList.size(), 2 + 46);
    // Toggles programme 47 off again, so that the next box is about the PID pairs alone.
    check(program(0, 46));

    // 257 grid rows on top: the table carries the first 256 pairs, the box
    // names the ones left out, and the upload goes.
    for (int i = 0; i < 257; ++i)
        window->AddGridRow(0, 0, "0100", "0200");
    {
        ScriptedDialogs dialogs;
        EXPECT_TRUE(e->BuildPsiUpload());
        ASSERT_EQ(dialogs.texts().size(), 1);
        QStringList leftOut;
        // The tree's 46 * 2 = 92 pairs come first and leave room for 164 grid rows, so 93 of the
        // 257 are named.
        for (int i = 0; i < 46 * 2 + 257 - 256; ++i)
            leftOut << "A100->A200";
        const QString left = leftOut.join(", ");
        EXPECT_EQ(dialogs.texts().front(),
                  "Input 1 has more than 256 PID pairs for this output; these were left out: " + left);
    }
    const auto table = ReadPidTable(e->UploadCommands[9]);
    ASSERT_EQ(table.pairs.size(), 256u);
    EXPECT_EQ(table.pairs.back(), std::make_pair(0xA100, 0xA200));
    EXPECT_EQ(e->UploadCommands.size(), full.size());

    // A NIT of 2036 bytes is left out and named; the other tables go.
    for (int i = 0; i < 257; ++i)
        window->DeleteGridRow(1);
    e->TSTreeView->SetSelected(e->GroupNode("NIT"));
    e->N1Click();
    plat::TTreeNode* entry = e->GroupNode("NIT")->Item(0);
    check(entry);
    for (int i = 0; i < 10; ++i) {
        // Ten descriptors of 202 bytes make 2020, and the 16 fixed bytes of a NIT section bring it
        // to the 2036 named in the box.
        TDescriptorInfo* d = descriptors({{0x80, Bytes(200, uint8_t(i))}});
        d->next = e->NitDataOf(entry)->Nit->descriptors;
        e->NitDataOf(entry)->Nit->descriptors = d;
    }
    version = e->PsiVersion;
    {
        ScriptedDialogs dialogs;
        EXPECT_TRUE(e->BuildPsiUpload());
        EXPECT_EQ(dialogs.texts(), QStringList{"The NIT section is 2036 bytes; a section holds at most 1024. Remove "
                                               "transport streams or descriptors."});
    }
    EXPECT_EQ(e->PsiVersion, version + 1);
    EXPECT_EQ(SlotTableHex(e->UploadCommands), SlotTableHex(full));
    EXPECT_TRUE(SectionsFromPackets(SlotPackets(e->UploadCommands), 0x10).empty());
}

// Passing either limit refuses the whole build, unlike tables that do not fit: one message, no
// commands, and the version stays at 0.
TEST_F(OutputUpload, MoreSelectionsThanTheDeviceHoldsAreRefused) {
    struct Case {
        int programs, cats;
        QString message;
    } const cases[] = {
        {101, 0, "More than 100 programmes are checked for this output. Nothing was sent."},
        {0, 51, "More than 50 CA entries are checked for this output. Nothing was sent."},
    };
    for (const Case& c : cases) {
        make(1);
        TPatInfo* pat = nullptr;
        for (int i = c.programs; i >= 1; --i) {
            TPatInfo* entry = patList({{uint16_t(i), uint16_t(0x100 + i)}});
            entry->next = pat;
            pat = entry;
        }
        TCatInfo* cats = nullptr;
        // This list comes out in reverse order, which does not matter because every entry gets
        // checked.
        for (int i = 0; i < c.cats; ++i) {
            TCatInfo* entry = catList({{uint16_t(0x0B00 + i), uint16_t(0x300 + i)}});
            entry->next = cats;
            cats = entry;
        }
        // No PMTs are given, yet the box about programmes left out must not appear: the limit is
        // tested first and ends the build.
        input(e, 0, pat, nullptr, {}, cats);
        // Set as a read-back sets them: no PID allocation in between.
        for (int i = 0; i < c.programs; ++i)
            program(0, i)->SetStateIndex(plat::csChecked);
        for (int i = 0; i < c.cats; ++i)
            e->GroupNode("CAT")->Item(i)->SetStateIndex(plat::csChecked);
        ScriptedDialogs dialogs;
        EXPECT_FALSE(e->BuildPsiUpload());
        EXPECT_EQ(dialogs.texts(), QStringList{c.message});
        EXPECT_TRUE(e->UploadCommands.isEmpty());
        EXPECT_EQ(e->PsiVersion, 0);
    }
}

TEST_F(OutputUpload, TheTimerRefreshesTheTimePackets) {
    make(1);
    int clicks = 0;
    // Replaces the button's handler with a counter, so a click made by the timer is counted and
    // nothing is sent. The ticks are called directly; the timer itself stays off.
    e->Button12->OnClick = [&] { ++clicks; };
    EXPECT_FALSE(e->Timer1->Enabled());
    EXPECT_EQ(e->Timer1->Interval(), 30000);

    // No time table: the tick rebuilds the list and sends nothing.
    e->Timer1Timer();
    EXPECT_EQ(e->LastSectionList.size(), 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(e->PsiVersion, 0);

    clickBox(e->CheckBox1);
    clickBox(e->CheckBox2);
    upload();
    ASSERT_EQ(e->LastSectionList.size(), 3);
    // Stale time packets are replaced by fresh ones.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    e->LastSectionList[1] = psi::TimeSectionPacketHex(psi::BuildTdtSectionHex(0, old), 0);
    e->LastSectionList[2] = psi::TimeSectionPacketHex(psi::BuildTotSectionHex(0, old), 1);
    const QStringList stale = e->LastSectionList;
    e->Timer1Timer();
    EXPECT_EQ(clicks, 1);
    // The SDT entry must pass through unchanged; the tick replaces the time packets and keeps the
    // TOT's counter of 1, since it follows the TDT on the same PID.
    EXPECT_EQ(e->LastSectionList[0], stale[0]);
    EXPECT_NE(e->LastSectionList[1], stale[1]);
    EXPECT_NE(e->LastSectionList[2], stale[2]);
    EXPECT_TRUE(e->LastSectionList[2].startsWith("4740141100"));
    // Seven slot commands and the two that describe the slots, as after an upload. The codes 10 20
    // 21 are the SDT and the run of two time packets.
    ASSERT_EQ(e->TimeRefreshCommands.size(), 9);
    EXPECT_EQ(SlotHeader(e->TimeRefreshCommands, 2), "4740141100");
    EXPECT_TRUE(SlotTableHex(e->TimeRefreshCommands).startsWith("102021"));
    const auto tot = DecodeTot(SectionsFromPackets(SlotPackets(e->TimeRefreshCommands), 0x14));
    EXPECT_TRUE(tot);

    // An empty list is rebuilt from the tree with the flags, no new version.
    e->LastSectionList.clear();
    // Repeaters would take a new version for changed tables, so a refresh of the time alone must
    // leave the number as it is.
    const uint16_t version = e->PsiVersion;
    e->Timer1Timer();
    EXPECT_EQ(e->LastSectionList.size(), 3);
    EXPECT_EQ(e->PsiVersion, version);
    EXPECT_EQ(clicks, 2);
}
