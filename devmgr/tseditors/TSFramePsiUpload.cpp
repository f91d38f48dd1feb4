// The output editor's PSI upload: the checked programmes, CA entries and NIT
// as sections packed into the device's 49 slots, the PID tables of its
// inputs, the stream parameters, and the time refresh.
#include "devmgr/tseditors/TSFrame.h"

#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/SlotFit.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/StringGrid.h"
#include "sectora/Sectora.h"

#include <algorithm>

namespace {

// A selection takes two bytes of ProgramSelections, the input and the programme's position under
// it, so its 200 bytes hold 100 programmes.
constexpr int kMaxSelectedPrograms = 100;
// CatSelections holds one byte per checked entry, so this limit must stay equal to its size.
constexpr int kMaxSelectedCas = 50;

QString hex4(uint16_t v) {
    return hd::ToHex(v, 4);
}

// The upper three bits of the field are not part of the PID, so they are masked off: a field of
// 0xE100 gives PID 0x0100.
uint16_t pid13(const uint8_t (&b)[2]) {
    return PsiGet16(b) & 0x1FFF;
}

// ECM PID pairs of two descriptor lists walked side by side.
void addCaPairs(const TDescriptorInfo* in, const TDescriptorInfo* out, std::vector<psi::TPidPair>& pairs) {
    // Descriptors are paired by position alone, so both lists must keep the same order. The walk
    // ends with the shorter list, and an empty list gives no pairs.
    for (; in && out; in = in->next, out = out->next) {
        // 0x09 is the CA descriptor. A skipped place still moves both lists on, which keeps the
        // later descriptors aligned.
        if (in->descriptor_tag != 0x09 || out->descriptor_tag != 0x09)
            continue;
        const auto a = hd::ParseHex(psi::CaDescriptorPidHex(in), 4);
        const auto b = hd::ParseHex(psi::CaDescriptorPidHex(out), 4);
        if (a && b)
            pairs.push_back({uint16_t(*a), uint16_t(*b)});
    }
}

template <class T>
void append(T*& head, T* record) {
    // Walking the address of the link instead of the record lets an empty list take the same path
    // as a filled one. The record goes to the end, so lists keep the tree's order, and the list
    // owns it from then on.
    T** at = &head;
    while (*at)
        at = &(*at)->next;
    *at = record;
}

} // namespace

const std::vector<plat::TranslatedText>& TSFrameUploadTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"PsiTooManyPrograms", "本输出选中的节目超过 100 个。没有发送任何内容。",
         "More than 100 programmes are checked for this output. Nothing was sent."},
        {"PsiTooManyCas", "本输出选中的CA超过 50 个。没有发送任何内容。",
         "More than 50 CA entries are checked for this output. Nothing was sent."},
        {"PsiPairsLeftOut", "输入%1 到本输出的PID映射超过 256 个，以下未发送：%2",
         "Input %1 has more than 256 PID pairs for this output; these were left out: %2"},
        {"PsiSectionFailed", "无法生成本输出的 %1，该表未发送。", "The %1 of this output cannot be built; it was left out."},
    };
    return texts;
}

// Owns the copies of one upload attempt and frees them at its end, so a refused or repeated
// attempt needs no cleanup. PmtOwners and LeftOut only point at node data owned by the tree, so
// they are valid only while those nodes exist.
struct TTS_TFrom::UploadRecords {
    TPatInfo* Pat = nullptr;
    TCatInfo* Cat = nullptr;
    TSdtInfo* Sdt = nullptr;
    std::vector<TPmtInfo*> Pmts;
    std::vector<const ProgramNodeData*> PmtOwners; // one a PMT, same order
    // Must be filled before the Build methods run, since they consult it to skip programmes.
    TProgramsLeftOut LeftOut;
    TNitInfo* Nit = nullptr;
    // Counts every checked programme, including those in LeftOut.
    int Programs = 0;
    std::array<uint8_t, 50> CatSelections{};

    UploadRecords() = default;
    // A copy would free the same lists a second time.
    UploadRecords(const UploadRecords&) = delete;
    UploadRecords& operator=(const UploadRecords&) = delete;
    ~UploadRecords() {
        FreePatList(Pat);
        FreeCatList(Cat);
        FreeSdt(Sdt);
        for (TPmtInfo*& p : Pmts)
            FreePmt(p);
        FreeNit(Nit);
    }
};

