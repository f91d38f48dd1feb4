// The two-output multiplexer's settings values: the selection queries, the
// output PID lists, the rewrites after an edit of an output PID and the
// EMM lists, on the selected device's section of Setting.vqs.
#include "hubdesk/twomux/MuxValues.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"


namespace {


// Positions count from 1 over 480 flags: eight inputs of 60, each split into 30 programs for
// output 1 and 30 for output 2. Program p of input i for output o stands at (i-1)*60 + (o-1)*30 +
// p, so program 30 of input 2 for output 2 is 60 + 30 + 30 = 120.
QString flagsWith(std::initializer_list<int> positions) {
    QString f(480, '0');
    for (int p : positions)
        f[p - 1] = '1';
    return f;
}

class MuxSettingsTest : public TwoMuxFixture {};

TEST_F(MuxSettingsTest, SelectionQueriesReadTheFlagsOfTheChannel) {
    openOnDevice();
    struct Case {
        const char* what;
        std::initializer_list<int> positions;
        int channel;
        // A bit mask of the outputs that take a program of the input: 1 for output 1, 2 for output
        // 2, 3 for both.
        int use;
        bool scrambledChosen; // program 1 and 30 of every channel are scrambled
    } cases[] = {
        {"program 30 of input 8 for output 2 is position 480", {480}, 8, 2, true},
        {"program 1 of input 1 for output 2 is position 31", {31}, 1, 2, true},
        {"program 1 of input 1 for output 1", {1}, 1, 1, true},
        {"both outputs", {61, 120}, 2, 3, true},
        {"only a free program chosen", {62}, 2, 1, false},
        {"nothing chosen", {}, 3, 0, false},
        {"another channel's flags", {480}, 7, 0, false},
    };
    QString states;
    // One entry per input, ended by a backslash, with 30 items each ended by a comma: "1" for
    // programs 1 and 30, "0" for the 28 between.
    for (int c = 0; c < 8; ++c)
        states += "1," + QString("0,").repeated(28) + "1,\\";
    setKey("iprogram_name_ca_state", states);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole flag text is written anew for each case, so no selection carries over from the
        // case before.
        setKey("o_mux_info", flagsWith(c.positions));
        EXPECT_EQ(two().GetChannelOutputUse(c.channel), c.use);
        EXPECT_EQ(two().HasSelectedScrambledProgram(c.channel), c.scrambledChosen);
    }
}

TEST_F(MuxSettingsTest, OutputPidListOperations) {
    openOnDevice();
    setKey("o_pid", "0020,0100,0100,\\0200,\\");
    // 0100 stands second and twice in the list, yet the result is 1: it answers yes or no and is
    // neither a position nor a count.
    EXPECT_EQ(two().IsPidInChannelList(1, "100"), 1); // compared by value
    EXPECT_EQ(two().IsPidInChannelList(2, "0100"), 0);

    // Removing and appending both return false here although the list changes, so the result must
    // not be read as "nothing was done".
    EXPECT_FALSE(two().RemoveChannelPid(1, "0100"));
    EXPECT_EQ(key("o_pid"), "0020,\\0200,\\"); // both copies gone
    EXPECT_FALSE(two().AppendChannelPid(2, "0300"));
    EXPECT_EQ(key("o_pid"), "0020,\\0200,0300,\\");
    setKey("o_pid", "xy,\\\\");
    EXPECT_EQ(two().IsPidInChannelList(1, "zz"), 0); // no number matches no number

    // Program numbers are compared by value, in the output's own entry.
    setKey("oprogram_id", "1,2,00a1,\\3,\\");
    // A number in use gives 100, not 1; a free one gives 0, and so does output 3, for which the
    // key has no entry.
    EXPECT_EQ(two().IsOutputProgramNumberUsed("2", 1), 100);
    EXPECT_EQ(two().IsOutputProgramNumberUsed("3", 2), 100);
    EXPECT_EQ(two().IsOutputProgramNumberUsed("2", 2), 0);
    EXPECT_EQ(two().IsOutputProgramNumberUsed("02", 1), 100);
    EXPECT_EQ(two().IsOutputProgramNumberUsed("00A1", 1), 100);
    EXPECT_EQ(two().IsOutputProgramNumberUsed("00A2", 1), 0);
    EXPECT_EQ(two().IsOutputProgramNumberUsed("1", 3), 0);

    // The text is read as pairs of four-digit groups. The second column, FFFF over 0300, becomes
    // 0300 over FFFF, while the first column keeps its order. In the next call FFFF already stands
    // last in its column, so nothing moves.
    EXPECT_EQ(TwoOutputMux::PairPidColumns("0100FFFF02000300"), "010003000200FFFF");
    EXPECT_EQ(TwoOutputMux::PairPidColumns("01000200FFFF0300"), "01000200FFFF0300");
}

