// The multi-function multiplexer's "Send Program Info" after an output read
// back short: the output's slots carry programmes, a CAT and a NIT, and go
// only once the user set every kind of them; the selection block keeps the
// device's bytes for an output whose slots stay out, for whatever reason.
#include "DeviceWindowFixture.h"
#include "FakeMultiFunMux.h"

#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/DvbPsiEncoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionDemux.h"

#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

using testsupport::ScriptedDialogs;

namespace {

QByteArray packetsOfSection(const QByteArray& section, int pid) {
    const auto packets =
        fixtures::PacketsFromSections({std::vector<uint8_t>(section.begin(), section.end())}, pid);
    return QByteArray(reinterpret_cast<const char*>(packets.data()), qsizetype(packets.size()));
}

// What the user ticks in output 1's tree after the read, and how the read
// went: block 0 cut inside its tables, or whole with the output's network
// id cut to one byte.
struct SlotKindsRow {
    const char* name;
    bool blockCut;
    bool networkIdCut;
    bool programme, cat, nit;
};

class MultiFunSlotKinds : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<SlotKindsRow> {
protected:
    devmgrtest::FakeMultiFunMux mux{device};
    TForm_Multi_Fun_MuL* w = nullptr;
    QByteArray held;
    QByteArray selection;

    // The device's output 1 block cut, or its network id, as the row says.
    void SpoilAsTheRowSays(const SlotKindsRow& row) {
        if (row.blockCut)
            mux.cutBlock(0, 0, 94 + 188);
        if (row.networkIdCut)
            mux.regs.set(0x1300, QByteArray::fromHex("30"));
    }

