/*
 * Checks which settings a new device receives and how the equipment dialogs add, edit and rename
 * devices and add kinds. The NewDeviceKeys tests compare generated values with hand-written tables
 * of shapes, without any window. The EquipmentDialogTest cases type into the dialogs and click
 * their buttons, then compare message boxes, tree nodes and the two files on disk. A refused entry
 * must leave the files byte for byte as they were and the dialog open. SetUp writes tree and
 * settings before the window opens, and tests that need other files close it and open it again.
 */
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/NewDeviceKeys.h"
#include "hubdesk/DeviceKind.h"
#include "common/IPEdit.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QTest>

#include <map>

namespace {

using testsupport::ScriptedDialogs;

// A value's shape: how many "\", "," and "0" it holds, and what else.
struct Shape {
    int backslashes = 0;
    int commas = 0;
    int zeros = 0;
    // Holds the uncounted characters in their order, so a default such as "5849" is compared
    // literally.
    QString rest;
    // The defaulted comparison covers all four fields; EXPECT_EQ on shapes relies on it.
    bool operator==(const Shape&) const = default;
};
// Counts say how many separators a value has, not where they stand. "1,0001," becomes 2 commas, 3
// zeros and the rest "11", and a value with the same characters in another arrangement of commas
// would compare equal.
Shape shapeOf(const QString& v) {
    Shape s;
    for (QChar c : v) {
        if (c == '\\')
            ++s.backslashes;
        else if (c == ',')
            ++s.commas;
        else if (c == '0')
            ++s.zeros;
        else
            s.rest += c;
    }
    return s;
}
// Lets a failed EXPECT_EQ print a readable shape. Each count is followed by the character it
// counts, so 480 zeros appear as "4800": the last 0 is the character, not part of the number.
std::ostream& operator<<(std::ostream& o, const Shape& s) {
    return o << s.backslashes << "\\ " << s.commas << ", " << s.zeros << "0 +\"" << s.rest.toStdString() << '"';
}

// The keys of a kind as the new-device table lists them: key (or
// "[section] key") to shape.
using Schema = std::map<QString, Shape>;
// Assigns, so a key listed twice in one table silently takes the later shape.
void add(Schema& s, const QStringList& keys, Shape shape) {
    for (const QString& k : keys)
        s[k] = shape;
}
// Builds the input-side names from the output-side groups: "net_id" becomes "in_net_id". The
// groups below therefore need to be written once only.
QStringList in(const QStringList& keys) {
    QStringList out;
    for (const QString& k : keys)
        out << "in_" + k;
    return out;
}

const QStringList kQam{"qam_ts_id", "qam_net_id", "qam_rf", "qam_symbol_rate", "qam_parameter", "qam_FEC_outer",
                       "qam_FEC_inner"};
const QStringList kQpsk{"qpsk_ts_id", "qpsk_net_id", "qpsk_rf", "qpsk_symbol_rate", "qpsk_parameter",
                        "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_FEC_inner", "qpsk_modulation"};
// Kept apart from the two groups above because the scrambling multiplexer has these keys only with
// the "in_" prefix, while the single-channel one has them in both forms.
const QStringList kPrivate{"qam_ts_private_des", "qpsk_ts_private_des"};
// Used by the single-channel table alone, and there without an "in_" form.
const QStringList kCofdm{"cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width", "cofdm_constellation",
                         "cofdm_hierarchy", "cofdm_rate", "cofdm_interval", "cofdm_mode", "cofdm_other"};
const QStringList kDescriptorLists{"service_list_ts_id", "service_list_net_id", "service_list",
                                   "private_des_ts_id", "private_des_net_id", "private_des"};
const QStringList kNet{"net_id", "net_name", "net_private_des"};

// The base of the tables below and the whole table for a kind that does not multiplex. The address
// has to match the one actual() passes in.
Schema common() {
    return {{"IP Address", {0, 0, 0, "11.1.1.1"}}, {"flag", {0, 0, 0, "1"}}};
}

// Shapes are written in the order backslashes, commas, zeros, rest. {2, 58, 0, ""} thus means 2
// backslashes and 58 commas in total and nothing else; how the commas are spread over the value is
// not checked.
Schema twoOutputMux() {
    Schema s = common();
    add(s, {"iprogram_id", "iprogram_name_ca_state", "i_pmt_pid", "i_pcr_pid", "i_video_pid", "i_audio_number",
            "i_audio_pid", "i_ca_number", "i_ca_system_id", "i_ecm_pid", "iprogram_name", "i_program_provider_name"},
        {8, 0, 0, ""});
    add(s, {"o_i_td", "o_i_pg", "oprogram_id", "oprogram_name_ca_state", "o_pmt_pid", "o_pcr_pid", "o_video_pid",
            "o_audio_number", "o_audio_pid", "o_ca_number", "o_ca_system_id", "o_ecm_pid", "oprogram_name",
            "o_program_provider_name"},
        {2, 58, 0, ""});
    add(s, {"o_pid"}, {2, 0, 0, ""});
    add(s, {"o_mux_info"}, {0, 0, 480, ""});
    add(s, {"pass_pid"}, {8, 0, 0, ""});
    add(s, {"out"}, {0, 0, 0, "1"});
    add(s, {"i_share_pid_1", "o_share_pid_1", "i_share_pid_2", "o_share_pid_2"}, {8, 0, 0, ""});
    return s;
}

Schema singleMux() {
    Schema s = common();
    add(s, {"port"}, {0, 0, 0, "5849"});
    add(s, {"O_Pro_Name", "Pro_Name", "Provider", "Pro_Type", "CA_State", "CA_Sys_ID", "O_Service_Id",
            "N_Service_Id", "O_pmt_pid", "N_pmt_pid", "O_pcr_pid", "N_pcr_pid", "O_video_pid", "N_video_pid",
            "O_audio_pid", "N_audio_pid", "O_Pri_PID", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID", "SDT_INFO",
            "EIT_schedule_flag", "EIT_present_following_flag", "running_status", "free_CA_mode", "Service_Type"},
        {8, 0, 0, ""});
    add(s, {"o_mux_info"}, {0, 0, 560, ""});
    add(s, {"o_i_td", "o_i_pg"}, {0, 30, 0, ""});
    add(s, {"o_pid", "CA_ID", "O_EMM_PID", "N_EMM_PID", "pass_pid", "SrcCmpParamter", "allpidlist"}, {8, 0, 0, ""});
    add(s, kNet, {4, 0, 0, ""});
    add(s, kQam + kQpsk + kPrivate + kCofdm, {4, 40, 0, ""});
    // An empty shape still demands that the key exists: it must be written with an empty value,
    // and leaving it out is reported as missing.
    add(s, {"OUT_CA_Sys_ID", "OUT_EMM_PID"}, Shape{});
    add(s, {"OUT_SDT_INFO"}, {0, 2, 3, "11"});
    add(s, in(kNet), {8, 0, 0, ""});
    // The input side is larger than the output side above: 8 backslashes and 320 commas against 4
    // and 40.
    add(s, in(kQam + kQpsk + kPrivate), {8, 320, 0, ""});
    add(s, kDescriptorLists, {4, 80, 0, ""});
    // This key goes to a section of its own instead of the device's, so it carries the bracketed
    // prefix that actual() puts before such keys.
    add(s, {"[Mux_Descriptor] pdes"}, Shape{});
    return s;
}

Schema scramblerMux() {
    Schema s = common();
    add(s, {"ACIndex1", "ACIndex2", "ACIndex3", "ACIndex4"}, {2, 0, 0, ""});
    add(s, {"EIT_schedule_flag", "EIT_present_following_flag", "running_status", "O_Pro_No", "N_Pro_No",
            "O_Pro_Name", "N_Pro_Name", "Provider", "Pro_Type", "CA_State", "CA_Sys_ID", "O_pmt_pid", "N_pmt_pid",
            "O_pcr_pid", "N_pcr_pid", "O_video_pid", "N_video_pid", "video_pid_stat", "O_audio_pid", "N_audio_pid",
            "audio_pid_stat", "O_Pri_PID", "N_Pri_PID", "Pri_PID_stat", "O_ECM_PID", "N_ECM_PID", "ECM_PID_stat",
            "sf_flag"},
        {2, 0, 0, ""});
    add(s, {"o_mux_info"}, {0, 0, 140, ""});
    add(s, {"ena_out"}, {2, 0, 0, ""});
    add(s, {"o_i_td", "o_i_pg"}, {0, 30, 0, ""});
    add(s, {"o_pid", "CA_ID", "O_EMM_PID", "N_EMM_PID", "pass_pid"}, {2, 0, 0, ""});
    add(s, kNet, {4, 0, 0, ""});
    // The private descriptor keys are left out on purpose of the comparison: if the generator
    // wrote them without the prefix, the check for keys not in the table would fail.
    add(s, kQam + kQpsk, {4, 40, 0, ""});
    add(s, {"OUT_CA_Sys_ID", "OUT_EMM_PID"}, Shape{});
    add(s, in(kNet), {2, 0, 0, ""});
    add(s, in(kQam + kQpsk + kPrivate), {2, 80, 0, ""});
    add(s, kDescriptorLists, {4, 80, 0, ""});
    return s;
}

Schema actual(newdevice::Kind kind) {
    Schema s;
    for (const newdevice::Value& v : newdevice::Keys(kind, "11.1.1.1")) {
        const QString key = v.section.isEmpty() ? v.key : "[" + v.section + "] " + v.key;
        // Checked before the assignment, which would otherwise hide a key written twice. It has to
        // be an EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_EQ(s.count(key), 0u) << "written twice: " << key.toStdString();
        s[key] = shapeOf(v.value);
    }
    return s;
}

TEST(NewDeviceKeys, EachMultiplexingKindGetsItsKeysInTheirEmptyShapes) {
    using K = newdevice::Kind;
    const struct {
        const char* name;
        K kind;
        Schema expected;
    } cases[] = {
        {"two-output multiplexer", K::TwoOutputMux, twoOutputMux()},
        {"single-channel multiplexer", K::SingleMux, singleMux()},
        {"scrambling multiplexer", K::ScramblerMux, scramblerMux()},
        {"any other kind", K::Other, common()},
    };
    // Compared in both directions: the first inner loop finds keys that are missing or have the
    // wrong shape, the second finds keys the table does not know. Failures do not stop the loops,
    // so one run reports them all.
    for (const auto& c : cases) {
        const Schema got = actual(c.kind);
        for (const auto& [key, shape] : c.expected) {
            const auto it = got.find(key);
            if (it == got.end())
                ADD_FAILURE() << c.name << ": missing " << key.toStdString();
            else
                EXPECT_EQ(it->second, shape) << c.name << ": " << key.toStdString();
        }
        for (const auto& [key, shape] : got)
            EXPECT_EQ(c.expected.count(key), 1u) << c.name << ": not in the table: " << key.toStdString();
    }

    // The match is exact: "Multiplexer" is a two-output multiplexer, "multiplexer" is not, and
    // "Stand Alone Scrambler" without its suffix counts as an ordinary kind.
    const struct {
        const char* text;
        K kind;
    } nodes[] = {
        {"Two Separate Outputs Mux", K::TwoOutputMux}, {"Multiplexer", K::TwoOutputMux},
        {"复用器", K::TwoOutputMux},                   {"single channel Mux", K::SingleMux},
        {"复用器(单输出)", K::SingleMux},              {"Stand Alone Scrambler(2 in 1)", K::ScramblerMux},
        {"标准独立加扰机(复用)", K::ScramblerMux},     {"Stand Alone Scrambler", K::Other},
        {"multiplexer", K::Other},                     {"QAM Modulator", K::Other},
    };
    for (const auto& n : nodes)
        EXPECT_EQ(newdevice::KindOfNode(devkind::OfKindName(QString::fromUtf8(n.text))), n.kind) << n.text;
}

// Square brackets mark sections in the settings file, and tabs and line breaks give the tree file
// its structure, so none of them may occur in a name. The reserved names are refused in any letter
// case, but only as the whole name: "SYSTEM1" passes. Blanks are allowed inside a name and refused
// at either end, the wide blank U+3000 included.
TEST(NewDeviceKeys, NamesThatWouldBreakTheSettingsFileAreNotUsable) {
    const struct {
        const char* name;
        bool usable;
    } cases[] = {
        {"ENC1", true},         {"编码器 A", true},   {"SYSTEM", false},     {"system", false},
        {"System", false},      {"MUX_DESCRIPTOR", false}, {"mux_descriptor", false}, {"SYSTEM1", true},
        {"A[B", false},         {"A]B", false},       {"[QAM]", false},      {"A\tB", false},
        {"A\nB", false},        {"A\rB", false},      {" ENC", false},       {"ENC ", false},
        {"A B", true},          {"\u3000ENC", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newdevice::IsUsableName(QString::fromUtf8(c.name)), c.usable) << c.name;
}

class EquipmentDialogTest : public MainWindowFixture {
protected:
    // OLD starts with flag 0 and two settings of its own, so the edit tests can see that the flag
    // is set to 1 and that unrelated settings survive.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator", "\t\tOLD", "\tsingle channel Mux", "\tStand Alone Scrambler(Mux)", "F2"});
        set("OLD", "IP Address", "10.0.0.1");
        set("OLD", "Flag", "0");
        set("OLD", "fre", "474000");
        set("OLD", "symbol", "6875");
        set("system", "language", "0");
        open();
    }
    // Reads the pointer afresh at each call, because it may be null before the first launch.
    TForm2* dialog() const { return shell().equipmentDialogs().Form2; }
    // Selects a field's content first so that the typed digits replace it. The text must have four
    // parts separated by dots; with fewer, the index would run past the list.
    static void typeIp(TIPEdit* ip, const QString& text) {
        const QStringList parts = text.split('.');
        for (int i = 0; i < 4; ++i) {
            ip->Field(i)->selectAll();
            QTest::keyClicks(ip->Field(i), parts[i]);
        }
    }
    // "Add Equipment" on a kind node (or "Edit Equipment" on a device), the
    // boxes typed into, "OK" clicked.
    void fill(const QString& name, const QString& ip) {
        // A fatal assertion leaves only this helper, not the test that called it, so the test's
        // later checks still run.
        ASSERT_NE(dialog(), nullptr);
        dialog()->Edit1->selectAll();
        QTest::keyClicks(dialog()->Edit1, name);
        typeIp(dialog()->IPEdit1, ip);
        QTest::mouseClick(dialog()->Button1, Qt::LeftButton);
    }
    // Depends on the selection: N3Click adds below the selected node, so the kind has to be
    // selected first. N7Click in editDevice likewise edits the selected device.
    void addDevice(const QString& kind, const QString& name, const QString& ip) {
        select(kind);
        shell().N3Click();
        fill(name, ip);
    }
    void editDevice(const QString& device, const QString& name, const QString& ip) {
        select(device);
        shell().N7Click();
        fill(name, ip);
    }
    // Opens the settings file anew, so it sees what has reached the disk and not what the window
    // holds in memory.
    QStringList keysOf(const QString& section) const { return plat::IniFile(settingsPath()).keyNames(section); }
};

TEST_F(EquipmentDialogTest, AddingADeviceMakesItsNodeAndSectionAndSavesTheTree) {
    ScriptedDialogs boxes;
    select("QAM Modulator");
    shell().N3Click();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), "Add Equipment");
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(frm->window.isEnabled()); // only the scrambler console is disabled
    fill("enc1", "10.0.0.2");
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
    // The name was typed as "enc1"; node and section take it in upper case.
    EXPECT_EQ(node("ENC1")->Parent()->Text(), "QAM Modulator");
    // The full list is compared: a QAM modulator is not a multiplexing kind and gets the two
    // common keys only.
    EXPECT_EQ(keysOf("ENC1"), (QStringList{"IP Address", "flag"}));
    expectValues({{"ENC1", "IP Address", "10.0.0.2"}, {"ENC1", "flag", "1"}});
    EXPECT_EQ(node("ENC1")->StateIndex(), 2); // not answered yet
    // The file is compared as CP936 bytes with CRLF line ends. The new device stands last among
    // the devices of its kind, not at the end of the file.
    EXPECT_EQ(readBytes(treePath()),
              plat::toCp936("F1\r\n\tQAM Modulator\r\n\t\tOLD\r\n\t\tENC1\r\n\tsingle channel Mux\r\n\tStand Alone "
                            "Scrambler(Mux)\r\nF2\r\n"));

    // A multiplexing kind's section gets the kind's keys.
    addDevice("single channel Mux", "mux a", "10.0.0.3");
    EXPECT_EQ(node("MUX A")->Parent()->Text(), "single channel Mux");
    expectValues({{"MUX A", "port", "5849"},
                  {"MUX A", "o_mux_info", QString(560, '0')},
                  {"MUX A", "OUT_SDT_INFO", "1,0001,"},
                  {"Mux_Descriptor", "pdes", ""}});
    addDevice("Stand Alone Scrambler(Mux)", "Scr", "10.0.0.4");
    // "missing" is the expected reading for a key that is absent: unlike the single-channel
    // multiplexer, this kind has no port.
    expectValues({{"SCR", "ACIndex1", "\\\\"}, {"SCR", "o_mux_info", QString(140, '0')}, {"SCR", "port", "missing"}});
}

