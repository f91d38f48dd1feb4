// The IP-output multiplexer's output PSI: each IP output's PAT and SDT
// (0x1043), the four output channels' 49 packet slots with the PMTs spread
// over them (0x1100-0x1130) and the value registers, built for a write and
// read back into the outputs' tables.
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/SlotFit.h"

#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "common/UploadPlan.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "sectora/Sectora.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int kChannelSlots = psi::kPsiSlotCount;
constexpr int kGroupBlockBytes = 7 * psi::kTsPacketSize;
constexpr int kSdtPlaces = 6;
// PMTs an output channel holds: channel 0 shares its slots with the
// reserved tables.
constexpr std::array<int, 4> kGroupCapacity = {30, 42, 42, 42};
constexpr int kReservedNetworkPid = 0x0010;
constexpr int kReservedNetworkId = 0x0010;
const QString kOutputValue = QStringLiteral("000249F0"); // 150000

QString hex2(int v) {
    return hd::ToHex(quint64(v & 0xFF), 2);
}

// PMT copies that are freed unless a committed write takes them over.
struct TGroupPmtSet {
    std::array<PPMT_INFOS, 4> groups;
    ~TGroupPmtSet() {
        for (PPMT_INFOS& g : groups)
            psi::FreeRecords(g);
    }
};

} // namespace

void TForm_Ipm128::AddUploadTexts() {
    WindowTexts.add({
        {"MuxOver", QString::fromUtf8("复用节目已超过系统最大值！"), "Multiplexing program More than the system maximum!"},
        {"ReadOutChs", QString::fromUtf8("读取输出%d通道参数..."), "Read Output %d Channel Programs."},
    });
}

// ---- sections of the IP outputs ----

QString TForm_Ipm128::BuildOutputPatHex(int o, const std::set<uint16_t>& leftOut) const {
    const PPAT_INFOS& lists = Outputs.OutPatLists[size_t(o)];
    if (lists.empty() || !lists.front())
        return QString();
    int networkPid = kReservedNetworkPid;
    for (const TPatInfo* e = lists.front(); e; e = e->next)
        if (PsiGet16(e->program_number) == 0) {
            networkPid = PsiGet16(e->pid) & 0x1FFF;
            break;
        }
    const auto& tsIds = Outputs.OutTsIds[size_t(o)];
    TPatInfo* list = psi::CopyPatListWithout(lists.front(), leftOut);
    const QString hex = psi::CreatePatHex(list, TableVersion, tsIds.empty() ? 0 : int(tsIds.front()), networkPid);
    FreePatList(list);
    return hex;
}

QString TForm_Ipm128::BuildOutputSdtHex(int o, const std::set<uint16_t>& leftOut) const {
    const PSDT_INFOS& sdts = Outputs.OutSdts[size_t(o)];
    if (sdts.empty() || !sdts.front())
        return QString();
    TSdtInfo* sdt = psi::CopySdtWithout(sdts.front(), leftOut);
    const QString hex = psi::CreateSdtHex(sdt, TableVersion);
    FreeSdt(sdt);
    return hex;
}

QString TForm_Ipm128::BuildOutputNitHex(int o) const {
    const PNIT_INFOS& nits = Outputs.OutNits[size_t(o)];
    if (nits.empty() || !nits.front())
        return QString();
    return psi::CreateNitHex(nits.front(), TableVersion, PsiGet16(nits.front()->network_id));
}

QString TForm_Ipm128::IpOutPsiCommand(int o, int& sdtPackets, const std::set<uint16_t>& leftOut) const {
    const QString null = psi::NullPacketHex();
    const QString pat = BuildOutputPatHex(o, leftOut);
    const QString sdt = BuildOutputSdtHex(o, leftOut);
    sdtPackets = std::min(psi::EntryPacketCount(sdt), kSdtPlaces);
    QString packets = pat.isEmpty() ? null : pat.left(psi::kPacketDigits);
    packets += sdt.left(sdtPackets * psi::kPacketDigits);
    packets += null.repeated(kSdtPlaces - sdtPackets);
    return QStringLiteral("0101052C10430528") + hd::ToHex(o, 4) + hex2(pat.isEmpty() ? 0 : 1) + hex2(sdtPackets) +
           packets;
}

// ---- the output channels' slots ----

