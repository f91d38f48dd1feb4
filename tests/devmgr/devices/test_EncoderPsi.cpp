// The encoder windows' PSI: "Search Program" against a fake encoder whose
// input is the program-read stream with a third program, the tree it
// builds, a program ticked, "Send Program Info" and the read-back after it.
#include "EncoderProgramInput.h"
#include "EncoderWindowFixture.h"

#include "common/Crc32Mpeg2.h"
#include "common/UploadPlan.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/DescriptorPages.h"
#include <QGridLayout>
#include <functional>
#include <numeric>
#include <set>
#include <QMenu>
#include <QRegularExpression>
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiEncoder.h"

using namespace devmgrtest;

namespace {

QString filterFrame(const char* bytes) {
    return QStringLiteral("0101000C09D0000A") + QString::fromLatin1(bytes);
}

QString sectionGet(int n) {
    return QStringLiteral("0102000509D30001") + QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
}

QStringList childTexts(plat::TTreeNode* node) {
    QStringList out;
    for (plat::TTreeNode* c = node ? node->getFirstChild() : nullptr; c; c = c->getNextSibling())
        out << c->Text();
    return out;
}

std::vector<uint8_t> bytes(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Defined with the upload tests below.
std::map<int, std::vector<QByteArray>> ThreePacketPmtInput();

} // namespace

class EncoderPsi : public EncoderWindow {
protected:
    // A reply's data and its completion leave at once rather than the
    // second waiting for the first's acknowledgement, on every exchange.
    void SetUp() override {
        EncoderWindow::SetUp();
        device.setNoDelay(true);
    }
    TEncoderForm* openWithInput(uint8_t edition = 0x01) {
        TEncoderForm* window = open(edition);
        if (!window)
            return nullptr;
        fake->setInput(ThreeProgramInput());
        w->PageControl1->SetActivePage(w->TabSheet3);
        return window;
    }
    void search() {
        fake->clearFrames();
        QTest::mouseClick(w->Button16, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return !w->SearchActive && w->CommandQueue.Count() == 0 && channel->ReadyToSend; },
                              800));
    }
    // The device's map item `mapBytes` long (1024: whole), a search, and
    // either program 2 ticked or fifteen three-packet PMTs, more than the
    // slots hold.
    void tickForTheSlots(bool fifteen, int mapBytes) {
        fake->setInput(fifteen ? ThreePacketPmtInput() : ThreeProgramInput());
        deviceSends(0x09D5, QByteArray::fromHex("A100A200") + QByteArray(1020, char(0xFF)).left(mapBytes - 4));
        search();
        clickBox(program(fifteen ? 0 : 2));
        if (fifteen)
            for (int i = 1; i < group("PMT")->Count(); ++i)
                clickBox(program(i));
    }
    // The device's PID map holds all 256 entries, none of this test's PIDs.
    void deviceSendsAFullPidMap() {
        QByteArray rows;
        for (int r = 0; r < 256; ++r) {
            const int oldPid = 0xA000 + 0x1000 + r, newPid = 0xA000 + 0x1100 + r;
            rows += char(oldPid >> 8), rows += char(oldPid & 0xFF), rows += char(newPid >> 8),
                rows += char(newPid & 0xFF);
        }
        deviceSends(0x09D5, rows);
    }
    plat::TTreeNode* group(const char* text) { return w->PsiGroup(QString::fromLatin1(text)); }
    void clickBox(plat::TTreeNode* node) {
        node->MakeVisible();
        plat::processMessages();
        QTest::mouseClick(w->TSTreeView->viewport(), Qt::LeftButton, {}, w->TSTreeView->StateImageRect(node).center());
    }
    void clickButton(plat::TButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(drain(1200));
    }
    QString programNo() const { return tr("节目号", "Program No."); }
    // "Send Program Info", its acknowledgements and the read-back after them.
    void sendProgramInfo() {
        fake->clearFrames();
        QTest::mouseClick(w->Button11, Qt::LeftButton);
        ASSERT_TRUE(untilReadBack());
    }
    bool untilReadBack() {
        return turnUntil(
            [&] {
                return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                       w->PendingAcks <= 0;
            },
            1500);
    }
    plat::TTreeNode* program(int i) { return group("PMT")->Item(i); }
    void select(plat::TTreeNode* node) {
        QTest::mouseClick(w->TSTreeView->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(w->TSTreeView, node));
        ASSERT_EQ(w->TSTreeView->Selected(), node);
    }
    // The one information box of an upload that left something out while
    // the rest went: lines the log holds too, and no "Save failed!".
    void expectLeftOutBox(const ScriptedDialogs& boxes, const QStringList& log) {
        ASSERT_EQ(boxes.count(), 1u) << boxes.texts().join('|').toStdString();
        const QStringList lines = boxes.texts()[0].split('\n');
        EXPECT_FALSE(lines.contains(tr("保存失败！", "Save failed!")));
        // The items not read whole are named in the box alone.
        const QString notWhole = tr("以下参数未从设备完整读取", "Not read whole from the device");
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith(notWhole) || log.contains(line)) << line.toStdString();
    }
    // The text typed, the edit left by Tab.
    void typeAndLeave(plat::TEdit* edit, const QString& text) {
        fixtures::TypeInto(edit, text, w->TSTreeView);
    }
};

TEST_P(EncoderPsi, SearchProgramAsksTableAfterTableAndBuildsTheTree) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs none;
    search();
    const QStringList frames = fake->frames();
    // The clearing upload first: seven empty blocks, table, bitmap, PID map.
    ASSERT_EQ(frames.size(), 10 + 14);
    for (int b = 0; b < 7; ++b)
        EXPECT_TRUE(frames[b].startsWith(QStringLiteral("0101052909B0052500").replace(17, 1, QString::number(b))));
    EXPECT_EQ(frames[7], "0101002F09B1002B" + QString(98, '0'));
    EXPECT_EQ(frames[8], "0101000A09B20006000000000000");
    EXPECT_EQ(frames[9], "0101040409D50400" + QString(2048, 'F'));
    // Slot 43 holds the empty selection table.
    EXPECT_EQ(fake->storedPackets().mid(43 * 188, 8).toHex().toUpper(), "471FFF10FFFB0000");
    const QStringList steps = frames.mid(10);
    const QStringList expected = {
        filterFrame("00000000000000000000"), sectionGet(0), filterFrame("01070011420001000000"), sectionGet(1),
        filterFrame("02010001010000000000"), sectionGet(2), filterFrame("03000010400000000000"), sectionGet(3),
        filterFrame("04081000010000000100"), sectionGet(4), filterFrame("05081001010000000200"), sectionGet(5),
        filterFrame("06080100010000000300"), sectionGet(6)};
    EXPECT_EQ(steps, expected);

    const QStringList log = logTexts();
    const QString button = tr("搜索节目", "Search Program");
    for (const char* table : {" PAT ...", " SDT ...", " CAT ...", " NIT ...", " PMT ..."})
        EXPECT_TRUE(log.contains(button + table)) << table;
    EXPECT_EQ(countLog(tr("共有3套节目", "Total 3 TV Programs.")), 1);
    EXPECT_EQ(countLog(tr("搜索节目3/3完成 。", "Searching Program  3/3  Finished .")), 1);
    EXPECT_EQ(log.last(), tr("搜索完成！", "Searching Complete!"));
    EXPECT_EQ(countLog(tr("搜索失败！", "Search failed!")), 0);

    // The tree: programs with their names, streams and descriptors, CA, NIT.
    const QStringList programs = childTexts(group("PMT"));
    ASSERT_EQ(programs.size(), 3);
    EXPECT_TRUE(programs[0].startsWith(programNo() + ":1 Hubdesk Programme One"));
    EXPECT_TRUE(programs[1].startsWith(programNo() + ":2 Hubdesk Programme Two"));
    EXPECT_EQ(programs[2], programNo() + ":3");
    plat::TTreeNode* first = group("PMT")->getFirstChild();
    EXPECT_EQ(first->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(first->ImageIndex(), 5);
    EXPECT_EQ(childTexts(first), (QStringList{psi::StreamTypeName(0x03), "PMT_Descriptors"}));
    EXPECT_EQ(childTexts(first->Item(1)), QStringList{psi::DescriptorTagName(0x09)});
    plat::TTreeNode* third = group("PMT")->Item(2);
    EXPECT_EQ(childTexts(third), (QStringList{psi::StreamTypeName(0x02), psi::StreamTypeName(0x03), "PMT_Descriptors"}));
    EXPECT_EQ(childTexts(third->Item(1)), QStringList{psi::DescriptorTagName(0x0A)});
    EXPECT_EQ(third->Item(0)->StateIndex(), plat::csNoBox);
    EXPECT_EQ(childTexts(group("CAT")), QStringList{"CA:1"});
    EXPECT_EQ(group("CAT")->getFirstChild()->ImageIndex(), 4);
    EXPECT_EQ(childTexts(group("NIT")),
              (QStringList{"Network_id:3001", "Network_Descriptors", "Transport_Stream_Descriptors"}));
    EXPECT_EQ(childTexts(group("NIT")->Item(1)), QStringList{"40:" + psi::DescriptorTagName(0x40)});
    EXPECT_EQ(childTexts(group("NIT")->Item(2)), QStringList{"transport_stream_id:1"});
    EXPECT_EQ(childTexts(group("NIT")->Item(2)->getFirstChild()),
              (QStringList{"44:" + psi::DescriptorTagName(0x44), "41:" + psi::DescriptorTagName(0x41),
                           "Logical_Channel_Descriptor"}));
    // Lists aligned with the nodes; outputs independent of the inputs.
    ASSERT_EQ(w->InputPatList.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(w->OutputPatList[i], nullptr);
        EXPECT_NE(w->OutputPatList[i], w->InputPatList[i]);
        EXPECT_NE(w->OutputPmtList[i], nullptr);
        EXPECT_NE(w->OutputPmtList[i], w->InputPmtList[i]);
    }
    EXPECT_NE(w->OutputSdtList[0], w->InputSdtList[0]);
    EXPECT_EQ(w->InputSdtList[2], nullptr);
    EXPECT_FALSE(w->SearchActive);
    EXPECT_TRUE(w->TSTreeView->isEnabled());
    EXPECT_TRUE(w->Button16->isEnabled());
}

TEST_P(EncoderPsi, SearchesThatFindLessEndAndSayWhy) {
    struct Variant {
        const char* name;
        std::set<int> missing;
        bool together, apart;
        QStringList filters; // the search's filter frames, after the clearing upload
        int programs, failures;
    };
    const std::vector<Variant> variants = {
        // SDT and CAT missing: the NIT is section 1, the PMTs 2 to 4.
        {"no SDT, no CAT", {0x0011, 0x0001}, false, false,
         {filterFrame("00000000000000000000"), filterFrame("01070011420001000000"),
          filterFrame("01010001010000000000"), filterFrame("01000010400000000000"),
          filterFrame("02081000010000000100"), filterFrame("03081001010000000200"),
          filterFrame("04080100010000000300")},
         3, 2},
        // The first PMT's reply carries the second: its filter and read go.
        {"two PMTs in one reply", {}, true, true,
         {filterFrame("00000000000000000000"), filterFrame("01070011420001000000"),
          filterFrame("02010001010000000000"), filterFrame("03000010400000000000"),
          filterFrame("04081000010000000100"), filterFrame("06080100010000000300")},
         3, 0},
        // No PAT: the search ends at once with an empty tree.
        {"no PAT", {0x0000}, false, false, {filterFrame("00000000000000000000")}, 0, 1},
    };
    ASSERT_TRUE(openWithInput());
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        fake->setMissingPids(v.missing);
        fake->setPmtsTogether(v.together);
        fake->setStatusApart(v.apart);
        ScriptedDialogs none;
        const qsizetype before = logTexts().size();
        search();
        QStringList filters;
        for (const QString& f : fake->frames())
            if (f.startsWith("0101000C09D0"))
                filters << f;
        EXPECT_EQ(filters, v.filters);
        EXPECT_EQ(group("PMT")->Count(), v.programs);
        const QStringList log = logTexts().mid(before);
        EXPECT_EQ(log.count(tr("搜索失败！", "Search failed!")), v.failures);
        for (int i = 0; i < v.programs; ++i)
            EXPECT_TRUE(group("PMT")->Item(i)->HasChildren()) << i;
        EXPECT_FALSE(w->SearchActive);
        EXPECT_TRUE(w->TSTreeView->isEnabled());
        EXPECT_TRUE(w->Button15->isEnabled());
    }
}

TEST_P(EncoderPsi, SearchesThatWouldWaitForeverEnd) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs none;
    // A PAT without programs: SDT, CAT and NIT, then "Search failed!".
    auto input = ThreeProgramInput();
    input[0x0000] = {fixtures::MakePatSection(1, 0, {{0, 0x0010}})};
    fake->setInput(input);
    search();
    EXPECT_EQ(logTexts().last(), tr("搜索失败！", "Search failed!"));
    EXPECT_EQ(group("PMT")->Count(), 0);
    EXPECT_FALSE(w->SearchActive);
    EXPECT_TRUE(w->Button16->isEnabled());
    // A section of a table the search does not ask for.
    fake->setInput(ThreeProgramInput());
    fake->setSectionAnswer(1, QByteArray::fromHex("46F0110001C300000001FF00000000"));
    search();
    EXPECT_EQ(logTexts().last(), tr("搜索失败！", "Search failed!"));
    EXPECT_FALSE(w->SearchActive);
    EXPECT_TRUE(w->TSTreeView->isEnabled());
}

// A search status that comes without its status byte is no answer: the
// search neither takes the table as not found nor moves on, as when the
// status never comes.
TEST_P(EncoderPsi, ASearchStatusWithoutItsByteIsNoAnswer) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs none;
    // Every filter: its acknowledgement, then a 0x09D2 item of no data.
    device.addRule(testsupport::FakeRule::computed(
        QByteArray::fromHex("0101000C09D0"), [](const QByteArray& pending) -> std::optional<testsupport::ComputedReply> {
            if (pending.size() < 16)
                return std::nullopt;
            return testsupport::ComputedReply{16, {{QByteArray::fromHex("010800000103000409D20000"), 0}}};
        }));
    const qsizetype before = logTexts().size();
    QTest::mouseClick(w->Button16, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && channel->ReadyToSend; }, 800));
    const QStringList log = logTexts().mid(before);
    EXPECT_FALSE(log.contains(tr("搜索失败！", "Search failed!"))) << log.join('|').toStdString();
    EXPECT_FALSE(log.contains(tr("搜索完成！", "Searching Complete!")));
    EXPECT_TRUE(w->SearchActive);
}