// The rows differ in what is refused: "old" collides with OLD once upper-cased, the second row has
// a free name but OLD's address, and the others break the rules for names. A null message means
// only that exactly one box is expected.
TEST_F(EquipmentDialogTest, ARefusedNameOrAddressKeepsTheDialogOpen) {
    const struct {
        const char* name;
        const char* ip;
        const char* message;
    } cases[] = {
        {"old", "10.0.0.9", "Equipment Name already exist,please input other!"},
        {"NEW", "10.0.0.1", "Ip Address already exist,please input other!"},
        {"system", "10.0.0.9", "Equipment Name can not be SYSTEM or MUX_DESCRIPTOR, hold \"[\", \"]\", a tab or a line "
                               "break, or begin or end with a blank, please input other!"},
        {"mux_Descriptor", "10.0.0.9", nullptr},
        {"[QAM]", "10.0.0.9", nullptr},
        {" NEW", "10.0.0.9", nullptr},
    };
    // Taken before the loop and never refreshed, so a change made by any refused row shows up in
    // that row and in those after it.
    const QByteArray tree = readBytes(treePath());
    const QByteArray settings = readBytes(settingsPath());
    for (const auto& c : cases) {
        ScriptedDialogs boxes;
        addDevice("QAM Modulator", c.name, c.ip);
        ASSERT_EQ(boxes.count(), 1u) << c.name;
        if (c.message) {
            EXPECT_EQ(boxes.last().text, c.message) << c.name;
        }
        EXPECT_EQ(boxes.last().caption, QCoreApplication::applicationName());
        EXPECT_TRUE(dialog()->isVisible()) << c.name;
        EXPECT_EQ(readBytes(treePath()), tree) << c.name;
        EXPECT_EQ(readBytes(settingsPath()), settings) << c.name;
        // The dialog is still open after the refusal and has to be closed before the next row
        // launches it again.
        QTest::mouseClick(dialog()->Button2, Qt::LeftButton); // "Return"
        EXPECT_TRUE(frm->window.isEnabled()) << c.name;
    }
    // A name with a tab cannot be typed into the box: it is pasted.
    ScriptedDialogs boxes;
    select("QAM Modulator");
    shell().N3Click();
    dialog()->Edit1->SetText("A\tB");
    typeIp(dialog()->IPEdit1, "10.0.0.9");
    QTest::mouseClick(dialog()->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(readBytes(settingsPath()), settings);

    // In Chinese the refusal is the Chinese text in a box captioned "提示".
    dialog()->close();
    // The flag is changed while the dialog is closed; the next launch has to bring the Chinese
    // title and button texts.
    frm->text.LanguageFlag = 1;
    addDevice("QAM Modulator", "old", "10.0.0.9");
    EXPECT_EQ(boxes.last().text, "设备名称已经存在，请输入其它名称！");
    EXPECT_EQ(boxes.last().caption, "提示");
    EXPECT_EQ(dialog()->windowTitle(), "增加设备");
    EXPECT_EQ(dialog()->Button2->text(), "返回");
}

// A tree file may hold a lower-case name; the settings file's sections
// ignore case, so a name that differs only in case is taken too.
TEST_F(EquipmentDialogTest, ANameTakenInAnotherLetterCaseIsRefused) {
    // The window is closed before the files are replaced and opened again afterwards, so that it
    // works from the new tree and not from the one SetUp wrote.
    frm.reset();
    writeTree({"F1", "\tStand Alone Scrambler(Mux)", "\t\tscrB", "\t\tOTHER"});
    set("scrB", "IP Address", "127.57.2.2");
    set("scrB", "flag", "0");
    set("scrB", "sf_flag", "1\\0\\");
    set("scrB", "o_pid", "0100\\0200\\");
    set("OTHER", "IP Address", "10.0.0.5");
    open();
    const QByteArray tree = readBytes(treePath());
    const QByteArray settings = readBytes(settingsPath());
    const struct {
        const char* device; // nullptr: added under the kind
        const char* name;
        const char* ip;
    } cases[] = {
        {nullptr, "scrB", "0.0.0.0"},
        {nullptr, "SCRB", "10.0.0.9"},
        {"OTHER", "scrb", "10.0.0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs boxes;
        if (c.device)
            editDevice(c.device, c.name, c.ip);
        else
            addDevice("Stand Alone Scrambler(Mux)", c.name, c.ip);
        EXPECT_EQ(boxes.texts(), QStringList{"Equipment Name already exist,please input other!"});
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_EQ(treeShape(), (QStringList{"0:F1", "1:Stand Alone Scrambler(Mux)", "2:scrB", "2:OTHER"}));
        EXPECT_EQ(readBytes(treePath()), tree);
        EXPECT_EQ(readBytes(settingsPath()), settings);
        QTest::mouseClick(dialog()->Button2, Qt::LeftButton);
    }
    // The device itself keeps its name through an edit of its address.
    ScriptedDialogs boxes;
    editDevice("scrB", "scrB", "127.57.2.3");
    EXPECT_EQ(boxes.count(), 0u);
    expectValues({{"SCRB", "IP Address", "127.57.2.3"}, {"scrB", "o_pid", "0100\\0200\\"}});
}

TEST_F(EquipmentDialogTest, EditingKeepsTheDeviceSettingsAndARenameMovesThemAll) {
    ScriptedDialogs boxes;
    select("OLD");
    shell().N7Click();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), "Edit equipment");
    EXPECT_EQ(dialog()->Edit1->Text(), "OLD");
    EXPECT_EQ(dialog()->IPEdit1->IPString(), "10.0.0.1");
    QTest::mouseClick(dialog()->Button1, Qt::LeftButton); // nothing changed: its own address is fine
    EXPECT_EQ(boxes.count(), 0u);
    expectValues({{"OLD", "IP Address", "10.0.0.1"}, {"OLD", "flag", "1"}, {"OLD", "fre", "474000"}});

    editDevice("OLD", "old", "10.0.0.7"); // same name once upper-cased, a new address
    expectValues({{"OLD", "IP Address", "10.0.0.7"}, {"OLD", "symbol", "6875"}});

    editDevice("OLD", "renamed", "10.0.0.7");
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(node("OLD"), nullptr);
    ASSERT_NE(node("RENAMED"), nullptr);
    EXPECT_EQ(keysOf("OLD"), QStringList());
    expectValues({{"RENAMED", "IP Address", "10.0.0.7"},
                  {"RENAMED", "flag", "1"},
                  {"RENAMED", "fre", "474000"},
                  {"RENAMED", "symbol", "6875"}});
    EXPECT_TRUE(readBytes(treePath()).contains("\t\tRENAMED\r\n"));
    EXPECT_FALSE(readBytes(treePath()).contains("OLD"));

    // Renaming onto another device's name is refused.
    addDevice("QAM Modulator", "second", "10.0.0.8");
    editDevice("SECOND", "renamed", "10.0.0.8");
    EXPECT_EQ(boxes.last().text, "Equipment Name already exist,please input other!");
    EXPECT_NE(node("SECOND"), nullptr);
}

