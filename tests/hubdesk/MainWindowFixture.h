#pragma once
// A main window over a settings folder of its own, for the tests of the
// network management program.
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/ServedWindow.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "platform/AppFolder.h"
#include "platform/Codepage.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/LoopbackAddress.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTabWidget>

#include <functional>
#include <memory>

class PageHost;
class TFrmMain;

// A two-output multiplexer that greets and tells its hardware version
// (two bytes, as the identity register gives them).
inline void startTwoOutputMux(testsupport::FakeTcpDevice& mux, const char* versionBytes) {
    using testsupport::hexBytes;
    mux.setGreeting(hexBytes("01 06 00 00"));
    mux.addRule(testsupport::FakeRule::exact(hexBytes("01 02 00 04 03 80 00 00"),
                                             hexBytes("01 06 00 00 00 00 00 00 00 00 00 02") + hexBytes(versionBytes)));
    mux.start();
}

// The user's arrow keys onto a combo box's item (down from none takes the
// first, up to it, then down).
inline void pickItem(plat::TComboBox* box, int item) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    for (int i = 0; i < box->Items.Count(); ++i)
        QTest::keyClick(box, Qt::Key_Up);
    for (int i = 0; i < item; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

// Every tab that holds the widget made current, as the user's clicks on
// the tabs do.
inline void showTabsOf(QWidget* w) {
    for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget()) {
        QWidget* stack = child->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(child);
    }
}

