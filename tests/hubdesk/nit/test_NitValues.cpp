/*
 * Pins down the text format of the NIT values: backslash-ended sections, which can hold
 * comma-ended slots, and bar-ended entries of descriptors or channel numbers. The first tests
 * read, replace, compact and search that layout, the next ones turn entries into bytes, grid texts
 * and enumeration numbers, and the last ones check the comma and dash list helpers. Most run a
 * local table of inputs and exact expected results through free functions, so a new edge case is
 * usually one more row. The tests share only one constant and can run in any order.
 */
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace nitvalues;

namespace {

// In the escaped literal each pair of backslashes is one character. The last section has its
// ending backslash too, which is why section 4 can be replaced below while section 5 is refused.
const QString kFourNets = QStringLiteral("0001\\0002\\0003\\0004\\");

// Sections and slots count from 1, and reading past the end yields an empty text instead of an
// error. A caller therefore can't tell a missing slot from an empty one by the result.
TEST(NitValueLayout, SectionsAndSlotsReadAsTheirFieldsAndEmptyBeyond) {
    struct Case {
        QString value;
        int section, slot;
        QString expected;
    } cases[] = {
        {kFourNets, 3, 0, "0003"},
        {kFourNets, 5, 0, ""},
        {"", 1, 0, ""}, // a missing key
        {"", 4, 7, ""},
        {EmptyListFirstSection(40), 1, 40, ""},
        {QString("1,") + QString(39, ',') + "\\\\\\\\", 1, 1, "1"},
        // Slot 41 of a delivery list, slot 81 of a service list.
        {QString("7,").repeated(40) + "\\\\\\\\", 1, 41, ""},
        {QString("7,").repeated(80) + "\\\\\\\\", 1, 81, ""},
        {"a,b,\\c,d,\\", 2, 2, "d"},
        {"a,b,\\c,d,\\", 2, 3, ""},
    };
    for (const Case& c : cases) {
        // Slot 0 in the table is not a position; it selects the read of the whole section.
        const QString got = c.slot == 0 ? Section(c.value, c.section) : SectionSlot(c.value, c.section, c.slot);
        EXPECT_EQ(got, c.expected) << c.value.toStdString() << " s" << c.section << " n" << c.slot;
    }
    EXPECT_EQ(NonEmptyCount(""), 0);
    // Empty fields between commas are skipped: the fields are "3", "" and "12", so the count is 2,
    // not 3.
    EXPECT_EQ(NonEmptyCount("3,,12,"), 2);
    EXPECT_EQ(NonEmptyCount("3,4,x"), 3); // text after the last "," is a field too
}

TEST(NitValueLayout, ReplacingOneSectionOrSlotKeepsEveryOtherByte) {
    // Holds spaces, commas, bars, an empty third section and a tail without an ending backslash.
    // Replacing section 3 must leave all of these as they are, so an implementation that splits,
    // trims and rejoins could fail here.
    const QString odd = QStringLiteral("a b\\ c,d \\\\x|y|\\tail");
    struct Case {
        QString value;
        int section;
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {kFourNets, 2, "00FF", QString("0001\\00FF\\0003\\0004\\")},
        {kFourNets, 1, "", QString("\\0002\\0003\\0004\\")},
        {kFourNets, 4, "9", QString("0001\\0002\\0003\\9\\")},
        {odd, 3, "z", QString("a b\\ c,d \\z\\x|y|\\tail")},
        {kFourNets, 5, "x", std::nullopt},  // section 5 is not ended
        {"0001", 1, "x", std::nullopt},     // nor is an unended section 1
        {kFourNets, 2, "a\\b", std::nullopt}, // a text that would add a section
        {kFourNets, 0, "x", std::nullopt},
    };
    // Comparing optionals keeps a refused write (nullopt) apart from a write that succeeds.
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceSection(c.value, c.section, c.text), c.expected) << c.value.toStdString() << " s" << c.section;

    // With growTo 0 a slot must already exist. With growTo 80, writing slot 41 into "a,b,c," adds
    // 37 commas to reach 40 slots and then "X,"; the list ends at the written slot and isn't
    // padded to 80. A text with a comma is refused because it would shift the later slots.
    struct SlotCase {
        QString section;
        int slot;
        QString text;
        int growTo;
        std::optional<QString> expected;
    } slotCases[] = {
        {"a,b,c,", 2, "X", 0, QString("a,X,c,")},
        {"a,b,c,", 3, "", 0, QString("a,b,,")},
        {"a,b,c,", 4, "X", 0, std::nullopt},
        {"a,b,c,", 5, "X", 80, std::nullopt}, // only slots 41..80 grow
        {"a,b,c,", 41, "X", 80, QString("a,b,c,") + QString(37, ',') + "X,"},
        {QString(40, ','), 45, "9", 80, QString(44, ',') + "9,"},
        {QString(40, ','), 81, "9", 80, std::nullopt},
        {"a,b,", 1, "x,y", 80, std::nullopt},
        {"a,b,", 0, "x", 80, std::nullopt},
    };
    for (const SlotCase& c : slotCases)
        EXPECT_EQ(ReplaceSlot(c.section, c.slot, c.text, c.growTo), c.expected) << c.section.toStdString() << " n"
                                                                                << c.slot;
}

