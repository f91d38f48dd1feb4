#pragma once
// Every buffer of the device-management program whose sections are taken
// through the one section reader (common/SectionReader.h), and what may
// stand behind a section in it. A parser of a buffer that may carry several
// sections reads them through ReadSections with its buffer's entry.
#include "common/SectionReader.h"

#include <QByteArrayView>

namespace psi {

enum class SectionBuffer {
    // The multi-function multiplexer's capture buffer (item 0x1230).
    MultiFunCapture,
    // The single QAM modulator's captured sections (item 0x8022).
    QamOneCapture,
    // A capture slot of the scrambling and IP-output multiplexers (item
    // 0x1230, TProgramSearch).
    InputMuxCapture,
    // The encoders' captured section (item 0x09D3).
    EncoderCapture,
    // A run of the IP-to-QAM unit's input table stream.
    QamInputRun,
    // A packet run of a device's PSI memory or capture that carries PMTs one
    // behind the other (output read-backs, the single-channel multiplexer's
    // capture).
    PacketRunPmts,
    // A packet run that carries one section.
    PacketRun,
    // The captured section of a channel of the four-channel QAM, DVB-C and
    // DVB-T modulators (one section an item).
    ModulatorCapture,
};

using SectionBufferRule = hd::SectionBufferRule<SectionBuffer>;

inline constexpr SectionBufferRule kSectionBuffers[] = {
    {SectionBuffer::MultiFunCapture, hd::SectionsBehind::PmtsBehindPmt},
    {SectionBuffer::QamOneCapture, hd::SectionsBehind::PmtsBehindPmt},
    {SectionBuffer::InputMuxCapture, hd::SectionsBehind::PmtsBehindPmt},
    {SectionBuffer::EncoderCapture, hd::SectionsBehind::PmtsBehindPmt},
    {SectionBuffer::QamInputRun, hd::SectionsBehind::PmtsBehindPmt},
    {SectionBuffer::PacketRunPmts, hd::SectionsBehind::PmtsBehindPmt},
    {SectionBuffer::PacketRun, hd::SectionsBehind::Nothing},
    {SectionBuffer::ModulatorCapture, hd::SectionsBehind::Nothing},
};

// The sections `carried` holds from `start` on, by the buffer's rule.
inline hd::SectionReader ReadSections(SectionBuffer buffer, QByteArrayView carried, qsizetype start = 0) {
    return hd::ReadSections(kSectionBuffers, buffer, carried, start);
}

} // namespace psi
