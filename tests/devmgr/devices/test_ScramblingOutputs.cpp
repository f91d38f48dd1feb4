// The scrambling multiplexer's output tables against a fake multiplexer:
// the remap blocks and pair PID words built from the channel editor, the
// pair tables and program tables read back into it, the editor's
// "读取节目", and an input's EMM PIDs taken out of the outputs' CATs.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"
#include "TreeRightClick.h"

#include "devmgr/devices/FromScm8.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "tests/devmgr/devices/ChannelUploadRows.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/devmgr/tseditors/TreePopup.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/DvbPsiEncoder.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SectionDemux.h"
#include "tests/support/ScriptedDialogs.h"

#include <QRegularExpression>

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

    // What the device holds unless the test gave it: empty outputs, no
    // time table, no CA association, two QAM groups.
    void holdEmptyOutputs() { devmgrtest::HoldScramblingMuxTables(mux); }

    // Loaded; the registers the test gave none of (version, status, CA
    // link) come whole, as a device nobody set holds them, so that only
    // what the test gave short or faulty comes short.
    TFrom_Scm8* loadHoldingTheRest() {
        auto* w = load<TFrom_Scm8>(7, 3, 2);
        if (w)
            device.setRegisterDefaults(devmgrtest::RegisterDefaults(*w, 7, 3));
        return w;
    }

    // Inputs 1 and 2 and output pairs 1 and 2 on; opened from the tree.
    TFrom_Scm8* open(int lag = 2) {
        devmgrtest::SetAllInOneInputs(mux, 3, "0101000000000000", "01010000");
        holdEmptyOutputs();
        auto* w = load<TFrom_Scm8>(7, 3, lag);
        showByTreeClick();
        EXPECT_TRUE(drain());
        EXPECT_TRUE(turnUntil([&] { return !w->OutputTablesReading && w->CommandQueue.Count() == 0; }, 600));
        return w;
    }
    void click(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }
    // Input 1 searched from the input page; the editor's page shown.
    bool searchFirstInput(TFrom_Scm8* w) {
        click(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        const bool done = turnUntil(
            [&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }, 600);
        w->PageControl1->SetActivePage(w->TabSheet4);
        plat::processMessages();
        return done;
    }
    // The device keeps what these commands wrote and gives it back when read.
    void keepWritten(const QStringList& sent) {
        std::map<int, QByteArray> blocks;
        for (const QString& c : sent) {
            const QByteArray bytes = QByteArray::fromHex(c.toLatin1());
            const int id = (uint8_t(bytes[4]) << 8) | uint8_t(bytes[5]);
            const QByteArray data = bytes.mid(8);
            if (id == 0x1034)
                blocks[uint8_t(data[2])] += FakeAllInOneMux::Item(0x1034, data);
            else if (id == 0x1036 || id == 0x1037)
                mux.SetRegister(id, data.left(1), data);
            else if (id == 0x12A0)
                mux.SetRegister(id, data.left(2), data);
            else if (id == 0x1033)
                mux.SetRegister(id, QByteArray::fromHex("0000"), data);
        }
        mux.Respond(0x1034, [blocks](const QByteArray& frame) {
            if (uint8_t(frame[1]) != 0x02 || frame.size() < 11)
                return QByteArray();
            const auto it = blocks.find(uint8_t(frame[10]));
            return it == blocks.end() ? QByteArray() : it->second;
        });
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
    // The outputs' blocks never come: the program tables stay as read (a
    // whole output without PMTs would empty them), the read not complete.
    mux.Respond(0x1034, [](const QByteArray&) { return QByteArray(); });
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    EXPECT_EQ(scmMapText(w->PidMapReadBack), "0:0100->0200/39 0:0102->0300/33");
    EXPECT_EQ(scmMapText(editor->PidMaps[0]), "0:0102->0300/33");
    EXPECT_EQ(scmMapText(editor->PidMaps[1]), "0:0100->0200/39");
    EXPECT_EQ(ProgramMapCount(editor->ProgramMaps[0]), 1);
    EXPECT_EQ(ProgramMapEntry(editor->ProgramMaps[0], 0).OutputNumber, 5);
    EXPECT_EQ(ProgramMapCount(editor->ProgramMaps[1]), 100);
    EXPECT_EQ(logTexts().last(), "Read Failed!");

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
    TFrom_Scm8::TPairsLeftOut leftOut;
    w->BuildScmPidMaps(commands, leftOut, editor->PidMaps);
    EXPECT_EQ(leftOut, TFrom_Scm8::TPairsLeftOut{});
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

    // 257 output PIDs on pair 1: its block and its half of 0x1038 carry the
    // first 256, the 257th is named; pair 2 goes as before.
    editor->PidMaps[0].clear();
    editor->PidMaps[1].clear();
    std::vector<psi::TPidPair> first256;
    for (int k = 0; k < 257; ++k) {
        editor->PidMaps[1].push_back(scmEntry(1, 0x0400 + k, 0x0400 + k, PidKindStream));
        if (k < 256)
            first256.push_back({uint16_t(0x0400 + k), uint16_t(0x0400 + k)});
    }
    commands.clear();
    ScriptedDialogs boxes;
    w->BuildScmPidMaps(commands, leftOut, editor->PidMaps);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(leftOut[0], QStringList{"2:0500->0500"});
    EXPECT_TRUE(leftOut[1].isEmpty());
    words0.clear();
    for (int k = 0; k < 256; ++k)
        words0 += hd::ToHex(0x0400 + k, 4);
    const QStringList expected257 = {
        psi::PidTableCommand("12A0", 0, 0, {}),
        psi::PidTableCommand("12A0", 0, 1, first256),
        psi::PidTableCommand("12A0", 1, 0, {}),
        psi::PidTableCommand("12A0", 1, 1, {{0x0120, 0x0220}}),
        "010104051038040100" + words0 + words1,
        "010104051038040101" + QString(2 * 256 * 4, '0'),
    };
    EXPECT_EQ(commands, expected257);
}

TEST_F(ScramblingOutputs, PairPidTableFillsFreeWordsAndLeavesOutWhatAFullOneCannotTake) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    std::array<uint16_t, 256> table;
    table.fill(0x1FFF);
    editor->PidMaps[0] = {scmEntry(0, 0x0100, 0x0200, PidKindStream), scmEntry(0, 0x0020, 0x0040, PidKindPmt)};
    editor->PidMaps[1] = {scmEntry(0, 0x0100, 0x0200, PidKindStream), scmEntry(0, 0x0101, 0x2201, PidKindStream)};
    QStringList leftOut;
    w->AddPairTablePids(0, table, leftOut, editor->PidMaps[0]);
    w->AddPairTablePids(1, table, leftOut, editor->PidMaps[1]);
    EXPECT_TRUE(leftOut.isEmpty());
    // Both outputs on one word; bit 13 as stored.
    EXPECT_EQ(table[0], 0xC200);
    EXPECT_EQ(table[1], 0xA201);
    EXPECT_EQ(table[2], 0x1FFF);
    // No free word left for output 3's PID.
    for (uint16_t& t : table)
        if (t == 0x1FFF)
            t = 0x8500;
    // No free word left for output 3's second PID; its first is on a word
    // already.
    editor->PidMaps[2] = {scmEntry(1, 0x0600, 0x0600, PidKindStream), scmEntry(0, 0x0100, 0x0200, PidKindStream)};
    const std::array<uint16_t, 256> full = table;
    ScriptedDialogs boxes;
    w->AddPairTablePids(2, table, leftOut, editor->PidMaps[2]);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(leftOut, QStringList{"2:0600->0600"});
    EXPECT_EQ(table[0], 0xC200);
    EXPECT_TRUE(std::equal(table.begin() + 1, table.end(), full.begin() + 1));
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
    FreeCatList(editor->CatLists[out1][0]);
    editor->CatLists[out1].clear();
}

// ---- the write's output step and the read-back ----

namespace {

// The output tables of an editor output as its builders give them.
QStringList scmOutputSections(TTSFormScm8* editor, int channel) {
    QString pat, sdt, nit;
    QStringList cats, pmts;
    EXPECT_TRUE(editor->BuildPatSection(channel, pat));
    EXPECT_TRUE(editor->BuildCatSections(channel, cats));
    EXPECT_TRUE(editor->BuildPmtSections(channel, pmts));
    EXPECT_TRUE(editor->BuildSdtSection(channel, sdt));
    EXPECT_TRUE(editor->BuildNitSections(channel, nit));
    return QStringList{pat} + cats + pmts + QStringList{sdt, nit};
}

// Every (input, input PID, output PID) of an output's remap table that
// the device keeps (not the PMT entries), each once.
QStringList scmRemapPairs(const TPIDS& map) {
    QStringList out;
    for (const TPID& e : map)
        if (e.Kind != PidKindPmt)
            out << QStringLiteral("%1:%2->%3")
                       .arg(e.InputChannel)
                       .arg(hd::ToHex(PsiGet16(e.InputPid) & 0x1FFF, 4))
                       .arg(hd::ToHex(PsiGet16(e.OutputPid) & 0x1FFF, 4));
    out.sort();
    out.removeDuplicates();
    return out;
}

QString scmNullPackets(int n) {
    QString out;
    for (int k = 0; k < n; ++k)
        out += psi::NullPacketHex();
    return out;
}

} // namespace

