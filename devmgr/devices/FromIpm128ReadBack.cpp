// What of the IP-output multiplexer's outputs came whole from the device,
// and what a write may send of them: each IP output's PAT and SDT places
// and NIT, the routing and program map lists and the PID remap blocks are
// sent when their last read came whole (what the operator changed in them
// says nothing of what never came); the rest is named in one box and the
// device keeps its own.
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "platform/TreeView.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {

constexpr int kPsiPiece = 0x1043;
constexpr int kNitPiece = 0x1047;
constexpr int kRoutingPiece = 0x1045;
constexpr int kProgramMapPiece = 0x1046;
constexpr int kRemapPiece = 0x12A0;
constexpr int kGroupPiece = 0x1110;

// A piece of a write: its register and the key of its area.
int pieceOf(int id, int key) {
    return id << 8 | key;
}

} // namespace

std::set<int> TForm_Ipm128::GroupsLeftOut() const {
    std::set<int> kept;
    // The channels the configuration read reads back.
    for (int k = 0; k < std::min(EnabledOutputChannels, 4); ++k)
        if (!GroupBlocks.Sendable(k))
            kept.insert(k);
    return kept;
}

void TForm_Ipm128::JudgeOutputPieces() {
    PiecesLeftOut = {};
    // In the order the write sends them.
    std::vector<int> pieces;
    for (const plat::TTreeNode* node = ChanelList_Out ? ChanelList_Out->Items.GetFirstNode() : nullptr; node;
         node = node->getNextSibling()) {
        const int o = int(reinterpret_cast<intptr_t>(node->Data()));
        if (o >= 0 && o < TOutputPrograms::Outputs)
            pieces.insert(pieces.end(), {pieceOf(kPsiPiece, o), pieceOf(kNitPiece, o)});
    }
    // The output channels left out (they never go: they are judged alone).
    for (const int k : GroupsLeftOut())
        pieces.push_back(pieceOf(kGroupPiece, k));
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j)
            if (InputType(j) != 0 && OutputSwitch(k) != 0)
                pieces.push_back(pieceOf(kRemapPiece, k * 8 + j));
    pieces.insert(pieces.end(), {pieceOf(kRoutingPiece, 0), pieceOf(kProgramMapPiece, 0)});
    const auto areaOf = [this](int id) -> TReadBackArea& {
        switch (id) {
        case kPsiPiece:
            return OutPsiItems;
        case kNitPiece:
            return OutNitItems;
        case kRoutingPiece:
            return RoutingBlocks;
        case kProgramMapPiece:
            return ProgramMapBlocks;
        default:
            return RemapBlocks;
        }
    };
    std::set<int> goes;
    const bool layout = ChannelLayoutWhole();
    for (const int p : pieces) {
        if ((p >> 8) == kGroupPiece)
            continue;
        // What the remap blocks and routing read may not be all the device
        // holds while its input types or switches did not come whole.
        const bool ofLayout = (p >> 8) == kRemapPiece || (p >> 8) == kRoutingPiece;
        if ((!ofLayout || layout) && areaOf(p >> 8).Sendable(p & 0xFF))
            goes.insert(p);
    }
    // The routing names the remapped PIDs the remap blocks carry, and the
    // blocks' pairs come from the routing: they go together or not at all.
    const bool pidsGo = std::all_of(pieces.begin(), pieces.end(), [&goes](int p) {
        return ((p >> 8) != kRemapPiece && (p >> 8) != kRoutingPiece) || goes.count(p);
    });
    if (!pidsGo)
        for (const int p : pieces)
            if ((p >> 8) == kRemapPiece || (p >> 8) == kRoutingPiece)
                goes.erase(p);
    const std::vector<int> sendable = SendableItems(
        pieces, [&goes](int p) { return goes.count(p) != 0; },
        [](int p) {
            const int id = p >> 8, key = p & 0xFF;
            QString name = RegisterName(id);
            if (id == kPsiPiece || id == kNitPiece)
                name += QStringLiteral(" (IP %1)").arg(key + 1);
            else if (id == kGroupPiece)
                name += QStringLiteral(" (%1)").arg(key + 1);
            else if (id == kRemapPiece)
                name += QStringLiteral(" (%1/%2)").arg(key / 8 + 1).arg(key % 8 + 1);
            return name;
        });
    for (const int p : pieces) {
        if (std::find(sendable.begin(), sendable.end(), p) != sendable.end())
            continue;
        const int key = p & 0xFF;
        switch (p >> 8) {
        case kPsiPiece:
            PiecesLeftOut.psi.insert(key);
            break;
        case kNitPiece:
            PiecesLeftOut.nits.insert(key);
            break;
        case kRoutingPiece:
            PiecesLeftOut.routing = true;
            break;
        case kProgramMapPiece:
            PiecesLeftOut.programMap = true;
            break;
        case kGroupPiece:
            // The write's plan leaves it out (GroupsLeftOut).
            break;
        default:
            PiecesLeftOut.remapBlocks.insert(key);
        }
    }
}

