/*
 * Drives the equipment tree through the main window and checks three things against each other:
 * the nodes in the tree, the bytes of the tree file and settings, and the dialogs shown. A test
 * usually writes a tree file, opens the window so that the file is loaded, then acts on nodes
 * through menu slots, keys or mouse events. Scripted answers have to be queued before the action
 * that asks for them. Two tests use a fake TCP device and a hook in the link's wait to let a
 * delete or a rename arrive in the middle of a status read.
 */
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/SignInWindow.h"
#include "hubdesk/mainwin/NodeKinds.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

using testsupport::ScriptedDialogs;

// Adds nothing to the fixture; it only gives these tests a suite name of their own. The window,
// the file helpers and the node helpers come from MainWindowFixture.
class EquipmentTreeTest : public MainWindowFixture {};

TEST_F(EquipmentTreeTest, ChineseNamesSurviveLoadAndSaveByteForByte) {
    const QStringList lines{"频点一", "\t编码器(四合一)", "\t\t编码器 A", "\t\t编码器 B", "\tQAM调制器", "\t\t调制器 1",
                            "Freq 2", "\tOther equipment"};
    writeTree(lines);
    const QByteArray original = readBytes(treePath());
    open();
    // The number before the colon is the node's level, which here equals the tabs before the name
    // in the file: two tabs before "编码器 A" give "2:编码器 A".
    EXPECT_EQ(treeShape(), (QStringList{"0:频点一", "1:编码器(四合一)", "2:编码器 A", "2:编码器 B", "1:QAM调制器",
                                        "2:调制器 1", "0:Freq 2", "1:Other equipment"}));
    ASSERT_TRUE(frm->tree.SaveEquipmentTree());
    EXPECT_EQ(readBytes(treePath()), original);
    // Pins the encoding of the file the test started from. Without these two checks the byte
    // comparison would also pass if the file had been written and saved as UTF-8.
    EXPECT_TRUE(original.contains(plat::toCp936("编码器")));
    EXPECT_FALSE(original.contains(QString("编码器").toUtf8()));
}

TEST_F(EquipmentTreeTest, OddFilesGiveWhatCanBeRead) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList shape;
        // Serves as the expected return value of LoadEquipmentTree and also fixes the number of
        // dialogs: none for a complete load, one for a load that stopped.
        bool complete;
    } cases[] = {
        {"empty file", QByteArray(), {}, true},
        {"blank lines and LF only", "\n\r\nF\n\n\tK\n   \n\t\tD\n", {"0:F", "1:K", "2:D"}, true},
        {"blanks count as levels", "F\n K\n  D\n", {"0:F", "1:K", "2:D"}, true},
        {"first line indented", "\t\tF\n\tK\n\t\tD\n", {"0:F", "1:K", "2:D"}, true},
        {"too deep stops the load", "F\n\tK\n\t\t\t\tD\nG\n", {"0:F", "1:K"}, false},
        {"back up two levels", "F\n\tK\n\t\tD\nG\n\tK2\n", {"0:F", "1:K", "2:D", "0:G", "1:K2"}, true},
        {"no tabs at all", "A\nB\nC\n", {"0:A", "0:B", "0:C"}, true},
        {"ideographic space is text", plat::toCp936("F\n\t\u3000\n"), {"0:F", "1:\u3000"}, true},
    };
    open();
    // A line may go at most one level below the line before it. In "too deep stops the load", K is
    // at level 1 and D has four tabs, so reading ends there and G is lost too, although G alone
    // would be valid. The first line is taken as level 0 whatever its indent: "\t\tF" gives "0:F",
    // and the "\tK" after it still gives level 1.
    for (const Case& c : cases) {
        // The cases share one open window, so each load also has to replace the nodes left by the
        // case before it.
        writeBytes(treePath(), c.bytes);
        ScriptedDialogs dialogs;
        EXPECT_EQ(frm->tree.LoadEquipmentTree(treePath()), c.complete) << c.name;
        EXPECT_EQ(treeShape(), c.shape) << c.name;
        EXPECT_EQ(dialogs.count(), c.complete ? 0u : 1u) << c.name;
    }
    // A missing file is not an error: the load reports success and must still clear the two nodes
    // left by the last case.
    QFile::remove(treePath());
    EXPECT_TRUE(frm->tree.LoadEquipmentTree(treePath()));
    EXPECT_EQ(frm->tree.TreeView1->Items.Count(), 0);
}