// Visits inputs in tree order and the programmes within each in child order; the PAT, SDT and PMT
// lists all get their order from here. Without a "PMT" group nothing is visited.
void TTS_TFrom::forEachCheckedProgram(const std::function<void(plat::TTreeNode*, ProgramNodeData*)>& f) {
    plat::TTreeNode* pmtGroup = GroupNode("PMT");
    for (int i = 0; pmtGroup && i < pmtGroup->Count(); ++i) {
        plat::TTreeNode* input = pmtGroup->Item(i);
        for (int j = 0; j < input->Count(); ++j) {
            plat::TTreeNode* program = input->Item(j);
            if (ProgramNodeData* data = ProgramDataOf(program); data && program->StateIndex() == plat::csChecked)
                f(program, data);
        }
    }
}

// Programmes are recognised by the address of their node data, not by number, so two inputs that
// carry the same programme number stay distinct.
void TTS_TFrom::forEachSentProgram(const UploadRecords& r,
                                   const std::function<void(plat::TTreeNode*, ProgramNodeData*)>& f) {
    forEachCheckedProgram([&r, &f](plat::TTreeNode* program, ProgramNodeData* data) {
        if (!r.LeftOut.count(data))
            f(program, data);
    });
}

// Counting comes before the LeftOut test, so the limit applies to what the operator checked and
// not to what finally goes out: 100 passes, 101 is refused, whichever programmes are left out.
bool TTS_TFrom::BuildPatList(UploadRecords& r) {
    forEachCheckedProgram([&r](plat::TTreeNode*, ProgramNodeData* data) {
        ++r.Programs;
        if (data->OutputPat && !r.LeftOut.count(data))
            append(r.Pat, CopyPatList(data->OutputPat, true));
    });
    return r.Programs <= kMaxSelectedPrograms;
}

// The SDT record is made even when no programme is sent, so an SDT section is attempted in each
// section list.
void TTS_TFrom::BuildServiceList(UploadRecords& r) {
    // Built afresh for every upload.
    r.Sdt = new TSdtInfo{};
    PsiSet16(r.Sdt->transport_stream_id, TransportStreamId);
    PsiSet16(r.Sdt->original_network_id, OriginalNetworkId);
    forEachSentProgram(r, [&r](plat::TTreeNode*, ProgramNodeData* data) {
        if (data->OutputService)
            append(r.Sdt->services, CopyServiceList(data->OutputService, true, 0, 0));
    });
}

void TTS_TFrom::BuildPmtList(UploadRecords& r) {
    forEachSentProgram(r, [this, &r](plat::TTreeNode* program, ProgramNodeData* data) {
        if (!data->OutputPmt)
            return;
        // The output PMT's streams are its stream children's, in child
        // order; a radio service carries no MPEG-2 video.
        const bool radio = psi::ServiceTypeOf(data->OutputService) == 0x02;
        // The streams are rebuilt from the child nodes below, while the programme-level
        // descriptors come from the output PMT's own list.
        TPmtInfo* pmt = CopyPmt(data->OutputPmt, true);
        pmt->descriptors = CopyDescriptorList(data->OutputPmt->descriptors, false);
        for (int k = 0; k < program->Count(); ++k) {
            if (KindOf(program->Item(k)) != TOutNode::Stream)
                continue;
            const StreamNodeData* s = StreamDataOf(program->Item(k));
            // ProgramPairs applies the same radio rule. The two must change together, or the PMT
            // and the PID table would disagree about the video stream.
            if (!s || !s->Output || (radio && s->Output->stream_type == 0x02))
                continue;
            append(pmt->streams, CopyStreamList(s->Output, true));
        }
        // Both lists grow in the same step, because collectSentRecords uses one index to get from
        // a PMT back to its programme.
        r.Pmts.push_back(pmt);
        r.PmtOwners.push_back(data);
    });
}

bool TTS_TFrom::BuildCatList(UploadRecords& r) {
    // Unused places stay 0xFF. With the first and fourth entries of the group checked, the array
    // reads 00 03 FF FF and so on.
    r.CatSelections.fill(0xFF);
    int cats = 0;
    plat::TTreeNode* catGroup = GroupNode("CAT");
    for (int i = 0; catGroup && i < catGroup->Count(); ++i) {
        plat::TTreeNode* entry = catGroup->Item(i);
        const CatNodeData* data = CatDataOf(entry);
        if (entry->StateIndex() != plat::csChecked || !data || !data->Output)
            continue;
        // Tested before the write, so a 51st entry is refused without touching memory past the
        // array.
        if (cats >= kMaxSelectedCas)
            return false;
        r.CatSelections[cats++] = uint8_t(i);
        append(r.Cat, CopyCatList(data->Output, true));
    }
    return true;
}

