// The parse wrappers: a section in SectionBuffer, through the section
// library bound by name, to the main window's text records.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "sectora/Sectora.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <functional>

namespace {

using namespace fixtures;

// Each test builds one PSI section with a Create function of the section library and has place()
// copy it into frm->sections.SectionBuffer. A Parse wrapper of SingleMux then turns it into text,
// and the test checks the record together with the counters and versions left in frm->sections.
// The buffer holds its own copy, so the source list can be freed before parsing. Buffer and
// counters are shared state of the window, so a test that parses twice has to place or preset them
// again.
class SectionParsingTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        open();
    }
    SingleMux& mux() { return frm->parts.singleMux(); }

    // The section a build made, put where the wrappers read it.
    void place(const std::function<int(const uint8_t**)>& build, unsigned pid) {
        // The builder returns the packet count and sets the pointer to the packets; the bare
        // section on the given PID is then taken out of them, without packet headers.
        const uint8_t* bytes = nullptr;
        const int count = build(&bytes);
        const Bytes section = sectionFromPackets(bytes, count, pid);
        // An ASSERT in a helper only leaves the helper. The test goes on, records this failure and
        // then parses whatever the buffer held before.
        ASSERT_FALSE(section.empty());
        // Clearing first keeps the tail of an earlier, longer section from standing behind the new
        // one. std::copy checks no bound, so the section has to fit the buffer.
        frm->sections.SectionBuffer.fill(0);
        std::copy(section.begin(), section.end(), frm->sections.SectionBuffer.begin());
    }
};

TEST_F(SectionParsingTest, PatWithTheNetworkEntry) {
    TPatInfo* list = patList({{0, 0x0010}, {1, 0x0100}, {2, 0x1FFE}, {300, 0x0020}});
    place([&](const uint8_t** o) { return CreatePAT(o, 0, list, 9, 0x1234, 0x10); }, kPatPid);
    FreePatList(list);
    mux_pat_table pat;
    // A row beyond the four of the section is filled beforehand, so the closing loop shows that a
    // successful parse empties the rows it does not use.
    pat[7].program_number = "stale";
    ASSERT_TRUE(mux().ParsePatSection(pat));
    // For the PAT, LastLength is the number of entries parsed, with the network entry (program
    // number 0) counted like the others.
    EXPECT_EQ(frm->sections.LastLength, 4);
    EXPECT_EQ(frm->sections.PatVersion, 9);
    EXPECT_EQ(frm->sections.PatTransportStreamId, 0x1234);
    // Each entry is compared as one text: the program number in decimal and the PID as four
    // uppercase hexadecimal digits, so 0x1FFE reads "1FFE".
    const QStringList got = {pat[0].program_number + "/" + pat[0].PID, pat[1].program_number + "/" + pat[1].PID,
                             pat[2].program_number + "/" + pat[2].PID, pat[3].program_number + "/" + pat[3].PID};
    EXPECT_EQ(got, (QStringList{"0/0010", "1/0100", "2/1FFE", "300/0020"}));
    for (std::size_t i = 4; i < pat.size(); ++i)
        ASSERT_TRUE(pat[i].program_number.isEmpty() && pat[i].PID.isEmpty()) << i;
}

