// The low-rate encoder's multiplexer against a fake device: its input
// programs read by "Read" and "Search" into the keys and both trees, output
// programs chosen, edited and deleted on the "Program control" tab, and sent
// by "Send"; the PID edit check and the closing command of "Send Setting".
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/Codepage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/hubdesk/devpages/EncoderMuxFake.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>

#include <functional>

namespace encodermuxprograms {

using encmuxfake::be16;
using encmuxfake::Program;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// ---- Frames and texts

TEST(EncoderMuxFrames, ProgramTextAndFrameCarryTheSameFields) {
    // The input and output values differ where it matters, so an in/out pair written in the wrong
    // order would show in the text and in the frame. Video is 0 on both sides: the text must then
    // hold two empty items and the frame four zero bytes.
    Program p{QStringLiteral("新闻"), QStringLiteral("Hub")};
    p.caState = 1;
    p.caIds = {0x0B00, 0x0604};
    p.inNo = 0x0005, p.outNo = 0x0011, p.inPmt = 0x0200, p.outPmt = 0x0300;
    p.inVideo = 0, p.outVideo = 0;
    p.inAudio = {0x0202, 0x0203, 0x0204}, p.outAudio = {0x0302, 0x0303, 0x0304};
    p.inEcm = {0x0210}, p.outEcm = {0x0310};
    p.output = 1;
    const QByteArray block = encmuxfake::programBlock(p);
    ASSERT_EQ(block.size(), frames::kEncoderMuxProgramBytes);
    const QString text = frames::EncoderMuxProgramText(block);
    // Fields end in ";" and the PIDs of a list end in ".", so an absent value still takes its
    // place. Counting from 0, item 5 is the input number 0005, items 11 and 12 are the empty video
    // PIDs and item 13 is the input audio list.
    EXPECT_EQ(text, QStringLiteral("新闻;Hub;1;1;0B00.0604.;0005;0011;0200;0300;0101;0101;;;0202.0203.0204.;"
                                   "0302.0303.0304.;;;0210.;0310.;1;"));
    // The frame carries the same fields in the same order: position, the
    // first 150 bytes of the block, 01.
    const QByteArray frame = frames::EncoderMuxProgramFrame(9, frames::EndedItems(text, u';'));
    // 160 is 9 bytes of head, the 150 block bytes and the closing 01. The last byte of the head is
    // the position, here 9.
    ASSERT_EQ(frame.size(), 160);
    EXPECT_EQ(frame.left(9), hexBytes("01 01 00 05 0B FF 00 04 09"));
    EXPECT_EQ(frame.mid(9, 150), block.left(150));
    // Offset 83 in the frame is offset 74 in the block, because the head takes 9 bytes. Input and
    // output video PID lie there side by side at two bytes each, and the audio slots follow at 87,
    // with an unused slot left zero.
    EXPECT_EQ(frame.mid(83, 4), QByteArray(4, '\0'));           // no video PID
    EXPECT_EQ(frame.mid(87, 8), hexBytes("02 02 02 03 02 04 00 00")); // three audio PIDs
    EXPECT_EQ(frame.at(159), '\x01');

    // A name holding the separators of the text or of the keys' lists
    // keeps every other value in its place.
    Program odd{QStringLiteral("A;B,C\\D"), QStringLiteral("x;y")};
    // Each separator becomes a space when the block is turned into text. Were the ";" of "A;B,C\D"
    // kept, the name would split in two and the input number 0001 would no longer be found as item
    // 5.
    EXPECT_EQ(frames::EndedItems(frames::EncoderMuxProgramText(encmuxfake::programBlock(odd)), u';').mid(0, 6),
              (QStringList{"A B C D", "x y", "1", "0", "", "0001"}));

    // Item 13 is the input audio list. Five PIDs are refused rather than cut to fit, and so is a
    // PID that is not hexadecimal; both throw BadValue, so the caller gets no frame at all instead
    // of a damaged one.
    QStringList fields = frames::EndedItems(text, u';');
    fields[13] = QStringLiteral("0202.0203.0204.0205.0206.");
    EXPECT_THROW(frames::EncoderMuxProgramFrame(9, fields), frames::BadValue);
    fields[13] = QStringLiteral("02G2.");
    EXPECT_THROW(frames::EncoderMuxProgramFrame(9, fields), frames::BadValue);

    // The summary is a two-byte value, a one-byte program count and three lists of ten two-byte
    // slots: CA system ids, input EMM PIDs and output EMM PIDs. Unused slots give no item, so one
    // CA id out of ten slots becomes "0B00,".
    const QByteArray summary = be16(0x0102) + char(3) + encmuxfake::pidSlots({0x0B00}, 10) +
                               encmuxfake::pidSlots({0x0050, 0x0051}, 10) + encmuxfake::pidSlots({0x0060, 0x0061}, 10);
    EXPECT_EQ(frames::EncoderMuxSummaryText(summary), "0102;3;0B00,;0050,0051,;0060,0061,;");

    // The frame repeats the list as two halves of ten slots, input first and output second: two
    // PIDs take 4 bytes and 16 zero bytes fill the rest of a half. With 0 as the second argument
    // both halves are the same.
    EXPECT_EQ(frames::EncoderMuxEmmPidFrame("0050,0051,", 0),
              hexBytes("01 01 00 04 0B FF 00 03 00 50 00 51") + QByteArray(16, '\0') + hexBytes("00 50 00 51") +
                  QByteArray(16, '\0'));
    // Offset 28 is the 8-byte head plus the 20 bytes of the input half, so it is the first output
    // slot. With 1 as the second argument, input PID 0050 goes out as 0060.
    EXPECT_EQ(frames::EncoderMuxEmmPidFrame("0050,", 1).mid(28, 2), hexBytes("00 60"));
    for (auto [command, bytes] : {std::pair{0x000A, "01 01 00 04 0B FF 00 0A"},
                                  {0x0008, "01 01 00 04 0B FF 00 08"},
                                  {0x000B, "01 01 00 04 0B FF 00 0B"}})
        EXPECT_EQ(frames::EncoderMuxCommand(uint16_t(command)), hexBytes(bytes));
    EXPECT_EQ(frames::EncoderMuxSummaryRequest(), hexBytes("01 02 00 04 0B FF 00 03"));
    // The position travels as one more byte after the command, so the length byte is 05 where the
    // summary request has 04. Position 69, hexadecimal 45, is the last one when a device reports
    // 70 programs.
    EXPECT_EQ(frames::EncoderMuxProgramRequest(69), hexBytes("01 02 00 05 0B FF 00 04 45"));

    // The texts agree with value times 1504 divided by 1,000,000: 1000 gives 1.504 and shows
    // "1.50", 12500 gives 18.8. The pair 664 and 665 lies on either side of 1, at 0.9987 and
    // 1.0002, and below 1 the text is a plain "0". A whole 47 keeps its point, "47.".
    struct Rate {
        uint32_t value;
        const char* text;
    } rates[] = {{664, "0"}, {665, "1.00"}, {1000, "1.50"}, {31250, "47."}, {12500, "18.8"}, {0, "0"}};
    for (const Rate& r : rates)
        EXPECT_EQ(frames::EncoderMuxRateText(r.value), r.text) << r.value;
}

// ---- The page against the fake

class EncoderMuxProgramsTest : public MainWindowFixture {
protected:
    // The scripted multiplexer shared by the tests of this fixture and those derived from it. Its
    // programs, counts and failures are set through change(), and its address reaches the "Enc"
    // section in openAt().
    encmuxfake::Device fake;