TEST_F(EquipmentTreeTest, ALoadThatStoppedIsToldAndTheFileIsKeptWholeBeforeTheTreeIsSaved) {
    // The fourth line is one level too deep: eight nodes, of which three load.
    writeTree({"F1", "\tQAM Modulator", "\t\tDev A", "\t\t\t\tDev B", "\tEncoder", "\t\tEnc 1", "F2", "\tOther equipment"});
    const QByteArray original = readBytes(treePath());
    // The name syspar.dll.bak is already taken, so the whole copy has to go to .bak2 and the older
    // copy has to keep its content.
    writeBytes(treePath() + ".bak", "an older copy");
    {
        // The block ends this recorder before the next one is created, so the message about the
        // stopped load is not counted with the later dialogs.
        ScriptedDialogs dialogs;
        open();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, "Line 4 of syspar.dll is more than one level below the line before it: the "
                                       "equipment tree was read only up to there. Before the tree is next saved, "
                                       "the file is kept whole as syspar.dll.bak2.");
    }
    EXPECT_EQ(treeShape(), (QStringList{"0:F1", "1:QAM Modulator", "2:Dev A"}));
    EXPECT_EQ(readBytes(treePath()), original); // reading changes nothing

    ScriptedDialogs dialogs;
    // Undo1Click asks for the name of a new frequency point and then saves the tree. That is the
    // first save after the stopped load, so it is the one that has to make the copy before it
    // writes.
    dialogs.answerInput("F3");
    shell().Undo1Click();
    EXPECT_EQ(readBytes(treePath() + ".bak2"), original);
    EXPECT_EQ(readBytes(treePath() + ".bak"), "an older copy");
    // The rewritten file holds the three nodes that loaded plus F3. Everything from the fourth
    // line on now exists only in the .bak2 copy, which is why the copy must come before the write.
    EXPECT_EQ(readBytes(treePath()), plat::toCp936("F1\r\n\tQAM Modulator\r\n\t\tDev A\r\nF3\r\n"));
    // One copy: later saves write the tree alone.
    select("Dev A");
    // Deleting the leaf saves the tree a second time. A .bak3 here would mean that a copy is made
    // at every save instead of once for each stopped load.
    shell().N4Click();
    EXPECT_FALSE(QFile::exists(treePath() + ".bak3"));
    EXPECT_EQ(readBytes(treePath() + ".bak2"), original);
    EXPECT_EQ(readBytes(treePath()), plat::toCp936("F1\r\n\tQAM Modulator\r\nF3\r\n"));
}

TEST_F(EquipmentTreeTest, AStoppedLoadIsToldInChineseAndWithoutACopyTheFileIsNotRewritten) {
    writeTree({"F1", "\t\tToo deep"});
    set("system", "language", "1");
    {
        ScriptedDialogs dialogs;
        // The language is stored before the window opens because the tree is loaded during
        // opening, and the message has to be in Chinese by then.
        open();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().caption, "提示");
        EXPECT_EQ(dialogs.last().text, "syspar.dll 的第 2 行比上一行深了不止一级，设备树只读到此处。"
                                       "下次保存设备树之前，原文件将完整保留为 syspar.dll.bak。");
    }
    // Where the copy cannot be made, the file is not rewritten either.
    const QByteArray original = readBytes(treePath());
    // PartialTreeCopy holds the path the pending copy goes to. A folder that does not exist makes
    // the copy fail, and the save must then return false without having touched the tree file.
    shell().PartialTreeCopy = dir.filePath("no/such/folder/syspar.dll.bak");
    // The extra node makes the tree differ from the file, so a rewrite in spite of the failed copy
    // would show in the byte comparison.
    frm->tree.TreeView1->Items.Add(nullptr, "F2");
    EXPECT_FALSE(frm->tree.SaveEquipmentTree());
    EXPECT_EQ(readBytes(treePath()), original);
}

TEST_F(EquipmentTreeTest, OddNodeTextsSaveLoadAndSaveToTheSameBytes) {
    struct Case {
        QString text;
        QString saved;
    };
    // Leading blanks, tabs and line ends are dropped, a line end further on becomes a space, and
    // trailing blanks stay: "a\nb\rc" becomes "a b c" and "Dev\r" becomes "Dev ". Left as they
    // are, such characters would split a line or shift its level at the next load. A text with
    // nothing left becomes "?", since a blank line is skipped on load and the node would be lost.
    // The ideographic space counts as text and is kept.
    const Case cases[] = {
        {"\rDev", "Dev"},         {"\r\nDev", "Dev"},     {"  Dev", "Dev"},         {"\t\tDev", "Dev"},
        {"Dev\r", "Dev "},        {"a\nb\rc", "a b c"},   {"Dev  ", "Dev  "},       {"\u3000Dev", "\u3000Dev"},
        {"编码器 A", "编码器 A"}, {"", "?"},              {" \r\n\t", "?"},        {"\t\u3000", "\u3000"},
    };
    open();
    // Every odd text at every level, each with a child below it.
    for (const Case& c : cases) {
        // With the same text on a node, its child and its grandchild, a node lost or shifted at
        // one level also shows in the levels of the nodes below it.
        plat::TTreeNode* f = frm->tree.TreeView1->Items.Add(nullptr, c.text);
        plat::TTreeNode* k = frm->tree.TreeView1->Items.AddChild(f, c.text);
        frm->tree.TreeView1->Items.AddChild(k, c.text);
    }
    ASSERT_TRUE(frm->tree.SaveEquipmentTree());
    const QByteArray first = readBytes(treePath());
    // The shape lists a parent before its children, so each case gives levels 0, 1 and 2 in a row:
    // twelve cases make 36 entries.
    QStringList expected;
    for (const Case& c : cases)
        for (int level = 0; level < 3; ++level)
            expected << QString::number(level) + ":" + c.saved;
    EXPECT_EQ(treeShape(), expected); // the tree shows what was saved

    ScriptedDialogs dialogs; // none expected
    EXPECT_TRUE(frm->tree.LoadEquipmentTree(treePath()));
    EXPECT_EQ(treeShape(), expected);
    // Loading and saving again must change nothing more: the cleaned texts are stable, so the file
    // does not drift from save to save.
    ASSERT_TRUE(frm->tree.SaveEquipmentTree());
    EXPECT_EQ(readBytes(treePath()), first);
    EXPECT_EQ(dialogs.count(), 0u);
}

