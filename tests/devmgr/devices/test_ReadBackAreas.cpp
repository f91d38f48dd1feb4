// Every read-back area and every list read in several items of every device
// window the program can make (the areas and lists each window registers,
// each window made as the program makes it): a read whose block or item
// never comes, first, in the middle or last (in an area of one item a key,
// the item), leaves nothing of an earlier read's blocks in its place, hands
// nothing on, is not complete, and leaves the key or item out of what a
// write may send; another key or item that came whole, or a row typed in
// another item, lets out only that one (a cut item beside the gap only once
// every row of it was typed); the empty row that ends an odd list's last
// item is the write's, never asked of the user.
#include "EveryWindowKind.h"

#include "devmgr/core/ReadBackArea.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

// A block of null packets whose payload is `tag`: nothing parses out of it.
QByteArray taggedBlock(int bytes, char tag) {
    QByteArray out(bytes, tag);
    for (int at = 0; at + 4 <= bytes; at += 188)
        out.replace(at, 4, QByteArray::fromHex("471FFF10"));
    return out;
}

// What a whole block `index` of `blocks` carries in this layout.
int blockSize(const TReadBackLayout& layout, int index, int blocks) {
    return index + 1 == blocks && layout.lastBlockBytes > 0 ? layout.lastBlockBytes : layout.blockBytes;
}

TEST(ReadBackAreas, ABlockThatNeverComesLeavesTheAreaOutOfTheReadAndTheWrite) {
    int windows = 0;
    int rows = 0;
    devmgrtest::ForEveryWindowKind([&](TBaseForm& window, const std::string& kind) {
        windows += window.ReadBackAreas().empty() ? 0 : 1;
        for (TReadBackArea* area : window.ReadBackAreas()) {
            const TReadBackLayout& layout = area->Layout;
            const int blocks = layout.maxBlocks;
            ASSERT_GE(blocks, 1) << kind << " " << layout.name.toStdString();
            for (const int place : {0, 1, 2}) {
                // An area of one item a key has no first or middle.
                if (blocks == 1 && place != 2)
                    continue;
                const std::string name = kind + " " + layout.name.toStdString() +
                                         (place == 0   ? ": the first block missing"
                                          : place == 1 ? ": a middle block missing"
                                                       : ": the last block missing");
                SCOPED_TRACE(name);
                const int key = 0;
                const int missing = place == 2 ? blocks - 1 : place == 1 ? blocks / 2 : 0;
                // A read of the key that came whole, its blocks tagged 'A'.
                area->CallOff();
                for (int b = 0; b < blocks; ++b)
                    area->Take(key, b, blocks, taggedBlock(blockSize(layout, b, blocks), 'A'));
                EXPECT_TRUE(area->CameWhole(key));
                EXPECT_TRUE(area->EndRead());
                // The next read of it, one block never coming.
                area->Expect(key);
                for (int b = 0; b < blocks; ++b) {
                    if (b == missing)
                        continue;
                    area->Take(key, b, blocks, taggedBlock(blockSize(layout, b, blocks), 'B'));
                    if (b == missing + 1 && missing > 0) {
                        // The missing block's place holds the fill, not the earlier read's block.
                        const QByteArrayView place =
                            area->Held().sliced(qsizetype(missing) * layout.blockBytes, layout.blockBytes);
                        EXPECT_EQ(place.toByteArray(), QByteArray(layout.blockBytes, layout.fill));
                    }
                }
                EXPECT_FALSE(area->EndRead()) << "the read is complete";
                EXPECT_FALSE(area->CameWhole(key));
                EXPECT_FALSE(area->Sendable(key)) << "a write sends it";
                // Nothing of either read is left to stand in for a later one.
                EXPECT_EQ(area->Held().toByteArray(), QByteArray(area->Held().size(), layout.fill));
                // Another key that comes whole lets out that key alone.
                area->CallOff();
                for (int b = 0; b < blocks; ++b)
                    area->Take(key + 1, b, blocks, taggedBlock(blockSize(layout, b, blocks), 'C'));
                EXPECT_TRUE(area->Sendable(key + 1));
                EXPECT_FALSE(area->Sendable(key)) << "another key's read lets it out";
                EXPECT_TRUE(area->EndRead());
                ++rows;
            }
        }
    });
    // The walk found the windows' areas.
    EXPECT_GT(windows, 0);
    std::cout << rows << " rows over the read-back areas of " << windows << " window kinds\n";
}

