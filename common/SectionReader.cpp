/*
 * Walks back-to-back sections by their declared lengths, handing out views into the caller's bytes
 * without copying. Each step computes where the previous section ended, asks the buffer's rule
 * whether another may follow, and then checks that it is complete. The caller's bytes must outlive
 * the reader and its views.
 */
#include "common/SectionReader.h"

#include <cstdint>

namespace hd {

namespace {

// The cast keeps bytes from 0x80 up positive where char is signed. Callers check the range first.
uint8_t byteAt(QByteArrayView b, qsizetype at) {
    return uint8_t(b[at]);
}

} // namespace

SectionReader::SectionReader(QByteArrayView carried, SectionsBehind behind, qsizetype start)
    : m_carried(carried), m_behind(behind), m_start(start) {}

qsizetype SectionReader::DeclaredSize(QByteArrayView bytes, qsizetype at) {
    if (at < 0 || at + 3 > bytes.size())
        return 0;
    // The length is the low 4 bits of the second byte and the whole third: 02 B0 12 gives 3 + 18 =
    // 21.
    return 3 + (((byteAt(bytes, at + 1) & 0x0F) << 8) | byteAt(bytes, at + 2));
}

QByteArrayView SectionReader::wholeAt(qsizetype at) const {
    const qsizetype size = DeclaredSize(m_carried, at);
    if (size == 0 || size > m_carried.size() - at)
        return {};
    return m_carried.sliced(at, size);
}

QByteArrayView SectionReader::FirstSection() const {
    return wholeAt(m_start);
}

qsizetype SectionReader::OffsetOf(QByteArrayView section) const {
    // Pointer subtraction, valid only for a view into these same carried bytes, not for a copy.
    return section.data() - m_carried.data();
}

QByteArrayView SectionReader::SectionBehind(QByteArrayView section) const {
    if (section.isEmpty())
        return {};
    const qsizetype at = OffsetOf(section) + section.size();
    if (at >= m_carried.size())
        return {};
    const uint8_t tableId = byteAt(m_carried, at);
    bool follows = false;
    switch (m_behind) {
    case SectionsBehind::Nothing:
        break;
    case SectionsBehind::PmtsBehindPmt:
        // Only its first byte came: what it is cannot be told, and it is not
        // whole either.
        follows = byteAt(section, 0) == 0x02 && tableId == 0x02 &&
                  (at + 1 >= m_carried.size() || (byteAt(m_carried, at + 1) & 0xC0) == 0x80);
        break;
    case SectionsBehind::TableId02:
        follows = tableId == 0x02;
        break;
    case SectionsBehind::AnyTable:
        follows = tableId != 0xFF;
        break;
    }
    if (!follows)
        return {};
    const QByteArrayView behind = wholeAt(at);
    // A PMT names its program: a head too short for that is no PMT.
    if (m_behind != SectionsBehind::AnyTable && behind.size() < 5)
        return {};
    return behind;
}

std::vector<QByteArrayView> SectionReader::WholeSections() const {
    std::vector<QByteArrayView> out;
    // Ends for any input: a whole section has at least 3 bytes, so each step moves forward.
    for (QByteArrayView s = FirstSection(); !s.isEmpty(); s = SectionBehind(s))
        out.push_back(s);
    return out;
}

} // namespace hd
