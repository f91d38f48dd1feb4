#pragma once
// Sections and transport-stream packets the device-management program checks
// and builds itself, and the byte/hex texts of its device commands (upper-case
// hex, two digits a byte). A section entry is the hex text of one or more whole
// 188-byte packets carrying one table (376 digits a packet).
//
// Routines that read a text return false (or an empty result) when the text is
// not in its form or its value does not fit; they never cut or wrap it.
#include "sectora/PsiRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace psi {

// The lenient reader the section code was written around: characters that are
// not hex digits are skipped; the empty text gives 0, a text without any hex
// digit -1; more than 8 digits keep the last 8.
qint32 HexTextToInt(QStringView text);

// True when the section (from its table_id) holds section_length + 3 bytes
// whose CRC_32 checks.
bool SectionCrcOk(QByteArrayView section);

// The section library reads as far as a section claims: the bytes from
// `at` (none past the data) with room behind them for the longest section.
std::vector<uint8_t> SectionWithParseRoom(QByteArrayView data, qsizetype at = 0);

// CAT on PID 0x0001 in one packet: the result is 188, or 0 (out empty) when
// the descriptors do not fit one packet or a value does not fit its field.
int BuildCatPacket(QByteArray& out, const TCatInfo* list, int ignored, int version);
// The same CAT in up to 5 packets: the result is 188 × packets, or 0.
int BuildCatPackets(QByteArray& out, const TCatInfo* list, int ignored, int version);
// -1 with the records of the section's CA descriptors (in order) in `list`;
// 0 when there are none or the section is malformed (list left as it was).
// The walk ends at the first descriptor that is not a CA descriptor.
int ParseCatSection(int32_t& version, QByteArrayView section, TCatInfo*& list);

// Section entries built by the section library; the empty text on failure.
QString CreatePatHex(const TPatInfo* list, int version, int transportStreamId, int networkPid);
QString CreateSdtHex(const TSdtInfo* sdt, int version);
QString CreateNitHex(const TNitInfo* nit, int version, int networkId);
QString CreateCatHex(const TCatInfo* list, int version);

// Time sections as 28 hex digits: table_id 0x73 (TOT) or 0x70, section_length
// 11, MJD and BCD time of `now` less `hours`, an empty descriptor loop, CRC.
QString BuildTotSectionHex(int hours, const QDateTime& now = QDateTime::currentDateTime());
QString BuildTdtSectionHex(int hours, const QDateTime& now = QDateTime::currentDateTime());
// A time section in its packet on PID 0x0014; continuity 0..15, else "".
QString TimeSectionPacketHex(const QString& sectionHex, int continuityCounter);

// A null packet (47 1F FF 10, 184 × FF) into buffer (188 bytes, may be null)
// and as text.
QString NullPacketHex(uint8_t* buffer = nullptr);

// The first entry other than `skip` with this table_id (two hex digits) and
// the low 13 bits of its PID field equal to pid; -1 when none.
int FindSamePidSection(const QString& tableIdHex, int pid, int skip, const QStringList& list);
// PMT entries (table_id 02) of one PID are joined into the first of them, in
// list order; the joined entry's continuity counters run on from 0 over all
// its packets (hd::ContinuityCounters).
void MergeSamePidSections(QStringList& list);

// a + b as 4 hex digits (1..4 digits each). Mode 1 keeps 0020..1FFE (else
// 0020), mode 2 0001..FFFF (else 0001); another mode gives "" and true.
bool AddHexClamped(const QString& a, const QString& b, int mode, QString& out);

// "01-00-5E-xx-xx-xx" of a dotted IPv4 group address; out is
// "01-00-5E-00-00-00" when the address is not four decimal octets.
bool MulticastMacFromIp(const QString& ip, QString& out);

// The first count bytes (-1 = all) as hex; "." after each byte's digits.
QString BytesToHex(QByteArrayView bytes, qsizetype count = -1);
QString BytesToDottedHex(QByteArrayView bytes, qsizetype count = -1);
QString PointerBytesToHex(const uint8_t* bytes, qsizetype count);
// All bytes as one big-endian unsigned number; more than 8 bytes give nothing.
std::optional<quint64> BytesToInt64(QByteArrayView bytes);
std::optional<QString> BytesToDecText(QByteArrayView bytes);
// Each byte in decimal, joined by "." (an IPv4 address).
QString BytesToDottedDecimal(QByteArrayView bytes);
// Bytes 0..lastIndex of dest from a hex text of at most 2 × (lastIndex + 1)
// digits, padded with leading zeros; dest is left alone on failure.
bool HexToBytes(uint8_t* dest, int lastIndex, QStringView text);

} // namespace psi