TEST_F(EquipmentDialogTest, AKindIsAddedOnceUnderEachFrequencyPoint) {
    ScriptedDialogs boxes;
    select("F1");
    shell().N3Click();
    TForm11* d = shell().equipmentDialogs().Form11;
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(frm->window.isEnabled());
    EXPECT_EQ(d->windowTitle(), "Add Equipmen Type");
    ASSERT_EQ(d->ComboBox1->Items.Count(), 19);
    EXPECT_EQ(d->ComboBox1->Text(), "mpeg-2 Encoder(4 in 1)");
    EXPECT_EQ(d->ComboBox1->Items[18], "Other equipment");
    const QByteArray tree = readBytes(treePath());
    d->ComboBox1->SetItemIndex(4); // "QAM Modulator", which F1 has
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Equipment type already exist!"});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(readBytes(treePath()), tree);
    QTest::mouseClick(d->Button2, Qt::LeftButton);
    EXPECT_TRUE(frm->window.isEnabled());

    select("F2");
    shell().N3Click();
    d = shell().equipmentDialogs().Form11;
    d->ComboBox1->SetItemIndex(4);
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
    EXPECT_EQ(treeShape().mid(5), (QStringList{"0:F2", "1:QAM Modulator"}));
    EXPECT_TRUE(readBytes(treePath()).endsWith("F2\r\n\tQAM Modulator\r\n"));

    // The Chinese list.
    frm->text.LanguageFlag = 1;
    select("F2");
    shell().N3Click();
    d = shell().equipmentDialogs().Form11;
    EXPECT_EQ(d->windowTitle(), "增加设备类型");
    EXPECT_EQ(d->ComboBox1->Text(), "编码器(四合一)");
    EXPECT_EQ(d->ComboBox1->Items[17], "QAM 调制器(四合一)");
}

