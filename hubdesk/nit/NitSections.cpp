/*
 * Puts a finished NIT section into a fixed 1024-byte block, and joins sections read one by one
 * into a single section in a caller's 4096-byte buffer. NitMerge expects its calls in order: the
 * constructor clears the buffer, Add takes the sections one after another while it returns true,
 * and Finish writes the lengths, numbers and CRC that Add leaves open. layoutOf checks every
 * length taken from a section before its bytes are copied. A section that fails the check, or no
 * longer fits, makes Finish return false.
 */
#include "hubdesk/nit/NitSections.h"

#include "common/Crc32Mpeg2.h"

#include <algorithm>

namespace nitsections {
namespace {

constexpr int kHeadBytes = 3; // table_id and section_length
constexpr int kCrcBytes = 4;
constexpr int kNetworkLengthAt = 8;

// The upper four bits of the first byte are flags and are masked off: F0 1D reads as 29.
int twelveBits(const uint8_t* s, int at) {
    return ((s[at] & 0x0F) << 8) | s[at + 1];
}

// Sets the four bits above the number to 1. The value must be at most 4095, which the size limit
// of the merged section ensures.
void putTwelveBits(uint8_t* s, int at, int value) {
    const int word = 0xF000 | value;
    s[at] = uint8_t(word >> 8);
    s[at + 1] = uint8_t(word & 0xFF);
}

// Covers the bytes before at and writes the CRC there, highest byte first, so everything in front
// must be final.
void putCrc(uint8_t* s, int at) {
    const uint32_t crc = hd::Crc32Mpeg2(s, std::size_t(at));
    for (int i = 0; i < kCrcBytes; ++i)
        s[at + i] = uint8_t(crc >> (24 - 8 * i));
}

// Where a NIT section's loops lie, when its lengths stay inside the bytes
// read and in front of its CRC.
struct Layout {
    int loopLengthAt = 0;
    int loopAt = 0;
    int loopLength = 0;
};

std::optional<Layout> layoutOf(const uint8_t* s, int bytes) {
    // Bytes 8 and 9 hold the network descriptors' length, so ten bytes must exist before it is
    // read.
    if (bytes < kNetworkLengthAt + 2)
        return std::nullopt;
    const int total = kHeadBytes + twelveBits(s, 1);
    if (total > bytes)
        return std::nullopt;
    const int contentEnd = total - kCrcBytes;
    Layout l;
    // Six bytes of network descriptors put the loop length at 8 + 2 + 6 = 16 and the loop itself
    // at 18.
    l.loopLengthAt = kNetworkLengthAt + 2 + twelveBits(s, kNetworkLengthAt);
    if (l.loopLengthAt + 2 > contentEnd)
        return std::nullopt;
    l.loopAt = l.loopLengthAt + 2;
    l.loopLength = twelveBits(s, l.loopLengthAt);
    if (l.loopAt + l.loopLength > contentEnd)
        return std::nullopt;
    return l;
}

} // namespace

std::optional<QByteArray> NitBlock(const QByteArray& section, bool encoderMux) {
    if (section.size() > kBlockBytes)
        return std::nullopt;
    QByteArray block(kBlockBytes, char(0xFF));
    std::copy(section.begin(), section.end(), block.begin());
    if (encoderMux) {
        block[6] = 0;
        block[7] = 0;
        // Only a whole section has a CRC to make again.
        const int total = section.size() >= kHeadBytes
                              ? kHeadBytes + twelveBits(reinterpret_cast<const uint8_t*>(section.constData()), 1)
                              : 0;
        // A total of at least 12 puts the CRC at byte 8 or later, so it covers the two numbers
        // zeroed above.
        if (total == section.size() && total >= 8 + kCrcBytes)
            putCrc(reinterpret_cast<uint8_t*>(block.data()), total - kCrcBytes);
    }
    return block;
}

NitMerge::NitMerge(MergedSection& merged) : m_merged(merged) {
    m_merged.fill(0xFF);
}

bool NitMerge::Add(const QByteArray& section) {
    const auto* s = reinterpret_cast<const uint8_t*>(section.constData());
    const int bytes = std::min<int>(int(section.size()), kBlockBytes);
    if (m_sections == 0) {
        m_isNit = bytes > 0 && s[0] == 0x40;
        if (!m_isNit)
            return false;
    }
    ++m_sections;
    // A layout also proves that at least ten bytes were read, so the section numbers can be tested
    // at the end.
    const auto layout = layoutOf(s, bytes);
    if (!layout) {
        m_fits = false;
        return false;
    }
    if (m_sections == 1) {
        // The section up to the end of its loop; the CRC is made anew.
        const int end = layout->loopAt + layout->loopLength;
        if (end + kCrcBytes > kMergedBytes) {
            m_fits = false;
            return false;
        }
        std::copy(s, s + end, m_merged.begin());
        m_length = end - kHeadBytes;
        m_loopLength = layout->loopLength;
        m_loopLengthAt = layout->loopLengthAt;
    } else {
        // Overwrites the place kept for a CRC: a first section ending at 40 has m_length 37, and
        // the next entries go to 3 + 37 = 40.
        const int at = kHeadBytes + m_length;
        if (at + layout->loopLength + kCrcBytes > kMergedBytes) {
            m_fits = false;
            return false;
        }
        std::copy(s + layout->loopAt, s + layout->loopAt + layout->loopLength, m_merged.begin() + at);
        m_length += layout->loopLength;
        m_loopLength += layout->loopLength;
    }
    // Section numbers are one byte: at most 256 sections.
    return s[7] > s[6] && m_sections < 256;
}

bool NitMerge::Finish() {
    if (!m_isNit || !m_fits || m_sections == 0)
        return false;
    uint8_t* s = m_merged.data();
    // One section now: numbered 0 of 0, so a decoder waits for no other.
    s[6] = 0;
    s[7] = 0;
    // The CRC covers both lengths and the section numbers, so it is made last.
    putTwelveBits(s, 1, m_length + kCrcBytes);
    putTwelveBits(s, m_loopLengthAt, m_loopLength);
    putCrc(s, kHeadBytes + m_length);
    return true;
}

} // namespace nitsections
