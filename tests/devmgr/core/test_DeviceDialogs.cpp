// The device dialog, the category chooser, the state tile and the PID
// dialog. Modal dialogs are driven through the modal runner: a script step
// fills the dialog in and presses its buttons instead of a blocking exec().
#include "DatFixture.h"

#include "common/IPEdit.h"
#include "devmgr/core/DeviceDialog.h"
#include "devmgr/core/CategoryChooser.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/HoverPanel.h"
#include "devmgr/core/PidDialog.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TEquClass.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/Modal.h"
#include "platform/TreeView.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using devmgrtest::DatFolder;
using testsupport::LoopbackAddress;
using testsupport::ScriptedDialogs;

namespace {

// Each modal dialog takes the next step; a dialog without one fails the test.
class ModalScript {
public:
    using Step = std::function<int(QDialog&)>;
    // The installed runner holds a pointer to this object, so the script must stay in place until
    // its destructor has put the previous runner back.
    ModalScript() {
        m_previous = plat::setModalRunner([this](QDialog& d) {
            if (m_steps.empty()) {
                ADD_FAILURE() << "unexpected modal dialog " << d.objectName().toStdString();
                return 0;
            }
            // The step is taken off the queue before it runs. A step may itself open another modal
            // dialog, and that nested dialog must find the following step at the front, not this
            // one again.
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            ++m_run;
            return step(d);
        });
    }
    // Restoring the previous runner lets scripts follow one another in a test. Steps still queued
    // mean that an expected dialog did not open, which fails the test here.
    ~ModalScript() {
        plat::setModalRunner(m_previous);
        EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " modal step(s) never ran";
    }
    // Steps run in the order they are added. Returning the script allows calls to be chained.
    ModalScript& then(Step step) {
        m_steps.push_back(std::move(step));
        return *this;
    }
    // Counts steps as they start, so a step that is still waiting for a nested dialog is included.
    int run() const { return m_run; }

private:
    std::deque<Step> m_steps;
    plat::ModalRunner m_previous;
    int m_run = 0;
};

// Fills the device dialog and presses OK; seen: the dialog as it came.
ModalScript::Step fillDevice(const QString& name, const QString& ip, TAddFromS** seen = nullptr,
                             bool cancelIfStillOpen = true) {
    // Everything is captured by value, so the step can outlive the call that made it. The pointer
    // seen is copied too, but its target must still exist when the dialog opens.
    return [=](QDialog& d) {
        auto* dialog = dynamic_cast<TAddFromS*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        if (seen)
            *seen = dialog;
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        dialog->Edit1->SetText(name);
        dialog->Edit2->SetIPString(ip);
        // Click runs the button's handler before it returns, message boxes included. Done then
        // tells whether the entry was accepted; a refused name or address leaves it false and the
        // dialog open.
        dialog->Button1->Click();
        if (dialog->Done)
            return int(QDialog::Accepted);
        // A refused entry is left through the second button, as a user would do, before the step
        // reports rejection.
        if (cancelIfStillOpen)
            dialog->Button2->Click();
        return int(QDialog::Rejected);
    };
}

// Gives each test its own data file and main window. The addresses are chosen before start() runs,
// so a test can put a fake device's address into ipA first and have it written into the file.
class DeviceDialogsTest : public ::testing::Test {
protected:
    DatFolder dat;
    std::unique_ptr<TFormMain> form;
    QString ipA = LoopbackAddress::next();
    QString ipB = LoopbackAddress::next();

    // Language 1 is Chinese and 2 is English; disabled lists category and model pairs to switch
    // off. The file is written before the window is made, so that the window comes up with devices
    // A and B. A record holds name, address, port, category and model, in that order.
    void start(int lag = 2, const std::vector<std::pair<int, int>>& disabled = {}) {
        dat.write(lag, devmgrtest::sevenCategories(), disabled);
        dat.writeDevices({"A|" + ipA + "|8192|1|4", "B|" + ipB + "|8192|5|1"});
        form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
    }
    // The window is closed here, while the data folder still exists, since dat is destroyed only
    // with the fixture.
    void TearDown() override { form.reset(); }

