// The channel editors' scrambling as the user sets it up: clicks and the
// space key on the boxes of output streams, the stream page's CA selectors,
// AC index lists and ECM PID fields, and what the device window hands over
// (access criteria, associations read back); then the output's PMT and CAT
// as a standard decoder reads them.
#include "devmgr/tseditors/TSForm_UnitScm8.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "tests/devmgr/tseditors/ChannelCopies.h"
#include "tests/devmgr/tseditors/EditorMessages.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// These texts are compared with the dialogs' texts as whole strings, so their wording and spacing,
// such as the two blanks after a comma in kAcIndex, have to match the form's messages to the
// letter.
const QString kNoCa = "Set in CA and did not open any CA, scrambling operation can not be completed.";
const QString kNoAc =
    "The AC and AC is not set in the program related information, scrambling operation can not be completed.";
const QString kNoStream = "Currently PMT is not currently without a transport stream, can not complete scrambling!";
const QString kAcIndex = "AC Index change, if you have to use the AC Index does not exist,  the system will be set "
                         "AC Index to 0 .";

// Output 1 holding programs 101 (three streams), 102 (one) and 103 (101 of
// input 5), CA1 and CA3 on with two access criteria: nothing scrambled yet.
struct Scrambling : Built {
    // CA1 and CA3 show up in the associations as sets 0 and 2. The criteria get AC indexes 0
    // (A1A2A3) and 1 (B1 with C1C2). The index lists are filled last, because they take their
    // entries from the criteria present at that moment.
    explicit Scrambling(Twin twin) : Built(twin) {
        f->SetCaSwitch1(true);
        f->SetCaSwitch3(true);
        EXPECT_TRUE(f->AddAccessCriteria("A1A2A3", ""));
        EXPECT_TRUE(f->AddAccessCriteria("B1", "C1C2"));
        f->FillAcIndexLists();
    }
    // The key press goes to the tree as a whole and acts on its selected node, hence the selection
    // and the focus first.
    void spaceOn(plat::TTreeNode* node) const {
        select(node);
        f->TSTreeView->setFocus();
        QTest::keyClick(f->TSTreeView, Qt::Key_Space);
    }
    // The streams are the last children of a program node, behind its descriptors, so they are
    // counted from the end: with five children of which three are streams, k = 1 gives Item(5 - 3
    // + 1), which is Item(3). The program argument is the position in the output, not the program
    // number: 0 is 101, 1 is 102.
    plat::TTreeNode* stream(int program, int k) const {
        plat::TTreeNode* p = Copies::program(o1, program);
        return p->Item(p->Count() - countStreams(program) + k);
    }
    int countStreams(int program) const { return tsindex::countOf(f->PmtLists[o1][program]->streams); }
    // (stream PID, ECM PID, set, AC index, program) of every association.
    std::vector<std::tuple<int, int, int, int, int>> associations() const {
        // Elements 4 and 5 of an association are the output and the CA set, both counted from
        // zero. This fixture scrambles in output 1 only, so an element 4 other than 0 is a failure
        // in itself.
        std::vector<std::tuple<int, int, int, int, int>> out;
        for (const TCaAssociation& a : f->CaAssociations) {
            EXPECT_EQ(a[4], 0);
            out.emplace_back(TTsEditorData::AssociationEsPid(a), TTsEditorData::AssociationEcmPid(a), a[5],
                             f->AssociationAcIndex(a), f->AssociationProgramNumber(a));
        }
        return out;
    }
    // Steps with the arrow keys so that the combo's change handling runs as it does for a user,
    // once for each entry passed on the way. The index must exist in the list and the combo must
    // be enabled, or the loop does not end.
    void pick(plat::TComboBox* combo, int index) const {
        combo->setFocus();
        while (combo->ItemIndex() != index)
            QTest::keyClick(combo, combo->ItemIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
};

using Assoc = std::vector<std::tuple<int, int, int, int, int>>;

} // namespace

// Each case starts from the ready fixture and takes away one condition of scrambling. The click
// must then raise a single information box, leave the box on the node clear and add no
// association.
TEST(ChannelTsScrambling, TicksRefusedWithoutCaSetsAccessCriteriaOrStreams) {
    struct Case {
        const char* what;
        // Changes the fixture and returns the node to click. The node is looked up after the
        // change, so a tree altered by the change cannot leave a stale pointer.
        std::function<plat::TTreeNode*(Scrambling&)> prepare;
        QString message;
    } cases[] = {
        {"every CA set off",
         [](Scrambling& s) {
             s.f->SetCaSwitch1(false);
             s.f->SetCaSwitch3(false);
             return s.stream(0, 0);
         },
         kNoCa},
        {"no access criteria",
         [](Scrambling& s) {
             s.f->AccessCriteriaList.clear();
             return s.program(s.o1, 0);
         },
         kNoAc},
        {"a program without streams",
         [](Scrambling& s) {
             // Program 102 has a single stream, so taking it out through its menu leaves the
             // program empty.
             s.menu(s.stream(1, 0));
             return s.program(s.o1, 1);
         },
         kNoStream},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            Scrambling s(twin);
            plat::TTreeNode* node = k.prepare(s);
            // Created after prepare, so that texts() holds just what the click raises.
            testsupport::ScriptedDialogs dialogs;
            s.clickBox(node);
            EXPECT_EQ(dialogs.texts(), QStringList({k.message}));
            EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Information);
            EXPECT_EQ(node->StateIndex(), plat::csUnchecked);
            EXPECT_TRUE(s.f->CaAssociations.empty());
        }
}