TEST_F(SectionParsingTest, PmtDescriptorsAndStreams) {
    TPmtInfo* p = pmt(17, 0x0100, descriptors({{9, {11, 0, 225, 0}}}),
                      stream(2, 0x0101, descriptors({{82, {}}, {10, {'e', 'n', 'g', 0}}}),
                             stream(4, 0x0102, nullptr)));
    place([&](const uint8_t** o) { return CreatePMT(o, 0x100, 3, 0, p); }, 0x100);
    FreePmt(p);
    // A PMT parse does not report a count here. The odd value 77 would show a write on the
    // successful path, while a refused section sets the field to 0.
    frm->sections.LastLength = 77;
    PMT record;
    ASSERT_TRUE(mux().ParsePmtSection(record));
    EXPECT_EQ(frm->sections.LastLength, 77); // unchanged on success
    EXPECT_EQ(frm->sections.PmtVersion, 3);
    EXPECT_EQ(record.program_number, "17");
    EXPECT_EQ(record.PCR_PID, "0100");
    // A descriptor reads tag, length, then each payload byte in decimal with a "." after it,
    // closed by a comma. The bytes 225 and 0 are 0xE1 and 0x00.
    EXPECT_EQ(record.descriptors[0], "9,4,11.0.225.0.,");
    EXPECT_EQ(record.descriptors[1], "");
    // A descriptor without payload: tag, ".", 0, ".", then "." and ",".
    EXPECT_EQ(record.streams[0], "2,257,82.0..,10.4.101-110-103-0-.,");
    // Inside a stream the PID is decimal, so 0x0102 reads 258, unlike PCR_PID, which is
    // hexadecimal. A stream without descriptors ends right after that field.
    EXPECT_EQ(record.streams[1], "4,258,");
    EXPECT_EQ(record.streams[2], "");
}

TEST_F(SectionParsingTest, PmtKeepsFiftyOfEach) {
    TDescriptorInfo* many = nullptr;
    TStreamInfo* streams = nullptr;
    // Both lists grow at the head, so counting down from 59 leaves entry 0 first and entry i at
    // index i.
    for (int i = 59; i >= 0; --i) {
        TDescriptorInfo* d = NewDescriptor(uint8_t(0x80 + i % 16), 1, reinterpret_cast<const uint8_t*>("x"));
        d->next = many;
        many = d;
        streams = stream(2, uint16_t(0x200 + i), nullptr, streams);
    }
    TPmtInfo* p = pmt(1, 0x100, many, streams);
    place([&](const uint8_t** o) { return CreatePMT(o, 0x100, 0, 0, p); }, 0x100);
    FreePmt(p);
    PMT record;
    ASSERT_TRUE(mux().ParsePmtSection(record));
    // Sixty of each were built and index 49 is the fiftieth. Its tag is 0x80 + 49 % 16 = 129 and
    // its payload "x" is 120; the stream PID is 0x200 + 49 = 561.
    EXPECT_EQ(record.descriptors[49], "129,1,120.,");
    EXPECT_EQ(record.streams[49], "2,561,");
}

TEST_F(SectionParsingTest, SdtServiceFlags) {
    TSdtInfo* s = sdt(258, 0x0203,
                      service(7, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 3, 'A', 'B', 'C'}}, {0x5F, {}}}),
                              service(8, 1, 0, 1, 1, nullptr)));
    place([&](const uint8_t** o) { return CreateSDT(o, s, nullptr, 5); }, kSdtPid);
    FreeSdt(s);
    SDT record;
    ASSERT_TRUE(mux().ParseSdtSection(record));
    EXPECT_EQ(frm->sections.SdtVersion, 5);
    EXPECT_EQ(record.transport_stream_id, "258");
    EXPECT_EQ(record.original_network_id, "0203");
    // A set flag is written as -1 and a clear one as 0, while the running status 4 stays a number.
    // Here one comma closes the whole descriptor list, and each descriptor ends with "." only.
    EXPECT_EQ(record.services[0], "7,0,-1,4,0,72.6.1-0-3-65-66-67-.95.0..,");
    // Without descriptors the list is empty but keeps its closing comma, hence the two commas at
    // the end.
    EXPECT_EQ(record.services[1], "8,-1,0,1,-1,,");
    EXPECT_EQ(record.services[2], "");
}

