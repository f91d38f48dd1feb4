// The scrambling multiplexer's "Send Setting" sequence, the input searches
// and the encoder multiplexer's PID map grid against fake devices: the
// frames on the wire and their order, the progress bars, the questions and
// messages, and what a refused or missing acknowledgement does.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/StringGrid.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeNitMux.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WarningLog.h"

#include <QLabel>

#include <vector>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// Every scripted reply starts with this header, which is also the device's greeting. An
// acknowledgement is the header, eight zero bytes and "hasrece"; a refusal has "hasfail" in the
// same place.
const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kAck = QByteArray(8, '\0') + "hasrece";
// The four prefixes below are ten bytes long each, so byte 10 of a request is the first one that
// varies. In each, the second length is four less than the first: 0x31 and 0x2D, or 0x0102 and
// 0x00FE.
const QByteArray kAssociations = hexBytes("01 01 00 08 0A FF 00 04 00 0A");
const QByteArray kEmm = hexBytes("01 01 00 31 0A FF 00 2D 00 01");
const QByteArray kProgram = hexBytes("01 01 01 02 0A FF 00 FE 00 02");
const QByteArray kNitBlock = hexBytes("01 01 00 07 0A FF 00 03 00 04");

// "1" at the given positions (1..140), "0" elsewhere.
QString flagsAt(std::initializer_list<int> positions) {
    QString flags(140, QLatin1Char('0'));
    // Positions count from 1 while the string counts from 0. The first 70 flags belong to channel
    // 1 and the next to channel 2, so position 71 is the first program of channel 2. A position
    // outside 1 to 140 would write outside the string's contents.
    for (int p : positions)
        flags[p - 1] = QLatin1Char('1');
    return flags;
}

// n items of one value, each ended by ",".
QString items(int n, const QString& value) {
    QString out;
    // The separator also follows the last item: items(3, "1") gives "1,1,1,".
    for (int i = 0; i < n; ++i)
        out += value + QLatin1Char(',');
    return out;
}