// Only the first checked entry with a NIT record is used; the loop stops as soon as r.Nit is set.
void TTS_TFrom::BuildNitList(UploadRecords& r) {
    plat::TTreeNode* nitGroup = GroupNode("NIT");
    for (int i = 0; nitGroup && i < nitGroup->Count() && !r.Nit; ++i) {
        plat::TTreeNode* entry = nitGroup->Item(i);
        const NitNodeData* data = NitDataOf(entry);
        if (entry->StateIndex() == plat::csChecked && data && data->Nit)
            r.Nit = CopyNit(data->Nit, false);
    }
}

// Both limits are tested before the services, PMTs and NIT are copied. On a refusal the records
// are only partly filled and must not be used for sections.
QString TTS_TFrom::collectRecords(UploadRecords& r) {
    if (!BuildPatList(r))
        return QStringLiteral("PsiTooManyPrograms");
    if (!BuildCatList(r))
        return QStringLiteral("PsiTooManyCas");
    BuildServiceList(r);
    BuildPmtList(r);
    BuildNitList(r);
    return QString();
}

void TTS_TFrom::addBuilt(QStringList& list, const QString& entry, const char* table, TLeftOut& leftOut) const {
    // A table that cannot be built is left out alone; the rest goes on.
    if (entry.isEmpty()) {
        // LastSectionSize tells of the library's latest build, so this must run straight after the
        // failed one; another build in between would put a wrong size in the message.
        leftOut.push_back({QString::fromLatin1(table), LastSectionSize()});
        return;
    }
    list << entry;
}

void TTS_TFrom::AddPatSection(QStringList& list, const UploadRecords& r) const {
    // A PAT the library refuses is left out without a word, as the device's.
    const QString pat = psi::CreateUploadPatHex(r.Pat, PsiVersion, TransportStreamId);
    if (!pat.isEmpty())
        list << pat;
}

void TTS_TFrom::AddSdtSection(QStringList& list, const UploadRecords& r, TLeftOut& leftOut) const {
    addBuilt(list, psi::CreateSdtHex(r.Sdt, PsiVersion), "SDT", leftOut);
}

void TTS_TFrom::AddCatSection(QStringList& list, const UploadRecords& r, TLeftOut& leftOut) const {
    addBuilt(list, psi::CreateCatHex(r.Cat, PsiVersion), "CAT", leftOut);
}

void TTS_TFrom::AddPmtSection(QStringList& list, const UploadRecords& r, const TPmtInfo* pmt,
                              TLeftOut& leftOut) const {
    // The PAT list goes along because the PMT's own PID is looked up there by programme number.
    addBuilt(list, psi::CreateUploadPmtHex(r.Pat, pmt, PsiVersion), "PMT", leftOut);
}

void TTS_TFrom::AddNitSection(QStringList& list, const UploadRecords& r, TLeftOut& leftOut) const {
    addBuilt(list, psi::CreateNitHex(r.Nit, PsiVersion, OriginalNetworkId), "NIT", leftOut);
}

void TTS_TFrom::AddTdtPacket(QStringList& list, int hours) const {
    list << psi::TdtPacketHex(hours);
}

void TTS_TFrom::AddTotPacket(QStringList& list, int hours, bool afterTdt) const {
    list << psi::TotPacketHex(hours, afterTdt);
}

// The order matters to Timer1Timer, which finds the time packets by counting from the end: TDT and
// TOT must stay last, with TOT after TDT.
QStringList TTS_TFrom::buildSectionList(const UploadRecords& r, int hours, bool tdt, bool tot,
                                        TLeftOut& leftOut) const {
    QStringList list;
    // Tests the count of checked programmes, not r.Pat, so a PAT is attempted even when each of
    // them is left out and the list is null.
    if (r.Programs > 0)
        AddPatSection(list, r);
    AddSdtSection(list, r, leftOut);
    if (r.Cat)
        AddCatSection(list, r, leftOut);
    for (const TPmtInfo* pmt : r.Pmts)
        AddPmtSection(list, r, pmt, leftOut);
    // Merging comes before the NIT and time packets are added, so each of those remains an entry
    // of its own and a time packet can later be replaced by position.
    psi::MergeSamePidSections(list);
    if (r.Nit)
        AddNitSection(list, r, leftOut);
    if (tdt)
        AddTdtPacket(list, hours);
    if (tot)
        AddTotPacket(list, hours, tdt);
    return list;
}

