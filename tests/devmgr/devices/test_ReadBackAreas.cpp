// Every read-back area of every device window the program can make (the
// areas each window registers, each window made as the program makes it):
// a read whose block never comes, in the middle or last (in an area of one
// item a key, the item), leaves nothing of an earlier read's blocks in its
// place, hands nothing on, is not complete, and leaves the key out of what
// a write may send.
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
            for (const bool lastMissing : {false, true}) {
                // An area of one item a key has no middle.
                if (blocks == 1 && !lastMissing)
                    continue;
                const std::string name = kind + " " + layout.name.toStdString() +
                                         (lastMissing ? ": the last block missing" : ": a middle block missing");
                SCOPED_TRACE(name);
                const int key = 0;
                const int missing = lastMissing ? blocks - 1 : blocks / 2;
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
                    if (b == missing + 1) {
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
                ++rows;
            }
        }
    });
    // The walk found the windows' areas.
    EXPECT_GT(windows, 0);
    std::cout << rows << " rows over the read-back areas of " << windows << " window kinds\n";
}

} // namespace
