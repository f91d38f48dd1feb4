// The modulator windows' NIT editor: its tree and tick state, the pop-up
// menu, the pages and what their fields store, the NIT it builds (read back
// by a standard DVB decoder), the records it frees, and the four windows
// that carry it.
#include "devmgr/core/Glob.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/devices/QAM_One.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/NITForm.h"
#include "sectora/Sectora.h"
#include "tests/devmgr/core/DatFixture.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace fixtures;
using testsupport::ScriptedDialogs;

namespace {

// The four texts are compared letter by letter, spaces before the exclamation mark included.
// kIsInteger answers an emptied network id or tag field and a payload that is too long, kIsInt a
// bad number when a line is added to a list page, kInput a value out of range, and kRepeat a
// transport stream id that another entry already has.
const QString kInput = QStringLiteral("please input correct value !");
const QString kIsInt = QStringLiteral("Please enter the correct integer !");
const QString kIsInteger = QStringLiteral("Please enter the correct Pid!");
const QString kRepeat = QStringLiteral("Repeat,please set other value !");

// Copies the bytes out, so a result taken before an edit stays as a snapshot to compare with
// afterwards. A node without a record gives an empty list, which fails a comparison instead of
// reading through null.
Bytes payload(const TDescriptorInfo* d) {
    return d ? Bytes(d->payload, d->payload + d->descriptor_length) : Bytes{};
}

// Empty text gives no bytes.
Bytes bytesOfHex(const QString& hex) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    return Bytes(b.begin(), b.end());
}

// The NIT a built text carries, as the standard decoder reads it.
std::optional<DecodedNit> decoded(const QString& hex) {
    // 0x0010 is the PID that DVB assigns to the NIT. The result is empty when no NIT can be
    // decoded, so tests check it before reading its fields wherever a failed build should be
    // reported cleanly.
    return DecodeNit(SectionsFromPackets(bytesOfHex(hex), 0x0010));
}

// An English program; the editor on a host's tab with two channels.
class NitEditor : public testing::Test {
protected:
    void SetUp() override {
        // The data files are written before TGlobClass is made, and both exist before the editor
        // does; the window test at the end keeps the same order.
        dat.write(2);
        Glob = new TGlobClass(nullptr);
        tab = std::make_unique<QWidget>();
        tab->resize(1000, 600);
        // The tab is the editor's parent widget, so destroying the tab destroys the editor and e
        // must not be used after that. The two callbacks stand for the host's handlers and just
        // count their calls.
        e = CreateNitEditor(tab.get(), 2, [this] { ++reads; }, [this] { ++sends; });
        tab->show();
        // Keyboard focus goes to widgets of the active window. Without this, typed keys and the
        // storing that happens on leaving a field would not be exercised.
        QApplication::setActiveWindow(tab.get());
    }
    // The editor goes first, while Glob still exists. A test may have reset the tab already;
    // resetting an empty pointer does nothing.
    void TearDown() override {
        tab.reset();
        delete Glob;
        Glob = nullptr;
    }

    // Once a channel has a NIT its root holds three children in fixed order: the network id node,
    // the network descriptor loop and the transport stream loop. network() and streams() rely on
    // that order, so they are for use after addNit, a load or the input channel item has filled
    // the root.
    plat::TTreeNode* root(int channel = 0) const { return e->ChannelRoot(channel); }
    plat::TTreeNode* network(int channel = 0) const { return root(channel)->Item(1); }
    plat::TTreeNode* streams(int channel = 0) const { return root(channel)->Item(2); }

    // A click on the node, as the user selects it.
    void select(plat::TTreeNode* node) {
        // The click goes to the viewport because that is the child widget of a Qt item view that
        // receives mouse events. The events queued by the click are then processed, so the page
        // has switched when this returns.
        QTest::mouseClick(e->NITTree->viewport(), Qt::LeftButton, {}, NodePoint(e->NITTree, node));
        QCoreApplication::processEvents();
    }
    // Types into a field, then Enter, or leaves it for the tree.
    void type(plat::TEdit* edit, const QString& text, bool enter = true) {
        // Both ways of finishing store the field, and a null target means Enter. Moving the focus
        // to the tree takes the other route, the one a user follows by clicking elsewhere.
        TypeInto(edit, text, enter ? nullptr : e->NITTree);
    }
    // Calls the pop-up handler directly, without opening a menu. The handler selects the node and
    // sets which items are visible, which is all that add() and the delete steps need.
    void popupOn(plat::TTreeNode* node) { e->PopupMenu1Popup(NodePoint(e->NITTree, node)); }
    QStringList shownItems() const { return ShownItems(e->PopupMenu1); }
    // The menu item on the node; the node it added.
    plat::TTreeNode* add(plat::TTreeNode* node, QAction* item) {
        // The pop-up step has to come first: the items act on the selected node, and the pop-up
        // handler is what selects it. The visibility check keeps a test from using an item that
        // the user would not be offered there.
        popupOn(node);
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        item->trigger();
        return node->GetLastChild();
    }
    // Adding a NIT creates three children at once, so the last child that add() returns would be
    // the stream loop. The network id node is returned instead.
    plat::TTreeNode* addNit(int channel = 0) {
        add(root(channel), e->N1);
        return root(channel)->Item(0);
    }
    // The node's data pointer carries no type, so the caller must know the level. Nodes below a
    // descriptor loop or an entry hold a TDescriptorInfo, nodes below the stream loop a TTsInfo,
    // and the network id node a TNitInfo.
    TDescriptorInfo* record(plat::TTreeNode* node) const { return static_cast<TDescriptorInfo*>(node->Data()); }
    TTsInfo* entry(plat::TTreeNode* node) const { return static_cast<TTsInfo*>(node->Data()); }
    // Gives the texts of the direct children in tree order; deeper levels are left out.
    QStringList children(plat::TTreeNode* node) const {
        QStringList texts;
        for (int i = 0; i < node->Count(); ++i)
            texts << node->Item(i)->Text();
        return texts;
    }

    devmgrtest::DatFolder dat;
    std::unique_ptr<QWidget> tab;
    // Owned by the tab above through Qt's parent and child relation, so it is never deleted on its
    // own.
    TForm_NIT* e = nullptr;
    int reads = 0, sends = 0;
};

TEST_F(NitEditor, OnItsHostsTabWithOneRootPerChannel) {
    EXPECT_TRUE(tab->isAncestorOf(e));
    // There is one version per channel, and both start at 0, so the first build with the box
    // ticked carries version 1.
    EXPECT_EQ(e->NitVersions, (std::vector<uint8_t>{0, 0}));
    ASSERT_EQ(e->NITTree->Items.Count(), 2);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(root(ch)->Text(), QString("CH%1 NIT").arg(ch + 1));
        EXPECT_EQ(root(ch)->StateIndex(), plat::csUnchecked);
        EXPECT_EQ(root(ch)->ImageIndex(), 0);
    }
    // Channels count from 0, so with two of them index 2 is the first one past the end, and asking
    // for it gives null instead of a fault.
    EXPECT_EQ(e->ChannelRoot(2), nullptr);
    EXPECT_EQ(e->Label5->text(), "Tick replace, no check is not replaced");
    EXPECT_TRUE(e->CheckBox1->Checked());
    // The editor switches its pages itself: none shows a tab.
    for (QWidget* page : e->Pages())
        EXPECT_FALSE(e->PageControl4->TabVisible(page)) << page->objectName().toStdString();
    EXPECT_EQ(e->ActivePage(), e->Stream);
    // Both pairs of buttons run the host's handlers.
    e->Button1->Click();
    e->Button3->Click();
    e->Button2->Click();
    e->Button6->Click();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(sends, 2);
}

