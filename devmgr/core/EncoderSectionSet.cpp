/*
 * Turns the encoder's packet image into table records and the records back into hex sections.
 * LoadSections walks ReadBack and hands each run of packets to handleSection, which replaces the
 * matching Out record and notes the version. RebuildSections goes the other way: it raises
 * PsiVersion once and has the Build methods append to SectionList. The Parse methods are static
 * and touch no member, so their records belong to the caller. The descriptor methods forward to
 * the free psi codecs and turn a false result into an exception.
 */
#include "devmgr/core/EncoderSectionSet.h"

#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace psi {
EConvertError::EConvertError(const QString& what) : std::runtime_error(what.toStdString()) {}
// The table's name is kept beside the message so that a handler can word its own text.
ESectionBuildError::ESectionBuildError(const QString& table)
    : std::runtime_error(QStringLiteral("The %1 cannot be built").arg(table).toStdString()), table(table) {}
} // namespace psi

namespace {

// The walk looks at the first 44 packets only: the device's last five slots
// never start a table this program wrote.
constexpr int kWalkedPackets = 44;
// The assembly buffer: seven packets of a section fit, eight do not.
constexpr int kMaxRunBytes = 1400;
// The section library reads at most this much of a section.
constexpr int kParseRoom = 4096 + 4;

// Gives all codec twins one failure path: "service list" becomes "The service list cannot be
// converted."
void check(bool ok, const char* what) {
    if (!ok)
        throw psi::EConvertError(QStringLiteral("The %1 cannot be converted.").arg(QString::fromLatin1(what)));
}

} // namespace

TDTV::TDTV() = default;

// Frees both sets of records, so a record placed in a Found or Out member must not be freed by
// anyone else.
TDTV::~TDTV() {
    ClearOutput();
    ClearFound();
}

// The loops take each pointer by reference because the Free functions expect one they can change.
void TDTV::ClearFound() {
    FreePatList(FoundPat);
    FreeCatList(FoundCat);
    FreeNit(FoundNit);
    FreeSdt(FoundSdt);
    FreeSdt(FoundSdtCopy);
    for (TPmtInfo*& p : FoundPmts)
        FreePmt(p);
    for (TPmtInfo*& p : FoundPmtCopies)
        FreePmt(p);
    FoundPmts.clear();
    FoundPmtCopies.clear();
}

namespace {
// The section copied into room for whatever length it claims, parsed by
// `parse`(version, bytes, out record); the record freed when it fails.
template <class T, class Parse>
T* parseWithRoom(const uint8_t* s, int size, Parse parse, void (*release)(T*&)) {
    // A 200-byte section gets a buffer of 4100 bytes with 3900 zeros behind it, so a length field
    // claiming more than was received still reads inside the buffer. A larger section gets its own
    // size.
    std::vector<uint8_t> section(size_t(std::max(size, kParseRoom)), 0);
    // A negative size copies nothing, and the parser then sees zeros only.
    std::copy(s, s + std::max(size, 0), section.begin());
    int32_t version = 0;
    T* record = nullptr;
    // A failed parse can leave a partly built record. The release function gets the pointer by
    // reference, and the return below counts on it being null afterwards.
    if (!parse(&version, section.data(), section.size(), &record))
        release(record);
    return record;
}
} // namespace

TPatInfo* TDTV::ParsePatSection(const uint8_t* s, int size, uint16_t& tsId) {
    int32_t id = 0;
    TPatInfo* list = parseWithRoom<TPatInfo>(
        s, size, [&id](int32_t* v, const uint8_t* b, size_t, TPatInfo** out) { return ParsePAT(v, b, out, &id); },
        FreePatList);
    // tsId keeps the caller's value when the section does not parse.
    if (list)
        tsId = uint16_t(id);
    return list;
}

TCatInfo* TDTV::ParseCatSection(const uint8_t* s, int size) {
    // The CAT parser is the one that takes a length. It gets that of the padded buffer, not of the
    // section.
    return parseWithRoom<TCatInfo>(
        s, size,
        [](int32_t* v, const uint8_t* b, size_t n, TCatInfo** out) {
            return psi::ParseCatSection(*v, QByteArrayView(b, qsizetype(n)), *out);
        },
        FreeCatList);
}