// The kind dialog is usable beside the tree once it has refused a kind: a
// click on another point meanwhile does not move where it adds. A device
// deleted under its open edit dialog is not written back.
TEST_F(EquipmentDialogTest, TheDialogsWorkOnTheNodeTheyWereOpenedFor) {
    frm.reset();
    openShown();
    ScriptedDialogs boxes;
    clickNode("F1");
    frm->frame.N3->trigger();
    TForm11* kind = shell().equipmentDialogs().Form11;
    ASSERT_NE(kind, nullptr);
    kind->ComboBox1->SetItemIndex(kind->ComboBox1->Items.IndexOf("QAM Modulator"));
    QTest::mouseClick(kind->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Equipment type already exist!"});
    ASSERT_TRUE(frm->window.isEnabled());
    clickNode("F2");
    ASSERT_EQ(frm->tree.SelectedNodeText(), "F2");
    kind->ComboBox1->SetItemIndex(kind->ComboBox1->Items.IndexOf("DVB-T Modulator"));
    QTest::mouseClick(kind->Button1, Qt::LeftButton);
    EXPECT_EQ(treeShape(), (QStringList{"0:F1", "1:QAM Modulator", "2:OLD", "1:single channel Mux",
                                        "1:Stand Alone Scrambler(Mux)", "1:DVB-T Modulator", "0:F2"}));
    EXPECT_FALSE(kind->isVisible());

    select("OLD");
    shell().N7Click();
    ASSERT_NE(dialog(), nullptr);
    shell().N4Click(); // OLD goes while its dialog is open
    ASSERT_EQ(node("OLD"), nullptr);
    const QByteArray tree = readBytes(treePath());
    const QByteArray settings = readBytes(settingsPath());
    select("single channel Mux");
    fill("renamed", "10.0.0.9");
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(readBytes(treePath()), tree);
    EXPECT_EQ(readBytes(settingsPath()), settings);
    EXPECT_TRUE(dialog()->isVisible());
}

} // namespace

namespace {

// The user clicks into the empty address where its first "0" stands and
// types the address end to end: it is stored as typed, in either language.
TEST_F(EquipmentDialogTest, AnAddressTypedAfterAClickIntoItIsStoredAsTyped) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        set("system", "language", language);
        frm.reset();
        open();
        ScriptedDialogs boxes;
        select("QAM Modulator");
        shell().N3Click();
        ASSERT_NE(dialog(), nullptr);
        dialog()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog()));
        QTest::keyClicks(dialog()->Edit1, QStringLiteral("typed%1").arg(language));
        TIPFieldEdit* first = dialog()->IPEdit1->Field(0);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 2, first->height() / 2));
        const QString address = QStringLiteral("127.10.0.%1").arg(5 + QString(language).toInt());
        for (const QChar c : address)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::mouseClick(dialog()->Button1, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{});
        EXPECT_EQ(value(QStringLiteral("TYPED%1").arg(language), "IP Address"), address);
    }
}

} // namespace