TEST_F(ScramblingOutputs, TheWriteSendsEveryOutputsTablesAndTheReadGivesThemBack) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int first = editor->InputCount;
    // Input 1 searched, its two programs put on outputs 1 and 2 by the
    // editor's menu.
    ASSERT_TRUE(searchFirstInput(w));
    plat::TTreeNode* pmt = editor->ChildByText(editor->ChannelNode(0), "PMT");
    ASSERT_NE(pmt, nullptr);
    ASSERT_EQ(pmt->Count(), 2);
    for (int k = 0; k < 2; ++k) {
        plat::TTreeNode* program = pmt->Item(k);
        click(editor->TSTreeView, program);
        editor->PopupMenu1Popup(fixtures::NodePoint(editor->TSTreeView, program));
        ASSERT_GT(editor->PopupMenu1->actions().size(), k);
        editor->PopupMenu1->actions().at(k)->trigger();
    }
    ASSERT_EQ(ProgramMapCount(editor->ProgramMaps[0]), 1);
    ASSERT_EQ(ProgramMapCount(editor->ProgramMaps[1]), 1);
    ASSERT_EQ(editor->Versions[first], 0u);
    const QStringList out1 = scmOutputSections(editor, first);
    const QStringList out2 = scmOutputSections(editor, first + 1);
    const QStringList pairs1 = scmRemapPairs(editor->PidMaps[0]);
    const TProgramMap programs2 = editor->ProgramMaps[1];
    ASSERT_FALSE(pairs1.isEmpty());

    // A CA association without access criteria: "NOAC" and the outputs'
    // writes left out; the CA settings, the access criteria and the QAM
    // parameters still go, and the write ends with its "saveok".
    TCaAssociation a{};
    a[0] = 0x01, a[1] = 0x00;
    editor->CaAssociations = {a};
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{w->WindowTexts.text("NOAC")});
    }
    ASSERT_TRUE(drain());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    QStringList items;
    for (const QString& c : mux.Commands())
        items << c.mid(8, 4);
    EXPECT_EQ(items, (QStringList{"1030", "1032", "1050"}));
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    EXPECT_TRUE(w->Button1->isEnabled());
    editor->CaAssociations.clear();
    mux.ClearLog();

    // "保存配置".
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    EXPECT_TRUE(logTexts().contains("Sending Channel Config..."));
    EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').left(200).toStdString();
    // The CA settings and the access criteria go first, the QAM
    // parameters last; the outputs' writes between them.
    const QStringList all = mux.Commands();
    ASSERT_GT(all.size(), 3);
    EXPECT_TRUE(all[0].startsWith("0101046610300462"));
    EXPECT_TRUE(all[1].startsWith("010104101032040C"));
    EXPECT_TRUE(all.last().startsWith("0101005810500054"));
    const QStringList sent = all.mid(2, all.size() - 3);
    QStringList expectedHead = {"0101000813010004000186A0", "0101000813040004000186A0", "0101000813070004000186A0",
                                "01010008130A0004000186A0"};
    for (int k = 0; k < 4; ++k) {
        expectedHead << "01010005110000010" + QString::number(k);
        for (int b = 0; b < 7; ++b)
            expectedHead << "0101052911100525" + hd::ToHex(b, 2) + scmNullPackets(7);
        expectedHead << "0101002F1120002B" + QString(98, '0') << "0101000A11200006000000000000";
    }
    ASSERT_GT(sent.size(), expectedHead.size());
    EXPECT_EQ(sent.mid(0, expectedHead.size()), expectedHead);
    // Per output its blocks (block count, index, output), the pair's tables
    // behind every odd output, its program table; then the remap blocks,
    // the pair PID words and the association block.
    QStringList kinds;
    for (const QString& c : sent.mid(expectedHead.size()))
        kinds << c.mid(8, 4) + (c.mid(8, 4) == "1034" ? c.mid(16, 6) : c.mid(8, 4) == "1036" ? c.mid(16, 2) : QString());
    QStringList expectedKinds = {"1034010000", "1037", "1034010001", "103600", "1037"};
    for (int o = 2; o < 8; ++o) {
        expectedKinds << "10340100" + hd::ToHex(o, 2);
        if (o % 2)
            expectedKinds << "1036" + hd::ToHex(o / 2, 2);
        expectedKinds << "1037";
    }
    expectedKinds << "12A0" << "12A0" << "12A0" << "12A0" << "1038" << "1038" << "1033";
    EXPECT_EQ(kinds, expectedKinds);
    // An output without sections: one block of null packets, its table all
    // free.
    EXPECT_TRUE(sent.contains("0101052B103405270100" "02" + scmNullPackets(7)));
    const QString pair0 = sent[expectedHead.size() + 3];
    // Output 1's and 2's places: each one table byte per packet, the rest 0xFF.
    EXPECT_EQ(pair0.mid(16 + 2 + 1024 + 2 * psi::EntryPacketCount(out1.join(QString())), 10), "FFFFFFFFFF");

    // The device keeps what it was sent; the read gives it back.
    keepWritten(sent);
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return !w->OutputTablesReading && w->OutstandingCount <= 0; }, 600));
    EXPECT_TRUE(logTexts().contains("Read Output 1 Channel Programs Complete!"));
    EXPECT_TRUE(logTexts().contains("Read Output 2 Channel Programs Complete!"));
    // The version sent is the one kept; the next write raises it again.
    EXPECT_EQ(editor->Versions[first], 1u);
    EXPECT_EQ(editor->Versions[first + 1], 1u);
    editor->Versions[first] = editor->Versions[first + 1] = 0;
    EXPECT_EQ(scmOutputSections(editor, first), out1);
    EXPECT_EQ(scmOutputSections(editor, first + 1), out2);
    EXPECT_EQ(scmRemapPairs(editor->PidMaps[0]), pairs1);
    EXPECT_EQ(editor->ProgramMaps[1], programs2);
    EXPECT_TRUE(editor->PatLists[first + 2].empty());

    // A stream of the PMT read back deleted in the editor (it keeps it),
    // then "读取节目" again: what was parsed goes, the device's tables come
    // back, nothing freed twice.
    ASSERT_FALSE(editor->PmtLists[first].empty());
    TPmtInfo* readPmt = editor->PmtLists[first][0];
    int firstStream = 0;
    for (const TDescriptorInfo* d = readPmt->descriptors; d; d = d->next)
        ++firstStream;
    editor->DeletePmtChild(readPmt, firstStream, first);
    EXPECT_NE(scmOutputSections(editor, first), out1);
    QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    editor->Versions[first] = 0;
    EXPECT_EQ(scmOutputSections(editor, first), out1);
}

namespace {

// Programs 1..count on the output, each a PMT of `streams` streams on PID
// `pmtPid` (or its own from 0x0100 when 0).
void scmFillPrograms(TTSFormScm8* editor, int channel, int count, int streams, int pmtPid) {
    TPatInfo* pat = nullptr;
    TPatInfo** tail = &pat;
    for (int p = 1; p <= count; ++p) {
        *tail = new TPatInfo{};
        PsiSet16((*tail)->program_number, uint16_t(p));
        PsiSet16((*tail)->pid, uint16_t(pmtPid ? pmtPid : 0x0100 + p));
        tail = &(*tail)->next;
        auto* pmt = new TPmtInfo{};
        PsiSet16(pmt->program_number, uint16_t(p));
        PsiSet16(pmt->pcr_pid, 0x1FFF);
        TStreamInfo** s = &pmt->streams;
        for (int k = 0; k < streams; ++k) {
            *s = new TStreamInfo{};
            (*s)->stream_type = 0x06;
            PsiSet16((*s)->elementary_pid, uint16_t(0x0200 + k));
            s = &(*s)->next;
        }
        editor->PmtLists[channel].push_back(pmt);
    }
    editor->PatLists[channel] = {pat};
    editor->PatTsIds[channel] = {1};
}

void scmFreePrograms(TTSFormScm8* editor, int channel) {
    for (TPmtInfo*& p : editor->PmtLists[channel])
        FreePmt(p);
    for (TPatInfo*& p : editor->PatLists[channel])
        FreePatList(p);
    editor->PmtLists[channel].clear();
    editor->PatLists[channel].clear();
}

// The packets of output o's 0x1034 blocks among the commands sent.
QByteArray scmOutputPackets(const QStringList& commands, int o) {
    QByteArray out;
    for (const QString& c : commands) {
        const QByteArray bytes = QByteArray::fromHex(c.toLatin1());
        if (bytes.size() > 11 && uint8_t(bytes[4]) == 0x10 && uint8_t(bytes[5]) == 0x34 && uint8_t(bytes[10]) == o)
            out += bytes.mid(11);
    }
    return out;
}

// The sections of those packets by table_id.
std::map<int, fixtures::SectionList> scmTables(const QByteArray& packets) {
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(packets.constData()), size_t(packets.size()));
    std::map<int, fixtures::SectionList> out;
    for (const auto& section : demux.sections())
        out[section.bytes[0]].push_back(section.bytes);
    return out;
}