// Runs the page of one stored device, "Scr", against a fake TCP device. A test stores its settings
// and adds the device's rules, calls connected() to open the window and link, then calls the
// page's method directly and compares the requests received, the boxes and the state left behind.
class MuxTransfersTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    // The values of the two send progress bars at each 200 ms wait.
    std::vector<int> barAtWait, bar13AtWait;
    // Counts over the whole test, since connected() does not reset it. A test that opens several
    // windows sets it to zero after each connect.
    int waits200 = 0;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
        dev.setGreeting(kHeader);
        dev.start();
        set("Scr", "IP Address", dev.address());
        set("Scr", "o_pid", "\\\\\\\\\\");
    }
    // Opens a new window on the stored settings and links it to the fake device. A test that loops
    // over cases destroys the window with frm.reset() before calling this again.
    PageServices& connected() {
        open();
        // The wait hook is the only view into a running send: it samples both bars while the page
        // waits for an acknowledgement. Only waits of exactly 200 ms count, so the tests' own
        // WaitMs(20) leaves the samples alone. The hook goes in before the connect and stays for
        // the life of the window.
        frm->link.OnWaitMs = [this](int ms) {
            if (ms != 200)
                return;
            ++waits200;
            barAtWait.push_back(frm->parts.mux().ProgressBar12->value());
            bar13AtWait.push_back(frm->parts.mux().ProgressBar13->value());
        };
        select("Scr");
        EXPECT_EQ(frm->link.ConnectTcpDevice("Scr"), 0);
        frm->link.DeviceBusy = 1; // as the page handler holds it
        return *frm;
    }
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }

    // Three programs on channel 1 and ten on channel 2, with every key a
    // program record needs.
    void thirteenPrograms() {
        // Commas end the items and a backslash ends each channel's group, so a value here reads as
        // three items, a backslash, ten items, a backslash. The settings after the loop have to
        // follow it, so that they win for any key the loop has also filled. A second call restores
        // a value that a test has spoiled.
        for (const QString& key : frames::ProgramRecordKeys())
            set("Scr", key, items(3, "1") + "\\" + items(10, "1") + "\\");
        set("Scr", "O_Pro_No", "0101,0102,0103,\\" + items(10, "0201") + "\\");
        set("Scr", "O_EMM_PID", "0100,\\0200,\\");
        set("Scr", "N_EMM_PID", "0100,\\0200,\\");
        set("Scr", "sf_flag", "0\\0\\");
        set("Scr", "o_mux_info", flagsAt({1, 2, 3, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80}));
    }
    // Acknowledges every set command of the sequence; the rate reads 38.5.
    void acknowledgeAll() {
        // The rules match by prefix where the rest of the command varies with channel and program,
        // and exactly where the command is fixed. A test that wants one command to fail adds its
        // own narrower rule before calling this.
        testsupport::ServeScramblerNit(dev, std::make_shared<testsupport::KeptNitBlocks>());
        for (const QByteArray& start : {kAssociations, kEmm, kProgram})
            dev.addRule(FakeRule::prefix(start, kHeader + kAck));
        dev.addRule(FakeRule::exact(frames::ScramblerCommand0010Frame(), kHeader + kAck));
        dev.addRule(FakeRule::exact(frames::ScramblerSetMuxFrame(), kHeader + kAck));
        // The reply repeats the request and then carries the rate in its last two bytes: 0x0F0A is
        // 3850, shown as 38.5 Mbps.
        const QByteArray rate = frames::ScramblerRateRequest();
        dev.addRule(FakeRule::exact(rate, kHeader + rate + hexBytes("00 00 00 00 00 00 0F 0A")));
    }
    // The requests by what they are: "AC c/ca", "NIT b", "0010", "EMM c", "P c/p", "MUX", "RATE".
    QStringList sequence() const {
        // Channels are sent as 0x10 and 0x11 and named here from 0, so a program request with
        // bytes 11 03 becomes "P 1/3", the fourth program of channel 2. A NIT block number is
        // taken as it is. A request of no known kind is listed in hex, so an unexpected frame
        // makes the comparison fail visibly instead of being dropped.
        QStringList out;
        for (const QByteArray& r : dev.requests()) {
            auto b = [&r](int i) { return int(uint8_t(r.at(i))); };
            if (r.startsWith(kAssociations))
                out << QStringLiteral("AC %1/%2").arg(b(10) - 0x10).arg(b(11));
            else if (r.startsWith(kEmm))
                out << QStringLiteral("EMM %1").arg(b(10) - 0x10);
            else if (r.startsWith(kNitBlock))
                out << QStringLiteral("NIT %1").arg(b(10));
            else if (r.startsWith(kProgram))
                out << QStringLiteral("P %1/%2").arg(b(10) - 0x10).arg(b(11));
            else if (r == frames::ScramblerCommand0010Frame())
                out << "0010";
            else if (r == frames::ScramblerSetMuxFrame())
                out << "MUX";
            else if (r == frames::ScramblerRateRequest())
                out << "RATE";
            else
                out << QString::fromLatin1(r.toHex(' '));
        }
        return out;
    }
    // The 28 requests of a complete send: eight associations (two channels by four CAs), the NIT
    // block, 0010, each channel's EMM command followed by its programs, then MUX and two rate
    // requests. The associations of both channels come before any program.
    static QStringList fullSequence() {
        QStringList s;
        for (int c = 0; c < 2; ++c)
            for (int ca = 0; ca < 4; ++ca)
                s << QStringLiteral("AC %1/%2").arg(c).arg(ca);
        s << "NIT 0" << "0010" << "EMM 0" << "P 0/0" << "P 0/1" << "P 0/2" << "EMM 1";
        for (int p = 0; p < 10; ++p)
            s << QStringLiteral("P 1/%1").arg(p);
        s << "MUX" << "RATE" << "RATE";
        return s;
    }
};

