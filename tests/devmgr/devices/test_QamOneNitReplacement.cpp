// The single QAM modulator's replacement NIT and PID filter against a fake
// that keeps its PSI memory: the write with the switch on, the read-back
// into the editor, the slot packets decoded by libdvbpsi, the PID list, and
// the limits of the table and of the read-back buffer.
#include "DeviceWindowFixture.h"
#include "FakeQamOne.h"

#include "devmgr/devices/QAM_One.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

using devmgrtest::FakeQamOne;
using testsupport::ScriptedDialogs;

namespace {

// A NIT of two packets: a network name of 200 characters and one stream.
TNitInfo* twoPacketNit() {
    const std::string name(200, 'N');
    return fixtures::nit(0x3001, fixtures::descriptors({{0x40, fixtures::Bytes(name.begin(), name.end())}}),
                         fixtures::tsEntry(1, 0x3001,
                                           fixtures::descriptors({{0x41, {0x00, 0x01, 0x01, 0x00, 0x02, 0x01}}})));
}

class QamOneNitReplacement : public devmgrtest::QamOneTest {
protected:
    void addPid(const QString& text) {
        fixtures::TypeInto(w->Edit14, text, w->PIDADD);
        QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    }
    QStringList pidList() const {
        QStringList out;
        for (int i = 0; i < w->ListView1->Items.Count(); ++i)
            out << w->ListView1->Items.Item(i)->Caption();
        return out;
    }
};

} // namespace

TEST_F(QamOneNitReplacement, ANitWrittenWithTheSwitchOnIsReadBackAndDecodes) {
    open();
    plat::TTreeNode* root = w->NitEditor->ChannelRoot(0);
    w->NitEditor->LoadNit(twoPacketNit(), 0);
    // The user edits it: a click on its network id, a new one typed.
    w->PageControl1->SetActivePage(w->TabSheet2);
    QTest::mouseClick(w->NitEditor->NITTree->viewport(), Qt::LeftButton, {},
                      fixtures::NodePoint(w->NitEditor->NITTree, root->Item(0)));
    fixtures::TypeInto(w->NitEditor->Edit19, "3002");
    w->NitEditor->NITTree->ToggleByUser(root);
    ASSERT_EQ(root->StateIndex(), plat::csChecked);
    w->PageControl1->SetActivePage(w->TabSheet3);
    addPid("100");
    addPid("0200");
    EXPECT_EQ(pidList(), (QStringList{"0100", "0200"}));

    ScriptedDialogs none;
    w->WriteConfig();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    FakeQamOne::State s = fake.snapshot();
    EXPECT_EQ(s.nitSwitch, 1);
    EXPECT_EQ(s.pidTable.left(8).toHex().toUpper(), "010002000010FFFF");
    EXPECT_EQ(s.pidTable.mid(6), QByteArray(506, char(0xFF)));
    QByteArray table(49, char(0));
    table[0] = 0x20, table[1] = 0x21;
    EXPECT_EQ(s.slotTable, table);
    EXPECT_EQ(s.bitmap.toHex().toUpper(), "030000000000");
    // The slot packets, joined, are the NIT as libdvbpsi reads it.
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(s.blocks[0].constData()), 2 * 188);
    ASSERT_EQ(demux.sections().size(), 1u);
    const auto decoded = fixtures::DecodeNit({demux.sections()[0].bytes});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->networkId, 0x3002);
    ASSERT_EQ(decoded->descriptors.size(), 1u);
    EXPECT_EQ(decoded->descriptors[0].data.size(), 200u);
    ASSERT_EQ(decoded->streams.size(), 1u);
    EXPECT_EQ(decoded->streams[0].tsId, 1);
    EXPECT_EQ(s.blocks[0].mid(2 * 188), FakeQamOne::nullPackets(5));

    // Read back: the editor shows the NIT again, the switch ticked.
    w->NitEditor->LoadNit(nullptr, 0);
    w->NitEditor->NITTree->ToggleByUser(root);
    ASSERT_EQ(root->StateIndex(), plat::csUnchecked);
    device.clearReceived();
    QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    EXPECT_EQ(receivedHex(), "01020002FFF5010200028007010200058010000100010200058010000101010200058010000102"
                             "010200058010000103010200058010000104010200058010000105010200058010000106");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read NIT Replacement", "Read Complete!"}));
    EXPECT_EQ(root->StateIndex(), plat::csChecked);
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Item(0)->Text(), "Network_id:3002");
    const TNitInfo* shown = w->NitEditor->NitOf(root);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->descriptors->descriptor_length, 200);

    // The PID table read back while the switch is on: 0x0010 is the write's.
    w->ListView1->Items.Clear();
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    EXPECT_EQ(pidList(), (QStringList{"0100", "0200"}));
}

