// Register writes of the two-output multiplexer: the set frames on the
// wire, the first reply, the completion wait.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTimer>

namespace {

const QString kSlots29 = QString(29, ',') + "\\";

class MuxCommandTest : public TwoMuxFixture {
protected:
    testsupport::ScriptedDialogs dialogs;

    // The one frame the command wrote.
    QByteArray sent(const QString& code, int number, bool expectSent = true) {
        fake.ClearLog();
        EXPECT_EQ(two().MuxCommand(code, number), expectSent) << code.toStdString();
        const QList<QByteArray> sets = fake.Sets();
        EXPECT_EQ(sets.size(), expectSent ? 1 : 0) << code.toStdString();
        // The completion after the first reply, as the callers wait for it.
        if (expectSent) {
            EXPECT_EQ(two().WaitMuxAck(), 1) << code.toStdString();
        }
        return sets.value(0);
    }
    static QByteArray ffs(int n) { return QByteArray(n, char(0xFF)); }
};

TEST_F(MuxCommandTest, FramesOfTheNumberCodes) {
    openOnDevice();
    struct Case {
        const char* code;
        int number;
        QByteArray frame;
    } cases[] = {
        {"36", 0, hexBytes("01 01 00 04 03 36 00 00")},
        {"37", 2, hexBytes("01 01 00 05 03 37 00 01 02")},
        {"28", 1, hexBytes("01 01 00 06 03 28 00 02 00 01")},
        {"2B", 0xFFFF, hexBytes("01 01 00 06 03 2B 00 02 FF FF")},
        {"2C", 38000, hexBytes("01 01 00 08 03 2C 00 04 00 00 94 70")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sent(c.code, c.number).toHex(' '), c.frame.toHex(' ')) << c.code;
    // Outside the table, or a number the two bytes cannot carry: nothing.
    dev.clearReceived();
    for (auto [code, number] : {std::pair{"32", 0}, std::pair{"31", 3}, std::pair{"30", 0}, std::pair{"28", 65536},
                                std::pair{"2A", -1}, std::pair{"fe", 0}})
        sent(code, number, false);
    EXPECT_TRUE(dev.received().isEmpty());
}

TEST_F(MuxCommandTest, ChannelSelectionBlocks) {
    openOnDevice();
    QString flags(480, '0');
    flags[120 + 1 - 1] = flags[120 + 3 - 1] = '1'; // input 3, programs 1 and 3, output 1
    flags[120 + 30 + 1 - 1] = '1';                  // input 3, program 1, output 2
    setKey("o_mux_info", flags);
    setKey("i_audio_number", "\\\\1,0,2,\\\\\\\\\\\\");
    setKey("i_ca_number", "\\\\0,0,1,\\\\\\\\\\\\");
    setKey("o_emm_pid_Count", "2\\0\\4\\0\\0\\0\\0\\0\\");

    const QByteArray f = sent("12", 0);
    ASSERT_EQ(f.size(), 48);
    EXPECT_EQ(f.left(8).toHex(' '), hexBytes("01 01 00 2C 03 12 00 28").toHex(' '));
    QByteArray data = hexBytes("02 00 00 00 05 00 00 00 01") + QByteArray(31, '\0');
    data[9] = 3;  // program 1: one audio PID, no CA system, PCR and video
    data[11] = 5; // program 3: two audio PIDs, one CA system
    data[39] = 4;
    EXPECT_EQ(f.mid(8).toHex(' '), data.toHex(' '));

    // Register 0x10: channel 1's EMM count first, 0 last.
    const QByteArray first = sent("10", 0);
    EXPECT_EQ(uint8_t(first.at(8)), 2);
    EXPECT_EQ(uint8_t(first.at(47)), 0);

    // A refused selection: "Message Error!" in a plain box; the frame went
    // and its completion is waited for all the same.
    dialogs.answer(plat::MsgResult::OK);
    fake.ClearLog();
    fake.FailSet(0x10, 1, FakeTwoOutputMux::Fault::WrongHeader);
    EXPECT_TRUE(two().MuxCommand("10", 0));
    EXPECT_EQ(dialogs.texts(), QStringList{"Message Error!"});

    // An EMM count that is no number: nothing goes out.
    setKey("o_emm_pid_Count", "2\\0\\\\\\\\\\\\");
    sent("13", 0, false);
    EXPECT_TRUE(frm->link.IdTCPClient.connected());
}

TEST_F(MuxCommandTest, OutputNamesAndProgramNumbers) {
    openOnDevice();
    setKey("o_i_td", "0,0,1," + QString(26, ',') + "\\" + kSlots29);
    setKey("o_i_pg", "0,1,0," + QString(26, ',') + "\\" + kSlots29);
    setKey("oprogram_id", "0001,,0003," + QString(26, ',') + "\\" + kSlots29);
    const QString longName = QString("A") + QString(15, QChar(0x8282)); // 1 + 30 bytes
    setKey("oprogram_name", "ABC,," + longName + "," + QString(26, ',') + "\\" + kSlots29);
    setKey("o_program_provider_name", "P1,," + QString(35, 'x') + "," + QString(26, ',') + "\\" + kSlots29);

    // Program numbers: 0001, FF (slot 2 has no number), 0003.
    EXPECT_EQ(sent("70", 0).mid(8).toHex(' '), (hexBytes("00 01 FF FF 00 03") + ffs(54)).toHex(' '));

    // Slot 2 has no number: two names are sent, each in 30 bytes.
    const QByteArray names = sent("30", 1);
    ASSERT_EQ(names.size(), 908);
    EXPECT_EQ(names.mid(8, 30), QByteArray("ABC") + ffs(27));
    // The two-byte characters are cut whole: 29 bytes, never half of one.
    EXPECT_EQ(names.mid(38, 30), plat::toCp936(QString("A") + QString(14, QChar(0x8282))) + ffs(1));
    EXPECT_EQ(names.mid(68), ffs(840));

    const QByteArray providers = sent("30", 2);
    ASSERT_EQ(providers.size(), 968);
    EXPECT_EQ(providers.mid(8, 30), QByteArray("P1") + ffs(28));
    EXPECT_EQ(providers.mid(38, 30), QByteArray(30, 'x')); // 35 bytes sent as the first 30
    // Name lengths, then provider lengths, never more than the field carries.
    EXPECT_EQ(providers.mid(908, 30).toHex(' '), (hexBytes("03 1D") + QByteArray(28, '\0')).toHex(' '));
    EXPECT_EQ(providers.mid(938, 30).toHex(' '), (hexBytes("02 1E") + QByteArray(28, '\0')).toHex(' '));
}

TEST_F(MuxCommandTest, PidMapRegistersOfAnEmptyInput) {
    openOnDevice();
    const QByteArray in = sent("1A", 0);
    EXPECT_EQ(in.left(8), hexBytes("01 01 04 04 03 1A 04 00"));
    EXPECT_EQ(in.mid(8), hexBytes("00 02 FF FF").repeated(256));
    const QByteArray out = sent("22", 0);
    EXPECT_EQ(out.left(8), hexBytes("01 01 04 7C 03 22 04 78"));
    EXPECT_EQ(out.mid(8), ffs(1144));

    // A map that cannot be made: nothing is sent and the key is named.
    setKey("o_i_td", "9," + QString(28, ',') + "\\" + kSlots29);
    setKey("o_i_pg", "0," + QString(28, ',') + "\\" + kSlots29);
    sent("18", 0, false);
    EXPECT_TRUE(two().LastMuxError.contains("o_i_td")) << two().LastMuxError.toStdString();
}

TEST_F(MuxCommandTest, CompletionWaitReadsPastTheFirstReply) {
    openOnDevice();
    int tries = 0;
    frm->link.OnWaitMs = [&tries](int ms) { tries += ms == 1000 ? 1 : 0; };
    // The frame written without its first reply read: 01 06 00 00, then 01 07 00 00.
    frm->link.IdTCPClient.write(hexBytes("01 01 00 04 03 36 00 00"));
    ASSERT_TRUE(dev.waitForReceived(8, 5000));
    EXPECT_EQ(two().WaitMuxAck(), 1);
    EXPECT_EQ(tries, 2);
}

TEST_F(MuxCommandTest, SilentDeviceWaitKeepsTheWindowServedAndEndsWhenTheUserMovesOn) {
    openOnDevice(false, {"\t\tMux2"});
    fake.SetNoCompletion(true);
    frm->link.WaitPercent = 1; // a try waits 10 ms for the reply
    frm->link.TwoMuxBusy = 1;  // the caller's hold
    ASSERT_TRUE(two().MuxCommand("36", 0));

    int tries = 0;
    frm->link.OnWaitMs = [&tries](int ms) { tries += ms == 1000 ? 1 : 0; };
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The window's timers keep firing; at the 20th the user clicks
        // another device (a node merely selected leaves the page, and the
        // device it waits for, as they are).
        if (++ticks == 20)
            clickNode("Mux2");
    });
    timer.start(5);
    EXPECT_EQ(two().WaitMuxAck(), 0);
    EXPECT_GE(ticks, 20);
    EXPECT_GT(tries, 1);
    EXPECT_LT(tries, TwoOutputMux::MuxAckTries);
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 1); // still the caller's

    // A lost link ends the wait at once.
    select("Mux");
    tries = 0;
    dev.dropConnections();
    EXPECT_EQ(two().WaitMuxAck(), 0);
    EXPECT_LE(tries, 2);

    // A command whose reply never comes leaves the caller's hold alone.
    EXPECT_FALSE(two().MuxCommand("36", 0));
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 1);
    frm->link.TwoMuxBusy = 0;
}

TEST_F(MuxCommandTest, WindowClosedEndsTheWait) {
    openOnDevice();
    fake.SetNoCompletion(true);
    frm->link.WaitPercent = 1;
    ASSERT_TRUE(two().MuxCommand("36", 0));
    QTimer::singleShot(30, [this] { frm->link.Closing = true; });
    EXPECT_EQ(two().WaitMuxAck(), 0);
    frm->link.Closing = false;
}

} // namespace