bool TForm_Ipm128::DistributeGroupPmts(std::array<PPMT_INFOS, 4>& groups, const std::set<uint16_t>& leftOut,
                                       const std::set<int>& kept) const {
    for (PPMT_INFOS& g : groups)
        psi::FreeRecords(g);
    // Every PMT a kept channel would hold stays with it, one without a PAT
    // entry too: moved on, it would take a place of the channels that go.
    std::set<uint16_t> skipped = leftOut;
    if (!kept.empty()) {
        TGroupPmtSet all;
        DistributeGroupPmts(all.groups);
        for (const int k : kept)
            for (const TPmtInfo* pmt : all.groups[size_t(k)])
                skipped.insert(PsiGet16(pmt->program_number));
    }
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)]) {
            if (!pmt || skipped.count(PsiGet16(pmt->program_number)))
                continue;
            // A channel the write leaves out takes no PMT: nothing put
            // there would reach the device.
            int k = 0;
            while (k < 4 && (kept.count(k) || int(groups[size_t(k)].size()) >= kGroupCapacity[size_t(k)]))
                ++k;
            if (k == 4)
                return false;
            PPMT_INFOS& group = groups[size_t(k)];
            const int number = PsiGet16(pmt->program_number);
            const bool known = std::any_of(group.begin(), group.end(), [number](const TPmtInfo* g) {
                return PsiGet16(g->program_number) == number;
            });
            if (!known)
                group.push_back(CopyPmt(pmt, false));
        }
    return true;
}

TCatInfo* TForm_Ipm128::FirstOutputCatCopy() const {
    for (const PCAT_INFOS& lists : Outputs.OutCatLists)
        if (!lists.empty() && lists.front())
            return CopyCatList(lists.front(), false);
    return nullptr;
}

void TForm_Ipm128::BuildGroupPmtHex(const PPMT_INFOS& group, QStringList& list, QStringList& missing) const {
    for (const TPmtInfo* pmt : group) {
        const int number = PsiGet16(pmt->program_number);
        // The first output PAT list that names the program gives its PID.
        const TPatInfo* patList = nullptr;
        for (const PPAT_INFOS& lists : Outputs.OutPatLists) {
            for (const TPatInfo* head : lists) {
                for (const TPatInfo* e = head; e && !patList; e = e->next)
                    if (PsiGet16(e->program_number) == number)
                        patList = head;
                if (patList)
                    break;
            }
            if (patList)
                break;
        }
        // Without one the PMT would go out on PID 0, the PAT's.
        if (!patList || number == 0) {
            missing << QString::number(number);
            continue;
        }
        list << psi::CreateUploadPmtHex(patList, pmt, TableVersion);
    }
}

QStringList TForm_Ipm128::GroupSections(int k, const PPMT_INFOS& group, int largestSdt, int largestNit,
                                         QStringList& missing) const {
    QStringList list;
    if (k == 0) {
        // Slots the device fills with each IP output's own PAT, SDT and NIT.
        TPatInfo network{};
        PsiSet16(network.pid, kReservedNetworkPid);
        list << psi::CreatePatHex(&network, TableVersion, 1, kReservedNetworkPid);
        TSdtInfo sdt{};
        PsiSet16(sdt.transport_stream_id, 1);
        PsiSet16(sdt.original_network_id, kReservedNetworkId);
        if (largestSdt > 0)
            list << psi::CreateSdtHex(&sdt, TableVersion).repeated(largestSdt);
        TNitInfo nit{};
        PsiSet16(nit.network_id, kReservedNetworkId);
        if (largestNit > 0)
            list << psi::CreateNitHex(&nit, TableVersion, kReservedNetworkId).repeated(largestNit);
        if (TCatInfo* cat = FirstOutputCatCopy()) {
            list << psi::CreateCatHex(cat, TableVersion);
            FreeCatList(cat);
        }
    }
    BuildGroupPmtHex(group, list, missing);
    list.removeAll(QString());
    psi::MergeSamePidSections(list);
    return list;
}

std::pair<int, int> TForm_Ipm128::LargestOutputPackets(const std::set<uint16_t>& leftOut) const {
    int sdt = 0, nit = 0;
    for (const plat::TTreeNode* node = ChanelList_Out ? ChanelList_Out->Items.GetFirstNode() : nullptr; node;
         node = node->getNextSibling()) {
        const int o = int(reinterpret_cast<intptr_t>(node->Data()));
        if (o < 0 || o >= TOutputPrograms::Outputs)
            continue;
        sdt = std::max(sdt, std::min(psi::EntryPacketCount(BuildOutputSdtHex(o, leftOut)), kSdtPlaces));
        nit = std::max(nit, OutputNitPacketCount(o));
    }
    return {sdt, nit};
}

