#pragma once
// The NIT between the multiplexers' 1024-byte blocks and one whole section:
// a built section put into the block a set command carries, and the
// sections a device gives back one by one joined into one section with its
// own CRC. Plain functions over bytes; the transfers in NitBlocks.cpp use
// them on the link.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace nitsections {

inline constexpr int kBlockBytes = 1024;
inline constexpr int kMergedBytes = 4096;
using MergedSection = std::array<uint8_t, kMergedBytes>;

// The 1024-byte block (0xFF behind the section) that carries a section; for
// the encoder multiplexer with section_number and last_section_number 0 and
// the CRC made again over that. None for a section longer than the block.
std::optional<QByteArray> NitBlock(const QByteArray& section, bool encoderMux);

// Joins a NIT read section by section: the first section whole up to the
// end of its transport-stream loop, then the loop entries of every section
// after it. Every copy is bounded by what the section itself holds and by
// the 4096 bytes of the merged section.
class NitMerge {
public:
    // Fills the merged section with 0xFF.
    explicit NitMerge(MergedSection& merged);
    // Section i as the device gave it. Whether the next section is to be
    // read: while its last_section_number is above its section_number and
    // everything so far fitted.
    bool Add(const QByteArray& section);
    // The first section was a NIT (table_id 0x40).
    bool IsNit() const { return m_isNit; }
    // Writes section_length (counting the CRC), the loop length and the
    // section numbers (0 of 0) of the joined section and appends its CRC. False, when a section's lengths ran
    // past its bytes or the sections together do not fit: the merged
    // section is then not to be used.
    bool Finish();

private:
    MergedSection& m_merged;
    bool m_isNit = false;
    bool m_fits = true;
    int m_sections = 0;
    int m_length = 0;      // bytes behind section_length so far, without a CRC
    int m_loopLength = 0;
    int m_loopLengthAt = 0; // where the first section's loop length stands
};

} // namespace nitsections