    // The index is the position in the device list, so it shifts when an earlier device is
    // deleted.
    TREquClass* device(int i) const { return Glob->Devices.at(i); }
    plat::TTreeNode* modelNode(int category, int model) const { return FindModelNode(form->ListTreeView, category, model); }
};

// Runs refused and accepted entries through one window. Rows build on each other: ipC is refused
// twice for its name and must still be free when the fourth row adds it. That row also shows that
// blanks around the name are dropped before saving.
TEST_F(DeviceDialogsTest, AddChecksTheFieldsAndSavesTheNewDevice) {
    const QString ipC = LoopbackAddress::next();
    struct Row {
        const char* what;
        int category, model;
        QString name, ip;
        QStringList boxes; // texts shown, in order
        // %1 stands for the row's own address, which is generated inside the row and cannot be
        // named again in the same initializer.
        QString saved;     // the new [EquData] value, empty when nothing was added
    };
    const std::vector<Row> rows = {
        {"empty name: nothing said", 5, 2, "  ", ipC, {}, {}},
        {"a bar in the name", 5, 2, "Mod|2", ipC, {"The device name must not contain \"|\", please re-enter!"}, {}},
        {"address taken", 5, 2, "Mod", ipB, {" You enter the IP address already exists, please re-enter!"}, {}},
        {"added", 5, 2, " Mod ", ipC, {" Add Success!"}, "Mod|" + ipC + "|8192|5|2"},
        {"single-channel multiplexer on the UDP port", 3, 2, "Udp", LoopbackAddress::next(), {" Add Success!"},
         "Udp|%1|5849|3|2"},
        {"a model without a tree node", 1, 2, "Dis", LoopbackAddress::next(), {"Failed to add the device!"}, {}},
    };
    // Switching off model 2 of category 1 leaves it without a tree node, which the last row needs
    // for its failure.
    start(2, {{1, 2}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedDialogs boxes;
        // A new script for each row checks at the end of that row that its dialog really opened.
        ModalScript script;
        script.then(fillDevice(row.name, row.ip));
        // Read again for every row, because devices added by earlier rows stay in the list.
        const int before = int(Glob->Devices.size());
        // The arguments are category, model, device index and mode. Adding uses mode 0 and index
        // -1, as there is no device yet.
        form->ShowDeviceDialog(row.category, row.model, -1, 0);
        EXPECT_EQ(boxes.texts(), row.boxes);
        for (const auto& box : boxes.shown())
            EXPECT_EQ(box.caption, " Network Management Software");
        if (row.saved.isEmpty()) {
            EXPECT_EQ(Glob->Devices.size(), before);
            continue;
        }
        // Stops the test if nothing was added, since the checks below read the last device.
        ASSERT_EQ(Glob->Devices.size(), before + 1);
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
        EXPECT_EQ(dat.devices().last(), QString(row.saved).replace("%1", row.ip));
        EXPECT_NE(Glob->Devices.last()->Node, nullptr);
    }
}

// Shows the dialog the runner was handed and makes it the active window,
// so keys and clicks reach it as they reach a user's dialog.
bool showActive(QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    // Returns false if the window does not become active within Qt's waiting time. Without an
    // active window there may be no focus widget for typeKeys to send to.
    return QTest::qWaitForWindowActive(&d);
}

// Looks up the focus widget again for each character, because the address edit moves the focus
// from octet to octet during typing. Characters must be in Latin-1; others would be sent as 0.
void typeKeys(const QString& text) {
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// Uses real key and mouse events, where the other add tests set the fields directly. That covers
// the focus path from the name through the octets to the button, in both languages.
TEST_F(DeviceDialogsTest, TypedNameAndAddressAreSavedAsTyped) {
    struct Row {
        int lag;
        QString name;
        QString ip;
    };
    const std::vector<Row> rows = {
        {2, "Enc", LoopbackAddress::next()},
        {1, "Enc", LoopbackAddress::next()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lag);
        start(row.lag);
        ScriptedDialogs boxes;
        ModalScript script;
        script.then([&](QDialog& d) {
            auto* dialog = dynamic_cast<TAddFromS*>(&d);
            EXPECT_TRUE(dialog && showActive(d));
            if (!dialog)
                return 0;
            // The address edit keeps its design size, and every field shows
            // a whole octet.
            EXPECT_EQ(dialog->Edit2->size(), TIPEdit::DesignSize);
            for (int i = 0; i < 4; ++i) {
                TIPFieldEdit* field = dialog->Edit2->Field(i);
                EXPECT_TRUE(dialog->Edit2->rect().contains(field->geometry())) << i;
                const QMargins m = field->textMargins();
                EXPECT_GE(field->width() - m.left() - m.right() - 4,
                          QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("255")))
                    << i;
            }
            dialog->Edit1->setFocus();
            // A new dialog already holds a name, so it is selected for the typed text to replace
            // it.
            dialog->Edit1->selectAll();
            QTest::keyClicks(dialog->Edit1, row.name);
            // Enter in the name moves the focus to the first octet, where typeKeys starts.
            QTest::keyClick(dialog->Edit1, Qt::Key_Return);
            EXPECT_EQ(QApplication::focusWidget(), dialog->Edit2->Field(0));
            typeKeys(row.ip);
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            return int(dialog->Done ? QDialog::Accepted : QDialog::Rejected);
        });
        form->ShowDeviceDialog(1, 2, -1, 0);
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_EQ(dat.devices().last(), row.name + "|" + row.ip + "|8192|1|2");
        // The old window must go before the next start(), which makes the new window before the
        // assignment would delete the old one. Both would otherwise exist at once.
        form.reset();
    }
}

// Builds the dialog directly, without a modal run, so that its texts can be read before and after
// the language change.
TEST_F(DeviceDialogsTest, TextsOfTheDialogInBothLanguages) {
    start(1);
    TAddFromS dialog(form.get(), 1, 1, 0, -1, form->ListTreeView);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("添加设备"));
    EXPECT_EQ(dialog.Button1->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(dialog.Edit1->Text(), "20");
    EXPECT_EQ(dialog.Edit2->IPString(), "101.101.101.20");
    EXPECT_EQ(dialog.siLang_AddFromS.text("NameBar"), QString::fromUtf8("设备名称不能包含字符“|”，请重新输入！"));
    // The trailing tab is part of the text, and the comparison is exact.
    EXPECT_EQ(dialog.siLang_AddFromS.text("IPHave"), QString::fromUtf8("您输入的IP地址已经存在，请重新输入！\t"));
    // Switching the language changes the texts of the existing dialog in place; it is not built
    // again.
    dialog.siLang_AddFromS.setLanguage(2);
    EXPECT_EQ(dialog.windowTitle(), "Device parameters");
    EXPECT_EQ(dialog.Button1->text(), "Determine");
}

// Follows one pair of devices through the modes in turn. Later blocks rely on earlier ones: device
// 0 is called A2 from the first block on, and the refused change must leave that name alone.
TEST_F(DeviceDialogsTest, ModifyAndReapplyFollowTheDeviceRecord) {
    start();
    // Mode 1 from the toolbar: filled with the device; its own address is fine.
    form->ListTreeView->SetSelected(device(0)->Node);
    {
        ScriptedDialogs boxes;
        ModalScript script;
        TAddFromS* seen = nullptr;
        // Checks the prefilled fields first, then hands the same dialog to the step made by
        // fillDevice, which types the new name and presses OK.
        script.then([&](QDialog& d) {
            auto* dialog = dynamic_cast<TAddFromS*>(&d);
            EXPECT_EQ(dialog->Edit1->Text(), "A");
            EXPECT_EQ(dialog->Edit2->IPString(), ipA);
            EXPECT_EQ(dialog->Mode, 1);
            return fillDevice("A2", ipA, &seen)(d);
        });
        form->ToolButton4Click();
        EXPECT_EQ(boxes.texts(), QStringList{"Successfully modified!"});
        // One change has to reach the device, its tree node and the label of the main window.
        EXPECT_EQ(device(0)->Name, "A2");
        EXPECT_EQ(device(0)->Node->Text(), "A2");
        EXPECT_EQ(form->Label1->text(), "A2");
    }
    // Another device's address is refused; the dialog stays open.
    {
        ScriptedDialogs boxes;
        ModalScript script;
        // ipB belongs to device 1, so OK is refused for device 0. The step then leaves the dialog
        // with the second button, and the name A3 must not appear anywhere.
        script.then(fillDevice("A3", ipB));
        form->ShowDeviceDialog(1, 4, 0, 1);
        EXPECT_EQ(boxes.texts(), QStringList{" You enter the IP address already exists, please re-enter!"});
        EXPECT_EQ(device(0)->Name, "A2");
    }
    // A device that is not there: the change is reported as failed.
    {
        ScriptedDialogs boxes;
        ModalScript script;
        script.then(fillDevice("X", LoopbackAddress::next()));
        // Index 7 is past the two devices in the list. The address is a new one, so the duplicate
        // check cannot be what stops it.
        form->ShowDeviceDialog(1, 4, 7, 1);
        EXPECT_EQ(boxes.texts(), QStringList{"Failed to modify the device!"});
    }
    // Mode 2: a window wrote a new address into the device; no dialog, no box.
    {
        ScriptedDialogs boxes;
        // No step is queued, so a dialog opening here would fail the test at once.
        ModalScript script;
        const QString ipNew = LoopbackAddress::next();
        device(1)->SetIP(ipNew);
        // SetIP changes only the device; its tree record keeps the old address until mode 2 copies
        // the new one there and into the file.
        EXPECT_EQ(device(1)->TreeDate->IP(), ipB);
        form->ShowDeviceDialog(5, 1, 1, 2);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(script.run(), 0);
        EXPECT_EQ(device(1)->TreeDate->IP(), ipNew);
        EXPECT_EQ(dat.devices().at(1), "B|" + ipNew + "|8192|5|1");
    }
}

TEST_F(DeviceDialogsTest, CategoryChooserCaptionsAreTheCategoriesAndShownWhole) {
    struct Row {
        int lag;
        QStringList tiles; // categories 1 to 7
        QStringList chain; // the labels of the signal chain
    };
    const std::vector<Row> rows = {
        {1,
         {"编码器", "解调器", "复用器", "加扰机", "调制器", "其它", "一体化平台"},
         {"信号输入", "接收机", "光发射机", "信号输出", "混合器"}},
        {2,
         {"Encoder", "Demodulator", "Multiplexer", "Scrambler", "Modulator", "Other", "All-in-one Platform"},
         {"Signal input", "Receiver", "Optical transmitter", "Signal output", "Mixer"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lag);
        start(row.lag);
        // The chooser is made with the main window and its tree, so it is destroyed before the
        // window at the end of the loop.
        auto owned = std::make_unique<TFormAdd>(form.get(), form->ListTreeView);
        TFormAdd& chooser = *owned;
        chooser.show();
        plat::processMessages();
        QStringList tiles;
        for (int c = 1; c <= 7; ++c)
            tiles << chooser.Tile(c)->findChild<QLabel*>("Caption")->text();
        EXPECT_EQ(tiles, row.tiles);
        QStringList chain;
        for (const char* key : {"Input", "Receiver", "Optical", "Output", "Mixer"}) {
            auto* label = chooser.findChild<QLabel*>(key);
            // A missing label gives an empty entry, so the list comparison fails with the position
            // visible instead of the test crashing.
            chain << (label ? label->text() : QString());
        }
        EXPECT_EQ(chain, row.chain);
        // Each text is measured as a single line in the label's own font, and its width must not
        // exceed the space inside the label. Longer translations would show up here as cut text.
        for (QLabel* label : chooser.findChildren<QLabel*>())
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        owned.reset();
        form.reset();
    }
}

TEST_F(DeviceDialogsTest, CategoryChooserOffersEnabledModelsAndOpensTheDeviceDialog) {
    // All four models of category 2 are off, which greys its whole tile. In category 5 only model
    // 2 is off, so the tile stays usable and just one menu entry is disabled.
    start(2, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {5, 2}});
    // The fixed lists follow the same switches (same model sections).
    const QString ipC = LoopbackAddress::next();
    ScriptedDialogs boxes;
    ModalScript script;
    // This step stays active while the second one runs: triggering the menu entry opens the device
    // dialog inside it. The runner then takes the next step for that nested dialog.
    script.then([&](QDialog& d) {
        auto* chooser = dynamic_cast<TFormAdd*>(&d);
        EXPECT_NE(chooser, nullptr);
        if (!chooser)
            return 0;
        EXPECT_EQ(chooser->windowTitle(), QString::fromUtf8("添加设备选择界面"));
        EXPECT_EQ(chooser->size(), QSize(766, 491));
        for (int c = 1; c <= 7; ++c) {
            EXPECT_EQ(chooser->Tile(c)->isEnabled(), c != 2) << c;
            EXPECT_EQ(chooser->TileTextColour(c), c == 2 ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::blue)) << c;
        }
        chooser->TileEnter(chooser->Tile(5));
        EXPECT_EQ(chooser->TileTextColour(5), QColor(Qt::red));
        EXPECT_EQ(chooser->TileTextColour(1), QColor(Qt::blue));
        chooser->TileLeave();
        EXPECT_EQ(chooser->TileTextColour(5), QColor(Qt::blue));

        chooser->TileClick(chooser->Tile(5), QPoint(0, 0));
        // The menu is closed at once, but its actions remain and can still be triggered.
        chooser->PopupMenu1->hide();
        EXPECT_EQ(chooser->ChosenCategory, 5);
        const QList<QAction*> items = chooser->PopupMenu1->actions();
        EXPECT_EQ(items.size(), 6);
        QString enabled;
        for (QAction* a : items)
            enabled += a->isEnabled() ? '1' : '0';
        // One digit per model, in order: the 0 in second place is the disabled model 2.
        EXPECT_EQ(enabled, "101111");
        EXPECT_EQ(items.at(2)->text(), "Modulator model 3");
        // The device dialog in add mode; the chooser stays open.
        items.at(2)->trigger();
        // The nested dialog has finished by the time trigger() returns, so the new device is
        // already the last in the list.
        EXPECT_EQ(Glob->Devices.last()->Model, 3);
        // The chooser reports rejection, yet the device stays: it was added by the nested dialog
        // and does not depend on the chooser's result.
        return 0;
    });
    script.then([&](QDialog& d) {
        auto* dialog = dynamic_cast<TAddFromS*>(&d);
        EXPECT_EQ(dialog->Category, 5);
        EXPECT_EQ(dialog->Model, 3);
        EXPECT_EQ(dialog->Mode, 0);
        // The chooser, not the main window, has to be the parent of the device dialog.
        EXPECT_NE(dynamic_cast<TFormAdd*>(dialog->parent()), nullptr);
        return fillDevice("Mod3", ipC)(d);
    });
    // Nothing clicked: add opens the chooser.
    form->ClickedNode = nullptr;
    form->ToolButton2Click();
    EXPECT_EQ(script.run(), 2);
    EXPECT_EQ(boxes.texts(), QStringList{" Add Success!"});
}

TEST_F(DeviceDialogsTest, StateTileBlinksWhileInAlarmAndFollowsTheLinkOtherwise) {
    start();
    TFormStates* tile = device(0)->StateTile;
    plat::TTreeNode* node = device(0)->Node;
    tile->SetStatusColour(TFormStates::AlarmColour);
    EXPECT_TRUE(tile->Timer1.Enabled());
    EXPECT_EQ(tile->Timer1.Interval(), 250);
    // The image before the first tick decides the phase of the blinking that follows.
    const int first = node->SelectedIndex();
    for (int step = 1; step <= 4; ++step) {
        // Ticks are called by hand, so the test neither waits 250 ms nor lets the real timer add
        // ticks of its own between the checks.
        tile->Timer1Timer();
        // Starting from image 0, ticks 1 and 3 are on and ticks 2 and 4 off. Starting from image 1
        // it is the other way round.
        const bool on = (step % 2 == 1) == (first == 0);
        EXPECT_EQ(node->ImageIndex(), on ? 1 : 0) << step;
        EXPECT_EQ(node->SelectedIndex(), on ? 1 : 0) << step;
        EXPECT_EQ(tile->LampColour, on ? TFormStates::LampOnline : TFormStates::LampOffline) << step;
    }
    // Blinking does not take the lamp back while the alarm lasts.
    tile->Timer1Timer();
    // Tick 5 switches the lamp on again. Painting must not reset it to the colour of the link,
    // which is down, while the alarm lasts.
    tile->repaint();
    EXPECT_EQ(tile->LampColour, TFormStates::LampOnline);
    tile->StopAlarm();
    EXPECT_FALSE(tile->Timer1.Enabled());
    // Not connected: the lamp and the images follow the link again.
    EXPECT_EQ(tile->LampColour, TFormStates::LampOffline);
    EXPECT_EQ(node->ImageIndex(), 0);
}

TEST_F(DeviceDialogsTest, StateTileMenuConnectsModifiesAndDeletes) {
    testsupport::FakeTcpDevice fake;
    fake.start();
    // Has to come before start(), which writes ipA into the record of device A.
    ipA = fake.address();
    start();
    TFormStates* tile = device(0)->StateTile;
    ASSERT_TRUE(plat::pumpUntil([&] { return device(0)->DeviceForm->ChannelConnected(); }, 3000));
    // The popup handler sets which entries are enabled, so it is called again after each change of
    // the connection.
    tile->PopupMenu2Popup();
    EXPECT_FALSE(tile->N1->isEnabled());
    EXPECT_TRUE(tile->N2->isEnabled());
    tile->N2->trigger();
    // Disconnecting takes effect before the menu action returns, so no waiting is needed, unlike
    // for connecting.
    EXPECT_FALSE(device(0)->DeviceForm->ChannelConnected());
    tile->PopupMenu2Popup();
    EXPECT_TRUE(tile->N1->isEnabled());
    EXPECT_FALSE(tile->N2->isEnabled());
    // The channel's thread connects; the menu returns at once.
    tile->N1->trigger();
    EXPECT_TRUE(plat::pumpUntil([&] { return device(0)->DeviceForm->ChannelConnected(); }, 3000));
    // The fake device counts connections from its start: one from the start of the window and one
    // from the menu.
    EXPECT_TRUE(fake.waitForConnections(2, 2000));

    {
        ModalScript script;
        script.then([&](QDialog& d) {
            auto* dialog = dynamic_cast<TAddFromS*>(&d);
            EXPECT_EQ(dialog->Mode, 1);
            EXPECT_EQ(dialog->Index, 0);
            return int(QDialog::Rejected);
        });
        tile->MenuItem2->trigger();
    }
    {
        ScriptedDialogs boxes;
        // Answering No must keep both devices, and the next block deletes the same one with Yes.
        boxes.answer(plat::MsgResult::No);
        tile->MenuItem3->trigger();
        EXPECT_EQ(boxes.last().text, " You sure you want to delete this?");
        EXPECT_EQ(boxes.last().buttons, plat::MsgButtons::YesNo);
        EXPECT_EQ(Glob->Devices.size(), 2);
    }
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        tile->MenuItem3->trigger();
        EXPECT_EQ(Glob->Devices.size(), 1);
        // Device B moves up to the first place in the file once A is gone.
        EXPECT_EQ(dat.devices(), QStringList{"B|" + ipB + "|8192|5|1"});
    }
    // Lets events left over from the deletion run before the window is taken down.
    plat::processMessages();
}

