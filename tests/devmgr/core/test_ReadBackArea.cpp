// The read-back area the device windows put keyed blocks together in: a key
// is handed on only from its own blocks, all come whole; anything else fails
// the key and the read; a write asks whether a key came whole or was changed.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/ReadBackArea.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {

// One block: key, index, count, bytes ('x' repeated n times as text).
struct Block {
    int key, index, blocks;
    QByteArray bytes;
};
struct EndRead {
    bool whole;
};
struct Begin {
    int key;
};
struct Next {
    QByteArray bytes;
};
using Step = std::variant<Block, EndRead, Begin, Next>;

QByteArray b(char c, int n = 4) {
    return QByteArray(n, c);
}

class ReadBackAreaTest : public ::testing::Test {
protected:
    TBaseForm window;
    QStringList events;
    std::unique_ptr<TReadBackArea> area(TReadBackLayout layout) {
        return std::make_unique<TReadBackArea>(
            window, layout,
            [this](int key, QByteArrayView blocks) {
                events << QStringLiteral("whole %1 %2").arg(key).arg(QString::fromLatin1(blocks.toByteArray()));
            },
            [this](int key) { events << QStringLiteral("failed %1").arg(key); });
    }
    void run(TReadBackArea& a, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (const auto* block = std::get_if<Block>(&s))
                a.Take(block->key, block->index, block->blocks, block->bytes);
            else if (const auto* end = std::get_if<EndRead>(&s))
                EXPECT_EQ(a.EndRead(), end->whole) << events.join(" | ").toStdString();
            else if (const auto* begin = std::get_if<Begin>(&s))
                a.Begin(begin->key);
            else
                a.TakeNext(3, std::get<Next>(s).bytes);
        }
    }
};

