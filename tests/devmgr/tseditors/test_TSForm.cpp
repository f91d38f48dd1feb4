// The transport-stream editor: channel tree, shown tables, editing panel.
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "sectora/Sectora.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/InputFixture.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace fixtures;

namespace {

using Fixture = InputFixture;

// English captions of an output's table nodes, in tree order. The clearing test expects exactly
// these to be left once an output's records and their nodes are gone.
const QStringList kOutputTables = {"PAT", "CAT", "PMT", "SDT_ACTUAL", "NIT_ACTUAL", "PID List"};

} // namespace

// Each pass builds a new editor, so nothing carries over from one language to the next. The
// default editor has inputs as channels 0 to 7 and its output as channel 8, numbered in one run
// across both roots.
TEST(TSFormTree, BuildChannelTreeLaysOutEightInputsAndOneOutput) {
    struct Case {
        int language;
        QString input, output;
        QStringList tables;
        QString addTo;
    };
    const Case cases[] = {
        {2, "Input", "Out", kOutputTables, "Add to &1 Out"},
        {1, QString::fromUtf8("输入"), QString::fromUtf8("输出"),
         {"PAT", "CAT", "PMT", QString::fromUtf8("SDT当前"), QString::fromUtf8("NIT当前"), QString::fromUtf8("PID 列表")},
         QString::fromUtf8("添加到输出&1通道")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Editor e(c.language);
        plat::TTreeView* tree = e.f->TSTreeView;
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        plat::TTreeNode* in = tree->Items.GetFirstNode();
        plat::TTreeNode* out = in->getNextSibling();
        EXPECT_EQ(in->Text(), c.input);
        EXPECT_EQ(out->Text(), c.output);
        EXPECT_TRUE(in->Expanded());
        EXPECT_TRUE(out->Expanded());
        // dump() lists a node's descendants as paths below it. The inputs come out as bare numbers
        // because an input has no table nodes until its tables are shown.
        EXPECT_EQ(e.dump(in), QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
        // An output has its six table nodes from the start, before there are records to show, so
        // the expected paths run "1", "1/PAT", "1/CAT" and so on.
        QStringList outTree = {"1"};
        for (const QString& t : c.tables)
            outTree << "1/" + t;
        EXPECT_EQ(e.dump(out), outTree);
        EXPECT_EQ(in->ImageIndex(), TsImageInputRoot);
        EXPECT_EQ(out->ImageIndex(), TsImageOutputRoot);
        EXPECT_EQ(in->Item(0)->ImageIndex(), TsImageInputChannel);
        EXPECT_EQ(out->Item(0)->ImageIndex(), TsImageOutputChannel);
        EXPECT_EQ(out->Item(0)->Item(0)->ImageIndex(), TsImageTable);
        // State 0 means no check box. ScrambleSelect, which is off here, is what gives the
        // programs and streams of an output their boxes.
        for (plat::TTreeNode* n : tree->Items)
            EXPECT_EQ(n->StateIndex(), 0) << n->Text().toStdString();

        ASSERT_EQ(e.f->AddTO->actions().size(), 1);
        EXPECT_EQ(e.f->AddTO->actions().at(0)->text(), c.addTo);
        // The flags are counted differently: SendSdt and SendNit have one per output, so index 0
        // belongs to channel 8, while SendPmt has one per input and is indexed by the input's
        // channel.
        EXPECT_EQ(e.f->SendSdt, std::vector<bool>({true}));
        EXPECT_EQ(e.f->SendNit, std::vector<bool>({true}));
        EXPECT_EQ(e.f->SendPmt, std::vector<bool>(8, true));
        // Rates covers both sides, 8 inputs + 1 output = 9, and is indexed by channel. ProgramMaps
        // is per output, so its index 0 belongs to channel 8.
        EXPECT_EQ(e.f->Rates.size(), 9u);
        EXPECT_EQ(e.f->ProgramMaps.size(), 1u);
        EXPECT_EQ(e.f->ProgramMaps[0][0] + e.f->ProgramMaps[0][1], 0);
        EXPECT_TRUE(e.f->Label23->isHidden());
        // Index and node must convert both ways. The first output follows the eight inputs and so
        // is 8; index 9 is one past the last channel and gives null.
        EXPECT_EQ(e.f->ChannelIndexOf(out->Item(0)), 8);
        EXPECT_EQ(e.f->ChannelNode(8), out->Item(0));
        EXPECT_EQ(e.f->ChannelNode(3), in->Item(3));
        EXPECT_EQ(e.f->ChannelNode(9), nullptr);
    }
}

TEST(TSFormTree, EighteenPagesWithoutTabs) {
    Editor e;
    const QList<QWidget*> pages = e.f->Pages();
    ASSERT_EQ(pages.size(), 18);
    for (QWidget* p : pages)
        EXPECT_FALSE(e.f->ASIPageControl->TabVisible(p)) << p->objectName().toStdString();
    EXPECT_EQ(e.f->ActivePage(), nullptr);
    EXPECT_EQ(e.f->Edit2->Text(), "38.000");
    // 512 hex digits are 256 bytes, one more than a descriptor's length byte can count, so this
    // limit alone does not keep an oversized payload out.
    EXPECT_EQ(e.f->Edit11->MaxLength(), 512);
    EXPECT_EQ(e.f->Edit22->MaxLength(), 40);
    EXPECT_EQ(e.f->terrestrial_delivery_system_descriptor->CentreFrequencyEdit->MaxLength(), 12);
    EXPECT_EQ(e.f->Edit12->Hint(), "0020---1FFE");
    // There are 252 items, not 256, because types 0x12 to 0x15 have none. Past that gap an index
    // is 4 below its type: index 18 is 0x16 and index 251 is 0xFF. An index must therefore not be
    // stored as the type.
    EXPECT_EQ(e.f->service_list_descriptor->ServiceTypeCombo->Items.Count(), 252);
    EXPECT_EQ(e.f->ComboBox18->Items.Count(), 23);
    EXPECT_EQ(e.f->ComboBox18->Items[17], "0x16=advanced codec SD digital television service ");
    EXPECT_EQ(e.f->terrestrial_delivery_system_descriptor->BandwidthCombo->Items.ToStringList(),
              QStringList({"0=8MHz", "1=7MHz", "2=6 MHz", "3=unknow", "4=unknow", "5=unknow", "6=unknow", "7=unknow"}));
    EXPECT_EQ(psi::FecInnerItems().size(), 16);
    EXPECT_EQ(psi::FecInnerItems().at(14), "E=unknow");
    EXPECT_EQ(psi::SatelliteModulationItems().last(), "1F=unknow");
    EXPECT_TRUE(e.f->CheckBox4->isHidden());
    e.select(e.f->InputRoot());
    // CheckBox4 starts hidden and a double click on Label27 brings it up. isHidden() reads the
    // widget's own hide state, so the result does not depend on which page is in front.
    QTest::mouseDClick(e.f->Label27, Qt::LeftButton);
    EXPECT_FALSE(e.f->CheckBox4->isHidden());
}

TEST(TSFormTables, ShowChannelTablesNamesServicesAndKeepsTheIndexRules) {
    Fixture input;
    for (const int language : {2, 1}) {
        Editor e(language);
        input.fill(*e.f, 0);
        e.owner->ShowChannelTables(0);
        const QString word = language == 2 ? "Program_No.:" : QString::fromUtf8("节目号:");
        const QString sdtTable = language == 2 ? "SDT_ACTUAL" : QString::fromUtf8("SDT当前");
        const QString nitTable = language == 2 ? "NIT_ACTUAL" : QString::fromUtf8("NIT当前");
        // A program's text is its number, a space and the service name, so one without a name ends
        // in a space, as in "102 ". Below a PMT program its own descriptors come before its
        // streams; code that addresses children by index has to allow for them.
        const QStringList expected = {
            "PAT",
            "PAT/PAT:Transport_Stream_ID:0005",
            "PAT/PAT:Transport_Stream_ID:0005/" + word + "101 News",
            "PAT/PAT:Transport_Stream_ID:0005/" + word + "102 ",
            "PMT",
            "PMT/" + word + "101 News",
            "PMT/" + word + "101 News/09:" + psi::DescriptorTagName(0x09),
            "PMT/" + word + "101 News/FE:" + psi::DescriptorTagName(0xFE),
            "PMT/" + word + "101 News/" + psi::StreamTypeName(0x02),
            "PMT/" + word + "101 News/" + psi::StreamTypeName(0x04),
            "PMT/" + word + "101 News/" + psi::StreamTypeName(0x04) + "/0A:" + psi::DescriptorTagName(0x0A),
            "PMT/" + word + "101 News/" + psi::StreamTypeName(0x06),
            "PMT/" + word + "102 ",
            "PMT/" + word + "102 /" + psi::StreamTypeName(0x02),
            sdtTable,
            sdtTable + "/SDT:Transport_Stream_ID:0005",
            sdtTable + "/SDT:Transport_Stream_ID:0005/" + word + "101 News",
            sdtTable + "/SDT:Transport_Stream_ID:0005/" + word + "101 News/48:" + psi::DescriptorTagName(0x48),
            sdtTable + "/SDT:Transport_Stream_ID:0005/" + word + "102 ",
            nitTable,
            nitTable + "/NIT:NetWork_ID:0001",
            nitTable + "/NIT:NetWork_ID:0001/Network_Descriptors",
            nitTable + "/NIT:NetWork_ID:0001/Network_Descriptors/40:" + psi::DescriptorTagName(0x40),
            nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors",
            nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors/Transport_Stream_ID:0005",
            nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors/Transport_Stream_ID:0005/44:" +
                psi::DescriptorTagName(0x44),
            nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors/Transport_Stream_ID:0005/41:" +
                psi::DescriptorTagName(0x41),
            nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors/Transport_Stream_ID:0005/83:" +
                psi::DescriptorTagName(0x83),
        };
        EXPECT_EQ(e.dump(e.f->ChannelNode(0)), expected);
        // Levels count from the root: root 0, channel 1, table 2. Nodes from level 3 down were
        // made from records.
        for (plat::TTreeNode* n : e.f->TSTreeView->Items)
            if (n->Level() >= 3) {
                EXPECT_EQ(n->ImageIndex(), TsImageInputItem) << n->Text().toStdString();
            }
        // A channel without tables shows no table nodes.
        EXPECT_EQ(e.f->ChannelNode(1)->Count(), 0);
    }
}

TEST(TSFormPanel, NodesShowTheirPagesReadOnlyUnderAnInputAndEditableUnderAnOutput) {
    // The same records go to input channel 0 and output channel 8, so the two passes should differ
    // in nothing but whether the fields can be edited.
    Fixture input;
    Editor e;
    input.fill(*e.f, 0);
    input.fill(*e.f, 8);
    e.owner->ShowChannelTables(0);
    e.owner->ShowChannelTables(8);
    TTSForm* f = e.f;

    for (const int channel : {0, 8}) {
        SCOPED_TRACE(channel);
        const bool editable = channel == 8;
        plat::TTreeNode* pat = e.table(channel, "PAT")->Item(0);
        plat::TTreeNode* pmt = e.table(channel, "PMT")->Item(0);
        plat::TTreeNode* sdt = e.table(channel, "SDT_ACTUAL")->Item(0);
        plat::TTreeNode* tsEntry = e.table(channel, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0);
        struct Case {
            const char* what;
            plat::TTreeNode* node;
            QWidget* page;
            std::vector<std::pair<QWidget*, QString>> fields; // control, its text ("" for no check)
        };
        // Pages are shared: TS_ID_Tab serves SDT sections and NIT TS entries, and User_Descriptor
        // takes tags FE and 0A alike, with the tag in Edit44. What an edit on such a page changes
        // thus depends on the selected node.
        const std::vector<Case> cases = {
            {"PAT section", pat, f->Transport_Stream_ID, {{f->Edit13, "0005"}, {f->Edit3, "0010"}}},
            // The program-0 entry in the middle is not a program node.
            {"PAT program 1", pat->Item(1), f->PATtab, {{f->Edit4, "102"}, {f->Edit12, "0110"}}},
            {"PMT program", pmt, f->PMTTab, {{f->Edit14, "101"}, {f->Edit16, "0101"}}},
            {"CA descriptor", pmt->Item(0), f->CA_Descriptor,
             {{f->Edit8, "0B00"}, {f->Edit5, "1234"}, {f->Edit11, "AB"}}},
            {"private descriptor", pmt->Item(1), f->User_Descriptor, {{f->Edit44, "FE"}, {f->Edit31, "00"}}},
            // Child 2 of the program is its first stream.
            {"first stream", pmt->Item(2), f->Stream_ID, {{f->Edit6, "0101"}}},
            {"stream descriptor", pmt->Item(3)->Item(0), f->User_Descriptor, {{f->Edit44, "0A"}}},
            {"SDT section", sdt, f->TS_ID_Tab, {{f->Edit32, "0005"}, {f->Edit33, "0001"}}},
            {"service", sdt->Item(1), f->SDTtab,
             {{f->Edit1, "102"}, {f->ComboBox14, "Yes"}, {f->ComboBox15, "No"}, {f->ComboBox16, "Run after a moment"},
              {f->ComboBox17, "Scramble"}}},
            {"service descriptor", sdt->Item(0)->Item(0), f->SDT_Descriptor,
             {{f->ComboBox18, "0x01=digital television service "}, {f->Edit54, "News"}, {f->Edit55, "P"}}},
            {"NIT section", e.table(channel, "NIT_ACTUAL")->Item(0), f->NITTab, {{f->Edit19, "0001"}}},
            {"network name", e.table(channel, "NIT_ACTUAL")->Item(0)->Item(0)->Item(0), f->Network_Name,
             {{f->Edit22, "Net"}}},
            {"TS entry", tsEntry, f->TS_ID_Tab, {{f->Edit32, "0005"}, {f->Edit33, "0001"}}},
            {"cable", tsEntry->Item(0), f->cable_delivery_system_descriptor,
             {{f->cable_delivery_system_descriptor->FrequencyEdit, "0474.0000"},
              {f->cable_delivery_system_descriptor->SymbolRateEdit, "006.8750"},
              {f->cable_delivery_system_descriptor->FecInnerCombo, "F=Not FEC_inner"}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            e.select(c.node);
            EXPECT_EQ(f->ActivePage(), c.page);
            for (const auto& [control, text] : c.fields) {
                if (auto* edit = dynamic_cast<plat::TEdit*>(control)) {
                    EXPECT_EQ(edit->Text(), text);
                } else if (auto* combo = dynamic_cast<plat::TComboBox*>(control)) {
                    EXPECT_EQ(combo->Text(), text);
                }
                EXPECT_EQ(control->isEnabled(), editable);
            }
        }
        // Stream_Type is never editable.
        e.select(pmt->Item(2));
        EXPECT_EQ(f->Edit20->Text(), "02");
        EXPECT_FALSE(f->Edit20->isEnabled());
    }
}

TEST(TSFormPanel, ServiceListAndLogicalChannelPages) {
    Fixture input;
    Editor e;
    input.fill(*e.f, 8);
    e.owner->ShowChannelTables(8);
    plat::TTreeNode* tsEntry = e.table(8, "NIT_ACTUAL")->Item(0)->Item(1)->Item(0);
    psi::TServiceListPage* list = e.f->service_list_descriptor;
    e.select(tsEntry->Item(1));
    ASSERT_EQ(e.f->ActivePage(), list);
    // Type 0x13 has no item in the type list; its digits still follow "--->".
    EXPECT_EQ(list->Lines(), QStringList({"00022--->16=advanced codec SD digital television service ",
                                          "00101--->01=digital television service ", "00033--->13=unknow"}));
    for (plat::TTreeNode* line : list->ServiceList->Items) {
        EXPECT_EQ(line->ImageIndex(), 4);
        EXPECT_EQ(line->StateIndex(), 0);
    }
    // The entry controls do not follow the list: they stand at type 0x01 and service 1 although
    // the first line is service 22 of type 0x16.
    EXPECT_EQ(list->ServiceTypeCombo->ItemIndex(), 1);
    EXPECT_EQ(list->ServiceIdEdit->Text(), "1");
    EXPECT_TRUE(list->AddButton->isEnabled());
    EXPECT_TRUE(list->ServiceList->isEnabled());

    e.select(tsEntry->Item(2));
    psi::TLogicalChannelPage* lcn = e.f->Logical_Channel_Descriptor;
    ASSERT_EQ(e.f->ActivePage(), lcn);
    ASSERT_EQ(lcn->ChannelList->Items.Count(), 2);
    EXPECT_EQ(lcn->ChannelList->Items[0]->Caption(), "101");
    EXPECT_EQ(lcn->ChannelList->Items[0]->SubItems.ToStringList(), QStringList({"1", "5"}));
    EXPECT_EQ(lcn->ChannelList->Items[1]->SubItems.ToStringList(), QStringList({"0", "6"}));
}

TEST(TSFormPanel, RootsAndChannelsShowTheAsiPage) {
    Editor e;
    TTSForm* f = e.f;
    f->Rates = TRateS(9, 0);
    f->Rates[8] = 12.5;
    f->Rates[2] = 7;
    f->SendSdt[0] = false;
    f->SendPmt[2] = false;
    struct Case {
        const char* what;
        plat::TTreeNode* node;
        QString rate;
        bool rateEnabled;
        // Negative results stand for nodes that are no channel: -2 the input root, -3 the output
        // root, and -1 for no selection. Check the sign before using the result as an index.
        int selectedChannel;
    };
    const Case cases[] = {
        {"input root", f->InputRoot(), "0.000", false, -2},
        {"output root", f->OutputRoot(), "0.000", false, -3},
        {"input channel", f->ChannelNode(2), "7.000", false, 2},
        {"output channel", f->ChannelNode(8), "12.500", true, 8},
        {"output table", f->ChannelNode(8)->Item(2), "12.500", true, 8},
    };
    // A table node counts as its channel, so "output table" gives channel 8 and its rate. The
    // roots show 0.000 and cannot be edited.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.select(c.node);
        EXPECT_EQ(f->ActivePage(), f->ASITab);
        EXPECT_EQ(f->Edit2->Text(), c.rate);
        EXPECT_EQ(f->Edit2->isEnabled(), c.rateEnabled);
        EXPECT_EQ(f->CheckBox2->isEnabled(), c.rateEnabled);
        EXPECT_EQ(f->CheckBox3->isEnabled(), c.rateEnabled);
        EXPECT_EQ(f->GetSelectedChannel(), c.selectedChannel);
    }
    e.select(f->ChannelNode(8));
    // CheckBox2 shows SendSdt and CheckBox3 SendNit of the output. CheckBox4 shows SendPmt and is
    // enabled on an input channel instead.
    EXPECT_FALSE(f->CheckBox2->Checked());
    EXPECT_TRUE(f->CheckBox3->Checked());
    EXPECT_FALSE(f->CheckBox4->isEnabled());
    e.select(f->ChannelNode(2));
    EXPECT_TRUE(f->CheckBox4->isEnabled());
    EXPECT_FALSE(f->CheckBox4->Checked());

    // Ticking the send boxes sets the selected output's flags.
    e.select(f->ChannelNode(8));
    QTest::mouseClick(f->CheckBox2, Qt::LeftButton);
    QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
    EXPECT_EQ(f->SendSdt, std::vector<bool>({true}));
    EXPECT_EQ(f->SendNit, std::vector<bool>({false}));
    // Writing the flag does not move the box; after a change made in code, ShowSendFlags() has to
    // be called.
    f->SendSdt[0] = false;
    f->ShowSendFlags();
    EXPECT_FALSE(f->CheckBox2->Checked());

    // Rates from the device window show for the selected channel.
    TRateS rates(9, 1.25);
    // SetRates() also refreshes the field of the selected channel, still 8 here, with three
    // decimals: 1.25 is shown as 1.250.
    f->SetRates(rates);
    EXPECT_EQ(f->Edit2->Text(), "1.250");
    EXPECT_EQ(f->GetRates(), rates);
    f->SetChannelImage(3, 1);
    EXPECT_EQ(f->ChannelNode(3)->ImageIndex(), 1);
    EXPECT_EQ(f->ChannelNode(3)->SelectedIndex(), 1);
    f->SetChannelImage(12, 1); // no such channel: nothing
    f->TSTreeView->SetSelected(nullptr);
    EXPECT_EQ(f->GetSelectedChannel(), -1);
}

TEST(TSFormPanel, ARateTypedCommitsToItsChannelWhenTheUserSelectsAnotherNode) {
    Editor e;
    TTSForm* f = e.f;
    // The commit hangs on the edit losing the focus. In a window that is not active there would be
    // no focus to lose, and the click would commit nothing.
    e.tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e.tab));
    e.select(f->ChannelNode(8));
    f->Edit2->SetFocus();
    f->Edit2->selectAll();
    // The key filter drops the point, so typing 40.5 leaves 405 in the field.
    QTest::keyClicks(f->Edit2, "40.5");
    EXPECT_EQ(f->Edit2->Text(), "405");
    // A click on another node: the tree takes the focus first, so the edit's
    // exit commits against the output that is still selected.
    const QRect r = f->TSTreeView->visualItemRect(f->ChannelNode(0));
    QTest::mouseClick(f->TSTreeView->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(f->TSTreeView->Selected(), f->ChannelNode(0));
    // The rate has to go to channel 8, which was selected during the typing, and not to channel 0,
    // which the click selects.
    EXPECT_DOUBLE_EQ(double(f->Rates[8]), 405);
    EXPECT_DOUBLE_EQ(double(f->Rates[0]), 0);
    // Not a number: the conversion error reaches the application's box,
    // and the rate stays.
    e.select(f->ChannelNode(8));
    testsupport::ScriptedDialogs boxes;
    f->Edit2->SetFocus();
    f->Edit2->selectAll();
    // With the whole text selected, one Backspace empties the field, and Enter then tries to
    // commit the empty text.
    QTest::keyClick(f->Edit2, Qt::Key_Backspace);
    QTest::keyClick(f->Edit2, Qt::Key_Return);
    EXPECT_EQ(boxes.texts(), QStringList{"'' is not a valid floating point value"});
    EXPECT_DOUBLE_EQ(double(f->Rates[8]), 405);
}

TEST(TSFormTables, RefreshGivesSdtSectionsThePatTsIdsAndReadsNothingPastThem) {
    ParsedInput input;
    input.addPat(patList({{1, 0x100}}), 0x0021);
    input.addPat(patList({{2, 0x200}}), 0x0022);
    // Three sections with TS ids 0100, 0101 and 0102 and services 1, 2 and 3 stand against two PAT
    // sections, so the third SDT section has no PAT id at its index.
    for (int i = 0; i < 3; ++i)
        input.addSdt(sdt(uint16_t(0x0100 + i), 0x0001,
                         service(uint16_t(1 + i), 0, 0, 4, 0, descriptors({{0x48, serviceDescriptor(1, "", "S")}}))));
    Editor e;
    e.f->PatLists[1] = input.pats;
    e.f->PatTsIds[1] = {0x21, 0x22};
    e.f->SdtActual[1] = input.sdts;
    // ShowChannelTables() writes the ids into the section records themselves, which is why the
    // change can be read through input.sdts below.
    e.owner->ShowChannelTables(1);
    // Sections 0 and 1 take the PAT's TS ids; section 2 has none and keeps its own.
    EXPECT_EQ(PsiGet16(input.sdts[0]->transport_stream_id), 0x21);
    EXPECT_EQ(PsiGet16(input.sdts[1]->transport_stream_id), 0x22);
    EXPECT_EQ(PsiGet16(input.sdts[2]->transport_stream_id), 0x0102);
    plat::TTreeNode* table = e.table(1, "SDT_ACTUAL");
    EXPECT_EQ(table->Item(0)->Text(), "SDT:Transport_Stream_ID:0021");
    EXPECT_EQ(table->Item(1)->Text(), "SDT:Transport_Stream_ID:0022");
    EXPECT_EQ(table->Item(2)->Text(), "SDT:Transport_Stream_ID:0102");
    EXPECT_EQ(e.table(1, "PAT")->Item(1)->Item(0)->Text(), "Program_No.:2 S");
    // The search reaches the last section, where service 3 is. An unknown service gives an empty
    // name, and so does channel 7, which has no records.
    EXPECT_EQ(e.f->ServiceNameOf(1, "3"), "S");
    EXPECT_EQ(e.f->ServiceNameOf(1, "4"), "");
    EXPECT_EQ(e.f->ServiceNameOf(7, "1"), "");
}

TEST(TSFormTables, ServiceNamesOfTheOtherStreamAreFoundByTsId) {
    ParsedInput input;
    input.addSdt(sdt(0x0033, 0x0001, service(7, 0, 0, 4, 0, descriptors({{0x48, serviceDescriptor(1, "", "Far")}}))));
    Editor e;
    e.f->SdtOther[0] = input.sdts;
    // Program number and TS id are passed as decimal text: 51 is 0x33. Both must match, so 52
    // finds nothing.
    EXPECT_EQ(e.f->OtherServiceNameOf(0, "7", "51"), "Far");
    EXPECT_EQ(e.f->OtherServiceNameOf(0, "7", "52"), "");
    EXPECT_EQ(e.f->ServiceNameOf(0, "7"), "");
}

TEST(TSFormTables, ClearingKeepsOutputTableNodesAndRemovingDropsInputOnes) {
    Fixture input;
    Editor e;
    TTSForm* f = e.f;
    input.fill(*f, 0);
    input.fill(*f, 8);
    // Besides its tables the output gets a PID line, a PID map entry and a program map value. Both
    // maps are indexed by output, so index 0 goes with channel 8.
    f->PidLists[8] = QStringList{"line"};
    f->PidMaps[0].push_back(TPID{});
    f->ProgramMaps[0][1] = 3;
    e.owner->ShowChannelTables(0);
    e.owner->ShowChannelTables(8);
    ASSERT_GT(e.table(8, "PAT")->Count(), 0);

    // Clearing an output empties its lists and maps and drops the nodes below its tables, but the
    // six table nodes stay, as they belong to the tree's fixed layout.
    e.owner->ClearChannelTables(8);
    EXPECT_EQ(e.dump(f->ChannelNode(8)), kOutputTables);
    EXPECT_TRUE(f->PatLists[8].empty());
    EXPECT_TRUE(f->PmtLists[8].empty());
    EXPECT_TRUE(f->SdtActual[8].empty());
    EXPECT_TRUE(f->NitActual[8].empty());
    EXPECT_TRUE(f->PatTsIds[8].empty());
    EXPECT_TRUE(f->PidLists[8].isEmpty());
    EXPECT_TRUE(f->PidMaps[0].empty());
    EXPECT_EQ(f->ProgramMaps[0][1], 0);
    // The input keeps what it showed until its nodes are removed.
    EXPECT_EQ(f->PatLists[0].size(), 1u);

    e.owner->RemoveChannelTableNodes(0);
    EXPECT_EQ(f->ChannelNode(0)->Count(), 0);
    EXPECT_EQ(f->PatLists[0].size(), 1u); // records are not touched
    // The clearing above emptied the output's lists, so they are filled again; otherwise the
    // removal below would find no nodes to drop.
    input.fill(*f, 8);
    e.owner->ShowChannelTables(8);
    e.owner->RemoveChannelTableNodes(8);
    EXPECT_EQ(e.dump(f->ChannelNode(8)), kOutputTables);
}

TEST(TSFormTree, AnEditorWithoutInputsEditsItsOutputs) {
    Fixture input;
    // The arguments are language, inputs and outputs. Without inputs there is no input root, so
    // the output root moves to position 0 and the outputs become channels 0 and 1.
    Editor e(2, 0, 2);
    TTSForm* f = e.f;
    ASSERT_EQ(f->TSTreeView->topLevelItemCount(), 1);
    EXPECT_EQ(f->InputRoot(), nullptr);
    // Whether a root is editable goes by what it holds, not by a fixed position: root 0 is
    // editable here but not in the default editor below.
    EXPECT_TRUE(f->IsEditableRoot(0));
    EXPECT_EQ(f->ChannelIndexOf(f->OutputRoot()->Item(1)), 1);
    e.select(f->OutputRoot());
    EXPECT_EQ(f->GetSelectedChannel(), -3);
    e.select(f->ChannelNode(1));
    EXPECT_TRUE(f->Edit2->isEnabled());
    input.fill(*f, 1);
    e.owner->ShowChannelTables(1);
    e.select(e.table(1, "PMT")->Item(0));
    EXPECT_EQ(f->ActivePage(), f->PMTTab);
    EXPECT_TRUE(f->Edit14->isEnabled());
    EXPECT_EQ(f->Edit14->Text(), "101");

    // And one with inputs: only the output root is editable.
    Editor both;
    EXPECT_FALSE(both.f->IsEditableRoot(0));
    EXPECT_TRUE(both.f->IsEditableRoot(1));
    EXPECT_FALSE(both.f->IsEditableRoot(2));
}

TEST(TSFormTree, ProgramNumbersOfPaths) {
    Fixture input;
    Editor e;
    input.fill(*e.f, 0);
    e.owner->ShowChannelTables(0);
    struct Case {
        plat::TTreeNode* node;
        QString number, tsId;
    };
    // A stream gives the number of the program above it. Among these paths just the SDT service
    // also yields a TS id; for a PAT program it stays empty although the section has one. Section
    // nodes give neither.
    const Case cases[] = {
        {e.table(0, "PAT")->Item(0)->Item(1), "102", ""},
        {e.table(0, "PMT")->Item(1), "102", ""},
        {e.table(0, "PMT")->Item(0)->Item(2), "101", ""},
        {e.table(0, "SDT_ACTUAL")->Item(0)->Item(0), "101", "0005"},
        {e.table(0, "SDT_ACTUAL")->Item(0), "", ""},
        {e.table(0, "NIT_ACTUAL")->Item(0), "", ""},
    };
    for (const Case& c : cases) {
        // The strings are new for each case, so a result left unset cannot hide behind the value
        // of the case before.
        QString number, tsId;
        e.f->ProgramNumberOfNode(e.f->NodePath(c.node), number, tsId);
        EXPECT_EQ(number, c.number) << c.node->Text().toStdString();
        EXPECT_EQ(tsId, c.tsId) << c.node->Text().toStdString();
    }
}

TEST(TSFormTree, ScrambleSelectGivesOutputProgramsAndStreamsABox) {
    Fixture input;
    QWidget tab;
    // The owner is set up by hand because ScrambleSelect and the channel counts must be in place
    // before BuildChannelTree() runs. The tab comes first, since the owner is given its address.
    TTS_Class owner(&tab, nullptr, nullptr);
    TTSForm* f = owner.Editor();
    f->siLang_Encoder2644in1Form.setLanguage(2);
    f->InputCount = 1;
    f->OutputCount = 1;
    f->ScrambleSelect = true;
    owner.BuildChannelTree();
    EXPECT_FALSE(f->Label23->isHidden());
    input.fill(*f, 0);
    input.fill(*f, 1);
    owner.ShowChannelTables(0);
    owner.ShowChannelTables(1);
    plat::TTreeNode* out = f->ChildByText(f->ChannelNode(1), "PMT")->Item(0);
    plat::TTreeNode* in = f->ChildByText(f->ChannelNode(0), "PMT")->Item(0);
    EXPECT_EQ(out->StateIndex(), 1);
    // The program's two descriptors are children 0 and 1, so its first stream is child 2. The same
    // program below the input keeps state 0, because boxes belong to the output side.
    EXPECT_EQ(out->Item(0)->StateIndex(), 0); // a descriptor
    EXPECT_EQ(out->Item(2)->StateIndex(), 1); // a stream
    EXPECT_EQ(in->StateIndex(), 0);
}
