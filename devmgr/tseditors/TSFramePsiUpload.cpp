// The output editor's PSI upload: the checked programmes, CA entries and NIT
// as sections packed into the device's 49 slots, the PID tables of its
// inputs, the stream parameters, and the time refresh.
#include "devmgr/tseditors/TSFrame.h"

#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/StringGrid.h"
#include "sectora/Sectora.h"

namespace {

constexpr int kMaxSelectedPrograms = 100;
constexpr int kMaxSelectedCas = 50;

QString hex4(uint16_t v) {
    return hd::ToHex(v, 4);
}

uint16_t pid13(const uint8_t (&b)[2]) {
    return PsiGet16(b) & 0x1FFF;
}

// ECM PID pairs of two descriptor lists walked side by side.
void addCaPairs(const TDescriptorInfo* in, const TDescriptorInfo* out, std::vector<psi::TPidPair>& pairs) {
    for (; in && out; in = in->next, out = out->next) {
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
    T** at = &head;
    while (*at)
        at = &(*at)->next;
    *at = record;
}

} // namespace

const std::vector<plat::TranslatedText>& TSFrameUploadTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"PsiSlotsFull", "本输出的表需要 %1 个包，设备只能存放 49 个包。没有发送任何内容。",
         "The tables of this output need %1 packets; the device holds 49. Nothing was sent."},
        {"PsiEntryTooLong", "本输出的一个表需要 %1 个包，设备每个表最多 9 个包。没有发送任何内容。",
         "A table of this output needs %1 packets; the device takes at most 9 per table. Nothing was sent."},
        {"PsiTooManyPrograms", "本输出选中的节目超过 100 个。没有发送任何内容。",
         "More than 100 programmes are checked for this output. Nothing was sent."},
        {"PsiTooManyCas", "本输出选中的CA超过 50 个。没有发送任何内容。",
         "More than 50 CA entries are checked for this output. Nothing was sent."},
        {"PsiTooManyPairs", "输入%1 到本输出的PID映射超过 256 个。没有发送任何内容。",
         "Input %1 has more than 256 PID pairs for this output. Nothing was sent."},
        {"PsiSectionFailed", "无法生成本输出的 %1。没有发送任何内容。",
         "The %1 of this output cannot be built. Nothing was sent."},
        {"PsiNothingSent", "没有发送任何内容。", "Nothing was sent."},
    };
    return texts;
}

struct TTS_TFrom::UploadRecords {
    TPatInfo* Pat = nullptr;
    TCatInfo* Cat = nullptr;
    TSdtInfo* Sdt = nullptr;
    std::vector<TPmtInfo*> Pmts;
    TNitInfo* Nit = nullptr;
    int Programs = 0;
    std::array<uint8_t, 50> CatSelections{};

