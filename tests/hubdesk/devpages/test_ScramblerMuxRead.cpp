// The scrambling multiplexer page's "Read" against a fake device on port
// 8192: the requests on the wire, the keys stored, and what a device that
// falls silent, a name holding separators, too many programs or a busy link
// do.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/StringGrid.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>

namespace scramblermuxread {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");

void putBe16(QByteArray& b, int at, int v) {
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}

struct Program {
    QByteArray name;
    int number = 0;
    bool output = false;
};

QByteArray record(const Program& p) {
    QByteArray r(frames::kProgramRecordReadBytes, '\0');
    r.replace(0, p.name.size(), p.name);
    r.replace(24, p.name.size(), p.name);
    putBe16(r, 77, p.number);
    putBe16(r, 250, p.output ? 1 : 0);
    return r;
}

QByteArray channelBlock(int count, int rate, int emmPid) {
    QByteArray b(frames::kChannelInfoBytes, '\0');
    putBe16(b, 2, count);
    b[4] = char((rate >> 24) & 0xFF);
    b[5] = char((rate >> 16) & 0xFF);
    b[6] = char((rate >> 8) & 0xFF);
    b[7] = char(rate & 0xFF);
    putBe16(b, 28, emmPid);
    putBe16(b, 68, 3);
    return b;
}

class ScramblerMuxReadTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
        dev.setGreeting(kHeader);
    }
    void answerGet(const QByteArray& request, const QByteArray& data) {
        dev.addRule(FakeRule::exact(request, kHeader + request + data));
    }
    // A device with these programs on CH1 and CH2 (count: what it reports,
    // records: those it answers).
    void serve(const QList<Program>& ch1, const QList<Program>& ch2, int count1 = -1, int recordsServed = -1) {
        const QList<QList<Program>> channels{ch1, ch2};
        for (int c = 0; c < 2; ++c) {
            const int count = c == 0 && count1 >= 0 ? count1 : int(channels[c].size());
            answerGet(frames::ScramblerChannelInfoRequest(c, 0x02), channelBlock(count, 3850, 0x100 + c));
            for (int p = 0; p < channels[c].size(); ++p)
                if (recordsServed < 0 || c > 0 || p < recordsServed)
                    answerGet(frames::ScramblerProgramRecordRequest(c, p, 0x03), record(channels[c][p]));
            for (int ca = 0; ca < 4; ++ca)
                answerGet(frames::ScramblerCaAssociationsRequest(c, ca), QByteArray(frames::kAssociationBytes, '\0'));
            for (int s = 0; s < 2; ++s)
                answerGet(frames::ScramblerNitRequest(uint8_t(0x10 + c), uint8_t(s)), QByteArray(1024, char(0xFF)));
        }
        answerGet(frames::ScramblerNitRequest(frames::kOutputNitSelector, 0), QByteArray(1024, char(0xFF)));
        // AC indexes 9 and 4, of which 4 holds nothing; one PID pair on CH1.
        QByteArray indexes(frames::kAcIndexesBytes, '\0');
        indexes[0] = 2;
        indexes[1] = 9;
        indexes[2] = 4;
        answerGet(frames::ScramblerAcIndexesRequest(), indexes);
        QByteArray ac(frames::kAcRecordReadBytes, '\0');
        ac[0] = 2;
        ac[1] = 1;
        ac[2] = 0x01;
        ac[3] = 0x02;
        ac[257] = char(0x9F);
        answerGet(frames::ScramblerAcRecordRequest(9), ac);
        answerGet(frames::ScramblerAcRecordRequest(4), QByteArray(frames::kAcRecordReadBytes, '\0'));
        answerGet(frames::ScramblerPidMapRequest(0),
                  hexBytes("01 00 02 00") + QByteArray(4 * (frames::kScramblerPidPairs - 1), '\0'));
        answerGet(frames::ScramblerPidMapRequest(1), QByteArray(4 * frames::kScramblerPidPairs, '\0'));
        answerGet(frames::ScramblerCaSettingsRequest(0),
                  frames::CaSettingsBlock("1;10.0.0.5;5000;1;0B000001;1;6000;6001;1FF0;9F01;"));
        for (int ca = 1; ca < 4; ++ca)
            answerGet(frames::ScramblerCaSettingsRequest(ca), frames::CaSettingsBlock("0;0.0.0.0;0;0;00000000;0;0;0;0000;;"));
        dev.start();
        set("Scr", "IP Address", dev.address());
    }
    ScramblerMuxPage& page() const { return frm->devPages().scramblerMuxPage(); }
    // The window open on the device, as the user selects it.
    void selected() {
        open();
        clickNode("Scr");
        frm->IdTCPClient.setReadTimeout(300);
    }
    void read() {
        if (!frm)
            selected();
        frm->mux().Readjrj->trigger();
    }
};