TEST_F(EquipmentTreeTest, DeviceTypeCodeForEveryKindNameInBothLanguages) {
    // Each code is paired with the kind node texts that stand for it, in both languages and in
    // more than one wording. Tree files store the text and not the code, so dropping a wording
    // would leave the devices below such a node without a kind.
    const std::vector<std::pair<const char*, QStringList>> table = {
        {"1", {"mpeg-2 Encoder(4 in 1)", "编码器(四合一)", "Encoder(4 IN 1)", "编码器"}},
        {"2", {"mpeg-2 Encoder", "单路编码器", "Encoder", "单通道编码器"}},
        {"3", {"Two Separate Outputs Mux", "Multiplexer", "复用器"}},
        {"4", {"single channel Mux", "单路复用器", "Multiplexer(1 Out)", "复用器(单输出)"}},
        {"5", {"QAM Modulator", "QAM调制器"}},
        {"61", {"QPSK Modulator(250-750M)", "QPSK调制器(250-750M)"}},
        {"62", {"QPSK Modulator(450-1000M)", "QPSK调制器(450-1000M)"}},
        {"63", {"QPSK Modulator(950-2150M)", "QPSK调制器(950-2150M)"}},
        {"64", {"QPSK Modulator(67-73M)", "QPSK调制器(67-73M)"}},
        {"65", {"QPSK Modulator(950-1700M)", "QPSK调制器(950-1700M)"}},
        {"7", {"QPSK Demodulator-4", "QPSK解调器-4", "QPSK Demodulator(4 in 1)", "QPSK码流解调器(4 in 1)"}},
        {"8", {"QPSK Demodulator-6(6B)", "QPSK解调器-6(6B)", "QPSK Demodulator(6 in 1)", "QPSK码流解调器(6 in 1)"}},
        {"10", {"Stand Alone Scrambler(Mux)", "标准独立加扰机(复用)", "Stand Alone Scrambler(2 in 1)", "复用加扰机(2 in 1)"}},
        {"11", {"H.264 HD Encoder", "H.264 HD 编码器", "H.264 Encoder", "H.264 编码器"}},
        {"12", {"Low Rate Encoder(4 in 1)", "超级编码器(四合一)", "MPEG4 Encoder", "MPEG4 编码器"}},
        {"13", {"DVB-T Modulator", "DVB-T 欧标调制器", "DVB-T modulator", "DVB-T调制器"}},
        {"15", {"QAM Modulator(4in1)", "QAM 调制器(四合一)", "4 channel QAM modulator", "4通道QAM调制器"}},
    };
    for (const auto& [code, names] : table) {
        // The code is the kind's, both ways.
        EXPECT_EQ(devkind::Code(devkind::FromCode(code)), code);
        for (const QString& n : names) {
            // OfNode takes the parent's text first and the node's own text second. For the kinds
            // in this table only the parent's text decides, so the same name in second place gives
            // "0".
            EXPECT_EQ(devkind::Code(devkind::OfNode(n, "Device")), code) << n.toStdString();
            // A kind name on the node itself (a kind node under its frequency point) is no device.
            EXPECT_EQ(devkind::Code(devkind::OfNode("Freq", n)), "0") << n.toStdString();
        }
    }
    // A code has to match exactly as text: "010" gives None although "10" is in the table, and "6"
    // gives None although "61" to "65" are there.
    for (const char* code : {"0", "6", "14", "66", "010", "", "x"})
        EXPECT_EQ(devkind::FromCode(code), DeviceKind::None) << code;
    // Scramblers and other equipment are chosen on their kind node itself.
    for (const char* n : {"标准独立加扰机", "Stand Alone Scrambler", "独立加扰机"}) {
        // These names work the other way round from the table above: the node's own text decides,
        // and a device placed below such a node gets "0".
        EXPECT_EQ(devkind::Code(devkind::OfNode("Freq", n)), "9") << n;
        EXPECT_EQ(devkind::Code(devkind::OfNode(n, "Device")), "0") << n;
    }
    for (const char* n : {"Other equipment", "其它设备"})
        EXPECT_EQ(devkind::Code(devkind::OfNode("Freq", n)), "16") << n;
    // Names are compared with regard to case: "qam modulator" gives "0" where "QAM Modulator"
    // gives "5". The seven-channel demodulator also gives "0" although it has a DeviceKind of its
    // own, so a code of "0" does not prove that the kind is None.
    for (const char* n : {"QPSK Demodulator(7 in 1)", "qam modulator", "Typed by hand", ""})
        EXPECT_EQ(devkind::Code(devkind::OfNode(n, "Device")), "0") << n;
}

