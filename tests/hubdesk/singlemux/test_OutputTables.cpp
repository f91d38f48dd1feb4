// The single-channel multiplexer's output PAT, PMT, SDT and CAT, built from
// a device's values and read back by a standard decoder.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"

namespace {

using fixtures::PsiDescriptor;

// The decoder helpers take unsigned bytes while QByteArray holds char. The copy keeps the bits, so
// 0xE1 arrives as 225 even where char is signed.
std::vector<uint8_t> bytesOf(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

class OutputTablesTest : public SingleMuxValuesFixture {
protected:
    // In the stored lists a comma ends a program's item and a backslash ends a channel's. o_i_td
    // and o_i_pg count channels and programs from 0, so the pairs 0/0, 1/0 and 0/1 pick the
    // service ids 1, 3 and 2. The base fixture is set up first because the values are written into
    // what it provides.
    void SetUp() override {
        SingleMuxValuesFixture::SetUp();
        // BuildPmt refuses to work, with an error naming this device, while another device is
        // selected. The lists therefore have to be marked as those of S before a PMT can be built.
        mux().DescriptorListsDevice = "S";
        // Output programs: channel 1 program 1, channel 2 program 1, channel
        // 1 program 2.
        set("S", "o_i_td", "0,1,0,");
        set("S", "o_i_pg", "0,0,1,");
        set("S", "N_Service_Id", "1,2,\\3,\\");
        set("S", "N_pmt_pid", "0100,0200,\\0300,\\");
        set("S", "N_pcr_pid", "0101,0201,\\0301,\\");
    }
};

TEST_F(OutputTablesTest, PatInOutputOrderWithTheNextVersion) {
    // A table goes out with the stored version plus one, kept to five bits, so 31 becomes 0. The
    // stored number is still 31 afterwards: building alone does not count it up.
    frm->sections.PatVersion = 31;
    QByteArray block;
    ASSERT_TRUE(mux().BuildPat(block, mux().OutputPrograms()));
    EXPECT_EQ(frm->sections.LastLength, block.size());
    EXPECT_EQ(frm->sections.PatVersion, 31);
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytesOf(block), 0x0000));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->tsId, 1);
    EXPECT_EQ(pat->version, 0);
    // The order follows o_i_td and o_i_pg, not the service ids. The PMT PIDs are stored as hex
    // text, so the item 0300 is PID 0x300.
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{1, 0x100}, {3, 0x300}, {2, 0x200}}));
    set("S", "OUT_SDT_INFO", "5,00A1,");
    ASSERT_TRUE(mux().BuildPat(block, mux().OutputPrograms()));
    EXPECT_EQ(fixtures::DecodePat(fixtures::SectionsFromPackets(bytesOf(block), 0x0000))->tsId, 5);
}

TEST_F(OutputTablesTest, PmtWithItsDescriptorsAndStreams) {
    set("Mux_Descriptor", "Descriptor", "9,4,11.0.225.0.,;82,1,7.,;|||\\");
    // The second stream's descriptors: CA, then language.
    mux().PmtStreamList = "2,256,;4,257,9.4.11-0-225-1-.,10.4.101-110-103-0-.,;|||\\";
    // Stored version 4 goes out as 5. In the stream list above, a semicolon ends a stream and PIDs
    // are decimal, so 257 is read back as 0x0101. The PMT and PCR PIDs among the device's values
    // are hex text instead.
    frm->sections.PmtVersion = 4;
    QByteArray block;
    ASSERT_TRUE(mux().BuildPmt(1, 1, block));
    const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(block), 0x0100), 1);
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->version, 5);
    EXPECT_EQ(pmt->pcrPid, 0x0101);
    ASSERT_EQ(pmt->descriptors.size(), 2u);
    EXPECT_EQ(pmt->descriptors[0].tag, 9);
    EXPECT_EQ(pmt->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xE1, 0x00}));
    EXPECT_EQ(pmt->descriptors[1].tag, 82);
    ASSERT_EQ(pmt->streams.size(), 2u);
    EXPECT_EQ(pmt->streams[0].type, 2);
    EXPECT_EQ(pmt->streams[0].pid, 0x0100);
    EXPECT_TRUE(pmt->streams[0].descriptors.empty());
    EXPECT_EQ(pmt->streams[1].pid, 0x0101);
    ASSERT_EQ(pmt->streams[1].descriptors.size(), 2u);
    // Handed to the library last first.
    EXPECT_EQ(pmt->streams[1].descriptors[0].tag, 10);
    EXPECT_EQ(pmt->streams[1].descriptors[1].tag, 9);
    // A program without descriptors or streams.
    ASSERT_TRUE(mux().BuildPmt(1, 2, block));
    // BuildPmt counts channel and program from 1, so 1 and 2 mean the second item of channel 1:
    // program number 2 on PID 0x0200.
    const auto empty = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(block), 0x0200), 2);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->descriptors.empty());
    EXPECT_TRUE(empty->streams.empty());
}

