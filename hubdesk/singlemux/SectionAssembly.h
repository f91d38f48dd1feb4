#pragma once
// From a capture of 188-byte transport-stream packets to one section: pick
// the packets that carry it, join their payloads, split a run of PMTs that
// follow one another on one PID, and the source compare parameter of a
// program's PMT. Plain functions; SingleMux hands their lengths on as
// LastLength.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace singlemux {

inline constexpr int kPacketSize = 188;
// A capture and a settings image.
inline constexpr int kCaptureSize = 102400;
// Bytes a section is assembled in.
inline constexpr int kSectionWorkArea = 1024;
// Packets the filter keeps at most.
inline constexpr int kFilteredPackets = 6;

// 47 1F FF 10 and 184 bytes 0xFF.
QByteArray NullPacket();

// The packets of the section with that PID, table_id, section_number and
// table_id_extension (0: any), from the first count bytes of packets: the
// packet that starts it and those of its PID that follow, up to the next
// start, at most six; out holds them followed by null packets up to six.
// Returns 188 x packets kept, or 188 when none matched (out is then six
// null packets). The walk stops at the first packet without its sync byte.
int FilterTsSection(const QByteArray& packets, int count, int pid, int tableId, int sectionNumber,
                    int tableIdExtension, QByteArray& out);

// The section that the packets carry, joined in a 1024-byte work area; out
// holds it. Returns its length (section_length + 3). With no section start,
// or a section that declares more bytes than were assembled, out is
// FF F0 00 and the result 3.
int AssembleSection(const QByteArray& packets, int count, QByteArray& out);
// section_length + 3 of the first section the packets start, as its header
// declares it, also when that is more than AssembleSection can join; 3 when
// no section starts.
int DeclaredSectionLength(const QByteArray& packets, int count);

// A run of PMT sections one after the other, as AssembleSection joins them;
// out holds the whole run. The run ends at a byte other than table_id 0x02
// or at a section whose header or body runs past the bytes assembled.
struct PmtRun {
    int SectionCount = 0;
    QString SectionLengthList;  // each length in bytes, decimal, ","-ended
    QString SectionProgramList; // each program_number, decimal, ","-ended
};
int AssemblePmtSections(const QByteArray& packets, int count, QByteArray& out, PmtRun& run);

// last_section_number of a section; 0 for one too short to hold it.
int LastSectionNumber(const QByteArray& section);

// program_number + PCR_PID + CA_PIDs + stream_type x PID (mod 65536) per
// stream, shifted up 8 bits, plus the count of PIDs summed (8 bits), of the
// PMT section of n bytes at s.
uint32_t ComputeSourceCompareParameter(const uint8_t* s, int n);

} // namespace singlemux