TEST_P(EncoderPsi, ATickedProgramIsUploadedWithThePidMapAndReadBack) {
    ASSERT_TRUE(openWithInput());
    // The device's PID map holds one row: 0100 to 0200.
    deviceSends(0x09D5, QByteArray::fromHex("A100A200") + QByteArray(1020, char(0xFF)));
    ASSERT_EQ(w->ListView1->Items.Count(), 1);
    ScriptedDialogs none;
    search();
    // Program 3: number 3 is channel 3's, PMT PID 0100 channel 1's; both move
    // to the next free values (0101 is program 2's audio, 0102..0104 channel
    // 1's). Its PCR rides on its video PID, which the rules count as a
    // clash: both move together.
    clickBox(program(2));
    EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
    EXPECT_EQ(program(2)->ImageIndex(), 4);
    EXPECT_EQ(program(2)->getFirstChild()->ImageIndex(), 4);
    EXPECT_EQ(PsiGet16(w->OutputPatList[2]->program_number), 5);
    EXPECT_EQ(PsiGet16(w->OutputPmtList[2]->program_number), 5);
    EXPECT_EQ(PsiGet16(w->OutputPatList[2]->pid), 0x0105);
    EXPECT_EQ(PsiGet16(w->InputPatList[2]->pid), 0x0100);
    // Only the program ticked moves: program 1's PCR and video, another
    // stream on 0100, keep it, and so does the channel.
    EXPECT_EQ(PsiGet16(w->OutputPmtList[0]->pcr_pid), 0x0100);
    EXPECT_EQ(PsiGet16(w->OutputPmtList[0]->streams->elementary_pid), 0x0100);
    EXPECT_EQ(PsiGet16(w->InputPmtList[0]->pcr_pid), 0x0100);
    EXPECT_EQ(enc::Get(w->ChannelParams[0], enc::rec::PmtPid, 2), 0x0100u);
    EXPECT_TRUE(w->PsiChanged);

    sendProgramInfo();
    const QStringList sets = fake->sets();
    ASSERT_GE(sets.size(), 10);
    // PID map, seven blocks, table, bitmap, in that order.
    EXPECT_EQ(sets[0].left(16), "0101040409D50400");
    EXPECT_EQ(sets[0].mid(16, 40), "01200123" "01200123" "01210121" "00640064" "A100A200");
    EXPECT_EQ(sets[0].mid(56), QString(2048 - 40, 'F'));
    for (int b = 0; b < 7; ++b)
        EXPECT_EQ(sets[1 + b].left(18), QStringLiteral("0101052909B005250%1").arg(b));
    EXPECT_TRUE(sets[8].startsWith("0101002F09B1002B"));
    EXPECT_TRUE(sets[9].startsWith("0101000A09B20006"));
    EXPECT_EQ(fake->param(0x09D5).left(20).toHex().toUpper(), "01200123012001230121012100640064A100A200");

    // The 49 stored packets as a standard decoder reads them.
    const QByteArray packets = fake->storedPackets();
    ASSERT_EQ(packets.size(), 49 * 188);
    const std::vector<uint8_t> all = bytes(packets);
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(all, 0));
    ASSERT_TRUE(pat);
    const int version = pat->version;
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{
                                 {0, 0x10}, {5, 0x105}, {1, 0x100}, {2, 0x200}, {3, 0x300}, {4, 0x400}}));
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(all, 0x11));
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->version, version);
    std::vector<int> services;
    for (const auto& sv : sdt->services)
        services.push_back(sv.serviceId);
    EXPECT_EQ(services, (std::vector<int>{5, 1, 2, 3, 4}));
    const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(all, 0x105), 5);
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->version, version);
    EXPECT_EQ(pmt->pcrPid, 0x123);
    ASSERT_EQ(pmt->streams.size(), 2u);
    EXPECT_EQ(pmt->streams[1].pid, 0x121);
    const auto channelPmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(all, 0x200), 2);
    EXPECT_EQ(channelPmt.has_value(), !h264());
    const auto cat = fixtures::DecodeCat(fixtures::SectionsFromPackets(all, 1));
    ASSERT_TRUE(cat);
    ASSERT_EQ(cat->descriptors.size(), 1u);
    EXPECT_EQ(cat->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xE0, 0x64}));
    const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(all, 0x10));
    ASSERT_TRUE(nit);
    ASSERT_EQ(nit->streams.size(), 1u);
    EXPECT_EQ(nit->streams[0].descriptors.size(), 3u);
    // Slot 43: the selection (3 programs, the third ticked, four channels).
    EXPECT_EQ(packets.mid(43 * 188, 14).toHex().toUpper(), "471FFF10FFFB0300000101010101");
    // Table and bitmap say which slots carry sections.
    const QByteArray table = fake->slotTable(), bitmap = fake->slotBitmap();
    ASSERT_EQ(table.size(), 49);
    for (int slot = 0; slot < 49; ++slot) {
        const bool section = packets.mid(slot * 188, 3) != QByteArray::fromHex("471FFF");
        EXPECT_EQ(table[slot] != 0, section) << slot;
        if (slot < 46) {
            EXPECT_EQ(((uint8_t(bitmap[slot / 8]) >> (slot % 8)) & 1) != 0, section) << slot;
        }
    }

    // The read after the last acknowledgement brings the ticks back.
    EXPECT_EQ(countLog(tr("读取节目3/3完成 。", "Reading Program  3/3  Finished .")), 1);
    EXPECT_EQ(logTexts().last(), tr("读取完成！", "Read Complete!"));
    ASSERT_EQ(group("PMT")->Count(), 3);
    EXPECT_EQ(program(0)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(program(1)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
    EXPECT_TRUE(w->ReadBackValid);
    EXPECT_EQ(PsiGet16(w->OutputPatList[2]->program_number), 5);
    EXPECT_EQ(PsiGet16(w->OutputPatList[2]->pid), 0x0105);
    EXPECT_EQ(PsiGet16(w->OutputPatList[0]->pid), 0x1000);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(w->TsChannelNodes[size_t(k)]->StateIndex(), plat::csChecked);

    // Sent again without edits: the same tables under the next version.
    const QByteArray before = packets;
    sendProgramInfo();
    const std::vector<uint8_t> again = bytes(fake->storedPackets());
    const auto pat2 = fixtures::DecodePat(fixtures::SectionsFromPackets(again, 0));
    ASSERT_TRUE(pat2);
    EXPECT_EQ(pat2->version, version + 1);
    EXPECT_EQ(pat2->programs, pat->programs);
    const auto pmt2 = fixtures::DecodePmt(fixtures::SectionsFromPackets(again, 0x105), 5);
    ASSERT_TRUE(pmt2);
    EXPECT_EQ(pmt2->pcrPid, pmt->pcrPid);
    EXPECT_EQ(pmt2->streams.size(), pmt->streams.size());
    const auto sdt2 = fixtures::DecodeSdt(fixtures::SectionsFromPackets(again, 0x11));
    ASSERT_TRUE(sdt2);
    EXPECT_EQ(sdt2->services.size(), sdt->services.size());
    EXPECT_EQ(fake->slotTable(), table);
    EXPECT_EQ(fake->slotBitmap(), bitmap);
    EXPECT_EQ(fake->param(0x09D5), QByteArray::fromHex(sets[0].mid(16).toLatin1()));
}

TEST_P(EncoderPsi, TheTreesPagesEditTheOutputRecords) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    search();
    // Program 1: number 1 is channel 1's, its PCR and audio PID 0100 channel
    // 1's PMT PID; the number moves to 5, the PID past the used ones (as a
    // PCR on its own stream's PID it takes two steps: 0106).
    clickBox(program(0));
    select(program(0));
    EXPECT_EQ(w->PageControl4->ActivePage(), w->PMTTab);
    EXPECT_EQ(w->Edit38->Text(), "1");
    EXPECT_EQ(w->Edit47->Text(), "5");
    EXPECT_EQ(w->Edit39->Text(), "1000");
    EXPECT_EQ(w->Edit48->Text(), "1000");
    EXPECT_EQ(w->Edit40->Text(), "0100");
    EXPECT_EQ(w->Edit49->Text(), "0106");
    EXPECT_TRUE(w->Edit45->Text().startsWith("Hubdesk Programme One"));
    EXPECT_EQ(w->Edit54->Text(), w->Edit45->Text());
    EXPECT_EQ(w->Edit46->Text(), "FFmpeg");
    EXPECT_TRUE(w->Edit47->isEnabled());
    EXPECT_FALSE(w->Edit38->isEnabled());

    // Refused values: the box, the stored value shown again, nothing changed.
    struct Refusal {
        plat::TEdit* edit;
        const char* typed;
        const char* key;
        const char* shown;
    };
    const Refusal refusals[] = {
        {w->Edit48, "1FFF", "isinteger", "1000"}, {w->Edit48, "1F", "isinteger", "1000"},
        {w->Edit49, "001F", "isinteger", "0106"}, {w->Edit48, "1001", "ishave", "1000"},
        {w->Edit47, "0", "isint", "5"},           {w->Edit47, "70000", "isint", "5"},
        {w->Edit47, "2", "ProHave", "5"},
    };
    const QString texts[] = {tr("请输入正确的Pid！", "Please enter the correct Pid!"),
                             tr("请输入正确的整数 ！", "Please enter the correct integer !"),
                             tr("您输入的Pid已经重复！", "Pid you entered has been repeated!"),
                             tr("您输入的节目号已经重复！", "Program No you entered has been repeated!")};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.typed);
        const size_t before = boxes.count();
        typeAndLeave(r.edit, QString::fromLatin1(r.typed));
        ASSERT_EQ(boxes.count(), before + 1);
        const QString key = QString::fromLatin1(r.key);
        EXPECT_EQ(boxes.last().text, texts[key == "isinteger" ? 0 : key == "isint" ? 1 : key == "ishave" ? 2 : 3]);
        EXPECT_EQ(r.edit->Text(), QString::fromLatin1(r.shown));
    }
    EXPECT_EQ(PsiGet16(w->OutputPatList[0]->program_number), 5);
    EXPECT_EQ(PsiGet16(w->OutputPatList[0]->pid), 0x1000);
    // The current value again: nothing, no box.
    const size_t quiet = boxes.count();
    typeAndLeave(w->Edit49, "106");
    EXPECT_EQ(boxes.count(), quiet);

    // A PCR PID typed: every output use of the old PID takes it.
    typeAndLeave(w->Edit49, "130");
    EXPECT_EQ(w->Edit49->Text(), "0130");
    EXPECT_EQ(PsiGet16(w->OutputPmtList[0]->pcr_pid), 0x0130);
    EXPECT_EQ(PsiGet16(w->OutputPmtList[0]->streams->elementary_pid), 0x0130);
    EXPECT_EQ(PsiGet16(w->InputPmtList[0]->pcr_pid), 0x0100);
    // A program number and a service name.
    typeAndLeave(w->Edit47, "7");
    EXPECT_EQ(PsiGet16(w->OutputPatList[0]->program_number), 7);
    EXPECT_EQ(PsiGet16(w->OutputSdtList[0]->service_id), 7);
    // The "$" form the integer check takes is its value.
    typeAndLeave(w->Edit47, "$9");
    EXPECT_EQ(PsiGet16(w->OutputPatList[0]->program_number), 9);
    typeAndLeave(w->Edit47, "7");
    EXPECT_EQ(PsiGet16(w->OutputPatList[0]->program_number), 7);
    typeAndLeave(w->Edit54, "News");
    QString name, provider;
    int type = 0;
    psi::DecodeServiceDescriptor(w->OutputSdtList[0]->descriptors, name, provider, type);
    EXPECT_EQ(name, "News");
    EXPECT_EQ(provider, "FFmpeg");
    QTest::keyClick(w->SdtCombo(16), Qt::Key_Home);
    EXPECT_EQ(w->OutputSdtList[0]->running_status, 1);
    EXPECT_EQ(w->InputSdtList[0]->running_status, 4);

    // An elementary PID on the stream's page.
    select(program(0)->Item(0));
    EXPECT_EQ(w->PageControl4->ActivePage(), w->Stream_ID);
    EXPECT_EQ(w->Edit6->Text(), "0100");
    EXPECT_EQ(w->Edit7->Text(), "0130");
    EXPECT_TRUE(w->Edit7->isEnabled());
    fixtures::TypeInto(w->Edit7, "140");
    EXPECT_EQ(PsiGet16(w->OutputPmtList[0]->streams->elementary_pid), 0x0140);
    // The CA descriptor of the program: its PID.
    select(program(0)->Item(1)->Item(0));
    EXPECT_EQ(w->PageControl4->ActivePage(), w->PMT_ECM_PID);
    EXPECT_EQ(w->Edit56->Text(), "0B00");
    EXPECT_EQ(w->Edit53->Text(), "0065");
    fixtures::TypeInto(w->Edit53, "66");
    EXPECT_EQ(psi::CaDescriptorPidHex(w->OutputPmtList[0]->descriptors), "0066");
    EXPECT_EQ(psi::CaDescriptorPidHex(w->InputPmtList[0]->descriptors), "0065");
    // No range of its own: any PID the 13 bits hold, moved as typed.
    const struct {
        const char* typed;
        const char* stored;
        bool refused;
    } caPids[] = {{"10", "0010", false}, {"1fff", "1FFF", false}, {"2000", "1FFF", true}, {"66", "0066", false}};
    for (const auto& c : caPids) {
        SCOPED_TRACE(c.typed);
        const size_t before = boxes.count();
        fixtures::TypeInto(w->Edit53, QString::fromLatin1(c.typed));
        ASSERT_EQ(boxes.count(), before + (c.refused ? 1 : 0));
        if (c.refused)
            EXPECT_EQ(boxes.last().text, texts[0]);
        else
            EXPECT_EQ(w->Edit53->Text(), QString::fromLatin1(c.stored));
        EXPECT_EQ(psi::CaDescriptorPidHex(w->OutputPmtList[0]->descriptors), QString::fromLatin1(c.stored));
    }
    // The EMM PID of the CAT's record.
    select(group("CAT")->Item(0));
    EXPECT_EQ(w->PageControl4->ActivePage(), w->CATTab);
    EXPECT_EQ(w->Edit57->Text(), "0B00");
    EXPECT_EQ(w->Edit58->Text(), "0064");
    fixtures::TypeInto(w->Edit58, "70");
    EXPECT_EQ(PsiGet16(static_cast<TCatInfo*>(group("CAT")->Item(0)->Data())->ca_pid), 0x0070);

    // A program without a service shows the service "None".
    select(program(2));
    EXPECT_EQ(w->Edit45->Text(), "None");
    EXPECT_EQ(w->Edit46->Text(), "");
    EXPECT_EQ(w->SdtCombo(11)->ItemIndex(), 3);
    EXPECT_EQ(w->SdtCombo(13)->Text(), "0x01=digital television service");
    EXPECT_FALSE(w->Edit47->isEnabled());

    // PID map rows: a new PID that is a program's PMT PID is refused.
    w->PageControl1->SetActivePage(w->TabSheet6);
    fixtures::TypeInto(w->Edit14, "100", w->Edit27);
    fixtures::TypeInto(w->Edit27, "1001", w->Edit14);
    QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, texts[2]);
    EXPECT_EQ(w->Edit27->Text(), "");
    EXPECT_EQ(w->ListView1->Items.Count(), 0);
    fixtures::TypeInto(w->Edit27, "900", w->Edit14);
    QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    ASSERT_EQ(w->ListView1->Items.Count(), 1);
    EXPECT_EQ(w->ListView1->Items[0]->Caption(), "0100");
    EXPECT_EQ(w->ListView1->Items[0]->SubItems[0], "0900");
    w->ListView1->SetSelected(w->ListView1->Items[0]);
    QTest::mouseClick(w->PIDDELL, Qt::LeftButton);
    EXPECT_EQ(w->ListView1->Items.Count(), 0);
}