TEST_F(ScramblerMuxReadTest, ReadStoresBothChannelsProgramsAndTheOutputLists) {
    serve({{"One", 0x11, false}, {"Two", 0x12, true}, {"Three", 0x13, true}}, {{"Four", 0x21, true}});
    ScriptedDialogs boxes;
    read();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Finish");
    // The current settings' selectors on the wire.
    const QByteArray sent = dev.received();
    EXPECT_TRUE(sent.contains(frames::ScramblerChannelInfoRequest(1, 0x02)));
    EXPECT_TRUE(sent.contains(frames::ScramblerProgramRecordRequest(0, 2, 0x03)));
    expectValues({
        {"Scr", "O_Pro_Name", "One,Two,Three,\\Four,\\"},
        {"Scr", "O_Pro_No", "0011,0012,0013,\\0021,\\"},
        {"Scr", "ena_out", "0,1,1,\\1,\\"},
        {"Scr", "o_i_td", "0,0,1,"},
        {"Scr", "o_i_pg", "1,2,0,"},
        {"Scr", "o_mux_info", "011" + QString(67, '0') + "1" + QString(69, '0')},
        {"Scr", "O_EMM_PID", "0100,\\0101,\\"},
        {"Scr", "sf_flag", "3\\3\\"},
    });
    EXPECT_EQ(page().ChannelRateText, "38.5\\38.5\\");
    EXPECT_EQ(page().CaTabs[0].stat->Text(), "ON");
    EXPECT_EQ(page().CaTabs[0].emmMode->Text(), "UDP+TCP");
    EXPECT_EQ(page().CaTabs[1].stat->Text(), "OFF");
    EXPECT_EQ(page().CaTabs[1].emmMode->Text(), "TCP");
    EXPECT_EQ(page().CaTabId[0], "0B00");
    EXPECT_EQ(value("Scr", "o_pid"), "0200,\\1FF0,0000,\\");
    // The AC table and the PID maps, shown in their grids.
    EXPECT_EQ(frm->AcListText, "9,0102,9F,\\");
    EXPECT_EQ(frm->PidMapText, "01000200,\\\\");
    frm->scrConsole().ShowAcTable(); // what the "AC Info" tab shows
    const plat::TStringGrid* ac = frm->scrConsole().StringGrid1;
    EXPECT_EQ(QStringList({ac->Cells(0, 1), ac->Cells(1, 1), ac->Cells(2, 1), ac->Cells(3, 1)}),
              QStringList({"1", "9", "0102", "9F"}));
    EXPECT_EQ(ac->Cells(1, 2), "");
    EXPECT_EQ(ac->Cells(1, 0), "    AC Index");
    const plat::TStringGrid* pids = frm->scrConsole().StringGrid2;
    EXPECT_EQ(QStringList({pids->Cells(0, 1), pids->Cells(1, 1), pids->Cells(2, 1)}),
              QStringList({"1", "0100", "0200"}));
    EXPECT_EQ(pids->Cells(0, 2), "");
    EXPECT_EQ(frm->scrConsole().EcmPidTable[3][254], "1DFF;0;");
    EXPECT_EQ(frm->DeviceBusy.load(), 0);
    EXPECT_EQ(frm->mux().ProgressBar12->value(), 0);
}

TEST_F(ScramblerMuxReadTest, NoProgramsLeaveEmptyEntries) {
    serve({}, {});
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(boxes.last().text, "Finish");
    expectValues({
        {"Scr", "O_Pro_Name", "\\\\"},
        {"Scr", "o_i_td", ""},
        {"Scr", "o_i_pg", ""},
        {"Scr", "o_mux_info", QString(140, '0')},
    });
}

TEST_F(ScramblerMuxReadTest, NameWithSeparatorsIsStoredWithBlanks) {
    serve({{"A,B", 1, false}, {"C;D\\E", 2, false}, {"F", 3, false}}, {});
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(value("Scr", "O_Pro_Name"), "A B,C D E,F,\\\\");
    EXPECT_EQ(value("Scr", "O_Pro_No"), "0001,0002,0003,\\\\");
}

TEST_F(ScramblerMuxReadTest, DeviceFallingSilentLeavesTheSettingsFileAsItWas) {
    serve({{"P0", 1, true}, {"P1", 2, false}, {"P2", 3, false}, {"P3", 4, false}}, {}, -1, 3);
    set("Scr", "O_Pro_Name", "Old,\\\\");
    selected();
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    read();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Error!");
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(frm->DeviceBusy.load(), 0);
    EXPECT_EQ(frm->mux().ProgressBar12->value(), 0);
}

