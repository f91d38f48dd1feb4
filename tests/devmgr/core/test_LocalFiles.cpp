// Local settings files: the line scrambler, writing and reading *.VQCon
// files, and what a short, lying or foreign file gives.
#include "devmgr/core/LocalFiles.h"
#include "devmgr/core/DeviceTypes.h"

#include "common/HexText.h"
#include "platform/Codepage.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The translator is made with language 1 and switched to 2 once the texts are in, so the tests
// expect the English messages unless they switch back. SelfCaption is added here because the
// message boxes take their caption from it.
struct Texts {
    plat::Translator tr{1};
    Texts() {
        tr.add(LocalFileTexts());
        tr.add(QStringLiteral("SelfCaption"), QStringLiteral("网络管理软件"), QStringLiteral(" Network Management Software"));
        tr.setLanguage(2);
    }
};

// A file that cannot be opened reads as empty, so a caller can't tell the two apart.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper and not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One record as the file holds it; `declared` overrides the length record.
QByteArray record(const QString& line, int declared = -1) {
    // The length record holds four hex digits, which take five bytes once scrambled. The count is
    // that of the scrambled body with its extra first byte: "0401" becomes five bytes, so its
    // length record says 0005. A declared length of 0 is a real override; a negative one means the
    // true size.
    const QByteArray body = ScrambleBytes(plat::toCp936(line));
    const int count = declared >= 0 ? declared : int(body.size());
    return ScrambleBytes(hd::ToHex(quint64(count), 4).toLatin1()) + body;
}

// The lines of a file, read record by record without the loader.
QStringList recordsOf(const QByteArray& file) {
    // An independent reader, so that a fault shared by the saving and the loading code would still
    // show. It is lenient where the loader is strict: it stops at a length it cannot parse, and a
    // body cut short or unreadable does not make it fail.
    QStringList lines;
    qsizetype pos = 0;
    while (pos + 5 <= file.size()) {
        // Five bytes unscramble to the four digits of the length. If they can't be unscrambled,
        // the empty text fails to parse and ends the loop.
        const auto digits = UnscrambleBytes(file.mid(pos, 5));
        const auto count = hd::ParseHex(QString::fromLatin1(digits.value_or(QByteArray())), 4);
        if (!count)
            break;
        pos += 5;
        lines << plat::fromCp936(UnscrambleBytes(file.mid(pos, qsizetype(*count))).value_or(QByteArray()));
        pos += qsizetype(*count);
    }
    return lines;
}

// Sets the two fields that a settings file is matched against; the rest keeps its defaults.
struct Device : TtreeDate {
    Device(int category, int model) {
        Category = category;
        Model = model;
    }
};

} // namespace

TEST(LocalFiles, ScramblerRoundTripsAnyBytes) {
    // Holds the zero byte and the bytes above 0x7F too, so the scrambler can't rely on text or on
    // a terminator.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    const std::vector<QByteArray> inputs = {
        {}, QByteArray("0101000A0AFF0002000E"), plat::toCp936(QStringLiteral("加扰机 设置")), everyByte,
        everyByte.repeated(40),
    };
    for (const QByteArray& plain : inputs) {
        SCOPED_TRACE(plain.left(20).toHex().toStdString());
        const QByteArray scrambled = ScrambleBytes(plain);
        EXPECT_EQ(scrambled.size(), plain.size() + 1);
        EXPECT_EQ(UnscrambleBytes(scrambled), plain);
        // Short inputs are left out of this comparison; an empty one would equal itself.
        if (plain.size() > 4) {
            EXPECT_NE(scrambled.mid(1), plain);
        }
    }
    // No bytes at all is an error, unlike the scrambled form of an empty text, which is one byte
    // long and gives the empty text back.
    EXPECT_EQ(UnscrambleBytes(QByteArray()), std::nullopt);

    // The first byte is random: the same text scrambles differently.
    QSet<QByteArray> forms;
    for (int i = 0; i < 20; ++i)
        forms.insert(ScrambleBytes("010200020110"));
    // With a random first byte it is practically impossible for 20 tries to give one and the same
    // form.
    EXPECT_GT(forms.size(), 1);

    const QString chinese = QStringLiteral("读取型号 0401|3600000");
    const QString hex = ScrambleText(chinese);
    EXPECT_EQ(hex, hex.toUpper());
    // Each scrambled byte takes two hex digits. The four Chinese characters take two bytes each in
    // code page 936, so the text has 8 + 13 = 21 bytes, the scrambled form 22 and the hex text 44
    // digits.
    EXPECT_EQ(hex.size(), 2 * (plat::toCp936(chinese).size() + 1));
    EXPECT_EQ(UnscrambleText(hex), chinese);
    // Nothing at all, an odd number of digits, letters that are not hex and a space inside give an
    // empty text instead of a partly decoded one.
    for (const char* bad : {"", "0", "ABC", "GG00", "12 34"})
        EXPECT_EQ(UnscrambleText(bad), QString()) << bad;
}