TPmtInfo* TDTV::ParsePmtSection(const uint8_t* s, int size) {
    return parseWithRoom<TPmtInfo>(
        s, size, [](int32_t* v, const uint8_t* b, size_t, TPmtInfo** out) { return ParsePMT(v, b, out); }, FreePmt);
}

TSdtInfo* TDTV::ParseSdtSection(const uint8_t* s, int size) {
    return parseWithRoom<TSdtInfo>(
        s, size, [](int32_t* v, const uint8_t* b, size_t, TSdtInfo** out) { return ParseSDT(v, b, out); }, FreeSdt);
}

TNitInfo* TDTV::ParseNitSection(const uint8_t* s, int size) {
    return parseWithRoom<TNitInfo>(
        s, size, [](int32_t* v, const uint8_t* b, size_t, TNitInfo** out) { return ParseNIT(v, b, out); }, FreeNit);
}

// Only the records go. PsiVersion, TsId, NetworkId and PrivateTable keep their values, and
// LoadSections clears the last of these itself.
void TDTV::ClearOutput() {
    FreePatList(OutPat);
    FreeCatList(OutCat);
    FreeNit(OutNit);
    FreeSdt(OutSdt);
    for (TPmtInfo*& p : OutPmts)
        FreePmt(p);
    OutPmts.clear();
}

void TDTV::handleSection(const uint8_t* bytes, int size, bool& result) {
    // A run begins with the 4-byte packet header and the pointer byte, so the table_id is at
    // offset 5 and a shorter run has none.
    if (size <= 5)
        return;
    // The private table 0xFB is no section of a length: its bytes follow its
    // table_id in its packet. Any other table only when it came whole within
    // its run.
    const QByteArrayView run(bytes, size);
    const QByteArrayView whole =
        bytes[5] == 0xFB ? run.sliced(5) : psi::ReadSections(psi::SectionBuffer::PacketRun, run, 5).FirstSection();
    // A section that did not arrive whole leaves result and the records as they were.
    if (whole.isEmpty())
        return;
    // From the table_id on, with room behind it.
    std::vector<uint8_t> section(std::max(int(whole.size()), kParseRoom), 0);
    // The copy is padded to at least 4100 bytes for the same reason as in parseWithRoom.
    std::copy(whole.begin(), whole.end(), section.begin());
    const uint8_t* s = section.data();
    int32_t version = 0;
    switch (s[0]) {
    // The PAT alone decides result. When a second one fails, result turns false although OutPat
    // still holds the first.
    case 0x00: {
        TPatInfo* list = nullptr;
        int32_t tsId = 0;
        const int ok = ParsePAT(&version, s, &list, &tsId);
        result = ok != 0;
        if (ok) {
            FreePatList(OutPat);
            OutPat = list;
            TsId = uint16_t(tsId);
            PsiVersion = version;
        }
        break;
    }
    // This and the NIT and SDT cases free the old record only after the new one parsed, so a bad
    // repeat does not lose a good table.
    case 0x01: {
        TCatInfo* list = nullptr;
        if (psi::ParseCatSection(version, QByteArrayView(s, section.size()), list)) {
            FreeCatList(OutCat);
            OutCat = list;
            PsiVersion = version;
        }
        break;
    }
    // A stream has one PMT per program, so these are collected rather than replaced. The entry is
    // added even when the parse fails, which is why RebuildSections tests each pointer for null.
    case 0x02: {
        TPmtInfo* pmt = nullptr;
        if (ParsePMT(&version, s, &pmt))
            PsiVersion = version;
        OutPmts.push_back(pmt);
        break;
    }
    case 0x40: {
        TNitInfo* nit = nullptr;
        if (ParseNIT(&version, s, &nit)) {
            FreeNit(OutNit);
            OutNit = nit;
            PsiVersion = version;
        }
        break;
    }
    case 0x42: {
        TSdtInfo* sdt = nullptr;
        if (ParseSDT(&version, s, &sdt)) {
            FreeSdt(OutSdt);
            OutSdt = sdt;
            PsiVersion = version;
        }
        break;
    }
    case 0xFB:
        // One 188-byte packet less 5 leading bytes leaves 183: the table_id and the 182 bytes
        // copied here. A shorter run is filled up with zeros from the padded buffer.
        std::copy_n(s + 1, kPrivateTableSize, PrivateTable.begin());
        break;
    default:
        break;
    }
}

