// The multi-function multiplexer window's output commands: "Send Program
// Info" with the output selection block, the time-table refresh and its
// switch, on a fake device that completes each command; and the PID
// pass-through grid.
#include "../core/DatFixture.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/TSendTThread.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/EventLoop.h"
#include "platform/StringGrid.h"
#include "tests/devmgr/psi/PsiUploadFixtures.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using devmgrtest::DatFolder;
using namespace fixtures;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

namespace {

template <typename Pred>
bool turnUntil(TSendThread* channel, Pred done, int maxTurns = 200) {
    channel->ReadTimeoutMs = 100;
    for (int i = 0; i < maxTurns && !done(); ++i)
        channel->RunTurn();
    channel->ReadTimeoutMs = 0;
    return done();
}

// The commands as the device received them, back to back: the slot table's
// length fields count 43 of its 49 bytes, so frames cannot be split by them.
// Reports the first difference instead of the whole text.
::testing::AssertionResult receivedInOrder(const FakeTcpDevice& device, const QStringList& commands) {
    const QString got = hd::BytesToHex(device.received());
    const QString want = commands.join(QString());
    if (got == want)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return ::testing::AssertionFailure() << "received " << got.size() / 2 << " bytes, expected " << want.size() / 2
                                         << "; first difference at byte " << at / 2 << ": "
                                         << got.mid(at, 24).toStdString() << " for " << want.mid(at, 24).toStdString();
}

class MultiFunOutputs : public testing::Test {
protected:
    void start() {
        device.addRule(FakeRule::prefix(hexBytes("01 01"), hexBytes("01 08 00 00")));
        device.start();
        dat.write(2);
        dat.writeDevices({"Mux|" + device.address() + "|8192|2|3"});
        form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
        w = dynamic_cast<TForm_Multi_Fun_MuL*>(Glob->Devices.at(0)->DeviceForm);
        ASSERT_NE(w, nullptr);
        channel = w->SendThread;
        channel->BeginStepping();
        ASSERT_TRUE(turnUntil(channel, [&] { return channel->LoggedIn.load(); }));
        w->InputCount = 2;
        w->OutputCount = 2;
        w->CreateOutputEditors();
        w->show();
        plat::processMessages();
        // The output selection and both outputs' parameters, as the device
        // sent them.
        w->ReplyList.Add(shortSelection ? "0103" "0296" "11400292" + QString(2 * 658, 'F')
                                        : "0103" "0528" "11400524" + QString(2 * 1316, 'F'));
        w->ReplyList.Add("0103" "0028" "13000002" "3001" "13010004" "00007530" "13020002" "0004"
                         "13030002" "3001" "13040004" "00007530" "13050002" "0005");
        for (int n = 0; n < 2; ++n) {
            TMessage reply;
            reply.WParam = DeviceData;
            w->HandleDeviceMessage(reply);
        }
        // Each output's PID maps, without pairs, and its 49 slots of null
        // packets, read back whole.
        const QString nulls = ("471FFF10" + QString(2 * 184, 'F')).repeated(7);
        for (int o = 0; o < 2; ++o) {
            for (int i = 0; i < 2; ++i)
                replies({"0103" "0406" "12A00402" + hd::ToHex(quint64(o), 2) + hd::ToHex(quint64(i), 2) +
                         QString(2 * 1024, 'F')});
            w->PsiBlocksReceived = 0;
            w->CurrentOutput = o;
            w->PsiBlocks.Begin(o);
            replies(QStringList(7, "0103" "0528" "11100524" + nulls));
            ASSERT_TRUE(w->PsiBlocks.EndRead());
        }
    }
    void replies(const QStringList& texts) {
        for (const QString& text : texts) {
            w->ReplyList.Add(text);
            TMessage reply;
            reply.WParam = DeviceData;
            w->HandleDeviceMessage(reply);
        }
    }
    void TearDown() override { form.reset(); }
    TTS_TFrom* editor(int k) const { return w->OutputEditors.at(k); }
    // Input 2 holds programme 7; the user ticks it in the editor's tree.
    void tickProgramOfInput2(TTS_TFrom* e) {
        auto* pat = patList({{7, 0x100}});
        auto* p = pmt(7, 0x101, nullptr, stream(0x02, 0x101));
        w->ShowInputInEditor(e, 1, pat, nullptr, {p}, nullptr);
        FreePatList(pat);
        FreePmt(p);
        e->TSTreeView->ToggleByUser(e->InputNode(1)->Item(0));
    }
    QStringList logTexts() const {
        QStringList out;
        for (const QString& line : form->Memo1->Lines.ToStringList())
            out << line.section("    ", 3);
        return out;
    }