    // The base fixture is set up before the tree is written. Enc2 is there so that a test can
    // choose a second encoder of the same kind. The fake is started here because openAt() needs
    // its address.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tEnc", "\t\tEnc2"});
        fake.start();
    }
    // Three input programs: the second in the device's output, the third
    // without video.
    void threePrograms() {
        // CCTV1 sets its audio PIDs and takes the rest from Program's defaults, which the tests
        // see as program number 0001, PMT 0100, and 0101 for both PCR and video.
        fake.change([&] {
            Program one{QStringLiteral("CCTV1")};
            one.inAudio = one.outAudio = {0x0102, 0x0103};
            Program two{QStringLiteral("News")};
            // News has output values that differ from its input values throughout, so an exchanged
            // pair of O_ and N_ keys cannot pass unnoticed. PCR and video share one PID on each
            // side, which the list of used output PIDs must hold once.
            two.inNo = 2, two.outNo = 0x0011, two.inPmt = 0x0200, two.outPmt = 0x0300, two.inPcr = 0x0201,
            two.outPcr = 0x0301, two.inVideo = 0x0201, two.outVideo = 0x0301;
            two.inAudio = {0x0202}, two.outAudio = {0x0302};
            two.caState = 1, two.caIds = {0x0B00}, two.inEcm = {0x0210}, two.outEcm = {0x0310};
            two.output = 1;
            Program three{QStringLiteral("Radio")};
            // Radio's zero video PID must come out as an empty item in the keys and in the tree,
            // not as 0000.
            three.type = 2, three.inNo = 3, three.outNo = 3, three.inPmt = three.outPmt = 0x0400;
            three.inPcr = three.outPcr = 0x0401, three.inVideo = three.outVideo = 0;
            three.inAudio = three.outAudio = {0x0402};
            fake.programs = {one, two, three};
            fake.programCount = 3;
            fake.caIds = {0x0B00};
            fake.inputEmm = {0x0050};
            fake.outputEmm = {0x0060};
        });
    }
    void openAt(const char* language = "0") {
        set("system", "language", language);
        set("Enc", "IP Address", "");
        // The window opens with no address for Enc. The address is stored after the time-out below
        // is set, so the exchanges with the fake run on 500 ms.
        openShown();
        // A reply head is read on the link's time-out: long enough for a
        // busy machine's fake, short for a device that never answers.
        frm->link.IdTCPClient.setReadTimeout(500);
        set("Enc", "IP Address", fake.dev.address());
        set("Enc", "o_pid", "\\\\\\\\\\");
        // The click shows Enc and reads it. It comes after the address and after o_pid is set to
        // five empty entries, since the tests expect the channels' PIDs in entries 1 to 4 and the
        // multiplexer's in entry 5.
        clickNode("Enc");
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    }
    MuxPrograms& mux() { return frm->parts.mux(); }
    LowRateEncoderPage& page() { return frm->parts.devPages().lowRatePage(); }
    void click(plat::TButton* b) {
        b->window()->activateWindow();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Requests that are not sets, from the first multiplexer status read on.
    QList<QByteArray> reads() {
        // Once the first status request is seen the flag stays set, so whatever came before it,
        // such as a search request, is left out. Frames that begin with 01 01 are sets and are
        // skipped as well.
        QList<QByteArray> out;
        bool started = false;
        for (const QByteArray& r : fake.dev.requests()) {
            started = started || r == frames::EncoderMuxStatusRequest();
            if (started && !r.startsWith(hexBytes("01 01")))
                out << r;
        }
        return out;
    }
    // Gives one line per node in tree order, indented two spaces for each level below fromLevel.
    // With the default of 1 the root is dropped and a node of level 3 gets four spaces; with 0 the
    // root is listed too.
    static QStringList nodes(plat::TTreeView* tree, int fromLevel = 1) {
        QStringList out;
        for (plat::TTreeNode* n : tree->Items)
            if (n->Level() >= fromLevel)
                out << QString(2 * (n->Level() - fromLevel), QLatin1Char(' ')) + n->Text();
        return out;
    }
    // Lists what lies under the transport stream group of the output tree and leaves the encoder
    // channels out. Each node climbs its parents until it meets the group; the group itself is not
    // listed because the climb starts at its parent. Programs are at level 2, hence the 2 taken
    // off the indentation.
    QStringList tsNodes() {
        QStringList out;
        plat::TTreeNode* ts = mux().TreeView9->Items.Item(mux().FindFirstTsNode());
        for (plat::TTreeNode* n : mux().TreeView9->Items)
            for (plat::TTreeNode* a = n->Parent(); a; a = a->Parent())
                if (a == ts) {
                    out << QString(2 * (n->Level() - 2), QLatin1Char(' ')) + n->Text();
                    break;
                }
        return out;
    }
    // A key's value is a row of entries, each ended by a backslash, and c counts them from 1. From
    // "CCTV1,News,\" entry 1 is "CCTV1,News,"; entry 5 of o_pid holds the multiplexer's output
    // PIDs.
    QString entry(const char* key, int c = 1) {
        return value("Enc", key).section(QLatin1Char('\\'), c - 1, c - 1);
    }
    // A node of a tree by its text.
    static plat::TTreeNode* find(plat::TTreeView* tree, const QString& text) {
        // Returns the first match in tree order and compares the whole text. The caller must get
        // the spaces right: a program just added by "Select" reads "Program2 CCTV1", while a tree
        // drawn from the keys has two spaces after the number.
        for (plat::TTreeNode* n : tree->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    // The position counts from 0 below the single root, so it is the input program's place in the
    // device's list and in the keys.
    void selectInput(int position) {
        mux().TreeView7->SetSelected(mux().TreeView7->Items.GetFirstNode()->Item(position));
    }
    // The double click on an output node, the input box answered.
    void editNode(const QString& text, const QString& answer, ScriptedDialogs& dialogs) {
        // The answer is queued before the double click, because the input box opens and is
        // answered within that click. The node is scrolled into view first, since the click is
        // aimed at the centre of its rectangle in the viewport.
        plat::TTreeNode* n = find(mux().TreeView9, text);
        ASSERT_NE(n, nullptr) << text.toStdString();
        mux().TreeView9->SetSelected(n);
        mux().TreeView9->scrollToItem(n);
        dialogs.answerInput(answer);
        QTest::mouseDClick(mux().TreeView9->viewport(), Qt::LeftButton, {},
                           mux().TreeView9->visualItemRect(n).center());
    }
};

TEST_F(EncoderMuxProgramsTest, ReadStoresTheInputProgramsAndShowsBothTrees) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        const bool cn = language == std::string("1");
        threePrograms();
        openAt(language);
        // The tree click empties the program trees; the tab holds them.
        EXPECT_EQ(nodes(mux().TreeView7), QStringList{});
        // Forgets the exchanges of the tree click, so the list below is what the button alone
        // sent.
        fake.dev.clearReceived();
        ScriptedDialogs dialogs;
        click(mux().BitBtn72);
        EXPECT_EQ(dialogs.count(), 0u);
        // One read asks for the status twice, then for the summary, the four encoder channels and
        // one block per program. The summary must precede the programs because it carries their
        // count: here 3, so positions 0 to 2 are asked for.
        EXPECT_EQ(reads(), (QList<QByteArray>{frames::EncoderMuxStatusRequest(), frames::EncoderMuxStatusRequest(),
                                              frames::EncoderMuxSummaryRequest(), lowrate::ChannelReadRequest(1),
                                              lowrate::ChannelReadRequest(2), lowrate::ChannelReadRequest(3),
                                              lowrate::ChannelReadRequest(4), frames::EncoderMuxProgramRequest(0),
                                              frames::EncoderMuxProgramRequest(1),
                                              frames::EncoderMuxProgramRequest(2)}));
        // Each program key holds one item per input program, ended by a comma, and the O_ keys are
        // the input values and the N_ keys the output values. In o_mux_info the 70 characters are
        // flags by input position, so "01" marks News. In o_i_pg the output programs are listed by
        // input position: "1," is News again.
        expectValues({
            {"Enc", "Pro_Name", "CCTV1,News,Radio,\\"},
            {"Enc", "Provider", "Hub,Hub,Hub,\\"},
            {"Enc", "Pro_Type", "1,1,2,\\"},
            {"Enc", "CA_State", "0,1,0,\\"},
            {"Enc", "CA_Sys_ID", ",0B00.,,\\"},
            {"Enc", "O_Pro_No", "0001,0002,0003,\\"},
            {"Enc", "N_Pro_No", "0001,0011,0003,\\"},
            {"Enc", "O_pmt_pid", "0100,0200,0400,\\"},
            {"Enc", "N_pmt_pid", "0100,0300,0400,\\"},
            {"Enc", "O_pcr_pid", "0101,0201,0401,\\"},
            {"Enc", "N_pcr_pid", "0101,0301,0401,\\"},
            {"Enc", "O_video_pid", "0101,0201,,\\"},
            {"Enc", "N_video_pid", "0101,0301,,\\"},
            {"Enc", "O_audio_pid", "0102.0103.,0202.,0402.,\\"},
            {"Enc", "N_audio_pid", "0102.0103.,0302.,0402.,\\"},
            {"Enc", "O_Pri_PID", ",,,\\"},
            {"Enc", "N_Pri_PID", ",,,\\"},
            {"Enc", "O_ECM_PID", ",0210.,,\\"},
            {"Enc", "N_ECM_PID", ",0310.,,\\"},
            {"Enc", "CA_ID", "0B00,\\"},
            {"Enc", "O_EMM_PID", "0050,\\"},
            {"Enc", "N_EMM_PID", "0060,\\"},
            {"Enc", "pass_pid", ""},
            {"Enc", "o_mux_info", "01" + QString(68, '0')},
            {"Enc", "o_i_td", "0,"},
            {"Enc", "o_i_pg", "1,"},
        });
        // Entries 1-4 the encoder channels' PIDs, 5 the multiplexer's.
        EXPECT_EQ(entry("o_pid", 1), "0110,0111,0112,");
        // The multiplexer's entry begins with the output EMM PID 0060 and goes on with News's PMT,
        // PCR, audio and ECM PIDs. Its video PID 0301 is the same as its PCR PID and is listed
        // once.
        EXPECT_EQ(entry("o_pid", 5), "0060,0300,0301,0302,0310,");
        // The four channels' program numbers come first, then the 0011 of News, the one program in
        // the output. "0" is a free slot.
        EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 6), (QStringList{"0101", "0102", "0103", "0104", "0011", "0"}));