// A node keeps the kind its texts give from the moment it is in the tree, and
// a changed text (its own or its kind node's) changes it; the file is not
// touched by what the nodes keep.
TEST_F(EquipmentTreeTest, NodesKeepTheirKindFromLoadAddAndTextChange) {
    // "Other equipment" sits at device level under a Multiplexer on purpose: its own text and the
    // text of its kind node point to different kinds.
    writeTree({"F", "\tQAM调制器", "\t\tQ", "\tQPSK Demodulator(7 in 1)", "\t\tD7", "\tStand Alone Scrambler",
               "\tMultiplexer", "\t\tOther equipment", "\t\tM"});
    const QByteArray original = readBytes(treePath());
    open();
    // The code a click on the node sets, and the kind its page is chosen by.
    const auto code = [this](const char* text) {
        // MapDeviceTypeCode leaves its result in the tree's DeviceTypeCode, so each call of this
        // lambda overwrites the code set by the call before.
        frm->tree.MapDeviceTypeCode(node(text));
        return devkind::Code(frm->tree.DeviceTypeCode);
    };
    const struct {
        const char* node;
        const char* code;
        // Checked against devkind::Of, the kind a node has as a device, while the next field is
        // checked against devkind::Named, the kind a node's text gives to the devices below it.
        // "D7" shows that page and code are separate: its code is "0" but its page kind is
        // QpskDemodulator7.
        DeviceKind page;
        DeviceKind named;
    } loaded[] = {
        {"F", "0", DeviceKind::None, DeviceKind::None},
        {"QAM调制器", "0", DeviceKind::None, DeviceKind::QamModulator},
        {"Q", "5", DeviceKind::QamModulator, DeviceKind::None},
        {"QPSK Demodulator(7 in 1)", "0", DeviceKind::None, DeviceKind::QpskDemodulator7},
        {"D7", "0", DeviceKind::QpskDemodulator7, DeviceKind::None},
        {"Stand Alone Scrambler", "9", DeviceKind::Scrambler, DeviceKind::None},
        {"Other equipment", "16", DeviceKind::OtherEquipment, DeviceKind::None},
        {"M", "3", DeviceKind::TwoOutputMux, DeviceKind::None},
    };
    for (const auto& c : loaded) {
        EXPECT_EQ(code(c.node), c.code) << c.node;
        EXPECT_EQ(devkind::Of(node(c.node)), c.page) << c.node;
        EXPECT_EQ(devkind::Named(node(c.node)), c.named) << c.node;
    }
    // The lookup by device name answers with the kind of the node above, TwoOutputMux, although
    // devkind::Of gives OtherEquipment for the same node. The two calls cannot be swapped for each
    // other.
    EXPECT_EQ(devkind::OfDevice(frm->tree.TreeView1, "Other equipment"), DeviceKind::TwoOutputMux);
    EXPECT_EQ(devkind::OfDevice(frm->tree.TreeView1, "Q"), DeviceKind::QamModulator);
    EXPECT_EQ(devkind::OfDevice(frm->tree.TreeView1, "Nobody"), DeviceKind::None);

    // Added under a kind node, as the equipment dialog adds; a new kind node.
    frm->tree.TreeView1->Items.AddChild(node("QAM调制器"), "Q2");
    plat::TTreeNode* point = frm->tree.TreeView1->Items.Add(nullptr, "G");
    // The inner call creates the kind node and the outer one hangs the device below it, so the
    // parent's text is already there when the device is added.
    frm->tree.TreeView1->Items.AddChild(frm->tree.TreeView1->Items.AddChild(point, "DVB-T Modulator"), "T");
    EXPECT_EQ(code("Q2"), "5");
    EXPECT_EQ(code("T"), "13");
    EXPECT_EQ(devkind::OfDevice(frm->tree.TreeView1, "T"), DeviceKind::DvbtModulator);

    // A kind node's new text reaches its devices; a renamed device takes its own.
    node("QAM调制器")->SetText("H.264 HD Encoder");
    EXPECT_EQ(code("Q"), "11");
    EXPECT_EQ(code("Q2"), "11");
    EXPECT_EQ(devkind::OfDevice(frm->tree.TreeView1, "Q"), DeviceKind::H264Encoder);
    // The new text outranks the Multiplexer above it and turns the code from "3" to "16". Giving
    // the old text back must bring "3" again, so the kind may not stick from an earlier text.
    node("M")->SetText("其它设备");
    EXPECT_EQ(code("其它设备"), "16");
    node("其它设备")->SetText("M");
    EXPECT_EQ(code("M"), "3");
    // Puts the kind node's text back, since the file is compared with its original bytes at the
    // end.
    node("H.264 HD Encoder")->SetText("QAM调制器");

    // The file holds only what it held.
    frm->tree.TreeView1->Items.Delete(node("G"));
    ASSERT_TRUE(frm->tree.SaveEquipmentTree());
    frm->tree.TreeView1->Items.Delete(node("Q2"));
    ASSERT_TRUE(frm->tree.SaveEquipmentTree());
    EXPECT_EQ(readBytes(treePath()), original);
}

