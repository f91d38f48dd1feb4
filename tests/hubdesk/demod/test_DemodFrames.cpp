// The demodulators' frames and reply decoders as exact bytes: requests,
// tuner and TS data frames, status forms by version, the program record
// both ways, pass-through and EMM slots, the send steps and the NIT frame.
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "platform/Codepage.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using testsupport::hexBytes;

// The values run 0 to 250 and repeat every 251 bytes, a period that does not line up with 188-byte
// packets, so a piece that is swapped, repeated or shifted shows in a comparison. 0xFF never
// occurs, which keeps section bytes apart from the 0xFF filling after them.
QByteArray sectionOf(int n) {
    QByteArray s(n, '\0');
    for (int k = 0; k < n; ++k)
        s[k] = char(k % 251);
    return s;
}

// The MPEG transport stream's null packet: sync byte 47, PID 1FFF, payload without adaptation
// field, continuity counter 0, and 0xFF through the rest of the 188 bytes.
QByteArray nullPacket() {
    QByteArray p(188, char(0xFF));
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = char(0xFF);
    p[3] = 0x10;
    return p;
}

TEST(DemodFrames, RequestsAndFixedFramesAreTheDevicesBytes) {
    struct Row {
        QByteArray built;
        const char* bytes;
    };
    // In these short frames bytes 2-3 are a big-endian count of what follows them and bytes 6-7
    // count the payload: 00 0D is 13 = 4 + 9. Byte 4 tells the models apart, 05 or 06. Channel and
    // program selectors are added to a base, so channel 3 begins as 10 + 3 = 13. Tuner numbers go
    // as 16 bits (12000 is 2E E0) and the TS rate as 24 (150000 is 02 49 F0). The tuner form with
    // a sixth field sends one more byte while its counts stay 0D and 09.
    const Row rows[] = {
        {demod::GetRequest(demod::FourChannel, 3), "01 02 00 05 05 FF 00 01 03"},
        {demod::GetRequest(demod::SixChannel, 0x51), "01 02 00 05 06 FF 00 01 51"},
        {demod::ProgramRequest(2, 7), "01 02 00 06 06 FF 00 02 32 07"},
        {demod::PassPidRequest(5), "01 02 00 06 06 FF 00 01 45"},
        {demod::BeginChannelFrame(3), "01 01 00 06 06 FF 00 02 61 13"},
        {demod::EndChannelFrame(), "01 01 00 07 06 FF 00 03 60 6F 6B"},
        {demod::ApplyOutputFrame(), "01 01 00 05 06 FF 00 01 52"},
        {demod::OkReply(), "01 03 00 06 06 FF 00 02 6F 6B"},
        {demod::TunerFrame(demod::SixChannel, 2, "12000;27500;10750;1;0;", false),
         "01 01 00 0D 06 FF 00 09 02 2E E0 6B 6C 29 FE 01 00"},
        {demod::TunerFrame(demod::FourChannel, 4, "3000;1000;15000;0;1;1;", true),
         "01 01 00 0D 05 FF 00 09 04 0B B8 03 E8 3A 98 00 01 01"},
        {demod::TsDataFrame("0001;00A2;150000;"), "01 01 00 0D 06 FF 00 09 51 00 01 00 A2 02 49 F0"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.built, hexBytes(r.bytes)) << r.bytes;
}

// A builder throws before it returns any bytes, so the caller has no half-built frame to send. The
// rows cover a letter inside a decimal, 70000 as a value past 16 bits, and letters that are no hex
// digits in each kind of PID list.
TEST(DemodFrames, FrameValuesNotInTheirFormSendNothing) {
    EXPECT_THROW(demod::TunerFrame(6, 1, "12x00;27500;10750;1;0;", false), frames::BadValue);
    EXPECT_THROW(demod::TunerFrame(6, 1, "70000;27500;10750;1;0;", false), frames::BadValue);
    EXPECT_THROW(demod::TsDataFrame("00G1;0001;38000;"), frames::BadValue);
    EXPECT_THROW(demod::EmmPidFrame(0, "01X0,"), frames::BadValue);
    EXPECT_THROW(demod::PassPidFrame(0, "0100ZZZZ"), frames::BadValue);
}

TEST(DemodFrames, EmmAndPassThroughSlots) {
    // Channel index 2: the new PIDs are the old ones + 0x20.
    const QByteArray emm = demod::EmmPidFrame(2, "0100,0101,");
    // 49 bytes are the 9-byte head and two blocks of ten 2-byte slots: the old PIDs from byte 9,
    // the new ones from byte 29. Unused slots are zero. The selector is 20 plus the channel index,
    // and the counts in the head stay 05 and 01 whatever follows.
    EXPECT_EQ(emm.size(), 49);
    EXPECT_EQ(emm.left(13), hexBytes("01 01 00 05 06 FF 00 01 22 01 00 01 01"));
    EXPECT_EQ(emm.mid(13, 16), QByteArray(16, '\0'));
    EXPECT_EQ(emm.mid(29, 4), hexBytes("01 20 01 21"));
    EXPECT_EQ(emm.mid(33), QByteArray(16, '\0'));

    // Here a slot is 4 bytes, old PID then new, and ten of them follow the selector 40 plus the
    // index. The head counts them in full: 29 hex is 41 = 1 + 40. Clearing sends the same frame
    // with every slot zero.
    const QByteArray pass = demod::PassPidFrame(1, "01000200");
    EXPECT_EQ(pass.left(13), hexBytes("01 01 00 2D 06 FF 00 29 41 01 00 02 00"));
    EXPECT_EQ(pass.mid(13), QByteArray(36, '\0'));
    EXPECT_EQ(demod::ClearPassPidFrame(0), hexBytes("01 01 00 2D 06 FF 00 29 40") + QByteArray(40, '\0'));
    // Twelve groups: the first ten go.
    EXPECT_EQ(demod::PassPidFrame(0, QString("00200030").repeated(12)).size(), 49);

    // Decoding starts behind the 9-byte head. A slot whose first PID is 00FF is left out even with
    // 1234 in its second half, and the slots left at zero add no entry either.
    QByteArray reply(49, '\0');
    reply.replace(9, 4, hexBytes("00 FF 12 34")); // empty slot
    reply.replace(13, 4, hexBytes("00 20 01 00"));
    EXPECT_EQ(demod::PassPidEntries(reply), QStringList{"00200100"});
}

TEST(DemodFrames, StatusFormsByVersion) {
    const QByteArray s = hexBytes("2E E0 6B 6C 29 FE 01 00 F5 FF 78 01");
    // Four-channel: version 2 reads 12 bytes and gives nine fields.
    EXPECT_EQ(demod::Demod4StatusBytes(1), 11);
    EXPECT_EQ(demod::Demod4StatusBytes(2), 12);
    // The four-channel text does not copy the two bytes after the lock value: FF 78 reads as 0 and
    // 95, and 00 with 50 reads as 85 and 50. The six-channel decoder gives the same two bytes raw,
    // 255 and 120. Sharing one decoder would break one of the models.
    EXPECT_EQ(demod::Demod4StatusText(s, 2), "12000;27500;10750;1;0;245;0;95;1;");
    EXPECT_EQ(demod::Demod4StatusText(s.left(11), 1), "12000;27500;10750;1;0;245;0;95;");
    QByteArray power0 = s;
    power0[9] = 0;
    power0[10] = 50;
    EXPECT_EQ(demod::Demod4StatusText(power0, 2), "12000;27500;10750;1;0;245;85;50;1;");
    // Six-channel: raw fields, the ninth with 12 bytes.
    EXPECT_EQ(demod::TunerStatusText(s), "12000;27500;10750;1;0;245;255;120;1;");
    EXPECT_EQ(demod::TunerStatusText(s.left(11)), "12000;27500;10750;1;0;245;255;120;");
}

TEST(DemodFrames, TsDataRateAndVersion) {
    QByteArray r(18, '\0');
    // The rate 03 0D 41 is 200001 and reads as 150000, while 00 94 70 reads as its plain value
    // 38000. The version's two bytes are joined as hex digits, the first without a leading zero:
    // 02 08 gives 28 and 00 26 gives 026. A byte such as 2A, whose hex holds a letter, throws.
    r.replace(9, 9, hexBytes("12 34 00 A2 03 0D 41 02 08"));
    EXPECT_EQ(demod::TsDataText(r), "1234;00A2;150000;28;");
    r.replace(13, 5, hexBytes("00 94 70 00 26"));
    EXPECT_EQ(demod::TsDataText(r), "1234;00A2;38000;026;");
    r[17] = char(0x2A);
    EXPECT_THROW(demod::TsDataText(r), std::invalid_argument);

    QByteArray rt(14, '\0');
    // The first value is one unsigned byte, so 80 must read as 128 and not as a negative char. The
    // second takes the next three bytes lowest first, unlike the big-endian numbers elsewhere in
    // these replies.
    rt.replace(9, 5, hexBytes("80 01 02 03 FF"));
    EXPECT_EQ(demod::RealTimeValue(rt, 0), 128);
    EXPECT_EQ(demod::RealTimeValue(rt, 1), 0x030201);
}

TEST(DemodFrames, ChannelBlockBySelector) {
    // The 63 bytes are a 2-byte id, one number, and three lists of ten 2-byte slots from bytes 3,
    // 23 and 43. The empty slot at 25 stands between two PIDs: a zero slot is passed over and does
    // not end the list.
    QByteArray b(63, '\0');
    b.replace(0, 3, hexBytes("12 AB 04"));
    b.replace(3, 4, hexBytes("06 04 00 00"));
    b.replace(23, 4, hexBytes("01 00 00 00"));
    b.replace(25, 2, hexBytes("00 00"));
    b.replace(27, 2, hexBytes("01 01"));
    b.replace(43, 2, hexBytes("01 40"));
    EXPECT_EQ(demod::ChannelInfoText(b, 1), "12AB");
    EXPECT_EQ(demod::ChannelInfoText(b, 2), "4");
    EXPECT_EQ(demod::ChannelInfoText(b, 3), "0604,");
    EXPECT_EQ(demod::ChannelInfoText(b, 4), "0100,0101,");
    EXPECT_EQ(demod::ChannelInfoText(b, 5), "0140,");
    EXPECT_EQ(demod::ChannelInputEmmPids(b), (QStringList{"0100", "0101"}));
}

// The 19 texts follow the order of the record's keys. From the sixth on they come in pairs, old
// PID then new, here 20 hex apart so that a swapped pair shows. A dot closes each element of a
// list, and an empty text stands for no PID.
QStringList recordItems() {
    return {"ABCD",      "Prov",  "1",    "2",    "0604.0500.", "0010", "0030", "0100", "0120", "0101",
            "0121",      "",      "",     "0102.0103.", "0122.0123.", "",  "",     "0300.", "0320."};
}

TEST(DemodFrames, ProgramRecordBothWays) {
    const QByteArray r = demod::EncodeProgramRecord(recordItems());
    // Both names have 20 bytes, the CA ids ten 2-byte slots from 42, and the eight single PIDs
    // start at 62, where an empty text becomes 00 00 and comes back empty. The last byte is 1 and
    // returns as a twentieth field, so the decoded text is one field longer than the list that was
    // encoded.
    ASSERT_EQ(r.size(), 151);
    EXPECT_EQ(r.left(5), QByteArray("ABCD\0", 5));
    EXPECT_EQ(r.mid(20, 4), QByteArray("Prov"));
    EXPECT_EQ(r.mid(40, 2), hexBytes("01 02"));
    EXPECT_EQ(r.mid(42, 6), hexBytes("06 04 05 00 00 00"));
    EXPECT_EQ(r.mid(62, 12), hexBytes("00 10 00 30 01 00 01 20 01 01 01 21"));
    EXPECT_EQ(r.mid(74, 4), hexBytes("00 00 00 00"));
    EXPECT_EQ(r.mid(78, 6), hexBytes("01 02 01 03 00 00"));
    EXPECT_EQ(r.mid(110, 2), hexBytes("03 00"));
    EXPECT_EQ(r.mid(130, 2), hexBytes("03 20"));
    EXPECT_EQ(uint8_t(r[150]), 1);
    EXPECT_EQ(demod::ProgramRecordText(r),
              "ABCD;Prov;1;2;0604.0500.;0010;0030;0100;0120;0101;0121;;;0102.0103.;0122.0123.;;;0300.;0320.;1;");
    // The frame is a 10-byte head and the 151-byte record. Its counts, 06 and 02, cover the head's
    // own bytes and not the record.
    EXPECT_EQ(demod::ProgramFrame(1, 3, r).left(10), hexBytes("01 01 00 06 06 FF 00 02 31 03"));
    EXPECT_EQ(demod::ProgramFrame(1, 3, r).size(), 161);

    // Name bytes 41 42 00 43 44 read as ABCD.
    QByteArray named(151, '\0');
    // A zero byte inside the name is dropped and does not end it.
    named.replace(0, 5, hexBytes("41 42 00 43 44"));
    EXPECT_TRUE(demod::ProgramRecordText(named).startsWith("ABCD;"));

    // Twelve CA ids: ten go.
    QStringList items = recordItems();
    items[4] = QString("0601.").repeated(12);
    // An eleventh id would land on byte 62, over the first single PID, so that PID is checked as
    // well.
    const QByteArray twelve = demod::EncodeProgramRecord(items);
    EXPECT_EQ(twelve.mid(42, 20), hexBytes("06 01").repeated(10));
    EXPECT_EQ(twelve.mid(62, 2), hexBytes("00 10"));

    items = recordItems();
    items[10] = "01G1";
    try {
        demod::EncodeProgramRecord(items);
        FAIL() << "a key value that is no hex PID went out";
    } catch (const frames::BadValue& e) {
        // The exception carries the key's name, here of the item at index 10.
        EXPECT_EQ(e.field, "N_pcr_pid");
    }
}

TEST(DemodFrames, NamesCutAtTwentyBytesNeverInsideACharacter) {
    // 19 bytes, then a two-byte character that would not fit whole.
    const QString name = QString("A").repeated(19) + QString::fromUtf8("中");
    // In this code page the character takes two bytes, so 19 + 2 would pass the limit of 20. It is
    // left out whole, because half of it would read back as another character. A text of
    // single-byte characters fills all 20.
    EXPECT_EQ(plat::toCp936Cut(name, 20), QByteArray(19, 'A'));
    EXPECT_EQ(plat::toCp936Cut(QString::fromUtf8("中文节目"), 20), plat::toCp936(QString::fromUtf8("中文节目")));
    EXPECT_EQ(plat::toCp936Cut(QString("B").repeated(25), 20), QByteArray(20, 'B'));
    EXPECT_EQ(demod::NameText(plat::toCp936(QString::fromUtf8("中文")) + QByteArray(3, '\0')), QString::fromUtf8("中文"));
}

TEST(DemodFrames, FourChannelProgramEntriesWholeOnly) {
    // An entry is 25 bytes: the name, the video PID at 15 and up to four audio PIDs from 17. An
    // entry without video still adds 0000, which keeps the three lists in step by index. The 10
    // bytes at the end are less than an entry and are not counted.
    QByteArray e(25, '\0');
    e.replace(0, 3, "CCT");
    e.replace(15, 2, hexBytes("01 00"));
    e.replace(17, 4, hexBytes("01 01 01 02"));
    QByteArray e2(25, '\0');
    e2.replace(0, 2, "TV");
    e2.replace(17, 2, hexBytes("02 01"));
    const demod::Demod4Programs p = demod::DecodeDemod4Programs(e + e2 + QByteArray(10, 'x'));
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.names, "CCT,TV,");
    EXPECT_EQ(p.video, "0100,0000,");
    EXPECT_EQ(p.audio, "0101.0102.,0201.,");
}