// The PIDs pair 1's tables carry on its second output (the words with bit 15).
std::set<int> pairOneSecondOutputPids(const QStringList& sent) {
    std::set<int> carried;
    for (const QString& c : sent.filter(QRegularExpression("^010102D7103602D300")))
        for (int k = 0; k < 256; ++k) {
            const int word = c.mid(18 + 4 * k, 4).toInt(nullptr, 16);
            if (word != 0x1FFF && (word & 0x8000))
                carried.insert(word & 0x1FFF);
        }
    return carried;
}

} // namespace

TEST_F(ScramblingOutputs, WhatAnOutputsPlacesCannotHoldIsLeftOutAndTheRestGoes) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out2 = editor->InputCount + 1;
    struct Case {
        int programs;
        int pmtPid; // 0: one each
        QString box;
        std::size_t pmtsSent;
    };
    const std::vector<Case> cases = {
        // The PAT and 26 PMTs of four packets fill the 105 places: the
        // 27th program is left out, its PAT entry with its PMT.
        {27, 0,
         "Output Channel 2: its tables take more than 105 packets; remove programs or descriptors of it.\n" +
             hd::ProgramsLeftOutMessage({"27"}, 2).english,
         26},
        // Three PMTs on one PID go out as one entry of 12 packets: that
        // entry is left out with its programs, the PAT goes without them.
        {3, 0x0100,
         "Output Channel 2: a table takes more than 9 packets; make it shorter.\n" +
             hd::ProgramsLeftOutMessage({"1", "2", "3"}, 2).english,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programs);
        scmFillPrograms(editor, out2, c.programs, 120, c.pmtPid);
        mux.ClearLog();
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{c.box});
        }
        ASSERT_TRUE(drain(2000));
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        EXPECT_EQ(logTexts().last(), "Operate  Success!");
        const auto tables = scmTables(scmOutputPackets(mux.Commands(), 1));
        EXPECT_EQ(tables.count(0x00), 1u);
        EXPECT_EQ(tables.count(0x02) ? tables.at(0x02).size() : 0u, c.pmtsSent);
        // Every program of the PAT has its PMT in the places.
        const QByteArray packets = scmOutputPackets(mux.Commands(), 1);
        const fixtures::DecodedPrograms wire =
            fixtures::DecodePrograms(std::vector<uint8_t>(packets.begin(), packets.end()));
        EXPECT_EQ(wire.pat.size(), c.pmtsSent);
        EXPECT_EQ(wire.withPmt, wire.pat);
        // The QAM parameters close the write as ever.
        EXPECT_TRUE(mux.Commands().last().startsWith("0101005810500054"));
        scmFreePrograms(editor, out2);
    }

    // Read back in three blocks: parsed when the last arrives; a block
    // past the 15 the area holds is dropped with a line in the log.
    QString patHex;
    {
        scmFillPrograms(editor, out2, 1, 1, 0);
        ASSERT_TRUE(editor->BuildPatSection(out2, patHex));
        scmFreePrograms(editor, out2);
    }
    const auto block = [&](int total, int index, const QString& packets) {
        const QString data = hd::ToHex(total, 2) + hd::ToHex(index, 2) + "01" + packets;
        return "0103052B" "10340527" + data;
    };
    int pending = 0, polls = 0;
    w->WalkReply(block(3, 0, scmNullPackets(7)), pending, polls);
    w->WalkReply(block(3, 1, scmNullPackets(7)), pending, polls);
    EXPECT_TRUE(editor->PatLists[out2].empty());
    w->WalkReply(block(3, 2, patHex + scmNullPackets(6)), pending, polls);
    ASSERT_EQ(editor->PatLists[out2].size(), 1u);
    EXPECT_EQ(PsiGet16(editor->PatLists[out2][0]->program_number), 1);
    EXPECT_EQ(logTexts().last(), "Read Output 2 Channel Programs Complete!");
    w->WalkReply(block(16, 15, scmNullPackets(7)), pending, polls);
    EXPECT_EQ(logTexts().last(), "Output 2: block 16 is past the read-back area and was dropped.");
    EXPECT_EQ(editor->PatLists[out2].size(), 1u);
}

// The save goes by each output's plan: a program whose PMT cannot be built,
// or finds no place among the output's 105, is in no PAT, SDT, pair table
// or program table entry of that save; the others keep their order; one
// box names each program left out.
TEST_F(ScramblingOutputs, EachOutputsPlanLeavesOutWholeTheProgramsWhosePmtDoesNotGo) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out = editor->InputCount + 1;
    const QString overflow = w->WindowTexts.text("OutPackets").replace("%d", "2");
    for (const channelrows::TRow& row : channelrows::Rows(18, 17, overflow)) {
        SCOPED_TRACE(row.name.toStdString());
        const auto input = channelrows::Start(editor, out, row);
        mux.ClearLog();
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            channelrows::ExpectBox(boxes.texts(), row, editor, out, channelrows::LeftOut(row));
        }
        ASSERT_TRUE(drain(2000));
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        EXPECT_EQ(logTexts().last(), "Operate  Success!");
        const QStringList sent = mux.Commands();
        const QByteArray packets = scmOutputPackets(sent, 1);
        channelrows::ExpectProgramsOnWire(std::vector<uint8_t>(packets.begin(), packets.end()), row.kept);
        // Pair 1's table carries on output 2 the stream and PCR PIDs of the
        // programs sent, and only those.
        const std::set<int> carried = pairOneSecondOutputPids(sent);
        std::set<int> expected;
        for (int p : row.kept)
            for (const TStreamInfo* s = channelrows::outputPmt(editor, out, p)->streams; s; s = s->next)
                expected.insert(PsiGet16(s->elementary_pid) & 0x1FFF);
        EXPECT_EQ(carried, expected);
        // The program table names them in their order.
        const QStringList tables = sent.filter(QRegularExpression("^010101FB103701F701"));
        ASSERT_EQ(tables.size(), 1);
        EXPECT_EQ(channelrows::ProgramTableNumbers(QByteArray::fromHex(tables[0].toLatin1()).mid(9)), row.kept);
        editor->ClearChannelTables(out);
        input->free(editor);
    }
    channelrows::Reset(editor, out);
}

// A pair's PID table and remap blocks hold 256 PIDs: a program with a PID
// past them goes only with them, so it leaves its output's PAT, PMTs, SDT,
// program table and associations, named in the output's box; entries
// routing no program are cut and named as ever. Rows: output 1 holds
// 0-255 other PIDs before output 2's three programs.
TEST_F(ScramblingOutputs, AProgramWhosePidsPassItsPairsTablesGoesOnlyWithThem) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out = editor->InputCount + 1;
    const struct {
        int others;
        std::vector<int> kept;
    } rows[] = {{0, {1, 2, 3}}, {253, {1, 2, 3}}, {254, {1, 2}}, {255, {1}}};
    const channelrows::TRow programs{"three programs", 3, [](TChannelTsForm*, int) {}, {1, 2, 3}, {}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.others);
        const auto input = channelrows::Start(editor, out, programs);
        editor->PidMaps[0].clear();
        for (int k = 0; k < row.others; ++k)
            editor->PidMaps[0].push_back(scmEntry(0, 0x1000 + k, 0x1000 + k, PidKindStream));
        // Each program's video stream scrambled by one association.
        editor->ScrambleSelect = true;
        TAccessCriteria ac{};
        ac[0] = 4;
        editor->AccessCriteriaList = {ac};
        editor->CaAssociations.clear();
        for (int p : {1, 2, 3})
            editor->CaAssociations.push_back(channelrows::association(editor, 1, p, 0));
        mux.ClearLog();
        QStringList boxes;
        {
            ScriptedDialogs dialogs;
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            boxes = dialogs.texts();
        }
        ASSERT_TRUE(drain(2000));
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        const QStringList sent = mux.Commands();
        const QByteArray packets = scmOutputPackets(sent, 1);
        channelrows::ExpectProgramsOnWire(std::vector<uint8_t>(packets.begin(), packets.end()), row.kept);
        // Pair 1's table carries every PID of output 2's PMTs sent.
        const std::set<int> carried = pairOneSecondOutputPids(sent);
        std::set<int> expected;
        for (int p : row.kept)
            expected.insert(0x800 + p);
        EXPECT_EQ(carried, expected);
        const QStringList tables = sent.filter(QRegularExpression("^010101FB103701F701"));
        ASSERT_EQ(tables.size(), 1);
        EXPECT_EQ(channelrows::ProgramTableNumbers(QByteArray::fromHex(tables[0].toLatin1()).mid(9)), row.kept);
        // The associations of the programs left out stay out with them.
        EXPECT_EQ(channelrows::AssociatedPrograms(editor, sent.filter(QRegularExpression("^0101....1033")), 1),
                  row.kept);
        QStringList names;
        for (int p : {1, 2, 3})
            if (std::find(row.kept.begin(), row.kept.end(), p) == row.kept.end())
                names << QString::number(p);
        const QStringList lines = boxes.filter("were left out of the upload");
        if (names.isEmpty()) {
            EXPECT_EQ(boxes, QStringList{});
        } else {
            ASSERT_EQ(lines.size(), 1) << boxes.join(" | ").toStdString();
            EXPECT_TRUE(lines[0].endsWith(hd::ProgramsLeftOutMessage(names, 2).english)) << lines[0].toStdString();
            // What the re-plan let in needs no cut.
            EXPECT_EQ(boxes.filter("maps 256 PIDs").size(), 0) << boxes.join(" | ").toStdString();
        }
        editor->ClearChannelTables(out);
        input->free(editor);
        editor->PidMaps[0].clear();
    }
    channelrows::Reset(editor, out);
}