        const QString program = cn ? "节目" : "Program";
        const QString no = cn ? "节目号" : "Program No", name = cn ? "节目名称" : "Program Name",
                      provider = cn ? "提供商" : "Provider", video = cn ? "视频PID" : "Video_PID",
                      audio = cn ? "音频PID" : "Audio_PID";
        const QString yes = cn ? "是" : "Yes", noText = cn ? "否" : "No", encrypt = cn ? "加密" : "Encrypt";
        // The input tree shows the input values, and the star after News marks a program that is
        // also in the output. Audio, CA system and ECM groups appear when the program has such
        // entries, whereas the video line stays even when Radio has no value for it.
        EXPECT_EQ(nodes(mux().TreeView7),
                  (QStringList{program + "1  CCTV1",
                               "  " + no + ":0001",
                               "  " + name + ":CCTV1",
                               "  " + provider + ":Hub",
                               "  " + encrypt + ":" + noText,
                               "  PMT_PID:0100",
                               "  PCR_PID:0101",
                               "  " + video + ":0101",
                               "  " + audio,
                               "    0102",
                               "    0103",
                               program + "2  News*",
                               "  " + no + ":0002",
                               "  " + name + ":News",
                               "  " + provider + ":Hub",
                               "  " + encrypt + ":" + yes,
                               "  PMT_PID:0200",
                               "  PCR_PID:0201",
                               "  " + video + ":0201",
                               "  " + audio,
                               "    0202",
                               "  CA_SYSTEM_ID",
                               "    0B00",
                               "  ECM_PID",
                               "    0210",
                               program + "3  Radio",
                               "  " + no + ":0003",
                               "  " + name + ":Radio",
                               "  " + provider + ":Hub",
                               "  " + encrypt + ":" + noText,
                               "  PMT_PID:0400",
                               "  PCR_PID:0401",
                               "  " + video + ":",
                               "  " + audio,
                               "    0402"}));
        // The output tree shows the output values and numbers its programs on its own: News is
        // input program 2 but output program 1. It has no line for encryption.
        EXPECT_EQ(tsNodes(), (QStringList{program + "1  News", "  " + no + ":0011", "  " + name + ":News",
                                          "  " + provider + ":Hub", "  PMT_PID:0300", "  PCR_PID:0301",
                                          "  " + video + ":0301", "  " + audio, "    0302", "  CA_SYSTEM_ID",
                                          "    0B00", "  ECM_PID", "    0310"}));
        // The encoder channels with their output on, under "Encoder".
        EXPECT_EQ(find(mux().TreeView9, "CH1")->Count(), 1);
        EXPECT_EQ(listRows(mux().ListView13), QStringList{"1 0B00 0050"});
        EXPECT_EQ(listRows(mux().ListView14), QStringList{"1 0B00 0060"});
        const QString rate = cn ? "  码率:" : "  Rate:";
        EXPECT_EQ(mux().Label370->text(), rate + "47. Mbps");
        EXPECT_EQ(mux().Label371->text(), rate + "1.50 Mbps");
        EXPECT_TRUE(mux().BitBtn72->isEnabled());
        EXPECT_EQ(mux().ProgressBar11->value(), 0);
        expectButtonsOn();
        // Choosing a low-rate encoder empties both program trees; the keys stay.
        clickNode("Enc2");
        // The program trees belong to the shown encoder, so both are emptied for Enc2. The stored
        // programs stay in the section of Enc.
        EXPECT_EQ(nodes(mux().TreeView7), QStringList{});
        EXPECT_EQ(tsNodes(), QStringList{});
        EXPECT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
        frm.reset();
    }
}

TEST_F(EncoderMuxProgramsTest, ReadOfNoProgramsAndOfSeventyPrograms) {
    // The fake reports no programs unless told otherwise. The two values planted below are
    // leftovers that the read has to replace, since an empty list is still a valid answer from the
    // device.
    openAt();
    set("Enc", "Pro_Name", "Old,\\");
    set("Enc", "net_name", "kept?");
    {
        ScriptedDialogs dialogs;
        click(mux().BitBtn72);
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    }
    // No programs: every program key empty, the NIT too.
    expectValues({{"Enc", "Pro_Name", "\\"}, {"Enc", "o_mux_info", QString(70, '0')}, {"Enc", "O_EMM_PID", "\\"}});
    EXPECT_NE(value("Enc", "net_name"), "kept?");
    EXPECT_EQ(nodes(mux().TreeView7), QStringList{});
    EXPECT_EQ(tsNodes(), QStringList{});

    // 70 is the largest count that is read; the next test shows that 71 is not. When programs were
    // found the read ends without a "Finish" box, which is shown when there are none.
    fake.change([&] { fake.programCount = 70; });
    ScriptedDialogs dialogs;
    click(mux().BitBtn72);
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(mux().TreeView7->Items.GetFirstNode()->Count(), 70);
    EXPECT_EQ(entry("Pro_Name").count(','), 70);
    EXPECT_EQ(mux().TreeView7->Items.GetFirstNode()->Item(69)->Text(), "Program70  P70");
}

TEST_F(EncoderMuxProgramsTest, MoreProgramsThanThePageHoldsAreReadAsNoneAndKeepTheSettings) {
    threePrograms();
    openAt();
    click(mux().BitBtn72); // a whole read first: News is in the output
    ASSERT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
    const QStringList output = tsNodes();
    ASSERT_FALSE(output.isEmpty());
    // The rate changes together with the count, so that the label checked further down can only
    // come from this second summary. 665 is shown as 1.00.
    fake.change([&] {
        fake.programCount = 71;
        fake.firstRate = 665;
    });
    const QByteArray before = readBytes(settingsPath());
    fake.dev.clearReceived();
    ScriptedDialogs dialogs;
    click(mux().BitBtn72);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    // The summary is the last thing asked: no channel, no program.
    EXPECT_EQ(reads(), (QList<QByteArray>{frames::EncoderMuxStatusRequest(), frames::EncoderMuxStatusRequest(),
                                          frames::EncoderMuxSummaryRequest()}));
    // The operator's selection, output and NIT stay; the input shows none.
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(nodes(mux().TreeView7), QStringList{});
    EXPECT_EQ(tsNodes(), output);
    EXPECT_EQ(mux().Label371->text(), "  Rate:1.00 Mbps");
    EXPECT_EQ(mux().ProgressBar11->value(), 0);
    EXPECT_TRUE(mux().BitBtn72->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);

    // "Search" reads the same and ends in its "Finish".
    dialogs.clear();
    // Two boxes come here: the first from the read that found nothing to show, the second from the
    // search itself. A search that finds programs shows one.
    click(mux().BitBtn77);
    EXPECT_EQ(dialogs.texts(), (QStringList{"Finish", "Finish"}));
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(nodes(mux().TreeView7), QStringList{});
    EXPECT_TRUE(mux().BitBtn77->isEnabled());
}

