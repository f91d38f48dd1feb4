#pragma once
// TDTV: the PSI tables of one encoder device. The encoder keeps its output
// tables as 49 packets; the window copies them into ReadBack, LoadSections
// cuts them into sections and parses them, and after the user's edits
// RebuildSections makes one section entry per table for the window to write
// back. The set owns every record it refers to and frees it when it lets go.
// It also carries twins of the descriptor codecs for the encoder windows;
// where a free codec returns false, its twin throws psi::EConvertError.
#include "sectora/PsiRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace psi {
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& what);
};
// A table the section library refuses to build.
class ESectionBuildError : public std::runtime_error {
public:
    explicit ESectionBuildError(const QString& table);
    QString table;
};
} // namespace psi

class TDTV {
public:
    static constexpr int kReadBackPackets = 49;
    static constexpr int kReadBackSize = 188 * kReadBackPackets;
    static constexpr int kPrivateTableSize = 182;

    TDTV();  // Create
    ~TDTV(); // Destroy
    TDTV(const TDTV&) = delete;
    TDTV& operator=(const TDTV&) = delete;

    QStringList SectionList;
    TPatInfo* FoundPat = nullptr;
    TCatInfo* FoundCat = nullptr;
    TNitInfo* FoundNit = nullptr;
    TSdtInfo* FoundSdt = nullptr;
    TSdtInfo* FoundSdtCopy = nullptr;
    PPMT_INFOS FoundPmts;
    PPMT_INFOS FoundPmtCopies;
    TPatInfo* OutPat = nullptr;
    TCatInfo* OutCat = nullptr;
    TNitInfo* OutNit = nullptr;
    TSdtInfo* OutSdt = nullptr;
    PPMT_INFOS OutPmts;
    std::array<uint8_t, kReadBackSize> ReadBack{};
    std::array<uint8_t, kPrivateTableSize> PrivateTable{};
    int32_t PsiVersion = 0;
    uint16_t TsId = 0;
    uint16_t NetworkId = 0;

    // The read-back tables freed and emptied; the search tables likewise.
    void ClearOutput();
    void ClearFound();
    // One section from its table_id parsed into new records the caller
    // keeps; null when it does not parse. The section library may read as
    // far as the section claims, so the bytes are copied into room for that.
    static TPatInfo* ParsePatSection(const uint8_t* s, int size, uint16_t& tsId);
    static TCatInfo* ParseCatSection(const uint8_t* s, int size);
    static TPmtInfo* ParsePmtSection(const uint8_t* s, int size);
    static TSdtInfo* ParseSdtSection(const uint8_t* s, int size);
    static TNitInfo* ParseNitSection(const uint8_t* s, int size);

    // True when the last PAT section read back parsed. Sections longer than
    // seven packets are passed over.
    bool LoadSections();
    // Throws psi::ESectionBuildError when a table other than the PAT cannot
    // be built; the list then holds what was built before it.
    void RebuildSections();
    // 47 1F FF 10 and 184 × FF.
    static void FillNullPacket(uint8_t (&buffer)[188]);
    static bool AddHexOffset(const QString& a, const QString& b, int mode, QString& out);

    // The descriptor codecs as the encoder windows reach them; where a free
    // codec reports a failure, its twin throws psi::EConvertError.
    void DecodeCableDelivery(const TDescriptorInfo* d, QString& frequency, QString& symbolRate, int& fecOuter,
                             int& modulation, int& fecInner) const;
    void EncodeCableDelivery(TDescriptorInfo* d, const QString& frequency, const QString& symbolRate, int fecOuter,
                             int modulation, int fecInner) const;
    void DecodeSatelliteDelivery(const TDescriptorInfo* d, QString& frequency, QString& orbitalPosition,
                                 QString& symbolRate, int& westEastFlag, int& polarization, int& modulation,
                                 int& fecInner) const;
    void EncodeSatelliteDelivery(TDescriptorInfo* d, const QString& frequency, const QString& orbitalPosition,
                                 const QString& symbolRate, int westEastFlag, int polarization, int modulation,
                                 int fecInner) const;
    void DecodeTerrestrialDelivery(const TDescriptorInfo* d, QString& centreFrequency, int& bandwidth,
                                   int& constellation, int& hierarchy, int& codeRateHp, int& codeRateLp,
                                   int& guardInterval, int& transmissionMode, int& otherFrequencyFlag) const;
    void EncodeTerrestrialDelivery(TDescriptorInfo* d, const QString& centreFrequency, int bandwidth,
                                   int constellation, int hierarchy, int codeRateHp, int codeRateLp,
                                   int guardInterval, int transmissionMode, int otherFrequencyFlag) const;
    void DecodeServiceList(const TDescriptorInfo* d, QStringList& lines) const;
    void EncodeServiceList(TDescriptorInfo* d, const QStringList& lines) const;
    void DecodeLogicalChannels(const TDescriptorInfo* d, QStringList& lines) const;
    void EncodeLogicalChannels(TDescriptorInfo* d, const QStringList& lines) const;
    void DecodeServiceDescriptor(const TDescriptorInfo* d, QString& serviceName, QString& providerName,
                                 int& serviceType) const;
    QString DescriptorToHex(const TDescriptorInfo* d) const;
    QString DescriptorToText(const TDescriptorInfo* d) const;

private:
    // One assembled section (its packets joined, headers after the first
    // taken off); false when the PAT in it did not parse.
    void handleSection(const uint8_t* bytes, int size, bool& result);
    void BuildPat();
    void BuildSdt();
    void BuildCat();
    void BuildPmt(const TPmtInfo* pmt);
    void BuildNit();
    void MergeSamePidSections();
};