// A PMT whose program has no PAT entry would go out on PID 0, the PAT's: it
// is left out and named once; the rest of the write goes.
TEST_F(ScramblingOutputs, APmtWithoutPatEntryIsLeftOutAndNamedAndTheWriteGoes) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out2 = editor->InputCount + 1;
    scmFillPrograms(editor, out2, 2, 1, 0);
    // Program 2 leaves the PAT; its PMT stays.
    TPatInfo* second = editor->PatLists[out2][0]->next;
    editor->PatLists[out2][0]->next = nullptr;
    FreePatList(second);
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Programs 2 of output 2 have no entry in its PAT: their PMTs were left out."});
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    const QStringList sent = mux.Commands();
    const QRegularExpression pmtOnPatPid(QStringLiteral("4740001[0-9A-F]0002"));
    const QRegularExpression firstPmt(QStringLiteral("4741011[0-9A-F]0002"));
    bool firstSent = false;
    for (const QString& c : sent) {
        EXPECT_FALSE(c.contains(pmtOnPatPid)) << c.left(40).toStdString();
        firstSent = firstSent || c.contains(firstPmt);
    }
    EXPECT_TRUE(firstSent);
    scmFreePrograms(editor, out2);
}

TEST_F(ScramblingOutputs, TheRefusalsSpeakTheWindowsLanguage) {
    TFrom_Scm8* w = open(1);
    TTSFormScm8* editor = w->TsClass->Editor();
    editor->CaAssociations = {TCaAssociation{}};
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("在AC和节目关联中没有设置AC信息，不能完成加扰操作。")});
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    editor->CaAssociations.clear();
    editor->PidMaps[3].clear();
    for (int k = 0; k < 257; ++k)
        editor->PidMaps[3].push_back(scmEntry(0, 0x0400 + k, 0x0400 + k, PidKindStream));
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("输出3,4通道的PID映射最多256项，以下未发送：1:0500->0500")});
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_TRUE(logTexts().contains(QString::fromUtf8("正在发送 通道 配置...")));
}

// A program the output's places cannot hold takes its CA associations out
// of the association table with it; the same program number on another
// output, and the programs that go, keep theirs.
TEST_F(ScramblingOutputs, AProgramLeftOutOfAnOutputLeavesTheAssociationTableToo) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out2 = editor->InputCount + 1;
    scmFillPrograms(editor, out2, 27, 120, 0);
    ASSERT_TRUE(editor->AddAccessCriteria("0102", "0304"));
    // Streams the programs do not carry: the PMTs stay as they are.
    editor->AddCaAssociation("0300", "0400", 0, 0, 1, "001B");
    editor->AddCaAssociation("0301", "0401", 0, 0, 1, "0001");
    editor->AddCaAssociation("0302", "0402", 0, 0, 0, "001B");
    ASSERT_EQ(editor->CaAssociations.size(), 3u);
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(),
                  QStringList{"Output Channel 2: its tables take more than 105 packets; remove programs or descriptors "
                              "of it.\n" +
                              hd::ProgramsLeftOutMessage({"27"}, 2).english});
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    const QStringList blocks = mux.Commands().filter(QRegularExpression("^0101057E1033057A"));
    ASSERT_EQ(blocks.size(), 1);
    const QByteArray data = QByteArray::fromHex(blocks[0].toLatin1()).mid(8);
    EXPECT_EQ(data.left(2), QByteArray::fromHex("0100"));
    std::vector<QByteArray> entries;
    for (int k = 0; k < 140; ++k) {
        const QByteArray e = data.mid(2 + 10 * k, 10);
        if (e != QByteArray(10, char(0xFF)))
            entries.push_back(e);
    }
    std::vector<QByteArray> expected;
    for (const TCaAssociation& a : editor->CaAssociations)
        if (!(a[4] == 1 && editor->AssociationProgramNumber(a) == 27))
            expected.emplace_back(reinterpret_cast<const char*>(a.data()), 10);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(entries, expected);
    // The editor keeps all three: the next upload that fits sends them.
    EXPECT_EQ(editor->CaAssociations.size(), 3u);
    scmFreePrograms(editor, out2);
}

TEST_F(ScramblingOutputs, APairsPidsPast256AreLeftOutNamedAndTheWriteGoes) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    // 257 distinct output PIDs of input 1: 200 on output 1, 57 on output 2.
    editor->PidMaps[0].clear();
    editor->PidMaps[1].clear();
    for (int k = 0; k < 257; ++k)
        editor->PidMaps[k < 200 ? 0 : 1].push_back(scmEntry(0, 0x0400 + k, 0x0400 + k, PidKindStream));
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(),
                  QStringList{"Output channel 1,2 maps 256 PIDs at most; these were left out: 1:0500->0500"});
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    // Every output's blocks, pair tables and program tables; the remap
    // blocks, both 0x1038 items and the association block.
    std::map<QString, QStringList> byItem;
    for (const QString& c : mux.Commands())
        byItem[c.mid(8, 4)] << c;
    ASSERT_EQ(byItem["1034"].size(), 8u);
    for (int o = 0; o < 8; ++o)
        EXPECT_EQ(byItem["1034"][o].mid(18, 4), "00" + hd::ToHex(o, 2));
    ASSERT_EQ(byItem["1036"].size(), 4u);
    EXPECT_EQ(byItem["1037"].size(), 8u);
    EXPECT_EQ(byItem["12A0"].size(), 4u);
    EXPECT_FALSE(byItem["1033"].isEmpty());
    EXPECT_TRUE(byItem["1050"].size() == 1u);
    // Pair 1's table: 256 words, each with its output's bit; the 257th has none.
    const QString pair0 = byItem["1036"][0].mid(18, 1024);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(pair0.mid(4 * k, 4), hd::ToHex((k < 200 ? 0x4000 : 0x8000) | (0x0400 + k), 4)) << k;
    // 0x1038: 256 words for pair 1.
    ASSERT_EQ(byItem["1038"].size(), 2u);
    const QString half0 = byItem["1038"][0].mid(18, 1024);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(half0.mid(4 * k, 4), hd::ToHex(0x0400 + k, 4)) << k;
    // Input 1's block on pair 1: the first 256 pairs.
    const QByteArray block = QByteArray::fromHex(byItem["12A0"][0].toLatin1()).mid(8);
    ASSERT_EQ(block.size(), 1026);
    EXPECT_EQ(block.left(2), QByteArray::fromHex("0000"));
    EXPECT_EQ(block.mid(2 + 4 * 255, 4), QByteArray::fromHex("04FF04FF"));
}

// ---- the editor's tables as the device gives them back and takes them again ----

namespace {

QByteArray scmPackets(const QByteArray& section, int pid) {
    const std::vector<uint8_t> p =
        fixtures::PacketsFromSections({std::vector<uint8_t>(section.begin(), section.end())}, pid);
    return QByteArray(reinterpret_cast<const char*>(p.data()), qsizetype(p.size()));
}

} // namespace