// Unlike ReplaceSection, WithSection builds sections that are absent, filling up to four. Longer
// values keep their length.
TEST(NitValueLayout, SectionWritesOfTheOperations) {
    EXPECT_EQ(WithSection(kFourNets, 2, ""), "0001\\\\0003\\0004\\");
    EXPECT_EQ(WithSection("", 3, "x"), "\\\\x\\\\");
    // Section 2 is missing here, so "b" is added and two empty sections follow, giving four ending
    // backslashes in all.
    EXPECT_EQ(WithSection("a\\", 2, "b"), "a\\b\\\\\\");
    EXPECT_EQ(WithSection("1\\2\\3\\4\\5\\6\\", 2, "x"), "1\\x\\3\\4\\5\\6\\"); // eight-channel input values keep theirs
    EXPECT_EQ(AsFirstSection("1,2,"), "1,2,\\\\\\\\");

    // Compaction: later slots move up, exactly the given number of slots stay.
    EXPECT_EQ(RemoveSlot("1,2,3,", 2, 5), "1,3,,,,");
    EXPECT_EQ(RemoveSlot("1,,3,", 1, 4), ",3,,,");
    EXPECT_EQ(RemoveSlot("1,2,", 9, 3), "1,2,,"); // outside: nothing taken out
    // Removing the last slot of a full list moves nothing up; a single comma restores the length
    // to 40.
    EXPECT_EQ(RemoveSlot(QString("5,").repeated(40), 40, 40), QString("5,").repeated(39) + ",");
}

// The two searches differ once a list has gaps. For ",12," one slot is taken, so
// PositionInFirstCount looks at slot 1 only and gives 0, while MatchingSlot finds the text in slot
// 2. Both give 0 for no match.
TEST(NitValueLayout, SlotSearches) {
    struct Case {
        QString section;
        QString text;
        int inFirstCount, matching;
    } cases[] = {
        {"3,12,7,", "12", 2, 2},
        {"3,12,7,", "012", 0, 0}, // texts, not numbers
        {",12,", "12", 0, 2},     // a freed slot before a taken one
        {"", "1", 0, 0},
        {QString(80, ','), "", 0, 1},
        {QString(80, ','), "5", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionInFirstCount(c.section, c.text), c.inFirstCount) << c.section.toStdString();
        EXPECT_EQ(MatchingSlot(c.section, c.text), c.matching) << c.section.toStdString();
    }
    // Slots past the end of the section count as free up to the limit, so the result may be a slot
    // that the text doesn't hold yet. 0 means full and is not a slot that can be written.
    EXPECT_EQ(FirstFreeSlot("", 80), 1);
    EXPECT_EQ(FirstFreeSlot("1,,3,", 80), 2);
    EXPECT_EQ(FirstFreeSlot(QString("1,").repeated(40), 80), 41); // beyond a 40-slot section
    EXPECT_EQ(FirstFreeSlot(QString("1,").repeated(80), 80), 0);
}

TEST(NitValueLayout, BarEndedEntries) {
    EXPECT_EQ(Entries("1,1,1,|2,1,2,|"), QStringList({"1,1,1,", "2,1,2,"}));
    EXPECT_EQ(Entries("1,1,1,|trailing"), QStringList({"1,1,1,"}));
    EXPECT_TRUE(Entries("").isEmpty());
    EXPECT_EQ(JoinEntries({"a", "b"}), "a|b|");
    // The entry with tag 64 is the one that DefaultNetworkNameEntry builds; UserDescriptors leaves
    // it out and keeps the others in order.
    const QString names = "64,7,64.65.66.61.75.6C.74.,|2,1,00.,|254,1,00.,|";
    EXPECT_EQ(UserDescriptors(names), QStringList({"2,1,00.,", "254,1,00.,"}));
    EXPECT_EQ(TsDescriptorTag("254.1.00-."), "254");
}

