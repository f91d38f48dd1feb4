// The scrambling and encoder multiplexers' commands against a fake device on
// port 8192: the bytes on the wire, what the replies deliver, the
// acknowledgement wait, and what a refused value or a silent device does.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <vector>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// The fake sends these four bytes as its greeting and puts them before each good answer. The tests
// spoil a reply by swapping them for 01 07 00 00 (a refusal) or for garbage.
const QByteArray kHeader = hexBytes("01 06 00 00");
// The eight zero bytes come from the counted constructor because a string literal starting with a
// zero byte would convert to an empty array. "hasprog" in the same place is the negative answer.
const QByteArray kAck = QByteArray(8, '\0') + "hasrece";

// Each test first gives the fake its rules, then calls connected() and drives one page method.
// Results are checked in four places: the bytes the fake received, the returned text, the settings
// keys and the recorded waits.
class ScramblerMuxLinkTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    // Nominal lengths, in milliseconds, of the waits the link asked for since connected()
    // returned. Tests count tries by them instead of measuring time.
    std::vector<int> waits;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
        dev.setGreeting(kHeader);
        dev.start();
        set("Scr", "IP Address", dev.address());
    }
    // Opens the window, selects the scrambler and connects, so the page methods find a live link.
    // Tests that loop over cases reset frm first, and each call then builds a new window with a
    // new hook.
    PageServices& connected() {
        open();
        frm->link.OnWaitMs = [this](int ms) { waits.push_back(ms); };
        select("Scr");
        EXPECT_EQ(frm->link.ConnectTcpDevice("Scr"), 0);
        // Drops the waits made while connecting, so that the later counts cover only the command
        // under test.
        waits.clear();
        return *frm;
    }
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }
    // A get request answered with the data header, the request and the data.
    void answerGet(const QByteArray& request, const QByteArray& data, const QByteArray& header = kHeader) {
        // A whole answer echoes the request between head and data. Passing another header spoils
        // only the first four bytes and leaves the rest well formed.
        dev.addRule(FakeRule::exact(request, header + request + data));
    }
    // Returns everything the fake has received, earlier commands included, so callers compare only
    // the end of it.
    QByteArray sentAfterGreeting() const { return dev.received(); }
    int waitsOf(int ms) const { return int(std::count(waits.begin(), waits.end(), ms)); }
};

// o_pid is a list of fields split by backslashes. The four backslashes in front put 0100 in the
// fifth field, which is where this read books its PIDs.
TEST_F(ScramblerMuxLinkTest, EncoderMuxPidMapReadSkipsEmptyPairsAndBooksNewPids) {
    set("Scr", "o_pid", "\\\\\\\\0100,\\");
    // Five pairs of old and new PID, two bytes each. 00FF->1234, FF00->0000 and 0000->FFFF are
    // dropped; 0100->1234 and 0200->0021 are kept.
    answerGet(frames::EncoderMuxPidMapRequest(),
              hexBytes("00 FF 12 34  01 00 12 34  FF 00 00 00  00 00 FF FF  02 00 00 21"));
    connected();
    QString text;
    pages().encoderMuxPage().ReadEncoderMuxPidMap(text);
    EXPECT_EQ(text, "01001234,02000021,");
    // Only the new PIDs 1234 and 0021 are added, behind the 0100 already there. The old PID 0200
    // is not booked.
    EXPECT_EQ(value("Scr", "o_pid"), "\\\\\\\\0100,1234,0021,\\");
}

