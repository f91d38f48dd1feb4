// The modulator windows' input programs and replacement NIT against fakes
// that capture the committed program-read stream and keep their packet
// slots: the four-channel QAM's read of one and of all channels with its
// retries, the DVB-T's single read, failed and foreign captures, and the NIT
// sent, decoded by libdvbpsi and read back per channel in both windows.
#include "DeviceWindowFixture.h"
#include "FakeChecksummedModulator.h"

#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/ModulatorInputs.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionDemux.h"

#include <QRegularExpression>
#include <QTest>

using devmgrtest::FakeChecksummedModulator;
using devmgrtest::FakeQamOne;
using testsupport::ScriptedDialogs;

namespace {

using devmgrtest::SubtreeTexts;

plat::TTreeNode* group(plat::TTreeNode* root, const char* name) {
    return devmgrtest::ChildNamed(root, name);
}

// The PMT node texts are compared with this name whole, so it has to stay letter for letter the
// name that the fixture's SDT gives programme 1.
const QString kName1 = "Hubdesk Programme One - a service name long enough to stretch the service description table "
                       "over more than one transport stream packet 0123456789 abcdefghijklmnopqrstuvwxyz "
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 end";

// The NIT group of an input shows these lines after a whole read, two leading spaces for each
// level below the group. Both windows are held to the same list, and the editor's own tree is
// compared with its length.
const QStringList kNitTree = {"Network_id:3001",
                              "Network_Descriptors",
                              "  40:Network_Name_Descriptor",
                              "Transport_Stream_Descriptors",
                              "  transport_stream_id:1",
                              "    44:Cable_Delivery_System_Descriptor",
                              "    41:Service_List_Descriptor",
                              "    Logical_Channel_Descriptor"};

// A NIT of three packets: two descriptors of 200 bytes and one stream.
TNitInfo* threePacketNit(uint16_t networkId) {
    // With tag and length each descriptor takes 202 bytes. Header, both descriptors, the one
    // stream entry and the CRC make a section of 434 bytes, 435 with the pointer field, which
    // fills two payloads of 184 bytes and part of a third.
    const fixtures::Bytes name(200, 'N');
    const fixtures::Bytes other(200, 'P');
    return fixtures::nit(networkId, fixtures::descriptors({{0x40, name}, {0x80, other}}),
                         fixtures::tsEntry(1, networkId,
                                           fixtures::descriptors({{0x41, {0x00, 0x01, 0x01, 0x00, 0x02, 0x01}}})));
}

// A NIT longer than a section holds.
TNitInfo* oversizedNit() {
    // Each descriptor is 252 bytes with its tag and length. Four of them and the 16 fixed bytes
    // would make 1024, just the most a NIT section may have, so the fifth is what takes it over
    // the limit.
    const fixtures::Bytes big(250, 'B');
    return fixtures::nit(0x3003, fixtures::descriptors({{0x80, big}, {0x80, big}, {0x80, big}, {0x80, big},
                                                        {0x80, big}}),
                         nullptr);
}

// The sections the slot packets carry, as the demultiplexer finds them.
std::vector<std::vector<uint8_t>> slotSections(const QByteArray& slotBytes) {
    // The demultiplexer lives only for this call, so the section bytes are copied out before it
    // goes.
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(slotBytes.constData()), size_t(slotBytes.size()));
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : demux.sections())
        out.push_back(s.bytes);
    return out;
}

// Common ground for both windows. A test first sets the fake's registers, then calls open(), which
// loads the window, clicks its tree node and waits for the first reads to end. After that it notes
// the frame and log counts, acts, settles, and judges only what came after those counts.
template <class Window>
class ModulatorTest : public devmgrtest::DeviceWindowTest {
protected:
    // The fake is built on the fixture's device, which exists by then because the base class is
    // constructed before the members. The model goes to load() together with category 5.
    ModulatorTest(FakeChecksummedModulator::Layout layout, int model) : fake(device, layout), model_(model) {}

    FakeChecksummedModulator fake;
    Window* w = nullptr;

    // The argument picks the window's language: the default 2 gives the English log texts that
    // most tests compare, and 1 gives the Chinese ones.
    void open(int lag = 2) {
        w = load<Window>(5, model_, lag);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settle());
    }
    bool settle() {
        // All three conditions have to hold at the same moment: no answer outstanding, an empty
        // queue and no program read under way. A false result means the window did not come to
        // rest within the bound of 600.
        return turnUntil(
            [&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && !w->Inputs->ProgramReadRunning; },
            600);
    }
    QStringList framesSince(size_t from) { return fake.framesSince(from); }
    size_t frameCount() { return fake.frameCount(); }
    QStringList logsSince(qsizetype from) const { return logTexts().mid(from); }

private:
    int model_;
};

