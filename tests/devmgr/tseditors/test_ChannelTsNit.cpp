// The channel editors' output NIT as the user builds it from the NIT popup,
// the NIT page and the descriptor pages, and the section it goes out as.
#include "tests/devmgr/tseditors/ChannelCopies.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Compared character for character with the text of the dialog raised, so this spelling has to
// change together with the form's.
const QString kNitRe = "The operation will replace the exisiting output info of NIT, will it continue?";

// Output 4's NIT_ACTUAL built from the popup.
struct NitOutput : Copies {
    // Index of output 4 in NitActual, NitOther and SdtActual, and the key for the table lookups.
    const int o4 = Copies::out(4);
    explicit NitOutput(Twin twin) : Copies(twin) {}
    // The table is looked up on every call, and the accessors below start from it, so none of them
    // holds a node from before a NIT was replaced.
    plat::TTreeNode* nitTable() const { return table(o4, "NIT_ACTUAL"); }
    // Needs a NIT node below the table, so MenuAddNit has to come first.
    plat::TTreeNode* nitNode() const { return nitTable()->Item(0); }
    // The two children of a NIT node have fixed places: the network descriptors at 0, the
    // transport stream loop at 1.
    plat::TTreeNode* networkDescriptors() const { return nitNode()->Item(0); }
    plat::TTreeNode* tsLoop() const { return nitNode()->Item(1); }
    // Gives the first record even when the vector holds more, and null when the output has no NIT.
    // The tests dereference it without a check, so they call it after MenuAddNit.
    TNitInfo* nit() const { return f->NitActual[o4].empty() ? nullptr : f->NitActual[o4][0]; }
    // Follows the linked list of records, not the tree nodes, so ids come out in list order. A NIT
    // without transport streams gives an empty vector.
    std::vector<int> tsIds() const {
        std::vector<int> out;
        for (const TTsInfo* t = nit()->transport_streams; t; t = t->next)
            out.push_back(PsiGet16(t->transport_stream_id));
        return out;
    }
    void addTs() const { menu(tsLoop(), "MenuAddTs"); }
};

} // namespace

