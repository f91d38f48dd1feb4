/*
 * Builds the PAT, CAT, PMT, SDT and NIT of one output channel from the editor's data, as hex text.
 * A plan comes first: it tries every PMT that would be sent and notes the programs whose PMT
 * cannot be built, and the other builders, the NIT aside, then leave those programs out, so that
 * the tables agree with each other. A caller can make one plan and hand it to each builder;
 * without one, a builder works out its own. The maps that route PIDs and programs are filtered by
 * the same plan. Faults come back as results, and the editor's own tables are not written to:
 * changes are made on copies.
 */
#include "devmgr/tseditors/ChannelSections.h"

#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace chsect {

namespace {

// Copies made for one build, freed when it ends: the library has copied
// what it needs into its own buffer by then.
struct TBuildCopies {
    // A pointer that is never filled stays null and is still passed to its free function. Because
    // the destructor does the freeing, builders can return early on a fault without cleanup. The
    // struct must not be copied, or the same list would be freed twice.
    TPatInfo* Pat = nullptr;
    TCatInfo* Cat = nullptr;
    TPmtInfo* Pmt = nullptr;
    TSdtInfo* Sdt = nullptr;
    TNitInfo* Nit = nullptr;
    ~TBuildCopies() {
        FreePatList(Pat);
        FreeCatList(Cat);
        FreePmt(Pmt);
        FreeSdt(Sdt);
        FreeNit(Nit);
    }
};

// Guards the direct indexing by channel in the rest of the code. A negative channel turns into a
// huge size_t and so fails the size comparisons as well.
bool sectChannel(const TTsEditorData& d, int channel) {
    const size_t c = size_t(channel);
    return d.IsOutputChannel(channel) && c < d.PatLists.size() && c < d.PatTsIds.size() && c < d.CatLists.size() &&
           c < d.PmtLists.size() && c < d.SdtActual.size() && c < d.NitActual.size() && c < d.Versions.size();
}

// Channels number the inputs first and the outputs after them: with InputCount 4, channel 6 is
// output 2. The PSI lists and Versions are indexed by channel, but PidMaps, ProgramMaps, SendSdt,
// SendNit and the associations' output field by this ordinal, so the two must not be mixed up.
int sectOrdinal(const TTsEditorData& d, int channel) {
    return channel - d.InputCount;
}

// Null when the channel has no PAT. It indexes without a check, so sectChannel has to hold first.
const TPatInfo* programList(const TTsEditorData& d, int channel) {
    return d.PatLists[channel].empty() ? nullptr : d.PatLists[channel][0];
}

// A build the library refused: too long when it says how long it would
// have been, else a value that did not fit (reported as too long as well,
// with the size unknown).
TBuildResult refusedSection(const QString& table) {
    TBuildResult r;
    r.Fault = TBuildFault::SectionTooLong;
    r.Table = table;
    r.Size = LastSectionSize();
    return r;
}

// An index outside the list counts as a box that is not ticked.
bool sendFlag(const std::vector<bool>& flags, int index) {
    return index >= 0 && index < int(flags.size()) && flags[index];
}

} // namespace

// The next version after the stored one, within the 5 bits the section header has for it: 4 gives
// 5, and 31 wraps to 0. It only reads the stored value, so all tables built before that value
// changes carry the same version.
int SectionVersion(const TTsEditorData& d, int channel) {
    if (channel < 0 || channel >= int(d.Versions.size()))
        return 0;
    const uint32_t v = d.Versions[channel] + 1;
    return v > 31 ? 0 : int(v);
}

// With a plan, associations of left-out programs do not count, so a set that served only those
// programs adds no entry to the CAT.
bool IsCaSetUsedByOutput(const TTsEditorData& d, int channel, int set, const TChannelPlan* plan) {
    const int output = sectOrdinal(d, channel);
    return std::any_of(d.CaAssociations.begin(), d.CaAssociations.end(), [&](const TCaAssociation& a) {
        return a[4] == output && a[5] == set && !(plan && plan->LeftOut.count(d.AssociationProgramNumber(a)));
    });
}