// Works by trial: PlanUpload proposes a set of programmes, the callback builds the records and
// sections for it and reports how they fit the slots. The records returned and the contents of
// `sections` are those of the last trial.
std::unique_ptr<TTS_TFrom::UploadRecords> TTS_TFrom::collectSentRecords(int hours, bool tdt, bool tot,
                                                                        QStringList& sections, TLeftOut& leftOut,
                                                                        QString& refusal) {
    // Without its PAT entry, or a PMT of its own number, a programme's PMT
    // cannot go out (it would take PID 0, over the PAT).
    TProgramsLeftOut out;
    // These programmes never become candidates, and each trial starts with them already left out.
    forEachCheckedProgram([&out](plat::TTreeNode*, ProgramNodeData* data) {
        if (!data->OutputPat || !data->OutputPmt ||
            PsiGet16(data->OutputPat->program_number) != PsiGet16(data->OutputPmt->program_number))
            out.insert(data);
    });
    // The upload's plan over the programmes that bring a PMT: one whose PMT
    // cannot be built or finds no slot is left out whole.
    std::vector<const ProgramNodeData*> candidates;
    // Runs parallel to `candidates`. The shared index k identifies a programme in the pieces'
    // dependents, in the sets PlanUpload passes and in the PMT list given to SlotTrial.
    std::vector<plat::TTreeNode*> candidateNodes;
    forEachCheckedProgram([&](plat::TTreeNode* program, ProgramNodeData* data) {
        if (out.count(data))
            return;
        candidates.push_back(data);
        candidateNodes.push_back(program);
    });
    // An input's PID table that stays out takes along the programmes of that
    // input whose pairs the device's table does not already route.
    std::vector<hd::TUploadPiece> pieces;
    if (plat::TTreeNode* pmtGroup = PidTableGoes ? GroupNode("PMT") : nullptr)
        for (int i = 0; i < pmtGroup->Count(); ++i) {
            // Dependents are listed only for a table that stays out. If input 0's table stays out,
            // candidates 0 and 1 belong to it and the device holds the pairs of 0, the list is
            // just {1}. Without DeviceHoldsPairs both are listed.
            hd::TUploadPiece table{PidTableGoes(i), {}};
            for (size_t k = 0; !table.goes && k < candidates.size(); ++k)
                if (InputIndexOf(candidateNodes[k]) == i &&
                    !(DeviceHoldsPairs && DeviceHoldsPairs(i, ProgramPairs(candidateNodes[k], candidates[k]))))
                    table.dependents.push_back(k);
            pieces.push_back(std::move(table));
        }
    std::unique_ptr<UploadRecords> r;
    bool first = true;
    // Each trial starts from fresh records; assigning them frees those of the trial before.
    hd::PlanUpload(candidates.size(), pieces, [&](const std::vector<size_t>& sent) {
        r = std::make_unique<UploadRecords>();
        r->LeftOut = out;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (std::find(sent.begin(), sent.end(), k) == sent.end())
                r->LeftOut.insert(candidates[k]);
        // The limits count all checked entries, so a smaller set of programmes cannot lift a
        // refusal.
        refusal = collectRecords(*r);
        if (!refusal.isEmpty())
            return hd::TPlanTrial{};
        TLeftOut pass;
        sections = buildSectionList(*r, hours, tdt, tot, pass);
        // Each table is told once, with the first trial's figures.
        for (const auto& entry : pass)
            if (first || std::none_of(leftOut.begin(), leftOut.end(),
                                      [&entry](const auto& told) { return told.first == entry.first; }))
                leftOut.push_back(entry);
        first = false;
        // Fitting works on a copy, so the caller gets the complete section list; packSlots fits it
        // again when it packs.
        QStringList fitted = sections;
        const TSlotsLeftOut left = FitSlots(fitted, psi::kPsiSlotCount);
        std::vector<std::pair<size_t, uint16_t>> pmts;
        // Each PMT that was built is reported with its candidate index and programme number, so
        // that SlotTrial can relate the fitted entries to programmes.
        for (size_t k = 0; k < r->Pmts.size(); ++k)
            pmts.emplace_back(size_t(std::find(candidates.begin(), candidates.end(), r->PmtOwners[k]) -
                                     candidates.begin()),
                              PsiGet16(r->Pmts[k]->program_number));
        return SlotTrial(pmts, fitted, left);
    });
    if (!refusal.isEmpty())
        return nullptr;
    return r;
}