TEST_P(EncoderPsi, UploadEdges) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    // Four channels, no program searched: their PAT, SDT and (MPEG-2) PMTs.
    sendProgramInfo();
    const QString table = fake->slotTable().toHex().toUpper();
    EXPECT_EQ(table, h264() ? "1010" + QString(94, '0') : "101010101010" + QString(86, '0'));
    EXPECT_EQ(fake->slotBitmap().toHex().toUpper(), h264() ? "030000000000" : "3F0000000000");
    EXPECT_EQ(fake->storedPackets().mid(43 * 188, 11).toHex().toUpper(), "471FFF10FFFB0001010101");

    // Version 31 is followed by 0.
    w->SectionSet->PsiVersion = 31;
    sendProgramInfo();
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytes(fake->storedPackets()), 0));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->version, 0);

    // A second upload while the first is outstanding: "havecmd", nothing more.
    fake->clearFrames();
    QTest::mouseClick(w->Button11, Qt::LeftButton);
    QTest::mouseClick(w->Button11, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, tr("有其它操作正在进行，请稍后。。。", "Other Operation is in Progress, Please hold on..."));
    ASSERT_TRUE(turnUntil([&] { return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0; }, 1500));
    EXPECT_EQ(fake->sets().size(), 10);

    // A PMT of three packets: its slots are coded 30 31 32.
    auto input = ThreeProgramInput();
    std::vector<fixtures::PmtStreamSpec> streams;
    for (int t = 0; t < 40; ++t)
        streams.push_back({0x06, 0x0200 + t, {{0x0A, {'e', 'n', 'g', 0}}}});
    input[0x0100] = {fixtures::MakePmtSection(3, 0, 0x0200, {}, streams)};
    fake->setInput(input);
    search();
    clickBox(program(2));
    sendProgramInfo();
    EXPECT_TRUE(fake->slotTable().toHex().toUpper().contains("303132"));

    // More than 256 PID map entries: the first 256 go with the upload, and
    // one box names those left out (the list's last rows).
    deviceSendsAFullPidMap();
    ASSERT_EQ(w->ListView1->Items.Count(), 256);
    fake->clearFrames();
    const int version = w->SectionSet->PsiVersion;
    QTest::mouseClick(w->Button11, Qt::LeftButton);
    EXPECT_TRUE(boxes.last().text.startsWith(
        tr("PID映射最多256项，以下未发送：", "The PID map holds 256 entries; these were left out: ")))
        << boxes.last().text.toStdString();
    EXPECT_TRUE(boxes.last().text.endsWith("B0FF->B1FF"));
    ASSERT_TRUE(turnUntil([&] { return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0; }, 1500));
    EXPECT_EQ(w->SectionSet->PsiVersion, (version + 1) % 32);
    const QStringList maps = fake->sets().filter(QRegularExpression("^0101040409D50400"));
    ASSERT_EQ(maps.size(), 1);
    EXPECT_FALSE(maps[0].contains("FFFFFFFF"));
    EXPECT_FALSE(maps[0].contains("B0FFB1FF"));
}

namespace {

// The PMT-search input of 30 programs: PMT PID 0x1100 + p, one stream on
// 0x0300 + p that carries the PCR and 176 descriptor bytes, two packets a
// PMT: more than the slots hold, while their services fit one SDT.
std::map<int, std::vector<QByteArray>> ThirtyProgramInput() {
    auto input = ProgramReadSections();
    std::vector<std::pair<int, int>> programs = {{0, 0x0010}};
    std::vector<uint8_t> languages;
    for (int l = 0; l < 44; ++l)
        languages.insert(languages.end(), {'e', 'n', 'g', 0});
    for (int p = 1; p <= 30; ++p) {
        programs.push_back({p, 0x1100 + p});
        input[0x1100 + p] = {
            fixtures::MakePmtSection(p, 0, 0x0300 + p, {}, {{0x02, 0x0300 + p, {{0x0A, languages}}}})};
    }
    input[0x0000] = {fixtures::MakePatSection(1, 0, programs)};
    return input;
}

// Fifteen programs whose PMTs take three packets each (ten streams with 40
// descriptor bytes each).
std::map<int, std::vector<QByteArray>> ThreePacketPmtInput() {
    auto input = ProgramReadSections();
    std::vector<std::pair<int, int>> programs = {{0, 0x0010}};
    std::vector<fixtures::PmtStreamSpec> streams;
    std::vector<uint8_t> languages;
    for (int l = 0; l < 10; ++l)
        languages.insert(languages.end(), {'e', 'n', 'g', 0});
    for (int t = 0; t < 10; ++t)
        streams.push_back({0x06, 0x0200 + t, {{0x0A, languages}}});
    for (int p = 1; p <= 15; ++p) {
        programs.push_back({p, 0x1100 + p});
        input[0x1100 + p] = {fixtures::MakePmtSection(p, 0, 0x0200, {}, streams)};
    }
    input[0x0000] = {fixtures::MakePatSection(1, 0, programs)};
    return input;
}

// A section of the long form: table id, the flags over its length, the five
// bytes after the length (hex), the body, the CRC.
QByteArray longSection(int tableId, int flags, const char* head, const QByteArray& body) {
    const int length = 5 + int(body.size()) + 4;
    QByteArray section = QByteArray(1, char(tableId)) + char(flags | (length >> 8)) + char(length & 0xFF) +
                         QByteArray::fromHex(head) + body;
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), size_t(section.size()));
    for (int shift : {24, 16, 8, 0})
        section += char((crc >> shift) & 0xFF);
    return section;
}

// An SDT actual section of transport stream 1: services by id, each with a
// service descriptor naming it.
QByteArray sdtSection(const std::vector<std::pair<int, QByteArray>>& services) {
    QByteArray body = QByteArray::fromHex("0001FF");
    for (const auto& [id, name] : services) {
        const QByteArray d = QByteArray::fromHex("48") + char(3 + name.size()) + QByteArray::fromHex("0100") +
                             char(name.size()) + name;
        body += char(id >> 8), body += char(id & 0xFF), body += char(0xFC);
        body += char(0x80 | (d.size() >> 8)), body += char(d.size() & 0xFF);
        body += d;
    }
    return longSection(0x42, 0xF0, "0001C10000", body);
}

// The fifteen three-packet PMTs without CAT or NIT, the last program's
// service so long that the SDT takes two packets fewer without it: leaving
// that program out makes room for the one before it.
std::map<int, std::vector<QByteArray>> LongLastServiceInput() {
    auto input = ThreePacketPmtInput();
    input.erase(0x0001);
    input.erase(0x0010);
    std::vector<std::pair<int, QByteArray>> services;
    for (int p = 1; p <= 14; ++p)
        services.push_back({p, QByteArray(22, char('a' + p))});
    services.push_back({15, QByteArray(240, 'z')});
    input[0x0011] = {sdtSection(services)};
    return input;
}

// A section as a damaged reply leaves it: every byte after the length field
// changed, the lengths kept.
QByteArray garbledSection(const QByteArray& section) {
    QByteArray out = section;
    for (qsizetype i = 3; i < out.size(); ++i)
        out[i] = char(out[i] ^ 0x5A);
    return out;
}

// The automatic entries of a PID map item: (old, new) up to the free bytes.
std::vector<std::pair<int, int>> automaticMapEntries(const QByteArray& map) {
    std::vector<std::pair<int, int>> out;
    for (qsizetype at = 0; at + 4 <= map.size(); at += 4) {
        const auto b = [&](int i) { return int(uint8_t(map[at + i])); };
        if (b(0) == 0xFF && b(1) == 0xFF && b(2) == 0xFF && b(3) == 0xFF)
            break;
        if ((b(0) & 0xE0) == 0)
            out.emplace_back((b(0) << 8) | b(1), (b(2) << 8) | b(3));
    }
    return out;
}

} // namespace

// A program whose PMT is left out of an upload (no room in the 46 slots, or
// no PMT to build after a damaged read) is left out of its PAT, SDT and PID
// map too; one line names every program left out, in the one box and the
// log; the slots keep the order PAT, SDT, CAT, PMTs, NIT.
TEST_P(EncoderPsi, AProgramWhosePmtIsLeftOutLeavesThePatSdtAndPidMapToo) {
    struct Row {
        const char* name;
        std::function<std::map<int, std::vector<QByteArray>>()> input;
        std::vector<int> ticked; // positions under "PMT"; empty: all
        int garbledSection;      // the section number whose reply comes damaged, or -1
        bool overflow;
        int tooLong = -1;        // the position whose output PMT is made to pass 1024 bytes
    };
    const std::vector<Row> rows = {
        {"fifteen three-packet PMTs", ThreePacketPmtInput, {}, -1, true},
        {"thirty two-packet PMTs", ThirtyProgramInput, {}, -1, true},
        {"fifteen three-packet PMTs, the last service long", LongLastServiceInput, {}, -1, true},
        // Sections 0..3 are the PAT, SDT, CAT and NIT; 4 is program 1's PMT.
        {"program 1's PMT damaged", ThreeProgramInput, {0, 2}, 4, false},
        {"the first program's PMT past 1024 bytes", ThreeProgramInput, {}, -1, false, 0},
        {"the middle program's PMT past 1024 bytes", ThreeProgramInput, {}, -1, false, 1},
        {"the last program's PMT past 1024 bytes", ThreeProgramInput, {}, -1, false, 2},
    };
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    const QString namedPrefix = tr("以下节目未上传（PAT、SDT、PMT和PID映射均不含）：",
                                   "These programs were left out of the upload (PAT, SDT, PMT and PID map): ");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto input = row.input();
        fake->setInput(input);
        if (row.garbledSection >= 0)
            fake->setSectionAnswer(row.garbledSection, garbledSection(input.at(0x1000).front()));
        search();
        if (row.garbledSection >= 0)
            fake->setSectionAnswer(row.garbledSection, QByteArray());
        std::vector<int> ticked = row.ticked;
        if (ticked.empty())
            for (int i = 0; i < group("PMT")->Count(); ++i)
                ticked.push_back(i);
        for (int i : ticked)
            clickBox(program(i));
        if (row.tooLong >= 0) {
            TPmtInfo* pmt = w->OutputPmtList[size_t(row.tooLong)];
            FreeDescriptorList(pmt->descriptors);
            pmt->descriptors = fixtures::descriptorsOfBytes(1100);
        }
        // Every program the selection asks for, by its output number, in the
        // slots' order (the channels last), with the bytes its PMT and its
        // service take.
        std::set<int> asked;
        struct Asked {
            int order, pmtBytes, serviceBytes;
        };
        std::map<int, Asked> askedBy;
        const auto serviceBytes = [](const TServiceInfo* service) {
            int n = service ? 5 : 0;
            for (const TDescriptorInfo* d = service ? service->descriptors : nullptr; d; d = d->next)
                n += 2 + d->descriptor_length;
            return n;
        };
        for (int i : ticked) {
            ASSERT_EQ(program(i)->StateIndex(), plat::csChecked);
            const int number = PsiGet16(w->OutputPatList[size_t(i)]->program_number);
            asked.insert(number);
            int pmtBytes = 0;
            const TPatInfo* in = w->InputPatList[size_t(i)];
            for (const QByteArray& section : input.count(PsiGet16(in->pid) & 0x1FFF) ? input.at(PsiGet16(in->pid) & 0x1FFF)
                                                                                      : std::vector<QByteArray>{})
                if (((uint8_t(section[3]) << 8) | uint8_t(section[4])) == PsiGet16(in->program_number))
                    pmtBytes = int(section.size());
            askedBy[number] = {i, pmtBytes, serviceBytes(w->OutputSdtList[size_t(i)])};
        }
        // The H.264 encoder's channels go in the PAT and SDT without a PMT.
        std::set<int> withoutPmt;
        for (int k = 0; k < 4; ++k) {
            const int number = int(enc::Get(w->ChannelParams[size_t(k)], enc::rec::ProgramNumber, 2));
            (h264() ? withoutPmt : asked).insert(number);
            // Two streams, no descriptor.
            askedBy[number] = {1000 + k, 12 + 2 * 5 + 4, serviceBytes(w->ChannelService[size_t(k)])};
        }
        boxes.clear();
        const qsizetype logBefore = logTexts().size();
        sendProgramInfo();
        const QStringList log = logTexts().mid(logBefore);
        expectLeftOutBox(boxes, log);
        EXPECT_EQ(log.filter(tr("设备最多保存46个", "the device stores 46")).size(), row.overflow ? 1 : 0);

        // What the device stores, as a standard decoder reads it.
        const std::vector<uint8_t> all = bytes(fake->storedPackets());
        const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(all, 0));
        ASSERT_TRUE(pat);
        std::set<int> inPat, carried;
        std::vector<int> patOrder;
        for (const auto& [number, pid] : pat->programs) {
            if (number == 0 || withoutPmt.count(number))
                continue;
            inPat.insert(number);
            patOrder.push_back(number);
            const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(all, pid), number);
            EXPECT_TRUE(pmt) << "program " << number << " has no PMT on " << pid;
            if (!pmt)
                continue;
            carried.insert(pmt->pcrPid);
            for (const auto& d : pmt->descriptors)
                if (d.tag == 0x09 && d.data.size() >= 4)
                    carried.insert(((d.data[2] & 0x1F) << 8) | d.data[3]);
            for (const auto& s : pmt->streams) {
                carried.insert(s.pid);
                for (const auto& d : s.descriptors)
                    if (d.tag == 0x09 && d.data.size() >= 4)
                        carried.insert(((d.data[2] & 0x1F) << 8) | d.data[3]);
            }
        }
        const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(all, 0x11));
        ASSERT_TRUE(sdt) << log.join('\n').toStdString();
        for (const auto& service : sdt->services)
            EXPECT_TRUE(inPat.count(service.serviceId) || withoutPmt.count(service.serviceId)) << "service " << service.serviceId << " is not in the PAT";
        if (const auto cat = fixtures::DecodeCat(fixtures::SectionsFromPackets(all, 1)))
            for (const auto& d : cat->descriptors)
                if (d.data.size() >= 4)
                    carried.insert(((d.data[2] & 0x1F) << 8) | d.data[3]);
        // The map renumbers only PIDs the tables carry.
        for (const auto& [oldPid, newPid] : automaticMapEntries(fake->param(0x09D5)))
            EXPECT_TRUE(carried.count(newPid)) << std::hex << oldPid << "->" << newPid;

        // One line names every program left out, and nothing else.
        std::set<int> leftOut;
        for (int number : asked)
            if (!inPat.count(number))
                leftOut.insert(number);
        EXPECT_FALSE(leftOut.empty());
        const QStringList named = log.filter(namedPrefix);
        ASSERT_EQ(named.size(), 1) << log.join('\n').toStdString();
        std::set<int> names;
        for (const QString& n : named[0].mid(named[0].indexOf(namedPrefix) + namedPrefix.size()).split(", "))
            names.insert(n.toInt());
        EXPECT_EQ(names, leftOut);

        // No more is left out than the slots ask: the program left out first
        // in the slots' order, put back with its PAT entry and service, would
        // not fit the slots the NIT leaves.
        if (row.overflow) {
            int first = *leftOut.begin();
            for (int number : leftOut)
                if (askedBy[number].order < askedBy[first].order)
                    first = number;
            const auto packets = [](int bytes) { return bytes <= 0 ? 0 : bytes <= 183 ? 1 : 1 + (bytes - 183 + 183) / 184; };
            const auto sectionBytes = [&](int pid) {
                const auto sections = fixtures::SectionsFromPackets(all, pid);
                return sections.empty() ? 0 : int(sections.front().size());
            };
            int used = 0;
            for (int slot = 0; slot < 46; ++slot) {
                const uint8_t* p = all.data() + slot * 188;
                const int pid = ((p[1] & 0x1F) << 8) | p[2];
                used += pid != 0x1FFF && pid != 0x0010 ? 1 : 0;
            }
            const int pat = sectionBytes(0), sdt = sectionBytes(0x11);
            const int grown = packets(askedBy[first].pmtBytes) + packets(pat + 4) - packets(pat) +
                              packets(sdt + askedBy[first].serviceBytes) - packets(sdt);
            EXPECT_GT(used + grown, 46) << "program " << first << " was left out with " << 46 - used << " slots free";
        }

        // The slots in order: PAT, SDT, CAT, PMTs in the PAT's order, NIT.
        const auto rank = [](int table) {
            switch (table) {
            case 0x00: return 0;
            case 0x42: return 1;
            case 0x01: return 2;
            case 0x02: return 3;
            default: return 4;
            }
        };
        int lastRank = 0;
        std::vector<int> pmtOrder;
        for (int slot = 0; slot < 46; ++slot) {
            const uint8_t* p = all.data() + slot * 188;
            if ((p[1] & 0x40) == 0 || (((p[1] & 0x1F) << 8) | p[2]) == 0x1FFF)
                continue;
            EXPECT_GE(rank(p[5]), lastRank) << "slot " << slot;
            lastRank = rank(p[5]);
            if (p[5] == 0x02)
                pmtOrder.push_back((p[8] << 8) | p[9]);
        }
        EXPECT_EQ(pmtOrder, patOrder);
    }
}