// A false return does not mean an empty set: a CAT, NIT, SDT or PMT that parsed stays in its Out
// member. PsiVersion ends as that of the last table parsed, whichever kind it was.
bool TDTV::LoadSections() {
    ClearOutput();
    PrivateTable.fill(0);
    bool result = false;
    psi::WalkPacketRuns(ReadBack.data(), kReadBackPackets, kWalkedPackets, kMaxRunBytes,
                        [&](const uint8_t* run, int size) { handleSection(run, size, result); });
    if (!result)
        std::fill_n(PrivateTable.begin(), 181, uint8_t(0));
    return result;
}

void TDTV::BuildPat() {
    // A PAT the library refuses is left out.
    const QString pat = psi::CreateUploadPatHex(OutPat, PsiVersion, TsId);
    if (!pat.isEmpty())
        SectionList << pat;
}

void TDTV::BuildSdt() {
    const QString sdt = psi::CreateSdtHex(OutSdt, PsiVersion);
    if (sdt.isEmpty())
        throw psi::ESectionBuildError(QStringLiteral("SDT"));
    SectionList << sdt;
}

void TDTV::BuildCat() {
    const QString cat = psi::CreateCatHex(OutCat, PsiVersion);
    if (cat.isEmpty())
        throw psi::ESectionBuildError(QStringLiteral("CAT"));
    SectionList << cat;
    // The finished CAT is also written to the main window's log as hex.
    if (Glob)
        Glob->AddLog(cat);
}

void TDTV::BuildPmt(const TPmtInfo* pmt) {
    // OutPat goes along with the PMT and may be null here, since RebuildSections tests it only
    // before BuildPat.
    const QString section = psi::CreateUploadPmtHex(OutPat, pmt, PsiVersion);
    if (section.isEmpty())
        throw psi::ESectionBuildError(QStringLiteral("PMT"));
    SectionList << section;
}

void TDTV::BuildNit() {
    const QString nit = psi::CreateNitHex(OutNit, PsiVersion, NetworkId);
    if (nit.isEmpty())
        throw psi::ESectionBuildError(QStringLiteral("NIT"));
    SectionList << nit;
}

void TDTV::MergeSamePidSections() {
    psi::MergeSamePidSections(SectionList);
}

void TDTV::RebuildSections() {
    // The version field has five bits: 30 becomes 31, and 31 becomes 0. It is raised once, before
    // anything is built, so that all tables of a write share it. It stays raised when a builder
    // throws, so another try uses the next number.
    PsiVersion = PsiVersion + 1 > 31 ? 0 : PsiVersion + 1;
    SectionList.clear();
    if (OutPat)
        BuildPat();
    if (OutSdt)
        BuildSdt();
    if (OutCat)
        BuildCat();
    for (const TPmtInfo* pmt : OutPmts)
        if (pmt)
            BuildPmt(pmt);
    // The NIT is appended only after the merge, so it stays an entry of its own at the end of the
    // list.
    MergeSamePidSections();
    if (OutNit)
        BuildNit();
}

void TDTV::FillNullPacket(uint8_t (&buffer)[188]) {
    psi::NullPacketHex(buffer);
}

bool TDTV::AddHexOffset(const QString& a, const QString& b, int mode, QString& out) {
    return psi::AddHexClamped(a, b, mode, out);
}

