// The descriptor lists' editors and the PID maps and tests of the
// single-channel multiplexer, on a device's values.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/QtPrinters.h"

namespace {

using DescriptorListsTest = SingleMuxValuesFixture;

TEST_F(DescriptorListsTest, StreamsRemovedAndTheirPidsSet) {
    // A backslash ends a channel, "|" a program and ";" a stream, whose fields are the type and
    // the decimal PID. The calls name the channel, the program, which stream of a kind, and the
    // kind: 2 video, 3 audio, 4 other. New PIDs are given in hex: "0200" is stored as 512, "1FFE"
    // as 8190.
    const QString program = "2,256,;4,257,;4,258,;6,300,;";
    const struct {
        const char* what;
        std::function<void()> edit;
        QString result;
    } cases[] = {
        {"second audio removed", [&] { mux().RemoveStreamDescriptor(1, 2, 2, 3); }, "2,256,;4,257,;6,300,;"},
        {"video PID set", [&] { mux().SetDescriptorPid(1, 2, 1, 2, "0200"); }, "2,512,;4,257,;4,258,;6,300,;"},
        {"other, first", [&] { mux().SetDescriptorPid(1, 2, 1, 4, "1FFE"); }, "2,256,;4,257,;4,258,;6,8190,;"},
        {"third audio: none", [&] { mux().RemoveStreamDescriptor(1, 2, 3, 3); }, program},
        {"PID not hex", [&] { mux().SetDescriptorPid(1, 2, 1, 2, "02G0"); }, program},
    };
    for (const auto& c : cases) {
        mux().PmtStreamList = "2,1,;|" + program + "|\\|\\";
        c.edit();
        // The whole list is compared, so an edit that spills into program 1 or the next channel
        // shows. A stream that does not exist or an unreadable PID leaves the list as it was.
        EXPECT_EQ(mux().PmtStreamList, "2,1,;|" + c.result + "|\\|\\") << c.what;
    }
    // Types 2, 3 and 9: no "other" stream.
    mux().PmtStreamList = "2,1,;3,2,;9,3,;|\\";
    mux().RemoveStreamDescriptor(1, 1, 1, 4);
    EXPECT_EQ(mux().PmtStreamList, "2,1,;3,2,;9,3,;|\\");
}

TEST_F(DescriptorListsTest, CaPidsReplacedInProgramOrStreamDescriptors) {
    set("Mux_Descriptor", "Descriptor", "9,4,11.0.225.0.,;9,4,11.0.225.0.,;|\\");
    // 225.0 is E1 00: three set bits above the 13-bit PID 0x0100. With 0x0123 the bytes become E1
    // 23, that is 225.35.
    mux().ReplaceCaDescriptorPid(1, 1, "0100", "0123");
    // Only the first program descriptor.
    EXPECT_EQ(value("Mux_Descriptor", "Descriptor"), "9,4,11.0.225.35.,;9,4,11.0.225.0.,;|\\");
    // Written with three digits, the old PID changes nothing, though the second descriptor still
    // carries 0x0100.
    mux().ReplaceCaDescriptorPid(1, 1, "100", "0124");
    EXPECT_EQ(value("Mux_Descriptor", "Descriptor"), "9,4,11.0.225.35.,;9,4,11.0.225.0.,;|\\");

    set("Mux_Descriptor", "Descriptor", "|\\");
    // Inside the stream list a descriptor is tag.length.bytes, with dashes between the bytes. The
    // one with tag 10 is not a CA descriptor and stays as it is.
    mux().PmtStreamList = "2,256,9.6.11-0-225-0-1-2-.,10.4.101-110-103-0-.,;4,257,9.4.11-0-225-0-.,;|\\";
    mux().ReplaceCaDescriptorPid(1, 1, "0100", "0123");
    // Every stream's CA descriptor takes the new CA_PID and keeps its length
    // and the private bytes after it: six bytes stay six, four stay four.
    EXPECT_EQ(mux().PmtStreamList,
              "2,256,9.6.11-0-225-35-1-2-.,10.4.101-110-103-0-.,;4,257,9.4.11-0-225-35-.,;|\\");

    // A CA descriptor whose CA_PID bytes are missing or not decimal stops
    // the replacement with a conversion error, at either level, and nothing
    // is stored: also for an empty old PID.
    for (const char* shortOne : {"9.2.11-0-.,", "9.4.11-0-x-0-.,", "9.4.11-0--0-.,"}) {
        // An intact stream comes before the damaged one, so an edit stored stream by stream would
        // show in the list after the throw.
        const QString streams = "4,257,9.4.11-0-225-0-.,;4,258," + QString::fromLatin1(shortOne) + ";|\\";
        for (const char* old : {"", "0100"}) {
            mux().PmtStreamList = streams;
            EXPECT_THROW(mux().ReplaceCaDescriptorPid(1, 1, old, "0123"), nitvalues::EConvertError) << shortOne;
            EXPECT_EQ(mux().PmtStreamList, streams) << shortOne << " " << old;
        }
    }
    set("Mux_Descriptor", "Descriptor", "9,2,11.0.,;9,4,11.0.225.0.,;|\\");
    EXPECT_THROW(mux().ReplaceCaDescriptorPid(1, 1, "0100", "0123"), nitvalues::EConvertError);
    EXPECT_EQ(value("Mux_Descriptor", "Descriptor"), "9,2,11.0.,;9,4,11.0.225.0.,;|\\");
}

TEST_F(DescriptorListsTest, ListItemsReplacedOnlyWhereTheyExist) {
    set("Mux_Descriptor", "pdes", "a|b|\\c|\\");
    // The arguments are the list, the channel, the program and the new text. List 0 is the stored
    // value pdes, list 2 is PmtStreamList.
    EXPECT_TRUE(mux().SetDescriptorListItem(0, 2, 1, "x"));
    EXPECT_EQ(value("Mux_Descriptor", "pdes"), "a|b|\\x|\\");
    // An empty item keeps its place.
    EXPECT_TRUE(mux().SetDescriptorListItem(0, 1, 2, ""));
    EXPECT_EQ(value("Mux_Descriptor", "pdes"), "a||\\x|\\");
    EXPECT_TRUE(mux().SetDescriptorListItem(0, 1, 1, ""));
    EXPECT_EQ(value("Mux_Descriptor", "pdes"), "||\\x|\\");
    EXPECT_TRUE(mux().SetDescriptorListItem(0, 1, 1, "a"));
    // Channel 3 is refused because nothing follows the backslash that closes channel 2. Channels
    // and programs count from 1, so 0 names none.
    for (auto [c, p] : {std::pair{3, 1}, std::pair{2, 2}, std::pair{0, 1}, std::pair{1, 0}})
        EXPECT_FALSE(mux().SetDescriptorListItem(0, c, p, "y")) << c << " " << p;
    EXPECT_EQ(value("Mux_Descriptor", "pdes"), "a||\\x|\\");
    mux().PmtStreamList = "s|\\";
    EXPECT_TRUE(mux().SetDescriptorListItem(2, 1, 1, "t"));
    EXPECT_EQ(mux().PmtStreamList, "t|\\");
}

TEST_F(DescriptorListsTest, PassThroughMap) {
    set("S", "pass_pid", "01000200,01000200,\\00100010,\\");
    QString words;
    ASSERT_TRUE(mux().BuildPassPidMap(words));
    // Each entry is the old PID and the new one, four hex digits each. The pair repeated in
    // channel 1 gives one word, 0x40200200; channel 2 is stored as 1 in the word's channel field.
    EXPECT_EQ(frm->sections.LastLength, 2);
    EXPECT_EQ(words, QStringLiteral("%1,%2,").arg((1u << 30) | (0x100u << 13) | 0x200).arg((1u << 30) | (1u << 26) | (0x10u << 13) | 0x10));
    // Seven digits, a digit that is not hex, and an old PID past 0x1FFF: each refuses the map and
    // leaves a count of 0.
    for (const char* bad : {"0100020,\\", "0100G200,\\", "20000100,\\"}) {
        set("S", "pass_pid", bad);
        EXPECT_FALSE(mux().BuildPassPidMap(words)) << bad;
        EXPECT_EQ(frm->sections.LastLength, 0);
    }
}

TEST_F(DescriptorListsTest, EmmMapOnceForEachCaSystem) {
    set("S", "n_ca_sys_id", "\\2816,1FFF,\\\\\\2816,\\");
    set("S", "O_EMM_PID", "\\0100,0101,\\\\\\0102,\\");
    set("S", "N_EMM_PID", "\\0200,0201,\\\\\\0202,\\");
    QByteArray records;
    // The leading backslash makes channel 1 empty, so the entries belong to channels 2 and 5. 2816
    // is 0x0B00, and its second appearance, in channel 5, adds neither a record nor a word: the
    // first one wins, with 0100 mapped to 0200.
    ASSERT_TRUE(mux().BuildEmmPidMap(records));
    EXPECT_EQ(frm->sections.LastLength, 8);
    EXPECT_EQ(records.toHex(' '), QByteArray("09 06 21 00 0b 00 02 00"));
    EXPECT_EQ(mux().EmmMapWords, std::vector<uint32_t>{(1u << 26) | (0x100u << 13) | 0x200});
}

TEST_F(DescriptorListsTest, InputPidClasses) {
    set("S", "O_pcr_pid", "0100,0200,\\");
    set("S", "O_video_pid", "0100,0201,\\");
    set("S", "O_audio_pid", "0101.0102.,0202.,\\");
    set("S", "O_pmt_pid", "0050,0060,\\");
    set("S", "O_ECM_PID", "0300.,,\\");
    set("S", "O_EMM_PID", "0400,\\");
    set("S", "O_Pri_PID", "0500.,,\\");
    // A code is a class number above the 13 PID bits: 0x6100 is class 3 with PID 0x0100. PCR is 2,
    // video 3, audio 4, private 5, and a PID in both the PCR and the video list counts as video.
    // PMT, ECM and EMM PIDs give 0, and 0x100000 marks a PID found nowhere.
    const struct {
        const char* pid;
        uint32_t code;
    } cases[] = {
        {"0010", 0x2010}, {"0100", 0x6100}, {"0200", 0x4200}, {"0201", 0x6201}, {"0102", 0x8102},
        {"0050", 0},      {"0300", 0},      {"0400", 0},      {"0500", 0xA500}, {"0777", 0x100000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mux().ClassifyInputPid(1, c.pid), c.code) << c.pid;
    // The lists are kept by channel: 0100 is video in channel 1 and unknown in channel 2.
    EXPECT_EQ(mux().ClassifyInputPid(2, "0100"), 0x100000u);
}

TEST_F(DescriptorListsTest, PassedSiPidsServiceIdsAndAFullOutput) {
    set("S", "pass_pid", "00100010,\\00120012,00140014,\\00110011,\\");
    EXPECT_EQ(mux().PassedSiPidMask(1), 3);
    EXPECT_EQ(mux().PassedSiPidMask(3), 5);
    EXPECT_EQ(mux().PassedSiPidMask(5), 7);
    frm->state.OutputProgramNumberTable[3] = "00A1";
    // "a1" matches "00A1": leading zeros and letter case make no difference.
    EXPECT_TRUE(mux().IsServiceIdTaken("a1"));
    EXPECT_FALSE(mux().IsServiceIdTaken("00A2"));
    for (int n : {39, 40, 41}) {
        set("S", "o_i_td", QString("0,").repeated(n));
        EXPECT_EQ(mux().IsOutputProgramListFullSingleMux(), n >= 40) << n;
    }
}

} // namespace
