// The transport-stream editor's output channels: programs and CA systems
// taken from inputs, the popup menu items, the network PID and CA descriptor
// commits, the PID list and its dialog, and the sections an output gives.
#include "devmgr/core/PidDialog.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/Modal.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/ParsedTables.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionDemux.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Channels are numbered through inputs and outputs together, so after inputs 0 and 1 the only
// output is channel 2.
constexpr int kOut = 2;

// Program 1 (PMT 0100, PCR and video 0101, audio 0102 with an ECM on
// `ecmPid`), its service "News" and a CA system 4A02 on EMM `emmPid`.
struct Input : ParsedInput {
    // The two PIDs can be made equal, so that a program's ECM and the CAT's EMM share one PID.
    // Without a service the input has no SDT at all.
    explicit Input(uint16_t ecmPid = 0x0300, uint16_t emmPid = 0x0200, bool withService = true) {
        addPat(patList({{0, 0x10}, {1, 0x100}}), 1);
        // The body of a CA descriptor: the system id, then three set reserved bits above a 13-bit
        // PID. ECM PID 0300 becomes the bytes E3 00.
        const uint8_t ecm[] = {0x4A, 0x02, uint8_t(0xE0 | (ecmPid >> 8)), uint8_t(ecmPid & 0xFF)};
        // The inner stream call is the link to the next stream, so video comes first and audio
        // second. On the audio stream the private descriptor is item 0 and the CA descriptor item
        // 1, and tests index them that way.
        addPmt(pmt(1, 0x101, nullptr,
                   stream(0x02, 0x101, nullptr,
                          stream(0x04, 0x102, descriptors({{0xFE, {0}}, {0x09, Bytes(ecm, ecm + 4)}})))),
               0x100);
        if (withService)
            addSdt(sdt(1, 1, service(1, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 4, 'N', 'e', 'w', 's'}}}))));
        addCat(catList({{0x4A02, emmPid}}));
    }
    // Only sets the editor's lists for the channel. No tree nodes appear until ShowChannelTables
    // is called, which add does.
    void fill(TTSForm& f, int channel) const {
        f.PatLists[channel] = pats;
        f.PatTsIds[channel] = {1};
        f.PmtLists[channel] = pmts;
        f.SdtActual[channel] = sdts;
        f.CatLists[channel] = cats;
    }
};

// Two inputs, one output (channel 2), English.
struct Output : Editor {
    testsupport::ScriptedDialogs dialogs;
    Output() : Editor(2, 2, 1) {}

    // Takes program 1 of the input into the output the way the editor does it, by node path and
    // number. It may be repeated for the same input: each call adds one more program under a new
    // number.
    void add(int input) {
        f->ShowChannelTables(input);
        // The section's first child is program 1 although the PAT list begins with entry 0,
        // because the network entry has no node here.
        plat::TTreeNode* program = table(input, "PAT")->Item(0)->Item(0);
        f->AddProgramByNumber(f->NodePath(program), "0001", kOut, input);
    }
    // Fires a menu item without opening the menu. The item acts on the selected tree node, so
    // callers select first. It is found by object name, which does not change with the caption's
    // language.
    void trigger(QMenu* menu, const char* item) const {
        for (QAction* a : menu->actions())
            if (a->objectName() == item) {
                a->trigger();
                return;
            }
        // Reached only when no action has the name. The failure is recorded and the test goes on.
        ADD_FAILURE() << "no menu item " << item;
    }
    // Writes the output's PID map as "input>output:kind", PIDs in four hex digits and kind in
    // decimal, so an ECM moved from 0300 to 0022 reads "0300>0022:29". The index is 0 because maps
    // are counted per output, unlike channels. The input number is not shown.
    QString maps() const {
        QStringList out;
        for (const TPID& e : f->PidMaps[0])
            out << QString("%1>%2:%3")
                       .arg((e.InputPid[0] << 8) | e.InputPid[1], 4, 16, QChar('0'))
                       .arg((e.OutputPid[0] << 8) | e.OutputPid[1], 4, 16, QChar('0'))
                       .arg(e.Kind)
                       .toUpper();
        return out.join(' ');
    }
    // Reads the lines as displayed. They can lag behind the map that maps() reads, and the PID
    // list test relies on telling the two apart.
    QStringList pidListNodes() const {
        QStringList out;
        for (int i = 0; i < table(kOut, "PIDList")->Count(); ++i)
            out << table(kOut, "PIDList")->Item(i)->Text();
        return out;
    }
};

