#pragma once
// The message both programs show when a PSI/SI section they build for a
// device or a file is longer than the 1024 bytes a section may hold
// (EN 300 468, ISO/IEC 13818-1): what the table is, how long it came out and
// what the user can take out of it. Nothing is split on the user's behalf:
// the devices take the sections as the windows give them.
#include <QString>

namespace hd {

inline constexpr int kMaxSectionBytes = 1024;

struct SectionMessage {
    QString english;
    QString chinese;
    QString text(bool inChinese) const { return inChinese ? chinese : english; }
};

// table: "PAT", "PMT", "SDT", "NIT" or "CAT".
SectionMessage SectionTooLongMessage(const QString& table, int size);

} // namespace hd
