// The input programs of the DVB-T modulator's "Program Info" tab and of the
// QAM modulator 4 in 1's input channels, against fake modulators that
// capture sections on request: the request and data frames byte for byte,
// the program and PID lists, the ten-attempt fetch and the faults that end a
// read, and the window serving input while a read waits.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/ModulatorTables.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "tests/hubdesk/devpages/ModulatorFixture.h"
#include "tests/support/DvbPsiEncoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTabBar>
#include <QTimer>

namespace {

using fakemod::FakeModulator;
using fakemod::hexBytes;
using testsupport::ScriptedDialogs;
using testsupport::withCrc;

// The rows of a list as "caption|sub-item".
QStringList rows(const plat::TListView* list) {
    QStringList out;
    for (int i = 0; i < list->Items.Count(); ++i) {
        plat::TListItem* item = list->Items.Item(i);
        out << item->Caption() + "|" + (item->SubItems.Count() ? item->SubItems.Strings(0) : QString());
    }
    return out;
}

// ---- Frames and the packet buffer as plain functions

TEST(ModulatorTables, RequestAndGetFramesByteForByte) {
    using namespace modtables;
    struct Case {
        const char* what;
        QByteArray frame;
        const char* hex;
    } cases[] = {
        {"DVB-T PAT", TableRequestFrame(DvbtLink(), 1, PatRequest()),
         "01 01 00 12 0D 01 06 00 09 00 00 00 00 00 00 00 00 00"},
        {"DVB-T PMT of program 0x1234 on 0x0100", TableRequestFrame(DvbtLink(), 1, PmtRequest(0x0100, 0x1234)),
         "01 01 00 12 0D 01 06 00 09 08 01 00 02 00 00 12 34 00"},
        {"QAM channel 3 SDT section 2 of stream 5", TableRequestFrame(Qam4Link(), 3, SdtRequest(5, 2)),
         "01 01 00 12 0E 03 07 00 09 07 00 11 42 00 05 00 00 02"},
        {"QAM channel 4 NIT section 1", TableRequestFrame(Qam4Link(), 4, NitRequest(1)),
         "01 01 00 12 0E 04 07 00 09 05 00 10 40 00 00 00 00 01"},
        {"DVB-T data", GetFrame(0x0D, 1, DvbtLink().dataCommand), "01 02 00 07 0D 01 05"},
        {"QAM channel 2 data", GetFrame(0x0E, 2, Qam4Link().dataCommand), "01 02 00 07 0E 02 06"},
        {"DVB-T NIT quarter 3", GetFrame(0x0D, 1, 0x15), "01 02 00 07 0D 01 15"},
        {"DVB-T NIT state", GetFrame(0x0D, 1, 0x07), "01 02 00 07 0D 01 07"},
        {"QAM NIT state set off", NitPacketFrame(0x0D, 1, 0x07, 1, hexBytes("FF")), "01 01 00 0A 0D 01 07 00 01 FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.frame.toHex(' '), withCrc(c.hex).toHex(' '));
    }
    EXPECT_EQ(TableRequestFrame(DvbtLink(), 1, PatRequest()).size(), 22);
    EXPECT_EQ(ClosingCommand(DvbtLink()), 0x1B);
    EXPECT_EQ(ClosingCommand(Qam4Link()), 0x0B);
}

TEST(ModulatorTables, PacketBufferAndTable) {
    using namespace modtables;
    const QByteArray buffer = NullPacketBuffer(43);
    ASSERT_EQ(buffer.size(), 8084);
    for (int slot : {0, 15, 16, 42}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(buffer.mid(slot * 188, 4).toHex(' '), QByteArray("47 1f ff ") + QByteArray::number(0x10 + slot, 16));
        EXPECT_EQ(buffer.mid(slot * 188 + 4, 184), QByteArray(184, char(0xFF)));
    }
    struct Case {
        int packets, slotCount;
        const char* table;
    } tables[] = {
        {1, 10, "10 00 00 00 00 00 00 00 00 00"},
        {10, 10, "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"},
        {0, 3, "00 00 00"},
    };
    for (const Case& c : tables)
        EXPECT_EQ(NitPacketTable(c.packets, c.slotCount).toHex(' '), c.table) << c.packets;
    const QByteArray full = NitPacketTable(43, 43);
    EXPECT_EQ(uint8_t(full[0]), 0xB0);
    EXPECT_EQ(uint8_t(full[42]), 0xDA);

    // Packets laid over the start; more than the buffer holds is refused.
    int n = 0;
    const QByteArray nit(3 * 188, char(0x47));
    const std::optional<QByteArray> laid = LayNitPackets(nit, 10, n);
    ASSERT_TRUE(laid);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(laid->left(3 * 188), nit);
    EXPECT_EQ(laid->mid(3 * 188, 4).toHex(' '), "47 1f ff 13");
    for (auto [packets, slotCount] : {std::pair{11, 10}, std::pair{44, 43}}) {
        EXPECT_FALSE(LayNitPackets(QByteArray(packets * 188, char(0x47)), slotCount, n)) << packets;
        EXPECT_EQ(n, packets);
    }
    EXPECT_TRUE(LayNitPackets(QByteArray(43 * 188, char(0x47)), 43, n));
}

// ---- The pages against fake modulators

class ModulatorProgramsTest : public ModulatorPagesTest {
protected:
    static void clickRow(plat::TListView* list, int row) {
        const QRect r = list->visualItemRect(list->Items.Item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    // An input of three programs (and the network entry) on address a:
    // program 1 with video and two audio PIDs, program 2 without video,
    // program 3 with video only; the SDT in two sections names 1 (with a 0
    // byte inside), 2 as a service of type 25 and 3 in its second section.
    void giveInput(FakeModulator& mod, uint8_t a, bool firstHasVideo = true) {
        mod.give(a, 0x00, 0, 0x00, 0, 0, 0,
                 (fixtures::MakePatSection(5, 1, {{0, 0x0010}, {1, 0x0100}, {2, 0x0200}, {3, 0x0300}})));
        std::vector<fixtures::PmtStreamSpec> first{{4, 0x0102, {}}, {3, 0x0103, {}}};
        if (firstHasVideo)
            first.insert(first.begin(), {2, 0x0101, {}});
        mod.give(a, 0x08, 0x0100, 0x02, 0, 1, 0, (fixtures::MakePmtSection(1, 1, 0x0101, {}, first)));
        mod.give(a, 0x08, 0x0200, 0x02, 0, 2, 0,
                 (fixtures::MakePmtSection(2, 1, 0x0201, {}, {{3, 0x0202, {}}, {6, 0x0203, {}}})));
        mod.give(a, 0x08, 0x0300, 0x02, 0, 3, 0, (fixtures::MakePmtSection(3, 1, 0x0301, {}, {{1, 0x0301, {}}})));
        using fakemod::sdtSection;
        using fakemod::serviceDescriptor;
        mod.give(a, 0x07, 0x0011, 0x42, 5, 0, 0,
                 sdtSection(5, 0, 1,
                            {{1, serviceDescriptor(1, "P", QByteArray("One\0Two", 7))}, {2, serviceDescriptor(25, "P", "HD")}}));
        mod.give(a, 0x07, 0x0011, 0x42, 5, 0, 1, sdtSection(5, 1, 1, {{3, serviceDescriptor(1, "P", "Three")}}));
    }
    // The request and data frames of one fetch (the CRC left off).
    static QStringList fetch(uint8_t cls, uint8_t a, const char* request) {
        const char* command = cls == 0x0D ? "06" : "07";
        const char* data = cls == 0x0D ? "05" : "06";
        const QString head = QStringLiteral("01 01 00 12 %1 %2 %3 00 09 ")
                                 .arg(QString::number(cls, 16).rightJustified(2, '0'))
                                 .arg(QString::number(a, 16).rightJustified(2, '0'))
                                 .arg(command);
        return {head + request, QStringLiteral("01 02 00 07 %1 %2 %3")
                                    .arg(QString::number(cls, 16).rightJustified(2, '0'))
                                    .arg(QString::number(a, 16).rightJustified(2, '0'))
                                    .arg(data)};
    }
    // What the fake received, each frame without its CRC, from `from` on.
    static QStringList wire(FakeModulator& mod) {
        QStringList out;
        for (const QByteArray& f : mod.frames())
            out << QString::fromLatin1(f.left(f.size() - 4).toHex(' '));
        return out;
    }
};

TEST_F(ModulatorProgramsTest, DvbtProgramInfoReadsTheInputAndShowsEachProgramsPids) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        const bool chinese = language == std::string("1");
        giveInput(dvbt, 1);
        openAt("T1", language);
        DvbtModulatorPage& page = dvbtPage();
        // The tab shows the lock and lets "Read" go only on a locked input.
        dvbt.setLocked(false);
        clickTab(page.PageControl21, 1);
        EXPECT_FALSE(page.Treadpg->isEnabled());
        EXPECT_FALSE(page.TT21->IsGreen());
        clickTab(page.PageControl21, 0);
        dvbt.setLocked(true);
        clickTab(page.PageControl21, 1);
        ASSERT_TRUE(page.Treadpg->isEnabled());
        EXPECT_TRUE(page.TT21->IsGreen());

        dvbt.clearFrames();
        ScriptedDialogs dialogs;
        QTest::mouseClick(page.Treadpg, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList());
        QStringList expected{QString::fromLatin1(frames::DvbtModulatorStatusRequest().left(7).toHex(' '))};
        for (const char* request :
             {"00 00 00 00 00 00 00 00 00", "08 01 00 02 00 00 00 01 00", "08 02 00 02 00 00 00 02 00",
              "08 03 00 02 00 00 00 03 00", "07 00 11 42 00 05 00 00 00", "07 00 11 42 00 05 00 00 01"})
            expected += fetch(0x0D, 1, request);
        EXPECT_EQ(wire(dvbt), expected);

        // Program 2's service is of type 25: no name; the 0 byte is left out.
        EXPECT_EQ(rows(page.lv1), (QStringList{"1|OneTwo", "2|", "3|Three"}));
        const QString video = chinese ? "视频PID" : "Video_PID";
        const QString audio = chinese ? "音频PID" : "Audio_PID";
        EXPECT_EQ(rows(page.lv2), (QStringList{"PMT PID|0x0100", "PCR PID|0x0101", video + "|0x0101",
                                               audio + "|0x0102", audio + "|0x0103"}));
        EXPECT_EQ(page.pb1->Position(), 0);
        EXPECT_TRUE(page.Treadpg->isEnabled());
        expectButtonsOn();

        clickRow(page.lv1, 1);
        EXPECT_EQ(rows(page.lv2), (QStringList{"PMT PID|0x0200", "PCR PID|0x0201", audio + "|0x0202"}));
        clickRow(page.lv1, 2);
        EXPECT_EQ(rows(page.lv2), (QStringList{"PMT PID|0x0300", "PCR PID|0x0301", video + "|0x0301"}));
        QTest::keyClick(page.lv1, Qt::Key_Up);
        EXPECT_EQ(rows(page.lv2), (QStringList{"PMT PID|0x0200", "PCR PID|0x0201", audio + "|0x0202"}));
        // The column captions follow the language.
        EXPECT_EQ(page.lv1->headerItem()->text(1), chinese ? "节目名称" : "Program Name");
        frm.reset();
    }
}

TEST_F(ModulatorProgramsTest, AnInputOfProgramZeroOnlyAsksForNoSdt) {
    dvbt.give(1, 0x00, 0, 0x00, 0, 0, 0, (fixtures::MakePatSection(5, 1, {{0, 0x0010}})));
    openAt("T1");
    clickTab(dvbtPage().PageControl21, 1);
    frm->sections.SdtRecord.services[0] = "stale";
    dvbt.clearFrames();
    QTest::mouseClick(dvbtPage().Treadpg, Qt::LeftButton);
    EXPECT_EQ(rows(dvbtPage().lv1), QStringList());
    EXPECT_EQ(rows(dvbtPage().lv2), QStringList());
    EXPECT_EQ(frm->sections.SdtRecord.services[0], "");
    EXPECT_EQ(dvbtPage().ProgramTexts.Count(), 0);
    for (const QString& f : wire(dvbt))
        EXPECT_FALSE(f.contains(" 07 00 11 42 ")) << f.toStdString();
}

// Faults of a read: each ends it with its message, keeps what the lists
// showed and gives "Read" back; a frame with a bad CRC is used after its
// message when its section checks.
TEST_F(ModulatorProgramsTest, FaultsEndTheReadAndKeepTheLists) {
    giveInput(dvbt, 1);
    openAt("T1");
    DvbtModulatorPage& page = dvbtPage();
    clickTab(page.PageControl21, 1);
    QTest::mouseClick(page.Treadpg, Qt::LeftButton);
    const QStringList shown = rows(page.lv1);
    ASSERT_EQ(shown.size(), 3);
    // A PAT whose section_length says 1023: cut to 1024 bytes, never whole.
    QByteArray tooLong = (fixtures::MakePatSection(5, 1, {{1, 0x0100}}));
    tooLong[1] = char(0xB3);
    tooLong[2] = char(0xFF);
    const QByteArray goodPat = (fixtures::MakePatSection(5, 1, {{0, 0x0010}, {1, 0x0100}, {2, 0x0200}, {3, 0x0300}}));

    struct Case {
        const char* what;
        std::function<void()> spoil;
        QStringList messages;
        int patRequests;
    } cases[] = {
        {"section longer than 1021", [&] { dvbt.give(1, 0x00, 0, 0x00, 0, 0, 0, tooLong); },
         {"CRC Error"}, 10},
        {"request refused", [&] { dvbt.refuseRequests(true); }, {"Error"}, 1},
        {"no section captured", [&] { dvbt.give(1, 0x00, 0, 0x00, 0, 0, 0, QByteArray()); }, {"CRC Error"}, 10},
        // A time-out: the link's own alarm row, no box.
        {"device silent", [&] { dvbt.silenceData(true); }, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        dvbt.clearFrames();
        ScriptedDialogs dialogs;
        QTest::mouseClick(page.Treadpg, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), c.messages);
        EXPECT_EQ(wire(dvbt).count(fetch(0x0D, 1, "00 00 00 00 00 00 00 00 00")[0]), c.patRequests);
        EXPECT_EQ(rows(page.lv1), shown);
        EXPECT_TRUE(page.Treadpg->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        dvbt.refuseRequests(false);
        dvbt.silenceData(false);
        dvbt.give(1, 0x00, 0, 0x00, 0, 0, 0, goodPat);
    }

    // A frame whose CRC fails is still used when its section checks: no
    // second attempt.
    dvbt.corruptDataFrames(1);
    dvbt.clearFrames();
    ScriptedDialogs dialogs;
    QTest::mouseClick(page.Treadpg, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{"CRC error"});
    EXPECT_EQ(wire(dvbt).count(fetch(0x0D, 1, "00 00 00 00 00 00 00 00 00")[0]), 1);
    EXPECT_EQ(rows(page.lv1), shown);
}

TEST_F(ModulatorProgramsTest, TheWindowServesInputWhileTheDeviceHoldsItsReplies) {
    giveInput(dvbt, 1);
    openAt("T1");
    DvbtModulatorPage& page = dvbtPage();
    clickTab(page.PageControl21, 1);
    // Every reply is held back until a timer of the window has fired three
    // times meanwhile: a wait that stopped serving the window would never
    // see it.
    dvbt.holdReplies(true);
    int firesWhileHeld = 0, released = 0;
    QTimer tick(frm.get());
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, frm.get(), [&] {
        if (dvbt.heldReplies() == 0 || ++firesWhileHeld < 3)
            return;
        firesWhileHeld = 0;
        released += dvbt.releaseHeld();
    });
    dvbt.clearFrames();
    tick.start();
    QTest::mouseClick(page.Treadpg, Qt::LeftButton);
    tick.stop();
    dvbt.holdReplies(false);
    EXPECT_EQ(released, dvbt.frames().size()); // every reply was held back
    EXPECT_GE(released, 11);
    EXPECT_EQ(rows(page.lv1).size(), 3);
}

TEST_F(ModulatorProgramsTest, Qam4ChannelProgramInfoFollowsTheChannelsLock) {
    giveInput(qam4, 2, false);
    openAt("Q4");
    Qam4ModulatorPage& page = qam4Page();
    ASSERT_EQ(page.PageControl17->ActivePageIndex(), 0);
    // "Input" reads the channel states for the channel tab shown.
    qam4.setChannelLocked(1, false);
    page.ProgramInfoButtons[0]->setEnabled(true);
    qam4.clearFrames();
    clickTab(page.PageControl18, 0);
    EXPECT_EQ(qam4.frames(), QList<QByteArray>{modreplies::kGetChannels});
    EXPECT_FALSE(page.ProgramInfoButtons[0]->isEnabled());
    qam4.setChannelLocked(3, false);
    clickTab(page.PageControl19, 2);
    EXPECT_FALSE(page.ProgramInfoButtons[2]->isEnabled()); // BitBtn84
    clickTab(page.PageControl19, 1);
    ASSERT_TRUE(page.ProgramInfoButtons[1]->isEnabled()); // BitBtn83

    qam4.clearFrames();
    QTest::mouseClick(page.ProgramInfoButtons[1], Qt::LeftButton);
    const QStringList sent = wire(qam4);
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent[0], QString::fromLatin1(modreplies::kGetChannels.left(modreplies::kGetChannels.size() - 4).toHex(' ')));
    EXPECT_EQ(sent.mid(1, 2), fetch(0x0E, 2, "00 00 00 00 00 00 00 00 00"));
    EXPECT_TRUE(sent.contains(fetch(0x0E, 2, "07 00 11 42 00 05 00 00 01")[0]));
    EXPECT_EQ(rows(page.ListView15_22[2]), (QStringList{"1|OneTwo", "2|", "3|Three"}));
    // The first program has no video: its row shows no digits after a read,
    // and none at all once the program is selected.
    EXPECT_EQ(rows(page.ListView15_22[3]),
              (QStringList{"PMT PID|0x0100", "PCR PID|0x0101", "Video_PID|0x", "Audio_PID|0x0102", "Audio_PID|0x0103"}));
    clickRow(page.ListView15_22[2], 0);
    EXPECT_EQ(rows(page.ListView15_22[3]),
              (QStringList{"PMT PID|0x0100", "PCR PID|0x0101", "Audio_PID|0x0102", "Audio_PID|0x0103"}));
    EXPECT_TRUE(page.ProgramInfoButtons[1]->isEnabled());

    // The lock gone: the state is read, no program, the button comes back.
    qam4.setChannelLocked(2, false);
    qam4.clearFrames();
    QTest::mouseClick(page.ProgramInfoButtons[1], Qt::LeftButton);
    EXPECT_EQ(wire(qam4).size(), 1);
    EXPECT_EQ(rows(page.ListView15_22[2]).size(), 3);
    EXPECT_TRUE(page.ProgramInfoButtons[1]->isEnabled());
    EXPECT_FALSE(page.Qam4Channels[1].locked->IsGreen());
}

TEST_F(ModulatorProgramsTest, EachQam4ChannelsButtonAndListsServeThatChannel) {
    for (uint8_t a = 1; a <= 4; ++a)
        giveInput(qam4, a);
    openAt("Q4");
    Qam4ModulatorPage& page = qam4Page();
    clickTab(page.PageControl18, 0);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c + 1);
        plat::TListView* programs = page.ListView15_22[std::size_t(2 * c)];
        plat::TListView* pids = page.ListView15_22[std::size_t(2 * c + 1)];
        clickTab(page.PageControl19, c);
        ASSERT_TRUE(page.ProgramInfoButtons[std::size_t(c)]->isEnabled());
        qam4.clearFrames();
        QTest::mouseClick(page.ProgramInfoButtons[std::size_t(c)], Qt::LeftButton);
        // The channel's own address is asked for its PAT.
        EXPECT_TRUE(wire(qam4).contains(fetch(0x0E, uint8_t(c + 1), "00 00 00 00 00 00 00 00 00")[0]));
        EXPECT_EQ(rows(programs), (QStringList{"1|OneTwo", "2|", "3|Three"}));
        clickRow(programs, 1);
        EXPECT_EQ(rows(pids), (QStringList{"PMT PID|0x0200", "PCR PID|0x0201", "Audio_PID|0x0202"}));
        QTest::keyClick(programs, Qt::Key_Down);
        EXPECT_EQ(rows(pids), (QStringList{"PMT PID|0x0300", "PCR PID|0x0301", "Video_PID|0x0301"}));
        // The later channels' lists are still empty.
        for (int later = c + 1; later < 4; ++later)
            EXPECT_EQ(rows(page.ListView15_22[std::size_t(2 * later)]), QStringList()) << later + 1;
    }
}

TEST_F(ModulatorProgramsTest, QamChannelOneAndTheDvbtPageShareTheirTexts) {
    giveInput(qam4, 1);
    openAt("Q4");
    clickTab(qam4Page().PageControl18, 0);
    QTest::mouseClick(qam4Page().ProgramInfoButtons[0], Qt::LeftButton);
    EXPECT_EQ(dvbtPage().ProgramTexts.programNumbers, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(&dvbtPage().ProgramTexts, &qam4Page().ProgramTexts[0]);
}

} // namespace