TEST_F(ScramblerMuxLinkTest, EncoderMuxStatusAndPidMapSend) {
    // One byte, then two big-endian four-byte numbers: 01, 00009858 = 39000 and 00000010 = 16,
    // which give "1;39000;16;".
    answerGet(frames::EncoderMuxStatusRequest(), hexBytes("01 00 00 98 58 00 00 00 10"));
    // Nine head bytes, then the pairs 0100->1234 and 0020->0030. The twelve FF bytes fill the
    // three unused pairs, so the frame has room for five whatever the text holds.
    const QByteArray pidMap = hexBytes("01 01 00 05 0B FF 00 05 05 01 00 12 34 00 20 00 30") + QByteArray(12, char(0xFF));
    dev.addRule(FakeRule::exact(pidMap, kHeader + kHeader + kHeader));
    connected();
    QString status;
    pages().encoderMuxPage().ReadEncoderMuxStatus(status);
    EXPECT_EQ(status, "1;39000;16;");
    frm->state.PidMapText = "01001234,00200030,\\";
    EXPECT_EQ(pages().encoderMuxPage().SendEncoderMuxPidMap(), 0);
    EXPECT_TRUE(sentAfterGreeting().endsWith(pidMap));
}

TEST_F(ScramblerMuxLinkTest, RateAndAcIndexes) {
    // Argument 0 takes the last four bytes, 00009858 = 39000, and divides by 100 to give 390.
    // Argument 3 takes the third byte, 07.
    answerGet(frames::ScramblerRateRequest(), hexBytes("05 06 07 04 00 00 98 58"));
    // The first byte is the number of indexes that follow: 2, then 9 and 4. The zeros behind them
    // are not listed.
    QByteArray indexes(201, '\0');
    indexes[0] = 2;
    indexes[1] = 9;
    indexes[2] = 4;
    answerGet(frames::ScramblerAcIndexesRequest(), indexes);
    connected();
    EXPECT_EQ(pages().scramblerMuxPage().ReadScramblerRate(0), 390);
    EXPECT_EQ(pages().scramblerMuxPage().ReadScramblerRate(3), 7);
    QString text;
    pages().scramblerMuxPage().ReadScramblerAcIndexes(text);
    EXPECT_EQ(text, "9,4,");
}

QByteArray associationBlock() {
    // Seven bytes an entry: program number (2), AC index (1), CA system (2), ECM PID (2). The
    // first reads as program 0001, AC 3, system 0B00, PID 1A05. Programs FFFF and 0000 mark
    // entries to skip.
    QByteArray block = hexBytes("00 01 03 0B 00 1A 05  FF FF 04 0B 00 1A 06  00 02 04 0B 00 1A 07  00 00 01 0B 00 1A 08");
    return block + QByteArray(frames::kAssociationBytes - block.size(), '\0');
}

TEST_F(ScramblerMuxLinkTest, AssociationsSkipEmptyProgramsAndMarkTheOthersEcmPidsUsed) {
    set("Scr", "o_pid", "\\\\");
    answerGet(frames::ScramblerCaAssociationsRequest(1, 0), associationBlock());
    connected();
    // The tables must be filled before the read, which only turns the flag behind a PID from 0 to
    // 1. Entry 4 of the first table is 1A05, so a PID's place is its low byte less one.
    frm->parts.scrConsole().FillEcmPidTables();
    QString text;
    pages().scramblerMuxPage().ReadScramblerCaAssociations(1, 0, text);
    EXPECT_EQ(text, "0001.3.0B00.1A05.,0002.4.0B00.1A07.,");
    const auto& ca1 = frm->parts.scrConsole().EcmPidTable[0];
    EXPECT_EQ(ca1[4], "1A05;1;");
    EXPECT_EQ(ca1[5], "1A06;0;"); // program FFFF
    EXPECT_EQ(ca1[6], "1A07;1;");
    EXPECT_EQ(ca1[7], "1A08;0;"); // program 0000
    // The read was for the first CA, so the second CA's table keeps its flags.
    EXPECT_EQ(frm->parts.scrConsole().EcmPidTable[1][4], "1B05;0;");
    // The request was for channel index 1, so the PIDs go into the second field and the first
    // stays empty.
    EXPECT_EQ(value("Scr", "o_pid"), "\\1A05,1A07,\\");
}