// One long session in which each step starts from the associations the step before left, so the
// steps cannot be reordered. The number of associations goes 6, 8, 6, 5 and then stays, while AC
// indexes and ECM PIDs change in place.
TEST(ChannelTsScrambling, TicksSelectorsAcIndexesAndEcmPids) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambling s(twin);
        TChannelTsForm* f = s.f;
        testsupport::ScriptedDialogs dialogs;
        // Program 101 ticked: its three streams under CA1 and CA3.
        s.clickBox(s.program(s.o1, 0));
        // The list runs stream by stream and, within a stream, set by set. The streams of one
        // program share one ECM PID per set: 1A01 for CA1 and 1C01 for CA3.
        EXPECT_EQ(s.associations(), Assoc({{0x101, 0x1A01, 0, 0, 101},
                                           {0x101, 0x1C01, 2, 0, 101},
                                           {0x102, 0x1A01, 0, 0, 101},
                                           {0x102, 0x1C01, 2, 0, 101},
                                           {0x103, 0x1A01, 0, 0, 101},
                                           {0x103, 0x1C01, 2, 0, 101}}));
        EXPECT_EQ(s.program(s.o1, 0)->StateIndex(), plat::csChecked);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.stream(0, k)->StateIndex(), plat::csChecked);
        // Program 102 by the space key: the next ECM PIDs.
        s.spaceOn(s.program(s.o1, 1));
        // New associations are appended, so program 102's pair sits at positions 6 and 7. As 1A01
        // and 1C01 belong to program 101, it gets 1A02 and 1C02.
        const Assoc all = s.associations();
        ASSERT_EQ(all.size(), 8u);
        EXPECT_EQ(Assoc(all.begin() + 6, all.end()), Assoc({{0x111, 0x1A02, 0, 0, 102}, {0x111, 0x1C02, 2, 0, 102}}));
        // Stream 0102 unticked: both its associations go, 101 is partly ticked.
        s.clickBox(s.stream(0, 1));
        EXPECT_EQ(s.associations().size(), 6u);
        EXPECT_EQ(s.stream(0, 1)->StateIndex(), plat::csUnchecked);
        EXPECT_EQ(s.program(s.o1, 0)->StateIndex(), plat::csPartlyChecked);

        // Stream 0101's page: CA3 "OFF" leaves CA1, and the tick.
        s.select(s.stream(0, 0));
        // CheckBox5 and CheckBox7 are the selectors of CA1 and CA3, with entry 0 for "OFF" and 1
        // for "ON". Edit15 and Edit9 hold the ECM PIDs of the same two sets.
        ASSERT_EQ(f->ActivePage(), f->Stream_ID);
        EXPECT_EQ(f->CheckBox5->Text(), "ON");
        EXPECT_EQ(f->CheckBox7->Text(), "ON");
        EXPECT_EQ(f->Edit9->Text(), "1C01");
        s.pick(f->CheckBox7, 0);
        // Removing stream 0101's CA3 entry moves the later ones up. The list is now 0101/CA1,
        // 0103/CA1, 0103/CA3, 0111/CA1, 0111/CA3, and the positions used below refer to this
        // order.
        EXPECT_EQ(s.associations()[0], std::make_tuple(0x101, 0x1A01, 0, 0, 101));
        EXPECT_EQ(s.associations()[1], std::make_tuple(0x103, 0x1A01, 0, 0, 101));
        EXPECT_EQ(s.associations().size(), 5u);
        // The tick stands for at least one association, so it outlasts the loss of one set out of
        // two.
        EXPECT_EQ(s.stream(0, 0)->StateIndex(), plat::csChecked);
        EXPECT_TRUE(f->Edit9->Text().isEmpty());
        EXPECT_FALSE(f->Edit9->isEnabled());

        // CA1's AC index 1: the stream's association, or on the scrambling
        // multiplexer every stream of the program on its ECM PID.
        s.pick(f->ComboBox35, 1);
        // Position 0 is the selected stream 0101, position 1 is stream 0103 on the same ECM PID
        // 1A01. Only the scrambling multiplexer carries the new index over to the second.
        EXPECT_EQ(std::get<3>(s.associations()[0]), 1);
        EXPECT_EQ(std::get<3>(s.associations()[1]), twin == Twin::Scm8 ? 1 : 0);

        // CA1's ECM PID: 1a5 moves the program's CA1 streams; 0010 and a
        // stream's PID are refused.
        TypeInto(f->Edit15, "1a5");
        // Accepted input is rewritten as four upper-case hex digits. Both streams on the old PID
        // 1A01 follow to 01A5, while program 102 on 1A02 stays.
        EXPECT_EQ(f->Edit15->Text(), "01A5");
        EXPECT_EQ(std::get<1>(s.associations()[0]), 0x1A5);
        EXPECT_EQ(std::get<1>(s.associations()[1]), 0x1A5);
        EXPECT_EQ(std::get<1>(s.associations()[3]), 0x1A02); // program 102
        // 0010 lies below 0020, the lowest PID an ECM may take here. 0102 is still the PID of a
        // stream in the output, although that stream is no longer scrambled. Either way the field
        // goes back to 01A5 and the association keeps its PID.
        for (const auto& [typed, message] : {std::pair{QString("0010"), kIsInteger}, std::pair{QString("0102"), kIsHave}}) {
            dialogs.clear();
            TypeInto(f->Edit15, typed);
            EXPECT_EQ(dialogs.texts(), QStringList({message}));
            EXPECT_EQ(f->Edit15->Text(), "01A5");
            EXPECT_EQ(std::get<1>(s.associations()[0]), 0x1A5);
        }
        // Leaving the stream page after a refused entry must not raise the message again.
        dialogs.clear();
        s.select(s.program(s.o1, 0));
        EXPECT_EQ(dialogs.count(), 0u);

        // The output's PMT and CAT carry them.
        QStringList pmts, cats;
        ASSERT_TRUE(f->BuildPmtSections(s.o1, pmts));
        ASSERT_TRUE(f->BuildCatSections(s.o1, cats));
        // The sections come as hex text of whole transport packets. Program 101's PMT is the first
        // entry and is read on PID 0x100.
        const QByteArray bytes = QByteArray::fromHex(pmts[0].toLatin1());
        const auto pmt = DecodePmt(SectionsFromPackets(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0x100), 101);
        ASSERT_TRUE(pmt);
        ASSERT_EQ(pmt->streams[0].descriptors.size(), 1u);
        // The first two bytes are the CA system ID, the next two the ECM PID 01A5 typed above, and
        // B1 C1 C2 is the criterion at AC index 1 picked above, its two parts joined.
        EXPECT_EQ(pmt->streams[0].descriptors[0].data, std::vector<uint8_t>({0x00, 0x00, 0x01, 0xA5, 0xB1, 0xC1, 0xC2}));
        EXPECT_TRUE(pmt->streams[1].descriptors.size() == 1u); // its language descriptor only
        const QByteArray catBytes = QByteArray::fromHex(cats[0].toLatin1());
        const auto cat = DecodeCat(SectionsFromPackets(std::vector<uint8_t>(catBytes.begin(), catBytes.end()), 1));
        ASSERT_TRUE(cat);
        ASSERT_EQ(cat->descriptors.size(), 3u); // the output's own, CA1, CA3
        // Byte 3 of a CA descriptor's data is the low byte of its PID. It tells the sets apart
        // here: 01 for CA1 and 03 for CA3.
        EXPECT_EQ(cat->descriptors[1].data[3], 0x01);
        EXPECT_EQ(cat->descriptors[2].data[3], 0x03);
    }
}