// The tree's popup menu over every kind of node, right-clicked as the user
// does: the items each node offers, and what the one it is meant for does.
TEST_F(DeviceDialogsTest, TreePopupOffersEveryKindOfNodeItsItems) {
    testsupport::FakeTcpDevice fake;
    fake.start();
    ipA = fake.address();
    const QString ipC = LoopbackAddress::next();
    // Does not use start(), because a third device is needed: a multiplexer on port 5849, whose
    // menu follows its node image instead of a connection.
    dat.write(2);
    dat.writeDevices({"A|" + ipA + "|8192|1|4", "B|" + ipB + "|8192|5|1", "C|" + ipC + "|5849|3|2"});
    form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    ASSERT_EQ(Glob->Devices.size(), 3);
    ASSERT_TRUE(plat::pumpUntil([&] { return device(0)->DeviceForm->ChannelConnected(); }, 3000));
    plat::TTreeView* tree = form->ListTreeView;
    auto rightClick = [&](plat::TTreeNode* node) {
        // The node is scrolled into view and pending events are handled first, so that its
        // rectangle is up to date when the click position is computed. The click goes to the
        // viewport, where item views receive the mouse.
        node->MakeVisible();
        plat::processMessages();
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(node).center());
    };
    // Packs the five enabled states into one string, so that 10011 means connect, modify and
    // delete are offered.
    auto items = [&] {
        QString s;
        for (QAction* a : {form->N1, form->N2, form->N3, form->N4, form->N5})
            s += a->isEnabled() ? '1' : '0';
        return s;
    };
    // A dialog the item opens: its kind, mode and device; cancelled.
    auto expectDialog = [](int mode, int category, int model, int index) {
        // Mode, category, model and index are copied into the step, because it runs after
        // expectDialog has returned.
        return [=](QDialog& d) {
            auto* dialog = dynamic_cast<TAddFromS*>(&d);
            EXPECT_NE(dialog, nullptr);
            if (dialog) {
                EXPECT_EQ(dialog->Mode, mode);
                EXPECT_EQ(dialog->Category, category);
                EXPECT_EQ(dialog->Model, model);
                EXPECT_EQ(dialog->Index, index);
            }
            return int(QDialog::Rejected);
        };
    };
    struct Row {
        const char* what;
        // A function rather than a pointer, so the node is looked up when its row runs, after
        // earlier rows have acted. The last row also uses it to set the image before the click.
        std::function<plat::TTreeNode*()> node;
        const char* items; // N1 connect, N2 disconnect, N3 add, N4 modify, N5 delete
        std::function<void()> act;
    };
    const Row rows[] = {
        {"category", [&] { return tree->Items.GetFirstNode(); }, "00100",
         [&] {
             ModalScript script;
             script.then([](QDialog& d) {
                 EXPECT_NE(dynamic_cast<TFormAdd*>(&d), nullptr);
                 return int(QDialog::Rejected);
             });
             form->N3->trigger();
         }},
        {"model", [&] { return modelNode(5, 3); }, "00100",
         [&] {
             ModalScript script;
             script.then(expectDialog(TAddFromS::AddMode, 5, 3, -1));
             form->N3->trigger();
         }},
        {"TCP device, not connected", [&] { return device(1)->Node; }, "10011",
         [&] {
             ModalScript script;
             script.then(expectDialog(1, 5, 1, 1));
             form->N4->trigger();
         }},
        {"TCP device, connected", [&] { return device(0)->Node; }, "01011",
         [&] {
             form->N2->trigger();
             // Waits until the channel reports the connection as closed, before the next row
             // starts.
             EXPECT_TRUE(plat::pumpUntil([&] { return !device(0)->DeviceForm->ChannelConnected(); }, 3000));
         }},
        {"single-channel multiplexer, offline image", [&] { return device(2)->Node; }, "10011",
         [&] {
             ScriptedDialogs boxes;
             boxes.answer(plat::MsgResult::No);
             form->N5->trigger();
             EXPECT_EQ(boxes.last().text, " You sure you want to delete this?");
             EXPECT_EQ(Glob->Devices.size(), 3);
         }},
        {"single-channel multiplexer, online image",
         [&] {
             // Image 1 alone switches this device's menu from connect to disconnect; no device is
             // connected at its address.
             device(2)->Node->SetImageIndex(1);
             return device(2)->Node;
         },
         "01011", [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        plat::TTreeNode* node = row.node();
        ASSERT_NE(node, nullptr);
        rightClick(node);
        EXPECT_TRUE(form->PopupMenu1->isVisible());
        EXPECT_EQ(tree->Selected(), node);
        EXPECT_EQ(form->ClickedNode, node);
        EXPECT_EQ(items(), QString::fromLatin1(row.items));
        // Closed by hand before the action runs, since the test triggers the action directly
        // instead of clicking in the menu.
        form->PopupMenu1->hide();
        row.act();
        plat::processMessages();
    }

    // Empty tree space: no menu, and no clicked node.
    tree->FullCollapse();
    plat::processMessages();
    const QPoint empty(5, tree->viewport()->height() - 2);
    ASSERT_EQ(tree->GetNodeAt(empty.x(), empty.y()), nullptr);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, empty);
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    EXPECT_EQ(form->ClickedNode, nullptr);
}

