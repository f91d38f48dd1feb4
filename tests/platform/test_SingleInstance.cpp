#include "platform/SingleInstance.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>


using plat::SingleInstance;

namespace {

const char* const kChildName = "HD_SINGLE_INSTANCE_CHILD";

// Runs in a second process started by the tests below: takes the lock named
// in the environment (unless told not to), says so, and holds it until its
// standard input closes.
TEST(SingleInstanceChild, DISABLED_HoldLock) {
    const QString name = qEnvironmentVariable(kChildName);
    ASSERT_FALSE(name.isEmpty());
    SingleInstance lock(name);
    const bool take = qEnvironmentVariable("HD_SINGLE_INSTANCE_TAKE") != "0";
    ASSERT_TRUE(!take || (lock.tryAcquire() && lock.isHeld()));
    testsupport::signalReadyAndWaitForStdinClose();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    testsupport::ScopedRuntimeDir runtime;
    QString name = QStringLiteral("OneCopyOfNet-%1").arg(::getpid());

    // A second process that holds the lock (or, with take = false, takes
    // nothing and waits); returns once it is ready.
    void startChild(QProcess& child, bool take) {
        QProcessEnvironment env;
        env.insert(kChildName, name);
        env.insert("HD_SINGLE_INSTANCE_TAKE", take ? "1" : "0");
        ASSERT_TRUE(testsupport::startSelfChild(child, "SingleInstanceChild.DISABLED_HoldLock", env))
            << "child never got ready";
    }
};

TEST_F(SingleInstanceTest, ASecondProcessIsRefusedUntilTheHolderEndsOrCrashes) {
    for (const bool crash : {false, true}) {
        QProcess child;
        startChild(child, true);
        {
            SingleInstance lock(name);
            EXPECT_FALSE(lock.tryAcquire());
            EXPECT_FALSE(lock.isHeld());
            EXPECT_FALSE(lock.errorString().isEmpty());
        }
        if (crash) {
            child.kill();
        } else {
            child.closeWriteChannel();
        }
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), crash ? QProcess::CrashExit : QProcess::NormalExit);
        SingleInstance lock(name);
        EXPECT_TRUE(lock.tryAcquire()) << "crash=" << crash;
        EXPECT_TRUE(lock.isHeld());
    }
}

TEST_F(SingleInstanceTest, ReleaseFreesTheLockAndProgramsStartedMeanwhileDoNotKeepIt) {
    SingleInstance first(name);
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(first.tryAcquire()); // taking it again is harmless
    SingleInstance second(name);
    EXPECT_FALSE(second.tryAcquire());

    QProcess child; // e.g. the program restarting itself
    startChild(child, false);
    first.release();
    EXPECT_TRUE(second.tryAcquire());
    child.closeWriteChannel();
    child.waitForFinished(10000);

    SingleInstance other(name + "-other");
    EXPECT_TRUE(other.tryAcquire()); // other names do not block each other
}

TEST_F(SingleInstanceTest, NamesBecomeDistinctFileNamesInThePrivateRuntimeFolder) {
    QStringList files;
    for (const QString n : {"a/b", "a_b", "../up", "程序", "OneCopyOfNet"}) {
        const QFileInfo file(SingleInstance(n).lockFileName());
        EXPECT_EQ(file.absolutePath(), runtime.path()) << n.toStdString();
        EXPECT_FALSE(files.contains(file.fileName()));
        files.append(file.fileName());
    }
    EXPECT_EQ(QFileInfo(SingleInstance("OneCopyOfNet").lockFileName()).fileName(), "hubdesk-OneCopyOfNet.lock");

    // A runtime folder others may write is not used.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0777);
    const QString fallback = QStringLiteral("/tmp/hubdesk-%1").arg(::getuid());
    EXPECT_EQ(QFileInfo(SingleInstance(name).lockFileName()).absolutePath(), fallback);
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstance lock(name);
    EXPECT_EQ(QFileInfo(lock.lockFileName()).absolutePath(), fallback);
    EXPECT_TRUE(lock.tryAcquire());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QFile::remove(lock.lockFileName());
}

} // namespace
