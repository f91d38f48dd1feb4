// The encoders' section set: 49 packets read back into tables, the tables
// rebuilt into section entries a standard decoder reads, and the codec twins.
#include "DatFixture.h"

#include "common/Crc32Mpeg2.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/devices/Encoder2644in1.h"
#include "devmgr/devices/Encoder_4.h"
#include "devmgr/devices/Mpeg2All.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/EventLoop.h"
#include "sectora/Sectora.h"
#include "tests/devmgr/psi/PsiUploadFixtures.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace fixtures;

namespace {

// The library's packets of one build.
std::vector<uint8_t> built(const uint8_t* bytes, int count) {
    // A null pointer or a count of zero or less gives an empty vector, so a build that yields
    // nothing adds no packets to a test.
    return bytes && count > 0 ? std::vector<uint8_t>(bytes, bytes + count) : std::vector<uint8_t>{};
}
// Takes over the list: it is freed here, once its packets are copied out, so a caller must not use
// it again. The PMT, SDT, NIT and CAT helpers below treat their records the same way.
std::vector<uint8_t> patPackets(TPatInfo* list, int version, int tsId) {
    const uint8_t* out = nullptr;
    auto b = built(out, CreatePAT(&out, 0, list, version, tsId, 0x10));
    FreePatList(list);
    return b;
}
std::vector<uint8_t> pmtPackets(TPmtInfo* record, int pid, int version = 1) {
    const uint8_t* out = nullptr;
    auto b = built(out, CreatePMT(&out, pid, version, 0, record));
    FreePmt(record);
    return b;
}
std::vector<uint8_t> sdtPackets(TSdtInfo* record, int version = 1) {
    const uint8_t* out = nullptr;
    intptr_t cell = 0;
    auto b = built(out, CreateSDT(&out, record, &cell, version));
    FreeSdt(record);
    return b;
}
// An SDT longer than the section library builds, as a device may still hold
// one: services of a 12-byte descriptor each (19 bytes a service), with its
// CRC, in packets on 0x0011.
std::vector<uint8_t> longSdtPackets(int services) {
    // The two zeros after the table id hold the place of the section length, which is set once the
    // services are in. 0xC3 carries version 1 and the current flag.
    std::vector<uint8_t> s = {0x42, 0, 0, 0x00, 0x01, 0xC3, 0, 0, 0x00, 0x01, 0xFF};
    for (int i = 1; i <= services; ++i) {
        // The 14 is the descriptor loop length: two bytes of descriptor header and the 12 bytes of
        // 0x41 that follow. With the five bytes in front, a service takes 19.
        const uint8_t head[] = {uint8_t(i >> 8), uint8_t(i), 0xFD, 0x80, 14, 0x48, 12};
        s.insert(s.end(), head, head + sizeof head);
        s.insert(s.end(), 12, 0x41);
    }
    // The length counts what follows its own field, so the first three bytes go off and the four
    // of the CRC come on. For 80 services: 11 + 80 * 19 = 1531 bytes so far, length 1532 = 0x5FC,
    // stored as F5 FC.
    const int length = int(s.size()) - 3 + 4;
    s[1] = uint8_t(0xF0 | (length >> 8));
    s[2] = uint8_t(length & 0xFF);
    // The CRC covers the length bytes, so it must be taken after they are set. It is appended high
    // byte first.
    const uint32_t crc = hd::Crc32Mpeg2(s.data(), s.size());
    for (int i = 3; i >= 0; --i)
        s.push_back(uint8_t(crc >> (8 * i)));
    return PacketsFromSections({s}, 0x11);
}
std::vector<uint8_t> nitPackets(TNitInfo* record, int version = 1) {
    const uint8_t* out = nullptr;
    intptr_t cell = 0;
    auto b = built(out, CreateNIT(&out, record, &cell, version, 0x22));
    FreeNit(record);
    return b;
}
std::vector<uint8_t> catPackets(TCatInfo* list, int version = 1) {
    QByteArray bytes;
    psi::BuildCatPacket(bytes, list, 0, version);
    FreeCatList(list);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
// The private table: table_id 0xFB and 182 bytes counting up from 1.
std::vector<uint8_t> privatePacket() {
    // Six header bytes and 182 counting bytes fill the packet exactly. The header marks a section
    // start on PID 0x0020, with a pointer field of 0 in front of the table id.
    std::vector<uint8_t> p(188, 0xFF);
    const uint8_t head[6] = {0x47, 0x40, 0x20, 0x10, 0x00, 0xFB};
    std::memcpy(p.data(), head, 6);
    for (int i = 0; i < 182; ++i)
        p[6 + i] = uint8_t(i + 1);
    return p;
}

// PMT streams with big descriptors, so the section spans packets.
TPmtInfo* widePmt(uint16_t number, uint16_t pcr, int streams) {
    // Built from the last stream to the first because a new entry goes in front of the list; the
    // PIDs then rise from `pcr`. A stream takes 5 + 102 bytes, so three of them make a section of
    // about 337 bytes, too long for one packet.
    TStreamInfo* list = nullptr;
    for (int i = streams - 1; i >= 0; --i)
        list = stream(0x04, uint16_t(pcr + i), descriptors({{0x80, Bytes(100, uint8_t(i))}}), list);
    return pmt(number, pcr, nullptr, list);
}

// The packets in slot order from slot 0; null packets after them.
void readBack(TDTV& set, const std::vector<std::vector<uint8_t>>& tables) {
    // The buffer is filled with null packets first, so nothing from an earlier read stays behind
    // the new tables. The copy has no bounds check: the tables of one call must fit in
    // kReadBackPackets packets together.
    uint8_t null[188];
    psi::NullPacketHex(null);
    for (int s = 0; s < TDTV::kReadBackPackets; ++s)
        std::memcpy(set.ReadBack.data() + 188 * s, null, 188);
    size_t at = 0;
    for (const auto& t : tables) {
        std::memcpy(set.ReadBack.data() + at, t.data(), t.size());
        at += t.size();
    }
}

// The entries are hex text; joined without a separator, they become one run of packets that can be
// filtered by PID.
std::vector<uint8_t> listBytes(const QStringList& list) {
    return BytesOf(list.join(QString()));
}

// A null PMT counts as one without streams.
int streamCount(const TPmtInfo* p) {
    int n = 0;
    for (const TStreamInfo* s = p ? p->streams : nullptr; s; s = s->next)
        ++n;
    return n;
}

} // namespace

// The return value tells whether a PAT was found, not whether anything was read: the case without
// a PAT returns false and still yields its SDT. The PMTs come out in the order of their packets,
// here program 2 before program 1, though the PAT lists them the other way round.
TEST(EncoderSectionSet, ReadBackFindsThePatAndItsTables) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> tables;
        bool result;
        int pmts;
        std::vector<int> streams; // of each PMT
        bool sdt;
    } const cases[] = {
        {"a PAT, then a null packet", {patPackets(patList({{1, 0x100}}), 4, 0x1234)}, true, 0, {}, false},
        {"no PAT", {sdtPackets(sdt(1, 1, nullptr)), privatePacket()}, false, 0, {}, true},
        {"a PMT over two packets", {patPackets(patList({{1, 0x100}}), 4, 1), pmtPackets(widePmt(1, 0x101, 3), 0x100)},
         true, 1, {3}, false},
        {"two PMTs in read order",
         {pmtPackets(widePmt(2, 0x201, 1), 0x200), pmtPackets(widePmt(1, 0x101, 2), 0x100),
          patPackets(patList({{1, 0x100}, {2, 0x200}}), 4, 1)},
         true, 2, {1, 2}, false},
    };
    for (const Case& c : cases) {
        TDTV set;
        readBack(set, c.tables);
        EXPECT_EQ(set.LoadSections(), c.result) << c.what;
        EXPECT_EQ(set.OutPat != nullptr, c.result) << c.what;
        // Stops the test on a wrong number, because the loop below indexes OutPmts up to the
        // expected one.
        ASSERT_EQ(int(set.OutPmts.size()), c.pmts) << c.what;
        for (int i = 0; i < c.pmts; ++i)
            EXPECT_EQ(streamCount(set.OutPmts[i]), c.streams[i]) << c.what << " " << i;
        EXPECT_EQ(set.OutSdt != nullptr, c.sdt) << c.what;
    }
    // The private table is stored without its table id: index 0 holds the 1 that follows 0xFB and
    // index 181 holds the last byte, 182.
    TDTV set;
    readBack(set, {patPackets(patList({{1, 0x100}}), 4, 0x1234), privatePacket()});
    ASSERT_TRUE(set.LoadSections());
    EXPECT_EQ(set.TsId, 0x1234);
    EXPECT_EQ(set.PsiVersion, 4);
    EXPECT_EQ(set.PrivateTable[0], 1);
    EXPECT_EQ(set.PrivateTable[181], 182);

    // Without a PAT the first 181 bytes of the private table are cleared.
    readBack(set, {privatePacket(), sdtPackets(sdt(1, 1, nullptr))});
    // The same set is loaded again, so OutPat must also lose the table of the first load.
    EXPECT_FALSE(set.LoadSections());
    EXPECT_EQ(set.OutPat, nullptr);
    EXPECT_EQ(std::count(set.PrivateTable.begin(), set.PrivateTable.begin() + 181, 0), 181);
    // The last byte is outside the cleared range and keeps its 182.
    EXPECT_EQ(set.PrivateTable[181], 182);
}

