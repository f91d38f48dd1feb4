/*
 * Checks the numbering of transport stream packets by building small streams, stamping them and
 * reading the counters back. packetsOf makes the bytes and countersOf extracts the low four bits
 * that hold each counter. The same streams also go through the hex-text form, which has to agree
 * with the byte form.
 */
#include "common/ContinuityCounters.h"

#include "common/HexText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Header {
    int pid;
    int control; // adaptation_field_control: 1 payload, 2 adaptation only, 3 both
    int counter;
};

// Builds one 188-byte packet per header, filled with FF. PID 0x100 with control 1 and counter 9
// starts 47 41 00 19: 0x40 marks the start of a unit and the PID's upper bits share that byte, so
// a PID must stay within 0x1FFF and a counter within 15.
QByteArray packetsOf(const std::vector<Header>& headers) {
    QByteArray bytes;
    for (const Header& h : headers) {
        QByteArray p(188, char(0xFF));
        p[0] = 0x47;
        p[1] = char(0x40 | (h.pid >> 8));
        p[2] = char(h.pid & 0xFF);
        p[3] = char((h.control << 4) | h.counter);
        if (h.control & 2) p[4] = 0; // an empty adaptation field
        bytes += p;
    }
    return bytes;
}

std::vector<int> countersOf(const QByteArray& bytes) {
    std::vector<int> out;
    // A part packet at the end is not counted.
    for (qsizetype at = 0; at + 188 <= bytes.size(); at += 188) out.push_back(bytes[at + 3] & 0x0F);
    return out;
}

TEST(ContinuityCounters, RunOnModulo16PerPid) {
    struct Case {
        const char* what;
        std::vector<Header> in;
        std::vector<int> want;
    };
    std::vector<Header> twenty;
    std::vector<int> twentyWant;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back({0x100, 1, 0});
        // Twenty packets give 0 to 15 and then 0 to 3.
        twentyWant.push_back(i % 16);
    }
    const Case cases[] = {
        {"three sections each numbered from 0", {{0x100, 1, 0}, {0x100, 1, 0}, {0x100, 1, 0}}, {0, 1, 2}},
        {"past 15 the counter wraps", twenty, twentyWant},
        {"each PID counts its own packets",
         {{0x000, 1, 0}, {0x100, 1, 0}, {0x000, 1, 0}, {0x101, 1, 0}, {0x100, 1, 0}, {0x000, 1, 0}},
         {0, 0, 1, 0, 1, 2}},
        {"a packet without payload repeats the last counter",
         {{0x100, 1, 0}, {0x100, 2, 9}, {0x100, 3, 0}, {0x100, 1, 0}},
         {0, 0, 1, 2}},
        {"null packets keep theirs", {{0x1FFF, 1, 7}, {0x100, 1, 5}, {0x1FFF, 1, 3}}, {7, 0, 3}},
    };
    // In the row without payload, the control-2 packet comes in with 9 and gets 0, the counter
    // before it; the next packet with payload goes on with 1.
    for (const Case& c : cases) {
        QByteArray bytes = packetsOf(c.in);
        hd::ContinuityCounters().Stamp(bytes);
        EXPECT_EQ(countersOf(bytes), c.want) << c.what;

        // The hex text of the same packets gets the same counters and
        // nothing else changes.
        QString text = hd::BytesToHex(packetsOf(c.in));
        hd::ContinuityCounters().StampHex(text);
        EXPECT_EQ(text, hd::BytesToHex(bytes)) << c.what;
    }
}

TEST(ContinuityCounters, OneObjectNumbersOneStreamAcrossCalls) {
    // The first call uses up 0 and 1, so the second starts at 2. PID 0x12 was not seen before and
    // starts at 0.
    hd::ContinuityCounters counters;
    QByteArray first = packetsOf({{0x11, 1, 0}, {0x11, 1, 1}});
    QByteArray second = packetsOf({{0x11, 1, 0}});
    counters.Stamp(first);
    counters.Stamp(second);
    EXPECT_EQ(countersOf(second), std::vector<int>{2});
    EXPECT_EQ(counters.Next(0x11), 3);
    EXPECT_EQ(counters.Next(0x12), 0);
}

TEST(ContinuityCounters, LeavesWhatIsNotAWholePacketAlone) {
    QByteArray bytes = packetsOf({{0x100, 1, 9}, {0x100, 1, 9}});
    bytes[188] = 0x00;                    // second packet lost its sync byte
    bytes += packetsOf({{0x100, 1, 9}}).left(100); // a part packet at the end
    // Copied after the damage, so the comparison from byte 188 covers both the packet without its
    // sync byte and the 100 bytes behind it. The first packet going from 9 to 0 shows that
    // stamping did run.
    const QByteArray before = bytes;
    hd::ContinuityCounters().Stamp(bytes);
    EXPECT_EQ(bytes[3] & 0x0F, 0);
    EXPECT_EQ(bytes.mid(188), before.mid(188));

    // Texts shorter than a packet and digits that are not hex stay as they are.
    QString shortText = QStringLiteral("4741001900");
    hd::ContinuityCounters().StampHex(shortText);
    EXPECT_EQ(shortText, QStringLiteral("4741001900"));
    QString broken = hd::BytesToHex(packetsOf({{0x100, 1, 9}}));
    // Position 4 is the first digit of the third byte. One bad digit leaves the whole packet's
    // text alone, its counter of 9 included.
    broken[4] = QLatin1Char('X');
    const QString brokenBefore = broken;
    hd::ContinuityCounters().StampHex(broken);
    EXPECT_EQ(broken, brokenBefore);
}

} // namespace