TEST_F(ReadBackAreaTest, AKeyIsHandedOnOnlyFromItsOwnBlocksAllComeWhole) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        QStringList events;
        // Whether key 1 and 2 count as come whole afterwards.
        bool whole1, whole2;
    };
    const std::vector<Case> cases = {
        {"every block", {Block{1, 0, 3, b('a')}, Block{1, 1, 3, b('b')}, Block{1, 2, 3, b('c')}, EndRead{true}},
         {"whole 1 aaaabbbbcccc"}, true, false},
        // The last block closes the key: one before it that comes later
        // starts a key of its own, which the read's end fails.
        {"the last block first", {Block{1, 2, 3, b('c')}, Block{1, 0, 3, b('a')}, Block{1, 1, 3, b('b')}, EndRead{false}},
         {"failed 1", "failed 1"}, false, false},
        {"a middle block missing", {Block{1, 0, 3, b('a')}, Block{1, 2, 3, b('c')}, EndRead{false}},
         {"failed 1"}, false, false},
        {"the last block missing: the read's end fails it",
         {Block{1, 0, 3, b('a')}, Block{1, 1, 3, b('b')}, EndRead{false}, EndRead{true}}, {"failed 1"}, false, false},
        {"the first block missing", {Block{1, 1, 3, b('b')}, Block{1, 2, 3, b('c')}, EndRead{false}},
         {"failed 1"}, false, false},
        {"a short block", {Block{1, 0, 3, b('a')}, Block{1, 1, 3, b('b', 3)}, Block{1, 2, 3, b('c')}, EndRead{false}},
         {"failed 1"}, false, false},
        // Key 2's block 0 never came: key 1's does not stand in its place.
        {"another key's block 0 stays out",
         {Block{1, 0, 2, b('a')}, Block{1, 1, 2, b('b')}, Block{2, 1, 2, b('d')}, EndRead{false}},
         {"whole 1 aaaabbbb", "failed 2"}, true, false},
        {"two keys interleaved",
         {Block{1, 0, 2, b('a')}, Block{2, 0, 2, b('c')}, Block{1, 1, 2, b('b')}, Block{2, 1, 2, b('d')},
          EndRead{false}},
         {"failed 1", "failed 2", "failed 1", "failed 2"}, false, false},
        {"a count past the area", {Block{1, 0, 4, b('a')}, EndRead{false}}, {"failed 1"}, false, false},
        // The same key read again: its first read's blocks are gone.
        {"a second read of a key",
         {Block{1, 0, 2, b('a')}, Block{1, 1, 2, b('b')}, EndRead{true}, Block{1, 1, 2, b('e')}, EndRead{false}},
         {"whole 1 aaaabbbb", "failed 1"}, false, false},
        {"blocks in arrival order", {Begin{1}, Next{b('a')}, Next{b('b')}, Next{b('c')}, EndRead{true}},
         {"whole 1 aaaabbbbcccc"}, true, false},
        {"a block that never came, in arrival order", {Begin{1}, Next{b('a')}, Next{b('b')}, EndRead{false}},
         {"failed 1"}, false, false},
        {"a block past the read's", {Begin{2}, Next{b('a')}, Next{b('b')}, Next{b('c')}, Next{b('d')}, EndRead{true}},
         {"whole 2 aaaabbbbcccc"}, false, true},
        // A read begun again: what failed in the last one is its own.
        {"a read begun anew", {Begin{1}, Next{b('a')}, Begin{1}, Next{b('a')}, Next{b('b')}, Next{b('c')}, EndRead{true}},
         {"failed 1", "whole 1 aaaabbbbcccc"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        auto a = area({QStringLiteral("test"), 4, 3});
        run(*a, c.steps);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(a->CameWhole(1), c.whole1);
        EXPECT_EQ(a->CameWhole(2), c.whole2);
        EXPECT_FALSE(a->Open());
    }
}

// A device that stops after block 1 or goes on to block 6: the key is
// handed on at block 1 and again at the last, both times from this read's
// blocks only.
TEST_F(ReadBackAreaTest, AGrowingKeyIsHandedOnAgainWithItsLastBlock) {
    TReadBackLayout layout{QStringLiteral("grows"), 2, 4};
    layout.grows = true;
    const auto counted = [](int index) { return index <= 1 ? 2 : 4; };
    struct Case {
        const char* what;
        std::vector<int> indexes;
        QStringList events;
        bool endWhole;
    };
    const std::vector<Case> cases = {
        {"two blocks", {0, 1}, {"whole 3 aabb"}, true},
        {"four blocks", {0, 1, 2, 3}, {"whole 3 aabb", "whole 3 aabbccdd"}, true},
        {"block 2 missing", {0, 1, 3}, {"whole 3 aabb", "failed 3"}, false},
        {"the last missing", {0, 1, 2}, {"whole 3 aabb", "failed 3"}, false},
        {"block 0 missing", {1, 2, 3}, {"failed 3", "failed 3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        auto a = area(layout);
        for (const int i : c.indexes)
            a->Take(3, i, counted(i), QByteArray(2, char('a' + i)));
        EXPECT_EQ(a->EndRead(), c.endWhole);
        EXPECT_EQ(events, c.events);
        // A later read does not grow what an earlier one left.
        events.clear();
        a->Take(3, 2, 4, b('c', 2));
        a->Take(3, 3, 4, b('d', 2));
        EXPECT_EQ(events, QStringList{"failed 3"});
    }
}

// A last block shorter than the others (the end of a stream, the last
// piece of a slot image) is whole at its own size.
TEST_F(ReadBackAreaTest, ALastBlockOfItsOwnSizeIsWhole) {
    TReadBackLayout anySize{QStringLiteral("parts"), 4, 3};
    anySize.lastBlockBytes = -1;
    auto parts = area(anySize);
    parts->Take(5, 0, 2, b('a'));
    parts->Take(5, 1, 2, b('b', 1));
    TReadBackLayout sized{QStringLiteral("pieces"), 4, 3};
    sized.lastBlockBytes = 2;
    auto pieces = area(sized);
    pieces->Take(6, 0, 2, b('a'));
    pieces->Take(6, 1, 2, b('b', 1));
    pieces->Take(6, 0, 2, b('a'));
    pieces->Take(6, 1, 2, b('b', 2));
    EXPECT_EQ(events, (QStringList{"whole 5 aaaab", "failed 6", "whole 6 aaaabb"}));
}

// What a write may send of a key: only what came whole in its last read.
// What the window shows of a key that did not come (changed or not) is not
// the device's, and goes nowhere.
TEST_F(ReadBackAreaTest, AWriteSendsOnlyWhatCameWhole) {
    auto a = area({QStringLiteral("test"), 1, 2});
    EXPECT_FALSE(a->Sendable(0));
    a->Take(0, 0, 1, "x");
    EXPECT_TRUE(a->CameWhole(0));
    EXPECT_TRUE(a->Sendable(0));
    // Failed: nothing of it may go until a read brings it whole.
    a->Take(0, 0, 2, "x");
    a->EndRead();
    EXPECT_FALSE(a->CameWhole(0));
    EXPECT_FALSE(a->Sendable(0));
    // Another key's whole read lets out only that key.
    a->Take(1, 0, 1, "y");
    EXPECT_TRUE(a->Sendable(1));
    EXPECT_FALSE(a->Sendable(0));
}

// The window knows its areas: its read's end line fails with an area's
// key, and a lost link ends the areas' reads.
TEST_F(ReadBackAreaTest, TheWindowsAreasEndWithItsReads) {
    {
        auto a = area({QStringLiteral("first"), 1, 2});
        auto other = area({QStringLiteral("second"), 1, 2});
        ASSERT_EQ(window.ReadBackAreas().size(), 2u);
        EXPECT_EQ(window.ReadBackAreas()[0]->Layout.name, "first");
        a->Take(4, 0, 2, "x");
        TMessage lost{};
        lost.WParam = DeviceDisconnected;
        int pending = 3, polls = 0;
        window.HandleConvention(lost, pending, polls);
        EXPECT_EQ(events, QStringList{"failed 4"});
        EXPECT_FALSE(a->Open());
    }
    EXPECT_TRUE(window.ReadBackAreas().empty());
}

// A list read in several items: each item at its own index, first, middle
// or last missing. The list is not whole, the gap stays the missing item's,
// and a typed row lets out only the item that holds it, and that only once
// every row of an item that never came was typed.
TEST(ItemList, EachItemIsJudgedAtItsOwnIndex) {
    for (const int missing : {0, 1, 2}) {
        SCOPED_TRACE(missing);
        TItemList list(2);
        list.Emptied();
        for (int i = 0; i < 3; ++i) {
            list.Counted(3);
            if (i != missing)
                list.Took(i, true);
        }
        EXPECT_FALSE(list.Whole());
        EXPECT_FALSE(list.Sendable());
        EXPECT_TRUE(list.Open());
        EXPECT_FALSE(list.EndRead()) << "the read is complete";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.Sendable(i), i != missing) << i;
        // A row typed in another item lets out nothing of the missing one.
        list.MarkTyped(2 * ((missing + 1) % 3));
        EXPECT_FALSE(list.Sendable(missing));
        EXPECT_FALSE(list.Sendable());
        // One row of the missing item is not all of it.
        list.MarkTyped(2 * missing);
        EXPECT_FALSE(list.Sendable(missing));
        list.MarkTyped(2 * missing + 1);
        EXPECT_TRUE(list.Sendable(missing));
        EXPECT_TRUE(list.Sendable());
        EXPECT_FALSE(list.Whole());
    }
    // A cut item is no item; nothing whole before the count came; items
    // past what the device counts hold nothing of it.
    TItemList list;
    list.Emptied();
    list.Took(0, true);
    EXPECT_FALSE(list.Sendable());
    list.Counted(2);
    list.Took(1, false);
    EXPECT_FALSE(list.Whole());
    list.Took(1, true);
    EXPECT_FALSE(list.CameWhole(1)) << "a second item at one index makes up for the first";
    EXPECT_TRUE(list.Sendable(5));
    list.Emptied();
    list.Counted(0);
    EXPECT_TRUE(list.Whole());
    EXPECT_TRUE(list.EndRead());
    // A list not read since its last end does not fail a read.
    EXPECT_TRUE(list.EndRead());
}

} // namespace
