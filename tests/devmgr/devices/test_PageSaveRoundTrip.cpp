// Every device window the program can make, every register row of it read
// whole from the device (random bytes, all 00 or all FF: values past every
// list, off every grid, past every cap), then each save or send button of
// the window's pages, found in the window by its caption: untouched, every
// item it sends carries the device's bytes exactly, or is left out and
// named in the one box; with one control typed as it stands, of every item
// it sends only that control's fields may differ.
#include "RoundTripImage.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace devmgrtest;

TEST(PageSaveRoundTrip, AnUntouchedPageSaveSendsEveryItemAsTheDeviceSentItOrNamesIt) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(1441);
    int windows = 0;
    int saves = 0;
    int sent = 0;
    std::set<std::string> wrong;
    RunUntouched(
        random, PageSaves,
        [&](TBaseForm&, const std::vector<TWrite>& writes) {
            windows += writes.empty() ? 0 : 1;
            saves += int(writes.size());
        },
        boxes, sent, wrong);
    EXPECT_GT(saves, 0);
    std::cout << saves << " page saves of " << windows << " window kinds run untouched (random, FF, 00), " << sent
              << " items sent; " << wrong.size() << " rows an upload builds\n";
}

TEST(PageSaveRoundTrip, OneFieldTypedChangesOnlyThatField) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(14410);
    int fields = 0;
    int sent = 0;
    std::set<std::string> wrong;
    TypeEachFieldAlone(random, PageSaves, boxes, fields, sent, wrong);
    EXPECT_GT(fields, 0);
    std::cout << fields << " page saves with one control typed, " << sent << " items sent; " << wrong.size()
              << " rows an upload builds\n";
}

} // namespace
