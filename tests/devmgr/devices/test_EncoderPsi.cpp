// The encoder windows' PSI: "Search Program" against a fake encoder whose
// input is the program-read stream with a third program, the tree it
// builds, a program ticked, "Send Program Info" and the read-back after it.
#include "EncoderWindowFixture.h"
#include "FakeQamOne.h"

#include "devmgr/psi/DescriptorCodecs.h"
#include "tests/support/DvbPsiEncoder.h"

using namespace devmgrtest;

namespace {

// The program-read stream's tables, its PAT with a third program whose PMT
// (PID 0x0100, channel 1's PMT PID) has a video and an audio stream.
std::map<int, std::vector<QByteArray>> ThreeProgramInput() {
    auto sections = ProgramReadSections();
    sections[0x0000] = {fixtures::MakePatSection(1, 0, {{0, 0x0010}, {1, 0x1000}, {2, 0x1001}, {3, 0x0100}})};
    sections[0x0100] = {fixtures::MakePmtSection(3, 0, 0x0120, {},
                                                 {{0x02, 0x0120, {}}, {0x03, 0x0121, {{0x0A, {'e', 'n', 'g', 0}}}}})};
    return sections;
}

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

} // namespace

class EncoderPsi : public EncoderWindow {
protected:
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
        ASSERT_TRUE(turnUntil(
            [&] {
                return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                       w->PendingAcks <= 0;
            },
            1500));
    }
    plat::TTreeNode* program(int i) { return group("PMT")->Item(i); }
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
    // Every other output use of 0100 moved with it; the channel kept it.
    EXPECT_EQ(PsiGet16(w->OutputPmtList[0]->pcr_pid), 0x0105);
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

INSTANTIATE_TEST_SUITE_P(Both, EncoderPsi, kEncoderCases, caseName);
