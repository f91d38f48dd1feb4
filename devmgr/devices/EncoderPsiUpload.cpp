// The encoder windows' PSI upload: the PAT, SDT, CAT, PMTs and NIT of the
// output (the encoder's channels, the ticked input programs, the CAT and NIT
// subtrees) packed into the 49 slots the device stores, the program
// selection in slot 43, and the PID map. Everything is built into copies
// first; nothing is queued and nothing of the window changes unless the
// whole upload could be built.
#include "devmgr/devices/EncoderForm.h"
#include "devmgr/devices/SlotFit.h"

#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <QGroupBox>

#include <algorithm>
#include <set>
#include <tuple>

using namespace enc;

namespace {

constexpr int kImageSlots = 46; // slots 0..45 have a bitmap bit
constexpr int kPrivateSlot = 43;
constexpr int kPidMapBytes = 1024;

// Slot 43 when no section reaches it: the program selection as table 0xFB.
QString privateTablePacket(const std::array<uint8_t, TDTV::kPrivateTableSize>& table) {
    QByteArray packet = QByteArray::fromHex("471FFF10FFFB");
    packet += QByteArray(reinterpret_cast<const char*>(table.data()), qsizetype(table.size()));
    return hd::BytesToHex(packet);
}

// The packet of an empty slot, as the section set fills it.
QString emptySlotPacket() {
    uint8_t packet[188];
    TDTV::FillNullPacket(packet);
    return hd::BytesToHex(QByteArrayView(packet, sizeof packet));
}

uint16_t pid13(const uint8_t (&b)[2]) {
    return PsiGet16(b) & 0x1FFF;
}

// The CA PID of a CA descriptor; none for another tag or a payload too
// short to hold one.
std::optional<uint16_t> caPidOf(const TDescriptorInfo* d) {
    if (!d || d->descriptor_tag != 0x09 || d->descriptor_length < 4)
        return std::nullopt;
    return uint16_t(((d->payload[2] & 0x1F) << 8) | d->payload[3]);
}

// The CA pairs of two descriptor lists taken by position.
void addCaPairs(const TDescriptorInfo* in, const TDescriptorInfo* out, std::vector<std::pair<int, int>>& pairs) {
    for (; in && out; in = in->next, out = out->next) {
        const auto a = caPidOf(in), b = caPidOf(out);
        if (a && b)
            pairs.emplace_back(*a, *b);
    }
}

// The automatic pairs of the programs at these positions: PCR, CA and
// elementary PIDs of the input PMT against the output PMT, by position.
std::vector<std::pair<int, int>> tablePairs(const std::vector<TPmtInfo*>& inputs,
                                            const std::vector<TPmtInfo*>& outputs,
                                            const std::vector<size_t>& positions) {
    std::vector<std::pair<int, int>> pairs;
    for (size_t i : positions) {
        const TPmtInfo* in = i < inputs.size() ? inputs[i] : nullptr;
        const TPmtInfo* out = i < outputs.size() ? outputs[i] : nullptr;
        if (!in || !out)
            continue;
        pairs.emplace_back(pid13(in->pcr_pid), pid13(out->pcr_pid));
        addCaPairs(in->descriptors, out->descriptors, pairs);
        for (const TStreamInfo *a = in->streams, *b = out->streams; a && b; a = a->next, b = b->next) {
            addCaPairs(a->descriptors, b->descriptors, pairs);
            pairs.emplace_back(pid13(a->elementary_pid), pid13(b->elementary_pid));
        }
    }
    return pairs;
}

// Whose a PMT of the upload is: a ticked input program (its position in the
// per-program lists) or an encoder channel.
struct TPmtOwner {
    int input = -1;
    int channel = -1;
    // Input programs in list order, then the channels.
    bool operator<(const TPmtOwner& o) const {
        return std::tuple(input < 0, input, channel) < std::tuple(o.input < 0, o.input, o.channel);
    }
};

struct TUploadTables {
    TPatInfo* pat = nullptr;
    TSdtInfo* sdt = nullptr;
    TCatInfo* cat = nullptr;
    // A CAT that cannot be built is not sent, but the PID map still routes
    // its EMM PIDs.
    TCatInfo* unsentCat = nullptr;
    PPMT_INFOS pmts;
    std::vector<TPmtOwner> owners; // one a PMT, same order
    TNitInfo* nit = nullptr;
    const TCatInfo* mappedCat() const { return cat ? cat : unsentCat; }
    ~TUploadTables() {
        FreePatList(pat);
        FreeSdt(sdt);
        FreeCatList(cat);
        FreeCatList(unsentCat);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        FreeNit(nit);
    }
};

template <class T>
void append(T*& head, T*& tail, T* record) {
    if (!record)
        return;
    (tail ? tail->next : head) = record;
    tail = record;
    while (tail->next)
        tail = tail->next;
}

QString reasonText(const char* en, const char* zh, int n = -1) {
    const bool chinese = Glob && Glob->IsChinese();
    QString text = QString::fromUtf8(chinese ? zh : en);
    return n < 0 ? text : text.arg(n);
}

// Why a table was left out: past a section, or not built at all.
QString leftOutReason(const QString& table, int size) {
    return size > hd::kMaxSectionBytes ? hd::SectionTooLongMessage(table, size).text(Glob && Glob->IsChinese())
                                       : reasonText("The %1 cannot be built.", "无法生成%1。").arg(table);
}

bool patHasProgram(const TPatInfo* pat, uint16_t number) {
    for (; pat; pat = pat->next)
        if (PsiGet16(pat->program_number) == number)
            return true;
    return false;
}

// The tables the section library cannot build are left out of the upload
// alone (freed and taken off the lists); the others go. The reasons, one a
// table left out, with the table. The owners of the PMTs left out go to
// `unbuilt` (a PMT whose program has no PAT entry would go out on PID 0,
// over the PAT).
std::vector<std::pair<QString, QString>> leaveOutUnbuiltTables(TUploadTables& t, int networkId,
                                                                std::vector<TPmtOwner>& unbuilt) {
    std::vector<std::pair<QString, QString>> reasons;
    const auto builds = [&](const QString& table, const QString& hex) {
        if (!hex.isEmpty())
            return true;
        reasons.emplace_back(table, leftOutReason(table, LastSectionSize()));
        return false;
    };
    if (t.sdt && !builds(QStringLiteral("SDT"), psi::CreateSdtHex(t.sdt, 0))) {
        FreeSdt(t.sdt);
        t.sdt = nullptr;
    }
    if (t.cat && !builds(QStringLiteral("CAT"), psi::CreateCatHex(t.cat, 0)))
        std::swap(t.cat, t.unsentCat);
    for (size_t k = 0; k < t.pmts.size();) {
        TPmtInfo*& pmt = t.pmts[k];
        if (patHasProgram(t.pat, PsiGet16(pmt->program_number)) &&
            builds(QStringLiteral("PMT"), psi::CreateUploadPmtHex(t.pat, pmt, 0))) {
            ++k;
            continue;
        }
        FreePmt(pmt);
        unbuilt.push_back(t.owners[k]);
        t.pmts.erase(t.pmts.begin() + ptrdiff_t(k));
        t.owners.erase(t.owners.begin() + ptrdiff_t(k));
    }
    if (t.nit && !builds(QStringLiteral("NIT"), psi::CreateNitHex(t.nit, 0, networkId))) {
        FreeNit(t.nit);
        t.nit = nullptr;
    }
    return reasons;
}

} // namespace