// An output that took input 1's program 1.
struct OneProgram : Output {
    Input in;
    explicit OneProgram(uint16_t ecmPid = 0x0300, uint16_t emmPid = 0x0200, bool withService = true)
        : in(ecmPid, emmPid, withService) {
        // The lists have to be in place before add, which builds the input's nodes from them and
        // looks the program up there.
        in.fill(*f, 0);
        add(0);
    }
};

// Sections of one table out of the packets the section library gives.
std::vector<Bytes> sectionsOf(int count, const uint8_t* packets) {
    // The count from the section library is a length in bytes. The demultiplexer puts the packets
    // back together into whole sections, and each one must have a correct CRC.
    SectionDemux demux;
    demux.Feed(packets, size_t(count));
    std::vector<Bytes> out;
    for (const auto& s : demux.sections()) {
        EXPECT_TRUE(psi::SectionCrcOk(QByteArrayView(s.bytes.data(), qsizetype(s.bytes.size()))));
        out.push_back(s.bytes);
    }
    return out;
}

// Reads a big-endian 16-bit value without a bounds check. PIDs and lengths share their two bytes
// with reserved bits, so callers mask: E0 21 reads as E021, and with 1FFF as PID 0021.
int u16(const Bytes& b, size_t at) {
    return (b[at] << 8) | b[at + 1];
}

} // namespace

