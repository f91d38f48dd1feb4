// The encoders' plain logic: the table of differences, the read-all list,
// the channel and TS parameter commands, version, edition and write-all
// steps, the rate text and PID map rows, the uniqueness rules and the PATs
// of the IP outputs (read back by libdvbpsi).
#include "devmgr/devices/EncoderValues.h"

#include "sectora/PsiRecords.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace enc;

namespace {

// The creation records of each channel. The index counts from 0 but the values from 1: index 0
// carries program 1 with PMT PID 0100, index 1 program 2 with 0200, and the tests below rely on
// these numbers.
std::array<TChannelRecord, kChannels> defaults(const TEncoderModel& m) {
    std::array<TChannelRecord, kChannels> r;
    for (int k = 0; k < kChannels; ++k)
        r[size_t(k)] = DefaultRecord(m, k);
    return r;
}

} // namespace

// The H.264 list has one more entry before the channels, so they start at index 5 instead of 4.
// The 36 entries from 0900 to 0993 make nine for each of four channels, the picture item being the
// eighth: 4 + 7 = 11 for MPEG-2.
TEST(EncoderValues, ReadAllListsFiftyEightReadsInTheDevicesOrder) {
    for (const TEncoderModel* m : {&Mpeg2Model, &H264Model}) {
        SCOPED_TRACE(m->model);
        const QStringList reads = ReadAllCommands(*m);
        ASSERT_EQ(reads.size(), 58);
        EXPECT_EQ(reads[0], "01020002FFF0");
        EXPECT_EQ(reads[1], "0102000209AC");
        const int channels = m->h264Picture ? 5 : 4;
        EXPECT_EQ(reads[channels], "010200020900");
        EXPECT_EQ(reads[channels + 7], m->h264Picture ? "010200020970" : "010200020980");
        EXPECT_EQ(reads[channels + 35], "010200020993");
        EXPECT_EQ(reads[channels + 36], "0102000209D5");
        // A block read is one byte of data longer than a plain read, the block number 00 to 06,
        // hence the length 0005: two bytes of item id, two of item length, one of data.
        EXPECT_EQ(reads.mid(50), (QStringList{"0102000509B0000100", "0102000509B0000101", "0102000509B0000102",
                                              "0102000509B0000103", "0102000509B0000104", "0102000509B0000105",
                                              "0102000509B0000106", "0102000509D3000100"}));
        EXPECT_EQ(reads[49], "0102000209D4");
        EXPECT_EQ(reads.count("0102000209A4"), 1);
    }
    // A figure of the model, not the size of the list: both lists hold 58 commands, so neither
    // number can stand in for the other.
    EXPECT_EQ(Mpeg2Model.readAllCount, 51);
    EXPECT_EQ(H264Model.readAllCount, 50);
}

// A frame is hex text: 0101, a two-byte length, then items of id, length and value. The channel
// index is added to the item id, so index 2 sends 0902, 0912 and so on, while 09AC keeps one id
// for the four channels.
TEST(EncoderValues, ChannelCommandsByteForByte) {
    // Channel 1 at creation, all four carried: the device's own example.
    EXPECT_EQ(ChannelCommand(Mpeg2Model, defaults(Mpeg2Model), 0),
              "01010045"
              "0900000100"
              "09100004000001F4"
              "0920000103"
              "093000020100"
              "094000020102"
              "095000020103"
              "096000020104"
              "0980000C020000015891890000000000"
              "09AC00010F"
              "099000020001");
    // With indices 1 and 3 taken out, the mask in 09AC falls from 0F to 05, bits 0 and 2. It is
    // built from the four records together, whichever channel the command is for.
    auto records = defaults(H264Model);
    records[1][rec::Carried] = 0;
    records[3][rec::Carried] = 0;
    const QString h264 = ChannelCommand(H264Model, records, 2);
    EXPECT_EQ(h264, "0101003C"
                    "0902000100"
                    "09120004000001F4"
                    "0922000100"
                    "093200020300"
                    "094200020302"
                    "095200020303"
                    "096200020304"
                    "0972000380"
                    "8080"
                    "09AC000105"
                    "099200020003");
    // The byte counts are what the length fields say, with and without the picture item.
    for (const TEncoderModel* m : {&Mpeg2Model, &H264Model}) {
        for (bool picture : {true, false}) {
            if (!picture && m == &Mpeg2Model)
                continue;
            const QString c = ChannelCommand(*m, defaults(*m), 1, picture);
            // Eight digits of type and length come before the body, and two digits make a byte.
            // The MPEG-2 frame has 146 digits: (146 - 8) / 2 = 69 = 0x45.
            EXPECT_EQ(c.mid(4, 4).toInt(nullptr, 16), (c.size() - 8) / 2) << m->model << picture;
        }
    }
    // The H.264 body without its picture item: 60 bytes (0x3C) less the 7 of that item, two of id,
    // two of length and three of value, leave 53 = 0x35.
    EXPECT_EQ(H264Model.changedCommandLength, 0x35);
    // The rate takes four bytes and the two numbers after it two each; 38014 is 947E in hex.
    EXPECT_EQ(TsParameterCommand(38014, 1, 0), "0101001009A100040000947E09A20002000109A300020000");
}