// The picture of a node follows the tick of its root: the root shows 0 unticked and 1 ticked, the
// nodes below it 5 and 4. Only roots carry a box, so whether a NIT is replaced is decided for a
// whole channel.
TEST_F(NitEditor, TickingARootColoursItsSubtree) {
    addNit();
    add(streams(), e->AddTSA1);
    plat::TTreeNode* ts = streams()->Item(0);
    EXPECT_EQ(ts->ImageIndex(), 5);
    EXPECT_EQ(ts->StateIndex(), plat::csNoBox);

    e->NITTree->ToggleByUser(root());
    EXPECT_EQ(root()->StateIndex(), plat::csChecked);
    EXPECT_EQ(root()->ImageIndex(), 1);
    // The colour has to reach each level: the id node, both loops and an entry inside the stream
    // loop.
    for (plat::TTreeNode* n : {root()->Item(0), network(), streams(), ts})
        EXPECT_EQ(n->ImageIndex(), 4) << n->Text().toStdString();
    // Nodes added below a ticked root take its colour.
    EXPECT_EQ(add(ts, e->Add1)->ImageIndex(), 4);

    e->NITTree->ToggleByUser(root());
    EXPECT_EQ(root()->ImageIndex(), 0);
    // The descriptor added while the root was ticked follows it back as well, two levels below the
    // stream loop's parent.
    EXPECT_EQ(ts->Item(0)->ImageIndex(), 5);
    // A node below a root never keeps a box, and the user cannot give it one.
    e->NITTree->ToggleByUser(ts);
    EXPECT_EQ(ts->StateIndex(), plat::csNoBox);
    // Gives the node a box by force and then runs the tree's change handler, which has to take it
    // away again.
    ts->SetStateIndex(plat::csChecked);
    e->NITTreeStateChange(ts);
    EXPECT_EQ(ts->StateIndex(), plat::csNoBox);
}

// The cases run in order on one tree, and each builds on what the earlier ones added, so they
// cannot be reordered or run alone. The functions are called inside the loop, not when the table
// is made.
TEST_F(NitEditor, MenuItemsFollowTheNode) {
    struct Case {
        const char* what;
        std::function<plat::TTreeNode*()> node;
        QStringList items;
    };
    // Set by the "entry" case and read by the ones after it. The functions capture it by
    // reference, so they see the node made later and not the null it starts with.
    plat::TTreeNode* ts = nullptr;
    const std::vector<Case> cases = {
        {"root without NIT", [&] { return root(); }, {"N1", "N2"}},
        {"root with NIT", [&] { return addNit(), root(); }, {"N2", "N3"}},
        {"network id", [&] { return root()->Item(0); }, {}},
        {"network loop", [&] { return network(); }, {"Add2", "Add1"}},
        {"network loop with a name", [&] { return add(network(), e->Add2), network(); }, {"Add1"}},
        {"network descriptor", [&] { return network()->Item(0); }, {"N3"}},
        {"transport-stream loop", [&] { return streams(); }, {"AddTSA1"}},
        {"entry",
         [&] { return ts = add(streams(), e->AddTSA1); },
         {"Add1", "AddCable", "AddSatellite", "AddTerrestrial", "AddServiceList", "AddLogical", "N3"}},
        {"entry with a satellite descriptor",
         [&] { return add(ts, e->AddSatelliteDeliverySystemDescriptor1), ts; },
         {"Add1", "AddServiceList", "AddLogical", "N3"}},
        {"entry with all it may have",
         [&] { return add(ts, e->AddServicelistdescriptor1), add(ts, e->AddLogical_Channel_Descriptor), ts; },
         {"Add1", "N3"}},
        {"entry descriptor", [&] { return ts->Item(0); }, {"N3"}},
    };
    for (const Case& c : cases) {
        // The node is prepared before the menu is asked for, because preparing it may add items
        // through the same menu and leave its visibility set for another node. One delivery system
        // descriptor of any kind removes all three delivery items, so the satellite case loses the
        // cable and terrestrial ones too.
        plat::TTreeNode* node = c.node();
        popupOn(node);
        EXPECT_EQ(shownItems(), c.items) << c.what;
        EXPECT_EQ(e->NITTree->Selected(), node) << c.what;
    }
    // Below an empty spot nothing is offered.
    e->PopupMenu1Popup(QPoint(5, e->NITTree->viewport()->height() - 2));
    EXPECT_TRUE(shownItems().isEmpty());
    EXPECT_EQ(e->N2->text(), "Add The Input Channel NIT(&N)");
}

// The menu as a right click opens it: on a node with items it shows them,
// on one without (the network id, a service list line) it opens none.
TEST_F(NitEditor, ARightClickOpensTheMenuOfItsNode) {
    // The items are collected before the menu closes. It must close each time, since an open
    // pop-up would take the next mouse click instead of the tree. The visibility check works both
    // ways: a menu with items is open, one without is not.
    auto rightClick = [this](plat::TTreeNode* node) {
        RightClick(e->NITTree, node);
        EXPECT_EQ(e->NITTree->Selected(), node);
        const QStringList items = shownItems();
        EXPECT_EQ(e->PopupMenu1->isVisible(), !items.isEmpty());
        e->PopupMenu1->close();
        return items;
    };
    EXPECT_EQ(rightClick(root(1)), QStringList({"N1", "N2"}));
    addNit();
    EXPECT_EQ(rightClick(root()), QStringList({"N2", "N3"}));
    EXPECT_EQ(rightClick(root()->Item(0)), QStringList());
    plat::TTreeNode* ts = add(streams(), e->AddTSA1);
    EXPECT_EQ(rightClick(ts), QStringList({"Add1", "AddCable", "AddSatellite", "AddTerrestrial", "AddServiceList",
                                           "AddLogical", "N3"}));
    plat::TTreeNode* list = add(ts, e->AddServicelistdescriptor1);
    EXPECT_EQ(rightClick(list), QStringList({"N3"}));

    // Adds service 5 to the page's own list, to have a line there that can be right-clicked. That
    // list is a tree view as well, but it has no menu of its own.
    select(list);
    type(e->Edit43, "5", false);
    QTest::mouseClick(e->Button4, Qt::LeftButton);
    plat::TTreeView* lines = e->Service_list_descriptor->ServiceList;
    ASSERT_EQ(lines->Items.Count(), 1);
    RightClick(lines, lines->Items[0]);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(lines->Items.Count(), 1);
    // Service 5 is 00 05, followed by type 01, the first choice of the box. The bytes show that
    // the right click neither removed nor changed the line.
    EXPECT_EQ(payload(record(list)), (Bytes{0x00, 0x05, 0x01}));
}