// The device's output 1 carries a PAT without a program-0 entry: the
// network PID typed on its PAT list stores nothing, and the PAT goes back
// as it came.
TEST_F(ScramblingOutputs, ANetworkPidTypedOnAPatWithoutNetworkEntryAddsNone) {
    QByteArray block = scmPackets(fixtures::MakePatSection(1, 3, {{1, 0x0100}}), 0x0000) +
                       scmPackets(fixtures::MakePmtSection(1, 3, 0x0101, {}, {{0x02, 0x0101, {}}}), 0x0100);
    while (block.size() < 7 * 188)
        block += QByteArray::fromHex(psi::NullPacketHex().toLatin1());
    const QByteArray item = FakeAllInOneMux::Item(0x1034, QByteArray::fromHex("010000") + block);
    // The other outputs carry no sections.
    mux.Respond(0x1034, [item](const QByteArray& frame) {
        if (uint8_t(frame[1]) != 0x02 || frame.size() < 11)
            return QByteArray();
        return frame[10] == 0 ? item
                              : FakeAllInOneMux::Item(0x1034, QByteArray::fromHex("0100") + frame[10] +
                                                                  QByteArray::fromHex(scmNullPackets(7).toLatin1()));
    });
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int first = editor->InputCount;
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    plat::TTreeNode* pat = editor->ChildByText(editor->ChannelNode(first), "PAT");
    ASSERT_NE(pat, nullptr);
    ASSERT_EQ(pat->Count(), 1);
    click(editor->TSTreeView, pat->Item(0));
    ASSERT_EQ(editor->Edit3->Text(), "0010");
    fixtures::TypeInto(editor->Edit3, "20");
    EXPECT_EQ(editor->Edit3->Text(), "0020");
    ASSERT_EQ(editor->PatLists[first].size(), 1u);
    EXPECT_EQ(PsiGet16(editor->PatLists[first][0]->program_number), 1);

    mux.ClearLog();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain(2000));
    const auto tables = scmTables(scmOutputPackets(mux.Commands(), 0));
    ASSERT_EQ(tables.count(0x00), 1u);
    const auto sent = fixtures::DecodePat(tables.at(0x00));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->programs, (std::vector<std::pair<int, int>>{{1, 0x0100}}));
}

// The editor's "Button1" on the ASI page writes its scrambling and program
// tables to the log; the window keeps that maintenance button hidden.
TEST_F(ScramblingOutputs, TheAsiPagesButton1WritesTheDumpToTheLog) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    click(editor->TSTreeView, editor->ChannelNode(editor->InputCount));
    ASSERT_EQ(editor->ActivePage(), editor->ASITab);
    EXPECT_EQ(editor->Button1->parentWidget(), editor->ASITab);
    EXPECT_EQ(editor->Button1->text(), "Button1");
    EXPECT_FALSE(editor->Button1->isVisible());
    const int before = form->Memo1->Lines.Count();
    editor->Button1->Click();
    const QStringList lines = form->Memo1->Lines.ToStringList().mid(before);
    const QString rule(46, '=');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"0", rule, "CH:1Pro_Count=0"}));
    EXPECT_EQ(lines.count(rule), 1 + editor->OutputCount);
}

// A scrambled stream's ECM CA descriptor comes back from the device with
// its PMT; the next write carries one descriptor a CA set, not one more
// each time.
TEST_F(ScramblingOutputs, AStreamKeepsOneEcmDescriptorThroughWriteReadWrite) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int first = editor->InputCount;
    // CA 1 switched on, one access criteria entry.
    w->PageControl1->SetActivePage(w->TabSheet2);
    w->CaTabs.pages->SetActivePage(w->CaTabs.sets[0].tab);
    plat::processMessages();
    plat::TComboBox* sw = w->CaTabs.sets[0].caSwitch;
    sw->setFocus();
    QTest::keyClick(sw, Qt::Key_Down);
    ASSERT_TRUE(editor->CaSwitches[0]);
    w->PageControl1->SetActivePage(w->TabSheet3);
    plat::processMessages();
    fixtures::TypeInto(w->AcPage.Edit45, "ABC", w->AcPage.Edit51);
    QTest::mouseClick(w->AcPage.Button12, Qt::LeftButton);
    ASSERT_EQ(editor->AccessCriteriaList.size(), 1u);
    // Input 1 searched, its first program put on output 1, its first stream ticked.
    ASSERT_TRUE(searchFirstInput(w));
    plat::TTreeNode* program = editor->ChildByText(editor->ChannelNode(0), "PMT")->Item(0);
    click(editor->TSTreeView, program);
    editor->PopupMenu1Popup(fixtures::NodePoint(editor->TSTreeView, program));
    ASSERT_FALSE(editor->PopupMenu1->actions().isEmpty());
    editor->PopupMenu1->actions().at(0)->trigger();
    plat::TTreeNode* outPmt = editor->ChildByText(editor->ChannelNode(first), "PMT");
    ASSERT_NE(outPmt, nullptr);
    plat::TTreeNode* stream = nullptr;
    for (int k = 0; k < outPmt->Item(0)->Count() && !stream; ++k)
        if (outPmt->Item(0)->Item(k)->StateIndex() != 0)
            stream = outPmt->Item(0)->Item(k);
    ASSERT_NE(stream, nullptr);
    fixtures::NodePoint(editor->TSTreeView, stream);
    QTest::mouseClick(editor->TSTreeView->viewport(), Qt::LeftButton, {},
                      editor->TSTreeView->StateImageRect(stream).center());
    ASSERT_EQ(editor->CaAssociations.size(), 1u);

    // Written, kept by the device, read back, written again.
    const auto write = [&] {
        mux.ClearLog();
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_TRUE(drain(2000));
        EXPECT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        EXPECT_EQ(none.count(), 0u) << none.texts().join('|').toStdString();
        return mux.Commands();
    };
    const auto ecmDescriptors = [](const QStringList& commands) {
        const auto tables = scmTables(scmOutputPackets(commands, 0));
        std::vector<int> counts;
        if (!tables.count(0x02))
            return counts;
        for (const auto& section : tables.at(0x02)) {
            const auto pmt = fixtures::DecodePmt({section}, (section[3] << 8) | section[4]);
            for (const auto& s : pmt ? pmt->streams : std::vector<fixtures::DecodedPmtStream>{}) {
                int n = 0;
                for (const auto& d : s.descriptors)
                    n += d.tag == 0x09;
                counts.push_back(n);
            }
        }
        return counts;
    };
    const QStringList sent = write();
    const std::vector<int> once = ecmDescriptors(sent);
    ASSERT_FALSE(once.empty());
    EXPECT_EQ(std::count(once.begin(), once.end(), 1), 1);
    keepWritten(sent);
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return !w->OutputTablesReading && w->OutstandingCount <= 0; }, 600));
    ASSERT_EQ(editor->CaAssociations.size(), 1u);
    EXPECT_EQ(ecmDescriptors(write()), once);
}

// A right click on every node of the input page's tree, filled by a search
// of input 1 (programs with their streams, the CAT and the NIT with its
// descriptors and transport streams): the node is selected, no menu opens,
// nothing is asked or sent.
TEST_F(ScramblingOutputs, ARightClickOnEveryNodeOfTheInputTreeOpensNoMenu) {
    TFrom_Scm8* w = open();
    ASSERT_TRUE(searchFirstInput(w));
    w->PageControl1->SetActivePage(w->TabSheet1);
    plat::processMessages();
    const int queued = w->CommandQueue.Count();
    ScriptedDialogs boxes;
    int deepest = 0;
    for (plat::TTreeNode* n : fixtures::EveryNode(w->ChanelList)) {
        SCOPED_TRACE(n->Text().toStdString());
        deepest = std::max(deepest, n->Level());
        EXPECT_EQ(devmgrtest::RightClickNode(w->ChanelList, n), QStringList{});
        EXPECT_EQ(w->ChanelList->Selected(), n);
    }
    // Inputs, their table groups, entries, streams and the NIT's levels.
    EXPECT_GE(deepest, 4);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(w->CommandQueue.Count(), queued);
    // "读取节目信息" reads the input right-clicked last.
    click(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
    devmgrtest::RightClickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 1)->Item(1));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_TRUE(w->CommandQueue.Snapshot().contains("010100051200000101"));
    EXPECT_FALSE(w->CommandQueue.Snapshot().contains("010100051200000100"));
}

// ---- time tables whose flags did not come whole ----

namespace {

// One tick's frame of output 1 from the wire: its flags, or empty when the
// tick left it out.
QString outputOneTick(const QString& wire) {
    const qsizetype at = wire.indexOf("0101017F1039017B00");
    return at < 0 ? QString() : wire.mid(at + 18, 4);
}

} // namespace

