// The scrambling multiplexer's output tables against a fake multiplexer:
// the remap blocks and pair PID words built from the channel editor, the
// pair tables and program tables read back into it, the editor's
// "读取节目", and an input's EMM PIDs taken out of the outputs' CATs.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"

#include "devmgr/devices/FromScm8.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

TPID scmEntry(int input, int inPid, int outPid, uint8_t kind) {
    TPID e;
    e.InputChannel = uint8_t(input);
    PsiSet16(e.InputPid, uint16_t(inPid));
    PsiSet16(e.OutputPid, uint16_t(outPid));
    e.Kind = kind;
    return e;
}

QString scmMapText(const TPIDS& map) {
    QStringList out;
    for (const TPID& e : map)
        out << QStringLiteral("%1:%2->%3/%4")
                   .arg(e.InputChannel)
                   .arg(hd::ToHex(PsiGet16(e.InputPid), 4))
                   .arg(hd::ToHex(PsiGet16(e.OutputPid), 4))
                   .arg(e.Kind);
    return out.join(' ');
}

// 256 pair words, the free ones 0x1FFF, then both outputs' slot tables.
QByteArray pairTableData(int pair, const std::vector<uint16_t>& words) {
    QByteArray out(1, char(pair));
    for (int i = 0; i < 256; ++i) {
        const uint16_t w = i < int(words.size()) ? words[size_t(i)] : 0x1FFF;
        out += char(w >> 8);
        out += char(w);
    }
    return out + QByteArray(210, char(0xFF));
}

class ScramblingOutputs : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};
    devmgrtest::CaptureFake capture{mux};

    // Inputs 1 and 2 and output pairs 1 and 2 on; opened from the tree.
    TFrom_Scm8* open(int lag = 2) {
        devmgrtest::SetAllInOneInputs(mux, 3, "0101000000000000", "01010000");
        auto* w = load<TFrom_Scm8>(7, 3, lag);
        showByTreeClick();
        EXPECT_TRUE(drain());
        EXPECT_TRUE(turnUntil([&] { return !w->OutputTablesReading && w->CommandQueue.Count() == 0; }, 600));
        return w;
    }
    void click(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }
};

} // namespace

TEST_F(ScramblingOutputs, PairTablesAndProgramTablesReadBackFillTheEditor) {
    // Input 1's remap block on pair 1: a plain pair and a hand-entered one.
    QByteArray remap(1026, char(0xFF));
    remap.replace(0, 10, QByteArray::fromHex("000001000200A102A300"));
    mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), remap);
    // Pair 1: 0200 on output 2, 0300 on output 1; a word without a remap
    // entry, a zero word.
    mux.SetRegister(0x1036, QByteArray::fromHex("00"), pairTableData(0, {0x8200, 0x4300, 0xC400, 0x0000}));
    // Output 1's program table: one entry, then a count past the table.
    QByteArray programs(503, char(0));
    programs.replace(0, 8, QByteArray::fromHex("00" "0001" "00" "0001" "0005"));
    mux.SetRegister(0x1037, QByteArray::fromHex("00"), programs);
    QByteArray tooMany = programs;
    tooMany[0] = 1, tooMany[1] = 0x01, tooMany[2] = 0x02;
    mux.SetRegister(0x1037, QByteArray::fromHex("01"), tooMany);
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    EXPECT_EQ(scmMapText(w->PidMapReadBack), "0:0100->0200/39 0:0102->0300/33");
    EXPECT_EQ(scmMapText(editor->PidMaps[0]), "0:0102->0300/33");
    EXPECT_EQ(scmMapText(editor->PidMaps[1]), "0:0100->0200/39");
    EXPECT_EQ(ProgramMapCount(editor->ProgramMaps[0]), 1);
    EXPECT_EQ(ProgramMapEntry(editor->ProgramMaps[0], 0).OutputNumber, 5);
    EXPECT_EQ(ProgramMapCount(editor->ProgramMaps[1]), 100);
    EXPECT_EQ(logTexts().last(), "Read Parameter Complete!");

    // Read again: nothing doubles.
    int pending = 0, polls = 0;
    w->WalkReply("010302DB103602D7" + hd::BytesToHex(pairTableData(0, {0x8200, 0x4300})), pending, polls);
    EXPECT_EQ(scmMapText(editor->PidMaps[1]), "0:0100->0200/39");
    EXPECT_EQ(scmMapText(editor->PidMaps[0]), "0:0102->0300/33");
}

