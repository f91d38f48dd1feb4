/*
 * Checks the settings file class against real files in a temporary directory: reading, writing,
 * listing, erasing and typed values. Names match without regard to case, missing values give the
 * caller's default, and long values and long name lists are cut at fixed buffer sizes. Failed
 * writes raise an exception while a failed key deletion stays silent. Each test gets its own
 * directory, so no settings carry over from one to the next.
 */
#include "hubdesk/MyIniFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MyIniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so dir has to stay declared above it: members are initialised in order of
    // declaration.
    QString path = dir.filePath(QStringLiteral("Setting.vqs"));
};

TEST_F(MyIniFileTest, NamesIgnoreCaseAndMissingValuesGiveTheDefault) {
    TMyIniFile missing(dir.filePath(QStringLiteral("none.vqs")));
    EXPECT_EQ(missing.ReadString("system", "auto", "dflt"), "dflt");
    EXPECT_FALSE(QFile::exists(missing.FileName())); // construction and reads touch nothing

    TMyIniFile ini(path);
    ini.WriteString("system", "auto", "0");
    ini.WriteString("Dev 1", "Flag", "1");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"system", "auto", "0"}, {"System", "AUTO", "0"}, {"dev 1", "flag", "1"},
        {"DEV 1", "Flag", "1"},  {"system", "language", "default"}, {"nosuch", "auto", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;

    // [System] auto and [system] auto are one key: writing one changes the other.
    ini.WriteString("System", "Auto", "1");
    // A second object reads the file while the first is still alive, so the write must have
    // reached the disk at once.
    EXPECT_EQ(TMyIniFile(path).ReadString("system", "auto", ""), "1");
    QStringList sections;
    ini.ReadSections(sections);
    // The section keeps the spelling it was first written with: the later write to "System" adds
    // no second entry.
    EXPECT_EQ(sections, (QStringList{"system", "Dev 1"}));
}

TEST_F(MyIniFileTest, LongValuesComeBackWholeUpToTheBufferAndCutBeyond) {
    TMyIniFile ini(path);
    const QString muxInfo = QString(560, '0');
    const QString huge = QString(40000, 'x');
    ini.WriteString("Dev", "o_mux_info", muxInfo);
    ini.WriteString("Dev", "huge", huge);
    EXPECT_EQ(ini.ReadString("Dev", "o_mux_info", ""), muxInfo);
    // Of 40000 characters the first 32767 come back, without an error. Callers can't tell a cut
    // value from a whole one.
    EXPECT_EQ(ini.ReadString("Dev", "huge", ""), huge.left(32767));
}

TEST_F(MyIniFileTest, RefusedWritesRaiseUnableToWriteAndDeleteKeyStaysQuiet) {
    // A path below a plain file can never be written, whoever runs the test.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath("blocker/Setting.vqs");
    TMyIniFile ini(bad);
    try {
        ini.WriteString("system", "auto", "0");
        // Reached when the write did not throw. FAIL() records the failure and returns from the
        // test, so the handler below does not catch it.
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(bad));
    }
    EXPECT_THROW(ini.EraseSection("system"), EIniFileException);
    // On the same unwritable path, deleting a key reports nothing, and a read falls back to the
    // default.
    EXPECT_NO_THROW(ini.DeleteKey("system", "auto"));
    EXPECT_EQ(ini.ReadString("system", "auto", "d"), "d");
}

TEST_F(MyIniFileTest, SectionListsErasingAndTypedValues) {
    TMyIniFile ini(path);
    ini.WriteString("Dev", "IP Address", "10.0.0.1");
    ini.WriteString("Dev", "Flag", "0");
    // An empty value still creates the key and its section, which gives EraseSection something to
    // remove below.
    ini.WriteString("Mux_Descriptor", "pdes", "");
    QStringList keys, values;
    ini.ReadSection("dev", keys);
    ini.ReadSectionValues("DEV", values);
    EXPECT_EQ(keys, (QStringList{"IP Address", "Flag"}));
    EXPECT_EQ(values, (QStringList{"IP Address=10.0.0.1", "Flag=0"}));

    // Deleting and erasing ignore case too: "flag" removes "Flag". [Dev] stays in the list because
    // its address is still there.
    ini.DeleteKey("Dev", "flag");
    EXPECT_EQ(ini.ReadString("Dev", "Flag", "gone"), "gone");
    ini.EraseSection("mux_descriptor");
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList{"Dev"});

    ini.WriteInteger("System", "Alarm", 5);
    EXPECT_EQ(ini.ReadInteger("System", "Alarm", 0), 5);
    ini.WriteString("System", "Alarm", "five");
    // Text that is not a number yields the default, here 7, and not the 5 stored before.
    EXPECT_EQ(ini.ReadInteger("System", "Alarm", 7), 7);
    ini.WriteBool("System", "b", true);
    EXPECT_TRUE(ini.ReadBool("System", "b", false));
    // The length is given explicitly, and the read returns the number of bytes, 2, besides filling
    // the array.
    ini.WriteBinaryStream("System", "bin", QByteArray("\x01\xAB", 2));
    QByteArray back;
    EXPECT_EQ(ini.ReadBinaryStream("System", "bin", back), 2);
    EXPECT_EQ(back, QByteArray("\x01\xAB", 2));
    ini.WriteDate("System", "d", QDate(2009, 1, 15));
    // The default is an invalid date, so a match can only come from the file.
    EXPECT_EQ(ini.ReadDate("System", "d", QDate()), QDate(2009, 1, 15));
    ini.WriteFloat("System", "f", 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("System", "f", 0), 2.5);
}

TEST_F(MyIniFileTest, NameListsStopAtTheSectionBuffer) {
    TMyIniFile ini(path);
    // 2000 keys of 9 bytes (with the NUL) need 18000 bytes: what fits in 16384 comes back.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Big]\r\n");
    // Padding to four digits makes each name 8 characters, key_0000 to key_1999. The 9 bytes per
    // name in the count below depend on it.
    for (int i = 0; i < 2000; ++i)
        f.write(QStringLiteral("key_%1=v\r\n").arg(i, 4, 10, QChar('0')).toLatin1());
    f.close();
    QStringList keys;
    ini.ReadSection("Big", keys);
    // 16383 / 9 gives 1820 names, which take 16380 bytes. The 3 bytes left hold no further name,
    // and no partial one is listed.
    EXPECT_EQ(keys.size(), 16383 / 9);
    EXPECT_EQ(keys.first(), "key_0000");
}

} // namespace