TEST_F(OutputTablesTest, SdtServicesAndTheirDescriptors) {
    set("S", "OUT_SDT_INFO", "5,00A1,");
    set("S", "EIT_schedule_flag", "-1,0,\\0,\\");
    set("S", "EIT_present_following_flag", "0,-1,\\,\\");
    set("S", "running_status", "4,1,\\2,\\");
    set("S", "free_CA_mode", "0,-1,\\0,\\");
    set("Mux_Descriptor", "pdes", "1,-1,0,4,0,72.4.1-0-1-65-.,|2,0,-1,1,-1,,|\\3,0,0,2,0,95.1.9-.,|\\");
    QByteArray block;
    // The flags are stored as -1 for set and 0 for clear. An item of pdes holds the service id,
    // the two EIT flags, the running status, the CA mode and then the descriptors, so it repeats
    // the values set under their own keys and the two have to agree here.
    ASSERT_TRUE(mux().BuildSdt(block, mux().OutputPrograms()));
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(bytesOf(block), 0x0011));
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->tsId, 5);
    EXPECT_EQ(sdt->originalNetworkId, 0x00A1);
    ASSERT_EQ(sdt->services.size(), 3u);
    const auto& first = sdt->services[0];
    EXPECT_EQ(first.serviceId, 1);
    EXPECT_TRUE(first.eitSchedule);
    EXPECT_FALSE(first.eitPresent);
    EXPECT_EQ(first.runningStatus, 4);
    ASSERT_EQ(first.descriptors.size(), 1u);
    EXPECT_EQ(first.descriptors[0].tag, 72);
    EXPECT_EQ(first.descriptors[0].data, (std::vector<uint8_t>{1, 0, 1, 65}));
    EXPECT_EQ(sdt->services[1].serviceId, 3);
    EXPECT_EQ(sdt->services[1].descriptors[0].tag, 95);
    // Output program 3 (channel 1, program 2) has no descriptors.
    EXPECT_EQ(sdt->services[2].serviceId, 2);
    EXPECT_TRUE(sdt->services[2].eitPresent);
    EXPECT_TRUE(sdt->services[2].freeCa);
    EXPECT_TRUE(sdt->services[2].descriptors.empty());
    // Without OUT_SDT_INFO: 1 and 0x0001.
    set("S", "OUT_SDT_INFO", "");
    ASSERT_TRUE(mux().BuildSdt(block, mux().OutputPrograms()));
    const auto plain = fixtures::DecodeSdt(fixtures::SectionsFromPackets(bytesOf(block), 0x0011));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tsId, 1);
    EXPECT_EQ(plain->originalNetworkId, 1);
}