// Appends to the stream it is given, so pass one from a copy, not from the editor's list. A null
// stream or a set outside 0 to 3 is reported with the same fault as a bad index.
TBuildFault AppendCaDescriptor(const TTsEditorData& d, TStreamInfo* stream, int set, uint16_t ecmPid,
                               int acIndex) {
    if (!stream || set < 0 || set > 3 || acIndex < 0 || acIndex >= int(d.AccessCriteriaList.size()))
        return TBuildFault::AcIndexPastList;
    const TAccessCriteria& criteria = d.AccessCriteriaList[acIndex];
    // An entry holds two length-prefixed blocks at fixed places: the length at 0 with its bytes
    // from 1, and the length at 257 with its bytes from 258. Lengths of 10 and 20 give a payload
    // of 4 + 10 + 20 = 34 bytes.
    const int acLength = criteria[0];
    const int ecmLength = criteria[257];
    const int length = 4 + acLength + ecmLength;
    // The descriptor's length field is one byte. After the four bytes for system ID and ECM PID,
    // the two blocks may take 251 bytes together; this check also keeps the copies below inside
    // the payload buffer.
    if (length > 255)
        return TBuildFault::CaDescriptorTooLong;
    uint8_t payload[255];
    payload[0] = d.CaSets[set][0];
    payload[1] = d.CaSets[set][1];
    payload[2] = uint8_t(ecmPid >> 8);
    payload[3] = uint8_t(ecmPid & 0xFF);
    std::memcpy(payload + 4, &criteria[1], size_t(acLength));
    std::memcpy(payload + 4 + acLength, &criteria[258], size_t(ecmLength));
    TDescriptorInfo* descriptor = NewDescriptor(0x09, uint8_t(length), payload);
    // Walking the links rather than the nodes lets an empty list and a filled one end in the same
    // assignment, and keeps existing descriptors in front.
    TDescriptorInfo** link = &stream->descriptors;
    while (*link)
        link = &(*link)->next;
    *link = descriptor;
    return TBuildFault::None;
}

// Works in place and stops at the first fault, so a failed call can leave some streams with their
// new descriptors and others without. The caller then has to discard the copy. A null copy gives
// an Ok result.
TBuildResult AddCaDescriptorsToPmt(const TTsEditorData& d, TPmtInfo* copy, int output) {
    TBuildResult r;
    if (!copy)
        return r;
    const uint16_t program = PsiGet16(copy->program_number);
    for (TStreamInfo* s = copy->streams; s; s = s->next) {
        const uint16_t pid = PsiGet16(s->elementary_pid);
        // A stream gets one descriptor for each matching association, in the order of the list, so
        // several sets can scramble the same PID.
        for (const TCaAssociation& a : d.CaAssociations) {
            if (a[4] != output || d.AssociationProgramNumber(a) != program || TTsEditorData::AssociationEsPid(a) != pid)
                continue;
            const int ac = d.AssociationAcIndex(a);
            const TBuildFault fault = AppendCaDescriptor(d, s, a[5], TTsEditorData::AssociationEcmPid(a), ac);
            if (fault != TBuildFault::None) {
                r.Fault = fault;
                r.Program = program;
                r.Pid = pid;
                r.AcIndex = ac;
                return r;
            }
        }
    }
    return r;
}