// Names a programme by its output number, else its input number, else the node's text, since a
// missing output PAT entry is itself a reason for being left out.
QStringList TTS_TFrom::programsLeftOutNames(const UploadRecords& r) {
    QStringList names;
    forEachCheckedProgram([&r, &names](plat::TTreeNode* program, ProgramNodeData* data) {
        if (!r.LeftOut.count(data))
            return;
        if (data->OutputPat)
            names << QString::number(PsiGet16(data->OutputPat->program_number));
        else if (data->InputPat)
            names << QString::number(PsiGet16(data->InputPat->program_number));
        else
            names << program->Text();
    });
    return names;
}

// Takes the entries by value, so trimming them to the slots leaves the caller's LastSectionList
// whole.
QStringList TTS_TFrom::packSlots(QStringList entries) const {
    // What the slots cannot take is left out alone; the rest keeps its order.
    FitSlots(entries, psi::kPsiSlotCount);
    return psi::PackPsiSlots(entries, BlockRegister, SlotTableRegister, BitmapRegister, slotOptions());
}

// Order is PCR, programme-level CA, then each stream followed by its own CA pairs. A pair can
// occur twice, for example when the PCR travels on the video PID.
std::vector<psi::TPidPair> TTS_TFrom::ProgramPairs(plat::TTreeNode* program, const ProgramNodeData* data) const {
    std::vector<psi::TPidPair> pairs;
    if (data->InputPmt && data->OutputPmt) {
        pairs.push_back({pid13(data->InputPmt->pcr_pid), pid13(data->OutputPmt->pcr_pid)});
        addCaPairs(data->InputPmt->descriptors, data->OutputPmt->descriptors, pairs);
    }
    const bool radio = psi::ServiceTypeOf(data->OutputService) == 0x02;
    for (int k = 0; k < program->Count(); ++k) {
        if (KindOf(program->Item(k)) != TOutNode::Stream)
            continue;
        const StreamNodeData* s = StreamDataOf(program->Item(k));
        if (!s || !s->Input || !s->Output || (radio && s->Output->stream_type == 0x02))
            continue;
        pairs.push_back({pid13(s->Input->elementary_pid), pid13(s->Output->elementary_pid)});
        addCaPairs(s->Input->descriptors, s->Output->descriptors, pairs);
    }
    return pairs;
}

// Gathers one input's pairs from programmes, then CA entries, then the remap grid. `selection`
// runs on across inputs, so the caller must start it at 0 and go through the inputs in order.
std::vector<psi::TPidPair> TTS_TFrom::pidPairsOf(int input, int& selection, const TProgramsLeftOut& programsLeftOut) {
    std::vector<psi::TPidPair> pairs;
    plat::TTreeNode* inputNode = InputNode(input);
    for (int j = 0; inputNode && j < inputNode->Count(); ++j) {
        plat::TTreeNode* program = inputNode->Item(j);
        const ProgramNodeData* data = ProgramDataOf(program);
        if (program->StateIndex() != plat::csChecked || !data || programsLeftOut.count(data))
            continue;
        // If the third selected programme is the fifth node of the second input, bytes 4 and 5
        // become 01 04. The bound keeps the writes inside the 200 bytes.
        if (selection < kMaxSelectedPrograms) {
            ProgramSelections[2 * selection] = uint8_t(input);
            ProgramSelections[2 * selection + 1] = uint8_t(j);
        }
        ++selection;
        const std::vector<psi::TPidPair> own = ProgramPairs(program, data);
        pairs.insert(pairs.end(), own.begin(), own.end());
    }
    if (plat::TTreeNode* catGroup = GroupNode("CAT"))
        for (int i = 0; i < catGroup->Count(); ++i) {
            plat::TTreeNode* entry = catGroup->Item(i);
            const CatNodeData* data = CatDataOf(entry);
            if (entry->StateIndex() == plat::csChecked && InputIndexOf(entry) == input && data && data->Input &&
                data->Output)
                pairs.push_back({pid13(data->Input->ca_pid), pid13(data->Output->ca_pid)});
        }
    // The grid counts outputs and inputs from 1; its last row is the empty
    // entry row. Rows outside the PID range are left out.
    for (int row = 1; RemapGrid && row <= RemapGrid->RowCount() - 2; ++row) {
        if (RemapGrid->Cells(0, row).trimmed() != QString::number(OutputIndex + 1) ||
            RemapGrid->Cells(1, row).trimmed() != QString::number(input + 1))
            continue;
        const auto oldPid = hd::ParseHex(RemapGrid->Cells(2, row).trimmed(), 4);
        const auto newPid = hd::ParseHex(RemapGrid->Cells(3, row).trimmed(), 4);
        // PID 0x1FFF belongs to null packets, hence the limit of 0x1FFE. Adding 0xA000 sets only
        // bits above the 13-bit PID, so 0x0100 becomes 0xA100 and the PID itself is unchanged.
        if (oldPid && newPid && *oldPid <= 0x1FFE && *newPid <= 0x1FFE)
            pairs.push_back({uint16_t(0xA000 + *oldPid), uint16_t(0xA000 + *newPid)});
    }
    return pairs;
}