    // The output selection comes with half its bytes.
    bool shortSelection = false;
    FakeTcpDevice device;
    DatFolder dat;
    std::unique_ptr<TFormMain> form;
    TForm_Multi_Fun_MuL* w = nullptr;
    TSendThread* channel = nullptr;
};

} // namespace

TEST_F(MultiFunOutputs, SendProgramInfoPutsTheBlockTheSelectAndTheUploadOnTheWire) {
    start();
    TTS_TFrom* e = editor(1);
    tickProgramOfInput2(e);
    QTest::mouseClick(e->CheckBox1, Qt::LeftButton, {}, QPoint(5, e->CheckBox1->height() / 2));
    e->Edit4->SetText("abc");
    device.clearReceived();

    e->Button2->Click();
    ASSERT_EQ(e->UploadCommands.size(), 7 + 2 + 2 + 3);
    EXPECT_EQ(w->OutstandingCount, 14 + 2);
    EXPECT_EQ(logTexts().last(), "Sending Channel 2 Config...");
    const std::vector<uint8_t> block = BytesOf(w->CommandQueue.Get(0).mid(8));
    ASSERT_EQ(block.size(), 1320u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4), (std::vector<uint8_t>{0x11, 0x40, 0x05, 0x24}));
    // Output 2's pairs: input 1 (from 0), programme 0; its time bytes: TDT
    // on, TOT off, hours 0 for a text that is no number.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4 + 200, block.begin() + 4 + 204),
              (std::vector<uint8_t>{1, 0, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4 + 803, block.begin() + 4 + 806), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(block[4 + 812 + 50], 0xFF);
    EXPECT_EQ(block[4], 0xFF); // output 1's stays as held

    // A second send while the first is under way is refused.
    {
        ScriptedDialogs dialogs;
        e->Button2->Click();
        EXPECT_EQ(dialogs.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
    }
    QStringList expected = {"01010528" + hd::BytesToHex(QByteArray(reinterpret_cast<const char*>(block.data()), 1320)),
                            "010100051100000101"};
    expected << e->UploadCommands;
    ASSERT_TRUE(turnUntil(channel, [&] { return w->OutstandingCount == 0; }));
    EXPECT_TRUE(receivedInOrder(device, expected));
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// The block carries the other outputs' bytes too: ticking this output's
// programmes does not make the bytes the device did not send the device's.
TEST_F(MultiFunOutputs, ProgramsTheUserTickedLeaveOutTheSelectionTheDeviceSentShort) {
    shortSelection = true;
    start();
    TTS_TFrom* e = editor(1);
    tickProgramOfInput2(e);
    device.clearReceived();
    {
        ScriptedDialogs dialogs;
        e->Button2->Click();
        EXPECT_EQ(dialogs.texts(), QStringList{"Not read whole from the device, left out: 1140"});
    }
    EXPECT_EQ(w->CommandQueue.Get(0), "010100051100000101");
    for (int i = 0; i < w->CommandQueue.Count(); ++i)
        EXPECT_FALSE(w->CommandQueue.Get(i).startsWith("01010528")) << i;
    EXPECT_EQ(w->OutstandingCount, int(e->UploadCommands.size()) + 1);
    // Output 2's pair as the window holds it: input 1 (from 0), programme 0.
    EXPECT_EQ(w->OutputSelectionBlock[4 + 200], 1);
    EXPECT_EQ(w->OutputSelectionBlock[4 + 201], 0);
}

TEST_F(MultiFunOutputs, TimeInsertionQueuesFreshTimeTablesEveryTick) {
    start();
    EXPECT_EQ(w->Button7->text(), "Open of TDT, TOT, insert");
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    EXPECT_TRUE(editor(0)->Timer1->Enabled());
    EXPECT_TRUE(editor(1)->Timer1->Enabled());
    EXPECT_EQ(w->Button7->text(), "Close of TDT, TOT, insert");
    EXPECT_EQ(logTexts().last(), "Open of TDT, TOT, insert");

    TTS_TFrom* e = editor(0);
    QTest::mouseClick(e->CheckBox1, Qt::LeftButton, {}, QPoint(5, e->CheckBox1->height() / 2));
    QTest::mouseClick(e->CheckBox2, Qt::LeftButton, {}, QPoint(5, e->CheckBox2->height() / 2));
    e->Button2->Click();
    ASSERT_TRUE(turnUntil(channel, [&] { return w->OutstandingCount == 0; }));
    device.clearReceived();

    // A tick of the editor's timer.
    e->Timer1->OnTimer();
    EXPECT_EQ(w->OutstandingCount, 10);
    EXPECT_EQ(logTexts().last(), "Output Channel 1 Insert TDT,TOT .... Please do not exit the program.");
    ASSERT_TRUE(turnUntil(channel, [&] { return w->OutstandingCount == 0; }));
    ASSERT_EQ(e->TimeRefreshCommands.size(), 9);
    EXPECT_TRUE(receivedInOrder(device, QStringList{"010100051200000100"} + e->TimeRefreshCommands));
    EXPECT_EQ(SlotHeader(e->TimeRefreshCommands, 1), "4740141000");
    EXPECT_EQ(SlotHeader(e->TimeRefreshCommands, 2), "4740141100");
    EXPECT_TRUE(SlotTableHex(e->TimeRefreshCommands).startsWith("102021"));

    // While searching, ticks send nothing; switched off, the timers stop.
    w->Searching = true;
    e->Timer1->OnTimer();
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    w->Searching = false;
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    EXPECT_FALSE(e->Timer1->Enabled());
    EXPECT_EQ(w->Button7->text(), "Open of TDT, TOT, insert");
    EXPECT_EQ(logTexts().last(), "Close of TDT, TOT, insert");
}

TEST(MultiFunGrid, RowsColoursAndEditing) {
    DatFolder dat;
    dat.write(2);
    Glob = new TGlobClass(nullptr);
    {
        TForm_Multi_Fun_MuL w;
        w.resize(900, 600);
        w.show();
        w.PageControl1->setCurrentWidget(w.TabSheet45);
        plat::TStringGrid* g = w.StringGrid1;
        EXPECT_EQ(g->RowCount(), 2);
        EXPECT_EQ((QStringList{g->Cells(0, 0), g->Cells(1, 0), g->Cells(2, 0), g->Cells(3, 0)}),
                  (QStringList{"Output Channel", "Input Channel", "Old   PID( HEX Format( 0001-1FFE))",
                               "New PID( HEX Format( 0001-1FFE))"}));
        // No input read yet: nothing to edit.
        QTest::mouseClick(w.PIDADD, Qt::LeftButton);
        EXPECT_EQ((QStringList{g->Cells(0, 1), g->Cells(1, 1), g->Cells(2, 1), g->Cells(3, 1)}),
                  (QStringList{"1", "1", "0020", "0020"}));
        EXPECT_EQ(g->RowCount(), 3);
        EXPECT_EQ(g->Row(), 1);
        EXPECT_FALSE(g->CanEditCell(2, 1));
        w.InputCount = 1;
        w.OutputCount = 1;
        EXPECT_TRUE(g->CanEditCell(2, 1));
        EXPECT_FALSE(g->CanEditCell(2, 2));

        // Typed into cell (2, 1) as the user does; other characters are dropped.
        struct Case {
            const char* typed;
            const char* shown;
            bool red;
        } const cases[] = {
            {"1FFF", "1FFF", true}, {"1F", "1F", true}, {"0020", "0020", false},
            {"1ffe", "1ffe", false}, {"x1g2", "12", true}, {"123456", "1234", false},
        };
        for (const Case& c : cases) {
            g->setCurrentCell(1, 2);
            QTest::keyClick(g, Qt::Key_F2);
            QWidget* editor = g->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr) << c.typed;
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, c.typed);
            QTest::keyClick(editor, Qt::Key_Return);
            // The view commits after the key and deletes its editor later.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(g->Cells(2, 1), c.shown) << c.typed;
            EXPECT_EQ(g->CellColor(2, 1) == QColor(Qt::red), c.red) << c.typed;
        }
        EXPECT_EQ(g->CellHint(3, 1), "0020---1FFE");
        EXPECT_EQ(g->CellHint(0, 1), "");
        EXPECT_NE(g->CellColor(2, 2), QColor(Qt::red)); // the empty entry row

        // "Del" on the empty last row does nothing; on a data row it goes.
        g->SetRow(2);
        QTest::mouseClick(w.PIDDELL, Qt::LeftButton);
        EXPECT_EQ(g->RowCount(), 3);
        QTest::mouseClick(w.PIDADD, Qt::LeftButton);
        g->SetCells(2, 2, "0100");
        g->SetRow(1);
        QTest::mouseClick(w.PIDDELL, Qt::LeftButton);
        EXPECT_EQ(g->RowCount(), 3);
        EXPECT_EQ(g->Cells(2, 1), "0100");
        EXPECT_EQ(g->Cells(2, 2), "");
    }
    delete Glob;
    Glob = nullptr;
}

