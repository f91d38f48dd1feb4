// The multi-function multiplexer's output read-back: the 49 PSI packets of
// an output read in seven blocks, parsed, and the output editor's checked
// programmes, CA entries and NIT restored from them.
#include "devmgr/devices/Multi_Fun_Mul.h"

#include "common/HexText.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/OutputPidRules.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "sectora/Sectora.h"

namespace {

constexpr int kBlockBytes = 7 * psi::kTsPacketSize;
constexpr int kPackets = 49;
// The read-back walks the first 44 packets into runs of at most this size.
constexpr int kWalkedPackets = 44;
constexpr int kRunBuffer = 1400;

// The output's tables as parsed; freed with it.
struct OutputTables {
    TPatInfo* pat = nullptr;
    int32_t tsId = 0;
    int32_t version = 0;
    TSdtInfo* sdt = nullptr;
    TCatInfo* cat = nullptr;
    TNitInfo* nit = nullptr;
    std::vector<TPmtInfo*> pmts;
    ~OutputTables() {
        FreePatList(pat);
        FreeSdt(sdt);
        FreeCatList(cat);
        FreeNit(nit);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
    }
};

void markDeep(plat::TTreeNode* node, int state, int image) {
    node->SetStateIndex(state);
    psi::SetNodeImageDeep(node, image);
}

} // namespace

void TForm_Multi_Fun_MuL::readOutputs(bool replyDue) {
    if (OutputCount <= 0 || OutputEditors.empty()) {
        OutputReadIndex = -1;
        EnableOperations(true);
        return;
    }
    OutputReadIndex = 0;
    ReadOutput(0, replyDue);
}

void TForm_Multi_Fun_MuL::ReadOutput(int output, bool replyDue) {
    EnableOperations(false);
    Log(WindowTexts.text("ReadOutChs").replace("%d", QString::number(output + 1)));
    PsiBlocksReceived = 0;
    OutputSelectionMissing = false;
    CurrentOutput = output;
    PsiBlocks.Begin(output);
    OutputPsiReading = true;
    QStringList commands = {"0101000511000001" + QStringLiteral("0") + QString::number(output)};
    for (int b = 0; b < 7; ++b)
        commands << "01020005111000010" + QString::number(b);
    // Only the completions that are due: the eight commands, and the one
    // of the reply being handled when there is one.
    OutstandingCount = int(commands.size()) + (replyDue ? 1 : 0);
    CommandQueue.AddStrings(commands);
}

void TForm_Multi_Fun_MuL::StorePsiBlock() {
    if (PsiBlocksReceived < 0 || PsiBlocksReceived >= 7)
        return;
    ++PsiBlocksReceived;
    // Placed as they come; parsed once the seventh is in and all came whole.
    PsiBlocks.TakeNext(7, CarriedBytes(RegisterImage, 0x1110).left(kBlockBytes));
}

