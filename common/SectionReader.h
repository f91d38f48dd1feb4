#pragma once
// The sections a capture buffer, a reply item or a run of packets carries,
// one behind the other. A section has arrived only when its whole length
// (3 + section_length) lies within the bytes that came: one that begins there
// but runs past them (cut, or longer than the buffer can hold) is never
// handed out, nor is anything behind it. What may stand behind a section is
// the buffer's own rule.
#include <QByteArrayView>

#include <cstddef>
#include <vector>

namespace hd {

enum class SectionsBehind {
    // One section a buffer.
    Nothing,
    // Behind a PMT, PMT sections: table_id 0x02, then section_syntax_indicator
    // 1 and a 0 bit, long enough to name their program.
    PmtsBehindPmt,
    // Behind any section, sections whose table_id is 0x02, long enough to
    // name their program.
    TableId02,
    // Any section, up to a table_id 0xFF (stuffing).
    AnyTable,
};

class SectionReader {
public:
    // `carried`: only the bytes that came (never what a shorter item left of
    // an earlier one); the first section begins at `start`.
    SectionReader(QByteArrayView carried, SectionsBehind behind, qsizetype start = 0);

    // The first section when it came whole; empty otherwise.
    QByteArrayView FirstSection() const;
    // The section the rule lets stand behind `section` (one this reader
    // handed out) when it came whole; empty when none stands there or the
    // one there did not come whole.
    QByteArrayView SectionBehind(QByteArrayView section) const;
    // The first section and each one behind the one before, up to the first
    // that did not come whole.
    std::vector<QByteArrayView> WholeSections() const;
    // Where a section this reader handed out begins in the carried bytes.
    qsizetype OffsetOf(QByteArrayView section) const;

    // 3 + section_length of the section at `at`; 0 when its first three
    // bytes did not all come.
    static qsizetype DeclaredSize(QByteArrayView bytes, qsizetype at);

private:
    QByteArrayView wholeAt(qsizetype at) const;

    QByteArrayView m_carried;
    SectionsBehind m_behind;
    qsizetype m_start;
};

// One entry of a program's list of the buffers it reads sections from.
template <class Buffer>
struct SectionBufferRule {
    Buffer buffer;
    SectionsBehind behind;
};

// A reader of `carried` by the rule the list gives `buffer` (one section
// when the list has none).
template <class Buffer, std::size_t N>
SectionReader ReadSections(const SectionBufferRule<Buffer> (&rules)[N], Buffer buffer, QByteArrayView carried,
                           qsizetype start = 0) {
    SectionsBehind behind = SectionsBehind::Nothing;
    for (const SectionBufferRule<Buffer>& r : rules)
        if (r.buffer == buffer)
            behind = r.behind;
    return SectionReader(carried, behind, start);
}

} // namespace hd
