// The one section reader: a section is handed out only when its whole
// length lies within the bytes that came, and what may stand behind it is
// the buffer's rule.
#include "common/SectionReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A section of this table_id with `length` bytes behind its length field;
// bytes 3 and 4 hold `extension`, a PMT's program number.
QByteArray section(int tableId, int length, int extension = 1) {
    QByteArray s(3 + length, char(0x5A));
    s[0] = char(tableId);
    s[1] = char(0xB0 | (length >> 8));
    s[2] = char(length);
    if (length >= 2) {
        s[3] = char(extension >> 8);
        s[4] = char(extension);
    }
    return s;
}

// The extensions (program numbers) of what the reader hands out.
std::vector<int> taken(const hd::SectionReader& reader) {
    std::vector<int> out;
    for (QByteArrayView s : reader.WholeSections())
        out.push_back((uint8_t(s[3]) << 8) | uint8_t(s[4]));
    return out;
}

} // namespace

TEST(SectionReader, ASectionIsTakenOnlyWhenItCameWhole) {
    const QByteArray pmt1 = section(0x02, 18, 1), pmt2 = section(0x02, 18, 2);
    QByteArray pastItem = pmt2;
    pastItem[1] = char(0xB3), pastItem[2] = char(0xFD); // 1021 bytes behind the length field
    struct Row {
        const char* what;
        QByteArray bytes;
        std::vector<int> programs;
    };
    const Row rows[] = {
        {"next section whole", pmt1 + pmt2, {1, 2}},
        {"next section whole, stuffing behind", pmt1 + pmt2 + QByteArray(40, char(0xFF)), {1, 2}},
        {"next section cut inside", pmt1 + pmt2.left(12), {1}},
        {"next section cut at its head", pmt1 + pmt2.left(3), {1}},
        {"next section one byte short", pmt1 + pmt2.left(pmt2.size() - 1), {1}},
        {"only the next section's first byte", pmt1 + pmt2.left(1), {1}},
        {"next section's length past the item", pmt1 + pastItem, {1}},
        {"first section cut", pmt1.left(12), {}},
        {"only the first section's first byte", pmt1.left(1), {}},
        {"first section's length past the item", pastItem + pmt1, {}},
        {"nothing came", QByteArray(), {}},
        {"a third whole behind a cut second is not reached", pmt1 + pastItem.left(8) + pmt2, {1}},
        {"a PMT head too short to name its program", pmt1 + QByteArray::fromHex("028000"), {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const hd::SectionReader reader(row.bytes, hd::SectionsBehind::PmtsBehindPmt);
        EXPECT_EQ(taken(reader), row.programs);
        EXPECT_EQ(reader.FirstSection().isEmpty(), row.programs.empty());
        // What is handed out is exactly each section, where it lies.
        qsizetype at = 0;
        for (QByteArrayView s : reader.WholeSections()) {
            EXPECT_EQ(reader.OffsetOf(s), at);
            EXPECT_EQ(s.size(), hd::SectionReader::DeclaredSize(row.bytes, at));
            at += s.size();
        }
    }
}

TEST(SectionReader, WhatMayStandBehindASectionIsTheBuffersRule) {
    const QByteArray pat = section(0x00, 13), pmt = section(0x02, 18, 7), sdt = section(0x42, 20);
    // A PMT-looking byte without section_syntax_indicator 1 and a 0 bit.
    QByteArray noSyntax = section(0x02, 18, 8);
    noSyntax[1] = char(0x30);
    struct Row {
        const char* what;
        hd::SectionsBehind behind;
        QByteArray bytes;
        int sections;
    };
    const Row rows[] = {
        {"one section a buffer", hd::SectionsBehind::Nothing, pmt + pmt, 1},
        {"PMTs behind a PMT", hd::SectionsBehind::PmtsBehindPmt, pmt + pmt + pmt, 3},
        {"nothing behind a PAT", hd::SectionsBehind::PmtsBehindPmt, pat + pmt, 1},
        {"no PMT without its syntax bits", hd::SectionsBehind::PmtsBehindPmt, pmt + noSyntax, 1},
        {"table_id 0x02 behind anything", hd::SectionsBehind::TableId02, pat + pmt + noSyntax + sdt, 3},
        {"any table up to stuffing", hd::SectionsBehind::AnyTable, pat + sdt + pmt + QByteArray(3, char(0xFF)) + pat, 3},
        {"any table, a cut one ends the run", hd::SectionsBehind::AnyTable, pat + pmt + sdt.left(9), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(int(hd::SectionReader(row.bytes, row.behind).WholeSections().size()), row.sections);
    }
    // The first section may begin behind a head (a packet's, a pointer field).
    const QByteArray run = QByteArray::fromHex("4740001000") + pmt;
    const hd::SectionReader behindHead(run, hd::SectionsBehind::Nothing, 5);
    EXPECT_EQ(behindHead.FirstSection().toByteArray(), pmt);
    EXPECT_EQ(behindHead.OffsetOf(behindHead.FirstSection()), 5);
    EXPECT_TRUE(hd::SectionReader(run.left(run.size() - 1), hd::SectionsBehind::Nothing, 5).FirstSection().isEmpty());
}