    UploadRecords() = default;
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

QString TTS_TFrom::collectRecords(UploadRecords& r) {
    r.Sdt = new TSdtInfo{};
    PsiSet16(r.Sdt->transport_stream_id, TransportStreamId);
    PsiSet16(r.Sdt->original_network_id, OriginalNetworkId);
    if (plat::TTreeNode* pmtGroup = GroupNode("PMT"))
        for (int i = 0; i < pmtGroup->Count(); ++i) {
            plat::TTreeNode* input = pmtGroup->Item(i);
            for (int j = 0; j < input->Count(); ++j) {
                plat::TTreeNode* program = input->Item(j);
                ProgramNodeData* data = ProgramDataOf(program);
                if (program->StateIndex() != plat::csChecked || !data)
                    continue;
                if (++r.Programs > kMaxSelectedPrograms)
                    return QStringLiteral("PsiTooManyPrograms");
                if (data->OutputPat)
                    append(r.Pat, CopyPatList(data->OutputPat, true));
                if (data->OutputService)
                    append(r.Sdt->services, CopyServiceList(data->OutputService, true, 0, 0));
                if (!data->OutputPmt)
                    continue;
                // The output PMT's streams are its stream children's, in
                // child order; a radio service carries no MPEG-2 video.
                const bool radio = psi::ServiceTypeOf(data->OutputService) == 0x02;
                TPmtInfo* pmt = CopyPmt(data->OutputPmt, true);
                pmt->descriptors = CopyDescriptorList(data->OutputPmt->descriptors, false);
                for (int k = 0; k < program->Count(); ++k) {
                    if (KindOf(program->Item(k)) != TOutNode::Stream)
                        continue;
                    const StreamNodeData* s = StreamDataOf(program->Item(k));
                    if (!s || !s->Output || (radio && s->Output->stream_type == 0x02))
                        continue;
                    append(pmt->streams, CopyStreamList(s->Output, true));
                }
                r.Pmts.push_back(pmt);
            }
        }
    r.CatSelections.fill(0xFF);
    int cats = 0;
    if (plat::TTreeNode* catGroup = GroupNode("CAT"))
        for (int i = 0; i < catGroup->Count(); ++i) {
            plat::TTreeNode* entry = catGroup->Item(i);
            const CatNodeData* data = CatDataOf(entry);
            if (entry->StateIndex() != plat::csChecked || !data || !data->Output)
                continue;
            if (cats >= kMaxSelectedCas)
                return QStringLiteral("PsiTooManyCas");
            r.CatSelections[cats++] = uint8_t(i);
            append(r.Cat, CopyCatList(data->Output, true));
        }
    if (plat::TTreeNode* nitGroup = GroupNode("NIT"))
        for (int i = 0; i < nitGroup->Count() && !r.Nit; ++i) {
            plat::TTreeNode* entry = nitGroup->Item(i);
            const NitNodeData* data = NitDataOf(entry);
            if (entry->StateIndex() == plat::csChecked && data && data->Nit)
                r.Nit = CopyNit(data->Nit, false);
        }
    return QString();
}

QStringList TTS_TFrom::buildSectionList(const UploadRecords& r, int hours, bool tdt, bool tot,
                                        QString& failed, int& failedSize) const {
    QStringList list;
    auto add = [&](const QString& entry, const char* table) {
        if (entry.isEmpty()) {
            if (failed.isEmpty()) {
                failed = QString::fromLatin1(table);
                failedSize = LastSectionSize();
            }
            return;
        }
        list << entry;
    };
    // A PAT the library refuses is left out; the rest goes on.
    if (r.Programs > 0) {
        const QString pat = psi::CreateUploadPatHex(r.Pat, PsiVersion, TransportStreamId);
        if (!pat.isEmpty())
            list << pat;
    }
    add(psi::CreateSdtHex(r.Sdt, PsiVersion), "SDT");
    if (r.Cat)
        add(psi::CreateCatHex(r.Cat, PsiVersion), "CAT");
    for (const TPmtInfo* pmt : r.Pmts)
        add(psi::CreateUploadPmtHex(r.Pat, pmt, PsiVersion), "PMT");
    psi::MergeSamePidSections(list);
    if (r.Nit)
        add(psi::CreateNitHex(r.Nit, PsiVersion, OriginalNetworkId), "NIT");
    if (tdt)
        list << psi::TdtPacketHex(hours);
    if (tot)
        list << psi::TotPacketHex(hours, tdt);
    return list;
}

std::vector<psi::TPidPair> TTS_TFrom::pidPairsOf(int input, int& selection) {
    std::vector<psi::TPidPair> pairs;
    plat::TTreeNode* inputNode = InputNode(input);
    for (int j = 0; inputNode && j < inputNode->Count(); ++j) {
        plat::TTreeNode* program = inputNode->Item(j);
        const ProgramNodeData* data = ProgramDataOf(program);
        if (program->StateIndex() != plat::csChecked || !data)
            continue;
        if (selection < kMaxSelectedPrograms) {
            ProgramSelections[2 * selection] = uint8_t(input);
            ProgramSelections[2 * selection + 1] = uint8_t(j);
        }
        ++selection;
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
        if (oldPid && newPid && *oldPid <= 0x1FFE && *newPid <= 0x1FFE)
            pairs.push_back({uint16_t(0xA000 + *oldPid), uint16_t(0xA000 + *newPid)});
    }
    return pairs;
}

bool TTS_TFrom::addPidTableCommands(QStringList& commands) {
    ProgramSelections.fill(0xFF);
    int selection = 0;
    plat::TTreeNode* pmtGroup = GroupNode("PMT");
    for (int i = 0; pmtGroup && i < pmtGroup->Count(); ++i) {
        const std::vector<psi::TPidPair> pairs = pidPairsOf(i, selection);
        if (pairs.size() > size_t(psi::kMaxPidPairs)) {
            plat::messageBox(Text("PsiTooManyPairs").arg(i + 1), Glob ? Glob->GetSelfCaption() : QString(),
                             plat::MsgIcon::Error, plat::MsgButtons::OK, this);
            return false;
        }
        commands << psi::PidTableCommand(PidTableRegister, OutputIndex, i, pairs);
    }
    return true;
}

bool TTS_TFrom::BuildPsiUpload() {
    UploadRecords records;
    const QString tooMany = collectRecords(records);
    if (!tooMany.isEmpty()) {
        ShowMessage(tooMany);
        return false;
    }
    const uint16_t previousVersion = PsiVersion;
    PsiVersion = PsiVersion + 1 > 31 ? 0 : PsiVersion + 1;
    const int hours = Glob ? Glob->GetDateDif() : 0;
    const bool tdt = CheckBox1->Checked();
    const bool tot = CheckBox2->Checked();
    QString failed;
    int failedSize = 0;
    const QStringList sections = buildSectionList(records, hours, tdt, tot, failed, failedSize);
    auto refuse = [&](const QString& text) {
        PsiVersion = previousVersion;
        plat::messageBox(text, Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error, plat::MsgButtons::OK,
                         this);
        return false;
    };
    if (failedSize > hd::kMaxSectionBytes)
        return refuse(hd::SectionTooLongMessage(failed, failedSize).text(siLang_TS_TFrom.isChinese()) +
                      QLatin1Char(' ') + Text("PsiNothingSent"));
    if (!failed.isEmpty())
        return refuse(Text("PsiSectionFailed").arg(failed));
    // Counted first: the device would play a cut list as if it were whole.
    const psi::TSlotCheck check = psi::CheckPsiSlots(sections);
    if (check.problem == psi::TSlotCheck::EntryTooLong)
        return refuse(Text("PsiEntryTooLong").arg(check.longest));
    if (check.problem == psi::TSlotCheck::TooManyPackets)
        return refuse(Text("PsiSlotsFull").arg(check.packets));
    QStringList commands;
    const auto selections = ProgramSelections;
    if (!addPidTableCommands(commands)) {
        ProgramSelections = selections;
        PsiVersion = previousVersion;
        return false;
    }

    TdtInserted = tdt;
    TotInserted = tot;
    TimeDifference = hours;
    CatSelections = records.CatSelections;
    LastSectionList = sections;
    QStringList toPack = sections;
    UploadCommands = psi::PackPsiSlots(toPack, BlockRegister, SlotTableRegister, BitmapRegister, TdtInserted);
    UploadCommands << commands;
    UploadCommands << QStringLiteral("01010006") + OnidRegister + QStringLiteral("0002") + hex4(OriginalNetworkId);
    UploadCommands << QStringLiteral("01010008") + RateRegister + QStringLiteral("0004") + hd::ToHex(OutputRate, 8);
    UploadCommands << QStringLiteral("01010006") + TsIdRegister + QStringLiteral("0002") + hex4(TransportStreamId);
    BuildTimeRefreshUpload();
    return true;
}

void TTS_TFrom::RebuildSectionList() {
    if (PsiVersion > 31)
        PsiVersion = 0;
    UploadRecords records;
    QString failed;
    int failedSize = 0;
    QStringList sections;
    // Nothing is shown from a timer: a tree that does not fit is not sent.
    if (collectRecords(records).isEmpty())
        sections = buildSectionList(records, TimeDifference, TdtInserted, TotInserted, failed, failedSize);
    if (!failed.isEmpty() || psi::CheckPsiSlots(sections).problem != psi::TSlotCheck::Fits)
        sections.clear();
    LastSectionList = sections;
}

void TTS_TFrom::BuildTimeRefreshUpload() {
    QStringList toPack = LastSectionList;
    TimeRefreshCommands = psi::PackPsiSlots(toPack, BlockRegister, SlotTableRegister, BitmapRegister, TdtInserted);
}

void TTS_TFrom::Timer1Timer() {
    if (LastSectionList.isEmpty())
        RebuildSectionList();
    if (LastSectionList.isEmpty())
        return;
    const int n = int(LastSectionList.size());
    if (TdtInserted) {
        const int at = TotInserted ? n - 2 : n - 1;
        if (at >= 0)
            LastSectionList[at] = psi::TdtPacketHex(TimeDifference);
    }
    if (TotInserted)
        LastSectionList[n - 1] = psi::TotPacketHex(TimeDifference, TdtInserted);
    if (TdtInserted || TotInserted) {
        BuildTimeRefreshUpload();
        Button12->Click();
    }
}