TEST(EncoderValues, VersionEditionRateAndPidMapTexts) {
    // The bytes are shown by their hex digits, so the last one reads 14 and not 20. Only the
    // second keeps its leading zero.
    EXPECT_EQ(VersionLabel(QByteArray::fromHex("02010514")), std::optional<QString>("2.01.5.14"));
    EXPECT_EQ(VersionLabel(QByteArray::fromHex("020A0014")), std::nullopt);
    // 0 stands for a count that is not known; the write-all steps below then send all four
    // channels.
    for (auto [byte, count] : {std::pair{0x11, 1}, {0x12, 2}, {0x13, 3}, {0x14, 4}, {0x10, 0}, {0x15, 0}})
        EXPECT_EQ(ChannelCountOf(uint8_t(byte)), count) << byte;
    struct EditionCase {
        uint8_t byte;
        bool shown, iptv;
    };
    // No single bit decides whether the IP output is shown: 08 lacks bit 2 of 05 and 07 and is
    // shown, FF has that bit and is not.
    for (auto c : {EditionCase{0x01, false, false}, {0x03, false, false}, {0x05, true, false}, {0x07, true, false},
                   {0x15, true, true}, {0x08, true, false}, {0x00, false, false}, {0xFF, false, false}}) {
        EXPECT_EQ(EditionOf(c.byte).ipOutput, c.shown) << int(c.byte);
        EXPECT_EQ(EditionOf(c.byte).iptv, c.iptv) << int(c.byte);
    }
    // Zeros at the end of the fraction go, and the point with them when nothing is left behind it.
    // Negative rates need their sign because the H.264 encoder's rate is signed.
    for (auto [kbps, text] : {std::pair{38014, "38.014/Mbps"}, {38000, "38/Mbps"}, {0, "0/Mbps"}, {12500, "12.5/Mbps"},
                              {-2, "-0.002/Mbps"}})
        EXPECT_EQ(RateText(kbps), text);
    QByteArray map = QByteArray::fromHex("A021A100" "00210100" "FFFFFFFF" "BF01E2FF");
    // A row is four bytes, two PIDs whose top three bits are dropped: A021 gives 0021, BF01 gives
    // 1F01, E2FF gives 02FF. The first two pairs yield one row between them, and FFFFFFFF yields
    // none.
    const auto rows = PidMapRows(map);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(QString("0021"), QString("0100")));
    EXPECT_EQ(rows[1], std::make_pair(QString("1F01"), QString("02FF")));
    EXPECT_TRUE(PidMapRows(QByteArray(1024, char(0xFF))).empty());
}

TEST(EncoderValues, WriteAllStepsFollowTheChannelCount) {
    using K = TWriteAction::Kind;
    // Walks the steps from 0 and notes what each one does until End. The guard is above the eight
    // entries of a four-channel run, so a sequence that never ends fails the comparison instead of
    // hanging the test.
    const auto run = [](int channels) {
        std::vector<std::pair<K, int>> out;
        int step = 0;
        for (int guard = 0; guard < 10; ++guard) {
            const TWriteAction a = WriteStepAction(step, channels);
            out.emplace_back(a.kind, a.channel);
            if (a.kind == K::End)
                break;
            ++step;
        }
        return out;
    };
    using V = std::vector<std::pair<K, int>>;
    const V tail = {{K::TsParameters, 0}, {K::IpOutput, 0}, {K::PsiUpload, 0}, {K::End, 0}};
    V two = {{K::Channel, 0}, {K::Channel, 1}};
    two.insert(two.end(), tail.begin(), tail.end());
    EXPECT_EQ(run(2), two);
    // An unknown channel count sends all four.
    V four = {{K::Channel, 0}, {K::Channel, 1}, {K::Channel, 2}, {K::Channel, 3}};
    four.insert(four.end(), tail.begin(), tail.end());
    EXPECT_EQ(run(0), four);
    EXPECT_EQ(run(4), four);
}