TEST(ChannelTsNit, AddNitAndAddTs) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        NitOutput n(twin);
        testsupport::ScriptedDialogs dialogs;
        // Without SDT: the output number.
        n.menu(n.nitTable(), "MenuAddNit");
        EXPECT_EQ(n.nitNode()->Text(), "NIT:NetWork_ID:0004");
        EXPECT_EQ(PsiGet16(n.nit()->network_id), 4);
        EXPECT_EQ(dialogs.count(), 0u);
        // Transport streams: 0001 first, the output in the network id.
        n.addTs();
        // The id is taken from the record and, two lines on, from the node text, since either
        // could go wrong alone.
        EXPECT_EQ(n.tsIds(), std::vector<int>({1}));
        EXPECT_EQ(PsiGet16(n.nit()->transport_streams->original_network_id), 4);
        EXPECT_EQ(n.tsLoop()->Item(0)->Text(), "Transport_Stream_ID:0001");
        // The expected ids fit a search that starts one above the last entry and passes over ids
        // in use. After 5, 3 it gives 4, not 6. After 2, 1 the candidate 2 is taken, so 3 follows.
        // 0xFFFF wraps round and 0 is skipped, which gives 1.
        struct Case {
            std::vector<int> ids;
            int next;
        } cases[] = {{{0x5, 0x3}, 0x4}, {{0xFFFF}, 0x1}, {{0x2, 0x1}, 0x3}, {{0xFFFF, 0x1, 0x2}, 0x3}};
        for (const Case& k : cases) {
            // The loop as the TS pages left it.
            while (n.tsLoop()->Count() < int(k.ids.size()))
                n.addTs();
            // With no item named, menu() deletes the node. Together with the loop above this
            // brings the entry count to that of the case, whatever the previous case left.
            while (n.tsLoop()->Count() > int(k.ids.size()))
                n.menu(n.tsLoop()->Item(n.tsLoop()->Count() - 1));
            // The ids are written straight into the records, so the node texts no longer match
            // them; the checks that follow read records and node counts. The walk depends on there
            // being one record per id, which the two loops above ensure.
            TTsInfo* t = n.nit()->transport_streams;
            for (int id : k.ids) {
                PsiSet16(t->transport_stream_id, uint16_t(id));
                t = t->next;
            }
            n.addTs();
            EXPECT_EQ(n.tsIds().back(), k.next);
            // Takes the added entry away again, so the loop is back at the length of this case.
            n.menu(n.tsLoop()->Item(n.tsLoop()->Count() - 1));
        }

        // With an SDT: its network; on a NIT the question first.
        n.addToOutput(n.program(1), 4);
        // Differs from the output number 4, so a NIT that shows 2211 can have got it only from the
        // SDT.
        PsiSet16(n.f->SdtActual[n.o4][0]->original_network_id, 0x2211);
        // A second record on the same output, which nit() doesn't return. The test keeps the
        // pointer and frees it at the end, so the replacement must take it out of the vector
        // without freeing it.
        TNitInfo* readBack = fixtures::nit(0x77, nullptr, nullptr);
        n.f->NitActual[n.o4].push_back(readBack);
        const std::vector<int> before = n.tsIds();
        // The answer is queued before the menu call, because the question comes up while that call
        // runs.
        dialogs.answer(plat::MsgResult::No);
        n.menu(n.nitTable(), "MenuAddNit");
        EXPECT_EQ(dialogs.texts(), QStringList({kNitRe}));
        // After No nothing may have moved: both records, the ids and the nodes are as before.
        EXPECT_EQ(n.f->NitActual[n.o4].size(), 2u);
        EXPECT_EQ(n.tsIds(), before);
        EXPECT_EQ(n.tsLoop()->Count(), int(before.size()));
        dialogs.clear();
        dialogs.answer(plat::MsgResult::Yes);
        n.menu(n.nitTable(), "MenuAddNit");
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Question);
        // Yes replaces both records by a single new one. This is an ASSERT because the lines below
        // dereference it.
        ASSERT_EQ(n.f->NitActual[n.o4].size(), 1u);
        EXPECT_EQ(PsiGet16(n.nit()->network_id), 0x2211);
        // The new NIT starts empty; the three transport streams of the old one are not carried
        // over.
        EXPECT_EQ(n.nit()->transport_streams, nullptr);
        EXPECT_EQ(n.nitTable()->Count(), 1);
        EXPECT_EQ(n.nitNode()->Text(), "NIT:NetWork_ID:2211");
        // The table node opens with everything below it.
        EXPECT_TRUE(n.nitTable()->Expanded());
        EXPECT_TRUE(n.nitNode()->Expanded());
        FreeNit(readBack);
    }
}