// Both failures come after the summary, the channels and at least one program have been read well.
// The file must be the same byte for byte afterwards, so keys may not be written while programs
// are still arriving; otherwise half a list would replace the operator's selection.
TEST_F(EncoderMuxProgramsTest, AReadThatFailsLeavesTheSettingsFileAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        QStringList messages;
    } cases[] = {
        {"a bad head at program 3", [&] { fake.refusedProgram = 2; }, {"Error!"}},
        {"the link drops at program 2", [&] { fake.droppedProgram = 1; }, {"Error!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        threePrograms();
        openAt();
        click(mux().BitBtn72); // a whole read first
        ASSERT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
        fake.change(c.spoil);
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs dialogs;
        click(mux().BitBtn72);
        EXPECT_EQ(dialogs.texts(), c.messages);
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_TRUE(mux().BitBtn72->isEnabled());
        EXPECT_EQ(mux().ProgressBar11->value(), 0);
        // A count left above zero would keep the link held after the failure, and later commands
        // could not use it.
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        fake.change([&] { fake.refusedProgram = fake.droppedProgram = -1; });
        frm.reset();
    }
}

TEST_F(EncoderMuxProgramsTest, TheWindowAnswersDuringAReadAndASecondReadDoesNotStart) {
    threePrograms();
    openAt();
    // The reply is held back for 150 ms so that the read really has to wait, and the read time-out
    // is raised to 2000 ms so that the delay does not turn into a failure.
    fake.change([&] { fake.delayMs = 150; });
    frm->link.WaitPercent = 100;
    frm->link.IdTCPClient.setReadTimeout(2000);
    // Posted as a wait begins, served by that same wait.
    int waits = 0, postedIn = -1, firedIn = -1;
    int statusReads = 0;
    // The hook acts once, on the first wait of 100 ms, and posts a zero timer that runs as soon as
    // events are served. If that wait serves events, the timer fires before the next wait is
    // counted and firedIn equals postedIn; a blocking wait would leave it for a later one.
    frm->link.OnWaitMs = [&](int ms) {
        ++waits;
        if (ms != 100 || postedIn >= 0)
            return;
        postedIn = waits;
        QTimer::singleShot(0, frm.get(), [&] {
            firedIn = waits;
            // A second Read while the first waits: the link is held.
            EXPECT_FALSE(mux().BitBtn72->isEnabled());
            mux().BitBtn72->Click();
        });
    };
    ScriptedDialogs dialogs;
    click(mux().BitBtn72);
    // The hook refers to local variables of this test, and the window lives longer than they do,
    // so it is taken off before they go.
    frm->link.OnWaitMs = nullptr;
    ASSERT_GE(postedIn, 0);
    EXPECT_EQ(firedIn, postedIn);
    for (const QByteArray& r : fake.dev.requests())
        statusReads += r == frames::EncoderMuxStatusRequest() ? 1 : 0;
    // One read sends two status requests. A second read started from within the wait would have
    // added its own.
    EXPECT_EQ(statusReads, 2);
    EXPECT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
    EXPECT_TRUE(mux().BitBtn72->isEnabled());
}

// "Search" first makes the device look for its input programs and then goes through the same read
// as "Read", so the keys end up the same. The language loop checks the closing text, and each pass
// opens a new window.
TEST_F(EncoderMuxProgramsTest, SearchMakesTheDeviceSearchThenReads) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        threePrograms();
        openAt(language);
        fake.dev.clearReceived();
        ScriptedDialogs dialogs;
        click(mux().BitBtn77);
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        const QList<QByteArray> requests = fake.dev.requests();
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.first(), frames::EncoderMuxInputSearchRequest());
        EXPECT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
        EXPECT_TRUE(mux().BitBtn77->isEnabled());
        frm.reset();
    }
    // A search that ends without what it looked for is followed by the
    // read all the same; one the link breaks before its header ends the
    // command.
    struct Case {
        const char* what;
        encmuxfake::SearchEnd end;
        QStringList messages;
        bool reads;
    } cases[] = {
        {"the link lost after the search's header", encmuxfake::SearchEnd::LostAfterHeader,
         {"   Error!", "Finish"}, true},
        {"the link lost at the search", encmuxfake::SearchEnd::Lost, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        threePrograms();
        fake.change([&] { fake.searchEnd = c.end; });
        openAt();
        const QByteArray before = readBytes(settingsPath());
        fake.dev.clearReceived();
        ScriptedDialogs dialogs;
        click(mux().BitBtn77);
        EXPECT_EQ(dialogs.texts(), c.messages);
        const QList<QByteArray> requests = fake.dev.requests();
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.first(), frames::EncoderMuxInputSearchRequest());
        EXPECT_EQ(requests.contains(frames::EncoderMuxSummaryRequest()), c.reads);
        if (c.reads) {
            EXPECT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
        } else {
            EXPECT_EQ(requests.size(), 1);
            EXPECT_EQ(readBytes(settingsPath()), before);
        }
        EXPECT_TRUE(mux().BitBtn77->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        fake.change([&] { fake.searchEnd = encmuxfake::SearchEnd::Found; });
        frm.reset();
    }
}

// ---- Output programs composed by hand

class EncoderMuxSelectTest : public EncoderMuxProgramsTest {
protected:
    // CCTV1 and CCTV2 share their input PCR PID; Radio's program number is
    // channel 4's.
    void fourPrograms() {
        // Builds on threePrograms(), so position 2 is Radio. CCTV2 names no PCR PID and thus keeps
        // the default 0101, the same as CCTV1. The helper also opens the window and does the first
        // read, so a test calls it before it creates its dialogs.
        threePrograms();
        fake.change([&] {
            fake.programs[2].inNo = 0x0104;
            Program four{QStringLiteral("CCTV2")};
            four.inNo = 4, four.outNo = 4, four.inPmt = four.outPmt = 0x0500;
            four.inVideo = four.outVideo = 0x0501;
            four.inAudio = four.outAudio = {0x0502};
            fake.programs << four;
            fake.programCount = 4;
        });
        openAt();
        click(mux().BitBtn72);
    }
    // Earlier boxes are cleared before the click, so messages must be exactly what this one
    // selection shows; the default means that it is accepted without a box.
    void selectProgram(int position, ScriptedDialogs& dialogs, const QStringList& messages = {}) {
        selectInput(position);
        dialogs.clear();
        click(mux().BitBtn73);
        EXPECT_EQ(dialogs.texts(), messages);
    }
    // Here position counts from 0, unlike the entry number that entry() takes. It is the input
    // position even for the N_ keys, whatever the program's place in the output.
    QString item(const char* key, int position) { return entry(key).section(',', position, position); }
};

TEST_F(EncoderMuxSelectTest, SelectGivesFreeNumbersAndPidsAndFollowsSharedPids) {
    fourPrograms();
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs);
    selectProgram(2, dialogs);
    selectProgram(3, dialogs);
    // The selection keeps a program's own number and PIDs when they are free. Radio's 0104 is
    // already used by channel 4, so it moves one on to 0105. CCTV2 keeps 0101 as its PCR PID
    // although that is in use, because it shares the input PID with CCTV1 and must follow it.
    struct Stored {
        const char* key;
        int position;
        const char* value;
    } stored[] = {
        {"N_Pro_No", 0, "0001"},      {"N_pmt_pid", 0, "0100"},   {"N_pcr_pid", 0, "0101"},
        {"N_video_pid", 0, "0101"},   {"N_audio_pid", 0, "0102.0103."},
        {"N_Pro_No", 2, "0105"},      // 0104 is channel 4's program
        {"N_pmt_pid", 2, "0400"},     {"N_video_pid", 2, ""},
        {"N_pcr_pid", 3, "0101"},     // shared with CCTV1
        {"N_pmt_pid", 3, "0500"},     {"N_video_pid", 3, "0501"},
    };
    for (const Stored& st : stored)
        EXPECT_EQ(item(st.key, st.position), st.value) << st.key << " " << st.position;
    // All four flags are set, while o_i_pg keeps the order in which the programs entered the
    // output: News at 1 from the device, then 0, 2 and 3 as they were selected. o_pid grows in the
    // same order, and the shared 0101 is not added a second time for CCTV2.
    EXPECT_EQ(value("Enc", "o_mux_info"), "1111" + QString(66, '0'));
    EXPECT_EQ(value("Enc", "o_i_td"), "0,0,0,0,");
    EXPECT_EQ(value("Enc", "o_i_pg"), "1,0,2,3,");
    EXPECT_EQ(entry("o_pid", 5), "0060,0300,0301,0302,0310,0100,0101,0102,0103,0400,0401,0402,0500,0501,0502,");
    EXPECT_TRUE(frm->state.OutputProgramNumberTable.contains("0105"));
    // News was drawn by the read and has two spaces after its number; the programs added by
    // "Select" have one. Tests that look up nodes by text depend on this difference.
    EXPECT_EQ(tsNodes().filter(QRegularExpression("^Program")),
              (QStringList{"Program1  News", "Program2 CCTV1", "Program3 Radio", "Program4 CCTV2"}));
    EXPECT_EQ(nodes(mux().TreeView7, 1).filter(QRegularExpression("^Program")),
              (QStringList{"Program1  CCTV1*", "Program2  News*", "Program3  Radio*", "Program4  CCTV2*"}));
    const QStringList cctv1 = tsNodes().mid(tsNodes().indexOf("Program2 CCTV1"), 10);
    EXPECT_EQ(cctv1, (QStringList{"Program2 CCTV1", "  Program No:0001", "  Program Name:CCTV1", "  Provider:Hub",
                                  "  PMT_PID:0100", "  PCR_PID:0101", "  Video_PID:0101", "  Audio_PID", "    0102",
                                  "    0103"}));

    // A program already in the output, nothing selected, a detail node.
    selectProgram(1, dialogs, {"program repeat!"});
    // The root is selected but it is not a program, so it is refused like an empty selection. The
    // apostrophe in the message is the full-width character; a plain one in the expected text
    // would not match.
    mux().TreeView7->SetSelected(mux().TreeView7->Items.GetFirstNode());
    dialogs.clear();
    click(mux().BitBtn73);
    EXPECT_EQ(dialogs.texts(), QStringList{"You haven＇t Choosed program!"});

    // The shared PCR PID edited on either program changes both.
    const QByteArray beforeEdit = readBytes(settingsPath());
    // 0101 is taken by two programs that do not share Radio's input PCR PID, so this is a clash
    // and not a shared PID.
    editNode("PCR_PID:0401", "0101", dialogs); // Radio's PCR to CCTV1's: a clash
    EXPECT_EQ(dialogs.texts().last(), "PID Repeat,please set other value!");
    EXPECT_EQ(readBytes(settingsPath()), beforeEdit);
    mux().TreeView9->SetSelected(nullptr);
    plat::TTreeNode* cctv2 = find(mux().TreeView9, "Program4 CCTV2");
    ASSERT_NE(cctv2, nullptr);
    // A program's first children are number, name, provider, PMT PID and PCR PID, so index 4 is
    // the PCR PID. It is taken by place because find() would stop at the node with the same text
    // under CCTV1, which comes earlier in the tree.
    mux().TreeView9->SetSelected(cctv2->Item(4));
    mux().TreeView9->scrollToItem(cctv2->Item(4));
    dialogs.clear();
    dialogs.answerInput("0A01");
    QTest::mouseDClick(mux().TreeView9->viewport(), Qt::LeftButton, {},
                       mux().TreeView9->visualItemRect(cctv2->Item(4)).center());
    EXPECT_EQ(dialogs.count(), 1u); // the input box only
    EXPECT_EQ(item("N_pcr_pid", 0), "0A01");
    EXPECT_EQ(item("N_pcr_pid", 3), "0A01");
    // The values are in output order: News, CCTV1, Radio, CCTV2. The second and the fourth change
    // together, and News and Radio keep theirs.
    EXPECT_EQ(tsNodes().filter("PCR_PID:"),
              (QStringList{"  PCR_PID:0301", "  PCR_PID:0A01", "  PCR_PID:0401", "  PCR_PID:0A01"}));
    EXPECT_TRUE(entry("o_pid", 5).contains("0A01,"));
}