class Qam4Inputs : public ModulatorTest<TForm4QAM> {
protected:
    Qam4Inputs() : ModulatorTest(FakeChecksummedModulator::Qam4, 5) {}
    void SetUp() override {
        // The channel is the high byte of a register number, so channel 2's lock is 0x0203. At
        // rest an input has no lock (0), its NIT switch is off (FF), and its ten slots, five in
        // each of registers 09 and 0A, hold null packets.
        for (int n = 1; n <= 4; ++n) {
            fake.set((n << 8) | 0x03, QByteArray(1, char(0)));
            fake.set((n << 8) | 0x08, QByteArray(1, char(0xFF)));
            fake.set((n << 8) | 0x09, FakeQamOne::nullPackets(5));
            fake.set((n << 8) | 0x0A, FakeQamOne::nullPackets(5));
        }
    }
    // Changes the device only. The window learns of a lock with its next read, so tests call this
    // before open().
    void lock(std::initializer_list<int> channels) {
        for (int n : channels)
            fake.set((n << 8) | 0x03, QByteArray(1, char(1)));
    }
    // Goes through a real mouse click on the tree's viewport, so the window's selection handling
    // runs as it does for a user and the read button's state is worked out again.
    void clickNode(plat::TTreeNode* node) {
        QTest::mouseClick(w->IN_TS_TreeView->viewport(), Qt::LeftButton, {},
                          fixtures::NodePoint(w->IN_TS_TreeView, node));
    }
    // The write that chooses the table to capture. For channel 2 and the PAT it is 0101, the
    // length 0012 (the frame's 18 bytes), 0E, register 0207, the data size 0009 and the nine bytes
    // of kPat. The captured section is then fetched from register 0206.
    static QString selector(int n, const char* table) {
        return "010100120E0" + QString::number(n) + "070009" + table;
    }
};

class DvbtInputs : public ModulatorTest<TFromDVB_T> {
protected:
    DvbtInputs() : ModulatorTest(FakeChecksummedModulator::Dvbt, 6) {}
    // The one input is locked from the start and its NIT switch is off, so the read button can be
    // used as soon as the window is open.
    void SetUp() override {
        fake.set(0x0102, QByteArray(1, char(1)));
        fake.set(0x0107, QByteArray(1, char(0xFF)));
        for (int id = 0x0113; id <= 0x011A; ++id)
            fake.set(id, QByteArray(id == 0x011A ? 916 : 1024, char(0xFF)));
        // The PSI memory at rest: 43 null packets.
        const QByteArray nulls = FakeQamOne::nullPackets(43);
        // The 43 slots are 8084 bytes, spread over seven registers of 1024 and a last one of 916.
        // Packets run across the register borders: the sixth starts at byte 940 of the first
        // register and ends in the second.
        for (int k = 0; k < 8; ++k)
            fake.set(0x0113 + k, nulls.mid(1024 * k, k == 7 ? 916 : 1024));
    }
    // Joins the eight registers in ascending order, which gives the 43 slots back as one run of
    // packets.
    QByteArray memory() {
        QByteArray out;
        for (int id = 0x0113; id <= 0x011A; ++id)
            out += fake.reg(id);
        return out;
    }
};

// The nine data bytes of each table's select write. The fourth byte is the table id, 00, 42 or 40,
// which is also the key under which the fake is told to spoil that table's captures.
const char* const kPat = "000000000000000000";
const char* const kSdt = "010011420000000000";
const char* const kNit = "000010400000000000";

} // namespace

