// Every device window the program can make, every register row of it (the
// window table's rows and each window's own register image): the device
// holds a whole item for every row, of random bytes, all 00 or all FF
// (values past every list, off every grid, past every cap), and the window
// reads them all. Then the window's Save All, untouched: every item it
// sends carries the device's bytes exactly, or the item is left out and
// named in the one box. Then, row by row, one field the window ties to a
// control typed: of that register only the typed field may differ. (The
// pages' own saves: test_PageSaveRoundTrip.)
#include "RoundTripImage.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <iostream>

namespace devmgrtest {

// Rows whose untouched write still sends other bytes than the device's, and
// why; the lead hands them on.
const std::map<std::string, const char*>& KnownWrong() {
    static const std::map<std::string, const char*> rows = {
        {"1/4 TEncoder2644in1Form 09AC", "the output flags past the channels are sent 0 (the encoder's item copies)"},
        {"1/6 TForm_Mpeg2 09AC", "the output flags past the channels are sent 0 (the encoder's item copies)"},
        {"2/3 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes are the upload's, made anew from its programs"},
        {"2/4 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes are the upload's, made anew from its programs"},
        {"3/3 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes are the upload's, made anew from its programs"},
        {"7/3 TFrom_Scm8 1033", "the association blocks are rebuilt from the tree, not laid on the device's"},
        {"7/3 TFrom_Scm8 1110", "the output's packet blocks are the upload's, built from its tables"},
        {"7/4 TForm_Ipm128 1043",
         "the IP outputs' packet blocks are the upload's, built from its tables; any typed field lets the ones "
         "that did not come whole go (the read-back area takes content changed for typed)"},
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
              << " items sent by an untouched Save All; " << wrong.size() << " rows known to send other bytes\n";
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
              << " rows known to send other bytes\n";
}

} // namespace