// Throws when the descriptor does not decode; the output arguments should then not be used.
void TDTV::DecodeCableDelivery(const TDescriptorInfo* d, QString& frequency, QString& symbolRate, int& fecOuter,
                               int& modulation, int& fecInner) const {
    check(psi::DecodeCableDelivery(d, frequency, symbolRate, fecOuter, modulation, fecInner), "cable delivery");
}

// Writes into the caller's descriptor, which stays the caller's.
void TDTV::EncodeCableDelivery(TDescriptorInfo* d, const QString& frequency, const QString& symbolRate,
                               int fecOuter, int modulation, int fecInner) const {
    check(psi::EncodeCableDelivery(d, frequency, symbolRate, fecOuter, modulation, fecInner), "cable delivery");
}

void TDTV::DecodeSatelliteDelivery(const TDescriptorInfo* d, QString& frequency, QString& orbitalPosition,
                                   QString& symbolRate, int& westEastFlag, int& polarization, int& modulation,
                                   int& fecInner) const {
    check(psi::DecodeSatelliteDelivery(d, frequency, orbitalPosition, symbolRate, westEastFlag, polarization,
                                       modulation, fecInner),
          "satellite delivery");
}

void TDTV::EncodeSatelliteDelivery(TDescriptorInfo* d, const QString& frequency, const QString& orbitalPosition,
                                   const QString& symbolRate, int westEastFlag, int polarization, int modulation,
                                   int fecInner) const {
    check(psi::EncodeSatelliteDelivery(d, frequency, orbitalPosition, symbolRate, westEastFlag, polarization,
                                       modulation, fecInner),
          "satellite delivery");
}

void TDTV::DecodeTerrestrialDelivery(const TDescriptorInfo* d, QString& centreFrequency, int& bandwidth,
                                     int& constellation, int& hierarchy, int& codeRateHp, int& codeRateLp,
                                     int& guardInterval, int& transmissionMode, int& otherFrequencyFlag) const {
    check(psi::DecodeTerrestrialDelivery(d, centreFrequency, bandwidth, constellation, hierarchy, codeRateHp,
                                         codeRateLp, guardInterval, transmissionMode, otherFrequencyFlag),
          "terrestrial delivery");
}

void TDTV::EncodeTerrestrialDelivery(TDescriptorInfo* d, const QString& centreFrequency, int bandwidth,
                                     int constellation, int hierarchy, int codeRateHp, int codeRateLp,
                                     int guardInterval, int transmissionMode, int otherFrequencyFlag) const {
    check(psi::EncodeTerrestrialDelivery(d, centreFrequency, bandwidth, constellation, hierarchy, codeRateHp,
                                         codeRateLp, guardInterval, transmissionMode, otherFrequencyFlag),
          "terrestrial delivery");
}

void TDTV::DecodeServiceList(const TDescriptorInfo* d, QStringList& lines) const {
    check(psi::DecodeServiceList(d, lines), "service list");
}

void TDTV::EncodeServiceList(TDescriptorInfo* d, const QStringList& lines) const {
    check(psi::EncodeServiceList(d, lines), "service list");
}

void TDTV::DecodeLogicalChannels(const TDescriptorInfo* d, QStringList& lines) const {
    check(psi::DecodeLogicalChannels(d, lines), "logical channels");
}

void TDTV::EncodeLogicalChannels(TDescriptorInfo* d, const QStringList& lines) const {
    check(psi::EncodeLogicalChannels(d, lines), "logical channels");
}

void TDTV::DecodeServiceDescriptor(const TDescriptorInfo* d, QString& serviceName, QString& providerName,
                                   int& serviceType) const {
    check(psi::DecodeServiceDescriptor(d, serviceName, providerName, serviceType), "service descriptor");
}

// Neither this nor DescriptorToText goes through check(), as they return text and have no failure
// flag to turn into an exception.
QString TDTV::DescriptorToHex(const TDescriptorInfo* d) const {
    return psi::DescriptorToHex(d);
}

QString TDTV::DescriptorToText(const TDescriptorInfo* d) const {
    return psi::DescriptorToText(d);
}

