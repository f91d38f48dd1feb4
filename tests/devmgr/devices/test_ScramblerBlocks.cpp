// The multiplexer-scrambler's blocks, command texts and output PID rules,
// without a window.
#include "devmgr/devices/ScramblerBlocks.h"
#include "devmgr/devices/ScramblerPidRules.h"

#include "platform/Codepage.h"

#include <gtest/gtest.h>

using namespace scrambler;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a literal shortens
// the block and shifts its later fields instead of failing here.
QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(ScramblerCommands, TheReadIsTheTwentyThreeGetsInTheDevicesOrder) {
    // Both length fields grow with the arguments: a bare two-byte sub-parameter gives 0006 and
    // 0002, and each argument byte adds one to both, so the two-argument gets carry 0008 and 0004.
    // The list is compared whole, so a get that is moved, added or dropped fails the test.
    const QStringList expected = {
        "010200060AFF00020007",     "010200060AFF00020009",     "010200070AFF0003000800",
        "010200070AFF0003000801",   "010200070AFF0003000802",   "010200070AFF0003000803",
        "010200060AFF0002000D",     "010200070AFF0003000210",   "010200070AFF0003000211",
        "010200080AFF000400051000", "010200080AFF000400051100", "010200080AFF000400059900",
        "010200060AFF00020011",     "010200070AFF0003000610",   "010200070AFF0003000611",
        "010200080AFF0004000B1000", "010200080AFF0004000B1001", "010200080AFF0004000B1002",
        "010200080AFF0004000B1003", "010200080AFF0004000B1100", "010200080AFF0004000B1101",
        "010200080AFF0004000B1102", "010200080AFF0004000B1103"};
    EXPECT_EQ(ReadCommands(), expected);
    EXPECT_EQ(GetProgramCommand(0x11, 2), "010200080AFF000400031102");
    // Each channel's search is followed at once by that channel's 0510 or 0511 get, and the 0599
    // get comes once, after both channels.
    EXPECT_EQ(SearchCommands(), (QStringList{"010200070AFF0003000110", "010200080AFF000400051000",
                                             "010200070AFF0003000111", "010200080AFF000400051100",
                                             "010200080AFF000400059900"}));
}