// Dropping a set must clear the tick only where no other set is left. Stream 0101 is cut down to
// CA1 beforehand and so loses its last association with CA1, while 0102 and 0103 stay ticked
// through CA3.
TEST(ChannelTsScrambling, ASetSwitchedOffTakesItsAssociationsAndTheirTicks) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambling s(twin);
        testsupport::ScriptedDialogs dialogs;
        s.clickBox(s.program(s.o1, 0));
        s.select(s.stream(0, 0));
        s.pick(s.f->CheckBox7, 0); // stream 0101: CA1 only
        s.f->SetCaSwitch1(false);
        // The argument is the set counted from zero, so 0 is CA1. The call goes along with the
        // switch, takes the set's associations out, brings the ticks up to date and raises no box.
        s.f->RemoveCaAssociations(0);
        EXPECT_EQ(s.associations(), Assoc({{0x102, 0x1C01, 2, 0, 101}, {0x103, 0x1C01, 2, 0, 101}}));
        EXPECT_EQ(s.stream(0, 0)->StateIndex(), plat::csUnchecked);
        EXPECT_EQ(s.stream(0, 1)->StateIndex(), plat::csChecked);
        EXPECT_EQ(s.program(s.o1, 0)->StateIndex(), plat::csPartlyChecked);
        EXPECT_EQ(dialogs.count(), 0u);
    }
}

