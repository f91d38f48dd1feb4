#pragma once
// A single-channel multiplexer's channel capture, read without the window:
// its sections through the shared packet-run walker, the SDT section that a
// multi-section table makes whole, and the signature of a program's PID set
// that the service map carries.
#include "sectora/PsiRecords.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <vector>

namespace muxone {

// A run's buffer: a section and the packets it spans fit in it.
inline constexpr int kSectionBuffer = 8192;

// Each section of the capture, with the PID of its run's first packet and
// the run (from that packet's header): a run takes a first packet whole and
// the following ones without their headers, and ends before a packet with
// payload_unit_start_indicator set, before a stuffing packet 47 1F FF 10 FF
// and at the capture's end; PMT sections straight behind a PMT in its run
// come each on its own. A section runs to its run's end. Bytes after the
// last whole packet are left out; a run past kSectionBuffer is dropped.
void WalkCaptureSections(
    const QByteArray& capture,
    const std::function<void(int pid, QByteArrayView run, uint8_t tableId, QByteArrayView section)>& onSection);

// An SDT section with section_number and last_section_number 0, so the
// section library takes it as a whole table; its CRC is made again when it
// checked before.
QByteArray SdtAsWholeTable(QByteArrayView section);

// (program_number + PCR PID + CA PIDs + Σ PID × stream_type) << 8 | count of
// the PIDs summed; PIDs of 0x1FFF are left out; 32 bits, wrapping.
uint32_t PmtPidSumOf(const TPmtInfo& pmt);

} // namespace muxone