TEST(ScramblerCommands, SetCommandsKeepTheDevicesLengthFields) {
    // The length fields are fixed text, not computed from the size: the inner one says 2 although
    // 13 bytes follow it. Recomputing them would change what is sent. The second call pins the
    // largest period two bytes hold, 65535 as FFFF.
    EXPECT_EQ(KeyPeriodCommand(5), "010100080AFF00020008" "0005" "000000000000000000");
    EXPECT_EQ(KeyPeriodCommand(65535), "010100080AFF00020008" "FFFF" "000000000000000000");

    // 13 December 2026 10:05 local, 8 hours ahead of the device.
    const QDateTime local(QDate(2026, 12, 13), QTime(10, 5));
    // The digits run month, day, hour, minute, year, after the offset is taken off: 10:05 less 8
    // hours is 02:05 on 12/13, so 1213 0205 2026.
    EXPECT_EQ(DeviceTimeDigits(local, 8), "121302052026");
    // Taking 8 hours from 03:00 on 1 January crosses midnight and the year: 19:00 on 31 December
    // 2025.
    EXPECT_EQ(DeviceTimeDigits(QDateTime(QDate(2026, 1, 1), QTime(3, 0)), 8), "123119002025");
    // A negative offset adds time, here a whole day.
    EXPECT_EQ(DeviceTimeDigits(local, -24), "121410052026");
    const QString ts = TsParametersCommand("0001", "ABCD", 38000, true, false, "121302052026");
    // The rate is a four-byte number, 38000 being 0x9470, while the time goes as ASCII text: each
    // of its twelve digits becomes one byte, '1' as 31 and '2' as 32.
    EXPECT_EQ(ts, "0101001A0AFF00160006" "0001" "ABCD" "00009470" "01" "00" "313231333032303532303236");
    EXPECT_EQ(QByteArray::fromHex(ts.toLatin1()).size(), 32);

    TCaSetValues ca;
    ca.switchOn = 1;
    ca.ecmgIp = {10, 0, 0, 2};
    ca.ecmgPort = 6000;
    ca.ecmChannelId = 1;
    // Short hex texts are filled on different sides: this id gets zeros on the right, 12AB0000,
    // while the EMM PID "21" below gets them on the left, 0021.
    ca.superCasId = "12AB";
    ca.emmMode = 1;
    ca.emmgTcpPort = 7000;
    ca.emmgUdpPort = 7001;
    ca.emmPid = "21";
    ca.emmDescriptor = "0ABC";
    const QString set = CaSetCommand(1, ca);
    // The descriptor is sent as a length byte, 02 for the two bytes 0ABC, and then a fixed 16-byte
    // area, so 14 zero bytes (28 digits) follow. That keeps the frame at 48 bytes whatever the
    // descriptor's length.
    EXPECT_EQ(set, "0101002C0AFF00280007" "01" "01" "0A000002" "1770" "0001" "12AB0000" "01" "1B58" "1B59" "0021"
                   "02" "0ABC" + QString(28, '0'));
    EXPECT_EQ(QByteArray::fromHex(set.toLatin1()).size(), 48);

    TChannelRecord channel;
    // 36 digits are 18 bytes, the nine unused two-byte entries after the first one. Each of the
    // three lists therefore takes 20 bytes: system ids from offset 15, input EMM PIDs from 35,
    // output EMM PIDs from 55.
    const QString z36(36, '0');
    channel.CopyFrom(QByteArray::fromHex(("0AFF004B0002" "10" "0000" "0002" "00000ED9" "0B00" + z36 + "0101" + z36 +
                                          "0201" + z36 + "0001")
                                             .toLatin1()));
    EXPECT_EQ(channel.Channel(), 0x10);
    EXPECT_EQ(channel.ProgramCount(), 2);
    EXPECT_EQ(channel.InputRate(), 3801u);
    EXPECT_EQ(channel.CaSystemId(0), 0x0B00);
    EXPECT_EQ(channel.InputEmmPid(0), 0x0101);
    EXPECT_EQ(channel.OutputEmmPid(0), 0x0201);
    EXPECT_EQ(channel.CatFlags(), 1);
    const QString cat = CatCommand(0x10, channel, 1);
    // The set carries only part of the record: the channel byte, both 20-byte PID lists and the
    // two flag bytes, 43 bytes after the 10-byte head. The program count, the rate and the system
    // ids stay out.
    EXPECT_EQ(cat, "010100310AFF002D0001" "10" "0101" + QString(36, '0') + "0201" + QString(36, '0') + "0001");
    EXPECT_EQ(QByteArray::fromHex(cat.toLatin1()).size(), 10 + 43);

    TProgramRecord program;
    program.SetU8(6, 0x10);
    program.SetU8(7, 3);
    program.SetMultiplexedFlag(1);
    const QString set2 = ProgramCommand(0x10, program);
    EXPECT_TRUE(set2.startsWith("010101020AFF00FE0002" "1003"));
    EXPECT_TRUE(set2.endsWith("0001"));
    EXPECT_EQ(QByteArray::fromHex(set2.toLatin1()).size(), 8 + 254);
}