TEST_F(ScramblerMuxReadTest, MoreThanSeventyProgramsReadsSeventyAndSaysSo) {
    QList<Program> programs;
    for (int p = 0; p < 70; ++p)
        programs << Program{"P" + QByteArray::number(p), p + 1, p == 69};
    serve(programs, {{"Q", 0x99, true}}, 71);
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(boxes.last().text, "Finish");
    EXPECT_FALSE(dev.received().contains(frames::ScramblerProgramRecordRequest(0, 70, 0x03)));
    const QString flags = value("Scr", "o_mux_info");
    ASSERT_EQ(flags.size(), 140);
    EXPECT_EQ(flags.mid(69, 2), "11"); // CH1's 70th, CH2's first
    EXPECT_EQ(value("Scr", "o_i_pg"), "69,0,");
    bool said = false;
    for (int i = 0; i < frm->ListView1->Items.Count(); ++i)
        for (int c = 0; c < frm->ListView1->columnCount(); ++c)
            said = said || frm->ListView1->Items.Item(i)->text(c).contains("71 programs");
    EXPECT_TRUE(said);
}

TEST_F(ScramblerMuxReadTest, ReadDuringAnotherExchangeReturnsAtOnce) {
    serve({{"One", 1, true}}, {});
    open();
    clickNode("Scr");
    const QByteArray before = readBytes(settingsPath());
    const int sentBefore = int(dev.received().size());
    {
        const BusyHold running(frm->DeviceBusy);
        ASSERT_TRUE(running.held());
        ScriptedDialogs boxes;
        // Served inside the running exchange's wait: it must not wait for it.
        QTimer::singleShot(0, frm.get(), [this] { frm->mux().Readjrj->trigger(); });
        frm->WaitMs(200);
        EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_EQ(int(dev.received().size()), sentBefore);
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(frm->DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxReadTest, SearchOnAChannelNodeSearchesThatChannelAndNoReadsNothingMore) {
    dev.addRule(FakeRule::exact(frames::ScramblerInputSearchRequest(1), kHeader + QByteArray(9, '\0') + "hasprog"));
    serve({}, {});
    selected();
    plat::TTreeView* tree = frm->mux().TreeView8;
    plat::TTreeNode* ch2 = nullptr;
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 1 && n->Text() == "CH2")
            ch2 = n;
    ASSERT_NE(ch2, nullptr);
    tree->SetSelected(ch2);
    const int sentBefore = int(dev.received().size());
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::No);
    frm->mux().Searchjrj->trigger();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Read the program or not(Y/N)?");
    const QByteArray sent = dev.received().mid(sentBefore);
    EXPECT_EQ(sent, frames::ScramblerInputSearchRequest(1));
    EXPECT_EQ(ch2->ImageIndex(), 6);
    EXPECT_EQ(frm->ScramblerProgramMask, 4);
    // A program node does nothing.
    plat::TTreeNode* pmt = ch2->getFirstChild();
    ASSERT_NE(pmt, nullptr);
    tree->SetSelected(pmt);
    frm->mux().Searchjrj->trigger();
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(frm->DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxReadTest, SearchButtonShowsTheRatesAndSearchesBothChannels) {
    for (int channel : {0, 1})
        dev.addRule(FakeRule::exact(frames::ScramblerInputSearchRequest(channel),
                                    kHeader + QByteArray(9, '\0') + (channel == 0 ? "hasprog" : "noprog!")));
    serve({}, {});
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        selected();
        frm->LanguageFlag = language;
        frm->mux().PageControl7->setCurrentIndex(0);
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        QTest::mouseClick(page().btn1, Qt::LeftButton);
        EXPECT_EQ(frm->mux().PageControl7->currentIndex(), 1);
        EXPECT_EQ(page().scs_rate->text(), "  Rate  CH1: 38.5 Mbps  CH2: 38.5 Mbps");
        EXPECT_EQ(page().ChannelRateText, "38.5\\38.5\\");
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, language ? QStringLiteral("是否要读取节目(Y/N)?")
                                              : QStringLiteral("Read the program or not(Y/N)?"));
        EXPECT_EQ(frm->ScramblerProgramMask, 8);
        EXPECT_EQ(frm->DeviceBusy.load(), 0);
        frm.reset();
    }
}

TEST_F(ScramblerMuxReadTest, StreamStateBits) {
    EXPECT_EQ(ScramblerMuxPage::BitOfWord(0x80000001u, 1), 1);
    EXPECT_EQ(ScramblerMuxPage::BitOfWord(0x80000001u, 2), 0);
    EXPECT_EQ(ScramblerMuxPage::BitOfWord(0x80000001u, 32), 1);
    EXPECT_EQ(ScramblerMuxPage::TwoBitFieldOfWord(13u, 1), 1);
    EXPECT_EQ(ScramblerMuxPage::TwoBitFieldOfWord(13u, 2), 3);
    EXPECT_EQ(ScramblerMuxPage::TwoBitFieldOfWord(0xC0000000u, 16), 3);
}

} // namespace scramblermuxread
