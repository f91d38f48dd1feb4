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
        EXPECT_EQ(TFrmMain::GetField(c.text, QChar(c.sep), c.n), QString(c.expected)) << c.text << " n=" << c.n;
}

TEST(FieldEndPos, IsTheOneBasedPositionOfTheNthSeparator) {
    struct Case {
        const char* text;
        int n;
        int expected;
    } cases[] = {
        {"a,b,", 1, 2}, {"a,b,", 2, 4}, {"a,b,", 3, 0}, {"", 1, 0}, {",,", 2, 2}, {"a,b,", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFrmMain::FieldEndPos(c.text, QChar(','), c.n), c.expected) << c.text << " n=" << c.n;
}

class SetDeviceFieldTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator", "\t\tDev"});
        open();
        select("Dev");
    }
};

TEST_F(SetDeviceFieldTest, ReplacesOneItemOfOneEntryKeepingEveryDelimiter) {
    struct Case {
        int code;
        const char* key;
        const char* before;
        int entry;
        int item;
        const char* value;
        const char* after;
    } cases[] = {
        {1, "Pro_Name", "x,y,z,\\p,q,r,\\", 2, 3, "Q", "x,y,z,\\p,q,Q,\\"},
        {1, "Pro_Name", "x,y,z,\\p,q,r,\\", 1, 1, "A", "A,y,z,\\p,q,r,\\"},
        {1, "Pro_Name", "x,y,z,\\p,q,r,\\", 2, 1, "", "x,y,z,\\,q,r,\\"},
        {3, "N_Pro_No", ",,,\\,,,\\", 2, 2, "0010", ",,,\\,0010,,\\"},
        {200, "N_Pro_No", ",,\\", 1, 2, "7", ",7,\\"},
        // The network name is one text per section, commas and all.
        {27, "net_name", "old,name\\b\\", 1, 1, "new", "new\\b\\"},
        {15, "net_id", "\\\\\\\\", 3, 1, "0001", "\\\\0001\\\\"},
        {40, "in_net_id", "0001\\0002\\", 2, 1, "00FF", "0001\\00FF\\"},
        {41, "in_net_name", "a,b\\c,d\\", 1, 1, "Net,One", "Net,One\\c,d\\"},
        {800, "net_lcn_des", "1,2,\\3,\\", 2, 1, "9", "1,2,\\9\\"},
        {801, "nit_version", "3", 5, 7, "4", "4"},
        // Beyond what the value holds: nothing changes.
        {1, "Pro_Name", "a,\\", 3, 1, "X", "a,\\"},
        {1, "Pro_Name", "a,\\", 1, 4, "X", "a,\\"},
        {999, "Pro_Name", "a,\\", 1, 1, "X", "a,\\"},
    };
    for (const Case& c : cases) {
        set("Dev", c.key, c.before);
        frm->SetDeviceField(c.code, c.entry, c.value, c.item);
        EXPECT_EQ(value("Dev", c.key), QString(c.after)) << "code " << c.code << " before " << c.before;
    }
}

TEST_F(SetDeviceFieldTest, KnowsEveryCodeOfTheTable) {
    int known = 0;
    for (int code = 0; code < 1000; ++code)
        known += TFrmMain::DeviceFieldKey(code).isEmpty() ? 0 : 1;
    EXPECT_EQ(known, 105);
    EXPECT_EQ(TFrmMain::DeviceFieldKey(3), TFrmMain::DeviceFieldKey(200));
    EXPECT_EQ(TFrmMain::DeviceFieldKey(62), TFrmMain::DeviceFieldKey(73));
    EXPECT_EQ(TFrmMain::DeviceFieldKey(65), TFrmMain::DeviceFieldKey(74));
    EXPECT_EQ(TFrmMain::DeviceFieldKey(909), "in_cofdm_net_id");
    EXPECT_EQ(TFrmMain::DeviceFieldKey(93), "cofdm_net_id");
}

} // namespace
