// The IP-output multiplexer's output PSI: each IP output's PAT and SDT
// (0x1043), the four output channels' 49 packet slots with the PMTs spread
// over them (0x1100-0x1130) and the value registers, built for a write and
// read back into the outputs' tables.
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "sectora/Sectora.h"

#include <memory>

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

QString TForm_Ipm128::BuildOutputPatHex(int o) const {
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
    return psi::CreatePatHex(lists.front(), TableVersion, tsIds.empty() ? 0 : int(tsIds.front()), networkPid);
}

QString TForm_Ipm128::BuildOutputSdtHex(int o) const {
    const PSDT_INFOS& sdts = Outputs.OutSdts[size_t(o)];
    return sdts.empty() || !sdts.front() ? QString() : psi::CreateSdtHex(sdts.front(), TableVersion);
}

QString TForm_Ipm128::BuildOutputNitHex(int o) const {
    const PNIT_INFOS& nits = Outputs.OutNits[size_t(o)];
    if (nits.empty() || !nits.front())
        return QString();
    return psi::CreateNitHex(nits.front(), TableVersion, PsiGet16(nits.front()->network_id));
}

QString TForm_Ipm128::IpOutPsiCommand(int o, int& sdtPackets) const {
    const QString null = psi::NullPacketHex();
    const QString pat = BuildOutputPatHex(o);
    const QString sdt = BuildOutputSdtHex(o);
    sdtPackets = std::min(psi::EntryPacketCount(sdt), kSdtPlaces);
    QString packets = pat.isEmpty() ? null : pat.left(psi::kPacketDigits);
    packets += sdt.left(sdtPackets * psi::kPacketDigits);
    packets += null.repeated(kSdtPlaces - sdtPackets);
    return QStringLiteral("0101052C10430528") + hd::ToHex(o, 4) + hex2(pat.isEmpty() ? 0 : 1) + hex2(sdtPackets) +
           packets;
}

// ---- the output channels' slots ----

bool TForm_Ipm128::DistributeGroupPmts(std::array<PPMT_INFOS, 4>& groups) const {
    for (PPMT_INFOS& g : groups)
        psi::FreeRecords(g);
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)]) {
            if (!pmt)
                continue;
            int k = 0;
            while (k < 4 && int(groups[size_t(k)].size()) >= kGroupCapacity[size_t(k)])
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

bool TForm_Ipm128::BuildOutputUpload(int largestSdt, int largestNit, TWritePlan& plan) {
    auto set = std::make_shared<TGroupPmtSet>();
    if (!DistributeGroupPmts(set->groups)) {
        Tell(QStringLiteral("MuxOver"), plat::MsgIcon::Information);
        DisconnectChannel();
        CommandQueue.Clear();
        return false;
    }
    QStringList commands;
    QStringList missing;
    for (int k = 0; k < 4; ++k) {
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
        BuildGroupPmtHex(set->groups[size_t(k)], list, missing);
        list.removeAll(QString());
        psi::MergeSamePidSections(list);
        FitSectionsToSlots(list, k + 1);
        psi::TSlotOptions options;
        // Slots 46 to 48 have no bit in the device's map.
        options.bitmapSlots = 46;
        commands << QStringLiteral("01010005110000010") + QString::number(k);
        commands << psi::PackPsiSlots(list, QStringLiteral("1110"), QStringLiteral("1120"), QStringLiteral("1130"),
                                      options);
    }
    // The PMTs left out, named once; the rest of the write goes on.
    if (!missing.isEmpty())
        Tell(QStringLiteral("PmtNoPat"), plat::MsgIcon::Information, missing.join(QStringLiteral(", ")));
    for (const char* reg : {"1301", "1304", "1307", "130A"})
        commands << QStringLiteral("01010008") + QLatin1String(reg) + QStringLiteral("0004") + kOutputValue;
    BuildIpmPidMaps(commands);
    plan.commands << commands;
    plan.commits.push_back([this, set] {
        for (int k = 0; k < 4; ++k)
            std::swap(GroupPmts[size_t(k)], set->groups[size_t(k)]);
    });
    return true;
}

bool TForm_Ipm128::BuildOutputWrites(TWritePlan& plan) {
    if (!ChanelList_Out || ChanelList_Out->Items.Count() == 0)
        return true;
    QStringList commands;
    int largestSdt = 0, largestNit = 0;
    for (plat::TTreeNode* node = ChanelList_Out->Items.GetFirstNode(); node; node = node->getNextSibling()) {
        const int o = int(reinterpret_cast<intptr_t>(node->Data()));
        if (o < 0 || o >= TOutputPrograms::Outputs)
            continue;
        int sdtPackets = 0;
        commands << IpOutPsiCommand(o, sdtPackets) << PackOutNitPackets(o);
        largestSdt = std::max(largestSdt, sdtPackets);
        largestNit = std::max(largestNit, OutputNitPacketCount(o));
    }
    TWritePlan upload;
    if (!BuildOutputUpload(largestSdt, largestNit, upload))
        return false;
    plan.commands << commands << upload.commands << PackOutPidRouting();
    PackOutProgramMap(plan.commands);
    plan.commits.insert(plan.commits.end(), upload.commits.begin(), upload.commits.end());
    return true;
}

// ---- read back ----

void TForm_Ipm128::ReadOutputGroup(int n, bool replyPending) {
    EnableSearchControls(false);
    LogKey("ReadOutChs", {n + 1});
    BlockArrivals = 0;
    GroupReading = true;
    ReadGroup = n;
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
    const QByteArray data = RegisterImage.Data(0x1110);
    if (ReadBackArea.size() != kChannelSlots * psi::kTsPacketSize)
        ReadBackArea = QByteArray(kChannelSlots * psi::kTsPacketSize, char(0));
    ReadBackArea.replace(BlockArrivals * kGroupBlockBytes, kGroupBlockBytes, data.left(kGroupBlockBytes).leftJustified(kGroupBlockBytes, char(0)));
    if (++BlockArrivals < 7)
        return;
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
    const QByteArray data = RegisterImage.Data(0x1043);
    if (data.size() < 4 + 7 * psi::kTsPacketSize)
        return;
    const int o = uint8_t(data[1]);
    if (o >= TOutputPrograms::Outputs)
        return;
    psi::FreeRecords(Outputs.OutPatLists[size_t(o)]);
    psi::FreeRecords(Outputs.OutPmts[size_t(o)]);
    psi::FreeRecords(Outputs.OutSdts[size_t(o)]);
    Outputs.OutTsIds[size_t(o)].clear();
    psi::TRunWalk walk;
    walk.packetCount = walk.walkedPackets = 7;
    walk.skipNullRuns = true;
    psi::WalkSections(reinterpret_cast<const uint8_t*>(data.constData()) + 4, walk,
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