TEST_F(QamOneNitReplacement, SwitchOffWithANitSaysSoAndWritesAnEmptyMemory) {
    open();
    w->NitEditor->LoadNit(twoPacketNit(), 0);
    addPid("0010");
    ScriptedDialogs boxes;
    w->WriteConfig();
    EXPECT_EQ(boxes.texts(), QStringList{"If don't replace NIT, the present NIT info will not be saved in device."});
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    const FakeQamOne::State s = fake.snapshot();
    EXPECT_EQ(s.nitSwitch, 0);
    EXPECT_EQ(s.pidTable.left(4).toHex().toUpper(), "0010FFFF");
    EXPECT_EQ(s.slotTable, QByteArray(49, char(0)));
    for (const QByteArray& block : s.blocks)
        EXPECT_EQ(block, FakeQamOne::nullPackets(7));
}

TEST_F(QamOneNitReplacement, PidEntriesAndTheTablesLimit) {
    open();
    struct Entry {
        const char* text;
        const char* box; // "" when added
        const char* shown;
    };
    // An empty entry is no hex number: the conversion error reaches the
    // application's default error box.
    for (const Entry& e : {Entry{"1a", "", "001A"}, Entry{"", "'$' is not a valid integer value", ""},
                           Entry{"2000", "", "2000"},
                           Entry{"1FFF", "", "1FFF"}}) {
        ScriptedDialogs boxes;
        const int before = w->ListView1->Items.Count();
        addPid(e.text);
        if (*e.box) {
            EXPECT_EQ(boxes.texts(), QStringList{e.box}) << e.text;
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            EXPECT_EQ(w->ListView1->Items.Count(), before);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(pidList().last(), e.shown);
        }
        EXPECT_EQ(w->Edit14->Text(), e.shown);
    }
    // Keys: hex digits only.
    w->Edit14->SetText("");
    w->Edit14->setFocus();
    QTest::keyClicks(w->Edit14, "1g-F");
    EXPECT_EQ(w->Edit14->Text(), "1F");

    // Deleting selects the first item left.
    EXPECT_EQ(pidList(), (QStringList{"001A", "2000", "1FFF"}));
    w->ListView1->SetSelected(w->ListView1->Items.Item(1));
    QTest::mouseClick(w->PIDDELL, Qt::LeftButton);
    EXPECT_EQ(pidList(), (QStringList{"001A", "1FFF"}));
    w->ListView1->SetSelected(w->ListView1->Items.Item(1));
    QTest::mouseClick(w->PIDDELL, Qt::LeftButton);
    EXPECT_EQ(pidList(), QStringList{"001A"});
    EXPECT_EQ(w->ListView1->Selected(), w->ListView1->Items.Item(0));

    // With the switch on the table holds 255 of the user's PIDs: the next
    // Add is refused and the write never runs past the table.
    w->NitEditor->NITTree->ToggleByUser(w->NitEditor->ChannelRoot(0));
    for (int pid = 0x101; w->ListView1->Items.Count() < 255; ++pid)
        w->ListView1->Items.Add()->SetCaption(hd::ToHex(quint64(pid), 4));
    {
        ScriptedDialogs boxes;
        addPid("1000");
        EXPECT_EQ(boxes.texts(), QStringList{"The PID filter table is full, please delete a PID first."});
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
        EXPECT_EQ(w->ListView1->Items.Count(), 255);
    }
    // Switched off again, one more fits; switched on, the write keeps to
    // the 256 entries.
    w->NitEditor->NITTree->ToggleByUser(w->NitEditor->ChannelRoot(0));
    addPid("1000");
    EXPECT_EQ(w->ListView1->Items.Count(), 256);
    w->NitEditor->NITTree->ToggleByUser(w->NitEditor->ChannelRoot(0));
    ScriptedDialogs none;
    w->WriteConfig();
    const QStringList queued = w->CommandQueue.Snapshot();
    const qsizetype at = queued.indexOf(QRegularExpression("^0101020280240200.*"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(queued[at].size(), 16 + 1024);
    EXPECT_TRUE(queued[at].endsWith("1000"));
}

TEST_F(QamOneNitReplacement, ARunLongerThanTheBufferIsDroppedAndTheEditorEmptied) {
    // Eight packets of one NIT run: past the 1400 bytes, never parsed.
    QByteArray packets;
    for (int i = 0; i < 8; ++i) {
        QByteArray p(188, char(0x11));
        p[0] = 0x47, p[1] = char(i == 0 ? 0x40 : 0x00), p[2] = 0x10, p[3] = char(0x10 | i);
        if (i == 0)
            p[4] = 0, p[5] = 0x40;
        packets += p;
    }
    packets += FakeQamOne::nullPackets(49 - 8);
    fake.with([&](FakeQamOne::State& s) {
        for (int b = 0; b < 7; ++b)
            s.blocks[b] = packets.mid(1316 * b, 1316);
    });
    open();
    w->NitEditor->LoadNit(twoPacketNit(), 0);
    QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    EXPECT_EQ(w->PsiBlockCount, 7);
    EXPECT_EQ(w->NitEditor->ChannelRoot(0)->Count(), 0);
}

// The NIT tab as the user meets it: the network id node shows the version
// and the "Sent automatically +1" box, which the user sees and unticks; the
// next save then keeps the version.
TEST_F(QamOneNitReplacement, TheAutomaticVersionBoxIsShownAndCanBeUnticked) {
    open();
    form->resize(760, 520);
    plat::processMessages();
    plat::TTreeNode* root = w->NitEditor->ChannelRoot(0);
    w->NitEditor->LoadNit(twoPacketNit(), 0);
    w->NitEditor->NitVersions[0] = 6;
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet2)).center());
    plat::processMessages();
    ASSERT_EQ(w->PageControl1->ActivePage(), w->TabSheet2);
    QTest::mouseClick(w->NitEditor->NITTree->viewport(), Qt::LeftButton, {},
                      fixtures::NodePoint(w->NitEditor->NITTree, root->Item(0)));
    plat::processMessages();
    plat::TCheckBox* box = w->NitEditor->CheckBox1;
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Sent automatically +1 ");
    EXPECT_TRUE(box->Checked());
    // Inside what the main window shows.
    const QRect shown(box->mapTo(form.get(), QPoint(0, 0)), box->size());
    EXPECT_TRUE(form->rect().contains(shown));
    EXPECT_FALSE(box->visibleRegion().isEmpty());
    EXPECT_EQ(w->NitEditor->Edit1->Text(), "6");
    // Both reads are offered (the NIT page's Button3 runs Button1); both saves stay hidden.
    struct Shown {
        QWidget* button;
        bool hidden;
    };
    for (const Shown& b : {Shown{w->NitEditor->Button1, false}, Shown{w->NitEditor->Button3, false},
                           Shown{w->NitEditor->Button2, true}, Shown{w->NitEditor->Button6, true}})
        EXPECT_EQ(b.button->isHidden(), b.hidden) << b.button->objectName().toStdString();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_FALSE(box->Checked());

    w->NitEditor->NITTree->ToggleByUser(root);
    ScriptedDialogs none;
    w->WriteConfig();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    fixtures::SectionDemux demux;
    const FakeQamOne::State s = fake.snapshot();
    demux.Feed(reinterpret_cast<const uint8_t*>(s.blocks[0].constData()), 2 * 188);
    ASSERT_EQ(demux.sections().size(), 1u);
    const auto decoded = fixtures::DecodeNit({demux.sections()[0].bytes});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->version, 6);
    EXPECT_EQ(w->NitEditor->Edit1->Text(), "6");

    // The NIT page's Read asks the device as the editor's Read does.
    ASSERT_TRUE(w->NitEditor->Button3->isVisible());
    device.clearReceived();
    QTest::mouseClick(w->NitEditor->Button3, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    EXPECT_TRUE(receivedHex().startsWith("01020002FFF5010200028007010200058010000100")) << receivedHex().toStdString();
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read NIT Replacement", "Read Complete!"}));
}