TEST(TSFormTransfer, TwoProgramsAndACaSystemGiveSectionsWithTheAllocatedNumbersAndPids) {
    // Both inputs carry the same program number and the same PIDs, so taking both forces the
    // output to hand out new ones.
    Input first, second;
    Output o;
    first.fill(*o.f, 0);
    second.fill(*o.f, 1);
    // With this on, the output allocates PIDs in sequence from 0020. In the tests that leave it
    // alone, PIDs keep their input values, such as 0300>0300.
    o.f->AutoSort = true;
    // PIDs are handed out in the order things are added: 0020 to 0023 for the first program, 0024
    // to 0027 for the second, then 0028 for the EMM. Another order would change the numbers
    // expected below.
    o.add(0);
    o.add(1);
    o.f->PassCaSystem(first.cats[0], 0, kOut);
    TTSForm* f = o.f;
    EXPECT_EQ(o.dump(f->ChannelNode(kOut)).filter("Program_No.").mid(0, 2),
              QStringList({"PAT/PAT:Transport_Stream_ID:0001/Program_No.:1 News",
                           "PAT/PAT:Transport_Stream_ID:0001/Program_No.:2 News"}));
    EXPECT_TRUE(o.dump(f->ChannelNode(kOut)).contains("CAT/CAT/CAS_SYS_ID:4A02 EMM_PID:0028"));
    EXPECT_EQ(o.pidListNodes().first(), "Input=1;0100->0020");
    EXPECT_EQ(o.pidListNodes().last(), "Input=1;0200->0028");

    // PAT: programs 1 and 2 on 0020 and 0024, the network entry first.
    const uint8_t* out = nullptr;
    int n = CreatePAT(&out, 0, f->PatLists[kOut][0], 1, int(f->PatTsIds[kOut][0]), 0x10);
    auto pat = sectionsOf(n, out);
    ASSERT_EQ(pat.size(), 1);
    EXPECT_EQ(pat[0][0], 0x00);
    EXPECT_EQ(u16(pat[0], 3), 1);
    // In a PAT section the entries start at byte 8 and take four bytes each: the number, then the
    // PID under three reserved bits. The three entries checked are therefore at 8, 12 and 16.
    EXPECT_EQ(u16(pat[0], 8), 0);
    EXPECT_EQ(u16(pat[0], 10) & 0x1FFF, 0x0010);
    EXPECT_EQ(u16(pat[0], 12), 1);
    EXPECT_EQ(u16(pat[0], 14) & 0x1FFF, 0x0020);
    EXPECT_EQ(u16(pat[0], 16), 2);
    EXPECT_EQ(u16(pat[0], 18) & 0x1FFF, 0x0024);

    // PMTs: PCR and streams on their new PIDs, the ECM moved with them (a
    // stream's CA descriptors take their PIDs before the stream).
    const struct {
        // PCR and video are equal because they share PID 0101 in the input and must still share
        // one afterwards. The ECM gets 22 before its audio stream gets 23, and the second program
        // repeats the pattern four higher.
        int number, pmtPid, pcr, video, audio, ecm;
    } programs[] = {{1, 0x20, 0x21, 0x21, 0x23, 0x22}, {2, 0x24, 0x25, 0x25, 0x27, 0x26}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        n = CreatePMT(&out, programs[i].pmtPid, 1, 0, f->PmtLists[kOut][i]);
        auto pmt = sectionsOf(n, out);
        ASSERT_EQ(pmt.size(), 1);
        const Bytes& s = pmt[0];
        EXPECT_EQ(s[0], 0x02);
        EXPECT_EQ(u16(s, 3), programs[i].number);
        EXPECT_EQ(u16(s, 8) & 0x1FFF, programs[i].pcr);
        // The program descriptors start at byte 12 and their length is in bytes 10 and 11. With
        // none present, the first stream is at 12.
        size_t at = 12 + (u16(s, 10) & 0x0FFF);
        EXPECT_EQ(s[at], 0x02);
        EXPECT_EQ(u16(s, at + 1) & 0x1FFF, programs[i].video);
        // Steps over the video entry: five fixed bytes and its descriptors. It has none, so audio
        // follows at 17.
        at += 5 + (u16(s, at + 3) & 0x0FFF);
        EXPECT_EQ(s[at], 0x04);
        EXPECT_EQ(u16(s, at + 1) & 0x1FFF, programs[i].audio);
        // FE, then the CA descriptor: tag 09, length 4, system 4A02, PID.
        EXPECT_EQ(s[at + 5 + 3], 0x09);
        // The descriptors start at at + 5, and the private one takes three bytes: tag, length and
        // one data byte. The CA descriptor's tag is thus at + 8, its system at + 10 and its PID at
        // + 12.
        EXPECT_EQ(u16(s, at + 5 + 5), 0x4A02);
        EXPECT_EQ(u16(s, at + 5 + 7) & 0x1FFF, programs[i].ecm);
    }
    // The two entries look alike on the input side because both inputs use 0300 and the text
    // leaves out the input. Each must lead to the ECM PID of its own program.
    EXPECT_EQ(o.maps().split(' ').filter(":29"), QStringList({"0300>0022:29", "0300>0026:29"}));

    // SDT: services 1 and 2 named News.
    intptr_t cell = 0;
    n = CreateSDT(&out, f->SdtActual[kOut][0], &cell, 1);
    auto sdt = sectionsOf(n, out);
    ASSERT_EQ(sdt.size(), 1);
    EXPECT_EQ(sdt[0][0], 0x42);
    EXPECT_EQ(u16(sdt[0], 3), 1);
    EXPECT_EQ(u16(sdt[0], 8), 1);
    EXPECT_EQ(u16(sdt[0], 11), 1);
    // Services start at byte 11 with five fixed bytes, the last two holding the descriptor length.
    // The News descriptor takes nine bytes, so the second service is at 11 + 5 + 9 = 25.
    const size_t second_ = 11 + 5 + (u16(sdt[0], 14) & 0x0FFF);
    EXPECT_EQ(u16(sdt[0], second_), 2);

    // CAT: the CA system on its allocated EMM PID.
    n = CreateCAT(&out, f->CatLists[kOut][0], 0, 1);
    auto cat = sectionsOf(n, out);
    ASSERT_EQ(cat.size(), 1);
    EXPECT_EQ(cat[0][0], 0x01);
    // The CAT's descriptors start at byte 8: tag, length, system id at 10, PID at 12.
    EXPECT_EQ(cat[0][8], 0x09);
    EXPECT_EQ(u16(cat[0], 10), 0x4A02);
    EXPECT_EQ(u16(cat[0], 12) & 0x1FFF, 0x0028);
}

