// Before the scrambling multiplexer's settings go out: the CA switches, the
// search for a selected program no CA association covers, the associations
// filtered into program order, and the pruning of unselected programs.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "tests/hubdesk/mux/MuxFixture.h"

namespace {

// Each case sets the CA switches and the output selection through the fixture, runs one page or
// console method and compares the resulting text. The lists and association texts hold one part
// per channel, ended by a backslash, with comma-ended items inside.
class ScramblerOutputChecksTest : public MuxFixture {
protected:
    void SetUp() override {
        MuxFixture::SetUp();
        // Associations are matched by the numbers in this first list; the second list and the
        // names only serve to report a program. Program 2 has an empty name on purpose, so that a
        // report has to fall back to its number, 0102.
        put("O_Pro_No", "0001,0002,0003,\\0011,0012,\\");
        put("N_Pro_No", "0101,0102,0103,\\0111,0112,\\");
        put("N_Pro_Name", "One,,Three,\\Eleven,Twelve,\\");
    }
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }
    // The CAs switched on, CA1 first ("1010": CA1 and CA3).
    void switches(const char* on) const {
        // Item index 0 means on and 1 means off, so the string needs at least four characters.
        for (int i = 0; i < 4; ++i)
            pages().scramblerMuxPage().CaSwitches[std::size_t(i)]->SetItemIndex(on[i] == '1' ? 0 : 1);
    }
    // The programs at these positions (1..140) put into the output, shown
    // checked in the output tree, and collected from it.
    void select(std::initializer_list<int> positions) const {
        QString flags(140, '0');
        QString td, pg;
        for (int p : positions) {
            flags[p - 1] = '1';
            // A position splits into a zero-based channel and an index within its 70 programs: 72
            // gives channel 1, program 1, which is 0012 in the lists.
            td += QString::number((p - 1) / 70) + ",";
            pg += QString::number((p - 1) % 70) + ",";
        }
        put("o_mux_info", flags);
        put("o_i_td", td);
        put("o_i_pg", pg);
        // The tree must be built after the three values are put and before the selection is
        // collected from it.
        mux().BuildPmtCatTreeScrambler();
        mux().CollectOutputSelectionScrambler();
    }
    QString uncovered() const {
        // The starting text shows that the search clears its result when each selected program is
        // covered.
        QString t = "old";
        pages().scramblerMuxPage().FindProgramWithoutAc(t);
        return t;
    }
};

TEST_F(ScramblerOutputChecksTest, EnableMaskCountsTheSwitchesOn) {
    const struct {
        const char* on;
        // CA1 is the highest of four bits: "1010" gives 8 + 2 = 10, and CA4 alone gives 1.
        int mask;
    } cases[] = {{"0000", 0}, {"1010", 10}, {"1111", 15}, {"0001", 1}};
    for (const auto& c : cases) {
        switches(c.on);
        EXPECT_EQ(pages().scramblerMuxPage().GetCaEnableMask(), c.mask) << c.on;
    }
}

TEST_F(ScramblerOutputChecksTest, ProgramWithoutAcIsFoundOnlyUnderCasSwitchedOn) {
    // CA1 lists 0011 in the first channel's entry only, so selecting position 71 still reports
    // Eleven.
    frm->state.CaAssociationText = {"0001.1.0B00.1A01.,0002.1.0B00.1A02.,0011.1.0B00.1A04.,\\0012.1.0B00.1A03.,\\",
                              "0001.1.0C00.1B01.,\\0011.1.0C00.1B02.,\\", "0002.1.0D00.1C01.,\\\\", "\\\\"};
    struct Case {
        const char* what;
        const char* on;
        std::initializer_list<int> selected;
        QString expected;
    } cases[] = {
        {"all CAs off", "0000", {1, 2, 71}, ""},
        {"CA1 and CA3: program 1 lacks CA3", "1010", {1, 2}, "One"},
        {"CA1 covers programs 1 and 2", "1000", {1, 2}, ""},
        {"reported by number without a name", "0100", {2}, "0102"},
        {"channel 2 looked up in entry 2 only", "1000", {71}, "Eleven"},
        {"channel 2 covered", "1000", {72}, ""},
        {"a CA whose text is empty covers nothing", "0001", {72}, "Twelve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switches(c.on);
        select(c.selected);
        EXPECT_EQ(uncovered(), c.expected);
    }
}

TEST_F(ScramblerOutputChecksTest, AssociationsComeBackInProgramOrderWithUnselectedOnesDropped) {
    // 0009 is in no program list and must be dropped, while 0003 stands before 0001 to show the
    // reordering.
    const QString text = "0003.5.0B00.1A03.,0009.1.0B00.1A09.,0001.4.0B00.1A01.,\\0012.1.0B00.1A12.,\\";
    struct Case {
        std::initializer_list<int> selected;
        QString expected;
    } cases[] = {
        {{1, 2, 3}, "0001.4.0B00.1A01.,0003.5.0B00.1A03.,\\\\"},
        {{3, 72}, "0003.5.0B00.1A03.,\\0012.1.0B00.1A12.,\\"},
        {{71}, "\\\\"},
    };
    for (const Case& c : cases) {
        select(c.selected);
        QString out = "old";
        pages().scramblerMuxPage().FilterAcListByOutput(text, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(ScramblerOutputChecksTest, PruningKeepsSelectedProgramsOfCasOnAndEmptiesCasOff) {
    switches("1100");
    select({1, 3, 72});
    // CA2 is on but holds just the unselected 0002, CA3 is off although its 0001 is selected, and
    // CA4 starts with no text. All three must end as two empty channel entries.
    frm->state.CaAssociationText = {"0001.1.0B00.1A01.,0002.1.0B00.1A02.,0003.1.0B00.1A03.,\\0011.1.0B00.1A04.,0012.1.0B00.1A05.,\\",
                              "0002.1.0C00.1B01.,\\", "0001.1.0D00.1C01.,\\\\", ""};
    frm->parts.scrConsole().PruneProgramCaEntries();
    EXPECT_EQ(frm->state.CaAssociationText[0], "0001.1.0B00.1A01.,0003.1.0B00.1A03.,\\0012.1.0B00.1A05.,\\");
    EXPECT_EQ(frm->state.CaAssociationText[1], "\\\\");
    EXPECT_EQ(frm->state.CaAssociationText[2], "\\\\"); // off
    EXPECT_EQ(frm->state.CaAssociationText[3], "\\\\");
}

TEST_F(ScramblerOutputChecksTest, ProgramSelectedTwiceKeepsItsEntryOnce) {
    switches("1000");
    // Positions 1 and 2 now share the number 0001, so both selected programs match the same
    // association, which must not be written twice.
    put("O_Pro_No", "0001,0001,\\\\");
    select({1, 2});
    frm->state.CaAssociationText[0] = "0001.1.0B00.1A01.,\\\\";
    frm->parts.scrConsole().PruneProgramCaEntries();
    EXPECT_EQ(frm->state.CaAssociationText[0], "0001.1.0B00.1A01.,\\\\");
}

} // namespace
