// The output tree's value edits by double click ("Parameter revise"):
// the checks, the PID renames through the output, and the hexadecimal key
// filters of the page's edits.
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <functional>

namespace {

using testsupport::ScriptedDialogs;

class OutputEditingTest : public TwoMuxFixture {
protected:
    QByteArray saved;

    // CH1's three programs share their PCR 0101; program 3 is scrambled.
    // All three in output 1, program 3 in output 2 too.
    void openWithOutputs(bool chinese = false, const QStringList& moreTree = {}) {
        openOnDevice(chinese, moreTree);
        for (const auto& [k, v] : TwoOutputMux::NewDeviceValues())
            setKey(k.toLatin1().constData(), v);
        setInputPrograms(1, {{"0001", "One", "0100", "0101", "0102"},
                             {"0002", "Two", "0110", "0101", "0112"},
                             {"0003", "Three", "0120", "0101", "0122", {}, {"0B00"}, {"0201"}, "", "1"}});
        ScriptedDialogs dialogs;
        selectInto(1, 1, 1);
        selectInto(1, 2, 1);
        selectInto(1, 3, 1);
        selectInto(1, 3, 2);
        ASSERT_TRUE(dialogs.texts().isEmpty());
        saved = readBytes(settingsPath());
    }
    void restore() {
        writeBytes(settingsPath(), saved);
        two().PidChangeCount = 0;
        two().ShowOutputPrograms(0);
    }
    // The child of output o's program p whose text starts with the prefix;
    // with sub >= 0, that group's child number sub.
    plat::TTreeNode* detail(int o, int p, const QString& prefix, int sub = -1) const {
        plat::TTreeNode* program = channelNode(two().TreeView3, o, p);
        for (int i = 0; program && i < program->Count(); ++i)
            if (program->Item(i)->Text().startsWith(prefix))
                return sub < 0 ? program->Item(i) : program->Item(i)->Item(sub);
        return nullptr;
    }
    QString item(const char* k, int output, int n) const { return key(k).section('\\', output - 1, output - 1).section(',', n - 1, n - 1); }
};

TEST_F(OutputEditingTest, RefusedValuesChangeNothing) {
    openWithOutputs();
    struct Case {
        const char* what;
        int output, program;
        const char* node;
        QString typed;
        QString message;
    } cases[] = {
        {"PMT above 1FFE", 1, 1, "PMT_PID", "1FFF", "Please input hex No.(from 0020 to 1FFE)"},
        {"PMT below 0020", 1, 1, "PMT_PID", "001f", "Please input hex No.(from 0020 to 1FFE)"},
        {"PMT not hexadecimal", 1, 1, "PMT_PID", "01G0", "Please input hex No.(from 0020 to 1FFE)"},
        {"PCR taken in the output", 1, 1, "PCR_PID", "0112", "PID Repeat,please set other value!"},
        {"name of 10 bytes", 1, 1, "Program Name", "ABCDEFGHIJ", "Input word within 9"},
        {"name of 3 two-byte and 4 one-byte characters", 1, 1, "Program Name", "节目节ABCD", "Input word within 9"},
        {"provider of 9 bytes", 1, 1, "Provider", "ABCDEFGHI", "Input word within 8"},
        {"a comma in a name", 1, 1, "Program Name", "A,B", "A name or provider cannot hold \",\" or \"\\\"!"},
        {"a backslash in a provider", 1, 1, "Provider", "A\\B", "A name or provider cannot hold \",\" or \"\\\"!"},
        {"number of 3 digits", 1, 1, "Program No", "001", "Format:\"xxxx\""},
        {"number not hexadecimal", 1, 1, "Program No", "0G01", "Format:\"xxxx\""},
        {"number zero", 1, 1, "Program No", "0000", "Program No cannot equal zero!"},
        {"number of the same output", 1, 1, "Program No", "0002", "Program No Repeat!"},
        {"number of the same output, other case", 1, 1, "Program No", "000a", "Program No Repeat!"},
    };
    // A program number written in lower case matches one stored in upper.
    setKey("oprogram_id", key("oprogram_id").replace("0003", "000A"));
    saved = readBytes(settingsPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput(c.typed);
        doubleClickTree(two().TreeView3, detail(c.output, c.program, c.node));
        ASSERT_EQ(dialogs.count(), 2u);
        EXPECT_EQ(dialogs.shown()[0].caption, "Parameter revise");
        EXPECT_EQ(dialogs.shown()[0].text, "Input new parameter");
        EXPECT_EQ(dialogs.texts()[1], c.message);
        EXPECT_EQ(readBytes(settingsPath()), saved);
    }
    // Nodes without a value, and an input box left: nothing at all.
    restore();
    for (plat::TTreeNode* n : {channelNode(two().TreeView3, 1, 1), channelNode(two().TreeView3, 1),
                               detail(1, 3, "ECM_PID")}) {
        ScriptedDialogs dialogs;
        doubleClickTree(two().TreeView3, n);
        EXPECT_EQ(dialogs.count(), 0u);
    }
    ScriptedDialogs dialogs;
    dialogs.cancelInput();
    doubleClickTree(two().TreeView3, detail(1, 1, "PMT_PID"));
    EXPECT_EQ(readBytes(settingsPath()), saved);
}

TEST_F(OutputEditingTest, AcceptedEdits) {
    openWithOutputs();
    // A PMT PID stored as typed; the output's PID list takes it in for the old one.
    {
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput("01ab");
        doubleClickTree(two().TreeView3, detail(1, 1, "PMT_PID"));
        EXPECT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(item("o_pmt_pid", 1, 1), "01ab");
        EXPECT_EQ(key("o_pid").section('\\', 0, 0), "0101,0102,0110,0101,0112,0120,0101,0122,0B00,0201,01ab,");
        EXPECT_EQ(detail(1, 1, "PMT_PID")->Text(), "PMT_PID:01ab");
    }
    // A program's own number in another case is no repeat: stored as typed.
    {
        restore();
        setKey("oprogram_id", key("oprogram_id").replace("0003", "000A"));
        two().ShowOutputPrograms(0);
        ScriptedDialogs dialogs;
        dialogs.answerInput("000a");
        doubleClickTree(two().TreeView3, detail(1, 3, "Program No"));
        EXPECT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(item("oprogram_id", 1, 3), "000a");
        EXPECT_EQ(detail(1, 3, "Program No")->Text(), "Program No:000a");
    }
    // A number output 1 holds is free in output 2.
    {
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput("0002");
        doubleClickTree(two().TreeView3, detail(2, 1, "Program No"));
        EXPECT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(item("oprogram_id", 2, 1), "0002");
        EXPECT_EQ(item("oprogram_id", 1, 2), "0002");
    }
    // A name: its node and the program node.
    {
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput("节目节目");
        doubleClickTree(two().TreeView3, detail(1, 2, "Program Name"));
        EXPECT_EQ(item("oprogram_name", 1, 2), "节目节目");
        EXPECT_EQ(channelNode(two().TreeView3, 1, 2)->Text(), "Program2  节目节目");
    }
    // The PCR all three programs of output 1 share: renamed in each, in the
    // shared-PID list, the counter up by 3 and the tree rebuilt; output 2 keeps it.
    {
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput("0150");
        doubleClickTree(two().TreeView3, detail(1, 2, "PCR_PID"));
        EXPECT_EQ(two().PidChangeCount, 3);
        EXPECT_EQ(key("o_pcr_pid").section('\\', 0, 0).left(15), "0150,0150,0150,");
        EXPECT_EQ(item("o_pcr_pid", 2, 1), "0101");
        EXPECT_EQ(key("o_share_pid_1").section('\\', 0, 0), "0150,");
        EXPECT_EQ(key("o_share_pid_2").section('\\', 0, 0), "0101,");
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(detail(1, p, "PCR_PID")->Text(), "PCR_PID:0150") << p;
        EXPECT_EQ(detail(2, 1, "PCR_PID")->Text(), "PCR_PID:0101");
    }
    // An ECM PID is renamed in its output alone, keys and nodes.
    {
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput("0250");
        doubleClickTree(two().TreeView3, detail(1, 3, "ECM_PID", 0));
        EXPECT_EQ(item("o_ecm_pid", 1, 3), "0250.");
        EXPECT_EQ(item("o_ecm_pid", 2, 1), "0201.");
        EXPECT_EQ(detail(1, 3, "ECM_PID", 0)->Text(), "0250");
        EXPECT_EQ(detail(2, 1, "ECM_PID", 0)->Text(), "0201");
    }
    // A CA system value, in Chinese: the repeat message is Chinese.
    {
        restore();
        frm->text.LanguageFlag = 1;
        ScriptedDialogs dialogs;
        dialogs.answerInput("0122");
        doubleClickTree(two().TreeView3, detail(1, 3, "CA_SYSTEM_PID", 0));
        EXPECT_EQ(dialogs.shown()[0].caption, "参数修改");
        EXPECT_EQ(dialogs.texts()[1], "重复！");
        EXPECT_EQ(readBytes(settingsPath()), saved);
        ScriptedDialogs accepted;
        accepted.answerInput("0B01");
        doubleClickTree(two().TreeView3, detail(1, 3, "CA_SYSTEM_PID", 0));
        EXPECT_EQ(item("o_ca_system_id", 1, 3), "0B01.");
        frm->text.LanguageFlag = 0;
    }
}

// A device named "Multiplexer" is the one whose own section the PMT, PCR and
// video edits look up first: the repeat test there, and the rename of a
// shared PID once the value is accepted.
TEST_F(OutputEditingTest, DeviceNamedMultiplexerRenamesSharedPidsOnlyForAcceptedValues) {
    device = "Multiplexer";
    openWithOutputs();
    ASSERT_EQ(key("o_share_pid_1").section('\\', 0, 0), "0101,");
    struct Case {
        const char* what;
        const char* node;
        QString typed;
        QString message;
    } cases[] = {
        {"too short", "PCR_PID", "12", "Please input hex No.(from 0020 to 1FFE)"},
        {"below 0020", "PCR_PID", "0010", "Please input hex No.(from 0020 to 1FFE)"},
        {"not hexadecimal", "Video_PID", "01G0", "Please input hex No.(from 0020 to 1FFE)"},
        {"in the output's list", "PCR_PID", "0112", "PID Repeat!"},
        {"in the output's list, PMT", "PMT_PID", "0120", "PID Repeat!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        ScriptedDialogs dialogs;
        dialogs.answerInput(c.typed);
        doubleClickTree(two().TreeView3, detail(1, 1, c.node));
        ASSERT_EQ(dialogs.count(), 2u);
        EXPECT_EQ(dialogs.texts()[1], c.message);
        EXPECT_EQ(readBytes(settingsPath()), saved);
        EXPECT_EQ(detail(1, 1, "PCR_PID")->Text(), "PCR_PID:0101");
    }
    // An accepted PCR: the shared PID renamed through the output, the tree
    // drawn again from the keys; output 2 keeps its own.
    restore();
    ScriptedDialogs dialogs;
    dialogs.answerInput("0150");
    doubleClickTree(two().TreeView3, detail(1, 2, "PCR_PID"));
    EXPECT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(key("o_share_pid_1").section('\\', 0, 0), "0150,");
    EXPECT_EQ(key("o_pcr_pid").section('\\', 0, 0).left(15), "0150,0150,0150,");
    EXPECT_EQ(item("o_pcr_pid", 2, 1), "0101");
    EXPECT_FALSE(key("o_pid").section('\\', 0, 0).contains("0101"));
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(detail(1, p, "PCR_PID")->Text(), "PCR_PID:0150") << p;
    EXPECT_EQ(detail(2, 1, "PCR_PID")->Text(), "PCR_PID:0101");
}

// The edit's input box serves the window: what runs meanwhile (the output
// tree drawn again, a click on another device) takes the node away or the
// device with it, and the edit then stores nothing, in either device.
TEST_F(OutputEditingTest, AnEditWhoseNodeOrDeviceWentDuringItsBoxStoresNothing) {
    openWithOutputs(false, {"\tQAM Modulator", "\t\tQam"});
    enum class Meanwhile { Nothing, TreeRebuilt, OtherDevice };
    const struct {
        const char* what;
        Meanwhile meanwhile;
    } rows[] = {{"nothing", Meanwhile::Nothing},
                {"the output tree drawn again", Meanwhile::TreeRebuilt},
                {"a click on another device", Meanwhile::OtherDevice}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        clickNode(device);
        restore();
        ScriptedDialogs dialogs;
        bool acted = false;
        dialogs.whileNextInputShown([&] {
            acted = true;
            if (row.meanwhile == Meanwhile::OtherDevice)
                clickNode("Qam");
            else if (row.meanwhile == Meanwhile::TreeRebuilt)
                two().ShowOutputPrograms(0);
        });
        dialogs.answerInput("Uno");
        doubleClickTree(two().TreeView3, detail(1, 1, "Program Name"));
        ASSERT_TRUE(acted);
        EXPECT_EQ(dialogs.texts(), QStringList{"Input new parameter"});
        EXPECT_EQ(item("oprogram_name", 1, 1), row.meanwhile == Meanwhile::Nothing ? "Uno" : "One");
        EXPECT_EQ(value("Qam", "oprogram_name"), "");
    }
}

TEST_F(OutputEditingTest, KeyFiltersPassHexDigitsAndBackspace) {
    openOnDevice();
    const std::function<void(QChar&)> filters[] = {TwoOutputMux::Edit4KeyPress,  TwoOutputMux::Edit24KeyPress,
                                                  TwoOutputMux::Edit25KeyPress, TwoOutputMux::Edit26KeyPress,
                                                  TwoOutputMux::Edit27KeyPress, TwoOutputMux::Edit28KeyPress};
    for (const auto& filter : filters) {
        plat::TEdit edit;
        edit.OnKeyPress = [&filter](QChar& key) { filter(key); };
        QTest::keyClicks(&edit, "1aG.-fZ9");
        EXPECT_EQ(edit.text(), "1af9");
        QTest::keyClick(&edit, Qt::Key_Backspace);
        EXPECT_EQ(edit.text(), "1af");
    }
}

} // namespace

namespace {

// Output 1's first slot holds a program without a program number (a device
// that reported none for it): the later programs still have their nodes,
// and every edit, "Delete" and "Select" acts on the slot of its own node.
TEST_F(OutputEditingTest, ANodeActsOnItsOwnSlotWhenASlotBeforeItHasNoProgramNumber) {
    openWithOutputs();
    setKey("oprogram_id", key("oprogram_id").replace(0, 4, QString()));
    ASSERT_EQ(item("oprogram_id", 1, 1), "");
    saved = readBytes(settingsPath());
    restore();
    ASSERT_EQ(channelNode(two().TreeView3, 1)->Count(), 2);
    EXPECT_EQ(channelNode(two().TreeView3, 1, 1)->Text(), "Program1  Two");
    EXPECT_EQ(channelNode(two().TreeView3, 1, 2)->Text(), "Program2  Three");
    EXPECT_EQ(detail(1, 2, "Program No")->Text(), "Program No:0003");
    EXPECT_EQ(detail(1, 2, "PMT_PID")->Text(), "PMT_PID:0120");

    const QString keys[] = {"oprogram_name", "o_pmt_pid", "oprogram_id", "o_i_pg", "o_pcr_pid"};
    auto slotOf = [&](int n) {
        QStringList out;
        for (const QString& k : keys)
            out << item(k.toLatin1().constData(), 1, n);
        return out;
    };
    const QStringList one = slotOf(1), two_ = slotOf(2), three = slotOf(3);
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList slot2, slot3; // what slots 2 and 3 of output 1 hold after it
    };
    const Case cases[] = {
        {"name edit on the last node",
         [&] {
             ScriptedDialogs dialogs;
             dialogs.answerInput("Neu");
             doubleClickTree(two().TreeView3, detail(1, 2, "Program Name"));
             EXPECT_EQ(channelNode(two().TreeView3, 1, 2)->Text(), "Program2  Neu");
         },
         two_, QStringList{"Neu"} + three.mid(1)},
        {"PMT PID edit on the last node",
         [&] {
             ScriptedDialogs dialogs;
             dialogs.answerInput("0180");
             doubleClickTree(two().TreeView3, detail(1, 2, "PMT_PID"));
             EXPECT_EQ(dialogs.count(), 1u);
         },
         two_, QStringList{three[0], "0180"} + three.mid(2)},
        {"Delete of the last node",
         [&] {
             ScriptedDialogs dialogs;
             clickTree(two().TreeView3, channelNode(two().TreeView3, 1, 2));
             clickButton(two().BitBtn8);
             EXPECT_TRUE(dialogs.texts().isEmpty());
             // Output 1 no longer carries CH1's third program; the second stays.
             EXPECT_EQ(key("o_mux_info").mid(0, 3), "110");
         },
         two_, QStringList{"", "", "", "", ""}},
        {"Select after the last program",
         [&] {
             setInputPrograms(1, {{"0001", "One", "0100", "0101", "0102"},
                                  {"0002", "Two", "0110", "0101", "0112"},
                                  {"0003", "Three", "0120", "0101", "0122", {}, {"0B00"}, {"0201"}, "", "1"},
                                  {"0004", "Four", "0130", "0131", "0132"}});
             ScriptedDialogs dialogs;
             selectInto(1, 4, 1);
             EXPECT_TRUE(dialogs.texts().isEmpty());
             EXPECT_EQ(item("oprogram_name", 1, 4), "Four");
             EXPECT_EQ(item("o_i_pg", 1, 4), "3");
             EXPECT_EQ(channelNode(two().TreeView3, 1, 3)->Text().left(9), "Program3 ");
         },
         two_, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        c.act();
        EXPECT_EQ(slotOf(1), one);
        EXPECT_EQ(slotOf(2), c.slot2);
        EXPECT_EQ(slotOf(3), c.slot3);
        EXPECT_EQ(item("oprogram_id", 2, 1), "0003");
    }
}

} // namespace