TEST_F(OutputTablesTest, CatOnceForEachCaSystem) {
    set("S", "n_ca_sys_id", "2816,1FFF,\\\\2816,1802,\\");
    set("S", "N_EMM_PID", "0100,0101,\\\\0102,0103,\\");
    // The first as the page's Read keeps it: the whole CA descriptor.
    set("S", "private_data", "8-9-6-11-0-225-0-7-8-,0-,\\\\0-,2-5-6-,\\");
    QByteArray block;
    // The ids are decimal, 2816 being 0x0B00. Channel 1 gives that system with PID 0100, and its
    // second item, 1FFF, gives no descriptor. Channel 3 names 2816 again with PID 0102, which is
    // dropped because the first one stands, and adds 1802 with PID 0103.
    ASSERT_TRUE(mux().BuildCat(block));
    const auto cat = fixtures::DecodeCat(fixtures::SectionsFromPackets(bytesOf(block), 0x0001));
    ASSERT_TRUE(cat);
    ASSERT_EQ(cat->descriptors.size(), 2u);
    EXPECT_EQ(cat->descriptors[0].tag, 9);
    // Stored private data starts with a count. Here 8 counts a whole descriptor: tag 9, length 6,
    // four bytes of system and PID, then 7 and 8. Only those last two may be added as private
    // bytes, or the system and PID would appear twice.
    EXPECT_EQ(cat->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xE1, 0x00, 7, 8}));
    // The count 2 is followed by bare private bytes, so the builder puts the system (1802 is
    // 0x070A) and the PID in front of 5 and 6 itself.
    EXPECT_EQ(cat->descriptors[1].data, (std::vector<uint8_t>{0x07, 0x0A, 0xE1, 0x03, 5, 6}));
}

TEST_F(OutputTablesTest, AFailedBuildLeavesTheBlockAndNoLength) {
    const QByteArray before = "before";
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<bool(QByteArray&)> build;
        const char* error;
    } cases[] = {
        {"program number not decimal", [&] { set("S", "N_Service_Id", "x,2,\\3,\\"); },
         [&](QByteArray& b) { return mux().BuildPat(b, mux().OutputPrograms()); }, "N_Service_Id: \"x\""},
        {"running status not decimal", [&] { set("S", "running_status", "x,\\"); },
         [&](QByteArray& b) { return mux().BuildSdt(b, mux().OutputPrograms()); }, "running_status: \"x\""},
        {"lists of another device", [&] { select("Other"); }, [&](QByteArray& b) { return mux().BuildPmt(1, 1, b); },
         "PmtStreamList: \"S\""},
        {"private byte above 255", [&] { set("S", "n_ca_sys_id", "1,\\"), set("S", "private_data", "1-256-,\\"); },
         [&](QByteArray& b) { return mux().BuildCat(b); }, "private_data: \"256\""},
        {"no library", [&] { mux().SectoraLibrary = "SectoraNotHere"; },
         [&](QByteArray& b) { return mux().BuildPat(b, mux().OutputPrograms()); }, "the section library built no table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh fixture. Otherwise the bad value, the other device or the
        // library name of one case would still be in force in the next and could produce its
        // error.
        SetUp();
        c.arrange();
        QByteArray block = before;
        // A length no build here would produce, so that the 0 expected below proves a failed build
        // resets it.
        frm->sections.LastLength = 99;
        EXPECT_FALSE(c.build(block));
        EXPECT_EQ(block, before);
        EXPECT_EQ(frm->sections.LastLength, 0);
        EXPECT_EQ(mux().LastBuildError, c.error);
        TearDown();
    }
}

// A run of descriptors of `total` bytes in all (at most 257 each), in the
// form of the keys: "tag.length.b-b-." for the SDT, "tag,length,hh.hh.,|"
// for the NIT's names.
QString descriptorRun(int total, bool nitName) {
    QString run;
    while (total >= 2) {
        int take = std::min(total, 257);
        // A descriptor takes at least two bytes, so a remainder of 1 could not be filled. For a
        // total of 258, taking 257 would leave 1; taking 255 leaves 3, which makes one more
        // descriptor with a single data byte.
        if (total - take == 1)
            take -= 2;
        run += nitName ? QStringLiteral("64,%1,").arg(take - 2) : QStringLiteral("72.%1.").arg(take - 2);
        // The same byte is written in both forms: hex 41 for the NIT and decimal 65 for the SDT.
        for (int b = 0; b < take - 2; ++b)
            run += nitName ? "41." : "65-";
        run += nitName ? ",|" : ".";
        total -= take;
    }
    return run;
}