TEST_F(EncoderMuxSelectTest, TwentyNinthProgramAcceptedThirtiethRefused) {
    fake.change([&] { fake.programCount = 31; });
    openAt();
    click(mux().BitBtn72);
    ScriptedDialogs dialogs;
    // The programs carry input numbers that collide, so each selection has to move on to a free
    // number. That is why the numbers are checked for duplicates afterwards.
    for (int p = 0; p < 29; ++p)
        selectProgram(p, dialogs);
    EXPECT_EQ(mux().TreeView9->Items.Item(mux().FindFirstTsNode())->Count(), 29);
    // Every program number once: the same input number moved on.
    QStringList numbers = entry("N_Pro_No").split(',').mid(0, 29);
    numbers.removeDuplicates();
    EXPECT_EQ(numbers.size(), 29);
    const QByteArray before = readBytes(settingsPath());
    // Position 29 is the thirtieth program. The refusal comes before anything is stored, so the
    // file stays the same.
    selectProgram(29, dialogs, {"Exceed maximum program number!"});
    EXPECT_EQ(readBytes(settingsPath()), before);
}

// Every slot of the program number table holds a number and the search
// runs up to FFFF: the program goes out with FFFF, kept in no slot.
TEST_F(EncoderMuxSelectTest, SelectGoesOutWhenNoProgramNumberSlotIsFree) {
    threePrograms();
    fake.change([&] { fake.programs[0].inNo = 0xFFFE; });
    openAt();
    click(mux().BitBtn72);
    QStringList table;
    // The forty numbers run from FFD8 to FFFF and fill the table. CCTV1's input number FFFE is
    // among them, so the search steps on to FFFF and ends there because there is no higher number.
    for (int i = 0; i < 40; ++i)
        table << QString::number(0xFFD8 + i, 16).toUpper();
    // The table is replaced after the read, because the read fills it with the channels' and the
    // output programs' numbers.
    frm->state.OutputProgramNumberTable = table;
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs);
    EXPECT_EQ(item("N_Pro_No", 0), "FFFF");
    EXPECT_EQ(value("Enc", "o_mux_info").left(2), "11");
    EXPECT_TRUE(tsNodes().contains("  Program No:FFFF"));
    EXPECT_EQ(frm->state.OutputProgramNumberTable, table);
}

TEST_F(EncoderMuxSelectTest, NoFreePidLeftRefusesTheSelection) {
    threePrograms();
    openAt();
    click(mux().BitBtn72);
    // With two tries the search for PMT PID 0100 looks at 0100 and 0101 and gives up. The entry
    // set below puts both into channel 1's list and keeps the multiplexer's own entry in fifth
    // place.
    mux().OutputPidSearchTries = 2;
    // The two candidates of CCTV1's PMT PID are taken by the encoder.
    set("Enc", "o_pid", "0100,0101,\\\\\\\\" + entry("o_pid", 5) + "\\");
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs, {"No free output PID is left; the program was not selected."});
    // The snapshot was taken after o_pid was changed by hand, so an equal file means that the
    // refused selection stored none of the PIDs or numbers it had tried.
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(tsNodes().filter(QRegularExpression("^Program")), QStringList{"Program1  News"});
}

TEST_F(EncoderMuxSelectTest, EditChecksEveryValueBeforeItIsStored) {
    fourPrograms();
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs);
    // The rows run in order on one window, and each starts from what the row before left: 0100
    // becomes 01a0 and then 01ab, so a new row must name the node as it then reads. 001F and 1FFF
    // lie just outside the allowed range. The name limit of 20 counts a Chinese character as two:
    // ten are taken and eleven refused.
    struct Case {
        QString node, answer;
        QString message; // empty: taken
        QString nodeAfter;
        const char* key;
        QString stored;
        int position = 0; // of the stored item
    } cases[] = {
        {"PMT_PID:0100", "001F", "Please input hex No.(from 0020 to 1FFE)", "PMT_PID:0100", "N_pmt_pid", "0100"},
        {"PMT_PID:0100", "1FFF", "Please input hex No.(from 0020 to 1FFE)", "PMT_PID:0100", "N_pmt_pid", "0100"},
        {"PMT_PID:0100", "123", "Please input hex No.(from 0020 to 1FFE)", "PMT_PID:0100", "N_pmt_pid", "0100"},
        {"PMT_PID:0100", "0300", "PID Repeat,please set other value!", "PMT_PID:0100", "N_pmt_pid", "0100"},
        // Stored, registered and shown as typed.
        {"PMT_PID:0100", "01a0", "", "PMT_PID:01a0", "N_pmt_pid", "01a0"},
        {"PMT_PID:01a0", "01ab", "", "PMT_PID:01ab", "N_pmt_pid", "01ab"},
        {"0103", "0104", "", "0104", "N_audio_pid", "0102.0104."},
        {"Program No:0001", "123", "Format:\"xxxx\"", "Program No:0001", "N_Pro_No", "0001"},
        {"Program No:0001", "0000", "Program No cannot equal zero!", "Program No:0001", "N_Pro_No", "0001"},
        {"Program No:0001", "0011", "Program No Repeat!", "Program No:0001", "N_Pro_No", "0001"},
        {"Program No:0001", "0102", "Program No Repeat!", "Program No:0001", "N_Pro_No", "0001"}, // channel 2's
        // Stored as typed; four characters are its only form.
        {"Program No:0001", "00a5", "", "Program No:00a5", "N_Pro_No", "00a5"},
        {"Program No:00a5", "00G1", "", "Program No:00G1", "N_Pro_No", "00G1"},
        {"Program Name:CCTV1", "ABCDEFGHIJKLMNOPQRSTU", "Input word within 20", "Program Name:CCTV1", "Pro_Name",
         "CCTV1"},
        {"Program Name:CCTV1", QString(11, QChar(0x65B0)), "Input word within 20", "Program Name:CCTV1", "Pro_Name",
         "CCTV1"},
        {"Program Name:CCTV1", "A,B", "A name cannot hold \",\", \";\" or \"\\\".", "Program Name:CCTV1",
         "Pro_Name", "CCTV1"},
        {"Program Name:CCTV1", "Ch.5", "", "Program Name:Ch.5", "Pro_Name", "Ch.5"},
        {"Program Name:Ch.5", "ABCDEFGHIJKLMNOPQRST", "", "Program Name:ABCDEFGHIJKLMNOPQRST", "Pro_Name",
         "ABCDEFGHIJKLMNOPQRST"},
        {"Program Name:ABCDEFGHIJKLMNOPQRST", QString(10, QChar(0x65B0)), "",
         "Program Name:" + QString(10, QChar(0x65B0)), "Pro_Name", QString(10, QChar(0x65B0))},
        {"Provider:Hub", "Head end", "", "Provider:Head end", "Provider", "Head end", 1}, // News's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node.toStdString() + " <- " + c.answer.toStdString());
        dialogs.clear();
        editNode(c.node, c.answer, dialogs);
        // The input box comes first, and a refusal adds its message as a second box. With a
        // refused value both the node and the key must still hold the old one.
        QStringList boxes{"Input new parameter"};
        if (!c.message.isEmpty())
            boxes << c.message;
        EXPECT_EQ(dialogs.texts(), boxes);
        EXPECT_NE(find(mux().TreeView9, c.nodeAfter), nullptr);
        EXPECT_EQ(item(c.key, c.position), c.stored);
    }
    // Changing a number gives its old slot back: 0001 became 00a5 and then 00G1, and the last one
    // alone is still in the table. The PIDs in o_pid follow the same rule below.
    EXPECT_TRUE(frm->state.OutputProgramNumberTable.contains("00G1"));
    EXPECT_FALSE(frm->state.OutputProgramNumberTable.contains("00a5"));
    EXPECT_FALSE(frm->state.OutputProgramNumberTable.contains("0001"));
    // The program's title in the tree takes over the new name as well, not just its name line.
    // Level 2 is where the output programs are.
    EXPECT_EQ(find(mux().TreeView9, "Program2 " + QString(10, QChar(0x65B0)))->Level(), 2);
    EXPECT_TRUE(entry("o_pid", 5).contains("01ab,"));
    EXPECT_FALSE(entry("o_pid", 5).contains("01a0,"));
    EXPECT_FALSE(entry("o_pid", 5).contains("0100,"));
}