TEST(ChannelTsScrambling, WhatTheDeviceWindowHandsOver) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambling s(twin);
        TChannelTsForm* f = s.f;
        testsupport::ScriptedDialogs dialogs;
        // Associations read back: equal ones once.
        f->AddCaAssociation("0101", "1A01", 2, 0, 0, "0065");
        f->AddCaAssociation("0101", "1A01", 2, 0, 0, "0065");
        f->AddCaAssociation("0101", "1A01", 1, 0, 0, "0065");
        EXPECT_EQ(s.associations(), Assoc({{0x101, 0x1A01, 0, 2, 101}, {0x101, 0x1A01, 0, 1, 101}}));
        // Access criteria: an odd digit carries no byte; over 255 bytes is refused.
        f->AccessCriteriaList.clear();
        // Element 0 is the byte count and the bytes follow from element 1. "ABCDE" gives AB and
        // CD, so the count is 2 and element 2 is CD. The lone digit of "1" makes no byte, which
        // leaves element 257 at 0.
        EXPECT_TRUE(f->AddAccessCriteria("ABCDE", "1"));
        EXPECT_EQ(f->AccessCriteriaList[0][0], 2);
        EXPECT_EQ(f->AccessCriteriaList[0][2], 0xCD);
        EXPECT_EQ(f->AccessCriteriaList[0][257], 0);
        // The limit holds for either part on its own: 300 and 256 bytes are refused without
        // touching the list, and 255 in both is the largest entry that goes in. That leaves two
        // criteria.
        EXPECT_FALSE(f->AddAccessCriteria(QString("AB").repeated(300), ""));
        EXPECT_FALSE(f->AddAccessCriteria("", QString("AB").repeated(256)));
        EXPECT_TRUE(f->AddAccessCriteria(QString("AB").repeated(255), QString("CD").repeated(255)));
        EXPECT_EQ(f->AccessCriteriaList.size(), 2u);
        EXPECT_EQ(f->AccessCriteriaList[1][0], 255);
        EXPECT_EQ(dialogs.count(), 0u);
        // The list shrinks to two: AC index 2 becomes 0, one box.
        f->CheckAcIndexes();
        EXPECT_EQ(s.associations(), Assoc({{0x101, 0x1A01, 0, 0, 101}, {0x101, 0x1A01, 0, 1, 101}}));
        EXPECT_EQ(dialogs.texts(), QStringList({kAcIndex}));
        f->FillAcIndexLists();
        EXPECT_EQ(f->ComboBox40->Items.Count(), 2);
        // An empty list: the box as soon as one association exists.
        dialogs.clear();
        f->AccessCriteriaList.clear();
        f->CheckAcIndexes();
        // With no criteria even index 0 points at nothing, yet the two associations together raise
        // one box, not two.
        EXPECT_EQ(dialogs.count(), 1u);
        if (twin == Twin::Scm8) {
            auto* scm = static_cast<TTSFormScm8*>(f);
            TCatInfo* own = catList({{0x0000, 0x1E04}});
            // A descriptor counts as configured by its system ID and PID even while its set is
            // off, but no longer once it has private data. The list belongs to the test, which
            // frees it below.
            EXPECT_TRUE(scm->IsConfiguredCaDescriptor(own)); // CA4, switched off
            own->private_length = 1;
            EXPECT_FALSE(scm->IsConfiguredCaDescriptor(own));
            FreeCatList(own);
        }
    }
}

