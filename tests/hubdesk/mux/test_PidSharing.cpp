/*
 * Checks the questions asked before an output PID is changed, whether another program or another
 * kind of stream still uses the PID, and then the change itself. The O_ keys hold the PIDs at the
 * input and the N_ keys those at the output, and an item's place in one key matches its place in
 * the other. The expected answers depend on that pairing, so a test sets both sides before it
 * propagates a change. The last test appends source channels to the items of another device.
 */
#include "tests/hubdesk/mux/MuxFixture.h"

namespace {

class PidSharingTest : public MuxFixture {
protected:
    // Two programs of channel 1 and one of channel 2, no PID shared.
    void putPrograms() const {
        // The PCR 0100 occurs in both channels; the unshared answer for channel 1 shows that only
        // the given channel is searched.
        put("O_pmt_pid", "0010,0020,\\0030,\\");
        put("O_pcr_pid", "0100,0200,\\0100,\\");
        put("O_video_pid", "0101,0201,\\\\");
        put("O_audio_pid", "0102.0103.,0202.,\\\\");
        put("O_Pri_PID", ",0204.,\\\\");
        put("O_ECM_PID", "0105.,,\\\\");
    }
};

TEST_F(PidSharingTest, UnsharedWhenNoOtherProgramAndNoOtherKindUsesThePid) {
    putPrograms();
    // Stream numbers pick the kind being changed: 1 PMT, 2 PCR, 3 video, 4 audio and 6 ECM. One
    // use by that program and kind is expected and does not count as sharing, but the same PID
    // under a different kind does, even in the same program. A channel beyond those of the device
    // kind is reported as unshared, because none of its entries is searched.
    const struct {
        const char* what;
        int kind, channel, program, stream;
        const char* pid;
        int unshared;
    } cases[] = {
        {"PCR of program 1 alone", 4, 1, 1, 2, "0100", 1},
        {"by value", 4, 1, 1, 2, "100", 1},
        {"PMT PID used by nothing else", 4, 1, 1, 1, "0010", 1},
        {"another program's PMT PID", 4, 1, 1, 1, "0020", 0},
        {"another program's audio sub-item", 4, 1, 1, 4, "0202", 0},
        {"its own second audio PID", 4, 1, 1, 4, "0103", 1},
        {"own ECM PID is always shared", 4, 1, 1, 6, "0105", 0},
        {"video PID used as the program's own PCR", 4, 1, 1, 3, "0100", 0},
        {"channel past a scrambling multiplexer's two", 4, 3, 1, 2, "0030", 1},
        {"the low-rate encoder multiplexer has one channel", 5, 2, 1, 1, "0020", 1},
        {"channel 2 of the demodulator", 1, 2, 1, 1, "0100", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mux().IsOldPidUnshared(c.kind, c.channel, c.program, c.stream, c.pid), c.unshared) << c.what;

    // PCR 0100 twice, once, and once but also another kind's PID.
    put("O_pcr_pid", "0100,0100,\\\\");
    EXPECT_EQ(mux().IsOldPidUnshared(4, 1, 1, 2, "0100"), 0);
    // Each pass starts from the unshared state, confirms the 1, then gives 0100 to program 2 under
    // one other kind, so that a 0 can only come from that key.
    for (const char* key : {"O_pmt_pid", "O_video_pid", "O_audio_pid", "O_Pri_PID", "O_ECM_PID"}) {
        putPrograms();
        put("O_pcr_pid", "0100,0200,\\\\");
        EXPECT_EQ(mux().IsOldPidUnshared(4, 1, 1, 2, "0100"), 1) << key;
        // Audio, private and ECM items are lists whose sub-items end with a dot, while PMT and
        // video items are a bare PID; the stored text has to match the key.
        const bool list = QString(key) != "O_pmt_pid" && QString(key) != "O_video_pid";
        put(key, list ? "0999.,0100.,\\\\" : "0999,0100,\\\\");
        EXPECT_EQ(mux().IsOldPidUnshared(4, 1, 1, 2, "0100"), 0) << key;
    }
}

TEST_F(PidSharingTest, FreeUnlessASelectedProgramUsesTheTextAsAnInputPid) {
    putPrograms();
    QString flags(140, '0');
    flags[0] = '1';  // channel 1, program 1
    flags[70] = '1'; // channel 2, program 1
    put("o_mux_info", flags);
    // The comparison is by exact text, so 100 is free while 0100 is not. Channel 2 may use 0101
    // because its use by channel 1 does not count.
    const struct {
        int channel;
        const char* pid;
        bool free;
    } cases[] = {
        {1, "0100", false}, {1, "100", true}, {1, "0101", false}, {1, "0103", false}, {1, "0105", false},
        {1, "0200", true},  // program 2 is not selected
        {1, "0010", true},  // PMT PIDs are not looked at
        {2, "0100", false}, {2, "0101", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mux().IsOldPidFree(c.channel, c.pid), c.free) << c.channel << " " << c.pid;
}

TEST_F(PidSharingTest, ConflictMaskOfTheOtherPrograms) {
    put("O_pmt_pid", "0010,0300,0400,\\\\");
    put("O_pcr_pid", "0100,0300,0400,\\\\");
    put("O_video_pid", "0101,0301,0400,\\\\");
    put("O_audio_pid", "0300.,0102.0300.,0400.,\\\\");
    put("O_Pri_PID", ",,0400.,\\\\");
    put("O_ECM_PID", ",,0400.,\\\\");
    put("N_pcr_pid", "0500,0600,0700,\\\\");
    put("N_audio_pid", "0600.,0800.,,\\\\");
    // The mask adds 32 for PMT, 16 for PCR and 4 for audio. Seen from program 1, 0300 is the PMT
    // PID, the PCR and an audio sub-item of program 2: 32 + 16 + 4 = 52. The program asking is
    // skipped, so program 3 gets 0 for its own 0400, and so does a channel that does not exist.
    // Side 1 reads the input keys; sides 2 and 0 read the output ones.
    const struct {
        int side, channel, program;
        const char* pid;
        int mask;
    } cases[] = {
        {1, 1, 1, "0300", 32 + 16 + 4}, {1, 1, 2, "0300", 4}, {1, 1, 1, "300", 52}, {1, 1, 1, "0400", 63},
        {1, 1, 3, "0400", 0},           {1, 9, 1, "0300", 0}, {1, 0, 1, "0300", 0}, {2, 1, 1, "0600", 16},
        {2, 1, 2, "0600", 4},           {2, 1, 3, "0600", 20}, {0, 1, 3, "0800", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mux().PidConflictMask(c.side, c.channel, c.program, c.pid), c.mask)
            << c.side << " " << c.program << " " << c.pid;
}

TEST_F(PidSharingTest, ChangedPidFollowsEveryProgramSharingTheInputPid) {
    put("O_pcr_pid", "0100,0100,0200,\\0100,\\");
    put("N_pcr_pid", "0A00,0B00,0C00,\\0D00,\\");
    put("O_video_pid", "0101,0100,\\\\");
    put("N_video_pid", "0A01,0B01,,\\\\"); // one item more than the input: dropped
    put("O_audio_pid", "0101.0102.,0101.,\\0101.,\\");
    put("N_audio_pid", "0A01.0A02.,0B01.,\\0C01.,\\");
    put("O_ECM_PID", "0100.,\\\\");
    put("N_ECM_PID", "\\\\"); // nothing at the output yet: missing values become empty
    put("O_Pri_PID", ",,\\\\");
    put("N_Pri_PID", "x.,y.,\\\\");
    // The old PID is looked up in the input keys and the new one is written at the same place in
    // the output keys. Both audio items with input 0101 become 0201, though they were 0A01 and
    // 0B01 before. The output key is rebuilt in the shape of the input key, which is why x and y
    // vanish.
    EXPECT_TRUE(mux().PropagatePidChange(1, "0101", "0201"));
    expectValues({{"Scr", "N_audio_pid", "0201.0A02.,0201.,\\0C01.,\\"},
                  {"Scr", "N_video_pid", "0201,0B01,\\\\"},
                  {"Scr", "N_pcr_pid", "0A00,0B00,0C00,\\0D00,\\"},
                  {"Scr", "N_Pri_PID", ",,\\\\"}});
    EXPECT_TRUE(mux().PropagatePidChange(1, "0100", "0300"));
    expectValues({{"Scr", "N_pcr_pid", "0300,0300,0C00,\\0D00,\\"},
                  {"Scr", "N_video_pid", "0201,0300,\\\\"},
                  {"Scr", "N_ECM_PID", "0300.,\\\\"}});
    // Exact text: 100 is not 0100 here.
    EXPECT_TRUE(mux().PropagatePidChange(2, "100", "0400"));
    EXPECT_EQ(get("N_pcr_pid"), "0300,0300,0C00,\\0D00,\\");

    // A key without the channel's entry is left alone and the call says so.
    put("N_video_pid", "0201,0300,\\");
    // Channel 2 has no entry in N_video_pid, so the result is false, yet N_pcr_pid is still
    // updated below. False therefore does not mean that nothing was written.
    EXPECT_FALSE(mux().PropagatePidChange(2, "0100", "0500"));
    EXPECT_EQ(get("N_video_pid"), "0201,0300,\\");
    EXPECT_EQ(get("N_pcr_pid"), "0300,0300,0C00,\\0500,\\");
}

TEST_F(PidSharingTest, StreamSourceChannelAppendedToTheProgramsItem) {
    select("Sm");
    put("A_sch", "0.,1.,\\2.,\\");
    put("P_sch", ",\\\\");
    // The arguments are the entry, the program, the kind (1 for A_sch, 2 for P_sch) and the
    // channel to append, so program 2 goes from "1." to "1.3.".
    EXPECT_TRUE(mux().AppendStreamSourceChannel(1, 2, 1, "3"));
    EXPECT_EQ(get("A_sch"), "0.,1.3.,\\2.,\\");
    EXPECT_TRUE(mux().AppendStreamSourceChannel(1, 1, 2, "7"));
    EXPECT_EQ(get("P_sch"), "7.,\\\\");
    EXPECT_TRUE(mux().AppendStreamSourceChannel(1, 1, 3, "5")); // no such kind: nothing
    // A program or entry that is not there gives false, and nothing is added to make room for it;
    // an unknown kind gives true without a write.
    EXPECT_FALSE(mux().AppendStreamSourceChannel(1, 3, 1, "4"));
    EXPECT_FALSE(mux().AppendStreamSourceChannel(3, 1, 1, "4"));
    EXPECT_FALSE(mux().AppendStreamSourceChannel(2, 1, 2, "4")); // P_sch entry 2 has no program
    EXPECT_EQ(get("A_sch"), "0.,1.3.,\\2.,\\");
    EXPECT_EQ(get("P_sch"), "7.,\\\\");
}

} // namespace
