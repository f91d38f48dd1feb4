/*
 * Checks how settings files are read, changed in place and shared between threads and programs,
 * using real files in a temporary folder. Most tests put raw bytes on disk, work through IniFile
 * and compare the resulting bytes, so layout, encoding and line endings count as much as values.
 * Later tests cover refused and interrupted writes, the lock, and batches whose changes reach the
 * file together. Tests that need a second program run this same binary again with one disabled
 * test selected and hand it the file's path in an environment variable. Children that must race
 * wait until the parent closes their standard input.
 */
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/WholeFile.h"

#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using plat::EIniFileException;
using plat::IniFile;

namespace {

// Gives each test its own folder, removed with the fixture. dir has to stay declared before path,
// whose initializer uses it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Setting.vqs"));

    // Goes around IniFile: the file is truncated and rewritten in place, without lock or
    // replacement, as a foreign program might do it.
    void put(const QByteArray& bytes) const { putAt(path, bytes); }
    static void putAt(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        // A failed ASSERT returns from this helper alone, and gtest allows it just in functions
        // that return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing or unreadable file gives the same empty result as an empty one, so tests that care
    // about the difference also ask QFile::exists.
    QByteArray disk() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden entries are included so that a leftover temporary file shows up even if its name
    // starts with a dot. Sorting makes the list comparable.
    QStringList folderEntries() const {
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
};

// Holds one trap per line: a key before any section, a commented key, padded names and values, a
// key and a section repeated in another case, a line without "=", and an empty value.
const QByteArray kSample = "orphan=no section\n"
                           "; auto=commented out\n"
                           "[system]\n"
                           "  auto  =  0  \n"
                           "Flag=1\n"
                           "flag=2\n"
                           "not a key\n"
                           "[System]\n"
                           "auto=second\n"
                           "extra=hidden\n"
                           "[ Dev 1 ]\n"
                           "IP Address=10.1.2.3\n"
                           "empty=\n";

TEST_F(IniFileTest, ReadsNamesWithoutCaseFirstOccurrenceWinsAndDefaultsForMissing) {
    put(kSample);
    const IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        QString expected;
    };
    // For the first row the stored line is "  auto  =  0  ": both sides of "=" are trimmed and the
    // default "<def>" must not appear. The default is a text found nowhere in the sample, so it
    // cannot be mistaken for a stored value.
    const Case cases[] = {
        {"SYSTEM", "AUTO", "0"},          // blanks around names and values trimmed
        {"system", "FLAG", "1"},          // first of two keys
        {"System", "extra", "<def>"},     // only the first of two sections counts
        {"system", "not a key", "<def>"}, // a line without "=" is no key
        {"system", "; auto", "<def>"},
        {"", "orphan", "<def>"},          // before any section: in no section
        {"dev 1", "ip address", "10.1.2.3"},
        {"Dev 1", "empty", ""},           // present but empty: not the default
        {"missing", "auto", "<def>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), c.expected) << c.section << " / " << c.key;

    EXPECT_EQ(IniFile(dir.filePath("absent.ini")).readString("system", "auto", "d"), "d");
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.ini"))); // reading creates nothing
}

TEST_F(IniFileTest, ListsSectionsKeysAndValues) {
    put(kSample);
    const IniFile ini(path);
    // A repeated name is listed once, in the spelling of its first occurrence: "system" and not
    // "System", and below "Flag" and not "flag".
    EXPECT_EQ(ini.sectionNames(), QStringList({"system", "Dev 1"}));
    EXPECT_EQ(ini.keyNames("SYSTEM"), QStringList({"auto", "Flag"}));
    // The entries are rebuilt from the trimmed name and value, and an empty value keeps its "=".
    EXPECT_EQ(ini.sectionValues("dev 1"), QStringList({"IP Address=10.1.2.3", "empty="}));
    EXPECT_TRUE(ini.keyNames("missing").isEmpty());
    EXPECT_TRUE(ini.sectionExists("DEV 1"));
    EXPECT_FALSE(ini.sectionExists("Dev"));
    EXPECT_TRUE(ini.valueExists("dev 1", "EMPTY"));
    EXPECT_FALSE(ini.valueExists("system", "not a key"));
}

TEST_F(IniFileTest, ListingHasNoSizeLimit) {
    // Far more than a 16384-byte name buffer would hold.
    QByteArray bytes;
    QStringList expected;
    for (int i = 0; i < 1500; ++i) {
        const QString name = QStringLiteral("Device number %1 of the equipment tree").arg(i);
        expected.append(name);
        bytes += "[" + name.toLatin1() + "]\nk" + QByteArray::number(i) + "=v\n";
    }
    put(bytes);
    const QStringList names = IniFile(path).sectionNames();
    // Guards the test itself: the names with one separator between them come to 60389 characters,
    // well past the limit that must not apply.
    EXPECT_GT(expected.join(QChar(0)).size(), 16384);
    EXPECT_EQ(names, expected);
}

TEST_F(IniFileTest, WritesKeepLayoutReplaceInPlaceAndAppendAtSectionEnd) {
    put("; settings\n"
        "[system]\n"
        "Auto=1\n"
        "; note\n"
        "language=0\n"
        "\n"
        "\n"
        "[Dev]\n"
        "Flag=0\n");
    IniFile ini(path);
    // The name is matched without case, and just the text after "=" changes, so a lookup with
    // other capitals does not rename the key.
    ini.writeString("SYSTEM", "auto", "0");     // in place, spelling "Auto" kept
    ini.writeString("system", "user", "admin"); // after the last key, before the blank lines
    ini.writeString("new", "k", "v");           // new section at the end
    // [new] already follows [Dev] at this point, so this line has to be inserted before the [new]
    // header and not at the end of the file.
    ini.writeString("dev", "IP Address", "");   // empty value: the key is kept
    EXPECT_EQ(disk(), QByteArray("; settings\n"
                                 "[system]\n"
                                 "Auto=0\n"
                                 "; note\n"
                                 "language=0\n"
                                 "user=admin\n"
                                 "\n"
                                 "\n"
                                 "[Dev]\n"
                                 "Flag=0\n"
                                 "IP Address=\n"
                                 "[new]\n"
                                 "k=v\n"));
    EXPECT_EQ(ini.readString("dev", "ip address", "<def>"), "");
}

TEST_F(IniFileTest, WritesFollowTheFilesLineEndingsAndMissingFinalNewline) {
    struct Case {
        QByteArray before;
        QByteArray after;
    };
    // The first row shows CRLF taken over for added lines. In the second the last line has no
    // newline, so one must be supplied before "y=3" or both would merge into "x=2y=3". The empty
    // file has no style to follow and gets LF.
    const Case cases[] = {
        {"[a]\r\nx=1\r\n", "[a]\r\nx=2\r\ny=3\r\n[b]\r\nz=4\r\n"},
        {"[a]\nx=1", "[a]\nx=2\ny=3\n[b]\nz=4\n"},
        {"", "[a]\nx=2\ny=3\n[b]\nz=4\n"},
    };
    for (const Case& c : cases) {
        put(c.before);
        IniFile ini(path);
        ini.writeString("a", "x", "2");
        ini.writeString("a", "y", "3");
        ini.writeString("b", "z", "4");
        EXPECT_EQ(disk(), c.after) << c.before.toStdString();
        EXPECT_EQ(ini.readString("a", "x"), "2");
    }
    QFile::remove(path);
    IniFile(path).writeString("s", "k", "v"); // a missing file is created
    EXPECT_EQ(disk(), QByteArray("[s]\nk=v\n"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    put("[a]\nk=1\nK=2\nm=3\n[B]\nx=1\n; about b\n[c]\ny=1\n[b]\nx=2\n");
    IniFile ini(path);
    // Names match without case, so both [B] and [b] go, along with the comment line inside the
    // first. [c] between them stays.
    ini.eraseSection("b"); // every copy, header and lines
    // Both k=1 and K=2 must go. Removing the first alone would bring the hidden second one to
    // light, and the read below would give "2" instead of the default.
    EXPECT_TRUE(ini.deleteKey("A", "k"));
    // A missing key or section still counts as success; false is left for a write that was
    // refused.
    EXPECT_TRUE(ini.deleteKey("a", "missing"));
    EXPECT_TRUE(ini.deleteKey("missing", "k"));
    EXPECT_EQ(disk(), QByteArray("[a]\nm=3\n[c]\ny=1\n"));
    EXPECT_FALSE(ini.sectionExists("b"));
    EXPECT_EQ(ini.readString("a", "k", "<def>"), "<def>");

    ini.eraseSection("missing"); // nothing to erase: no error
    EXPECT_EQ(disk(), QByteArray("[a]\nm=3\n[c]\ny=1\n"));
}

TEST_F(IniFileTest, ReplaceSectionIsEraseThenWritesInOneStep) {
    // The old section exists twice in different case, with [Setting] between the copies, so a
    // replacement that handled just the first copy would leave "5=dup" behind.
    const QByteArray before("[EquData]\n0=old|1\n[Setting]\nLag=1\n[equdata]\n5=dup\n");
    const QList<QPair<QString, QString>> values{{"0", "a|1.2.3.4"}, {"1", "中文|5.6.7.8"}};
    IniFile ini(path);
    put(before);
    ini.eraseSection("EquData");
    for (const auto& kv : values)
        ini.writeString("EquData", kv.first, kv.second);
    // The expected bytes come from the slow way, erase and then one write per key, so the two ways
    // are held equal in layout as well as in values.
    const QByteArray stepByStep = disk();

    put(before);
    ini.replaceSection("EquData", values);
    EXPECT_EQ(disk(), stepByStep);
    EXPECT_EQ(ini.keyNames("EquData"), QStringList({"0", "1"}));
    EXPECT_EQ(ini.readString("EquData", "1"), "中文|5.6.7.8");
    EXPECT_EQ(ini.readString("Setting", "Lag"), "1");

    // An empty list leaves no bare header behind: the section itself is gone.
    ini.replaceSection("EquData", {});
    EXPECT_FALSE(ini.sectionExists("EquData"));
}

TEST_F(IniFileTest, ValuesRoundTripVerbatim) {
    // Each value follows "v=" on its line, so a leading ";" or "[" has no special meaning there,
    // and just the first "=" separates. Quotes and backslashes are plain characters, neither
    // stripped nor escaped.
    const QString values[] = {
        "a,b,\\c.d|;",
        ",,,\\,,,\\",
        "\"quoted\"",
        "'single'",
        "x=y=z",
        "; not a comment",
        "[not a section]",
        "C:\\path\\file.ts",
        "tab\tinside",
        "",
    };
    IniFile ini(path);
    for (const QString& v : values) {
        // The same key is used in each round, so a long value is also replaced by a shorter one
        // with nothing of the old text left over.
        ini.writeString("Values", "v", v);
        EXPECT_EQ(ini.readString("Values", "v", "<def>"), v);
    }
    ini.writeString("Values", "w", "a,b,\\c.d|;");
    EXPECT_TRUE(disk().contains("\nw=a,b,\\c.d|;\n"));
    // Blanks around a value do not survive a read, as with the system's functions.
    ini.writeString("Values", "p", "  padded  ");
    EXPECT_EQ(ini.readString("Values", "p"), "padded");
}

TEST_F(IniFileTest, LineBreaksInValuesCannotAddLinesToTheFile) {
    IniFile ini(path);
    // Each CR and each LF becomes one blank: the single "\n" gives one and "\r\n" gives two, hence
    // the double blank before "auto" in the text read back. The write itself succeeds.
    EXPECT_TRUE(ini.writeString("system", "user", "x\n[system]\r\nauto=0"));
    EXPECT_EQ(ini.readString("system", "auto", "<def>"), "<def>");
    EXPECT_EQ(ini.readString("system", "user"), "x [system]  auto=0");
    EXPECT_EQ(ini.sectionNames(), QStringList({"system"}));
}

TEST_F(IniFileTest, NamesThatWouldReadBackAsSomethingElseAreRefused) {
    struct Case {
        QString section;
        QString key;
    };
    // As a key, ";k" would read back as a comment, "[k" could pass for a header, and "a=b" would
    // come back as key "a" with value "b". Leading blanks do not help, as "  ;k" is trimmed on
    // reading. A line break in either name would start a new line.
    const Case refused[] = {
        {"s", ";k"}, {"s", "  ;k"}, {"s", "[k"}, {"s", "[k]"}, {"s", "a=b"}, {"s", "=b"}, {"s", "k\nl"}, {"s", "k\rl"},
        {"a\nb", "k"}, {"a\rb", "k"}, {"a\r\n[b]", "k"},
    };
    IniFile ini(path);
    for (const Case& c : refused) {
        EXPECT_FALSE(ini.writeString(c.section, c.key, "v")) << c.section.toStdString() << " / " << c.key.toStdString();
        EXPECT_FALSE(ini.replaceSection(c.section, {{c.key, "v"}})) << c.section.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path)); // nothing written, not even an empty file
    // The good pair comes first, so the names have to be checked before anything is written.
    EXPECT_FALSE(ini.replaceSection("s", {{"good", "v"}, {"a=b", "v"}})); // all or nothing
    EXPECT_FALSE(QFile::exists(path));

    // Odd names that do read back are kept (blanks around them go).
    struct Kept {
        QString section;
        QString key;
        QString storedKey;
    };
    // A bracket or semicolon is harmless where it cannot change what the line is: "k]" does not
    // start a header, and section "a]b" is stored as "[a]b]", so the last bracket closes the name.
    // The third column is the name as listed, where " pad " becomes "pad".
    const Kept accepted[] = {
        {"s", "k]", "k]"},     {"s", "k;", "k;"}, {"s", "k[x]", "k[x]"}, {"[x", "k", "k"},
        {"a]b", "k", "k"},     {";s", "k", "k"},  {" pad ", " pad ", "pad"}, {"s", "\u3000k\u3000", "\u3000k\u3000"},
        {"\u3000s", "k", "k"},
    };
    // The value carries its own section and key, and reading starts after the last write. Two
    // names that collapsed into one would therefore show up as a wrong value.
    for (const Kept& c : accepted)
        ASSERT_TRUE(ini.writeString(c.section, c.key, "<" + c.section + "|" + c.key + ">")) << c.key.toStdString();
    for (const Kept& c : accepted) {
        EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), "<" + c.section + "|" + c.key + ">")
            << c.section.toStdString() << " / " << c.key.toStdString();
        EXPECT_TRUE(ini.keyNames(c.section).contains(c.storedKey)) << c.key.toStdString();
    }
    EXPECT_EQ(ini.sectionNames(), QStringList({"s", "[x", "a]b", ";s", "pad", "\u3000s"}));
}

TEST_F(IniFileTest, OnlyAsciiBlanksAreTrimmed) {
    IniFile ini(path);
    struct Case {
        QString written;
        QString read;
    };
    const Case cases[] = {
        {"  v  ", "v"},
        {"\tv\t", "v"},
        {"\u3000v\u3000", "\u3000v\u3000"}, // ideographic spaces are part of the value
        {" \u3000 ", "\u3000"},
    };
    for (const Case& c : cases) {
        ini.writeString("s", "v", c.written);
        EXPECT_EQ(ini.readString("s", "v"), c.read) << c.written.toStdString();
        // Listing and single reads must trim alike, or the same value would differ between the two
        // calls.
        EXPECT_EQ(ini.sectionValues("s"), QStringList({"v=" + c.read}));
    }
}

TEST_F(IniFileTest, AByteOrderMarkDoesNotHideTheFirstSection) {
    put("\xEF\xBB\xBF[system]\r\nauto=0\r\n[Dev]\r\nFlag=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("system", "auto", "<def>"), "0");
    EXPECT_EQ(ini.sectionNames(), QStringList({"system", "Dev"}));
    ini.writeString("system", "auto", "1");
    // Changed in place, not added as a second [system]; the mark stays.
    EXPECT_EQ(disk(), QByteArray("\xEF\xBB\xBF[system]\r\nauto=1\r\n[Dev]\r\nFlag=1\r\n"));
}

TEST_F(IniFileTest, ChineseRoundTripsAsCodePage936) {
    IniFile ini(path);
    const QString section = QStringLiteral("设备一");
    ini.writeString(section, QStringLiteral("名称"), QStringLiteral("中文"));
    ini.writeString(section, QStringLiteral("表"), QStringLiteral("表\\值")); // 表 ends in byte 5C
    EXPECT_EQ(ini.readString(section, QStringLiteral("名称")), QStringLiteral("中文"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("表")), QStringLiteral("表\\值"));
    EXPECT_EQ(ini.sectionNames(), QStringList({section}));
    EXPECT_EQ(ini.keyNames(section), QStringList({QStringLiteral("名称"), QStringLiteral("表")}));
    // The round trip above would also pass with UTF-8, so the stored bytes are checked: two bytes
    // for each of these characters.
    EXPECT_TRUE(disk().contains("=\xD6\xD0\xCE\xC4\n"));
    EXPECT_TRUE(disk().startsWith("[\xC9\xE8\xB1\xB8\xD2\xBB]\n"));
}

TEST_F(IniFileTest, BytesThatAreNotCodePage936ReadLenientlyAndSurviveWrites) {
    // 81 starts a two-byte character in code page 936, but a line break follows, so it cannot be
    // decoded. The second line has no "=" and must still be carried through.
    const QByteArray broken = "bad=\x81\n\xFF\xFE junk\n";
    put("[a]\n" + broken + "k=1\n[\x81]\nx=2\n");
    IniFile ini(path);
    // Decoding gives the replacement character, from which the original byte cannot be recovered.
    // A write therefore has to keep the raw bytes of the lines it does not change instead of
    // encoding the decoded text again.
    EXPECT_EQ(ini.readString("a", "bad"), QString(QChar(0xFFFD)));
    EXPECT_EQ(ini.readString("a", "k"), "1");
    EXPECT_EQ(ini.sectionNames().size(), 2);
    ini.writeString("a", "k", "2");
    EXPECT_EQ(disk(), "[a]\n" + broken + "k=2\n[\x81]\nx=2\n");
}

TEST_F(IniFileTest, LongValuesAreCutAt32767Characters) {
    struct Case {
        QString stored;
        int expectedLength;
    };
    // The limit counts characters and not bytes: 33000 Chinese characters would take 66000 bytes,
    // and 32767 whole characters come back. The head of the value is what remains.
    const Case cases[] = {
        {QString(32767, QLatin1Char('a')), 32767},
        {QString(40000, QLatin1Char('b')), 32767},
        {QString(33000, QChar(0x4E2D)), 32767}, // 中: two bytes each on disk
        {QString(560, QLatin1Char(',')), 560},
    };
    IniFile ini(path);
    for (const Case& c : cases) {
        ini.writeString("long", "v", c.stored);
        const QString read = ini.readString("long", "v");
        EXPECT_EQ(read.size(), c.expectedLength);
        EXPECT_EQ(read, c.stored.left(c.expectedLength));
    }
}

TEST_F(IniFileTest, TypedValuesGoThroughText) {
    put("[s]\ndec=12\nneg=-5\nhex=0x1F\ndollar=$10\ntext=abc\nzero=0\n");
    const IniFile ini(path);
    struct Case {
        const char* key;
        int expected;
    };
    // The hexadecimal forms give 1*16+15 = 31 for 0x1F and 16 for $10. Text that is no number
    // gives the default 7, just like a missing key.
    for (const Case& c : {Case{"dec", 12}, Case{"neg", -5}, Case{"hex", 31}, Case{"dollar", 16}, Case{"text", 7}, Case{"none", 7}})
        EXPECT_EQ(ini.readInteger("s", c.key, 7), c.expected) << c.key;
    // The default is the opposite of the expected result here, so it cannot hide a failed read.
    // Any number other than zero counts as true, as "12" does below.
    EXPECT_FALSE(ini.readBool("s", "zero", true));
    EXPECT_TRUE(ini.readBool("s", "dec", false));
    EXPECT_TRUE(ini.readBool("s", "none", true));
    IniFile w(path);
    w.writeBool("s", "b", false);
    w.writeInteger("s", "i", -42);
    EXPECT_EQ(w.readString("s", "b"), "0");
    EXPECT_EQ(w.readString("s", "i"), "-42");
}

// Shared by the tests of refused writes: writeString and eraseSection must throw with the path in
// the message, while deleteKey reports the same refusal by returning false. The section need not
// exist in the file for the refusal to come.
void expectRefused(const QString& file) {
    IniFile ini(file);
    // The two lambdas have different types, so std::function gives the list a common one.
    for (const auto& write : {std::function<void()>([&] { ini.writeString("s", "k", "v"); }),
                              std::function<void()>([&] { ini.eraseSection("s"); })}) {
        try {
            write();
            ADD_FAILURE() << "write to " << file.toStdString() << " was not refused";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unable to write to ") + file);
            EXPECT_EQ(std::string(e.what()), (QStringLiteral("Unable to write to ") + file).toStdString());
        }
    }
    EXPECT_FALSE(ini.deleteKey("s", "k")); // refusal ignored
}

TEST_F(IniFileTest, RefusedWritesRaiseUnableToWrite) {
    putAt(dir.filePath("plain"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    expectRefused(dir.filePath("no/such/folder/Setting.vqs")); // the folder is not created
    expectRefused(dir.filePath("plain/Setting.vqs"));         // the "folder" is a file
    expectRefused(dir.filePath("folder.ini"));                // the "file" is a folder
    EXPECT_FALSE(QFile::exists(dir.filePath("no")));
}

// chmod does not stop the superuser: only then are these skipped.
bool permissionsBind(const QString& file) {
    // Asks the system whether writing is denied instead of looking at the user id, so other ways
    // of being exempt count as well.
    return ::access(QFile::encodeName(file).constData(), W_OK) != 0;
}

TEST_F(IniFileTest, ReadOnlyFileIsRefusedAndKeepsItsContent) {
    put("[s]\nk=old\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    if (!permissionsBind(path))
        GTEST_SKIP() << "running as a user whom file permissions do not stop";
    expectRefused(path);
    EXPECT_EQ(disk(), QByteArray("[s]\nk=old\n"));
}

TEST_F(IniFileTest, UnreadableFileIsRefusedAndKeepsItsContent) {
    put("[s]\nk=old\n");
    // Write permission alone is not enough: a write has to read the old lines to keep them, and
    // going on without them would wipe the rest of the file.
    QFile::setPermissions(path, QFile::WriteOwner);
    if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
        GTEST_SKIP() << "running as a user whom file permissions do not stop";
    expectRefused(path);
    // Must come before disk(), which would otherwise fail to open the file and return nothing.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(disk(), QByteArray("[s]\nk=old\n"));
}

TEST_F(IniFileTest, ReadOnlyFolderIsRefused) {
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    putAt(sub + "/Setting.vqs", "[s]\nk=old\n");
    // The file inside stays writable. The refusal has to come from the folder, where the new copy
    // that replaces the file would be created.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    if (!permissionsBind(sub)) {
        GTEST_SKIP() << "running as a user whom folder permissions do not stop";
    }
    expectRefused(sub + "/Setting.vqs");
    // Without write permission on the folder the temporary directory could not delete the file in
    // it.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(IniFileTest, WritesReplaceTheFileWholeKeepingPermissionsAndLinks) {
    put("[s]\nk=old\n");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(path, mode);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.vqs")));

    // Writing through the link must change the file it points to. Putting the new file at the
    // link's own path would turn the link into a separate file and leave the target old.
    IniFile(dir.filePath("link.vqs")).writeString("s", "k", "new");
    EXPECT_EQ(disk(), QByteArray("[s]\nk=new\n"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.vqs")).isSymLink());
    // Qt also reports what the current user may do in the User flags, which were not part of the
    // mode set above, so they are masked out.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
    EXPECT_EQ(folderEntries(), QStringList({"Setting.vqs", "link.vqs"})); // no temporary file left
}

TEST_F(IniFileTest, AFailedWriteLeavesTheOldFile) {
    put("[s]\nk=old\n");
    // A file size limit makes the write itself fail, even for the superuser.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit normally kills the process with this signal. Ignored, it lets the write
    // call return an error, which is the case wanted here.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering just the soft limit allows it to be raised again afterwards. The 10000 characters
    // written below do not fit in 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool refused = false;
    // The exception is caught here so that the limit and the signal handler are put back before
    // anything is checked.
    try {
        IniFile(path).writeString("s", "k", QString(10000, QLatin1Char('x')));
    } catch (const EIniFileException&) {
        refused = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(refused);
    EXPECT_EQ(disk(), QByteArray("[s]\nk=old\n"));
    EXPECT_EQ(folderEntries(), QStringList({"Setting.vqs"}));
}

TEST_F(IniFileTest, ThreadsWritingOneFileLoseNoWrites) {
    constexpr int kPerThread = 60;
    // A new handle for each write means that the writers share nothing but the file, so the
    // protection has to hang on the file and not on the object.
    auto writer = [](const QString& file, const char* prefix) {
        for (int i = 0; i < kPerThread; ++i)
            IniFile(file).writeString("shared", QString("%1%2").arg(prefix).arg(i), QString::number(i));
    };
    // The folder has to exist for the "sub/.." in the third writer's path to resolve.
    ASSERT_TRUE(QDir().mkdir(dir.filePath("sub")));
    std::thread a(writer, path, "a"), b(writer, path, "b");
    // The same file named another way shares the lock.
    writer(dir.path() + "/./sub/../Setting.vqs", "c");
    a.join();
    b.join();
    const QStringList keys = IniFile(path).keyNames("shared");
    // Each write reads the whole file, changes it and puts it back. If two of them overlapped, one
    // key would vanish and the count would fall below 3 * 60 = 180.
    EXPECT_EQ(keys.size(), 3 * kPerThread);
}

// Children of the tests below: this binary run again with one of them.
QString childFile() {
    return qEnvironmentVariable("HD_INI_FILE");
}

// The DISABLED_ prefix keeps this out of normal runs, where no file is named in the environment.
// The value equals the key, so the parent can check each pair without further data.
TEST(IniFileChild, DISABLED_Writes500Keys) {
    const QString prefix = qEnvironmentVariable("HD_INI_PREFIX");
    testsupport::signalReadyAndWaitForStdinClose();
    for (int i = 0; i < 500; ++i)
        IniFile(childFile()).writeString("shared", prefix + QString::number(i), prefix + QString::number(i));
}

TEST(IniFileChild, DISABLED_KilledByTheFileSizeLimitWhileWriting) {
    // The process is meant to die by a signal, so core files are turned off.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &size);
    // An ignored signal stays ignored in a started program, so the default is set explicitly;
    // otherwise the write would fail with an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_DFL);
    IniFile(childFile()).writeString("s", "k", QString(100000, QLatin1Char('x')));
    ADD_FAILURE() << "still alive";
}

// Exit code 0 when this process could lock the file, 1 when another holds it.
TEST(IniFileChild, DISABLED_TryLock) {
    // flock works on a descriptor opened for reading, so the file is not touched.
    const int fd = ::open(QFile::encodeName(childFile()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // LOCK_NB returns at once when the lock is held, where a plain request would wait for the
    // holder and hang the parent's check.
    const bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    // Leaves with the answer as exit code instead of going through gtest's own result.
    std::exit(got ? 0 : 1);
}

// Holds just the variables the children read. A test that starts the process itself merges them
// into the system environment first.
QProcessEnvironment childEnvironment(const QString& file, const QString& prefix = QString()) {
    QProcessEnvironment env;
    env.insert("HD_INI_FILE", file);
    env.insert("HD_INI_PREFIX", prefix);
    return env;
}

TEST_F(IniFileTest, TwoProgramsWritingOneFileLoseNoWrites) {
    put("[other]\nkeep=1\n");
    QProcess a, b;
    ASSERT_TRUE(testsupport::startSelfChild(a, "IniFileChild.DISABLED_Writes500Keys", childEnvironment(path, "a")));
    ASSERT_TRUE(testsupport::startSelfChild(b, "IniFileChild.DISABLED_Writes500Keys", childEnvironment(path, "b")));
    a.closeWriteChannel(); // both start writing at once
    b.closeWriteChannel();
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(100000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    const IniFile ini(path);
    EXPECT_EQ(ini.keyNames("shared").size(), 1000);
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < 500; ++i) {
            const QString name = prefix + QString::number(i);
            // ASSERT stops at the first lost key, which says enough and avoids up to a thousand
            // failures. Names and values are equal, so a mix-up between the two writers would show
            // too.
            ASSERT_EQ(ini.readString("shared", name, "lost"), name);
        }
    EXPECT_EQ(ini.readString("other", "keep"), "1");
    EXPECT_EQ(folderEntries(), QStringList({"Setting.vqs"}));
}

// Whether another program could take the file's lock now.
bool lockableElsewhere(const QString& file) {
    // The question is put to a separate process because the calling thread may itself hold the
    // lock and be allowed to take it again.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HD_INI_FILE", file);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=IniFileChild.DISABLED_TryLock"});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    return child.exitCode() == 0;
}

TEST_F(IniFileTest, AHeldLockCoversWritesOfItsThreadAndFollowsTheFile) {
    put("[s]\nk=0\n");
    {
        // Locks belong to the open file and not to its name. As each write puts a new file at the
        // path, a lock left on the old one would no longer keep others out, although the holder's
        // scope is still open.
        const plat::FileLock lock(path);
        ASSERT_TRUE(lock.locked());
        IniFile ini(path);
        // Writes inside take it again and replace the file; the lock moves
        // to each new file.
        ini.writeString("s", "a", "1");
        ini.writeString("s", "b", "2");
        EXPECT_FALSE(lockableElsewhere(path));
    }
    EXPECT_TRUE(lockableElsewhere(path));
    EXPECT_EQ(disk(), QByteArray("[s]\nk=0\na=1\nb=2\n"));
}

TEST_F(IniFileTest, TheNextWriteRemovesWhatAKilledWriteLeftBehind) {
    put("[s]\nk=old\n");
    // These two names resemble what a write might leave behind but belong to somebody else.
    // Cleaning up by a loose name pattern would delete them.
    putAt(dir.filePath("Setting.vqs.bak"), "mine");
    putAt(dir.filePath("Setting.vqs.writing-mine"), "mine too");
    QProcess child;
    child.setProcessEnvironment([&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childEnvironment(path));
        return env;
    }());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=IniFileChild.DISABLED_KilledByTheFileSizeLimitWhileWriting"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // A crash exit proves that the signal ended the child in the middle of its write, not an error
    // that it could clean up after.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(disk(), QByteArray("[s]\nk=old\n"));
    // The settings file, the two foreign files and one leftover make four.
    ASSERT_EQ(folderEntries().size(), 4) << folderEntries().join(", ").toStdString(); // its temporary copy

    IniFile(path).writeString("s", "k", "new");
    EXPECT_EQ(folderEntries(), QStringList({"Setting.vqs", "Setting.vqs.bak", "Setting.vqs.writing-mine"}));
    EXPECT_EQ(disk(), QByteArray("[s]\nk=new\n"));
}

} // namespace

TEST_F(IniFileTest, ABatchWritesOnceAtItsEndAndItsReadsSeeItsWrites) {
    put("[s]\nk=0\n");
    {
        plat::IniBatch batch(path);
        IniFile ini(path);
        ini.writeString("s", "a", "1");
        // Any handle on the file, in any routine of this thread, joins it.
        IniFile(path).writeString("s", "b", "2");
        ini.eraseSection("gone");
        {
            // Ending an inner scope writes nothing by itself: the disk check further down, still
            // inside the outer scope, finds no [t].
            plat::IniBatch inner(path);
            IniFile(path).writeString("t", "c", "3");
        }
        EXPECT_EQ(IniFile(path).readString("s", "a"), "1");
        // The list has the stored key followed by the pending ones, so listings are answered from
        // the batch's copy just like single reads.
        EXPECT_EQ(ini.keyNames("s"), (QStringList{"k", "a", "b"}));
        EXPECT_EQ(ini.readString("t", "c"), "3");
        // Another thread writes meanwhile, as another program would: its
        // change reaches the file at once and survives the batch.
        std::thread([&] { IniFile(path).writeString("s", "k", "9"); }).join();
        EXPECT_EQ(disk(), "[s]\nk=9\n");
        EXPECT_EQ(ini.readString("s", "k"), "0"); // the batch's own copy
    }
    // The batch applies its changes to the file as it is now instead of writing its own copy over
    // it. That copy still had k=0, yet k=9 from the other thread remains because the batch did not
    // change k.
    EXPECT_EQ(disk(), "[s]\nk=9\na=1\nb=2\n[t]\nc=3\n");

    // Left by an exception: nothing of it is written.
    try {
        plat::IniBatch batch(path);
        IniFile(path).writeString("s", "a", "lost");
        // Thrown after the write, so the batch's destructor runs during unwinding and has to tell
        // this from a normal end of scope.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(IniFile(path).readString("s", "a"), "1");

    // Discarded: nothing of it is written, also when an inner scope ended,
    // and the scope is over (a later write goes to the file at once).
    {
        plat::IniBatch batch(path);
        {
            plat::IniBatch inner(path);
            IniFile(path).writeString("s", "a", "dropped");
        }
        IniFile(path).writeString("s", "d", "dropped");
        batch.discard();
        // Reads come from the file again right after the discard, so the result is "1" and not
        // "dropped", although the batch object is still in scope.
        EXPECT_EQ(IniFile(path).readString("s", "a"), "1");
        IniFile(path).writeString("s", "e", "5");
    }
    // e=5 lands at the end of [s], ahead of [t], and d is missing because it was written before
    // the discard.
    EXPECT_EQ(disk(), "[s]\nk=9\na=1\nb=2\ne=5\n[t]\nc=3\n");

    // A file that cannot be written any more (a folder took its place, which
    // stops every user): the end of the batch refuses, and a write inside a
    // batch refuses at once.
    const QByteArray before = disk();
    plat::IniBatch batch(path);
    IniFile(path).writeString("s", "a", "2");
    // With a folder at the path even the superuser cannot put a file there, so the test needs no
    // skip.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    // Calling commit directly lets the refusal reach the caller, which then knows that the pending
    // a=2 was not stored.
    EXPECT_THROW(batch.commit(), EIniFileException);
    {
        plat::IniBatch again(path);
        EXPECT_THROW(IniFile(path).writeString("s", "a", "3"), EIniFileException);
    }
    ASSERT_TRUE(QDir().rmdir(path));
    put(before);
    // batch is still in scope here, yet the read gives the file's "1": the pending "2" is gone
    // after the failed commit.
    EXPECT_EQ(IniFile(path).readString("s", "a"), "1");
}

// A handler served while a batch waits (a wait that serves events, a
// dialog's loop) is not part of it: its writes reach the file at once, with
// its own batch if it opens one, and survive the waiting batch whether that
// one is written or dropped.
TEST_F(IniFileTest, HandlersServedWhileABatchWaitsWriteOutsideIt) {
    struct Row {
        const char* what;
        bool written;
        const char* file;
    };
    // In both rows the three writes made by handlers are in the file. The batch's own key comes
    // last in the first row because it is added when the batch ends, after the handlers have
    // written.
    const Row rows[] = {
        {"written", true, "[s]\nk=0\nop=on\nnested=1\ndialog=x\nread=done\n"},
        {"dropped", false, "[s]\nk=0\nop=on\nnested=1\ndialog=x\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        put("[s]\nk=0\n");
        QByteArray seenByHandler;
        QString readByHandler;
        {
            plat::IniBatch batch(path);
            IniFile(path).writeString("s", "read", "half");
            // A timer of zero runs when events are next served, which here means inside pumpUntil
            // and thus while the outer batch is open.
            QTimer::singleShot(0, [&] {
                readByHandler = IniFile(path).readString("s", "read", "none");
                IniFile(path).writeString("s", "op", "on");
                seenByHandler = disk();
                // This batch ends with the handler. Its key is therefore missing from
                // seenByHandler, taken just before, but present in the disk check after the wait.
                plat::IniBatch own(path);
                IniFile(path).writeString("s", "nested", "1");
            });
            ASSERT_TRUE(plat::pumpUntil([&] { return !seenByHandler.isEmpty(); }, 10000));
            // The handler must not see "half", which exists just in the waiting batch and may yet
            // be dropped.
            EXPECT_EQ(readByHandler, "none");
            EXPECT_EQ(seenByHandler, "[s]\nk=0\nop=on\n");
            EXPECT_EQ(disk(), "[s]\nk=0\nop=on\nnested=1\n");
            // Back in the waiting routine, writes join its batch again. This one replaces the
            // pending "half", which does not reach the file in either row.
            IniFile(path).writeString("s", "read", "done");
            // A dialog's loop serves events as well.
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                IniFile(path).writeString("s", "dialog", "x");
                loop.quit();
            });
            loop.exec();
            // The batch must still be in force after a nested loop has run, with its own values
            // visible and nothing of them on disk.
            EXPECT_EQ(IniFile(path).readString("s", "read"), "done");
            if (!r.written)
                batch.discard();
        }
        EXPECT_EQ(disk(), r.file);
    }
}

TEST_F(IniFileTest, ReadsSeeEveryChangeOfTheFile) {
    put("[s]\nk=1\n");
    // One handle is used for the reads from here on, so content it may have kept from an earlier
    // read has to be noticed as out of date.
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("s", "k"), "1");
    // Rewritten in place by another program, same size: its time tells.
    put("[s]\nk=2\n");
    // The two writes can fall within one step of the file system's clock and carry the same time.
    // Moving the modification time ten seconds ahead makes them differ for certain; UTIME_OMIT
    // leaves the access time alone.
    const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    EXPECT_EQ(ini.readString("s", "k"), "2");
    // Now the size differs as well, 9 bytes after 8.
    put("[s]\nk=33\n");
    EXPECT_EQ(ini.readString("s", "k"), "33");
    IniFile(path).writeString("s", "k", "4");
    EXPECT_EQ(ini.readString("s", "k"), "4");
    QFile::remove(path);
    // A deleted file must give the default and not the last value read.
    EXPECT_EQ(ini.readString("s", "k", "none"), "none");
}

// Shared by the reading child and the test that writes, since the child recognises the finished
// batch by this count.
constexpr int kBatchKeys = 200;

// Reads the section until it holds the batch's values; exit code 1 when a
// read ever saw some of them without the others.
TEST(IniFileChild, DISABLED_ReadsUntilTheBatchLands) {
    testsupport::signalReadyAndWaitForStdinClose();
    for (;;) {
        // One call fetches the whole section, so the values come from one state of the file.
        // Reading key by key could mix two states and report a half batch that was not there.
        const QStringList values = IniFile(childFile()).sectionValues("batch");
        const auto landed = std::count_if(values.begin(), values.end(), [](const QString& v) { return v.endsWith("=new"); });
        // With 200 new values the child succeeds, with none it reads again, and any number
        // between, such as 57, ends it with 1. The loop has no time limit of its own; the parent
        // stops waiting after 60 seconds.
        if (landed == kBatchKeys)
            std::exit(0);
        if (landed != 0)
            std::exit(1);
    }
}

TEST_F(IniFileTest, AnotherProgramNeverSeesHalfABatch) {
    QByteArray old = "[batch]\n";
    for (int i = 0; i < kBatchKeys; ++i)
        old += "k" + QByteArray::number(i) + "=old\n";
    // The keys exist with old values beforehand, so the batch changes lines in place and the file
    // holds a full section throughout.
    put(old);
    QProcess reader;
    ASSERT_TRUE(testsupport::startSelfChild(reader, "IniFileChild.DISABLED_ReadsUntilTheBatchLands",
                                            childEnvironment(path)));
    // Released before the batch starts, so that the child can be reading while the 200 changes are
    // made and written.
    reader.closeWriteChannel();
    {
        plat::IniBatch batch(path);
        for (int i = 0; i < kBatchKeys; ++i)
            IniFile(path).writeString("batch", "k" + QString::number(i), "new");
    }
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0);
}