TEST(TSFormTransfer, RefusalsShowTheirMessagesAndLeaveTheOutputAlone) {
    Input in;
    // Services without a name: a hundred of them still fit the SDT's section.
    FreeDescriptorList(in.sdts[0]->services->descriptors);
    Output o;
    in.fill(*o.f, 0);
    o.f->ShowChannelTables(0);
    plat::TTreeNode* program = o.table(0, "PAT")->Item(0)->Item(0);
    // The input's PAT has no program 7, so the lookup by number fails and nothing is added.
    o.f->AddProgramByNumber(o.f->NodePath(program), "0007", kOut, 0);
    EXPECT_EQ(o.dialogs.last().text, "Could not find programs info in PAT, fail to output.");
    // Fills the output to its limit with the same program a hundred times.
    for (int i = 0; i < 100; ++i)
        o.add(0);
    // Forgets earlier messages, so the check below can be met only by the one that the 101st
    // attempt raises.
    o.dialogs.clear();
    o.add(0);
    EXPECT_EQ(o.dialogs.last().text, "The output already carries 100 programs; no more can be added.");
    EXPECT_EQ(o.table(kOut, "PAT")->Item(0)->Count(), 100);
}

TEST(TSFormTransfer, RemovingAnInputsProgramsThroughTheOwner) {
    OneProgram o;
    // The CA system comes from the same input but belongs to no program. It is here to show that
    // removing the programs leaves it in place.
    o.f->PassCaSystem(o.in.cats[0], 0, kOut);
    o.owner->RemoveInputProgramsFromOutput(0, kOut);
    // An emptied PAT or SDT keeps its slot in the list with a null pointer, while the PMT list,
    // one entry per program, becomes empty. In the tree the PAT's section node stays, without
    // children.
    EXPECT_EQ(o.f->PatLists[kOut][0], nullptr);
    EXPECT_TRUE(o.f->PmtLists[kOut].empty());
    EXPECT_EQ(o.f->SdtActual[kOut][0], nullptr);
    EXPECT_EQ(o.table(kOut, "PAT")->Item(0)->Count(), 0);
    EXPECT_EQ(o.table(kOut, "PMT")->Count(), 0);
    // Only the EMM entry, still in the CAT, is left.
    EXPECT_EQ(o.maps(), "0200>0200:28");
    EXPECT_EQ(o.pidListNodes(), QStringList({"Input=1;0200->0200"}));
}

