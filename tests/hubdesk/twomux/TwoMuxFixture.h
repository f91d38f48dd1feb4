#pragma once
// A main window with a two-output multiplexer selected by a click on its
// node and connected to a fake of its own.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/twomux/MuxTestData.h"
#include "tests/support/FakeTwoOutputMux.h"

using testsupport::FakeTcpDevice;
using testsupport::FakeTwoOutputMux;
using testsupport::hexBytes;

class TwoMuxFixture : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    FakeTwoOutputMux fake{dev};

    TwoOutputMux& two() const { return frm->parts.twoMux(); }
    // The device's name, its section in Setting.vqs.
    QString device = QStringLiteral("Mux");

    // The two-output multiplexer `device` (under its English or Chinese kind node), its
    // node clicked: the page shown, the link up, version 1.82 read. More
    // lines of the equipment tree may follow it.
    void openOnDevice(bool chinese = false, const QStringList& moreTree = {}) {
        fake.SetRegister(0x80, hexBytes("01 82"));
        dev.start();
        writeTree(QStringList{"F", chinese ? QStringLiteral("\t复用器") : QStringLiteral("\tTwo Separate Outputs Mux"),
                              "\t\t" + device} +
                  moreTree);
        if (chinese)
            set("system", "language", "1");
        openShown();
        set(device, "IP Address", dev.address());
        clickNode(device);
        ASSERT_TRUE(frm->link.IdTCPClient.connected());
        ASSERT_EQ(frm->tree.HardwareVersionText, "182");
        ASSERT_EQ(frm->tree.DeviceTypeCode, DeviceKind::TwoOutputMux);
        fake.ClearLog();
        dev.clearReceived();
    }
    // The input read of CH3 through the device (the three programs of
    // threePrograms()), then the input tree.
    void readChannel3() {
        fake.SetRegisterSeries(0x02, {programReply(threePrograms()), programReply({}), programReply({})});
        for (int r = 0x08; r <= 0x0F; ++r)
            fake.SetRegister(r, channelInfo({}));
        QString text;
        two().MuxQuery("2", 0, text);
        two().ShowInputPrograms();
    }
    // Every input answers its read: CH3 with the three programs of
    // threePrograms(), the others empty; CH1 reports these EMM PIDs.
    void serveAllInputs(const QList<int>& ch1Emm = {0x100}) {
        for (int r = 0x00; r <= 0x07; ++r)
            fake.SetRegisterSeries(r, {programReply(r == 0x02 ? threePrograms() : QList<ProgramRecord>{}),
                                       programReply({}), programReply({})});
        fake.SetRegister(0x08, channelInfo(ch1Emm));
        for (int r = 0x09; r <= 0x0F; ++r)
            fake.SetRegister(r, channelInfo({}));
    }
    // One input program as the input keys hold it.
    struct InputProgram {
        QString id, name, pmt, pcr, video = QStringLiteral("1FFF");
        QStringList audio = {}, caIds = {}, ecm = {};
        QString provider = QString(), state = QStringLiteral("0");
    };
    // Input channel c (1..8) holds these programs in its keys; the input
    // tree is drawn again.
    void setInputPrograms(int c, const QList<InputProgram>& programs) {
        QStringList items(12);
        for (const InputProgram& p : programs) {
            auto subs = [](const QStringList& l) { return l.isEmpty() ? QString() : l.join('.') + '.'; };
            const QStringList v{p.id,    p.state, p.name, p.pmt, p.pcr, p.video, QString::number(p.audio.size()),
                                subs(p.audio), QString::number(p.caIds.size()), subs(p.caIds), subs(p.ecm), p.provider};
            for (int k = 0; k < 12; ++k)
                items[k] += v[k] + ',';
        }
        for (int k = 0; k < 12; ++k) {
            const QString name = twomux::InputProgramKeys()[k];
            QString old = value(device, name);
            if (old.isEmpty())
                old = QString(8, '\\');
            set(device, name, twomux::WithEntry(old, c, items[k]));
        }
        two().ShowInputPrograms();
    }
    // The node of input (tree 2) or output (tree 3) channel n (1..), or of
    // its program p (1..).
    plat::TTreeNode* channelNode(plat::TTreeView* tree, int n, int p = 0) const {
        plat::TTreeNode* c = tree->Items.GetFirstNode()->Item(n - 1);
        return p == 0 || !c ? c : c->Item(p - 1);
    }
    // The user clicks the node.
    void clickTree(plat::TTreeView* tree, plat::TTreeNode* n) const {
        ASSERT_NE(n, nullptr);
        tree->FullExpand();
        tree->scrollToItem(n);
        const QRect r = tree->visualItemRect(n);
        ASSERT_TRUE(r.isValid()) << n->Text().toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(tree->Selected(), n) << n->Text().toStdString();
    }
    void doubleClickTree(plat::TTreeView* tree, plat::TTreeNode* n) const {
        clickTree(tree, n);
        const QRect r = tree->visualItemRect(n);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
    static void clickButton(QWidget* b) {
        ASSERT_TRUE(b->isVisible());
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // "Select" of input program p of channel c into output o.
    void selectInto(int c, int p, int o) {
        clickTree(two().TreeView2, channelNode(two().TreeView2, c, p));
        clickTree(two().TreeView3, channelNode(two().TreeView3, o));
        clickButton(two().BitBtn6);
    }
    // "level:text" of every node of the tree below its root.
    static QStringList nodes(plat::TTreeView* tree, int channel) {
        QStringList out;
        bool inside = false;
        for (plat::TTreeNode* node : tree->Items) {
            if (node->Level() <= 1)
                inside = node->Level() == 1 && node->Text() == QStringLiteral("CH%1").arg(channel);
            else if (inside)
                out << QString::number(node->Level()) + ":" + node->Text();
        }
        return out;
    }
    QString key(const char* k) const { return value(device, k); }
    void setKey(const char* k, const QString& v) const { set(device, k, v); }
};
