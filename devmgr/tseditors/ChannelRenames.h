#pragma once
// Renames inside one channel of the transport-stream editor's tables: a
// program number or a PID changes in every table of the channel that carries
// it, and in the output's program map and remap entries, so the tables keep
// agreeing with one another.
#include "devmgr/tseditors/ProgramTransfer.h"

#include <cstdint>

namespace tsedit {

// The tables of one channel that a rename walks; a null member is passed over.
struct TChannelTables {
    PPAT_INFOS* Pats = nullptr;
    PPMT_INFOS* Pmts = nullptr;
    PSDT_INFOS* Sdts = nullptr; // actual
    PCAT_INFOS* Cats = nullptr;
    PNIT_INFOS* Nits = nullptr; // actual
    std::vector<uint32_t>* TsIds = nullptr;
    TProgramMap* Programs = nullptr;
    TPIDS* PidMap = nullptr;
};
// Every PAT entry, PMT and service numbered `from`, and the output numbers
// of the program map.
void RenumberInTables(const TChannelTables& t, uint16_t from, uint16_t to);
// Every PAT entry, PCR, stream, CA descriptor and CA record on PID `from`,
// and the output PIDs of the map; 1FFF is never replaced.
void RenamePidInTables(const TChannelTables& t, uint16_t from, uint16_t to);
// The SDTs' TS id and original network id, the PAT TS ids and the NITs'
// network id.
void SetTsIdInTables(const TChannelTables& t, uint16_t tsId, uint16_t originalNetworkId);

// Which tables share a program number: the PAT, PMTs and SDT-actual
// services, or the SDT-other services.
enum class TNumberScope { Actual, Other };

bool IsProgramNumberUsed(const TTsEditorData& d, int channel, TNumberScope scope, uint16_t number);
// Actual: every PAT entry, PMT and SDT-actual service numbered `from`, the
// output program numbers of the channel's program map and, with scrambling,
// the output's CA associations of the program. Other: the
// services numbered `from` of the SDT-other sections of transport stream
// `tsId`.
void RenumberProgram(TTsEditorData& d, int channel, TNumberScope scope, uint16_t from, uint16_t tsId, uint16_t to);

// Every PAT entry, PCR, stream, CA descriptor and CA record of the channel
// on PID `from`, the output PIDs of its remap entries and, with scrambling,
// the streams of the output's CA associations, move to `to`. The null PID
// 1FFF is never replaced.
void RenamePid(TTsEditorData& d, int channel, uint16_t from, uint16_t to);
// An output's user pass-through entry (kind 33) sends out this PID.
bool IsUserPassedPid(const TTsEditorData& d, int channel, uint16_t pid);

// One TS id and original network id for a whole channel: its SDT-actual
// sections, its PAT TS ids and the network id of its NIT-actual sections.
void SetChannelTsId(TTsEditorData& d, int channel, uint16_t tsId, uint16_t originalNetworkId);

} // namespace tsedit
