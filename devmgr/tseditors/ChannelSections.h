#pragma once
// The sections a channel editor's output goes to the device with: its PAT,
// CAT, PMTs, SDT and NIT as the hex text of whole 188-byte packets, built
// from copies of the output's records (the editor's records never change),
// with the CA descriptors of the output's scrambled streams and CA sets
// added to the copies.
//
// Every builder says whether it built what the records ask for: what it
// could not build (a table too long, a PMT without PAT entry, ...) is left
// out and named in the result; the rest is built.
#include "devmgr/tseditors/ProgramTransfer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace chsect {

enum class TBuildFault {
    None,
    PmtWithoutPatEntry,  // Programs: no PAT entry gives their PMT a PID
    CaDescriptorTooLong, // Program, Pid: 4 + AC data + ECM data > 255 bytes
    AcIndexPastList,     // Program, Pid, AcIndex: no such access criteria
    CatTooLong,          // more than five packets
    SectionTooLong,      // Table, Size: more than a section holds
};

struct TBuildResult {
    TBuildFault Fault = TBuildFault::None;
    QString Table;
    int Size = 0;
    // PMTs left out for want of a PAT entry (also beside another fault).
    std::vector<uint16_t> Programs;
    uint16_t Program = 0;
    uint16_t Pid = 0;
    int AcIndex = 0;
    bool Ok() const { return Fault == TBuildFault::None; }
};

// The version every table of the channel goes out with: the one last read
// plus 1, 0 after 31.
int SectionVersion(const TTsEditorData& d, int channel);
bool IsCaSetUsedByOutput(const TTsEditorData& d, int channel, int set);
// Appends the CA descriptor of one association (CA system of the set, ECM
// PID, AC data, ECM private data) to the stream's descriptors; refused, and
// the stream unchanged, when the AC index names no access criteria or the
// payload would pass 255 bytes.
TBuildFault AppendCaDescriptor(const TTsEditorData& d, TStreamInfo* stream, int set, uint16_t ecmPid,
                               int acIndex);
// The descriptors of every association of the output on each stream of a
// PMT copy, in the order of the associations.
TBuildResult AddCaDescriptorsToPmt(const TTsEditorData& d, TPmtInfo* copy, int output);

TBuildResult BuildPatSection(const TTsEditorData& d, int channel, QString& out);
TBuildResult BuildCatSections(const TTsEditorData& d, int channel, QStringList& lines);
TBuildResult BuildPmtSections(const TTsEditorData& d, int channel, QStringList& lines);
TBuildResult BuildSdtSection(const TTsEditorData& d, int channel, QString& out);
TBuildResult BuildNitSections(const TTsEditorData& d, int channel, QString& out);

} // namespace chsect