// A program left out of an upload (its PMT came damaged) stays selected:
// the image keeps the operator's selection, the read-back ticks it again
// with its input values, and the program stored after it keeps its own
// stored values; the next upload carries both.
TEST_P(EncoderPsi, AProgramLeftOutOfAnUploadStaysSelectedAndTheNextOneKeepsItsOwnValues) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    // Sections 0..3 are the PAT, SDT, CAT and NIT; 4 is program 1's PMT.
    fake->setSectionAnswer(4, garbledSection(ThreeProgramInput().at(0x1000).front()));
    search();
    fake->setSectionAnswer(4, QByteArray());
    clickBox(program(0));
    clickBox(program(2));
    select(program(2));
    typeAndLeave(w->Edit54, "Three");
    const QString three = w->Edit47->Text(), threePmtPid = w->Edit48->Text();
    select(program(0));
    const QString one = w->Edit47->Text();
    ASSERT_EQ(w->Edit48->Text(), "1000");
    sendProgramInfo();
    expectLeftOutBox(boxes, logTexts());
    const std::vector<uint8_t> all = bytes(fake->storedPackets());
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(all, 0));
    ASSERT_TRUE(pat);
    std::set<int> numbers;
    for (const auto& [number, pid] : pat->programs)
        numbers.insert(number);
    EXPECT_FALSE(numbers.count(one.toInt()));
    EXPECT_TRUE(numbers.count(three.toInt()));
    // Slot 43: the selection as the operator made it, programs and channels.
    const uint8_t* selection = all.data() + 43 * 188 + 6;
    EXPECT_EQ(std::vector<int>(selection, selection + 8), (std::vector<int>{3, 1, 0, 1, 1, 1, 1, 1}));

    ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
    EXPECT_EQ(program(1)->StateIndex(), plat::csUnchecked);
    ASSERT_EQ(program(2)->StateIndex(), plat::csChecked);
    select(program(2));
    EXPECT_EQ(w->Edit47->Text(), three);
    EXPECT_EQ(w->Edit48->Text(), threePmtPid);
    EXPECT_EQ(w->Edit54->Text(), "Three");
    // Ticked again, its numbers are made unique as a tick makes them.
    select(program(0));
    EXPECT_EQ(w->Edit47->Text(), one);
    EXPECT_EQ(w->Edit48->Text(), "1000");
    EXPECT_NE(w->Edit54->Text(), "Three");

    // Now whole, program 1 goes with the next upload, beside program 3.
    boxes.clear();
    sendProgramInfo();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    const std::vector<uint8_t> again = bytes(fake->storedPackets());
    const auto next = fixtures::DecodePat(fixtures::SectionsFromPackets(again, 0));
    ASSERT_TRUE(next);
    std::map<int, int> pids;
    for (const auto& [number, pid] : next->programs)
        EXPECT_TRUE(pids.emplace(number, pid).second) << "program " << number << " twice";
    ASSERT_TRUE(pids.count(one.toInt()));
    EXPECT_EQ(pids[one.toInt()], 0x1000);
    EXPECT_EQ(pids[three.toInt()], threePmtPid.toInt(nullptr, 16));
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(again, 0x11));
    ASSERT_TRUE(sdt);
    int named = 0;
    for (const auto& service : sdt->services)
        for (const auto& d : service.descriptors)
            if (d.tag == 0x48 && QByteArray(reinterpret_cast<const char*>(d.data.data()), qsizetype(d.data.size())).endsWith("Three")) {
                EXPECT_EQ(service.serviceId, three.toInt());
                ++named;
            }
    EXPECT_EQ(named, 1);
}

// After the read-back of an upload, a ticked program without an input
// service edits its own stored service, not the one before it in the SDT
// (program 1's); a second upload carries each name on its own service.
TEST_P(EncoderPsi, AfterTheReadBackEachProgramNodeEditsItsOwnService) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    search();
    clickBox(program(0));
    clickBox(program(2));
    select(program(2));
    typeAndLeave(w->Edit54, "Three");
    sendProgramInfo();
    ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
    ASSERT_EQ(program(2)->StateIndex(), plat::csChecked);
    select(program(0));
    const QString first = w->Edit54->Text();
    EXPECT_NE(first, "Three");
    select(program(2));
    EXPECT_EQ(w->Edit54->Text(), "Three");
    typeAndLeave(w->Edit54, "Drei");
    const int one = PsiGet16(w->OutputPatList[0]->program_number), three = PsiGet16(w->OutputPatList[2]->program_number);
    sendProgramInfo();
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(bytes(fake->storedPackets()), 0x11));
    ASSERT_TRUE(sdt);
    std::map<int, QString> names;
    for (const auto& service : sdt->services)
        for (const auto& d : service.descriptors)
            if (d.tag == 0x48 && d.data.size() >= 2) {
                const size_t provider = d.data[1];
                if (d.data.size() < 3 + provider)
                    continue;
                const size_t length = d.data[2 + provider];
                names[service.serviceId] = QString::fromLatin1(
                    reinterpret_cast<const char*>(d.data.data()) + 3 + provider,
                    qsizetype(std::min(length, d.data.size() - 3 - provider)));
            }
    EXPECT_EQ(names[three], "Drei");
    EXPECT_EQ(names[one], first);
}

// After a read-back each ticked channel takes the stored service of its own
// program number, whatever the order of the stored SDT; a channel whose
// service the stored SDT lacks keeps its own.
TEST_P(EncoderPsi, ReadProgramGivesEachChannelItsOwnStoredService) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    search();
    const auto name = [&](int k, const QString& text) {
        select(w->TsChannelNodes[size_t(k)]);
        typeAndLeave(w->Edit54, text);
    };
    for (int k = 0; k < 4; ++k)
        name(k, QStringLiteral("Ch%1").arg(k + 1));
    sendProgramInfo();

    // The stored SDT rewritten: the channels' services last to first,
    // channel 2's gone.
    QByteArray packets = fake->storedPackets();
    int slot = 0;
    while (slot < 49 && ((uint8_t(packets[slot * 188 + 1]) & 0x5F) != 0x40 || uint8_t(packets[slot * 188 + 2]) != 0x11))
        ++slot;
    ASSERT_LT(slot, 49);
    const QByteArray sdt = packets.mid(slot * 188 + 5, 3 + ((uint8_t(packets[slot * 188 + 6]) & 0x0F) << 8 |
                                                            uint8_t(packets[slot * 188 + 7])));
    ASSERT_LE(sdt.size(), 183);
    std::map<int, QByteArray> channelServices;
    QByteArray body = sdt.mid(8, 3);
    for (qsizetype at = 11; at + 5 <= sdt.size() - 4;) {
        const int id = (uint8_t(sdt[at]) << 8) | uint8_t(sdt[at + 1]);
        const int size = 5 + ((uint8_t(sdt[at + 3]) & 0x0F) << 8 | uint8_t(sdt[at + 4]));
        if (id >= 1 && id <= 4)
            channelServices[id] = sdt.mid(at, size);
        else
            body += sdt.mid(at, size);
        at += size;
    }
    ASSERT_EQ(channelServices.size(), 4u);
    for (int id : {4, 3, 1})
        body += channelServices[id];
    const QByteArray rewritten = longSection(0x42, 0xF0, sdt.mid(3, 5).toHex().constData(), body);
    packets.replace(slot * 188 + 5, 183, rewritten + QByteArray(183 - rewritten.size(), char(0xFF)));
    fake->setStoredPackets(packets);

    // Named again here only: the read-back brings the stored names back,
    // but channel 2 has none stored.
    name(0, "Here1");
    name(1, "Here2");
    fake->clearFrames();
    QTest::mouseClick(w->Button15, Qt::LeftButton);
    ASSERT_TRUE(untilReadBack());
    const QStringList expected = {"Ch1", "Here2", "Ch3", "Ch4"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(w->TsChannelNodes[size_t(k)]->StateIndex(), plat::csChecked);
        select(w->TsChannelNodes[size_t(k)]);
        EXPECT_EQ(w->Edit54->Text(), expected[k]);
    }
}

namespace {

// A CAT section of CA descriptors (system id, CA PID).
QByteArray catSection(const std::vector<std::pair<int, int>>& records) {
    QByteArray body;
    for (const auto& [system, pid] : records)
        body += QByteArray::fromHex("0904") + char(system >> 8) + char(system & 0xFF) + char(0xE0 | (pid >> 8)) +
                char(pid & 0xFF);
    return longSection(0x01, 0xB0, "FFFFC10000", body);
}

} // namespace

// Ticking a program moves its ECM PID and the CAT's EMM PID off PIDs in use
// as its other PIDs: the upload, read from the wire, uses no PID for two
// streams across the PAT, the PMTs, the CAT, the channels and the PID map,
// and the map routes the old ECM and EMM PIDs to the new ones. A CAT past
// its packet is left out of the slots alone; its EMM routes stay in the map.
TEST_P(EncoderPsi, TickingMovesAClashingEcmAndEmmPidWithTheirReferences) {
    ASSERT_TRUE(openWithInput());
    // Program 3's CA descriptor names channel 2's PMT PID as its ECM PID;
    // the CAT names channel 1's audio PID as its EMM PID.
    const int ecm = int(enc::Get(w->ChannelParams[1], enc::rec::PmtPid, 2));
    const int emm = int(enc::Get(w->ChannelParams[0], enc::rec::AudioPid, 2));
    struct Row {
        const char* name;
        int otherCaRecords; // beside the clashing one, EMM PIDs 0x1500 on
    };
    for (const Row& row : {Row{"the CAT sent", 0}, Row{"the CAT past its packet", 29}}) {
        SCOPED_TRACE(row.name);
        auto input = ThreeProgramInput();
        input[0x0100] = {fixtures::MakePmtSection(3, 0, 0x0120, {{0x09, {0x0B, 0x00, uint8_t(0xE0 | (ecm >> 8)), uint8_t(ecm)}}},
                                                  {{0x02, 0x0120, {}}, {0x03, 0x0121, {}}})};
        std::vector<std::pair<int, int>> records = {{0x0B00, emm}};
        for (int r = 0; r < row.otherCaRecords; ++r)
            records.push_back({0x0B01 + r, 0x1500 + r});
        input[0x0001] = {catSection(records)};
        fake->setInput(input);
        ScriptedDialogs boxes;
        search();
        clickBox(program(2));
        ASSERT_EQ(program(2)->StateIndex(), plat::csChecked);
        // The EMM PID the CAT's page shows now.
        select(group("CAT")->Item(0));
        const int movedEmm = w->Edit58->Text().toInt(nullptr, 16);
        EXPECT_NE(movedEmm, emm);
        const qsizetype logBefore = logTexts().size();
        sendProgramInfo();
        const bool catSent = row.otherCaRecords == 0;
        EXPECT_EQ(logTexts().mid(logBefore).filter("CAT").isEmpty(), catSent);

        // Who uses each output PID.
        std::map<int, std::set<std::string>> uses;
        const auto use = [&](int pid, const std::string& who) { uses[pid & 0x1FFF].insert(who); };
        std::set<int> channelNumbers;
        for (int k = 0; k < 4; ++k) {
            const enc::TChannelRecord& r = w->ChannelParams[size_t(k)];
            const std::string ch = "channel " + std::to_string(k + 1);
            channelNumbers.insert(int(enc::Get(r, enc::rec::ProgramNumber, 2)));
            use(int(enc::Get(r, enc::rec::PmtPid, 2)), ch + " PMT");
            use(int(enc::Get(r, enc::rec::VideoPid, 2)), ch + " video");
            use(int(enc::Get(r, enc::rec::AudioPid, 2)), ch + " audio");
            use(int(enc::Get(r, enc::rec::PcrPid, 2)), ch + " PCR");
        }
        const std::vector<uint8_t> all = bytes(fake->storedPackets());
        const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(all, 0));
        ASSERT_TRUE(pat);
        int movedEcm = -1;
        for (const auto& [number, pid] : pat->programs) {
            if (number == 0 || channelNumbers.count(number))
                continue;
            const std::string p = "program " + std::to_string(number);
            use(pid, p + " PMT");
            const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(all, pid), number);
            ASSERT_TRUE(pmt) << p;
            std::set<int> streams;
            const auto caPids = [&](const std::vector<fixtures::PsiDescriptor>& ds) {
                for (const auto& d : ds)
                    if (d.tag == 0x09 && d.data.size() >= 4) {
                        movedEcm = ((d.data[2] & 0x1F) << 8) | d.data[3];
                        use(movedEcm, p + " ECM");
                    }
            };
            caPids(pmt->descriptors);
            for (const auto& s : pmt->streams) {
                use(s.pid, p + " stream " + std::to_string(s.pid));
                streams.insert(s.pid);
                caPids(s.descriptors);
            }
            // The PCR may ride on one of the program's own streams.
            if (!streams.count(pmt->pcrPid))
                use(pmt->pcrPid, p + " PCR");
        }
        EXPECT_NE(movedEcm, ecm);
        // The EMM PIDs: the CAT's on the wire, or what the map routes when
        // the CAT is left out.
        const auto cat = fixtures::DecodeCat(fixtures::SectionsFromPackets(all, 1));
        ASSERT_EQ(cat.has_value(), catSent);
        if (cat) {
            ASSERT_EQ(cat->descriptors.size(), 1u);
            EXPECT_EQ(((cat->descriptors[0].data[2] & 0x1F) << 8) | cat->descriptors[0].data[3], movedEmm);
        }
        use(movedEmm, "EMM");
        for (int r = 0; r < row.otherCaRecords; ++r)
            use(0x1500 + r, "EMM " + std::to_string(r));
        for (const auto& [pid, who] : uses)
            EXPECT_EQ(who.size(), 1u) << "PID " << std::hex << pid << " is used by " << who.size() << " streams";

        // The map renumbers each input PID onto one output PID that only the
        // passed-through tables name: the old ECM and EMM PIDs onto the new.
        std::map<int, int> byNew, byOld;
        for (const auto& [oldPid, newPid] : automaticMapEntries(fake->param(0x09D5))) {
            ASSERT_TRUE(uses.count(newPid)) << std::hex << oldPid << "->" << newPid;
            for (const std::string& who : uses[newPid])
                EXPECT_EQ(who.rfind("channel", 0), std::string::npos) << std::hex << oldPid << "->" << newPid << " " << who;
            const auto [at, added] = byNew.emplace(newPid, oldPid);
            EXPECT_EQ(at->second, oldPid) << std::hex << newPid << " takes two input PIDs";
            byOld[oldPid] = newPid;
        }
        EXPECT_EQ(byOld[ecm], movedEcm);
        EXPECT_EQ(byOld[emm], movedEmm);
        for (int r = 0; r < row.otherCaRecords; ++r)
            EXPECT_EQ(byOld[0x1500 + r], 0x1500 + r);
    }
}

