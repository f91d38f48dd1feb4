#pragma once
// Sections read back from a device into a channel editor (the scrambling
// multiplexer's and the IP-to-QAM unit's): one section into a channel's
// lists, and an output's packet memory parsed whole, each section once.
#include "devmgr/tseditors/ParsedRecords.h"

#include <QByteArray>

#include <cstdint>

class TChannelTsForm;

// The section (from its table_id) appended to the channel's list of its
// table (PAT with its transport_stream_id, CAT, PMT, NIT, SDT), its version
// the channel's. An output's records are noted in `parsed` (the window
// frees them) and its CAT loses the records the CA sets make. False for a
// table the editor does not keep.
bool ParseSectionIntoChannel(TChannelTsForm& editor, TParsedRecords& parsed, int channel, const QByteArray& section);

// An output channel's PAT, CAT, PMT, SDT and NIT lists emptied (what an
// earlier read parsed freed).
void ClearOutputSections(TChannelTsForm& editor, TParsedRecords& parsed, int channel);
// Output o of the window's editor (`tables` owns it) when its read-back
// did not come whole: its lists emptied and shown, so nothing another
// output or an earlier read left stands for its tables. False when there
// is no editor or no such output.
template <class Tables>
bool ClearOutputTables(Tables* tables, TParsedRecords& parsed, int o) {
    auto* editor = tables ? tables->Editor() : nullptr;
    if (!editor || o >= editor->OutputCount)
        return false;
    const int channel = editor->InputCount + o;
    ClearOutputSections(*editor, parsed, channel);
    tables->ShowChannelTables(channel);
    return true;
}
// An output channel's packets: its lists emptied, then each section parsed
// once (a run ends at the data's end too, null runs are skipped, the
// table_id follows the pointer field, PMT sections straight behind a PMT are
// taken too).
void ReadOutputSections(TChannelTsForm& editor, TParsedRecords& parsed, int channel, const uint8_t* packets,
                        int packetCount, int maxRunBytes);