TEST(TSFormMenus, DeletingACaDescriptorPrunesItsEcmUnlessAnotherTableStillUsesThePid) {
    struct Case {
        const char* what;
        // Equal to the ECM PID 0300 in the second case, so the CAT goes on using the PID after the
        // program's CA descriptor is deleted.
        uint16_t emmPid;
        int descriptor; // 0 the private descriptor, 1 the CA descriptor
        bool ecmKept;
    };
    const Case cases[] = {
        {"CA descriptor", 0x0200, 1, false},
        {"CA descriptor whose PID the CAT uses", 0x0300, 1, true},
        {"private descriptor", 0x0200, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case deletes from its own output, as one deletion would otherwise change the
        // starting point of the next.
        OneProgram o(0x0300, c.emmPid);
        o.f->PassCaSystem(o.in.cats[0], 0, kOut);
        // The program has no descriptors of its own, so child 0 is video and child 1 is audio.
        plat::TTreeNode* audio = o.table(kOut, "PMT")->Item(0)->Item(1);
        ASSERT_EQ(audio->Count(), 2);
        o.select(audio->Item(c.descriptor));
        o.trigger(o.f->PMT_POP, "MenuDelete");
        EXPECT_EQ(audio->Count(), 1);
        // The kind is part of the text looked for. In the shared case the map could also hold
        // 0300>0300:28 for the EMM, which must not pass for the ECM entry.
        EXPECT_EQ(o.maps().contains("0300>0300:29"), c.ecmKept) << o.maps().toStdString();
    }
}

TEST(TSFormMenus, ProgramAndServiceDescriptors) {
    // The input brings no SDT, so the output makes up a service for the program, with a descriptor
    // but no usable name: its text ends in "None".
    OneProgram o(0x0300, 0x0200, false);
    TTSForm* f = o.f;
    plat::TTreeNode* service = o.table(kOut, "SDT_ACTUAL")->Item(0)->Item(0);
    EXPECT_EQ(service->Text(), "Program_No.:1 None");
    // The service's own descriptor goes, then the menu adds a named one.
    o.select(service->Item(0));
    o.trigger(f->SDT_POP, "MenuDelete");
    EXPECT_EQ(f->SdtActual[kOut][0]->services->descriptors, nullptr);
    o.select(service);
    o.trigger(f->SDT_POP, "MenuServiceDescriptor");
    const TDescriptorInfo* d = f->SdtActual[kOut][0]->services->descriptors;
    ASSERT_NE(d, nullptr);
    // Nine is three bytes for the type and the two name lengths, plus the six letters of "NoName",
    // with the provider left empty.
    EXPECT_EQ(d->descriptor_length, 9);
    EXPECT_EQ(service->Item(0)->Text(), "48:Service_Descriptor");
    // Adding the descriptor does not by itself bring the service's caption up to date as far as
    // this test assumes. The refresh is what must turn "None" into "NoName".
    f->RefreshChannelTexts(kOut);
    EXPECT_EQ(service->Text(), "Program_No.:1 NoName");
    o.trigger(f->SDT_POP, "MenuPrivateDescriptor");
    EXPECT_EQ(service->Item(1)->Text(), "FE:" + psi::DescriptorTagName(0xFE));

    // A program descriptor goes before the stream nodes.
    plat::TTreeNode* program = o.table(kOut, "PMT")->Item(0);
    o.select(program);
    o.trigger(f->PMT_POP, "MenuPrivateDescriptor");
    EXPECT_EQ(program->Item(0)->Text(), "FE:" + psi::DescriptorTagName(0xFE));
    // The new descriptor and the two streams. Streams now start at child 1, so the deletion below
    // has to take the descriptors into account when it turns a child index into a stream.
    EXPECT_EQ(program->Count(), 3);
    // Deleting item 1 of the program (its first stream) drops the video; the
    // PCR still holds 0101.
    o.select(program->Item(1));
    o.trigger(f->PMT_POP, "MenuDelete");
    // With the video gone, the audio stream 0102 is the head of the list.
    EXPECT_EQ(PsiGet16(f->PmtLists[kOut][0]->streams->elementary_pid), 0x102);
    EXPECT_TRUE(o.maps().contains("0101>0101:0"));
    // Deleting the program from the PAT removes it everywhere.
    o.select(o.table(kOut, "PAT")->Item(0)->Item(0));
    // A deletion in the PAT has to reach the PMT as well, both in the list and in the tree.
    o.trigger(f->PAT_POP, "MenuDelete");
    EXPECT_TRUE(f->PmtLists[kOut].empty());
    EXPECT_EQ(o.table(kOut, "PMT")->Count(), 0);
}

TEST(TSFormMenus, NitOfAnOutput) {
    OneProgram o;
    TTSForm* f = o.f;
    plat::TTreeNode* nitTable = o.table(kOut, "NIT_ACTUAL");
    o.select(nitTable);
    o.trigger(f->NIT_POP, "MenuAddNit");
    ASSERT_EQ(f->NitActual[kOut].size(), 1);
    // The network id is the SDT's original network id.
    EXPECT_EQ(nitTable->Item(0)->Text(), "NIT:NetWork_ID:0001");
    // Adding again asks first; No keeps the NIT.
    const TNitInfo* firstNit = f->NitActual[kOut][0];
    // The answer has to be queued before the item is triggered, since the question comes up inside
    // that call.
    o.dialogs.answer(plat::MsgResult::No);
    o.trigger(f->NIT_POP, "MenuAddNit");
    EXPECT_EQ(o.dialogs.last().text,
              "The operation will replace the exisiting output info of NIT, will it continue?");
    EXPECT_EQ(f->NitActual[kOut][0], firstNit);

    plat::TTreeNode* streams = nitTable->Item(0)->Item(1);
    o.select(streams);
    o.trigger(f->NIT_POP, "MenuAddTs");
    EXPECT_EQ(streams->Item(0)->Text(), "Transport_Stream_ID:0001");
    // Changes the first entry's id from 1 to 5 in the data. The next entry must then be 6, which
    // shows that new ids follow on from the existing ones and not from the number of entries.
    PsiSet16(f->NitActual[kOut][0]->transport_streams->transport_stream_id, 5);
    o.trigger(f->NIT_POP, "MenuAddTs");
    EXPECT_EQ(streams->Item(1)->Text(), "Transport_Stream_ID:0006");
    const TTsInfo* added = f->NitActual[kOut][0]->transport_streams->next;
    EXPECT_EQ(PsiGet16(added->original_network_id), 1);

    // Descriptors on the entry and the network.
    o.select(streams->Item(1));
    // The order here fixes the child indexes used below: cable is 0, satellite 1 and the logical
    // channel descriptor 4.
    for (const char* item : {"MenuCable", "MenuSatellite", "MenuTerrestrial", "MenuServiceList",
                             "MenuLogicalChannel", "MenuPrivateDescriptor"})
        o.trigger(f->NIT_POP, item);
    EXPECT_EQ(streams->Item(1)->Count(), 6);
    QString frequency, symbolRate;
    int fecOuter = 0, modulation = 0, fecInner = 0;
    // Reads the new cable descriptor back through the decoder to check the values that a fresh one
    // starts with.
    ASSERT_TRUE(psi::DecodeCableDelivery(added->descriptors, frequency, symbolRate, fecOuter, modulation, fecInner));
    EXPECT_EQ(frequency, "0800.0000");
    EXPECT_EQ(symbolRate, "006.8750");
    EXPECT_EQ(streams->Item(1)->Item(4)->Text(), "83:Logical_Channel_Descriptor");
    o.select(nitTable->Item(0)->Item(0));
    o.trigger(f->NIT_POP, "MenuNetworkName");
    EXPECT_EQ(psi::DescriptorToText(f->NitActual[kOut][0]->descriptors), "default");

    // Deleting a descriptor, an entry, the NIT.
    o.select(streams->Item(1)->Item(0));
    o.trigger(f->NIT_POP, "MenuDelete");
    // Cable was the head of the list, so the satellite descriptor, tag 43, must have moved up.
    EXPECT_EQ(added->descriptors->descriptor_tag, 0x43);
    o.select(streams->Item(0));
    o.trigger(f->NIT_POP, "MenuDelete");
    // Deleting the first entry must relink the list so that the second becomes its head. The
    // pointer taken earlier still stands for it.
    EXPECT_EQ(f->NitActual[kOut][0]->transport_streams, added);
    o.select(nitTable->Item(0));
    o.trigger(f->NIT_POP, "MenuDelete");
    EXPECT_TRUE(f->NitActual[kOut].empty());
    EXPECT_EQ(nitTable->Count(), 0);
}

TEST(TSFormMenuPanel, NetworkPidAndCaDescriptorCommits) {
    OneProgram o;
    TTSForm* f = o.f;
    o.select(o.table(kOut, "PAT")->Item(0));
    // The rows run in order on one field, and an accepted value carries over to the next row. So
    // "xyz" is expected to fall back to 002F, which the row before it entered.
    struct Case {
        QString typed, shown;
        bool refused;
        uint16_t pid;
    };
    // 0000 and 2000 are refused and 1FFE is taken. 2000 no longer fits the 13 bits of a PID.
    // Accepted input is shown as four upper-case digits, so "2f" becomes "002F".
    const Case network[] = {
        {"0000", "0010", true, 0x0010},
        {"2000", "0010", true, 0x0010},
        {"1FFE", "1FFE", false, 0x1FFE},
        {"2f", "002F", false, 0x002F},
        {"xyz", "002F", true, 0x002F},
    };
    for (const Case& c : network) {
        SCOPED_TRACE(c.typed.toStdString());
        o.dialogs.clear();
        f->Edit3->SetText(c.typed);
        // Calls the field's exit handler directly, as setting the text does not commit it.
        f->Edit3Exit();
        EXPECT_EQ(o.dialogs.count(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(o.dialogs.last().text, "Please enter the correct Pid!");
        }
        EXPECT_EQ(f->Edit3->Text(), c.shown);
        // The network PID is stored in the first PAT entry. A refused input must leave it as it
        // was.
        EXPECT_EQ(PsiGet16(f->PatLists[kOut][0]->pid), c.pid);
    }

    // The audio stream's CA descriptor: 251 bytes of private data fit, 252 do not.
    plat::TTreeNode* ca = o.table(kOut, "PMT")->Item(0)->Item(1)->Item(1);
    o.select(ca);
    ASSERT_EQ(f->ActivePage(), (QWidget*)f->CA_Descriptor);
    // The second descriptor of the second stream. The pointer is reused for each case, so a commit
    // is expected to change this descriptor in place.
    const TDescriptorInfo* d = f->PmtLists[kOut][0]->streams->next->descriptors->next;
    // The length byte counts four bytes of system and PID plus the data: 251 gives 255, the most
    // it can hold, and 252 would give 256. "ABC" has an odd number of digits and is padded to
    // 0ABC, two bytes, giving 6. Refused rows keep the length of the last accepted one.
    const struct {
        QString system, data;
        bool refused;
        int length;
        QString dataShown;
    } cases[] = {
        {"b00", QString("AB").repeated(251), false, 255, QString("AB").repeated(251)},
        {"B00", QString("CD").repeated(252), true, 255, QString("CD").repeated(252)},
        {"B00", "ABC", false, 6, "0ABC"},
        {"G1", "", true, 6, ""},
        {"B00", "XY", true, 6, "XY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        o.dialogs.clear();
        f->Edit8->SetText(c.system);
        f->Edit11->SetText(c.data);
        f->Edit8Exit();
        EXPECT_EQ(o.dialogs.count(), c.refused ? 1u : 0u);
        EXPECT_EQ(d->descriptor_length, c.length);
        QString system, pid, data;
        ASSERT_TRUE(psi::SplitCaDescriptor(d, system, pid, data));
        EXPECT_EQ(system, "0B00");
        EXPECT_EQ(pid, "0300");
        // Unlike the network PID field, a refused entry stays in the field as typed, while the
        // descriptor keeps its old data.
        EXPECT_EQ(f->Edit11->Text(), c.dataShown);
    }
}

TEST(TSFormPidList, UserPidsThroughTheDialogAndDeletingALine) {
    OneProgram o;
    TTSForm* f = o.f;
    o.select(o.table(kOut, "PIDList"));
    // The user first asks for an output PID already taken, then a free one.
    int presses = 0;
    // Stands in for the modal loop: the dialog is handed to this function, which fills it in and
    // presses its button, and the result it returns is what the editor gets.
    const plat::ModalRunner previous = plat::setModalRunner([&](QDialog& dialog) {
        auto& d = static_cast<TPID_Form&>(dialog);
        // Index 1 is the second input, shown as "Input=2" in the list line below.
        d.ComboBox1->SetItemIndex(1);
        d.Edit1->SetText("0400");
        // 0100 is already an output PID, as program 1's PMT was passed on unchanged. The first
        // press must therefore be refused and leave the dialog usable for a second try.
        d.Edit2->SetText("0100");
        d.Button1->Click();
        ++presses;
        EXPECT_EQ(o.dialogs.last().text, "Pid you entered has been repeated!");
        d.Edit2->SetText("0401");
        d.Button1->Click();
        ++presses;
        return d.result();
    });
    o.trigger(f->PIDListPOP, "MenuAddPid");
    // Put back before any check that may end the test, because the function above refers to this
    // test's local variables.
    plat::setModalRunner(previous);
    // Shows that the dialog was opened and both presses were made. Without it the checks inside
    // the function could be skipped unnoticed.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(f->PidDialog->result(), QDialog::Accepted);
    EXPECT_EQ(o.pidListNodes().last(), "Input=2;0400->0401");
    EXPECT_TRUE(o.maps().endsWith("0400>0401:33"));

    // Deleting a line removes every entry it names, whatever the kind (PCR
    // and video here); the other line of the pair shows until the list is
    // shown again.
    const QString line = "Input=1;0101->0101";
    // PCR and video both use 0101, so the same line is listed twice, once for each map entry.
    ASSERT_EQ(o.pidListNodes().count(line), 2);
    o.select(o.table(kOut, "PIDList")->Item(int(o.pidListNodes().indexOf(line))));
    o.trigger(f->PIDListPOP, "MenuDelete");
    // The map is clear of both entries at once, while the tree below has lost only the deleted
    // line.
    EXPECT_FALSE(o.maps().contains("0101>0101"));
    EXPECT_EQ(o.pidListNodes().count(line), 1);
    // Showing the list again after dropping its old nodes rebuilds it from the map, so the
    // leftover line goes too.
    f->RemovePidListNode(kOut);
    f->ShowPidList(kOut);
    EXPECT_EQ(o.pidListNodes().count(line), 0);
}