TEST_F(EncoderMuxSelectTest, SelectAndEditSpeakChinese) {
    threePrograms();
    openAt("1");
    click(mux().BitBtn72);
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs);
    EXPECT_EQ(tsNodes().filter(QRegularExpression("^节目")), (QStringList{"节目1  News", "节目2 CCTV1"}));
    selectProgram(0, dialogs, {"节目重复！"});
    mux().TreeView7->SetSelected(mux().TreeView7->Items.GetFirstNode());
    dialogs.clear();
    click(mux().BitBtn73);
    EXPECT_EQ(dialogs.texts(), QStringList{"请选择节目！"});
    // Each row is refused, so the three values checked at the end are still those the selection
    // gave.
    struct Case {
        QString node, answer, message;
    } cases[] = {
        {"节目名称:CCTV1", QString(11, QChar(0x65B0)), "不能超过20个字符！"},
        {"PMT_PID:0100", "0300", "重复！请设置其它值！"},
        {"节目号:0001", "0011", "节目号重复！"},
        {"节目号:0001", "001", "Format:\"xxxx\""}, // this one has no Chinese text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node.toStdString());
        dialogs.clear();
        editNode(c.node, c.answer, dialogs);
        EXPECT_EQ(dialogs.texts(), (QStringList{"输入参数值", c.message}));
    }
    EXPECT_EQ(item("Pro_Name", 0), "CCTV1");
    EXPECT_EQ(item("N_pmt_pid", 0), "0100");
    EXPECT_EQ(item("N_Pro_No", 0), "0001");
}

TEST_F(EncoderMuxSelectTest, APrivatePidIsEditedOnlyWhenItsGroupIsTheProgramsEighthNode) {
    fake.change([&] {
        // The first program has a private PID and no audio, the second has both. Number, name,
        // provider, PMT, PCR and video take indexes 0 to 5, so the private group is at 6 when
        // there is no audio group and at 7 behind one.
        Program data{QStringLiteral("Data")};
        data.inAudio = data.outAudio = {};
        data.inPri = data.outPri = {0x0120};
        Program both{QStringLiteral("Both")};
        both.inNo = both.outNo = 2;
        both.inPmt = both.outPmt = 0x0200;
        both.inPcr = both.outPcr = both.inVideo = both.outVideo = 0x0201;
        both.inAudio = both.outAudio = {0x0202};
        both.inPri = both.outPri = {0x0220};
        fake.programs = {data, both};
        fake.programCount = 2;
    });
    openAt();
    click(mux().BitBtn72);
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs);
    selectProgram(1, dialogs);
    // Without audio the private group is the seventh node: the box is
    // answered and nothing changes.
    ASSERT_EQ(find(mux().TreeView9, "0120")->Parent()->Index(), 6);
    const QByteArray before = readBytes(settingsPath());
    editNode("0120", "0130", dialogs);
    EXPECT_EQ(dialogs.texts(), QStringList{"Input new parameter"});
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_NE(find(mux().TreeView9, "0120"), nullptr);
    // After the audio group it is the eighth.
    ASSERT_EQ(find(mux().TreeView9, "0220")->Parent()->Index(), 7);
    dialogs.clear();
    editNode("0220", "0230", dialogs);
    EXPECT_EQ(dialogs.texts(), QStringList{"Input new parameter"});
    // The first program still has 0120, since its edit was ignored, and the second now has 0230.
    EXPECT_EQ(entry("N_Pri_PID"), "0120.,0230.,");
    EXPECT_NE(find(mux().TreeView9, "0230"), nullptr);
}

TEST_F(EncoderMuxSelectTest, DeleteTakesTheSecondOfThreeOut) {
    fourPrograms();
    ScriptedDialogs dialogs;
    selectProgram(0, dialogs);
    selectProgram(2, dialogs);
    // The title has one space because "Select" added this program. After the deletion the tree is
    // drawn again and Radio moves up as "Program2  Radio" with two.
    mux().TreeView9->SetSelected(find(mux().TreeView9, "Program2 CCTV1"));
    click(mux().BitBtn76);
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(tsNodes().filter(QRegularExpression("^Program")),
              (QStringList{"Program1  News", "Program2  Radio"}));
    // The star is gone from the input tree, so CCTV1 can be selected again. Its program number and
    // PIDs are given back too, as the checks below show for 0001, 0100 and 0102.
    EXPECT_EQ(mux().TreeView7->Items.GetFirstNode()->Item(0)->Text(), "Program1  CCTV1");
    EXPECT_EQ(value("Enc", "o_mux_info"), "0110" + QString(66, '0'));
    EXPECT_EQ(value("Enc", "o_i_pg"), "1,2,");
    EXPECT_FALSE(frm->state.OutputProgramNumberTable.contains("0001"));
    EXPECT_FALSE(entry("o_pid", 5).contains("0100,"));
    EXPECT_FALSE(entry("o_pid", 5).contains("0102,"));

    mux().TreeView9->SetSelected(find(mux().TreeView9, "TS"));
    click(mux().BitBtn76);
    EXPECT_EQ(dialogs.texts(), QStringList{"You haven＇t Choosed program!"});
}

// The output composed by hand after arrow keys, a letter, a right-button
// press or a call moved the selection off the shown encoder, onto another
// encoder or a device of another kind: "Select", an edit of each kind of
// node and "Delete" store into the shown encoder's section only, as they
// would with the selection left on it.
class EncoderMuxEditsAfterAMoveTest : public EncoderMuxSelectTest {
protected:
    // The tree replaces the one written by the base fixtures. The device names begin with K, A, E
    // and Z and the kinds with Q, L and D, so a typed letter leads to a device and not to a kind.
    void SetUp() override {
        EncoderMuxSelectTest::SetUp();
        // No kind node begins with the devices' letters.
        writeTree({"F", "\tQAM Modulator", "\t\tKam", "\tLow Rate Encoder(4 in 1)", "\t\tAnt", "\t\tEnc",
                   "\t\tEnc2", "\tDVB-T Modulator", "\t\tZed"});
        // Every other device gets a recognisable value in the keys that these edits write, such as
        // "o_pid of Kam". A store into the wrong section would overwrite it and show in the
        // settings file.
        for (const char* d : {"Kam", "Ant", "Enc2", "Zed"})
            for (const char* k : {"Pro_Name", "N_Pro_No", "N_pmt_pid", "N_audio_pid", "o_mux_info", "o_i_td",
                                  "o_i_pg", "o_pid"})
                set(d, k, QStringLiteral("%1 of %2").arg(QLatin1String(k), QLatin1String(d)));
    }
};

TEST_F(EncoderMuxEditsAfterAMoveTest, StoreIntoTheShownEncoder) {
    fourPrograms();
    ScriptedDialogs dialogs;
    dialogs.allowUnusedAnswers();
    selectProgram(0, dialogs);
    // Each run starts from the same file: the trees and the numbers handed
    // out drawn again from it.
    const QStringList numbers = frm->state.OutputProgramNumberTable;
    auto trees = [&] {
        frm->state.OutputProgramNumberTable = numbers;
        mux().ShowEncoderMuxInputTree();
        mux().RebuildEncoderMuxOutputTree();
    };
    // The edit runs later, inside the moves, so node and answer are copied into the inner
    // function; the parameters are gone by then. The dialogs are shared by reference.
    auto edit = [&](const char* node, const char* answer) {
        return [&, node, answer] { editNode(QString::fromUtf8(node), QString::fromUtf8(answer), dialogs); };
    };
    // Each entry has a name, a step that restores the trees and the number table, and the edit
    // itself. The restoring step is needed because the number table lives in the window's state
    // and not in the file.
    const std::vector<selectionmoves::PageEdit> edits{
        {"Select", trees,
         [&] {
             selectInput(2);
             click(mux().BitBtn73);
         }},
        {"program name", trees, edit("Program Name:CCTV1", "Ch.5")},
        {"program number", trees, edit("Program No:0001", "00a5")},
        {"PMT PID", trees, edit("PMT_PID:0100", "01a0")},
        {"audio PID", trees, edit("0103", "0104")},
        {"Delete", trees,
         [&] {
             // Drawn from the keys, the output tree follows the input order. CCTV1 is therefore
             // program 1 with two spaces here, although it was program 2 right after it was
             // selected.
             mux().TreeView9->SetSelected(find(mux().TreeView9, "Program1  CCTV1"));
             click(mux().BitBtn76);
         }},
    };
    ASSERT_EQ(frm->tree.PageDeviceName, "Enc");
    // Onto the devices around it, a kind node or the frequency point: the
    // page's device still, no section of another device or of the node's text.
    selectionmoves::RunPageEditsAround(frm->tree.TreeView1, settingsPath(), "Enc", "Enc2", "Low Rate Encoder(4 in 1)",
                                       [this] { return frm->tree.PageDeviceName; }, edits);
}

