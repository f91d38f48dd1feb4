#pragma once
// How a section stands behind another in a capture buffer, a reply item or
// a packet run: whole, cut inside, only its first byte, or whole in bytes but
// with a section_length that passes any item. Fakes append the second
// section through a row; tables of cases run every row.
#include <QByteArray>

namespace testsupport {

struct SectionBehindRow {
    const char* what;
    // Bytes of it the buffer carries; -1: all.
    int keep = -1;
    // Its section_length says 1021 bytes follow it.
    bool lengthPastItem = false;

    bool Whole() const { return keep < 0 && !lengthPastItem; }
    QByteArray operator()(const QByteArray& section) const {
        QByteArray s = keep < 0 ? section : section.left(keep);
        if (lengthPastItem && s.size() >= 3) {
            s[1] = char((uint8_t(s[1]) & 0xF0) | 0x03);
            s[2] = char(0xFD);
        }
        return s;
    }
};

inline const SectionBehindRow kSectionBehindRows[] = {
    {"next section whole", -1, false},
    {"next section cut inside", 12, false},
    {"only the next section's first byte", 1, false},
    {"the next section's length past the item", -1, true},
};

} // namespace testsupport
