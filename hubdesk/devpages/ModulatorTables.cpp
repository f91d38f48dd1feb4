// The modulators' PSI frames, packet buffer, output NIT join and program
// list texts as plain functions.
#include "hubdesk/devpages/ModulatorTables.h"
#include "common/Crc32Mpeg2.h"
#include "hubdesk/nit/NitSections.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/singlemux/ReadTables.h"
#include "hubdesk/singlemux/SectionAssembly.h"

namespace modtables {

namespace {

// High byte first. Bits above the low 16 are dropped, which is why withCrc passes the CRC in two
// halves.
void put16(QByteArray& out, uint32_t v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// The CRC covers everything appended so far, so this must be the last step of building a frame.
// With the CRC stored high byte first, the same CRC over the finished frame gives 0, which
// FrameCrcChecks relies on.
QByteArray withCrc(QByteArray frame) {
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(frame.constData()), std::size_t(frame.size()));
    put16(frame, crc >> 16);
    put16(frame, crc & 0xFFFF);
    return frame;
}

// Going through uint8_t keeps bytes from 0x80 up from turning negative where char is signed, which
// would spoil the shifts and comparisons. The index must lie inside the array.
uint8_t byteAt(const QByteArray& b, qsizetype i) {
    return uint8_t(b.at(i));
}

// The upper four bits of the first byte are flags and are masked off: B0 0D gives 13.
int twelveBits(const QByteArray& b, qsizetype at) {
    return ((byteAt(b, at) & 0x0F) << 8) | byteAt(b, at + 1);
}

constexpr int kNitPacketPid = 0x0010;
constexpr int kNitTable = 0x40;

} // namespace

// The row is filled by position, so its values must keep the order of the ModulatorLink fields.
// The lead is given with its length.
const ModulatorLink& DvbtLink() {
    static const ModulatorLink link{0x0D, 0x06, 0x05, 0x13, 1024, 4, 1400, 43, QByteArray("\x07\xFF\xFF\xFF\xFF\xFF", 6)};
    return link;
}

const ModulatorLink& Qam4Link() {
    static const ModulatorLink link{0x0E, 0x07, 0x06, 0x09, 940, 2, 1000, 10, QByteArray("\x03\xFF", 2)};
    return link;
}

// The defaults are already the PAT's: PID 0 and table id 0.
TableRequest PatRequest() {
    return {};
}

TableRequest PmtRequest(uint16_t pmtPid, uint16_t programNumber) {
    return {0x08, pmtPid, 0x02, 0, programNumber, 0};
}

TableRequest SdtRequest(uint16_t transportStreamId, uint8_t sectionNumber) {
    return {0x07, 0x0011, 0x42, transportStreamId, 0, sectionNumber};
}

TableRequest NitRequest(uint8_t sectionNumber) {
    return {0x05, kNitPacketPid, kNitTable, 0, 0, sectionNumber};
}

// The first length, 0x12 = 18, counts all behind it: class, address and command (3), the inner
// length (2), the request (9) and the CRC (4). The inner 9 counts the request fields alone, so a
// new field changes both.
QByteArray TableRequestFrame(const ModulatorLink& link, uint8_t address, const TableRequest& r) {
    QByteArray f;
    f.append(char(0x01));
    f.append(char(0x01));
    put16(f, 0x0012);
    f.append(char(link.deviceClass));
    f.append(char(address));
    f.append(char(link.requestCommand));
    put16(f, 0x0009);
    f.append(char(r.kind));
    put16(f, r.pid);
    f.append(char(r.tableId));
    put16(f, r.valueA);
    put16(f, r.valueB);
    f.append(char(r.sectionNumber));
    return withCrc(f);
}

QByteArray GetFrame(uint8_t deviceClass, uint8_t address, uint8_t command) {
    QByteArray f;
    f.append(char(0x01));
    f.append(char(0x02));
    put16(f, 0x0007);
    f.append(char(deviceClass));
    f.append(char(address));
    f.append(char(command));
    return withCrc(f);
}

// innerLength goes out as given and is not compared with the data; the outer length is computed. A
// 1024-byte chunk makes it 5 + 4 + 1024 = 1033.
QByteArray NitPacketFrame(uint8_t deviceClass, uint8_t address, uint8_t command, uint16_t innerLength,
                          const QByteArray& data) {
    QByteArray f;
    f.append(char(0x01));
    f.append(char(0x01));
    put16(f, uint32_t(5 + 4 + data.size())); // class .. data, and the CRC
    f.append(char(deviceClass));
    f.append(char(address));
    f.append(char(command));
    put16(f, innerLength);
    f.append(data);
    return withCrc(f);
}

// The head must hold 4 bytes, and these are not in the result: a whole frame is 4 bytes longer.
int FrameLength(const QByteArray& head) {
    return (byteAt(head, 2) << 8) | byteAt(head, 3);
}

bool FrameCrcChecks(const QByteArray& frame) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(frame.constData()), std::size_t(frame.size())) == 0;
}

std::optional<QByteArray> SectionOfDataFrame(const QByteArray& frame) {
    // The section and then the frame's own CRC.
    const qsizetype data = frame.size() - 4 - kFrameDataOffset;
    // The size is signed, so a frame too short for header and CRC gives a negative number and is
    // turned away here too. Three bytes are needed to read the section's length.
    if (data < 3)
        return std::nullopt;
    const int length = std::min(twelveBits(frame, kFrameDataOffset + 1) + 3, kSectionBlock);
    if (length > data)
        return std::nullopt;
    const QByteArray section = frame.mid(kFrameDataOffset, length);
    if (!FrameCrcChecks(section))
        return std::nullopt;
    return section;
}

