/*
 * Drives the real main window through a shared fixture: a test stores settings, opens the window
 * and then checks widgets, recorded message boxes and what was written back. The window takes its
 * language and switches from the settings while it is being created, so values have to be stored
 * before open(). Handlers are called directly through shell() and host(), or reached by triggering
 * the menu action or clicking the button. Where a test needs a second window, it resets frm first
 * so that the next one starts from the new settings.
 */
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/Hubdesk.h"
#include "platform/Controls.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

using testsupport::ScriptedDialogs;

class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, CreationReadsLanguageAndAutoRegister) {
    set("system", "language", "1");
    set("system", "auto", "0");
    set("system", "time_difference", "8");
    set("system", "pass", "5ebe2294ecd0e0f08eab7690d2a6ee69");
    open();
    EXPECT_EQ(frm->text.LanguageFlag, 1);
    EXPECT_TRUE(frm->frame.English1->isVisible() || !frm->frame.Chinese1->isVisible());
    EXPECT_FALSE(frm->frame.Chinese1->isVisible());
    // The menu item is the inverse of the stored value: auto "0" shows it checked, and the click
    // below unchecks it and writes "1".
    EXPECT_TRUE(frm->frame.N10->isChecked());
    EXPECT_EQ(frm->frame.mux_t->Text(), "8");
    EXPECT_EQ(frm->text.ProgramNoCaption, "节目号");
    EXPECT_EQ(frm->alarms.ListView1->headerItem()->text(0), "设备名称");
    EXPECT_EQ(frm->udp.UdpDevicePort, "5849");
    EXPECT_EQ(frm->link.IdTCPClient.host(), "101.101.101.210");
    EXPECT_FALSE(frm->frame.PageControl1->TabVisible(frm->frame.Pages.at("h264")));

    shell().N10Click();
    EXPECT_FALSE(frm->frame.N10->isChecked());
    EXPECT_EQ(value("system", "auto"), "1");
    shell().N10Click();
    // Read back in other letter case on purpose: section and key names ignore case, so this is the
    // key written as [system] auto.
    EXPECT_EQ(value("System", "Auto"), "0");
}

