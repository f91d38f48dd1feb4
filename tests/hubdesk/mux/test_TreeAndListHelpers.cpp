// The multiplexer pages' small tree and list helpers: the first "TS" node
// of the encoder multiplexer's output tree, the channel images of the
// scrambling multiplexer's input tree.
#include "tests/hubdesk/mux/MuxFixture.h"

namespace {

using TreeAndListHelpersTest = MuxFixture;

TEST_F(TreeAndListHelpersTest, FirstTsNodeIsASecondChildWhoseTextBeginsWithTs) {
    plat::TTreeNodes& items = mux().TreeView9->Items;
    // The page's own tree: root, "Encoder" with "CH1".."CH4", then "TS".
    EXPECT_EQ(mux().FindFirstTsNode(), 6);
    EXPECT_EQ(items.Item(6)->Text(), "TS");
    items.Clear();
    EXPECT_EQ(mux().FindFirstTsNode(), 0); // empty tree
    plat::TTreeNode* out = items.AddChild(nullptr, "Output");  // 0
    items.AddChild(out, "TS first");                            // 1: first child
    plat::TTreeNode* ch = items.AddChild(out, "CH1");           // 2: second child, no "TS"
    items.AddChild(ch, "PAT");                                  // 3
    items.AddChild(ch, "ts lower case");                        // 4
    items.AddChild(nullptr, "TS root");                         // 5: a root, no parent
    EXPECT_EQ(mux().FindFirstTsNode(), 0);
    plat::TTreeNode* second = items.AddChild(nullptr, "Other"); // 6
    items.AddChild(second, "PMT");                              // 7
    items.AddChild(second, "TS 2");                             // 8
    items.AddChild(ch, "TS 3");                                 // third child of CH1
    EXPECT_EQ(mux().FindFirstTsNode(), items.Count() - 1);
    EXPECT_EQ(items.Item(mux().FindFirstTsNode())->Text(), "TS 2");
}

TEST_F(TreeAndListHelpersTest, ChannelNodeImagesFollowTheChannelsPrograms) {
    // The page's own tree: "Input Information" with "CH1" and "CH2".
    plat::TTreeNode* root = mux().TreeView8->Items.GetFirstNode();
    ASSERT_NE(root, nullptr);
    plat::TTreeNode* ch1 = root->Item(0);
    plat::TTreeNode* ch2 = root->Item(1);
    ASSERT_EQ(ch1->Text(), "CH1");
    ASSERT_EQ(ch2->Text(), "CH2");
    put("O_Pro_No", "\\0001,0002,\\");
    mux().SetChannelNodeImages(1);
    mux().SetChannelNodeImages(2);
    EXPECT_EQ(ch1->ImageIndex(), 4);
    EXPECT_EQ(ch1->SelectedIndex(), 4);
    EXPECT_EQ(ch2->ImageIndex(), 6);
    EXPECT_EQ(ch2->SelectedIndex(), 6);
    put("O_Pro_No", "0003,\\\\");
    mux().SetChannelNodeImages(1);
    mux().SetChannelNodeImages(2);
    EXPECT_EQ(ch1->ImageIndex(), 6);
    EXPECT_EQ(ch2->ImageIndex(), 4);
}

} // namespace
