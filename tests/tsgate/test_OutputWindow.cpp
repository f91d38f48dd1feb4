// The IP output window driven as the user drives it: keys typed, focus
// moved, lists clicked; the block checked byte by byte.
#include "platform/Application.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tsgate/Main.h"
#include "tsgate/OutputForms.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace tsgate;
using testsupport::ScriptedDialogs;

namespace {

// A block with every field set apart: output i has 239.0.0.(i+1), MAC
// 00-11-22-33-44-(i), port 5000+i and, for output 0, the PIDs 0100, 0200.
IpOutputBlock fixture() {
    IpOutputBlock b;
    // The bytes ahead of the fields get values of their own too, so the comparisons of whole
    // blocks cover them as well.
    b.Bytes[0] = 0x09;
    b.Bytes[1] = 0xF2;
    b.Bytes[2] = 0x05;
    b.Bytes[3] = 0x24;
    b.Bytes[off::Standard] = 1;
    b.Bytes[off::Protocol] = 0;
    for (int i = 0; i < OutputCount; ++i) {
        const int base = IpOutputBlock::OutputBase(i);
        b.SetIp(base + off::OutIp, {239, 0, 0, uint8_t(i + 1)});
        b.SetMac(base + off::OutMac, {0x00, 0x11, 0x22, 0x33, 0x44, uint8_t(i)});
        b.SetPort(base + off::OutPort, uint16_t(5000 + i));
        // All outputs start open, because a closed one has its edits, lists and PID buttons
        // disabled and couldn't be typed into.
        b.SetOpen(i, true);
    }
    b.AddPid(0, 0x0100);
    b.AddPid(0, 0x0200);
    b.SetIp(off::LocalIp, {192, 168, 0, 2});
    b.SetIp(off::Gateway, {192, 168, 0, 1});
    b.SetIp(off::SubnetMask, {255, 255, 255, 0});
    b.SetMac(off::SourceMac, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5});
    b.SetIp(off::DvbIp, {224, 1, 2, 3});
    b.SetMac(off::DvbMac, {1, 2, 3, 4, 5, 6});
    b.SetPort(off::DvbPort, 1234);
    return b;
}

// Members are built in the order declared and destroyed in reverse, so the scripted dialogs are in
// place before the form exists and outlast it.
struct Window {
    ScriptedDialogs dialogs;
    TTS_Main form;