// ---- Output programs sent

TEST_F(EncoderMuxProgramsTest, SendGivesTheOutputProgramsInInputOrder) {
    // Ten programs with positions 2, 5 and 9 in the output. The one at 5 has no video and the one
    // at 9 has three audio PIDs, so the frames sent cover a zero field and a partly filled list.
    fake.change([&] {
        for (int p = 0; p < 10; ++p) {
            Program program{QStringLiteral("P%1").arg(p + 1)};
            program.inNo = program.outNo = p + 1;
            program.inPmt = program.outPmt = 0x100 + 0x10 * p;
            program.output = p == 2 || p == 5 || p == 9;
            fake.programs << program;
        }
        fake.programs[5].inVideo = fake.programs[5].outVideo = 0;
        fake.programs[9].inAudio = {0x0202, 0x0203, 0x0204};
        fake.programs[9].outAudio = {0x0302, 0x0303, 0x0304};
        fake.programCount = 10;
        fake.inputEmm = {0x0050, 0x0051};
        fake.caIds = {0x0B00, 0x0B01};
    });
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openAt(language);
        click(mux().BitBtn72);
        fake.clearSets();
        ScriptedDialogs dialogs;
        click(mux().BitBtn75);
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        // The order on the wire is the opening command 0A, the EMM PIDs, one frame per output
        // program and the closing command 08. The input EMM PIDs appear in both halves of their
        // frame.
        QList<QByteArray> expected{hexBytes("01 01 00 04 0B FF 00 0A"),
                                   hexBytes("01 01 00 04 0B FF 00 03 00 50 00 51") + QByteArray(16, '\0') +
                                       hexBytes("00 50 00 51") + QByteArray(16, '\0')};
        // The loop index goes into the frame as the position, and it is the input position, not
        // the place in the output. Program frames therefore carry 2, 5 and 9, not 0, 1 and 2.
        for (int p : {2, 5, 9})
            expected << hexBytes("01 01 00 05 0B FF 00 04") + char(p) +
                            encmuxfake::programBlock(fake.programs[p]).left(150) + '\x01';
        expected << hexBytes("01 01 00 04 0B FF 00 08");
        EXPECT_EQ(fake.sets(), expected);
        // The two commands in front shift the index: set 3 is the program at position 5, with its
        // video PIDs zero, and set 4 is the one at position 9, with three audio PIDs and an empty
        // slot.
        EXPECT_EQ(fake.sets()[3].mid(83, 4), QByteArray(4, '\0'));
        EXPECT_EQ(fake.sets()[4].mid(87, 8), hexBytes("02 02 02 03 02 04 00 00"));
        EXPECT_EQ(mux().ProgressBar14->value(), 0);
        expectButtonsOn();
        frm.reset();
    }
}

TEST_F(EncoderMuxProgramsTest, SendWithoutOutputProgramsAndASendThatFails) {
    threePrograms();
    openAt();
    click(mux().BitBtn72);
    set("Enc", "o_mux_info", QString(70, '0'));
    fake.clearSets();
    ScriptedDialogs dialogs;
    click(mux().BitBtn75);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    const QList<QByteArray> sent = fake.sets();
    // With no flag set in o_mux_info no program frame is sent, but the opening command, the EMM
    // PIDs and the closing command still go out.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], hexBytes("01 01 00 04 0B FF 00 0A"));
    EXPECT_EQ(sent[1].left(12), hexBytes("01 01 00 04 0B FF 00 03 00 50 00 00"));
    EXPECT_EQ(sent[2], hexBytes("01 01 00 04 0B FF 00 08"));

    // The closing command's reply that never comes whole: its "Read error!"
    // row, and the send ends in "Finish".
    fake.change([&] { fake.shortClosing = true; });
    // Waits are cut to one percent so that the incomplete reply does not hold up the test. The
    // alarm list is emptied as well, so the single row expected is the one this send adds.
    frm->link.WaitPercent = 1;
    frm->alarms.ListView1->Items.Clear();
    dialogs.clear();
    click(mux().BitBtn75);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0).value(2), "Read error!");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    fake.change([&] { fake.shortClosing = false; });

    // A program frame without reply: the send ends with nothing shown, no
    // "Finish".
    set("Enc", "o_mux_info", "01" + QString(68, '0'));
    // The flag stored above puts News back into the output, so there is a program frame for the
    // device to leave unanswered. Unlike an incomplete closing reply, this ends the send before
    // "Finish".
    fake.change([&] { fake.silentPrograms = true; });
    dialogs.clear();
    click(mux().BitBtn75);
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(mux().ProgressBar14->value(), 0);
    EXPECT_TRUE(mux().BitBtn75->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);

    // A value the frame cannot carry: nothing goes out.
    set("Enc", "N_pmt_pid", "0100,03G0,0400,\\");
    fake.change([&] { fake.silentPrograms = false; });
    fake.clearSets();
    dialogs.clear();
    click(mux().BitBtn75);
    // "03G0" is the second item, News's output PMT PID. The values are checked before the first
    // frame, so not even the opening command is sent and the device is not left with half an
    // update. The replies are switched on again first, so the empty list is due to the check.
    EXPECT_EQ(dialogs.texts(), QStringList{"Invalid value for output PMT PID: \"03G0\". Nothing was sent."});
    EXPECT_TRUE(fake.sets().isEmpty());
}

TEST_F(EncoderMuxProgramsTest, TheWindowAnswersDuringASend) {
    threePrograms();
    openAt();
    click(mux().BitBtn72);
    fake.change([&] { fake.delayMs = 150; });
    frm->link.IdTCPClient.setReadTimeout(2000);
    // Posted as the first wait begins, served by that same wait.
    int waits = 0, postedIn = -1, firedIn = -1;
    // Here the first wait is used whatever its length. The timer posted in it must fire before the
    // second wait is counted, which shows that the window serves events while the send is waiting.
    frm->link.OnWaitMs = [&](int) {
        if (++waits > 1)
            return;
        postedIn = waits;
        QTimer::singleShot(0, frm.get(), [&] { firedIn = waits; });
    };
    ScriptedDialogs dialogs;
    click(mux().BitBtn75);
    frm->link.OnWaitMs = nullptr;
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    ASSERT_GE(postedIn, 0);
    EXPECT_EQ(firedIn, postedIn);
}

TEST_F(EncoderMuxProgramsTest, TheMultiplexerTabTakesReadAndSendSettingOffTheToolBar) {
    openAt();
    QTabBar* tabs = page().PageControl10->tabBar();
    const auto clickTab = [tabs](int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    };
    // The encoder channels' programs appear under "Encoder" as the tab opens.
    find(mux().TreeView9, "CH1")->DeleteChildren();
    // The channel's child node was deleted above, so finding one again shows that opening the tab
    // draws it anew.
    clickTab(1);
    EXPECT_EQ(page().PageControl10->ActivePage(), page().TabSheet54);
    EXPECT_EQ(find(mux().TreeView9, "CH1")->Count(), 1);
    // The multiplexer tab has its own buttons, so the two on the tool bar are switched off while
    // it is open. The popup menu's entries stay enabled. Leaving for tab 2 or tab 0 brings the
    // tool bar back.
    EXPECT_FALSE(frm->frame.ReadButton->isEnabled());
    EXPECT_FALSE(frm->frame.SendButton->isEnabled());
    EXPECT_TRUE(frm->frame.PopRead->isEnabled());
    EXPECT_TRUE(frm->frame.PopSend->isEnabled());
    clickTab(2);
    EXPECT_TRUE(frm->frame.ReadButton->isEnabled());
    EXPECT_TRUE(frm->frame.SendButton->isEnabled());
    clickTab(1);
    clickTab(0);
    expectButtonsOn();
}

// ---- "Send Setting" of the low-rate encoder

