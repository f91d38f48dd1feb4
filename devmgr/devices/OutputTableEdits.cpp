// What the output table editor writes into the IP outputs' tables: numbers
// and PIDs renamed across every output, a PMT or CA entry copied to the
// outputs that carry the same one, TS and network ids, a new or copied NIT
// and a custom pass-through entry.
#include "devmgr/devices/OutputPrograms.h"

#include "devmgr/psi/RecordLists.h"
#include "devmgr/tseditors/ChannelRenames.h"
#include "devmgr/tseditors/ProgramTransfer.h"

#include <cstring>

namespace {

constexpr int kEditNullPid = 0x1FFF;

// The PID is stored high byte first: bytes 0x01 and 0x23 give 0x123.
int editMapOutputPid(const TPID& e) {
    return (e.OutputPid[0] << 8) | e.OutputPid[1];
}

} // namespace

// Gathers pointers to one output's own lists, so the tsedit helpers write straight into the model.
// The pointers hold only while the outer vectors keep their size, hence a fresh set for each call;
// `o` must be a valid index.
static tsedit::TChannelTables outputTables(TOutputPrograms& m, int o) {
    return {&m.OutPatLists[o], &m.OutPmts[o],      &m.OutSdts[o],          &m.OutCatLists[o],
            &m.OutNits[o],     &m.OutTsIds[o],     &m.OutProgramTable[o], &m.OutPidMap[o]};
}

bool TOutputPrograms::IsProgramNumberUsed(int number) const {
    for (int o = 0; o < Outputs; ++o)
        for (int k = 0; k < ProgramCount(o); ++k)
            if (OutputProgramNumberAt(o, k) == number)
                return true;
    return false;
}

// Does not test whether `to` is free; IsProgramNumberUsed answers that beforehand. The result
// comes from a scan after the renumbering, so an output that already held `to` is returned as
// well.
std::vector<int> TOutputPrograms::RenameProgramNumber(int from, int to) {
    std::vector<int> holding;
    for (int o = 0; o < Outputs; ++o) {
        tsedit::RenumberInTables(outputTables(*this, o), uint16_t(from), uint16_t(to));
        for (int k = 0; k < ProgramCount(o); ++k)
            if (OutputProgramNumberAt(o, k) == to) {
                holding.push_back(o);
                break;
            }
    }
    return holding;
}

// Maps are checked across the whole device, table PIDs only where both would meet. Renaming 0x100
// to 0x200 is refused if any output maps something to 0x200, even one without 0x100; a 0x200 found
// only in the tables of such an output does no harm.
bool TOutputPrograms::IsPidRenameTaken(int output, int from, int to) const {
    for (const TPIDS& map : OutPidMap)
        for (const TPID& e : map)
            if (editMapOutputPid(e) == to)
                return true;
    for (int o = 0; o < Outputs; ++o) {
        // The null PID is renamed nowhere: only the edited output counts.
        if (o != output && (from == kEditNullPid || !IsPidUsedByOutput(o, from)))
            continue;
        if (IsPidUsedByOutput(o, to))
            return true;
    }
    return false;
}

// Makes no clash test of its own, so IsPidRenameTaken has to be asked first, while the tables
// still hold the old PID.
std::vector<int> TOutputPrograms::RenamePid(int from, int to) {
    std::vector<int> changed;
    if (from == kEditNullPid)
        return changed;
    for (int o = 0; o < Outputs; ++o) {
        bool mapped = false;
        // The map is searched as well as the tables, since either alone is enough for the output
        // to need the rename.
        for (const TPID& e : OutPidMap[o])
            mapped = mapped || editMapOutputPid(e) == from;
        if (!mapped && !IsPidUsedByOutput(o, from))
            continue;
        tsedit::RenamePidInTables(outputTables(*this, o), uint16_t(from), uint16_t(to));
        // The list lines are made from the map, so they are rebuilt once it holds the new PID.
        BuildPidListTexts(o);
        changed.push_back(o);
    }
    return changed;
}

