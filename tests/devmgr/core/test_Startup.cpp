/*
 * Checks what starting the program does while another copy holds its lock, and after that copy has
 * ended. The holder is a child process running the disabled test below, which keeps the lock until
 * its input is closed. Each test starts the holder first, tries the lock itself, and reads the
 * message from the scripted dialogs. Closing the child's write channel lets it end.
 */
#include "DatFixture.h"

#include "devmgr/core/Main.h"
#include "devmgr/core/Startup.h"
#include "platform/SingleInstance.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>


namespace {

// Runs in a second process: holds the program's lock until its input closes.
TEST(StartupChild, DISABLED_HoldProgramLock) {
    // The lock object has to outlive the wait below, and readiness is signalled only once the lock
    // is taken.
    plat::SingleInstance lock(InstanceLockName);
    ASSERT_TRUE(startSingleInstance(lock));
    testsupport::signalReadyAndWaitForStdinClose();
}

class StartupTest : public ::testing::Test {
protected:
    testsupport::ScopedRuntimeDir runtime;
    devmgrtest::DatFolder dat;

    void startHolder(QProcess& child) {
        ASSERT_TRUE(testsupport::startSelfChild(child, "StartupChild.DISABLED_HoldProgramLock"))
            << "the first copy never got ready";
    }
};

TEST_F(StartupTest, ASecondCopyOnlySaysThatTheProgramIsRunningInTheLanguageOfLag) {
    QProcess first;
    startHolder(first);
    // Only 1 gives Chinese here; 0 gives the same English text as 2.
    const struct {
        int lag;
        const char* text;
        const char* caption;
    } cases[] = {
        {1, "程序已经运行!", "提示"},
        {2, "The program is running!", "Prompt"},
        {0, "The program is running!", "Prompt"},
    };
    for (const auto& c : cases) {
        dat.ini().writeInteger("Setting", "Lag", c.lag);
        // Made anew for each case, so the count of one belongs to this start alone.
        testsupport::ScriptedDialogs dialogs;
        plat::SingleInstance second(InstanceLockName);
        EXPECT_FALSE(startSingleInstance(second));
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs.last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::None);
        EXPECT_EQ(dialogs.last().buttons, plat::MsgButtons::OK);
        // A refused start leaves no main window behind.
        EXPECT_EQ(FormMain, nullptr);
    }
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(10000));
    // Exit code 0 also tells that the child's own check of taking the lock passed.
    EXPECT_EQ(first.exitCode(), 0);

    // Once the first copy has ended the program starts quietly.
    testsupport::ScriptedDialogs dialogs;
    plat::SingleInstance next(InstanceLockName);
    EXPECT_TRUE(startSingleInstance(next));
    EXPECT_EQ(dialogs.count(), 0u);
}

// No Lag is written here, and that is not the same as Lag 0, which gives English above.
TEST_F(StartupTest, WithoutTheFileTheMessageIsChinese) {
    QProcess first;
    startHolder(first);
    testsupport::ScriptedDialogs dialogs;
    plat::SingleInstance second(InstanceLockName);
    EXPECT_FALSE(startSingleInstance(second));
    EXPECT_EQ(dialogs.last().caption, QString::fromUtf8("提示"));
    first.closeWriteChannel();
    first.waitForFinished(10000);
}

} // namespace