TEST_F(SectionParsingTest, NitKeepsFiftyOneNetworkDescriptorsAndEightyStreams) {
    TDescriptorInfo* network = nullptr;
    for (int i = 59; i >= 0; --i) {
        const uint8_t b[] = {uint8_t(i), 0xAB};
        // Only entry 0 has tag 0x40 (64); the others have 0x80 (128). The first payload byte is
        // the index, which tells the entries apart after parsing.
        TDescriptorInfo* d = NewDescriptor(0x40 + (i == 0 ? 0 : 0x40), 2, b);
        d->next = network;
        network = d;
    }
    TTsInfo* streams = nullptr;
    for (int i = 89; i >= 0; --i)
        streams = tsEntry(uint16_t(i + 1), 0x00A1, i == 0 ? descriptors({{0x41, {0x00, 0x07, 0x01}}}) : nullptr,
                          streams);
    TNitInfo* n = nit(0x00A1, network, streams);
    place([&](const uint8_t** o) { return CreateNIT(o, n, nullptr, 6, 0xA1); }, kNitPid);
    FreeNit(n);
    NIT record;
    ASSERT_TRUE(mux().ParseNitSection(record));
    EXPECT_EQ(frm->sections.NitVersion, 6);
    EXPECT_EQ(record.network_id, "00A1");
    EXPECT_EQ(record.descriptors[0], "64,2,00.AB.,");
    // Index 50 is the last one kept of sixty. Tag and length are decimal but the payload is
    // hexadecimal, so 50 reads "32".
    EXPECT_EQ(record.descriptors[50], "128,2,32.AB.,");
    EXPECT_EQ(record.descriptors[51], "");
    EXPECT_EQ(record.transport_streams[0], "1,00A1,65.3.00-07-01-.,");
    // Ninety transport streams go in with ids from 1, so index 79 holds id 80, the last of the
    // eighty kept.
    EXPECT_EQ(record.transport_streams[79], "80,00A1,");
}

TEST_F(SectionParsingTest, CatKeepsPrivateDataWholeAndAnEmptyListEmptiesTheTable) {
    Bytes privateData(200);
    for (std::size_t i = 0; i < privateData.size(); ++i)
        privateData[i] = uint8_t(i);
    TCatInfo* list = catList({{0x0B00, 0x0100}, {0x4A02, 0x1FFE}}, privateData);
    place([&](const uint8_t** o) { return CreateCAT(o, list, 0, 4); }, kCatPid);
    FreeCatList(list);
    mux_cat_table cat;
    ASSERT_TRUE(mux().ParseCatSection(cat));
    EXPECT_EQ(frm->sections.LastLength, 2);
    EXPECT_EQ(frm->sections.CatVersion, 4);
    EXPECT_EQ(cat[0].CA_system_id, "2816");
    EXPECT_EQ(cat[0].CA_PID, "0100");
    // The text starts with the byte count, then gives each byte in decimal, every item followed by
    // "-". All 200 bytes have to appear, with no cut.
    QString expected = "200-";
    for (int i = 0; i < 200; ++i)
        expected += QString::number(i) + "-";
    EXPECT_EQ(cat[1].private_data, expected);

    // The same table is parsed into again, so it still holds the two entries of the first parse. A
    // CAT without entries is a success that has to empty them and set LastLength to 0.
    place([&](const uint8_t** o) { return CreateCAT(o, nullptr, 0, 1); }, kCatPid);
    frm->sections.LastLength = 9;
    ASSERT_TRUE(mux().ParseCatSection(cat));
    EXPECT_EQ(frm->sections.LastLength, 0);
    for (const CAT& c : cat)
        ASSERT_TRUE(c.CA_system_id.isEmpty() && c.CA_PID.isEmpty() && c.private_data.isEmpty());
}