QByteArray NullPacketBuffer(int slotCount) {
    QByteArray buffer;
    buffer.reserve(slotCount * kPacketSize);
    for (int i = 0; i < slotCount; ++i) {
        QByteArray packet(kPacketSize, char(0xFF));
        packet[0] = char(0x47);
        packet[1] = char(0x1F);
        packet[2] = char(0xFF);
        packet[3] = char(0x10 + i); // the slot number, not modulo 16
        buffer += packet;
    }
    return buffer;
}

// packets is set even when nothing is returned, so the caller can tell how many were needed. Bytes
// behind the last whole packet are left out.
std::optional<QByteArray> LayNitPackets(const QByteArray& nit, int slotCount, int& packets) {
    packets = int(nit.size() / kPacketSize);
    if (packets > slotCount)
        return std::nullopt;
    QByteArray buffer = NullPacketBuffer(slotCount);
    // As many bytes go in as come out, so the buffer keeps its size: 3 packets in 10 slots replace
    // the first 564 bytes, and slots 3 to 9 stay null packets.
    buffer.replace(0, packets * kPacketSize, nit.left(packets * kPacketSize));
    return buffer;
}

// Three packets give 48, 49, 50 and then zeros.
QByteArray NitPacketTable(int packets, int slotCount) {
    QByteArray table(slotCount, char(0));
    for (int i = 0; i < packets && i < slotCount; ++i)
        table[i] = char((packets * 16 + i) % 256);
    return table;
}

// The division rounds up, so a short last chunk counts. DVB-T: 43 x 188 = 8084 bytes are 8 chunks
// of 1024, giving 0x13 + 8 = 0x1B; QAM: 1880 bytes are exactly 2 chunks of 940, giving 0x0B.
uint8_t ClosingCommand(const ModulatorLink& link) {
    const int bytes = link.packetSlots * kPacketSize;
    return uint8_t(link.firstNitCommand + (bytes + link.nitChunkBytes - 1) / link.nitChunkBytes);
}

// Each section is filtered out of the packet area by its number, assembled and handed to the
// merge, section 0 first because its byte 7 names the last section to look for.
OutputNit JoinOutputNit(const QByteArray& area, std::array<uint8_t, 4096>& buffer) {
    const auto section = [&](int number) {
        QByteArray filtered, out;
        const int kept = singlemux::FilterTsSection(area, int(area.size()), kNitPacketPid, kNitTable, number, 0, filtered);
        singlemux::AssembleSection(filtered, kept, out);
        return out;
    };
    nitsections::NitMerge merge(buffer);
    const QByteArray first = section(0);
    // Eight bytes are the least that lets byte 7 be read below.
    if (first.size() < 8 || byteAt(first, 0) != kNitTable)
        return OutputNit::None;
    // The sections behind the first are read by their numbers; one that
    // cannot be assembled adds nothing.
    if (merge.Add(first))
        for (int s = 1; s <= byteAt(first, 7); ++s) {
            const QByteArray next = section(s);
            if (next.size() >= 8 && byteAt(next, 0) == kNitTable)
                merge.Add(next);
        }
    // The merge works in the caller's buffer, so a failure wipes it and no half-joined section is
    // left behind.
    if (!merge.Finish()) {
        buffer.fill(0xFF);
        return OutputNit::Broken;
    }
    return OutputNit::Joined;
}

// The PCR PID is taken over as it stands, while stream PIDs turn from decimal into four hex
// digits: 257 becomes "0101". Audio PIDs each get a closing dot, the form AudioPids splits again.
PmtPids PidsOfPmt(const PMT& pmt) {
    PmtPids out;
    out.pcr = pmt.PCR_PID;
    const auto hex4 = [](const QString& decimal) {
        return QStringLiteral("%1").arg(decimal.toInt(), 4, 16, QLatin1Char('0')).toUpper();
    };
    for (std::size_t s = 0; s < 30 && s < pmt.streams.size(); ++s) {
        const QString& stream = pmt.streams[s];
        if (stream.isEmpty())
            continue;
        const QString type = SettingsStore::GetField(stream, QLatin1Char(','), 1);
        const QString pid = hex4(SettingsStore::GetField(stream, QLatin1Char(','), 2));
        if ((type == QLatin1String("1") || type == QLatin1String("2")) && out.video.isEmpty())
            out.video = pid;
        else if (type == QLatin1String("3") || type == QLatin1String("4"))
            out.audio += pid + QLatin1Char('.');
    }
    return out;
}

// Services are matched by id, not by position, as the SDT may list them in another order than the
// PAT. serviceNames must already have an entry for every program; one without a named service
// keeps its text.
void NameServices(const SDT& sdt, ProgramListTexts& texts) {
    for (int i = 0; i < texts.Count() && i < int(sdt.services.size()); ++i) {
        const QString& service = sdt.services[std::size_t(i)];
        const QString id = SettingsStore::GetField(service, QLatin1Char(','), 1);
        // The ids are compared as text, so both sides must write the number alike.
        const qsizetype program = texts.programNumbers.indexOf(id);
        if (id.isEmpty() || program < 0)
            continue;
        const readcommand::ServiceInfo info = readcommand::DecodeService(service, true);
        if (info.named)
            texts.serviceNames[program] = info.name;
    }
}

// "0101.0102." splits into two PIDs and an empty piece, which is removed. An empty entry splits
// into one empty piece and so gives an empty list; an entry without the closing dot would lose its
// last PID.
QStringList AudioPids(const QString& entry) {
    QStringList pids = entry.split(QLatin1Char('.'));
    pids.removeLast(); // behind the last "."
    return pids;
}

} // namespace modtables
