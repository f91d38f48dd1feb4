// The multi-function multiplexer's window against a fake that keeps its
// registers, loaded from Hubdesk.Dat into the real main window: the first
// read and the reads its replies add, the input tree and output pages, the
// version and model, the status, the tuner settings typed and written, and
// the PID maps in the grid.
#include "DeviceWindowFixture.h"

#include "common/UploadPlan.h"
#include "FakeMultiFunMux.h"

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/StringGrid.h"
#include "common/Crc32Mpeg2.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeRules.h"
#include "tests/support/DvbPsiEncoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionBehind.h"
#include "tests/support/SectionDemux.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

using devmgrtest::FakeRegisterDevice;
using testsupport::ScriptedDialogs;

namespace {

class MultiFunWindow : public devmgrtest::DeviceWindowTest {
protected:
    devmgrtest::FakeMultiFunMux mux{device};
    FakeRegisterDevice& fake = mux.regs;
    TForm_Multi_Fun_MuL* w = nullptr;

    void SetUp() override { mux.holdTwoInputsTwoOutputs(); }
    void open(int lag = 2) {
        w = load<TForm_Multi_Fun_MuL>(2, 3, lag);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settle());
    }
    // The sections a search of the first input captures into the buffers:
    // PAT, SDT, CAT, NIT and the PMTs of programmes 1 (unless left out) and 2.
    void searchBuffers(bool firstPmt = true) {
        mux.setBuffer(0, mux.section(0x0000, 0x00));
        mux.setBuffer(1, mux.section(0x0011, 0x42));
        mux.setBuffer(2, mux.section(0x0001, 0x01));
        mux.setBuffer(3, mux.section(0x0010, 0x40));
        if (firstPmt)
            mux.setBuffer(4, mux.section(0x1000, 0x02, 1));
        mux.setBuffer(5, mux.section(0x1001, 0x02, 2));
    }
    // The first output's page, shown by a click on its tab: its editor.
    TTS_TFrom* firstOutputPage() {
        QTabBar* tabs = w->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        return w->OutputEditors[0];
    }
    // A click on the check box of a node of an output editor's tree.
    static void toggle(TTS_TFrom* e, plat::TTreeNode* node) {
        e->TSTreeView->scrollToItem(node);
        QTest::mouseClick(e->TSTreeView->viewport(), Qt::LeftButton, {}, e->TSTreeView->StateImageRect(node).center());
    }
    // A fresh main window loads the device again and reads it in by a tree
    // click: inputs, then outputs.
    void reopen() {
        form.reset();
        form = std::make_unique<TFormMain>();
        form->show();
        QApplication::setActiveWindow(form.get());
        plat::processMessages();
        record = Glob->Devices.at(0);
        w = dynamic_cast<TForm_Multi_Fun_MuL*>(record->DeviceForm);
        ASSERT_NE(w, nullptr);
        channel = record->SendThread;
        channel->BeginStepping();
        ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
        showByTreeClick();
        ASSERT_TRUE(settle());
    }
    // Nothing queued, nothing in flight, no read chain or search running.
    bool settle() {
        return turnUntil([&] {
            return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                   !w->ReadingAllInputs && !w->Searching && w->OutputReadIndex == -1;
        }, 800);
    }
    QStringList framesSince(qsizetype from) { return fake.frames().mid(from); }
    // What follows `head` in the last frame since `from` that begins with it.
    QString lastFrameSince(qsizetype from, const QString& head) {
        QString rest;
        for (const QString& f : framesSince(from))
            if (f.startsWith(head))
                rest = f.mid(head.size());
        return rest;
    }
    // The sections of the 49 packets the device keeps for an output, by table_id.
    std::map<int, fixtures::SectionList> heldTables(int output) {
        const QByteArray packets = mux.psi(output);
        fixtures::SectionDemux demux;
        demux.Feed(reinterpret_cast<const uint8_t*>(packets.constData()), size_t(packets.size()));
        std::map<int, fixtures::SectionList> byTable;
        for (const auto& section : demux.sections())
            byTable[section.bytes[0]].push_back(section.bytes);
        return byTable;
    }
    void reply(const QString& hex) {
        w->ReplyList.Add(hex);
        TMessage m;
        m.WParam = DeviceData;
        w->HandleDeviceMessage(m);
    }
    void clickInput(int input) {
        plat::TTreeNode* node = w->InputNodes[size_t(input)];
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                          w->ChanelList->visualItemRect(node).center());
    }
    // How the configuration read ended: its first "Read Complete!" or
    // "Read Failed!" (the program reads it chains log their own).
    QString configurationReadDone() const {
        const QStringList log = logTexts();
        for (const QString& line : log.mid(std::max<qsizetype>(log.indexOf("Reading Parameter ..."), 0)))
            if (line == "Read Failed!" || line == "Read Complete!")
                return line;
        return {};
    }
    static void type(plat::TEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

namespace {

QString request(int buffer, const char* rest) {
    return "0101000E1210000A" + hd::ToHex(quint64(buffer), 2) + QString::fromLatin1(rest);
}

QString fetch(int buffer) {
    return "0102000512300001" + hd::ToHex(quint64(buffer), 2);
}

} // namespace

TEST_F(MultiFunWindow, TheFirstShowReadsTheDeviceAndBuildsInputsAndOutputs) {
    open();
    const QStringList frames = fake.frames();
    ASSERT_GE(frames.size(), 5);
    EXPECT_EQ(frames.mid(0, 5), (QStringList{"01020002FFF0", "010200021350", "010200021360", "010200021310",
                                             "010200021140"}));
    // The kinds read the tuner input; the enables the two outputs'
    // parameters and PID maps.
    EXPECT_EQ(frames.mid(5, 11), (QStringList{"010200021000", "010200021300", "010200021301", "010200021302",
                                              "0102000612A000020000", "0102000612A000020001", "010200021303",
                                              "010200021304", "010200021305", "0102000612A000020100",
                                              "0102000612A000020101"}));
    // Then the read chain: each input's buffers from 0 (none held: both fail).
    EXPECT_EQ(frames.mid(16, 4), (QStringList{"010100051200000100", "010200051230000100", "010100051200000101",
                                              "010200051230000100"}));
    EXPECT_EQ(w->PollList.Snapshot(), QStringList{"010200021310"});
    EXPECT_EQ(w->Label79->text(), "03.01.00.02.05");
    EXPECT_EQ(w->HardwareVersion, 3);
    const QStringList logs = logTexts();
    const qsizetype read = logs.indexOf("Reading Parameter ...");
    ASSERT_GE(read, 0) << logs.join("|").toStdString();
    EXPECT_EQ(logs.mid(read), (QStringList{"Reading Parameter ...", "Read Complete!", "Read 1 Channel Programs.",
                                           "Read Failed!", "Read 2 Channel Programs.", "Read Failed!",
                                           "Read Output 1 Channel Programs.", "Read Complete!",
                                           "Read Output 2 Channel Programs.", "Read Complete!"}));
    // The outputs' read-backs: select, then the seven blocks, each.
    QStringList readBack;
    for (int o = 0; o < 2; ++o) {
        readBack << "01010005110000010" + QString::number(o);
        for (int b = 0; b < 7; ++b)
            readBack << "01020005111000010" + QString::number(b);
    }
    EXPECT_EQ(frames.mid(frames.size() - 16), readBack);
    EXPECT_EQ(w->OutstandingCount, 0);

    // Two inputs with their groups, the rates and locks of the status.
    ASSERT_EQ(w->InputCount, 2);
    ASSERT_EQ(w->ChanelList->Items.Count(), 10);
    EXPECT_EQ(w->InputNodes[0]->Text(), "Enter1:38.01/Mbps");
    EXPECT_EQ(w->InputNodes[1]->Text(), "Enter2:1.50/Mbps");
    EXPECT_EQ(devmgrtest::SubtreeTexts(w->InputNodes[0]), (QStringList{"CAT", "PMT", "NIT", "Other"}));
    EXPECT_EQ(w->InputNodes[0]->ImageIndex(), 0);
    EXPECT_EQ(w->InputNodes[1]->ImageIndex(), 1);
    EXPECT_EQ(w->InputRecords[0]->Kind, 2);
    EXPECT_EQ(w->InputRecords[0]->LocalOscillator, 10750u);
    EXPECT_EQ(w->InputRecords[1]->Kind, 1);

    // Two output pages after the input page, with their registers and values.
    ASSERT_EQ(w->OutputCount, 2);
    ASSERT_EQ(w->OutputEditors.size(), 2u);
    EXPECT_EQ(w->PageControl1->count(), 4);
    EXPECT_EQ(w->PageControl1->tabText(1), "Output Channel 1");
    EXPECT_EQ(w->PageControl1->tabText(2), "Output Channel 2");
    EXPECT_EQ(w->PageControl1->tabText(3), "PID Map");
    TTS_TFrom* second = w->OutputEditors[1];
    EXPECT_EQ(second->OnidRegister, "1303");
    EXPECT_EQ(second->TransportStreamId, 6);
    EXPECT_EQ(second->OutputRate, 30001u);
    EXPECT_EQ(second->OriginalNetworkId, 0x3001);
    EXPECT_EQ(w->OutputEditors[0]->RootNode()->Text(), "Output Channel 1___24.00/Mbps");
    // Time insertion from the selection block.
    EXPECT_TRUE(w->OutputEditors[0]->TdtInserted);
    EXPECT_FALSE(w->OutputEditors[0]->TotInserted);
    EXPECT_EQ(w->OutputEditors[0]->Edit4->Text(), "8");
    EXPECT_EQ(w->OutputEditors[0]->TimeDifference, 8);
    EXPECT_EQ(w->OutputSelectionBlock[4 + 802], 8);
    // The PID map of output 2, input 2: its one pass-through entry.
    ASSERT_EQ(w->StringGrid1->RowCount(), 3);
    EXPECT_EQ((QStringList{w->StringGrid1->Cells(0, 1), w->StringGrid1->Cells(1, 1), w->StringGrid1->Cells(2, 1),
                           w->StringGrid1->Cells(3, 1)}),
              (QStringList{"2", "2", "0064", "01F4"}));
    // The grid's output and input cells are drop-down lists of the device's.
    QTabBar* pages = w->PageControl1->tabBar();
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(3).center());
    for (int col = 0; col < 2; ++col) {
        SCOPED_TRACE(col);
        w->StringGrid1->setCurrentCell(1, col);
        QTest::keyClick(w->StringGrid1, Qt::Key_F2);
        auto* list = w->StringGrid1->viewport()->findChild<QComboBox*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(1), "2");
        EXPECT_EQ(list->currentText(), "2");
        // Picking the other number puts it into the cell.
        list->setCurrentIndex(0);
        QTest::keyClick(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w->StringGrid1->Cells(col, 1), "1");
        w->StringGrid1->SetCells(col, 1, "2");
    }
    EXPECT_TRUE(w->StringGrid1->PickList(2, 1).isEmpty());
    // A row of output 1 with a PID below 0020 (its cell shown red) goes out
    // with the output's send as any other pass-through pair; a PID past
    // 1FFE is left out.
    w->AddGridRow(0, 0, "0010", "0100");
    w->AddGridRow(0, 0, "1FFF", "0200");
    {
        ScriptedDialogs none;
        w->SendOutputClick(0);
        EXPECT_GT(w->CommandQueue.Count(), 0);
        const QStringList queued = w->CommandQueue.Snapshot();
        const QString map = "0101040612A00402" "0000" "A010A100";
        EXPECT_EQ(std::count_if(queued.begin(), queued.end(), [&](const QString& c) { return c.startsWith(map); }), 1)
            << queued.join(' ').left(400).toStdString();
        for (const QString& c : queued)
            EXPECT_FALSE(c.startsWith("0101040612A00402") && c.contains("BFFF")) << c.left(40).toStdString();
    }
    ASSERT_TRUE(settle());
    // Everything the user starts is enabled.
    EXPECT_TRUE(w->Button7->isEnabled());
    EXPECT_TRUE(w->ChanelList->isEnabled());
    EXPECT_TRUE(w->OutputEditors[1]->Button2->isEnabled());
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_TRUE(w->OutputEditors[1]->Button2->isVisible());
    // The toolbar's save writes nothing for this window.
    EXPECT_FALSE(form->ToolButton10->isEnabled());

    // A PID map for an input or output the window does not have is ignored.
    QByteArray far(1026, char(0xFF));
    far[0] = 1, far[1] = 5;
    far.replace(2, 4, QByteArray::fromHex("A064A1F4"));
    const int rows = w->StringGrid1->RowCount();
    reply("01030406" "12A00402" + hd::BytesToHex(far));
    EXPECT_EQ(w->StringGrid1->RowCount(), rows);
    // So is a tuner item of an input it does not have.
    reply("01030013" "1005000F" + QString(30, '0'));
    EXPECT_EQ(w->InputRecords.size(), 2u);
}

