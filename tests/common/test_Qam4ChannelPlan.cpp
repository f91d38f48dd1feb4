// The four-channel QAM modulator's numbers both programs use: the
// "000.000" split into whole and thousandths, its text, and the channel
// positions of the five frequency modes.
#include "common/Qam4ChannelPlan.h"

#include <gtest/gtest.h>

TEST(Qam4ChannelPlan, ThousandthsSplitExactlyOrNotAtAll) {
    struct Case {
        const char* text;
        bool ok;
        quint32 whole, thousandths;
    };
    // A short fraction is filled with zeros on the right, so "6.9" gives 900 thousandths. A fourth
    // digit passes only as a zero: "7.0000" splits, while "1.0005" is refused rather than rounded.
    for (const Case& c : {Case{"800.125", true, 800, 125}, Case{"6.9", true, 6, 900}, Case{"836", true, 836, 0},
                          Case{" 2.500 ", true, 2, 500}, Case{"7.0000", true, 7, 0}, Case{"1.0005", false, 0, 0},
                          Case{"-1", false, 0, 0}, Case{"8x", false, 0, 0}, Case{"", false, 0, 0}}) {
        SCOPED_TRACE(c.text);
        const auto v = hd::SplitThousandths(c.text);
        // Must stay an ASSERT: it leaves the test before an empty optional is dereferenced below.
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(v->whole, c.whole);
            EXPECT_EQ(v->thousandths, c.thousandths);
        }
    }
    // The fraction keeps three digits, so 0 thousandths reads ".000".
    EXPECT_EQ(hd::ThousandthsText(12, 500), "12.500");
    EXPECT_EQ(hd::ThousandthsText(800, 0), "800.000");
    EXPECT_EQ(hd::ThousandthsText(6, 875), "6.875");
}

TEST(Qam4ChannelPlan, EachModeLeavesOutItsPosition) {
    struct Case {
        qint64 start;
        int spacing, mode;
        std::vector<qint64> plan;
    };
    // Spacing counts in thousands of the start's unit, and mode m drops the m-th of five
    // positions, counted from 1. With 474000, spacing 6 and mode 3, the third position, 474000 + 2
    // * 6000 = 486000, is missing.
    for (const Case& c : {Case{800000, 8, 1, {808000, 816000, 824000, 832000}},
                          Case{800000, 8, 5, {800000, 808000, 816000, 824000}},
                          Case{474000, 6, 3, {474000, 480000, 492000, 498000}},
                          Case{800125, 8, 2, {800125, 816125, 824125, 832125}},
                          // No mode: every position; no bandwidth: all at the start.
                          Case{800000, 8, 0, {800000, 808000, 816000, 824000, 832000}},
                          Case{800000, 0, 4, {800000, 800000, 800000, 800000}}}) {
        // The mode alone identifies a failing row because no two rows share one.
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(hd::ChannelFrequencyPlan(c.start, c.spacing, c.mode), c.plan);
    }
}
