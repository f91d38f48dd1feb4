/*
 * Checks the MuxPrograms helpers that replace or remove one item in text whose items each end with
 * a separator. Each helper takes the text, the new item, an output string and positions counted
 * from 1, and returns whether it found the item; on a miss the output still gets the unchanged
 * text. An empty new item acts in two ways: semicolon and bar lists lose the item with its
 * separator, while the sub-item and entry lists keep the separator, so later positions hold.
 */
#include "hubdesk/mux/MuxPrograms.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    const char* text;
    const char* item;
    int a;
    // The expected return value; a removal counts as true as well.
    bool replaced;
    const char* result;
};

TEST(ListTextHelpers, SemicolonAndBarItemsReplacedOrRemoved) {
    const Case semicolon[] = {
        {"last of three removed", "a;b;c;", "", 3, true, "a;b;"},
        {"first removed", "a;b;c;", "", 1, true, "b;c;"},
        {"middle removed", "a;b;c;", "", 2, true, "a;c;"},
        {"first replaced", "a;b;c;", "x", 1, true, "x;b;c;"},
        {"last replaced", "a;b;c;", "xy", 3, true, "a;b;xy;"},
        {"text after the last separator kept", "a;b;tail", "x", 2, true, "a;x;tail"},
        {"item past the end", "a;b;c;", "x", 4, false, "a;b;c;"},
        {"item past the end, removal", "a;b;", "", 3, false, "a;b;"},
        {"unended text has no item", "abc", "x", 1, false, "abc"},
        {"empty text", "", "x", 1, false, ""},
        {"item 0", "a;b;", "x", 0, false, "a;b;"},
    };
    for (const Case& c : semicolon) {
        // Filled beforehand, so a row that finds no item still proves that the input text was
        // written to the output.
        QString out = QStringLiteral("stale");
        EXPECT_EQ(MuxPrograms::SetSemicolonItem(c.text, c.item, out, c.a), c.replaced) << c.what;
        EXPECT_EQ(out, c.result) << c.what;
        // The bar list follows the same rules with its own separator.
        QString bar = QStringLiteral("stale");
        EXPECT_EQ(MuxPrograms::SetBarItem(QString(c.text).replace(';', '|'), c.item, bar, c.a), c.replaced) << c.what;
        EXPECT_EQ(bar, QString(c.result).replace(';', '|')) << c.what;
    }
    // A bar list's items may hold ";" lists of their own; only "|" counts.
    QString out;
    EXPECT_TRUE(MuxPrograms::SetBarItem("0100;2;|0200;3;|", "", out, 1));
    EXPECT_EQ(out, "0200;3;|");
}

TEST(ListTextHelpers, SubItemsKeepTheirPlace) {
    QString out;
    EXPECT_TRUE(MuxPrograms::SetSubItem("0101.0102.", "1FFF", out, true, 2));
    EXPECT_EQ(out, "0101.1FFF.");
    EXPECT_TRUE(MuxPrograms::SetSubItem("0101.0102.", "", out, true, 1));
    EXPECT_EQ(out, ".0102.");
    // With the switch off only commas end an item, so item 2 is "0102.0103." as a whole and both
    // dotted parts give way to 1FFF.
    EXPECT_TRUE(MuxPrograms::SetSubItem("0101,0102.0103.,", "1FFF", out, false, 2));
    EXPECT_EQ(out, "0101,1FFF,");
    // The dot switch picks the separator: a "," list has no "." items.
    EXPECT_FALSE(MuxPrograms::SetSubItem("0101,0102,", "1FFF", out, true, 1));
    EXPECT_EQ(out, "0101,0102,");
    EXPECT_FALSE(MuxPrograms::SetSubItem("0101.", "1FFF", out, true, 2));
    EXPECT_EQ(out, "0101.");
}

TEST(ListTextHelpers, ListItemOfOneEntryLeavesEveryOtherByte) {
    // A backslash ends each entry and a comma each item within it, so entry 2 holds c, d and e.
    // The two numbers passed are item, then entry: 3, 2 names e.
    const QString text = QStringLiteral("a,b,\\c,d,e,\\f,\\");
    QString out;
    EXPECT_TRUE(MuxPrograms::SetListItem(text, "E2", out, 3, 2));
    EXPECT_EQ(out, "a,b,\\c,d,E2,\\f,\\");
    EXPECT_TRUE(MuxPrograms::SetListItem(text, "", out, 1, 1));
    EXPECT_EQ(out, ",b,\\c,d,e,\\f,\\");
    EXPECT_TRUE(MuxPrograms::SetListItem(text, "F.1.", out, 1, 3));
    EXPECT_EQ(out, "a,b,\\c,d,e,\\F.1.,\\");

    // Never an item or an entry that is not there, nor a shift of others.
    const struct {
        const char* what;
        int a, b;
    } missing[] = {{"item past its entry", 3, 1}, {"entry past the text", 1, 4}, {"entry 0", 1, 0}, {"item 0", 0, 1}};
    for (const auto& m : missing) {
        QString r = QStringLiteral("stale");
        EXPECT_FALSE(MuxPrograms::SetListItem(text, "X", r, m.a, m.b)) << m.what;
        EXPECT_EQ(r, text) << m.what;
    }
    QString r;
    EXPECT_FALSE(MuxPrograms::SetListItem("a,\\\\", "X", r, 1, 2)); // entry 2 is empty
    EXPECT_EQ(r, "a,\\\\");
    // Result and input may be the one text.
    QString same = text;
    // Clearing the result before the input has been used up would lose the text here.
    EXPECT_TRUE(MuxPrograms::SetListItem(same, "Z", same, 1, 3));
    EXPECT_EQ(same, "a,b,\\c,d,e,\\Z,\\");
}

} // namespace