// The switch, the PID filter (its NIT entry) and the PSI memory hold true
// only together: each left out in turn (not read whole), with the switch as
// the device sent it or ticked by the operator. The filter and the memory
// are built from the switch, so they stay while it stays; a ticked switch
// stays while either of them does; the device's own switch goes as it came.
// The one box names what stays.
TEST_F(QamOneNitReplacement, TheSwitchFilterAndMemoryGoOnlyWithTheirPartners) {
    enum class Cut { None, Memory, Filter, Switch };
    const struct {
        const char* what;
        Cut cut;
        bool ticked;
        bool switchGoes, filterGoes, memoryGoes;
    } rows[] = {
        {"all whole, switch as sent", Cut::None, false, true, true, true},
        {"all whole, switch ticked", Cut::None, true, true, true, true},
        {"memory cut, switch as sent", Cut::Memory, false, true, true, false},
        {"memory cut, switch ticked", Cut::Memory, true, false, false, false},
        {"filter cut, switch as sent", Cut::Filter, false, true, false, true},
        {"filter cut, switch ticked", Cut::Filter, true, false, false, false},
        {"switch cut", Cut::Switch, false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The device as it starts: switch off, no PID, empty memory.
        fake.with([&](FakeQamOne::State& s) {
            const FakeQamOne::State fresh;
            s.nitSwitch = fresh.nitSwitch;
            s.pidTable = fresh.pidTable;
            s.slotTable = fresh.slotTable;
            s.bitmap = fresh.bitmap;
            for (QByteArray& b : s.blocks)
                b = FakeQamOne::nullPackets(7);
            s.cutTo.clear();
            s.blockCutTo.clear();
            if (row.cut == Cut::Memory)
                s.blockCutTo[3] = 10;
            if (row.cut == Cut::Filter)
                s.cutTo[0x8024] = 4;
            if (row.cut == Cut::Switch)
                s.cutTo[0x8007] = 0;
        });
        open();
        // The NIT tab read, then a NIT in the editor.
        w->PageControl1->SetActivePage(w->TabSheet2);
        {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton);
            ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
        }
        w->NitEditor->LoadNit(twoPacketNit(), 0);
        plat::TTreeNode* root = w->NitEditor->ChannelRoot(0);
        if (row.ticked) {
            w->NitEditor->NITTree->ToggleByUser(root);
            ASSERT_EQ(root->StateIndex(), plat::csChecked);
        }
        w->PageControl1->SetActivePage(w->TabSheet3);
        device.clearReceived();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        w->WriteConfig();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }, 400));
        const QString sent = receivedHex();
        EXPECT_EQ(sent.contains("0101000580070001"), row.switchGoes) << sent.toStdString();
        EXPECT_EQ(sent.contains("0101020280240200"), row.filterGoes);
        EXPECT_EQ(sent.contains("0101052980100525"), row.memoryGoes);
        const QString named = boxes.texts().filter("Not read whole").value(0);
        EXPECT_EQ(named.contains("8007"), !row.switchGoes) << named.toStdString();
        EXPECT_EQ(named.contains("8024"), !row.filterGoes) << named.toStdString();
        EXPECT_EQ(named.contains("8010"), !row.memoryGoes) << named.toStdString();
        TearDown();
        device.clearReceived();
    }
}