bool TForm_Ipm128::PlanGroupUpload(TGroupPlan& plan) const {
    plan.keptGroups = GroupsLeftOut();
    TGroupPmtSet all;
    if (!DistributeGroupPmts(all.groups))
        return false;
    // The candidates: every program with a PMT and a PAT entry, in the
    // outputs' order; a PMT without PAT entry is left out alone.
    std::vector<uint16_t> candidates;
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)]) {
            const uint16_t number = pmt ? PsiGet16(pmt->program_number) : 0;
            bool named = false;
            for (const PPAT_INFOS& lists : Outputs.OutPatLists)
                for (const TPatInfo* head : lists)
                    for (const TPatInfo* e = head; e && !named; e = e->next)
                        named = PsiGet16(e->program_number) == number;
            if (number != 0 && named && std::find(candidates.begin(), candidates.end(), number) == candidates.end())
                candidates.push_back(number);
        }
    // While the routing or a remap block stays as the device holds it, a
    // program whose PIDs the remap moves goes only with them: its PMT would
    // name PIDs nothing routes.
    hd::TUploadPiece remap{!PiecesLeftOut.routing && PiecesLeftOut.remapBlocks.empty(), {}};
    if (!remap.goes) {
        std::set<uint16_t> moved;
        for (int o = 0; o < TOutputPrograms::Outputs; ++o) {
            const PPAT_INFOS& pats = Outputs.OutPatLists[size_t(o)];
            std::set<uint16_t> movedPids;
            for (const TPID& e : Outputs.OutPidMap[size_t(o)])
                if (e.Kind != PidKindEmm && e.Kind != PidKindUser &&
                    (PsiGet16(e.InputPid) & 0x1FFF) != (PsiGet16(e.OutputPid) & 0x1FFF))
                    movedPids.insert(PsiGet16(e.OutputPid) & 0x1FFF);
            for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)])
                for (uint16_t pid : psi::ProgramPids(pats.empty() ? nullptr : pats.front(), pmt))
                    if (movedPids.count(pid))
                        moved.insert(PsiGet16(pmt->program_number));
        }
        for (size_t k = 0; k < candidates.size(); ++k)
            if (moved.count(candidates[k]))
                remap.dependents.push_back(k);
    }
    // While an IP output's PAT and SDT stay as the device holds them, the
    // programs only that output would name go with them: routed or given a
    // PMT, they would stream where nothing names them.
    // While an output channel's slots stay as the device holds them, the
    // programs the distribution gives that channel go with them: their
    // PMTs would not be sent, and the device's slots there were not read.
    // Their places stay taken, so no other program moves into the channel.
    hd::TUploadPiece keptSlots{plan.keptGroups.empty(), {}};
    for (const int k : plan.keptGroups)
        for (const TPmtInfo* pmt : all.groups[size_t(k)]) {
            const auto at = std::find(candidates.begin(), candidates.end(), PsiGet16(pmt->program_number));
            if (at != candidates.end())
                keptSlots.dependents.push_back(size_t(at - candidates.begin()));
        }
    hd::TUploadPiece ownPsi{PiecesLeftOut.psi.empty(), {}};
    for (size_t k = 0; k < candidates.size() && !ownPsi.goes; ++k) {
        bool placed = false, namedElsewhere = false;
        for (int o = 0; o < TOutputPrograms::Outputs; ++o)
            for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)])
                if (pmt && PsiGet16(pmt->program_number) == candidates[k])
                    (PiecesLeftOut.psi.count(o) ? placed : namedElsewhere) = true;
        if (placed && !namedElsewhere)
            ownPsi.dependents.push_back(k);
    }
    // While the routing stays as the device holds it, a program goes only
    // where the device carried it at the last read, from the same source on
    // the same PIDs: placed anew, its PIDs would go where nothing routes them.
    hd::TUploadPiece routed{!PiecesLeftOut.routing, {}};
    for (size_t k = 0; k < candidates.size() && !routed.goes; ++k)
        if (!CarriedAsAtRead(candidates[k]))
            routed.dependents.push_back(k);
    const int largestNit = LargestOutputPackets({}).second;
    bool first = true;
    const hd::TUploadPlan made = hd::PlanUpload(candidates.size(), {remap, ownPsi, routed, keptSlots}, [&](const std::vector<size_t>& sent) {
        std::set<uint16_t> leftOut;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (std::find(sent.begin(), sent.end(), k) == sent.end())
                leftOut.insert(candidates[k]);
        const int largestSdt = LargestOutputPackets(leftOut).first;
        TGroupPmtSet set;
        DistributeGroupPmts(set.groups, leftOut, plan.keptGroups);
        hd::TPlanTrial trial;
        std::array<std::optional<size_t>, 4> last;
        for (int k = 0; k < 4; ++k) {
            if (plan.keptGroups.count(k))
                continue;
            QStringList missing;
            QStringList list = GroupSections(k, set.groups[size_t(k)], largestSdt, largestNit, missing);
            const TSlotsLeftOut left = FitSlots(list, kChannelSlots);
            NoteTrialLeftOut(plan.fits[size_t(k)], left, first);
            std::vector<std::pair<size_t, uint16_t>> pmts;
            for (const TPmtInfo* pmt : set.groups[size_t(k)]) {
                const auto at = std::find(candidates.begin(), candidates.end(), PsiGet16(pmt->program_number));
                if (at != candidates.end())
                    pmts.emplace_back(size_t(at - candidates.begin()), *at);
            }
            const hd::TPlanTrial group = SlotTrial(pmts, list, left);
            trial.neverFit.insert(trial.neverFit.end(), group.neverFit.begin(), group.neverFit.end());
            last[size_t(k)] = group.lastWithoutRoom;
            if (group.lastWithoutRoom && (!trial.lastWithoutRoom || *group.lastWithoutRoom > *trial.lastWithoutRoom))
                trial.lastWithoutRoom = group.lastWithoutRoom;
        }
        first = false;
        // The PMT the plan takes out for want of room, named with its channel.
        if (trial.neverFit.empty() && trial.lastWithoutRoom)
            for (int k = 0; k < 4; ++k)
                if (last[size_t(k)] == trial.lastWithoutRoom)
                    plan.withoutRoom[size_t(k)].push_back(candidates[*trial.lastWithoutRoom]);
        return trial;
    });
    for (size_t k : made.leftOut)
        plan.leftOut.insert(candidates[k]);
    // Named in the outputs' order.
    for (std::vector<uint16_t>& numbers : plan.withoutRoom)
        std::sort(numbers.begin(), numbers.end(), [&candidates](uint16_t a, uint16_t b) {
            return std::find(candidates.begin(), candidates.end(), a) < std::find(candidates.begin(), candidates.end(), b);
        });
    return true;
}