// The return value 1 stands for the question answered with No. The busy flag, taken in
// connected(), has to be released on this path too.
TEST_F(MuxTransfersTest, EmptySelectionAsksFirstAndNoSendsNothing) {
    set("Scr", "o_mux_info", QString(140, '0'));
    connected();
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::No);
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerSettings(), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "No program continue(Y/N)?");
    EXPECT_EQ(boxes.last().buttons, plat::MsgButtons::YesNo);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    // Gives a frame sent by mistake time to reach the device; without the wait, the check for no
    // data could pass too early.
    frm->link.WaitMs(20);
    EXPECT_TRUE(dev.received().isEmpty());
}

TEST_F(MuxTransfersTest, SendsEveryFrameInOrderAndStepsTheBarsByTheProgramsCounted) {
    thirteenPrograms();
    acknowledgeAll();
    connected();
    // Disabled beforehand, so that finding it enabled at the end proves the send gave it back.
    frm->frame.SendButton->setEnabled(false);
    ScriptedDialogs boxes;
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerSettings(), 0);
    EXPECT_EQ(sequence(), fullSequence());
    // Channel 1: a step before its programs and one after. Channel 2: one
    // before, one at the eighth program counted over both channels (its
    // fifth), one after.
    std::vector<int> expected(9, 0);        // associations, NIT
    expected.insert(expected.end(), 1, 0);  // EMM of channel 1
    expected.insert(expected.end(), 3, 1);  // its three programs
    expected.insert(expected.end(), 1, 2);  // EMM of channel 2
    expected.insert(expected.end(), 5, 3);  // programs 1-5 of channel 2
    expected.insert(expected.end(), 5, 4);  // programs 6-10
    expected.insert(expected.end(), 1, 5);  // SetScramblerMux
    EXPECT_EQ(barAtWait, expected);
    EXPECT_EQ(bar13AtWait, expected);
    EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 0);
    EXPECT_EQ(frm->parts.mux().ProgressBar13->value(), 0);
    EXPECT_EQ(pages().scramblerMuxPage().AckProgressFlag, 1);
    EXPECT_EQ(pages().scramblerMuxPage().scs_out_rate->text(), "  Rate: 38.5 Mbps");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_TRUE(frm->frame.SendButton->isEnabled());
    EXPECT_EQ(boxes.texts(), QStringList{"Finish"});
}

