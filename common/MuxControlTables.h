#pragma once
// The single-channel multiplexer's private control tables, as both programs
// send and read them: map words and service map records, word tables
// (table_id 0x00, 32-bit words) and byte tables (table_id 0x01), their
// 188-byte packets, and the readers of the word tables the device reports
// back. Plain functions.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace hd {
class ContinuityCounters;
}

namespace singlemux {

// kind (2 bits) << 30 | zero-based input channel (4 bits) << 26 | old PID
// (13 bits) << 13 | new PID (13 bits). Nothing when an operand does not fit
// its field.
std::optional<uint32_t> PackMapWord(int kind, int channel, int oldPid, int newPid);

// 09 09, the zero-based input channel, new and old service_id, the source
// compare parameter (big-endian): 11 bytes.
QByteArray PackServiceMapRecord(uint8_t channel, uint16_t newServiceId, uint16_t oldServiceId,
                                uint32_t sourceCompareParameter);

// A word table section: 00, B0 + section_length, the extension, C1 +
// version x 2, the section numbers, the words and the CRC (12 + 4n bytes).
// Empty when the section would pass the 12-bit section_length of a private
// section (more than 1021 words).
QByteArray BuildWordTableSection(uint16_t tableIdExtension, uint8_t version, uint8_t sectionNumber,
                                 uint8_t lastSectionNumber, const std::vector<uint32_t>& words);
// The same with table_id 01, extension FF FF and one payload byte each
// (12 + n bytes); empty past 4084 bytes.
QByteArray BuildByteTableSection(uint8_t version, uint8_t sectionNumber, uint8_t lastSectionNumber,
                                 const QByteArray& bytes);

// The first count bytes of the section in 188-byte packets on pid (taken
// modulo 0x2000): payload_unit_start and pointer_field 0 in the first,
// 0xFF after the section's end. Each packet takes its PID's next
// continuity counter from counters, so tables joined into one image on one
// PID run on modulo 16.
QByteArray PacketizeSection(const QByteArray& section, int count, int pid, hd::ContinuityCounters& counters);

// The words of a word table that section_length covers, each in decimal
// followed by ","; words counts them.
QString ReadWordTableText(const QByteArray& section, int length, int& words);

// The two PIDs of every word (bits 28-16, then 12-0) below 0x1FFF, in
// decimal; at most 1024. Empty unless the section is a whole word table of
// the given length.
QStringList ReadPidPairTable(const QByteArray& section, int length);

} // namespace singlemux