TEST(ScramblerBlocks, FieldsReadBigEndianAndNamesCutWhole) {
    TProgramRecord r;
    r.SetName(8, QString::fromUtf8("中央电视台"));
    EXPECT_EQ(r.InputServiceName(), QString::fromUtf8("中央电视台"));
    // 23 ASCII bytes and a two-byte character: the character does not fit.
    r.SetOutputServiceName(QString(23, 'A') + QString::fromUtf8("中"));
    EXPECT_EQ(r.OutputServiceName(), QString(23, 'A'));
    // The 24th byte must be zero: half of a two-byte character left there would reach the device
    // as a broken name.
    EXPECT_EQ(r.U8(32 + 23), 0);
    r.SetProviderName(QString(30, 'P'));
    EXPECT_EQ(r.ProviderName(), QString(24, 'P'));
    r.SetProviderName("  X ");
    // Spaces around the name are trimmed before it is stored, and the rest of the 24-byte field is
    // zeroed, so nothing of the 30 P's written before remains.
    EXPECT_EQ(r.Bytes().mid(61, 24), QByteArray("X") + QByteArray(23, '\0'));
    // Two two-byte characters and 21 letters make 25 bytes, one too many, so the last letter is
    // dropped.
    EXPECT_EQ(NameBytesOf(QString::fromUtf8("节目") + QString(21, 'b')).size(), 24);
    EXPECT_EQ(NameBytesOf(QString::fromUtf8("节目") + QString(21, 'b') + QString::fromUtf8("节")).size(), 24);

    r.SetOutputPid(TStream::Audio, 9, 0x1234);
    // Audio output PIDs are two bytes each from offset 124, so index 9 lies 18 bytes further on.
    EXPECT_EQ(r.U16(124 + 18), 0x1234);
    r.SetOutputPid(TStream::Ecm, 0, 0x0ABC);
    EXPECT_EQ(r.U16(232), 0x0ABC);
    r.SetAudioFlags(0x00000003);
    // The flags are four bytes, 144 to 147, high byte first, so the low bits land in the last one.
    EXPECT_EQ(r.U8(147), 3);

    TCaSetBlock ca;
    ca.CopyFrom(bytes("0AFF0028" "0008" "02" "01" "0A000002" "1770" "0003" "12AB0000" "01" "1B58" "1B59" "0021"
                      "14" "0102030405060708090A0B0C0D0E0F10"));
    EXPECT_EQ(ca.CaIndex(), 2);
    EXPECT_EQ(ca.EcmgIp(), "10.0.0.2");
    EXPECT_EQ(ca.SuperCasId(), 0x12AB0000u);
    EXPECT_EQ(ca.EmmPid(), 0x21);
    // A length above 16 shows the 16 bytes the block holds.
    EXPECT_EQ(ca.EmmDescriptorHex(), "0102030405060708090A0B0C0D0E0F10");

    // Only the copied bytes change: a shorter reply leaves the rest.
    TStatusBlock status;
    status.CopyFrom(bytes("0AFF000A000D02010003000013C4"));
    EXPECT_TRUE(status.EcmgConnected(0));
    EXPECT_FALSE(status.EmmgConnected(0));
    EXPECT_TRUE(status.EmmgConnected(1));
    EXPECT_EQ(status.OutputRate(), 5060u);
    // This reply has 7 bytes and ends before the output rate, which must keep the value of the
    // reply before it.
    status.CopyFrom(bytes("0AFF000A000D00"));
    EXPECT_EQ(status.OutputRate(), 5060u);

    // Rates count hundredths of a megabit, and zeros at the end of the fraction are dropped, with
    // the point too when nothing is left: 5060 gives 50.6 and 4000 gives 40.
    for (auto [rate, text] : std::initializer_list<std::pair<quint32, const char*>>{
             {3801, "38.01"}, {5060, "50.6"}, {4000, "40"}, {5, "0.05"}, {0, "0"}})
        EXPECT_EQ(RateMbps(rate), text) << rate;
}

// Nothing built is told apart from too long: the window names each fault
// in its own box.
TEST(ScramblerBlocks, TheNitPayloadSaysWhyItWasRefused) {
    // 188 bytes is one transport stream packet. The rows below try both limits: 187 bytes is less
    // than one packet and counts as nothing built, five packets still fit, and a sixth is refused.
    const auto packets = [](int n) { return QByteArray(188 * n, char(0x47)); };
    const struct {
        QByteArray packets;
        TNitPayload::TFault fault;
        int bytes;
    } rows[] = {
        {QByteArray(), TNitPayload::NothingBuilt, 0},
        {QByteArray(187, char(0x47)), TNitPayload::NothingBuilt, 0},
        {packets(1), TNitPayload::None, NitPayloadBytes},
        {packets(5), TNitPayload::None, NitPayloadBytes},
        {packets(6), TNitPayload::TooLong, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.packets.size());
        const TNitPayload p = NitPayloadOf(r.packets);
        EXPECT_EQ(p.fault, r.fault);
        // An accepted payload has the same size for one packet as for five; a refused one is
        // empty.
        EXPECT_EQ(p.bytes.size(), r.bytes);
    }
}

TEST(ScramblerCommands, SearchAnswersAndTheAcknowledgement) {
    EXPECT_EQ(SearchAnswer("1168617370726F67")->channel, 0x11);
    EXPECT_TRUE(SearchAnswer("1168617370726F67")->found);
    // An answer that nothing was found still names its channel and yields a value with found
    // false. The next two texts yield no value at all, the first of them differing from the
    // accepted answer only in its channel byte, 12.
    EXPECT_FALSE(SearchAnswer("106E6F7468696E67")->found);
    EXPECT_FALSE(SearchAnswer("1268617370726F67"));
    EXPECT_FALSE(SearchAnswer("0002100000"));
    EXPECT_EQ(HasReceItems(), "0AFF000768617372656365");
}

