/*
 * Turns sections read back from a device into records in a channel editor's lists. A read first
 * empties the output's lists and frees the records noted for it earlier, then walks the packets
 * and hands each section found to the parser. The table id picks the list, and an output's records
 * go both into the editor's lists and into the shared `parsed` notes, through which the next clear
 * frees them.
 */
#include "devmgr/devices/OutputSectionReadBack.h"

#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/tseditors/ChannelTsForm.h"

bool ParseSectionIntoChannel(TChannelTsForm& editor, TParsedRecords& parsed, int channel, const QByteArray& section) {
    if (channel < 0 || channel >= editor.ChannelCount() || channel >= int(editor.PatLists.size()))
        return false;
    // What is parsed into an output is the window's to free.
    const bool output = editor.IsOutputChannel(channel);
    TParsedSection p = ParseInputSection(section);
    switch (p.tableId) {
    case 0x00:
        editor.PatLists[channel].push_back(p.pat);
        // Pushed together with the PAT, so that both lists grow in step.
        editor.PatTsIds[channel].push_back(uint32_t(p.tsId));
        if (output)
            parsed.Note(channel, p.pat);
        break;
    case 0x42:
        editor.SdtActual[channel].push_back(p.sdt);
        if (output)
            parsed.Note(channel, p.sdt);
        break;
    case 0x01:
        // Walking by the address of each link lets the head record be cut out like any other.
        if (output) {
            // The CA sets' own records are the editor's to add.
            for (TCatInfo** link = &p.cat; *link;) {
                if (!editor.IsConfiguredCaDescriptor(*link)) {
                    link = &(*link)->next;
                    continue;
                }
                TCatInfo* gone = *link;
                *link = gone->next;
                // Detached first, so that freeing this record leaves the rest of the chain alone.
                gone->next = nullptr;
                FreeCatList(gone);
            }
            // When every record was a configured one, nothing is listed or noted, but the version
            // below is still taken.
            if (!p.cat)
                break;
            parsed.Note(channel, p.cat);
        }
        editor.CatLists[channel].push_back(p.cat);
        break;
    case 0x40:
        editor.NitActual[channel].push_back(p.nit);
        if (output)
            parsed.Note(channel, p.nit);
        break;
    case 0x02:
        editor.PmtLists[channel].push_back(p.pmt);
        if (output)
            parsed.Note(channel, p.pmt);
        break;
    default: return false;
    }
    // One version per channel, so the last section parsed decides it.
    if (channel < int(editor.Versions.size()))
        editor.Versions[channel] = uint32_t(p.version & 0x1F);
    return true;
}

void ClearOutputSections(TChannelTsForm& editor, TParsedRecords& parsed, int channel) {
    // The lists are emptied before the noted records are freed, so none is left pointing at freed
    // memory.
    for (auto clear : {&TChannelTsForm::ClearPatTable, &TChannelTsForm::ClearCatTable, &TChannelTsForm::ClearPmtTable,
                       &TChannelTsForm::ClearSdtActualTable, &TChannelTsForm::ClearNitActualTable,
                       &TChannelTsForm::ClearChannelTsIds})
        (editor.*clear)(channel);
    parsed.Free(channel, editor.KeptCopies);
}

void ReadOutputSections(TChannelTsForm& editor, TParsedRecords& parsed, int channel, const uint8_t* packets,
                        int packetCount, int maxRunBytes) {
    // A second read replaces what the first gave.
    ClearOutputSections(editor, parsed, channel);
    psi::TRunWalk walk;
    walk.packetCount = walk.walkedPackets = packetCount;
    walk.maxRunBytes = maxRunBytes;
    walk.dataEndClosesRun = true;
    walk.skipNullRuns = true;
    walk.usePointerField = true;
    walk.followPmts = true;
    psi::WalkSections(packets, walk, [&](uint8_t, QByteArrayView section) {
        ParseSectionIntoChannel(editor, parsed, channel, section.toByteArray());
    });
}