// A stored value too large for its field leaves out the one command it
// belongs to, named in the message; every other command goes out.
TEST_F(MuxTransfersTest, AValueThatDoesNotFitLeavesOutItsCommandOnly) {
    // 1FFFF needs 17 bits. The messages count channels and programs from 1 and sequence() from 0,
    // so "Program 2 of CH1" is "P 0/1".
    struct Case {
        const char* key;
        QString value;
        const char* leftOut; // in sequence()
        const char* message;
    } cases[] = {
        {"N_EMM_PID", "1FFFF,\\0200,\\", "EMM 0",
         "Invalid value for EMM PID: \"1FFFF\". The EMM settings of CH1 were not sent."},
        {"N_pmt_pid", "1,1FFFF,1,\\" + items(10, "1") + "\\", "P 0/1",
         "Invalid value for N_pmt_pid: \"1FFFF\". Program 2 of CH1 was not sent."},
    };
    thirteenPrograms();
    acknowledgeAll();
    connected();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Puts back the value spoiled by the previous case, so that each run leaves out one
        // command only. The window and link stay open over the cases; the received requests are
        // therefore cleared and the busy flag, released by each send, is taken again.
        thirteenPrograms();
        set("Scr", c.key, c.value);
        dev.clearReceived();
        frm->link.DeviceBusy = 1;
        ScriptedDialogs boxes;
        EXPECT_EQ(pages().scramblerMuxPage().SendScramblerSettings(), 0);
        QStringList expected = fullSequence();
        expected.removeOne(QString::fromLatin1(c.leftOut));
        EXPECT_EQ(sequence(), expected);
        EXPECT_EQ(boxes.texts(), (QStringList{c.message, "Finish"}));
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

// The check runs over the checked programs before the first frame. Program 0101 is covered by CA2
// and 0102 is not, so the message names the second one: by its name, or by its new number 0202
// when the name is empty. The result is 0 here, unlike the 1 of a declined question.
TEST_F(MuxTransfersTest, AProgramWithoutAcStopsBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        int language;
        QString names;
        QString message;
    } cases[] = {
        {"by name", 0, "News,Sport,\\\\", "scrambled program:\"Sport\"not associated with AC!"},
        {"by number without a name", 0, "News,,\\\\", "scrambled program:\"0202\"not associated with AC!"},
        {"in Chinese", 1, "News,体育,\\\\", "加扰节目：”体育“没有设置AC关联！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("Scr", "o_mux_info", flagsAt({1, 2}));
        set("Scr", "o_i_td", "0,0,");
        set("Scr", "o_i_pg", "0,1,");
        set("Scr", "O_Pro_No", "0101,0102,\\\\");
        set("Scr", "N_Pro_No", "0201,0202,\\\\");
        set("Scr", "N_Pro_Name", c.names);
        connected();
        // The tree has to be built after the window is open and before the send. The language is
        // set on each new window as well.
        frm->parts.mux().BuildPmtCatTreeScrambler(); // both shown checked
        frm->text.LanguageFlag = c.language;
        pages().scramblerMuxPage().CaSwitches[1]->SetItemIndex(0); // CA2 on, covering only 0101
        frm->state.CaAssociationText[1] = "0101.3.0B00.1B05.,\\\\";
        frm->frame.SendButton->setEnabled(false);
        ScriptedDialogs boxes;
        EXPECT_EQ(pages().scramblerMuxPage().SendScramblerSettings(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        frm->link.WaitMs(20);
        EXPECT_TRUE(dev.received().isEmpty());
        frm.reset();
    }
}

// A refusal ends its wait on the first turn, so the count stays at the 25 of a clean send. With no
// acknowledgement, the one wait of that command becomes 800: 24 + 800. In both cases every later
// command still goes out and the result is 0.
TEST_F(MuxTransfersTest, ARefusedOrSilentCommandLetsTheSequenceGoOnAndTheLogNamesIt) {
    struct Case {
        const char* what;
        FakeRule rule;
        int waits; // the 200 ms waits of the acknowledgements
        const char* logged; // the step the log names
    } cases[] = {
        {"program 4 of channel 2 refused",
         FakeRule::prefix(kProgram + hexBytes("11 03"), kHeader + QByteArray(8, '\0') + "hasfail"), 25,
         "CH2 program 4"},
        // Its wait gives up after 800 tries; the rest follows.
        {"no acknowledgement of the first EMM command", FakeRule::prefix(kEmm + hexBytes("10"), kHeader), 24 + 800,
         "EMM CH1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        dev.clearReceived();
        // Has to come before acknowledgeAll(), whose broader prefixes match the same request: the
        // narrower rule must be met first for the failure to reach the page.
        dev.addRule(c.rule);
        thirteenPrograms();
        acknowledgeAll();
        connected();
        // Shortens the real waiting, while the hook is still given the nominal 200 ms, so the
        // counts do not change.
        frm->link.WaitPercent = 1;
        frm->frame.SendButton->setEnabled(false);
        waits200 = 0;
        ScriptedDialogs boxes;
        const testsupport::WarningLog log;
        EXPECT_EQ(pages().scramblerMuxPage().SendScramblerSettings(), 0);
        EXPECT_EQ(sequence(), fullSequence());
        EXPECT_EQ(waits200, c.waits);
        // "Finish" alone; the log names the step.
        EXPECT_EQ(boxes.texts(), (QStringList{"Error!", "Finish"}));
        const QStringList lines = log.containing("not acknowledged by");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(QString::fromLatin1(c.logged))) << lines[0].toStdString();
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 0);
        frm.reset();
    }
}

// The third association, "AC 0/2", gets only a header before the link drops. Its missing
// acknowledgement gives the "Error!" box, and sending the fourth raises the exception, so no
// "Finish" follows.
TEST_F(MuxTransfersTest, ALinkLostDuringTheSequenceRaisesAtTheNextFrame) {
    FakeRule lost = FakeRule::prefix(kAssociations + hexBytes("10 02"), kHeader);
    lost.action = FakeRule::Action::Drop; // after the header
    dev.addRule(lost);
    thirteenPrograms();
    acknowledgeAll();
    connected();
    frm->link.WaitPercent = 1;
    waits200 = 0;
    ScriptedDialogs boxes;
    EXPECT_THROW(pages().scramblerMuxPage().SendScramblerSettings(), plat::SocketError);
    EXPECT_EQ(sequence(), fullSequence().mid(0, 3));
    // An upper bound, as the loss may be noticed a turn later: one wait for each of the two
    // acknowledged commands and at most two for the third.
    EXPECT_LE(waits200, 4);
    EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
}

// ---- Input searches

TEST_F(MuxTransfersTest, ScramblerSearchAddsTheChannelsBitOnPrograms) {
    // The result is the seven characters after the header and nine zero bytes. "hasprog" sets bit
    // 4 for channel 1 and bit 8 for channel 0; "noprogs" sets none. Each case has its own window,
    // so the bits do not add up to 12.
    struct Case {
        int channel;
        const char* found;
        int mask;
    } cases[] = {{1, "hasprog", 4}, {0, "hasprog", 8}, {1, "noprogs", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        dev.rules().clear();
        dev.addRule(FakeRule::exact(frames::ScramblerInputSearchRequest(c.channel),
                                    kHeader + QByteArray(9, '\0') + c.found));
        connected();
        // A value other than 0, so that the check below shows the search resetting the bar.
        frm->parts.mux().ProgressBar12->setValue(3);
        ScriptedDialogs boxes;
        QString text;
        pages().scramblerMuxPage().SearchScramblerInput(c.channel, text);
        EXPECT_EQ(text, c.found);
        EXPECT_EQ(frm->state.ScramblerProgramMask, c.mask);
        EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 0);
        EXPECT_EQ(boxes.count(), 0u);
        frm.reset();
    }
}

TEST_F(MuxTransfersTest, SearchesGiveUpAfter800TriesOrAtOnceOnALostLink) {
    struct Case {
        const char* what;
        bool encoder;
        bool dropped;
        int language;
        const char* message;
    } cases[] = {
        {"scrambler, silent", false, false, 0, "   Error!"},
        {"encoder, silent, Chinese", true, false, 1, "   错误!"},
        {"scrambler, link lost", false, true, 0, "   Error!"},
        {"encoder, link lost", true, true, 0, "   Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        const QByteArray request =
            c.encoder ? frames::EncoderMuxInputSearchRequest() : frames::ScramblerInputSearchRequest(1);
        FakeRule rule = FakeRule::exact(request, kHeader);
        if (c.dropped)
            rule.action = FakeRule::Action::Drop;
        dev.addRule(rule);
        connected();
        frm->link.WaitPercent = 1;
        frm->text.LanguageFlag = c.language;
        // Leaves room for the 400 steps of a search that gives up, which a smaller maximum would
        // not show.
        frm->parts.mux().ProgressBar12->setRange(0, 1000);
        frm->parts.mux().BitBtn77->setEnabled(false);
        waits200 = 0;
        ScriptedDialogs boxes;
        QString text;
        if (c.encoder)
            pages().encoderMuxPage().SearchEncoderMuxInput(text);
        else
            pages().scramblerMuxPage().SearchScramblerInput(1, text);
        EXPECT_EQ(text, "");
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        EXPECT_EQ(frm->state.ScramblerProgramMask, 0);
        if (c.dropped) {
            // A lost link has to end the search at once instead of using up the 800 tries.
            EXPECT_LE(waits200, 2);
        } else {
            EXPECT_EQ(waits200, 800);
            if (!c.encoder) {
                EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 400); // every second turn
            }
        }
        // The button was disabled above. A failed encoder search enables it again; the scrambler
        // search does not touch it.
        EXPECT_EQ(frm->parts.mux().BitBtn77->isEnabled(), c.encoder);
        frm.reset();
    }
}

TEST_F(MuxTransfersTest, EncoderSearchGivesTheTwoCharactersOfAReplyThatArrivesInPieces) {
    // The first piece stops halfway through the six zero bytes before the text, so a search that
    // took it for the whole reply would miss "OK". The second piece follows after a delay.
    dev.addRule(FakeRule::exact(frames::EncoderMuxInputSearchRequest(),
                                {{kHeader + hexBytes("00 00 00"), 0}, {hexBytes("00 00 00") + "OK", 30}}));
    connected();
    frm->parts.mux().BitBtn77->setEnabled(false);
    ScriptedDialogs boxes;
    QString text;
    pages().encoderMuxPage().SearchEncoderMuxInput(text);
    EXPECT_EQ(text, "OK");
    EXPECT_EQ(frm->parts.mux().ProgressBar11->maximum(), 4);
    EXPECT_EQ(frm->parts.mux().ProgressBar11->value(), 0);
    // Unlike a failed search, a successful one leaves the button disabled.
    EXPECT_FALSE(frm->parts.mux().BitBtn77->isEnabled());
    EXPECT_EQ(boxes.count(), 0u);
}

// ---- Encoder multiplexer PID map

TEST_F(MuxTransfersTest, PidMapGridShowsOldAndNewPidsUnderHeadingsOfTheLanguage) {
    struct Case {
        int language;
        const char* oldHeading;
        const char* newHeading;
    } cases[] = {
        {0, "     Old_PID(Hex)", "     New_PID(Hex)"},
        {1, "      旧PID(Hex)", "      新PID(Hex)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        dev.rules().clear();
        const QByteArray request = frames::EncoderMuxPidMapRequest();
        // After the repeated request come records of four bytes, old PID then new PID. 0100/1234
        // and 0021/0031 are kept; FFFF/FFFF, 0000/0000 and FFFF/0000 are skipped. The kept ones
        // close up, so the third record lands in grid row 2, below the headings in row 0.
        dev.addRule(FakeRule::exact(request, kHeader + request +
                                                 hexBytes("01 00 12 34  FF FF FF FF  00 21 00 31  00 00 00 00  FF FF 00 00")));
        connected();
        frm->text.LanguageFlag = c.language;
        plat::TStringGrid* grid = pages().encoderMuxPage().StringGrid3;
        grid->SetCells(0, 3, "0999"); // left from an earlier read
        pages().encoderMuxPage().ShowEncoderMuxPidMap();
        // The grid takes the column first; this takes the row first, so the checks read in table
        // order.
        auto cell = [grid](int r, int col) { return grid->Cells(col, r); };
        EXPECT_EQ(frm->state.PidMapText, "01001234,00210031,\\");
        EXPECT_EQ(cell(0, 0), c.oldHeading);
        EXPECT_EQ(cell(0, 1), c.newHeading);
        EXPECT_EQ(QStringList({cell(1, 0), cell(1, 1), cell(2, 0), cell(2, 1)}),
                  QStringList({"0100", "1234", "0021", "0031"}));
        // Covers the stale "0999" in row 3, just below the two kept records: a read has to clear
        // the rows it does not fill.
        for (int r = 3; r < grid->RowCount(); ++r)
            EXPECT_EQ(cell(r, 0) + cell(r, 1), "") << r;
        frm.reset();
    }
}

} // namespace