TEST_F(SectionParsingTest, ARefusedSectionLeavesEveryOutputAsItWas) {
    TPmtInfo* p = pmt(1, 0x100, nullptr, stream(2, 0x101));
    place([&](const uint8_t** o) { return CreatePMT(o, 0x100, 3, 0, p); }, 0x100);
    FreePmt(p);
    // One flipped bit is enough, as the stored CRC is left alone.
    frm->sections.SectionBuffer[12] ^= 0x01; // the CRC no longer holds
    PMT record;
    record.program_number = "kept";
    frm->sections.LastLength = 5;
    EXPECT_FALSE(mux().ParsePmtSection(record));
    // The record is written only once the section is accepted, so the earlier text survives a
    // refusal.
    EXPECT_EQ(record.program_number, "kept");
    EXPECT_EQ(frm->sections.LastLength, 0);
    // A section of another table.
    mux_pat_table pat;
    pat[0].PID = "kept";
    EXPECT_FALSE(mux().ParsePatSection(pat));
    EXPECT_EQ(pat[0].PID, "kept");
}

TEST_F(SectionParsingTest, WithoutTheLibraryNothingIsParsedAndNothingShown) {
    testsupport::ScriptedDialogs dialogs;
    TPatInfo* list = patList({{1, 0x100}});
    // A valid PAT is in the buffer, so the failures below come from the library name and not from
    // the section.
    place([&](const uint8_t** o) { return CreatePAT(o, 0, list, 9, 0x1234, 0x10); }, kPatPid);
    FreePatList(list);
    mux().SectoraLibrary = QStringLiteral("SectoraNotHere");
    // Nonzero values beforehand make the zeros checked below the work of the calls.
    frm->sections.PatVersion = frm->sections.PmtVersion = frm->sections.SdtVersion = frm->sections.NitVersion = frm->sections.CatVersion = 12;
    frm->sections.PatTransportStreamId = 34;
    mux_pat_table pat;
    pat[0].program_number = "kept";
    PMT pmtRecord;
    pmtRecord.PCR_PID = "kept";
    SDT sdtRecord;
    sdtRecord.services[3] = "kept";
    NIT nitRecord;
    nitRecord.network_id = "kept";
    mux_cat_table cat;
    cat[499].CA_PID = "kept";
    // Each row pairs a wrapper with the version field that it has to reset when the library cannot
    // be bound.
    const struct {
        const char* what;
        std::function<bool()> parse;
        int32_t* version;
    } calls[] = {
        {"PAT", [&] { return mux().ParsePatSection(pat); }, &frm->sections.PatVersion},
        {"PMT", [&] { return mux().ParsePmtSection(pmtRecord); }, &frm->sections.PmtVersion},
        {"SDT", [&] { return mux().ParseSdtSection(sdtRecord); }, &frm->sections.SdtVersion},
        {"NIT", [&] { return mux().ParseNitSection(nitRecord); }, &frm->sections.NitVersion},
        {"CAT", [&] { return mux().ParseCatSection(cat); }, &frm->sections.CatVersion},
    };
    for (const auto& c : calls) {
        // Every call sets this to 0, so it is raised again for each row; otherwise the first
        // wrapper's zero would pass for all.
        frm->sections.LastLength = 3;
        EXPECT_FALSE(c.parse()) << c.what;
        EXPECT_EQ(frm->sections.LastLength, 0) << c.what;
        EXPECT_EQ(*c.version, 0) << c.what;
    }
    // The PAT wrapper resets the transport stream id as well as the version.
    EXPECT_EQ(frm->sections.PatTransportStreamId, 0);
    EXPECT_EQ(pat[0].program_number, "kept");
    EXPECT_EQ(pmtRecord.PCR_PID, "kept");
    EXPECT_EQ(sdtRecord.services[3], "kept");
    EXPECT_EQ(nitRecord.network_id, "kept");
    EXPECT_EQ(cat[499].CA_PID, "kept");
    EXPECT_EQ(dialogs.count(), 0u);
    // The library is bound afresh at every call: named again, it parses.
    mux().SectoraLibrary = QStringLiteral("Sectora");
    // The failed calls left the buffer alone, so the PAT placed at the start can still be read.
    EXPECT_TRUE(mux().ParsePatSection(pat));
    EXPECT_EQ(pat[0].program_number, "1");
}

} // namespace