TEST(ChannelTsScrambling, EcmPidsFromTheStartOrNoneFreeAndInputsUntouched) {
    {
        Scrambling s(Twin::Qam12);
        s.select(s.f->ChannelNode(s.o1));
        // With AutoSort on, ECM PIDs are taken from 0020 upwards instead of from 1A01 and 1C01, so
        // the two sets get the neighbours 0020 and 0021. The channel node is selected first to
        // bring up the page with this box.
        s.f->CheckBox1->click(); // AutoSort
        s.clickBox(s.stream(1, 0));
        EXPECT_EQ(s.associations(), Assoc({{0x111, 0x0020, 0, 0, 102}, {0x111, 0x0021, 2, 0, 102}}));
        s.f->CheckBox1->click();
    }
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        Scrambling s(twin);
        // Every PID of the output's space is sent already.
        for (int pid = 0x20; pid <= 0x1FFE; ++pid) {
            TPID e;
            e.InputChannel = 1;
            e.InputPid[0] = e.OutputPid[0] = uint8_t(pid >> 8);
            e.InputPid[1] = e.OutputPid[1] = uint8_t(pid);
            e.Kind = PidKindUser;
            s.f->PidMaps[0].push_back(e);
        }
        testsupport::ScriptedDialogs dialogs;
        s.clickBox(s.stream(1, 0));
        // One message for each set that is on, CA1 and CA3. As neither gets an ECM PID, no
        // association is made and the tick does not stay.
        EXPECT_EQ(dialogs.texts(), QStringList({kIsHave, kIsHave}));
        EXPECT_TRUE(s.f->CaAssociations.empty());
        EXPECT_EQ(s.stream(1, 0)->StateIndex(), plat::csUnchecked);

        // An input's stream: no box, and its selectors take nothing.
        dialogs.clear();
        s.select(s.table(1, "PMT")->Item(0)->Item(2));
        EXPECT_EQ(s.f->TSTreeView->Selected()->StateIndex(), plat::csNoBox);
        EXPECT_FALSE(s.f->CheckBox5->isEnabled());
        // A disabled selector takes no keys, so the test sets the entry and calls the handler
        // itself. The handler has to turn down an input's stream on its own, without relying on
        // the disabled control.
        s.f->CheckBox5->SetItemIndex(1);
        s.f->CheckBox5Change();
        EXPECT_TRUE(s.f->CaAssociations.empty());
        EXPECT_EQ(dialogs.count(), 0u);
    }
}

// ---- the scrambling multiplexer's output pairs ----

namespace {

// Outputs 1 and 2 (a pair) both carrying program 101 of input 2; output 1
// also 102 of input 2; CA1 and CA2 on.
struct Pair : Copies {
    TTSFormScm8* scm = static_cast<TTSFormScm8*>(f);
    const int o1 = Copies::out(1), o2 = Copies::out(2);
    // The copies are made before any CA set is on, so both outputs start unscrambled. The order of
    // the copies fixes the positions used below: in output 1, program 101 is 0 and 102 is 1.
    Pair() : Copies(Twin::Scm8) {
        addToOutput(program(1), 1);
        addToOutput(program(1, 1), 1);
        addToOutput(program(1), 2);
        f->SetCaSwitch1(true);
        f->SetCaSwitch2(true);
        EXPECT_TRUE(f->AddAccessCriteria("A1", ""));
        f->FillAcIndexLists();
    }
    // (output, stream PID, ECM PID, set, program) of every association.
    std::vector<std::tuple<int, int, int, int, int>> associations() const {
        // Unlike the list in Scrambling, this one starts with the output, counted from one, and
        // leaves out the AC index.
        std::vector<std::tuple<int, int, int, int, int>> out;
        for (const TCaAssociation& a : f->CaAssociations)
            out.emplace_back(a[4] + 1, TTsEditorData::AssociationEsPid(a), TTsEditorData::AssociationEcmPid(a), a[5],
                             f->AssociationProgramNumber(a));
        return out;
    }
    // Descriptors come before the streams under a program node, so their number is the position of
    // the first stream.
    plat::TTreeNode* firstStream(int channel, int program = 0) const {
        return Copies::program(channel, program)->Item(tsindex::countOf(f->PmtLists[channel][program]->descriptors));
    }
};

} // namespace

