#pragma once
// A main window with a QPSK demodulator selected by a click on its node,
// against a fake demodulator of its own.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/demod/Demod4Page.h"
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeDemodulator.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/hubdesk/SelectionMoves.h"

#include <QAbstractButton>

#include <functional>

#include <utility>
#include <vector>

using testsupport::FakeDemodulator;
using testsupport::FaultSwitch;
using testsupport::ReplyFault;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// A six-channel program record as the device holds it, from its 19 key
// items; inOutput marks it in the device's output.
inline QByteArray programRecord(const QStringList& items, bool inOutput) {
    QByteArray r = demod::EncodeProgramRecord(items);
    r[150] = inOutput ? 1 : 0;
    return r;
}

class DemodFixture : public MainWindowFixture {
protected:
    // What a step showed while the device's first reply to request came
    // broken by the fault (the rest lateMs late), and whether it came so.
    struct SpoiledStep {
        QStringList boxes;
        bool spoiled = false;
        qint64 longestHoldMs = 0; // the longest the link's waits held the window between two turns
    };
    SpoiledStep runSpoiled(FakeTcpDevice& dev, ReplyFault fault, const QByteArray& request, int lateMs,
                           const std::function<void()>& step) {
        dev.rules().setFault(FaultSwitch{fault, request, lateMs, 1});
        ScriptedDialogs dialogs;
        pagefaults::WindowHolds served(frm->link.IdTCPClient);
        step();
        const bool spoiled = dev.rules().spoiledCount() == 1;
        dev.rules().setFault(ReplyFault::None);
        return {dialogs.texts(), spoiled, served.longestMs()};
    }

    // The key column of the fault tables: `row` run with a key toward D2
    // (or `target`; Down and a typed letter in turn) pressed while the
    // exchange waits, once the reply of `dev` went wrong.
    void keyToward(FakeTcpDevice& dev, int rowIndex, const QString& selectedWithout,
                     const std::function<void()>& row, const QString& target = QStringLiteral("D2")) {
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), target,
            rowIndex % 2 == 0 ? selectionmoves::Move::Down : selectionmoves::Move::Letter, selectedWithout,
            [&dev] { return dev.rules().spoiledCount() > 0; }, row);
    }

    // The device "D" under its kind node, clicked; language "0" or "1".
    void openOnDevice(FakeTcpDevice& dev, const char* kindNode, const char* language = "0") {
        dev.start();
        writeTree({"F", QString::fromUtf8(kindNode).prepend('\t'), "\t\tD", "\tQAM Modulator", "\t\tQ"});
        set("system", "language", language);
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        set("D", "IP Address", dev.address());
        clickNode("D");
    }
    // The tree as given (English), each device named at its fake's address
    // (started here), and the first of them clicked.
    void openOnDevices(const QStringList& tree, const std::vector<std::pair<const char*, FakeTcpDevice*>>& devices) {
        writeTree(tree);
        set("system", "language", "0");
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        for (const auto& [name, dev] : devices) {
            dev->start();
            set(name, "IP Address", dev->address());
        }
        clickNode(devices.front().first);
    }
    Demod6Page& page6() const { return frm->parts.demod().page6(); }
    Demod4Page& page4() const { return frm->parts.demod().page4(); }
    QString key(const char* k) const { return value("D", k); }

    static void click(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        // On the indicator: a radio button takes clicks on its label only.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    static void type(plat::TEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // A left click on a node of one of the page's trees.
    static void clickTreeNode(plat::TTreeView* tree, plat::TTreeNode* n, bool doubleClick = false) {
        ASSERT_NE(n, nullptr);
        tree->scrollToItem(n);
        const QRect r = tree->visualItemRect(n);
        ASSERT_TRUE(r.isValid()) << n->Text().toStdString();
        // Far enough after any click before that it is no double click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center(), 1000);
        if (doubleClick)
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The tree as "level:text" lines.
    static QStringList shape(plat::TTreeView* tree) {
        QStringList out;
        for (plat::TTreeNode* n : tree->Items)
            out << QString::number(n->Level()) + QLatin1Char(':') + n->Text();
        return out;
    }
    static plat::TTreeNode* find(plat::TTreeView* tree, const QString& text) {
        for (plat::TTreeNode* n : tree->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
};
