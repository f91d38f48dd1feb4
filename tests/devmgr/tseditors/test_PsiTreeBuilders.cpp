// The free PSI tree builders and node helpers, naming tables with the texts
// of the hidden transport-stream editor as the main window registers them.
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/CheckTree.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/ParsedTables.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Ties the tree builders to a translator that lives inside `hidden`, so the form has to exist for
// as long as the builders can ask for a text.
struct Builders {
    TTSForm hidden;
    plat::TCheckTree tree;
    plat::TTreeNode* channel = nullptr;

    // The translator is registered before the first node is added. As the cases below show,
    // language 2 gives the English texts and 1 the Chinese ones.
    explicit Builders(int language = 2) {
        hidden.siLang_Encoder2644in1Form.setLanguage(language);
        psi::SetPsiTreeTranslator(&hidden.siLang_Encoder2644in1Form);
        // A second channel node, placed first, so a builder that simply took the first top node
        // instead of looking for channel 3 would fail the tests.
        psi::AddChannelNode("other", &tree, 7, 0, 0);
        channel = psi::AddChannelNode("channel", &tree, 3, 1, 0);
    }
    // The destructor body runs before the members are destroyed, so the registered pointer is
    // cleared while the form still exists and the next test doesn't inherit a dangling one.
    ~Builders() { psi::SetPsiTreeTranslator(nullptr); }

    // Gives the descendants of `node` as paths joined by "/", each parent ahead of its children;
    // `node` itself is not in the list.
    QStringList dump(plat::TTreeNode* node) const { return NodeTexts(node); }
};

} // namespace

TEST(PsiTreeBuilders, PatListsAndTheirPrograms) {
    struct Case {
        std::vector<std::vector<std::pair<uint16_t, uint16_t>>> lists;
        QStringList nodes;
    };
    const Case cases[] = {
        // Program 0 alone: the list's node without a program below it.
        {{{{0, 0x10}}}, {"PAT", "PAT/PAT:Transport_Stream_ID:0005"}},
        // The second list hangs below the first.
        {{{{0, 0x10}, {1, 0x100}}, {{2, 0x200}}},
         {"PAT", "PAT/PAT:Transport_Stream_ID:0005", "PAT/PAT:Transport_Stream_ID:0005/Program_No.:1",
          "PAT/PAT:Transport_Stream_ID:0005/PAT:Transport_Stream_ID:0006",
          "PAT/PAT:Transport_Stream_ID:0005/PAT:Transport_Stream_ID:0006/Program_No.:2"}},
    };
    for (const Case& c : cases) {
        Builders b;
        ParsedInput in;
        std::vector<uint32_t> ids;
        for (const auto& list : c.lists) {
            // The first list gets id 5 and the second 6, so the labels 0005 and 0006 tell which
            // list a node came from.
            const uint32_t id = uint32_t(5 + ids.size());
            TPatInfo* head = nullptr;
            // `tail` points at the link to fill next. For {0, 1} the first entry is written to
            // `head` and the second to the first entry's `next`, which keeps the order of the
            // case.
            TPatInfo** tail = &head;
            for (auto [number, pid] : list) {
                *tail = patList({{number, pid}});
                tail = &(*tail)->next;
            }
            EXPECT_EQ(in.addPat(head, int(id)), id);
            ids.push_back(id);
        }
        // Four slots make index 3 valid, the number the fixture's channel node carries. `tsIds`
        // runs parallel: entry i of slot 3 is the id of list i.
        std::vector<PPAT_INFOS> lists(4);
        lists[3] = in.pats;
        TArray_of_Array_of_Unit tsIds(4);
        tsIds[3] = ids;
        psi::ShowPatInTree(&b.tree, lists, 3, tsIds);
        EXPECT_EQ(b.dump(b.channel), c.nodes);
        // Table nodes image 3, the rest 4, no boxes.
        EXPECT_EQ(b.channel->Item(0)->ImageIndex(), 3);
        EXPECT_EQ(b.channel->Item(0)->Item(0)->ImageIndex(), 4);
        EXPECT_EQ(b.channel->Item(0)->Item(0)->StateIndex(), 0);
    }
}

