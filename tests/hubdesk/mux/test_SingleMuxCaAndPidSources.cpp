// The single-channel multiplexer's output CA systems, stream sources,
// stream entries and output PID search, checked as the stored strings.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/mux/MuxFixture.h"

#include "hubdesk/mux/ProgramRecords.h"

#include <QFile>
#include <QSet>

namespace {

QString entries(const QStringList& channels, int total = 8) {
    QString v;
    for (int c = 0; c < total; ++c)
        v += channels.value(c) + QLatin1Char('\\');
    return v;
}

class SingleMuxCaTest : public MuxFixture {
protected:
    void SetUp() override {
        MuxFixture::SetUp();
        select("Sm");
        // CH1 carries CA system 300, CH3 the same one with the same EMM PID
        // and 500; CH2 none.
        put("o_ca_sys_id", entries({"300,", "", "300,500,"}));
        put("n_emm_pid", entries({"0100,", "", "0100,0200,"}));
        put("n_ca_sys_id", entries({"1FFF,", "", "1FFF,1FFF,"}));
        put("OUT_CA_Sys_ID", "");
        put("OUT_EMM_PID", "");
    }
    void expectCa(const QString& marks, const QString& ids, const QString& emms, const char* step) {
        EXPECT_EQ(get("n_ca_sys_id"), marks) << step;
        EXPECT_EQ(get("OUT_CA_Sys_ID"), ids) << step;
        EXPECT_EQ(get("OUT_EMM_PID"), emms) << step;
    }
};

TEST_F(SingleMuxCaTest, OneEntryChosenTwiceIsRemovedOnceAndTheLowerChannelIsTouchedFirst) {
    EXPECT_TRUE(mux().AddOutputCaSystemSingleMux(3, 2));
    EXPECT_TRUE(mux().AddOutputCaSystemSingleMux(3, 2));
    expectCa(entries({"1FFF,", "", "1FFF,500,"}), "500,500,", "0200,0200,", "chosen twice");
    EXPECT_TRUE(mux().IsInputCaSelectedSingleMux(3, 2));
    EXPECT_TRUE(mux().RemoveOutputCaSystemSingleMux(1));
    expectCa(entries({"1FFF,", "", "1FFF,1FFF,"}), "500,", "0200,", "removed once");
    EXPECT_FALSE(mux().IsInputCaSelectedSingleMux(3, 2));

    // The same system on CH1 and CH3: a mark read back lands on CH1, and so
    // does the unmark when both are marked.
    put("OUT_CA_Sys_ID", "");
    put("OUT_EMM_PID", "");
    EXPECT_TRUE(mux().MarkInputCaSelectedSingleMux("300", "0100"));
    expectCa(entries({"300,", "", "1FFF,1FFF,"}), "", "", "marked");
    EXPECT_TRUE(mux().AddOutputCaSystemSingleMux(3, 1));
    expectCa(entries({"300,", "", "300,1FFF,"}), "300,", "0100,", "CH3 chosen");
    EXPECT_TRUE(mux().RemoveOutputCaSystemSingleMux(1));
    expectCa(entries({"1FFF,", "", "300,1FFF,"}), "", "", "the lower channel unmarked");
    EXPECT_FALSE(mux().MarkInputCaSelectedSingleMux("300", "0999"));
    EXPECT_FALSE(mux().MarkInputCaSelectedSingleMux("30", "0100"));

    // An output entry no input entry matches still leaves the output.
    put("OUT_CA_Sys_ID", "777,500,");
    put("OUT_EMM_PID", "0700,0200,");
    EXPECT_TRUE(mux().RemoveOutputCaSystemSingleMux(1));
    expectCa(entries({"1FFF,", "", "300,1FFF,"}), "500,", "0200,", "unmatched");
}

TEST_F(SingleMuxCaTest, EntriesTheValuesLackAreRefusedWithNothingWritten) {
    put("OUT_CA_Sys_ID", "300,");
    put("OUT_EMM_PID", "0100,");
    const QByteArray before = readBytes(settingsPath());
    const struct {
        const char* what;
        std::function<bool()> call;
    } refused[] = {
        {"a channel without CA systems", [&] { return mux().AddOutputCaSystemSingleMux(2, 1); }},
        {"an entry past the channel's", [&] { return mux().AddOutputCaSystemSingleMux(3, 3); }},
        {"channel 9", [&] { return mux().AddOutputCaSystemSingleMux(9, 1); }},
        {"entry 0", [&] { return mux().AddOutputCaSystemSingleMux(1, 0); }},
        {"an output entry past the list", [&] { return mux().RemoveOutputCaSystemSingleMux(2); }},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(r.call()) << r.what;
        EXPECT_EQ(readBytes(settingsPath()), before) << r.what;
    }
    // The EMM list one entry short: the CA system is not carried half.
    put("n_emm_pid", entries({"0100,", "", "0100,"}));
    EXPECT_FALSE(mux().AddOutputCaSystemSingleMux(3, 2));
    expectCa(entries({"1FFF,", "", "1FFF,1FFF,"}), "300,", "0100,", "EMM list short");
    // Marks that do not reach an entry report it as not carried.
    put("n_ca_sys_id", entries({"", "", "1FFF,"}));
    EXPECT_FALSE(mux().IsInputCaSelectedSingleMux(1, 1));
    EXPECT_FALSE(mux().IsInputCaSelectedSingleMux(3, 2));
    EXPECT_FALSE(mux().AddOutputCaSystemSingleMux(3, 2));
}

TEST_F(SingleMuxCaTest, UnmarkTakesTheCatNodeOfThatIdOnly) {
    plat::TTreeView* tree = frm->parts.singleMux().TreeView5;
    plat::TTreeNode* cat = nullptr;
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 2 && n->Text() == "CAT" && n->Parent()->Text() == "CH1")
            cat = n;
    ASSERT_NE(cat, nullptr);
    tree->Items.AddChild(cat, "1234*");
    tree->Items.AddChild(cat, "12*");
    tree->Items.AddChild(cat, "12*");
    frm->parts.singleMux().UnmarkInputCatEntrySingleMux("12");
    EXPECT_EQ(cat->Item(0)->Text(), "1234*");
    EXPECT_EQ(cat->Item(1)->Text(), "12");
    EXPECT_EQ(cat->Item(2)->Text(), "12*");
    frm->parts.singleMux().UnmarkInputCatEntrySingleMux("123");
    EXPECT_EQ(cat->Item(0)->Text(), "1234*");
}