TEST_F(ScramblerMuxLinkTest, GivingUpDeliversNothing) {
    set("Scr", "o_pid", "\\\\");
    connected(); // the device answers nothing
    frm->parts.scrConsole().FillEcmPidTables();
    QString text = "old";
    // The text argument is written only on success. A caller that catches the error still holds
    // its former text, here "old".
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerCaAssociations(0, 0, text), plat::SocketError);
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerPidMap(0, text), plat::SocketError);
    EXPECT_EQ(text, "old");
    EXPECT_EQ(value("Scr", "o_pid"), "\\\\");
    EXPECT_EQ(frm->parts.scrConsole().EcmPidTable[0][4], "1A05;0;");
    // Giving up must leave the link free, or later exchanges would find it held.
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// A program record refused (the head alone) or answered with a head gone
// wrong before the rest of the reply is a failed read: the text stays and
// the next get is read right. Only the reads that fill the page's boxes
// and store nothing let a refusal through, delivering nothing.
TEST_F(ScramblerMuxLinkTest, AnotherHeaderAloneOrWithTheRestOfAReplyIsAFailedRead) {
    QByteArray record(frames::kProgramRecordReadBytes, '\0');
    record.replace(0, 4, "Name");
    // The device's refusal: its head alone.
    dev.addRule(FakeRule::exact(frames::ScramblerProgramRecordRequest(0, 1, 0x03), hexBytes("01 07 00 00")));
    // A head gone wrong with the rest of the reply behind it.
    answerGet(frames::ScramblerProgramRecordRequest(0, 2, 0x03), record, hexBytes("5B 5C 5A 5A"));
    // The good record is asked for with another channel and selector, so its request matches
    // neither of the spoiled rules above.
    answerGet(frames::ScramblerProgramRecordRequest(1, 2, 0x0F), record);
    for (int ca = 0; ca < 2; ++ca)
        dev.addRule(FakeRule::exact(frames::ScramblerCaSettingsRequest(ca), hexBytes("01 07 00 00")));
    dev.addRule(FakeRule::exact(frames::ScramblerCryptoPeriodRequest(), hexBytes("01 07 00 00")));
    connected();
    QString text = "old";
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerProgramRecord(0, 1, text, 0x03), plat::SocketError);
    EXPECT_EQ(text, "old");
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerProgramRecord(0, 2, text, 0x03), plat::SocketError);
    EXPECT_EQ(text, "old");
    // Nothing of the broken reply is read as the head of the next one.
    pages().scramblerMuxPage().ReadScramblerProgramRecord(1, 2, text, 0x0F);
    EXPECT_TRUE(text.startsWith("Name;;0;")) << text.toStdString();
    // The record comes back as 31 fields, each closed by a semicolon, empty ones included.
    EXPECT_EQ(text.count(';'), 31);

    text = "old";
    // The same refusal is met twice: by default it throws, while GivesNothing returns quietly. The
    // crypto period read takes the quiet way without being told to.
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerCaSettings(0, text), plat::SocketError);
    pages().scramblerMuxPage().ReadScramblerCaSettings(1, text, DevicePage::Refusal::GivesNothing);
    pages().scramblerMuxPage().ReadScramblerCryptoPeriod(text);
    EXPECT_EQ(text, "old");
}

TEST_F(ScramblerMuxLinkTest, PidMapAndAcTableReadsFailOnAnotherHeader) {
    set("Scr", "o_pid", "\\\\");
    // The data behind the garbled head is well formed. A read that ignored the head would return
    // "01000200," and book 0200, so the unchanged text and o_pid show that the head is checked
    // first.
    const QByteArray pairs = hexBytes("01 00 02 00") + QByteArray(4 * (frames::kScramblerPidPairs - 1), '\0');
    const QByteArray garbled = hexBytes("5B 5C 5A 5A");
    answerGet(frames::ScramblerPidMapRequest(0), pairs, garbled);
    answerGet(frames::ScramblerAcRecordRequest(9), QByteArray(frames::kAcRecordReadBytes, '\1'), garbled);
    answerGet(frames::EncoderMuxPidMapRequest(), QByteArray(4 * frames::kEncoderMuxPidPairs, '\1'), garbled);
    connected();
    QString text = "old";
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerPidMap(0, text), plat::SocketError);
    EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerAcRecord(9, text), plat::SocketError);
    EXPECT_THROW(pages().encoderMuxPage().ReadEncoderMuxPidMap(text), plat::SocketError);
    EXPECT_EQ(text, "old");
    EXPECT_EQ(value("Scr", "o_pid"), "\\\\");
}