// Whatever an event handler throws ends in the window's handler while the
// window lives: nothing is shown and the program goes on. The handler the
// application had before is back once the window is gone.
TEST_F(MainWindowTest, AnExceptionOutOfAHandlerEndsInTheWindowsHandler) {
    auto throwing = [](QWidget* parent) {
        auto* button = new plat::TButton(QStringLiteral("Go"), parent);
        button->OnClick = [] { throw std::runtime_error("thrown by a handler"); };
        button->show();
        return button;
    };
    openShown();
    ScriptedDialogs boxes;
    // With the main window as parent, the button is freed along with it. The parentless one below
    // shows that the handler covers the whole program, not just the window's own children.
    QTest::mouseClick(throwing(frm.get()), Qt::LeftButton);
    const std::unique_ptr<plat::TButton> other(throwing(nullptr)); // any window of the program
    QTest::mouseClick(other.get(), Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(frm->window.isVisible());

    // The window has to be gone before the next click. The application's earlier handler is then
    // back in force, and it reports the exception's text in one box.
    frm.reset();
    const std::unique_ptr<plat::TButton> alone(throwing(nullptr));
    QTest::mouseClick(alone.get(), Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "thrown by a handler");
}

TEST_F(MainWindowTest, LanguageSwitchWritesTheChoiceAndAsksForARestart) {
    open();
    EXPECT_EQ(frm->alarms.ListView1->headerItem()->text(0), "EquipmentName");
    EXPECT_FALSE(frm->frame.English1->isVisible() && frm->window.isVisible());
    frm->window.show();
    ScriptedDialogs dialogs;
    // The handler stores the choice, announces the restart in the newly chosen language and hides
    // the window. The texts already on screen are not what is checked here.
    shell().Chinese1Click();
    EXPECT_EQ(value("system", "language"), "1");
    EXPECT_EQ(dialogs.last().text, "请重新启动程序，设置生效！");
    EXPECT_EQ(dialogs.last().caption, "提示");
    EXPECT_FALSE(frm->window.isVisible());

    // Shown again because the first switch hid it.
    frm->window.show();
    shell().English1Click();
    EXPECT_EQ(value("system", "language"), "0");
    EXPECT_EQ(dialogs.last().text, "Please restart system!");
}

TEST_F(MainWindowTest, ClosingErasesTheDescriptorSectionOnly) {
    set("Mux_Descriptor", "pdes", "abc");
    set("Dev", "IP Address", "10.0.0.1");
    open();
    // A true result lets the window close, and the erasing happens within this same call. The
    // default "gone" tells an erased key from one stored empty.
    EXPECT_TRUE(shell().FormCloseQuery());
    EXPECT_EQ(value("Mux_Descriptor", "pdes", "gone"), "gone");
    EXPECT_EQ(value("Dev", "IP Address"), "10.0.0.1");
}

TEST_F(MainWindowTest, ActivationRebuildsTargetsAndReadSettingIsNeverReentered) {
    // The tabs give the depth in the tree: a folder, a device kind, then the device. The device's
    // name is also the settings section its address is read from.
    writeTree({"F", "\tMultiplexer", "\t\tM"});
    set("M", "IP Address", "10.0.0.9");
    open();
    shell().FormActivate();
    shell().FormActivate();
    EXPECT_EQ(host().TdtTargetList(), "10.0.0.9,1,1,;");

    select("M");
    // Stands for an exchange already running. Read Setting must leave without clearing the flag,
    // since the flag belongs to that exchange.
    frm->link.DeviceBusy = 1;
    frm->parts.devPages().refurClick();
    EXPECT_EQ(frm->link.DeviceBusy.load(), 1); // refused: the running exchange keeps it
    // With the flag free and nothing selected, the click gets as far as the device check. It has
    // to leave the flag at 0 on that way out, or later reads would be refused.
    frm->tree.TreeView1->SetSelected(nullptr);
    frm->link.DeviceBusy = 0;
    testsupport::ScriptedDialogs dialogs;
    frm->parts.devPages().refurClick(); // no device selected
    EXPECT_EQ(dialogs.texts(), QStringList{"please Choose Equipment!"});
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);

    // The flag is taken by one caller at a time: the second try fails until the holder releases
    // it.
    EXPECT_TRUE(frm->link.TryTakeTwoMuxBusy());
    EXPECT_FALSE(frm->link.TryTakeTwoMuxBusy());
    frm->link.ReleaseTwoMuxBusy();
    EXPECT_TRUE(frm->link.TryTakeTwoMuxBusy());
}

TEST_F(MainWindowTest, HelpAboutShowsTheProgramAndItsVersionInTheWindowsLanguage) {
    struct Case {
        const char* language;
        QStringList texts; // caption, name, version, button
    } cases[] = {
        {"0", {"About", "VurErud Ozaravodad Erevuv", "Soft version:V1.0.0.329", "&OK"}},
        {"1", {"关于", "网络管理系统", "软件版本：v1.0.0.329", "&确定"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        set("system", "language", c.language);
        // The language is read on opening, so each row stores it first and drops the window at the
        // end of the loop.
        open().window.show();
        frm->frame.About1->trigger();
        QWidget* about = nullptr;
        // The box has no parent, so it can't be found among the main window's children and is
        // looked up among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Form10" && w->isVisible())
                about = w;
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->parentWidget(), nullptr); // no owner
        EXPECT_FALSE(about->isModal());
        EXPECT_TRUE(about->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
        QStringList texts{about->windowTitle()};
        for (QLabel* l : about->findChildren<QLabel*>())
            texts << l->text();
        auto* ok = about->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        texts << ok->text();
        EXPECT_EQ(texts, c.texts);
        // OK closes it, and closing frees it.
        QPointer<QWidget> alive(about);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Closing merely schedules the deletion. Outside an event loop Qt does not carry it out by
        // itself, so the deferred deletes are delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
        frm.reset();
    }
}

TEST_F(MainWindowTest, NestedWaitsEndTogether) {
    open();
    // A long outer wait ends with the short inner one, not on its own time.
    const NestedWaits waits = nestedWaits(5000, 20);
    EXPECT_TRUE(waits.innerDone);
    EXPECT_EQ(waits.firings, 1);
    EXPECT_FALSE(waits.guardEnded);
}

} // namespace
