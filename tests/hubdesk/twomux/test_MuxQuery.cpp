// Register reads of the two-output multiplexer: the input read with its
// EMM tables and program table into the settings, and the result codes.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/twomux/MuxFrames.h"
#include "hubdesk/twomux/MuxValues.h"
#include "platform/SocketError.h"
#include "tests/hubdesk/twomux/MuxTestData.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"

namespace {

// Eight entries, one for each input, each ended by a backslash. A read of input 3 should replace
// only "old", so the other markers show whether a neighbouring entry was disturbed.
const QString kEntries8 = "e1\\e2\\old\\e4\\e5\\e6\\e7\\e8\\";
// Three program items plus these 27 empty ones make the 30 slots that the padded lists hold.
const QString k27 = QString(27, ',');

class MuxQueryTest : public TwoMuxFixture {
protected:
    // CH1 with 0100, 0100, 0101 and CH2 with 0200 as EMM PIDs; CH3 with the
    // three programs in its first reply and empty records after them.
    void serveInputs() {
        fake.SetRegister(0x08, channelInfo({0x100, 0x100, 0x101}));
        fake.SetRegister(0x09, channelInfo({0x200}));
        for (int r = 0x0A; r <= 0x0F; ++r)
            fake.SetRegister(r, channelInfo({}));
        // An input read asks for its program table register three times, so the replies are queued
        // in that order.
        fake.SetRegisterSeries(0x02, {programReply(threePrograms()), programReply({}), programReply({})});
        for (const QString& k : twomux::InputProgramKeys())
            set("Mux", k, kEntries8);
    }
    // The text starts as "before", so an expected empty result proves that MuxQuery cleared it and
    // did not just leave it alone.
    QString query(const QString& code, int part = 0) {
        QString text = "before";
        two().MuxQuery(code, part, text);
        return text;
    }
};

TEST_F(MuxQueryTest, InputReadMakesElevenExchangesAndWritesEntryThreeAndTheEmmKeys) {
    openOnDevice();
    serveInputs();
    // An empty text is the result of a good input read as well as of a failed one; the stored keys
    // below tell them apart.
    EXPECT_EQ(query("2"), "");

    QByteArray expected;
    for (int r : {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x02, 0x02, 0x02})
        expected += twomux::GetRequest(r);
    EXPECT_EQ(dev.received().toHex(' '), expected.toHex(' '));
    // Spelled out by hand because the comparison above builds its expectation with GetRequest and
    // would not notice a wrong frame layout. Byte 5 is the register, here 08.
    EXPECT_EQ(expected.left(8), hexBytes("01 02 00 04 03 08 00 00"));

    auto entry3 = [](const QString& e) { return "e1\\e2\\" + e + "\\e4\\e5\\e6\\e7\\e8\\"; };
    // Equal input PIDs share an output PID: 0100 twice gives 0020 twice, 0101 gives 0021 and input
    // 2's 0200 gives 0023. o_pid repeats the joined list for each of the two outputs. In the audio
    // and CA lists a dot ends each value and a comma each program, so "0102.0103.,0112.,," means
    // two, one and none.
    expectValues({
        {"Mux", "i_emm_pid", "0100,0100,0101,\\0200,\\\\\\\\\\\\\\"},
        {"Mux", "i_emm_pid_count", "3\\1\\0\\0\\0\\0\\0\\0\\"},
        {"Mux", "o_emm_pid_Count", "3\\1\\0\\0\\0\\0\\0\\0\\"},
        {"Mux", "o_emm_pid", "0020,0020,0021,\\0023,\\\\\\\\\\\\\\"},
        {"Mux", "o_pid", "0020,0020,0021,0023,\\0020,0020,0021,0023,\\"},
        {"Mux", "iprogram_id", entry3("0065,0066,0067,")},
        {"Mux", "iprogram_name_ca_state", entry3("0,1,0,")},
        {"Mux", "iprogram_name", entry3(QStringLiteral("节目,B,C,") + k27)},
        {"Mux", "i_pmt_pid", entry3("0100,0110,0120,")},
        {"Mux", "i_pcr_pid", entry3("0101,0111,1FFF,")},
        {"Mux", "i_video_pid", entry3("0101,1FFF,1FFF,")},
        {"Mux", "i_audio_number", entry3("2,1,0,")},
        {"Mux", "i_audio_pid", entry3("0102.0103.,0112.,," + k27)},
        {"Mux", "i_ca_number", entry3("0,2,0,")},
        {"Mux", "i_ca_system_id", entry3(",0B00.0C00.,," + k27)},
        {"Mux", "i_ecm_pid", entry3(",0201.0202.,," + k27)},
        {"Mux", "i_program_provider_name", entry3(",Prov,," + k27)},
    });
    // The names are stored in code page 936 as the device sent them.
    EXPECT_TRUE(readBytes(settingsPath()).contains(plat::toCp936(QStringLiteral("\\节目,B,C,"))));
}

TEST_F(MuxQueryTest, ProgramsWithoutPcrOrVideoPidKeepTheirItemsWhateverTheHardwareVersion) {
    openOnDevice();
    for (const char* version : {"181", "not a number", ""}) {
        SCOPED_TRACE(version);
        // Served again on every pass, which also puts the old entries back, so no pass can succeed
        // on values written by the one before.
        serveInputs();
        frm->tree.HardwareVersionText = version;
        fake.ClearLog();
        EXPECT_EQ(query("2"), "");
        EXPECT_EQ(twomux::Field(key("i_pcr_pid"), '\\', 3), "0101,0111,1FFF,");
        EXPECT_EQ(twomux::Field(key("i_video_pid"), '\\', 3), "0101,1FFF,1FFF,");
    }
}

// The settings must stay untouched even when most of the read went well: the third program table
// reply is the last of eleven exchanges, so ten good replies have to be dropped with it.
TEST_F(MuxQueryTest, AFailedExchangeLeavesEveryKeyAsItWas) {
    openOnDevice();
    struct Case {
        const char* what;
        int reg;
        int nth;
        FakeTwoOutputMux::Fault fault;
        bool throws;
    } cases[] = {
        {"wrong header in the third program table reply", 0x02, 3, FakeTwoOutputMux::Fault::WrongHeader, false},
        {"wrong header in a channel information", 0x0B, 1, FakeTwoOutputMux::Fault::WrongHeader, false},
        {"link lost in the second program table reply", 0x02, 2, FakeTwoOutputMux::Fault::Drop, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case ends by disconnecting, so the next one needs a new connection before it can
        // query.
        if (!frm->link.IdTCPClient.connected())
            ASSERT_EQ(frm->link.ConnectTcpDevice("Mux"), 0);
        serveInputs();
        // Taken after serveInputs, which itself writes to the settings.
        const QByteArray before = readBytes(settingsPath());
        fake.ClearLog();
        fake.FailGet(c.reg, c.nth, c.fault);
        // A lost link reaches the caller as an exception, while a wrong header only gives an empty
        // text.
        if (c.throws)
            EXPECT_THROW(query("2"), plat::SocketError);
        else
            EXPECT_EQ(query("2"), "");
        EXPECT_EQ(readBytes(settingsPath()), before);
        fake.FailGet(c.reg, 0, c.fault);
        frm->link.IdTCPClient.disconnect(); // the rest of a refused reply stays behind
    }
}

TEST_F(MuxQueryTest, ResultCodesConvertTheReplyData) {
    openOnDevice();
    const QByteArray ff = hexBytes("FF");
    // Thirty names of 30 bytes, filled up with FF. ABC starts the second slot at offset 30 and the
    // zero byte the third at offset 60. The result is an empty name, ABC and a name of one NUL
    // character; the empty slots after them add no commas.
    QByteArray names(900, char(0xFF));
    names.replace(30, 3, "ABC");
    names[60] = 0;
    QByteArray numbers;
    // Unlike the names, unused numbers stay in the result as FFFF, so there are always 30 items.
    for (int i = 0; i < 30; ++i)
        numbers += i < 2 ? QByteArray::fromHex(i == 0 ? "0001" : "00A0") : hexBytes("FF FF");
    // For selection flags, byte 0 is skipped and each four-byte group gives 30 flags, lowest bit
    // first: 05 becomes "101" and then 27 zeros. The top two bits of a group are dropped, so FF FF
    // FF FF gives 30 ones.
    struct Case {
        const char* code;
        int part;
        int reg;
        QByteArray data;
        QString result;
    } cases[] = {
        {"10", 0, 0x10, QByteArray(9, '\0'), QString(60, '0')},
        {"10", 0, 0x10, hexBytes("00 FF FF FF FF 00 00 00 01"), QString(30, '1') + "1" + QString(29, '0')},
        {"11", 0, 0x11, hexBytes("00 00 00 00 05 00 00 00 02"), "101" + QString(27, '0') + "01" + QString(28, '0')},
        {"1F", 0, 0x1F, ff.repeated(1024), QString(2048, 'F')},
        {"20", 0, 0x20, QByteArray(1024, '\x12') + QByteArray(120, '\x34'), QString("1212").repeated(512) + QString("3434").repeated(60)},
        {"28", 0, 0x28, hexBytes("FF FF"), "65535"},
        {"2B", 0, 0x2B, hexBytes("00 01"), "1"},
        {"2C", 0, 0x2C, hexBytes("00 00 9C 40"), "40000"},
        {"2D", 0, 0x2D, hexBytes("80 00 00 00"), "-2147483648"},
        {"30", 1, 0x30, ff.repeated(900), ""},
        {"31", 2, 0x31, names, QString(",ABC,") + QChar(0) + ","},
        {"33", 0, 0x33, hexBytes("00 00 27 10"), "16"}, // 10000 packets: 15.04, odd, rounded up
        {"34", 0, 0x34, hexBytes("00 00 0B B8"), "4"},  // 3000: 4.512, even, kept
        {"70", 0, 0x70, numbers, "0001,00A0," + QString("FFFF,").repeated(28)},
        {"80", 0, 0x80, hexBytes("02 05"), "205"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fake.SetRegister(c.reg, c.data);
        fake.ClearLog();
        EXPECT_EQ(query(c.code, c.part), c.result);
        // Each code costs exactly one read, of the register with the same number.
        EXPECT_EQ(fake.Gets(), QList<int>{c.reg});
    }
    // No code of the query, or a names read without its part: nothing sent.
    dev.clearReceived();
    // Part 3 is refused like part 0, since names exist for parts 1 and 2, and the lower-case "1a"
    // does not count as a code.
    for (auto [code, part] : {std::pair{"8", 0}, std::pair{"32", 0}, std::pair{"30", 0}, std::pair{"30", 3},
                              std::pair{"1a", 0}, std::pair{"FE", 0}})
        EXPECT_EQ(query(code, part), "") << code;
    EXPECT_TRUE(dev.received().isEmpty());
}

TEST_F(MuxQueryTest, RepliesThatDoNotFitGiveNothingAndTheNextReplyStillReads) {
    openOnDevice();
    struct Case {
        const char* what;
        const char* code;
        int reg;
        QByteArray data;
        int announced;
    } cases[] = {
        {"selection flags shorter than 9 bytes", "10", 0x10, QByteArray(5, '\0'), -1},
        {"a PID table of 1000 bytes", "18", 0x18, QByteArray(1000, '\0'), -1},
        {"a second PID table under 1024 bytes", "20", 0x20, QByteArray(800, '\0'), -1},
        {"a second PID table of 1100 bytes", "20", 0x20, QByteArray(1100, '\0'), -1},
        {"names under 900 bytes", "30", 0x30, QByteArray(899, 'a'), -1},
        {"a reply longer than the buffer", "80", 0x80, QByteArray(1400, '\x02'), -1},
        {"an identity of one byte", "80", 0x80, hexBytes("02"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.SetRegister(c.reg, c.data, c.announced);
        // Part 1 matters to the names read, code 30, which without it would give an empty text
        // before reaching the reply under test.
        EXPECT_EQ(query(c.code, 1), "");
        // Bytes left over from the rejected reply would be taken for the start of this one, so
        // reading 01 82 as "182" shows that the stream is in step again.
        fake.SetRegister(0x80, hexBytes("01 82"));
        EXPECT_EQ(query("80"), "182");
    }
    // The input read keeps its fixed sizes whatever L says.
    fake.SetRegister(0x08, channelInfo({0x100}), 2);
    for (int r = 0x09; r <= 0x0F; ++r)
        fake.SetRegister(r, channelInfo({}), 0);
    fake.SetRegisterSeries(0x00, {programReply({}), programReply({}), programReply({})});
    EXPECT_EQ(query("0"), "");
    // Input 1 keeps its single PID and the seven other inputs are stored as empty entries, eight
    // backslashes in all.
    EXPECT_EQ(key("i_emm_pid"), "0100,\\\\\\\\\\\\\\\\");
}

} // namespace