// Output 1's time-table register comes whole or short, or its get goes
// wrong; the user may click its boxes; insertion is switched on and the
// timer ticks: output 1 goes only with the flags the device sent, or with
// both boxes the user set; else it is left out and named once.
TEST_F(ScramblingOutputs, ATickWritesAnOutputsTimeTableOnlyWithFlagsThatCameOrWereSet) {
    using testsupport::ReplyFault;
    struct Row {
        std::string what;
        QByteArray first;        // output 1's item (null: whole)
        ReplyFault fault;        // on output 1's get in the first read
        std::vector<int> boxes;  // clicked: 10 TDT, 9 TOT
        QString sent;            // its flags on the wire, empty: left out
    };
    std::vector<Row> rows = {
        {"whole", {}, ReplyFault::None, {}, "0101"},
        {"index alone", QByteArray(1, char(0)), ReplyFault::None, {}, ""},
        {"flags without packets", QByteArray::fromHex("000101"), ReplyFault::None, {}, ""},
        {"short, TDT clicked", QByteArray(1, char(0)), ReplyFault::None, {10}, ""},
        {"short, both clicked", QByteArray(1, char(0)), ReplyFault::None, {10, 9}, "0101"},
        {"whole, TOT clicked off", {}, ReplyFault::None, {9}, "0100"},
    };
    // A get that goes wrong (the device's refusal too) goes again and its
    // whole answer counts; a lost link leaves output 1 unread, and so does
    // a completion that came alone.
    std::vector<ReplyFault> faults = testsupport::registerFaults();
    faults.push_back(ReplyFault::Bare);
    for (const ReplyFault fault : faults) {
        const bool cameWhole = fault != ReplyFault::ClosedMidReply && fault != ReplyFault::CompletionOnly;
        rows.push_back({testsupport::replyFaultName(fault), {}, fault, {}, cameWhole ? "0101" : ""});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray whole = QByteArray::fromHex("000101") + QByteArray(376, char(0xFF));
        mux.SetRegister(0x1039, QByteArray(1, char(0)), row.first.isNull() ? whole : row.first);
        devmgrtest::SetAllInOneInputs(mux, 3, "0101000000000000", "01010000");
        holdEmptyOutputs();
        device.rules().setFault(testsupport::FaultSwitch{row.fault, QByteArray::fromHex("010200051039000100"),
                                                         testsupport::kHeldUntilReleased, 1});
        auto* w = loadHoldingTheRest();
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        if (row.fault != ReplyFault::None)
            turnPastFault();
        turnUntil([&] { return !channel->Connected() ||
                               (!w->OutputTablesReading && w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 &&
                                channel->ReadyToSend); },
                  600);
        TTSFormScm8* editor = w->TsClass->Editor();
        // The time tables are read in the configuration's stage: a short one
        // (or none, the completion alone) ends it with the failure text.
        if (row.fault == ReplyFault::None || row.fault == ReplyFault::CompletionOnly) {
            QString stageEnd;
            for (const QString& line : logTexts())
                if (stageEnd.isEmpty() && (line == "Read Failed!" || line == "Read Parameter Complete!"))
                    stageEnd = line;
            const bool whole = row.fault == ReplyFault::None && row.first.isNull();
            EXPECT_EQ(stageEnd, whole ? "Read Parameter Complete!" : "Read Failed!");
        }
        if (!channel->Connected()) {
            // The link lost in the read: the insertion button waits for it;
            // a tick meanwhile leaves output 1 out, named once.
            ScriptedDialogs boxes;
            w->SetTimeTableInsertion(true);
            ASSERT_EQ(boxes.texts().size(), 1);
            EXPECT_TRUE(boxes.texts()[0].contains("Output Channel 1 TDT/TOT"));
            w->Timer1Timer();
            EXPECT_FALSE(w->CommandQueue.Snapshot().join(' ').contains("0101017F1039017B00"));
            w->SetTimeTableInsertion(false);
            device.rules().setFault(ReplyFault::None);
            TearDown();
            mux.ClearLog();
            device.clearReceived();
            continue;
        }
        if (!row.boxes.empty()) {
            w->PageControl1->SetActivePage(w->TabSheet4);
            plat::processMessages();
            plat::TTreeNode* node = editor->OutputRoot()->Item(0);
            node->MakeVisible();
            plat::processMessages();
            fixtures::ClickNode(editor->TSTreeView, node);
            ASSERT_EQ(editor->TSTreeView->Selected(), node);
            for (const int box : row.boxes)
                (box == 10 ? editor->CheckBox10 : editor->CheckBox9)->click();
        }
        device.clearReceived();
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Button26, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), row.sent.isEmpty()
                                         ? QStringList{"Not read whole from the device, left out: Output Channel 1 TDT/TOT"}
                                         : QStringList{});
        }
        ASSERT_TRUE(w->Timer1->Enabled());
        const qsizetype queued = w->CommandQueue.Count();
        w->Timer1->OnTimer();
        // The outputs whose flags came: the seven others, and output 1 when it goes.
        const int outputs = 7 + (row.sent.isEmpty() ? 0 : 1);
        EXPECT_EQ(w->CommandQueue.Count() - queued, outputs);
        ASSERT_TRUE(drain());
        EXPECT_EQ(outputOneTick(receivedHex()), row.sent) << receivedHex().left(60).toStdString();
        EXPECT_EQ(receivedHex().count("0101017F1039017B"), outputs);
        w->SetTimeTableInsertion(false);
        device.rules().setFault(ReplyFault::None);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// ---- what a write sends of outputs and associations that did not come whole ----

namespace {

struct ReadBackRow {
    const char* what;
    int id;
    QByteArray argument;
    // The get of that item in the configuration read.
    QByteArray request;
    // What the write leaves out when the item does not come whole.
    const char* leftOut;
};

// The frames of a write by register (and by the pair, output or block
// their first data bytes name), in order.
QStringList frameKeys(const QStringList& commands) {
    QStringList keys;
    for (const QString& c : commands) {
        const QString id = c.mid(8, 4);
        if (id == "12A0")
            keys << id + ":" + c.mid(16, 4);
        else if (id == "1036" || id == "1037" || id == "1038")
            keys << id + ":" + c.mid(16, 2);
        else if (id == "1034")
            keys << id + ":" + c.mid(20, 2);
        else if (id == "1033")
            keys << id;
    }
    keys.removeDuplicates();
    return keys;
}

} // namespace

// The device's remap block (0,0), pair table 0, output 1's program table,
// its association block, CA sets or access criteria (one instance each)
// comes whole, short, or its get goes wrong. A read that took an item
// short ends "Read Failed!"; "Save All" then leaves out what was built
// from it (output pair 1,2, or what every pair's PMTs and CAT carry: the
// associations, CA sets or criteria, and every pair), names it in one box,
// and the device keeps it; a whole item goes back as read.
const std::vector<ReadBackRow> kReadBackRows = {
    {"RemapBlock", 0x12A0, QByteArray::fromHex("0000"), QByteArray::fromHex("0102000612A000020000"),
     "Output Channel 1,2, 1038"},
    {"PairTable", 0x1036, QByteArray::fromHex("00"), QByteArray::fromHex("010200051036000100"),
     "Output Channel 1,2, 1038"},
    {"ProgramTable", 0x1037, QByteArray::fromHex("00"), QByteArray::fromHex("010200051037000100"),
     "Output Channel 1,2, 1038"},
    {"Associations", 0x1033, QByteArray::fromHex("0000"), QByteArray::fromHex("01020006103300020000"),
     "1033, Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8"},
    {"CaSets", 0x1030, QByteArray(), QByteArray::fromHex("0102000410300000"),
     "1030, Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8"},
    {"AccessCriteria", 0x1032, QByteArray(), QByteArray::fromHex("0102000410320000"),
     "1032, Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8"},
    // Which inputs and pairs are on says which remap blocks the device
    // holds: without them whole no pair's blocks and tables are the device's.
    {"InputTypes", 0x1350, QByteArray(), QByteArray::fromHex("010200021350"),
     "Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8"},
    {"OutputSwitches", 0x1360, QByteArray(), QByteArray::fromHex("010200021360"),
     "Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8"},
};

class ScramblingReadBackWrites : public ScramblingOutputs, public ::testing::WithParamInterface<ReadBackRow> {};