void TForm_Multi_Fun_MuL::ParseOutputPsi() {
    if (CurrentOutput < 0 || CurrentOutput >= int(OutputEditors.size()))
        return;
    TTS_TFrom* e = OutputEditors[size_t(CurrentOutput)];
    OutputTables t;
    bool patOk = false;
    psi::TRunWalk walk;
    walk.packetCount = kPackets;
    walk.walkedPackets = kWalkedPackets;
    walk.maxRunBytes = kRunBuffer;
    // The section behind the header and a pointer field of 0, when it came
    // whole within its run.
    psi::WalkSections(reinterpret_cast<const uint8_t*>(PsiReadBuffer.constData()), walk,
                        [&](uint8_t tableId, QByteArrayView section) {
                            std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
                            int32_t version = 0;
                            switch (tableId) {
                            case 0x00:
                                FreePatList(t.pat);
                                patOk = ParsePAT(&t.version, s.data(), &t.pat, &t.tsId) != 0;
                                break;
                            case 0x01:
                                FreeCatList(t.cat);
                                psi::ParseCatSection(version, section, t.cat);
                                break;
                            case 0x02: {
                                TPmtInfo* pmt = nullptr;
                                ParsePMT(&version, s.data(), &pmt);
                                if (pmt)
                                    t.pmts.push_back(pmt);
                                break;
                            }
                            case 0x40:
                                FreeNit(t.nit);
                                ParseNIT(&version, s.data(), &t.nit);
                                break;
                            case 0x42:
                                FreeSdt(t.sdt);
                                ParseSDT(&t.version, s.data(), &t.sdt);
                                break;
                            default:
                                break;
                            }
                        });
    if (!patOk)
        return; // the editor stays as it was
    // Which programmes and CA entries the output carries is only in the
    // selection block: without the device's bytes the editor stays too.
    if (!SelectionCame[size_t(CurrentOutput)]) {
        OutputSelectionMissing = true;
        return;
    }
    e->PsiVersion = uint16_t(t.version);
    e->TransportStreamId = uint16_t(t.tsId);
    const uint8_t* block = OutputSelectionBlock.data() + 4;
    std::copy_n(block + 200 * CurrentOutput, 200, e->ProgramSelections.begin());
    std::copy_n(block + 812 + 50 * CurrentOutput, 50, e->CatSelections.begin());

    // Programmes: every one unchecked, then the selected pairs checked in
    // the order of the output's PAT.
    plat::TTreeNode* pmtGroup = e->GroupNode("PMT");
    if (!pmtGroup)
        return;
    for (int i = 0; i < pmtGroup->Count(); ++i) {
        HeldPairs.erase(8 * CurrentOutput + i);
        for (int p = 0; p < pmtGroup->Item(i)->Count(); ++p)
            markDeep(pmtGroup->Item(i)->Item(p), plat::csUnchecked, OutImageNotInUse);
    }
    // The n-th selected pair is the n-th programme of the output's PAT: a
    // pair whose node is gone still owns its entry.
    std::vector<const TPatInfo*> entries;
    for (const TPatInfo* p = t.pat; p; p = p->next)
        if (PsiGet16(p->program_number) != 0)
            entries.push_back(p);
    size_t selected = 0;
    for (int k = 0; k < 100 && selected < entries.size(); ++k) {
        const int input = e->ProgramSelections[size_t(2 * k)];
        const int position = e->ProgramSelections[size_t(2 * k + 1)];
        if (input == 0xFF || position == 0xFF)
            continue;
        const TPatInfo* next = entries[selected++];
        if (input >= pmtGroup->Count())
            continue;
        plat::TTreeNode* item = pmtGroup->Item(input);
        if (position >= item->Count())
            continue;
        plat::TTreeNode* program = item->Item(position);
        ProgramNodeData* data = e->ProgramDataOf(program);
        markDeep(program, plat::csChecked, OutImageInUse);
        const uint16_t number = PsiGet16(next->program_number);
        if (data) {
            FreePatList(data->OutputPat);
            data->OutputPat = CopyPatList(next, true);
            const TServiceInfo* service = t.sdt ? t.sdt->services : nullptr;
            while (service && PsiGet16(service->service_id) != number)
                service = service->next;
            if (service) {
                FreeServiceList(data->OutputService);
                data->OutputService = CopyServiceList(service, true, 0, 0);
                if (program->Count() > 0 && e->KindOf(program->Item(0)) == TOutNode::SdtGroup)
                    e->DeleteNode(program->Item(0));
                plat::TTreeNode* group = e->TSTreeView->Items.AddChildFirst(program, "SDT_Descriptors");
                group->SetStateIndex(0);
                psi::SetNodeImageDeep(group, OutImageInUse);
                for (const TDescriptorInfo* d = service->descriptors; d; d = d->next)
                    e->AddChildNode(group, psi::DescriptorTagName(d->descriptor_tag), OutImageInUse);
            }
            // A radio service goes out without its video (as the upload
            // leaves it out), so the output's streams pass over that child.
            const bool radio = psi::ServiceTypeOf(service) == 0x02;
            for (const TPmtInfo* pmt : t.pmts) {
                if (PsiGet16(pmt->program_number) != number)
                    continue;
                TPmtInfo* before = data->OutputPmt;
                data->OutputPmt = CopyPmt(pmt, false);
                TStreamInfo* out = data->OutputPmt->streams;
                // A child the output's streams do not reach keeps its own,
                // held from now on by the new PMT.
                TStreamInfo* kept = nullptr;
                TStreamInfo** keptTail = &kept;
                for (int c = 0; c < program->Count(); ++c) {
                    StreamNodeData* stream = e->StreamDataOf(program->Item(c));
                    if (!stream)
                        continue;
                    const bool passedOver = radio && stream->Input && stream->Input->stream_type == 0x02;
                    if (out && !passedOver) {
                        stream->Output = out;
                        out = out->next;
                    } else if (stream->Output) {
                        *keptTail = CopyStreamList(stream->Output, true);
                        stream->Output = *keptTail;
                        keptTail = &(*keptTail)->next;
                    }
                }
                TStreamInfo** end = &data->OutputPmt->streams;
                while (*end)
                    end = &(*end)->next;
                *end = kept;
                FreePmt(before);
                // As the device carries it now.
                for (const psi::TPidPair& p : e->ProgramPairs(program, data))
                    HeldPairs[8 * CurrentOutput + input].insert({p.input, p.output});
                break;
            }
        }
    }

    // CA entries: the earlier read-back's gone, the output's CAT checked.
    if (plat::TTreeNode* cat = e->GroupNode("CAT")) {
        for (int i = cat->Count() - 1; i >= 0; --i) {
            plat::TTreeNode* child = cat->Item(i);
            markDeep(child, plat::csUnchecked, OutImageNotInUse);
            if (child->Text().startsWith('9'))
                e->DeleteNode(child);
        }
        int i = 0;
        for (const TCatInfo* c = t.cat; c && i < 50; c = c->next, ++i) {
            const int at = e->CatSelections[size_t(i)];
            if (at >= cat->Count())
                continue;
            plat::TTreeNode* child = cat->Item(at);
            if (CatNodeData* data = e->CatDataOf(child)) {
                FreeCatList(data->Output);
                data->Output = CopyCatList(c, true);
            }
            markDeep(child, plat::csChecked, OutImageInUse);
        }
        cat->SetExpanded(true);
    }

    // The output's NIT as the one entry "9___".
    if (plat::TTreeNode* nitGroup = e->GroupNode("NIT")) {
        for (int i = nitGroup->Count() - 1; i >= 0; --i) {
            plat::TTreeNode* child = nitGroup->Item(i);
            markDeep(child, plat::csUnchecked, OutImageNotInUse);
            if (child->Text().startsWith('9'))
                e->DeleteNode(child);
        }
        if (t.nit) {
            ShowInputNit(e, 8, t.nit);
            plat::TTreeNode* entry = nitGroup->Item(nitGroup->Count() - 1);
            entry->SetStateIndex(plat::csChecked);
            e->TSTreeViewStateChange(entry);
        }
        nitGroup->SetExpanded(true);
    }
}