TEST(PsiTreeBuilders, ServicesPmtsNitsAndCasInBothLanguages) {
    struct Case {
        int language;
        QString service, sdtTable;
    };
    const Case cases[] = {
        {2, "Program_No.:101 News", "SDT_ACTUAL"},
        {1, QString::fromUtf8("节目号:101 News"), QString::fromUtf8("SDT当前")},
    };
    for (const Case& c : cases) {
        Builders b(c.language);
        ParsedInput in;
        in.addSdt(sdt(5, 1, service(101, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 4, 'N', 'e', 'w', 's'}}}))));
        // The stream's descriptor 09 carries CA system 4A02 and, in E2 00, three reserved bits
        // above PID 0200. Only its tag name is expected in the tree.
        in.addPmt(pmt(101, 0x101, descriptors({{0xFE, {0}}}), stream(0x02, 0x101, descriptors({{0x09, {0x4A, 0x02, 0xE2, 0x00}}}))),
                  0x100);
        in.addNit(nit(1, descriptors({{0x40, {'N'}}}), tsEntry(5, 1, descriptors({{0x83, {}}}))));
        in.addCat(catList({{0x4A02, 0x200}}));
        std::vector<PSDT_INFOS> sdts(4);
        sdts[3] = in.sdts;
        std::vector<PPMT_INFOS> pmts(4);
        pmts[3] = in.pmts;
        std::vector<PNIT_INFOS> nits(4);
        nits[3] = in.nits;
        std::vector<PCAT_INFOS> cats(4);
        cats[3] = in.cats;
        psi::ShowSdtInTree(&b.tree, sdts, 3);
        psi::ShowPmtInTree(&b.tree, pmts, 3);
        psi::ShowNitInTree(&b.tree, nits, 3, true);
        psi::ShowCatInTree(&b.tree, cats, 3);
        // Cuts the translated label out of the service text: "Program_No.:101 News" gives
        // "Program_No.:". PMT nodes use the same label, but with the number alone.
        const QString word = c.service.section(':', 0, 0) + ":";
        const QString sdtNode = c.sdtTable + "/SDT:Transport_Stream_ID:0005";
        const QString nitTable = c.language == 1 ? QString::fromUtf8("NIT当前") : "NIT_ACTUAL";
        // Comparing whole lists also fixes the order: tables in the order of the Show calls, and
        // in the PMT the program's own descriptors before its streams.
        EXPECT_EQ(b.dump(b.channel),
                  QStringList({c.sdtTable, sdtNode, sdtNode + "/" + c.service,
                               sdtNode + "/" + c.service + "/48:Service_Descriptor", "PMT", "PMT/" + word + "101",
                               "PMT/" + word + "101/FE:User_Descriptor",
                               "PMT/" + word + "101/" + psi::StreamTypeName(2),
                               "PMT/" + word + "101/" + psi::StreamTypeName(2) + "/09:" + psi::DescriptorTagName(0x09), nitTable,
                               nitTable + "/NIT:NetWork_ID:0001", nitTable + "/NIT:NetWork_ID:0001/Network_Descriptors",
                               nitTable + "/NIT:NetWork_ID:0001/Network_Descriptors/40:" + psi::DescriptorTagName(0x40),
                               nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors",
                               nitTable + "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors/Transport_Stream_ID:0005",
                               nitTable +
                                   "/NIT:NetWork_ID:0001/Transport_Stream_Descriptors/Transport_Stream_ID:0005/"
                                   "83:Logical_Channel_Descriptor",
                               "CAT", "CAT/CAT", "CAT/CAT/CAS_SYS_ID:4A02 EMM_PID:0200"}));
        // Item 2 is the NIT table, third to be shown, and its first child is the network's node.
        EXPECT_TRUE(b.channel->Item(2)->Item(0)->Expanded());
        // The other channel is not touched; emptying keeps the table node.
        EXPECT_EQ(b.tree.topLevelItemCount(), 2);
        // The lower-case name must still find the "PMT" node.
        psi::ClearTableNode(&b.tree, 3, "pmt");
        EXPECT_EQ(b.channel->Item(1)->Text(), "PMT");
        EXPECT_EQ(b.channel->Item(1)->Count(), 0);
        // No top node has channel 9, so the call must cope with finding nothing to clear.
        psi::ClearTableNode(&b.tree, 9, "PMT");
    }
}

TEST(PsiTreeBuilders, NodeHelpers) {
    Builders b;
    EXPECT_EQ(psi::FindChannelNode(&b.tree, 3), b.channel);
    EXPECT_EQ(psi::FindChannelNode(&b.tree, 4), nullptr);
    EXPECT_EQ(psi::CountTopNodes(&b.tree), 2);
    psi::AddTreeNode(&b.tree, b.channel, "a", 4, 0);
    psi::AddCheckTreeNode(&b.tree, b.channel, "B", 4, plat::csUnchecked);
    // Index 5 under two children: the third child.
    psi::InsertTreeNode(&b.tree, b.channel, 5, "c", 4, 0);
    // Inserting at 0 shifts the others, so "B" moves from index 1 to 2, where the checks below
    // look for it.
    psi::InsertTreeNode(&b.tree, b.channel, 0, "first", 4, 0);
    EXPECT_EQ(b.dump(b.channel), QStringList({"first", "a", "B", "c"}));
    EXPECT_EQ(b.channel->Item(2)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(psi::FindChildNoCase(&b.tree, b.channel, "b"), b.channel->Item(2));
    EXPECT_EQ(psi::FindChildByName(nullptr, "b"), nullptr);
    EXPECT_EQ(psi::FindChildExact(b.channel, "b"), nullptr);
    EXPECT_EQ(psi::FindChildExact(b.channel, "B"), b.channel->Item(2));
    // The count starts at the given node: 3 steps from item 0 reach item 3, the last, and a fourth
    // runs off the end and gives null.
    EXPECT_EQ(psi::NthSibling(b.channel->Item(0), 3), b.channel->Item(3));
    EXPECT_EQ(psi::NthSibling(b.channel->Item(0), 4), nullptr);
    // A grandchild of the channel node, to show that the image change goes below the direct
    // children.
    psi::AddTreeNode(&b.tree, b.channel->Item(3), "deep", 4, 0);
    psi::SetNodeImageDeep(b.channel, 9);
    EXPECT_EQ(b.channel->Item(3)->Item(0)->ImageIndex(), 9);
    EXPECT_EQ(b.channel->Item(3)->Item(0)->SelectedIndex(), 9);
}