namespace {

// The send-PMT box of the input a program came from; a program without an
// entry in the output's program table goes with its PMT.
bool pmtSent(const TTsEditorData& d, int output, uint16_t number) {
    if (output >= int(d.ProgramMaps.size()))
        return true;
    const TProgramMap& map = d.ProgramMaps[output];
    const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
    // The first entry with this output number decides, even if a later one names another input.
    // The count is read from the map's own bytes, hence the cap at what the map can hold.
    for (int i = 0; i < count; ++i) {
        const TProgramMapEntry e = ProgramMapEntry(map, i);
        if (e.OutputNumber == number)
            return sendFlag(d.SendPmt, e.InputChannel);
    }
    return true;
}

const TPatInfo* patEntryOf(const TPatInfo* list, uint16_t number) {
    while (list && PsiGet16(list->program_number) != number)
        list = list->next;
    return list;
}

// One PMT on its PAT entry's PID, with the CA descriptors of the output's
// scrambled streams; what stops it, with the program named.
TBuildResult buildPmt(const TTsEditorData& d, int channel, const TPmtInfo* pmt, const TPatInfo* entry,
                      QString* line) {
    const int output = sectOrdinal(d, channel);
    const uint16_t number = PsiGet16(pmt->program_number);
    TBuildCopies copies;
    copies.Pmt = CopyPmt(pmt, false);
    // Descriptors go in before CreatePMT, so their size counts toward the section limit. This is
    // why a PMT that fits unscrambled may be refused once scrambling is selected.
    if (d.ScrambleSelect) {
        const TBuildResult ca = AddCaDescriptorsToPmt(d, copies.Pmt, output);
        if (!ca.Ok())
            return ca;
    }
    const uint8_t* bytes = nullptr;
    // The PID comes from the PAT entry, not from the PMT, and is cut to its 13 bits.
    const int n = CreatePMT(&bytes, PsiGet16(entry->pid) & 0x1FFF, SectionVersion(d, channel), 0, copies.Pmt);
    if (n <= 0 || !bytes) {
        TBuildResult r = refusedSection(QStringLiteral("PMT"));
        r.Program = number;
        return r;
    }
    // The planning pass hands in null: it needs only the verdict, not the text.
    if (line)
        *line = psi::PointerBytesToHex(bytes, n);
    return {};
}

} // namespace

// Trial run of the PMTs. It uses the same buildPmt as the real run, so both reach the same verdict
// on the same data; a plan is out of date once the tables, associations or versions change.
TChannelPlan PlanChannelPrograms(const TTsEditorData& d, int channel) {
    TChannelPlan plan;
    if (!sectChannel(d, channel))
        return plan;
    const TPatInfo* list = programList(d, channel);
    for (const TPmtInfo* pmt : d.PmtLists[channel]) {
        if (!pmt)
            continue;
        const uint16_t number = PsiGet16(pmt->program_number);
        const TPatInfo* entry = patEntryOf(list, number);
        // A PMT without PAT entry has no program in the upload to leave out.
        if (!entry || number == 0 || !pmtSent(d, sectOrdinal(d, channel), number) || plan.LeftOut.count(number))
            continue;
        const TBuildResult r = buildPmt(d, channel, pmt, entry, nullptr);
        if (r.Ok())
            continue;
        // Programs are left out by number: if one of two PMTs with the same number fails, both are
        // dropped later. The fault is noted once, as further PMTs with a number already in the set
        // are skipped above.
        plan.LeftOut.insert(number);
        plan.Unbuilt.push_back(r);
    }
    return plan;
}

// An empty out with an Ok result means there was nothing to build, while a refused section also
// leaves out empty but carries a fault.
TBuildResult BuildPatSection(const TTsEditorData& d, int channel, QString& out, const TChannelPlan* plan) {
    out.clear();
    if (!sectChannel(d, channel) || !programList(d, channel))
        return {};
    const TChannelPlan own = plan ? TChannelPlan{} : PlanChannelPrograms(d, channel);
    const TPatInfo* list = programList(d, channel);
    // The usual NIT PID, used unless the PAT has an entry for program 0, whose PID is the network
    // PID. The first such entry wins.
    uint16_t networkPid = 0x0010;
    for (const TPatInfo* p = list; p; p = p->next)
        if (PsiGet16(p->program_number) == 0) {
            networkPid = PsiGet16(p->pid);
            break;
        }
    const auto& tsIds = d.PatTsIds[channel];
    const int tsId = tsIds.empty() ? 0 : int(tsIds[0] & 0xFFFF);
    TBuildCopies copies;
    copies.Pat = psi::CopyPatListWithout(list, (plan ? *plan : own).LeftOut);
    out = psi::CreatePatHex(copies.Pat, SectionVersion(d, channel), tsId, networkPid);
    return out.isEmpty() ? refusedSection(QStringLiteral("PAT")) : TBuildResult{};
}