// A section longer than the seven packets the device keeps for it is passed
// over; the walk goes on behind it.
TEST(EncoderSectionSet, ASectionOfMoreThanSevenPacketsIsPassedOver) {
    // 80 services make a section of 1535 bytes, which needs nine packets. The two checks below
    // hold the test to its premise: more than seven packets, and room left for the PAT behind
    // them.
    const std::vector<uint8_t> big = longSdtPackets(80);
    ASSERT_GT(big.size(), 7u * 188);
    ASSERT_LE(big.size(), 30u * 188);
    TDTV set;
    readBack(set, {big, patPackets(patList({{1, 0x100}}), 2, 9)});
    EXPECT_TRUE(set.LoadSections());
    EXPECT_EQ(set.OutSdt, nullptr);
    // The transport stream id comes from the PAT placed behind the long section, which shows that
    // the walk found its next table.
    EXPECT_EQ(set.TsId, 9);
}

TEST(EncoderSectionSet, RebuiltSectionsDecodeWithAStandardDecoder) {
    TDTV set;
    // Both programs have their PMT on PID 0x100, so the rebuild has to put two sections into one
    // entry. The PAT comes with version 31 and the other tables with version 1.
    readBack(set, {patPackets(patList({{1, 0x100}, {2, 0x100}}), 31, 7),
                   sdtPackets(sdt(7, 3, service(1, 0, 1, 4, 0, descriptors({{0x48, Bytes{1, 0, 1, 'A'}}})))),
                   catPackets(catList({{0x0B00, 0x300}})), pmtPackets(pmt(1, 0x101, nullptr, stream(2, 0x101)), 0x100),
                   pmtPackets(pmt(2, 0x201, nullptr, stream(2, 0x201)), 0x100),
                   nitPackets(nit(0x22, nullptr, tsEntry(7, 3)))});
    ASSERT_TRUE(set.LoadSections());
    EXPECT_EQ(set.PsiVersion, 1); // the last table read
    // 31 is the highest value of the five-bit version field, so the rebuild has to wrap to 0. The
    // decoded tables carry 0 too, which shows that the version moves on before the tables are
    // built.
    set.PsiVersion = 31;
    set.NetworkId = 0x22;
    set.RebuildSections();
    EXPECT_EQ(set.PsiVersion, 0);
    // PAT, SDT, CAT, one entry for both PMTs, NIT.
    ASSERT_EQ(set.SectionList.size(), 5);
    // The entries are decoded as one stream; the PID passed to SectionsFromPackets picks out the
    // table.
    const std::vector<uint8_t> all = listBytes(set.SectionList);
    const auto pat = DecodePat(SectionsFromPackets(all, 0));
    const auto sdtTable = DecodeSdt(SectionsFromPackets(all, 0x11));
    const auto cat = DecodeCat(SectionsFromPackets(all, 1));
    const auto one = DecodePmt(SectionsFromPackets(all, 0x100), 1);
    const auto two = DecodePmt(SectionsFromPackets(all, 0x100), 2);
    const auto nitTable = DecodeNit(SectionsFromPackets(all, 0x10));
    // The decoders give an empty result for a table they cannot read, so this must hold before the
    // fields are used.
    ASSERT_TRUE(pat && sdtTable && cat && one && two && nitTable);
    for (int v : {pat->version, sdtTable->version, cat->version, one->version, two->version, nitTable->version})
        EXPECT_EQ(v, 0);
    // Sorted so that the comparison does not depend on the order in which the PAT lists its
    // programs.
    auto programs = pat->programs;
    std::sort(programs.begin(), programs.end());
    // The PMT PID 0100 needs the network entry in front.
    EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x100}, {2, 0x100}}));
    EXPECT_EQ(pat->tsId, 7);
    EXPECT_EQ(nitTable->networkId, 0x22);

    // Nothing set: nothing built, the version still moves on.
    TDTV empty;
    empty.RebuildSections();
    EXPECT_TRUE(empty.SectionList.isEmpty());
    EXPECT_EQ(empty.PsiVersion, 1);
}

