/*
 * Runs the mux object's edits of the output PID and pass-through lists against the settings text
 * of a device, along with its searches for a free PID and a free program number. In that text a
 * backslash closes a channel's entry, a comma closes an item and a dot closes a sub-item, so 0020
 * for channel 1 and 0300 for channel 2 takes two closed entries. The tests store a key, call one
 * method and read the key back. Adding, removing and allocating compare PIDs as exact text, while
 * the "used" and "stale" questions compare them by value.
 */
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SharedDeviceState.h"
#include "tests/hubdesk/mux/MuxFixture.h"

namespace {

class OutputPidsTest : public MuxFixture {};

// True means that the list is in the wanted state, not that something was written: a PID already
// listed, a blank PID and the removal of an absent PID return true and leave the text alone.
TEST_F(OutputPidsTest, OutputPidsAddedOnceByExactTextAndRemovedEverywhereInTheirEntry) {
    const QString ch2 = QStringLiteral("0300,0301,\\");
    put("o_pid", "0020,0100,\\" + ch2);
    EXPECT_TRUE(mux().AddOutputPid(1, "0100"));
    EXPECT_EQ(get("o_pid"), "0020,0100,\\" + ch2);
    EXPECT_TRUE(mux().AddOutputPid(1, "   "));
    EXPECT_EQ(get("o_pid"), "0020,0100,\\" + ch2);
    EXPECT_TRUE(mux().AddOutputPid(1, "0101"));
    EXPECT_EQ(get("o_pid"), "0020,0100,0101,\\" + ch2);
    EXPECT_TRUE(mux().AddOutputPid(1, "100")); // another text, though the same PID
    EXPECT_EQ(get("o_pid"), "0020,0100,0101,100,\\" + ch2);

    // 0100 stands twice in channel 1, so one removal has to take out both copies and keep the
    // order of the rest.
    put("o_pid", "0100,0020,0100,\\" + ch2);
    EXPECT_TRUE(mux().RemoveOutputPid(1, "0100"));
    EXPECT_EQ(get("o_pid"), "0020,\\" + ch2);
    EXPECT_TRUE(mux().RemoveOutputPid(1, "0999"));
    EXPECT_EQ(get("o_pid"), "0020,\\" + ch2);
    // Channel 2 loses 0301 but keeps its own entry end; without that backslash a later entry would
    // be read as an earlier channel.
    EXPECT_TRUE(mux().RemoveOutputPid(2, "0301"));
    EXPECT_EQ(get("o_pid"), "0020,\\0300,\\");
}

TEST_F(OutputPidsTest, WritersNeverMakeUpAChannelEntryNorBreakTheList) {
    // Two entries exist here, so channel 3 has nowhere to put a PID and a writer must refuse
    // instead of appending a third entry.
    const QString o = QStringLiteral("0020,\\0300,\\");
    put("o_pid", o);
    put("pass_pid", "\\\\");
    put("N_pcr_pid", "0100,\\\\");
    // The calls are stored as functions rather than run while the table is built, so each one
    // starts from the keys set above and is checked on its own. A comma or a backslash inside a
    // PID would split one item into two or end the channel's entry early, which is why such text
    // is refused.
    const struct {
        const char* what;
        std::function<bool()> call;
    } refused[] = {
        {"add to channel 3", [&] { return mux().AddOutputPid(3, "0400"); }},
        {"remove from channel 3", [&] { return mux().RemoveOutputPid(3, "0020"); }},
        {"channel 0", [&] { return mux().AddOutputPid(0, "0400"); }},
        {"a PID holding a comma", [&] { return mux().AddOutputPid(1, "04,00"); }},
        {"a PID holding an entry end", [&] { return mux().AddOutputPid(1, "0400\\"); }},
        {"pass entry on channel 3", [&] { return mux().AddPassPid(3, "01000200"); }},
        {"pass target on channel 3", [&] { return mux().ReplacePassPidTarget(3, "0200", "0300"); }},
        {"null on channel 3", [&] { return mux().NullOutputPid(3, "0100"); }},
    };
    // The keys are not reset between rows, so one refused call that still wrote something would
    // also fail the rows after it.
    for (const auto& r : refused) {
        EXPECT_FALSE(r.call()) << r.what;
        EXPECT_EQ(get("o_pid"), o) << r.what;
        EXPECT_EQ(get("pass_pid"), "\\\\") << r.what;
        EXPECT_EQ(get("N_pcr_pid"), "0100,\\\\") << r.what;
    }

    // A missing key has no entry either: nothing is written.
    TMyIniFile(settingsPath()).DeleteKey("Scr", "o_pid");
    EXPECT_FALSE(mux().AddOutputPid(1, "0100"));
    // The fixture's get answers "missing" for an absent key, which keeps an absent key apart from
    // one stored empty.
    EXPECT_EQ(get("o_pid"), "missing");
    put("o_pid", "");
    EXPECT_FALSE(mux().AddOutputPid(1, "0100"));
    EXPECT_EQ(get("o_pid"), "");

    // A value the store could not read back whole is not written.
    QString many;
    // 6552 items of 5 characters make 32760, and the two entry ends bring the value to 32762.
    // "ABCDEFGHIJ," would add 11 for 32773 and is refused; "0200," adds 5 for 32767 and still
    // fits.
    for (int i = 0; i < 6552; ++i)
        many += "0100,";
    put("o_pid", many + "\\\\");
    EXPECT_FALSE(mux().AddOutputPid(2, "ABCDEFGHIJ"));
    // EXPECT_TRUE on the comparison keeps a failure from printing two texts of over 32000
    // characters.
    EXPECT_TRUE(get("o_pid") == many + "\\\\");
    EXPECT_TRUE(mux().AddOutputPid(2, "0200"));
    EXPECT_TRUE(get("o_pid") == many + "\\0200,\\");
}

TEST_F(OutputPidsTest, PassThroughEntriesAndTheirNewTarget) {
    const QString ch2 = QStringLiteral("03000300,\\");
    // An entry is the input PID followed by the PID it is sent to: 01000200 sends 0100 to 0200.
    // Replacing target 0200 by 0300 therefore yields 01000300, with the input half kept.
    put("pass_pid", "01000200,01100210,\\" + ch2);
    EXPECT_TRUE(mux().AddPassPid(1, "01000200"));
    EXPECT_EQ(get("pass_pid"), "01000200,01100210,\\" + ch2);

    // The replaced entry moves to the end of its channel.
    EXPECT_TRUE(mux().ReplacePassPidTarget(1, "0200", "0300"));
    EXPECT_EQ(get("pass_pid"), "01100210,01000300,\\" + ch2);
    EXPECT_TRUE(mux().ReplacePassPidTarget(1, "0999", "0400")); // no entry sends to 0999
    EXPECT_TRUE(mux().ReplacePassPidTarget(1, "0210", "  "));   // no new target
    EXPECT_EQ(get("pass_pid"), "01100210,01000300,\\" + ch2);

    // Every equal entry goes, the replaced one comes back once.
    put("pass_pid", "01000200,05000500,01000200,\\" + ch2);
    // Both copies of 01000200 are removed before 01000201 is appended once, so 05000500 ends up
    // first.
    EXPECT_TRUE(mux().ReplacePassPidTarget(1, "0200", "0201"));
    EXPECT_EQ(get("pass_pid"), "05000500,01000201,\\" + ch2);
    EXPECT_TRUE(mux().RemovePassPid(2, "03000300"));
    EXPECT_EQ(get("pass_pid"), "05000500,01000201,\\\\");
}

TEST_F(OutputPidsTest, NullOutputPidTurnsItsUsesIntoNoPid) {
    const QString ch2 = QStringLiteral("0101,\\");
    // Channel 2 holds 0101 as well, which shows that the change stops at the given channel. 1FFF
    // is the text that stands for no PID.
    put("N_pcr_pid", "0101,0200,0101,\\" + ch2);
    put("N_video_pid", "0101,,\\" + ch2);
    put("N_audio_pid", "0101.0102.,0103.,\\0101.,\\");
    put("N_Pri_PID", "\\0101.,\\");
    put("N_pmt_pid", "0101,\\" + ch2);
    put("N_ECM_PID", "0101.,\\" + ch2);
    EXPECT_TRUE(mux().NullOutputPid(1, "0101"));
    // PCR, video and audio items of channel 1 change, and in the audio item only the matching
    // sub-item does. The PMT and ECM keys keep 0101 even though they name the same PID.
    expectValues({{"Scr", "N_pcr_pid", "1FFF,0200,1FFF,\\" + ch2},
                  {"Scr", "N_video_pid", "1FFF,,\\" + ch2},
                  {"Scr", "N_audio_pid", "1FFF.0102.,0103.,\\0101.,\\"},
                  {"Scr", "N_Pri_PID", "\\0101.,\\"},
                  {"Scr", "N_pmt_pid", "0101,\\" + ch2},
                  {"Scr", "N_ECM_PID", "0101.,\\" + ch2}});
    // Program 2 has an empty video item that an empty PID would match as text; it must stay empty
    // and not become 1FFF.
    EXPECT_TRUE(mux().NullOutputPid(1, ""));
    EXPECT_EQ(get("N_video_pid"), "1FFF,,\\" + ch2);
}

TEST_F(OutputPidsTest, UsedOnAnotherChannelByValueWithinTheKindsChannels) {
    put("o_pid", "0100,\\0200,\\0300,\\");
    // With "all" at 0 the given channel itself is left out, so 0200 is not used for channel 2 but
    // is for channel 1; with 1 it counts too. The kind limits how many entries are looked at, and
    // kind 9, which is unknown, has none. "0x100" is not read as a number and matches nothing.
    const struct {
        int kind, channel, all;
        const char* pid;
        int used;
    } cases[] = {
        {4, 1, 1, "0300", 0}, // channel 3 is not a scrambling multiplexer's
        {4, 1, 1, "0200", 1}, {4, 2, 0, "0200", 0}, {4, 1, 0, "0200", 1},
        {4, 2, 0, "100", 1},  // 100 and 0100 are one PID
        {4, 2, 0, "0x100", 0}, {3, 1, 0, "0300", 1}, {5, 3, 0, "0300", 0}, {5, 3, 1, "0300", 1},
        {9, 1, 1, "0100", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mux().IsOutputPidUsed(c.kind, c.channel, c.all, c.pid), c.used)
            << c.kind << " " << c.channel << " " << c.all << " " << c.pid;
}

TEST_F(OutputPidsTest, StaleWhenListedButUsedByNothing) {
    put("o_pid", "0100,0200,0300,0400,0500,0600,0800,\\0900,\\");
    put("N_pcr_pid", "0100,\\0800,\\");
    // Written without its leading zero on purpose: 0200 in the list must still count as used,
    // since uses are compared by value.
    put("N_video_pid", "200,\\\\");
    put("N_audio_pid", "0301.0300.,\\\\");
    put("N_ECM_PID", "0400.,\\\\");
    put("N_Pri_PID", "0500.,\\\\");
    // PIDs named here count as in use before any output key holds them, so 0600 is not stale.
    mux().NewOutputPidText = "0700.0600.";
    // With onlyList set, being listed is enough: 0100 is the PCR of channel 1 and still counts as
    // stale. 0700 is false either way, because it is not in o_pid.
    const struct {
        bool onlyList;
        int channel;
        const char* pid;
        bool stale;
    } cases[] = {
        {false, 1, "0100", false}, {false, 1, "0200", false}, {false, 1, "0300", false}, {false, 1, "0400", false},
        {false, 1, "0500", false}, {false, 1, "0600", false}, {false, 1, "0800", true},  // 0800 is channel 2's PCR
        {false, 1, "800", true},   {false, 1, "0700", false}, // not listed in o_pid
        {true, 1, "0100", true},   {true, 1, "0700", false},  {false, 2, "0900", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mux().IsOutputPidStale(c.onlyList, c.channel, c.pid), c.stale) << c.onlyList << " " << c.pid;
}

TEST_F(OutputPidsTest, FreePidIsTheFirstTextNotInTheList) {
    // The search climbs from 0020. "20" does not block 0020, being another text, so the third call
    // still gets 0020.
    EXPECT_EQ(MuxPrograms::FindFreePid({}), "0020");
    EXPECT_EQ(MuxPrograms::FindFreePid({"0020", "0021"}), "0022");
    EXPECT_EQ(MuxPrograms::FindFreePid({"0021", "20"}), "0020");
    EXPECT_EQ(MuxPrograms::FindFreePid({"0020", "0021", "002a"}), "0022");
    QStringList all;
    // This fills the whole range the search covers, 0020 to 1FFE, in the four-digit upper-case
    // form that the search returns.
    for (int pid = 0x20; pid <= 0x1FFE; ++pid)
        all << QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
    // With nothing left the result is 1FFF, the no-PID text, so a caller has to treat it as a
    // failure and not as a PID.
    EXPECT_EQ(MuxPrograms::FindFreePid(all), "1FFF");
    all.removeAt(all.indexOf("1A2B"));
    EXPECT_EQ(MuxPrograms::FindFreePid(all), "1A2B");
}

TEST_F(OutputPidsTest, AddedProgramGetsAPmtPidNoEntryHolds) {
    select("Sm");
    // Entry 1 holds 0020 and 0022, entries 2 to 8 are empty and entry 9, for programs added by
    // hand, holds 0021. A free PID must be absent from all of them, hence 0023, and it is booked
    // in entry 9.
    put("o_pid", "0020,0022,\\\\\\\\\\\\\\\\0021,\\");
    EXPECT_EQ(mux().AllocateAddedProgramPmtPid(), "0023");
    EXPECT_EQ(get("o_pid"), "0020,0022,\\\\\\\\\\\\\\\\0021,0023,\\");
    EXPECT_TRUE(mux().IsPidInOutputPidTable("0022"));
    EXPECT_FALSE(mux().IsPidInOutputPidTable("22"));

    // More PIDs than the table's 256 slots: none of them is handed out again.
    QString busy;
    // 300 PIDs from 0020 run up to 014B, so the next free one is 014C.
    for (int pid = 0x20; pid < 0x20 + 300; ++pid)
        busy += QStringLiteral("%1,").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
    put("o_pid", busy + "\\\\\\\\\\\\\\\\\\");
    EXPECT_EQ(mux().AllocateAddedProgramPmtPid(), "014C");
    EXPECT_EQ(get("o_pid"), busy + "\\\\\\\\\\\\\\\\014C,\\");
    EXPECT_TRUE(mux().IsPidInOutputPidTable("0147"));
    // The table holds the list as read before the booking: 300 PIDs, without the new 014C.
    EXPECT_EQ(mux().OutputPidTable.size(), 300);

    // Without an entry for the programs added by hand (as an input search
    // leaves the list) it reads as empty; the booking makes the entries up
    // to it, the others as they were.
    const QString seven = "0020,\\0022," + QString(6, '\\');
    // Seven entries are closed here. The booking closes an empty eighth and then opens the ninth,
    // so the PIDs of channels 1 and 2 keep their places.
    put("o_pid", seven);
    EXPECT_EQ(mux().AllocateAddedProgramPmtPid(), "0021");
    EXPECT_EQ(get("o_pid"), seven + "\\0021,\\");
    put("o_pid", "");
    EXPECT_EQ(mux().AllocateAddedProgramPmtPid(), "0020");
    EXPECT_EQ(get("o_pid"), QString(8, '\\') + "0020,\\");
}

TEST_F(OutputPidsTest, AddedProgramGetsTheFirstFreeNumber) {
    QStringList& table = frm->state.OutputProgramNumberTable;
    // "0" marks a free slot. The lowest number that no slot holds is chosen and written into the
    // first free slot, which need not lie at the matching index.
    table[0] = "1";
    table[1] = "2";
    EXPECT_EQ(mux().AllocateAddedProgramNumber(), "3");
    EXPECT_EQ(table.mid(0, 4), QStringList({"1", "2", "3", "0"}));
    table[1] = "0";
    EXPECT_EQ(mux().AllocateAddedProgramNumber(), "2");
    EXPECT_EQ(table.mid(0, 4), QStringList({"1", "2", "3", "0"}));

    // All 40 slots taken: the first number none holds, not recorded.
    for (int i = 0; i < 40; ++i)
        table[i] = QString::number(1 + i);
    // A copy is needed to prove that a full table is left untouched, since table is a reference to
    // the live state.
    const QStringList full = table;
    EXPECT_EQ(mux().AllocateAddedProgramNumber(), "41");
    EXPECT_EQ(table, full);
}

TEST_F(OutputPidsTest, EntryChecks) {
    // Empty text counts as decimal, so a caller that needs a number must test for emptiness
    // itself. The last row is a full-width digit, which is refused although Unicode classes it as
    // a digit.
    const struct {
        const char* text;
        bool notDecimal;
    } texts[] = {{"", false}, {"0", false}, {"0123456789", false}, {"1.5", true}, {"12a", true},
                 {" 1", true}, {"-1", true}, {"１", true}};
    for (const auto& t : texts)
        EXPECT_EQ(SettingsStore::IsNotDecimalText(QString::fromUtf8(t.text)), t.notDecimal) << t.text;
}

} // namespace