namespace {

// An input program: numbers and PIDs, a program-level ECM PID (0: none), and
// its streams (type, PID).
struct InputProgram {
    int number, pmtPid, pcrPid, ecmPid;
    std::vector<std::pair<int, int>> streams;
};

// The program-read stream with these programs and, when given, a CAT of
// these EMM PIDs.
std::map<int, std::vector<QByteArray>> ClashInput(const std::vector<InputProgram>& programs,
                                                  const std::vector<int>& emmPids = {}) {
    auto input = ProgramReadSections();
    for (int pid : {0x1000, 0x1001})
        input.erase(pid);
    std::vector<std::pair<int, int>> pat = {{0, 0x0010}};
    for (const InputProgram& p : programs) {
        pat.push_back({p.number, p.pmtPid});
        std::vector<fixtures::PsiDescriptor> descriptors;
        if (p.ecmPid)
            descriptors.push_back({0x09, {0x0B, 0x00, uint8_t(0xE0 | (p.ecmPid >> 8)), uint8_t(p.ecmPid)}});
        std::vector<fixtures::PmtStreamSpec> streams;
        for (const auto& [type, pid] : p.streams)
            streams.push_back({type, pid, {}});
        input[p.pmtPid].push_back(fixtures::MakePmtSection(p.number, 0, p.pcrPid, descriptors, streams));
    }
    input[0x0000] = {fixtures::MakePatSection(1, 0, pat)};
    if (!emmPids.empty()) {
        std::vector<std::pair<int, int>> records;
        for (size_t r = 0; r < emmPids.size(); ++r)
            records.push_back({0x0B00 + int(r), emmPids[r]});
        input[0x0001] = {catSection(records)};
    }
    return input;
}

// One output PID of the window: where it is, the stream it carries (a
// channel's own value, a PMT the encoder builds for an input PMT PID, or
// what the PID map routes from an input PID) and the PID.
struct PidUse {
    std::string place;
    std::string stream;
    int pid;
};

std::string streamName(const char* kind, int inputPid) {
    return std::string(kind) + " " + QString::asprintf("%04X", inputPid).toStdString();
}

// The CA descriptors of an output list beside the input's, by position (as
// the PID map pairs them).
void caUses(const TDescriptorInfo* out, const TDescriptorInfo* in, const std::string& place,
            std::vector<PidUse>& uses) {
    const auto pidOf = [](const TDescriptorInfo* d) {
        return d && d->descriptor_tag == 9 && d->descriptor_length >= 4 ? ((d->payload[2] & 0x1F) << 8) | d->payload[3]
                                                                         : -1;
    };
    for (int n = 0; out; out = out->next, in = in ? in->next : nullptr, ++n)
        if (pidOf(out) >= 0)
            uses.push_back({place + " ECM " + std::to_string(n), streamName("input", pidOf(in)), pidOf(out)});
}

// The PIDs the ticked programs, the carried channels and the CAT put out.
std::vector<PidUse> OutputUses(TEncoderForm* w, const std::vector<int>& ticked) {
    std::vector<PidUse> uses;
    const auto pid13 = [](const uint8_t (&b)[2]) { return PsiGet16(b) & 0x1FFF; };
    for (int k = 0; k < 4; ++k) {
        const enc::TChannelRecord& r = w->ChannelParams[size_t(k)];
        if (r[enc::rec::Carried] != 1)
            continue;
        const std::string ch = "channel " + std::to_string(k + 1);
        for (int at : {enc::rec::PmtPid, enc::rec::VideoPid, enc::rec::AudioPid, enc::rec::PcrPid}) {
            const int pid = int(enc::Get(r, at, 2));
            uses.push_back({ch + " field " + std::to_string(at), streamName(ch.c_str(), pid), pid});
        }
    }
    for (int i : ticked) {
        const std::string p = "program " + std::to_string(i + 1);
        const TPatInfo* inPat = w->InputPatList[size_t(i)];
        const TPmtInfo* in = w->InputPmtList[size_t(i)];
        const TPmtInfo* out = w->OutputPmtList[size_t(i)];
        uses.push_back({p + " PMT", streamName("PMT", pid13(inPat->pid)), pid13(w->OutputPatList[size_t(i)]->pid)});
        if (!out || !in)
            continue;
        uses.push_back({p + " PCR", streamName("input", pid13(in->pcr_pid)), pid13(out->pcr_pid)});
        caUses(out->descriptors, in->descriptors, p, uses);
        const TStreamInfo* a = in->streams;
        int t = 0;
        for (const TStreamInfo* s = out->streams; s; s = s->next, a = a ? a->next : nullptr, ++t) {
            const std::string place = p + " stream " + std::to_string(t);
            caUses(s->descriptors, a ? a->descriptors : nullptr, place, uses);
            uses.push_back({place, streamName("input", a ? pid13(a->elementary_pid) : -1), pid13(s->elementary_pid)});
        }
    }
    const TCatInfo* found = w->SectionSet->FoundCat;
    int n = 0;
    for (plat::TTreeNode* c = w->PsiGroup("CAT")->getFirstChild(); c; c = c->getNextSibling(), ++n) {
        const auto* record = static_cast<const TCatInfo*>(c->Data());
        uses.push_back({"CAT " + std::to_string(n), streamName("input", found ? pid13(found->ca_pid) : -1),
                        pid13(record->ca_pid)});
        found = found ? found->next : nullptr;
    }
    return uses;
}

// No output PID carries two streams, and no input stream goes out on two
// PIDs (the PID map routes an input PID to one output PID).
void ExpectOneStreamAPid(const std::vector<PidUse>& uses) {
    std::map<int, std::set<std::string>> byPid;
    std::map<std::string, std::set<int>> byStream;
    for (const PidUse& u : uses) {
        byPid[u.pid].insert(u.stream);
        byStream[u.stream].insert(u.pid);
    }
    for (const auto& [pid, streams] : byPid)
        EXPECT_EQ(streams.size(), 1u) << "PID " << std::hex << pid << " carries " << *streams.begin() << " and "
                                      << *streams.rbegin();
    for (const auto& [stream, pids] : byStream)
        EXPECT_EQ(pids.size(), 1u) << stream << " goes out on " << std::hex << *pids.begin() << " and "
                                   << *pids.rbegin();
}

// What held a PID before a tick keeps it, but where it carries a stream of
// the program just ticked (that stream keeps one output PID).
void ExpectHeldPidsKept(const std::vector<PidUse>& before, const std::vector<PidUse>& after,
                        const std::string& tickedPlace) {
    std::set<std::string> tickedStreams;
    for (const PidUse& u : after)
        if (u.place.rfind(tickedPlace + " ", 0) == 0)
            tickedStreams.insert(u.stream);
    std::map<std::string, int> now;
    for (const PidUse& u : after)
        now[u.place] = u.pid;
    for (const PidUse& u : before)
        if (!tickedStreams.count(u.stream))
            EXPECT_EQ(now[u.place], u.pid) << u.place << " moved";
}

} // namespace

// Ticking programs in every order over inputs whose PIDs meet across kinds
// (a PMT PID on another program's stream, a PCR on another's PMT, an ECM or
// EMM PID on a stream, a program on a channel's PID): each tick moves only
// the program ticked, no output PID carries two streams, and a program that
// held a PID first keeps it. Programs that share an input stream share its
// output PID; the upload's PID map routes each input PID to one output PID.
TEST_P(EncoderPsi, TickingMovesOnlyTheTickedProgramOffAClash) {
    struct Row {
        const char* name;
        std::map<int, std::vector<QByteArray>> input;
    };
    const std::vector<Row> rows = {
        {"a PMT PID on another program's stream",
         ClashInput({{5, 0x0500, 0x0510, 0, {{0x02, 0x0510}}}, {6, 0x0520, 0x0530, 0, {{0x02, 0x0530}, {0x03, 0x0500}}}})},
        {"a PCR on another program's PMT PID",
         ClashInput({{5, 0x0500, 0x0520, 0, {{0x03, 0x0520}}}, {6, 0x0520, 0x0530, 0, {{0x02, 0x0530}}}})},
        {"an ECM and an EMM PID on PMT PIDs",
         ClashInput({{5, 0x0500, 0x0510, 0x0540, {{0x02, 0x0510}}},
                     {6, 0x0540, 0x0530, 0, {{0x02, 0x0530}}},
                     {7, 0x0550, 0x0560, 0, {{0x02, 0x0560}}}},
                    {0x0550})},
        {"programs on a channel's PIDs", ThreeProgramInput()},
        {"a PCR and an ECM shared at the input",
         ClashInput({{5, 0x0500, 0x0510, 0x0540, {{0x02, 0x0510}}}, {6, 0x0520, 0x0510, 0x0540, {{0x03, 0x0530}}}})},
    };
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake->setInput(row.input);
        const auto inputPat = fixtures::DecodePat({bytes(row.input.at(0).front())});
        ASSERT_TRUE(inputPat);
        std::vector<int> order(inputPat->programs.size() - 1);
        std::iota(order.begin(), order.end(), 0);
        do {
            SCOPED_TRACE(::testing::PrintToString(order));
            search();
            std::vector<int> ticked;
            for (int i : order) {
                const std::vector<PidUse> before = OutputUses(w, ticked);
                clickBox(program(i));
                ASSERT_EQ(program(i)->StateIndex(), plat::csChecked);
                ticked.push_back(i);
                const std::vector<PidUse> after = OutputUses(w, ticked);
                ExpectOneStreamAPid(after);
                // The CAT may leave a clash at the first tick; it holds its PID after.
                std::vector<PidUse> held;
                for (const PidUse& u : before)
                    if (ticked.size() > 1 || u.place.rfind("CAT", 0) != 0)
                        held.push_back(u);
                ExpectHeldPidsKept(held, after, "program " + std::to_string(i + 1));
            }
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();

        // What the last order uploads: the map takes each input PID to the
        // one output PID the records give it.
        std::map<int, int> given;
        for (const PidUse& u : OutputUses(w, order))
            if (u.stream.rfind("input", 0) == 0)
                given[std::stoi(u.stream.substr(u.stream.find(' ') + 1), nullptr, 16)] = u.pid;
        sendProgramInfo();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
        std::map<int, int> routed;
        for (const auto& [oldPid, newPid] : automaticMapEntries(fake->param(0x09D5))) {
            const auto [at, added] = routed.emplace(oldPid, newPid);
            EXPECT_EQ(at->second, newPid) << std::hex << oldPid << " is routed to " << at->second << " and " << newPid;
        }
        EXPECT_EQ(routed, given);
    }
}

