// Every dialog that can be left open beside the equipment tree works on the
// device it was opened for: the user opens it on A, clicks B in the tree,
// completes it, and only A has changed (B's node and section byte for byte,
// no set frame to B). The dialogs that work through a device page keep the
// main window disabled until they close, even when a dialog opened before
// them closes meanwhile, so the tree cannot be clicked under them.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitTab.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "common/IPEdit.h"
#include "platform/Codepage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeDemodulator.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using testsupport::FakeDemodulator;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// Queued as the reply to the input box that stands before the F1 and F3 dialogs and before "Edit
// MAC Address".
const char* const kPassword = "90619072";
// Both muxMac and the third device of the first test match this read exactly. Their answers start
// with 01 06 00 00, repeat these eight bytes and then carry the six address bytes.
const QByteArray kMacRead = hexBytes("01 02 00 0A 03 38 00 06");

// Helpers shared by the three tests. They reach the window through frm at the moment of the call,
// because the tests destroy and rebuild it for each table row.
class DialogDeviceTest : public MainWindowFixture {
protected:
    // Fetched again on each use: a reference or form pointer kept from one table row to the next
    // would outlive the window it came from.
    EquipmentDialogs& dialogs() const { return frm->frame.equipmentDialogs(); }
    // A section as the file holds it: its header line and every line up to
    // the next section.
    QByteArray sectionText(const QString& name) const {
        // Read from disk at the moment of the call, so two calls around an action show what that
        // action wrote.
        const QByteArray file = readBytes(settingsPath());
        // The search runs on raw bytes, so the name has to be in the file's own encoding. The
        // closing bracket is part of the pattern, which keeps "[A]" from matching "[AX]".
        const QByteArray header = plat::toCp936("[" + name + "]");
        // A header counts at the very start of the file or right after a newline, so the same text
        // inside a value is not taken for a section.
        qsizetype at = file.startsWith(header) ? 0 : file.indexOf("\n" + header);
        // A missing section gives an empty array. The delete test relies on this to show that the
        // section is gone.
        if (at < 0)
            return {};
        // The match included the newline before the header, so step over it. At position 0 there
        // is none to skip.
        if (at > 0)
            ++at;
        // Searching from at + 1 skips this section's own header. The result stops before the
        // newline ahead of the next header; for the last section the length is -1 and mid runs to
        // the end of the file.
        const qsizetype next = file.indexOf("\n[", at + 1);
        return file.mid(at, next < 0 ? -1 : next - at);
    }
    // Sends real key events, so the edit's own handling of typed keys takes part, unlike SetText.
    // Backspace empties the selection first, so old text cannot mix with the new.
    static void typeInto(plat::TEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // Expects four parts separated by dots, since parts[i] is read for i from 0 to 3 with no check
    // on the count.
    static void typeIp(TIPEdit* ip, const QString& text) {
        const QStringList parts = text.split('.');
        for (int i = 0; i < 4; ++i) {
            // With the old number selected, the first typed digit replaces it.
            ip->Field(i)->selectAll();
            QTest::keyClicks(ip->Field(i), parts[i]);
        }
    }
    // A maintenance key on the tree, behind the password.
    void pressBehindPassword(Qt::Key key, ScriptedDialogs& boxes) const {
        // The answer has to be waiting before the key goes in: the click runs the whole command,
        // input box included, and callers look for the opened dialog as soon as it returns.
        boxes.answerInput(kPassword);
        QTest::keyClick(frm->tree.TreeView1, key);
    }
    // "Edit MAC Address" on the selected multiplexer, behind the password.
    void editMac(ScriptedDialogs& boxes) const {
        // Queued before the trigger for the same reason as in pressBehindPassword.
        boxes.answerInput(kPassword);
        frm->frame.MAC1->trigger();
    }
};

// The identity register a click on a two-output multiplexer asks for.
void identity(FakeTcpDevice& mux) {
    mux.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 80 00 00"),
                                hexBytes("01 06 00 00 00 00 00 00 00 00 00 02 01 82")));
}

