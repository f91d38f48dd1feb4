/*
 * Points the application folder at a temporary one, checks the paths built from it, then clears
 * the override with an empty value.
 */
#include "platform/AppFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppFolder, OverrideWinsAndClears) {
    QTemporaryDir dir;
    plat::setAppFolderOverride(dir.path());
    EXPECT_EQ(plat::appFolder(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(plat::appFile("Setting.vqs"), QDir(dir.path()).filePath("Setting.vqs"));
    plat::setAppFolderOverride({});
    EXPECT_NE(plat::appFolder(), QDir(dir.path()).absolutePath());
}