// The read-back ticks a program that the stored image left out again with
// its input values: where one of them is a PID that another program's
// stored output holds, the program ticked again moves off it alone.
TEST_P(EncoderPsi, AProgramTickedAgainByTheReadBackMovesAloneOffAStoredPid) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    // Program 5's PCR and video sit on program 6's PMT PID at the input.
    fake->setInput(ClashInput({{5, 0x0500, 0x0520, 0, {{0x02, 0x0520}}}, {6, 0x0520, 0x0530, 0, {{0x02, 0x0530}}}}));
    search();
    clickBox(program(0));
    clickBox(program(1));
    ASSERT_EQ(PsiGet16(w->OutputPatList[1]->pid), 0x0520);
    sendProgramInfo();
    ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
    ASSERT_EQ(program(1)->StateIndex(), plat::csChecked);

    // The device's image loses program 5's PAT entry; its selection stays.
    QByteArray packets = fake->storedPackets();
    int slot = 0;
    while (slot < 49 && !((uint8_t(packets[slot * 188 + 1]) & 0x40) && (uint8_t(packets[slot * 188 + 1]) & 0x1F) == 0 &&
                          uint8_t(packets[slot * 188 + 2]) == 0))
        ++slot;
    ASSERT_LT(slot, 49);
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytes(packets.mid(slot * 188, 188)), 0));
    ASSERT_TRUE(pat);
    std::vector<std::pair<int, int>> kept;
    for (const auto& entry : pat->programs)
        if (entry.first != 5)
            kept.push_back(entry);
    ASSERT_EQ(kept.size() + 1, pat->programs.size());
    const QByteArray section = fixtures::MakePatSection(pat->tsId, pat->version, kept);
    packets.replace(slot * 188 + 5, 183, section + QByteArray(183 - section.size(), char(0xFF)));
    fake->setStoredPackets(packets);
    fake->clearFrames();
    QTest::mouseClick(w->Button15, Qt::LeftButton);
    ASSERT_TRUE(untilReadBack());

    ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
    ASSERT_EQ(program(1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(PsiGet16(w->OutputPatList[1]->pid), 0x0520);
    EXPECT_NE(PsiGet16(w->OutputPmtList[0]->pcr_pid), 0x0520);
    ExpectOneStreamAPid(OutputUses(w, {0, 1}));

    sendProgramInfo();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    const std::vector<uint8_t> all = bytes(fake->storedPackets());
    const auto stored = fixtures::DecodePat(fixtures::SectionsFromPackets(all, 0));
    ASSERT_TRUE(stored);
    std::map<int, int> pmtPids(stored->programs.begin(), stored->programs.end());
    ASSERT_TRUE(pmtPids.count(5));
    EXPECT_EQ(pmtPids[6], 0x0520);
    const auto five = fixtures::DecodePmt(fixtures::SectionsFromPackets(all, pmtPids[5]), 5);
    ASSERT_TRUE(five);
    EXPECT_NE(five->pcrPid, 0x0520);
    ASSERT_EQ(five->streams.size(), 1u);
    EXPECT_EQ(five->streams[0].pid, five->pcrPid);
}

// The PID map moves a ticked program's PIDs onto those its PMT names: a PMT
// naming a moved PID goes only in an upload whose map goes with it, and a
// program whose PIDs stay goes either way; the one box names the programs
// left out with the map.
TEST_P(EncoderPsi, APmtNamesAMovedPidOnlyInAnUploadWithTheMapThatMovesIt) {
    ASSERT_TRUE(openWithInput());
    auto input = ThreeProgramInput();
    input[0x0000] = {fixtures::MakePatSection(1, 0, {{0, 0x0010}, {1, 0x1000}, {2, 0x1001}, {3, 0x0100}, {7, 0x1107}})};
    input[0x1107] = {fixtures::MakePmtSection(7, 0, 0x0700, {}, {{0x02, 0x0701, {}}, {0x03, 0x0702, {}}})};
    fake->setInput(input);
    const QByteArray map = QByteArray::fromHex("A100A200") + QByteArray(1020, char(0xFF));
    struct Row {
        const char* name;
        int mapBytes; // of the map item the device sends
    };
    for (const Row& row : {Row{"map whole", 1024}, Row{"map cut", 512}, Row{"map bare", 0}}) {
        SCOPED_TRACE(row.name);
        deviceSends(0x09D5, map.left(row.mapBytes));
        search();
        // Program 3 moves off channel 1's PMT PID (its PCR on its video PID moves
        // with it); program 7's PIDs are free.
        for (int i : {2, 3})
            clickBox(program(i));
        // Which programs the ticks moved, by their output numbers.
        std::set<int> moved, kept;
        for (int i : {2, 3}) {
            const TPmtInfo* in = w->InputPmtList[size_t(i)];
            const TPmtInfo* out = w->OutputPmtList[size_t(i)];
            ASSERT_TRUE(in && out);
            bool differs = (PsiGet16(in->pcr_pid) & 0x1FFF) != (PsiGet16(out->pcr_pid) & 0x1FFF);
            for (const TStreamInfo *a = in->streams, *b = out->streams; a && b; a = a->next, b = b->next)
                differs = differs || (PsiGet16(a->elementary_pid) & 0x1FFF) != (PsiGet16(b->elementary_pid) & 0x1FFF);
            (differs ? moved : kept).insert(PsiGet16(w->OutputPatList[size_t(i)]->program_number));
        }
        ASSERT_FALSE(moved.empty());
        ASSERT_FALSE(kept.empty());
        ScriptedDialogs boxes;
        sendProgramInfo();
        const bool mapGoes = row.mapBytes == 1024;
        EXPECT_EQ(fake->sets().filter(QRegularExpression("^0101040409D50400")).size(), mapGoes ? 1 : 0);
        const std::vector<uint8_t> all = bytes(fake->storedPackets());
        const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(all, 0));
        ASSERT_TRUE(pat);
        std::set<int> inPat;
        for (const auto& [number, pid] : pat->programs)
            inPat.insert(number);
        for (int number : moved)
            EXPECT_EQ(inPat.count(number), mapGoes ? 1u : 0u) << number;
        for (int number : kept)
            EXPECT_EQ(inPat.count(number), 1u) << number;
        if (mapGoes) {
            EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
        } else {
            QStringList names;
            for (int number : moved)
                names << QString::number(number);
            EXPECT_EQ(boxes.texts(), QStringList{hd::ProgramsLeftOutMessage(names).text(chinese()) + "\n" +
                                                 tr("以下参数未从设备完整读取，未发送：09D5",
                                                    "Not read whole from the device, left out: 09D5")});
        }
    }
}

// The boxes of "Send Program Info": none when everything goes; one
// information box naming what the upload left out while the rest went (the
// map's line in the same box when it stays out), never "Save failed!", and
// the upload goes.
TEST_P(EncoderPsi, AnUploadThatLeavesProgramsOutSaysSoInOneInformationBox) {
    ASSERT_TRUE(openWithInput());
    struct Row {
        const char* name;
        bool fifteen;  // fifteen three-packet PMTs, more than the slots hold
        int mapBytes;  // of the map item the device sends
    };
    const QString packetsLine = tr("节目表需要", "The tables need ");
    const QString mapLine = tr("以下参数未从设备完整读取，未发送：09D5", "Not read whole from the device, left out: 09D5");
    const QString programsLine = hd::ProgramsLeftOutMessage({}).text(chinese());
    for (const Row& row : {Row{"all fit", false, 1024}, Row{"programs left out", true, 1024},
                           Row{"programs left out and the map short", true, 512}}) {
        SCOPED_TRACE(row.name);
        tickForTheSlots(row.fifteen, row.mapBytes);
        ScriptedDialogs boxes;
        const qsizetype logBefore = logTexts().size();
        sendProgramInfo();
        const QStringList log = logTexts().mid(logBefore);
        int blocks = 0;
        for (const QString& set : fake->sets())
            blocks += set.mid(8, 4) == "09B0" ? 1 : 0;
        EXPECT_EQ(blocks, 7);
        EXPECT_EQ(fake->sets().filter(QRegularExpression("^0101040409D50400")).size(), row.mapBytes == 1024 ? 1 : 0);
        EXPECT_TRUE(log.contains(tr("保存成功!", "Save Success!"))) << log.join('\n').toStdString();
        if (!row.fifteen) {
            EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
            continue;
        }
        expectLeftOutBox(boxes, log);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
        const QStringList lines = boxes.texts()[0].split('\n');
        // The slots' line where the programs sent still passed them, the
        // programs left out, and the map's line last when it stays out.
        const bool mapOut = row.mapBytes != 1024;
        ASSERT_GE(lines.size(), mapOut ? 2 : 2) << boxes.texts()[0].toStdString();
        const qsizetype programsAt = lines.size() - (mapOut ? 2 : 1);
        EXPECT_TRUE(lines[programsAt].startsWith(programsLine.left(programsLine.size() - 1)))
            << lines[programsAt].toStdString();
        for (qsizetype k = 0; k < programsAt; ++k)
            EXPECT_TRUE(lines[k].startsWith(packetsLine)) << lines[k].toStdString();
        EXPECT_EQ(lines.last() == mapLine, mapOut);
    }
}

// A PID map past its 256 entries beside programs left out: the entries
// left out are named in the upload's one box, with the programs.
TEST_P(EncoderPsi, AMapPastItsEntriesIsNamedInTheUploadsOneBox) {
    ASSERT_TRUE(openWithInput());
    fake->setInput(ThreePacketPmtInput());
    search();
    for (int i = 0; i < group("PMT")->Count(); ++i)
        clickBox(program(i));
    deviceSendsAFullPidMap();
    ASSERT_EQ(w->ListView1->Items.Count(), 256);
    ScriptedDialogs boxes;
    const qsizetype logBefore = logTexts().size();
    sendProgramInfo();
    expectLeftOutBox(boxes, logTexts().mid(logBefore));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    const QStringList lines = boxes.texts()[0].split('\n');
    const QString mapLine = tr("PID映射最多256项，以下未发送：", "The PID map holds 256 entries; these were left out: ");
    const QString programsLine = hd::ProgramsLeftOutMessage({}).text(chinese());
    EXPECT_EQ(lines.filter(QRegularExpression("^" + QRegularExpression::escape(mapLine))).size(), 1)
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^" + QRegularExpression::escape(programsLine.chopped(1)))).size(), 1)
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(fake->sets().filter(QRegularExpression("^0101040409D50400")).size(), 1);
}

// Tables past the device's slots are left out alone: one box with the
// reason, in the log too, and what fits is uploaded and read back.
TEST_P(EncoderPsi, TablesPastTheSlotsAreLeftOutAndTheRestIsUploaded) {
    ASSERT_TRUE(openWithInput());
    // Three packets a PMT, few enough PIDs for the PID map.
    fake->setInput(ThreePacketPmtInput());
    search();
    ASSERT_EQ(group("PMT")->Count(), 15);
    for (int i = 0; i < 15; ++i)
        clickBox(program(i));
    ScriptedDialogs boxes;
    sendProgramInfo();
    expectLeftOutBox(boxes, logTexts());
    EXPECT_EQ(logTexts().filter(tr("设备最多保存46个", "the device stores 46")).size(), 1);
    // The three-packet PMTs that fit went, and the slots are full.
    const QString table = fake->slotTable().toHex().toUpper();
    const int pmts = int(table.count("303132"));
    EXPECT_GE(pmts, 12);
    EXPECT_LT(pmts, 15);
    int used = 0;
    for (const char byte : fake->slotBitmap())
        used += std::popcount(uint8_t(byte));
    EXPECT_GE(used, 44);
    EXPECT_EQ(fake->sets().filter(QRegularExpression("^0101040409D50400")).size(), 1);
}

// Save All with a full PID map: the upload goes with the map's first 256
// entries, after one box naming the rest, and the sequence ends as usual.
TEST_P(EncoderPsi, SaveAllWithAFullPidMapSendsItsFirst256Entries) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    search();
    clickBox(program(2));
    deviceSendsAFullPidMap();
    const auto blocks = [&] {
        int n = 0;
        for (const QString& set : fake->sets())
            n += set.startsWith("0101052909B00525") ? 1 : 0;
        return n;
    };
    const QString saved = tr("保存成功!", "Save Success!");
    const int savedBefore = countLog(saved);
    fake->clearFrames();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(untilReadBack());
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.endsWith("B0FF->B1FF"));
    EXPECT_EQ(blocks(), 7);
    EXPECT_TRUE(fake->sets().last().startsWith("0101000A09B20006"));
    // Each step (four channels, TS parameters, upload) said so.
    EXPECT_EQ(countLog(saved), savedBefore + 6);
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
}

// Save All names what it leaves out in one box of the save: the items not
// read whole at its start, once, beside what its upload left out; none
// when everything goes.
TEST_P(EncoderPsi, SaveAllNamesWhatItLeavesOutInOneBox) {
    ASSERT_TRUE(openWithInput());
    struct Row {
        const char* name;
        bool fifteen; // fifteen three-packet PMTs, more than the slots hold
        int mapBytes; // of the map item the device sends
    };
    const QString notWhole = tr("以下参数未从设备完整读取", "Not read whole from the device");
    const QString programsLine = hd::ProgramsLeftOutMessage({}).text(chinese());
    for (const Row& row : {Row{"all goes", false, 1024}, Row{"the map short", false, 512},
                           Row{"programs left out", true, 1024}, Row{"programs left out and the map short", true, 512}}) {
        SCOPED_TRACE(row.name);
        tickForTheSlots(row.fifteen, row.mapBytes);
        ScriptedDialogs boxes;
        fake->clearFrames();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(untilReadBack());
        EXPECT_EQ(w->WriteStep, -1);
        if (!row.fifteen && row.mapBytes == 1024) {
            EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
            continue;
        }
        ASSERT_EQ(boxes.count(), 1u) << boxes.texts().join('|').toStdString();
        const QStringList lines = boxes.texts()[0].split('\n');
        EXPECT_EQ(lines.filter(QRegularExpression("^" + QRegularExpression::escape(notWhole))).size(),
                  row.mapBytes == 1024 ? 0 : 1)
            << boxes.texts()[0].toStdString();
        EXPECT_EQ(boxes.texts()[0].count("09D5"), row.mapBytes == 1024 ? 0 : 1) << boxes.texts()[0].toStdString();
        // With the map short, the program whose PIDs the tick moved stays
        // out too.
        EXPECT_EQ(lines.filter(QRegularExpression("^" + QRegularExpression::escape(programsLine.chopped(1)))).size(),
                  1)
            << boxes.texts()[0].toStdString();
        EXPECT_FALSE(lines.contains(tr("保存失败！", "Save failed!")));
    }
}

// A Save All whose link is lost before its upload still names, once, the
// items it left out; the save ends there.
TEST_P(EncoderPsi, SaveAllCutByALostLinkNamesWhatItLeftOut) {
    ASSERT_TRUE(openWithInput());
    deviceSends(0x09D5, QByteArray::fromHex("A100A200") + QByteArray(508, char(0xFF)));
    search();
    clickBox(program(2));
    ScriptedDialogs boxes;
    fake->clearFrames();
    // The first set's answer: the link closes inside it.
    device.rules().setFault(testsupport::FaultSwitch{testsupport::ReplyFault::ClosedMidReply,
                                                     QByteArray::fromHex("0101"), 1500, 1});
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return !channel->Connected() && w->WriteStep == -1; }, 200));
    device.rules().setFault(testsupport::ReplyFault::None);
    EXPECT_TRUE(fake->sets().filter(QRegularExpression("^.{8}09B0")).isEmpty());
    ASSERT_EQ(boxes.count(), 1u) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(boxes.texts()[0], tr("以下参数未从设备完整读取，未发送：09D5", "Not read whole from the device, left out: 09D5"));
}

// A Save All begun while the link is down ends at the new login: what it
// left out is still named, once.
TEST_P(EncoderPsi, SaveAllEndedByALoginNamesWhatItLeftOut) {
    ASSERT_TRUE(openWithInput());
    deviceSends(0x09D5, QByteArray::fromHex("A100A200") + QByteArray(508, char(0xFF)));
    search();
    clickBox(program(2));
    device.dropConnections();
    ASSERT_TRUE(turnUntil(
        [&] { return !channel->Connected() && logTexts().last() == tr("连接中断！", "Connection  failed!"); }));
    ScriptedDialogs boxes;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_NE(w->WriteStep, -1);
    EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
    // The channel tries again by itself while commands wait.
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }, 400));
    ASSERT_TRUE(drain());
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_EQ(boxes.texts(),
              QStringList{tr("以下参数未从设备完整读取，未发送：09D5", "Not read whole from the device, left out: 09D5")});
}

