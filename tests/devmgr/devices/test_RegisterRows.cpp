// Every register row of every device window the program can make (the
// window table's rows, each window made as the program makes it) judges
// its items by a rule of its own, and none takes an item at any length: an
// item of the row's kept size is whole, and some shorter item is not.
#include "EveryWindowKind.h"

#include "common/HexText.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>

namespace {

TEST(RegisterRows, EveryRowOfEveryWindowJudgesItsItems) {
    int windows = 0;
    int rows = 0;
    devmgrtest::ForEveryWindowKind([&](TBaseForm& window, const std::string& kind) {
        std::set<int> ids;
        for (const TRegisterImage::Row& row : window.RegisterImage.Rows()) {
            const std::string name = kind + " " + hd::ToHex(quint64(row.id), 4).toStdString();
            // One row a register: a second would never be looked at.
            EXPECT_TRUE(ids.insert(row.id).second) << name;
            EXPECT_GT(row.keptSize, 0) << name;
            EXPECT_TRUE(row.whole.Judge(QByteArray(row.keptSize, char(0)), row.keptSize)) << name;
            bool someShort = false;
            for (int n = 0; n < row.keptSize && !someShort; ++n)
                someShort = !row.whole.Judge(QByteArray(n, char(0)), row.keptSize);
            EXPECT_TRUE(someShort) << name << ": whole at any length";
            ++rows;
        }
        windows += window.RegisterImage.Rows().empty() ? 0 : 1;
    });
    // The walk found the windows' rows.
    EXPECT_GT(windows, 0);
    std::cout << rows << " register rows of " << windows << " window kinds\n";
}

} // namespace