// Appends at most one line, holding all the CAT packets. When there is neither a CAT in the editor
// nor a set to add, lines stays as it was and the result is Ok.
TBuildResult BuildCatSections(const TTsEditorData& d, int channel, QStringList& lines, const TChannelPlan* plan) {
    // No CAT goes out without a PAT.
    if (!sectChannel(d, channel) || !programList(d, channel))
        return {};
    const TChannelPlan own = plan ? TChannelPlan{} : PlanChannelPrograms(d, channel);
    TBuildCopies copies;
    const auto& cats = d.CatLists[channel];
    if (!cats.empty() && cats[0])
        copies.Cat = CopyCatList(cats[0], false);
    if (d.ScrambleSelect) {
        // Starts at the head pointer itself, so the new entries follow the editor's CAT or,
        // without one, become the whole list. They belong to copies and are freed with it.
        TCatInfo** tail = &copies.Cat;
        while (*tail)
            tail = &(*tail)->next;
        for (int set = 0; set < 4; ++set) {
            // A set needs both its switch and a remaining program on this output that uses it.
            if (!d.CaSwitches[set] || !IsCaSetUsedByOutput(d, channel, set, plan ? plan : &own))
                continue;
            const TCaSet& ca = d.CaSets[set];
            *tail = NewCatInfo(d.CaSetSystemId(set), d.CaSetEmmPid(set), ca[4], &ca[5]);
            tail = &(*tail)->next;
        }
    }
    if (!copies.Cat)
        return {};
    QByteArray packets;
    if (psi::BuildCatPackets(packets, copies.Cat, 0, SectionVersion(d, channel)) <= 0) {
        TBuildResult r;
        r.Fault = TBuildFault::CatTooLong;
        r.Table = QStringLiteral("CAT");
        return r;
    }
    lines.append(QString::fromLatin1(packets.toHex().toUpper()));
    return {};
}

// A fault here does not mean that nothing was built: PMTs that succeed are still appended to
// lines, and the first fault is the one returned. Callers have to look at both.
TBuildResult BuildPmtSections(const TTsEditorData& d, int channel, QStringList& lines, const TChannelPlan* plan) {
    TBuildResult result;
    if (!sectChannel(d, channel))
        return result;
    const TChannelPlan own = plan ? TChannelPlan{} : PlanChannelPrograms(d, channel);
    const TChannelPlan& p = plan ? *plan : own;
    // Without a plan of its own the first PMT that cannot be built is told.
    if (!plan && !own.Unbuilt.empty())
        result = own.Unbuilt.front();
    const int output = sectOrdinal(d, channel);
    const TPatInfo* list = programList(d, channel);
    std::vector<uint16_t> withoutEntry;
    for (const TPmtInfo* pmt : d.PmtLists[channel]) {
        if (!pmt)
            continue;
        const uint16_t number = PsiGet16(pmt->program_number);
        if (!pmtSent(d, output, number))
            continue;
        // PID 0 is the PAT's own: a PMT without its PAT entry has no PID.
        const TPatInfo* entry = patEntryOf(list, number);
        if (!entry || number == 0) {
            withoutEntry.push_back(number);
            continue;
        }
        if (p.LeftOut.count(number))
            continue;
        QString line;
        const TBuildResult r = buildPmt(d, channel, pmt, entry, &line);
        if (!r.Ok()) {
            // Reached when a plan handed in does not cover this failure.
            if (result.Ok())
                result = r;
            continue;
        }
        lines.append(line);
    }
    if (!withoutEntry.empty()) {
        // An earlier build fault keeps its place, but the numbers without a PAT entry are passed
        // on either way, so Programs can be filled next to a different Fault.
        if (result.Ok())
            result.Fault = TBuildFault::PmtWithoutPatEntry;
        result.Programs = withoutEntry;
    }
    return result;
}