// The box of a save cut by a lost link comes after the window has taken
// the loss: a login while it is open leaves the window online.
TEST_P(EncoderPsi, ALoginWhileTheCutSavesBoxIsOpenLeavesTheWindowOnline) {
    ASSERT_TRUE(openWithInput());
    deviceSends(0x09D5, QByteArray::fromHex("A100A200") + QByteArray(508, char(0xFF)));
    search();
    clickBox(program(2));
    ScriptedDialogs boxes;
    bool reconnected = false;
    boxes.service().onShown = [&](const ScriptedDialogs::Shown&) {
        if (std::exchange(reconnected, true))
            return;
        device.rules().setFault(testsupport::ReplyFault::None);
        form->ToolButton6Click();
        turnUntil([&] { return channel->LoggedIn.load(); });
    };
    device.rules().setFault(testsupport::FaultSwitch{testsupport::ReplyFault::ClosedMidReply,
                                                     QByteArray::fromHex("0101"), 1500, 1});
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return reconnected && w->WriteStep == -1; }, 200));
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
    ASSERT_TRUE(drain());
    EXPECT_EQ(boxes.count(), 1u) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(w->ChanelList->isEnabled());
    EXPECT_TRUE(w->Button15->isEnabled());
}

// The clearing upload of Search Program counts its seven blocks in the
// write step as the upload does: its acknowledgements end the sequence. The
// hidden "PID映射" button sends the map alone, its first 256 entries when it
// holds more, and its acknowledgement frees the window.
TEST_P(EncoderPsi, TheClearingUploadAndThePidMapButtonEndWhenAcknowledged) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    fake->clearFrames();
    QTest::mouseClick(w->Button16, Qt::LeftButton);
    EXPECT_EQ(w->WriteStep, 7);
    EXPECT_EQ(w->PendingAcks, 10);
    ASSERT_TRUE(turnUntil([&] { return !w->SearchActive && w->CommandQueue.Count() == 0 && channel->ReadyToSend; },
                          800));
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_TRUE(w->ChanelList->isEnabled());
    EXPECT_EQ(logTexts().last(), tr("搜索完成！", "Searching Complete!"));

    deviceSendsAFullPidMap();
    fake->clearFrames();
    boxes.clear();
    w->Button6Click();
    EXPECT_EQ(w->PendingAcks, 1);
    EXPECT_EQ(w->CommandQueue.Count(), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.endsWith("B0FF->B1FF"));
    ASSERT_TRUE(turnUntil([&] { return w->PendingAcks <= 0 && w->CommandQueue.Count() == 0; }));
    ASSERT_EQ(fake->sets().size(), 1);
    EXPECT_TRUE(fake->sets()[0].startsWith("0101040409D50400"));
    // The hidden "nill" button: the clearing upload alone.
    EXPECT_TRUE(w->Button1->isHidden());
    fake->clearFrames();
    w->Button1->click();
    EXPECT_EQ(w->PendingAcks, 10);
    ASSERT_TRUE(turnUntil([&] { return w->PendingAcks <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend; }));
    ASSERT_EQ(fake->sets().size(), 10);
    EXPECT_EQ(fake->sets()[7], "0101002F09B1002B" + QString(98, '0'));
    EXPECT_EQ(fake->sets()[9], "0101040409D50400" + QString(2048, 'F'));
    // Nothing stays outstanding: the next operation is not refused.
    boxes.clear();
    sendProgramInfo();
    for (const QString& text : boxes.texts())
        EXPECT_NE(text, tr("有其它操作正在进行，请稍后。。。", "Other Operation is in Progress, Please hold on..."));
}

namespace {
// An SDT of transport stream 1 whose one service (1) carries a service
// descriptor that claims a provider name of 5 bytes in 3 bytes of payload.
QByteArray SdtWithBrokenServiceDescriptor() {
    const QByteArray body = QByteArray::fromHex("0001C10000300AFF" // ts id, version, numbers, network id
                                                "0001FC8005"       // service 1, flags, descriptors: 5 bytes
                                                "4803010541");     // 0x48: type 1, provider length 5, "A"
    QByteArray s = QByteArray::fromHex("42");
    const int length = int(body.size()) + 4;
    s += char(0xF0 | (length >> 8));
    s += char(length & 0xFF);
    s += body;
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), size_t(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((crc >> shift) & 0xFF);
    return s;
}
} // namespace

// The window reaches the descriptor codecs through its section set, whose
// decoders let a conversion error reach the caller: the SDT's handling stops
// at the service that cannot be decoded (the event's error is swallowed), so
// its name is not shown and the search goes no further than the SDT.
TEST_P(EncoderPsi, AServiceDescriptorThatCannotBeDecodedStopsTheSdtsHandler) {
    ASSERT_TRUE(openWithInput());
    auto sections = ThreeProgramInput();
    sections[0x0011] = {SdtWithBrokenServiceDescriptor()};
    fake->setInput(sections);
    ScriptedDialogs boxes;
    fake->clearFrames();
    QTest::mouseClick(w->Button16, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return fake->frames().contains(sectionGet(1)); }, 200));
    // The section's reply handled and nothing further asked for.
    EXPECT_TRUE(drain(10));
    EXPECT_FALSE(fake->frames().contains(filterFrame("02010001010000000000")));
    EXPECT_TRUE(boxes.texts().isEmpty());
    ASSERT_GE(group("PMT")->Count(), 1);
    EXPECT_EQ(program(0)->Text(), programNo() + ":1");
}

TEST_P(EncoderPsi, BackOnTheTreesPageTheSelectedNodeShowsTheChannelPagesEdit) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    select(w->TsChannelNodes[0]);
    EXPECT_EQ(w->Edit47->Text(), "1");
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet1)).center());
    selectChannel(0);
    fixtures::TypeInto(w->Edit8, "77", w->ChanelList);
    ASSERT_EQ(w->ChannelParams[0][enc::rec::ProgramNumber + 1], 77);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet3)).center());
    EXPECT_EQ(w->TSTreeView->Selected(), w->TsChannelNodes[0]);
    EXPECT_EQ(w->Edit47->Text(), "77");
}

TEST_P(EncoderPsi, ReadProgramRebuildsTheTreeFromTheDevice) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    search();
    const auto readProgram = [&] {
        fake->clearFrames();
        QTest::mouseClick(w->Button15, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0; }, 1500));
    };
    // Nothing uploaded since the search cleared the image: every program
    // unticked, the outputs copies of the inputs.
    readProgram();
    const QStringList frames = fake->frames();
    ASSERT_GE(frames.size(), 8);
    for (int b = 0; b < 7; ++b)
        EXPECT_EQ(frames[b], QStringLiteral("0102000509B000010%1").arg(b));
    EXPECT_EQ(frames[7], "0102000509D3000100");
    EXPECT_EQ(frames.mid(8), (QStringList{sectionGet(1), sectionGet(2), sectionGet(3), sectionGet(4), sectionGet(5),
                                          sectionGet(6)}));
    EXPECT_FALSE(w->ReadBackValid);
    ASSERT_EQ(group("PMT")->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(program(i)->StateIndex(), plat::csUnchecked);
        EXPECT_NE(w->OutputPatList[size_t(i)], w->InputPatList[size_t(i)]);
        EXPECT_EQ(PsiGet16(w->OutputPatList[size_t(i)]->pid), PsiGet16(w->InputPatList[size_t(i)]->pid));
        EXPECT_EQ(PsiGet16(w->OutputPmtList[size_t(i)]->pcr_pid), PsiGet16(w->InputPmtList[size_t(i)]->pcr_pid));
    }
    EXPECT_EQ(childTexts(group("CAT")), QStringList{"CA:1"});
    EXPECT_EQ(group("NIT")->Count(), 3);
    EXPECT_EQ(logTexts().last(), tr("读取完成！", "Read Complete!"));

    // A channel unticked in the tree leaves the output.
    clickBox(w->TsChannelNodes[1]);
    EXPECT_EQ(w->ChannelParams[1][enc::rec::Carried], 0);
    sendProgramInfo();
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytes(fake->storedPackets()), 0));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x100}, {3, 0x300}, {4, 0x400}}));
    EXPECT_EQ(w->TsChannelNodes[1]->StateIndex(), plat::csUnchecked);

    // A section of another table: the read fails, the tree is emptied.
    fake->setSectionAnswer(2, QByteArray::fromHex("46F0110001C300000001FF00000000"));
    readProgram();
    EXPECT_EQ(logTexts().last(), tr("读取失败！", "Read Failed!"));
    EXPECT_EQ(group("PMT")->Count(), 0);
    EXPECT_EQ(group("CAT")->Count(), 0);
    EXPECT_TRUE(w->Button16->isEnabled());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_P(EncoderPsi, AfterTheUploadTheIpOutputsSendCarriesTheTickedProgram) {
    ASSERT_TRUE(openWithInput(0x15));
    ScriptedDialogs boxes;
    search();
    clickBox(program(2));
    sendProgramInfo();
    // The IPTV board and a search since the last upload: "SendIP" once.
    const QString sendIp = tr("发现TS流数据发生改变，如果你需要使用IPTV，请重新设置！",
                              "TS stream data changed,if you need to use IPTV, please reset!");
    EXPECT_EQ(boxes.last().text, sendIp);
    const size_t shown = boxes.count();
    sendProgramInfo();
    EXPECT_EQ(boxes.count(), shown);

    // Output 1 takes the ticked program (PMT PID then PCR PID in its list).
    w->PageControl1->show();
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet5)).center());
    QWidget* tsgate = w->TabSheet5->findChild<QWidget*>(QStringLiteral("TS_Main"));
    ASSERT_NE(tsgate, nullptr);
    auto* outputs = tsgate->findChild<QTreeWidget*>(QStringLiteral("SelectList"));
    auto* programs = tsgate->findChild<QTreeWidget*>(QStringLiteral("ChanelList"));
    ASSERT_TRUE(outputs && programs);
    ASSERT_EQ(programs->topLevelItemCount(), 5);
    EXPECT_TRUE(programs->topLevelItem(0)->text(0).startsWith(programNo() + ":3"));
    const auto clickRow = [](QTreeWidget* tree, int row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    };
    clickRow(outputs, 0);
    clickRow(programs, 0);
    QTest::keyClick(programs, Qt::Key_Space);
    fake->clearFrames();
    QTest::mouseClick(tsgate->findChild<QAbstractButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    ASSERT_TRUE(drain());
    QByteArray item;
    for (const QString& set : fake->sets())
        if (set.startsWith("0101052809F30524"))
            item = QByteArray::fromHex(set.toLatin1());
    ASSERT_EQ(item.size(), 4 + 1320);
    const QByteArray first = item.mid(8, 188);
    const int length = ((uint8_t(first[6]) & 0x0F) << 8) | uint8_t(first[7]);
    const auto pat = fixtures::DecodePat({std::vector<uint8_t>(first.constData() + 5, first.constData() + 8 + length)});
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{5, 0x0105}}));
    EXPECT_EQ(pat->version, w->SectionSet->PsiVersion);
}

