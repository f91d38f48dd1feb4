// Every register row of every device window the program can make (the
// window table's rows, each window made as the program makes it) judges
// its items by a rule of its own, and none takes an item at any length: an
// item of the row's kept size is whole, and some shorter item is not. Each
// row is then read from the device whole and cut, its replies handed to the window as its channel hands them.
#include "DeviceWindowFixture.h"
#include "EveryWindowKind.h"
#include "RegisterRowReads.h"

#include "common/HexText.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/Controls.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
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

// For every row: before any item came, left out of a write and named in
// its one box. Read whole: the read text, kept byte for byte as the device
// sent it, and sent. Then read cut, and read bare (the completion alone):
// the window's failure text, not whole (whatever the whole item left past
// the cut), left out and named.
TEST(RegisterRows, EveryRowReadCutAndWhole) {
    devmgrtest::DatFolder dat;
    dat.write(2);
    TFormMain form;
    plat::processMessages();
    testsupport::ScriptedDialogs boxes;
    int windows = 0;
    int rows = 0;
    int logged = 0;
    int bare = 0;
    for (const auto& [category, model] : DeviceWindowKinds()) {
        std::unique_ptr<TBaseForm> window(CreateDeviceWindow(category, model, nullptr));
        ASSERT_NE(window, nullptr) << category << "/" << model;
        TBaseForm& w = *window;
        if (w.RegisterImage.Rows().empty())
            continue;
        ++windows;
        w.BuildContent();
        w.FirstShowPending = false;
        const std::map<int, QByteArray> defaults = devmgrtest::RegisterDefaults(w, category, model);
        std::vector<int> ids;
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
            ids.push_back(row.id);
        const QString failed = w.WindowTexts.text(QStringLiteral("ReadNo"));
        devmgrtest::RowReads reads(form, w);
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows()) {
            const int id = row.id;
            const int kept = row.keptSize;
            const devmgrtest::RowCut rowCut(w, row, category, model, defaults);
            const QString& hex = rowCut.hex;
            const std::string& name = rowCut.name;
            const QByteArray& whole = rowCut.whole;
            const int cut = rowCut.cut;
            // The window's write over all its rows (but another kept under
            // the same parameter id): whether this one goes out, and, when
            // not, that the one box names it.
            std::vector<int> write;
            for (const int other : ids)
                if (other == id || hd::ToHex(quint64(other), 4) != hex)
                    write.push_back(other);
            const auto sent = [&] {
                boxes.clear();
                const std::vector<int> send = w.SendableRegisters(write);
                const bool in = std::find(send.begin(), send.end(), id) != send.end();
                EXPECT_LE(boxes.count(), 1u) << name;
                EXPECT_NE(in, devmgrtest::NamedLeftOut(w, boxes.texts()).contains(hex)) << name;
                return in;
            };

            // Before any item came: left out, the window's bytes kept.
            EXPECT_FALSE(sent()) << name << " unread";

            // The fake's whole item need not make sense to a step that
            // parses it (a section of zeros), but the read ends complete.
            const QStringList wholeEnds = reads.Read(id, whole);
            EXPECT_TRUE(wholeEnds.isEmpty() || wholeEnds.back() != failed || reads.AreaBlock)
                << name << " whole: " << wholeEnds.join(" / ").toStdString();
            EXPECT_TRUE(w.RegisterImage.Whole(id)) << name << " whole";
            EXPECT_EQ(w.RegisterImage.Data(id).left(kept), whole) << name << " whole";
            EXPECT_TRUE(sent()) << name << " whole";

            // Cut after the whole item: what that item left past the cut is
            // no part of this one.
            const QStringList cutEnds = reads.Read(id, whole.left(cut));
            EXPECT_FALSE(w.RegisterImage.Whole(id)) << name << " cut";
            EXPECT_FALSE(sent()) << name << " cut";

            // A read the window takes as a step of its own (a section its
            // program read captures) ends with that step's lines. (A step
            // chained behind the read may log its own end after it.)
            if (!wholeEnds.isEmpty()) {
                EXPECT_TRUE(cutEnds.contains(failed)) << name << " cut at " << cut;
                ++logged;
            }

            // Whole again, then bare: the completion came where the item
            // was due. The item that never came is a short one: nothing
            // changes in the image but that it is not whole, the read
            // fails, and it is left out and named. (A row that takes an
            // item with no data as whole is answered by the completion
            // alone; of two rows under one parameter id, told apart by the
            // data, a missing item is the plain row's.)
            const bool twin = std::count_if(ids.begin(), ids.end(), [&](int other) {
                                  return hd::ToHex(quint64(other), 4) == hex;
                              }) > 1;
            if (!row.whole.Judge(QByteArray(), kept) && !(twin && id > 0xFFFF)) {
                reads.Read(id, whole);
                ASSERT_TRUE(w.RegisterImage.Whole(id)) << name << " whole again";
                const QStringList bareEnds = reads.Read(id, std::nullopt);
                EXPECT_FALSE(w.RegisterImage.Whole(id)) << name << " bare";
                EXPECT_EQ(w.RegisterImage.Data(id).left(kept), whole) << name << " bare";
                EXPECT_FALSE(sent()) << name << " bare";
                if (!wholeEnds.isEmpty())
                    EXPECT_TRUE(bareEnds.contains(failed))
                        << name << " bare: " << bareEnds.join(" / ").toStdString();
                ++bare;
            }
            ++rows;
        }
    }
    EXPECT_GT(windows, 0);
    std::cout << rows << " register rows of " << windows << " window kinds read cut and whole (" << logged
              << " of them ending with the window's read texts), " << bare << " of them bare\n";
}

} // namespace