TEST(MuxValues, PidTextSearchesAndBitTexts) {
    using namespace twomux;
    struct Find {
        const char* pattern;
        const char* text;
        // The number of pattern characters compared; with 0 nothing matches.
        int width;
        // The position counts from 1, leaving 0 for "not found". In "0010,0100," the match starts
        // after five characters, hence 6.
        int at;
    } finds[] = {
        {"0100", "0010,0100,", 4, 6}, // every position is tried
        {"0101", "0010,0100,", 4, 0},
        {"0100", "", 4, 0},
        {"0100", "0100", 4, 1},
        {"0100", "0100", 0, 0},
        {"01000", "0100,", 4, 1}, // the pattern's first width characters
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(FindPidText(f.pattern, f.text, f.width), f.at);
        EXPECT_EQ(ContainsPidText(f.pattern, f.text, f.width), f.at > 0);
    }
    // The result is the item's number, counted from 1, not a character position.
    EXPECT_EQ(ItemIndexOf("a,b,c,", "c", ','), 3);
    EXPECT_EQ(ItemIndexOf("0100.0200.", "0100", '.'), 1);
    EXPECT_EQ(ItemIndexOf("a,b,", "x", ','), 0);

    // A character other than 0 or 1 still takes up a bit place: "1x1" is 4 + 0 + 1 = 5.
    struct Bits {
        const char* text;
        qint64 value;
    } bits[] = {{"101", 5}, {"", 0}, {"0", 0}, {"1x1", 5}, {"111111111111111111111111111111", 0x3FFFFFFF}};
    for (const Bits& b : bits)
        EXPECT_EQ(BitTextToInt(b.text), b.value) << b.text;
    // Each hexadecimal digit gives four bits, highest first, in either letter case: a is 1010 and
    // 5 is 0101.
    EXPECT_EQ(HexToBitText("a5"), "10100101");
    EXPECT_EQ(HexToBitText("F0"), "11110000");
    EXPECT_EQ(HexToBitText("g-1"), "0001"); // other characters give nothing
    EXPECT_EQ(HexToBitText(""), "");

    // Program p of an input counts when either output takes it.
    QString flags(480, '0');
    // These indexes count from 0, unlike the positions given to flagsWith: 60 + 2 is position 63.
    flags[60 + 2] = '1';       // input 2, output 1, program 3
    flags[60 + 30 + 29] = '1'; // input 2, output 2, program 30
    const QString chosen = ChosenInEitherOutput(flags, 2);
    EXPECT_EQ(chosen, QString("001") + QString(26, '0') + "1");
    EXPECT_EQ(ChosenInEitherOutput(flags, 1), QString(30, '0'));
}

TEST_F(MuxSettingsTest, OutputPidFreeAndSharedPidRename) {
    openOnDevice();
    // A PID is free in an output when only the other output's list holds it.
    setKey("o_pid", "0020,0100,\\0200,\\");
    EXPECT_FALSE(two().IsOutputPidFree("0100", 1));
    EXPECT_TRUE(two().IsOutputPidFree("0100", 2));
    EXPECT_TRUE(two().IsOutputPidFree("0200", 1));
    EXPECT_FALSE(two().IsOutputPidFree("0200", 2));

    // Output 1's entry with 29 empty program slots; the commas keep the slots countable, and what
    // follows belongs to output 2.
    const QString slots29 = QString(29, ',') + "\\";
    setKey("o_share_pid_2", "0100,\\\\\\\\\\\\\\\\");
    setKey("o_pcr_pid", slots29 + "0100,0100," + QString(27, ',') + "\\");
    setKey("o_video_pid", slots29 + "0100," + QString(28, ',') + "\\");
    setKey("o_pid", "0100,\\0100,0500,\\");
    const QByteArray unchanged = readBytes(settingsPath());

    // Not shared: false, nothing written.
    EXPECT_FALSE(two().ReplaceSharedPid(2, "0500", "0600"));
    // 0500 is in output 2's o_pid but not in o_share_pid_2, and the shared list is what decides.
    EXPECT_EQ(readBytes(settingsPath()), unchanged);

    // Output 2's values keep their trailing "\"; output 1 stays as it was.
    EXPECT_TRUE(two().ReplaceSharedPid(2, "0100", "0400"));
    expectValues({{"Mux", "o_share_pid_2", "0400,\\\\\\\\\\\\\\\\"},
                  {"Mux", "o_pcr_pid", slots29 + "0400,0400," + QString(27, ',') + "\\"},
                  {"Mux", "o_video_pid", slots29 + "0400," + QString(28, ',') + "\\"},
                  {"Mux", "o_pid", "0100,\\0400,0500,\\"}});

    // The edits' own tests look in the section "Multiplexer" only.
    set("Multiplexer", "o_pid", "0300,\\\\");
    EXPECT_FALSE(two().IsPidFreeInMuxSection("0300", 1));
    // 0400 is in output 2's list of the device's section "Mux", but that list is not consulted
    // here, so it counts as free.
    EXPECT_TRUE(two().IsPidFreeInMuxSection("0400", 2));
    EXPECT_FALSE(two().RenameSharedPidInMuxSection(2, "0400", "0700"));
    EXPECT_EQ(key("o_share_pid_2"), "0400,\\\\\\\\\\\\\\\\");
}

