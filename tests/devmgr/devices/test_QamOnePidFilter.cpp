// The single QAM modulator's PID filter table read cut short: the list
// shows only the entries the item carried, and neither an added nor a
// deleted PID lets a save write the window's unused entries over the
// device's entries that never came.
#include "FakeQamOne.h"

#include "devmgr/devices/QAM_One.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

using testsupport::ScriptedDialogs;

namespace {

enum class PidEdit { None, Add, Delete };

struct PidFilterRow {
    const char* name;
    bool wholeFirst; // a whole read before the cut one
    // Each PID takes two bytes, so 256 carries 128 entries, and 5 carries two entries and half of
    // a third.
    int cutTo;       // data bytes of the cut read; -1 whole
    PidEdit edit;
};

class QamOnePidFilterCut : public devmgrtest::QamOneTest, public ::testing::WithParamInterface<PidFilterRow> {
protected:
    QStringList pidList() const {
        QStringList out;
        for (int i = 0; i < w->ListView1->Items.Count(); ++i)
            out << w->ListView1->Items.Item(i)->Caption();
        return out;
    }
    // Both conditions are needed: commands can still wait in the queue while none is outstanding.
    // The result is false if the turns run out first, so callers assert it.
    bool idle() {
        return turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; });
    }
};

} // namespace

// The name becomes the test's suffix, so it must be unique and hold only characters gtest accepts
// there.
INSTANTIATE_TEST_SUITE_P(
    Rows, QamOnePidFilterCut,
    ::testing::Values(PidFilterRow{"Whole", false, -1, PidEdit::None},
                      PidFilterRow{"WholeThenDeleted", false, -1, PidEdit::Delete},
                      PidFilterRow{"FirstReadCut", false, 256, PidEdit::None},
                      PidFilterRow{"FirstReadCutThenAdded", false, 256, PidEdit::Add},
                      PidFilterRow{"FirstReadCutThenDeleted", false, 256, PidEdit::Delete},
                      PidFilterRow{"CutAfterAWholeRead", true, 256, PidEdit::None},
                      PidFilterRow{"CutAfterAWholeReadThenAdded", true, 256, PidEdit::Add},
                      PidFilterRow{"CutAfterAWholeReadThenDeleted", true, 256, PidEdit::Delete},
                      PidFilterRow{"CutInsideAnEntry", true, 5, PidEdit::Add}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(QamOnePidFilterCut, TheListHoldsWhatCameAndASaveNeverWritesWhatDidNot) {
    const PidFilterRow& row = GetParam();
    // The device filters 192 PIDs, 0100 up; the rest of its table is unused.
    QByteArray table(512, char(0xFF));
    // Entries are stored high byte first: i = 191 gives 0x01BF, bytes 01 BF at offsets 382 and
    // 383. Everything from offset 384 stays FF.
    for (int i = 0; i < 192; ++i)
        table[2 * i] = char((0x100 + i) >> 8), table[2 * i + 1] = char(0x100 + i);
    // With no whole read first, the cut must be in place before open(), whose own read fills the
    // list.
    fake.with([&](devmgrtest::FakeQamOne::State& s) {
        s.pidTable = table;
        if (row.cutTo >= 0 && !row.wholeFirst)
            s.cutTo[0x8024] = row.cutTo;
    });
    open();
    if (row.wholeFirst) {
        ASSERT_EQ(w->ListView1->Items.Count(), 192);
        // Set only now, so that the read made by open() came whole and the next one is short.
        fake.with([&](devmgrtest::FakeQamOne::State& s) { s.cutTo[0x8024] = row.cutTo; });
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(idle());
    }
    // Integer division drops a half entry: 5 / 2 = 2. After an earlier whole read the list must
    // shrink from 192 to this count, keeping none of the old tail.
    const int came = row.cutTo < 0 ? 192 : std::min(row.cutTo / 2, 192);
    const QStringList shown = pidList();
    // Stops here on a wrong size, since the loop below indexes shown up to came.
    ASSERT_EQ(shown.size(), came);
    for (int i = 0; i < came; ++i)
        EXPECT_EQ(shown[i], hd::ToHex(quint64(0x100 + i), 4)) << i;

    w->PageControl1->SetActivePage(w->TabSheet3);
    if (row.edit == PidEdit::Add) {
        // 0400 lies outside 0100 to 01BF, so it duplicates no listed PID.
        fixtures::TypeInto(w->Edit14, "0400", w->PIDADD);
        QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    } else if (row.edit == PidEdit::Delete) {
        w->ListView1->SetSelected(w->ListView1->Items.Item(0));
        QTest::mouseClick(w->PIDDELL, Qt::LeftButton);
    }
    // From here the received bytes are the save's alone.
    device.clearReceived();
    const bool goes = row.cutTo < 0;
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(idle());
        EXPECT_EQ(boxes.texts().join('|').contains("8024"), !goes) << boxes.texts().join('|').toStdString();
    }
    const QString wire = receivedHex();
    // The 0200 ending this header is the data length, 512 bytes: a filter write carries the full
    // table.
    EXPECT_EQ(wire.count(QLatin1String("0101020280240200")), goes ? 1 : 0);
    if (!goes) {
        EXPECT_EQ(fake.snapshot().pidTable, table);
        return;
    }
    QByteArray expected = table;
    // Deleting the first PID moves the others up one entry, and FFFF fills the freed end, keeping
    // 512 bytes. No uncut row adds a PID; one that did would need its own expected table here.
    if (row.edit == PidEdit::Delete)
        expected = table.mid(2) + QByteArray(2, char(0xFF));
    EXPECT_TRUE(wire.contains("0101020280240200" + hd::BytesToHex(expected)));
}