TEST(LocalFiles, SavedCommandsLoadBackIntoTheSameKindOfDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Texts texts;
    testsupport::ScriptedDialogs boxes;
    const Device scrambler(4, 1);

    QStringList commands{"0101000A0AFF0002000E", "010200070AFF0003000110|3600000"};
    // The name has no extension, so the file becomes jrj.VQCon. The header 0401 is the device's
    // category 4 and model 1 in two digits each; it is the first record, against which a later
    // load checks the device.
    ASSERT_TRUE(SaveConfigFile(dir.filePath("jrj"), commands, scrambler, texts.tr));
    // The header goes into the caller's list too.
    EXPECT_EQ(commands, (QStringList{"0401", "0101000A0AFF0002000E", "010200070AFF0003000110|3600000"}));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Save success!");
    EXPECT_EQ(boxes.last().caption, " Network Management Software");
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::None);

    const QString path = dir.filePath("jrj.VQCon");
    // The part behind the bar is written to the file as it stands; it is the loader that leaves it
    // out.
    EXPECT_EQ(recordsOf(readFile(path)), commands);

    // The old entry shows that a load replaces the caller's list and does not add to it.
    QStringList loaded{"left over"};
    EXPECT_EQ(LoadConfigFile(path, loaded, scrambler, texts.tr), LoadConfigLoaded);
    // Both the header and the text from the bar on are gone, so a loaded list holds bare commands.
    EXPECT_EQ(loaded, (QStringList{"0101000A0AFF0002000E", "010200070AFF0003000110"}));
    // A load that works shows no box; the count is still that of the save.
    EXPECT_EQ(boxes.count(), 1u);

    // Saved again: another file, the same list.
    QStringList again{"0101000A0AFF0002000E", "010200070AFF0003000110|3600000"};
    ASSERT_TRUE(SaveConfigFile(dir.filePath("again.VQCon"), again, scrambler, texts.tr));
    // The first byte of a scrambled record is random, so equal lists do not give equal files.
    // Compare the loaded lists, not the bytes.
    EXPECT_NE(readFile(dir.filePath("again.VQCon")), readFile(path));
    QStringList loadedAgain;
    EXPECT_EQ(LoadConfigFile(dir.filePath("again.VQCon"), loadedAgain, scrambler, texts.tr), LoadConfigLoaded);
    EXPECT_EQ(loadedAgain, loaded);

    // A name with an extension keeps it; a file with only its header is an empty list.
    QStringList none;
    ASSERT_TRUE(SaveConfigFile(dir.filePath("empty.cfg"), none, scrambler, texts.tr));
    EXPECT_TRUE(QFile::exists(dir.filePath("empty.cfg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.cfg.VQCon")));
    QStringList emptyLoaded{"x"};
    EXPECT_EQ(LoadConfigFile(dir.filePath("empty.cfg"), emptyLoaded, scrambler, texts.tr), LoadConfigLoaded);
    EXPECT_EQ(emptyLoaded, QStringList{});
}

TEST(LocalFiles, AnotherModelIsRefused) {
    QTemporaryDir dir;
    Texts texts;
    testsupport::ScriptedDialogs boxes;
    QStringList commands{"0101000A0AFF0002000E"};
    ASSERT_TRUE(SaveConfigFile(dir.filePath("a"), commands, Device(4, 1), texts.tr));
    boxes.clear();

    // One row differs in the model alone and one in the category alone. Category 0x14 shares its
    // last digit with category 4, so comparing part of the header would let it through.
    for (const auto& [category, model] : std::vector<std::pair<int, int>>{{4, 2}, {5, 1}, {0x14, 0x01}}) {
        QStringList loaded{"x"};
        EXPECT_EQ(LoadConfigFile(dir.filePath("a.VQCon"), loaded, Device(category, model), texts.tr),
                  LoadConfigWrongDevice);
        // A refused file leaves the list empty; the caller does not get its old entries back.
        EXPECT_EQ(loaded, QStringList{});
    }
    ASSERT_EQ(boxes.count(), 3u);
    EXPECT_EQ(boxes.last().text, "Read model and the current model does not match the product, please read the "
                                 "next model in other products.");
    EXPECT_EQ(boxes.last().buttons, plat::MsgButtons::OK);
}