// Both descriptor forms hold a decimal tag, a decimal byte count and upper-case hex bytes, each
// byte followed by a separator. The network form parts its fields with commas; the TS form uses
// dots and dashes, so it contains no comma that would split a slot.
TEST(NitTextForms, DescriptorsAndLogicalChannelEntries) {
    EXPECT_EQ(NetworkDescriptorText(64, "default"), "64,7,64.65.66.61.75.6C.74.,");
    // The explicit length is needed because a zero byte would end a C string and leave the array
    // empty.
    EXPECT_EQ(NetworkDescriptorText(254, QByteArray(1, '\0')), "254,1,00.,");
    EXPECT_EQ(TsDescriptorText(254, QByteArray(1, '\0')), "254.1.00-.");
    EXPECT_EQ(TsDescriptorText(65, QByteArray("\x00\x01\x01", 3)), "65.3.00-01-01-.");
    EXPECT_EQ(DefaultNetworkNameEntry(), "64,7,64.65.66.61.75.6C.74.,|");
    EXPECT_EQ(DefaultLcnEntry(), "1,1,1,|");
    EXPECT_EQ(LcnEntryText(300, false, 1023), "300,0,1023,");

    // An entry packs into two big-endian 16-bit words. The second has the flag in its top bit,
    // five set bits, then a ten-bit number: "258,0,1023," gives 0x0102 and 0x7C00 + 0x3FF =
    // 0x7FFF. The ending bar is optional.
    struct Pack {
        QString entry;
        QByteArray bytes;
    } packs[] = {
        {"1,1,1,|", QByteArray("\x00\x01\xFC\x01", 4)},
        {"1,1,1,", QByteArray("\x00\x01\xFC\x01", 4)},
        {"258,0,1023,", QByteArray("\x01\x02\x7F\xFF", 4)},
        {"65535,1,0,", QByteArray("\xFF\xFF\xFC\x00", 4)},
    };
    for (const Pack& p : packs)
        EXPECT_EQ(PackLcnEntry(p.entry).toHex(' '), p.bytes.toHex(' ')) << p.entry.toStdString();
    EXPECT_THROW(PackLcnEntry("1,x,1,"), EConvertError);

    // Only the tag changes base, 254 to FE, padded to two digits. The bytes are hex already and
    // just lose their last separator, so both descriptor forms end up in the same grid layout.
    EXPECT_EQ(NetworkDescriptorGridText("254,1,00.,"), "FE,1,00,");
    EXPECT_EQ(NetworkDescriptorGridText("2,3,0A.0B.0C.,"), "02,3,0A-0B-0C,");
    EXPECT_EQ(TsDescriptorGridText("254.1.00-."), "FE,1,00,");
    EXPECT_EQ(TsDescriptorGridText("5.2.41-42-."), "05,2,41-42,");
    EXPECT_THROW(NetworkDescriptorGridText("x4,1,00.,"), EConvertError);
}

// Lookups compare the text exactly, so the odd spellings in the table are keys that must stay as
// they are. An unknown text gives nullopt, which must be kept apart from the valid value 0.
TEST(NitTextForms, EnumerationsExactlyAsListed) {
    struct Case {
        const char* key;
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"qam_FEC_outer", "RS(204/188)", 2},   {"qam_FEC_outer", "Not FEC_outer", 1},
        {"qam_parameter", "QAM256", 5},        {"qam_FEC_inner", "Not FEC_inner", 15},
        {"qpsk_FEC_inner", "7/8", 5},          {"qpsk_west_east_flag", "Eastern", 1},
        {"qpsk_parameter", "Liner vertical", 1}, {"qpsk_parameter", "Cirular right", 3},
        {"qpsk_parameter", "Linear vertical", std::nullopt}, // the stored spelling only
        {"qpsk_modulation", "QPSK", 1},        {"cofdm_width", "6MHz", 2},
        {"cofdm_constellation", "QAM64", 2},   {"cofdm_hierarchy", "non hierarchy", 0},
        {"cofdm_rate", "7/8", 4},              {"cofdm_interval", "1/4", 3},
        {"cofdm_mode", "8k", 1},               {"cofdm_other", "1", 1},
        {"qam_parameter", "qam64", std::nullopt}, // case counts
        {"in_qam_parameter", "QAM16", 1},      {"qam_rf", "211.125", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnumerationValue(c.key, c.text), c.value) << c.key << " " << c.text;
    // Seven texts, yet one of them has the value 15, so a value is not an index into the list.
    EXPECT_EQ(EnumerationTexts("qam_FEC_inner").size(), 7);
    EXPECT_EQ(EnumerationName("qam_FEC_inner", 0), "Undefined");
    EXPECT_EQ(EnumerationName("cofdm_interval", 1), "1/16");
    EXPECT_EQ(EnumerationName("cofdm_mode", 7), "");
}

