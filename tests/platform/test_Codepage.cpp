/*
 * Converts between Unicode text and code page 936 bytes in both directions. Well-formed text must
 * survive the round trip, damaged bytes must still give a readable result, and several threads
 * must be able to convert at the same time.
 */
#include "platform/Codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Codepage, TextsRoundTripThroughCodePage936) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("中文"), "\xD6\xD0\xCE\xC4"},
        {QStringLiteral("程序已经运行!"), "\xB3\xCC\xD0\xF2\xD2\xD1\xBE\xAD\xD4\xCB\xD0\xD0!"},
        {QStringLiteral("表\\x"), "\xB1\xED\\x"}, // second byte of 表 is 5C
        {QStringLiteral("plain ascii,\\.|;"), "plain ascii,\\.|;"},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::toCp936(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(plat::fromCp936(c.bytes), c.text) << c.text.toStdString();
    }
}

// A lead byte without a proper second byte becomes one U+FFFD, and decoding resumes at the next
// byte, so 81 0A keeps its line feed. In D6 D0 CE the first pair is a character and the lone CE is
// marked. The other way, the emoji takes two UTF-16 units but yields a single "?".
TEST(Codepage, BrokenInputNeverFailsNorSwallowsLineFeeds) {
    const QChar bad(0xFFFD);
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"\x81\nA", QString(bad) + "\nA"},          // lead byte before a line feed
        {"a\xFF" "b", "a" + QString(bad) + "b"},   // not a lead byte
        {"\xD6\xD0\xCE", QStringLiteral("中") + bad}, // cut off at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::fromCp936(c.bytes), c.text) << c.bytes.toHex().toStdString();
    // Characters code page 936 has no place for become "?".
    EXPECT_EQ(plat::toCp936(QStringLiteral("a\U0001F600b\u0E01c")), QByteArray("a?b?c"));
}

TEST(Codepage, ThreadsConvertAtOnce) {
    const QString text = QStringLiteral("设备名称 Device ") .repeated(200);
    const QByteArray bytes = plat::toCp936(text);
    std::vector<std::thread> threads;
    // Atomic because the four threads add to it; the text and bytes they share are only read.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (plat::fromCp936(bytes) != text || plat::toCp936(text) != bytes)
                    ++mismatches;
        });
    for (auto& th : threads)
        th.join();
    // Read after the joins, when no thread can still add to it.
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