void TTS_TFrom::AddPidTableCommands(QStringList& commands, QStringList& leftOut,
                                    const TProgramsLeftOut& programsLeftOut) {
    // 0xFF marks a free place, and clearing first removes the selections of an earlier, longer
    // upload.
    ProgramSelections.fill(0xFF);
    int selection = 0;
    plat::TTreeNode* pmtGroup = GroupNode("PMT");
    for (int i = 0; pmtGroup && i < pmtGroup->Count(); ++i) {
        std::vector<psi::TPidPair> pairs = pidPairsOf(i, selection, programsLeftOut);
        // The table holds 256 pairs: the first go out, the others are named.
        if (pairs.size() > size_t(psi::kMaxPidPairs)) {
            QStringList names;
            for (size_t k = psi::kMaxPidPairs; k < pairs.size(); ++k)
                names << hex4(pairs[k].input) + "->" + hex4(pairs[k].output);
            leftOut << Text("PsiPairsLeftOut").arg(i + 1).arg(names.join(QStringLiteral(", ")));
            pairs.resize(psi::kMaxPidPairs);
        }
        // An input without pairs still gets its command.
        commands << psi::PidTableCommand(PidTableRegister, OutputIndex, i, pairs);
    }
}

bool TTS_TFrom::BuildPsiUpload(QStringList* told) {
    const uint16_t oldVersion = PsiVersion;
    // The version field of a PSI section has five bits, so 31 is followed by 0. It must advance
    // before the sections are built, because they carry it.
    PsiVersion = PsiVersion + 1 > 31 ? 0 : PsiVersion + 1;
    const int hours = Glob ? Glob->GetDateDif() : 0;
    const bool tdt = CheckBox1->Checked();
    const bool tot = CheckBox2->Checked();
    TLeftOut leftOut;
    QStringList sections;
    QString tooMany;
    const std::unique_ptr<UploadRecords> built = collectSentRecords(hours, tdt, tot, sections, leftOut, tooMany);
    if (!built) {
        // A refused upload uses up no version number, and the commands, selections and section
        // list of the last upload stay as they were.
        PsiVersion = oldVersion;
        ShowMessage(tooMany);
        return false;
    }
    const UploadRecords& records = *built;
    QStringList commands;
    QStringList pairsLeftOut;
    AddPidTableCommands(commands, pairsLeftOut, records.LeftOut);

    // These fields must be set before packSlots, which reads TdtInserted through slotOptions; the
    // timer later relies on them to match LastSectionList.
    TdtInserted = tdt;
    TotInserted = tot;
    TimeDifference = hours;
    CatSelections = records.CatSelections;
    LastSectionList = sections;
    UploadCommands = packSlots(sections);
    UploadCommands << commands;
    UploadCommands << QStringLiteral("01010006") + OnidRegister + QStringLiteral("0002") + hex4(OriginalNetworkId);
    // The 0004 agrees with the four bytes of the value, as 0002 does for the two-byte ids. A rate
    // of 38014 is written as 0000947E.
    UploadCommands << QStringLiteral("01010008") + RateRegister + QStringLiteral("0004") + hd::ToHex(OutputRate, 8);
    UploadCommands << QStringLiteral("01010006") + TsIdRegister + QStringLiteral("0002") + hex4(TransportStreamId);
    // Needs LastSectionList and the time flags from above, so that a later refresh repeats just
    // what this upload carried.
    BuildTimeRefreshUpload();
    // What was left out, told once the rest is ready to go.
    QStringList texts;
    for (const auto& [table, size] : leftOut)
        texts << (size > hd::kMaxSectionBytes
                      ? hd::SectionTooLongMessage(table, size).text(siLang_TS_TFrom.isChinese())
                      : Text("PsiSectionFailed").arg(table));
    const QStringList programs = programsLeftOutNames(records);
    if (!programs.isEmpty())
        texts << hd::ProgramsLeftOutMessage(programs).text(siLang_TS_TFrom.isChinese());
    texts << pairsLeftOut;
    if (told)
        *told << texts;
    else if (!texts.isEmpty())
        plat::messageBox(texts.join(QLatin1Char('\n')), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Error, plat::MsgButtons::OK, this);
    return true;
}