TEST(ChannelTsNit, ItemsOfferedPerNodeAndDeletesKeepPositions) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        NitOutput n(twin);
        testsupport::ScriptedDialogs dialogs;
        EXPECT_EQ(n.editItems(n.nitTable()), QStringList({"MenuAddNit"}));
        n.menu(n.nitTable(), "MenuAddNit");
        n.addTs();
        n.addTs();
        // Kept as a pointer through the steps below, and not to be used once the entry is deleted.
        plat::TTreeNode* entry = n.tsLoop()->Item(0);
        const QStringList allOfEntry = {"MenuPrivateDescriptor", "MenuCable",       "MenuSatellite", "MenuTerrestrial",
                                        "MenuServiceList",       "MenuLogicalChannel", "MenuDelete"};
        EXPECT_EQ(n.editItems(n.nitNode()), QStringList({"MenuDelete"}));
        EXPECT_EQ(n.editItems(n.networkDescriptors()), QStringList({"MenuNetworkName", "MenuPrivateDescriptor"}));
        EXPECT_EQ(n.editItems(n.tsLoop()), QStringList({"MenuAddTs"}));
        EXPECT_EQ(n.editItems(entry), allOfEntry);
        n.menu(n.networkDescriptors(), "MenuNetworkName");
        EXPECT_EQ(n.networkDescriptors()->Item(0)->Text(), "40:Network_Name_Descriptor");
        // A network name can be there once, so its item goes as soon as one exists; the private
        // descriptor stays on offer.
        EXPECT_EQ(n.editItems(n.networkDescriptors()), QStringList({"MenuPrivateDescriptor"}));
        EXPECT_EQ(n.editItems(n.networkDescriptors()->Item(0)), QStringList({"MenuDelete"}));
        n.menu(entry, "MenuCable");
        n.menu(entry, "MenuServiceList");
        // One delivery descriptor removes all three delivery items, so the cable one also hides
        // satellite and terrestrial. The service list hides just its own item.
        EXPECT_EQ(n.editItems(entry), QStringList({"MenuPrivateDescriptor", "MenuLogicalChannel", "MenuDelete"}));
        EXPECT_EQ(n.editItems(entry->Item(0)), QStringList({"MenuDelete"}));
        // Deletes the cable descriptor, the first child. The three delivery items return, while
        // MenuServiceList stays away because that descriptor is still there.
        n.menu(entry->Item(0));
        EXPECT_EQ(n.editItems(entry), QStringList({"MenuPrivateDescriptor", "MenuCable", "MenuSatellite",
                                                   "MenuTerrestrial", "MenuLogicalChannel", "MenuDelete"}));
        // The first entry goes; the second keeps its node and record.
        n.menu(entry);
        // The remaining entry keeps id 2; a delete doesn't renumber.
        EXPECT_EQ(n.tsIds(), std::vector<int>({2}));
        EXPECT_EQ(n.tsLoop()->Item(0)->Text(), "Transport_Stream_ID:0002");
        // A NIT_OTHER of an output offers nothing.
        TNitInfo* other = CopyNit(n.in2.nits[0], false);
        // The copy is put into the vector directly, so ShowNitOther has to be called for the tree
        // to show it.
        n.f->NitOther[n.o4] = {other};
        n.f->ShowNitOther(n.o4, true);
        plat::TTreeNode* otherTable = n.table(n.o4, "NIT_OTHER");
        ASSERT_NE(otherTable, nullptr);
        // Three levels are checked: the table, its NIT and the first entry of that NIT's transport
        // stream loop.
        for (plat::TTreeNode* node : {otherTable, otherTable->Item(0), otherTable->Item(0)->Item(1)->Item(0)})
            EXPECT_TRUE(n.popup(node).empty());
        // The NIT itself goes.
        n.menu(n.nitNode());
        EXPECT_TRUE(n.f->NitActual[n.o4].empty());
        EXPECT_EQ(n.nitTable()->Count(), 0);
        EXPECT_EQ(dialogs.count(), 0u);
        // The form outlives this line, so its vector lets go of the copy before the copy is freed.
        n.f->NitOther[n.o4].clear();
        FreeNit(other);
    }
}

TEST(ChannelTsNit, NetworkIdEditAndTheSectionWithItsDeliveryDescriptors) {
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        NitOutput n(twin);
        testsupport::ScriptedDialogs dialogs;
        // Gives the output an SDT, whose original network id has to follow each edit of the NIT's
        // network id below.
        n.addToOutput(n.program(1), 4);
        n.menu(n.nitTable(), "MenuAddNit");
        // The field is read as hex and shown as four capital digits: "ab" becomes 00AB, and an
        // emptied field counts as 0.
        for (const auto& [typed, shown, id] : {std::tuple{"12", "0012", 0x12}, std::tuple{"ab", "00AB", 0xAB},
                                               std::tuple{"", "0000", 0}}) {
            n.select(n.nitNode());
            ASSERT_EQ(n.f->ActivePage(), n.f->NITTab);
            TypeInto(n.f->Edit19, typed);
            EXPECT_EQ(n.f->Edit19->Text(), shown);
            EXPECT_EQ(PsiGet16(n.nit()->network_id), id);
            EXPECT_EQ(n.nitNode()->Text(), "NIT:NetWork_ID:" + QString(shown));
            EXPECT_EQ(PsiGet16(n.f->SdtActual[n.o4][0]->original_network_id), id);
        }
        // One entry each: cable, satellite, terrestrial, with their defaults.
        for (const char* item : {"MenuCable", "MenuSatellite", "MenuTerrestrial"}) {
            // Each delivery descriptor needs an entry of its own, since an entry that has one no
            // longer offers the others.
            n.addTs();
            n.menu(n.tsLoop()->Item(n.tsLoop()->Count() - 1), item);
        }
        QString text;
        ASSERT_TRUE(n.f->BuildNitSections(n.o4, text));
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        // The form gives its packets as hex text. They are turned into bytes, the sections on PID
        // 0x10, which carries the NIT in DVB, are collected and then decoded independently of the
        // form's own records.
        const auto decoded = DecodeNit(SectionsFromPackets(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0x10));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->streams.size(), 3u);
        const std::vector<std::vector<uint8_t>> golden = {
            {0x08, 0x00, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F},
            {0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x70, 0x00, 0x00},
            {0x00, 0x00, 0x01, 0xF4, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
        };
        // In the order the entries were added: cable, satellite, terrestrial. The rows of golden
        // follow the same order.
        const int tags[] = {0x44, 0x43, 0x5A};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(decoded->streams[i].descriptors.size(), 1u);
            EXPECT_EQ(decoded->streams[i].descriptors[0].tag, tags[i]);
            EXPECT_EQ(decoded->streams[i].descriptors[0].data, golden[i]);
        }
        // A cable descriptor of five bytes (read from a device) shows as it is.
        TDescriptorInfo* cable = n.nit()->transport_streams->descriptors;
        // Just the length is cut; the payload bytes stay, so the page must show exactly the first
        // five of them.
        cable->descriptor_length = 5;
        n.select(n.tsLoop()->Item(0)->Item(0));
        EXPECT_EQ(n.f->ActivePage(), (QWidget*)n.f->User_Descriptor);
        EXPECT_EQ(n.f->Edit31->Text(), "08000000FF");
        // Selecting another node leaves the descriptor page, and that must not write the record
        // back at its full length.
        n.select(n.nitNode());
        EXPECT_EQ(cable->descriptor_length, 5);
        EXPECT_EQ(dialogs.count(), 0u);
    }
}