TEST_P(EncoderPsi, TheNitPageBuildsTheNitTheUploadSends) {
    ASSERT_TRUE(openWithInput());
    deviceSends(0x09A3, QByteArray::fromHex("0001"));
    ScriptedDialogs boxes;
    plat::TTreeNode* nit = group("NIT");
    ASSERT_EQ(nit->Count(), 0);
    const auto popupOn = [&](plat::TTreeNode* node) {
        w->PopupMenu1Popup(fixtures::NodePoint(w->TSTreeView, node));
        EXPECT_EQ(w->TSTreeView->Selected(), node);
        return fixtures::ShownItems(w->PopupMenu1);
    };
    const auto run = [&](plat::TTreeNode* node, const char* item) {
        popupOn(node);
        QAction* a = w->PopupMenu1->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(a && a->isVisible()) << item;
        a->trigger();
    };
    EXPECT_EQ(popupOn(nit), QStringList{"N1"});
    run(nit, "N1");
    EXPECT_EQ(childTexts(nit), (QStringList{"Network_id:0001", "Network_Descriptors", "Transport_Stream_Descriptors"}));
    EXPECT_EQ(popupOn(nit), QStringList{"N3"});
    EXPECT_EQ(popupOn(nit->Item(0)), QStringList{});
    EXPECT_EQ(popupOn(nit->Item(1)), (QStringList{"Add2", "Add1"}));
    EXPECT_EQ(popupOn(nit->Item(2)), QStringList{"AddTSA1"});
    select(nit->Item(0));
    EXPECT_EQ(w->PageControl4->ActivePage(), w->NITTab);
    EXPECT_EQ(w->Edit18->Text(), "0001");

    // Transport streams 1, 2, 3; the third becomes 4; "Add TS" then gives 3.
    plat::TTreeNode* streams = nit->Item(2);
    for (int i = 0; i < 3; ++i)
        run(streams, "AddTSA1");
    select(streams->Item(2));
    psi::TTsIdPage* tsPage = w->NitPages->TsId;
    EXPECT_EQ(w->PageControl4->ActivePage(), tsPage);
    // The id is read in decimal: no "( HEX )" beside it, as beside the
    // original network id.
    const auto besides = [&](QWidget* edit) {
        auto* grid = qobject_cast<QGridLayout*>(tsPage->layout());
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(edit), &row, &column, &rows, &columns);
        QLayoutItem* item = grid->itemAtPosition(row, column + 1);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    };
    EXPECT_EQ(besides(tsPage->TsIdEdit), QString());
    EXPECT_EQ(besides(tsPage->OriginalNetworkIdEdit), "( HEX )");
    fixtures::TypeInto(tsPage->TsIdEdit, "4");
    run(streams, "AddTSA1");
    EXPECT_EQ(childTexts(streams), (QStringList{"transport_stream_id:1", "transport_stream_id:2",
                                                "transport_stream_id:4", "transport_stream_id:3"}));
    select(streams->Item(1));
    fixtures::TypeInto(tsPage->TsIdEdit, "1");
    EXPECT_EQ(boxes.last().text, tr("重复，请输入其他数值！", "Repeat,please set other value !"));
    EXPECT_EQ(tsPage->TsIdEdit->Text(), "2");
    fixtures::TypeInto(tsPage->TsIdEdit, "10");
    EXPECT_EQ(streams->Item(1)->Text(), "transport_stream_id:10");
    select(streams->Item(0));
    fixtures::TypeInto(tsPage->OriginalNetworkIdEdit, "1a");
    EXPECT_EQ(tsPage->OriginalNetworkIdEdit->Text(), "001A");
    EXPECT_EQ(PsiGet16(static_cast<TTsInfo*>(streams->Item(0)->Data())->original_network_id), 0x001A);

    // The network loop: a name, and a private descriptor of bytes ABC.
    run(nit->Item(1), "Add2");
    EXPECT_EQ(popupOn(nit->Item(1)), QStringList{"Add1"});
    select(nit->Item(1)->Item(0));
    fixtures::TypeInto(w->NitPages->NetworkName->NameEdit, "Hubdesk Net", w->TSTreeView);
    run(nit->Item(1), "Add1");
    select(nit->Item(1)->Item(1));
    fixtures::TypeInto(w->NitPages->User->DataEdit, "ABC");
    const auto* privateDescriptor = static_cast<TDescriptorInfo*>(nit->Item(1)->Item(1)->Data());
    EXPECT_EQ(privateDescriptor->descriptor_length, 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(privateDescriptor->payload), 2), QByteArray::fromHex("0ABC"));

    // Stream 1: cable, service list, logical channels; stream 2 terrestrial.
    plat::TTreeNode* one = streams->Item(0);
    run(one, "AddCabledeliverysystemdescriptor1");
    EXPECT_EQ(popupOn(one), (QStringList{"Add1", "AddServicelistdescriptor1", "N3", "AddLogical_Channel_Descriptor"}));
    select(one->Item(0));
    psi::TCableDeliveryPage* cable = w->NitPages->Cable;
    EXPECT_EQ(w->PageControl4->ActivePage(), cable);
    fixtures::TypeInto(cable->FrequencyEdit, "10000");
    EXPECT_EQ(boxes.last().text, tr("请输入正确的数值！", "please input correct value !"));
    fixtures::TypeInto(cable->FrequencyEdit, "800");
    const auto* cableDescriptor = static_cast<TDescriptorInfo*>(one->Item(0)->Data());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(cableDescriptor->payload), 4), QByteArray::fromHex("08000000"));
    run(streams->Item(1), "AddSatelliteDeliverySystemDescriptorS1");
    select(streams->Item(1)->Item(0));
    psi::TTerrestrialDeliveryPage* terrestrial = w->NitPages->Terrestrial;
    const size_t before = boxes.count();
    fixtures::TypeInto(terrestrial->CentreFrequencyEdit, "0");
    EXPECT_EQ(boxes.count(), before + 1);
    fixtures::TypeInto(terrestrial->CentreFrequencyEdit, "500");
    const auto* terrestrialDescriptor = static_cast<TDescriptorInfo*>(streams->Item(1)->Item(0)->Data());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(terrestrialDescriptor->payload), 4),
              QByteArray::fromHex("000001F4"));

    run(one, "AddServicelistdescriptor1");
    select(one->Item(1));
    psi::TServiceListPage* services = w->NitPages->ServiceList;
    EXPECT_EQ(w->PageControl4->ActivePage(), services);
    services->ServiceTypeCombo->setCurrentIndex(services->ServiceTypeCombo->findText("19=", Qt::MatchStartsWith));
    // A number past 65535: refused, the focus stays on Add.
    fixtures::TypeInto(services->ServiceIdEdit, "65536", w->TSTreeView);
    QTest::mouseClick(services->AddButton, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, tr("请输入正确的整数 ！", "Please enter the correct integer !"));
    EXPECT_TRUE(services->AddButton->hasFocus());
    EXPECT_TRUE(services->Lines().isEmpty());
    fixtures::TypeInto(services->ServiceIdEdit, "1", w->TSTreeView);
    QTest::mouseClick(services->AddButton, Qt::LeftButton);
    EXPECT_EQ(services->Lines(), QStringList{"00001--->19=advanced codec HD digital television service "});
    run(one, "AddLogical_Channel_Descriptor");
    select(one->Item(2));
    psi::TLogicalChannelPage* channels = w->NitPages->LogicalChannels;
    EXPECT_EQ(channels->ServiceIdEdit->objectName(), h264() ? "Edit51" : "Edit28");
    fixtures::TypeInto(channels->ServiceIdEdit, "1", w->TSTreeView);
    fixtures::TypeInto(channels->NumberEdit, "1024", w->TSTreeView);
    QTest::mouseClick(channels->AddButton, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, tr("请输入正确的整数 ！", "Please enter the correct integer !"));
    EXPECT_EQ(channels->ChannelList->Items.Count(), 0);
    fixtures::TypeInto(channels->ServiceIdEdit, "01", w->TSTreeView);
    fixtures::TypeInto(channels->NumberEdit, "1023", w->TSTreeView);
    QTest::mouseClick(channels->AddButton, Qt::LeftButton);
    ASSERT_EQ(channels->ChannelList->Items.Count(), 1);
    // The row shows the id as typed.
    EXPECT_EQ(channels->ChannelList->Items[0]->Caption(), "01");
    // Shown again, the service list keeps type 0x19.
    select(one->Item(1));
    EXPECT_EQ(services->Lines(), QStringList{"00001--->19=advanced codec HD digital television service "});

    // Stream 4 deleted; the upload sends the NIT as the tree shows it.
    run(streams->Item(2), "N3");
    ASSERT_EQ(streams->Count(), 3);
    sendProgramInfo();
    const auto decoded = fixtures::DecodeNit(fixtures::SectionsFromPackets(bytes(fake->storedPackets()), 0x10));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->descriptors.size(), 2u);
    EXPECT_EQ(decoded->descriptors[0].tag, 0x40);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded->descriptors[0].data.data()),
                         qsizetype(decoded->descriptors[0].data.size())),
              "Hubdesk Net");
    EXPECT_EQ(decoded->descriptors[1].data, (std::vector<uint8_t>{0x0A, 0xBC}));
    ASSERT_EQ(decoded->streams.size(), 3u);
    EXPECT_EQ(decoded->streams[0].tsId, 1);
    EXPECT_EQ(decoded->streams[0].originalNetworkId, 0x001A);
    EXPECT_EQ(decoded->streams[1].tsId, 10);
    EXPECT_EQ(decoded->streams[2].tsId, 3);
    const auto& d = decoded->streams[0].descriptors;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].tag, 0x44);
    EXPECT_EQ(d[0].data, (std::vector<uint8_t>{0x08, 0x00, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F}));
    EXPECT_EQ(d[1].tag, 0x41);
    EXPECT_EQ(d[1].data, (std::vector<uint8_t>{0x00, 0x01, 0x19}));
    EXPECT_EQ(d[2].tag, 0x83);
    EXPECT_EQ(d[2].data, (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(decoded->streams[1].descriptors.at(0).tag, 0x5A);

}

// A right click on every node of the transport-stream tree, as the window
// shows it before a search, after a search with a program ticked and after
// the upload's read-back: only the NIT subtree offers items, each node those
// of its place, and the node clicked is selected; the channel list and the
// NIT page's service list open no popup.
TEST_P(EncoderPsi, ARightClickOnEveryNodeOfTheTreesOffersItsItems) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    struct Row {
        const char* node;
        std::function<plat::TTreeNode*()> at;
        QStringList items;
    };
    plat::TTreeNode* nit = group("NIT");
    const auto stream = [&] { return nit->Item(2)->Item(0); };
    // Transport stream 1 holds a cable delivery, a service list and a
    // logical channel descriptor: of its items only these stay.
    const std::vector<Row> filled = {
        {"NIT", [&] { return nit; }, {"N3"}},
        {"Network_id", [&] { return nit->Item(0); }, {}},
        {"Network_Descriptors with a name", [&] { return nit->Item(1); }, {"Add1"}},
        {"network name", [&] { return nit->Item(1)->Item(0); }, {"N3"}},
        {"Transport_Stream_Descriptors", [&] { return nit->Item(2); }, {"AddTSA1"}},
        {"transport stream", stream, {"Add1", "N3"}},
        {"cable delivery", [&] { return stream()->Item(0); }, {"N3"}},
        {"service list", [&] { return stream()->Item(1); }, {"N3"}},
        {"logical channels", [&] { return stream()->Item(2); }, {"N3"}},
    };
    const auto sweep = [&](const std::vector<Row>& rows) {
        std::set<plat::TTreeNode*> offering;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.node);
            plat::TTreeNode* node = row.at();
            ASSERT_NE(node, nullptr);
            offering.insert(node);
            EXPECT_EQ(fixtures::RightClickShown(w->TSTreeView, node), row.items);
            EXPECT_EQ(w->TSTreeView->Selected(), node);
        }
        // Every other node: the roots, CAT and its CA records, PMT with its
        // programs, streams, descriptors and "PMT_Descriptors", the channels.
        for (plat::TTreeNode* node : fixtures::EveryNode(w->TSTreeView)) {
            if (offering.count(node))
                continue;
            SCOPED_TRACE(node->Text().toStdString());
            EXPECT_EQ(fixtures::RightClickShown(w->TSTreeView, node), QStringList{});
            EXPECT_EQ(w->TSTreeView->Selected(), node);
        }
    };

    {
        SCOPED_TRACE("before a search");
        sweep({{"NIT without children", [&] { return nit; }, {"N1"}}});
    }
    search();
    clickBox(program(0));
    ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
    {
        SCOPED_TRACE("after a search");
        ASSERT_EQ(childTexts(group("PMT")->Item(2)->Item(1)), QStringList{psi::DescriptorTagName(0x0A)});
        ASSERT_EQ(childTexts(program(0)->Item(1)), QStringList{psi::DescriptorTagName(0x09)});
        ASSERT_EQ(childTexts(group("CAT")), QStringList{"CA:1"});
        sweep(filled);
    }
    EXPECT_EQ(program(0)->StateIndex(), plat::csChecked);
    sendProgramInfo();
    {
        SCOPED_TRACE("after the read-back");
        ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
        sweep(filled);
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();

    // The channel list of the channel page and the service list: no popup.
    w->PageControl1->SetActivePage(w->TabSheet1);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fixtures::RightClickShown(w->ChanelList, w->ChannelNodes[size_t(k)]), QStringList{});
    }
    w->PageControl1->SetActivePage(w->TabSheet3);
    select(stream()->Item(1));
    psi::TServiceListPage* services = w->NitPages->ServiceList;
    ASSERT_EQ(w->PageControl4->ActivePage(), services);
    services->ServiceTypeCombo->setCurrentIndex(1);
    fixtures::TypeInto(services->ServiceIdEdit, "7", w->TSTreeView);
    QTest::mouseClick(services->AddButton, Qt::LeftButton);
    const QStringList lines = services->Lines();
    ASSERT_GE(lines.size(), 1);
    for (plat::TTreeNode* node : fixtures::EveryNode(services->ServiceList)) {
        SCOPED_TRACE(node->Text().toStdString());
        EXPECT_EQ(fixtures::RightClickShown(services->ServiceList, node), QStringList{});
    }
    EXPECT_EQ(services->Lines(), lines);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
}

// A minute without a command, then "Read Program": every block is asked
// for once, and the device's stored selection comes back as it is.
// A NIT past a section is left out alone, its reason in the one box and the
// log; the other tables are uploaded as ever.
TEST_P(EncoderPsi, ANitPastASectionIsLeftOutOfTheUpload) {
    ASSERT_TRUE(openWithInput());
    deviceSends(0x09A3, QByteArray::fromHex("0001"));
    ScriptedDialogs boxes;
    plat::TTreeNode* nit = group("NIT");
    const auto run = [&](plat::TTreeNode* node, const char* item) {
        w->PopupMenu1Popup(fixtures::NodePoint(w->TSTreeView, node));
        QAction* a = w->PopupMenu1->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(a && a->isVisible()) << item;
        a->trigger();
    };
    run(nit, "N1");
    plat::TTreeNode* network = nit->Item(1);
    for (int k = 0; k < 5; ++k) {
        run(network, "Add1");
        select(network->Item(network->Count() - 1));
        fixtures::TypeInto(w->NitPages->User->DataEdit, QString(510, QLatin1Char('5')), w->TSTreeView);
    }
    sendProgramInfo();
    expectLeftOutBox(boxes, logTexts());
    EXPECT_EQ(logTexts().filter("NIT").size(), 1) << logTexts().join('\n').toStdString();
    const std::vector<uint8_t> stored = bytes(fake->storedPackets());
    EXPECT_TRUE(fixtures::SectionsFromPackets(stored, 0x10).empty());
    EXPECT_TRUE(fixtures::DecodePat(fixtures::SectionsFromPackets(stored, 0)));
}

TEST_P(EncoderPsi, AfterAQuietMinuteReadProgramAsksEachBlockOnce) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    search();
    clickBox(program(2));
    sendProgramInfo();
    QList<int> ticks;
    for (int i = 0; i < group("PMT")->Count(); ++i)
        ticks << program(i)->StateIndex();
    ASSERT_TRUE(ticks.contains(plat::csChecked));
    runChannelOnTestClock();
    // Monitoring off: nothing goes out while the user waits.
    form->ToolButton15->click();

    ASSERT_TRUE(letTimePass(60000));
    fake->clearFrames();
    QTest::mouseClick(w->Button15, Qt::LeftButton);
    ASSERT_TRUE(plat::pumpUntil([&] { return w->TSTreeView->isEnabled() && channelIdle(); }, 10000));
    const QStringList frames = fake->frames();
    ASSERT_GE(frames.size(), 8);
    for (int b = 0; b < 7; ++b)
        EXPECT_EQ(frames[b], QStringLiteral("0102000509B000010%1").arg(b));
    EXPECT_EQ(frames[7], "0102000509D3000100");
    EXPECT_EQ(QStringList(frames).removeDuplicates(), 0);
    QList<int> after;
    for (int i = 0; i < group("PMT")->Count(); ++i)
        after << program(i)->StateIndex();
    EXPECT_EQ(after, ticks);
    EXPECT_EQ(logTexts().last(), tr("读取完成！", "Read Complete!"));
}

INSTANTIATE_TEST_SUITE_P(Both, EncoderPsi, kEncoderCases, caseName);

TEST_P(EncoderPsi, AChannelsPmtOrPcrPidTypedAgainMarksTheChannelChanged) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    select(w->TsChannelNodes[0]);
    ASSERT_TRUE(w->Edit48->isEnabled());
    for (plat::TEdit* edit : {w->Edit48, w->Edit49}) {
        const QString shown = edit->Text();
        w->ChannelChanged[0] = false;
        w->PsiChanged = false;
        typeAndLeave(edit, shown);
        EXPECT_EQ(edit->Text(), shown);
        EXPECT_TRUE(w->ChannelChanged[0]) << shown.toStdString();
        EXPECT_TRUE(w->PsiChanged);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_P(EncoderPsi, AChannelNodesProgramNumberIsReadAsDecimal) {
    ASSERT_TRUE(openWithInput());
    ScriptedDialogs boxes;
    select(w->TsChannelNodes[0]);
    ASSERT_TRUE(w->Edit47->isEnabled());
    EXPECT_EQ(w->Edit48->Text(), "0100");
    // A leading zero is no octal prefix.
    typeAndLeave(w->Edit47, "010");
    EXPECT_EQ(enc::Get(w->ChannelParams[0], enc::rec::ProgramNumber, 2), 10u);
    sendProgramInfo();
    EXPECT_TRUE(fake->sets().filter("09900002000A").size() == 1) << fake->sets().join('\n').toStdString();
    EXPECT_EQ(boxes.count(), 0u);
}
