// Every device window the program can make, every register row of it (the
// window table's rows and each window's own register image): the device
// holds a whole item for every row, of random bytes, all 00 or all FF
// (values past every list, off every grid, past every cap), and the window
// reads them all. Then the window's Save All, untouched: every item it
// sends carries the device's bytes exactly, or the item is left out and
// named in the one box (an upload's rows aside: UploadRows). Then, row by row, one field the window ties to a
// control typed: of that register only the typed field may differ. (The
// pages' own saves: test_PageSaveRoundTrip.)
#include "RoundTripImage.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <iostream>

namespace devmgrtest {

// Rows an upload builds, not registers written back: the window makes
// their items anew from the tables the operator edits, so an untouched
// write does not send the device's bytes for them, and why. The upload
// tables check what goes of them and what is left out with its partners
// (ScramblingReadBackWrites, ScramblingOutputs, IpOutputPieces, the
// multi-function output upload's).
const std::map<std::string, const char*>& UploadRows() {
    static const std::map<std::string, const char*> rows = {
        {"2/3 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes, made anew by Send Program Info from its programs"},
        {"2/4 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes, made anew by Send Program Info from its programs"},
        {"3/3 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes, made anew by Send Program Info from its programs"},
        {"7/3 TFrom_Scm8 1033", "the CA association table, sent by the output upload from the channel editor's list"},
        {"7/3 TFrom_Scm8 1110",
         "the output upload clears the output channels' slot areas with null packets; the window reads none back"},
        {"7/4 TForm_Ipm128 1043",
         "each IP output's PAT and SDT packets, built by the upload from the output's tables in the write's own "
         "table version"},
    };
    return rows;
}

} // namespace devmgrtest

namespace {

using namespace devmgrtest;

TEST(RegisterRoundTrip, AnUntouchedSaveAllSendsEveryItemAsTheDeviceSentItOrNamesIt) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(144);
    int windows = 0;
    int rows = 0;
    int sent = 0;
    std::set<std::string> wrong;
    RunUntouched(
        random, SaveAll,
        [&](TBaseForm& w, const std::vector<TWrite>&) {
            ++windows;
            rows += int(PlainIds(w).size());
        },
        boxes, sent, wrong);
    EXPECT_GT(rows, 0);
    std::cout << rows << " register rows of " << windows << " window kinds read whole (random, FF, 00), " << sent
              << " items sent by an untouched Save All; " << wrong.size() << " rows an upload builds\n";
}

// Then, for every field a window ties to a control, that control typed as
// it stands (the value it shows, which for a value it cannot show is not the
// device's): of every item Save All sends, only the bytes of the fields that
// control types may differ from what the device sent.
TEST(RegisterRoundTrip, OneFieldTypedChangesOnlyThatField) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(1440);
    int fields = 0;
    int written = 0;
    std::set<std::string> wrong;
    TypeEachFieldAlone(random, SaveAll, boxes, fields, written, wrong);
    EXPECT_GT(fields, 0);
    std::cout << fields << " controls typed one at a time, " << written << " items sent; " << wrong.size()
              << " rows an upload builds\n";
}

} // namespace