TEST(NitTextForms, AdderDefaultsAreKnownTextsOfTheirLists) {
    for (const auto* defaults : {&CableDefaults(), &SatelliteDefaults(), &TerrestrialDefaults()}) {
        for (const DefaultField& d : *defaults) {
            // Fields without an enumeration, such as a frequency, have no list to be checked
            // against and are skipped.
            if (!EnumerationTexts(d.key).isEmpty()) {
                EXPECT_TRUE(EnumerationValue(d.key, d.text).has_value()) << d.key.toStdString();
            }
        }
    }
    QStringList cable;
    for (const DefaultField& d : CableDefaults())
        cable << d.text;
    EXPECT_EQ(cable, QStringList({"211.125", "RS(204/188)", "QAM64", "6.875", "Not FEC_inner"}));
    EXPECT_EQ(SatelliteDefaults().size(), 7);
    EXPECT_EQ(TerrestrialDefaults().first().text, "500");
}

TEST(NitTextForms, EmptyForms) {
    EXPECT_EQ(EmptySections(4), "\\\\\\\\");
    // 40 commas and 4 backslashes make 44. With slots in every section it is 4 times 41, or 164.
    EXPECT_EQ(EmptyListFirstSection(40).size(), 44);
    EXPECT_EQ(EmptyListFirstSection(80), QString(80, ',') + "\\\\\\\\");
    EXPECT_EQ(EmptyListEverySection(40, 4).size(), 164);
    EXPECT_EQ(EmptyListEverySection(80, 1), QString(80, ',') + "\\");
    EXPECT_EQ(nitkeys::OutputLists().size(), 34);
    EXPECT_EQ(nitkeys::InputLists().size(), 34);
    EXPECT_EQ(nitkeys::OutputNetwork().size(), 4);
    EXPECT_FALSE(nitkeys::InputNetwork().contains("in_net_lcn_des"));
    // The input lists are the output ones, prefixed.
    QStringList in = nitkeys::InputLists();
    QStringList out = nitkeys::In(nitkeys::OutputLists());
    // Sorting both copies leaves the order out of the comparison, while a missing or repeated key
    // still fails.
    in.sort();
    out.sort();
    EXPECT_EQ(in, out);
}

TEST(NitListTests, EntriesOfCommaEndedLists) {
    EXPECT_EQ(ListContains("1,2,", ""), 1);
    EXPECT_EQ(ListContains("", ""), 1);
    EXPECT_EQ(ListContains("1,2,", "2"), 1);
    EXPECT_EQ(ListContains("1,2,", "3"), 0);
    EXPECT_EQ(ListContains("1,2", "2"), 0); // only ","-ended entries count
    // These two return 0 for a hit and 100 otherwise, the reverse of ListContains. An empty text
    // gives 100, although ListContains finds it in a list.
    EXPECT_EQ(InFirstListOnly("1,2,", "2,", "1"), 0);
    EXPECT_EQ(InFirstListOnly("1,2,", "2,", "2"), 100);
    EXPECT_EQ(InFirstListOnly("1,2,", "2,", ""), 100);
    EXPECT_EQ(InBothLists("1,2,", "2,", "2"), 0);
    EXPECT_EQ(InBothLists("1,2,", "2,", "1"), 100);
    EXPECT_EQ(InBothLists(",", ",", ""), 100);

    EXPECT_EQ(MaxListValue("3,12,7,"), 12);
    // An unended last number counts here, unlike in ListContains. Values compare as numbers, so 12
    // beats 7.
    EXPECT_EQ(MaxListValue("5"), 5);
    EXPECT_THROW(MaxListValue(""), EConvertError);
    EXPECT_THROW(MaxListValue("3,1x,"), EConvertError);
}

// A full pair that isn't hex voids the whole count, as in "00-ZZ", whereas a lone hex digit at the
// end is just left out: "AB-C" gives 1. A pair must be followed by a dash or the end.
TEST(NitListTests, CountDashHexBytesWantsWholeHexGroups) {
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"00-01-02", 3}, {"", 0},     {"0001", 0},  {"AB-C", 1},   {"ab-cd", 2},
        {"ZZ", 0},       {"ZZ-", 0},  {"00-ZZ", 0}, {"0G-01", 0},  {"00-01-", 2},
        {"00--1", 0},    {"FF", 1},   {"F", 0},     {"00-0１", 0},
    };
    // The last row ends in a full-width digit, which fromUtf8 decodes to one character; only ASCII
    // hex digits may count.
    for (const Case& c : cases)
        EXPECT_EQ(CountDashHexBytes(QString::fromUtf8(c.text)), c.count) << c.text;
}

} // namespace