TEST(EncoderSectionSet, HexOffsetsAddInTheirMode) {
    // As a plain sum 1FF0 + 0020 is 2010, which no longer fits 13 bits. Mode 1 reports success and
    // gives 0020 instead.
    QString out;
    EXPECT_TRUE(TDTV::AddHexOffset("1FF0", "0020", 1, out));
    EXPECT_EQ(out, "0020");
}

// The encoder windows keep one set each; a rebuilt CAT goes to the log.
TEST(EncoderSectionSet, EncoderWindowsOwnASetAndTheCatIsLogged) {
    devmgrtest::DatFolder dat;
    dat.write(2);
    const QString ip = testsupport::LoopbackAddress::next();
    // Models 1, 4 and 6 of category 1 are the three encoders with a window class of their own; the
    // casts below fail for any other class.
    dat.writeDevices({"E4|" + ip + "|8192|1|1", "H264|" + ip + "|8192|1|4", "Mpeg2|" + ip + "|8192|1|6"});
    auto form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    ASSERT_EQ(Glob->Devices.size(), 3);
    auto* four = dynamic_cast<TEncoder_4_Form*>(Glob->Devices[0]->DeviceForm);
    auto* h264 = dynamic_cast<TEncoder2644in1Form*>(Glob->Devices[1]->DeviceForm);
    auto* mpeg2 = dynamic_cast<TForm_Mpeg2*>(Glob->Devices[2]->DeviceForm);
    ASSERT_TRUE(four && h264 && mpeg2);
    EXPECT_TRUE(four->SectionSet && h264->SectionSet && mpeg2->SectionSet);

    TDTV& set = *mpeg2->SectionSet;
    // With nothing but the CAT set, the rebuild gives a single entry, and the last line of the log
    // must be that same hex text.
    set.OutCat = catList({{0x0B00, 0x300}});
    set.RebuildSections();
    ASSERT_EQ(set.SectionList.size(), 1);
    EXPECT_EQ(form->Memo1->Lines.ToStringList().last(), set.SectionList[0]);
    form.reset();
}