TEST(ReadBackAreas, AListItemThatNeverComesLeavesAGapOutOfTheReadAndTheWrite) {
    int windows = 0;
    int rows = 0;
    devmgrtest::ForEveryWindowKind([&](TBaseForm& window, const std::string& kind) {
        windows += window.ItemLists().empty() ? 0 : 1;
        for (TItemList* list : window.ItemLists()) {
            const int perItem = list->RowsPerItem();
            constexpr int items = 3;
            for (const int missing : {0, 1, 2}) {
                SCOPED_TRACE(kind + " " + list->Name().toStdString() + ": item " + std::to_string(missing) +
                             " of 3 missing");
                list->Emptied();
                for (int i = 0; i < items; ++i) {
                    list->Counted(items);
                    if (i != missing)
                        list->Took(i, true);
                }
                EXPECT_FALSE(list->Whole());
                EXPECT_FALSE(list->CameWhole(missing)) << "an item shifted into the gap";
                EXPECT_FALSE(list->EndRead()) << "the read is complete";
                // A typed row of another item lets out that item, not the gap.
                const int other = (missing + 1) % items;
                list->MarkTyped(other * perItem);
                EXPECT_TRUE(list->Sendable(other));
                EXPECT_FALSE(list->Sendable(missing));
                EXPECT_FALSE(list->Sendable()) << "the write sends the list without the missing item";
                // Every row of the missing item typed: it may go.
                for (int r = 0; r < perItem; ++r)
                    list->MarkTyped(missing * perItem + r);
                EXPECT_TRUE(list->Sendable());
                list->Emptied();
                list->EndRead();
                ++rows;
            }
            // The same gap with another item cut: every row of the cut one
            // typed lets out that item alone; one row typed of an item of
            // several rows lets out nothing.
            for (const int missing : {0, 1, 2}) {
                const int cut = (missing + 2) % items;
                SCOPED_TRACE(kind + " " + list->Name().toStdString() + ": item " + std::to_string(missing) +
                             " of 3 missing, item " + std::to_string(cut) + " cut");
                list->Emptied();
                list->Counted(items);
                for (int i = 0; i < items; ++i)
                    if (i != missing)
                        list->Took(i, i != cut);
                EXPECT_FALSE(list->Sendable(cut));
                list->MarkTyped(cut * perItem);
                EXPECT_EQ(list->Sendable(cut), perItem == 1) << "one row lets out an item of several";
                for (int r = 0; r < perItem; ++r)
                    list->MarkTyped(cut * perItem + r);
                EXPECT_TRUE(list->Sendable(cut));
                EXPECT_FALSE(list->Sendable(missing)) << "a row typed elsewhere lets out the gap";
                EXPECT_FALSE(list->Sendable()) << "the write sends the list without the missing item";
                list->Emptied();
                list->EndRead();
                ++rows;
            }
            // Items of several rows: an odd count leaves the last item a row
            // short, and that row is the write's padding. The last item
            // missing goes once its rows that the device counts or the
            // window holds were set, not the padding row.
            if (perItem > 1) {
                SCOPED_TRACE(kind + " " + list->Name().toStdString() + ": the last item, a row short, missing");
                const int counted = items * perItem - 1;
                list->Emptied();
                list->Counted(items, counted);
                for (int i = 0; i + 1 < items; ++i)
                    list->Took(i, true);
                list->Holds((items - 1) * perItem);
                for (int r = (items - 1) * perItem; r < counted; ++r) {
                    EXPECT_FALSE(list->Sendable()) << "row " << r << " still to set";
                    list->MarkTyped(r);
                    list->Holds(r + 1);
                }
                EXPECT_TRUE(list->Sendable()) << "the padding row asked for";
                // A window that holds the padding row's place as a row: it is
                // the user's to set.
                list->Holds(items * perItem);
                EXPECT_FALSE(list->Sendable());
                list->Emptied();
                list->EndRead();
                ++rows;
            }
        }
    });
    EXPECT_GT(windows, 0);
    std::cout << rows << " rows over the item lists of " << windows << " window kinds\n";
}

} // namespace