// The AC indexes: the device's refusal (its head alone) and a head gone
// wrong with the rest of a reply behind it are failed reads, and the next
// get is read right.
TEST_F(ScramblerMuxLinkTest, AcIndexesRefusedOrGoneWrongFail) {
    // One index, 7: a reader that skipped the head check would deliver "7," instead of leaving
    // "old".
    QByteArray indexes(frames::kAcIndexesBytes, '\0');
    indexes[0] = 1;
    indexes[1] = 7;
    const QByteArray request = frames::ScramblerAcIndexesRequest();
    const QByteArray rate = frames::ScramblerRateRequest();
    struct Case {
        const char* what;
        QByteArray reply;
        bool fails;
    } cases[] = {
        {"refused", hexBytes("01 07 00 00"), true},
        {"head garbled", hexBytes("5B 5C 5A 5A") + request + indexes, true},
        {"another head with the reply", hexBytes("01 07 00 00") + request + indexes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rules outlive a case, so the former reply to the same request has to go before the new
        // one is added.
        dev.rules().clear();
        dev.addRule(FakeRule::exact(request, c.reply));
        answerGet(rate, hexBytes("05 06 07 04 00 00 98 58"));
        connected();
        QString text = "old";
        if (c.fails)
            EXPECT_THROW(pages().scramblerMuxPage().ReadScramblerAcIndexes(text), plat::SocketError);
        else
            pages().scramblerMuxPage().ReadScramblerAcIndexes(text);
        EXPECT_EQ(text, "old");
        // Uses the same link straight after the failure. Had the echoed request and indexes stayed
        // unread in the input, they would be taken for the head of this reply.
        EXPECT_EQ(pages().scramblerMuxPage().ReadScramblerRate(0), 390);
        frm.reset();
    }
}

TEST_F(ScramblerMuxLinkTest, CaSettingsAndCryptoPeriodReadsLogTheirSteps) {
    const QString caText = "1;10.0.0.5;5000;1;0B000001;1;6000;6001;1FF0;9F01;";
    answerGet(frames::ScramblerCaSettingsRequest(2), frames::CaSettingsBlock(caText));
    // The period is the first two bytes, 000A = 10, followed by nine bytes that do not show in the
    // text.
    answerGet(frames::ScramblerCryptoPeriodRequest(), hexBytes("00 0A") + QByteArray(9, '\0'));
    connected();
    QString ca, period;
    pages().scramblerMuxPage().ReadScramblerCaSettings(2, ca);
    pages().scramblerMuxPage().ReadScramblerCryptoPeriod(period);
    EXPECT_EQ(ca, caText);
    EXPECT_EQ(period, "10");
    // Each read adds its own entry, in call order. The number in "CA2ok1;" is the zero-based index
    // passed in, so it stands for the third CA.
    EXPECT_EQ(pages().scramblerMuxPage().Edit5->Text(), "CA2ok1;Pub ok1;");
    EXPECT_FALSE(pages().scramblerMuxPage().Edit5->isVisible());
}

TEST_F(ScramblerMuxLinkTest, ChannelInformationBooksOutputPids) {
    set("Scr", "o_pid", "\\\\");
    QByteArray info(frames::kChannelInfoBytes, '\0');
    // Bytes 48 and 49 hold 0100, which the read returns as it is. What it books in the second
    // channel's field of o_pid is 0110, that is 10 hex higher.
    info[48] = 0x01;
    info[49] = 0x00;
    answerGet(frames::ScramblerChannelInfoRequest(1, 0x0E), info);
    connected();
    QString text;
    pages().scramblerMuxPage().ReadScramblerChannelInfo(1, 6, text, 0x0E);
    EXPECT_EQ(text, "0100,");
    EXPECT_EQ(value("Scr", "o_pid"), "\\0110,\\");
}

// ---- Acknowledged sets

TEST_F(ScramblerMuxLinkTest, WaitReceivedAck) {
    const QByteArray setMux = frames::ScramblerSetMuxFrame();
    struct Case {
        const char* what;
        QByteArray reply;
        int result;
        int tries;
    } cases[] = {
        {"hasrece: done after one try", kHeader + kAck, 0, 1},
        {"hasprog: refused at once", kHeader + QByteArray(8, '\0') + "hasprog", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        dev.addRule(FakeRule::exact(setMux, c.reply));
        connected();
        ScriptedDialogs boxes;
        // Stands for a caller that already holds the link. Both an acknowledgement and a refusal
        // leave the flag at 1, so releasing it stays the caller's job; only giving up clears it.
        frm->link.DeviceBusy = 1;
        EXPECT_EQ(pages().scramblerMuxPage().SetScramblerMux(), c.result);
        EXPECT_EQ(waitsOf(200), c.tries);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 1);
        EXPECT_EQ(boxes.texts(), c.result ? QStringList{"Error!"} : QStringList{});
        // The log entry is written in both cases, so it does not tell whether the device accepted
        // the command.
        EXPECT_EQ(pages().scramblerMuxPage().Edit39->Text(), "Set_mux_ok;");
        frm.reset();
    }
}

TEST_F(ScramblerMuxLinkTest, AckOfASilentDeviceGivesUpWithTheLinkFree) {
    // The command gets its head but no acknowledgement text, so the wait runs through all its
    // tries.
    dev.addRule(FakeRule::exact(frames::ScramblerSetMuxFrame(), kHeader));
    connected();
    // 800 tries of 200 ms would be 160 seconds. Shortening the real waits keeps the test quick,
    // while the hook still reports the nominal 200.
    frm->link.WaitPercent = 1;
    frm->link.DeviceBusy = 1;
    pages().scramblerMuxPage().AckProgressFlag = 1;
    // The bar moves one step a try while AckProgressFlag is set. The range has to reach past 800,
    // since a Qt progress bar ignores values outside it.
    frm->parts.mux().ProgressBar12->setRange(0, 1000);
    ScriptedDialogs boxes;
    EXPECT_EQ(pages().scramblerMuxPage().SetScramblerMux(), 1);
    EXPECT_EQ(waitsOf(200), 800);
    // Unlike an answered command, a wait that gives up releases the link itself, even though the
    // caller had taken it.
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 800);
    EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
}

