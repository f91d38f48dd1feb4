// The single-channel multiplexer's section routines as the pages call them:
// the plain functions, with their counts and lengths left in LastLength and
// the parsed versions in the main window's fields.
#include "common/MuxControlTables.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SectionRecords.h"
#include <vector>
#include <cstdint>
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SectionParsing.h"
#include "hubdesk/singlemux/SingleMux.h"

namespace {

// Stores what a parse reported; LastLength becomes 0 when it failed, the
// entry count when counted, else stays.
bool noteParse(const PageServices& frm, const singlemux::ParseOutcome& o, int32_t& version, bool counted) {
    // The version is stored for a failed parse too, so the version of an earlier section does not
    // survive it.
    version = o.version;
    if (!o.parsed)
        frm.sections.LastLength = 0;
    else if (counted)
        frm.sections.LastLength = o.entries;
    return o.parsed;
}

} // namespace

// The section must already stand in SectionBuffer; AssembleSection delivers to its own out
// argument instead. A failed parse and a PAT without entries both leave LastLength 0, so only the
// return value tells them apart.
bool SingleMux::ParsePatSection(mux_pat_table& out) {
    frm.sections.LastLength = 0;
    const auto o = singlemux::ParsePat(SectoraLibrary, frm.sections.SectionBuffer.data(), out);
    // Stored before the result is looked at, so a failed parse replaces the earlier id as well.
    frm.sections.PatTransportStreamId = o.transportStreamId;
    return noteParse(frm, o, frm.sections.PatVersion, true);
}

// On success LastLength keeps the value it had before the call, as it does for the SDT and NIT;
// only a failure sets it to 0.
bool SingleMux::ParsePmtSection(PMT& out) {
    return noteParse(frm, singlemux::ParsePmt(SectoraLibrary, frm.sections.SectionBuffer.data(), out), frm.sections.PmtVersion, false);
}

bool SingleMux::ParseSdtSection(SDT& out) {
    return noteParse(frm, singlemux::ParseSdt(SectoraLibrary, frm.sections.SectionBuffer.data(), out), frm.sections.SdtVersion, false);
}

bool SingleMux::ParseNitSection(NIT& out) {
    return ParseNitSection(frm.sections.SectionBuffer.data(), out);
}

// Reads from the caller's pointer instead of SectionBuffer, but NitVersion and LastLength are
// shared with the other overload, so the later call overwrites what the earlier one left.
bool SingleMux::ParseNitSection(const uint8_t* section, NIT& out) {
    return noteParse(frm, singlemux::ParseNit(SectoraLibrary, section, out), frm.sections.NitVersion, false);
}

// LastLength ends as the number of CA entries kept, not a byte length; 0 can mean an empty CAT or
// a failed parse.
bool SingleMux::ParseCatSection(mux_cat_table& out) {
    frm.sections.LastLength = 0;
    return noteParse(frm, singlemux::ParseCat(SectoraLibrary, frm.sections.SectionBuffer.data(), out), frm.sections.CatVersion, true);
}

// LastLength counts the bytes of the matching packets, not of out: three packets give 564 while
// out holds 1128 bytes. A result of 188 can mean one packet or no match; in the second case
// AssembleSection finds no section start in the null packets and returns 3.
int SingleMux::FilterTsSection(const QByteArray& packets, int count, int pid, int tableId, int sectionNumber,
                               int tableIdExtension, QByteArray& out) {
    return frm.sections.LastLength =
               singlemux::FilterTsSection(packets, count, pid, tableId, sectionNumber, tableIdExtension, out);
}

// The length includes the 3 header bytes, so a section_length of 13 gives 16, and a result of 3
// stands for no whole section.
int SingleMux::AssembleSection(const QByteArray& packets, int count, QByteArray& out) {
    return frm.sections.LastLength = singlemux::AssembleSection(packets, count, out);
}

