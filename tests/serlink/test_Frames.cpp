/*
 * Checks the functions that turn a host's arguments into the frames of the three families, against
 * bytes and lines written out by hand. Nothing here opens a port or waits, and the tests share no
 * state. For family 1, a userid and an Index become a body, the body becomes comma-separated
 * decimal text, and each field of that text becomes one byte. Families 2 and 3 give a finished
 * line of text at once. The small conversions are tested first, since the frames are built on
 * their rules.
 */
#include "serlink/SerlinkFrames.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace serlink;

namespace {

// Takes numbers instead of a string literal so that zero bytes, which most bodies contain, are
// kept.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The bytes a family-1 frame's text gives, field by field.
QByteArray family1Frame(quint8 lead, const Family1Body& body) {
    const QString text = family1Text(lead, body);
    QByteArray out;
    // The text ends each field with a comma, so the commas count the fields: 13 for a lead and
    // twelve body bytes. Fields are numbered from 1.
    for (int n = 1; n <= text.count(','); ++n)
        out.append(FieldToChar(text, n));
    return out;
}

TEST(SerlinkFrames, HexBitsAndLetters) {
    EXPECT_EQ(hh(0), "00");
    EXPECT_EQ(hh(16), "10");
    EXPECT_EQ(hh(239), "EF");
    EXPECT_EQ(hh(255), "FF");

    // 'x' and '2' count as set bits, so "1x" is read as 11 and gives "3". Empty text gives "1",
    // not "0". Five digits are not cut short: 10000 is 16, which comes out as the two digits "10".
    const std::pair<const char*, const char*> bitCases[] = {
        {"1111", "F"}, {"0001", "1"}, {"1010", "A"}, {"", "1"}, {"0", "0"}, {"0000", "0"},
        {"10", "2"},   {"1x", "3"},   {"2", "1"},   {"10000", "10"},
    };
    for (const auto& [in, out] : bitCases)
        EXPECT_EQ(BitsToHexDigit(in), out) << in;

    // A to F move up nine letters, to J to O. Lower-case letters and other characters pass
    // unchanged, so "09AF-12bc" keeps its "bc".
    EXPECT_EQ(HexToFrameLetters("0123456789ABCDEF"), "0123456789JKLMNO");
    EXPECT_EQ(HexToFrameLetters("S88A659FF00"), "S88J659OO00");
    EXPECT_EQ(HexToFrameLetters("abcdef-Z"), "abcdef-Z");

    EXPECT_EQ(NthField("10,171", 1), "10");
    EXPECT_EQ(NthField("10,171", 2), "171");
    // The comma after the last field opens no further one: asking past the end gives empty text,
    // not an error.
    EXPECT_EQ(NthField("10,171,", 3), "");
    EXPECT_EQ(NthField("10", 2), "");
    EXPECT_EQ(FieldToChar("37,1,300,", 1), char(37));
    // 300 is 256 + 44, so the byte is 44; a field too large is cut here, not refused.
    EXPECT_EQ(FieldToChar("37,1,300,", 3), char(300 & 0xFF)); // the low 8 bits
    EXPECT_THROW(FieldToChar("37,x,", 2), ESerlinkError);
    EXPECT_EQ(family1Text(82, {1, 2, 3, 4, 0, 0, 0, 0, 0, 35, 35, 35}), "82,1,2,3,4,0,0,0,0,0,35,35,35,");
}

TEST(SerlinkFrames, DecimalGroupsInTheirColumns) {
    // Groups are found by position, not by separator, so "-" and "/" do as well as blanks. The
    // last of four groups is two columns wide, which is why text may follow "04"; the last of
    // three is three wide.
    EXPECT_EQ(groups("001 002 003 04", 4, "userid"), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(groups("010-171/255", 3, "top"), (std::vector<int>{10, 171, 255}));
    EXPECT_EQ(groups("001 002 003 004 005 006 07", 7, "userid"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(groups("001 002 003 04 and more", 4, "userid"), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(readDecimal("  42", "x"), 42);
    EXPECT_EQ(readDecimal("-3", "x"), -3);

    struct Bad {
        const char* text;
        int count;
        const char* message;
    };
    // Two kinds of failure: text that is no decimal number, quoted as it was cut from its columns,
    // and a number outside 0 to 255. "-01" is a valid number and so fails only by its range. A
    // text that is too short gives an empty group.
    const Bad bad[] = {
        {"001 002 003", 4, "userid group 4: '' is not a valid integer value"},
        {"001 0x2 003 04", 4, "userid group 2: '0x2' is not a valid integer value"},
        {"001 256 003 04", 4, "userid group 2: 256 does not fit in a byte (0 to 255)"},
        {"-01 002 003", 3, "userid group 1: -1 does not fit in a byte (0 to 255)"},
        {"001 002 00 ", 3, "userid group 3: '00 ' is not a valid integer value"},
    };
    for (const Bad& b : bad) {
        try {
            // The third argument only names the value in the message; the group number after it
            // counts from 1.
            groups(b.text, b.count, "userid");
            ADD_FAILURE() << b.text;
        } catch (const ESerlinkError& e) {
            EXPECT_EQ(e.message(), b.message);
        }
    }
}

TEST(SerlinkFrames, UserCommandTable) {
    struct Case {
        const char* userid;
        int index;
        QByteArray body;
    };
    // Rows stay in rising order of Index, with those of Index 8 together, because the check of the
    // walk below relies on it. Index 7 puts a fixed 1 between its third and fourth groups, 10 to
    // 12 send the fourth group three times, and 13 to 18 put a code before it. Index 22, 23, 26
    // and 27 do not read the userid, so even "x" is accepted.
    const Case cases[] = {
        {"001 002 003 04", 0, bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 35, 35, 35})},
        {"001 002 003 04", 1, bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 33, 33, 33})},
        {"001 002 003 04", 2, bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 34, 34, 34})},
        {"001 002 003 04", 4, bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 53, 53, 53})},
        {"001 002 003 04", 5, bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 54, 54, 54})},
        {"200", 6, bytes({200, 0, 0, 0, 0, 0, 0, 0, 0, 55, 55, 55})},
        {"011 012 013 014 015 016 17", 7, bytes({11, 12, 13, 1, 14, 15, 16, 17, 0, 36, 36, 36})},
        {"01", 8, bytes({15, 15, 15, 127, 0, 0, 0, 0, 0, 57, 57, 57})},
        {"02", 8, bytes({15, 14, 15, 127, 0, 0, 0, 0, 0, 57, 57, 57})},
        {"03", 8, bytes({14, 10, 15, 127, 0, 0, 0, 0, 0, 57, 57, 57})},
        {"04", 8, bytes({14, 127, 15, 127, 0, 0, 0, 0, 0, 57, 57, 57})},
        {"05", 8, bytes({14, 126, 15, 127, 0, 0, 0, 0, 0, 57, 57, 57})},
        {"001 002 003 04", 10, bytes({1, 2, 3, 4, 4, 4, 0, 0, 0, 39, 39, 39})},
        {"001 002 003 04", 11, bytes({1, 2, 3, 4, 4, 4, 0, 0, 0, 45, 45, 45})},
        {"001 002 003 04", 12, bytes({1, 2, 3, 4, 4, 4, 0, 0, 0, 43, 43, 43})},
        {"001 002 003 04", 13, bytes({1, 2, 3, 58, 4, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003 04", 14, bytes({1, 2, 3, 87, 4, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003 04", 15, bytes({1, 2, 3, 63, 4, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003 04", 16, bytes({1, 2, 3, 65, 4, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003 04", 17, bytes({1, 2, 3, 69, 4, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003 04", 18, bytes({1, 2, 3, 67, 4, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003", 20, bytes({1, 2, 3, 38, 0, 0, 0, 0, 0, 47, 47, 47})},
        {"001 002 003", 21, bytes({1, 2, 3, 47, 0, 0, 0, 0, 0, 47, 47, 47})},
        {"not used", 22, bytes({0, 0, 0, 88, 88, 88, 0, 0, 0, 58, 58, 58})},
        {"", 23, bytes({0, 0, 0, 89, 89, 89, 0, 0, 0, 58, 58, 58})},
        {"7", 24, bytes({0, 0, 0, 84, 84, 84, 7, 0, 0, 58, 58, 58})},
        {"7", 25, bytes({0, 0, 0, 85, 85, 85, 7, 0, 0, 58, 58, 58})},
        {"x", 26, bytes({0, 0, 0, 86, 86, 86, 0, 0, 0, 58, 58, 58})},
        {"x", 27, bytes({0, 0, 0, 87, 87, 87, 0, 0, 0, 58, 58, 58})},
        {"255", 28, bytes({0, 0, 0, 95, 95, 95, 255, 0, 0, 58, 58, 58})},
        {"0", 29, bytes({0, 0, 0, 97, 97, 97, 0, 0, 0, 58, 58, 58})},
        {"9", 30, bytes({0, 0, 0, 75, 75, 75, 9, 0, 0, 58, 58, 58})},
        {"9", 31, bytes({0, 0, 0, 77, 77, 77, 9, 0, 0, 58, 58, 58})},
    };
    for (const Case& c : cases) {
        const auto body = userCommandBody(c.userid, c.index);
        // Stops the test before an empty result is dereferenced in the lines below.
        ASSERT_TRUE(body) << "Index " << c.index << " userid " << c.userid;
        EXPECT_EQ(family1Frame(FirstLead, *body), QByteArray(1, char(37)) + c.body)
            << "Index " << c.index << " userid " << c.userid;
        EXPECT_EQ(family1Frame(SecondLead, *body), QByteArray(1, char(82)) + c.body);
    }
    // An Index not in the table, and Index 8 with another userid, have no frame.
    for (int index : {3, 9, 19, 32, 99, -1})
        EXPECT_FALSE(userCommandBody("001 002 003 04", index)) << index;
    EXPECT_FALSE(userCommandBody("06", 8));
    // Index 8 compares the userid as text: "01" has a frame, but "1" without its zero has none.
    EXPECT_FALSE(userCommandBody("1", 8));

    // The walk visits every Index of the table once.
    std::vector<int> walk(userCommandWalk().begin(), userCommandWalk().end());
    // Sorts a copy, because the walk's own order decides when a frame goes out and is checked
    // separately below.
    std::sort(walk.begin(), walk.end());
    std::vector<int> table;
    for (const Case& c : cases) {
        // Drops repeats only when they are neighbours, which turns the five rows of Index 8 into
        // one entry; 33 rows give 29 Indexes.
        if (table.empty() || table.back() != c.index)
            table.push_back(c.index);
    }
    EXPECT_EQ(walk, table);
    EXPECT_EQ(userCommandWalk()[3], 7);
    // With 29 entries, place 28 is the last, so a frame for Index 18 goes out at the very end of
    // the walk.
    EXPECT_EQ(userCommandWalk()[28], 18);
}

TEST(SerlinkFrames, FamilyTwoAndThreeLines) {
    const std::pair<QString, const char*> lines[] = {
        {dev2UserFrame("010 171 255", "1010", 1), "US0JJKOO5JE"},
        {dev2UserFrame("010 171 255", "anything", 2), "US0JJKOO66E"},
        {dev2UserFrame("001 002 003", "", 3), "US0102036KE"},
        {dev2SendFpFrame("09AF-12bc"), "FL09JO-12bcE"},
        {dev2CommonFrame("16", 1), "USON59109KE"},
        {dev2CommonFrame("255", 2), "USON4JOO9KE"},
        {dev2CommonFrame("0", 3), "USON3L009KE"},
        {dev2CommonFrame("ignored", 4), "25L7OJLN68828280807O7O00OOE"},
        {dev2CommonFrame("ignored", 0), "25L7OJLN6882824040KOKO00OOE"},
        {dev2CommonFrame("10,171", 5), "USOM0JJK9KE"},
        {dev2CommonFrame("", 6), "USON59OO9KE"},
        {dev3UserFrame("010 171 255", 1, "1111"), "S220JJKOO0OE"},
        {dev3CommonFrame(1, "16"), "S88J65910NOE"},
        {dev3CommonFrame(2, "x"), "S88J659OO00E"},
        {dev3CommonFrame(3, "0"), "S88L33L00OOE"},
        // Codes the tables do not hold send nothing.
        {dev2UserFrame("010 171 255", "1", 4), ""},
        {dev2CommonFrame("1", 7), ""},
        {dev3UserFrame("010 171 255", 2, "1"), ""},
        {dev3CommonFrame(0, "1"), ""},
    };
    for (const auto& [built, expected] : lines)
        EXPECT_EQ(built, expected);
}

} // namespace