TEST_F(EquipmentTreeTest, AddFrequencyPointAndDeleteLeavesOnly) {
    writeTree({"F1", "\tQAM Modulator", "\t\tDev"});
    set("Dev", "IP Address", "10.0.0.1");
    set("Keep", "IP Address", "10.0.0.2");
    open();
    ScriptedDialogs dialogs;
    // The blanks around the typed name are there to be trimmed: the node and the selection must
    // read "New point".
    dialogs.answerInput("  New point ");
    shell().Undo1Click();
    EXPECT_EQ(dialogs.last().caption, "Add Freq point");
    EXPECT_EQ(treeShape().last(), "0:New point");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "New point");

    dialogs.cancelInput();
    shell().Undo1Click();
    EXPECT_EQ(dialogs.last().text, "Please input frequency point name!");

    select("QAM Modulator"); // has a device: nothing happens, nothing is said
    const std::size_t boxes = dialogs.count();
    shell().N4Click();
    EXPECT_NE(node("QAM Modulator"), nullptr);
    EXPECT_EQ(dialogs.count(), boxes);

    select("Dev");
    shell().N4Click();
    EXPECT_EQ(node("Dev"), nullptr);
    // The third argument is the value given back when the key is missing, so getting "erased"
    // shows that deleting the node also removed the device's settings. The "Keep" section shows
    // that no other device's settings went with them.
    EXPECT_EQ(value("Dev", "IP Address", "erased"), "erased");
    EXPECT_EQ(value("Keep", "IP Address"), "10.0.0.2");
    EXPECT_EQ(readBytes(treePath()), plat::toCp936("F1\r\n\tQAM Modulator\r\nNew point\r\n"));
}