// ---- output PID rules ----

namespace {

// The scene holds raw pointers into this object's channel records and to the programs it owns, so
// a Scene must stay where it was built. Programs sit behind unique_ptr so that references from
// add() stay valid as more are added.
struct Scene {
    TChannelRecord channels[2];
    std::vector<std::unique_ptr<TProgramRecord>> programs;
    TScramblerScene scene;

    Scene() {
        scene.Channels[0].record = &channels[0];
        scene.Channels[1].record = &channels[1];
        // These four PIDs count as taken, which is why a search that wraps to 0020 in the tests
        // below ends at 0024.
        scene.EmmPids = {"0020", "0021", "0022", "0023"};
    }
    // A program with PMT, PCR and video PIDs in and out, multiplexed or not.
    TProgramRecord& add(int channel, int number, int pmt, int pcr, int video, bool multiplexed) {
        auto r = std::make_unique<TProgramRecord>();
        // Each pair of writes sets the input value and then the output value. They start equal, so
        // a clash is there before anything is allocated.
        r->SetU16(85, number), r->SetU16(87, number);
        r->SetU16(89, pmt), r->SetU16(91, pmt);
        r->SetU16(94, pcr), r->SetU16(96, pcr);
        r->SetU16(99, video), r->SetU16(101, video);
        // The raw pointer is taken before the move. Moving the unique_ptr leaves the record in
        // place, but r is empty afterwards, hence the return through programs.back().
        scene.Channels[channel].programs.push_back({r.get(), multiplexed});
        programs.push_back(std::move(r));
        return *programs.back();
    }
};

} // namespace

TEST(ScramblerPidRules, MultiplexingMovesClashesAndSharesTheSameInput) {
    struct Case {
        const char* name;
        int otherChannel, otherPmt;
        int pmt, pcr, video;
        int wantPmt, wantPcr, wantVideo;
    };
    const Case cases[] = {
        // Another channel's PMT 0100: ours moves on to the next free value.
        {"clash across channels", 1, 0x0100, 0x0100, 0x0200, 0x0201, 0x0101, 0x0200, 0x0201},
        // The same input PID in the same channel is one output PID.
        {"shared in the channel", 0, 0x0100, 0x0100, 0x0200, 0x0201, 0x0100, 0x0200, 0x0201},
        // PCR on the video PID: moving one moves both.
        {"PCR on video", 1, 0x0300, 0x0100, 0x0300, 0x0300, 0x0100, 0x0301, 0x0301},
        // The null PID is passed as it is.
        {"null PID", 1, 0x1FFF, 0x0100, 0x1FFF, 0x0201, 0x0100, 0x1FFF, 0x0201},
        // A clash at the top of the range wraps to 0020, never 1FFF.
        {"top of range", 1, 0x1FFE, 0x1FFE, 0x0200, 0x0201, 0x0024, 0x0200, 0x0201},
        // Below the range a clash steps by one too, into the range at 0020.
        {"below the range", 1, 0x0010, 0x0010, 0x0200, 0x0201, 0x0011, 0x0200, 0x0201},
        {"last below the range", 1, 0x001F, 0x001F, 0x0200, 0x0201, 0x0024, 0x0200, 0x0201},
    };
    for (const Case& c : cases) {
        Scene s;
        // PCR 0400 and video 0401 are used by no row, so only the other program's PMT can clash or
        // be shared.
        s.add(c.otherChannel, 1, c.otherPmt, 0x0400, 0x0401, true);
        TProgramRecord& p = s.add(0, 2, c.pmt, c.pcr, c.video, true);
        EXPECT_TRUE(s.scene.AllocateProgram(p, 0)) << c.name;
        EXPECT_EQ(p.OutputPid(TStream::Pmt), c.wantPmt) << c.name;
        EXPECT_EQ(p.OutputPid(TStream::Pcr), c.wantPcr) << c.name;
        EXPECT_EQ(p.OutputPid(TStream::Video), c.wantVideo) << c.name;
    }
}