TEST_F(ScramblerMuxLinkTest, AckEndsAtOnceWhenTheLinkIsLost) {
    FakeRule rule = FakeRule::exact(frames::ScramblerSetMuxFrame(), kHeader);
    rule.action = FakeRule::Action::Drop;
    dev.addRule(rule);
    connected();
    frm->link.DeviceBusy = 1;
    ScriptedDialogs boxes;
    EXPECT_EQ(pages().scramblerMuxPage().SetScramblerMux(), 1);
    // A lost connection has to end the wait at once instead of using up the 800 tries. Two are
    // allowed because the loss may be noticed one try late.
    EXPECT_LE(waitsOf(200), 2);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxLinkTest, TsParametersCarryThePageTimePlusItsDifference) {
    const QDateTime at(QDate(2009, 3, 5), QTime(10, 20));
    const QByteArray frame = frames::ScramblerTsParametersFrame("0001;0002;38000;1;1;", at, "8");
    // 10:20 plus 8 hours is 18:20, written as digits for month, day, hour, minute and year: 03 05
    // 18 20 2009. It is checked here because the rule below is built from the same frame and would
    // hide a wrong time.
    ASSERT_TRUE(frame.endsWith("030518202009"));
    dev.addRule(FakeRule::exact(frame, kHeader + kAck));
    connected();
    // The page takes its time from this hook. With the real clock the frame would differ from the
    // rule and get no answer.
    pages().scramblerMuxPage().Clock = [at] { return at; };
    frm->parts.mux().tdttime->SetText("8");
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerTsParameters("0001;0002;38000;1;1;"), 0);
    EXPECT_TRUE(sentAfterGreeting().endsWith(frame));
    EXPECT_EQ(pages().scramblerMuxPage().Edit39->Text(), "TS1ok;");
}