TEST_F(EquipmentTreeTest, MaintenanceKeysAskAHiddenPasswordKeptAsADigest) {
    writeTree({"F1", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc"});
    open();
    ScriptedDialogs dialogs;
    frm->tree.DeviceTypeCode = DeviceKind::Mpeg2Encoder4;
    select("Enc");
    // Presses F1 with one typed password and tells whether the MAC dialog opened. The record is
    // cleared first, so that shown()[0] is the password prompt of this press, and the dialog is
    // closed at the end, so that a dialog left open cannot pass for success at the next press.
    auto pressF1 = [&](const QString& typed) {
        dialogs.clear();
        dialogs.answerInput(typed);
        QTest::keyClick(frm->tree.TreeView1, Qt::Key_F1);
        // The password fits: the MAC dialog opens (and says it cannot reach
        // the device, which has no address here).
        TForm4* mac = shell().equipmentDialogs().Form4;
        // A Form4 that is still null counts as not opened.
        const bool opened = mac && mac->isVisible();
        if (mac)
            mac->close();
        return opened;
    };

    EXPECT_TRUE(pressF1("90619072")); // the built-in password, with nothing stored
    ASSERT_GE(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "System Setting");
    EXPECT_EQ(dialogs.shown()[0].text, "Input PassWord：    ");
    EXPECT_EQ(dialogs.shown()[0].echo, plat::EchoMode::Password);
    EXPECT_FALSE(pressF1("9061907"));
    EXPECT_EQ(dialogs.last().text, "Password error!");
    // The program itself never writes the password down.
    EXPECT_FALSE(readBytes(settingsPath()).contains("90619072"));

    // Once a password is stored, it alone decides, and the built-in one no longer opens the
    // dialog. The stored value is only ever compared as a digest, so a clear text in the settings
    // does not even match itself.
    struct Case {
        const char* stored;
        const char* typed;
        bool fits;
    } cases[] = {
        {"0a40f1944bc82f6beb339de1e6c11745", "90619072", false}, // another password's digest
        {"s3cret!", "s3cret!", false},                            // a clear text is no digest
        {"s3cret!", "90619072", false},
    };
    const QString digest = TForm3::PasswordDigest("s3cret!");
    EXPECT_EQ(digest.size(), 32);
    for (const Case& c : cases) {
        set("system", "maintenance_password", c.stored);
        EXPECT_EQ(pressF1(c.typed), c.fits) << c.stored << " " << c.typed;
    }
    // The digest is accepted in lower and in upper case, so a value entered by hand in capitals
    // still works.
    for (const QString& stored : {digest, digest.toUpper()}) {
        set("system", "maintenance_password", stored);
        EXPECT_TRUE(pressF1("s3cret!")) << stored.toStdString();
        EXPECT_FALSE(pressF1("90619072")) << stored.toStdString();
    }
    dialogs.clear();
    dialogs.cancelInput();
    QTest::keyClick(frm->tree.TreeView1, Qt::Key_F1);
    // The one dialog counted is the password prompt itself.
    EXPECT_EQ(dialogs.count(), 1u); // cancel says nothing

    // F2 toggles the time-table pause, but not on a kind node of an encoder.
    QTest::keyClick(frm->tree.TreeView1, Qt::Key_F2);
    EXPECT_EQ(host().TdtSkipCounter.load(), 1);
    select("mpeg-2 Encoder(4 in 1)");
    QTest::keyClick(frm->tree.TreeView1, Qt::Key_F2);
    EXPECT_EQ(dialogs.last().text, "Please Choose equipment!");
    EXPECT_EQ(host().TdtSkipCounter.load(), 1);
}

TEST_F(EquipmentTreeTest, StateImagesFollowTheFlagAndConnectReportsFailure) {
    writeTree({"F1", "\tQAM Modulator", "\t\tA", "\t\tB", "\t\tC"});
    set("A", "Flag", "0");
    set("B", "Flag", "1");
    set("C", "Flag", "x");
    open();
    for (const char* n : {"A", "B", "C"})
        frm->tree.UpdateDeviceNodeState(frm->tree.FindDeviceNode(n));
    // The image follows the stored Flag: "0" gives image 1 and "1" gives image 2. Any other text,
    // such as "x", gives -1, no state image.
    EXPECT_EQ(node("A")->StateIndex(), 1);
    EXPECT_EQ(node("B")->StateIndex(), 2);
    EXPECT_EQ(node("C")->StateIndex(), -1);
    // The argument is the node's index over the whole tree, as FindDeviceNode returns it: F1 is 0
    // and the kind node below it is 1.
    frm->tree.UpdateDeviceNodeState(1); // a kind node: nothing changes
    EXPECT_EQ(node("QAM Modulator")->StateIndex(), -1);

    testsupport::FakeTcpDevice refusing; // never started: nothing listens
    set("A", "IP Address", refusing.address());
    ScriptedDialogs dialogs;
    select("A");
    shell().ToolButton1Click();
    // A failed connect shows one message and writes Flag "1" over "0", which moves the node's
    // image from 1 to 2.
    EXPECT_EQ(dialogs.texts(), QStringList{"Equipment Connecting Failed!"});
    EXPECT_EQ(value("A", "Flag"), "1");
    EXPECT_EQ(node("A")->StateIndex(), 2);

    set("B", "Flag", "0");
    select("B");
    // Names B as the device whose page is shown, so that the click has something to clear. Besides
    // setting the Flag to "1", it must leave this name empty.
    frm->tree.ShownDeviceName = "B";
    shell().ToolButton2Click();
    EXPECT_EQ(value("B", "Flag"), "1");
    EXPECT_EQ(node("B")->StateIndex(), 2);
    EXPECT_TRUE(frm->tree.ShownDeviceName.isEmpty());
}

} // namespace

namespace {

TEST_F(EquipmentTreeTest, ADeviceNodeShowsItsAddressAsHintAndTracksTheMouse) {
    writeTree({"F", "\tQAM Modulator", "\t\tA"});
    openShown();
    set("A", "IP Address", "10.0.0.7");
    plat::TTreeView* tree = frm->tree.TreeView1;
    EXPECT_FALSE(tree->HotTrack());
    // Device nodes alternate with a kind node and a frequency point, so the hint and the mouse
    // tracking have to be cleared on the way out as well as set on the way in.
    for (const auto& [text, hint, hot] : {std::tuple{"A", "10.0.0.7", true}, std::tuple{"QAM Modulator", "", false},
                                          std::tuple{"A", "10.0.0.7", true}, std::tuple{"F", "", false}}) {
        SCOPED_TRACE(text);
        clickNode(text);
        EXPECT_EQ(tree->Hint(), hint);
        EXPECT_EQ(tree->HotTrack(), hot);
        EXPECT_EQ(tree->viewport()->testAttribute(Qt::WA_Hover), hot);
    }
}

} // namespace

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

// A four-channel encoder that greets and gives its status block.
void serveStatus(FakeTcpDevice& enc) {
    enc.setGreeting(hexBytes("01 06 00 00"));
    // The reply ends its twelve leading bytes with 01 50, which is 336 in hexadecimal and matches
    // the 336 zero bytes after it. Change both together.
    enc.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                                hexBytes("01 06 00 00 01 02 00 04 02 FF 01 50") + QByteArray(336, '\0')));
    enc.start();
}

