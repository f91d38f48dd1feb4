#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SectionBuffers.h"

#include <algorithm>
#include <array>

namespace singlemux {
namespace {

int pidOf(const uint8_t* p) {
    return ((p[1] & 0x1F) << 8) | p[2];
}

bool startsUnit(const uint8_t* p) {
    return (p[1] & 0x40) != 0;
}

// Position of a packet's first payload byte, behind its adaptation field;
// -1 when it carries no payload.
int payloadStart(const uint8_t* p) {
    int at = 4;
    if (p[3] & 0x20)
        at += 1 + p[4];
    if (!(p[3] & 0x10) || at >= kPacketSize)
        return -1;
    return at;
}

// Where the section of a unit-start packet begins, behind its pointer_field;
// 188 when it begins in the next packet, -1 when it cannot.
int sectionStart(const uint8_t* p) {
    const int at = payloadStart(p);
    if (at < 0)
        return -1;
    const int start = at + 1 + p[at];
    return start <= kPacketSize ? start : -1;
}

// The payloads joined from the first section start on, in a work area preset
// to a section of length 0 (FF F0 00, then 0xFF); never more than it holds.
struct Assembly {
    std::array<uint8_t, kSectionWorkArea> work;
    int written = 0;

    Assembly() {
        work.fill(0xFF);
        work[1] = 0xF0;
        work[2] = 0x00;
    }
    void append(const uint8_t* from, int n) {
        n = std::min(n, kSectionWorkArea - written);
        if (n <= 0)
            return;
        std::copy(from, from + n, work.begin() + written);
        written += n;
    }
    // section_length + 3 of the section at pos.
    int declaredLength(int pos) const { return (((work[pos + 1] & 0x0F) << 8) | work[pos + 2]) + 3; }
    // What was joined: a section is taken from it only whole.
    QByteArrayView joined() const { return QByteArrayView(work.data(), written); }
};

Assembly gather(const QByteArray& packets, int count) {
    Assembly a;
    const auto* data = reinterpret_cast<const uint8_t*>(packets.constData());
    const int limit = std::min<int>(count, int(packets.size()));
    bool started = false;
    for (int at = 0; at + kPacketSize <= limit; at += kPacketSize) {
        const uint8_t* p = data + at;
        if (p[0] != 0x47)
            continue;
        if (startsUnit(p)) {
            const int start = sectionStart(p);
            if (start < 0)
                continue;
            started = true;
            a.append(p + start, kPacketSize - start);
        } else if (started) {
            const int start = payloadStart(p);
            if (start >= 0)
                a.append(p + start, kPacketSize - start);
        }
    }
    return a;
}

QByteArray noSection() {
    return QByteArray("\xFF\xF0\x00", 3);
}

} // namespace

QByteArray NullPacket() {
    QByteArray packet(kPacketSize, char(0xFF));
    packet[0] = char(0x47);
    packet[1] = char(0x1F);
    packet[2] = char(0xFF);
    packet[3] = char(0x10);
    return packet;
}

int FilterTsSection(const QByteArray& packets, int count, int pid, int tableId, int sectionNumber,
                    int tableIdExtension, QByteArray& out) {
    const auto* data = reinterpret_cast<const uint8_t*>(packets.constData());
    const int limit = std::min<int>(count, int(packets.size()));
    QByteArray kept;
    bool found = false;
    for (int at = 0; at + kPacketSize <= limit; at += kPacketSize) {
        const uint8_t* p = data + at;
        if (p[0] != 0x47)
            break;
        if (pidOf(p) != pid)
            continue;
        if (startsUnit(p)) {
            if (found)
                break; // the next section begins
            const int s = sectionStart(p);
            // The header up to section_number must lie in this packet.
            if (s < 0 || s + 6 >= kPacketSize)
                continue;
            const int extension = (p[s + 3] << 8) | p[s + 4];
            found = p[s] == tableId && p[s + 6] == sectionNumber &&
                    (tableIdExtension == 0 || extension == tableIdExtension);
        }
        if (!found)
            continue;
        kept.append(reinterpret_cast<const char*>(p), kPacketSize);
        if (kept.size() == kFilteredPackets * kPacketSize)
            break;
    }
    const int length = kept.isEmpty() ? kPacketSize : int(kept.size());
    while (kept.size() < kFilteredPackets * kPacketSize)
        kept += NullPacket();
    out = kept;
    return length;
}

int AssembleSection(const QByteArray& packets, int count, QByteArray& out) {
    const Assembly a = gather(packets, count);
    const QByteArrayView section = ReadSections(SectionBuffer::AssembledSection, a.joined()).FirstSection();
    if (section.isEmpty()) {
        out = noSection();
        return 3;
    }
    out = section.toByteArray();
    return int(section.size());
}

int DeclaredSectionLength(const QByteArray& packets, int count) {
    return gather(packets, count).declaredLength(0);
}

int AssemblePmtSections(const QByteArray& packets, int count, QByteArray& out, PmtRun& run) {
    const Assembly a = gather(packets, count);
    run = PmtRun();
    const hd::SectionReader sections = ReadSections(SectionBuffer::AssembledPmtRun, a.joined());
    QByteArrayView section = sections.FirstSection();
    if (section.isEmpty()) {
        out = noSection();
        return 3;
    }
    // The first section, then up to 188 behind it; the run ends at a byte
    // other than 0x02 or at a section that did not come whole.
    qsizetype end = 0;
    for (int i = 0; i <= kPacketSize && !section.isEmpty(); ++i) {
        ++run.SectionCount;
        run.SectionLengthList += QString::number(section.size()) + QLatin1Char(',');
        const int extension = section.size() >= 5 ? (uint8_t(section[3]) << 8) | uint8_t(section[4]) : 0;
        run.SectionProgramList += QString::number(extension) + QLatin1Char(',');
        end = sections.OffsetOf(section) + section.size();
        section = sections.SectionBehind(section);
    }
    out = a.joined().first(end).toByteArray();
    return int(end);
}

int LastSectionNumber(const QByteArray& section) {
    return section.size() > 7 ? uint8_t(section[7]) : 0;
}

uint32_t ComputeSourceCompareParameter(const uint8_t* s, int n) {
    if (!s || n < 12)
        return 0;
    uint8_t count = 0;
    uint32_t sum = (uint32_t(s[3]) << 8) | s[4];
    const auto add = [&](uint32_t value) {
        sum += value;
        ++count;
    };
    const uint32_t pcrPid = ((s[8] & 0x1Fu) << 8) | s[9];
    if (pcrPid < 0x1FFF)
        add(pcrPid);
    // The CA_PIDs of the CA descriptors in a loop of `bound` bytes at pos.
    const auto caPids = [&](int pos, int bound) {
        for (int walked = 0; walked < bound && pos <= n - 3;) {
            const int tag = s[pos];
            const int length = s[pos + 1];
            pos += 2;
            if (tag == 9 && pos + length <= n - 1 && pos + 3 <= n - 1) {
                const uint32_t caPid = ((s[pos + 2] & 0x1Fu) << 8) | s[pos + 3];
                if (caPid < 0x1FFF)
                    add(caPid);
            }
            pos += length;
            walked += 2 + length;
        }
    };
    const int programInfo = ((s[10] & 0x0F) << 8) | s[11];
    caPids(12, programInfo);
    const int sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    const int streams = sectionLength - 13 - programInfo;
    int pos = 12 + programInfo;
    for (int walked = 0; walked < streams && pos <= n - 6;) {
        const uint32_t type = s[pos];
        const uint32_t pid = ((s[pos + 1] & 0x1Fu) << 8) | s[pos + 2];
        if (pid < 0x1FFF)
            add((type * pid) % 65536);
        const int esInfo = ((s[pos + 3] & 0x0F) << 8) | s[pos + 4];
        pos += 5;
        caPids(pos, esInfo);
        pos += esInfo;
        walked += 5 + esInfo;
    }
    return sum * 256 + count;
}

} // namespace singlemux