TEST_F(NitEditor, AddNitTakesTheSdtNetworkId) {
    // The id is kept as hex text per channel. Channel 1 has one and takes it over; channel 0 has
    // none, so its new NIT starts with 0000 and its page says "Unknown".
    e->SdtNetworkIds[1] = "00A1";
    addNit(1);
    addNit(0);
    EXPECT_EQ(children(root(1)), (QStringList{"Network_id:00A1", "Network_Descriptors", "Transport_Stream_Descriptors"}));
    EXPECT_EQ(root(0)->Item(0)->Text(), "Network_id:0000");
    EXPECT_TRUE(root(1)->Expanded());

    select(root(1)->Item(0));
    EXPECT_EQ(e->ActivePage(), e->NIT);
    EXPECT_EQ(e->Edit19->Text(), "00A1");
    // The version field is decimal, unlike the id fields beside it, which take hex.
    EXPECT_EQ(e->Edit1->Text(), "0");
    EXPECT_EQ(e->Label3->text(), "00A1");
    select(root(0)->Item(0));
    EXPECT_EQ(e->Label3->text(), "Unknown");
    // The root and both loops have no values of their own to edit, so selecting them brings up the
    // empty page.
    for (plat::TTreeNode* n : {root(0), network(0), streams(0)}) {
        select(n);
        EXPECT_EQ(e->ActivePage(), e->Stream) << n->Text().toStdString();
    }
}

// A root without children builds nothing; each build with the box ticked
// takes the next version, 31 wrapping to 0.
TEST_F(NitEditor, BuildingAdvancesTheVersion) {
    // With nothing below the root the build stops before the version is touched, so the number
    // stays 0.
    EXPECT_EQ(e->BuildNitSection(0), "");
    EXPECT_EQ(e->NitVersions[0], 0);

    addNit();
    // Starting from 5, the first build must carry 6 and the second 7. The number goes up before
    // the section is written, so the section, the stored version and the field on the shown page
    // agree after each build.
    e->NitVersions[0] = 5;
    select(root()->Item(0));
    for (int expected : {6, 7}) {
        const auto nit = decoded(e->BuildNitSection(0));
        ASSERT_TRUE(nit);
        EXPECT_EQ(nit->version, expected);
        EXPECT_EQ(e->NitVersions[0], expected);
        EXPECT_EQ(e->Edit1->Text(), QString::number(expected));
    }
    e->NitVersions[0] = 31;
    // The version has five bits in the section, so 31 is its highest value and the next build has
    // to carry 0.
    EXPECT_EQ(decoded(e->BuildNitSection(0))->version, 0);
    // The other channel's build leaves this channel's shown version alone.
    addNit(1);
    // Channel 0's page is shown while channel 1 is built. Channel 1 goes from 0 to 1, and the
    // field must keep showing channel 0's number.
    select(root()->Item(0));
    e->BuildNitSection(1);
    EXPECT_EQ(e->Edit1->Text(), "0");
    EXPECT_EQ(e->NitVersions[1], 1);

    // With the box unticked the stored version is written as it is, so both the section and the
    // stored number stay at 0.
    e->CheckBox1->click();
    EXPECT_EQ(decoded(e->BuildNitSection(0))->version, 0);
    EXPECT_EQ(e->NitVersions[0], 0);
}