bool TForm_Ipm128::BuildOutputUpload(int largestSdt, int largestNit, TWritePlan& plan, const TGroupPlan& groupPlan) {
    auto set = std::make_shared<TGroupPmtSet>();
    if (!DistributeGroupPmts(set->groups, groupPlan.leftOut, groupPlan.keptGroups)) {
        Tell(QStringLiteral("MuxOver"), plat::MsgIcon::Information);
        DisconnectChannel();
        CommandQueue.Clear();
        return false;
    }
    QStringList commands;
    QStringList missing;
    QStringList texts;
    TGroupPmtSet given;
    if (!groupPlan.keptGroups.empty())
        DistributeGroupPmts(given.groups);
    for (int k = 0; k < 4; ++k) {
        // Named in the write's one box; the device keeps its slots. A PMT
        // there without a PAT entry is named as in a channel that goes.
        if (groupPlan.keptGroups.count(k)) {
            QStringList built;
            BuildGroupPmtHex(given.groups[size_t(k)], built, missing);
            continue;
        }
        QStringList list = GroupSections(k, set->groups[size_t(k)], largestSdt, largestNit, missing);
        // What the 49 slots cannot take is left out alone.
        FitSlots(list, kChannelSlots);
        texts << SlotsLeftOutTexts(groupPlan.fits[size_t(k)],
                                   NoRoomNames(groupPlan.withoutRoom[size_t(k)], groupPlan.fits[size_t(k)]), k + 1);
        psi::TSlotOptions options;
        // Slots 46 to 48 have no bit in the device's map.
        options.bitmapSlots = 46;
        commands << QStringLiteral("01010005110000010") + QString::number(k);
        commands << psi::PackPsiSlots(list, QStringLiteral("1110"), QStringLiteral("1120"), QStringLiteral("1130"),
                                      options);
    }
    // The PMTs left out, named once in one box; the rest of the write goes on.
    if (!missing.isEmpty())
        texts << WindowTexts.text(QStringLiteral("PmtNoPat")).replace(QLatin1String("%s"),
                                                                     missing.join(QStringLiteral(", ")));
    if (!groupPlan.leftOut.empty()) {
        // Each program once, with why its PMT could not be built.
        QStringList names, reasons;
        for (int o = 0; o < TOutputPrograms::Outputs; ++o)
            for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)]) {
                const QString name = pmt ? QString::number(PsiGet16(pmt->program_number)) : QString();
                if (!pmt || !groupPlan.leftOut.count(PsiGet16(pmt->program_number)) || names.contains(name))
                    continue;
                names << name;
                QStringList built, none;
                BuildGroupPmtHex({const_cast<TPmtInfo*>(pmt)}, built, none);
                if (built.value(0).isEmpty())
                    reasons << hd::SectionTooLongMessage(QStringLiteral("PMT"), LastSectionSize())
                                   .text(WindowTexts.isChinese());
            }
        reasons.removeDuplicates();
        texts = reasons + texts;
        texts << hd::ProgramsLeftOutMessage(names).text(WindowTexts.isChinese());
    }
    if (!texts.isEmpty())
        TellText(texts.join(QLatin1Char('\n')), plat::MsgIcon::Information);
    for (const char* reg : {"1301", "1304", "1307", "130A"})
        commands << QStringLiteral("01010008") + QLatin1String(reg) + QStringLiteral("0004") + kOutputValue;
    BuildIpmPidMaps(commands, groupPlan.leftOut);
    plan.commands << commands;
    plan.commits.push_back([this, set, kept = groupPlan.keptGroups] {
        for (int k = 0; k < 4; ++k)
            if (!kept.count(k))
                std::swap(GroupPmts[size_t(k)], set->groups[size_t(k)]);
    });
    return true;
}