TEST(SingleMuxCaTexts, CaPidInADescriptorText) {
    const struct {
        const char* text;
        int pid;
        const char* expected;
    } rows[] = {
        {"6-9-4-11-0-225-0-", 0x0101, "6-9-4-11-0-225-1-"},
        {"8-9-6-11-0-225-0-7-8-", 0x1FFE, "8-9-6-11-0-255-254-7-8-"},
        // Unchanged: fewer than 6 bytes, a count that is not its bytes, no
        // count, a PID no descriptor holds.
        {"5-9-3-11-0-225-", 0x0101, "5-9-3-11-0-225-"},
        {"6-9-4-11-0-225-", 0x0101, "6-9-4-11-0-225-"},
        {"6-9-4-11-0-225-0-7-", 0x0101, "6-9-4-11-0-225-0-7-"},
        {"", 0x0101, ""},
        {"x-9-4-11-0-225-0-", 0x0101, "x-9-4-11-0-225-0-"},
        {"6-9-4-11-0-225-0-", 0x2000, "6-9-4-11-0-225-0-"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MuxPrograms::SetCaPidInDescriptorText(r.text, r.pid), r.expected) << r.text;
}

TEST(SingleMuxCaTexts, ListItemRemovedOnlyWhereItEqualsTheValue) {
    const struct {
        const char* list;
        const char* value;
        int position;
        const char* expected;
    } rows[] = {
        {"1,2,3,", "2", 2, "1,3,"},
        {"1,2,3,", "2", 3, "1,2,3,"},
        {"1,2,3,", "2", 9, "1,2,3,"},
        {"1,,3,", "9", 1, "1,3,"},
        {"", "", 1, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MuxPrograms::RemoveListItemIfEqual(r.list, r.value, r.position), r.expected)
            << r.list << " " << r.position;
}

// Output programs: CH1 programs 1 and 2 (sharing the output video PID
// 0200) and CH3 program 1.
class SingleMuxPidSourceTest : public MuxFixture {
protected:
    void SetUp() override {
        MuxFixture::SetUp();
        select("Sm");
        put("o_i_td", "0,0,2,");
        put("o_i_pg", "0,1,0,");
        put("N_video_pid", entries({"0200,0200,", "", "0300,"}, 9));
        put("O_video_pid", entries({"0100,0101,", "", "0110,"}, 9));
        put("V_sch", entries({"0,0,", "", "2,"}, 9));
        put("N_pcr_pid", entries({"0200,0210,", "", "0300,"}, 9));
        put("O_pcr_pid", entries({"0100,0111,", "", "0110,"}, 9));
        put("PCR_sch", entries({"0,0,", "", "2,"}, 9));
        put("N_audio_pid", entries({"0201.0202.,0203.,", "", "0301.,"}, 9));
        put("O_audio_pid", entries({"0101.0102.,0103.,", "", "0111.,"}, 9));
        put("A_sch", entries({"0.0.,0.,", "", "2.,"}, 9));
        put("N_Pri_PID", entries({",0205.,", "", ","}, 9));
        put("O_Pri_PID", entries({",0105.,", "", ","}, 9));
        put("P_sch", entries({",,", "", ","}, 9));
    }
};

TEST_F(SingleMuxPidSourceTest, StreamSourcesFollowTheOutputPidAndStayParallel) {
    const struct {
        int kind, channel;
        const char *in, *out;
        const char* key;
        QString input;
        const char* sourceKey;
        QString source;
    } rows[] = {
        // Both programs sharing the output video PID take the source.
        {3, 1, "0150", "0200", "O_video_pid", entries({"0150,0150,", "", "0110,"}, 9), "V_sch",
         entries({"1,1,", "", "2,"}, 9)},
        {2, 4, "0160", "0210", "O_pcr_pid", entries({"0100,0160,", "", "0110,"}, 9), "PCR_sch",
         entries({"0,4,", "", "2,"}, 9)},
        // At the place of the output PID; a second Read takes that place
        // again instead of growing the item.
        {4, 1, "0170", "0202", "O_audio_pid", entries({"0101.0170.,0103.,", "", "0111.,"}, 9), "A_sch",
         entries({"0.1.,0.,", "", "2.,"}, 9)},
        {4, 2, "0171", "0202", "O_audio_pid", entries({"0101.0171.,0103.,", "", "0111.,"}, 9), "A_sch",
         entries({"0.2.,0.,", "", "2.,"}, 9)},
        {4, 2, "0171", "0202", "O_audio_pid", entries({"0101.0171.,0103.,", "", "0111.,"}, 9), "A_sch",
         entries({"0.2.,0.,", "", "2.,"}, 9)},
        // A source item shorter than its streams gets the stream's place.
        {5, 6, "0180", "0205", "O_Pri_PID", entries({",0180.,", "", ","}, 9), "P_sch", entries({",6.,", "", ","}, 9)},
        // No output program uses the PID: nothing changes.
        {3, 1, "0190", "0999", "O_video_pid", entries({"0150,0150,", "", "0110,"}, 9), "V_sch",
         entries({"1,1,", "", "2,"}, 9)},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(mux().UpdatePidSourceSingleMux(r.kind, r.channel, r.in, r.out)) << r.in;
        EXPECT_EQ(get(r.key), r.input) << r.in;
        EXPECT_EQ(get(r.sourceKey), r.source) << r.in;
    }
    // Kind 1 (PMT) is no stream source.
    const QByteArray before = readBytes(settingsPath());
    EXPECT_TRUE(mux().UpdatePidSourceSingleMux(1, 1, "0100", "0200"));
    EXPECT_EQ(readBytes(settingsPath()), before);
    // A program whose source key lacks its item is left as it was.
    put("V_sch", entries({"0,", "", "2,"}, 9));
    EXPECT_FALSE(mux().UpdatePidSourceSingleMux(3, 5, "0155", "0200"));
    EXPECT_EQ(get("O_video_pid"), entries({"0155,0150,", "", "0110,"}, 9));
    EXPECT_EQ(get("V_sch"), entries({"5,", "", "2,"}, 9));
}

TEST_F(SingleMuxPidSourceTest, StreamPairsAppendedAndOutputPidsPropagated) {
    EXPECT_TRUE(mux().AppendStreamPidPairSingleMux(1, 2, 1, "0104", "0204"));
    EXPECT_EQ(get("O_audio_pid"), entries({"0101.0102.,0103.0104.,", "", "0111.,"}, 9));
    EXPECT_EQ(get("N_audio_pid"), entries({"0201.0202.,0203.0204.,", "", "0301.,"}, 9));
    EXPECT_TRUE(mux().AppendStreamPidPairSingleMux(3, 1, 2, "0112", "0312"));
    EXPECT_EQ(get("O_Pri_PID"), entries({",0105.,", "", "0112.,"}, 9));
    EXPECT_EQ(get("N_Pri_PID"), entries({",0205.,", "", "0312.,"}, 9));
    const QByteArray before = readBytes(settingsPath());
    EXPECT_TRUE(mux().AppendStreamPidPairSingleMux(1, 1, 3, "0100", "0200"));
    EXPECT_FALSE(mux().AppendStreamPidPairSingleMux(1, 3, 1, "0100", "0200"));
    EXPECT_FALSE(mux().AppendStreamPidPairSingleMux(2, 1, 1, "0100", "0200"));
    EXPECT_FALSE(mux().AppendStreamPidPairSingleMux(1, 1, 1, "01.00", "0200"));
    EXPECT_EQ(readBytes(settingsPath()), before);

    // The input PID 0101 is CH1's video of program 2 and audio of program 1.
    EXPECT_TRUE(mux().PropagatePidChangeSingleMux(1, "0101", "0400"));
    EXPECT_EQ(get("N_video_pid"), entries({"0200,0400,", "", "0300,"}, 9));
    EXPECT_EQ(get("N_audio_pid"), entries({"0400.0202.,0203.0204.,", "", "0301.,"}, 9));
    EXPECT_EQ(get("N_pcr_pid"), entries({"0200,0210,", "", "0300,"}, 9));
    const QByteArray after = readBytes(settingsPath());
    EXPECT_TRUE(mux().PropagatePidChangeSingleMux(1, "  ", "0500"));
    EXPECT_EQ(readBytes(settingsPath()), after);
}

TEST_F(SingleMuxPidSourceTest, StreamEntriesOfAProgramAddedByHand) {
    SingleMux& sm = frm->parts.singleMux();
    const QString program = "2,256,;4,257,;|";
    const struct {
        int type;
        QString expected;
    } rows[] = {
        {2, "2,8191,;4,257,;|"},
        {1, "1,8191,;4,257,;|"},
        {4, "2,256,;4,257,;4,8191,;|"},
    };
    for (const auto& r : rows) {
        sm.PmtStreamList = "|\\" + program + "\\";
        EXPECT_TRUE(frm->parts.singleMux().AddStreamEntrySingleMux(2, 1, r.type)) << r.type;
        EXPECT_EQ(sm.PmtStreamList, "|\\" + r.expected + "\\") << r.type;
    }
    // A program without video gets none.
    sm.PmtStreamList = "4,257,;|\\";
    EXPECT_TRUE(frm->parts.singleMux().AddStreamEntrySingleMux(1, 1, 2));
    EXPECT_EQ(sm.PmtStreamList, "4,257,;|\\");
    EXPECT_FALSE(frm->parts.singleMux().AddStreamEntrySingleMux(1, 2, 4));
    EXPECT_EQ(sm.PmtStreamList, "4,257,;|\\");

    // The saved item undoes the edits of that program only.
    sm.SavedPmtStreamList = "2,256,;|2,300,;|\\";
    sm.PmtStreamList = "2,8191,;|4,9,;|\\";
    EXPECT_TRUE(frm->parts.singleMux().CopyProgramDescriptorItemSingleMux(1, 2));
    EXPECT_EQ(sm.PmtStreamList, "2,8191,;|2,300,;|\\");
    EXPECT_FALSE(frm->parts.singleMux().CopyProgramDescriptorItemSingleMux(1, 3));
    EXPECT_EQ(sm.PmtStreamList, "2,8191,;|2,300,;|\\");
}

TEST_F(SingleMuxPidSourceTest, SharingAndTheOutputPidSearch) {
    put("O_audio_pid", entries({"0101.0102.,0102.,", "", "0111.,"}, 9));
    put("O_pcr_pid", entries({"0100,0100,", "", "0110,"}, 9));
    const struct {
        int channel;
        const char* pid;
        bool unshared;
    } sharing[] = {
        {0, "0100", false}, // PCR of two programs
        {0, "0102", false}, // audio of two programs
        {0, "0101", true},  // video of one program, audio of another
        {2, "0110", true},
        {2, "0999", true},
    };
    for (const auto& r : sharing)
        EXPECT_EQ(mux().IsInputPidUnsharedSingleMux(r.channel, r.pid), r.unshared) << r.pid;

    // 0x201E is past the last PID: the search starts over at 0x20 + 0x20 +
    // 0x0E for channel 2 (0-based).
    put("o_pid", entries({"", "", "", "", "", "", "", ""}, 9));
    EXPECT_EQ(mux().AllocateOutputPidSingleMux(2, "1FFE", 0x201E), "004E");
    put("o_pid", entries({"", "004E,", "", "", "", "", "", ""}, 9));
    EXPECT_EQ(mux().AllocateOutputPidSingleMux(2, "1FFE", 0x201E), "004F");
    // A PID of its own channel: taken by an unshared input PID, stale (no
    // output stream uses it) for a shared one too.
    put("o_pid", entries({"0200,0300,", "", "", "", "", "", "", ""}, 9));
    EXPECT_EQ(mux().AllocateOutputPidSingleMux(0, "0101", 0x0200), "0201");
    EXPECT_EQ(mux().AllocateOutputPidSingleMux(0, "0100", 0x0200), "0200");
    EXPECT_EQ(mux().AllocateOutputPidSingleMux(0, "0100", 0x0300), "0301");
}

TEST(SingleMuxPidSearch, NoOutputPidWhenEveryCandidateIsRefused) {
    // o_pid cannot hold every PID (the store reads back 32767 characters):
    // the search itself is given them all.
    QSet<int> taken;
    for (int pid = 0x20; pid <= 0x1FFE; ++pid)
        taken.insert(pid);
    auto refused = [&](int pid) { return taken.contains(pid); };
    EXPECT_EQ(programrecords::FirstFreePid(0x0101, 0x21, 8190, refused), std::nullopt);
    EXPECT_EQ(programrecords::FirstFreePid(0x201E, 0x4E, 8190, refused), std::nullopt);
    // One PID freed is found, past the wrap too.
    taken.remove(0x0123);
    EXPECT_EQ(programrecords::FirstFreePid(0x1F00, 0x21, 8190, refused), 0x0123);
    EXPECT_EQ(programrecords::FirstFreePid(0x0101, 0x21, 8190, refused), 0x0123);
}

TEST_F(SingleMuxPidSourceTest, OutputPidSearchOverAFullChannelWritesNothing) {
    // Channel 2 holds every PID from 0x0800 up; the search from 0x1000 goes
    // around to 0x20 + 0x10 + 1 and takes the first PID below 0x0800 left.
    QString high;
    for (int pid = 0x800; pid <= 0x1FFE; ++pid)
        high += QStringLiteral("%1,").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
    put("o_pid", entries({"", high + "0031,0032,"}, 9));
    const QByteArray before = readBytes(settingsPath());
    EXPECT_EQ(mux().AllocateOutputPidSingleMux(1, "0101", 0x1000), "0033");
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(SingleMuxPidSourceTest, PidsBranchNodeFoundByChannelAndOutputPid) {
    plat::TTreeView* tree = frm->parts.singleMux().TreeView6;
    plat::TTreeNode* pids = nullptr;
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 1 && n->Text() == "PIDs")
            pids = n;
    ASSERT_NE(pids, nullptr);
    tree->Items.AddChild(pids, "2-Video_PID:0100->0200");
    plat::TTreeNode* audio = tree->Items.AddChild(pids, "3-Audio_PID:0101->0201");
    EXPECT_EQ(frm->parts.singleMux().FindPidsNodeSingleMux(3, "0201"), audio->AbsoluteIndex());
    EXPECT_EQ(frm->parts.singleMux().FindPidsNodeSingleMux(2, "0201"), 0);
    EXPECT_EQ(frm->parts.singleMux().FindPidsNodeSingleMux(3, "0101"), 0);
}

} // namespace