// Uses only the first SDT of the channel. A cleared send box or a missing SDT gives an empty out
// and no fault.
TBuildResult BuildSdtSection(const TTsEditorData& d, int channel, QString& out, const TChannelPlan* plan) {
    out.clear();
    if (!sectChannel(d, channel) || !sendFlag(d.SendSdt, sectOrdinal(d, channel)))
        return {};
    const auto& sdts = d.SdtActual[channel];
    if (sdts.empty() || !sdts[0])
        return {};
    const TChannelPlan own = plan ? TChannelPlan{} : PlanChannelPrograms(d, channel);
    TBuildCopies copies;
    copies.Sdt = psi::CopySdtWithout(sdts[0], (plan ? *plan : own).LeftOut);
    out = psi::CreateSdtHex(copies.Sdt, SectionVersion(d, channel));
    return out.isEmpty() ? refusedSection(QStringLiteral("SDT")) : TBuildResult{};
}

// Keeps the order of the remaining entries. With nothing left out the map comes back unchanged.
TPIDS PidMapWithout(const TPIDS& map, const TPatInfo* pat, const std::vector<const TPmtInfo*>& pmts,
                    const std::set<uint16_t>& leftOut) {
    if (leftOut.empty())
        return map;
    const std::set<uint16_t> theirs = psi::PidsOnlyOf(pat, pmts, leftOut);
    TPIDS kept;
    for (const TPID& e : map)
        // EMM and hand-entered PIDs belong to no program.
        if (e.Kind == PidKindEmm || e.Kind == PidKindUser || !theirs.count(PsiGet16(e.OutputPid) & 0x1FFF))
            kept.push_back(e);
    return kept;
}

// The map starts with a two-byte count, high byte first, followed by entries of five bytes. The
// result has no gaps, and the space after its last entry is zero.
TProgramMap ProgramMapWithout(const TProgramMap& map, const std::set<uint16_t>& leftOut) {
    if (leftOut.empty())
        return map;
    TProgramMap kept{};
    int n = 0;
    const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
    for (int i = 0; i < count; ++i) {
        if (leftOut.count(ProgramMapEntry(map, i).OutputNumber))
            continue;
        // Reads at i but writes at n, which closes the gaps. With three entries and the middle one
        // left out, the third moves from offset 12 to offset 7 and the count becomes 2.
        std::copy_n(map.begin() + 2 + 5 * i, 5, kept.begin() + 2 + 5 * n);
        ++n;
    }
    kept[0] = uint8_t(n >> 8);
    kept[1] = uint8_t(n);
    return kept;
}

TPIDS PlannedPidMap(const TTsEditorData& d, int channel, const TChannelPlan& plan) {
    const int output = sectOrdinal(d, channel);
    if (output < 0 || output >= int(d.PidMaps.size()))
        return {};
    // The PID map exists but the tables needed to tell whose PIDs are whose do not, so it is
    // returned unfiltered.
    if (!sectChannel(d, channel))
        return d.PidMaps[output];
    const std::vector<const TPmtInfo*> pmts(d.PmtLists[channel].begin(), d.PmtLists[channel].end());
    return PidMapWithout(d.PidMaps[output], programList(d, channel), pmts, plan.LeftOut);
}

TProgramMap PlannedProgramMap(const TTsEditorData& d, int channel, const TChannelPlan& plan) {
    const int output = sectOrdinal(d, channel);
    if (output < 0 || output >= int(d.ProgramMaps.size()))
        return TProgramMap{};
    return ProgramMapWithout(d.ProgramMaps[output], plan.LeftOut);
}