bool TForm_Ipm128::BuildOutputWrites(TWritePlan& plan) {
    if (!ChanelList_Out || ChanelList_Out->Items.Count() == 0)
        return true;
    // One box for what the write leaves out: not read whole, and the plan's.
    const TOneBox box(*this);
    // What the device did not send whole, and the operator did not change,
    // stays as the device holds it.
    JudgeOutputPieces();
    // The write's plan comes next: every table below takes its programs.
    TGroupPlan groupPlan;
    if (!PlanGroupUpload(groupPlan)) {
        Tell(QStringLiteral("MuxOver"), plat::MsgIcon::Information);
        DisconnectChannel();
        CommandQueue.Clear();
        return false;
    }
    QStringList commands;
    std::set<int> psiSent;
    int largestSdt = 0, largestNit = 0;
    for (plat::TTreeNode* node = ChanelList_Out->Items.GetFirstNode(); node; node = node->getNextSibling()) {
        const int o = int(reinterpret_cast<intptr_t>(node->Data()));
        if (o < 0 || o >= TOutputPrograms::Outputs)
            continue;
        int sdtPackets = 0;
        const QString psi = IpOutPsiCommand(o, sdtPackets, groupPlan.leftOut);
        if (!PiecesLeftOut.psi.count(o)) {
            commands << psi;
            psiSent.insert(o);
        }
        if (!PiecesLeftOut.nits.count(o))
            commands << PackOutNitPackets(o);
        largestSdt = std::max(largestSdt, sdtPackets);
        largestNit = std::max(largestNit, OutputNitPacketCount(o));
    }
    TWritePlan upload;
    if (!BuildOutputUpload(largestSdt, largestNit, upload, groupPlan))
        return false;
    plan.commands << commands << upload.commands;
    // What places the programs: each sent output's PAT and SDT, the routing
    // and the program map.
    QStringList placing = commands.filter(QRegularExpression(QStringLiteral("^0101052C1043")));
    if (!PiecesLeftOut.routing) {
        const QStringList routing = PackOutPidRouting(groupPlan.leftOut);
        plan.commands << routing;
        placing << routing;
    }
    if (!PiecesLeftOut.programMap) {
        const qsizetype before = plan.commands.size();
        PackOutProgramMap(plan.commands, groupPlan.leftOut);
        placing << plan.commands.mid(before);
    }
    plan.commits.insert(plan.commits.end(), upload.commits.begin(), upload.commits.end());
    // Sent with the routing and the map, the outputs' programs are what the
    // device carries once it answered them, until the next read of them.
    if (!PiecesLeftOut.routing && !PiecesLeftOut.programMap)
        plan.commits.push_back([this, psiSent, leftOut = groupPlan.leftOut, placing] {
            PlacementsSending(psiSent, leftOut, placing);
        });
    return true;
}