TEST_F(MultiFunWindow, StatusVersionAndModel) {
    open();
    struct StatusCase {
        const char* flags;
        const char* text;
        bool red;
    };
    for (const StatusCase& c : {StatusCase{"01000100", "TS 1,3 Stream Overflow ", true},
                                StatusCase{"00000000", "Status:Normal", false},
                                StatusCase{"02000000", "TS  Stream Overflow ", true}}) {
        SCOPED_TRACE(c.flags);
        reply("01030040" "1310003C" + QString::fromLatin1(c.flags) + QString(112, '0'));
        EXPECT_EQ(record->StateTile->StatusText, c.text);
        EXPECT_EQ(record->StateTile->StatusColour == TFormStates::AlarmColour, c.red);
    }
    // Hardware 4: the long label and the model asked first.
    reply("0103000A" "FFF00006" "020504010000");
    EXPECT_EQ(w->Label79->text(), "HW:04.01.00(00)   SW:02.05");
    EXPECT_EQ(w->CommandQueue.Snapshot().value(0), "01020002FFF5");
    w->CommandQueue.Clear();
    w->UncountedPending = 0;
    // The model: 3/3 silently, 0/0 refused with "UnKnow ".
    QByteArray model(65, char(0));
    model[1] = 3, model[2] = 3;
    {
        ScriptedDialogs boxes;
        reply("01030045" "FFF50041" + hd::BytesToHex(model));
        EXPECT_EQ(boxes.count(), 0u);
    }
    model[1] = 0, model[2] = 0;
    {
        ScriptedDialogs boxes;
        reply("01030045" "FFF50041" + hd::BytesToHex(model));
        EXPECT_EQ(boxes.texts(), QStringList{"The current hardware version of the device is not paired to add the "
                                             "device, other products directory!This device model is UnKnow  !"});
    }
}

TEST_F(MultiFunWindow, ChineseStatusTexts) {
    open(1);
    EXPECT_EQ(w->PageControl1->tabText(0), "输入通道");
    EXPECT_EQ(w->InputNodes[0]->Text(), "输入1:38.01/Mbps");
    EXPECT_EQ(record->StateTile->StatusText, "状态正常");
    reply("01030040" "1310003C" "01000100" + QString(112, '0'));
    EXPECT_EQ(record->StateTile->StatusText, "TS 1,3 码流溢出 ");
    EXPECT_TRUE(logTexts().contains("参数读取完成!"));
}

TEST_F(MultiFunWindow, TunerSettingsAreTypedAndWritten) {
    open();
    clickInput(0);
    ASSERT_EQ(w->SelectedInput(), 0);
    EXPECT_TRUE(w->RadioButton2->Checked());
    EXPECT_TRUE(w->Edit1->isEnabled());
    EXPECT_EQ(w->Edit2->Text(), "11750");
    EXPECT_EQ(w->Edit3->Text(), "27500");
    EXPECT_EQ(w->Edit4->Text(), "1000");
    EXPECT_EQ(w->ComboBox2->ItemIndex(), 2);
    EXPECT_EQ(w->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(w->GroupBox78->title(), "1:Parameter settings");
    // Letters are dropped; Enter stores at once.
    type(w->Edit1, "1x0750");
    EXPECT_EQ(w->Edit1->Text(), "10750");
    type(w->Edit2, "12000");
    EXPECT_EQ(w->Edit4->Text(), "1250");
    EXPECT_EQ(w->InputRecords[0]->Downlink, 12000u);
    type(w->Edit2, "11750");
    struct WriteCase {
        int hardware;
        QString frame;
    };
    const QString payload = "00002DE6" "00006B6C" "000029FE" "02" "01";
    for (const WriteCase& c : {WriteCase{1, "010100121000000E" + payload}, WriteCase{2, "010100131000000F" + payload + "04"}}) {
        SCOPED_TRACE(c.hardware);
        w->HardwareVersion = c.hardware;
        const qsizetype before = fake.frames().size();
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(framesSince(before), QStringList{c.frame});
        EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Save 1 Channel Programs.", "Save Success!"}));
    }
    // A difference outside 950..2150: the note as the message, nothing sent.
    type(w->Edit2, "10000");
    EXPECT_EQ(w->Edit4->Text(), "750");
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(),
                  QStringList{"Local frequency and the downlink frequency difference must be set between 950-2150"});
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    // A value past 32 bits: "isint", the record as it was.
    w->Edit3->SetText("2147483648");
    {
        ScriptedDialogs boxes;
        EXPECT_FALSE(w->Edit3Exit());
        EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
        EXPECT_EQ(w->InputRecords[0]->SymbolRate, 27500u);
    }
    // The "$" form the integer check takes is stored as its value, and the
    // difference is taken from it.
    w->Edit3->SetText("$6B6C");
    w->Edit2->SetText("$2EE0");
    {
        ScriptedDialogs none;
        EXPECT_TRUE(w->Edit3Exit());
        EXPECT_TRUE(w->Edit2Exit());
        EXPECT_EQ(none.count(), 0u);
    }
    EXPECT_EQ(w->InputRecords[0]->SymbolRate, 27500u);
    EXPECT_EQ(w->InputRecords[0]->Downlink, 12000u);
    EXPECT_EQ(w->Edit4->Text(), "1250");
    // The status refresh is no operation: it leaves the count.
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return fake.frames().size() > before && channel->ReadyToSend; }));
    EXPECT_EQ(framesSince(before), QStringList{"010200021310"});
    EXPECT_EQ(w->OutstandingCount, 0);
    // The ASI input: no tuner settings.
    clickInput(1);
    EXPECT_TRUE(w->RadioButton1->Checked());
    EXPECT_FALSE(w->RadioButton2->isEnabled());
    EXPECT_FALSE(w->Edit1->isEnabled());
    EXPECT_EQ(w->Edit1->Text(), "0");
}

// Input 1's tuner item as the device answers it in the first read, what the
// user then sets, and what "保存参数" sends: a field that never came is not
// shown as the device's, and the item goes back only once the user set
// every field of it that did not come.
struct TunerItemRow {
    const char* name;
    int bytes;                // of the 15 the device holds; -1 the completion alone
    QStringList set;          // "LO", "SR", "Pol", "22K", "Mode"
    const char* readDone;     // "" when not judged here
    const char* sent;         // the item written, "" for none (the box)
};

class MultiFunTunerItem : public MultiFunWindow, public ::testing::WithParamInterface<TunerItemRow> {};

