/*
 * Builds, reads and converts the PSI sections and byte texts that the rest of the module works
 * with. The Create functions wrap the library's section builders and return upper-level hex text,
 * empty when the library yields nothing. The time functions work in two steps: a section text is
 * built with its CRC, then TimeSectionPacketHex wraps it into one packet. MergeSamePidSections
 * joins PMT entries that share a PID, using FindSamePidSection to find the partner. The remaining
 * helpers convert between hex, decimal and bytes, each with its own answer to bad input.
 */
#include "devmgr/psi/SectionHelpers.h"

#include "common/ContinuityCounters.h"
#include "common/Crc32Mpeg2.h"
#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <cstring>

namespace psi {

namespace {

constexpr int kPacketSize = 188;

QString libraryHex(const uint8_t* bytes, int count) {
    if (count <= 0 || !bytes) return QString();
    return hd::BytesToHex(QByteArrayView(bytes, count));
}

// The output is cleared first, so it is empty whenever 0 is returned. A CAT over the limit is
// refused whole, not cut: 188 bytes for one packet, 940 for five.
int catPackets(QByteArray& out, const TCatInfo* list, int version, int maxPackets) {
    out.clear();
    const uint8_t* bytes = nullptr;
    const int count = CreateCAT(&bytes, list, 0, version);
    if (count <= 0 || count > maxPackets * kPacketSize) return 0;
    out = QByteArray(reinterpret_cast<const char*>(bytes), count);
    return count;
}

// Modified Julian Date (ETSI EN 300 468 Annex C), 16 bits as carried.
int modifiedJulianDate(const QDate& date) {
    // January and February count as months 13 and 14 of the year before. Day 29, month 2, y 124
    // gives l 1 and 14956 + 29 + 44925 + 459 = 60369, carried as 0xEBD1.
    const int l = date.month() <= 2 ? 1 : 0;
    const int y = date.year() - 1900;
    const int mjd = 14956 + date.day() + int((y - l) * 365.25) +
                    int((date.month() + 1 + l * 12) * 30.6001);
    return mjd & 0xFFFF;
}

QString timeSectionHex(const char* tableIdHex, const QDateTime& at) {
    // section_syntax_indicator 0, reserved_future_use 1, reserved 11 and the
    // 12-bit section_length 11.
    const QString lengthField = TGlobClass::BinToHex(QStringLiteral("0111") + TGlobClass::IntToBin(11, 12), 4);
    // The decimal digits of the time are used directly as hex digits, which makes them BCD:
    // 14:05:09 becomes 140509. The length 11 counts 5 bytes of date and time, 2 bytes F000 and 4
    // of CRC, so it has to change with them.
    QString text = QString::fromLatin1(tableIdHex) + lengthField +
                   hd::ToHex(modifiedJulianDate(at.date()), 4) +
                   at.time().toString(QStringLiteral("hhmmss")) + QStringLiteral("F000");
    QByteArray bytes;
    for (int i = 0; i + 1 < text.size(); i += 2)
        bytes.append(static_cast<char>(HexTextToInt(QStringView(text).mid(i, 2))));
    // The CRC runs over the bytes from the table_id on, not over the hex text, hence the
    // conversion above.
    const uint32_t crc =
        hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    return text + hd::ToHex(crc, 8);
}

// table_id and 13-bit PID of a section entry; false for a short or bad text.
bool entryTableAndPid(const QString& entry, QString& tableId, int& pid) {
    if (entry.size() < 12) return false;
    // Digits 2 to 5 are packet bytes 1 and 2. The mask drops the three flag bits above the PID, so
    // 4014 gives 0x0014.
    const auto pidField = hd::ParseHex(QStringView(entry).mid(2, 4), 4);
    if (!pidField || !hd::ParseHex(QStringView(entry).mid(10, 2), 2)) return false;
    tableId = entry.mid(10, 2).toUpper();
    pid = static_cast<int>(*pidField & 0x1FFF);
    return true;
}

} // namespace

// Characters that are not hex digits are skipped, so "1G2" gives 0x12. Empty text gives 0, text
// without a single digit gives -1, and of more than eight digits the last eight count.
qint32 HexTextToInt(QStringView text) {
    if (text.isEmpty()) return 0;
    quint32 value = 0;
    bool any = false;
    for (QChar c : text) {
        const auto d = hd::ParseHex(QStringView(&c, 1), 1);
        if (!d) continue;
        value = (value << 4) | static_cast<quint32>(*d);
        any = true;
    }
    return any ? static_cast<qint32>(value) : -1;
}

// Returns a copy of the data from `at` on, at least 4100 bytes long with zeros behind the data.
// Longer data is kept whole; a start outside the data gives zeros only.
std::vector<uint8_t> SectionWithParseRoom(QByteArrayView data, qsizetype at) {
    constexpr size_t room = 4096 + 4;
    std::vector<uint8_t> s(std::max(room, size_t(std::max<qsizetype>(data.size() - at, 0))), 0);
    if (at >= 0 && at < data.size())
        std::copy(data.begin() + at, data.end(), s.begin());
    return s;
}

bool SectionCrcOk(QByteArrayView section) {
    if (section.size() < 3) return false;
    const auto* s = reinterpret_cast<const uint8_t*>(section.data());
    const qsizetype length = ((s[1] & 0x0F) << 8) | s[2];
    if (length + 3 > section.size()) return false;
    // Run over a section with its own CRC at the end, the CRC-32/MPEG-2 comes to 0 if the section
    // is intact. Bytes behind the section are left out.
    return hd::Crc32Mpeg2(s, length + 3) == 0;
}

int BuildCatPacket(QByteArray& out, const TCatInfo* list, int, int version) {
    return catPackets(out, list, version, 1);
}

int BuildCatPackets(QByteArray& out, const TCatInfo* list, int, int version) {
    return catPackets(out, list, version, 5);
}

// Returns -1 when at least one CA descriptor was read and 0 otherwise. The list is replaced only
// on success and its former records are not freed here; the version may already be set when 0 is
// returned.
int ParseCatSection(int32_t& version, QByteArrayView section, TCatInfo*& list) {
    if (section.size() < 8) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(section.data());
    const int length = ((s[1] & 0x0F) << 8) | s[2];
    // Nine is the least a CAT can have: five header bytes after the length field and four of CRC.
    if (length < 9 || length + 3 > section.size()) return 0;
    // The CRC is not tested here: callers that want it ask SectionCrcOk.
    version = (s[5] >> 1) & 0x1F;
    const int crcAt = length + 3 - 4;
    TCatInfo* head = nullptr;
    TCatInfo** tail = &head;
    // Stops at the CRC or at the first descriptor with another tag. With length 15 the CRC is at
    // 14, and one descriptor with a 4-byte body fills bytes 8 to 13.
    for (int at = 8; at + 2 <= crcAt && s[at] == 0x09;) {
        const int dlen = s[at + 1];
        // A body needs four bytes for the system id and PID, and it must end before the CRC. A bad
        // one discards the records already made.
        if (dlen < 4 || at + 2 + dlen > crcAt) {
            FreeCatList(head);
            return 0;
        }
        *tail = NewCatInfo(static_cast<uint16_t>((s[at + 2] << 8) | s[at + 3]),
                           static_cast<uint16_t>(((s[at + 4] & 0x1F) << 8) | s[at + 5]),
                           static_cast<uint8_t>(dlen - 4), s + at + 6);
        tail = &(*tail)->next;
        at += 2 + dlen;
    }
    if (!head) return 0;
    list = head;
    return -1;
}

QString CreatePatHex(const TPatInfo* list, int version, int transportStreamId, int networkPid) {
    const uint8_t* bytes = nullptr;
    const int n = CreatePAT(&bytes, 0, list, version, transportStreamId, networkPid);
    return libraryHex(bytes, n);
}

QString CreateSdtHex(const TSdtInfo* sdt, int version) {
    const uint8_t* bytes = nullptr;
    intptr_t cell = 0;
    const int n = CreateSDT(&bytes, sdt, &cell, version);
    return libraryHex(bytes, n);
}

QString CreateNitHex(const TNitInfo* nit, int version, int networkId) {
    const uint8_t* bytes = nullptr;
    intptr_t cell = 0;
    const int n = CreateNIT(&bytes, nit, &cell, version, networkId);
    return libraryHex(bytes, n);
}

// Uses the one-packet limit, so a CAT that needs more gives an empty text.
QString CreateCatHex(const TCatInfo* list, int version) {
    QByteArray bytes;
    BuildCatPacket(bytes, list, 0, version);
    return hd::BytesToHex(bytes);
}

// DVB time tables carry UTC: both sections take the local time less the
// time difference.
QString BuildTotSectionHex(int hours, const QDateTime& now) {
    // The hours come off the full date and time, so the date follows: 02:00 less 8 hours is 18:00
    // of the day before.
    return timeSectionHex("73", now.addSecs(-qint64(hours) * 3600));
}

QString BuildTdtSectionHex(int hours, const QDateTime& now) {
    return timeSectionHex("70", now.addSecs(-qint64(hours) * 3600));
}

QString TimeSectionPacketHex(const QString& sectionHex, int continuityCounter) {
    // A 188-byte packet has 183 bytes left after the four header bytes and the pointer_field. A
    // longer section is refused, since only one packet is built.
    if (continuityCounter < 0 || continuityCounter > 15 || sectionHex.size() > 2 * 183)
        return QString();
    // The header has payload_unit_start set, PID 0x0014 and payload only; the counter is the low
    // digit of byte 3. Counter 1 gives 4740141100 with the pointer_field.
    QString text = QStringLiteral("4740141") + hd::ToHex(continuityCounter, 1) +
                   QStringLiteral("00") + sectionHex;
    while (text.size() < 2 * kPacketSize) text += QStringLiteral("FF");
    return text;
}

// PID 0x1FFF with counter 0 and 0xFF filling. A buffer, when given, must have room for 188 bytes.
QString NullPacketHex(uint8_t* buffer) {
    uint8_t packet[kPacketSize];
    std::memset(packet, 0xFF, sizeof packet);
    packet[0] = 0x47;
    packet[1] = 0x1F;
    packet[2] = 0xFF;
    packet[3] = 0x10;
    if (buffer) std::memcpy(buffer, packet, sizeof packet);
    return hd::BytesToHex(QByteArrayView(packet, kPacketSize));
}

// Returns the first match, or -1. `skip` is the caller's own entry, which would otherwise match
// itself; unreadable entries are passed over.
int FindSamePidSection(const QString& tableIdHex, int pid, int skip, const QStringList& list) {
    for (int j = 0; j < list.size(); ++j) {
        QString id;
        int p = 0;
        if (j != skip && entryTableAndPid(list[j], id, p) &&
            id.compare(tableIdHex, Qt::CaseInsensitive) == 0 && p == pid)
            return j;
    }
    return -1;
}

void MergeSamePidSections(QStringList& list) {
    for (bool joined = true; joined;) {
        joined = false;
        // Each join shifts the list, so the scan starts again from the front. The partner is
        // therefore behind i, and parts are appended in list order: A, B, C on one PID become AB,
        // then ABC.
        for (int i = 0; i < list.size() && !joined; ++i) {
            QString id;
            int pid = 0;
            if (!entryTableAndPid(list[i], id, pid) || id != QLatin1String("02")) continue;
            const int j = FindSamePidSection(id, pid, i, list);
            if (j < 0) continue;
            list[i] += list[j];
            list.removeAt(j);
            // Each part was numbered from 0: renumber the whole entry, or a
            // demultiplexer drops every part after the first as a duplicate.
            hd::ContinuityCounters().StampHex(list[i]);
            joined = true;
        }
    }
}

bool AddHexClamped(const QString& a, const QString& b, int mode, QString& out) {
    out.clear();
    const auto x = hd::ParseHex(a, 4);
    const auto y = hd::ParseHex(b, 4);
    if (!x || !y) return false;
    if (mode != 1 && mode != 2) return true;
    // The sum wraps at 16 bits before the limits apply. In mode 1, 1FFE + 1 leaves the range and
    // gives 0020; in mode 2, FFFF + 1 wraps to zero and gives 0001. Other modes succeed with an
    // empty result.
    quint64 sum = (*x + *y) & 0xFFFF;
    if (mode == 1 && (sum < 0x0020 || sum > 0x1FFE)) sum = 0x0020;
    if (mode == 2 && sum < 0x0001) sum = 0x0001;
    out = hd::ToHex(sum, 4);
    return true;
}

bool MulticastMacFromIp(const QString& ip, QString& out) {
    // Set before any test, so a failed call still leaves a well-formed text behind.
    out = QStringLiteral("01-00-5E-00-00-00");
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    quint64 octets[4];
    for (int i = 0; i < 4; ++i) {
        const auto v = parts[i].size() <= 3 ? hd::ParseDecimal(parts[i], 255) : std::nullopt;
        if (!v) return false;
        octets[i] = *v;
    }
    // Only the low 23 bits of the IP go into the MAC, so a second octet of 129 becomes 01. The
    // first octet has to parse but does not enter the result.
    out = QStringLiteral("01-00-5E-%1-%2-%3")
              .arg(hd::ToHex(octets[1] & 0x7F, 2), hd::ToHex(octets[2], 2), hd::ToHex(octets[3], 2));
    return true;
}

// A negative count, or one beyond the end, takes all the bytes.
QString BytesToHex(QByteArrayView bytes, qsizetype count) {
    if (count >= 0 && count < bytes.size()) bytes = bytes.first(count);
    return hd::BytesToHex(bytes);
}

// Every byte is followed by a dot, the last one too: 47 1F gives "47.1F.".
QString BytesToDottedHex(QByteArrayView bytes, qsizetype count) {
    const QString hex = BytesToHex(bytes, count);
    QString out;
    for (int i = 0; i + 1 < hex.size(); i += 2) out += hex.mid(i, 2) + QLatin1Char('.');
    return out;
}

QString PointerBytesToHex(const uint8_t* bytes, qsizetype count) {
    if (!bytes || count <= 0) return QString();
    return hd::BytesToHex(QByteArrayView(bytes, count));
}

std::optional<quint64> BytesToInt64(QByteArrayView bytes) {
    // Read with the high byte first; more than eight bytes would not fit. No bytes at all give 0.
    if (bytes.size() > 8) return std::nullopt;
    quint64 v = 0;
    for (char b : bytes) v = (v << 8) | static_cast<unsigned char>(b);
    return v;
}

std::optional<QString> BytesToDecText(QByteArrayView bytes) {
    const auto v = BytesToInt64(bytes);
    if (!v) return std::nullopt;
    return QString::number(*v);
}

QString BytesToDottedDecimal(QByteArrayView bytes) {
    QStringList parts;
    for (char b : bytes) parts << QString::number(static_cast<unsigned char>(b));
    return parts.join(QLatin1Char('.'));
}

bool HexToBytes(uint8_t* dest, int lastIndex, QStringView text) {
    // lastIndex is the index of the last byte, not a count. Short text is filled with zeros on the
    // left: lastIndex 2 and "1FF" give 00 01 FF. The destination is written only once the whole
    // text has converted.
    const qsizetype digits = 2 * (qsizetype(lastIndex) + 1);
    if (!dest || lastIndex < 0 || text.size() > digits) return false;
    const QString padded = QString(digits - text.size(), QLatin1Char('0')) + text.toString();
    const auto bytes = hd::HexToByteArray(padded);
    if (!bytes) return false;
    std::memcpy(dest, bytes->constData(), bytes->size());
    return true;
}

} // namespace psi