// ---- read back ----

void TForm_Ipm128::ReadOutputGroup(int n, bool replyPending) {
    EnableSearchControls(false);
    LogKey("ReadOutChs", {n + 1});
    BlockArrivals = 0;
    GroupReading = true;
    ReadGroup = n;
    GroupBlocks.Begin(n);
    QStringList reads = {QStringLiteral("01010005110000010") + QString::number(n)};
    for (int b = 0; b < 7; ++b)
        reads << QStringLiteral("0102000511100001") + hex2(b);
    OutstandingCount = int(reads.size()) + (replyPending ? 1 : 0);
    CommandQueue.AddStrings(reads);
}

void TForm_Ipm128::StoreGroupBlock() {
    // A reply past the seventh would land beyond the area.
    if (BlockArrivals < 0 || BlockArrivals >= 7 || ReadGroup < 0 || ReadGroup > 3)
        return;
    ++BlockArrivals;
    // Placed in the order they come; parsed at the seventh when all came whole.
    GroupBlocks.TakeNext(7, CarriedBytes(RegisterImage, 0x1110).left(kGroupBlockBytes));
}

void TForm_Ipm128::ParseGroupBlocks() {
    FreeGroupTables(ReadGroup);
    psi::TRunWalk walk;
    // Every slot is read: a PMT in the last slots is written too.
    walk.packetCount = walk.walkedPackets = kChannelSlots;
    walk.skipNullRuns = true;
    psi::WalkSections(reinterpret_cast<const uint8_t*>(ReadBackArea.constData()), walk,
                      [this](uint8_t tableId, QByteArrayView section) {
                          int32_t version = 0;
                          if (tableId == 0x01) {
                              TCatInfo* list = nullptr;
                              if (psi::ParseCatSection(version, section, list) != 0 && list)
                                  GroupCats[size_t(ReadGroup)].push_back(list);
                          } else if (tableId == 0x02) {
                              std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
                              TPmtInfo* pmt = nullptr;
                              ParsePMT(&version, s.data(), &pmt);
                              if (!pmt)
                                  return;
                              GroupPmts[size_t(ReadGroup)].push_back(pmt);
                          } else {
                              return;
                          }
                          TableVersion = version & 0x1F;
                      });
}

void TForm_Ipm128::ShowIpOutPsi() {
    const QByteArray data = CarriedBytes(RegisterImage, 0x1043);
    if (data.size() < 2)
        return;
    const int o = uint8_t(data[1]);
    if (o >= TOutputPrograms::Outputs)
        return;
    // A short item leaves the output's PAT and SDT as they were.
    OutPsiItems.Take(o, 0, 1, data);
}

void TForm_Ipm128::ParseIpOutPsi(int o, QByteArrayView data) {
    if (data.size() < 4 + 7 * psi::kTsPacketSize || o < 0 || o >= TOutputPrograms::Outputs)
        return;
    PlacementsReadWhole.insert(o);
    psi::FreeRecords(Outputs.OutPatLists[size_t(o)]);
    psi::FreeRecords(Outputs.OutPmts[size_t(o)]);
    psi::FreeRecords(Outputs.OutSdts[size_t(o)]);
    Outputs.OutTsIds[size_t(o)].clear();
    psi::TRunWalk walk;
    walk.packetCount = walk.walkedPackets = 7;
    walk.skipNullRuns = true;
    psi::WalkSections(reinterpret_cast<const uint8_t*>(data.data()) + 4, walk,
                      [this, o](uint8_t tableId, QByteArrayView section) {
                          if (tableId != 0x00 && tableId != 0x42)
                              return;
                          std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
                          int32_t version = 0;
                          if (tableId == 0x00) {
                              TPatInfo* pat = nullptr;
                              int32_t tsId = 0;
                              if (ParsePAT(&version, s.data(), &pat, &tsId) == 0 && !pat)
                                  return;
                              Outputs.OutPatLists[size_t(o)].push_back(pat);
                              Outputs.OutTsIds[size_t(o)].push_back(uint32_t(tsId));
                          } else {
                              TSdtInfo* sdt = nullptr;
                              ParseSDT(&version, s.data(), &sdt);
                              if (!sdt)
                                  return;
                              Outputs.OutSdts[size_t(o)].push_back(sdt);
                          }
                          TableVersion = version & 0x1F;
                      });
}