TEST_F(ScramblingOutputs, RemapBlocksAndPairWordsFromTheEditorsEntries) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    editor->PidMaps[0] = {scmEntry(0, 0x0100, 0x0200, PidKindStream), scmEntry(0, 0x0101, 0x0200, PidKindStream),
                          scmEntry(0, 0x0102, 0x0300, PidKindUser), scmEntry(1, 0x0110, 0x0210, PidKindOther),
                          scmEntry(0, 0x0020, 0x0040, PidKindPmt)};
    editor->PidMaps[1] = {scmEntry(0, 0x0100, 0x0200, PidKindStream)};
    editor->PidMaps[2] = {scmEntry(1, 0x0120, 0x0220, PidKindStream)};
    // Output 2 scrambles PID 0200.
    TCaAssociation a{};
    a[0] = 0x02, a[1] = 0x00, a[4] = 1;
    editor->CaAssociations = {a};
    QStringList commands;
    ASSERT_TRUE(w->BuildScmPidMaps(commands));
    QString words0 = "8200" "0300" "0210" + QString(253 * 4, '0');
    QString words1 = "0220" + QString(255 * 4, '0');
    const QStringList expected = {
        psi::PidTableCommand("12A0", 0, 0, {{0x0100, 0x0200}, {0xA102, 0xA300}}),
        psi::PidTableCommand("12A0", 0, 1, {{0x0110, 0x0210}}),
        psi::PidTableCommand("12A0", 1, 0, {}),
        psi::PidTableCommand("12A0", 1, 1, {{0x0120, 0x0220}}),
        "010104051038040100" + words0 + words1,
        "010104051038040101" + QString(2 * 256 * 4, '0'),
    };
    EXPECT_EQ(commands, expected);

    // 257 output PIDs on pair 1: the box, nothing built.
    editor->PidMaps[1].clear();
    for (int k = 0; k < 257; ++k)
        editor->PidMaps[1].push_back(scmEntry(1, 0x0400 + k, 0x0400 + k, PidKindStream));
    commands = {"kept"};
    ScriptedDialogs boxes;
    EXPECT_FALSE(w->BuildScmPidMaps(commands));
    EXPECT_EQ(boxes.texts(), QStringList{"Output Channel 1,2 PID More than the system maximum!"});
    EXPECT_EQ(commands, QStringList{"kept"});
}

TEST_F(ScramblingOutputs, PairPidTableFillsFreeWordsAndRefusesWhenFull) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    std::array<uint16_t, 256> table;
    table.fill(0x1FFF);
    editor->PidMaps[0] = {scmEntry(0, 0x0100, 0x0200, PidKindStream), scmEntry(0, 0x0020, 0x0040, PidKindPmt)};
    editor->PidMaps[1] = {scmEntry(0, 0x0100, 0x0200, PidKindStream), scmEntry(0, 0x0101, 0x2201, PidKindStream)};
    ASSERT_TRUE(w->AddPairTablePids(0, table));
    ASSERT_TRUE(w->AddPairTablePids(1, table));
    // Both outputs on one word; bit 13 as stored.
    EXPECT_EQ(table[0], 0xC200);
    EXPECT_EQ(table[1], 0xA201);
    EXPECT_EQ(table[2], 0x1FFF);
    // No free word left for output 3's PID.
    for (uint16_t& t : table)
        if (t == 0x1FFF)
            t = 0x8500;
    editor->PidMaps[2] = {scmEntry(1, 0x0600, 0x0600, PidKindStream)};
    ScriptedDialogs boxes;
    EXPECT_FALSE(w->AddPairTablePids(2, table));
    EXPECT_EQ(boxes.texts(), QStringList{"Output Channel 3 PID More than the system maximum!"});
}

TEST_F(ScramblingOutputs, ReadingProgramEmptiesTheFirstOutputAndAsksTheDevice) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int first = editor->InputCount;
    EXPECT_EQ(first, 2);
    editor->PidMaps[0] = {scmEntry(0, 0x0100, 0x0200, PidKindStream)};
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    w->OutstandingCount = 1;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
    }
    EXPECT_EQ(editor->PidMaps[0].size(), 1u);
    w->OutstandingCount = 0;
    device.clearReceived();
    QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
    EXPECT_TRUE(editor->PidMaps[0].empty());
    EXPECT_EQ(w->OutstandingCount, 1);
    ASSERT_TRUE(drain());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(receivedHex(), "0102000710340003000000");
    EXPECT_EQ(logTexts().last(), "Read Parameter Complete!");
}

TEST_F(ScramblingOutputs, ASearchTakesTheInputsEmmPidsOutOfTheOutputsCats) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out1 = editor->InputCount;
    // Input 1 brings EMM PID 0500, which output 1 carries as 0600 beside
    // another system's 0700.
    TCatInfo* inputCat = new TCatInfo{};
    PsiSet16(inputCat->ca_system_id, 0x0B00);
    PsiSet16(inputCat->ca_pid, 0x0500);
    w->InCatLists[0].push_back(inputCat);
    TCatInfo* mapped = CopyCatList(inputCat, true);
    PsiSet16(mapped->ca_pid, 0x0600);
    TCatInfo* other = CopyCatList(inputCat, true);
    PsiSet16(other->ca_pid, 0x0700);
    mapped->next = other;
    editor->CatLists[out1] = {mapped};
    editor->PidMaps[0] = {scmEntry(0, 0x0500, 0x0600, PidKindEmm), scmEntry(0, 0x0700, 0x0700, PidKindEmm)};
    editor->PidMaps[0][0].Name = "0B00";
    editor->PidMaps[0][1].Name = "0B00";

    // The user searches input 1 again.
    click(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; },
                          600));
    ASSERT_EQ(editor->CatLists[out1].size(), 1u);
    ASSERT_NE(editor->CatLists[out1][0], nullptr);
    EXPECT_EQ(PsiGet16(editor->CatLists[out1][0]->ca_pid), 0x0700);
    EXPECT_EQ(editor->CatLists[out1][0]->next, nullptr);
    // The mapping of the PID that went is pruned.
    EXPECT_EQ(scmMapText(editor->PidMaps[0]), "0:0700->0700/28");
}