TEST(ScramblerPidRules, ProgramNumbersWrapAndFullRangesStop) {
    Scene s;
    s.add(1, 0xFFFF, 0x0100, 0x0101, 0x0102, true);
    s.add(1, 0x0001, 0x0103, 0x0104, 0x0105, true);
    TProgramRecord& p = s.add(0, 0xFFFF, 0x0200, 0x0201, 0x0202, true);
    EXPECT_TRUE(s.scene.AllocateProgram(p, 0));
    // FFFF is taken on the other channel, and so is 1 after the wrap. Number 0 is free here and
    // still passed over, so the result is 2.
    EXPECT_EQ(p.OutputProgramNumber(), 0x0002);
    // Unmultiplexed programs hold nothing.
    s.add(1, 0x0002, 0x0200, 0x0201, 0x0202, false);
    // The record passed in is left out of the search, so p's own number 2 does not count, and the
    // other holder of 2 is not multiplexed.
    EXPECT_FALSE(s.scene.IsProgramNumberInUse(&p, 0x0002));
    EXPECT_TRUE(s.scene.IsProgramNumberInUse(&p, 0x0001));

    // The EMM PID edits and the association ECM PIDs are taken; an edit's own
    // kind does not clash with itself.
    EXPECT_TRUE(s.scene.IsPidInUse(NoInput, KindAssociationEcm, NoChannel, 0x0021));
    // The kinds of the EMM edits run on from KindEmmEdit1, so adding 1 means the second edit, the
    // one that holds 0021.
    EXPECT_FALSE(s.scene.IsPidInUse(NoInput, KindEmmEdit1 + 1, NoChannel, 0x0021));
    s.scene.AssociationEcmPids = {0x1A01, 0x1FFE};
    EXPECT_EQ(s.scene.NextFreePid(0x1A01, KindAssociationEcm), 0x1A02);
    // The value after 1FFE would be the null PID, so the search goes on at 0020 and passes the
    // four EMM PIDs.
    EXPECT_EQ(s.scene.NextFreePid(0x1FFE, KindAssociationEcm), 0x0024);

    // Every PID taken: the search stops after one cycle.
    for (int pid = MinPid; pid <= MaxPid; ++pid)
        s.scene.PassThroughPids.push_back(pid);
    EXPECT_EQ(s.scene.NextFreePid(0x0100, KindUnknown), std::nullopt);
    TProgramRecord& q = s.add(0, 7, 0x0300, 0x0301, 0x0302, true);
    // With no free PID the allocation reports failure, and the PMT output keeps the value it had.
    EXPECT_FALSE(s.scene.AllocateProgram(q, 0));
    EXPECT_EQ(q.OutputPid(TStream::Pmt), 0x0300);
}

TEST(ScramblerPidRules, ApplyingAnOutputPidCoversTheWholeChannel) {
    Scene s;
    TProgramRecord& a = s.add(0, 1, 0x0100, 0x0101, 0x0102, true);
    TProgramRecord& b = s.add(0, 2, 0x0200, 0x0101, 0x0202, false);
    TProgramRecord& other = s.add(1, 3, 0x0300, 0x0101, 0x0302, true);
    // Entry 1 of the audio lists: its input PID is at 106 and its output PID at 126.
    b.SetU16(104 + 2, 0x0101), b.SetU16(124 + 2, 0x0101);
    s.channels[0].SetU16(35, 0x0101);
    // Records are matched by input PID, across the whole channel and whether multiplexed or not: b
    // is not multiplexed and changes too. The channel's EMM entry had only its input set, yet its
    // output follows.
    s.scene.ApplyOutputPid(0x0101, 0, 0x0555);
    EXPECT_EQ(a.OutputPid(TStream::Pcr), 0x0555);
    EXPECT_EQ(b.OutputPid(TStream::Pcr), 0x0555);
    EXPECT_EQ(b.OutputPid(TStream::Audio, 1), 0x0555);
    EXPECT_EQ(s.channels[0].OutputEmmPid(0), 0x0555);
    EXPECT_EQ(other.OutputPid(TStream::Pcr), 0x0101);
    // Without a channel nothing changes.
    s.scene.ApplyOutputPid(0x0300, NoChannel, 0x0666);
    EXPECT_EQ(other.OutputPid(TStream::Pmt), 0x0300);
}