TEST_F(ScramblerMuxLinkTest, ProgramRecordFromTheProgramKeys) {
    set("Scr", "O_Pro_Name", "\\");
    // Gives every key two entries, so that program index 1 exists in each; the name and audio PIDs
    // are then replaced by values worth checking.
    for (const QString& key : frames::ProgramRecordKeys())
        set("Scr", key, "1,1,\\");
    set("Scr", "O_Pro_Name", "a,ABCDEFGHIJKLMNOPQRSTUVWXYZ1234,\\");
    set("Scr", "O_audio_pid", "1,0101.0102.,\\");
    // The last two bytes are 10 hex plus the channel, then the program index. A prefix is enough,
    // as the record itself is checked below.
    dev.addRule(FakeRule::prefix(hexBytes("01 01 01 02 0A FF 00 FE 00 02 10 01"), kHeader + kAck));
    connected();
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerProgramRecord(0, 1), 0);
    // 12 head bytes and a 250-byte record. The 30-character name is cut to the 24 bytes of its
    // field.
    const QByteArray sent = sentAfterGreeting().right(262);
    EXPECT_EQ(sent.left(12).toHex(' '), "01 01 01 02 0a ff 00 fe 00 02 10 01");
    EXPECT_EQ(sent.mid(12, 24), "ABCDEFGHIJKLMNOPQRSTUVWX");
    // The audio field has room for ten two-byte PIDs; 0101 and 0102 fill two and the other sixteen
    // bytes are zero.
    EXPECT_EQ(sent.mid(12 + 96, 20).toHex(' '), (hexBytes("01 01 01 02") + QByteArray(16, '\0')).toHex(' '));
    EXPECT_EQ(pages().scramblerMuxPage().Edit39->Text(), "p ok;");
}

TEST_F(ScramblerMuxLinkTest, ValuesThatDoNotFitSendNothingAndSaySo) {
    set("Scr", "O_EMM_PID", "0100,\\");
    set("Scr", "N_EMM_PID", "10000,\\");
    set("Scr", "sf_flag", "0\\");
    connected();
    // Taken after connecting, so any byte added later comes from a value that should have been
    // refused.
    const qsizetype before = dev.received().size();
    // Each value is just past its limit: 34 hex digits are 17 bytes, 512 are 256 bytes, 65536 is
    // 10000 hex, and the MAC has five bytes instead of six. The message box must name the field.
    struct Case {
        const char* what;
        std::function<int()> send;
        const char* field;
    } cases[] = {
        {"EMM descriptor of 17 bytes",
         [&] { return pages().scramblerMuxPage().SendScramblerCaSettings(0, "1;1.2.3.4;5;6;7;0;8;9;0A;" + QString(34, 'A') + ";"); },
         "EMM descriptor"},
        {"AC data over 255 bytes", [&] { return pages().scramblerMuxPage().SendScramblerAcRecord("1," + QString(512, 'A') + ",,"); }, "AC data"},
        {"crypto period above FFFF", [&] { return pages().scramblerMuxPage().SendScramblerCryptoPeriod("65536"); }, "crypto period"},
        {"EMM PID above FFFF", [&] { return pages().scramblerMuxPage().SendScramblerChannelEmm(0); }, "EMM PID"},
        {"H.264 PID above FFFF", [&] { return pages().h264Page().SendH264EncoderParameters("0;1;0;1;0;10000;21;22;23;;0;1;1;1;;1;"); },
         "PMT PID"},
        {"QPSK MAC too short", [&] { return pages().qpskPage().SendQpskModulatorMac("0011223344"); }, "MAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs boxes;
        EXPECT_EQ(c.send(), 1);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.texts()[0].contains(c.field)) << boxes.texts()[0].toStdString();
    }
    EXPECT_EQ(dev.received().size(), before);
    // The check comes before the log entry as well as before sending, so a refused value leaves no
    // trace in the log.
    EXPECT_EQ(pages().scramblerMuxPage().Edit39->Text(), "");
}