TEST(EncoderValues, UniquenessOverChannelsPidMapAndPrograms) {
    auto records = defaults(Mpeg2Model);
    // The view holds pointers to the records and program structures, not copies, so these must
    // outlive it, and ReplacePid below writes through it into the originals.
    TValueView view;
    for (int k = 0; k < kChannels; ++k)
        view.channels[size_t(k)] = &records[size_t(k)];
    // Channel 2's PMT PID against channel 1's video PID; its own field never clashes.
    EXPECT_TRUE(IsValueInUse(view, "0102", kKindPid, -1, kChannelCodes[1].pmt, -1));
    EXPECT_FALSE(IsValueInUse(view, "0200", kKindPid, -1, kChannelCodes[1].pmt, -1));
    EXPECT_TRUE(IsValueInUse(view, "0001", kKindProgram, -1, kChannelCodes[1].program, -1));
    EXPECT_FALSE(IsValueInUse(view, "0002", kKindProgram, -1, kChannelCodes[1].program, -1));
    // A PID map row's new PID is in use for every field, the own one too.
    view.pidMapNewPids << " 0104 ";
    // 0104 is channel 1's own PCR PID and would pass without the map row. The entry is found in
    // spite of the blanks around it.
    EXPECT_TRUE(IsValueInUse(view, "0104", kKindPid, -1, kChannelCodes[0].pcr, -1));

    // Programs: outputs may share a PMT PID only where their inputs did.
    TPatInfo in1{{0, 1}, {0x10, 0x00}, nullptr}, in2{{0, 2}, {0x10, 0x00}, nullptr};
    // Both outputs use PMT PID 0A00, and both inputs above use 1000. That shared input PID is what
    // lets the second program keep 0A00 as its PMT PID, but not take it as a PCR PID.
    TPatInfo out1{{0, 1}, {0x0A, 0x00}, nullptr}, out2{{0, 2}, {0x0A, 0x00}, nullptr};
    TPmtInfo pmtIn{{0, 1}, {0x10, 0x01}, nullptr, nullptr}, pmtOut{{0, 1}, {0x0A, 0x01}, nullptr, nullptr};
    view.programs = {{&in1, &out1, &pmtIn, &pmtOut}, {&in2, &out2, nullptr, nullptr}};
    EXPECT_FALSE(IsValueInUse(view, "0A00", kKindPid, -1, kCodeOutputPmt, 1));
    EXPECT_TRUE(IsValueInUse(view, "0A00", kKindPid, -1, kCodeOutputPcr, 1));
    // The second program's input PCR is missing: a clash.
    EXPECT_TRUE(IsValueInUse(view, "0A01", kKindPid, -1, kCodeOutputPcr, 1));
    EXPECT_TRUE(IsValueInUse(view, "0002", kKindProgram, -1, kCodeOutputProgram, 0));

    // Nothing free: the search ends after one round.
    TValueView full;
    std::vector<QString> all;
    // Occupies every PID from 0020 to 1FFE, so a search that did not notice it was back at its
    // start would never return.
    for (int v = 0x20; v <= 0x1FFE; ++v)
        full.pidMapNewPids << QString::asprintf("%04X", v);
    EXPECT_EQ(NextFreeValue(full, "0100", kKindPid, -1, kCodePidMap, -1), std::nullopt);
    full.pidMapNewPids.removeAll("0021");
    // The search starts at 1FFE, which is taken, comes round to the low end, finds 0020 taken too
    // and stops at 0021.
    EXPECT_EQ(NextFreeValue(full, "1FFE", kKindPid, -1, kCodePidMap, -1), std::optional<QString>("0021"));

    // One call moves every output that holds the PID, so the programs that share 0A00 stay
    // together on 0B00.
    ReplacePid(view, "0A00", "0B00");
    EXPECT_EQ(PsiGet16(out1.pid), 0x0B00);
    EXPECT_EQ(PsiGet16(out2.pid), 0x0B00);
    // No program here holds 1FFF, so the PCR PID stays at 0A01.
    ReplacePid(view, "1FFF", "0C00");
    EXPECT_EQ(PsiGet16(pmtOut.pcr_pid), 0x0A01);
}

namespace {

// Builds the device's IP output item. Output i has 213 bytes from 6 + 213 * i, with the PID count
// at offset 12 and the PIDs, high byte first, from 13; six outputs end at 1284, where the open
// flags begin. `open` needs an entry for each output.
QByteArray ipBlock(const std::vector<std::vector<uint16_t>>& outputs, const std::vector<bool>& open) {
    QByteArray b(1320, char(0));
    b[0] = char(0x09);
    b[1] = char(0xF2);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const int base = 6 + 213 * int(i);
        // A record has room for 100 PIDs: 13 + 2 * 100 = 213. One more would run into the next
        // output.
        b[base + 12] = char(outputs[i].size());
        for (size_t s = 0; s < outputs[i].size(); ++s) {
            b[base + 13 + 2 * int(s)] = char(outputs[i][s] >> 8);
            b[base + 14 + 2 * int(s)] = char(outputs[i][s] & 0xFF);
        }
        b[1284 + int(i)] = open[i] ? 1 : 0;
    }
    return b;
}