// "Send Program Info" with an SDT or NIT of exactly a section's 1024 bytes
// sends it whole, and a standard decoder reads it; one byte more is refused
// with a message and the device receives nothing.
TEST_F(MultiFunOutputs, ATableOneByteOverASectionIsLeftOutAndTheRestGoes) {
    start();
    TTS_TFrom* e = editor(1);
    struct Case {
        const char* table;
        int size;
    };
    for (const Case c : {Case{"SDT", 1024}, Case{"SDT", 1025}, Case{"NIT", 1024}, Case{"NIT", 1025}}) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.size));
        const bool sdtCase = std::string(c.table) == "SDT";
        // One service: the SDT's 15 bytes, 5 of the service, its descriptors.
        auto* pat = patList({{7, 0x100}});
        auto* s = sdt(1, 1, service(7, 0, 1, 4, 0, descriptorsOfBytes(sdtCase ? c.size - 20 : 40)));
        auto* p = pmt(7, 0x101, nullptr, stream(0x02, 0x101));
        w->ShowInputInEditor(e, 1, pat, s, {p}, nullptr);
        FreePatList(pat);
        FreeSdt(s);
        FreePmt(p);
        plat::TTreeNode* program = e->InputNode(1)->Item(0);
        if (program->StateIndex() != plat::csChecked)
            e->TSTreeView->ToggleByUser(program);
        if (!sdtCase) {
            // The output's NIT: 16 bytes and its network descriptors.
            if (e->GroupNode("NIT")->Count() == 0) {
                e->TSTreeView->SetSelected(e->GroupNode("NIT"));
                e->N1Click();
            }
            plat::TTreeNode* entry = e->GroupNode("NIT")->Item(0);
            if (entry->StateIndex() != plat::csChecked)
                e->TSTreeView->ToggleByUser(entry);
            TNitInfo* nit = e->NitDataOf(entry)->Nit;
            FreeDescriptorList(nit->descriptors);
            nit->descriptors = descriptorsOfBytes(c.size - 16, 0x40);
        }
        device.clearReceived();
        const uint16_t version = e->PsiVersion;
        ScriptedDialogs dialogs;
        e->Button2->Click();
        if (c.size <= 1024) {
            EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
            const std::vector<uint8_t> packets = SlotPackets(e->UploadCommands);
            const SectionList sections = SectionsFromPackets(packets, sdtCase ? 0x11 : 0x10);
            ASSERT_EQ(sections.size(), 1u);
            EXPECT_EQ(int(sections[0].size()), c.size);
            EXPECT_TRUE(sdtCase ? bool(DecodeSdt(sections)) : bool(DecodeNit(sections)));
            ASSERT_TRUE(turnUntil(channel, [&] { return w->OutstandingCount == 0; }));
            EXPECT_FALSE(device.received().isEmpty());
        } else {
            // The table is left out alone and named; the rest goes.
            EXPECT_EQ(dialogs.texts(),
                      QStringList{QStringLiteral("The %1 section is %2 bytes; a section holds at most 1024. %3")
                                      .arg(c.table)
                                      .arg(c.size)
                                      .arg(sdtCase ? "Remove services or their descriptors."
                                                   : "Remove transport streams or descriptors.")});
            EXPECT_EQ(e->PsiVersion, (version + 1) % 32);
            const std::vector<uint8_t> packets = SlotPackets(e->UploadCommands);
            EXPECT_TRUE(SectionsFromPackets(packets, sdtCase ? 0x11 : 0x10).empty());
            EXPECT_FALSE(SectionsFromPackets(packets, 0x00).empty());
            ASSERT_TRUE(turnUntil(channel, [&] { return w->OutstandingCount == 0; }));
            EXPECT_FALSE(device.received().isEmpty());
        }
    }
}