TEST_F(MuxSettingsTest, StreamPidReplacementChangesOneOutputAndCountsItems) {
    openOnDevice();
    const QString pcr1 = "0101," + QString(28, ',');
    const QString video1 = QString(29, ',');
    // One slot can hold several audio PIDs, each ended by a dot inside the comma-ended item.
    const QString audio1 = "0101.0102.," + QString(28, ',');
    setKey("o_pid", "0101,0300,\\0101,\\");
    setKey("o_pcr_pid", pcr1 + "\\" + pcr1 + "\\");
    setKey("o_video_pid", video1 + "\\" + pcr1 + "\\");
    setKey("o_audio_pid", audio1 + "\\" + audio1 + "\\");
    const int before = two().PidChangeCount;

    two().ReplaceOutputStreamPid(1, "0101", "0201");

    const QString pcrNew = "0201," + QString(28, ',');
    // The old PID leaves output 1's o_pid, but this call does not add 0201 there.
    expectValues({{"Mux", "o_pid", "0300,\\0101,\\"},
                  {"Mux", "o_pcr_pid", pcrNew + "\\" + pcr1 + "\\"},
                  {"Mux", "o_video_pid", video1 + "\\" + pcr1 + "\\"},
                  {"Mux", "o_audio_pid", "0201.0102.," + QString(28, ',') + "\\" + audio1 + "\\"}});
    // The two are the PCR slot and the audio item; the removal from o_pid is not counted.
    EXPECT_EQ(two().PidChangeCount - before, 2);

    // An empty entry ends the rewrite there: nothing after it changes.
    setKey("o_video_pid", "\\\\");
    // Empty means an entry without even its commas. The 29 blank video slots above did not stop
    // the rewrite from reaching the audio PIDs.
    two().ReplaceOutputStreamPid(1, "0102", "0202");
    EXPECT_EQ(key("o_audio_pid"), "0201.0102.," + QString(28, ',') + "\\" + audio1 + "\\");
}

TEST_F(MuxSettingsTest, SharedOutputPidOfOneInputChannelIsReplaced) {
    openOnDevice();
    setKey("i_share_pid_1", "\\\\0101,0102,\\\\\\\\\\\\");
    setKey("o_share_pid_1", "\\\\0201,0202,0203,\\\\\\\\\\\\");
    // Input 3 is the third entry of both keys. Its input list has two PIDs and its output list
    // three; two remain afterwards, so 0203, without a partner in i_share_pid_1, drops out.
    two().ReplaceSharedOutputPid(3, 1, "0202", "0302");
    EXPECT_EQ(key("o_share_pid_1"), "\\\\0201,0302,\\\\\\\\\\\\");
}