// ---- the clearing upload ----

void TEncoderForm::ClearPsiUpload() {
    PendingAcks = 10;
    // The seven blocks are counted in the write step, as by the upload: the
    // completion of the clearing finds it at 7 and ends the sequence.
    WriteStep = 7;
    psi::TSlotOptions options;
    options.bitmapSlots = kImageSlots;
    options.privateSlot = kPrivateSlot;
    options.privatePacket = privateTablePacket({});
    options.nullPacket = emptySlotPacket();
    QStringList none;
    QStringList commands = psi::PackPsiSlots(none, QStringLiteral("09B0"), QStringLiteral("09B1"),
                                             QStringLiteral("09B2"), options);
    PidMapBuffer.fill(char(0xFF));
    commands << QStringLiteral("0101040409D50400") + hd::BytesToHex(PidMapBuffer);
    CommandQueue.AddStrings(commands);
    // The device then stores nothing but what the operator sends next.
    m_imageSendable = true;
}

// ---- the PID map ----

QString TEncoderForm::BuildPidMap() {
    std::vector<size_t> all(std::min(InputPmtList.size(), OutputPmtList.size()));
    for (size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    return BuildPidMapFrom(tablePairs(InputPmtList, OutputPmtList, all), SectionSet->OutCat);
}

QString TEncoderForm::BuildPidMapFrom(std::vector<std::pair<int, int>> pairs, const TCatInfo* sentCat,
                                      QStringList* told) {
    for (const TCatInfo *a = SectionSet->FoundCat, *b = sentCat; a && b; a = a->next, b = b->next)
        pairs.emplace_back(pid13(a->ca_pid), pid13(b->ca_pid));
    QByteArray map(kPidMapBytes, char(0xFF));
    int at = 0;
    QStringList leftOut;
    // The map holds 256 entries: the first go, the rest are named.
    const auto put = [&](int oldPid, int newPid) {
        if (at + 4 > kPidMapBytes) {
            leftOut << hd::ToHex(quint64(oldPid), 4) + QStringLiteral("->") + hd::ToHex(quint64(newPid), 4);
            return;
        }
        for (int v : {oldPid >> 8, oldPid, newPid >> 8, newPid})
            map[at++] = char(v & 0xFF);
    };
    const QString low = QStringLiteral("0000"), high = QStringLiteral("1FFE");
    for (const auto& [oldPid, newPid] : pairs)
        if (IsHexInRange(hd::ToHex(quint64(oldPid), 4), low, high, false) &&
            IsHexInRange(hd::ToHex(quint64(newPid), 4), low, high, false))
            put(oldPid, newPid);
    if (ListView1)
        for (int r = 0; r < ListView1->Items.Count(); ++r) {
            const plat::TListItem* row = ListView1->Items[r];
            bool okOld = false, okNew = false;
            const int oldPid = row->Caption().trimmed().toInt(&okOld, 16);
            const int newPid = row->SubItems.Count() > 0 ? row->SubItems[0].trimmed().toInt(&okNew, 16) : 0;
            if (!okOld || !okNew)
                continue;
            put(0xA000 + (oldPid & 0x1FFF), 0xA000 + (newPid & 0x1FFF));
        }
    if (!leftOut.isEmpty()) {
        const QString text = reasonText("The PID map holds 256 entries; these were left out: %1",
                                        "PID映射最多256项，以下未发送：%1")
                                 .arg(leftOut.join(QStringLiteral(", ")));
        if (told)
            *told << text;
        else
            plat::messageBox(text, Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Information,
                             plat::MsgButtons::OK, this);
    }
    PidMapBuffer = map;
    return QStringLiteral("0101040409D50400") + hd::BytesToHex(map);
}

void TEncoderForm::Button6Click() {
    // The map replaces the device's: not from a list that is neither the
    // device's nor the operator's.
    TellLeftOut({0x09D5});
    if (!ItemSendable(0x09D5))
        return;
    PendingAcks = 1;
    CommandQueue.Add(BuildPidMap());
}

void TEncoderForm::Button1Click() {
    ClearPsiUpload();
}

bool TEncoderForm::IsHexInRange(const QString& text, const QString& low, const QString& high, bool report) {
    const auto hex = [](const QString& t) {
        const auto v = hd::ParseHex(QStringView(t).trimmed(), 16);
        if (!v)
            throw psi::EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(t));
        return *v;
    };
    const quint64 value = hex(text);
    const bool in = hex(low) <= value && value <= hex(high);
    if (!in && report)
        TellKey(QStringLiteral("isinteger"));
    return in;
}