TEST(ChannelTsNit, DescriptorPagesTypedOnAnOutput) {
    // Each text belongs to a different check: this one to the delivery pages, the next to the
    // logical channel page, the last to the payload field of a private descriptor.
    const QString kInput = "please input correct value !";
    const QString kIsInt = "Please enter the correct integer !";
    const QString kIsInteger = "Please enter the correct Pid!";
    using Page = std::function<plat::TTreeNode*(NitOutput&)>;
    struct Case {
        // Also compared by text at the end of the loop, so renaming the "tag 5" case would
        // silently drop its extra checks.
        const char* what;
        const char* item; // the descriptor added to the TS entry, or the network name
        std::function<void(TChannelTsForm*)> type;
        // Left empty when no dialog at all may appear.
        QString message;
        std::string payload; // hex, or "" to leave unchecked
        // A count of -1 compares the whole payload, its length included; otherwise count bytes
        // starting at from.
        int from = 0, count = -1; // the payload bytes compared
    };
    // Steps with the arrow keys so that the combo changes as it does under a user's hands. The
    // index must exist, or the loop never ends.
    auto pick = [](plat::TComboBox* combo, int index) {
        combo->setFocus();
        while (combo->ItemIndex() != index)
            QTest::keyClick(combo, combo->ItemIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    };
    // A cable frequency is stored as eight decimal digits, four of them after the point, so 474.25
    // becomes 04742500. 10000 would need a fifth digit before the point; it is refused and the
    // default 08000000 stays.
    const Case cases[] = {
        {"cable 474.25", "MenuCable", [](auto* f) { TypeInto(f->Edit34, "474.25"); }, {}, "04742500", 0, 4},
        {"cable 800 / 6.875", "MenuCable",
         [](auto* f) {
             // Typed first because 800 is also the default: the expected bytes then prove a write
             // and not an untouched record.
             TypeInto(f->Edit34, "474.25");
             TypeInto(f->Edit34, "800");
             TypeInto(f->Edit35, "6.875");
         },
         {}, "08000000FFF20300687 50F"},
        {"cable 10000", "MenuCable", [](auto* f) { TypeInto(f->Edit34, "10000"); }, kInput, "08000000", 0, 4},
        {"cable emptied", "MenuCable", [](auto* f) { TypeInto(f->Edit34, ""); }, kInput, "08000000", 0, 4},
        {"satellite at 19.2 west 0, vertical, QPSK", "MenuSatellite",
         [pick](auto* f) {
             // 19.2 gives the digits 0192. In the byte after them west leaves the top bit clear,
             // vertical adds 0x20 and QPSK 0x01, which makes 0x21.
             TypeInto(f->Edit41, "19.2");
             pick(f->ComboBox19, 0);
             pick(f->ComboBox6, 1);
             pick(f->ComboBox7, 1);
         },
         {}, "019221", 4, 3},
        {"terrestrial 0", "MenuTerrestrial", [](auto* f) { TypeInto(f->Edit42, "0"); }, kInput, "000001F4", 0, 4},
        {"terrestrial 4294967295", "MenuTerrestrial", [](auto* f) { TypeInto(f->Edit42, "4294967295"); }, {},
         "FFFFFFFF", 0, 4},
        {"terrestrial 4294967296", "MenuTerrestrial", [](auto* f) { TypeInto(f->Edit42, "4294967296"); }, kInput,
         "000001F4", 0, 4},
        {"terrestrial 500.5", "MenuTerrestrial", [](auto* f) { TypeInto(f->Edit42, "500.5"); }, kInput, "000001F4",
         0, 4},
        {"service list 1, digital television, twice", "MenuServiceList",
         [pick](auto* f) {
             TypeInto(f->Edit43, "1");
             pick(f->ComboBox28, 1);
             f->Button4->click();
             // A second click with the same values adds a second, equal entry of three bytes;
             // duplicates are kept.
             f->Button4->click();
         },
         {}, "000101000101"},
        {"logical channel 1 visible 10", "MenuLogicalChannel",
         [](auto* f) {
             // After the two bytes of the service id come the visible bit, five bits set to one
             // and a ten-bit channel number: 0x8000 + 0x7C00 + 10 is 0xFC0A.
             TypeInto(f->Edit28, "1");
             TypeInto(f->Edit52, "10");
             f->Button13->click();
         },
         {}, "0001FC0A"},
        {"logical channel 1 hidden 10", "MenuLogicalChannel",
         [pick](auto* f) {
             TypeInto(f->Edit28, "1");
             TypeInto(f->Edit52, "10");
             // Hidden clears the top bit, so FC0A becomes 7C0A.
             pick(f->ComboBox37, 0);
             f->Button13->click();
         },
         {}, "00017C0A"},
        // Past the digit filter, a paste; the integer check reads "$" hex.
        {"logical channel $A visible $3FF pasted", "MenuLogicalChannel",
         [](auto* f) {
             f->Edit28->SetText("$A");
             // $3FF is 1023, the largest number ten bits hold; with the upper bits set the field
             // reads FFFF.
             f->Edit52->SetText("$3FF");
             f->Button13->click();
         },
         {}, "000AFFFF"},
        {"logical channel number $400 pasted", "MenuLogicalChannel",
         [](auto* f) {
             f->Edit28->SetText("1");
             // $400 is 1024, one more than ten bits hold, so it is refused just as the decimal
             // 1024 in the next case.
             f->Edit52->SetText("$400");
             f->Button13->click();
         },
         kIsInt, ""},
        {"logical channel 1024", "MenuLogicalChannel",
         [](auto* f) {
             TypeInto(f->Edit28, "1");
             TypeInto(f->Edit52, "1024");
             f->Button13->click();
         },
         kIsInt, ""},
        {"tag 5, payload ABC", "MenuPrivateDescriptor",
         [](auto* f) {
             TypeInto(f->Edit44, "5", f->Edit31);
             // Three hex digits don't fill whole bytes, so a zero goes in front: ABC is stored as
             // 0ABC.
             TypeInto(f->Edit31, "ABC");
         },
         {}, "0ABC"},
        {"payload XY pasted", "MenuPrivateDescriptor",
         [](auto* f) {
             // The keys would not pass the filter; a paste does.
             f->Edit31->setFocus();
             f->Edit31->SetText("XY");
             // Moving the focus away ends the edit of the pasted text.
             f->Edit44->setFocus();
         },
         kIsInteger, "00"},
        {"network name of seven", "MenuNetworkName", [](auto* f) { TypeInto(f->Edit22, "Network"); }, {},
         "4E6574776F726B"},
        {"network name in Chinese, as an input method enters it", "MenuNetworkName",
         [](auto* f) {
             f->Edit22->setFocus();
             // The name is stored in the GB encoding, two bytes a character, so four bytes are
             // expected where UTF-8 would take six.
             f->Edit22->SetText(QString::fromUtf8("网络"));
         },
         {}, "CDF8C2E7"},
    };
    for (Twin twin : kTwins)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name(twin)) + ": " + k.what);
            NitOutput n(twin);
            n.menu(n.nitTable(), "MenuAddNit");
            const bool network = QString(k.item) == "MenuNetworkName";
            // The comma operator adds the transport stream before its node is read; the network
            // name needs no entry.
            plat::TTreeNode* owner = network ? n.networkDescriptors() : (n.addTs(), n.tsLoop()->Item(0));
            n.menu(owner, k.item);
            plat::TTreeNode* node = owner->Item(owner->Count() - 1);
            n.select(node);
            ASSERT_TRUE(n.f->ActivePage() != nullptr);
            // Set up after the descriptor is in place, so the texts checked below come from typing
            // and from leaving the page.
            testsupport::ScriptedDialogs dialogs;
            k.type(n.f);
            // Leaves the page before the record is read, so anything done on leaving is covered
            // too.
            n.select(n.nitNode());
            // The whole list is compared, so a message shown twice fails as well.
            EXPECT_EQ(dialogs.texts(), k.message.isEmpty() ? QStringList() : QStringList({k.message}));
            const TDescriptorInfo* d =
                network ? n.nit()->descriptors : n.nit()->transport_streams->descriptors;
            ASSERT_NE(d, nullptr);
            std::string expected = k.payload;
            std::erase(expected, ' ');
            if (!expected.empty()) {
                const int count = k.count < 0 ? d->descriptor_length : k.count;
                // A refused value must leave the default behind: 4294967296 doesn't fit in 32
                // bits, so the terrestrial payload still begins with 000001F4.
                EXPECT_EQ(hex(d->payload + k.from, count), expected);
                if (k.count < 0) {
                    EXPECT_EQ(int(expected.size()) / 2, int(d->descriptor_length));
                }
            }
            if (QString(k.what) == "tag 5, payload ABC") {
                EXPECT_EQ(d->descriptor_tag, 5);
                EXPECT_EQ(node->Text(), "05:Registration_Descriptor");
            }
        }
}

