#pragma once
// The single-channel multiplexer's settings image as the device-management
// window writes it: the output's remap entries as map words, its EMM and
// service map records, and the private sections' packets. Plain functions.
#include "devmgr/tseditors/TPid.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct PmtPidSum;

namespace muxone {

// A section's packets fill at most seven packets of the device's buffer.
inline constexpr int kMaxSectionPackets = 7;

// Code (bits 31-30): 10 for a PMT PID while "Send PMT" is checked, 11 an
// ECM PID, 01 a PID passed through, else 00; then the input channel (bits
// 28-26), input and output PID.
uint32_t PidMapWord(const TPID& entry, bool sendPmt);
std::vector<uint32_t> PidMapWords(const TPIDS& entries, bool sendPmt);
// 09 06, channel and input PID, CA_system_id (the entry's name), output PID:
// one record per EMM entry.
QByteArray EmmMapRecords(const TPIDS& entries);
// 09 09, channel, output and input program number, the PID sum of the
// input's PMT as read (0 when none was): one record per program of the map.
QByteArray ServiceMapRecords(const TProgramMap& map, const std::array<std::vector<PmtPidSum>, 8>& sums);
// The section in packets on PID 0x1FFF; nothing when it needs more than
// kMaxSectionPackets.
std::optional<QByteArray> PrivateSectionPackets(const QByteArray& section);
// The image cut into write datagrams of 1024 bytes (the last shorter).
QStringList WriteDatagrams(const QByteArray& image);

} // namespace muxone