TEST(DemodFrames, NitFramePacketsBySectionLength) {
    // The counts in the head stand for six whole packets: 0469 is 1129 = 1 + 6 x 188. The frame
    // itself ends four bytes earlier, at 1133 instead of 1137.
    const QByteArray head = hexBytes("01 01 04 6D 06 FF 04 69 50");
    struct Row {
        int length;
        QList<QByteArray> packetHeads; // data packets' first bytes
        int lastDataBytes;             // section bytes in the last data packet
    };
    // The first packet loses 4 bytes to its header and one to the pointer field, leaving 183 for
    // the section; later packets carry 184. So 183 bytes fit one packet, 184 spill one byte into a
    // second, and 560 = 183 + 184 + 184 + 9 takes four. The first header has the unit start bit,
    // and the counter rises from 10 to 13.
    const Row rows[] = {
        {50, {hexBytes("47 40 10 10 00")}, 50},
        {183, {hexBytes("47 40 10 10 00")}, 183},
        {184, {hexBytes("47 40 10 10 00"), hexBytes("47 00 10 11")}, 1},
        {560, {hexBytes("47 40 10 10 00"), hexBytes("47 00 10 11"), hexBytes("47 00 10 12"), hexBytes("47 00 10 13")}, 9},
    };
    for (const Row& r : rows) {
        const QByteArray section = sectionOf(r.length);
        const QByteArray f = demod::NitFrame(section);
        ASSERT_EQ(f.size(), 1133) << r.length;
        EXPECT_EQ(f.left(9), head);
        QByteArray carried;
        for (int k = 0; k < r.packetHeads.size(); ++k) {
            const QByteArray packet = f.mid(9 + 188 * k, 188);
            EXPECT_TRUE(packet.startsWith(r.packetHeads[k])) << r.length << " packet " << k;
            carried += packet.mid(r.packetHeads[k].size());
        }
        EXPECT_EQ(carried.left(r.length), section) << r.length;
        EXPECT_EQ(carried.mid(r.length), QByteArray(carried.size() - r.length, char(0xFF))) << r.length;
        // Packets the section does not reach are null packets, and the sixth is compared over 184
        // bytes because the frame ends there.
        for (int k = int(r.packetHeads.size()); k < 6; ++k)
            EXPECT_EQ(f.mid(9 + 188 * k, 188), nullPacket().left(k == 5 ? 184 : 188)) << r.length << " null " << k;
    }
    EXPECT_EQ(demod::EmptyNitFrame(), head + (nullPacket().repeated(6)).left(1124));
    // The last four bytes of the sixth packet are never written.
    EXPECT_NO_THROW(demod::NitFrame(sectionOf(1099)));
    // Six packets hold 183 + 5 x 184 = 1103 section bytes, less the four that are not sent: 1099
    // is the longest section, and one more would lose its last byte.
    EXPECT_THROW(demod::NitFrame(sectionOf(1100)), frames::BadValue);
}

} // namespace