TEST_F(EquipmentTreeTest, ADeviceDeletedDuringItsReadKeepsNothingOfIt) {
    // The click on an encoder reads its status block; "Delete Equipment"
    // comes while the read waits for the device.
    FakeTcpDevice enc;
    serveStatus(enc);
    writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC", "\t\tOTHER"});
    set("ENC", "IP Address", enc.address());
    set("OTHER", "IP Address", "10.0.0.9");
    open();
    const QByteArray otherBefore = value("OTHER", "IP Address").toLatin1();
    bool deleteAsked = false;
    // The hook runs while the link waits. It acts once, and only while DeviceBusy is not 0, so the
    // delete is certain to arrive during the device's read and not before it.
    frm->link.OnWaitMs = [&](int) {
        if (deleteAsked || frm->link.DeviceBusy.load() == 0)
            return;
        deleteAsked = true;
        // The delete is posted to the event loop instead of being called inside the wait, which is
        // how a user's click would arrive. With the window as context, the call is dropped if the
        // window goes first.
        QTimer::singleShot(0, frm.get(), [this] { frm->frame.N4->trigger(); });
    };
    clickNode("ENC");
    ASSERT_TRUE(deleteAsked);
    // The delete may be carried out only after the read has ended, so events are processed until
    // the node is gone. The limit of five rounds makes a delete that never comes fail the test
    // instead of hanging it.
    for (int i = 0; i < 5 && node("ENC"); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(node("ENC"), nullptr);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    // Nothing of the device is left in the settings.
    QStringList keys;
    TMyIniFile(settingsPath()).ReadSection("ENC", keys);
    EXPECT_TRUE(keys.isEmpty()) << keys.join(',').toStdString();
    // The device selected after it got nothing of the read.
    QStringList otherKeys;
    TMyIniFile(settingsPath()).ReadSection("OTHER", otherKeys);
    EXPECT_EQ(otherKeys, QStringList{"IP Address"});
    EXPECT_EQ(value("OTHER", "IP Address").toLatin1(), otherBefore);
    EXPECT_FALSE(readBytes(treePath()).contains("ENC"));
}

// "Edit Equipment" OK while the device's status read waits for the device:
// the rename waits its turn, and the renamed device keeps everything the read
// stored; no section is left under the old name.
TEST_F(EquipmentTreeTest, ADeviceRenamedDuringItsReadTakesWhatTheReadStoredAlong) {
    FakeTcpDevice enc;
    serveStatus(enc);
    writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC"});
    set("ENC", "IP Address", enc.address());
    open();
    ScriptedDialogs boxes;
    select("ENC");
    shell().N7Click();
    TForm2* edit = shell().equipmentDialogs().Form2;
    ASSERT_NE(edit, nullptr);
    edit->Edit1->selectAll();
    // The new name is typed before the read starts, so that pressing OK is all that is left to
    // happen during the wait.
    QTest::keyClicks(edit->Edit1, "ENCX");
    bool okPressed = false;
    frm->link.OnWaitMs = [&](int) {
        if (okPressed || frm->link.DeviceBusy.load() == 0)
            return;
        okPressed = true;
        // OK is posted once, while the device is busy, as in the delete test above. The dialog
        // must outlive the posted click, since the window and not the dialog is the timer's
        // context.
        QTimer::singleShot(0, frm.get(), [edit] { QTest::mouseClick(edit->Button1, Qt::LeftButton); });
    };
    clickNode("ENC");
    ASSERT_TRUE(okPressed);
    // The rename is held back until the read is over, so events are processed, for at most five
    // rounds, until the new name appears in the tree.
    for (int i = 0; i < 5 && !node("ENCX"); ++i)
        QCoreApplication::processEvents();
    ASSERT_NE(node("ENCX"), nullptr);
    EXPECT_EQ(boxes.count(), 0u);
    QStringList oldKeys;
    TMyIniFile(settingsPath()).ReadSection("ENC", oldKeys);
    EXPECT_TRUE(oldKeys.isEmpty()) << oldKeys.join(',').toStdString();
    QStringList keys;
    TMyIniFile(settingsPath()).ReadSection("ENCX", keys);
    EXPECT_GT(keys.size(), 2) << keys.join(',').toStdString(); // the read's keys came along
    EXPECT_EQ(value("ENCX", "IP Address"), enc.address());
}

} // namespace