// The service list page of the channel editors: a line selected, or the
// first selected after a delete, leaves the id and type fields as the user
// left them.
TEST(ChannelTsNit, SelectingAServiceListLineLeavesTheFieldsAsTheyAre) {
    auto pick = [](plat::TComboBox* combo, int index) {
        combo->setFocus();
        while (combo->ItemIndex() != index)
            QTest::keyClick(combo, combo->ItemIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    };
    for (Twin twin : kTwins) {
        SCOPED_TRACE(name(twin));
        NitOutput n(twin);
        TChannelTsForm* f = n.f;
        n.menu(n.nitTable(), "MenuAddNit");
        n.addTs();
        plat::TTreeNode* entry = n.tsLoop()->Item(0);
        n.menu(entry, "MenuServiceList");
        n.select(entry->Item(0));
        testsupport::ScriptedDialogs dialogs;
        TypeInto(f->Edit43, "7");
        pick(f->ComboBox28, 1);
        f->Button4->click();
        // The fields end on 9 and index 2, unlike the first line's 7 and 1, so loading the fields
        // from a selected line would show.
        TypeInto(f->Edit43, "9");
        pick(f->ComboBox28, 2);
        f->Button4->click();
        ASSERT_EQ(f->ServiceList->Items.Count(), 2);
        auto click = [f](plat::TTreeNode* line) {
            QTest::mouseClick(f->ServiceList->viewport(), Qt::LeftButton, {}, NodePoint(f->ServiceList, line));
            // Lets pending events run before the selection is checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(f->ServiceList->Selected(), line);
        };
        click(f->ServiceList->Items.GetFirstNode());
        EXPECT_EQ(f->Edit43->Text(), "9");
        EXPECT_EQ(f->ComboBox28->ItemIndex(), 2);
        // The second line deleted: the first becomes selected.
        click(f->ServiceList->Items.GetFirstNode()->getNextSibling());
        f->Button5->click();
        ASSERT_EQ(f->ServiceList->Items.Count(), 1);
        EXPECT_EQ(f->ServiceList->Selected(), f->ServiceList->Items.GetFirstNode());
        EXPECT_EQ(f->Edit43->Text(), "9");
        EXPECT_EQ(f->ComboBox28->ItemIndex(), 2);
        const TDescriptorInfo* d = n.nit()->transport_streams->descriptors;
        // The record follows the delete: three bytes remain, id 0007 with type 01, and the entry
        // for 9 is gone.
        EXPECT_EQ(hex(d->payload, d->descriptor_length), "000701");
        EXPECT_TRUE(dialogs.texts().isEmpty());
    }
}