// Replaces the three run fields on every call. Sections of 26 and 40 bytes for programs 1 and 2
// give SectionCount 2, "26,40,", "1,2," and the result 66; without a section the count is 0, the
// lists are empty and the result is 3.
int SingleMux::AssemblePmtSections(const QByteArray& packets, int count, QByteArray& out) {
    singlemux::PmtRun run;
    frm.sections.LastLength = singlemux::AssemblePmtSections(packets, count, out, run);
    SectionCount = run.SectionCount;
    SectionLengthList = run.SectionLengthList;
    SectionProgramList = run.SectionProgramList;
    return frm.sections.LastLength;
}

// Leaves LastLength alone. Program 1 with PCR PID 256 and one stream of type 27 on PID 256,
// without descriptors, sums 1 + 256 + 6912 = 7169 over 2 PIDs, giving 7169 x 256 + 2 = 1835266.
uint32_t SingleMux::ComputeSourceCompareParameter(const uint8_t* section, int n) {
    return singlemux::ComputeSourceCompareParameter(section, n);
}

std::optional<uint32_t> SingleMux::PackMapWord(int kind, int channel, int oldPid, int newPid) {
    return singlemux::PackMapWord(kind, channel, oldPid, newPid);
}

// The new id comes before the old one here, while PackMapWord takes the old PID first; swapped
// arguments would still compile.
QByteArray SingleMux::PackServiceMapRecord(uint8_t channel, uint16_t newServiceId, uint16_t oldServiceId,
                                           uint32_t sourceCompareParameter) {
    return singlemux::PackServiceMapRecord(channel, newServiceId, oldServiceId, sourceCompareParameter);
}

// LastLength is the section's size in bytes, not the number of words.
QByteArray SingleMux::BuildWordTableSection(uint16_t tableIdExtension, uint8_t version, uint8_t sectionNumber,
                                            uint8_t lastSectionNumber, const std::vector<uint32_t>& words) {
    QByteArray s = singlemux::BuildWordTableSection(tableIdExtension, version, sectionNumber, lastSectionNumber, words);
    frm.sections.LastLength = int32_t(s.size());
    return s;
}

QByteArray SingleMux::BuildByteTableSection(uint8_t version, uint8_t sectionNumber, uint8_t lastSectionNumber,
                                            const QByteArray& bytes) {
    QByteArray s = singlemux::BuildByteTableSection(version, sectionNumber, lastSectionNumber, bytes);
    frm.sections.LastLength = int32_t(s.size());
    return s;
}

// Replaces the section length a build call left in LastLength with the byte size of the packets,
// so read that length first. The caller's counters are handed on by reference.
QByteArray SingleMux::PacketizeSection(const QByteArray& section, int count, int pid,
                                       hd::ContinuityCounters& counters) {
    QByteArray packets = singlemux::PacketizeSection(section, count, pid, counters);
    frm.sections.LastLength = int32_t(packets.size());
    return packets;
}

// LastLength becomes the word count reported by the reader, neither the length in bytes nor that
// of the text.
QString SingleMux::ReadWordTableText(const QByteArray& section, int length) {
    int words = 0;
    QString text = singlemux::ReadWordTableText(section, length, words);
    frm.sections.LastLength = words;
    return text;
}

// LastLength counts the strings in the returned list.
QStringList SingleMux::ReadPidPairTable(const QByteArray& section, int length) {
    QStringList pids = singlemux::ReadPidPairTable(section, length);
    frm.sections.LastLength = int32_t(pids.size());
    return pids;
}

bool SingleMux::ReadChannelCapture(int channel, QByteArray& capture) {
    return ReadChannelCaptureBuffer(channel, capture);
}

// Goes through the member function, so LastLength is set to the list's size here too.
QStringList SingleMux::DecodeInputPidList(const QByteArray& section, int length) {
    return ReadPidPairTable(section, length);
}

// LastLength ends as the word count, set by ReadWordTableText.
QString SingleMux::DecodeMapWordTable(const QByteArray& section, int length) {
    return ReadWordTableText(section, length);
}