// Finds the programs touched by a set of PID entries. One shared PID is enough, so a PID used by
// two programs brings in both.
std::set<uint16_t> ProgramsOfPidEntries(const TTsEditorData& d, int channel, const TPIDS& entries) {
    std::set<uint16_t> programs;
    if (!sectChannel(d, channel) || entries.empty())
        return programs;
    std::set<uint16_t> routed;
    for (const TPID& e : entries)
        if (e.Kind != PidKindEmm && e.Kind != PidKindUser)
            routed.insert(PsiGet16(e.OutputPid) & 0x1FFF);
    const TPatInfo* list = programList(d, channel);
    for (const TPmtInfo* pmt : d.PmtLists[channel]) {
        if (!pmt)
            continue;
        const std::set<uint16_t> pids = psi::ProgramPids(list, pmt);
        if (std::any_of(pids.begin(), pids.end(), [&routed](uint16_t pid) { return routed.count(pid) != 0; }))
            programs.insert(PsiGet16(pmt->program_number));
    }
    return programs;
}

std::set<uint16_t> ProgramsRoutedByPidMap(const TTsEditorData& d, int channel) {
    const int output = sectOrdinal(d, channel);
    if (output < 0 || output >= int(d.PidMaps.size()))
        return {};
    return ProgramsOfPidEntries(d, channel, d.PidMaps[output]);
}

// Tells which of the channel's programs the device's table, held, does not carry the way the
// editor wants them. With held null there is nothing to compare with, and all of them are
// returned.
std::set<uint16_t> ProgramsNotCarried(const TTsEditorData& d, int channel, const TProgramMap* held) {
    std::set<uint16_t> programs;
    const int output = sectOrdinal(d, channel);
    if (!sectChannel(d, channel) || output < 0 || output >= int(d.ProgramMaps.size()))
        return programs;
    // Both the PAT and the PMTs are gathered, so a program that appears in only one of them is
    // still considered. Number 0 in the PAT stands for the network PID, not a program.
    for (const TPatInfo* e = programList(d, channel); e; e = e->next)
        if (PsiGet16(e->program_number) != 0)
            programs.insert(PsiGet16(e->program_number));
    for (const TPmtInfo* pmt : d.PmtLists[channel])
        if (pmt)
            programs.insert(PsiGet16(pmt->program_number));
    // Per output number, the inputs and input numbers a table takes it from.
    using TSources = std::map<uint16_t, std::set<std::pair<int, uint16_t>>>;
    const auto sources = [](const TProgramMap& map) {
        TSources out;
        const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
        for (int i = 0; i < count; ++i) {
            const TProgramMapEntry e = ProgramMapEntry(map, i);
            out[e.OutputNumber].insert({e.InputChannel, e.InputNumber});
        }
        return out;
    };
    // Sources are compared as sets, so entry order and repeats make no difference. If the editor
    // takes output 5 from input 1 and the device takes it from input 2, program 5 stays in the
    // result; it drops out once both name the same input and input number.
    const TSources ours = sources(d.ProgramMaps[output]);
    const TSources device = held ? sources(*held) : TSources{};
    // A program without an entry of the editor's came from the device's
    // slots as they were read: the device's entry is the only one it has.
    std::erase_if(programs, [&](uint16_t number) {
        const auto mine = ours.find(number);
        const auto theirs = device.find(number);
        return theirs != device.end() && (mine == ours.end() || mine->second == theirs->second);
    });
    return programs;
}

// Joins the hex of all NITs into one string without a separator. As with the PMTs, out may hold
// usable sections even when the result carries a fault.
TBuildResult BuildNitSections(const TTsEditorData& d, int channel, QString& out) {
    out.clear();
    if (!sectChannel(d, channel) || !sendFlag(d.SendNit, sectOrdinal(d, channel)))
        return {};
    // A NIT that cannot be built is left out alone; the others go.
    TBuildResult result;
    for (const TNitInfo* nit : d.NitActual[channel]) {
        if (!nit)
            continue;
        TBuildCopies copies;
        copies.Nit = CopyNit(nit, false);
        const QString one = psi::CreateNitHex(copies.Nit, SectionVersion(d, channel), PsiGet16(nit->network_id));
        if (one.isEmpty()) {
            // Only the first refusal is kept; later ones are skipped without replacing it.
            if (result.Ok())
                result = refusedSection(QStringLiteral("NIT"));
            continue;
        }
        out += one;
    }
    return result;
}

} // namespace chsect
