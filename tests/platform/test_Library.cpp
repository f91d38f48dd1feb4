/*
 * Exercises loading a shared library by bare name or by full path, resolving entries in it and
 * freeing it again. The fixture points the application folder at an empty temporary directory, so
 * a lookup by name ends at the copy beside the test program unless the test has put a file in that
 * directory first. Whether the library is really in the process is asked of the dynamic loader,
 * not of the wrapper under test.
 */
#include "platform/AppFolder.h"
#include "platform/Library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

using plat::Library;

namespace {

using AnswerFn = int (*)();
const QString kName = QStringLiteral("hd_test_plugin"); // built beside the test programs

class LibraryTest : public ::testing::Test {
protected:
    QTemporaryDir appDir;
    void SetUp() override { plat::setAppFolderOverride(appDir.path()); }
    // Runs before appDir is destroyed; an override left in place would go on naming a folder that
    // no longer exists.
    void TearDown() override { plat::setAppFolderOverride(QString()); }

    static QString builtFile() { return QDir(plat::exeFolder()).filePath("lib" + kName + ".so"); }
    // RTLD_NOLOAD yields a handle only if the file is already loaded, so asking loads nothing. A
    // successful probe still adds a reference, hence the dlclose: without it the probe itself
    // would keep the library in memory and the checks for freeing would fail.
    static bool stillLoaded(const QString& file) {
        void* h = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            ::dlclose(h);
        return h != nullptr;
    }
};

TEST_F(LibraryTest, LoadsByNameBesideTheProgramResolvesAndFreesOnDestruction) {
    ASSERT_TRUE(QFile::exists(builtFile()));
    {
        Library lib(kName);
        ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
        EXPECT_EQ(lib.fileName(), builtFile());
        const auto answer = lib.resolve<AnswerFn>("hd_test_answer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);

        // A failed lookup gives null and an error text but does not unload the library.
        EXPECT_EQ(lib.resolve<AnswerFn>("NoSuchEntry"), nullptr);
        EXPECT_FALSE(lib.errorString().isEmpty());
        EXPECT_TRUE(stillLoaded(builtFile()));
    }
    EXPECT_FALSE(stillLoaded(builtFile()));
}

TEST_F(LibraryTest, TheApplicationFolderComesFirstAndABrokenFileThereIsPassedOver) {
    const QString inAppFolder = appDir.filePath("lib" + kName + ".so");
    ASSERT_TRUE(QFile::copy(builtFile(), inAppFolder));
    {
        Library lib(kName);
        ASSERT_TRUE(lib.isLoaded());
        EXPECT_EQ(lib.fileName(), inAppFolder);
        EXPECT_EQ(lib.resolve<AnswerFn>("hd_test_answer")(), 42);
    }
    // The good copy was freed at the end of the block above, so the loader cannot answer from
    // memory when the same path is tried with junk in it.
    QFile::remove(inAppFolder);
    QFile broken(inAppFolder);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared library");
    broken.close();
    Library lib(kName);
    ASSERT_TRUE(lib.isLoaded());
    EXPECT_EQ(lib.fileName(), builtFile());
}

TEST_F(LibraryTest, AMissingOrInvalidNameIsReportedNotFatal) {
    for (const QString& name : {QStringLiteral("NoSuchLibraryAnywhere"), QStringLiteral("../bin/hd_test_plugin"), QString()}) {
        Library lib(name);
        EXPECT_FALSE(lib.isLoaded()) << name.toStdString();
        EXPECT_FALSE(lib.errorString().isEmpty());
        EXPECT_EQ(lib.resolve<AnswerFn>("hd_test_answer"), nullptr);
        // Unloading what was never loaded must be harmless.
        lib.unload();
    }
}

TEST_F(LibraryTest, MovingHandsTheLibraryOver) {
    Library a(kName);
    Library b(std::move(a));
    EXPECT_FALSE(a.isLoaded());
    ASSERT_TRUE(b.isLoaded());
    Library c(QStringLiteral("NoSuchLibraryAnywhere"));
    // The target's own load had failed, so the assignment must replace that failed state with b's
    // working library.
    c = std::move(b);
    EXPECT_EQ(c.resolve<AnswerFn>("hd_test_answer")(), 42);
}

TEST_F(LibraryTest, ByPathLoadsExactlyThatFileAndRefusesRelativePaths) {
    {
        Library lib = Library::fromPath(builtFile());
        ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
        EXPECT_EQ(lib.fileName(), builtFile());
        EXPECT_EQ(lib.resolve<AnswerFn>("hd_test_answer")(), 42);
    }
    EXPECT_FALSE(stillLoaded(builtFile()));

    // A relative path would depend on the current folder: refused before any load.
    const QString saved = QDir::currentPath();
    // From this folder the relative paths would find the real file, so a refusal cannot be
    // mistaken for a missing file.
    QDir::setCurrent(plat::exeFolder());
    for (const QString& path : {QString("lib" + kName + ".so"), QString("./lib" + kName + ".so"), QString()}) {
        Library lib = Library::fromPath(path);
        EXPECT_FALSE(lib.isLoaded()) << path.toStdString();
        EXPECT_TRUE(lib.errorString().contains("absolute")) << lib.errorString().toStdString();
    }
    QDir::setCurrent(saved);
    EXPECT_FALSE(stillLoaded(builtFile()));

    Library missing = Library::fromPath(appDir.filePath("libNothing.so"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(missing.errorString().isEmpty());
}

} // namespace