// ---- the upload ----

void TEncoderForm::Button3Click() {
    if (RefuseWhileBusy(PendingAcks))
        return;
    // The channel values and channel commands left out go in one box.
    TOneBox box(*this, TOneBox::HandedOnly);
    BuildContent();
    TDTV& set = *SectionSet;
    // A channel the device does not have is not carried.
    if (ChannelCount >= 1 && ChannelCount <= 3)
        for (int k = ChannelCount; k < kChannels; ++k) {
            ChannelParams[size_t(k)][rec::Carried] = 0;
            SentOutputFlags[size_t(k)] = 0;
        }
    // The tree's selection commits an edit in progress.
    TSTreeView->SetSelected(TSTreeView->Items.GetFirstNode());
    // What the device stores is replaced only by what came of it whole or
    // what the operator chose: else the channels' commands go alone.
    // The image carries the output's TS id and network id: it replaces the
    // device's only with values that came from it whole or were typed.
    TellLeftOut({0x09B0, 0x09D5, 0x09A2, 0x09A3});
    TellSaveLeftOut();
    if (!ItemSendable(0x09B0) || !ItemSendable(0x09A2) || !ItemSendable(0x09A3)) {
        const int queued = QueueChangedChannels();
        if (queued == 0) {
            if (WriteStep != -1) {
                m_stepLeftOut = true;
                m_psiLeftOut = true;
            }
            return;
        }
        for (QWidget* w : std::initializer_list<QWidget*>{TSTreeView, GroupBox1})
            w->setEnabled(false);
        PendingAcks = queued;
        WriteStep = 7;
        ReadBackAfterSave = true;
        return;
    }
    const bool pidMapGoes = ItemSendable(0x09D5);

    // A refusal stops here: the box says "ConError" alone, why goes to the
    // log.
    const auto refuse = [this](const QStringList& reasons) {
        for (const QString& reason : reasons)
            Log(reason);
        plat::messageBox(WindowTexts.text("ConError"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Information, plat::MsgButtons::OK, this);
    };

    // The program selection.
    const int n = int(InputPatList.size());
    if (n > TDTV::kPrivateTableSize - 5) {
        refuse({reasonText("%1 programs were searched; the device keeps the choice of 177 at most. Search an input "
                          "with fewer programs.",
                          "搜索到%1套节目，设备最多保存177套节目的选择。请搜索节目较少的输入。", n)});
        return;
    }
    std::array<uint8_t, TDTV::kPrivateTableSize> table{};
    table[0] = uint8_t(n);
    std::vector<size_t> ticked;
    if (plat::TTreeNode* group = PsiGroup(QStringLiteral("PMT")))
        for (int k = 0; k < group->Count() && k < n; ++k)
            if (group->Item(k)->StateIndex() == plat::csChecked) {
                table[size_t(k + 1)] = 1;
                ticked.push_back(size_t(k));
            }
    for (int k = 0; k < kChannels; ++k)
        table[size_t(n + 1 + k)] = ChannelParams[size_t(k)][rec::Carried] ? 1 : 0;

    // The tables, as copies, of the input programs and channels still sent.
    // An input program goes with its PAT entry and its PMT, or not at all.
    std::vector<size_t> inputs;
    for (size_t i : ticked)
        if (i < OutputPatList.size() && OutputPatList[i] && i < OutputPmtList.size() && OutputPmtList[i])
            inputs.push_back(i);
    std::array<bool, kChannels> channels{};
    for (int k = 0; k < kChannels; ++k) {
        channels[size_t(k)] = ChannelParams[size_t(k)][rec::Carried] != 0;
        if (!channels[size_t(k)])
            continue;
        // A channel whose program values are the window's, not the
        // device's nor the user's, stays out of the tables.
        // Of the output flags, the channel's own bit.
        std::vector<int> ids = {0x0990 + k, 0x0930 + k};
        if (!OutputFlagSendable(k))
            ids.insert(ids.begin(), 0x09AC);
        if (Model.channelPmts)
            ids.insert(ids.end(), {0x0960 + k, 0x0940 + k, 0x0950 + k});
        TellLeftOut(ids);
        if (!std::all_of(ids.begin(), ids.end(), [this](int id) { return id != 0x09AC && ItemSendable(id); }))
            channels[size_t(k)] = false;
    }
    std::set<TPmtOwner> leftOutOwners;
    for (size_t i : ticked)
        if (std::find(inputs.begin(), inputs.end(), i) == inputs.end())
            leftOutOwners.insert({int(i), -1});
    const auto buildTables = [&](TUploadTables& t) {
        TPatInfo* patTail = nullptr;
        for (size_t i : inputs)
            append(t.pat, patTail, CopyPatList(OutputPatList[i], true));
        t.sdt = new TSdtInfo{};
        PsiSet16(t.sdt->transport_stream_id, OutputTsId);
        PsiSet16(t.sdt->original_network_id, OutputOnid);
        TServiceInfo* serviceTail = nullptr;
        for (size_t i : inputs)
            if (i < OutputSdtList.size() && OutputSdtList[i])
                append(t.sdt->services, serviceTail, CopyServiceList(OutputSdtList[i], true, 0, 0));
        for (size_t i : inputs) {
            t.pmts.push_back(CopyPmt(OutputPmtList[i], false));
            t.owners.push_back({int(i), -1});
        }
        for (int k = 0; k < kChannels; ++k) {
            if (!channels[size_t(k)])
                continue;
            const TChannelRecord& r = ChannelParams[size_t(k)];
            const uint16_t number = uint16_t(Get(r, rec::ProgramNumber, 2));
            auto* entry = new TPatInfo{};
            PsiSet16(entry->program_number, number);
            PsiSet16(entry->pid, uint16_t(Get(r, rec::PmtPid, 2)));
            append(t.pat, patTail, entry);
            PsiSet16(ChannelService[size_t(k)]->service_id, number);
            append(t.sdt->services, serviceTail, CopyServiceList(ChannelService[size_t(k)], true, 0, 0));
            if (!Model.channelPmts)
                continue;
            auto* pmt = new TPmtInfo{};
            PsiSet16(pmt->program_number, number);
            PsiSet16(pmt->pcr_pid, uint16_t(Get(r, rec::PcrPid, 2)));
            auto* video = new TStreamInfo{};
            video->stream_type = 0x02;
            PsiSet16(video->elementary_pid, uint16_t(Get(r, rec::VideoPid, 2)));
            auto* audio = new TStreamInfo{};
            audio->stream_type = 0x03;
            PsiSet16(audio->elementary_pid, uint16_t(Get(r, rec::AudioPid, 2)));
            video->next = audio;
            pmt->streams = video;
            t.pmts.push_back(pmt);
            t.owners.push_back({-1, k});
        }
        // What the user sees under "CAT" is what is sent.
        TCatInfo* catTail = nullptr;
        if (plat::TTreeNode* group = PsiGroup(QStringLiteral("CAT")))
            for (plat::TTreeNode* c = group->getFirstChild(); c; c = c->getNextSibling())
                if (c->Data())
                    append(t.cat, catTail, CopyCatList(static_cast<const TCatInfo*>(c->Data()), true));
        // The NIT as its subtree shows it, in tree order.
        t.nit = NitFromTree();
        if (t.nit && Model.nitWordZero)
            t.nit->word = 0;
    };
    // The upload's plan: a program whose PMT cannot be built or finds no
    // slot is left out of the PAT and SDT too. The candidates are the
    // programs that bring a PMT: the input programs, then the channels.
    std::vector<TPmtOwner> candidates;
    for (size_t i : inputs)
        candidates.push_back({int(i), -1});
    if (Model.channelPmts)
        for (int k = 0; k < kChannels; ++k)
            if (channels[size_t(k)])
                candidates.push_back({-1, k});
    const auto candidateOf = [&candidates](const TPmtOwner& o) {
        return size_t(std::find_if(candidates.begin(), candidates.end(),
                                   [&o](const TPmtOwner& c) { return c.input == o.input && c.channel == o.channel; }) -
                      candidates.begin());
    };
    const std::array<bool, kChannels> carried = channels;
    const int oldVersion = set.PsiVersion;
    const uint16_t oldTsId = set.TsId, oldNetworkId = set.NetworkId;
    const auto restore = [&] {
        set.PsiVersion = oldVersion;
        set.TsId = oldTsId;
        set.NetworkId = oldNetworkId;
    };
    QStringList leftOut, sections;
    // Each kind of reason is told once, with the first trial's figures.
    QStringList toldTables;
    TSlotsLeftOut told;
    bool firstTrial = true;
    std::unique_ptr<TUploadTables> tables;
    QString failedTable;
    int failedSize = 0;
    const auto trial = [&](const std::vector<size_t>& sent) {
        inputs.clear();
        channels = carried;
        for (size_t k = 0; k < candidates.size(); ++k) {
            const bool goes = std::find(sent.begin(), sent.end(), k) != sent.end();
            if (candidates[k].channel >= 0)
                channels[size_t(candidates[k].channel)] = goes;
            else if (goes)
                inputs.push_back(size_t(candidates[k].input));
        }
        tables = std::make_unique<TUploadTables>();
        TUploadTables& t = *tables;
        buildTables(t);
        // A table that cannot be built is left out alone; the rest goes.
        std::vector<TPmtOwner> unbuilt;
        for (const auto& [table, reason] : leaveOutUnbuiltTables(t, OutputOnid, unbuilt))
            if (!toldTables.contains(table)) {
                toldTables << table;
                leftOut << reason;
            }
        // The sections, built on the copies; the section set keeps its tables.
        restore();
        std::swap(set.OutPat, t.pat);
        std::swap(set.OutSdt, t.sdt);
        std::swap(set.OutCat, t.cat);
        std::swap(set.OutPmts, t.pmts);
        std::swap(set.OutNit, t.nit);
        set.TsId = OutputTsId;
        set.NetworkId = OutputOnid;
        try {
            set.RebuildSections();
        } catch (const psi::ESectionBuildError& e) {
            failedTable = e.table;
        }
        failedSize = LastSectionSize();
        sections = set.SectionList;
        set.SectionList.clear();
        std::swap(set.OutPat, t.pat);
        std::swap(set.OutSdt, t.sdt);
        std::swap(set.OutCat, t.cat);
        std::swap(set.OutPmts, t.pmts);
        std::swap(set.OutNit, t.nit);
        if (!failedTable.isEmpty())
            return hd::TPlanTrial{};
        // What the device's 46 slots cannot take is left out alone.
        const TSlotsLeftOut left = FitSlots(sections, kImageSlots);
        NoteTrialLeftOut(told, left, firstTrial);
        firstTrial = false;
        std::vector<std::pair<size_t, uint16_t>> pmts;
        for (size_t k = 0; k < t.pmts.size(); ++k)
            pmts.emplace_back(candidateOf(t.owners[k]), PsiGet16(t.pmts[k]->program_number));
        hd::TPlanTrial result = SlotTrial(pmts, sections, left);
        for (const TPmtOwner& o : unbuilt)
            result.neverFit.push_back(candidateOf(o));
        return result;
    };
    // The PID map moves an input program's PIDs onto those its PMT names:
    // while the map stays out, a program whose PIDs it would move stays out
    // too (its PMT would name PIDs the device's stream does not carry).
    hd::TUploadPiece pidMapPiece{pidMapGoes, {}};
    for (size_t k = 0; k < candidates.size(); ++k) {
        if (candidates[k].input < 0)
            continue;
        const auto pairs = tablePairs(InputPmtList, OutputPmtList, {size_t(candidates[k].input)});
        if (std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first != p.second; }))
            pidMapPiece.dependents.push_back(k);
    }
    const hd::TUploadPlan plan = hd::PlanUpload(candidates.size(), {pidMapPiece}, trial);
    if (!failedTable.isEmpty()) {
        restore();
        refuse({leftOutReason(failedTable, failedSize)});
        return;
    }
    if (told.longEntry)
        leftOut << reasonText("A table needs %1 packets; a slot code counts 9 at most. Remove streams or descriptors.",
                              "一个表需要%1个包，最多9个。请删除流或描述符。", told.longest);
    if (told.overflow)
        leftOut << reasonText("The tables need %1 packets; the device stores 46. Untick programs or remove "
                              "descriptors.",
                              "节目表需要%1个包，设备最多保存46个。请取消选择节目或删除描述符。", told.packets);
    for (size_t k : plan.leftOut)
        leftOutOwners.insert(candidates[k]);
    // The selection stored with the image stays the operator's: a program
    // left out of this upload is still ticked and goes with the next one.
    QStringList programsLeftOut;
    for (const TPmtOwner& o : leftOutOwners) {
        if (o.channel >= 0) {
            programsLeftOut << QString::number(Get(ChannelParams[size_t(o.channel)], rec::ProgramNumber, 2));
        } else {
            const TPatInfo* pat = size_t(o.input) < OutputPatList.size() ? OutputPatList[size_t(o.input)] : nullptr;
            const TPatInfo* in = size_t(o.input) < InputPatList.size() ? InputPatList[size_t(o.input)] : nullptr;
            if (!pat)
                pat = in;
            programsLeftOut << (pat ? QString::number(PsiGet16(pat->program_number)) : QString());
        }
    }
    if (!programsLeftOut.isEmpty())
        leftOut << hd::ProgramsLeftOutMessage(programsLeftOut).text(Glob && Glob->IsChinese());
    leftOut.removeDuplicates();

    // The PID map, over the entries of the programs sent.
    const QByteArray oldMap = PidMapBuffer;
    const QString pidMap =
        BuildPidMapFrom(tablePairs(InputPmtList, OutputPmtList, inputs), tables->mappedCat(), &leftOut);
    PidMapBuffer = oldMap;
    // What was left out while the rest goes: one information box (with the
    // items not read whole), the reasons in the log too.
    for (const QString& reason : leftOut)
        Log(reason);
    box.Add(leftOut, plat::MsgIcon::Information);
    // Built: now the window takes it and the commands go.
    for (QWidget* w : std::initializer_list<QWidget*>{TSTreeView, GroupBox1})
        w->setEnabled(false);
    Log(WindowTexts.text("TabSheet3") + QStringLiteral("..."));
    set.PrivateTable = table;
    PendingAcks = pidMapGoes ? 10 : 9;
    PendingAcks += QueueChangedChannels();
    if (pidMapGoes)
        CommandQueue.Add(pidMap);
    psi::TSlotOptions options;
    options.bitmapSlots = kImageSlots;
    options.privateSlot = kPrivateSlot;
    options.privatePacket = privateTablePacket(table);
    options.nullPacket = emptySlotPacket();
    CommandQueue.AddStrings(
        psi::PackPsiSlots(sections, QStringLiteral("09B0"), QStringLiteral("09B1"), QStringLiteral("09B2"), options));
    if (pidMapGoes)
        PidMapBuffer = QByteArray::fromHex(pidMap.mid(16).toLatin1());
    WriteStep = 7;
    // Only the ticked programs stay in the lists (the read-back rebuilds them).
    const auto keepTicked = [&ticked](auto& list) {
        std::vector<std::decay_t<decltype(list[0])>> kept;
        for (size_t i : ticked)
            if (i < list.size())
                kept.push_back(list[i]);
        list = std::move(kept);
    };
    keepTicked(OutputPatList);
    keepTicked(OutputPmtList);
    keepTicked(OutputSdtList);
    keepTicked(InputPatList);
    keepTicked(InputPmtList);
    keepTicked(InputSdtList);
    ReadBackAfterSave = true;
    if (IpOutputIptv() && PsiChanged) {
        Tell(QStringLiteral("SendIP"), plat::MsgIcon::Information);
        PsiChanged = false;
    }
}