// Deletes a device while two things still refer to it: the window's clicked node and a blinking
// tile. Neither may reach it afterwards.
TEST_F(DeviceDialogsTest, ARemovedDeviceLeavesNothingBehindThatStillActs) {
    start();
    // The device's node was clicked last, and its tile is in alarm.
    plat::TTreeNode* node = device(1)->Node;
    const QRect r = form->ListTreeView->visualItemRect(node);
    form->ListTreeViewMouseUp(Qt::RightButton, r.center().x(), r.center().y());
    form->PopupMenu1->hide();
    ASSERT_EQ(form->ClickedNode, node);
    // QPointer turns null when the tile is destroyed, which lets the test tell a tile still
    // waiting for deletion from one that is gone.
    QPointer<TFormStates> tile = device(1)->StateTile;
    tile->SetStatusColour(TFormStates::AlarmColour);
    ASSERT_TRUE(tile->Timer1.Enabled());
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        form->ToolButton3Click();
        ASSERT_EQ(Glob->Devices.size(), 1);
    }
    // The tile goes after the event; until then it blinks no more and
    // reaches neither the node nor the data of the device.
    ASSERT_FALSE(tile.isNull());
    EXPECT_FALSE(tile->Timer1.Enabled());
    EXPECT_EQ(tile->TreeNode, nullptr);
    EXPECT_EQ(tile->TreeDate, nullptr);
    // A tick that arrives late must do nothing harmful now that node and data are null.
    tile->Timer1Timer();
    // Deferred deletion waits for an event loop, so it is carried out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tile.isNull());

    // The node is forgotten too: add then opens the category chooser.
    EXPECT_NE(form->ClickedNode, node);
    ModalScript script;
    script.then([](QDialog& d) {
        EXPECT_NE(dynamic_cast<TFormAdd*>(&d), nullptr) << d.objectName().toStdString();
        return 0;
    });
    // Add opens the chooser when no node or a category, level 0, was clicked last. Any other level
    // means a wrong node was left behind, and is reported without opening a dialog.
    if (form->ClickedNode == nullptr || form->ClickedNode->Level() == 0)
        form->ToolButton2Click();
    else
        ADD_FAILURE() << "the clicked node is a level " << form->ClickedNode->Level() << " node";
}