// A NIT of exactly a section's 1024 bytes builds and a standard decoder
// reads it; one byte more builds nothing and says so in the program's
// language; the version goes up with every build all the same.
TEST_F(NitEditor, ANitOverASectionBuildsNothingAndSaysSo) {
    struct Case {
        bool chinese;
        int size;
        QString message;
    };
    // The 16 bytes that a NIT needs without any content are 8 of header, 2 for each of the two
    // loop lengths and 4 of CRC. For 1024 bytes the descriptors therefore fill 1008, and for 1025
    // they fill 1009.
    const Case cases[] = {
        {false, 1024, {}},
        {false, 1025,
         "The NIT section is 1025 bytes; a section holds at most 1024. Remove transport streams or descriptors."},
        {false, 1405,
         "The NIT section is 1405 bytes; a section holds at most 1024. Remove transport streams or descriptors."},
        {true, 1025, QString::fromUtf8("NIT段长1025字节，一个段最多1024字节。请删除部分传输流或描述符。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Set on every turn, because the editor is shared by all cases and would keep the language
        // of the one before.
        e->siLang_Encoder2644in1Form.setChinese(c.chinese);
        // Network descriptors fill the NIT past its own 16 bytes.
        e->LoadNit(nit(0x3001, descriptorsOfBytes(c.size - 16, 0x40), nullptr), 0);
        e->NitVersions[0] = 5;
        // The network id page has to be on show, as the version field checked at the end belongs
        // to it.
        select(root()->Item(0));
        // Must exist before the build, so that a message box is answered and recorded instead of
        // waiting for a user.
        ScriptedDialogs boxes;
        const QString built = e->BuildNitSection(0);
        if (c.message.isEmpty()) {
            const Bytes packets = bytesOfHex(built);
            const SectionList sections = SectionsFromPackets(packets, 0x0010);
            // The text is unpacked to packets and put together again, so the size compared is that
            // of the section itself, without packet headers or filling.
            ASSERT_EQ(sections.size(), 1u);
            EXPECT_EQ(int(sections[0].size()), c.size);
            EXPECT_TRUE(DecodeNit(sections));
            EXPECT_EQ(e->NitVersions[0], 6);
            EXPECT_EQ(boxes.count(), 0u);
            continue;
        }
        EXPECT_EQ(built, "");
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        // The version is advanced before the size is known, so a refused build still takes 5 to 6
        // and the field shows it.
        EXPECT_EQ(e->NitVersions[0], 6);
        EXPECT_EQ(e->Edit1->Text(), "6");
    }
}

TEST_F(NitEditor, NetworkIdAndVersionFields) {
    addNit();
    select(root()->Item(0));
    // Points at the record the tree itself uses, so values stored by the fields can be read here
    // without building a NIT.
    auto* nit = static_cast<TNitInfo*>(root()->Item(0)->Data());
    // The field is hex: 1b is stored as 0x1B, which is 27, and the text is filled up to four
    // digits.
    type(e->Edit19, "1b");
    EXPECT_EQ(PsiGet16(nit->network_id), 0x1B);
    EXPECT_EQ(e->Edit19->Text(), "001B");
    EXPECT_EQ(root()->Item(0)->Text(), "Network_id:0000"); // the label stays
    {
        // The refused text stays until the field takes a good one.
        ScriptedDialogs boxes;
        type(e->Edit19, "");
        EXPECT_EQ(boxes.texts(), QStringList{kIsInteger});
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
        EXPECT_EQ(PsiGet16(nit->network_id), 0x1B);
        EXPECT_EQ(e->Edit19->Text(), "");
        // The two letters outside the hex digits never reach the field, which leaves "1" and then
        // the padded 0001.
        type(e->Edit19, "zz1"); // other keys are dropped
        EXPECT_EQ(e->Edit19->Text(), "0001");
    }
    type(e->Edit1, "17");
    EXPECT_EQ(e->NitVersions[0], 17);
    {
        ScriptedDialogs boxes;
        // 32 needs a sixth bit. Unlike the network id field above, this one puts the last good
        // number back after the message.
        type(e->Edit1, "32");
        EXPECT_EQ(boxes.texts(), QStringList{kInput});
        EXPECT_EQ(e->Edit1->Text(), "17");
        EXPECT_EQ(e->NitVersions[0], 17);
    }
    // Leaving the field for another node stores into the old one.
    e->Edit1->setFocus(Qt::OtherFocusReason);
    e->Edit1->selectAll();
    QTest::keyClicks(e->Edit1, "9");
    select(network());
    EXPECT_EQ(e->NitVersions[0], 9);
    EXPECT_EQ(e->NitVersions[1], 0);
}

TEST_F(NitEditor, TransportStreamEntries) {
    addNit();
    // New entries take the lowest id not in use, here 1, 2 and 3 in turn.
    for (int i = 0; i < 3; ++i)
        add(streams(), e->AddTSA1);
    select(streams()->Item(2));
    EXPECT_EQ(e->ActivePage(), e->TS_ID_Tab);
    EXPECT_EQ(e->Edit32->Text(), "0003");
    EXPECT_EQ(e->Edit33->Text(), "0000");
    type(e->Edit32, "4");
    EXPECT_EQ(e->Edit32->Text(), "0004");
    // Over ids 1, 2 and 4 the next is 3, labelled in decimal.
    plat::TTreeNode* three = add(streams(), e->AddTSA1);
    // Both forms of the label occur: an entry added from the menu shows its id in plain decimal,
    // while an edited one is relabelled with four hex digits. Typing 10 therefore means 0x10,
    // which is 16.
    EXPECT_EQ(children(streams()), (QStringList{"transport_stream_id:1", "transport_stream_id:2",
                                                "transport_stream_id:0004", "transport_stream_id:3"}));
    EXPECT_EQ(PsiGet16(entry(three)->transport_stream_id), 3);
    select(three);
    type(e->Edit32, "10");
    EXPECT_EQ(three->Text(), "transport_stream_id:0010");
    EXPECT_EQ(PsiGet16(entry(three)->transport_stream_id), 0x10);
    {
        ScriptedDialogs boxes;
        // Id 2 belongs to the second entry. The id, the field and the label all stay as they were.
        type(e->Edit32, "2");
        EXPECT_EQ(boxes.texts(), QStringList{kRepeat});
        EXPECT_EQ(e->Edit32->Text(), "0010");
        EXPECT_EQ(three->Text(), "transport_stream_id:0010");
    }
    {
        ScriptedDialogs boxes;
        // The largest id is FFFF. Hex 10000 is 65536, one more than 16 bits hold, and fffff is
        // further out still.
        type(e->Edit32, "10000");
        type(e->Edit32, "fffff");
        EXPECT_EQ(boxes.texts(), (QStringList{kInput, kInput}));
        EXPECT_EQ(PsiGet16(entry(three)->transport_stream_id), 0x10);
        // A good value goes back in before the focus moves to the next field, since leaving a
        // field stores its text too.
        type(e->Edit32, "10");
    }
    type(e->Edit33, "a");
    EXPECT_EQ(e->Edit33->Text(), "000A");
    EXPECT_EQ(PsiGet16(entry(three)->original_network_id), 0x0A);
    // An emptied field stores nothing, so the record keeps 0x0A.
    type(e->Edit33, "");
    EXPECT_EQ(PsiGet16(entry(three)->original_network_id), 0x0A);
    // Leaving the field for the tree stores it.
    type(e->Edit33, "b", false);
    EXPECT_EQ(PsiGet16(entry(three)->original_network_id), 0x0B);
}

TEST_F(NitEditor, NetworkDescriptors) {
    addNit();
    plat::TTreeNode* name = add(network(), e->Add2);
    EXPECT_EQ(name->Text(), "Network_Name_Descriptor");
    EXPECT_EQ(record(name)->descriptor_tag, 0x40);
    EXPECT_EQ(payload(record(name)), (Bytes{'d', 'e', 'f', 'a', 'u', 'l', 't'}));
    // A network has one name, so its item is gone from the menu once the descriptor is there.
    popupOn(network());
    EXPECT_FALSE(e->Add2->isVisible());
    select(name);
    EXPECT_EQ(e->ActivePage(), e->Network_Name);
    EXPECT_EQ(e->Edit22->Text(), "default");
    // Neither Enter nor a change of focus follows: the name is stored with every key.
    QTest::keyClicks(e->Edit22, "X");
    EXPECT_EQ(payload(record(name)), (Bytes{'d', 'e', 'f', 'a', 'u', 'l', 't', 'X'}));

    plat::TTreeNode* priv = add(network(), e->Add1);
    EXPECT_EQ(priv->Text(), "User_Descriptor");
    select(priv);
    EXPECT_EQ(e->ActivePage(), e->User_Descriptor);
    EXPECT_EQ(e->Edit44->Text(), "FE");
    EXPECT_EQ(e->Edit31->Text(), "00");
    // An odd number of digits is completed with a zero in front, so ABC becomes 0ABC and the bytes
    // 0A BC, not AB C0.
    type(e->Edit31, "ABC");
    EXPECT_EQ(payload(record(priv)), (Bytes{0x0A, 0xBC}));
    EXPECT_EQ(e->Edit31->Text(), "0ABC");
    type(e->Edit44, "4a");
    EXPECT_EQ(record(priv)->descriptor_tag, 0x4A);
    EXPECT_EQ(e->Edit44->Text(), "4A");
    // The tag changes in the record, but the node keeps the text it was added with.
    EXPECT_EQ(priv->Text(), "User_Descriptor");
    {
        ScriptedDialogs boxes;
        type(e->Edit44, "");
        EXPECT_EQ(boxes.texts(), QStringList{kIsInteger});
        EXPECT_EQ(record(priv)->descriptor_tag, 0x4A);
        type(e->Edit44, "4A");
    }
    // Deleting a descriptor takes it out of the NIT.
    popupOn(name);
    e->N3->trigger();
    const auto nit = decoded(e->BuildNitSection(0));
    ASSERT_TRUE(nit);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    EXPECT_EQ(nit->descriptors[0].tag, 0x4A);
    EXPECT_EQ(nit->descriptors[0].data, (Bytes{0x0A, 0xBC}));
}

TEST_F(NitEditor, EntryDescriptorPages) {
    addNit();
    plat::TTreeNode* ts = add(streams(), e->AddTSA1);
    struct Case {
        QAction* item;
        QWidget* page;
        const char* label;
    };
    const std::vector<Case> cases = {
        {e->AddSatelliteDeliverySystemDescriptor1, e->satellite_delivery_system_descriptor,
         "Satellite_Delivery_System_Descriptor"},
        {e->AddServicelistdescriptor1, e->Service_list_descriptor, "Service_List_Descriptor"},
        {e->AddLogical_Channel_Descriptor, e->Logical_Channel_Descriptor, "Logical_Channel_Descriptor"},
        {e->Add1, e->User_Descriptor, "User_Descriptor"},
    };
    for (const Case& c : cases) {
        plat::TTreeNode* node = add(ts, c.item);
        EXPECT_EQ(node->Text(), c.label);
        select(node);
        EXPECT_EQ(e->ActivePage(), c.page) << c.label;
    }
    EXPECT_EQ(e->Edit36->Text(), "000.80000"); // filled when the satellite page was shown
    // Cable and terrestrial each get an entry of their own, since an entry that already has a
    // delivery system descriptor is not offered another.
    plat::TTreeNode* cable = add(add(streams(), e->AddTSA1), e->AddCabledeliverysystemdescriptor1);
    select(cable);
    EXPECT_EQ(e->ActivePage(), e->Cable_delivery_system_descriptor);
    EXPECT_EQ(e->Edit34->Text(), "0800.0000");
    EXPECT_EQ(e->Edit35->Text(), "006.8750");
    type(e->Edit34, "474");
    // The frequency is stored as decimal digits, four before and four after the point in MHz: 474
    // gives 04 74 00 00. The symbol rate 006.8750 gives the digits 0068750, and the last half byte
    // F says that there is no inner FEC.
    EXPECT_EQ(payload(record(cable)), (Bytes{0x04, 0x74, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F}));
    plat::TTreeNode* terrestrial = add(add(streams(), e->AddTSA1), e->AddTerrestrialDeliverySystemDescriptor1);
    select(terrestrial);
    EXPECT_EQ(e->ActivePage(), e->terrestrial_delivery_system_descriptor);
    EXPECT_EQ(e->Edit42->Text(), "500");
}

TEST_F(NitEditor, ServiceListEntries) {
    addNit();
    plat::TTreeNode* list = add(add(streams(), e->AddTSA1), e->AddServicelistdescriptor1);
    select(list);
    EXPECT_EQ(e->Edit43->Text(), "1");
    EXPECT_EQ(e->ComboBox28->Text(), "01=digital television service ");
    {
        ScriptedDialogs boxes;
        // An empty service id is refused when the button is pressed, and the descriptor stays
        // empty.
        e->Edit43->SetText("");
        QTest::mouseClick(e->Button4, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{kIsInt});
        EXPECT_EQ(record(list)->descriptor_length, 0);
    }
    type(e->Edit43, "258", false);
    // The items are found by their full text, trailing space included. The two digits in front are
    // the type in hex, so "16" is stored as byte 0x16.
    e->ComboBox28->SetItemIndex(e->ComboBox28->Items.IndexOf("16=advanced codec SD digital television service "));
    QTest::mouseClick(e->Button4, Qt::LeftButton);
    type(e->Edit43, "7", false);
    e->ComboBox28->SetItemIndex(e->ComboBox28->Items.IndexOf("02=digital radio sound service "));
    QTest::mouseClick(e->Button4, Qt::LeftButton);
    // Each service takes three bytes, two of id and one of type: 258 is 0x0102, so the first is 01
    // 02 16, and the second is 00 07 02.
    EXPECT_EQ(payload(record(list)), (Bytes{0x01, 0x02, 0x16, 0x00, 0x07, 0x02}));

    // Shown again from the descriptor; a type without an item reads back
    // from its two digits.
    record(list)->payload[5] = 0x12;
    select(root());
    select(list);
    plat::TTreeView* lines = e->Service_list_descriptor->ServiceList;
    ASSERT_EQ(lines->Items.Count(), 2);
    EXPECT_EQ(lines->Items[0]->Text(), "00258--->16=advanced codec SD digital television service ");
    EXPECT_EQ(lines->Items[1]->Text(), "00007--->12=unknow");
    // Selecting a line copies its service and type into the fields, which is why the next service
    // added takes type 16 without touching the box.
    lines->SetSelected(lines->Items[0]);
    EXPECT_EQ(e->Edit43->Text(), "00258");
    EXPECT_EQ(e->ComboBox28->Text(), "16=advanced codec SD digital television service ");
    type(e->Edit43, "9", false);
    QTest::mouseClick(e->Button4, Qt::LeftButton);
    // The unlisted type 0x12 survives the adding of another line; it is not replaced by a type
    // from the box.
    EXPECT_EQ(payload(record(list)), (Bytes{0x01, 0x02, 0x16, 0x00, 0x07, 0x12, 0x00, 0x09, 0x16}));
    // Delete takes the selected line and selects the first.
    lines->SetSelected(lines->Items[1]);
    QTest::mouseClick(e->Button5, Qt::LeftButton);
    EXPECT_EQ(payload(record(list)), (Bytes{0x01, 0x02, 0x16, 0x00, 0x09, 0x16}));
    EXPECT_EQ(lines->Selected(), lines->Items[0]);
}

TEST_F(NitEditor, LogicalChannelEntries) {
    addNit();
    plat::TTreeNode* lcn = add(add(streams(), e->AddTSA1), e->AddLogical_Channel_Descriptor);
    EXPECT_EQ(record(lcn)->descriptor_tag, 0x83);
    select(lcn);
    type(e->Edit28, "300", false);
    type(e->Edit52, "12", false);
    QTest::mouseClick(e->Button13, Qt::LeftButton);
    e->ComboBox37->SetItemIndex(0);
    type(e->Edit52, "1023", false);
    QTest::mouseClick(e->Button13, Qt::LeftButton);
    // The two bytes after the service id hold a visible flag in the top bit, five bits set to one
    // and ten bits of channel number. Visible with number 12 gives 0x8000 + 0x7C00 + 12 = FC0C;
    // hidden with 1023 gives 0x7C00 + 0x3FF = 7FFF. The same service, 300 or 0x012C, may appear
    // twice.
    EXPECT_EQ(payload(record(lcn)), (Bytes{0x01, 0x2C, 0xFC, 0x0C, 0x01, 0x2C, 0x7F, 0xFF}));
    {
        ScriptedDialogs boxes;
        // 1024 needs an eleventh bit, so it is refused and no row is added.
        type(e->Edit52, "1024", false);
        QTest::mouseClick(e->Button13, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{kIsInt});
    }
    auto* rows = e->Logical_Channel_Descriptor->ChannelList;
    // Deleting row 0 leaves the four bytes of the second row, which move to the front of the
    // payload.
    rows->SetItemIndex(0);
    QTest::mouseClick(e->Button14, Qt::LeftButton);
    EXPECT_EQ(payload(record(lcn)), (Bytes{0x01, 0x2C, 0x7F, 0xFF}));
}

// Values that do not fit the descriptor are refused and the record stays.
TEST_F(NitEditor, ValuesThatDoNotFitAreRefused) {
    addNit();
    plat::TTreeNode* name = add(network(), e->Add2);
    plat::TTreeNode* priv = add(network(), e->Add1);
    plat::TTreeNode* ts = add(streams(), e->AddTSA1);
    plat::TTreeNode* cable = add(ts, e->AddCabledeliverysystemdescriptor1);
    plat::TTreeNode* sat = add(add(streams(), e->AddTSA1), e->AddSatelliteDeliverySystemDescriptor1);
    plat::TTreeNode* terr = add(add(streams(), e->AddTSA1), e->AddTerrestrialDeliverySystemDescriptor1);
    struct Case {
        const char* what;
        plat::TTreeNode* node;
        plat::TEdit* edit;
        QString text;
        QString message;
    };
    // Each value is the first, or close to the first, that its place cannot hold. A descriptor's
    // length byte ends at 255, so 256 bytes of name or 512 hex digits are one byte too many. The
    // cable frequency has four digits before its point, and the symbol rate, satellite frequency
    // and orbital position have three. 4294967296 is 2 to the power of 32.
    const std::vector<Case> cases = {
        // 128 characters, 256 bytes in code page 936.
        {"network name", name, e->Edit22, QString(128, QChar(0x7F51)), kInput},
        {"256 payload bytes", priv, e->Edit31, QString(512, 'A'), kIsInteger},
        {"cable 10000 MHz", cable, e->Edit34, "10000", kInput},
        {"cable symbol rate 1000", cable, e->Edit35, "1000", kInput},
        {"satellite 1000 GHz", sat, e->Edit36, "1000", kInput},
        {"orbital position 1000", sat, e->Edit41, "1000", kInput},
        {"centre frequency above 32 bits", terr, e->Edit42, "4294967296", kInput},
        {"centre frequency 0", terr, e->Edit42, "0", kInput},
    };
    for (const Case& c : cases) {
        select(c.node);
        // A copy taken before the edit; the comparison after it shows that nothing was stored, not
        // even in part.
        const Bytes before = payload(record(c.node));
        ScriptedDialogs boxes;
        // The name is stored on every change, so typing it key by key would store the shorter
        // names that still fit and alter the record. Setting the whole text at once makes a single
        // change, which is refused.
        if (c.edit == e->Edit22)
            c.edit->SetText(c.text);
        else
            type(c.edit, c.text, false);
        EXPECT_EQ(boxes.texts(), QStringList{c.message}) << c.what;
        EXPECT_EQ(payload(record(c.node)), before) << c.what;
    }
    select(terr);
    // One below the refused value and the largest the four frequency bytes can hold, so it is
    // accepted and they become FF FF FF FF.
    type(e->Edit42, "4294967295");
    EXPECT_EQ(payload(record(terr)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));

    // 85 services and 63 logical channels fill the length byte.
    plat::TTreeNode* list = add(ts, e->AddServicelistdescriptor1);
    select(list);
    // Three bytes for each service make 85 × 3 = 255, exactly the limit; the 86th would need 258.
    for (int id = 1; id <= 85; ++id) {
        e->Edit43->SetText(QString::number(id));
        e->Button4->Click();
    }
    plat::TTreeNode* lcn = add(ts, e->AddLogical_Channel_Descriptor);
    select(lcn);
    // Four bytes for each channel make 63 × 4 = 252. The limit of 255 is not reached, but a 64th
    // would need 256.
    for (int n = 0; n < 63; ++n) {
        e->Edit52->SetText(QString::number(n));
        e->Button13->Click();
    }
    // Created after the lists are filled, so it records the boxes of the two attempts that follow,
    // one for each list.
    ScriptedDialogs boxes;
    e->Button13->Click();
    EXPECT_EQ(record(lcn)->descriptor_length, 252);
    EXPECT_EQ(e->Logical_Channel_Descriptor->ChannelList->Items.Count(), 63);
    select(list);
    e->Edit43->SetText("86");
    e->Button4->Click();
    EXPECT_EQ(record(list)->descriptor_length, 255);
    // The refused line must be missing from the page as well as from the record, or the two would
    // no longer match.
    EXPECT_EQ(e->Service_list_descriptor->ServiceList->Items.Count(), 85);
    EXPECT_EQ(boxes.texts(), (QStringList{kInput, kInput}));
}

// A NIT made from the menu's defaults, byte for byte, and as the standard
// decoder reads it.
TEST_F(NitEditor, BuildsTheMenuDefaults) {
    e->SdtNetworkIds[0] = "0001";
    addNit();
    add(network(), e->Add2);
    plat::TTreeNode* ts1 = add(streams(), e->AddTSA1);
    add(ts1, e->AddCabledeliverysystemdescriptor1);
    select(add(ts1, e->AddServicelistdescriptor1));
    type(e->Edit43, "258", false);
    QTest::mouseClick(e->Button4, Qt::LeftButton);
    select(add(ts1, e->AddLogical_Channel_Descriptor));
    type(e->Edit28, "258", false);
    type(e->Edit52, "5", false);
    QTest::mouseClick(e->Button13, Qt::LeftButton);
    add(add(streams(), e->AddTSA1), e->AddSatelliteDeliverySystemDescriptor1);
    add(add(streams(), e->AddTSA1), e->AddTerrestrialDeliverySystemDescriptor1);

    const QString built = e->BuildNitSection(0);
    // After the packet header and a zero pointer byte comes table 40 with length 0x05A, so the
    // section is 3 + 90 = 93 bytes. C3 is version 1 with the current bit set. F009 counts the 9
    // bytes of the name descriptor and F044 the 68 of the three entries, 30 + 19 + 19. The packet
    // has 188 bytes, and 188 - 4 - 1 - 93 leaves 90 bytes of FF, which are the 180 letters.
    EXPECT_EQ(built, "474010100040F05A0001C30000F009400764656661756C74F04400010000F018440B08000000FFF2030068750F41"
                     "0301020183040102FC0500020000F00D430B000800000000010270000000030000F00D5A0B000001F41F0000"
                     "FFFFFFFFE6BA598B" +
                         QString(180, 'F'));
    const auto nit = decoded(built);
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->tableId, 0x40);
    EXPECT_EQ(nit->networkId, 1);
    EXPECT_EQ(nit->version, 1);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    EXPECT_EQ(nit->descriptors[0].tag, 0x40);
    EXPECT_EQ(nit->descriptors[0].data, (Bytes{'d', 'e', 'f', 'a', 'u', 'l', 't'}));
    ASSERT_EQ(nit->streams.size(), 3u);
    // The ids are those the menu handed out, 1 to 3, in tree order.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nit->streams[i].tsId, i + 1);
        EXPECT_EQ(nit->streams[i].originalNetworkId, 0);
    }
    const auto& d1 = nit->streams[0].descriptors;
    ASSERT_EQ(d1.size(), 3u);
    // 800 MHz, RS(204/188), 64-QAM, 6.875 Msymbol/s, no inner FEC.
    EXPECT_EQ(d1[0].tag, 0x44);
    EXPECT_EQ(d1[0].data, (Bytes{0x08, 0x00, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F}));
    EXPECT_EQ(d1[1].tag, 0x41);
    EXPECT_EQ(d1[1].data, (Bytes{0x01, 0x02, 0x01}));
    EXPECT_EQ(d1[2].tag, 0x83);
    EXPECT_EQ(d1[2].data, (Bytes{0x01, 0x02, 0xFC, 0x05}));
    // 0.8 GHz, position 0 east, horizontal, QPSK, 27 Msymbol/s.
    ASSERT_EQ(nit->streams[1].descriptors.size(), 1u);
    EXPECT_EQ(nit->streams[1].descriptors[0].tag, 0x43);
    EXPECT_EQ(nit->streams[1].descriptors[0].data,
              (Bytes{0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x70, 0x00, 0x00}));
    // 500 × 10 Hz, 8 MHz, QPSK, all else 0.
    ASSERT_EQ(nit->streams[2].descriptors.size(), 1u);
    EXPECT_EQ(nit->streams[2].descriptors[0].tag, 0x5A);
    EXPECT_EQ(nit->streams[2].descriptors[0].data,
              (Bytes{0x00, 0x00, 0x01, 0xF4, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A parsed NIT loaded into a channel builds into the same NIT again.
TEST_F(NitEditor, ALoadedNitBuildsTheSame) {
    // Covers what a round trip could lose: a private descriptor, two services in one list, two
    // tags for logical channels and an entry without descriptors.
    TNitInfo* source = nit(0x3001, descriptors({{0x40, {'N', 'e', 't'}}, {0xFE, {1, 2}}}),
                           tsEntry(0x10, 0x3001,
                                   descriptors({{0x44, {0x04, 0x74, 0, 0, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F}},
                                                {0x41, {0, 1, 1, 0, 2, 0x16}},
                                                {0x83, {0, 1, 0xFC, 0x01}},
                                                {0x87, {0, 2, 0xFC, 0x02}}}),
                                   tsEntry(0x20, 0x3001)));
    const uint8_t* packets = nullptr;
    intptr_t cell = 0;
    const int n = CreateNIT(&packets, source, &cell, 7, 0x3001);
    ASSERT_GT(n, 0);
    const Bytes section = sectionFromPackets(packets, n, 0x0010);
    // What the decoder reads from the packets made directly from the source is the yardstick, so
    // the rebuilt NIT is measured against the same input without passing through the editor.
    const auto expected = DecodeNit({section});
    ASSERT_TRUE(expected);
    int32_t version = 0;
    TNitInfo* parsed = nullptr;
    ASSERT_TRUE(ParseNIT(&version, section.data(), &parsed));

    e->NitVersions[1] = uint8_t(version);
    // The parsed record now belongs to the editor. The source above stays with the test, which
    // frees it at the end.
    e->LoadNit(parsed, 1);
    EXPECT_EQ(children(root(1)), (QStringList{"Network_id:3001", "Network_Descriptors", "Transport_Stream_Descriptors"}));
    // Nodes made from a loaded NIT carry the tag in hex before the name, unlike those added from
    // the menu. Both logical channel tags, 0x83 and 0x87, get the same text without a number.
    EXPECT_EQ(children(network(1)), (QStringList{"40:Network_Name_Descriptor", "FE:User_Descriptor"}));
    EXPECT_EQ(children(streams(1)), (QStringList{"transport_stream_id:0010", "transport_stream_id:0020"}));
    EXPECT_EQ(children(streams(1)->Item(0)),
              (QStringList{"44:Cable_Delivery_System_Descriptor", "41:Service_List_Descriptor",
                           "Logical_Channel_Descriptor", "Logical_Channel_Descriptor"}));
    EXPECT_TRUE(root(1)->Expanded());

    // Left ticked, the build would move on to version 8.
    e->CheckBox1->click(); // the version as read
    const auto rebuilt = decoded(e->BuildNitSection(1));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->version, 7);
    EXPECT_EQ(rebuilt->networkId, expected->networkId);
    ASSERT_EQ(rebuilt->descriptors.size(), expected->descriptors.size());
    for (std::size_t i = 0; i < expected->descriptors.size(); ++i)
        EXPECT_EQ(rebuilt->descriptors[i].data, expected->descriptors[i].data);
    // The counts have to match before the loops run, since they index both lists by the expected
    // one.
    ASSERT_EQ(rebuilt->streams.size(), expected->streams.size());
    for (std::size_t i = 0; i < expected->streams.size(); ++i) {
        EXPECT_EQ(rebuilt->streams[i].tsId, expected->streams[i].tsId);
        EXPECT_EQ(rebuilt->streams[i].originalNetworkId, expected->streams[i].originalNetworkId);
        ASSERT_EQ(rebuilt->streams[i].descriptors.size(), expected->streams[i].descriptors.size());
        for (std::size_t k = 0; k < expected->streams[i].descriptors.size(); ++k) {
            EXPECT_EQ(rebuilt->streams[i].descriptors[k].tag, expected->streams[i].descriptors[k].tag);
            EXPECT_EQ(rebuilt->streams[i].descriptors[k].data, expected->streams[i].descriptors[k].data);
        }
    }
    // The service list page shows the loaded entries.
    select(streams(1)->Item(0)->Item(1));
    EXPECT_EQ(e->Service_list_descriptor->ServiceList->Items[1]->Text(),
              "00002--->16=advanced codec SD digital television service ");
    FreeNit(source);
}

// The editor frees the records it no longer shows, and never one the host
// keeps in ChannelNits. Run under the address checks, a use after free, a
// double free or a record left unfreed fails it.
TEST_F(NitEditor, RecordsAreFreedOnceAndTheHostsAreKept) {
    TNitInfo* input = nit(0x0100, descriptors({{0x40, {'I', 'n'}}}), tsEntry(1, 0x0100, descriptors({{0xFE, {0}}})));
    // The whole record as text, so any later change to the input, at any level, shows up in one
    // comparison.
    const std::string inputDump = dump(input);
    // From here on the input belongs to ChannelNits and is not freed by this test; it has to last
    // until the editor is destroyed.
    e->ChannelNits[0] = input;

    // The input's NIT is shown as a copy: editing and deleting leaves it.
    add(root(), e->N2);
    ASSERT_TRUE(root()->HasChildren());
    // A different address proves that the tree works on its own copy, so the edits and deletions
    // below cannot reach the input.
    EXPECT_NE(root()->Item(0)->Data(), input);
    select(streams()->Item(0));
    type(e->Edit33, "FFFF");
    popupOn(network()->Item(0));
    e->N3->trigger();
    popupOn(streams()->Item(0)->Item(0));
    e->N3->trigger();
    EXPECT_EQ(dump(input), inputDump);
    // Taken again: the input as it was, the edited copy freed.
    add(root(), e->N2);
    EXPECT_EQ(children(network()), QStringList{"40:Network_Name_Descriptor"});
    EXPECT_EQ(e->ChannelNits[0], input);

    // Records a host hands over: replaced, given again, shown by another
    // channel, or for a channel without a root.
    const uint8_t name[] = {'A'};
    TNitInfo* parsed = nit(0x0200, NewDescriptor(0x40, 1, name), tsEntry(2, 0x0200));
    e->LoadNit(parsed, 1);
    // The record given is the one already shown. Freeing the old NIT before taking the new one
    // would leave the tree with freed memory.
    e->LoadNit(parsed, 1);
    EXPECT_EQ(root(1)->Item(0)->Data(), parsed);
    // Channel 1 still shows this record, so channel 0 has to get a copy. If both shared it, each
    // would free it.
    e->LoadNit(parsed, 0);
    EXPECT_NE(root(0)->Item(0)->Data(), parsed);
    EXPECT_EQ(root(0)->Item(0)->Text(), "Network_id:0200");
    // The editor has no channel 5 to show this in, yet it has been handed the record and must free
    // it, as nobody else holds it.
    e->LoadNit(nit(0x0300, nullptr, nullptr), 5);
    // The same missing channel, but this record is kept in ChannelNits, so it must not be freed.
    e->LoadNit(e->ChannelNits[0], 5);
    EXPECT_EQ(e->ChannelNits[0], input);

    // Deleting an entry, a whole NIT, and loading none.
    select(streams(1)->Item(0));
    popupOn(streams(1)->Item(0));
    e->N3->trigger();
    EXPECT_EQ(e->ActivePage(), e->Stream);
    EXPECT_EQ(decoded(e->BuildNitSection(1))->streams.size(), 0u);
    // The page on show belongs to a descriptor two levels below the root that is deleted, so its
    // record goes along with the whole NIT.
    select(network(1)->Item(0));
    popupOn(root(1));
    e->N3->trigger();
    EXPECT_FALSE(root(1)->HasChildren());
    EXPECT_EQ(e->BuildNitSection(1), "");
    // Null clears the channel: the copy shown there is freed and the root is left without
    // children.
    e->LoadNit(nullptr, 0);
    EXPECT_FALSE(root(0)->HasChildren());

    // A NIT left in the tree and the host's copies go with the editor.
    add(root(), e->N2);
    e->ChannelNits[1] = CopyNit(input, false);
    tab.reset();
}

// The four modulator windows carry the editor on their NIT tab, in either
// language.
TEST(NitEditorHosts, FourWindowsCarryTheEditor) {
    // Opens all four windows in each language and checks them through one list, whose order
    // matches the captions of the language table.
    struct Language {
        int lag;
        QStringList captions;
        QString note;
    };
    const Language languages[] = {
        {1, {QString::fromUtf8("NIT 替换"), QString::fromUtf8("NIT 替换"), QString::fromUtf8("NIT 替换"), "NIT"},
         QString::fromUtf8("打勾替换，不勾选则不替换")},
        {2, {"NIT Replacement", "NIT replacement", "NIT Replacement", "Nit"}, "Tick replace, no check is not replaced"},
    };
    for (const Language& language : languages) {
        // Each language starts afresh with its own data folder and Glob, both made before any
        // window is created.
        devmgrtest::DatFolder dat;
        dat.write(language.lag);
        Glob = new TGlobClass(nullptr);
        struct Host {
            // Owns the window, and through it the editor and the pages, so the plain pointers
            // beside it are valid until the list is cleared.
            std::unique_ptr<TBaseForm> window;
            TForm_NIT* editor;
            QWidget* tab;
            plat::TPageControl* pages;
            int channels;
        };
        std::vector<Host> hosts;
        // The pages and the editor are made when the window is first shown.
        auto host = [&](auto* window, auto tab, auto pages, int channels) {
            EXPECT_EQ(window->NitEditor, nullptr);
            window->show();
            QCoreApplication::processEvents();
            hosts.push_back({std::unique_ptr<TBaseForm>(window), window->NitEditor, tab(window), pages(window), channels});
        };
        host(new TFormQAM_One, [](auto* w) { return w->TabSheet2; }, [](auto* w) { return w->PageControl1; }, 1);
        host(new TFromDVB_T, [](auto* w) { return w->TabSheet2; }, [](auto* w) { return w->PageControl1; }, 1);
        host(new TForm4QAM, [](auto* w) { return w->TabSheet2; }, [](auto* w) { return w->PageControl1; }, 4);
        host(new TForm_DVB_C8QAM, [](auto* w) { return w->TabSheet5; }, [](auto* w) { return w->PageControl2; }, 8);
        for (int i = 0; i < int(hosts.size()); ++i) {
            Host& h = hosts[i];
            const std::string name = h.window->metaObject()->className();
            ASSERT_NE(h.editor, nullptr) << name;
            // The NIT tab, as the user picks it (not every window opens on it).
            h.pages->SetActivePage(h.tab);
            EXPECT_TRUE(h.tab->isAncestorOf(h.editor)) << name;
            // The caption is picked by position: entry 0 is the single QAM window, 1 the DVB-T
            // one, 2 the window with four channels and 3 the one with eight.
            EXPECT_EQ(h.pages->tabText(h.pages->indexOf(h.tab)), language.captions[i]) << name;
            EXPECT_TRUE(h.editor->isVisible()) << name;
            EXPECT_EQ(h.editor->Label5->text(), language.note) << name;
            EXPECT_EQ(h.editor->NITTree->Items.Count(), h.channels) << name;
            EXPECT_EQ(h.editor->NitVersions, std::vector<uint8_t>(h.channels, 0)) << name;
            plat::TTreeNode* last = h.editor->ChannelRoot(h.channels - 1);
            EXPECT_EQ(last->Text(), QString("CH%1 NIT").arg(h.channels)) << name;
            EXPECT_EQ(last->StateIndex(), plat::csUnchecked) << name;
            EXPECT_EQ(last->ImageIndex(), 0) << name;
            EXPECT_TRUE(bool(h.editor->Button1->OnClick)) << name;
            EXPECT_TRUE(bool(h.editor->Button2->OnClick)) << name;
            // A window whose first read is still under way refuses its read.
            testsupport::ScriptedDialogs busy;
            h.editor->Button3->Click();
            h.editor->Button6->Click();
        }
        // The single QAM modulator sends its NIT with its parameters.
        EXPECT_FALSE(hosts[0].editor->Button2->isVisible());
        EXPECT_FALSE(hosts[0].editor->Button6->isVisible());
        EXPECT_TRUE(hosts[0].editor->Button1->isVisible());
        EXPECT_TRUE(hosts[1].editor->Button2->isVisible());
        // The windows are destroyed before Glob is deleted, the same order as in TearDown.
        hosts.clear();
        delete Glob;
        Glob = nullptr;
    }
}

} // namespace