    void SetUp() override {
        mux.holdTwoInputsTwoOutputs();
        mux.setBuffer(0, fixtures::MakePatSection(1, 0, {{0, 0x0010}, {3, 0x1003}}));
        mux.setBuffer(1, mux.section(0x0011, 0x42));
        mux.setBuffer(2, mux.section(0x0001, 0x01));
        mux.setBuffer(3, mux.section(0x0010, 0x40));
        mux.setBuffer(4, fixtures::MakePmtSection(3, 0, 0x0301, {}, {{0x02, 0x0300, {}}}));
        // Output 1 carries programme 3, a CAT and a NIT, then null packets.
        held = packetsOfSection(fixtures::MakePatSection(0x0005, 4, {{0, 0x0010}, {3, 0x0500}}), 0x0000) +
               packetsOfSection(mux.section(0x0001, 0x01), 0x0001) +
               packetsOfSection(fixtures::MakePmtSection(3, 4, 0x0300, {}, {{0x02, 0x0300, {}}}), 0x0500) +
               packetsOfSection(mux.section(0x0010, 0x40), 0x0010);
        held += devmgrtest::FakeQamOne::nullPackets(49 - int(held.size() / 188));
        mux.setPsi(0, held);
        selection = QByteArray(1316, char(0xFF));
        selection[0] = 0, selection[1] = 0; // input 1, its first programme
        selection[812] = 0;                  // its first CA entry
        mux.regs.set(0x1140, selection);
    }
    bool settle() {
        return turnUntil([&] {
            return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                   !w->ReadingAllInputs && !w->Searching && w->OutputReadIndex == -1;
        }, 800);
    }
    static void toggle(TTS_TFrom* e, plat::TTreeNode* node) {
        e->TSTreeView->scrollToItem(node);
        QTest::mouseClick(e->TSTreeView->viewport(), Qt::LeftButton, {}, e->TSTreeView->StateImageRect(node).center());
    }
    // The sections the device keeps for output 1, by table_id.
    std::map<int, size_t> heldTables() {
        const QByteArray packets = mux.psi(0);
        fixtures::SectionDemux demux;
        demux.Feed(reinterpret_cast<const uint8_t*>(packets.constData()), size_t(packets.size()));
        std::map<int, size_t> count;
        for (const auto& section : demux.sections())
            ++count[section.bytes[0]];
        return count;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiFunSlotKinds,
    ::testing::Values(SlotKindsRow{"CutNothingTicked", true, false, false, false, false},
                      SlotKindsRow{"CutProgrammeTicked", true, false, true, false, false},
                      SlotKindsRow{"CutProgrammeAndCatTicked", true, false, true, true, false},
                      SlotKindsRow{"CutProgrammeAndNitTicked", true, false, true, false, true},
                      SlotKindsRow{"CutCatAndNitTicked", true, false, false, true, true},
                      SlotKindsRow{"CutEveryKindTicked", true, false, true, true, true},
                      SlotKindsRow{"NetworkIdCutProgrammeUnticked", false, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(MultiFunSlotKinds, TheSlotsGoOnlyWithEveryKindSetAndTheSelectionFollowsThem) {
    const SlotKindsRow& row = GetParam();
    SpoilAsTheRowSays(row);
    w = load<TForm_Multi_Fun_MuL>(2, 3, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(settle());
    TTS_TFrom* e = w->OutputEditors[0];
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    plat::TTreeNode* programme = e->InputNode(0)->Item(0);
    ASSERT_EQ(programme->StateIndex(), row.blockCut ? plat::csUnchecked : plat::csChecked);
    ASSERT_GE(e->GroupNode("CAT")->Count(), 1);
    ASSERT_GE(e->GroupNode("NIT")->Count(), 1);
    // Cut, nothing is ticked; whole, the read ticked the programme and the
    // user ticks it off (the output's selection would change).
    if (row.programme)
        toggle(e, programme);
    if (row.cat)
        toggle(e, e->GroupNode("CAT")->Item(0));
    if (row.nit)
        toggle(e, e->GroupNode("NIT")->Item(0));

    const qsizetype before = mux.regs.frames().size();
    const bool slotsGo = row.blockCut && row.programme && row.cat && row.nit;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const QString maps = "12A0 (Output Channel 1, Input Channel 1), 12A0 (Output Channel 1, Input Channel 2)";
        EXPECT_EQ(boxes.texts().mid(0, 1),
                  slotsGo ? QStringList{}
                          : QStringList{"Not read whole from the device, left out: " +
                                        QString(row.networkIdCut ? "1300, " : "") + "1110, " + maps});
    }
    EXPECT_EQ(logTexts().last(), "Save Success!");
    const QStringList frames = mux.regs.frames().mid(before);
    EXPECT_EQ(frames.filter(QRegularExpression("^0101052911100525")).size(), slotsGo ? 7 : 0);
    EXPECT_EQ(frames.filter(QRegularExpression("^0101040612A00402")).size(), slotsGo ? 2 : 0);
    // The selection block goes with output 1's bytes the device's while its
    // slots stay out.
    const QStringList blocks = frames.filter(QRegularExpression("^0101052811400524"));
    ASSERT_EQ(blocks.size(), 1);
    const QByteArray sent = QByteArray::fromHex(blocks[0].mid(16).toLatin1());
    if (!slotsGo) {
        EXPECT_EQ(sent.mid(0, 200), selection.mid(0, 200));
        EXPECT_EQ(sent.mid(812, 50), selection.mid(812, 50));
        EXPECT_EQ(mux.psi(0), held);
        return;
    }
    const std::map<int, size_t> tables = heldTables();
    for (const int table : {0x00, 0x01, 0x02, 0x40})
        EXPECT_EQ(tables.count(table) ? tables.at(table) : 0u, 1u) << table;
}

// The time refresh rewrites output 1's slots with the TDT the device
// inserts: it judges them as "Send Program Info" does (the network id the tables
// carry included), and "Insert on" names the output it leaves out, once.
TEST_P(MultiFunSlotKinds, TheTimeRefreshGoesOnlyWhereSendProgramInfoWould) {
    const SlotKindsRow& row = GetParam();
    SpoilAsTheRowSays(row);
    selection[800] = 1; // output 1 inserts the TDT
    mux.regs.set(0x1140, selection);
    w = load<TForm_Multi_Fun_MuL>(2, 3, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(settle());
    TTS_TFrom* e = w->OutputEditors[0];
    ASSERT_TRUE(e->TdtInserted);
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    if (row.programme)
        toggle(e, e->InputNode(0)->Item(0));
    if (row.cat)
        toggle(e, e->GroupNode("CAT")->Item(0));
    if (row.nit)
        toggle(e, e->GroupNode("NIT")->Item(0));

    const bool slotsGo = row.blockCut && row.programme && row.cat && row.nit;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button7, Qt::LeftButton);
        // Output 2 read back whole.
        EXPECT_EQ(boxes.texts(), slotsGo ? QStringList{}
                                         : QStringList{"Not read whole from the device, left out: Output Channel 1"});
    }
    const qsizetype before = mux.regs.frames().size();
    {
        ScriptedDialogs boxes;
        for (int tick = 0; tick < 2; ++tick) {
            e->Timer1->OnTimer();
            ASSERT_TRUE(settle());
        }
        EXPECT_EQ(boxes.texts(), QStringList{});
    }
    const QStringList frames = mux.regs.frames().mid(before);
    EXPECT_EQ(frames.filter(QRegularExpression("^0101052911100525")).isEmpty(), !slotsGo);
    if (!slotsGo)
        EXPECT_EQ(mux.psi(0), held);
    QTest::mouseClick(w->Button7, Qt::LeftButton);
}