TEST_F(Qam4Inputs, TheCurrentChannelsProgramsFillItsTreeAndTheEditor) {
    lock({2});
    open();
    // The read button follows the selected input's lock.
    clickNode(w->InputRoot(0));
    EXPECT_FALSE(w->Button8->isEnabled());
    clickNode(w->InputRoot(1));
    ASSERT_TRUE(w->Button8->isEnabled());
    // Taken after open() has settled, so the slice compared below holds the frames of this read
    // and none of the window's first reads.
    const size_t before = frameCount();
    const qsizetype logged = logTexts().size();
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    EXPECT_TRUE(w->Inputs->ProgramReadRunning);
    ASSERT_TRUE(settle());
    // Each table is one select write followed by one get of register 0206, in the order PAT, SDT,
    // NIT. A capture that comes whole is not asked for again, so six frames are the entire read.
    EXPECT_EQ(framesSince(before), (QStringList{selector(2, kPat), "010200070E0206", selector(2, kSdt), "010200070E0206",
                                                selector(2, kNit), "010200070E0206"}));
    EXPECT_EQ(fake.snapshot().badFrames, 0);

    plat::TTreeNode* root = w->InputRoot(1);
    const QStringList programs = SubtreeTexts(group(root, "PMT"));
    ASSERT_EQ(programs.size(), 2);
    EXPECT_EQ(programs[0], "Program No.:1 " + kName1);
    EXPECT_TRUE(programs[1].startsWith("Program No.:2 Hubdesk Programme Two"));
    // The tree node's data pointer carries the programme number itself, not an address.
    EXPECT_EQ(reinterpret_cast<intptr_t>(group(root, "PMT")->Item(1)->Data()), 2);
    EXPECT_EQ(SubtreeTexts(group(root, "NIT")), kNitTree);
    // Trees and editor arrays count channels from 0, while registers and frames count from 1:
    // index 1 here is the channel of registers 0x02xx.
    EXPECT_EQ(w->NitEditor->SdtNetworkIds[1], "3001");
    ASSERT_NE(w->NitEditor->ChannelNits[1], nullptr);
    EXPECT_EQ(PsiGet16(w->NitEditor->ChannelNits[1]->network_id), 0x3001);
    // The four-channel QAM does not keep the input NIT's version.
    EXPECT_EQ(w->NitEditor->NitVersions, std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(SubtreeTexts(group(w->InputRoot(0), "PMT")).isEmpty());
    EXPECT_EQ(logsSince(logged), (QStringList{"Read Channel 2 PAT ...", "PAT Read Complete!", "Read Channel 2 SDT ...",
                                              "SDT Read Complete!", "Read Channel 2 NIT ...", "NIT Read Complete!"}));
    EXPECT_EQ(w->OutstandingCount, 0);

    // Read again: the channel's groups are emptied first and filled anew.
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    // Looked at before settle(), while no answer has been handled yet: the groups are emptied by
    // the click itself, so old programmes cannot mix with new ones.
    EXPECT_EQ(group(root, "PMT")->Count(), 0);
    EXPECT_EQ(group(root, "NIT")->Count(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(SubtreeTexts(group(root, "NIT")), kNitTree);
    // The editor takes the input's NIT from its menu as a copy.
    w->NitEditor->LoadNit(w->NitEditor->ChannelNits[1], 1);
    EXPECT_EQ(w->NitEditor->ChannelRoot(1)->Item(0)->Text(), "Network_id:3001");
    // The two pointers have to differ, or an edit made in the tree would also change the NIT kept
    // from the input.
    EXPECT_NE(w->NitEditor->NitOf(w->NitEditor->ChannelRoot(1)), w->NitEditor->ChannelNits[1]);

    // The input loses its lock: the lamp and the root's image follow the
    // next read; the read button follows the next selection only.
    fake.set(0x0203, QByteArray(1, char(0)));
    form->ToolButton9->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(root->ImageIndex(), 0);
    EXPECT_TRUE(w->Button8->isEnabled());
    // The selection has to leave the node and come back, because the button is worked out anew
    // only when the selection changes.
    clickNode(w->InputRoot(0));
    clickNode(w->InputRoot(1));
    EXPECT_FALSE(w->Button8->isEnabled());
}

TEST_F(Qam4Inputs, ABrokenPatIsCapturedSixTimesThenTheNextChannelStarts) {
    lock({1, 3});
    // Six broken captures are just one first try and five retries. Channel 1 uses them all up, so
    // channel 3's PAT comes whole at its first try.
    fake.with([](FakeChecksummedModulator::State& s) { s.brokenCrc[0x00] = 6; });
    open(1);
    const size_t before = frameCount();
    const qsizetype logged = logTexts().size();
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    EXPECT_EQ(frames.count(selector(1, kPat)), 6);
    // Without a PAT the channel's SDT and NIT are not asked for, and the read moves on to the next
    // locked channel.
    EXPECT_FALSE(frames.contains(selector(1, kSdt)));
    // Channel 2 has no lock: passed over; channel 3 is read whole.
    EXPECT_FALSE(frames.join("").contains("0E0207"));
    EXPECT_TRUE(frames.contains(selector(3, kNit)));
    EXPECT_FALSE(frames.join("").contains("0E0407"));
    QStringList expected;
    expected << QString::fromUtf8("读取1通道PAT ...");
    // The window was opened in Chinese, and each retry logs its number, 1 to 5. The first try has
    // no such line, which is how six captures give five of them.
    for (int i = 1; i <= 5; ++i)
        expected << QString::fromUtf8("读取失败，正在进行%1 次重复").arg(i);
    expected << QString::fromUtf8("PAT 读取失败！") << QString::fromUtf8("读取3通道PAT ...");
    // Only the start of the log is compared here, up to the moment channel 3 begins. Its good end
    // is checked by the last line.
    EXPECT_EQ(logsSince(logged).mid(0, expected.size()), expected);
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("NIT 读取完成！"));
    EXPECT_FALSE(w->Inputs->ReadAllChannels);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(group(w->InputRoot(2), "PMT")->Count(), 2);
}

// A failed SDT costs only the programme names and the NIT is still read, unlike a failed PAT,
// which ends the channel. A capture that carries another table's id is retried just like one with
// a broken CRC.
TEST_F(Qam4Inputs, FailedSdtGoesOnWithTheNitAndAForeignTableEndsAsAFailure) {
    lock({1});
    struct Case {
        const char* what;
        std::function<void(FakeChecksummedModulator::State&)> arrange;
        int sdtWrites;
        int nitWrites;
        QString lastResult;
    };
    // A count of 6 spoils each of the six tries exactly, while 100 is simply more than the tries
    // can use up. The writes expected are therefore 6 for the spoiled table and 1 for the other.
    const std::vector<Case> cases = {
        {"broken SDT", [](auto& s) { s.brokenCrc[0x42] = 6; }, 6, 1, "NIT Read Complete!"},
        {"SDT of another table", [](auto& s) { s.wrongTable[0x42] = 100; }, 6, 1, "NIT Read Complete!"},
        {"NIT of another table", [](auto& s) { s.wrongTable[0x40] = 100; }, 1, 6, "NIT Read Failed!"},
    };
    open();
    // Input 1, selected before its lock arrived, is selected again.
    clickNode(w->InputRoot(1));
    clickNode(w->InputRoot(0));
    ASSERT_TRUE(w->Button8->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.with([&](FakeChecksummedModulator::State& s) {
            // The faults of the case before are cleared first. Of its 100 foreign captures only
            // six were used, and the rest would spoil this case too.
            s.brokenCrc.clear();
            s.wrongTable.clear();
            c.arrange(s);
        });
        const size_t before = frameCount();
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const QStringList frames = framesSince(before);
        EXPECT_EQ(frames.count(selector(1, kSdt)), c.sdtWrites);
        EXPECT_EQ(frames.count(selector(1, kNit)), c.nitWrites);
        EXPECT_EQ(logTexts().last(), c.lastResult);
        EXPECT_FALSE(w->Inputs->ProgramReadRunning);
    }
    // Programs without names after the failed SDTs... and with them now.
    EXPECT_EQ(SubtreeTexts(group(w->InputRoot(0), "PMT")).first(), "Program No.:1 " + kName1);
    // A failed NIT leaves the last good one with the editor.
    ASSERT_NE(w->NitEditor->ChannelNits[0], nullptr);
}

TEST_F(Qam4Inputs, ReadingAllWithoutALockedInputQueuesNothing) {
    open();
    const size_t before = frameCount();
    QTest::mouseClick(w->Button7, Qt::LeftButton);
    // These checks stand before settle(), so they show that the click itself finds no locked input
    // and leaves both flags down, rather than starting a read that soon ends.
    EXPECT_FALSE(w->Inputs->ProgramReadRunning);
    EXPECT_FALSE(w->Inputs->ReadAllChannels);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->OutstandingCount, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(frameCount(), before);
    // No selection: the current channel's read asks for one.
    w->IN_TS_TreeView->SetSelected(nullptr);
    // Without a lock the button is disabled and a click would not reach its handler, so it is
    // enabled by hand to get to the question about the selection.
    w->Button8->SetEnabled(true);
    // Has to exist before the click, as it answers the message box that the click opens and keeps
    // its text.
    ScriptedDialogs boxes;
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Please select the channel after the operation!"});
}

TEST_F(Qam4Inputs, AChannelsNitIsSentKeptReadBackAndDecoded) {
    open();
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(1);
    editor->LoadNit(threePacketNit(0x3001), 1);
    // The user edits it: a click on its network id, a new one typed.
    w->PageControl1->SetActivePage(w->TabSheet2);
    QTest::mouseClick(editor->NITTree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(editor->NITTree, root->Item(0)));
    fixtures::TypeInto(editor->Edit19, "3002");
    // The tick on the channel's root is what the send turns into the switch: ticked writes 00
    // (on), not ticked writes FF (off).
    editor->NITTree->ToggleByUser(root);
    ASSERT_EQ(root->StateIndex(), plat::csChecked);

    const size_t before = frameCount();
    QTest::mouseClick(editor->Button2, Qt::LeftButton);
    // Four registers for each of the four channels: the switch 08, the two slot halves 09 and 0A,
    // and the table 0B. Channels without a NIT are written as well.
    EXPECT_EQ(w->OutstandingCount, 16);
    ASSERT_TRUE(settle());
    EXPECT_EQ(framesSince(before).size(), 16);
    EXPECT_EQ(fake.snapshot().badFrames, 0);
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Save NIT Replacement", "Save Success!"}));
    // Channel 2: switch on, the NIT in slots 0..2, table 30 31 32, bitmap 00 07.
    EXPECT_EQ(fake.reg(0x0208).toHex().toUpper(), "00");
    // The first two bytes are the bitmap, with bits 0 to 2 set for three used slots. Then comes
    // one byte for each of the ten slots: the packet count in the high four bits and the packet's
    // index in the low four, and 00 for an unused slot.
    EXPECT_EQ(fake.reg(0x020B).toHex().toUpper(), "0007" "303132" + QByteArray(14, '0'));
    const QByteArray slotBytes = fake.reg(0x0209) + fake.reg(0x020A);
    ASSERT_EQ(slotBytes.size(), 1880);
    EXPECT_EQ(slotBytes.mid(3 * 188), FakeQamOne::nullPackets(7));
    const auto sections = slotSections(slotBytes);
    ASSERT_EQ(sections.size(), 1u);
    const auto decoded = fixtures::DecodeNit(sections);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->networkId, 0x3002);
    ASSERT_EQ(decoded->descriptors.size(), 2u);
    // This descriptor begins at byte 212 of the section and ends at byte 413, so it runs from the
    // second packet into the third. Its full 200 bytes show that the packets follow each other in
    // the right order.
    EXPECT_EQ(decoded->descriptors[1].data.size(), 200u);
    ASSERT_EQ(decoded->streams.size(), 1u);
    // The other channels: no NIT, switch off, ten null packets.
    for (int n : {1, 3, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(fake.reg((n << 8) | 0x08).toHex().toUpper(), "FF");
        EXPECT_EQ(fake.reg((n << 8) | 0x09) + fake.reg((n << 8) | 0x0A), FakeQamOne::nullPackets(10));
        EXPECT_EQ(fake.reg((n << 8) | 0x0B), QByteArray(12, char(0)));
    }

    // Read back into an emptied editor.
    editor->LoadNit(nullptr, 1);
    // The tick is taken off again, so the checked root further down can only come from the switch
    // read from the device.
    editor->NITTree->ToggleByUser(root);
    const size_t second = frameCount();
    QTest::mouseClick(editor->Button1, Qt::LeftButton);
    // One get for all four switches together and two slot halves for each channel: 1 + 4 * 2 = 9.
    EXPECT_EQ(w->OutstandingCount, 9);
    ASSERT_TRUE(settle());
    // A single get names registers 0108, 0208, 0308 and 0408. The slot table 0B is not read back;
    // the NIT is found from the packets alone.
    QStringList reads = {"0102000D0E0108020803080408"};
    for (int n = 1; n <= 4; ++n)
        reads << "010200070E0" + QString::number(n) + "09" << "010200070E0" + QString::number(n) + "0A";
    EXPECT_EQ(framesSince(second), reads);
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read NIT Replacement", "Read Complete!"}));
    EXPECT_EQ(root->StateIndex(), plat::csChecked);
    EXPECT_EQ(root->ImageIndex(), NitImageRootOn);
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Item(0)->Text(), "Network_id:3002");
    EXPECT_EQ(editor->ChannelRoot(0)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(editor->ChannelRoot(0)->Count(), 0);
}

// Pieces the editor cannot show (packets of no NIT it can parse), that
// nobody changed: the send writes them back as the device sent them and
// leaves that channel's slot table the device's; a channel the editor
// rebuilds as it came goes as before.
TEST_F(Qam4Inputs, PiecesTheEditorCannotShowGoBackAsTheDeviceSentThem) {
    // Five packets of 188 bytes: three header bytes with PID 0x0010 and the start flag, then 185
    // equal bytes that make no table. The fill byte differs from packet to packet, so a changed
    // order would show as well.
    QByteArray foreign;
    for (int p = 0; p < 5; ++p)
        foreign += QByteArray::fromHex("474010") + QByteArray(185, char(0x5A + p));
    fake.set(0x0309, foreign);
    fake.set(0x030A, foreign);
    open();
    const size_t before = frameCount();
    QTest::mouseClick(w->NitEditor->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    // The dots stand for the length field, so this finds any write to channel 3's table register.
    // The same pattern for channel 4 has to match once, which shows that the filter works.
    EXPECT_EQ(frames.filter(QRegularExpression("^0101....0E030B")).size(), 0);
    EXPECT_EQ(frames.filter(QRegularExpression("^0101....0E040B")).size(), 1);
    EXPECT_EQ(fake.reg(0x0309), foreign);
    EXPECT_EQ(fake.reg(0x030A), foreign);
    EXPECT_EQ(fake.reg(0x0409) + fake.reg(0x040A), FakeQamOne::nullPackets(10));
    // Another NIT in the editor, the channel goes as the editor builds it.
    w->NitEditor->LoadNit(threePacketNit(0x3003), 2);
    const size_t second = frameCount();
    QTest::mouseClick(w->NitEditor->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    // With a NIT of its own for channel 3, the editor now writes the slot table too, since the
    // device's old table no longer fits the packets.
    EXPECT_EQ(framesSince(second).filter(QRegularExpression("^0101....0E030B")).size(), 1);
    EXPECT_NE(fake.reg(0x0309), foreign);
    EXPECT_EQ(fake.reg(0x0309).left(3), QByteArray::fromHex("474010"));
}

// A channel whose NIT is too long for a section goes as one without a NIT,
// after the editor's box: its switch as its root is ticked, ten null
// packets, table and bitmap 0, counted with the others; the send's frames
// are those of the same send with no NIT on that channel.
TEST_F(Qam4Inputs, ANitTooLongForASectionLeavesItsChannelSentWithoutANit) {
    open();
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(1);
    editor->LoadNit(threePacketNit(0x3001), 0);
    // Channel 1's NIT keeps its version from send to send.
    editor->CheckBox1->SetChecked(false);
    // Each send starts from registers that differ from the result expected on channel 2, so a
    // register the window left out would be noticed. The frames are returned so that two sends can
    // be compared.
    const auto send = [&](bool ticked, TNitInfo* nit, int boxes) {
        // The device replaces channel 2's NIT with packets of its own, its
        // switch the other way.
        fake.set(0x0208, QByteArray(1, char(ticked ? 0xFF : 0x00)));
        fake.set(0x0209, QByteArray(5 * 188, char(0x47)));
        fake.set(0x020A, QByteArray(5 * 188, char(0x47)));
        fake.set(0x020B, QByteArray(12, char(0x11)));
        editor->LoadNit(nit, 1);
        // The toggle flips the root, whatever its state, so it is used only when the state is not
        // yet the wanted one.
        if ((root->StateIndex() == plat::csChecked) != ticked)
            editor->NITTree->ToggleByUser(root);
        const size_t before = frameCount();
        const qsizetype logged = logTexts().size();
        ScriptedDialogs shown;
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
        EXPECT_EQ(shown.count(), size_t(boxes));
        EXPECT_EQ(w->OutstandingCount, 16);
        // An EXPECT, because this lambda returns a value and gtest's ASSERT macros need a function
        // returning void.
        EXPECT_TRUE(settle());
        EXPECT_EQ(logsSince(logged), (QStringList{"Save NIT Replacement", "Save Success!"}));
        return framesSince(before);
    };
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        const QStringList without = send(ticked, nullptr, 0);
        const QStringList frames = send(ticked, oversizedNit(), 1);
        ASSERT_EQ(frames.size(), 16);
        EXPECT_EQ(frames, without);
        QStringList channel2;
        // Ten hex digits come first: 0101, the four of the length and 0E. Digits 10 and 11 are
        // then the high byte of the register, which is the channel.
        for (const QString& f : frames)
            if (f.mid(10, 2) == "02")
                channel2 << f;
        EXPECT_EQ(channel2.size(), 4);
        EXPECT_EQ(fake.reg(0x0208).toHex().toUpper(), ticked ? "00" : "FF");
        EXPECT_EQ(fake.reg(0x0209) + fake.reg(0x020A), FakeQamOne::nullPackets(10));
        EXPECT_EQ(fake.reg(0x020B), QByteArray(12, char(0)));
        // Channel 1 its NIT, channels 3 and 4 none.
        const auto decoded = fixtures::DecodeNit(slotSections(fake.reg(0x0109) + fake.reg(0x010A)));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->networkId, 0x3001);
        for (int n : {3, 4}) {
            EXPECT_EQ(fake.reg((n << 8) | 0x08).toHex().toUpper(), "FF");
            EXPECT_EQ(fake.reg((n << 8) | 0x09) + fake.reg((n << 8) | 0x0A), FakeQamOne::nullPackets(10));
        }
    }
}

// Packing is refused for two reasons: more packets than slots, or more packets than the table byte
// can count. That byte is packets * 16 + index, so 15 is the highest count that fits in it.
TEST(NitSlots, PackedIntoTheSlotsOrRefused) {
    const QString packet = hd::BytesToHex(QByteArray(188, char(0x47)));
    struct Case {
        int packets;
        int slotCount;
        int bitmapBytes;
        bool fits;
        const char* bitmap;
    };
    // 11 packets do not fit 10 slots. With 43 slots 15 still pass, giving table bytes F0 to FE and
    // fifteen set bits, 7FFF, while 16 are refused although there is plenty of room. The bitmap is
    // filled from its lowest bit, so with six bytes the leading ones stay 0.
    for (const Case& c : {Case{0, 10, 2, true, "0000"}, Case{3, 10, 2, true, "0007"}, Case{10, 10, 2, true, "03FF"},
                          Case{11, 10, 2, false, ""}, Case{15, 43, 6, true, "000000007FFF"},
                          Case{16, 43, 6, false, ""}, Case{6, 43, 6, true, "00000000003F"}}) {
        SCOPED_TRACE(c.packets);
        // A tail shorter than a packet is dropped.
        const auto packed = PackNitSlots(packet.repeated(c.packets) + "4747", c.slotCount, c.bitmapBytes);
        ASSERT_EQ(packed.has_value(), c.fits);
        if (!c.fits)
            continue;
        EXPECT_EQ(packed->image.size(), c.slotCount * 188);
        EXPECT_EQ(packed->image.mid(c.packets * 188), FakeQamOne::nullPackets(c.slotCount - c.packets));
        EXPECT_EQ(packed->bitmap.toHex().toUpper(), c.bitmap);
        ASSERT_EQ(packed->table.size(), c.slotCount);
        for (int i = 0; i < c.slotCount; ++i)
            EXPECT_EQ(uint8_t(packed->table[i]), i < c.packets ? c.packets * 16 + i : 0);
    }
    // 376 digits are the right length for one packet, so it is the letter G, no hex digit, that
    // makes this input refused.
    EXPECT_FALSE(PackNitSlots(QString(376, 'G'), 10, 2).has_value());
}

TEST_F(DvbtInputs, TheProgramReadTakesChannelOneAndFailsAtOnce) {
    open();
    const size_t before = frameCount();
    const qsizetype logged = logTexts().size();
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(settle());
    // The DVB-T selects its table through register 0106 and fetches the section from 0105, where
    // the QAM uses 0n07 and 0n06.
    const QString sel = "010100120D01060009";
    EXPECT_EQ(framesSince(before), (QStringList{sel + kPat, "010200070D0105", sel + kSdt, "010200070D0105",
                                                sel + kNit, "010200070D0105"}));
    EXPECT_EQ(logsSince(logged), (QStringList{"Read Channel 1 PAT ...", "PAT Read Complete!", "Read Channel 1 SDT ...",
                                              "SDT Read Complete!", "Read Channel 1 NIT ...", "NIT Read Complete!"}));
    EXPECT_EQ(group(w->InputRoot(0), "PMT")->Item(0)->Text(), "Program number:1 " + kName1);
    EXPECT_EQ(SubtreeTexts(group(w->InputRoot(0), "NIT")), kNitTree);
    // The DVB-T keeps the input NIT's version.
    const auto nit = devmgrtest::ProgramReadSections().at(0x10).front();
    // The sixth byte of a section holds two reserved bits, the five version bits and the
    // current/next bit, hence the shift by one and the mask 1F.
    EXPECT_EQ(w->NitEditor->NitVersions[0], (uint8_t(nit[5]) >> 1) & 0x1F);

    struct Case {
        const char* what;
        std::function<void(FakeChecksummedModulator::State&)> arrange;
        int sdtWrites;
    };
    // One spoiled capture is enough for each case, because this window does not retry: a PAT it
    // cannot use ends the read before the SDT is selected.
    const std::vector<Case> cases = {
        // No CRC check here: a broken CRC still reads.
        {"broken PAT CRC", [](auto& s) { s.brokenCrc[0x00] = 1; }, 1},
        {"PAT of another table", [](auto& s) { s.wrongTable[0x00] = 1; }, 0},
        {"PAT of zeros", [](auto& s) { s.replaced[0x00] = QByteArray(16, char(0)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.with([&](FakeChecksummedModulator::State& s) {
            s.brokenCrc.clear();
            s.wrongTable.clear();
            s.replaced.clear();
            c.arrange(s);
        });
        const size_t from = frameCount();
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const QStringList frames = framesSince(from);
        EXPECT_EQ(frames.count(sel + kPat), 1);
        EXPECT_EQ(frames.count(sel + kSdt), c.sdtWrites);
        if (c.sdtWrites == 0)
            EXPECT_EQ(logTexts().last(), "PAT Read Failed!");
    }
}

TEST_F(DvbtInputs, TheNitGoesIntoTheFortyThreeSlotsAndComesBack) {
    open();
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(0);
    editor->LoadNit(threePacketNit(0x3005), 0);
    editor->NITTree->ToggleByUser(root);
    editor->CheckBox1->SetChecked(true);
    const size_t before = frameCount();
    QTest::mouseClick(editor->Button2, Qt::LeftButton);
    // The switch, the eight registers of the slot memory and the slot table: 1 + 8 + 1 = 10.
    EXPECT_EQ(w->OutstandingCount, 10);
    ASSERT_TRUE(settle());
    const QStringList frames = framesSince(before);
    ASSERT_EQ(frames.size(), 10);
    EXPECT_EQ(frames[0], "0101000A0D0107000100");
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(frames[1 + k].startsWith("010104050D01" + hd::ToHex(quint64(0x13 + k), 2) + "0400"));
    // The last piece carries 0x0394, that is 916 bytes: the 8084 of the slots less seven times
    // 1024.
    EXPECT_TRUE(frames[8].startsWith("010103990D011A0394"));
    // 0x31 is 49 bytes: six of bitmap and 43 of table. Three table bytes are used, and the 40 zero
    // bytes after them are the 80 digits.
    EXPECT_EQ(frames[9], "010100360D011B0031" "000000000007" "303132" + QString(80, '0'));
    EXPECT_EQ(fake.snapshot().badFrames, 0);
    // With the box ticked the send raises the version, here from 0 to 1. The decoded section has
    // to carry the same number.
    EXPECT_EQ(editor->NitVersions[0], 1);
    const QByteArray slotBytes = memory();
    ASSERT_EQ(slotBytes.size(), 8084);
    EXPECT_EQ(slotBytes.mid(3 * 188), FakeQamOne::nullPackets(40));
    const auto decoded = fixtures::DecodeNit(slotSections(slotBytes));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->networkId, 0x3005);
    EXPECT_EQ(decoded->version, 1);

    // Read back: switch, eight pieces; the version read is kept.
    editor->LoadNit(nullptr, 0);
    editor->NITTree->ToggleByUser(root);
    // Set back to 0, so that the 1 expected after the read can only come from the section in the
    // device.
    editor->NitVersions[0] = 0;
    const size_t second = frameCount();
    const qsizetype logged = logTexts().size();
    QTest::mouseClick(editor->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    QStringList reads = {"010200070D0107"};
    for (int id = 0x0113; id <= 0x011A; ++id)
        reads << "010200070D" + hd::ToHex(quint64(id), 4);
    EXPECT_EQ(framesSince(second), reads);
    EXPECT_EQ(logsSince(logged), (QStringList{"Read Channel Programs.", "Read Complete!"}));
    EXPECT_EQ(root->StateIndex(), plat::csChecked);
    ASSERT_GT(root->Count(), 0);
    EXPECT_EQ(root->Item(0)->Text(), "Network_id:3005");
    EXPECT_EQ(editor->NitVersions[0], 1);

    // An empty editor sends 43 null packets, the switch off.
    editor->LoadNit(nullptr, 0);
    editor->NITTree->ToggleByUser(root);
    QTest::mouseClick(editor->Button2, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(memory(), FakeQamOne::nullPackets(43));
    EXPECT_EQ(fake.reg(0x0107).toHex().toUpper(), "FF");
    EXPECT_EQ(fake.reg(0x011B), QByteArray(49, char(0)));
}

// The DVB-T's one channel with a NIT too long for a section: its switch as
// its root is ticked, 43 null packets, table and bitmap 0.
TEST_F(DvbtInputs, ANitTooLongForASectionLeavesTheChannelSentWithoutANit) {
    open();
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(0);
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        // The switch starts opposite to the value expected, and slots and table start with other
        // bytes, so the checks after the send hold only if each of them was written.
        fake.set(0x0107, QByteArray(1, char(ticked ? 0xFF : 0x00)));
        for (int id = 0x0113; id <= 0x011A; ++id)
            fake.set(id, QByteArray(id == 0x011A ? 916 : 1024, char(0x47)));
        fake.set(0x011B, QByteArray(49, char(0x11)));
        editor->LoadNit(oversizedNit(), 0);
        if ((root->StateIndex() == plat::csChecked) != ticked)
            editor->NITTree->ToggleByUser(root);
        const size_t before = frameCount();
        const qsizetype logged = logTexts().size();
        ScriptedDialogs boxes;
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_EQ(w->OutstandingCount, 10);
        ASSERT_TRUE(settle());
        const QStringList frames = framesSince(before);
        ASSERT_EQ(frames.size(), 10);
        EXPECT_EQ(frames[0], QStringLiteral("0101000A0D01070001") + (ticked ? "00" : "FF"));
        EXPECT_EQ(memory(), FakeQamOne::nullPackets(43));
        EXPECT_EQ(fake.reg(0x011B), QByteArray(49, char(0)));
        EXPECT_EQ(logsSince(logged).last(), "Save Success!");
    }
}

namespace {

// A section in its packets on PID 0x0010: pointer field 0, 0xFF after it.
QByteArray packetsOf(const QByteArray& section) {
    // The pointer field goes before the section, so the first packet takes 183 of its bytes and
    // later ones up to 184. A section of 201 bytes makes 202 bytes of payload and thus two
    // packets.
    QByteArray payload = QByteArray(1, char(0)) + section;
    QByteArray out;
    for (int at = 0, k = 0; at < payload.size(); at += 184, ++k) {
        QByteArray p = QByteArray::fromHex("47001010");
        // Only the first packet has the payload start flag. The last header byte says payload only
        // and counts the packets modulo 16.
        p[1] = char(k == 0 ? 0x40 : 0x00);
        p[3] = char(0x10 | (k & 0x0F));
        p += payload.mid(at, 184);
        // mid() gives at most 184 bytes, so the packet is never longer than 188 here and the
        // padding length cannot be negative.
        p += QByteArray(188 - p.size(), char(0xFF));
        out += p;
    }
    return out;
}

} // namespace

TEST_F(Qam4Inputs, ANitInTheLastSlotsEndsWithThemAndALongerRunIsDropped) {
    const QByteArray nit = packetsOf(devmgrtest::ProgramReadSections().at(0x10).front());
    ASSERT_EQ(nit.size() % 188, 0);
    // The fixture's NIT decides how many slots it needs, so the null packets before it are counted
    // from this and the NIT always ends with the last slot.
    const int k = int(nit.size() / 188);
    // Channel 1: the NIT in the last slots, nothing after it.
    QByteArray slots1 = FakeQamOne::nullPackets(10 - k) + nit;
    // Channel 2: a run of ten packets, past the 1400-byte buffer.
    QByteArray slots2;
    for (int i = 0; i < 10; ++i)
        slots2 += packetsOf(QByteArray(1, char(0x40)) + QByteArray(200, char(0x11))).left(188);
    // The start flag is removed from all packets but the first. Ten packets with ten starts would
    // be ten short sections; with a single start they are one run of 1840 payload bytes.
    for (int i = 1; i < 10; ++i)
        slots2[188 * i + 1] = 0x00;
    // 940 bytes are five packets, so each register takes whole slots. The registers are set before
    // open(), whose first reads bring them into the editor.
    fake.set(0x0109, slots1.left(940));
    fake.set(0x010A, slots1.mid(940));
    fake.set(0x0209, slots2.left(940));
    fake.set(0x020A, slots2.mid(940));
    open();
    // The editor's tree of the fixture's NIT.
    EXPECT_EQ(SubtreeTexts(w->NitEditor->ChannelRoot(0)).size(), kNitTree.size());
    EXPECT_EQ(w->NitEditor->ChannelRoot(0)->Item(0)->Text(), "Network_id:3001");
    EXPECT_EQ(w->NitEditor->ChannelRoot(1)->Count(), 0);
}

TEST_F(DvbtInputs, ANitInTheLastSlotIsRead) {
    const QByteArray nit = packetsOf(devmgrtest::ProgramReadSections().at(0x10).front());
    // The NIT takes the last slots of the 43 and so ends on the final byte of register 0x011A. Its
    // last packet has no null packet after it to mark the end of the run.
    const QByteArray slotBytes = FakeQamOne::nullPackets(43 - int(nit.size() / 188)) + nit;
    for (int k = 0; k < 8; ++k)
        fake.set(0x0113 + k, slotBytes.mid(1024 * k, k == 7 ? 916 : 1024));
    open();
    EXPECT_EQ(SubtreeTexts(w->NitEditor->ChannelRoot(0)).size(), kNitTree.size());
    EXPECT_EQ(w->NitEditor->ChannelRoot(0)->Item(0)->Text(), "Network_id:3001");
}