TEST(ChannelTsPairs, AStreamsScramblingReachesThePartnerOnce) {
    Pair p;
    testsupport::ScriptedDialogs dialogs;
    // The channel passed is the side the search starts from; the node returned lies in the other
    // output. "0066" is program 102, which output 2 does not carry, hence the null.
    EXPECT_EQ(p.scm->FindPairedStreamNode("0101", "0065", p.o1), p.firstStream(p.o2));
    EXPECT_EQ(p.scm->FindPairedStreamNode("0101", "0065", p.o2), p.firstStream(p.o1));
    EXPECT_EQ(p.scm->FindPairedStreamNode("0111", "0066", p.o1), nullptr);
    // Ticked in output 1: each set here, then there.
    p.clickBox(p.firstStream(p.o1));
    // The partner's association gets an ECM PID of its own, 1A02 next to 1A01, although stream and
    // program are the same.
    EXPECT_EQ(p.associations(), Assoc({{1, 0x101, 0x1A01, 0, 101},
                                       {2, 0x101, 0x1A02, 0, 101},
                                       {1, 0x101, 0x1B01, 1, 101},
                                       {2, 0x101, 0x1B02, 1, 101}}));
    EXPECT_EQ(p.firstStream(p.o1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(p.firstStream(p.o2)->StateIndex(), plat::csChecked);
    EXPECT_EQ(p.program(p.o2)->StateIndex(), plat::csPartlyChecked);
    // These flags are raised only while a change is being handled, so they must all be down again
    // once the click is done.
    EXPECT_EQ(p.scm->PairingInProgress, (std::array<bool, 4>{}));
    EXPECT_FALSE(p.scm->SkipOtherCaSets);
    EXPECT_EQ(p.scm->ChangeFromCaSelector, (std::array<bool, 4>{}));
    // A program output 2 does not carry: output 1 alone.
    p.clickBox(p.firstStream(p.o1, 1));
    EXPECT_EQ(p.associations().size(), 6u);
    EXPECT_EQ(std::get<0>(p.associations()[5]), 1);
    // CA2 off on the stream scrambled in both: only here.
    p.select(p.firstStream(p.o1));
    p.f->CheckBox6->setFocus();
    // One step up goes from "ON" to "OFF". A change at a selector is not passed to the partner, so
    // output 2 keeps CA2 on 1B02 and five of the six associations remain.
    QTest::keyClick(p.f->CheckBox6, Qt::Key_Up);
    EXPECT_EQ(p.associations(), Assoc({{1, 0x101, 0x1A01, 0, 101},
                                       {2, 0x101, 0x1A02, 0, 101},
                                       {2, 0x101, 0x1B02, 1, 101},
                                       {1, 0x111, 0x1A03, 0, 102},
                                       {1, 0x111, 0x1B03, 1, 102}}));
    // Unticked in output 2: gone on both sides.
    p.clickBox(p.firstStream(p.o2));
    EXPECT_EQ(p.associations().size(), 2u);
    EXPECT_EQ(p.firstStream(p.o1)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(dialogs.count(), 0u);
}

TEST(ChannelTsPairs, ACopyIntoThePartnerComesInScrambled) {
    Pair p;
    p.clickBox(p.firstStream(p.o1, 1)); // 102: output 1 only so far
    ASSERT_EQ(p.associations().size(), 2u);
    // Ticked first and copied afterwards: the copy has to pick up the sets of its partner, again
    // with the next ECM PIDs, 1A02 and 1B02.
    p.addToOutput(p.program(1, 1), 2);
    EXPECT_EQ(p.firstStream(p.o2, 1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(p.program(p.o2, 1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(p.associations(), Assoc({{1, 0x111, 0x1A01, 0, 102},
                                       {1, 0x111, 0x1B01, 1, 102},
                                       {2, 0x111, 0x1A02, 0, 102},
                                       {2, 0x111, 0x1B02, 1, 102}}));
}

TEST(ChannelTsPairs, SyncUnscramblesWhereTheSidesDiffer) {
    // Output 2 carries input 5's 101 as 101, input 2's 101 as 102: the two
    // sides of input 2's program have different numbers.
    Copies c(Twin::Scm8);
    auto* scm = static_cast<TTSFormScm8*>(c.f);
    const int o1 = Copies::out(1), o2 = Copies::out(2);
    c.addToOutput(c.program(1), 1);
    c.addToOutput(c.program(4), 2);
    c.addToOutput(c.program(1), 2);
    // Each entry is the input counted from zero, the old program number and the new one. Number
    // 101 is already taken in output 2, so input 2's program becomes 102 there.
    ASSERT_EQ(c.programMap(2), (std::vector<std::tuple<int, int, int>>{{4, 101, 101}, {1, 101, 102}}));
    scm->SetCaSwitch1(true);
    scm->SetCaSwitch3(true);
    // One blank criterion is enough to make AC index 0, used by the associations below, a valid
    // one.
    scm->AccessCriteriaList.assign(1, TAccessCriteria{});
    struct Case {
        const char* what;
        std::vector<std::tuple<QString, QString, int, int>> associations; // stream, program, set, output
        std::function<void()> switchOff;
        size_t left;
    } cases[] = {
        {"scrambled in output 1 only", {{"0101", "0065", 2, 0}}, [] {}, 0},
        {"CA1 off: scrambled in output 2 only",
         {{"0101", "0065", 0, 0}, {"0101", "0066", 0, 1}, {"0101", "0066", 2, 1}},
         [scm] {
             scm->SetCaSwitch1(false);
             scm->RemoveCaAssociations(0);
         },
         0},
        {"both sides alike", {{"0101", "0065", 2, 0}, {"0101", "0066", 2, 1}}, [] {}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        scm->SetCaSwitch1(true);
        scm->CaAssociations.clear();
        for (const auto& [pid, program, set, output] : k.associations)
            scm->AddCaAssociation(pid, "1A01", 0, set, output, program);
        // The associations were put in without touching the tree. Rebuilding both PMT nodes makes
        // the ticks match them before the sync runs.
        for (int ch : {o1, o2}) {
            scm->RemovePmtNode(ch);
            scm->ShowPmt(ch);
        }
        k.switchOff();
        scm->SyncPairedOutputScrambling();
        EXPECT_EQ(scm->CaAssociations.size(), k.left);
        const int state = k.left ? plat::csChecked : plat::csUnchecked;
        EXPECT_EQ(c.program(o1)->Item(2)->StateIndex(), state);
        EXPECT_EQ(c.program(o2, 1)->Item(2)->StateIndex(), state);
        // Input 5's program has the number 101 in output 2, the same as input 2's in output 1. It
        // must stay clear, since partners are matched by their source and not by their number.
        EXPECT_EQ(c.program(o2, 0)->Item(2)->StateIndex(), plat::csUnchecked);
    }
}

TEST(ChannelTsPairs, TheDumpLines) {
    Pair p;
    const QString rule(46, '=');
    // The lines are the number of associations, the associations, a rule, and then for each output
    // its program count, programs and PID map closed by another rule.
    QStringList lines = p.scm->PairDumpLines();
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 5), QStringList({"0", rule, "CH:1Pro_Count=2",
                                            "In_Channel=2 Channel_Service_I_Old=101 Channel_Service_I_New=101",
                                            "In_Channel=2 Channel_Service_I_Old=102 Channel_Service_I_New=102"}));
    EXPECT_EQ(lines[5], "In_Channel=2 OldPID=0100 NewPID=0100");
    const int firstRule = int(lines.indexOf(rule, 2));
    EXPECT_EQ(firstRule, 5 + int(p.f->PidMaps[0].size()));
    EXPECT_EQ(lines[firstRule + 1], "CH:2Pro_Count=1");
    EXPECT_EQ(lines.count(rule), 1 + p.f->OutputCount);
    p.clickBox(p.firstStream(p.o1));
    lines = p.scm->PairDumpLines();
    EXPECT_EQ(lines[0], "4");
    // Output, set and AC index are printed counting from one, so AC_Index:1 is the stored index 0.
    EXPECT_EQ(lines[1], "Stream_PID:0101 ECM_PID:1A01 Out_ind:1 CA_ID:1 AC_Index:1 Pro:101");
    p.scm->SkipOtherCaSets = true;
    p.scm->Button1Click();
    EXPECT_FALSE(p.scm->SkipOtherCaSets);
}
