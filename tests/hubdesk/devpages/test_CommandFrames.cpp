// Command frames of the encoder multiplexer, the H.264 encoder and the
// scrambling multiplexer built from the pages' texts: golden bytes, the
// records both ways, and the values no frame can carry.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "platform/Codepage.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::hexBytes;
using namespace frames;

// QByteArray(const char*) stops at the first zero byte, so expected values that hold zeros add
// them separately as hex or as QByteArray(n, '\0').
QByteArray ascii(const char* s) {
    return QByteArray(s);
}

// Each row keeps a builder and the exact bytes it must give. The length fields are fixed per
// command and are not always the count of bytes that follow. The encoder PID map says 0005 and
// leaves its 20 bytes of pairs uncounted, and the H.264 network frame says 001C (28) although 34
// bytes follow. Replacing such a length with a computed one fails here.
TEST(CommandFrames, GoldenBytes) {
    // Five characters longer than the 20-byte name field, so U to Y must be missing from the
    // expected frame.
    const QString nameOf25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    // Decimal and hex fields are mixed: 8000 goes out as 00 00 1F 40, while the PID text "100" is
    // hex and goes out as 01 00. The values after 0005, such as 1230, the addresses and the MACs,
    // have no item in the expected parameter frame; the addresses travel in the network frame.
    const QString h264Text = "2;1;0;8000;3;100;0200;0300;0400;Provider;0;38000;0001;0002;" + nameOf25 +
                             ";0005;1230;7;0;192.168.1.2;10.0.0.1;10.0.0.254;255.255.255.0;1234;00-11-22-33-44-55;"
                             "66-77-88-99-AA-BB;";
    // Every item is a two-byte tag, a two-byte length and the value. The items add up to 136
    // bytes, which is the 0088 in the head, so the whole frame has 140. "Provider" has 8
    // characters and is filled to 20 with spaces, not zeros.
    const QByteArray h264 =
        hexBytes("01 01 00 88  08 00 00 01 02  08 01 00 01 01  08 02 00 01 00  08 03 00 04 00 00 1F 40"
                 "08 04 00 01 03  08 05 00 02 01 00  08 06 00 02 02 00  08 07 00 02 03 00  08 08 00 02 04 00"
                 "08 09 00 14") +
        ascii("Provider") + QByteArray(12, ' ') + hexBytes("08 0A 00 01 00  08 0B 00 04 00 00 94 70") +
        hexBytes("08 0C 00 02 00 01  08 0D 00 02 00 02  08 0E 00 14") + ascii("ABCDEFGHIJKLMNOPQRST") +
        hexBytes("08 10 00 02 00 05  08 11 00 01 07");
    // A fixed time keeps the expected text constant. The frame writes month, day, hour, minute,
    // year: 10:20 plus 8 hours gives 0305 1820 2009, and minus half an hour gives 0305 0950 2009.
    const QDateTime at(QDate(2009, 3, 5), QTime(10, 20));
    struct Case {
        const char* what;
        // A callable, so that the frame is built inside the loop, under the trace that names its
        // row.
        std::function<QByteArray()> build;
        // Unused places are part of the frame. The encoder PID map fills its free pairs with FF,
        // while the AC record fills with zeros: 2 descriptor bytes and 253 zeros make 255, and 1
        // data byte and 15 zeros make 16.
        QByteArray expected;
    } cases[] = {
        {"encoder mux PID map with two items: 8 bytes of pairs, 12 FF",
         [] { return EncoderMuxPidMapFrame("01001234,00200030,\\"); },
         hexBytes("01 01 00 05 0B FF 00 05 05  01 00 12 34 00 20 00 30") + QByteArray(12, char(0xFF))},
        {"encoder mux PID map: only the first five items",
         [] { return EncoderMuxPidMapFrame("00010002,00030004,00050006,00070008,0009000A,000B000C,\\"); },
         hexBytes("01 01 00 05 0B FF 00 05 05 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A")},
        {"encoder mux status", [] { return EncoderMuxStatusRequest(); }, hexBytes("01 02 00 04 0B FF 00 06")},
        {"encoder mux NIT section 3", [] { return EncoderMuxNitRequest(3); }, hexBytes("01 02 00 05 0B FF 00 07 03")},
        {"encoder mux input search", [] { return EncoderMuxInputSearchRequest(); }, hexBytes("01 02 00 04 0B FF 00 02")},
        {"encoder mux NIT block: the data not counted",
         [] { return EncoderMuxNitBlockFrame(2, QByteArray(1024, 'N')); },
         hexBytes("01 01 00 05 0B FF 00 06 02") + QByteArray(1024, 'N')},
        {"H.264 parameters: a 25-character name sent as its first 20, \"100\" as 0100",
         [&] { return H264ParameterFrame(h264Text, 7); }, h264},
        {"H.264 network: length 001C as the encoder takes it",
         [] { return H264NetworkFrame("192.168.1.2;10.0.0.1;10.0.0.254;255.255.255.0;1234;00-11-22-33-44-55;66:77:88:99:AA:BB;"); },
         hexBytes("01 01 00 1C 08 12 00 1E C0 A8 01 02 0A 00 00 01 0A 00 00 FE FF FF FF 00 04 D2"
                  "00 11 22 33 44 55 66 77 88 99 AA BB")},
        {"H.264 MAC", [] { return H264MacFrame("00-1A-2B-3C-4D-5E"); },
         hexBytes("01 01 00 0A 08 0F 00 06 00 1A 2B 3C 4D 5E")},
        {"H.264 block read", [] { return H264BlockRequest(); }, hexBytes("01 02 00 04 08 50 00 00")},
        {"QPSK modulator MAC", [] { return QpskModulatorMacFrame("001A2B3C4D5E"); },
         hexBytes("01 01 00 0A 04 14 00 06 00 1A 2B 3C 4D 5E")},
        // Scrambling multiplexer gets.
        {"input search CH2", [] { return ScramblerInputSearchRequest(1); }, hexBytes("01 02 00 07 0A FF 00 03 00 01 11")},
        {"output channel information", [] { return ScramblerChannelInfoRequest(0, 0x0E); },
         hexBytes("01 02 00 07 0A FF 00 03 00 0E 10")},
        {"program record 5 of CH2", [] { return ScramblerProgramRecordRequest(1, 5, 0x03); },
         hexBytes("01 02 00 08 0A FF 00 04 00 03 11 05")},
        {"output NIT section 1", [] { return ScramblerNitRequest(kOutputNitSelector, 1); },
         hexBytes("01 02 00 08 0A FF 00 04 00 05 99 01")},
        {"PID map: 11 bytes, outer length 9", [] { return ScramblerPidMapRequest(0); },
         hexBytes("01 02 00 09 0A FF 00 03 00 06 10")},
        {"CA settings of CA3: the CA byte in neither length", [] { return ScramblerCaSettingsRequest(2); },
         hexBytes("01 02 00 06 0A FF 00 02 00 08 02")},
        {"crypto period", [] { return ScramblerCryptoPeriodRequest(); }, hexBytes("01 02 00 06 0A FF 00 02 00 09")},
        {"AC record 7: outer length 0118", [] { return ScramblerAcRecordRequest(7); },
         hexBytes("01 02 01 18 0A FF 00 02 00 0A 07")},
        {"associations CH1 CA4", [] { return ScramblerCaAssociationsRequest(0, 3); },
         hexBytes("01 02 00 08 0A FF 00 04 00 0B 10 03")},
        {"rate: 10 bytes, outer length 7", [] { return ScramblerRateRequest(); }, hexBytes("01 02 00 07 0A FF 00 02 00 0D")},
        {"AC indexes", [] { return ScramblerAcIndexesRequest(); }, hexBytes("01 02 00 06 0A FF 00 02 00 11")},
        // Scrambling multiplexer sets.
        {"channel EMM PIDs", [] { return ScramblerChannelEmmFrame(1, "0100,0101,", "0200,", "3"); },
         hexBytes("01 01 00 31 0A FF 00 2D 00 01 11 01 00 01 01") + QByteArray(16, '\0') + hexBytes("02 00") +
             QByteArray(18, '\0') + hexBytes("00 03")},
        {"PID map of CH1", [] { return ScramblerPidMapFrame(0, "01001234,"); },
         hexBytes("01 01 00 09 0A FF 00 03 00 05 10 01 00 12 34") + QByteArray(60, char(0xFF))},
        {"TS parameters at 10:20 plus 8 hours",
         [&] { return ScramblerTsParametersFrame("0001;0002;38000;1;0;", at, "8"); },
         hexBytes("01 01 00 06 0A FF 00 02 00 06 00 01 00 02 00 00 94 70 01 00") + ascii("030518202009")},
        {"TS parameters, half an hour", [&] { return ScramblerTsParametersFrame("1;2;3;0;1;", at, "-0.5").right(12); },
         ascii("030509502009")},
        {"crypto period 10 s", [] { return ScramblerCryptoPeriodFrame("10"); },
         hexBytes("01 01 00 06 0A FF 00 02 00 08 00 0A") + QByteArray(9, '\0')},
        {"AC record", [] { return ScramblerAcRecordFrame("3,0A0B,C1,"); },
         hexBytes("01 01 01 18 0A FF 00 02 00 09 03 02 01 0A 0B") + QByteArray(253, '\0') + hexBytes("C1") +
             QByteArray(15, '\0')},
        {"NIT block", [] { return ScramblerNitBlockFrame(4, QByteArray(1024, 'n')); },
         hexBytes("01 01 00 07 0A FF 00 03 00 04 04") + QByteArray(1024, 'n')},
        {"clear AC table", [] { return ScramblerClearAcTableFrame(); }, hexBytes("01 01 00 06 0A FF 00 02 00 0B")},
        {"set mux", [] { return ScramblerSetMuxFrame(); }, hexBytes("01 01 00 06 0A FF 00 02 00 0E")},
        {"command 0010", [] { return ScramblerCommand0010Frame(); }, hexBytes("01 01 00 06 0A FF 00 02 00 10")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as spaced hex, so a failure shows which byte differs.
        EXPECT_EQ(c.build().toHex(' '), c.expected.toHex(' '));
    }
}

// Set frames keep their size whatever their texts hold, since short or empty fields are filled up.
TEST(CommandFrames, SetFrameSizes) {
    // Both names are empty here, yet the size is the same 140 bytes as the golden frame with full
    // names.
    EXPECT_EQ(H264ParameterFrame("0;1;0;1;0;20;21;22;23;;0;1;1;1;;1;", 0).size(), 140);
    EXPECT_EQ(ScramblerCaSettingsFrame(0, "1;1.2.3.4;5;6;00000007;0;8;9;0A;;").size(), 48);
    // An empty association list still sends the whole table.
    EXPECT_EQ(ScramblerCaAssociationsFrame(1, 0, "").size(), 502);
    // The same 284 bytes as the golden AC record: 10 of head, the index, two length bytes, 255 and
    // 16.
    EXPECT_EQ(ScramblerAcRecordFrame("1,,,").size(), 284);
}

// Gives every key of the record a value that can be built, so a test overrides just the fields it
// looks at. The keys picked out by the condition get "1" and the rest stay empty; an empty text is
// accepted and becomes zeros in the record.
QMap<QString, QString> programItems() {
    QMap<QString, QString> items;
    for (const QString& k : ProgramRecordKeys())
        items.insert(k, k.endsWith("stat") || k.startsWith("EIT") || k == "running_status" || k == "Pro_Type" ||
                                k == "CA_State"
                            ? "1"
                            : QString());
    return items;
}

// Builds a record, checks fields at their byte offsets, wraps it in a frame, and then reads a
// reply of nearly the same layout back into text.
TEST(CommandFrames, ProgramRecord) {
    QMap<QString, QString> items = programItems();
    items["O_Pro_Name"] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"; // 30 characters
    items["N_Pro_Name"] = "News";
    items["O_Pro_No"] = "1";
    // PID texts are hex, so "100" must appear as 01 00 at offset 83 and not as decimal 100 (00
    // 64).
    items["N_pmt_pid"] = "100";
    items["O_video_pid"] = "0200";
    // A list in one field: each PID ends with a dot, and the field has room for ten of them in 20
    // bytes.
    items["O_audio_pid"] = "0101.0102.";
    // The largest value four bytes can hold; a signed conversion would not bring it back as
    // 4294967295.
    items["ECM_PID_stat"] = "4294967295";
    const QByteArray r = ProgramRecordBlock(items);
    // The later checks and the edited copy index fixed offsets, so the test stops here if the size
    // is wrong.
    ASSERT_EQ(r.size(), 250);
    // The name field has 24 bytes, so a 30-character name loses its last six.
    EXPECT_EQ(r.left(24), ascii("ABCDEFGHIJKLMNOPQRSTUVWX"));
    EXPECT_EQ(r.mid(24, 24), ascii("News") + QByteArray(20, '\0'));
    EXPECT_EQ(r.mid(48, 5).toHex(' '), "01 01 01 01 01");
    // Four two-byte values from offset 77: O_Pro_No is 0001 and N_pmt_pid, the fourth, is 0100.
    EXPECT_EQ(r.mid(77, 8).toHex(' '), "00 01 00 00 00 00 01 00");
    EXPECT_EQ(r.mid(91, 2).toHex(' '), "02 00");
    EXPECT_EQ(r.mid(96, 20).toHex(' '), (hexBytes("01 01 01 02") + QByteArray(16, '\0')).toHex(' '));
    // Four bytes of ECM_PID_stat, then the single two-byte value that closes a record being sent.
    EXPECT_EQ(r.mid(244, 6).toHex(' '), "ff ff ff ff 00 01");

    const QByteArray frame = ScramblerProgramRecordFrame(1, 3, r);
    EXPECT_EQ(frame.size(), 262);
    // 262 bytes less the first four give the outer length 0102 (258), and less another four the
    // inner length 00FE (254). Channel index 1 is written as 11, and 03 is the record number.
    EXPECT_EQ(frame.left(12).toHex(' '), "01 01 01 02 0a ff 00 fe 00 02 11 03");

    // The record as read: the same layout, then two closing values.
    QByteArray read = r.left(248) + hexBytes("00 07 01 00");
    // The byte right after N_pmt_pid. A value found nowhere else shows that it comes out as its
    // own decimal field.
    read[85] = char(9);
    // A record read has 252 bytes, two more than one sent, because it closes with two values: 0007
    // and 0100 read as decimal 7 and 256. PIDs come out as four hex digits and the other numbers
    // as decimal.
    EXPECT_EQ(ProgramRecordText(read),
              "ABCDEFGHIJKLMNOPQRSTUVWX;News;1;1;1;1;1;;0001;0000;0000;0100;9;0000;0000;0;0200;;1;"
              "0101.0102.;;1;;;1;;;;4294967295;7;256;");
}

// Chinese characters take two bytes each in code page 936. A cut in the middle of one would leave
// half a character in the field, so the name ends before it and the gap is filled.
TEST(CommandFrames, NamesCutAtWholeCharacters) {
    const QString wide = QString(19, 'a') + QStringLiteral("中文"); // 19 + 2 + 2 bytes
    // After 19 letters one byte is free, too little for the next character, so the fill byte takes
    // it.
    EXPECT_EQ(FixedName(wide, 20, ' '), QByteArray(19, 'a') + ' ');
    // With 21 bytes the first character fits exactly and no fill is needed.
    EXPECT_EQ(FixedName(wide, 21, ' '), QByteArray(19, 'a') + plat::toCp936(QStringLiteral("中")));
    EXPECT_EQ(FixedName(QString(23, 'b') + QStringLiteral("节目"), 24, '\0'), QByteArray(23, 'b') + '\0');
    EXPECT_EQ(FixedName(QStringLiteral("节目"), 24, '\0').left(4), plat::toCp936(QStringLiteral("节目")));
}

// Text to block and back must give the same text, so the inputs are already in the form the reader
// writes: eight hex digits for the long code, four for the PID.
TEST(CommandFrames, CaSettingsAndAssociationsRoundTrip) {
    // The two ends of the range: a descriptor that fills its 16 bytes, and one that is empty with
    // all numbers zero.
    for (const char* text : {"1;192.168.0.10;5000;1;0B000001;1;6000;6001;1FF0;9F0102030405060708090A0B0C0D0E0F;",
                             "0;0.0.0.0;0;0;00000000;0;0;0;0000;;"}) {
        SCOPED_TRACE(text);
        const QByteArray block = CaSettingsBlock(text);
        ASSERT_EQ(block.size(), kCaSettingsBytes);
        EXPECT_EQ(CaSettingsText(block), text);
    }
    // From offset 18: the PID 0A widened to two bytes, the descriptor length 2, its two bytes,
    // then 14 zeros that fill the 16 places.
    EXPECT_EQ(CaSettingsBlock("1;1.2.3.4;5;6;7;0;8;9;0A;C1C2;").mid(18).toHex(' '),
              (hexBytes("00 0A 02 C1 C2") + QByteArray(14, '\0')).toHex(' '));

    QString part;
    // Item 70, for example, is "0046.70.0B00.1A46.,": the first, third and fourth parts are hex
    // and the second is decimal. The upper case matches what the reader writes.
    for (int i = 1; i <= 70; ++i)
        part += QStringLiteral("%1.%2.0B00.%3.,").arg(i, 4, 16, QChar('0')).arg(i % 256).arg(0x1A00 + i, 4, 16).toUpper();
    const QByteArray block = AssociationsBlock(part);
    ASSERT_EQ(block.size(), kAssociationBytes);
    QStringList ecm;
    EXPECT_EQ(AssociationsText(block, ecm), part);
    // The reader also collects one entry for each association it finds.
    EXPECT_EQ(ecm.size(), 70);
    // One item takes seven bytes, 2 + 1 + 2 + 2; the eighth byte already belongs to the next
    // place, which is empty.
    EXPECT_EQ(AssociationsBlock("0001.3.0B00.1A05.,").left(8).toHex(' '), "00 01 03 0b 00 1a 05 00");
}

TEST(CommandFrames, RepliesIntoTexts) {
    QStringList pids;
    // Pairs of four bytes each. Those starting with 00FF, FFFF and FF00 are left out; only 0100 to
    // 1234 gives an item, and its second half goes into the list.
    EXPECT_EQ(PidMapPairsText(hexBytes("00 FF 12 34  01 00 12 34  FF FF 00 00  FF 00 00 20"), pids), "01001234,");
    EXPECT_EQ(pids, QStringList{"1234"});

    // One byte, then two four-byte values: 00 00 98 58 is 39000, and four FF must be read as
    // unsigned.
    EXPECT_EQ(EncoderMuxStatusText(hexBytes("05 00 00 98 58 FF FF FF FF")), "5;39000;4294967295;");
    // The 390 is a hundredth of the 39000 in the last four bytes.
    EXPECT_EQ(ScramblerRateValue(hexBytes("00 05 06 0F 00 00 98 58"), 0), 390);
    EXPECT_EQ(ScramblerRateValue(hexBytes("00 05 06 0F 00 00 98 58"), 4), 7);

    // Laid out as in the frame that sets it, without the index: two length bytes, 255 bytes from
    // offset 2 and 16 from offset 257, 273 in all.
    QByteArray ac(273, '\0');
    ac[0] = 2;
    ac[1] = 1;
    ac[2] = char(0x0A);
    ac[3] = char(0x0B);
    ac[257] = char(0xC1);
    EXPECT_EQ(AcRecordText(3, ac), "3,0A0B,C1,");
    ac[0] = 0;
    // With a descriptor length of 0 both the index and the descriptor are dropped from the text,
    // and only the data part remains.
    EXPECT_EQ(AcRecordText(3, ac), "C1,");
    ac[1] = char(0xFF); // a count past the descriptor stays within it
    // 16 bytes as 32 hex digits and the closing comma, although the count byte says 255.
    EXPECT_EQ(AcRecordText(3, ac).size(), 33);

    QByteArray info(70, '\0');
    // Bytes 2 and 3 together are 0102, which item 2 shows as decimal 258.
    info[2] = 1;
    info[3] = 2;
    info[6] = char(0x9C);
    info[7] = char(0x40); // 40000 × 10 kbit/s
    info[48] = 1;
    info[51] = char(0x20);
    // Each row names the item asked for and its text. Item 3 is 40000 divided by 100, and item 6
    // lists the two PIDs set at offsets 48 and 50.
    const struct {
        int item;
        const char* text;
    } items[] = {{2, "258"}, {3, "400"}, {4, ""}, {6, "0100,0020,"}, {7, "0"}};
    for (const auto& i : items) {
        // A new list for each item, so that it holds only what this call added.
        QStringList out;
        EXPECT_EQ(ChannelInfoText(info, i.item, 1, out), i.text) << i.item;
        if (i.item == 6) {
            // Item 6 also returns each PID raised by hex 10: 0100 becomes 0110 and 0020 becomes
            // 0030.
            EXPECT_EQ(out, (QStringList{"0110", "0030"}));
        }
    }

    // A count byte and room for 200 one-byte indexes; only as many as the count says are read.
    QByteArray idx(201, '\0');
    idx[0] = 3;
    idx[1] = 1;
    idx[2] = 7;
    // Above 127, so it would come out negative if the byte were read as signed.
    idx[3] = char(200);
    EXPECT_EQ(AcIndexesText(idx), "1,7,200,");

    // Zeros except for a few marked bytes, so a field read from the wrong offset shows up in the
    // text.
    QByteArray block(101, '\0');
    block[0] = 2;
    block[8] = 1;
    // Bytes 67 and 68 give 0123, which is shown as "123" without its leading zero, unlike the
    // PIDs, which keep four digits.
    block[67] = 1;
    block[68] = 0x23;
    block[71] = char(192);
    // First byte of an address, shown as 192.0.0.0.
    block[94] = char(0xAB);
    const QString text = H264BlockText(block, ':');
    EXPECT_EQ(text.count(';'), 26);
    EXPECT_TRUE(text.startsWith("2;0;0;0;0;0100;0000;0000;0000;;0;0;0000;0000;;0000;123;0;0;192.0.0.0;")) << text.toStdString();
    // The first of the two closing MACs ends at offset 94 and the second fills the last six bytes.
    // The separator is the one passed in.
    EXPECT_TRUE(text.endsWith(";00:00:00:00:00:AB;00:00:00:00:00:00;")) << text.toStdString();

    // The verdict is found in the text behind eight leading bytes: "hasrece" gives 0 and "hasprog"
    // gives 1.
    EXPECT_EQ(AckResult(QByteArray(8, 'x') + "hasrece"), 0);
    EXPECT_EQ(AckResult(QByteArray(8, 'x') + "hasprog"), 1);
}

// A value that does not fit its field must stop the build with BadValue. Cutting or wrapping it
// would send the device a well-formed frame with a wrong setting.
TEST(CommandFrames, ValuesThatDoNotFitBuildNothing) {
    const QString ca = "1;1.2.3.4;5;6;7;0;8;9;0A;;";
    // Replaces one field of the valid CA settings text, so that the changed field is the only
    // reason to refuse. Fields count from 1; the closing semicolon survives because split and join
    // keep the empty last part.
    auto caWith = [&](int field, const QString& v) {
        QStringList f = ca.split(';');
        f[field - 1] = v;
        return f.join(';');
    };
    const struct {
        const char* what;
        // The limits are tested one step past the edge: 256 for one byte, 4294967296 for four, 17
        // descriptor bytes where 16 fit, and 512 hex digits, which are 256 data bytes where 255
        // fit.
        std::function<QByteArray()> build;
    } cases[] = {
        {"hex text that is not hex", [] { return ScramblerTsParametersFrame("00G1;0002;1;0;0;", QDateTime::currentDateTime(), "0"); }},
        {"two-byte value above FFFF", [] { return ScramblerTsParametersFrame("10000;0002;1;0;0;", QDateTime::currentDateTime(), "0"); }},
        {"one-byte decimal above 255", [] { return ScramblerTsParametersFrame("1;2;3;256;0;", QDateTime::currentDateTime(), "0"); }},
        {"four-byte decimal above 4294967295", [] { return ScramblerTsParametersFrame("1;2;4294967296;0;0;", QDateTime::currentDateTime(), "0"); }},
        {"decimal that is no number", [] { return ScramblerCryptoPeriodFrame("ten"); }},
        {"time difference that is no number", [] { return ScramblerTsParametersFrame("1;2;3;0;0;", QDateTime::currentDateTime(), "x"); }},
        {"EMM descriptor of 17 bytes", [&] { return ScramblerCaSettingsFrame(0, caWith(10, QString(34, 'A'))); }},
        {"EMM descriptor of odd digits", [&] { return ScramblerCaSettingsFrame(0, caWith(10, "ABC")); }},
        {"ECMG IP part above 255", [&] { return ScramblerCaSettingsFrame(0, caWith(2, "1.2.3.256")); }},
        {"AC data of 256 bytes", [] { return ScramblerAcRecordFrame("1," + QString(512, '0') + ",,"); }},
        {"AC index above 255", [] { return ScramblerAcRecordFrame("256,00,,"); }},
        {"association ECM PID not hex", [] { return ScramblerCaAssociationsFrame(0, 0, "0001.3.0B00.1X05.,"); }},
        {"PID map item not eight digits", [] { return ScramblerPidMapFrame(0, "0100123,"); }},
        {"H.264 video rate above 4294967295",
         [] { return H264ParameterFrame("0;1;0;4294967296;0;20;21;22;23;;0;1;1;1;;1;", 0); }},
        {"H.264 PID above FFFF", [] { return H264ParameterFrame("0;1;0;1;0;12345;21;22;23;;0;1;1;1;;1;", 0); }},
        {"MAC of eleven digits", [] { return QpskModulatorMacFrame("001A2B3C4D5"); }},
        {"program record PID not hex", [] {
             QMap<QString, QString> items = programItems();
             // The first PID is good and the second is not, so one bad item must refuse the whole
             // record.
             items["O_audio_pid"] = "0101.zz.";
             return ProgramRecordBlock(items);
         }},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.build(), BadValue) << c.what;
}

} // namespace
