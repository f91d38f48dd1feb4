/*
 * Checks a store of keys and values kept in an ini file, where a key's path becomes a section name
 * and its values the entries of that section. The store is reached through static calls, so the
 * file override is state shared by all tests: the fixture sets it to a file in a temporary
 * directory and clears it afterwards. Tests that need another location replace the override
 * themselves.
 */
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using plat::Registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it. The folders in the path do not exist
    // until the first write.
    QString file = dir.filePath("config/hubdesk/registry.ini");
    void SetUp() override { Registry::setFileOverride(file); }
    void TearDown() override { Registry::setFileOverride(QString()); }
};

TEST_F(RegistryTest, KeysAndValuesIgnoreCaseAndOuterBackslashes) {
    EXPECT_FALSE(Registry::valueExists("\\Software\\zuziv", "delay"));
    // With no file yet, a read falls back to the caller's default.
    EXPECT_EQ(Registry::readString("\\Software\\zuziv", "delay", "200"), "200");

    Registry::writeString("\\Software\\Velumak\\", "AppLan", "2"); // creates the folder and the file
    Registry::writeString("\\Software\\zuziv", "delay", "50");
    for (const QString path : {"\\Software\\Velumak\\", "Software\\Velumak", "\\software\\VELUMAK", "Software\\\\Velumak\\"})
        EXPECT_EQ(Registry::readString(path, "applan", "x"), "2") << path.toStdString();
    EXPECT_TRUE(Registry::valueExists("software\\zuziv", "DELAY"));
    EXPECT_FALSE(Registry::valueExists("\\Software", "delay")); // a key is not its parent
    // Sections are stored without the outer backslashes, in the spelling first written; the reads
    // in other spellings added none.
    EXPECT_EQ(plat::IniFile(file).sectionNames(), QStringList({"Software\\Velumak", "Software\\zuziv"}));

    Registry::writeString("\\Software\\zuziv", "delay", "");
    EXPECT_TRUE(Registry::valueExists("\\Software\\zuziv", "delay"));
    // An empty value is still a value, so the default "200" is not used.
    EXPECT_EQ(Registry::readString("\\Software\\zuziv", "delay", "200"), "");
}

TEST_F(RegistryTest, LivesInTheUsersConfigurationFolder) {
    // Drops the fixture's override so that the path is worked out from the environment.
    Registry::setFileOverride(QString());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("xdg")));
    EXPECT_EQ(Registry::fileName(), dir.filePath("xdg/hubdesk/registry.ini"));
    Registry::writeString("\\Software\\zuziv", "delay", "200");
    EXPECT_TRUE(QFile::exists(dir.filePath("xdg/hubdesk/registry.ini")));
    // A null array means the variable was not set, which differs from set but empty; it is removed
    // again in that case.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenRaises) {
    // A plain file stands where the store's folder would have to be, so creating the store fails
    // whatever rights the user running the test has.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Registry::setFileOverride(dir.filePath("blocker/registry.ini"));
    EXPECT_THROW(Registry::writeString("\\Software\\zuziv", "delay", "1"), plat::EIniFileException);
    EXPECT_EQ(Registry::readString("\\Software\\zuziv", "delay"), ""); // reads as empty
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAndNothingElse) {
    Registry::writeString("\\Software\\Classes\\CLSID\\{A}", "Name", "a");
    Registry::writeString("\\Software\\Classes\\CLSID\\{A}\\InprocServer32", "Path", "/x.so");
    Registry::writeString("\\Software\\Classes\\CLSID\\{AB}", "Name", "ab"); // a sibling sharing the prefix
    Registry::writeString("\\Software\\Classes\\CLSID", "Other", "1");
    EXPECT_TRUE(Registry::keyExists("software\\classes\\clsid\\{a}\\inprocserver32"));

    // Differs in case and outer backslashes from the path written. Subkeys are sections of their
    // own, so two of the four sections must go: the key itself and its InprocServer32. The parent
    // and the sibling stay.
    Registry::deleteKey("\\SOFTWARE\\Classes\\CLSID\\{a}\\");
    EXPECT_FALSE(Registry::keyExists("\\Software\\Classes\\CLSID\\{A}"));
    EXPECT_FALSE(Registry::keyExists("\\Software\\Classes\\CLSID\\{A}\\InprocServer32"));
    EXPECT_EQ(plat::IniFile(file).sectionNames(), QStringList({"Software\\Classes\\CLSID\\{AB}", "Software\\Classes\\CLSID"}));

    Registry::deleteKey("\\Software\\Nowhere"); // missing: no error
    Registry::deleteKey("\\");                     // the root is no key: nothing goes
    EXPECT_EQ(plat::IniFile(file).sectionNames().size(), 2);
}

} // namespace