// A click on a check box's or radio button's box, at its left, its tabs
// shown first.
inline void clickIndicator(QAbstractButton* button) {
    showTabsOf(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

class MainWindowFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The window as its pages see it (its services); host() gives the
    // window's own fields, shell() its shell commands.
    ServedWindow frm;

    void SetUp() override {
        plat::setAppFolderOverride(dir.path());
        // The embedded device-management window's UDP server binds an
        // address of this process, so test binaries never fight for its port.
        static const QByteArray udpBind = testsupport::LoopbackAddress::next().toLatin1();
        qputenv("HUBDESK_UDP_BIND", udpBind);
        // A scrambler clicked in the tree opens the console's socket on port
        // 2007: bound to every address it would take that port from the
        // fake scramblers of tests running beside it.
        TJrjFormMain::SocketBindAddress = testsupport::LoopbackAddress::next();
    }
    void TearDown() override {
        frm.reset();
        plat::setAppFolderOverride(QString());
        TJrjFormMain::SocketBindAddress.clear();
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("Setting.vqs")); }
    QString treePath() const { return dir.filePath(QStringLiteral("syspar.dll")); }

    // Lines joined with CR LF, stored in code page 936.
    void writeTree(const QStringList& lines) const { writeBytes(treePath(), plat::toCp936(lines.join("\r\n") + "\r\n")); }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readBytes(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void set(const QString& section, const QString& key, const QString& value) const {
        TMyIniFile(settingsPath()).WriteString(section, key, value);
    }
    QString value(const QString& section, const QString& key, const QString& def = QString()) const {
        return TMyIniFile(settingsPath()).ReadString(section, key, def);
    }

    // Several keys at once; a missing key reads as "missing".
    struct Expected {
        const char* section;
        const char* key;
        QString value;
    };
    void expectValues(std::initializer_list<Expected> rows) const {
        for (const Expected& r : rows)
            EXPECT_EQ(value(r.section, r.key, QStringLiteral("missing")), r.value) << r.section << " " << r.key;
    }

    PageServices& open() {
        frm = NewServedWindow();
        frm->link.WaitPercent = 5; // keep the device waits short
        // An exchange reaches a device's section or link with the tree's
        // selection moved off where it started, or links to another device.
        frm->link.OnStrayDevice = [](const QString& what, const QString& device) {
            ADD_FAILURE() << "exchange step off its device: " << what.toStdString() << " / " << device.toStdString();
        };
        // Its own loopback address: a window bound to every address would
        // take the status port from tests running beside it.
        frm->udp.UdpBindAddress = testsupport::LoopbackAddress::next();
        return *frm;
    }
    // The window on screen at its designed size, after its start-up pass
    // (which ends at once at a device without "IP Address": set the
    // addresses afterwards to keep the pass short).
    PageServices& openShown() {
        open();
        frm->window.resize(1024, 768);
        frm->window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        QCoreApplication::processEvents(); // the first show's pass
        return *frm;
    }
    // The window's shell commands (tree commands, dialogs, start-up); a test
    // that calls one includes hubdesk/Hubdesk.h.
    template <class Shell = TFrmMain>
    Shell& shell() const {
        return static_cast<Shell&>(*frm.get());
    }
    // The window's own fields; a test that reads one includes
    // hubdesk/mainwin/PageHost.h.
    template <class Host = PageHost>
    Host& host() const {
        return static_cast<Host&>(*frm.get());
    }

    // A left click on the node, as the user gives it.
    void clickNode(const QString& text) const {
        plat::TTreeNode* n = node(text);
        ASSERT_NE(n, nullptr) << text.toStdString();
        frm->tree.TreeView1->scrollToItem(n);
        const QRect r = frm->tree.TreeView1->visualItemRect(n);
        ASSERT_TRUE(r.isValid()) << text.toStdString();
        QTest::mouseClick(frm->tree.TreeView1->viewport(), Qt::LeftButton, {}, r.center());
    }
    plat::TTreeNode* node(const QString& text) const {
        for (plat::TTreeNode* n : frm->tree.TreeView1->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    void select(const QString& text) const { frm->tree.TreeView1->SetSelected(node(text)); }
    // The tree as "depth:text" lines.
    QStringList treeShape() const {
        QStringList out;
        for (plat::TTreeNode* n : frm->tree.TreeView1->Items)
            out << QString::number(n->Level()) + QLatin1Char(':') + n->Text();
        return out;
    }
    QStringList alarmRow(int row) const {
        plat::TListItem* item = frm->alarms.ListView1->Items.Item(row);
        QStringList out{item->Caption()};
        for (int i = 0; i < item->SubItems.Count(); ++i)
            out << item->SubItems.Strings(i);
        return out;
    }
    // The message column of the alarm rows.
    QStringList alarmTexts() const {
        QStringList out;
        for (int i = 0; i < frm->alarms.ListView1->Items.Count(); ++i)
            out << alarmRow(i).value(2);
        return out;
    }
    // A list's rows, each its caption and sub-items joined by blanks.
    static QStringList listRows(plat::TListView* v) {
        QStringList out;
        for (int i = 0; i < v->Items.Count(); ++i) {
            QStringList cells{v->Items.Item(i)->Caption()};
            for (int k = 0; k < v->Items.Item(i)->SubItems.Count(); ++k)
                cells << v->Items.Item(i)->SubItems.Strings(k);
            out << cells.join(' ');
        }
        return out;
    }
    QStringList infoPanel() const {
        QStringList out;
        for (int i = 0; i < frm->frame.ListView7->Items.Count(); ++i)
            out << frm->frame.ListView7->Items.Item(i)->Caption();
        return out;
    }
    // After a send or read: every tool and popup button usable, the link
    // free and the cursor back.
    void expectButtonsOn() const {
        for (QAction* a : {frm->frame.SendButton, frm->frame.ReadButton, frm->frame.PopSend, frm->frame.PopRead})
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // A wait of innerMs started inside a wait of outerMs, counting the wait
    // timer's firings until the outer one returns. A guard of 10 s ends a
    // wait that would never end.
    struct NestedWaits {
        bool innerDone = false;
        int firings = 0;
        bool guardEnded = false;
    };
    NestedWaits nestedWaits(int outerMs, int innerMs) {
        NestedWaits r;
        frm->link.WaitPercent = 100;
        const auto fire = frm->frame.Timer2->OnTimer;
        frm->frame.Timer2->OnTimer = [&r, fire] {
            ++r.firings;
            fire();
        };
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&r, fire] {
            r.guardEnded = true;
            fire();
        });
        guard.start(10000);
        QTimer::singleShot(0, frm.get(), [&] {
            frm->link.WaitMs(innerMs);
            r.innerDone = true;
        });
        frm->link.WaitMs(outerMs);
        frm->frame.Timer2->OnTimer = fire;
        return r;
    }
    // The user turns Auto Register on (a sign-in password is stored, so none
    // is asked) from inside the first device wait for which `now` holds;
    // clickedWhileRunning then tells whether `running` held at the click.
    bool clickedWhileRunning = false;
    void clickAutoRegisterDuringAWait(std::function<bool(int ms)> now, std::function<bool()> running) {
        set("system", "pass", "5ebe2294ecd0e0f08eab7690d2a6ee69");
        frm->link.OnWaitMs = [this, now, running, clicked = false](int ms) mutable {
            if (clicked || !now(ms))
                return;
            clicked = true;
            QTimer::singleShot(0, frm.get(), [this, running] {
                clickedWhileRunning = running();
                frm->frame.N10->trigger();
            });
        };
    }
    // The device pages whose tabs are shown.
    QStringList visiblePages() const {
        QStringList out;
        for (int i = 0; i < frm->frame.PageControl1->PageCount(); ++i)
            if (frm->frame.PageControl1->TabVisible(frm->frame.PageControl1->Pages(i)))
                out << frm->frame.PageControl1->Pages(i)->objectName();
        return out;
    }
    // "Delete Equipment" on the device whose page is shown (unless a delete
    // chosen earlier is on its way), waiting its turn when an exchange runs. The window is left with no device: nothing
    // selected, only the picture page, an empty information panel, and a
    // "Send Setting" that writes to no device (its message goes to the
    // test's scripted boxes).
    void deleteShownDevice(const QString& name, std::initializer_list<const testsupport::FakeTcpDevice*> devices) {
        if (node(name)) {
            ASSERT_EQ(frm->tree.ShownDeviceName, name);
            select(name);
            frm->frame.N4->trigger();
        }
        for (int i = 0; i < 50 && node(name); ++i)
            QTest::qWait(20);
        ASSERT_EQ(node(name), nullptr);
        EXPECT_EQ(frm->tree.TreeView1->Selected(), nullptr);
        // No neighbour stays painted as selected either.
        EXPECT_EQ(frm->tree.TreeView1->selectionModel()->selectedIndexes().size(), 0);
        EXPECT_EQ(frm->tree.ShownDeviceName, "");
        EXPECT_EQ(frm->tree.DeviceTypeCode, DeviceKind::None);
        EXPECT_EQ(visiblePages(), QStringList{"TabSheet35"});
        EXPECT_EQ(frm->frame.ListView7->Items.Count(), 0);
        QList<qsizetype> before;
        for (const testsupport::FakeTcpDevice* d : devices)
            before << sets(*d).size();
        frm->frame.SendButton->trigger();
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_EQ(sets(*devices.begin()[i]).size(), before[i]) << "device " << i;
    }
    // The set frames a device received (every frame that starts 01 01).
    static QList<QByteArray> sets(const testsupport::FakeTcpDevice& d) {
        QList<QByteArray> out;
        for (const QByteArray& r : d.requests())
            if (r.startsWith(testsupport::hexBytes("01 01")))
                out << r;
        return out;
    }
};