bool isNull(const QByteArray& packet) {
    return packet == QByteArray::fromHex("471FFF10") + QByteArray(184, char(0xFF));
}

// Takes a PAT that starts and ends in this one packet: the pointer field must be 0, so the section
// begins at byte 5. Its size is the 12-bit length plus the three bytes that precede what the
// length counts.
std::optional<fixtures::DecodedPat> decodePacket(const QByteArray& packet) {
    const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
    if (p[0] != 0x47 || p[4] != 0)
        return std::nullopt;
    const int length = ((p[6] & 0x0F) << 8) | p[7];
    return fixtures::DecodePat({std::vector<uint8_t>(p + 5, p + 5 + 3 + length)});
}

} // namespace

TEST(EncoderValues, IpOutputPatsListWhatTheirPidListsPair) {
    auto records = defaults(Mpeg2Model);
    TValueView view;
    for (int k = 0; k < kChannels; ++k)
        view.channels[size_t(k)] = &records[size_t(k)];
    TPatInfo out1{{0x00, 0x21}, {0x0A, 0x00}, nullptr};
    TPmtInfo pmt1{{0x00, 0x21}, {0x0A, 0x01}, nullptr, nullptr};
    view.programs = {{nullptr, &out1, nullptr, &pmt1}};
    // Output 1: channel 1 (0100 then 0104) and the program; output 2: the
    // PCR before the PMT; output 3 closed; output 4: another PID between.
    const QByteArray block = ipBlock({{0x0100, 0x0104, 0x0A00, 0x0A01}, {0x0204, 0x0200}, {0x0100, 0x0104},
                                      {0x0100, 0x0102, 0x0104}},
                                     {true, true, false, true});
    const auto item = IpOutputPatBlock(block, view, 4, 3, 0x0042);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->size(), 1320);
    // 0524 is 1316, seven packets of 188 bytes; with the four bytes of id and length the item
    // comes to 1320.
    EXPECT_EQ(item->left(4), QByteArray::fromHex("09F30524"));
    const auto packet = [&](int i) { return item->mid(4 + 188 * i, 188); };
    const auto pat = decodePacket(packet(0));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->tsId, 0x0042);
    EXPECT_EQ(pat->version, 3);
    // A program is listed where its PCR PID directly follows its PMT PID: 0100, 0104 gives program
    // 1 and 0A00, 0A01 gives program 0x21.
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{1, 0x0100}, {0x21, 0x0A00}}));
    for (int i = 1; i < 7; ++i)
        EXPECT_TRUE(isNull(packet(i))) << i;

    // A PAT that needs more than one packet is left out alone: its output
    // gets a null packet and is named; the next output's PAT goes.
    std::vector<uint16_t> many;
    // Fifty times the same pair, which fills the record's 100 PIDs. Repeats are not merged, so the
    // PAT would need 50 entries: 5 + 12 + 4 * 50 = 217 bytes, more than a packet.
    for (int p = 0; p < 50; ++p) {
        many.push_back(uint16_t(0x0100));
        many.push_back(uint16_t(0x0104));
    }
    std::vector<int> leftOut;
    const auto past = IpOutputPatBlock(ipBlock({many, {0x0A00, 0x0A01}}, {true, true}), view, 4, 0, 1, &leftOut);
    ASSERT_TRUE(past);
    // Outputs are named from 1, not by their index.
    EXPECT_EQ(leftOut, std::vector<int>{1});
    EXPECT_TRUE(isNull(past->mid(4, 188)));
    const auto second = decodePacket(past->mid(4 + 188, 188));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->programs, (std::vector<std::pair<int, int>>{{0x21, 0x0A00}}));
    // 42 programs still fit.
    many.resize(2 * 42);
    leftOut.clear();
    // The limit of one packet: 5 bytes of header and pointer, 12 of fixed section fields and CRC,
    // and 4 * 42 = 168 make 185 of 188. A 43rd program would need 189.
    const auto fits = IpOutputPatBlock(ipBlock({many}, {true}), view, 4, 0, 1, &leftOut);
    ASSERT_TRUE(fits);
    EXPECT_TRUE(leftOut.empty());
    ASSERT_TRUE(decodePacket(fits->mid(4, 188)));
    EXPECT_EQ(decodePacket(fits->mid(4, 188))->programs.size(), 42u);
}