TEST_F(ScramblerMuxLinkTest, ClearingTheAcTableWaitsThreeSecondsThroughTheWaitHook) {
    dev.addRule(FakeRule::exact(frames::ScramblerClearAcTableFrame(), kHeader + kAck));
    connected();
    EXPECT_EQ(pages().scramblerMuxPage().ClearScramblerAcTable(), 0);
    EXPECT_EQ(waitsOf(3000), 1);
}

TEST_F(ScramblerMuxLinkTest, AcRecordWithoutAcknowledgementEnablesSetAgain) {
    const QByteArray frame = frames::ScramblerAcRecordFrame("3,0A0B,,");
    dev.addRule(FakeRule::exact(frame, kHeader + QByteArray(8, '\0') + "hasprog"));
    connected();
    // Puts the button in its disabled state first, so that finding it enabled shows the failed
    // send turned it back on.
    frm->parts.mux().acset->setEnabled(false);
    ScriptedDialogs boxes;
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerAcRecord("3,0A0B,,"), 1);
    EXPECT_TRUE(frm->parts.mux().acset->isEnabled());
    EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
}

TEST_F(ScramblerMuxLinkTest, CaSettingsAndAssociationsSendLogBeforeAndAfter) {
    const QString caText = "1;10.0.0.5;5000;1;0B000001;1;6000;6001;1FF0;9F01;";
    dev.addRule(FakeRule::exact(frames::ScramblerCaSettingsFrame(1, caText), kHeader + kAck));
    dev.addRule(FakeRule::exact(frames::ScramblerCaAssociationsFrame(1, 3, "0002.4.0B00.1A07.,"), kHeader + kAck));
    connected();
    // Holds both channels' associations for the fourth CA, split by a backslash. Sending for
    // channel index 1 must pick only the second part, 0002.4.0B00.1A07.
    frm->state.CaAssociationText[3] = "0001.3.0B00.1A05.,\\0002.4.0B00.1A07.,\\";
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerCaSettings(1, caText), 0);
    EXPECT_EQ(pages().scramblerMuxPage().SendScramblerCaAssociations(1, 3), 0);
    // Each send logs once before and once after, so a single entry would mean it did not finish.
    // "AC13" is channel index 1 and CA index 3.
    EXPECT_EQ(pages().scramblerMuxPage().Edit39->Text(), "CA1ok;CA1ok;AC13ok;AC13ok;");
}

TEST_F(ScramblerMuxLinkTest, QpskModulatorMacSaysWhatTheDeviceAnswered) {
    // Eight head bytes, then the six MAC bytes. This command is settled by the reply's head alone:
    // 01 06 means success and 01 07 an error, with no "hasrece" to wait for.
    const QByteArray frame = hexBytes("01 01 00 0A 04 14 00 06 00 1A 2B 3C 4D 5E");
    dev.addRule(FakeRule::exact(frame, kHeader));
    dev.addRule(FakeRule::exact(hexBytes("01 01 00 0A 04 14 00 06 00 00 00 00 00 01"), hexBytes("01 07 00 00")));
    connected();
    ScriptedDialogs boxes;
    EXPECT_EQ(pages().qpskPage().SendQpskModulatorMac("001A2B3C4D5E"), 0);
    EXPECT_EQ(pages().qpskPage().SendQpskModulatorMac("000000000001"), 1);
    EXPECT_EQ(boxes.texts(), (QStringList{"succeed!", "Error!"}));
}

TEST_F(ScramblerMuxLinkTest, H264ParametersWaitForGreetingAndCompletion) {
    const QString text = "0;1;0;1;0;20;21;22;23;;0;1;1;1;;1;";
    // The reply is two heads in a row, and the send returns 0 once it has had both: the usual one
    // and 01 08 00 00.
    dev.addRule(FakeRule::exact(frames::H264ParameterFrame(text, 0), kHeader + hexBytes("01 08 00 00")));
    connected();
    EXPECT_EQ(pages().h264Page().SendH264EncoderParameters(text), 0);
}

} // namespace