TEST_F(EncoderMuxProgramsTest, SendSettingGivesTheClosingCommandAfterTheChannels) {
    openAt();
    fake.clearSets();
    ScriptedDialogs dialogs;
    frm->frame.SendButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    QStringList heads;
    // The first eight bytes are enough to tell the commands apart and leave out the channel
    // parameters, which are not the subject here.
    for (const QByteArray& f : fake.sets())
        heads << QString::fromLatin1(f.left(8).toHex(' '));
    // The order is 07, one parameter frame for each of the four channels, then 0B and 09. The
    // frame with 0B is compared in full afterwards, to show that it has no data behind its head.
    EXPECT_EQ(heads, (QStringList{"01 01 00 04 0b ff 00 07", "01 01 00 4b 0b ff 00 01", "01 01 00 4b 0b ff 00 01",
                                  "01 01 00 4b 0b ff 00 01", "01 01 00 4b 0b ff 00 01", "01 01 00 04 0b ff 00 0b",
                                  "01 01 00 04 0b ff 00 09"}));
    EXPECT_EQ(fake.sets()[5], hexBytes("01 01 00 04 0B FF 00 0B"));
    expectButtonsOn();
}

TEST_F(EncoderMuxProgramsTest, SendSettingStopsOnAFocusedPidEditThatRepeatsAPid) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openAt(language);
        frm->window.activateWindow();
        // An edit gets the keyboard focus only in an active window, and the check depends on which
        // edit has it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        plat::TEdit* video = page().Channels[0].video;
        QTest::mouseClick(video, Qt::LeftButton);
        ASSERT_TRUE(video->hasFocus());
        // The page keeps the text the edit had when it was entered. The refused PID is replaced by
        // this value, which is why the edit shows 0111 again after the message.
        EXPECT_EQ(page().EditEntryText, "0111");
        video->selectAll();
        QTest::keyClicks(video, "0212"); // channel 2's audio PID
        fake.clearSets();
        ScriptedDialogs dialogs;
        // Triggering the action does not move the focus, so the PID edit is still the focused one
        // when the check runs.
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "PID 重复！" : "PID repeat!"});
        EXPECT_EQ(video->Text(), "0111");
        EXPECT_TRUE(fake.sets().isEmpty());
        expectButtonsOn();

        // The same PID in an edit that is no longer focused does not count.
        video->selectAll();
        QTest::keyClicks(video, "0212");
        // Clicking the name edit moves the focus away. The repeated PID 0212 is still in the video
        // edit, yet the send now goes through.
        QTest::mouseClick(page().Channels[0].name, Qt::LeftButton);
        ASSERT_FALSE(video->hasFocus());
        dialogs.clear();
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        EXPECT_FALSE(fake.sets().isEmpty());
        frm.reset();
    }
}

// A right click on every kind of node of the input and output program trees,
// filled by a read of the device and a program selected into the output:
// neither tree has a popup menu, and nothing changes.
TEST_F(EncoderMuxSelectTest, ARightClickOnAnyProgramTreeNodeOffersNothingAndChangesNothing) {
    fourPrograms();
    {
        ScriptedDialogs dialogs;
        selectProgram(0, dialogs);
    }
    // Each row picks the first node of its tree for which the function is true. The levels differ
    // by one between the trees, because the output programs lie below a group: a PID in a list is
    // at level 3 in the input tree and at level 4 in the output tree.
    const struct Kind {
        plat::TTreeView* tree;
        const char* what;
        std::function<bool(plat::TTreeNode*)> is;
    } kinds[] = {
        {mux().TreeView7, "the root", [](plat::TTreeNode* n) { return n->Level() == 0; }},
        {mux().TreeView7, "a program", [](plat::TTreeNode* n) { return n->Level() == 1; }},
        {mux().TreeView7, "a value", [](plat::TTreeNode* n) { return n->Text().startsWith("PMT_PID:"); }},
        {mux().TreeView7, "the audio group", [](plat::TTreeNode* n) { return n->Text() == "Audio_PID"; }},
        {mux().TreeView7, "the CA system group", [](plat::TTreeNode* n) { return n->Text() == "CA_SYSTEM_ID"; }},
        {mux().TreeView7, "the ECM group", [](plat::TTreeNode* n) { return n->Text() == "ECM_PID"; }},
        {mux().TreeView7, "an audio PID", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Parent()->Text() == "Audio_PID"; }},
        {mux().TreeView7, "a CA system id", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Parent()->Text() == "CA_SYSTEM_ID"; }},
        {mux().TreeView7, "an ECM PID", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Parent()->Text() == "ECM_PID"; }},
        {mux().TreeView9, "the root", [](plat::TTreeNode* n) { return n->Level() == 0; }},
        {mux().TreeView9, "the encoder group", [](plat::TTreeNode* n) { return n->Level() == 1 && n->Index() == 0; }},
        {mux().TreeView9, "the TS group", [](plat::TTreeNode* n) { return n->Level() == 1 && n->Index() == 1; }},
        {mux().TreeView9, "an encoder channel", [](plat::TTreeNode* n) { return n->Text() == "CH1"; }},
        {mux().TreeView9, "an encoder channel's program", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Parent()->Text() == "CH1"; }},
        {mux().TreeView9, "an output program", [](plat::TTreeNode* n) { return n->Level() == 2 && n->Text().startsWith("Program"); }},
        {mux().TreeView9, "an output value", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Text().startsWith("PCR_PID:"); }},
        {mux().TreeView9, "an output audio PID", [](plat::TTreeNode* n) { return n->Level() == 4 && n->Parent()->Text() == "Audio_PID"; }},
        {mux().TreeView9, "an output ECM PID", [](plat::TTreeNode* n) { return n->Level() == 4 && n->Parent()->Text() == "ECM_PID"; }},
    };
    auto openMenus = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMenu*>(w) && w->isVisible() ? 1 : 0;
        return n;
    };
    // The trees are on this tab, and it has to be the open one for the nodes to be visible and
    // take clicks.
    page().PageControl10->SetActivePage(page().TabSheet54);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::string(qPrintable(k.tree->objectName())) + ": " + k.what);
        // Nodes under a closed parent have no rectangle to click on, so the tree is opened fully
        // first.
        k.tree->FullExpand();
        const QStringList before = nodes(k.tree, 0);
        plat::TTreeNode* node = nullptr;
        for (plat::TTreeNode* n : k.tree->Items)
            if (!node && k.is(n))
                node = n;
        // A kind that matches no node would otherwise test nothing.
        ASSERT_NE(node, nullptr);
        k.tree->scrollToItem(node);
        const QPoint at = k.tree->visualItemRect(node).center();
        QTest::mouseClick(k.tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(k.tree->viewport(), Qt::RightButton, {}, at);
        // The mouse click made by QTest does not bring a context menu event with it, so the event
        // is sent separately, at the same place. Both ways of opening a menu are covered, and the
        // pending events are handled before the checks.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, k.tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(k.tree->viewport(), &menu);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(openMenus(), 0);
        EXPECT_EQ(k.tree->Selected(), node);
        EXPECT_EQ(nodes(k.tree, 0), before);
    }
}

// Read and Search belong to the encoder they started for: whichever way
// the tree's selection is moved at their first, a middle or their last
// wait, toward a second encoder or a modulator, it is put back, their
// sections stay as they were and get no frame, and the encoder's section
// holds what a run without the move stores.
TEST_F(EncoderMuxProgramsTest, ReadAndSearchStayOnTheirEncoderWhereverTheSelectionIsMoved) {
    writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tEnc", "\t\tEnc2", "\tQAM Modulator", "\t\tQam"});
    threePrograms();
    // The two neighbours are real listeners with their own addresses, so a frame sent to the wrong
    // device would arrive and be noticed instead of failing to connect.
    testsupport::FakeTcpDevice enc2, qam;
    for (testsupport::FakeTcpDevice* d : {&enc2, &qam}) {
        d->setGreeting(testsupport::hexBytes("01 06 00 00"));
        d->start();
    }
    openAt();
    set("Enc2", "IP Address", enc2.address());
    set("Qam", "IP Address", qam.address());
    set("Enc2", "Pro_Name", "Mine,\\");
    ScriptedDialogs dialogs;
    dialogs.allowUnusedAnswers();
    int cases = 0;
    for (const auto& [name, button] : {std::pair{"Read", mux().BitBtn72}, std::pair{"Search", mux().BitBtn77}}) {
        // A lambda could not capture a structured binding before C++20, so the button is copied
        // into an ordinary variable.
        plat::TButton* b = button;
        const selectionmoves::ExchangeRow row = selectionmoves::RowBeside<testsupport::FakeTcpDevice>(
            name, "Enc", {"Enc2", "Qam"}, [this, b] { click(b); }, {&enc2, &qam});
        cases += selectionmoves::RunRow(frm->link, frm->tree.TreeView1, settingsPath(), row);
    }
    // Guards against a run in which no move was tried, which would otherwise pass without testing
    // anything.
    EXPECT_GT(cases, 0);
    expectValues({{"Enc2", "Pro_Name", "Mine,\\"}});
    EXPECT_EQ(entry("Pro_Name"), "CCTV1,News,Radio,");
}

} // namespace encodermuxprograms