// A two-output multiplexer's MAC read, holding 00-1A-2B-3C-4D-5E, and the MAC set.
void muxMac(FakeTcpDevice& mux) {
    mux.addRule(FakeRule::exact(kMacRead, hexBytes("01 06 00 00 01 02 00 0A 03 38 00 06 00 1A 2B 3C 4D 5E")));
    // Matched by prefix, so a set with whatever address is answered. The tests compare the full
    // frame themselves to check the address bytes.
    mux.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 03 38 00 06"), hexBytes("01 08 00 00 01 07 00 00")));
}

// An MPEG-2 encoder: its status block, with the MAC it holds, and the MAC set.
void encoder(FakeTcpDevice& enc) {
    // 336 is 0x0150, the 01 50 that ends the answer's header below. A change to the block's size
    // has to be made in both places and in the StatusByteCount the tests set.
    QByteArray status(336, '\0');
    // Six bytes replace six at offsets 310 to 315, so the block keeps its length of 336.
    status.replace(310, 6, hexBytes("00 1A 2B 3C 4D 5E"));
    enc.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                                hexBytes("01 06 00 00 01 02 00 04 02 FF 01 50") + status));
    enc.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 02 4C"), hexBytes("01 08 00 00")));
}

// Table test with a fresh window, settings file, tree and three devices for each row: a is the
// dialog's target, b is clicked while the dialog is open, and c belongs to a multiplexer whose MAC
// dialog may already be open. The loop holds the checks common to the rows; check holds what is
// particular to one.
TEST_F(DialogDeviceTest, EveryDialogLeftOpenBesideTheTreeWorksOnTheDeviceItWasOpenedFor) {
    struct Row {
        const char* dialog;
        // May also be a kind node, which has no address. The loop tells the two apart by tree
        // level.
        const char* a; // the node it is opened on
        const char* b; // the device clicked while it is open
        // The devices' answers (a demodulator kind, or rules); both greet.
        std::function<void(FakeTcpDevice& a, FakeTcpDevice& b)> serve;
        // Opens the dialog on A (after A's keys are set).
        std::function<void(ScriptedDialogs& boxes)> open;
        // Its fields filled in and "OK" (or "Confirm") pressed.
        std::function<void(ScriptedDialogs& boxes)> complete;
        // What A got.
        std::function<void(FakeTcpDevice& a, ScriptedDialogs& boxes)> check;
        // Also decides that an older MAC dialog on MUXC is opened first, and that the click on b
        // is expected to leave the selection where it was.
        bool throughPage; // the main window is disabled while it is open
    };
    const int fourChannel = demod::FourChannel;
    const int sixChannel = demod::SixChannel;
    // Builds a serve function for one demodulator kind. The inner lambda copies kind, because the
    // outer call has returned long before the loop runs it.
    auto demodulators = [](int kind) {
        return [kind](FakeTcpDevice& a, FakeTcpDevice& b) {
            for (FakeTcpDevice* d : {&a, &b}) {
                // This object is gone at the end of the pass, before the device is started, so
                // what it sets up has to live in the device it was given.
                FakeDemodulator fake(*d, kind);
                fake.SetStatusVersion(2);
                fake.SetVersionCode(26);
            }
        };
    };
    auto twoMuxes = [](FakeTcpDevice& a, FakeTcpDevice& b) {
        identity(a);
        identity(b);
    };
    // Two backslashes stand for two outputs with nothing in them; the PID row shows an entry going
    // in ahead of the first one.
    const QString emptyOutputs = QString(2, '\\');
    // The MAC dialog (F1) opened on a device; a MAC typed into it and confirmed.
    auto macDialogOn = [this](const char* device) {
        return [this, device](ScriptedDialogs& boxes) {
            clickNode(device);
            pressBehindPassword(Qt::Key_F1, boxes);
            ASSERT_NE(dialogs().Form4, nullptr);
        };
    };
    // Looks Form4 up when it runs, after b has been clicked, so it acts on whichever MAC dialog is
    // open by then.
    auto confirmMac = [this](ScriptedDialogs&) {
        typeInto(dialogs().Form4->Edit1, "0a-1b-2c-3d-4e-5f");
        QTest::mouseClick(dialogs().Form4->Button1, Qt::LeftButton);
    };

    // The lambdas capture this and not parts of the window, because the loop resets frm before
    // each row runs.
    const Row rows[] = {
        {"Edit Equipment", "d4A", "d4B", demodulators(fourChannel),
         [this](ScriptedDialogs&) {
             clickNode("d4A");
             frm->frame.N7->trigger();
         },
         [this](ScriptedDialogs&) {
             // Typed in lower case on purpose of the check: the tree, the file and the section
             // name are expected to hold D4X.
             typeInto(dialogs().Form2->Edit1, "d4x");
             QTest::mouseClick(dialogs().Form2->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice& a, ScriptedDialogs&) {
             // Entries 4 to 6 of the tree are the demodulator kind and its two devices, after F,
             // the encoder kind, ENCA and ENCB. Nodes added to writeTree above them would shift
             // this window. The number before the colon is the level.
             EXPECT_EQ(treeShape().mid(4, 3), (QStringList{"1:QPSK Demodulator-4", "2:D4X", "2:d4B"}));
             EXPECT_TRUE(readBytes(treePath()).contains("\t\tD4X\r\n\t\td4B\r\n"));
             // The address has to move to the new section along with the name, and the old section
             // must no longer hold it.
             expectValues({{"D4X", "IP Address", a.address()}, {"d4A", "IP Address", "missing"}});
             // The renamed node is A, wherever the page went.
             const int before = a.connectionCount();
             // The count was taken first because opening the dialog had already clicked this
             // device. A further connection to a shows that the new name still leads to A's
             // address.
             clickNode("D4X");
             EXPECT_GT(a.connectionCount(), before);
             EXPECT_EQ(frm->tree.ShownDeviceName, "D4X");
         },
         false},
        {"Add Equipment on a kind node", "Two Separate Outputs Mux", "d4B", demodulators(fourChannel),
         [this](ScriptedDialogs&) {
             clickNode("Two Separate Outputs Mux");
             frm->frame.N3->trigger();
         },
         [this](ScriptedDialogs&) {
             typeInto(dialogs().Form2->Edit1, "newmux");
             typeIp(dialogs().Form2->IPEdit1, "10.9.9.9");
             QTest::mouseClick(dialogs().Form2->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice&, ScriptedDialogs&) {
             ASSERT_NE(node("NEWMUX"), nullptr);
             // By now d4B has been clicked, so a dialog that used the current selection would put
             // the new node in the wrong place.
             EXPECT_EQ(node("NEWMUX")->Parent()->Text(), "Two Separate Outputs Mux");
             expectValues({{"NEWMUX", "IP Address", "10.9.9.9"}, {"NEWMUX", "o_mux_info", QString(480, '0')}});
             EXPECT_FALSE(node("d4B")->HasChildren());
         },
         false},
        {"MAC setting (F1)", "ENCA", "ENCB",
         [](FakeTcpDevice& a, FakeTcpDevice& b) {
             encoder(a);
             encoder(b);
         },
         [this](ScriptedDialogs& boxes) {
             // Has to agree with the 336 bytes that encoder() serves, and is set before the device
             // is clicked.
             frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
             clickNode("ENCA");
             pressBehindPassword(Qt::Key_F1, boxes);
             ASSERT_NE(dialogs().Form4, nullptr);
             // This text comes from offsets 310 to 315 of the status block, which shows that the
             // dialog was filled from the device's answer.
             EXPECT_EQ(dialogs().Form4->Edit1->Text(), "00-1A-2B-3C-4D-5E");
         },
         [this](ScriptedDialogs&) {
             typeInto(dialogs().Form4->Edit1, "0a-1b-2c-3d-4e-5f");
             QTest::mouseClick(dialogs().Form4->Button1, Qt::LeftButton);
         },
         [](FakeTcpDevice& a, ScriptedDialogs&) {
             // The typed text 0a-1b-2c-3d-4e-5f becomes the last six bytes of the frame. Since a
             // is the device asked, a frame sent to b would leave this waiting until it fails
             // after 2000 ms.
             EXPECT_TRUE(a.waitForRequests(1, hexBytes("01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F"), 2000));
         },
         false},
        {"MAC setting (F1) of a QPSK modulator", "QPKA", "QPKB",
         [](FakeTcpDevice& a, FakeTcpDevice&) {
             a.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 04 14 00 06"), hexBytes("01 06 00 00")));
         },
         macDialogOn("QPKA"), confirmMac,
         [](FakeTcpDevice& a, ScriptedDialogs& boxes) {
             EXPECT_TRUE(a.waitForRequests(1, hexBytes("01 01 00 0A 04 14 00 06 0A 1B 2C 3D 4E 5F"), 2000));
             EXPECT_EQ(boxes.last().text, "succeed!");
         },
         false},
        {"MAC setting (F1) of an H.264 encoder", "H264A", "H264B",
         [](FakeTcpDevice& a, FakeTcpDevice&) {
             a.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 08 0F 00 06"), hexBytes("01 06 00 00 01 08 00 00")));
         },
         macDialogOn("H264A"), confirmMac,
         [](FakeTcpDevice& a, ScriptedDialogs& boxes) {
             EXPECT_TRUE(a.waitForRequests(1, hexBytes("01 01 00 0A 08 0F 00 06 0A 1B 2C 3D 4E 5F"), 2000));
             EXPECT_NE(boxes.last().text, "Error!"); // its completion came from A
         },
         false},
        {"multiplexer MAC (Edit MAC Address)", "MUXA", "MUXB",
         [](FakeTcpDevice& a, FakeTcpDevice& b) {
             identity(a);
             identity(b);
             // b is given no MAC answers, as the dialog is opened on MUXA alone.
             muxMac(a);
         },
         [this](ScriptedDialogs& boxes) {
             clickNode("MUXA");
             editMac(boxes);
             ASSERT_NE(dialogs().Form9, nullptr);
         },
         [this](ScriptedDialogs&) {
             // Changes just the sixth byte, 5E to 5F. The other five in the expected frame, 00 1A
             // 2B 3C 4D, come from the read of A, so the frame also shows that the dialog kept A's
             // address.
             typeInto(dialogs().Form9->Edits[5], "5f");
             QTest::mouseClick(dialogs().Form9->Button1, Qt::LeftButton);
         },
         [](FakeTcpDevice& a, ScriptedDialogs& boxes) {
             EXPECT_TRUE(a.waitForRequests(1, hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 5F"), 2000));
             EXPECT_EQ(boxes.last().text, "MAC address revising!");
         },
         false},
        {"system setting (F3)", "LOWA", "LOWB",
         [](FakeTcpDevice& a, FakeTcpDevice&) {
             a.addRule(FakeRule::prefix(hexBytes("01 01 00 04 0B FF 00 09"),
                                        hexBytes("01 08 00 00 01 08 00 00 01 08 00 00")));
         },
         [this](ScriptedDialogs& boxes) {
             clickNode("LOWA");
             // A's network settings on the page, as its read left them.
             MuxPrograms::NetworkBoxes& net = frm->parts.mux().EncoderNet;
             net.ip->SetIPString("192.168.1.10");
             net.mask->SetIPString("255.255.255.0");
             net.gateway->SetIPString("192.168.1.1");
             net.destination->SetIPString("239.1.1.1");
             net.port->SetText("5004");
             net.targetMac->SetText("00-11-22-33-44-55");
             pressBehindPassword(Qt::Key_F3, boxes);
             ASSERT_NE(dialogs().Form18, nullptr);
         },
         [this](ScriptedDialogs&) {
             // The dialog supplies this one address; the rest of the frame comes from the boxes on
             // the page. That is why the page must still be A's when the button is pressed.
             dialogs().Form18->MaskEdit1->SetText("00-1A-2B-3C-4D-5F");
             QTest::mouseClick(dialogs().Form18->Button1, Qt::LeftButton);
         },
         [](FakeTcpDevice& a, ScriptedDialogs&) {
             EXPECT_TRUE(a.waitForRequests(
                 1,
                 hexBytes("01 01 00 04 0B FF 00 09 C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5F EF 01 01 01 "
                          "13 8C 00 11 22 33 44 55"),
                 2000));
         },
         true},
        {"system setting (F3) of an H.264 encoder", "H264A", "H264B", [](FakeTcpDevice&, FakeTcpDevice&) {},
         [this](ScriptedDialogs& boxes) {
             clickNode("H264A");
             pressBehindPassword(Qt::Key_F3, boxes);
             ASSERT_NE(dialogs().Form18, nullptr);
         },
         [this](ScriptedDialogs&) {
             typeInto(dialogs().Form18->Edit1, "3");
             dialogs().Form18->MaskEdit1->SetText("00-1A-2B-3C-4D-5F");
             QTest::mouseClick(dialogs().Form18->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice&, ScriptedDialogs&) {
             // Kept on A's page for its "Send Setting".
             EXPECT_EQ(frm->parts.devPages().h264Page().H264VersionNumber, 3);
             EXPECT_EQ(frm->parts.devPages().h264Page().MaskEdit1->Text(), "00-1A-2B-3C-4D-5F");
         },
         true},
        {"two-output multiplexer PID", "MUXA", "MUXB", twoMuxes,
         [this, emptyOutputs](ScriptedDialogs&) {
             clickNode("MUXA");
             // MUXB gets the same key, so its section already holds what the dialog changes on
             // MUXA, and a write to the wrong device shows when the sections are compared.
             for (const char* d : {"MUXA", "MUXB"})
                 set(d, "o_pid", emptyOutputs);
             frm->parts.twoMux().Button23Click();
             ASSERT_NE(dialogs().Form6, nullptr);
         },
         [this](ScriptedDialogs&) {
             TForm6* d = dialogs().Form6;
             typeInto(d->Edit1, "1");
             typeInto(d->Edit2, "0100");
             typeInto(d->Edit3, "0200");
             QTest::mouseClick(d->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice&, ScriptedDialogs&) {
             // The two typed PIDs, 0100 and 0200, stand first, in the order of their edits.
             EXPECT_TRUE(value("MUXA", "pass_pid").startsWith("01000200FFFF\\"));
             // The value was two backslashes. The typed 0200 and a comma go in before the first,
             // so output 1 has one entry and output 2 stays empty.
             EXPECT_EQ(value("MUXA", "o_pid"), "0200,\\\\");
         },
         true},
        {"demodulator PID pass-through", "D6A", "D6B", demodulators(sixChannel),
         [this](ScriptedDialogs&) {
             clickNode("D6A");
             frm->parts.demod().BitBtn44Click();
             ASSERT_NE(dialogs().Form13, nullptr);
         },
         [this](ScriptedDialogs&) {
             TForm13* d = dialogs().Form13;
             d->Edit1->SetText("1");
             typeInto(d->Edit2, "0100");
             typeInto(d->Edit3, "0200");
             QTest::mouseClick(d->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice&, ScriptedDialogs&) {
             // Here the backslash follows the two typed PIDs directly, while the multiplexer's
             // entry has FFFF before it.
             EXPECT_TRUE(value("D6A", "pass_pid").startsWith("01000200\\"));
             EXPECT_TRUE(value("D6A", "o_pid").startsWith("0200,"));
         },
         true},
        {"two-output multiplexer NIT entry", "MUXA", "MUXB", twoMuxes,
         [this](ScriptedDialogs&) {
             clickNode("MUXA");
             TwoOutputMux& two = frm->parts.twoMux();
             two.net_id->SetText("0001");
             two.net_name->SetText("DTV");
             two.Radiobutton9->SetChecked(true); // output 2
             // The handler is called by hand after the button is checked, so that output 2 is in
             // force before Button28Click opens the dialog.
             two.Radiobutton9Click();
             two.Button28Click();
             ASSERT_NE(dialogs().Form8, nullptr);
         },
         [this](ScriptedDialogs&) {
             typeInto(dialogs().Form8->Edit1, "0A01");
             QTest::mouseClick(dialogs().Form8->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice&, ScriptedDialogs&) {
             // The entry goes to the shared "system" section, under a key that ends in the output
             // number. Output 2 was chosen, so the key ending in 1 must stay absent.
             expectValues({{"system", "qam_ts_id_2", "0A01,"}, {"system", "qam_ts_id_1", "missing"}});
             EXPECT_EQ(frm->parts.twoMux().ListView3->Items.Count(), 1);
         },
         true},
        {"demodulator NIT entry", "D6A", "D6B", demodulators(sixChannel),
         [this](ScriptedDialogs&) {
             clickNode("D6A");
             const demod::NitTab& t = frm->parts.demod().page6().Nit;
             t.netId->SetText("0001");
             t.netName->SetText("DTV");
             // With these arguments the entry is expected in the qam list and under the key
             // qam_ts_id_1, as the check below has it.
             frm->parts.demod().NitAdd(false, 1);
             ASSERT_NE(dialogs().Form12, nullptr);
         },
         [this](ScriptedDialogs&) {
             typeInto(dialogs().Form12->Edit1, "0A02");
             QTest::mouseClick(dialogs().Form12->Button1, Qt::LeftButton);
         },
         [this](FakeTcpDevice&, ScriptedDialogs&) {
             expectValues({{"system", "qam_ts_id_1", "0A02,"}});
             EXPECT_EQ(frm->parts.demod().page6().Nit.qam->Items.Count(), 1);
         },
         true},
    };

    for (const Row& r : rows) {
        SCOPED_TRACE(r.dialog);
        // The old window goes before its files are replaced, so nothing it does while closing can
        // land in the files written for this row.
        frm.reset();
        QFile::remove(settingsPath());
        // One tree serves the whole table. Leading tabs give the level: F is 0, kinds are 1 and
        // devices are 2.
        writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tENCA", "\t\tENCB", "\tQPSK Demodulator-4", "\t\td4A", "\t\td4B",
                   "\tTwo Separate Outputs Mux", "\t\tMUXA", "\t\tMUXB", "\t\tMUXC", "\tQPSK Demodulator-6(6B)",
                   "\t\tD6A", "\t\tD6B", "\tLow Rate Encoder(4 in 1)", "\t\tLOWA", "\t\tLOWB",
                   "\tQPSK Modulator(67-73M)", "\t\tQPKA", "\t\tQPKB", "\tH.264 HD Encoder", "\t\tH264A", "\t\tH264B"});
        FakeTcpDevice a, b, c;
        for (FakeTcpDevice* d : {&a, &b, &c})
            d->setGreeting(hexBytes("01 06 00 00"));
        // Rules and greetings are in place before start, so the first connection already finds
        // them.
        r.serve(a, b);
        // A multiplexer whose MAC dialog was left open from before.
        c.addRule(FakeRule::exact(kMacRead, hexBytes("01 06 00 00 01 02 00 0A 03 38 00 06 00 0C 0C 0C 0C 0C")));
        for (FakeTcpDevice* d : {&a, &b, &c})
            d->start();
        openShown();
        // Set again for each row, because the link belongs to the window just built. Some devices
        // here have no answer for part of what they are asked, and a short timeout keeps those
        // reads brief.
        frm->link.IdTCPClient.setReadTimeout(200);
        // "Two Separate Outputs Mux" is a kind node at level 1. An address written for it would
        // create a section that belongs to no device.
        if (node(r.a)->Level() == 2)
            set(r.a, "IP Address", a.address());
        set(r.b, "IP Address", b.address());
        set("MUXC", "IP Address", c.address());
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();

        // A QPointer turns null if the dialog is deleted, which a plain pointer would not show.
        QPointer<TForm9> earlier;
        if (r.throughPage) {
            // Selected without clickNode: c has an answer for the MAC read but none for the
            // identity register that a click asks for.
            select("MUXC");
            editMac(boxes);
            earlier = dialogs().Form9;
            ASSERT_NE(earlier, nullptr);
        }
        r.open(boxes);
        if (r.throughPage) {
            EXPECT_FALSE(frm->window.isEnabled());
            // The older dialog was opened while the main window was enabled. Closing it must not
            // undo the disabling done by the page's dialog, hence the same check on both sides of
            // this click.
            QTest::mouseClick(earlier->Button2, Qt::LeftButton);
            EXPECT_FALSE(frm->window.isEnabled());
        }
        // Taken after the dialog has opened and before b is clicked, as the selection that a
        // page's dialog must preserve.
        const QString openedOn = frm->tree.SelectedNodeText();
        clickNode(r.b);
        // The tree could not be clicked under a page's dialog.
        EXPECT_EQ(frm->tree.SelectedNodeText(), r.throughPage ? openedOn : QString(r.b));
        // The baseline is taken after the click on b, since selecting a device may itself write
        // its section or talk to it. Just what completing the dialog does is measured.
        const QByteArray sectionB = sectionText(r.b);
        const qsizetype setsToB = sets(b).size();
        ASSERT_NE(node(r.b), nullptr);

        r.complete(boxes);
        r.check(a, boxes);
        EXPECT_NE(node(r.b), nullptr);
        EXPECT_EQ(sectionText(r.b), sectionB);
        EXPECT_EQ(sets(b).size(), setsToB);
        // Holds for both sorts of row: a page's dialog has to give the main window back when it
        // completes.
        EXPECT_TRUE(frm->window.isEnabled());
        // Closes the window while the three devices and the scripted boxes, local to this pass,
        // still exist.
        frm.reset();
    }
}

// A MAC dialog left open while its device is renamed, and another device
// then given the old name: the MAC goes to the device the dialog was opened
// for, under its new name, and nothing to the other one.
TEST_F(DialogDeviceTest, AMacDialogFollowsItsDeviceThroughARenameAndSendsNothingToTheOldNamesNewOwner) {
    // Here the expected frame is plain data, since both rows are judged in the same way: a
    // receives it and b gets no further set.
    struct Row {
        const char* dialog;
        const char* kind;
        std::function<void(FakeTcpDevice& d)> serve;
        std::function<void(ScriptedDialogs& boxes)> open;
        std::function<void()> complete;
        QByteArray sent; // the set frame the device gets
    };
    const Row rows[] = {
        {"MAC setting (F1)", "mpeg-2 Encoder(4 in 1)", [](FakeTcpDevice& d) { encoder(d); },
         [this](ScriptedDialogs& boxes) {
             frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
             clickNode("A");
             pressBehindPassword(Qt::Key_F1, boxes);
             ASSERT_NE(dialogs().Form4, nullptr);
         },
         [this] {
             typeInto(dialogs().Form4->Edit1, "0a-1b-2c-3d-4e-5f");
             QTest::mouseClick(dialogs().Form4->Button1, Qt::LeftButton);
         },
         hexBytes("01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F")},
        {"multiplexer MAC (Edit MAC Address)", "Two Separate Outputs Mux",
         [](FakeTcpDevice& d) {
             identity(d);
             muxMac(d);
         },
         [this](ScriptedDialogs& boxes) {
             clickNode("A");
             editMac(boxes);
             ASSERT_NE(dialogs().Form9, nullptr);
         },
         [this] {
             typeInto(dialogs().Form9->Edits[5], "5F");
             QTest::mouseClick(dialogs().Form9->Button1, Qt::LeftButton);
         },
         hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 5F")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dialog);
        frm.reset();
        QFile::remove(settingsPath());
        writeTree({"F", QString("\t") + r.kind, "\t\tA", "\t\tB"});
        FakeTcpDevice a, b;
        for (FakeTcpDevice* d : {&a, &b}) {
            d->setGreeting(hexBytes("01 06 00 00"));
            // Both devices get the same rules, so b would accept the MAC set just as readily. The
            // count of its set frames is what gives a wrong target away.
            r.serve(*d);
            d->start();
        }
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("A", "IP Address", a.address());
        set("B", "IP Address", b.address());
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        r.open(boxes);
        // Uses the edit dialog on the selected node while the MAC dialog stays open, and makes
        // sure the new name is in the tree before going on.
        auto rename = [this](const char* from, const char* to) {
            select(from);
            frm->frame.N7->trigger();
            ASSERT_NE(dialogs().Form2, nullptr);
            typeInto(dialogs().Form2->Edit1, to);
            QTest::mouseClick(dialogs().Form2->Button1, Qt::LeftButton);
            ASSERT_NE(node(to), nullptr);
        };
        // The order matters: A has to give up its name before B can take it. Afterwards the node
        // called A has b's address, so a dialog that looked its device up by the old name would
        // send to b.
        rename("A", "AX");
        rename("B", "A");
        // Counted after the renames and before the MAC is confirmed, so that only the confirmation
        // is measured.
        const qsizetype setsToB = sets(b).size();
        r.complete();
        EXPECT_TRUE(a.waitForRequests(1, r.sent, 2000));
        EXPECT_EQ(sets(b).size(), setsToB);
        frm.reset();
    }
}

// A delete chosen while a read ran, and a page's dialog opened before the
// read let go: the delete takes the device, and the dialog goes with it
// rather than write into a section no node has.
TEST_F(DialogDeviceTest, APageDialogGoesWithItsDeviceDeletedByACommandThatWaitedItsTurn) {
    struct Row {
        const char* dialog;
        const char* device;
        bool demodulator; // else a two-output multiplexer
        // Opens the dialog and returns it, so the test can follow its lifetime without knowing its
        // form class.
        std::function<QWidget*()> open;
    };
    const Row rows[] = {
        {"demodulator PID pass-through", "D6A", true,
         [this]() -> QWidget* {
             frm->parts.demod().BitBtn44Click();
             return dialogs().Form13;
         }},
        {"demodulator NIT entry", "D6A", true,
         [this]() -> QWidget* {
             const demod::NitTab& t = frm->parts.demod().page6().Nit;
             t.netId->SetText("0001");
             t.netName->SetText("DTV");
             frm->parts.demod().NitAdd(false, 1);
             return dialogs().Form12;
         }},
        {"two-output multiplexer NIT entry", "MUXA", false,
         [this]() -> QWidget* {
             TwoOutputMux& two = frm->parts.twoMux();
             two.net_id->SetText("0001");
             two.net_name->SetText("DTV");
             two.Button28Click();
             return dialogs().Form8;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dialog);
        frm.reset();
        QFile::remove(settingsPath());
        writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMUXA", "\tQPSK Demodulator-6(6B)", "\t\tD6A"});
        FakeTcpDevice dev;
        dev.setGreeting(hexBytes("01 06 00 00"));
        if (r.demodulator) {
            FakeDemodulator fake(dev, demod::SixChannel);
            fake.SetStatusVersion(2);
            fake.SetVersionCode(26);
        } else {
            identity(dev);
        }
        dev.start();
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set(r.device, "IP Address", dev.address());
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        clickNode(r.device);
        // The dialogs are opened through the page, so the page must be showing this device before
        // the test goes on.
        ASSERT_EQ(frm->tree.ShownDeviceName, r.device);
        QPointer<QWidget> dialog;
        {
            // Holds DeviceBusy as a running read would. The closing brace of this block lets it
            // go, and the delete that was waiting can then proceed.
            const BusyHold running(frm->link.DeviceBusy);
            ASSERT_TRUE(running.held());
            // A zero timer runs once WaitMs below processes events, so both commands arrive in the
            // middle of the wait. Capturing locals by reference works because the wait ends inside
            // this block.
            QTimer::singleShot(0, frm.get(), [&] {
                // The delete cannot run while the hold lasts, so the trigger returns with the node
                // still there and the dialog opens on a device already due to go.
                frm->frame.N4->trigger();
                dialog = r.open();
            });
            frm->link.WaitMs(200);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(frm->window.isEnabled());
            // The device must outlast the hold; if it were gone here, the delete would not have
            // waited its turn.
            EXPECT_NE(node(r.device), nullptr);
        }
        // The delete comes some time after the hold ends, so this keeps the event loop running
        // until the node disappears, for up to 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return node(r.device) == nullptr; }, 5000));
        // The dialog may be deleted, which clears the QPointer, or merely hidden; either counts as
        // gone.
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        EXPECT_TRUE(frm->window.isEnabled());
        EXPECT_EQ(sectionText(r.device), QByteArray());
        // A header with an empty name is what a write would leave if it were made when no device
        // was selected any more.
        EXPECT_FALSE(readBytes(settingsPath()).contains("[]"));
        // Closes the window before dev, which is local to this pass, is destroyed.
        frm.reset();
    }
}

} // namespace