// `pmt` must not be a record of another output: matching records there are freed before the copy
// is taken. The edited output is skipped, which keeps its own `pmt` alive throughout.
std::vector<int> TOutputPrograms::CopyPmtToOtherOutputs(int output, const TPmtInfo* pmt) {
    std::vector<int> changed;
    if (!pmt)
        return changed;
    const int number = PsiGet16(pmt->program_number);
    for (int o = 0; o < Outputs; ++o) {
        if (o == output)
            continue;
        bool any = false;
        for (TPmtInfo*& p : OutPmts[o])
            if (p && PsiGet16(p->program_number) == number) {
                FreePmt(p);
                // Each slot gets a copy of its own, because the model frees every output's records
                // separately.
                p = CopyPmt(pmt, false);
                any = true;
            }
        if (any)
            changed.push_back(o);
    }
    return changed;
}

std::vector<int> TOutputPrograms::CopyCaDataToOtherOutputs(int output, const TCatInfo* entry) {
    std::vector<int> changed;
    if (!entry)
        return changed;
    for (int o = 0; o < Outputs; ++o) {
        if (o == output)
            continue;
        bool any = false;
        for (TCatInfo* head : OutCatLists[o])
            for (TCatInfo* c = head; c; c = c->next)
                if (PsiGet16(c->ca_system_id) == PsiGet16(entry->ca_system_id) &&
                    PsiGet16(c->ca_pid) == PsiGet16(entry->ca_pid) && c->private_data && entry->private_data) {
                    c->private_length = entry->private_length;
                    std::memcpy(c->private_data, entry->private_data, entry->private_length);
                    any = true;
                }
        if (any)
            changed.push_back(o);
    }
    return changed;
}

void TOutputPrograms::SetNetworkId(int o, TNitInfo* nit, int networkId) {
    if (nit)
        PsiSet16(nit->network_id, uint16_t(networkId));
    // Runs even when `nit` is null, so the SDTs take the new id on an output without a NIT.
    for (TSdtInfo* sdt : OutSdts[o])
        if (sdt)
            PsiSet16(sdt->original_network_id, uint16_t(networkId));
}

void TOutputPrograms::SetOutputTsIds(int o, int tsId, int originalNetworkId) {
    tsedit::SetTsIdInTables(outputTables(*this, o), uint16_t(tsId), uint16_t(originalNetworkId));
}

TNitInfo* TOutputPrograms::ReplaceOutputNit(int o, const TNitInfo* source) {
    const TSdtInfo* sdt = OutSdts[o].empty() ? nullptr : OutSdts[o][0];
    TNitInfo* nit = source ? CopyNit(source, false) : new TNitInfo{};
    // The first SDT's id wins even over the one copied from `source`. Without an SDT a copy keeps
    // its source's id, and a new NIT gets the output number counted from 1: index 0 gives id 1.
    if (sdt)
        PsiSet16(nit->network_id, PsiGet16(sdt->original_network_id));
    else if (!source)
        PsiSet16(nit->network_id, uint16_t(o + 1));
    // Gives an empty list a slot, so that the replacement below always has an entry 0 to write;
    // further entries stay as they are.
    if (OutNits[o].empty())
        OutNits[o].push_back(nullptr);
    // Freed only now, after the copy was made, so `source` may be the very NIT being replaced.
    FreeNit(OutNits[o][0]);
    OutNits[o][0] = nit;
    return nit;
}

bool TOutputPrograms::AddCustomPid(int o, int input, int inputPid, int& outputPid) {
    // `outputPid` is passed by reference and may come back changed to the PID this input PID
    // already has, so the mapping and the caller must use the value as it stands after this call.
    if (IsOutputPidTaken(inputPid, outputPid, o, input))
        return false;
    AddOutputPidMapping(input, o, true, PidKindUser, QString(), outputPid, inputPid);
    return true;
}