QByteArray TTS_TFrom::SlotContent() {
    const uint16_t version = PsiVersion, tsId = TransportStreamId, networkId = OriginalNetworkId;
    // The section builders read these fields directly, so they are zeroed for the call and put
    // back afterwards. Without this, two equal selections would differ after each upload because
    // of the version.
    PsiVersion = 0, TransportStreamId = 0, OriginalNetworkId = 0;
    TLeftOut leftOut;
    QStringList sections;
    QString refusal;
    collectSentRecords(0, false, false, sections, leftOut, refusal);
    PsiVersion = version, TransportStreamId = tsId, OriginalNetworkId = networkId;
    // The refusal key comes first, so a selection over a limit does not compare equal to one that
    // merely yields no sections.
    return (refusal + QLatin1Char('|') + sections.join(QLatin1Char('|'))).toLatin1();
}

void TTS_TFrom::FillNullPacket(uint8_t (&buffer)[188]) {
    psi::NullPacketHex(buffer);
}

psi::TSlotOptions TTS_TFrom::slotOptions() const {
    psi::TSlotOptions options;
    options.tdtInserted = TdtInserted;
    uint8_t packet[188];
    FillNullPacket(packet);
    // The 188 bytes become 376 hex digits.
    options.nullPacket = hd::BytesToHex(QByteArrayView(packet, sizeof packet));
    return options;
}

void TTS_TFrom::RebuildSectionList() {
    if (PsiVersion > 31)
        PsiVersion = 0;
    TLeftOut leftOut;
    QStringList sections;
    QString tooMany;
    // Nothing is shown from a timer: what cannot be built is left out.
    if (!collectSentRecords(TimeDifference, TdtInserted, TotInserted, sections, leftOut, tooMany))
        sections.clear();
    // After a refusal the list is empty, which makes Timer1Timer return without sending.
    LastSectionList = sections;
}

void TTS_TFrom::BuildTimeRefreshUpload() {
    TimeRefreshCommands = packSlots(LastSectionList);
}

void TTS_TFrom::Timer1Timer() {
    // Normally the list of the last upload is reused, so edits made in the tree since then are not
    // sent by the timer. Only an empty list is built from the tree.
    if (LastSectionList.isEmpty())
        RebuildSectionList();
    if (LastSectionList.isEmpty())
        return;
    const int n = int(LastSectionList.size());
    if (TdtInserted) {
        // With six entries and both packets on, TDT is at index 4 and TOT at 5; with TDT alone it
        // is at 5. This holds only while the flags are those the list was built with.
        const int at = TotInserted ? n - 2 : n - 1;
        if (at >= 0)
            LastSectionList[at] = psi::TdtPacketHex(TimeDifference);
    }
    if (TotInserted)
        LastSectionList[n - 1] = psi::TotPacketHex(TimeDifference, TdtInserted);
    // With neither time packet on, nothing in the list has changed and nothing is sent.
    if (TdtInserted || TotInserted) {
        // The commands must be repacked before the click, or the slots would go out with the old
        // time.
        BuildTimeRefreshUpload();
        Button12->Click();
    }
}