TEST_F(OutputTablesTest, SdtAndNitOfASectionsSizeBuildAndOneByteMoreIsRefused) {
    // Reads the length from the first packet alone: four header bytes, the pointer byte and the
    // table id come before it. The length counts what follows it, hence the 3 added for the table
    // id and the length field itself. It holds only for a block whose first packet starts the
    // section with a pointer of 0.
    const auto sectionSize = [](const QByteArray& packets) {
        return 3 + (((uint8_t(packets[6]) & 0x0F) << 8) | uint8_t(packets[7]));
    };
    // Three services of 5 bytes and the SDT's 15: descriptors of size - 30.
    const auto sdtOf = [&](int size) {
        set("Mux_Descriptor", "pdes", "1,0,0,4,0," + descriptorRun(size - 30, false) + ",|2,0,0,1,0,,|\\3,0,0,2,0,,|\\");
    };
    set("S", "net_id", "00A1\\");
    set("S", "net_name", descriptorRun(100, true) + "\\");
    QByteArray probe;
    ASSERT_TRUE(mux().BuildNit(0, 1, 0, probe));
    // The NIT's fixed part is measured, not assumed: a section built with 100 descriptor bytes,
    // less those 100. nitOf can then reach a wanted size to the byte.
    const int nitBase = sectionSize(probe) - 100;
    const auto nitOf = [&](int size) { set("S", "net_name", descriptorRun(size - nitBase, true) + "\\"); };
    struct Case {
        const char* table;
        int size;
    };
    // 1024 is the largest size that builds and 1025 the smallest refused. 3000 shows that the full
    // size is reported even far above the limit.
    for (const Case c : {Case{"SDT", 1024}, Case{"SDT", 1025}, Case{"NIT", 1024}, Case{"NIT", 1025}, Case{"NIT", 3000}}) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.size));
        const bool sdt = QString(c.table) == "SDT";
        if (sdt)
            sdtOf(c.size);
        else
            nitOf(c.size);
        frm->sections.SdtVersion = 3;
        frm->sections.NitVersion = 3;
        QByteArray block = "before";
        frm->sections.LastLength = 99;
        const bool built = sdt ? mux().BuildSdt(block, mux().OutputPrograms()) : mux().BuildNit(0, 1, 0, block);
        if (c.size <= 1024) {
            ASSERT_TRUE(built);
            EXPECT_EQ(sectionSize(block), c.size);
            const auto sections = fixtures::SectionsFromPackets(bytesOf(block), sdt ? 0x0011 : 0x0010);
            EXPECT_TRUE(sdt ? bool(fixtures::DecodeSdt(sections)) : bool(fixtures::DecodeNit(sections)));
            // The NIT of 1024 bytes comes after the refused SDT of 1025 with no new SetUp between
            // them, so 0 here also means that a successful build clears the earlier size.
            EXPECT_EQ(mux().LastRefusedSize, 0);
            continue;
        }
        EXPECT_FALSE(built);
        EXPECT_EQ(block, "before");
        EXPECT_EQ(frm->sections.LastLength, 0);
        EXPECT_EQ(mux().LastRefusedSize, c.size);
        EXPECT_TRUE(mux().LastBuildError.startsWith(
            QStringLiteral("The %1 section is %2 bytes; a section holds at most 1024.").arg(c.table).arg(c.size)))
            << mux().LastBuildError.toStdString();
        EXPECT_EQ(frm->sections.SdtVersion, 3);
        EXPECT_EQ(frm->sections.NitVersion, 3);
    }
}

TEST_F(OutputTablesTest, WithoutTheLibraryNoBuilderBuilds) {
    mux().SectoraLibrary = "SectoraNotHere";
    set("S", "net_id", "00A1\\");
    QByteArray block = "kept";
    EXPECT_FALSE(mux().BuildPat(block, mux().OutputPrograms()));
    EXPECT_FALSE(mux().BuildPmt(1, 1, block));
    EXPECT_FALSE(mux().BuildSdt(block, mux().OutputPrograms()));
    EXPECT_FALSE(mux().BuildCat(block));
    EXPECT_FALSE(mux().BuildNit(0, 1, 0, block));
    // One block goes through all five builders, so a single write by any of them would show here.
    EXPECT_EQ(block, "kept");
    EXPECT_EQ(frm->sections.LastLength, 0);
}

} // namespace
