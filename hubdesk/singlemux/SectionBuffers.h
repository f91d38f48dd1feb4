#pragma once
// Every buffer of the network management program whose sections are taken
// through the one section reader (common/SectionReader.h), and what may
// stand behind a section in it. A parser of a buffer that may carry several
// sections reads them through ReadSections with its buffer's entry.
#include "common/SectionReader.h"

#include <QByteArrayView>

namespace singlemux {

enum class SectionBuffer {
    // The payloads of one section's packets joined in the work area
    // (AssembleSection: a capture's tables, the modulators' output NIT).
    AssembledSection,
    // The PMT sections of one PID joined in the work area
    // (AssemblePmtSections).
    AssembledPmtRun,
    // Sections of one table joined one behind the other by the read
    // (readcommand::SplitSections: PAT and SDT).
    JoinedSections,
};

using SectionBufferRule = hd::SectionBufferRule<SectionBuffer>;

inline constexpr SectionBufferRule kSectionBuffers[] = {
    {SectionBuffer::AssembledSection, hd::SectionsBehind::Nothing},
    {SectionBuffer::AssembledPmtRun, hd::SectionsBehind::TableId02},
    {SectionBuffer::JoinedSections, hd::SectionsBehind::AnyTable},
};

// The sections `carried` holds, by the buffer's rule.
inline hd::SectionReader ReadSections(SectionBuffer buffer, QByteArrayView carried) {
    return hd::ReadSections(kSectionBuffers, buffer, carried);
}

} // namespace singlemux