namespace {

TEST_F(EquipmentTreeTest, AMouseButtonDownOnTheTreeGivesItItsMenu) {
    writeTree({"F", "\tQAM Modulator", "\t\tA"});
    openShown();
    plat::TTreeView* tree = frm->tree.TreeView1;
    // Until a mouse button goes down on the tree it does not use the custom menu policy. The press
    // has to come before the context menu event, or the event would not lead to the popup.
    EXPECT_NE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    tree->scrollToItem(node("A"));
    const QPoint at = tree->visualItemRect(node("A")).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    // QTest's mouse functions send only press and release, so the context menu event that the
    // platform would add is built and sent by hand.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &menu);
    EXPECT_TRUE(frm->frame.PopupMenu1->isVisible());
    frm->frame.PopupMenu1->close();
}

// The tree's menu on every kind of node, as the user opens it: a click on
// the node, then the right button. Each level offers its own items.
TEST_F(EquipmentTreeTest, TheMenuOnEachKindOfNodeOffersItsItems) {
    writeTree({"F", "\tQAM Modulator", "\t\tQAM1", "\tTwo Separate Outputs Mux", "\t\tMUX1", "\tQPSK Demodulator-4",
               "\t\tD4", "\tQPSK Demodulator-6(6B)", "\t\tD6", "\tmpeg-2 Encoder", "\tUnknown kind", "\t\tODD",
               "\tStand Alone Scrambler", "\tOther equipment", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC4",
               "\tsingle channel Mux", "\t\tSM", "\tQPSK Modulator(67-73M)", "\t\tQPK", "\tQPSK Demodulator(7 in 1)",
               "\t\tD7", "\tStand Alone Scrambler(Mux)", "\t\tSCM", "\tH.264 HD Encoder", "\t\tH264",
               "\tLow Rate Encoder(4 in 1)", "\t\tLOW", "\tDVB-T Modulator", "\t\tDVBT", "\tQAM Modulator(4in1)",
               "\t\tQ4"});
    openShown();
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    const QStringList deviceItems{"Edit Equipment", "Delete Equipment", "Read Setting", "Send Setting"};
    const QStringList macItems{"Edit Equipment", "Delete Equipment", "Edit MAC Address", "Read Setting",
                               "Send Setting"};
    struct Row {
        const char* node;
        QStringList shown;
        // Checked only for rows whose menu shows "Read Setting". In the "SM" row both items are
        // hidden, so its value here has no effect.
        bool readSendUsable; // the menu's "Read Setting" and "Send Setting"
    };
    // The rows run in this order on one window and one menu, so each click also has to undo what
    // the click before left. "ODD" follows "D6", for example: "Edit MAC Address" must disappear
    // and the read and send items must be enabled again.
    const Row rows[] = {
        {"F", {"Add Equipment", "Delete Equipment"}, true},
        {"QAM Modulator", {"Add Equipment", "Delete Equipment"}, true},
        {"QAM1", deviceItems, true},
        {"MUX1", macItems, false},
        {"D4", macItems, false},
        {"D6", macItems, false},
        {"ODD", deviceItems, true},
        {"mpeg-2 Encoder", {"Add Equipment", "Delete Equipment"}, true},
        {"Stand Alone Scrambler", {"Delete Equipment"}, true},
        {"Other equipment", {"Delete Equipment"}, true},
        // Every other kind's device node: what its click leaves on the menu.
        {"ENC4", deviceItems, true},
        {"SM", {"Edit Equipment", "Delete Equipment"}, false},
        {"QPK", deviceItems, true},
        {"D7", deviceItems, false},
        {"SCM", deviceItems, false},
        {"H264", deviceItems, true},
        {"LOW", deviceItems, true},
        {"DVBT", deviceItems, true},
        {"Q4", deviceItems, true},
        {"Stand Alone Scrambler(Mux)", {"Add Equipment", "Delete Equipment"}, true},
    };
    plat::TTreeView* tree = frm->tree.TreeView1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        clickNode(r.node);
        ASSERT_EQ(frm->tree.SelectedNodeText(), r.node);
        const QPoint at = tree->visualItemRect(node(r.node)).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &menu);
        QMenu* popup = frm->frame.PopupMenu1;
        ASSERT_TRUE(popup->isVisible());
        QStringList shown;
        // Only visible actions are compared, in menu order. A disabled item still counts as shown,
        // and its state is checked separately below.
        for (QAction* a : popup->actions())
            if (a->isVisible())
                shown << a->text();
        EXPECT_EQ(shown, r.shown);
        if (r.shown.contains("Read Setting")) {
            EXPECT_EQ(frm->frame.PopRead->isEnabled(), r.readSendUsable);
            EXPECT_EQ(frm->frame.PopSend->isEnabled(), r.readSendUsable);
        }
        // Left open, the popup would satisfy the visibility check of the next row even if no menu
        // had opened there.
        popup->close();
        EXPECT_EQ(node(r.node)->Text(), r.node);
    }
}

} // namespace