    explicit Window(int language = 2) {
        form.SetLanguage(language);
        form.FillOutputList(6);
        form.show();
        // Without activation the edits get no focus events, and the commits under test hang on
        // those.
        QApplication::setActiveWindow(&form);
        // A constructor can't use ASSERT, which returns from a void function, so a window that
        // doesn't become active is only recorded here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Assigning the block alone doesn't change what is shown; ReloadFromBlock brings the edits and
    // lists in line with it.
    void load(const IpOutputBlock& b) {
        form.Block = b;
        form.ReloadFromBlock();
    }
    int base(int output) const { return IpOutputBlock::OutputBase(output); }

    // Types into an edit from its start, replacing its text.
    static void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        // Typing an empty text would send no key and leave the selected text in place, so Delete
        // is needed to clear the edit.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    static void typeIp(TIPEdit* ip, const QString& text) {
        // Selects the first of the IP edit's fields, so that the digits typed next replace the old
        // ones.
        ip->Field(0)->EnterSelected();
        // Each key to the field that has the focus: the caret moves on.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // Moves the focus on, as a click on another control does, and lets
    // what that posted run.
    void leave() {
        // Only the focus goes to "Send", there is no click, so no callback runs. The edit left
        // behind commits its text as it loses the focus.
        form.Button3->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    void clickItem(plat::TTreeView* list, int row) {
        // The assertion leaves only this helper and not the calling test, but it prevents the use
        // of a null node below.
        plat::TTreeNode* node = list->Items.Item(row);
        ASSERT_NE(node, nullptr);
        const QRect r = list->visualItemRect(node);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
        QApplication::processEvents();
    }
    void clickBox(int program) {
        plat::TTreeNode* node = form.ChanelList->Items.Item(program);
        ASSERT_NE(node, nullptr);
        const QRect box = form.ChanelList->StateImageRect(node);
        // An entry without a state image has no box to hit, and the click would land somewhere
        // else.
        ASSERT_TRUE(box.isValid());
        QTest::mouseClick(form.ChanelList->viewport(), Qt::LeftButton, {}, box.center());
    }
    QStringList pidList() const {
        QStringList out;
        // Collects the entries from top to bottom as shown, which need not be the order in the
        // block.
        for (plat::TTreeNode* n = form.PIDList->Items.GetFirstNode(); n; n = n->getNextSibling())
            out << n->Text();
        return out;
    }
    QString checks() const {
        QString out;
        // Builds one digit per program in list order, 1 for unchecked and 2 for checked: "21"
        // means that the first of two programs is checked.
        for (plat::TTreeNode* n = form.ChanelList->Items.GetFirstNode(); n; n = n->getNextSibling())
            out += QString::number(n->StateIndex());
        return out;
    }
};

} // namespace

TEST(OutputWindow, ControlsTagsAndTextsInBothLanguages) {
    struct Row {
        const char* name;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {"Label3", "IP address of the machine", "本机IP地址"},
        {"Label37", "Subnet mask", "子网掩码"},
        {"Label36", "Gateway address", "网关地址"},
        {"Label40", "Source MAC address", "源的MAC地址"},
        {"Label7", "Application Protocol", "应用协议"},
        {"Label4", "Standard", "制式"},
        {"Button3", "Send", "发送"},
        {"Label34", "Destination IP address", "目标IP地址"},
        {"Label6", "Destination port", "目标端口"},
        {"Label5", "Destination MAC address", "目标MAC地址"},
        {"GroupBox1", "Output", "输出"},
        {"Label1", "Number of Outputs", "输出数量"},
        {"GroupBox3", "Parameter", "参数"},
        {"CheckBox1", "Open", "开启"},
        {"Label35", "Destination IP", "目标IP"},
        {"Label39", "Destination MAC address", "目标MAC地址"},
        {"Label38", "Destination port", "目标端口"},
        {"Button1", "Add", "添加"},
        {"Button2", "Delete", "删除"},
        {"Button4", "Clear All", "全部删除"},
        {"GroupBox2", "TS output parameters", "TS 输出参数"},
        {"GroupBox4", "PID", "PID"},
        {"Label8", "6", "6"},
        {"Label2", "OFF", "OFF"},
        {"Label9", "Up to 100 / Current 0", "Up to 100 / Current 0"},
    };
    // Picks the caption by widget type. Any other type gives "?", which matches no expected text
    // and so fails with the name of the row.
    auto caption = [](QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            return g->title();
        return QStringLiteral("?");
    };
    // 1 is Chinese and 2 English; 3 stands for a value outside the two, which must give English as
    // well.
    for (int language : {1, 2, 3}) {
        TTS_Main form;
        form.SetLanguage(language);
        for (const Row& r : rows) {
            auto* w = form.findChild<QWidget*>(r.name);
            ASSERT_NE(w, nullptr) << r.name;
            EXPECT_EQ(caption(w), QString::fromUtf8(language == 1 ? r.chinese : r.english))
                << r.name << " language " << language;
        }
    }

    // A second form on which neither a language nor a block is set, to check the values it starts
    // with.
    TTS_Main form;
    EXPECT_EQ(form.size(), QSize(841, 428));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // An empty label of 9 by 13 pixels: nothing to see, but a double click on it fills in the test
    // values.
    EXPECT_EQ(form.Label10->size(), QSize(9, 13));
    EXPECT_TRUE(form.Label10->text().isEmpty());
    struct Initial {
        QWidget* w;
        QString text;
        int tag;
    };
    // Tags count from 0 within each kind of edit: five IP edits, three MAC edits, two port edits.
    const Initial initial[] = {
        {form.IPEdit1, "0.0.0.0", 0},       {form.IPEdit3, "0.0.0.0", 1},   {form.IPEdit4, "0.0.0.0", 2},
        {form.IPEdit5, "0.0.0.0", 3},       {form.IPEdit2, "1.1.1.1", 4},   {form.MaskEdit2, "01-02-03-04-05-06", 0},
        {form.MaskEdit3, "00-00-00-00-00-00", 1}, {form.MaskEdit1, "  -  -  -  -  -  ", 2}, {form.Edit2, "3000", 0},
        {form.Edit30, "3000", 1},
    };
    for (const Initial& i : initial) {
        // The IP edit isn't derived from the plain edit, so it is told apart by a cast, and its
        // tag is read as a Qt property instead of a member.
        if (auto* ip = dynamic_cast<TIPEdit*>(i.w)) {
            EXPECT_EQ(ip->IPString(), i.text) << ip->objectName().toStdString();
            EXPECT_EQ(ip->property("Tag").toInt(), i.tag);
        } else {
            auto* e = dynamic_cast<plat::TEdit*>(i.w);
            auto* m = dynamic_cast<plat::TMaskEdit*>(i.w);
            // A mask edit is also a plain edit, so e is set for both kinds; m is preferred where
            // it exists so that the mask edit's own Text() is called.
            EXPECT_EQ(m ? m->Text() : e->Text(), i.text) << e->objectName().toStdString();
            EXPECT_EQ(e->Tag, i.tag) << e->objectName().toStdString();
        }
    }
    for (plat::TMaskEdit* m : {form.MaskEdit1, form.MaskEdit2, form.MaskEdit3}) {
        EXPECT_EQ(m->EditMask(), "!AA-AA-AA-AA-AA-AA;");
        // Six pairs of digits and five dashes: 6 * 2 + 5 = 17.
        EXPECT_EQ(m->maxLength(), 17);
    }
    EXPECT_FALSE(form.MaskEdit2->isEnabled());
    // Four characters hold the widest PID, and the five of Edit2 the largest port, 65535. Five
    // digits can still exceed the range, so the commit has to check the number.
    EXPECT_EQ(form.Edit1->MaxLength(), 4);
    EXPECT_EQ(form.Edit2->MaxLength(), 5);
    EXPECT_EQ(form.ComboBox3->Text(), "RTP");
    EXPECT_EQ(form.ComboBox2->Text(), "IPTV");
    // Both tabs stay hidden because the page isn't chosen by the user directly but follows the
    // standard.
    EXPECT_FALSE(form.PageControl1->TabVisible(form.TabSheet1));
    EXPECT_FALSE(form.PageControl1->TabVisible(form.TabSheet2));
}

TEST(OutputWindow, OutputsListedAndTheFirstLoadedShown) {
    Window w;
    EXPECT_EQ(w.form.SelectList->Items.Count(), 6);
    EXPECT_EQ(w.form.SelectList->Items.Item(5)->Text(), "IP 6");
    // Filling the list selects nothing; the first load is what selects output 0.
    EXPECT_EQ(w.form.SelectedOutput(), -1);
    // IPTV is the design standard: its page is the one shown.
    EXPECT_TRUE(w.form.TabSheet1->isVisible());

    IpOutputBlock b = fixture();
    // The fixture's standard is IPTV, which is also the design value. Changing it to 0, DVB, makes
    // the load visibly switch the page.
    b.Bytes[off::Standard] = 0;
    w.load(b);
    EXPECT_EQ(w.form.SelectedOutput(), 0);
    EXPECT_TRUE(w.form.Loaded);
    EXPECT_EQ(w.form.GroupBox3->title(), "IP 1: Parameter");
    EXPECT_EQ(w.form.IPEdit1->IPString(), "192.168.0.2");
    EXPECT_EQ(w.form.IPEdit3->IPString(), "255.255.255.0");
    EXPECT_EQ(w.form.IPEdit4->IPString(), "192.168.0.1");
    EXPECT_EQ(w.form.MaskEdit2->Text(), "A0-B1-C2-D3-E4-F5");
    EXPECT_EQ(w.form.ComboBox3->Text(), "UDP");
    EXPECT_EQ(w.form.ComboBox2->Text(), "DVB");
    EXPECT_EQ(w.form.IPEdit5->IPString(), "224.1.2.3");
    EXPECT_EQ(w.form.MaskEdit3->Text(), "01-02-03-04-05-06");
    EXPECT_EQ(w.form.Edit2->Text(), "1234");
    EXPECT_EQ(w.form.IPEdit2->IPString(), "239.0.0.1");
    EXPECT_EQ(w.form.MaskEdit1->Text(), "00-11-22-33-44-00");
    EXPECT_EQ(w.form.Edit30->Text(), "5000");
    EXPECT_TRUE(w.form.CheckBox1->Checked());
    EXPECT_EQ(w.form.Label2->text(), "ON");
    // The block holds 0100 and then 0200. On a load the list shows the last stored PID at the top.
    EXPECT_EQ(w.pidList(), (QStringList{"0200", "0100"}));
    EXPECT_EQ(w.form.Label9->text(), "Current 2/ MAX 100");

    // The pages follow the standard with their tabs hidden: the load, the
    // user's pick in the combo box.
    EXPECT_TRUE(w.form.TabSheet2->isVisible());
    EXPECT_FALSE(w.form.TabSheet1->isVisible());
    w.form.ComboBox2->setFocus();
    // Down moves from DVB at index 0 to IPTV at index 1. A pick by key must switch the page and
    // store the index as the standard byte.
    QTest::keyClick(w.form.ComboBox2, Qt::Key_Down);
    EXPECT_EQ(w.form.ComboBox2->ItemIndex(), 1);
    EXPECT_TRUE(w.form.TabSheet1->isVisible());
    EXPECT_EQ(w.form.Block.Bytes[off::Standard], 1);
    QTest::keyClick(w.form.ComboBox3, Qt::Key_Down);
    w.form.ComboBox3->setFocus();
    QTest::keyClick(w.form.ComboBox3, Qt::Key_Down);
    EXPECT_EQ(w.form.Block.Bytes[off::Protocol], 1);

    // Another output, picked by the user; the open check box closes it.
    w.clickItem(w.form.SelectList, 3);
    EXPECT_EQ(w.form.SelectedOutput(), 3);
    EXPECT_EQ(w.form.GroupBox3->title(), "IP 4: Parameter");
    // Output 3 got the address ending in 3 + 1 = 4 from the fixture, so the edits now show the
    // output just picked.
    EXPECT_EQ(w.form.IPEdit2->IPString(), "239.0.0.4");
    EXPECT_TRUE(w.pidList().isEmpty());
    EXPECT_EQ(w.form.Label9->text(), "Current 0/ MAX 100");
    QTest::mouseClick(w.form.CheckBox1, Qt::LeftButton);
    EXPECT_FALSE(w.form.Block.Open(3));
    EXPECT_EQ(w.form.Label2->text(), "OFF");
    // Closing an output disables whatever edits its contents, lists included. The check box isn't
    // among them, since it is needed to open the output again.
    for (QWidget* c : std::initializer_list<QWidget*>{w.form.ChanelList, w.form.PIDList, w.form.IPEdit2,
                                                      w.form.MaskEdit1, w.form.Edit30, w.form.Edit1, w.form.Button1,
                                                      w.form.Button2, w.form.Button4})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    QTest::mouseClick(w.form.CheckBox1, Qt::LeftButton);
    EXPECT_TRUE(w.form.Block.Open(3));
    EXPECT_TRUE(w.form.Edit1->isEnabled());

    // A language given as Chinese names the group in Chinese.
    Window cn(1);
    // The language reaches texts put together at run time too, such as the group title and the PID
    // counter, and not just fixed captions.
    cn.load(fixture());
    EXPECT_EQ(cn.form.GroupBox3->title(), "IP 1: 参数");
    EXPECT_EQ(cn.form.Label9->text(), "当前 2/ 最多 100");
}

// Each row types into one of the two port edits and leaves it, then compares the text shown, the
// stored port and the message.
TEST(OutputWindow, PortCommits) {
    struct Row {
        const char* what;
        bool output; // Edit30 (the selected output) or Edit2 (DVB)
        const char* typed;
        const char* shown;  // text afterwards
        int stored;         // the port in the block afterwards
        bool message;       // "input" shown
    };
    const Row rows[] = {
        {"largest", true, "65535", "65535", 65535, false},
        {"too large", true, "70000", "3000", 5003, true},
        {"emptied", true, "", "3000", 5003, false},
        {"zero", true, "0", "0", 0, false},
        {"dvb", false, "65535", "65535", 65535, false},
        {"dvb too large", false, "99999", "3000", 1234, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new window for each row, so the dialog count starts at zero and no text from the row
        // before is left in an edit.
        Window w;
        w.load(fixture());
        w.clickItem(w.form.SelectList, 3);
        plat::TEdit* edit = r.output ? w.form.Edit30 : w.form.Edit2;
        // The fixture's standard shows the IPTV page. The DVB port edit is on page 0, and an edit
        // on a hidden page can't take the focus.
        if (!r.output)
            w.form.PageControl1->SetActivePageIndex(0);
        const int offset = r.output ? w.base(3) + off::OutPort : off::DvbPort;
        Window::type(edit, r.typed);
        w.leave();
        // After a refused or empty entry the edit shows 3000 while the block keeps its port:
        // typing 70000 for output 3 leaves 5003 stored. The text shown is then not what the block
        // holds.
        EXPECT_EQ(edit->Text(), r.shown);
        EXPECT_EQ(w.form.Block.Port(offset), r.stored);
        if (r.message) {
            ASSERT_EQ(w.dialogs.count(), 1u);
            EXPECT_EQ(w.dialogs.last().text, "please input correct value !");
            EXPECT_EQ(w.dialogs.last().caption, "Device Management Software");
            EXPECT_EQ(w.dialogs.last().icon, plat::MsgIcon::Error);
            // After the message the focus is back in the edit, although the test had moved it to
            // "Send".
            EXPECT_TRUE(edit->hasFocus());
        } else {
            // This covers the emptied edit as well: it falls back to 3000 without a message.
            EXPECT_EQ(w.dialogs.count(), 0u);
        }
    }
    // "65535" goes in high byte first.
    Window w;
    w.load(fixture());
    Window::type(w.form.Edit30, "65535");
    w.leave();
    EXPECT_EQ(w.form.Block.Bytes[std::size_t(w.base(0) + off::OutPort)], 0xFF);
    EXPECT_EQ(w.form.Block.Bytes[std::size_t(w.base(0) + off::OutPort + 1)], 0xFF);
}

// Types good and bad characters mixed and checks what gets through: hex digits in the PID edit,
// decimal digits in the port edits.
TEST(OutputWindow, KeysTheEditsSwallow) {
    Window w;
    w.load(fixture());
    struct Row {
        QLineEdit* edit;
        const char* typed;
        const char* text;
    };
    const Row rows[] = {
        {w.form.Edit1, "1g-.fZ", "1f"},
        {w.form.Edit30, "8a0.-0Z", "800"},
        {w.form.Edit2, "4x-4", "44"},
    };
    for (const Row& r : rows) {
        Window::type(r.edit, r.typed);
        EXPECT_EQ(r.edit->text(), r.text) << r.edit->objectName().toStdString();
    }
    w.form.MaskEdit1->setFocus();
    w.form.MaskEdit1->setCursorPosition(0);
    // "z" and "g" are swallowed without moving the caret, so "ab" lands on the first two digits.
    // The case stays as typed.
    QTest::keyClicks(w.form.MaskEdit1, "zgab");
    EXPECT_EQ(w.form.MaskEdit1->Text(), "ab-11-22-33-44-00");
    // Enter in a port edit moves the focus on, and commits it.
    Window::type(w.form.Edit30, "6000");
    // There is no call of leave() here: Return alone has to move the focus, and losing the focus
    // stores the port.
    QTest::keyClick(w.form.Edit30, Qt::Key_Return);
    EXPECT_FALSE(w.form.Edit30->hasFocus());
    EXPECT_EQ(w.form.Block.Port(w.base(0) + off::OutPort), 6000);
}

// Checks that each address edit writes to its own place in the block, which also proves the link
// between control and offset.
TEST(OutputWindow, AddressCommits) {
    Window w;
    w.load(fixture());
    struct Row {
        TIPEdit* edit;
        int offset;
    };
    const Row rows[] = {
        {w.form.IPEdit1, off::LocalIp}, {w.form.IPEdit3, off::SubnetMask}, {w.form.IPEdit4, off::Gateway},
        {w.form.IPEdit5, off::DvbIp},   {w.form.IPEdit2, w.base(0) + off::OutIp},
    };
    // IPEdit5 is on the DVB page and IPEdit2 on the IPTV page, and only edits on the visible page
    // can be typed into. So the DVB address goes first, and the loop skips it after the page
    // change.
    w.form.PageControl1->SetActivePageIndex(0);
    // The dots are typed as well: they move the caret on after two digits, when the field isn't
    // yet full.
    Window::typeIp(w.form.IPEdit5, "10.20.30.40");
    w.leave();
    w.form.PageControl1->SetActivePageIndex(1);
    for (const Row& r : rows) {
        if (r.edit == w.form.IPEdit5)
            continue;
        Window::typeIp(r.edit, "10.20.30.40");
        w.leave();
    }
    // Compared only after all edits are done, so an edit that wrote over the place of an earlier
    // one would be caught.
    for (const Row& r : rows)
        EXPECT_EQ(w.form.Block.Ip(r.offset), (IpAddress{10, 20, 30, 40})) << r.edit->objectName().toStdString();

    // A field flagged invalid reads "255" alone: nothing stored, a clear error.
    const IpOutputBlock before = w.form.Block;
    QStringList errors;
    // Runs while the field is still flagged, which is the moment when the text reads "255".
    // Calling the exit handler from here tests a commit at exactly that time.
    w.form.IPEdit1->OnError = [&](TIPEdit* ip, int) {
        EXPECT_EQ(ip->IPString(), "255");
        // Caught on the spot, so the error's text can be compared and no dialog is shown; the
        // dialog count at the end of the test stays zero.
        try {
            w.form.IPEdit1Exit(ip);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    };
    // 300 is above the 255 a field may hold, so setting it raises OnError.
    w.form.IPEdit1->Field(2)->setText("300");
    EXPECT_EQ(errors, QStringList{"Please enter a valid IP address!"});
    EXPECT_EQ(w.form.Block.Bytes, before.Bytes);

    // The MAC edits, by the user.
    struct MacRow {
        plat::TMaskEdit* edit;
        int offset;
    };
    // The source MAC edit starts disabled and couldn't take the focus without this.
    w.form.MaskEdit2->SetEnabled(true);
    for (const MacRow& r : {MacRow{w.form.MaskEdit2, off::SourceMac}, MacRow{w.form.MaskEdit1, w.base(0) + off::OutMac}}) {
        // Only the twelve digits are typed; the mask already has the dashes and the caret steps
        // over them.
        Window::type(r.edit, "0a1b2c3d4e5f");
        w.leave();
        EXPECT_EQ(w.form.Block.Mac(r.offset), (MacAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    }
    EXPECT_EQ(w.dialogs.count(), 0u);
}

TEST(OutputWindow, IncompleteMacKeepsTheFocusAndStoresNothing) {
    QStringList host;
    // Stands in for the handler of a host program. It must stay unused, because the window's own
    // handler turns the MAC error into a dialog.
    const plat::ExceptionHandler previous =
        plat::setApplicationExceptionHandler([&](std::exception_ptr) { host << "host"; });
    {
        Window w;
        w.load(fixture());
        const IpOutputBlock before = w.form.Block;
        w.form.MaskEdit1->setFocus();
        w.form.MaskEdit1->setCursorPosition(0);
        // Each Delete blanks one digit and leaves the mask's length as it is, so the text is now
        // incomplete though the remaining digits are right.
        QTest::keyClick(w.form.MaskEdit1, Qt::Key_Delete);
        QTest::keyClick(w.form.MaskEdit1, Qt::Key_Delete);
        w.leave();
        ASSERT_EQ(w.dialogs.count(), 1u);
        EXPECT_EQ(w.dialogs.last().text, " Please enter a valid MAC address!");
        EXPECT_EQ(w.dialogs.last().caption, "Device Management Software");
        EXPECT_TRUE(w.form.MaskEdit1->hasFocus());
        // The five complete groups aren't stored either: a MAC address goes in whole or not at
        // all.
        EXPECT_EQ(w.form.Block.Bytes, before.Bytes);

        // A switch of outputs is refused while it stays so.
        w.clickItem(w.form.SelectList, 2);
        // The click on another output is turned down, otherwise the edits would be reloaded and
        // the unfinished text lost.
        EXPECT_EQ(w.form.SelectedOutput(), 0);
        EXPECT_EQ(w.form.Block.Bytes, before.Bytes);

        // Finished, it goes in.
        w.form.MaskEdit1->setFocus();
        w.form.MaskEdit1->setCursorPosition(0);
        // Fills just the two blanks left by the Deletes, which makes the address complete again.
        QTest::keyClicks(w.form.MaskEdit1, "77");
        w.leave();
        EXPECT_EQ(w.form.Block.Bytes[std::size_t(w.base(0) + off::OutMac)], 0x77);
        // The first message came from leaving the edit and the second from the attempt to switch;
        // the last leave added none.
        EXPECT_EQ(w.dialogs.count(), 2u);

        // A text that is not hex (pasted) stores nothing and refuses a
        // switch too.
        w.dialogs.clear();
        // Set from code while the focus is elsewhere, so no exit event comes with it. The text has
        // the right length, and only "zz" makes it invalid.
        w.form.MaskEdit1->SetText("zz-11-22-33-44-55");
        const IpOutputBlock kept = w.form.Block;
        w.clickItem(w.form.SelectList, 2);
        EXPECT_EQ(w.form.SelectedOutput(), 0);
        EXPECT_EQ(w.form.Block.Bytes, kept.Bytes);
        // The edit didn't have the focus, so nothing was left and no message appears: the switch
        // is refused silently by its own check.
        EXPECT_EQ(w.dialogs.count(), 0u);
        // Entering and leaving the edit runs the normal commit, which does show the message for
        // the same text.
        w.form.MaskEdit1->setFocus();
        w.leave();
        EXPECT_EQ(w.dialogs.last().text, " Please enter a valid MAC address!");
        EXPECT_EQ(w.form.Block.Bytes, kept.Bytes);
    }
    // Not one of the errors above got through to the host's handler.
    EXPECT_TRUE(host.isEmpty());
    plat::setApplicationExceptionHandler(previous);
}

// Switching outputs normally stores the edits of the output being left. Before the first load they
// hold only design values, which must not get into the block.
TEST(OutputWindow, SwitchingOutputsCommitsOnlyAfterTheFirstLoad) {
    Window w;
    // Before any load: an edit changed, a switch, nothing stored.
    w.form.SelectList->SetSelected(w.form.SelectList->Items.Item(0));
    w.form.Edit30->SetText("7000");
    w.clickItem(w.form.SelectList, 1);
    EXPECT_EQ(w.form.SelectedOutput(), 1);
    // Compared with a new block: the 7000 typed for output 0 was dropped by the switch.
    EXPECT_EQ(w.form.Block.Bytes, IpOutputBlock().Bytes);

    // Loaded: the edits of the output left go into the block.
    w.load(fixture());
    // A load keeps an output that is already selected; it picks output 0 only when there is no
    // selection.
    EXPECT_EQ(w.form.SelectedOutput(), 1);
    w.form.Edit30->SetText("7001");
    // Both edits are changed from code, without focus, so only the switch itself can store them.
    w.form.IPEdit2->SetIPString("9.9.9.9");
    w.clickItem(w.form.SelectList, 4);
    EXPECT_EQ(w.form.SelectedOutput(), 4);
    EXPECT_EQ(w.form.Block.Port(w.base(1) + off::OutPort), 7001);
    EXPECT_EQ(w.form.Block.Ip(w.base(1) + off::OutIp), (IpAddress{9, 9, 9, 9}));
    // The edit shows output 4's own port from the fixture, 5000 + 4, and not the 7001 stored for
    // the output just left.
    EXPECT_EQ(w.form.Edit30->Text(), "5004");
}

TEST(OutputWindow, PidsAddedDeletedAndCleared) {
    Window w;
    w.load(fixture());
    // Output 1 has no PIDs in the fixture, so the slots can be checked from the first one on.
    w.clickItem(w.form.SelectList, 1);
    struct Row {
        const char* typed;
        const char* shown; // Edit1 afterwards
        bool added;
    };
    // An accepted PID stays in the edit in its padded form, a refused one empties the edit. The
    // last two rows both mean 0100, and both are stored.
    const Row rows[] = {
        {"1f", "", false}, {"20", "0020", true}, {"abc", "0abc", true}, {"1FFF", "", false}, {"0100", "0100", true},
        {"100", "0100", true},
    };
    for (const Row& r : rows) {
        // Cleared in each round so that the count below belongs to this row alone.
        w.dialogs.clear();
        Window::type(w.form.Edit1, r.typed);
        QTest::mouseClick(w.form.Button1, Qt::LeftButton);
        EXPECT_EQ(w.form.Edit1->Text(), r.shown) << r.typed;
        EXPECT_EQ(w.dialogs.count(), r.added ? 0u : 1u) << r.typed;
        if (!r.added) {
            EXPECT_EQ(w.dialogs.last().text, "Please enter the correct Pid!");
        }
    }
    // A PID added by hand goes to the bottom of the list, so list and block have the same order
    // for now. Lowercase input is shown in uppercase.
    EXPECT_EQ(w.pidList(), (QStringList{"0020", "0ABC", "0100", "0100"}));
    EXPECT_EQ(w.form.Block.PidTexts(1), (QStringList{"0020", "0ABC", "0100", "0100"}));
    // 0ABC is the second PID. At two bytes each its slot starts at offset 2, high byte first.
    EXPECT_EQ(w.form.Block.Bytes[std::size_t(w.base(1) + off::OutPids + 2)], 0x0A);
    EXPECT_EQ(w.form.Block.Bytes[std::size_t(w.base(1) + off::OutPids + 3)], 0xBC);
    EXPECT_EQ(w.form.Label9->text(), "Current 4/ MAX 100");

    // Deleting the last entry of a twice-stored PID removes the first copy.
    w.clickItem(w.form.PIDList, 3);
    // A click on an entry copies it into the PID edit.
    EXPECT_EQ(w.form.Edit1->Text(), "0100");
    QTest::mouseClick(w.form.Button2, Qt::LeftButton);
    EXPECT_EQ(w.form.Block.PidTexts(1), (QStringList{"0020", "0ABC", "0100"}));
    w.clickItem(w.form.PIDList, 0);
    QTest::mouseClick(w.form.Button2, Qt::LeftButton);
    EXPECT_EQ(w.form.Block.PidTexts(1), (QStringList{"0ABC", "0100"}));
    EXPECT_EQ(w.form.Label9->text(), "Current 2/ MAX 100");

    // Selected again, the list runs from the last stored to the first.
    w.clickItem(w.form.SelectList, 0);
    w.clickItem(w.form.SelectList, 1);
    // The load order is the reverse of the block's, so after a switch away and back the entry that
    // was at the bottom is at the top.
    EXPECT_EQ(w.pidList(), (QStringList{"0100", "0ABC"}));

    QTest::mouseClick(w.form.Button4, Qt::LeftButton);
    EXPECT_TRUE(w.pidList().isEmpty());
    EXPECT_EQ(w.form.Block.PidCount(1), 0);
    const auto slotsStart = w.form.Block.Bytes.begin() + w.base(1) + off::OutPids;
    // 100 slots of two bytes each: clearing sets the slots to zero and not just the count.
    EXPECT_TRUE(std::all_of(slotsStart, slotsStart + 200, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(w.form.Label9->text(), "Current 0/ MAX 100");
}

TEST(OutputWindow, AnOutputNeverHoldsMoreThan100Pids) {
    Window w;
    IpOutputBlock b = fixture();
    // The fixture already stored two PIDs, so 98 more, 0x302 to 0x363, make exactly 100. None of
    // them belongs to the programs listed below.
    for (int i = 2; i < MaxPids; ++i)
        b.AddPid(0, uint16_t(0x300 + i));
    w.load(b);
    w.form.LoadProgramList({"one|0101", "two|0102|0103"}, true);
    EXPECT_EQ(w.checks(), "11");
    ASSERT_EQ(w.form.Block.PidCount(0), 100);
    const IpOutputBlock full = w.form.Block;

    // 0500 is a valid PID, so it can be refused only for lack of room.
    Window::type(w.form.Edit1, "0500");
    QTest::mouseClick(w.form.Button1, Qt::LeftButton);
    ASSERT_EQ(w.dialogs.count(), 1u);
    EXPECT_EQ(w.dialogs.last().text, "An output holds at most 100 PIDs!");
    EXPECT_EQ(w.form.Block.Bytes, full.Bytes);
    // The list must not gain an entry that the block refused.
    EXPECT_EQ(w.pidList().size(), 100);

    // A program that does not fit: its check is undone.
    w.clickBox(1);
    EXPECT_EQ(w.dialogs.count(), 2u);
    EXPECT_EQ(w.dialogs.last().text, "An output holds at most 100 PIDs!");
    EXPECT_EQ(w.checks(), "11");
    EXPECT_EQ(w.form.Block.Bytes, full.Bytes);

    // With room for one, the one-PID program fits, the two-PID one not.
    w.clickItem(w.form.PIDList, 0);
    // Entry 0 is the last PID stored, 0363, because the list was filled by a load. One slot is
    // free now.
    QTest::mouseClick(w.form.Button2, Qt::LeftButton);
    w.clickBox(1);
    EXPECT_EQ(w.checks(), "11");
    // Two PIDs don't fit into one slot, so neither is stored: the count stays at 99 and isn't
    // filled up with the first of them.
    EXPECT_EQ(w.form.Block.PidCount(0), 99);
    w.clickBox(0);
    EXPECT_EQ(w.checks(), "21");
    EXPECT_EQ(w.form.Block.PidCount(0), 100);
    // The freed slot at the end takes the new PID, since PIDs are appended.
    EXPECT_EQ(w.form.Block.PidTexts(0).last(), "0101");
}

TEST(OutputWindow, ProgramsCheckedAndUnchecked) {
    Window w;
    w.load(fixture());
    // Covers a shared PID, a program without PIDs, one without a name, one with a bad PID, an
    // empty line and a quoted bar. The empty line makes no entry, so seven lines give six
    // programs.
    const QStringList lines = {"news|0100|0200", "radio|0100|0300", "movies", "|0300", "bad|01G0|0400",
                               "", "\"a|b\"|0200"};
    w.form.LoadProgramList(lines, true);
    ASSERT_EQ(w.form.ChanelList->Items.Count(), 6);
    EXPECT_EQ(w.form.ChanelList->Items.Item(3)->Text(), "");
    EXPECT_EQ(w.form.ChanelList->Items.Item(5)->Text(), "a|b");
    // Output 0 holds 0100 and 0200: news, movies (no PIDs) and "a|b".
    EXPECT_EQ(w.checks(), "212112");

    // Checking appends every PID, even those stored already, at the top.
    w.clickBox(1);
    // Only the clicked mark changes. The unnamed program needs just 0300, which is now stored, yet
    // it stays at 1 until the marks are computed again.
    EXPECT_EQ(w.checks(), "222112");
    EXPECT_EQ(w.form.Block.PidTexts(0), (QStringList{"0100", "0200", "0100", "0300"}));
    EXPECT_EQ(w.pidList(), (QStringList{"0300", "0100", "0200", "0100"}));
    // Unchecking removes one stored copy of each.
    w.clickBox(0);
    // The block held 0100, 0200, 0100, 0300. Removing the first 0100 and the first 0200 leaves the
    // copy of 0100 that "radio" had added.
    EXPECT_EQ(w.form.Block.PidTexts(0), (QStringList{"0100", "0300"}));
    EXPECT_EQ(w.pidList(), (QStringList{"0300", "0100"}));
    // The last program still shows 2 although its 0200 is gone: as above, a click doesn't compute
    // the other marks again.
    EXPECT_EQ(w.checks(), "122112");

    // A program whose PID texts are not all four hex digits stores none.
    const IpOutputBlock before = w.form.Block;
    w.clickBox(4);
    EXPECT_EQ(w.dialogs.last().text, "Please enter the correct Pid!");
    // The click had set the mark; after the refusal it must be back at unchecked. 0400 alone would
    // be valid but isn't stored either.
    EXPECT_EQ(w.form.ChanelList->Items.Item(4)->StateIndex(), 1);
    EXPECT_EQ(w.form.Block.Bytes, before.Bytes);

    // Marks are recomputed on selection; code changes fire nothing.
    w.clickItem(w.form.SelectList, 2);
    // Output 2 holds no PIDs, so only "movies", which needs none, is checked.
    EXPECT_EQ(w.checks(), "112111");
    w.clickItem(w.form.SelectList, 0);
    // Output 0 holds 0100 and 0300. That completes "radio" and the unnamed program, while "news"
    // and the last one lack 0200.
    EXPECT_EQ(w.checks(), "122211");
    // Setting the marks from code must not act like a click on them, or each switch of outputs
    // would add and remove PIDs.
    EXPECT_EQ(w.form.Block.PidTexts(0), (QStringList{"0100", "0300"}));
    // Appended without clearing.
    w.form.LoadProgramList({"extra|0300"}, false);
    EXPECT_EQ(w.checks(), "1222112");
    // One set of PIDs per entry in the list, in step with it, also after appending.
    EXPECT_EQ(w.form.ProgramPids.size(), 7u);
}

TEST(OutputWindow, TestValuesLeavePidsAndOpenFlagsAlone) {
    Window w;
    IpOutputBlock b = fixture();
    // One output is closed beforehand, so that a routine which opened all of them would be
    // noticed.
    b.SetOpen(2, false);
    w.load(b);
    QTest::mouseDClick(w.form.Label10, Qt::LeftButton);
    // Starts from the loaded block and changes only what the double click may write. The local IP,
    // the source MAC, the standard, the PIDs and the open flags must therefore come out as they
    // were.
    IpOutputBlock expected = b;
    expected.SetIp(off::Gateway, {255, 255, 255, 255});
    expected.SetIp(off::SubnetMask, {255, 255, 255, 0});
    expected.SetIp(off::DvbIp, {239, 1, 1, 1});
    expected.SetMac(off::DvbMac, {0x01, 0x00, 0x5E, 0x01, 0x01, 0x01});
    expected.SetPort(off::DvbPort, 3000);
    for (int i = 0; i < OutputCount; ++i) {
        expected.SetIp(w.base(i) + off::OutIp, {239, 1, 1, 1});
        expected.SetMac(w.base(i) + off::OutMac, {0x01, 0x00, 0x5E, 0x01, 0x01, 0x01});
        // Each output gets a port of its own, from 4000 for the first to 9000 for the sixth.
        expected.SetPort(w.base(i) + off::OutPort, uint16_t(4000 + 1000 * i));
    }
    EXPECT_EQ(w.form.Block.Bytes, expected.Bytes);
    // The edits must follow the block at once, or leaving one of them would write its old text
    // back.
    EXPECT_EQ(w.form.Edit30->Text(), "4000");
    EXPECT_EQ(w.form.IPEdit4->IPString(), "255.255.255.255");
    EXPECT_EQ(w.form.MaskEdit1->Text(), "01-00-5E-01-01-01");
}

// With two windows open, an error raised in the first is shown through the dialogs installed last,
// but the focus still returns to the edit at fault.
TEST(OutputWindow, TheLastWindowTakesWhatAllRaise) {
    Window first;
    first.load(fixture());
    Window second;
    QStringList shownWhileFocused;
    first.dialogs.service().onShown = [&](const auto&) { shownWhileFocused << "first"; };
    second.dialogs.service().onShown = [&](const auto&) { shownWhileFocused << "second"; };
    // The second fixture's dialog service is the one installed now.
    QApplication::setActiveWindow(&first.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first.form));
    first.form.MaskEdit1->setFocus();
    first.form.MaskEdit1->setCursorPosition(0);
    QTest::keyClick(first.form.MaskEdit1, Qt::Key_Delete);
    first.leave();
    ASSERT_EQ(second.dialogs.count(), 1u);
    EXPECT_EQ(second.dialogs.last().text, " Please enter a valid MAC address!");
    EXPECT_TRUE(first.form.MaskEdit1->hasFocus());
}

TEST(OutputWindow, SendCallsTheCallbackHeldAtTheClick) {
    // Static, so that the lambda below can count without a capture and stay convertible to a plain
    // function pointer.
    static int calls = 0;
    Window w;
    // Clicked before this test sets a callback: it must do nothing, and the count below would show
    // an extra call.
    QTest::mouseClick(w.form.Button3, Qt::LeftButton);
    SetOnSend([] { ++calls; });
    QTest::mouseClick(w.form.Button3, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // The callback is kept outside the window and would outlive this test, so it is taken away
    // again.
    SetOnSend(nullptr);
}

// Values from the device that aren't in the combo boxes must survive a load, so that sending the
// block back doesn't change them.
TEST(OutputWindow, StandardAndProtocolTheListsDoNotKnowStayAsTheyCame) {
    Window w;
    IpOutputBlock b = fixture();
    b.Bytes[off::Standard] = 5;
    b.Bytes[off::Protocol] = 7;
    w.load(b);
    // An index of -1 means no entry is selected. It must not be written back, or the standard byte
    // 5 would be lost.
    EXPECT_EQ(w.form.ComboBox2->ItemIndex(), -1);
    EXPECT_EQ(w.form.ComboBox3->ItemIndex(), -1);
    EXPECT_EQ(w.form.Block.Bytes, b.Bytes);
    // The user's pick stores it.
    w.form.ComboBox2->setFocus();
    QTest::keyClick(w.form.ComboBox2, Qt::Key_Down);
    // Compared with the index the combo box has now, so the test doesn't depend on which entry
    // Down picks when none was selected.
    EXPECT_EQ(w.form.Block.Bytes[off::Standard], w.form.ComboBox2->ItemIndex());
}

// The window's three lists have no popup menu: a right click on every entry
// of each opens none and changes nothing (selection, checks, PIDs, block).
TEST(OutputWindow, ARightClickOnAnyListEntryOpensNoMenuAndChangesNothing) {
    Window w;
    w.load(fixture());
    w.form.LoadProgramList({"news|0100|0200", "radio|0300", "movies"}, true);
    // Selects an entry first, which also puts its PID into Edit1, so that a changed selection or a
    // changed edit can be noticed later.
    w.clickItem(w.form.PIDList, 1);
    const IpOutputBlock before = w.form.Block;
    const QString checks = w.checks();
    const QStringList pids = w.pidList();
    plat::TTreeView* const lists[] = {w.form.SelectList, w.form.PIDList, w.form.ChanelList};
    for (plat::TTreeView* list : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        plat::TTreeNode* const selected = list->Selected();
        // With a single entry the selected one could be the only one clicked, and a moved
        // selection would go unseen.
        ASSERT_GT(list->Items.Count(), 1);
        for (int row = 0; row < list->Items.Count(); ++row) {
            plat::TTreeNode* node = list->Items.Item(row);
            const QRect r = list->visualItemRect(node);
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, r.center());
            // The second click is near the left edge of the entry, in addition to the one at its
            // centre, to cover more than one spot.
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(r.left() + 2, r.center().y()));
            QApplication::processEvents();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << row;
            // Checked after each click and not once at the end, where a selection that moved and
            // came back would be missed.
            EXPECT_EQ(list->Selected(), selected) << row;
        }
    }
    EXPECT_EQ(w.checks(), checks);
    EXPECT_EQ(w.pidList(), pids);
    EXPECT_EQ(w.form.Block.Bytes, before.Bytes);
    // The list reads 0200, 0100, so entry 1 is 0100: the edit still shows the PID from the left
    // click made before.
    EXPECT_EQ(w.form.Edit1->Text(), pids.value(1));
    EXPECT_EQ(w.dialogs.count(), 0u);
}