TEST_P(MultiFunTunerItem, TheSaveSendsOnlyWhatCameOrWasSet) {
    const TunerItemRow& row = GetParam();
    const QByteArray held = fake.reg(0x1000);
    if (row.bytes < 0)
        device.addRule(testsupport::FakeRule::exact(QByteArray::fromHex("010200021000"),
                                                    QByteArray::fromHex("01080000")));
    else
        fake.set(0x1000, held.left(row.bytes));
    open();
    if (*row.readDone)
        EXPECT_EQ(configurationReadDone(), row.readDone);
    clickInput(0);
    ASSERT_TRUE(w->RadioButton2->Checked());
    const int came = std::max(row.bytes, 0);
    // What came is shown, what did not stays empty.
    EXPECT_EQ(w->Edit2->Text(), came >= 4 ? "11750" : "");
    EXPECT_EQ(w->Edit3->Text(), came >= 8 ? "27500" : "");
    EXPECT_EQ(w->Edit1->Text(), came >= 12 ? "10750" : "");
    EXPECT_EQ(w->ComboBox2->ItemIndex(), came >= 13 ? 2 : -1);
    EXPECT_EQ(w->ComboBox1->ItemIndex(), came >= 14 ? 1 : -1);
    EXPECT_EQ(w->ComboBox15->ItemIndex(), came >= 15 ? 0 : -1);
    EXPECT_EQ(w->Edit4->Text(), came >= 12 ? "1000" : "");
    const auto pick = [](plat::TComboBox* box, int index) {
        box->setFocus();
        for (int i = 0; i < 4 && box->ItemIndex() != index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    };
    if (row.set.contains("LO"))
        type(w->Edit1, "10750");
    if (row.set.contains("SR"))
        type(w->Edit3, "30000");
    if (row.set.contains("Pol"))
        pick(w->ComboBox2, 2);
    if (row.set.contains("22K"))
        pick(w->ComboBox1, 1);
    if (row.set.contains("Mode"))
        pick(w->ComboBox15, 1);
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts(), *row.sent ? QStringList{}
                                           : QStringList{"Not read whole from the device, left out: 1000"});
    }
    QStringList tunerSets;
    for (const QString& frame : framesSince(before))
        if (frame.startsWith("01010013"))
            tunerSets << frame;
    if (*row.sent) {
        EXPECT_EQ(tunerSets, QStringList{"010100131000000F" + QString::fromLatin1(row.sent)});
        EXPECT_EQ(logTexts().last(), "Save Success!");
    } else {
        EXPECT_EQ(tunerSets, QStringList{});
        EXPECT_EQ(fake.reg(0x1000).toHex(), (row.bytes < 0 ? held : held.left(row.bytes)).toHex());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiFunTunerItem,
    ::testing::Values(
        TunerItemRow{"Whole", 15, {}, "Read Complete!", "00002DE600006B6C000029FE020104"},
        TunerItemRow{"WithoutSwitchAndMode", 13, {}, "Read Failed!", ""},
        TunerItemRow{"WithoutSwitchAndModeThe22KSet", 13, {"22K"}, "Read Failed!", ""},
        TunerItemRow{"WithoutSwitchAndModeARateSetInsideWhatCame", 13, {"SR"}, "Read Failed!", ""},
        TunerItemRow{"WithoutSwitchAndModeBothSet", 13, {"22K", "Mode"}, "Read Failed!",
                     "00002DE600006B6C000029FE020105"},
        TunerItemRow{"CutInsideTheSymbolRate", 6, {"LO", "Pol", "22K", "Mode"}, "Read Failed!", ""},
        TunerItemRow{"CutInsideTheSymbolRateAllSet", 6, {"LO", "SR", "Pol", "22K", "Mode"}, "Read Failed!",
                     "00002DE600007530000029FE020105"},
        TunerItemRow{"Empty", 0, {}, "Read Failed!", ""},
        TunerItemRow{"CompletionAlone", -1, {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What the user set of a tuner item that came short belongs to the inputs
// of that read: the next configuration read rebuilds them, and the same
// short item then goes back only once its missing fields are set again.
TEST_F(MultiFunWindow, TunerFieldsSetBeforeAReadAreNotTheNextReadsInputs) {
    const QByteArray held = fake.reg(0x1000);
    fake.set(0x1000, held.left(13));
    open();
    clickInput(0);
    const auto pick = [](plat::TComboBox* box, int index) {
        box->setFocus();
        for (int i = 0; i < 4 && box->ItemIndex() != index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    };
    pick(w->ComboBox1, 1);
    pick(w->ComboBox15, 1);
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settle());
    clickInput(0);
    EXPECT_EQ(w->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(w->ComboBox15->ItemIndex(), -1);
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: 1000"});
    }
    EXPECT_EQ(framesSince(before).filter(QRegularExpression("^01010013")), QStringList{});
    pick(w->ComboBox1, 1);
    pick(w->ComboBox15, 1);
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(framesSince(before).filter(QRegularExpression("^01010013")),
              QStringList{"010100131000000F00002DE600006B6C000029FE020105"});
}

// The model item of a hardware 4 device in the first read: only a whole item
// of another model is told and disconnected; a short one fails the read.
struct ModelItemRow {
    const char* name;
    QByteArray data;
    bool refused;
    const char* readDone;
};

class MultiFunModelItem : public MultiFunWindow, public ::testing::WithParamInterface<ModelItemRow> {};

TEST_P(MultiFunModelItem, OnlyAWholeItemOfAnotherModelIsRefused) {
    const ModelItemRow& row = GetParam();
    fake.set(0xFFF0, QByteArray::fromHex("020504010000"));
    fake.set(0xFFF5, row.data);
    ScriptedDialogs boxes;
    w = load<TForm_Multi_Fun_MuL>(2, 3, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    if (row.refused) {
        ASSERT_TRUE(turnUntil([&] { return boxes.count() > 0; }));
        EXPECT_EQ(boxes.texts(), QStringList{"The current hardware version of the device is not paired to add the "
                                             "device, other products directory!This device model is UnKnow  !"});
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        EXPECT_TRUE(turnUntil([&] { return !channel->LoggedIn.load(); }));
        return;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(channel->Connected());
    EXPECT_TRUE(channel->LoggedIn.load());
    EXPECT_EQ(configurationReadDone(), row.readDone);
    EXPECT_FALSE(logTexts().contains("Connection  failed!") &&
                 logTexts().lastIndexOf("Connection  failed!") > logTexts().indexOf("Reading Parameter ..."));
    // The read went on to the inputs and outputs.
    EXPECT_EQ(w->OutputEditors.size(), 2u);
}

namespace {

QByteArray modelItem(int category, int model) {
    QByteArray data(65, char(0));
    data[1] = char(category), data[2] = char(model);
    return data;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiFunModelItem,
    ::testing::Values(ModelItemRow{"WholeOfThisModel", modelItem(2, 4), false, "Read Complete!"},
                      ModelItemRow{"WholeUnknown", modelItem(0, 0), true, ""},
                      ModelItemRow{"CategoryAlone", modelItem(2, 4).left(2), false, "Read Failed!"},
                      ModelItemRow{"WithoutTheName", modelItem(2, 4).left(3), false, "Read Failed!"},
                      ModelItemRow{"ShortOfAnotherModel", modelItem(0, 0).left(3), false, "Read Failed!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MultiFunWindow, ALoginReadsTheVersionAndADisconnectionHidesThePages) {
    open();
    TMessage m;
    m.WParam = DeviceDisconnected;
    w->HandleDeviceMessage(m);
    EXPECT_FALSE(w->PageControl1->isVisible());
    EXPECT_EQ(w->OutstandingCount, -1);
    EXPECT_FALSE(w->Button7->isEnabled());
    // Every editor's operation buttons and tree go with the window's.
    const auto editorControls = [&](TTS_TFrom* e) {
        return std::vector<QWidget*>{e->Button1, e->Button2, e->Button3, e->Button6, e->Button7, e->Button8,
                                     e->Button9, e->Button10, e->Button11, e->Button15, e->TSTreeView};
    };
    for (TTS_TFrom* e : w->OutputEditors)
        for (QWidget* c : editorControls(e))
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    m.WParam = DeviceLoggedIn;
    w->HandleDeviceMessage(m);
    EXPECT_TRUE(w->PageControl1->isVisible());
    EXPECT_TRUE(w->Button7->isEnabled());
    for (TTS_TFrom* e : w->OutputEditors)
        for (QWidget* c : editorControls(e))
            EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    const qsizetype before = fake.frames().size();
    ASSERT_TRUE(drain());
    EXPECT_EQ(framesSince(before), QStringList{"01020002FFF0"});
}

// The read chain after the first read: every input's buffers until its
// last PMT, two PMTs arriving in one item; then a read of one input alone.
TEST_F(MultiFunWindow, TheReadChainReadsEveryInputsBuffers) {
    const QByteArray pat = mux.section(0x0000, 0x00);
    ASSERT_FALSE(pat.isEmpty());
    mux.setBuffer(0, pat);
    mux.setBuffer(1, mux.section(0x0011, 0x42));
    mux.setBuffer(2, mux.section(0x0001, 0x01));
    mux.setBuffer(3, mux.section(0x0010, 0x40));
    mux.setBuffer(4, mux.section(0x1000, 0x02, 1) + mux.section(0x1001, 0x02, 2));
    open();
    QStringList chain;
    for (int input = 0; input < 2; ++input) {
        chain << "01010005120000010" + QString::number(input);
        for (int b = 0; b <= 4; ++b)
            chain << fetch(b);
    }
    const QStringList frames = fake.frames();
    EXPECT_EQ(frames.mid(frames.size() - 16 - chain.size(), chain.size()), chain);
    const QStringList logs = logTexts();
    const qsizetype at = logs.indexOf("Read 1 Channel Programs.");
    ASSERT_GE(at, 0);
    // An input's "Read Complete!" follows what the read of the next logs.
    EXPECT_EQ(logs.mid(at, 9), (QStringList{"Read 1 Channel Programs.", "Reading Program  1/2  Finished .",
                                            "Reading Program  2/2  Finished .", "Read 2 Channel Programs.",
                                            "Read Complete!", "Reading Program  1/2  Finished .",
                                            "Reading Program  2/2  Finished .", "Read Output 1 Channel Programs.",
                                            "Read Complete!"}));
    for (int input = 0; input < 2; ++input) {
        SCOPED_TRACE(input);
        EXPECT_TRUE(w->InputRecords[size_t(input)]->ReadComplete);
        EXPECT_EQ(w->InputRecords[size_t(input)]->Pmts.size(), 2u);
        plat::TTreeNode* pmt = devmgrtest::ChildNamed(w->InputNodes[size_t(input)], "PMT");
        ASSERT_EQ(pmt->Count(), 2);
        EXPECT_EQ(pmt->Item(1)->Count(), 1);
        EXPECT_EQ(devmgrtest::ChildNamed(w->InputNodes[size_t(input)], "CAT")->Count(), 1);
        for (TTS_TFrom* editor : w->OutputEditors)
            EXPECT_EQ(editor->InputNode(input)->Count(), 2);
    }
    EXPECT_TRUE(w->Button2->isEnabled());

    // One input alone: no chain to the next.
    clickInput(1);
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    const QStringList one = framesSince(before);
    ASSERT_EQ(one.size(), 6);
    EXPECT_EQ(one[0], "010100051200000101");
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    EXPECT_EQ(devmgrtest::ChildNamed(w->InputNodes[1], "PMT")->Count(), 2);
}

// A read ends within its limit whatever the buffers hold (a device whose
// spare buffers are zero-filled, each such buffer reading as a PAT; a table
// in every buffer), keeping what it read; a normal read ends as before.
TEST_F(MultiFunWindow, AReadEndsWithinItsLimitKeepingWhatItRead) {
    open();
    const QByteArray pat = mux.section(0x0000, 0x00), sdt = mux.section(0x0011, 0x42),
                     pmt1 = mux.section(0x1000, 0x02, 1), pmt2 = mux.section(0x1001, 0x02, 2);
    struct Case {
        const char* name;
        std::vector<QByteArray> buffers;
        QByteArray spare;
        int fetches;
        bool complete;
        bool firstProgramStreams;
    };
    const Case cases[] = {
        {"zero-filled after a missing PMT", {pat, sdt, pmt1}, QByteArray(1030, '\0'), 11, false, true},
        {"the same SDT in every buffer", {pat}, sdt, 11, false, false},
        {"a NIT in every buffer", {pat}, mux.section(0x0010, 0x40), 11, false, false},
        {"a CAT in every buffer", {pat}, mux.section(0x0001, 0x01), 11, false, false},
        {"PAT, SDT and both PMTs", {pat, sdt, pmt1, pmt2}, {}, 4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mux.clearBuffers();
        for (size_t b = 0; b < c.buffers.size(); ++b)
            mux.setBuffer(int(b), c.buffers[b]);
        mux.setSpare(c.spare);
        clickInput(0);
        const qsizetype before = fake.frames().size();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const QStringList fetches = framesSince(before).filter(QRegularExpression("^0102000512300001"));
        QStringList expected;
        for (int b = 0; b < c.fetches; ++b)
            expected << fetch(b);
        EXPECT_EQ(fetches, expected);
        EXPECT_EQ(logTexts().last(), c.complete ? "Read Complete!" : "Read Failed!");
        EXPECT_EQ(w->InputRecords[0]->ReadComplete, c.complete);
        // The PAT's programs stay, with what their PMTs brought.
        plat::TTreeNode* programs = devmgrtest::ChildNamed(w->InputNodes[0], "PMT");
        ASSERT_EQ(programs->Count(), 2);
        EXPECT_EQ(programs->Item(0)->Count() > 0, c.firstProgramStreams);
        for (TTS_TFrom* editor : w->OutputEditors)
            EXPECT_EQ(editor->InputNode(0)->Count(), 2);
        EXPECT_TRUE(w->Button2->isEnabled());
        EXPECT_TRUE(w->Button1->isEnabled());
    }
}

// Two PMTs captured in one buffer: both parsed from the one reply, and
// exactly the second PMT's request and fetch leave the queue.
TEST_F(MultiFunWindow, ASearchTakesTwoPmtsFromOneBuffer) {
    fake.set(0x1380, QByteArray::fromHex("0200000000000000"));
    mux.pmtsTogether();
    open();
    clickInput(0);
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    // A time-table command queued meanwhile is sent all the same.
    w->CommandQueue.Add(QStringLiteral("0101000512000001" "01"));
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    EXPECT_TRUE(frames.contains("010100051200000101"));
    EXPECT_EQ(frames.mid(frames.size() - 2), (QStringList{request(3, "091000020000000100"), fetch(3)}));
    EXPECT_FALSE(frames.contains(request(4, "091001020000000200")));
    EXPECT_EQ(logTexts().mid(logTexts().size() - 3),
              (QStringList{"Searching Program  1/2  Finished .", "Searching Program  2/2  Finished .",
                           "Searching Complete!"}));
    plat::TTreeNode* pmt = devmgrtest::ChildNamed(w->InputNodes[0], "PMT");
    ASSERT_EQ(pmt->Count(), 2);
    EXPECT_EQ(pmt->Item(1)->Count(), 1);
    EXPECT_EQ(w->InputRecords[0]->Pmts.size(), 2u);
}

// A PMT behind another in a buffer has arrived only when it came whole: a
// search leaves the request and fetch of its program queued, which bring
// it whole; a read takes the next buffer; nothing is stored from the cut
// bytes.
TEST_F(MultiFunWindow, APmtBehindAnotherInItsBufferIsTakenOnlyWhole) {
    fake.set(0x1380, QByteArray::fromHex("0200000000000000"));
    open();
    for (const testsupport::SectionBehindRow& row : testsupport::kSectionBehindRows) {
        if (row.lengthPastItem)
            continue;
        SCOPED_TRACE(row.what);
        mux.clearBuffers();
        mux.pmtsTogether(row);
        const auto programsTaken = [&](const QStringList& logs, const QStringList& ending) {
            EXPECT_EQ(logs.mid(logs.size() - 3), ending);
            ASSERT_EQ(w->InputRecords[0]->Pmts.size(), 2u);
            for (const TPmtInfo* pmt : w->InputRecords[0]->Pmts)
                EXPECT_NE(pmt, nullptr);
            plat::TTreeNode* programs = devmgrtest::ChildNamed(w->InputNodes[0], "PMT");
            ASSERT_EQ(programs->Count(), 2);
            EXPECT_EQ(programs->Item(0)->Count(), 1);
            EXPECT_EQ(programs->Item(1)->Count(), 1);
        };

        // The search: program 1's buffer 3 carries program 2's PMT behind.
        clickInput(0);
        qsizetype before = fake.frames().size();
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        QStringList frames = framesSince(before);
        EXPECT_TRUE(frames.contains(request(3, "091000020000000100")));
        EXPECT_EQ(frames.contains(request(4, "091001020000000200")), !row.Whole());
        EXPECT_EQ(frames.contains(fetch(4)), !row.Whole());
        programsTaken(logTexts(), {"Searching Program  1/2  Finished .", "Searching Program  2/2  Finished .",
                                   "Searching Complete!"});

        // The read of the buffers that search left.
        before = fake.frames().size();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(settle());
        frames = framesSince(before).filter(QRegularExpression("^0102000512300001"));
        EXPECT_EQ(frames, (QStringList{fetch(0), fetch(1), fetch(2), fetch(3)} << (row.Whole() ? QStringList()
                                                                                              : QStringList{fetch(4)})));
        programsTaken(logTexts(), {"Reading Program  1/2  Finished .", "Reading Program  2/2  Finished .",
                                   "Read Complete!"});
        EXPECT_TRUE(w->InputRecords[0]->ReadComplete);
    }
}

namespace {

struct PresenceCase {
    const char* presence;
    QStringList tables; // after the PAT's request and fetch
    int firstPmt;
};

class MultiFunSearch : public MultiFunWindow, public ::testing::WithParamInterface<PresenceCase> {};

} // namespace

// Hardware 3: the tables the input's presence byte lacks are not asked for
// and use no buffer (the other SDT always uses one).
TEST_P(MultiFunSearch, ASearchAsksForWhatTheInputHasAndFillsBothTrees) {
    const PresenceCase& c = GetParam();
    {
        fake.set(0x1380, QByteArray::fromHex(c.presence) + QByteArray(7, char(0)));
        open();
        clickInput(0);
        const qsizetype before = fake.frames().size();
        const qsizetype logged = logTexts().size();
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        EXPECT_TRUE(w->Searching);
        EXPECT_FALSE(w->Button1->isEnabled());
        ASSERT_TRUE(settle());
        QStringList want = {"0101000413900000", "0102000413800000", "010100051200000100",
                            request(0, "000000000000000000"), fetch(0)};
        want << c.tables;
        want << request(c.firstPmt, "091000020000000100") << fetch(c.firstPmt)
             << request(c.firstPmt + 1, "091001020000000200") << fetch(c.firstPmt + 1);
        EXPECT_EQ(framesSince(before), want);
        const QStringList logs = logTexts().mid(logged);
        EXPECT_TRUE(logs.contains("Total 2 TV Programs."));
        EXPECT_EQ(logs.mid(logs.size() - 3), (QStringList{"Searching Program  1/2  Finished .",
                                                          "Searching Program  2/2  Finished .",
                                                          "Searching Complete!"}));
        EXPECT_TRUE(w->Button1->isEnabled());
        EXPECT_TRUE(w->OutputEditors[0]->Button2->isEnabled());

        // The input tree: programs with names and streams; CAT and NIT when found.
        plat::TTreeNode* pmt = devmgrtest::ChildNamed(w->InputNodes[0], "PMT");
        ASSERT_EQ(pmt->Count(), 2);
        EXPECT_TRUE(pmt->Item(0)->Text().startsWith("Program No.:1 Hubdesk Programme One"));
        EXPECT_EQ(pmt->Item(1)->Item(0)->Text(), "MPEG-1 Audio");
        const bool all = c.firstPmt == 5;
        const QStringList cat = devmgrtest::SubtreeTexts(devmgrtest::ChildNamed(w->InputNodes[0], "CAT"));
        const QStringList nit = devmgrtest::SubtreeTexts(devmgrtest::ChildNamed(w->InputNodes[0], "NIT"));
        EXPECT_EQ(cat.isEmpty(), !all);
        EXPECT_EQ(nit.value(0), all ? "Network_id:3001" : "");
        // Both editors: the input's programs, CA entry and NIT.
        for (TTS_TFrom* editor : w->OutputEditors) {
            plat::TTreeNode* item = editor->InputNode(0);
            ASSERT_EQ(item->Count(), 2);
            EXPECT_TRUE(item->Item(0)->Text().contains("Hubdesk Programme One"));
            EXPECT_EQ(item->Item(0)->StateIndex(), plat::csUnchecked);
            EXPECT_EQ(editor->GroupNode("CAT")->Count(), all ? 1 : 0);
            ASSERT_EQ(editor->GroupNode("NIT")->Count(), all ? 1 : 0);
            if (all)
                EXPECT_EQ(editor->GroupNode("NIT")->Item(0)->Text(), "1___Network_id:3001");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presence, MultiFunSearch,
    ::testing::Values(PresenceCase{"02", {request(1, "010011420000000000"), fetch(1)}, 3},
                      PresenceCase{"07",
                                   {request(1, "010011420000000000"), fetch(1), request(3, "010001010000000000"),
                                    fetch(3), request(4, "010010400000000000"), fetch(4)},
                                   5}),
    [](const ::testing::TestParamInfo<PresenceCase>& info) { return std::string("Presence") + info.param.presence; });

// What an output's "Send Program Info" writes comes back into a fresh
// window's editor by the read chain: the same checks, CA entry and NIT.
TEST_F(MultiFunWindow, AnOutputSentIsReadBackIntoAFreshWindow) {
    searchBuffers();
    open();
    TTS_TFrom* e = firstOutputPage();
    plat::TTreeNode* item = e->InputNode(0);
    ASSERT_EQ(item->Count(), 2);
    toggle(e, item->Item(0));
    toggle(e, item->Item(1));
    // Both inputs carry the same stream: one CA entry and one NIT each.
    ASSERT_EQ(e->GroupNode("CAT")->Count(), 2);
    EXPECT_EQ(e->GroupNode("CAT")->Item(0)->Text(), "1___CA:1");
    toggle(e, e->GroupNode("CAT")->Item(0));
    toggle(e, e->GroupNode("NIT")->Item(0));
    EXPECT_EQ(item->Item(0)->StateIndex(), plat::csChecked);
    EXPECT_EQ(e->GroupNode("NIT")->Item(0)->StateIndex(), plat::csChecked);
    // The output's TS id typed on its root.
    e->TSTreeView->SetSelected(e->RootNode());
    e->Edit9->setFocus();
    e->Edit9->selectAll();
    QTest::keyClicks(e->Edit9, "0123");
    QTest::keyClick(e->Edit9, Qt::Key_Return);
    ASSERT_EQ(e->TransportStreamId, 0x0123);
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // The 49 packets the device keeps decode as the output's tables.
    std::map<int, fixtures::SectionList> byTable = heldTables(0);
    const auto pat = fixtures::DecodePat(byTable[0x00]);
    ASSERT_TRUE(pat.has_value());
    EXPECT_EQ(pat->tsId, 0x0123);
    // Two programmes and the network entry of the checked NIT.
    ASSERT_EQ(pat->programs.size(), 3u);
    for (const auto& [number, pid] : pat->programs)
        if (number != 0)
            EXPECT_TRUE(fixtures::DecodePmt(byTable[0x02], number).has_value()) << number;
    EXPECT_TRUE(fixtures::DecodeSdt(byTable[0x42]).has_value());
    const auto cat = fixtures::DecodeCat(byTable[0x01]);
    ASSERT_TRUE(cat.has_value());
    EXPECT_EQ(cat->descriptors.size(), 1u);
    EXPECT_TRUE(fixtures::DecodeNit(byTable[0x40]).has_value());

    // A fresh window reads inputs, then outputs, and restores the checks.
    const auto freshWindow = [&] {
        reopen();
        ASSERT_FALSE(HasFatalFailure());
        e = w->OutputEditors[0];
        item = e->InputNode(0);
        ASSERT_EQ(item->Count(), 2);
    };
    freshWindow();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(item->Item(0)->StateIndex(), plat::csChecked);
    EXPECT_EQ(item->Item(1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(item->Item(0)->ImageIndex(), OutImageInUse);
    EXPECT_EQ(e->InputNode(1)->Item(0)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(e->GroupNode("CAT")->Item(0)->StateIndex(), plat::csChecked);
    EXPECT_EQ(e->GroupNode("CAT")->Item(1)->StateIndex(), plat::csUnchecked);
    plat::TTreeNode* nit = e->GroupNode("NIT");
    ASSERT_GE(nit->Count(), 1);
    plat::TTreeNode* outputNit = nit->Item(nit->Count() - 1);
    EXPECT_EQ(outputNit->Text(), "9___Network_id:3001");
    EXPECT_EQ(outputNit->StateIndex(), plat::csChecked);
    EXPECT_EQ(e->TransportStreamId, 0x0123);
    EXPECT_EQ(w->OutputEditors[1]->InputNode(0)->Item(0)->StateIndex(), plat::csUnchecked);
    // "Read Program" again: the earlier output NIT is replaced, not doubled.
    QTest::mouseClick(w->PageControl1->tabBar(), Qt::LeftButton, {}, w->PageControl1->tabBar()->tabRect(1).center());
    QTest::mouseClick(e->Button1, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 8);
    ASSERT_TRUE(settle());
    EXPECT_EQ(e->GroupNode("NIT")->Count(), nit->Count());
    EXPECT_EQ(logTexts().last(), "Read Complete!");

    // The first stored pair names a programme the input no longer has: the
    // second pair still takes the second programme of the output's PAT.
    std::vector<int> numbers;
    for (const auto& [number, pid] : pat->programs)
        if (number != 0)
            numbers.push_back(number);
    ASSERT_EQ(numbers.size(), 2u);
    QByteArray selection = mux.regs.reg(0x1140);
    ASSERT_GE(selection.size(), 4);
    ASSERT_EQ(selection.left(4), QByteArray::fromHex("00000001"));
    selection[1] = char(5);
    mux.regs.set(0x1140, selection);
    freshWindow();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(item->Item(0)->StateIndex(), plat::csUnchecked);
    ASSERT_EQ(item->Item(1)->StateIndex(), plat::csChecked);
    const ProgramNodeData* second = e->ProgramDataOf(item->Item(1));
    ASSERT_TRUE(second && second->OutputPat);
    EXPECT_EQ(PsiGet16(second->OutputPat->program_number), numbers[1]);
}

namespace {

struct LeftOutCase {
    const char* what;
    bool pmtRead;  // the first programme's PMT comes with the search
    bool patEntry; // the first programme keeps its output PAT entry
};

void PrintTo(const LeftOutCase& c, std::ostream* os) {
    *os << c.what;
}

class MultiFunLeftOut : public MultiFunWindow, public ::testing::WithParamInterface<LeftOutCase> {};

} // namespace

// A checked programme whose PMT cannot go out, ahead of another: "Send
// Program Info" leaves it out of every table and the selection and names
// it; a fresh window reading the output back gives the other programme its
// own records.
TEST_P(MultiFunLeftOut, AProgrammeLeftOutOfAnUploadLeavesTheOthersTheirOwnRecords) {
    const LeftOutCase& c = GetParam();
    searchBuffers(c.pmtRead);
    open();
    TTS_TFrom* e = firstOutputPage();
    plat::TTreeNode* item = e->InputNode(0);
    ASSERT_EQ(item->Count(), 2);
    ProgramNodeData* first = e->ProgramDataOf(item->Item(0));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->OutputPmt != nullptr, c.pmtRead);
    if (!c.patEntry) {
        FreePatList(first->OutputPat);
        first->OutputPat = nullptr;
    }
    for (int k = 0; k < 2; ++k) {
        toggle(e, item->Item(k));
        ASSERT_EQ(item->Item(k)->StateIndex(), plat::csChecked);
    }
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts(),
                  QStringList{"These programs were left out of the upload (PAT, SDT, PMT and PID map): 1"});
    }
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // On the wire: the selection holds programme 2 alone; the device's PAT,
    // SDT and PMTs carry programme 2 alone.
    const QString block = lastFrameSince(before, "0101052811400524");
    ASSERT_EQ(block.size(), 2 * 1316);
    EXPECT_EQ(block.left(8), "0001FFFF");
    std::map<int, fixtures::SectionList> byTable = heldTables(0);
    const auto pat = fixtures::DecodePat(byTable[0x00]);
    ASSERT_TRUE(pat.has_value());
    std::vector<int> numbers;
    for (const auto& [number, pid] : pat->programs)
        if (number != 0)
            numbers.push_back(number);
    EXPECT_EQ(numbers, std::vector<int>{2});
    const auto sdt = fixtures::DecodeSdt(byTable[0x42]);
    ASSERT_TRUE(sdt.has_value());
    std::vector<int> services;
    for (const auto& service : sdt->services)
        services.push_back(service.serviceId);
    EXPECT_EQ(services, std::vector<int>{2});
    EXPECT_FALSE(fixtures::DecodePmt(byTable[0x02], 1).has_value());
    EXPECT_TRUE(fixtures::DecodePmt(byTable[0x02], 2).has_value());

    // A fresh window: programme 1 unchecked, programme 2 with its own PAT
    // entry, service and PMT.
    reopen();
    ASSERT_FALSE(HasFatalFailure());
    e = w->OutputEditors[0];
    item = e->InputNode(0);
    ASSERT_EQ(item->Count(), 2);
    EXPECT_EQ(item->Item(0)->StateIndex(), plat::csUnchecked);
    ASSERT_EQ(item->Item(1)->StateIndex(), plat::csChecked);
    const ProgramNodeData* second = e->ProgramDataOf(item->Item(1));
    ASSERT_TRUE(second && second->OutputPat && second->OutputService && second->OutputPmt);
    EXPECT_EQ(PsiGet16(second->OutputPat->program_number), 2);
    EXPECT_EQ(PsiGet16(second->OutputService->service_id), 2);
    EXPECT_EQ(PsiGet16(second->OutputPmt->program_number), 2);
    const ProgramNodeData* firstRead = e->ProgramDataOf(item->Item(0));
    ASSERT_TRUE(firstRead && firstRead->OutputPat);
    EXPECT_EQ(PsiGet16(firstRead->OutputPat->program_number), 1);
}

INSTANTIATE_TEST_SUITE_P(Reasons, MultiFunLeftOut,
                         ::testing::Values(LeftOutCase{"no output PAT entry", true, false},
                                           LeftOutCase{"no PMT read", false, true}),
                         [](const auto& info) { return info.param.pmtRead ? "NoPatEntry" : "NoPmt"; });

namespace {

// An SDT actual section of one service whose service_descriptor has this
// type and name.
QByteArray radioSdt(int tsId, int serviceId, int type, const QByteArray& name) {
    QByteArray d = QByteArray::fromHex("48");
    d += char(3 + name.size());
    d += char(type);
    d += char(0);
    d += char(name.size());
    d += name;
    QByteArray body = QByteArray::fromHex("3001FF");
    for (int b : {serviceId >> 8, serviceId & 0xFF, 0xFC, 0x80 | int(d.size()) >> 8, int(d.size()) & 0xFF})
        body += char(b);
    body += d;
    const int length = int(body.size()) + 9;
    QByteArray s;
    for (int b : {0x42, 0xF0 | length >> 8, length & 0xFF, tsId >> 8, tsId & 0xFF, 0xC1, 0, 0})
        s += char(b);
    s += body;
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), size_t(s.size()));
    for (int k = 3; k >= 0; --k)
        s += char(crc >> (8 * k));
    return s;
}

QByteArray bytesOf(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

QByteArray packetsOf(const QByteArray& section, int pid) {
    return bytesOf(fixtures::PacketsFromSections(
        {std::vector<uint8_t>(section.begin(), section.end())}, pid));
}

} // namespace

// A radio service whose input PMT also carries video: the device's output
// PMT holds the audio alone. The read-back gives the audio stream to the
// audio child (the video child is passed over as the upload passes it
// over), and "Send Program Info" then sends what the device held.
TEST_F(MultiFunWindow, ARadioProgramReadBackFromTheOutputIsSentAsItWasRead) {
    const QByteArray pat = fixtures::MakePatSection(1, 0, {{0, 0x0010}, {3, 0x1003}});
    const QByteArray pmt = fixtures::MakePmtSection(3, 0, 0x0301, {}, {{0x02, 0x0300, {}}, {0x03, 0x0301, {}}});
    mux.setBuffer(0, pat);
    mux.setBuffer(1, radioSdt(1, 3, 0x02, "Radio"));
    mux.setBuffer(2, mux.section(0x0001, 0x01));
    mux.setBuffer(3, mux.section(0x0010, 0x40));
    mux.setBuffer(4, pmt);
    // What output 1 holds: program 3 on PMT PID 0500 with its audio on 0401.
    QByteArray held = packetsOf(fixtures::MakePatSection(0x0123, 4, {{0, 0x0010}, {3, 0x0500}}), 0x0000) +
                      packetsOf(fixtures::MakePmtSection(3, 4, 0x0401, {}, {{0x03, 0x0401, {}}}), 0x0500) +
                      packetsOf(radioSdt(0x0123, 3, 0x02, "Radio"), 0x0011);
    held += devmgrtest::FakeQamOne::nullPackets(49 - int(held.size() / 188));
    mux.setPsi(0, held);
    QByteArray selection(1316, char(0xFF));
    selection[0] = 0, selection[1] = 0; // input 1, its first programme
    fake.set(0x1140, selection);

    open();
    TTS_TFrom* e = w->OutputEditors[0];
    plat::TTreeNode* program = e->InputNode(0)->Item(0);
    ASSERT_EQ(program->StateIndex(), plat::csChecked);
    EXPECT_EQ(e->TransportStreamId, 0x0123);
    QStringList outputs;
    for (int c = 0; c < program->Count(); ++c)
        if (const StreamNodeData* s = e->StreamDataOf(program->Item(c)))
            outputs << (s->Output ? hd::ToHex(PsiGet16(s->Output->elementary_pid), 4) + "/" +
                                        hd::ToHex(s->Output->stream_type, 2)
                                  : QStringLiteral("none"));
    // The video child keeps what it had; the audio child takes the output's audio.
    EXPECT_EQ(outputs, (QStringList{"0300/02", "0401/03"}));

    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(logTexts().last(), "Save Success!");

    const auto sent = fixtures::DecodePmt(heldTables(0)[0x02], 3);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->pcrPid, 0x0401);
    ASSERT_EQ(sent->streams.size(), 1u);
    EXPECT_EQ(sent->streams[0].type, 0x03);
    EXPECT_EQ(sent->streams[0].pid, 0x0401);
    // Input 1's PID table: the PCR and the audio, no video.
    const QString map = lastFrameSince(before, "0101040612A004020000");
    ASSERT_EQ(map.size(), 2 * 1024);
    EXPECT_EQ(map.left(16), "0301040103010401");
    EXPECT_EQ(map.mid(16), QString(2 * 1024 - 16, 'F'));
}

// No input enabled: the read chain goes straight to the outputs and counts
// only the completions that come, so the window is free at its end.
TEST_F(MultiFunWindow, AReadChainWithoutInputsEndsFree) {
    fake.set(0x1350, QByteArray(8, char(0)));
    open();
    EXPECT_EQ(w->InputCount, 0);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_TRUE(logTexts().contains("Read Output 2 Channel Programs."));
    EXPECT_TRUE(w->OutputEditors[0]->Button1->isEnabled());
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    EXPECT_EQ(logTexts().last(), "Open of TDT, TOT, insert");
}

// Before hardware 3 the device is cleared output by output (76 commands)
// and every table is asked for.
TEST_F(MultiFunWindow, ASearchOnEarlierHardwareClearsEachOutputFirst) {
    fake.set(0xFFF0, QByteArray::fromHex("020502010000"));
    open();
    clickInput(0);
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 76);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_GT(frames.size(), 76);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const QStringList output = frames.mid(19 * n, 19);
        EXPECT_EQ(output[0], "01010005110000010" + QString::number(n));
        EXPECT_EQ(output[1], "01010528" "11400524" + QString(2 * 1316, 'F'));
        EXPECT_EQ(output[8], "0101052911100525" "06" + QString(2 * 1316, 'F'));
        // Its length field counts 43 of the 49 bytes that follow: the fake
        // splits it there, the wire carries them all.
        EXPECT_TRUE(output[9].startsWith("0101002F1120002B"));
        EXPECT_EQ(output[10], "0101000A11200006000000000000");
        EXPECT_EQ(output[18], "0101040612A00402" "0" + QString::number(n) + "07" + QString(2048, 'F'));
    }
    EXPECT_EQ(frames.mid(76, 3), (QStringList{"010100051200000100", request(0, "000000000000000000"), fetch(0)}));
    EXPECT_TRUE(frames.contains(request(3, "010001010000000000")));
    EXPECT_TRUE(frames.contains(request(5, "091000020000000100")));
    EXPECT_TRUE(receivedHex().contains("0101002F1120002B" + QString(98, '0') + "0101000A1120"));
    EXPECT_TRUE(logTexts().contains("Save Success!"));
}

// With the fixed PID computation on, a read renumbers every output from 1;
// a number that comes out as the programme's own input number is not
// written, so an output number the user typed stays.
TEST_F(MultiFunWindow, AFixedPidReadKeepsATypedNumberWhereTheInputNumberComesOut) {
    mux.setBuffer(0, mux.section(0x0000, 0x00));
    mux.setBuffer(1, mux.section(0x0011, 0x42));
    mux.setBuffer(2, mux.section(0x1000, 0x02, 1));
    mux.setBuffer(3, mux.section(0x1001, 0x02, 2));
    open();
    TTS_TFrom* e = firstOutputPage();
    plat::TTreeNode* first = e->InputNode(0)->Item(0);
    toggle(e, first);
    ASSERT_EQ(first->StateIndex(), plat::csChecked);
    e->TSTreeView->SetSelected(first);
    type(e->Edit47, "10");
    ASSERT_EQ(OutputProgramNumber(*e->ProgramDataOf(first)), 10);

    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(6, w->CheckBox1->height() / 2));
    }
    ASSERT_TRUE(w->PidFixedOperation);
    clickInput(1);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_EQ(logTexts().last(), "Read Complete!");
    std::vector<int> numbers, pmtPids;
    for (int input = 0; input < 2; ++input)
        for (int k = 0; k < e->InputNode(input)->Count(); ++k) {
            const ProgramNodeData& p = *e->ProgramDataOf(e->InputNode(input)->Item(k));
            numbers.push_back(OutputProgramNumber(p));
            pmtPids.push_back(PsiGet16(p.OutputPat->pid));
        }
    EXPECT_EQ(numbers, (std::vector<int>{10, 2, 3, 4}));
    // The PIDs renumbered all the same.
    ASSERT_EQ(pmtPids.size(), 4u);
    EXPECT_EQ(pmtPids[0], 0x2A);
}

// ---- items the device sends whole, short, bare or not at all ----

namespace {

// How the device answers one read of a register: its whole data cut to
// `bytes` (0 the item's head alone), or -1 the completion alone.
struct ItemRow {
    const char* name;
    int bytes;
};

class MultiFunItems : public MultiFunWindow {
protected:
    void serve(int id, const QByteArray& whole, int bytes) {
        if (bytes < 0)
            device.addRule(testsupport::FakeRule::exact(QByteArray::fromHex("01020002" + hd::ToHex(quint64(id), 4).toLatin1()),
                                                        QByteArray::fromHex("01080000")));
        else
            fake.set(id, whole.left(bytes));
    }
    // The line that ends the read whose start `start` logs: the first end
    // line after it, or the last one before `next` starts (an input's end
    // line follows what the next read logs first).
    QString readEnd(const QString& start, const QString& next = {}) const {
        const QStringList log = logTexts();
        const qsizetype at = log.lastIndexOf(start);
        QString end;
        for (const QString& line : log.mid(at < 0 ? log.size() : at + 1)) {
            if (line == next)
                break;
            if (line == "Read Failed!" || line == "Read Complete!") {
                end = line;
                if (next.isEmpty())
                    break;
            }
        }
        return end;
    }
    void readAgain() {
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(settle());
    }
};

class MultiFunVersionItem : public MultiFunItems, public ::testing::WithParamInterface<ItemRow> {};

} // namespace

// The version item of a hardware 4 device: only a whole one sets the
// hardware and asks for the model; whatever came, "搜索" clears the captured
// tables and never overwrites the outputs the way earlier hardware is cleared.
TEST_P(MultiFunVersionItem, OnlyAWholeVersionItemSetsTheHardware) {
    const ItemRow& row = GetParam();
    const QByteArray version = QByteArray::fromHex("020504010000");
    QByteArray model(65, char(0));
    model[1] = 2, model[2] = 3;
    fake.set(0xFFF5, model);
    serve(0xFFF0, version, row.bytes);
    open();
    const bool whole = row.bytes == version.size();
    EXPECT_EQ(w->HardwareVersion, whole ? 4 : -1);
    EXPECT_EQ(fake.frames().contains("01020002FFF5"), whole);
    EXPECT_EQ(w->Label79->text().startsWith("HW:04.01.00(00)"), whole);
    if (row.bytes >= 0)
        EXPECT_EQ(readEnd("Reading Parameter ..."), whole ? "Read Complete!" : "Read Failed!");

    clickInput(0);
    qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    const QStringList search = framesSince(before);
    EXPECT_EQ(search.value(0), "0101000413900000");
    EXPECT_TRUE(search.filter(QRegularExpression("^(01010528|0101052911100525|0101040612A00402)")).isEmpty());

    // A short item after a whole one leaves the hardware as it came.
    if (whole) {
        fake.set(0xFFF0, version.left(3));
        before = fake.frames().size();
        readAgain();
        EXPECT_EQ(w->HardwareVersion, 4);
        EXPECT_FALSE(framesSince(before).contains("01020002FFF5"));
        EXPECT_EQ(readEnd("Reading Parameter ..."), "Read Failed!");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MultiFunVersionItem,
                         ::testing::Values(ItemRow{"Whole", 6}, ItemRow{"WithoutTheThirdHardwareByte", 4},
                                           ItemRow{"SoftwareAlone", 2}, ItemRow{"Bare", 0},
                                           ItemRow{"Never", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class MultiFunSelectionItem : public MultiFunItems, public ::testing::WithParamInterface<ItemRow> {};

} // namespace

// Output 1 sent with the first programme of input 1 ticked; a fresh window
// whose selection item comes whole, short, bare or not at all: the output's
// read-back ticks only from a whole one, else that read fails and the editor
// stays as it was, and a plain send leaves the device's selection alone.
TEST_P(MultiFunSelectionItem, AnOutputIsRestoredOnlyFromAWholeSelection) {
    const ItemRow& row = GetParam();
    searchBuffers();
    open();
    TTS_TFrom* e = firstOutputPage();
    toggle(e, e->InputNode(0)->Item(0));
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_EQ(logTexts().last(), "Save Success!");
    const QByteArray held = fake.reg(0x1140);
    ASSERT_EQ(held.size(), 1316);
    ASSERT_EQ(held.left(2), QByteArray::fromHex("0000"));

    serve(0x1140, held, row.bytes);
    reopen();
    ASSERT_FALSE(HasFatalFailure());
    e = w->OutputEditors[0];
    const bool whole = row.bytes == held.size();
    EXPECT_EQ(e->InputNode(0)->Item(0)->StateIndex(), whole ? plat::csChecked : plat::csUnchecked);
    EXPECT_EQ(readEnd("Read Output 1 Channel Programs.", "Read Output 2 Channel Programs."),
              whole ? "Read Complete!" : "Read Failed!");

    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTabBar* tabs = w->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts(), whole ? QStringList{}
                                       : QStringList{"Not read whole from the device, left out: 1140"});
    }
    EXPECT_EQ(framesSince(before).filter(QRegularExpression("^0101052811400524")).size(), whole ? 1 : 0);
    if (!whole)
        EXPECT_EQ(fake.reg(0x1140).toHex(), (row.bytes < 0 ? held : held.left(row.bytes)).toHex());
}

INSTANTIATE_TEST_SUITE_P(Rows, MultiFunSelectionItem,
                         ::testing::Values(ItemRow{"Whole", 1316}, ItemRow{"CutBeforeTheTimeBytes", 700},
                                           ItemRow{"CutInsideTheCaPositions", 900}, ItemRow{"Bare", 0},
                                           ItemRow{"Never", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// "读取节目信息" of input 1 whose second buffer (the SDT) comes whole, cut,
// empty or not at all: a cut table ends the read failed at once, an empty
// buffer is passed as one holding no table.
TEST_F(MultiFunItems, AReadEndsFailedAtABufferWhoseTableCameCut) {
    const QByteArray sdt = mux.section(0x0011, 0x42);
    ASSERT_GT(sdt.size(), 20);
    const int sdtTsId = (uint8_t(sdt[3]) << 8) | uint8_t(sdt[4]);
    ASSERT_NE(sdtTsId, 0);
    struct Case {
        const char* name;
        int bytes; // of the SDT; -1 the completion alone
        int fetches;
        const char* end;
        bool sdtTaken;
    };
    // The row without a reply last: its rule stays.
    const Case cases[] = {
        {"whole", int(sdt.size()), 4, "Read Complete!", true},
        {"cut inside the section", 20, 2, "Read Failed!", false},
        {"table_id alone", 1, 2, "Read Failed!", false},
        {"empty buffer", 0, 4, "Read Complete!", false},
        // (its fetch is answered by the rule, not counted by the fake)
        {"completion alone", -1, 1, "", false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mux.clearBuffers();
        mux.setBuffer(0, mux.section(0x0000, 0x00));
        if (c.bytes < 0)
            device.addRule(testsupport::FakeRule::exact(QByteArray::fromHex(fetch(1).toLatin1()),
                                                        QByteArray::fromHex("01080000")));
        else
            mux.setBuffer(1, sdt.left(c.bytes));
        mux.setBuffer(2, mux.section(0x1000, 0x02, 1));
        mux.setBuffer(3, mux.section(0x1001, 0x02, 2));
        clickInput(0);
        const qsizetype before = fake.frames().size();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(settle());
        QStringList expected;
        for (int b = 0; b < c.fetches; ++b)
            expected << fetch(b);
        EXPECT_EQ(framesSince(before).filter(QRegularExpression("^0102000512300001")), expected);
        EXPECT_TRUE(receivedHex().contains(fetch(1)));
        EXPECT_EQ(readEnd("Read 1 Channel Programs."), c.end);
        if (*c.end)
            EXPECT_EQ(w->InputRecords[0]->ReadComplete, QString(c.end) == "Read Complete!");
        // The device's SDT, not the one made for programmes without it.
        const TSdtInfo* taken = w->InputRecords[0]->Sdt;
        EXPECT_EQ(taken && PsiGet16(taken->transport_stream_id) == sdtTsId, c.sdtTaken);
    }
}

// Each input's read counts its own programmes: after input 1 read its two,
// input 2 whose first buffer holds a PMT and no PAT fails.
TEST_F(MultiFunItems, AnInputReadCountsOnlyItsOwnProgrammes) {
    mux.setBuffer(0, mux.section(0x0000, 0x00));
    mux.setBuffer(1, mux.section(0x1000, 0x02, 1));
    mux.setBuffer(2, mux.section(0x1001, 0x02, 2));
    open();
    clickInput(0);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_EQ(readEnd("Read 1 Channel Programs."), "Read Complete!");
    mux.clearBuffers();
    mux.setBuffer(0, mux.section(0x1001, 0x02, 2));
    clickInput(1);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(readEnd("Read 2 Channel Programs."), "Read Failed!");
    EXPECT_FALSE(w->InputRecords[1]->ReadComplete);
}

namespace {

// An output parameter register as the first read brings it, and the id the
// user then types on the output's root ("" none).
struct IdItemRow {
    const char* name;
    int id;
    int bytes;
    const char* typed;
};

class MultiFunIdItem : public MultiFunItems, public ::testing::WithParamInterface<IdItemRow> {};

} // namespace

// Output 1's network or TS id: the editor takes it only from a whole item;
// "Send Program Info" writes the output's tables (which carry both ids) only
// while each came whole or was typed, else the one box names the register
// and the tables and the device keeps its own; the rest goes.
TEST_P(MultiFunIdItem, TheOutputsTablesGoOnlyWithIdsThatCameOrWereTyped) {
    const IdItemRow& row = GetParam();
    const QByteArray held = fake.reg(row.id);
    ASSERT_EQ(held.size(), 2);
    serve(row.id, held, row.bytes);
    searchBuffers();
    open();
    TTS_TFrom* e = firstOutputPage();
    const bool onid = row.id == 0x1300;
    const bool whole = row.bytes == 2;
    const uint16_t value = (uint8_t(held[0]) << 8) | uint8_t(held[1]);
    EXPECT_EQ(onid ? e->OriginalNetworkId : e->TransportStreamId, whole ? value : (onid ? 0 : 1));
    if (*row.typed) {
        e->TSTreeView->SetSelected(e->RootNode());
        type(onid ? e->Edit10 : e->Edit9, row.typed);
    }
    toggle(e, e->InputNode(0)->Item(0));
    const qsizetype before = fake.frames().size();
    const bool goes = whole || *row.typed;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts(), goes ? QStringList{}
                                      : QStringList{"Not read whole from the device, left out: " +
                                                    hd::ToHex(quint64(row.id), 4) +
                                                    ", 1110, 12A0 (Output Channel 1, Input Channel 1), "
                                                    "12A0 (Output Channel 1, Input Channel 2)"});
    }
    const QStringList sent = framesSince(before);
    const auto count = [&sent](const char* pattern) { return sent.filter(QRegularExpression(pattern)).size(); };
    EXPECT_EQ(count("^0101052911100525"), goes ? 7 : 0);
    EXPECT_EQ(count("^0101002F1120"), goes ? 1 : 0);
    EXPECT_EQ(count("^0101000A1130"), goes ? 1 : 0);
    EXPECT_EQ(count(qPrintable("^01010006" + hd::ToHex(quint64(row.id), 4))), goes ? 1 : 0);
    // The PID maps follow the slots (their pairs are the slots' selection);
    // the selection, the output select and the rate go all the same.
    EXPECT_EQ(count("^0101052811400524"), 1);
    EXPECT_EQ(count("^010100051100000100$"), 1);
    EXPECT_EQ(count("^0101040612A00402"), goes ? 2 : 0);
    EXPECT_EQ(count("^0101000813010004"), 1);
    EXPECT_EQ(logTexts().last(), "Save Success!");
    if (goes) {
        const auto pat = fixtures::DecodePat(heldTables(0)[0x00]);
        ASSERT_TRUE(pat.has_value());
        if (!onid)
            EXPECT_EQ(pat->tsId, *row.typed ? QString(row.typed).toUInt(nullptr, 16) : value);
    } else {
        EXPECT_EQ(mux.psi(0), devmgrtest::FakeQamOne::nullPackets(49));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiFunIdItem,
    ::testing::Values(IdItemRow{"NetworkIdWhole", 0x1300, 2, ""}, IdItemRow{"NetworkIdShort", 0x1300, 1, ""},
                      IdItemRow{"NetworkIdBare", 0x1300, 0, ""}, IdItemRow{"NetworkIdNever", 0x1300, -1, ""},
                      IdItemRow{"NetworkIdShortTyped", 0x1300, 1, "3002"}, IdItemRow{"TsIdWhole", 0x1302, 2, ""},
                      IdItemRow{"TsIdShort", 0x1302, 1, ""}, IdItemRow{"TsIdBareTyped", 0x1302, 0, "0123"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class MultiFunStructureItem : public MultiFunItems, public ::testing::WithParamInterface<IdItemRow> {};

} // namespace

// A second read whose input kinds, output enables or status come short, bare
// or not at all leaves the inputs, the output pages and the status shown as
// the first read made them.
TEST_P(MultiFunStructureItem, AShortItemLeavesWhatTheWindowShows) {
    const IdItemRow& row = GetParam();
    open();
    ASSERT_EQ(w->InputCount, 2);
    const std::vector<TTS_TFrom*> editors = w->OutputEditors;
    ASSERT_EQ(editors.size(), 2u);
    const QString secondInput = w->InputNodes[1]->Text();
    ASSERT_EQ(secondInput, "Enter2:1.50/Mbps");
    QByteArray held = fake.reg(row.id);
    if (row.id == 0x1310) {
        // Output 1 overflows and input 2 runs at another rate.
        held[0] = 1;
        held.replace(8, 4, QByteArray::fromHex("0000270F"));
    }
    serve(row.id, held, row.bytes);
    const qsizetype before = fake.frames().size();
    readAgain();
    EXPECT_EQ(w->InputCount, 2);
    EXPECT_EQ(w->InputNodes.size(), 2u);
    EXPECT_EQ(w->OutputCount, 2);
    if (row.id == 0x1360)
        EXPECT_EQ(w->OutputEditors, editors);
    if (row.id == 0x1350)
        EXPECT_FALSE(framesSince(before).contains("010200021000"));
    // The status shows no rate from a short item (the tree was built anew).
    EXPECT_EQ(w->InputNodes[1]->Text(), row.id == 0x1310 ? "Enter2:" : secondInput);
    EXPECT_EQ(record->StateTile->StatusText, "Status:Normal");
    if (row.bytes >= 0)
        EXPECT_EQ(readEnd("Reading Parameter ..."), "Read Failed!");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiFunStructureItem,
    ::testing::Values(IdItemRow{"KindsShort", 0x1350, 1, ""}, IdItemRow{"KindsBare", 0x1350, 0, ""},
                      IdItemRow{"KindsNever", 0x1350, -1, ""}, IdItemRow{"EnablesShort", 0x1360, 1, ""},
                      IdItemRow{"EnablesBare", 0x1360, 0, ""}, IdItemRow{"EnablesNever", 0x1360, -1, ""},
                      IdItemRow{"StatusShort", 0x1310, 10, ""}, IdItemRow{"StatusBare", 0x1310, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct StateRow {
    const char* name;
    const char* reply; // to the SDT request; "" the fake's own
    bool fetched;
};

class MultiFunSearchState : public MultiFunItems, public ::testing::WithParamInterface<StateRow> {};

} // namespace

// A search whose SDT request is answered found, not found or with the state
// item's head alone: only "found" fetches its buffer.
TEST_P(MultiFunSearchState, ASearchFetchesOnlyWhatTheStateItemSaysWasFound) {
    const StateRow& row = GetParam();
    fake.set(0x1380, QByteArray::fromHex("0200000000000000"));
    searchBuffers();
    const QString sdtRequest = request(1, "010011420000000000");
    if (*row.reply)
        device.addRule(testsupport::FakeRule::exact(QByteArray::fromHex(sdtRequest.toLatin1()),
                                                    QByteArray::fromHex(row.reply)));
    open();
    clickInput(0);
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_TRUE(receivedHex().contains(sdtRequest));
    EXPECT_EQ(frames.contains(fetch(1)), row.fetched);
    EXPECT_EQ(logTexts().contains("Search failed!"), !row.fetched);
}

INSTANTIATE_TEST_SUITE_P(Rows, MultiFunSearchState,
                         ::testing::Values(StateRow{"Found", "", true},
                                           StateRow{"NotFound", "010300051220000100" "01080000", false},
                                           StateRow{"HeadAlone", "0103000412200000" "01080000", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a send writes after an output read-back or a PID map that came short ----

namespace {

enum class BlockCut { None, Empty, BeforeATable, InsideATable };

struct SlotsRow {
    std::string name;
    int block;         // the block cut
    BlockCut cut;
    bool ticked;       // the user ticks the programme after the read
};

std::vector<SlotsRow> SlotsRows() {
    std::vector<SlotsRow> rows = {{"Whole", 0, BlockCut::None, false}};
    // Each of the seven blocks, cut each of the three ways in turn.
    const std::pair<BlockCut, const char*> cuts[] = {
        {BlockCut::BeforeATable, "BeforeATable"}, {BlockCut::InsideATable, "InsideATable"}, {BlockCut::Empty, "Empty"}};
    for (int b = 0; b < 7; ++b)
        rows.push_back({"Block" + std::to_string(b) + cuts[b % 3].second, b, cuts[b % 3].first, false});
    rows.push_back({"Block0InsideATableThenTicked", 0, BlockCut::InsideATable, true});
    return rows;
}

class MultiFunShortSlots : public MultiFunWindow, public ::testing::WithParamInterface<SlotsRow> {};

// Input 1's buffers give programme 3; output 1 on the device holds it with
// a CAT and a NIT (the tables fill 5 packets or more, then null packets),
// its selection the first programme and CA entry of input 1. The packets
// output 1 holds.
QByteArray HoldProgramme3(devmgrtest::FakeMultiFunMux& mux) {
    mux.setBuffer(0, fixtures::MakePatSection(1, 0, {{0, 0x0010}, {3, 0x1003}}));
    mux.setBuffer(1, radioSdt(1, 3, 0x01, "Tv"));
    mux.setBuffer(2, mux.section(0x0001, 0x01));
    mux.setBuffer(3, mux.section(0x0010, 0x40));
    mux.setBuffer(4, fixtures::MakePmtSection(3, 0, 0x0301, {}, {{0x02, 0x0300, {}}}));
    QByteArray held = packetsOf(fixtures::MakePatSection(0x0123, 4, {{0, 0x0010}, {3, 0x0500}}), 0x0000) +
                      packetsOf(radioSdt(0x0123, 3, 0x01, "Tv"), 0x0011) +
                      packetsOf(mux.section(0x0001, 0x01), 0x0001) +
                      packetsOf(fixtures::MakePmtSection(3, 4, 0x0300, {}, {{0x02, 0x0300, {}}}), 0x0500) +
                      packetsOf(mux.section(0x0010, 0x40), 0x0010);
    const int tablePackets = int(held.size() / 188);
    held += devmgrtest::FakeQamOne::nullPackets(49 - tablePackets);
    mux.setPsi(0, held);
    QByteArray selection(1316, char(0xFF));
    selection[0] = 0, selection[1] = 0; // input 1, its first programme
    selection[812] = 0;                  // its first CA entry
    mux.regs.set(0x1140, selection);
    return held;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Blocks, MultiFunShortSlots, ::testing::ValuesIn(SlotsRows()),
                         [](const auto& info) { return info.param.name; });

// An output read back with a block short ticks nothing and leaves the read
// failed; "Send Program Info" then leaves the output's slots and PID maps
// out (named in the box), so the device keeps its PAT, PMT, CAT and NIT, a
// programme ticked too (the CAT and NIT would go as the window holds them).
TEST_P(MultiFunShortSlots, ASendLeavesTheDevicesTablesUnlessTheUserTicked) {
    const SlotsRow& row = GetParam();
    const QByteArray held = HoldProgramme3(mux);
    // Past the tables in block 0, inside them, or nothing at all.
    const int cut = row.cut == BlockCut::Empty          ? 0
                    : row.cut == BlockCut::BeforeATable ? (row.block == 0 ? 188 : 376)
                                                        : (row.block == 0 ? 94 + 188 : 94);
    if (row.cut != BlockCut::None)
        mux.cutBlock(0, row.block, cut);

    open();
    const QStringList log = logTexts();
    const qsizetype at = log.indexOf("Read Output 1 Channel Programs.");
    ASSERT_GE(at, 0);
    // The output's read ends failed (the input read it follows ends on its own line).
    const QStringList outputRead = log.mid(at, log.indexOf("Read Output 2 Channel Programs.") - at);
    EXPECT_EQ(outputRead.contains("Read Failed!"), row.cut != BlockCut::None) << log.join(" | ").toStdString();
    TTS_TFrom* e = w->OutputEditors[0];
    plat::TTreeNode* program = e->InputNode(0)->Item(0);
    EXPECT_EQ(program->StateIndex(), row.cut == BlockCut::None ? plat::csChecked : plat::csUnchecked);
    int ticked = 0;
    for (const char* group : {"CAT", "NIT"})
        for (int i = 0; i < e->GroupNode(group)->Count(); ++i)
            ticked += e->GroupNode(group)->Item(i)->StateIndex() == plat::csChecked ? 1 : 0;
    EXPECT_EQ(ticked, row.cut == BlockCut::None ? 2 : 0);

    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    if (row.ticked)
        toggle(e, program);
    const qsizetype before = fake.frames().size();
    const bool leftOut = row.cut != BlockCut::None;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts().mid(0, 1),
                  leftOut ? QStringList{"Not read whole from the device, left out: 1110, "
                                        "12A0 (Output Channel 1, Input Channel 1), "
                                        "12A0 (Output Channel 1, Input Channel 2)"}
                          : QStringList{});
    }
    EXPECT_EQ(logTexts().last(), "Save Success!");
    const QStringList frames = framesSince(before);
    for (const char* head : {"0101052911100525", "0101002F1120002B", "0101000A11300006", "0101040612A004020000",
                             "0101040612A004020001"})
        EXPECT_EQ(frames.filter(QRegularExpression(QStringLiteral("^") + head)).size(),
                  leftOut ? 0 : QLatin1String(head) == QLatin1String("0101052911100525") ? 7 : 1)
            << head;
    if (leftOut) {
        EXPECT_EQ(mux.psi(0), held);
        return;
    }
    // The device's tables after the send: programme 3 with its CAT and NIT.
    std::map<int, fixtures::SectionList> tables = heldTables(0);
    for (const int table : {0x00, 0x01, 0x02, 0x40})
        EXPECT_EQ(tables[table].size(), row.ticked && table != 0x00 && table != 0x02 ? 0u : 1u) << table;
    const auto pat = fixtures::DecodePat(tables[0x00]);
    ASSERT_TRUE(pat.has_value());
    EXPECT_TRUE(std::any_of(pat->programs.begin(), pat->programs.end(), [](const auto& p) { return p.first == 3; }));
}

namespace {

struct PidMapRow {
    const char* name;
    int bytes;     // the data bytes the map of output 1, input 1 comes with; -1 whole
    bool addRow;   // the user adds a row after the read
};

class MultiFunShortPidMap : public MultiFunWindow, public ::testing::WithParamInterface<PidMapRow> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Maps, MultiFunShortPidMap,
                         ::testing::Values(PidMapRow{"Whole", -1, false}, PidMapRow{"CutAfterTheHead", 2, false},
                                           PidMapRow{"CutInsideAPair", 4, false},
                                           PidMapRow{"CutAfterTheFirstPair", 6, false},
                                           PidMapRow{"CutThenARowAdded", 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A PID map that comes short fails the read and shows none of its rows;
// "Send Program Info" then leaves that input's PID table out, named in the
// box, unless the user changed its rows: the device keeps its pairs.
TEST_P(MultiFunShortPidMap, ASendLeavesTheInputsTableOutUnlessItsRowsWereEdited) {
    const PidMapRow& row = GetParam();
    QByteArray map(1026, char(0xFF));
    map.replace(2, 8, QByteArray::fromHex("A050A150A060A160"));
    mux.setMap(0, 0, map);
    if (row.bytes >= 0)
        mux.cutMap(0, 0, row.bytes);
    open();
    EXPECT_EQ(configurationReadDone(), row.bytes < 0 ? "Read Complete!" : "Read Failed!");
    QStringList rows;
    for (int r = 1; r <= w->StringGrid1->RowCount() - 2; ++r)
        if (w->StringGrid1->Cells(0, r) == "1")
            rows << w->StringGrid1->Cells(1, r) + " " + w->StringGrid1->Cells(2, r) + " " + w->StringGrid1->Cells(3, r);
    const QStringList read = {"1 0050 0150", "1 0060 0160"};
    EXPECT_EQ(rows, row.bytes < 0 ? read : QStringList{});
    if (row.addRow) {
        w->PageControl1->SetActivePage(w->TabSheet45);
        QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    }

    TTS_TFrom* e = w->OutputEditors[0];
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    const qsizetype before = fake.frames().size();
    const bool leftOut = row.bytes >= 0 && !row.addRow;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts().mid(0, 1),
                  leftOut ? QStringList{"Not read whole from the device, left out: 12A0 (Output Channel 1, Input Channel 1)"}
                          : QStringList{});
    }
    const QString table = lastFrameSince(before, "0101040612A004020000");
    if (leftOut) {
        EXPECT_TRUE(table.isEmpty());
    } else {
        const QString pairs = row.addRow ? "A020A020" : "A050A150A060A160";
        EXPECT_EQ(table, pairs + QString(2 * 1024 - pairs.size(), 'F'));
    }
    // Input 2's table goes whatever became of input 1's.
    EXPECT_FALSE(lastFrameSince(before, "0101040612A004020001").isEmpty());
}

// An input's PID table and the programmes taken from that input go
// together: with the table of output 1 / input 1 whole it goes with the
// programme's PMT; cut after its head it stays out, and a programme ticked
// anew, whose pairs the device was never seen to route, stays out of the
// PAT and PMTs too, named in the one box; an untouched one keeps the
// device's PAT and PMT entries; an unticked programme is in neither.
TEST_F(MultiFunWindow, AnInputsPidTableAndItsProgrammesGoTogether) {
    enum class Tick { Anew, Untouched, Unticked };
    struct Row {
        const char* name;
        bool mapCut;
        Tick tick;
    };
    const Row rows[] = {
        {"whole, ticked anew", false, Tick::Anew},         {"whole, untouched", false, Tick::Untouched},
        {"whole, unticked", false, Tick::Unticked},        {"cut, ticked anew", true, Tick::Anew},
        {"cut, untouched", true, Tick::Untouched},         {"cut, unticked", true, Tick::Unticked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HoldProgramme3(mux);
        QByteArray map(1026, char(0xFF));
        map[0] = 0, map[1] = 0;
        map.replace(2, 12, QByteArray::fromHex("030103010300030000640064"));
        mux.setMap(0, 0, map);
        if (row.mapCut)
            mux.cutMap(0, 0, 2);
        if (w)
            reopen();
        else
            open();
        TTS_TFrom* e = firstOutputPage();
        plat::TTreeNode* programme = e->InputNode(0)->Item(0);
        ASSERT_EQ(programme->StateIndex(), plat::csChecked);
        if (row.tick != Tick::Untouched)
            toggle(e, programme);
        if (row.tick == Tick::Anew)
            toggle(e, programme);
        ASSERT_EQ(programme->StateIndex(), row.tick == Tick::Unticked ? plat::csUnchecked : plat::csChecked);
        const qsizetype before = fake.frames().size();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const QString table = lastFrameSince(before, "0101040612A004020000");
        EXPECT_EQ(table.isEmpty(), row.mapCut);
        // No programme sent: no PAT either.
        const auto pat = fixtures::DecodePat(heldTables(0)[0x00]);
        const bool inPat = pat && std::any_of(pat->programs.begin(), pat->programs.end(),
                                              [](const auto& p) { return p.first == 3; });
        const bool goes = row.tick == Tick::Untouched || (row.tick == Tick::Anew && !row.mapCut);
        EXPECT_EQ(inPat, goes);
        // No PMT on the device names a PID its input's table does not route.
        if (goes && !row.mapCut)
            EXPECT_TRUE(table.contains("0301") && table.contains("0300")) << table.left(40).toStdString();
        // Kept at the device's values: the PMT still as the device held it.
        if (goes && row.mapCut) {
            const auto pmt = fixtures::DecodePmt(heldTables(0)[0x02], 3);
            ASSERT_TRUE(pmt.has_value());
            EXPECT_EQ(pmt->pcrPid, 0x0300);
            ASSERT_EQ(pmt->streams.size(), 1u);
            EXPECT_EQ(pmt->streams[0].pid, 0x0300);
        }
        const bool named = row.mapCut && row.tick == Tick::Anew;
        EXPECT_EQ(boxes.texts().join('\n').contains(hd::ProgramsLeftOutMessage({"3"}).english), named)
            << boxes.texts().join('|').toStdString();
        // What the upload left out, in one box.
        EXPECT_EQ(boxes.texts().size(), row.mapCut ? 1 : 0) << boxes.texts().join('|').toStdString();
        if (row.mapCut)
            EXPECT_TRUE(boxes.texts().join('\n').contains("12A0 (Output Channel 1, Input Channel 1)"));
    }
}

namespace {

struct CombinedRow {
    const char* name;
    int networkId;  // data bytes of output 1's network id item (2 whole)
    int selection;  // data bytes of the selection item (1316 whole)
    bool ticked;    // the user ticks the programme, a CA entry and the NIT after the read
    const char* leftOut;
};

class MultiFunCombinedLeftOut : public MultiFunItems, public ::testing::WithParamInterface<CombinedRow> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiFunCombinedLeftOut,
    ::testing::Values(
        CombinedRow{"ShortSlotsAndShortNetworkId", 1, 1316, false,
                    "1300, 1110, 12A0 (Output Channel 1, Input Channel 1), 12A0 (Output Channel 1, Input Channel 2)"},
        CombinedRow{"ShortSlotsAndShortNetworkIdThenTicked", 1, 1316, true,
                    "1300, 1110, 12A0 (Output Channel 1, Input Channel 1), 12A0 (Output Channel 1, Input Channel 2)"},
        CombinedRow{"ShortSlotsAndShortSelection", 2, 700, false,
                    "1140, 1110, 12A0 (Output Channel 1, Input Channel 1), 12A0 (Output Channel 1, Input Channel 2)"},
        CombinedRow{"ShortSlotsAndShortSelectionThenTicked", 2, 700, true, "1140"}),
    [](const auto& info) { return std::string(info.param.name); });

// Output 1's read-back comes with block 0 cut inside a table, together with
// a network id or a selection item that did not come whole: "Send Program
// Info" names each thing left out once in the one box (the PSI memory once,
// whether its slots or its ids keep it back), and the selection block stays
// back while the bytes of the outputs in it never came, a tick of the
// user's notwithstanding; what is named keeps the device's bytes.
TEST_P(MultiFunCombinedLeftOut, SendProgramInfoNamesEachOnce) {
    const CombinedRow& row = GetParam();
    const QByteArray held = HoldProgramme3(mux);
    mux.cutBlock(0, 0, 94 + 188);
    const QByteArray networkId = fake.reg(0x1300);
    const QByteArray selection = fake.reg(0x1140);
    serve(0x1300, networkId, row.networkId);
    serve(0x1140, selection, row.selection);
    open();
    TTS_TFrom* e = w->OutputEditors[0];
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    if (row.ticked) {
        toggle(e, e->InputNode(0)->Item(0));
        toggle(e, e->GroupNode("CAT")->Item(0));
        toggle(e, e->GroupNode("NIT")->Item(0));
    }
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: " + QString(row.leftOut)});
    }
    const QString leftOut = row.leftOut;
    const QStringList frames = framesSince(before);
    const auto count = [&frames](const char* pattern) { return frames.filter(QRegularExpression(pattern)).size(); };
    const bool slotsSent = !leftOut.contains("1110");
    EXPECT_EQ(count("^0101052911100525"), slotsSent ? 7 : 0);
    EXPECT_EQ(count("^0101002F1120"), slotsSent ? 1 : 0);
    EXPECT_EQ(count("^0101000A1130"), slotsSent ? 1 : 0);
    EXPECT_EQ(count("^0101052811400524"), leftOut.contains("1140") ? 0 : 1);
    EXPECT_EQ(count("^0101040612A00402"), leftOut.contains("12A0") ? 0 : 2);
    if (!slotsSent)
        EXPECT_EQ(mux.psi(0), held);
    if (leftOut.contains("1140"))
        EXPECT_EQ(fake.reg(0x1140).toHex(), selection.left(row.selection).toHex());
    EXPECT_EQ(logTexts().last(), "Save Success!");
}