TEST(LocalFiles, ShortLyingOrMissingFilesFailToLoad) {
    QTemporaryDir dir;
    Texts texts;
    const Device device(4, 1);
    // A file with a header and two commands that loads as it is; most rows below damage a copy of
    // it or of its header alone.
    const QByteArray good = record("0401") + record("0101000A0AFF0002000E") + record("010200020110");
    const QByteArray header = record("0401");
    struct Row {
        const char* what;
        QByteArray bytes;
    };
    // The damage sits in different places: three of the five bytes of a length record, a last line
    // short of four bytes, a length of 0xFFFF with far less behind it, a length of 0 in front of a
    // real body, digits that do not parse, and one byte too many at the end.
    const std::vector<Row> rows = {
        {"empty file", {}},
        {"cut inside a length record", good.left(header.size() + 3)},
        {"cut inside a line record", good.left(good.size() - 4)},
        {"length record beyond the end", header + record("010200020110", 0xFFFF)},
        {"zero length", header + record("0102", 0) + record("010200020110")},
        {"length record not hex", header + ScrambleBytes("12G4") + ScrambleBytes("0102")},
        {"stray byte at the end", good + QByteArray(1, '\x42')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScriptedDialogs boxes;
        const QString path = dir.filePath("bad.VQCon");
        writeFile(path, row.bytes);
        QStringList loaded{"x"};
        // One bad record fails the whole file: the commands read before it are not handed over,
        // and the user sees one error box.
        EXPECT_EQ(LoadConfigFile(path, loaded, device, texts.tr), LoadConfigFailed);
        EXPECT_EQ(loaded, QStringList{});
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, "Failed to load!");
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
        EXPECT_EQ(boxes.last().caption, " Network Management Software");
    }

    testsupport::ScriptedDialogs boxes;
    QStringList loaded{"x"};
    EXPECT_EQ(LoadConfigFile(dir.filePath("missing.VQCon"), loaded, device, texts.tr), LoadConfigFailed);
    EXPECT_EQ(loaded, QStringList{});
    EXPECT_EQ(boxes.texts(), QStringList{"Failed to load!"});

    // The record size is read as written, shorter than the rest of the file or not.
    boxes.clear();
    // The undamaged file loads, so the failures above come from the damage and not from the way
    // the test builds its records.
    writeFile(dir.filePath("ok.VQCon"), good);
    EXPECT_EQ(LoadConfigFile(dir.filePath("ok.VQCon"), loaded, device, texts.tr), LoadConfigLoaded);
    EXPECT_EQ(loaded, (QStringList{"0101000A0AFF0002000E", "010200020110"}));
}

TEST(LocalFiles, AFileThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    Texts texts;
    // Language 1 makes the expected message and caption the Chinese ones.
    texts.tr.setLanguage(1);
    testsupport::ScriptedDialogs boxes;
    QStringList commands{"0101000A0AFF0002000E"};
    EXPECT_FALSE(SaveConfigFile(dir.filePath("no/such/folder/x"), commands, Device(4, 1), texts.tr));
    // A failed save empties the caller's list, while a successful one puts the header in front of
    // it. A caller that needs its commands after a failure must keep a copy.
    EXPECT_EQ(commands, QStringList{});
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "保存失败！");
    EXPECT_EQ(boxes.last().caption, "网络管理软件");
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);

    // A line too long for its length record is refused instead of written wrong.
    boxes.clear();
    // 70000 characters scramble to 70001 bytes, above the 0xFFFF = 65535 that four hex digits can
    // hold.
    QStringList huge{QString(70000, QLatin1Char('A'))};
    EXPECT_FALSE(SaveConfigFile(dir.filePath("huge"), huge, Device(4, 1), texts.tr));
    EXPECT_EQ(huge, QStringList{});
    EXPECT_FALSE(QFile::exists(dir.filePath("huge.VQCon")));
    EXPECT_EQ(boxes.texts(), QStringList{"保存失败！"});
}

TEST(LocalFiles, AFailedSaveLeavesTheFileItWouldReplace) {
    QTemporaryDir dir;
    Texts texts;
    testsupport::ScriptedDialogs boxes;
    const QString path = dir.filePath("jrj.VQCon");
    QStringList good{"0101000A0AFF0002000E"};
    ASSERT_TRUE(SaveConfigFile(path, good, Device(4, 1), texts.tr));
    const QByteArray before = readFile(path);

    // A command too long for its length record.
    QStringList huge{"0101000A0AFF0002000E", QString(70000, QLatin1Char('A'))};
    EXPECT_FALSE(SaveConfigFile(path, huge, Device(4, 1), texts.tr));
    EXPECT_EQ(readFile(path), before);

    // A full disk: a file size limit makes the write fail part way.
    QStringList many;
    // A line takes 5 + 201 bytes, so the 100 lines come to about 20600 bytes, well past the limit
    // of 4096 set below.
    for (int i = 0; i < 100; ++i)
        many << QString(200, QLatin1Char('B'));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again afterwards without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, after the limit is back, because a failed check may
    // itself write output that the limit would cut off.
    const bool saved2 = SaveConfigFile(path, many, Device(4, 1), texts.tr);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved2);
    EXPECT_EQ(readFile(path), before);
    // Hidden files are listed too, so a partly written temporary file left in the folder would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"jrj.VQCon"});
    EXPECT_EQ(boxes.texts(), (QStringList{"Save success!", "Failed to save", "Failed to save"}));

    // Beyond equal bytes, the old file still loads with its one command.
    QStringList loaded;
    EXPECT_EQ(LoadConfigFile(path, loaded, Device(4, 1), texts.tr), LoadConfigLoaded);
    EXPECT_EQ(loaded, QStringList{"0101000A0AFF0002000E"});
}