// The window starts with a good file, so both devices are loaded before writing is made
// impossible. The folder takes the file's own name, which makes later writes fail.
TEST_F(DeviceDialogsTest, AFileThatCannotBeWrittenLeavesNoHalfDoneDevice) {
    start(1);
    // From now on Hubdesk.Dat is a folder: reads give nothing, writes fail.
    ASSERT_TRUE(QFile::remove(dat.file()));
    ASSERT_TRUE(QDir(dat.dir.path()).mkdir("Hubdesk.Dat"));
    const QString ipC = LoopbackAddress::next();

    // Add: reported as failed and rolled back whole, record included.
    {
        ScriptedDialogs boxes;
        ModalScript script;
        script.then(fillDevice("C", ipC));
        form->ShowDeviceDialog(5, 2, -1, 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("添加设备失败！")});
        EXPECT_EQ(Glob->Devices.size(), 2);
        EXPECT_EQ(modelNode(5, 2)->Count(), 0);
        EXPECT_FALSE(Glob->IsIPInUse(0, ipC));
        int tiles = 0;
        // Panels count from 0, so index 4 is category 5. Device B has the one tile that should
        // remain there; a second would be left over from the failed add.
        for (QObject* child : Glob->CategoryPanels[4]->children())
            tiles += dynamic_cast<TFormStates*>(child) && static_cast<QWidget*>(child)->parent() ? 1 : 0;
        EXPECT_EQ(tiles, 1);
    }
    // Modify: reported as failed.
    {
        ScriptedDialogs boxes;
        ModalScript script;
        script.then(fillDevice("A2", ipA));
        form->ShowDeviceDialog(1, 4, 0, 1);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("修改设备失败！")});
    }
    // Delete: the device goes, the refusal is raised for the error box.
    EXPECT_THROW(Glob->DeleteDevice(device(1)->DeviceId), plat::EIniFileException);
    ASSERT_EQ(Glob->Devices.size(), 1);
    // Unlike a failed add, a failed change is not rolled back: the new name stays in memory
    // although the file refused it.
    EXPECT_EQ(device(0)->Name, "A2");

    // The monitor button shows the switch even though the file refused it.
    EXPECT_THROW(form->ToolButton15Click(), plat::EIniFileException);
    EXPECT_FALSE(Glob->MonitorOn);
    // Icons are compared by cache key, because QIcon has no equality operator.
    EXPECT_EQ(form->ToolButton15->icon().cacheKey(), form->PngImageList2.Icon(19).cacheKey());
}

