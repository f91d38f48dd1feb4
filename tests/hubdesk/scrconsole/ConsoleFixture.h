#pragma once
// The scrambler console's tests: the main window over a folder of its own,
// the console's list (Equipment.xml) and registry in it, its socket on a
// loopback address of its own, and the console reached as the user does.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"
#include "platform/Timer.h"
#include "tests/hubdesk/MainWindowFixture.h"

#include <QDir>

class ConsoleFixture : public MainWindowFixture {
protected:
    QString oldCurrent;
    TJrjFormMain* console = nullptr;

    void SetUp() override {
        MainWindowFixture::SetUp();
        plat::Registry::setFileOverride(dir.filePath("registry.ini"));
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        TJrjFormMain::SocketBindAddress = testsupport::LoopbackAddress::next();
        writeTree({"F", "\tStand Alone Scrambler"});
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        QDir::setCurrent(oldCurrent);
        plat::Registry::setFileOverride(QString());
        TJrjFormMain::SocketBindAddress.clear();
    }
    // The console as the user reaches it: the scrambler device clicked in
    // the equipment tree.
    void openConsole(bool chinese = false) {
        openShown();
        frm->text.LanguageFlag = chinese ? 1 : 0;
        clickNode("Stand Alone Scrambler");
        console = frm->parts.scrConsole().Console;
        ASSERT_NE(console, nullptr);
        ASSERT_TRUE(plat::pumpUntil([&] { return console->isVisible(); }, 2000));
        // Ticks come from the test's steps only.
        console->Timer2->SetInterval(3600 * 1000);
    }
    // A click on scrambler `index` of the console's list.
    void clickScrambler(int index) {
        plat::TTreeNode* n = console->RzTreeView1->Items.Item(index);
        const QRect r = console->RzTreeView1->visualItemRect(n);
        QTest::mouseClick(console->RzTreeView1->viewport(), Qt::LeftButton, {}, r.center());
    }
};