void TForm_Ipm128::ClearInputForSearch(int input) {
    // Judged before the clearing: what it takes off the outputs is the
    // search's change, not the operator's.
    const bool mapGoes = ProgramMapBlocks.Sendable(0);
    ClearInput(input);
    if (mapGoes) {
        QueueOutProgramMap();
        return;
    }
    if (SearchAllIndex <= 0)
        SendableRegisters({kProgramMapPiece}, [](int) { return false; });
}

// ---- the device's placements ----

namespace {

// Output o's program as the window would send it: its source from the
// output's program table (-1 when the table has none), its PIDs from the
// output's PAT and its PMT.
TForm_Ipm128::TDevicePlacement placementOf(const TOutputPrograms& outputs, int o, const TPmtInfo* pmt) {
    const PPAT_INFOS& pats = outputs.OutPatLists[size_t(o)];
    const int number = PsiGet16(pmt->program_number);
    TForm_Ipm128::TDevicePlacement placed{o, -1, -1, number,
                                          psi::ProgramPids(pats.empty() ? nullptr : pats.front(), pmt)};
    for (int k = 0; k < outputs.ProgramCount(o); ++k)
        if (outputs.OutputProgramNumberAt(o, k) == number) {
            std::tie(placed.input, placed.inputNumber) = outputs.ProgramSourceAt(o, k);
            break;
        }
    return placed;
}

// The programs of the outputs in `of` as the window would send them (those
// in `leftOut` aside).
std::vector<TForm_Ipm128::TDevicePlacement> placementsOf(const TOutputPrograms& outputs, const std::set<int>& of,
                                                         const std::set<uint16_t>& leftOut = {}) {
    std::vector<TForm_Ipm128::TDevicePlacement> out;
    for (const int o : of)
        for (const TPmtInfo* pmt : outputs.OutPmts[size_t(o)])
            if (pmt && PsiGet16(pmt->program_number) != 0 && !leftOut.count(PsiGet16(pmt->program_number))) {
                const TForm_Ipm128::TDevicePlacement placed = placementOf(outputs, o, pmt);
                if (placed.input >= 0)
                    out.push_back(placed);
            }
    return out;
}

// The program map still places p's program on its output from that source.
bool stillPlaced(const TOutputPrograms& outputs, const TForm_Ipm128::TDevicePlacement& p) {
    for (int k = 0; k < outputs.ProgramCount(p.output); ++k)
        if (outputs.OutputProgramNumberAt(p.output, k) == p.number)
            return outputs.ProgramSourceAt(p.output, k) == std::pair{p.input, p.inputNumber};
    return false;
}

} // namespace

void TForm_Ipm128::ForgetDevicePlacements(int output) {
    // A read comes after the write: one not answered by now never will be.
    UnansweredPlacements.reset();
    std::erase_if(DevicePlacements,
                  [output](const TDevicePlacement& p) { return output < 0 || p.output == output; });
    PlacementsReadWhole.clear();
}

void TForm_Ipm128::KeepDevicePlacements(const std::set<int>& fresh) {
    // Any other output keeps what the device carried there, where the
    // program map still places it from that source.
    std::erase_if(DevicePlacements,
                  [&](const TDevicePlacement& p) { return fresh.count(p.output) || !stillPlaced(Outputs, p); });
    const std::vector<TDevicePlacement> read = placementsOf(Outputs, fresh);
    DevicePlacements.insert(DevicePlacements.end(), read.begin(), read.end());
}

void TForm_Ipm128::PlacementsSending(const std::set<int>& sent, const std::set<uint16_t>& leftOut,
                                     const QStringList& commands) {
    TPlacementsSent write{{}, sent, placementsOf(Outputs, sent, leftOut)};
    write.unanswered.Sending(commands);
    // Meanwhile what the write takes away or changes is carried no more;
    // what it adds is not yet.
    std::erase_if(DevicePlacements, [&](const TDevicePlacement& p) {
        if (leftOut.count(uint16_t(p.number)))
            return true;
        if (sent.count(p.output))
            return std::find(write.placements.begin(), write.placements.end(), p) == write.placements.end();
        return !stillPlaced(Outputs, p);
    });
    UnansweredPlacements = std::move(write);
    PlacementsAnswered(QString());
}

void TForm_Ipm128::PlacementsAnswered(const QString& command) {
    if (!UnansweredPlacements)
        return;
    TUnansweredFrames& unanswered = UnansweredPlacements->unanswered;
    if (unanswered.Pending() && !unanswered.Answered(command))
        return;
    // The device took the write: its outputs carry what it placed.
    std::erase_if(DevicePlacements,
                  [this](const TDevicePlacement& p) { return UnansweredPlacements->outputs.count(p.output) != 0; });
    DevicePlacements.insert(DevicePlacements.end(), UnansweredPlacements->placements.begin(),
                            UnansweredPlacements->placements.end());
    UnansweredPlacements.reset();
}

bool TForm_Ipm128::CarriedAsAtRead(uint16_t number) const {
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (const TPmtInfo* pmt : Outputs.OutPmts[size_t(o)])
            if (pmt && PsiGet16(pmt->program_number) == number &&
                std::find(DevicePlacements.begin(), DevicePlacements.end(), placementOf(Outputs, o, pmt)) ==
                    DevicePlacements.end())
                return false;
    return true;
}