TEST_F(DeviceDialogsTest, UdpDeviceTileOffersNoConnectOrDisconnect) {
    start();
    ScriptedDialogs boxes;
    ModalScript script;
    // Model 2 of category 3 is the UDP device. The box script takes the success message that
    // follows the add.
    script.then(fillDevice("Udp", LoopbackAddress::next()));
    form->ShowDeviceDialog(3, 2, -1, 0);
    TFormStates* tile = Glob->Devices.last()->StateTile;
    tile->PopupMenu2Popup();
    EXPECT_FALSE(tile->N1->isEnabled());
    EXPECT_FALSE(tile->N2->isEnabled());
}

TEST_F(DeviceDialogsTest, PidDialogPadsChecksAndFiltersItsFields) {
    start(1);
    TPID_Form dialog(form.get());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("PID 透传"));
    dialog.SetChannelCount(3);
    EXPECT_EQ(dialog.ComboBox1->count(), 3);
    EXPECT_EQ(dialog.ComboBox1->currentText(), "1");
    EXPECT_EQ(dialog.ComboBox1->itemText(2), "3");

    struct Row {
        const char* typed;
        const char* shown;
        bool error;
    };
    // Typed values are padded to four upper-case digits, and 1FFE is the largest accepted. A
    // larger one brings a message and 0020. The last row shows that 0020 is fixed and not the
    // previous value, which was 0000.
    const std::vector<Row> rows = {
        {"1fff", "0020", true}, {"20", "0020", false}, {"0", "0000", false}, {"1ffe", "1FFE", false},
        {"", "0000", false},    {"ffff", "0020", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        ScriptedDialogs boxes;
        dialog.Edit1->SetText(row.typed);
        // The exit handler is called directly, so no focus change is needed. Setting the text in
        // code also avoids the key filter tested below.
        dialog.FieldExit(dialog.Edit1);
        EXPECT_EQ(dialog.Edit1->Text(), row.shown);
        EXPECT_EQ(boxes.count(), row.error ? 1u : 0u);
        if (row.error) {
            EXPECT_EQ(boxes.last().text, QString::fromUtf8("请输入正确的Pid！"));
        }
    }
    // Text that is not hex throws instead of returning false. The upper limit itself is in range,
    // and lower case is accepted.
    EXPECT_THROW(dialog.CheckHexRange("12G", "0000", "1FFE", false), std::invalid_argument);
    EXPECT_TRUE(dialog.CheckHexRange("1ffe", "0000", "1FFE", false));

    // Only hex digits and backspace are typed; Enter commits the field.
    dialog.show();
    dialog.Edit2->SetText("");
    dialog.Edit2->setFocus();
    // Of the six keys, g, x and the minus sign are dropped, which leaves 12F.
    QTest::keyClicks(dialog.Edit2, "1g2x-F");
    EXPECT_EQ(dialog.Edit2->Text(), "12F");
    QTest::keyClick(dialog.Edit2, Qt::Key_Backspace);
    EXPECT_EQ(dialog.Edit2->Text(), "12");
    QTest::keyClick(dialog.Edit2, Qt::Key_Return);
    // Enter pads the field just as leaving it does: 12 becomes 0012.
    EXPECT_EQ(dialog.Edit2->Text(), "0012");
}

} // namespace
