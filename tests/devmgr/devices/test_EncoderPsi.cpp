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

INSTANTIATE_TEST_SUITE_P(Both, EncoderPsi, kEncoderCases, caseName);