TEST_F(MuxSettingsTest, EcmAndEmmLists) {
    openOnDevice();
    setKey("o_ecm_pid", "0100.0200.,0100.,\\0100.,\\");
    // Both slots of output 1 that hold 0100 change; output 2 keeps its own.
    two().ReplaceOutputEcmPid(1, "0100", "0300");
    EXPECT_EQ(key("o_ecm_pid"), "0300.0200.,0300.,\\0100.,\\");
    two().ReplaceOutputEcmPid(1, " \t", "0400"); // a blank old value changes nothing
    EXPECT_EQ(key("o_ecm_pid"), "0300.0200.,0300.,\\0100.,\\");

    setKey("i_ecm_pid", "\\0150.0151.,\\");
    EXPECT_TRUE(two().IsInputEcmPid(2, "0151"));
    EXPECT_FALSE(two().IsInputEcmPid(1, "0151"));

    setKey("i_emm_pid", "\\0100,0200,\\\\\\\\\\\\\\");
    setKey("o_emm_pid", "\\0100,0200,\\\\\\\\\\\\\\");
    // An input record puts 0001 before each PID, whereas an output record writes the PID twice.
    EXPECT_EQ(two().GetInputEmmRecords(2), "0001010000010200");
    EXPECT_EQ(two().GetOutputEmmRecords(2), "0100010002000200");
    EXPECT_EQ(two().GetInputEmmRecords(3), "");

    QString ten, eleven;
    // Ten PIDs, 0100 to 0109, take five characters each with the comma, 50 in all.
    for (int i = 0; i < 10; ++i)
        ten += QString("%1,").arg(0x100 + i, 4, 16, QChar('0'));
    eleven = ten + "0200,";
    set("Other", "i_emm_pid", ten + "\\" + eleven + "\\\\\\\\\\\\\\");
    set("Other", "o_emm_pid", "0020,\\");
    EXPECT_TRUE(two().ListInputEmmPids("Other", 0).isEmpty()); // no count key
    set("Other", "i_emm_pid_count", "10\\11\\0\\0\\0\\0\\0\\0\\");
    set("Other", "o_emm_pid_Count", "1\\");
    // The entry index counts from 0 here, unlike the channel numbers of the record queries above.
    EXPECT_EQ(two().ListInputEmmPids("Other", 0).size(), 10);
    EXPECT_EQ(two().ListInputEmmPids("Other", 0).value(9), "0109");
    EXPECT_TRUE(two().ListInputEmmPids("Other", 1).isEmpty()); // eleven PIDs, 55 characters
    EXPECT_EQ(two().ListOutputEmmPids("Other", 0), QStringList{"0020"});
}

TEST(MuxValues, EntriesAreReplacedKeepingTheOthers) {
    using namespace twomux;
    EXPECT_EQ(WithEntry("a\\b\\c\\", 2, "x"), "a\\x\\c\\");
    // Missing entries before the wanted one are added empty, so the new text really is entry 3.
    EXPECT_EQ(WithEntry("", 3, "x"), "\\\\x\\");
    EXPECT_EQ(WithEntry("a\\tail", 2, "x"), "a\\x\\"); // the unended tail was entry 2
    EXPECT_EQ(WithOutputEntry("a\\b\\", 2, "x"), "a\\x\\");
    // The output form fills up to two entries, one per output, even when only the first is set.
    EXPECT_EQ(WithOutputEntry("", 1, "x"), "x\\\\");
    EXPECT_EQ(EmmPidsOfEntry("0100,0200,"), (QStringList{"0100", "0200"}));
    // A text that breaks off inside a PID gives an empty list, not the whole PIDs before the
    // break.
    EXPECT_TRUE(EmmPidsOfEntry("0100,020").isEmpty());
    // Empty or partly numeric text throws instead of passing as 0 or 1.
    EXPECT_THROW(Decimal("", "i_ca_number"), ValueError);
    EXPECT_THROW(Decimal("1x", "i_ca_number"), ValueError);
    EXPECT_EQ(Decimal("-3", "k"), -3);
    // Key names match in any letter case, and a key without a special default gives an empty text.
    EXPECT_EQ(DefaultOf("OUT"), "1");
    EXPECT_EQ(DefaultOf("snit"), "0");
    EXPECT_EQ(DefaultOf("o_pid"), "");
}

TEST_F(MuxSettingsTest, AbsentFlagsReadTheirDefaults) {
    openOnDevice();
    // With the keys deleted, the reads below have to come from the defaults.
    for (const char* k : {"out", "input", "TDT1", "TDT2", "disNIT1", "disNIT2", "snit"})
        TMyIniFile(settingsPath()).DeleteKey("Mux", k);
    EXPECT_EQ(two().ReadMuxValue("out"), "1");
    EXPECT_EQ(two().ReadMuxValue("tdt2"), "1");
    EXPECT_EQ(two().ReadMuxValue("disNIT1"), "1");
    EXPECT_EQ(two().ReadMuxValue("snit"), "0");
    // The value comes first and the key second; once stored, it wins over the default "1".
    two().WriteMuxValue("0", "out");
    EXPECT_EQ(two().ReadMuxValue("out"), "0");
}

} // namespace