INSTANTIATE_TEST_SUITE_P(Items, ScramblingReadBackWrites, ::testing::ValuesIn(kReadBackRows),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_P(ScramblingReadBackWrites, SaveAllLeavesOutWhatTheReadDidNotBringWhole) {
    using testsupport::ReplyFault;
    const std::vector<ReadBackRow>& rows = kReadBackRows;
    const ReadBackRow& row = GetParam();
    // Pair 1: input 1's block with a plain and a hand-entered pair, 0200
    // on output 2 and 0300 on output 1; output 1 one program; two
    // associations of output 1.
    QByteArray remap(1026, char(0xFF));
    remap.replace(0, 10, QByteArray::fromHex("000001000200A102A300"));
    QByteArray programs(503, char(0));
    programs.replace(0, 8, QByteArray::fromHex("00" "0001" "00" "0001" "0005"));
    QByteArray associations = QByteArray::fromHex("0100" "01000200000000000001" "01010201000000000002");
    associations += QByteArray(1400 - 20, char(0xFF));
    // One access criterion, which the associations name.
    QByteArray ac(1036, char(0));
    ac[1] = 1, ac[4] = 1, ac[6] = char(0xAB);
    // CA set 1, which the associations name, on.
    QByteArray caSets(1122, char(0));
    for (int k = 0; k < 4; ++k)
        caSets[280 * k] = char(k);
    caSets[1] = 1;
    caSets.replace(10, 4, QByteArray::fromHex("4A020000"));
    caSets.replace(19, 2, QByteArray::fromHex("1E01"));
    const std::map<int, QByteArray> held = {{0x12A0, remap},
                                              {0x1036, pairTableData(0, {0x8200, 0x4300})},
                                              {0x1037, programs},
                                              {0x1033, associations},
                                              {0x1030, caSets},
                                              {0x1032, ac},
                                              {0x1350, QByteArray::fromHex("0101000000000000")},
                                              {0x1360, QByteArray::fromHex("01010000")}};
    std::vector<ReplyFault> ways = {ReplyFault::None, ReplyFault::Cut};
    ways.insert(ways.end(), testsupport::registerFaults().begin(), testsupport::registerFaults().end());
    ways.push_back(ReplyFault::Bare);
    for (size_t way = 0; way < ways.size(); ++way) {
        // The second way is the device's short item; the others its
        // whole item, the faults on its get.
        const bool shortItem = way == 1;
        const ReplyFault fault = way < 2 ? ReplyFault::None : ways[way];
        // The completion alone: the device holds the item whole, but it
        // never came, as a short item.
        const bool notCame = shortItem || fault == ReplyFault::CompletionOnly;
        SCOPED_TRACE(std::string(row.what) + ", " +
                     (shortItem ? "short item" : testsupport::replyFaultName(fault)));
        const auto item = [&](int id) {
            const QByteArray& data = held.at(id);
            return id == row.id && shortItem ? data.left(id == 0x1033 ? 12 : std::min<qsizetype>(6, data.size() / 2))
                                             : data;
        };
        devmgrtest::SetAllInOneInputs(mux, 3, "0101000000000000", "01010000");
        for (const ReadBackRow& r : rows)
            mux.SetRegister(r.id, r.argument, item(r.id));
        device.rules().setFault(
            testsupport::FaultSwitch{fault, row.request, testsupport::kHeldUntilReleased, 1});
        holdEmptyOutputs();
        TFrom_Scm8* w = nullptr;
        {
            // The associations come before the access criteria they name.
            ScriptedDialogs reading;
            reading.allowUnusedAnswers();
            w = loadHoldingTheRest();
            ASSERT_NE(w, nullptr);
            showByTreeClick();
            if (fault != ReplyFault::None)
                turnPastFault();
            // A bound for a hung read only: a slow machine takes many turns.
            ASSERT_TRUE(turnUntil([&] { return !channel->Connected() ||
                                   (!w->OutputTablesReading && w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 &&
                                channel->ReadyToSend); },
                      6000));
        }
        // A get that goes wrong (the device's refusal too) goes again and
        // its whole answer counts; a lost link leaves the item unread.
        const bool cameWhole = !notCame && fault != ReplyFault::ClosedMidReply;
        // The configuration's stage and the output tables' stage end
        // the read (the inputs' program reads between them end their own).
        QStringList ends;
        for (const QString& line : logTexts())
            if (line == "Read Failed!" || line == "Read Parameter Complete!")
                ends << line;
        const QString done = "Read Parameter Complete!";
        if (notCame)
            EXPECT_TRUE(!ends.isEmpty() && (ends.first() == "Read Failed!" || ends.last() == "Read Failed!"))
                << logTexts().join(" | ").toStdString();
        if (cameWhole)
            EXPECT_TRUE(ends.size() >= 2 && ends.first() == done && ends.last() == done)
                << logTexts().join(" | ").toStdString();

        mux.ClearLog();
        {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            QStringList texts;
            if (!cameWhole) {
                ASSERT_FALSE(boxes.texts().isEmpty());
                texts << "Not read whole from the device, left out: " + QString(row.leftOut);
            }
            // Without a whole criterion the window holds none for the
            // associations: the output step stops with its own box.
            if (row.id == 0x1032 && !cameWhole)
                texts << "The AC and AC is not set in the program related information, scrambling operation can not "
                         "be completed.";
            if (fault == ReplyFault::ClosedMidReply)
                // The read ended there: what it had not reached stays out too.
                EXPECT_TRUE(boxes.texts()[0].contains("Output Channel 1,2")) << boxes.texts()[0].toStdString();
            else
                EXPECT_EQ(boxes.texts(), texts);
        }
        ASSERT_TRUE(drain(2000));
        const QStringList keys = frameKeys(mux.Commands());
        const QStringList pairOne = {"1034:00", "1034:01", "1036:00", "1037:00", "1037:01", "12A0:0000",
                                     "12A0:0001", "1038:00"};
        for (const QString& key : pairOne)
            EXPECT_EQ(keys.contains(key), cameWhole) << key.toStdString();
        if (fault != ReplyFault::ClosedMidReply) {
            const bool everyPair = QString(row.leftOut).contains("Output Channel 3,4");
            EXPECT_EQ(keys.contains("1033"), cameWhole || (row.id != 0x1033 && row.id != 0x1032));
            EXPECT_EQ(keys.contains("1036:01"), cameWhole || !everyPair);
        }
        if (cameWhole) {
            // Written back as read: output 1's hand-entered pair, then output 2's.
            for (const QString& c : mux.Commands())
                if (c.startsWith("0101040612A004020000"))
                    EXPECT_EQ(c.mid(20, 16), "A102A30001000200");
            for (const QString& c : mux.Commands())
                if (c.startsWith("0101057E1033057A"))
                    EXPECT_EQ(c.mid(16, 44), hd::BytesToHex(associations.left(22)));
        } else {
            // The device keeps what it had.
            EXPECT_EQ(mux.Register(row.id, row.argument).toHex(), item(row.id).toHex());
        }
        device.rules().setFault(ReplyFault::None);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// Output pair 1's remap block came short; the user then puts input 1's
// programs on its outputs from the editor's menu: whether one or both of
// its outputs changed, the pair stays as the device holds it (what the
// user changed says nothing of the block that never came), named.
TEST_F(ScramblingOutputs, AShortPairStaysTheDevicesWhateverTheUserChanged) {
    for (const int changed : {1, 2}) {
        SCOPED_TRACE(changed);
        QByteArray remap(1026, char(0xFF));
        remap.replace(0, 10, QByteArray::fromHex("000001000200A102A300"));
        mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), remap.left(6));
        TFrom_Scm8* w = open();
        TTSFormScm8* editor = w->TsClass->Editor();
        ASSERT_TRUE(searchFirstInput(w));
        plat::TTreeNode* pmt = editor->ChildByText(editor->ChannelNode(0), "PMT");
        ASSERT_NE(pmt, nullptr);
        for (int k = 0; k < changed; ++k) {
            plat::TTreeNode* program = pmt->Item(k);
            click(editor->TSTreeView, program);
            editor->PopupMenu1Popup(fixtures::NodePoint(editor->TSTreeView, program));
            ASSERT_GT(editor->PopupMenu1->actions().size(), k);
            editor->PopupMenu1->actions().at(k)->trigger();
        }
        mux.ClearLog();
        {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: Output Channel 1,2, 1038"});
        }
        ASSERT_TRUE(drain(2000));
        const QStringList keys = frameKeys(mux.Commands());
        for (const char* key : {"1034:00", "1036:00", "1037:01", "12A0:0000"})
            EXPECT_FALSE(keys.contains(key)) << key;
        EXPECT_TRUE(keys.contains("1036:01"));
        EXPECT_EQ(mux.Register(0x12A0, QByteArray::fromHex("0000")).toHex(), remap.left(6).toHex());
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// An output is read back from its own blocks only: one lost leaves the
// output empty and the read failed, nothing of output 1's blocks stands
// in, and "保存配置" leaves the pair's blocks and pair table out, named in
// one box, until the operator changes the output.
TEST_F(ScramblingOutputs, AnOutputWhoseBlockIsLostIsLeftOutOfTheWrite) {
    TFrom_Scm8* w = open();
    TTSFormScm8* editor = w->TsClass->Editor();
    const int out1 = editor->InputCount, out2 = out1 + 1;
    QString patHex;
    scmFillPrograms(editor, out1, 1, 1, 0);
    ASSERT_TRUE(editor->BuildPatSection(out1, patHex));
    scmFreePrograms(editor, out1);
    const auto item = [](int total, int index, int o, const QString& packets) {
        return FakeAllInOneMux::Item(
            0x1034, QByteArray::fromHex((hd::ToHex(total, 2) + hd::ToHex(index, 2) + hd::ToHex(o, 2) + packets).toLatin1()));
    };
    struct Case {
        const char* what;
        // The blocks of three output 2 answers.
        std::vector<int> blocks;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"all blocks", {0, 1, 2}, true},
        {"block 0 lost", {1, 2}, false},
        {"a middle block lost", {0, 2}, false},
        {"the last block lost", {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Output 1: its PAT in block 0 of two; output 2 null packets.
        const QByteArray one = item(2, 0, 0, patHex + scmNullPackets(6)) + item(2, 1, 0, scmNullPackets(7));
        QByteArray two;
        for (const int b : c.blocks)
            two += item(3, b, 1, scmNullPackets(7));
        mux.Respond(0x1034, [one, two, item](const QByteArray& frame) {
            if (uint8_t(frame[1]) != 0x02 || frame.size() < 11)
                return QByteArray();
            const int o = frame[10];
            return o == 0 ? one : o == 1 ? two : item(1, 0, o, scmNullPackets(7));
        });
        const int lines = int(logTexts().size());
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(drain(2000));
        ASSERT_TRUE(turnUntil([&] { return !w->OutputTablesReading && w->OutstandingCount <= 0; }, 600));
        const QStringList log = logTexts().mid(lines);
        ASSERT_EQ(editor->PatLists[out1].size(), 1u);
        EXPECT_TRUE(editor->PatLists[out2].empty());
        EXPECT_EQ(log.contains("Read Output 2 Channel Programs Complete!"), c.whole) << log.join(" | ").toStdString();
        // The output tables' stage ends the read.
        EXPECT_EQ(log.value(log.size() - 1), c.whole ? "Read Parameter Complete!" : "Read Failed!")
            << log.join(" | ").toStdString();

        mux.ClearLog();
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            EXPECT_EQ(boxes.texts().filter("Not read whole").size(), c.whole ? 0 : 1)
                << boxes.texts().join(" | ").toStdString();
            if (!c.whole)
                EXPECT_TRUE(boxes.texts().filter("Not read whole").value(0).contains("Output Channel 1,2"));
        }
        ASSERT_TRUE(drain(2000));
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        const QStringList sent = mux.Commands();
        EXPECT_EQ(scmOutputPackets(sent, 0).isEmpty(), !c.whole);
        EXPECT_EQ(scmOutputPackets(sent, 1).isEmpty(), !c.whole);
        EXPECT_EQ(sent.filter(QRegularExpression("^010102D7103602D300")).isEmpty(), !c.whole);
        // The other pairs go as ever.
        EXPECT_FALSE(scmOutputPackets(sent, 2).isEmpty());
    }

    // The operator puts a program on output 2: the pair still stays the
    // device's, its blocks never having come whole.
    scmFillPrograms(editor, out2, 1, 1, 0);
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts().filter("Output Channel 1,2").size(), 1) << boxes.texts().join(" | ").toStdString();
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_TRUE(scmOutputPackets(mux.Commands(), 1).isEmpty());
    scmFreePrograms(editor, out2);
}

// The remap entries read back are the last read's only: a block that does
// not come whole in it (its input switched off, or its item short) leaves
// nothing of the read before, and a block read again adds nothing twice.
TEST_F(ScramblingOutputs, TheRemapEntriesReadBackAreTheLastReadsOnly) {
    struct Case {
        const char* what;
        // Before the second read: the device's input types, and how many
        // bytes of block (0,0) it answers.
        const char* inputTypes;
        int firstBytes;
        const char* entries;
    };
    const std::vector<Case> cases = {
        {"read again", "0101000000000000", 1026, "0:0100->0200/39 1:0110->0210/39"},
        // Input 2 is then the window's only input: its block (input index
        // 1) is past the input count and adds nothing.
        {"input 1 switched off", "0001000000000000", 1026, ""},
        {"input 2 switched off", "0100000000000000", 1026, "0:0100->0200/39"},
        {"block (0,0) short", "0101000000000000", 6, "1:0110->0210/39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray first(1026, char(0xFF)), second(1026, char(0xFF));
        first.replace(0, 6, QByteArray::fromHex("000001000200"));
        second.replace(0, 6, QByteArray::fromHex("000101100210"));
        mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), first);
        mux.SetRegister(0x12A0, QByteArray::fromHex("0001"), second);
        TFrom_Scm8* w = open();
        EXPECT_EQ(scmMapText(w->PidMapReadBack), "0:0100->0200/39 1:0110->0210/39");

        mux.SetRegister(0x1350, QByteArray::fromHex(c.inputTypes));
        mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), first.left(c.firstBytes));
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(drain(2000));
        ASSERT_TRUE(turnUntil([&] { return !w->OutputTablesReading && w->OutstandingCount <= 0; }, 600));
        EXPECT_EQ(scmMapText(w->PidMapReadBack), c.entries);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
        devmgrtest::SetAllInOneInputs(mux, 3, "0101000000000000", "01010000");
    }
}

