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
#include <set>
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
struct TChannelPlan;
// An association of a program the plan leaves out does not count: it does
// not go with the upload.
bool IsCaSetUsedByOutput(const TTsEditorData& d, int channel, int set, const TChannelPlan* plan = nullptr);
// Appends the CA descriptor of one association (CA system of the set, ECM
// PID, AC data, ECM private data) to the stream's descriptors; refused, and
// the stream unchanged, when the AC index names no access criteria or the
// payload would pass 255 bytes.
TBuildFault AppendCaDescriptor(const TTsEditorData& d, TStreamInfo* stream, int set, uint16_t ecmPid,
                               int acIndex);
// The descriptors of every association of the output on each stream of a
// PMT copy, in the order of the associations.
TBuildResult AddCaDescriptorsToPmt(const TTsEditorData& d, TPmtInfo* copy, int output);

// An output upload's plan (common/UploadPlan.h): the programs it leaves out
// by number, and why each one whose PMT cannot be built.
struct TChannelPlan {
    std::set<uint16_t> LeftOut;
    std::vector<TBuildResult> Unbuilt; // in PMT order
};
// The plan's first step: the programs whose PMT goes with this output but
// cannot be built (a CA descriptor past 255 bytes, an AC index past the
// list, a section the library refuses). A PMT without PAT entry has no
// program to leave out: the builders leave it out alone.
TChannelPlan PlanChannelPrograms(const TTsEditorData& d, int channel);

// The PAT, PMTs and SDT leave out the plan's programs; without a plan of
// the caller's they leave out those of PlanChannelPrograms, so no builder
// lists a program whose PMT does not go.
TBuildResult BuildPatSection(const TTsEditorData& d, int channel, QString& out, const TChannelPlan* plan = nullptr);
// The CAT names a CA set only for the associations of the programs that go.
TBuildResult BuildCatSections(const TTsEditorData& d, int channel, QStringList& lines,
                              const TChannelPlan* plan = nullptr);
TBuildResult BuildPmtSections(const TTsEditorData& d, int channel, QStringList& lines,
                              const TChannelPlan* plan = nullptr);
TBuildResult BuildSdtSection(const TTsEditorData& d, int channel, QString& out, const TChannelPlan* plan = nullptr);
// A PID map without the PIDs only the programs left out use (their PMT,
// PCR, stream and ECM PIDs by the PAT list and PMTs given), and a program
// table without their entries.
TPIDS PidMapWithout(const TPIDS& map, const TPatInfo* pat, const std::vector<const TPmtInfo*>& pmts,
                    const std::set<uint16_t>& leftOut);
TProgramMap ProgramMapWithout(const TProgramMap& map, const std::set<uint16_t>& leftOut);
// The output's PID map and program table as the plan sends them.
TPIDS PlannedPidMap(const TTsEditorData& d, int channel, const TChannelPlan& plan);
TProgramMap PlannedProgramMap(const TTsEditorData& d, int channel, const TChannelPlan& plan);
// The programs of an output that PID map entries route: those whose PMT,
// PCR, stream or CA PIDs one of the entries sends out.
std::set<uint16_t> ProgramsOfPidEntries(const TTsEditorData& d, int channel, const TPIDS& entries);
// The programs of an output that its PID map carries there: those with a
// PID one of its entries sends out, under its input's PID or another.
std::set<uint16_t> ProgramsRoutedByPidMap(const TTsEditorData& d, int channel);
// The programs of an output that hold true only with its program table:
// those the device's table (`held`, as it last came whole; none when it
// never did) does not carry on this output, or carries from other inputs
// or numbers than the editor's table gives.
std::set<uint16_t> ProgramsNotCarried(const TTsEditorData& d, int channel, const TProgramMap* held);
TBuildResult BuildNitSections(const TTsEditorData& d, int channel, QString& out);

} // namespace chsect
