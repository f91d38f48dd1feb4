/*
 * Checks how packed setting values are read and how one item inside them is replaced. A value is a
 * run of entries each ended by a backslash, and in many keys an entry is a run of items each ended
 * by a comma; both are counted from 1. The two parsing helpers are tested on plain strings without
 * a window. SetDeviceField takes no device name and works on the device selected in the tree, so
 * its tests open a window and select one first. They then compare both the returned flag and the
 * text left in the settings.
 */
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/MainWindowFixture.h"

namespace {

TEST(GetField, CutsAtTheSeparatorTheLastFieldRunningToTheEnd) {
    struct Case {
        const char* text;
        char sep;
        int n;
        const char* expected;
    } cases[] = {
        {"a,b,", ',', 1, "a"}, {"a,b,", ',', 2, "b"}, {"a,b,", ',', 3, ""},  {"a,b", ',', 2, "b"},
        {"a,b", ',', 3, ""},   {"", ',', 1, ""},      {"", ',', 5, ""},      {"x,y,\\p,q,\\", '\\', 2, "p,q,"},
        {",,", ',', 2, ""},    {"abc", ',', 1, "abc"}, {"1;2;3;4;", ';', 4, "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::GetField(c.text, QChar(c.sep), c.n), QString(c.expected)) << c.text << " n=" << c.n;
}

// Zero means there is no such separator, which a position counted from 1 can't be confused with.
// In "a,b," the second comma is at index 3, so the result is 4.
TEST(FieldEndPos, IsTheOneBasedPositionOfTheNthSeparator) {
    struct Case {
        const char* text;
        int n;
        int expected;
    } cases[] = {
        {"a,b,", 1, 2}, {"a,b,", 2, 4}, {"a,b,", 3, 0}, {"", 1, 0}, {",,", 2, 2}, {"a,b,", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::FieldEndPos(c.text, QChar(','), c.n), c.expected) << c.text << " n=" << c.n;
}

class SetDeviceFieldTest : public MainWindowFixture {
protected:
    // The order matters: the tree must be written before the window opens and reads it, and "Dev"
    // can be selected only after that.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator", "\t\tDev"});
        open();
        select("Dev");
    }
};

TEST_F(SetDeviceFieldTest, ReplacesOneItemOfOneEntryKeepingEveryDelimiter) {
    // Forty commas are forty empty items. Writing item 45 to such an entry adds four empty items,
    // 41 to 44, and then "45,", as the first row for code 61 shows.
    const QString c40 = QString(40, ',');
    struct Case {
        int code;
        const char* key;
        QString before;
        int entry;
        int item;
        QString value;
        QString after;
        // The expected return value. In the rows with false, after equals before: a refused write
        // leaves the stored text as it was.
        bool wrote;
    } cases[] = {
        {1, "Pro_Name", "x,y,z,\\p,q,r,\\", 2, 3, "Q", "x,y,z,\\p,q,Q,\\", true},
        {1, "Pro_Name", "x,y,z,\\p,q,r,\\", 1, 1, "A", "A,y,z,\\p,q,r,\\", true},
        {1, "Pro_Name", "x,y,z,\\p,q,r,\\", 2, 1, "", "x,y,z,\\,q,r,\\", true},
        {3, "N_Pro_No", ",,,\\,,,\\", 2, 2, "0010", ",,,\\,0010,,\\", true},
        {200, "N_Pro_No", ",,\\", 1, 2, "7", ",7,\\", true},
        // The network name is one text per section, commas and all.
        {27, "net_name", "old,name\\b\\", 1, 1, "new", "new\\b\\", true},
        {15, "net_id", "\\\\\\\\", 3, 1, "0001", "\\\\0001\\\\", true},
        {40, "in_net_id", "0001\\0002\\", 2, 1, "00FF", "0001\\00FF\\", true},
        {41, "in_net_name", "a,b\\c,d\\", 1, 1, "Net,One", "Net,One\\c,d\\", true},
        {800, "net_lcn_des", "1,2,\\3,\\", 2, 1, "9", "1,2,\\9\\", true},
        {801, "nit_version", "3", 5, 7, "4", "4", true},
        // The descriptor-slot lists of a 40-slot empty form grow to slot 41..80.
        {61, "service_list_ts_id", c40 + "\\\\\\\\", 1, 45, "45", c40 + ",,,,45,\\\\\\\\", true},
        {66, "private_des", "\\" + c40 + "\\\\\\", 2, 80, "1.0.|", "\\" + QString(79, ',') + "1.0.|,\\\\\\", true},
        {69, "in_service_list", c40 + "\\", 1, 41, "x", c40 + "x,\\", true},
        {61, "service_list_ts_id", c40 + "\\\\\\\\", 1, 81, "81", c40 + "\\\\\\\\", false},
        {61, "service_list_ts_id", "\\\\\\\\", 1, 5, "5", "\\\\\\\\", false},
        {28, "qam_ts_id", c40 + "\\\\\\\\", 1, 41, "41", c40 + "\\\\\\\\", false},
        // Beyond what the value holds, or a value holding a separator: nothing changes.
        {1, "Pro_Name", "a,\\", 3, 1, "X", "a,\\", false},
        {1, "Pro_Name", "a,\\", 1, 4, "X", "a,\\", false},
        {1, "Pro_Name", "a,\\", 0, 1, "X", "a,\\", false},
        {1, "Pro_Name", "a,\\", 1, 0, "X", "a,\\", false},
        {1, "Pro_Name", "a,", 1, 1, "X", "a,", false}, // entry 1 not ended
        {1, "Pro_Name", "", 1, 1, "X", "", false},     // missing key
        {1, "Pro_Name", "a,\\", 1, 1, "X,Y", "a,\\", false},
        {15, "net_id", "\\\\\\\\", 1, 1, "00\\01", "\\\\\\\\", false},
        {15, "net_id", "\\\\\\\\", 5, 1, "0001", "\\\\\\\\", false},
        {999, "Pro_Name", "a,\\", 1, 1, "X", "a,\\", false},
    };
    // Each row stores its own starting value first, so rows that share a key don't depend on their
    // order.
    for (const Case& c : cases) {
        set("Dev", c.key, c.before);
        EXPECT_EQ(frm->store.SetDeviceField(c.code, c.entry, c.value, c.item), c.wrote)
            << "code " << c.code << " before " << c.before.toStdString();
        EXPECT_EQ(value("Dev", c.key), c.after) << "code " << c.code << " before " << c.before.toStdString();
    }
}

TEST_F(SetDeviceFieldTest, RefusesAValueLongerThanTheStoreReadsBack) {
    // With its four backslashes the value is 32764 long. Eight more characters make 32772, which
    // is refused; three more make 32767, which is still written.
    const QString big(32760, 'a');
    set("Dev", "net_name", big + "\\\\\\\\");
    EXPECT_FALSE(frm->store.SetDeviceField(27, 2, "12345678", 1));
    EXPECT_EQ(value("Dev", "net_name"), big + "\\\\\\\\");
    EXPECT_TRUE(frm->store.SetDeviceField(27, 2, "abc", 1));
    EXPECT_EQ(value("Dev", "net_name"), big + "\\abc\\\\\\");
    // Code 801 replaces the whole value, so here the length of the new text alone decides: 32768
    // is one too many.
    EXPECT_FALSE(frm->store.SetDeviceField(801, 1, QString(32768, '1'), 1));

    // This comes last because the calls above need the selected device.
    frm->tree.TreeView1->SetSelected(nullptr);
    EXPECT_FALSE(frm->store.SetDeviceField(15, 1, "0001", 1)); // no device selected
}

TEST_F(SetDeviceFieldTest, KnowsEveryCodeOfTheTable) {
    // Counts codes, not distinct keys: codes that share a key, such as 3 and 200, count once each.
    // Adding or removing a code below 1000 changes the expected total.
    int known = 0;
    for (int code = 0; code < 1000; ++code)
        known += SettingsStore::DeviceFieldKey(code).isEmpty() ? 0 : 1;
    EXPECT_EQ(known, 105);
    EXPECT_EQ(SettingsStore::DeviceFieldKey(3), SettingsStore::DeviceFieldKey(200));
    EXPECT_EQ(SettingsStore::DeviceFieldKey(62), SettingsStore::DeviceFieldKey(73));
    EXPECT_EQ(SettingsStore::DeviceFieldKey(65), SettingsStore::DeviceFieldKey(74));
    EXPECT_EQ(SettingsStore::DeviceFieldKey(909), "in_cofdm_net_id");
    EXPECT_EQ(SettingsStore::DeviceFieldKey(93), "cofdm_net_id");
}

} // namespace