// The device holds the association table the write sent only once it
// answered it whole: one row per way the answer goes wrong, the link lost
// before it goes again. The next write leaves the table on the device and
// names it, and keeps out only what the device may not hold: the program
// the added association scrambles is left out of its output and named, and
// the pairs go with the rest, none of them named as not read whole; an
// association of a program the output does not carry keeps nothing out.
// Whole, the table and every program go again.
TEST_F(ScramblingOutputs, AnAssociationTableTheDeviceNeverAnsweredWholeStaysOut) {
    using testsupport::ReplyFault;
    struct Case {
        const char* name;
        bool programs; // output 1 carries programs 1-3
        const char* association; // the added association's program PID
        std::vector<int> goWhenUnanswered;
        const char* leftOut; // the program named, or "" for none
    };
    const std::vector<Case> cases = {
        {"no program on the output", false, "0300", {}, ""},
        {"the association scrambles program 2", true, "0200", {1, 3}, "2"},
    };
    for (const Case& c : cases) {
        for (const ReplyFault fault : testsupport::writeAnswerRows()) {
            SCOPED_TRACE(std::string(c.name) + ", " + testsupport::replyFaultName(fault));
            TFrom_Scm8* w = open();
            ASSERT_NE(w, nullptr);
            TTSFormScm8* editor = w->TsClass->Editor();
            const int out = editor->InputCount;
            if (c.programs)
                scmFillPrograms(editor, out, 3, 2, 0);
            ASSERT_TRUE(editor->AddAccessCriteria("0102", "0304"));
            editor->AddCaAssociation(c.association, "0400", 0, 0, c.programs ? 0 : 1, c.programs ? "0002" : "0001");
            const QByteArray write = QByteArray::fromHex("0101057E1033057A");
            device.rules().setFault(testsupport::FaultSwitch{fault, write, testsupport::kHeldUntilReleased, 1});
            mux.ClearLog();
            {
                ScriptedDialogs boxes;
                boxes.allowUnusedAnswers();
                QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
                if (fault == ReplyFault::None) {
                    ASSERT_TRUE(drain(2000));
                } else {
                    ASSERT_TRUE(loseLinkAfterFault(2000, [&] { return w->OutstandingCount < 0; }));
                }
            }
            ASSERT_EQ(mux.Commands().filter(QRegularExpression("^0101057E1033057A")).size(), 1);
            device.rules().setFault(ReplyFault::None);
            mux.ClearLog();
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            ASSERT_TRUE(drain(2000));
            const QString said = boxes.texts().join(" | ");
            const QByteArray packets = scmOutputPackets(mux.Commands(), 0);
            const fixtures::DecodedPrograms wire =
                fixtures::DecodePrograms(std::vector<uint8_t>(packets.begin(), packets.end()));
            const int tables = int(mux.Commands().filter(QRegularExpression("^0101057E1033057A")).size());
            EXPECT_FALSE(said.contains("Output Channel 1,2")) << said.toStdString();
            EXPECT_FALSE(said.contains("Output Channel 3,4")) << said.toStdString();
            const std::vector<int> all = c.programs ? std::vector<int>{1, 2, 3} : std::vector<int>{};
            if (fault == ReplyFault::None) {
                EXPECT_EQ(tables, 1);
                EXPECT_FALSE(said.contains("1033")) << said.toStdString();
                EXPECT_EQ(wire.pat, all);
                EXPECT_EQ(wire.withPmt, all);
            } else {
                EXPECT_EQ(tables, 0);
                EXPECT_TRUE(said.contains("left out: 1033")) << said.toStdString();
                if (*c.leftOut)
                    EXPECT_TRUE(said.contains(hd::ProgramsLeftOutMessage({c.leftOut}, 1).english)) << said.toStdString();
                EXPECT_EQ(wire.pat, c.goWhenUnanswered);
                EXPECT_EQ(wire.withPmt, c.goWhenUnanswered);
            }
            if (c.programs)
                scmFreePrograms(editor, out);
            TearDown();
            mux.ClearLog();
            device.clearReceived();
        }
    }
}
