// What of the IP-output multiplexer's outputs came whole from the device,
// and what a write may send of them: each IP output's PAT and SDT places
// and NIT, the routing and program map lists and the PID remap blocks are
// sent when their last read came whole or the operator changed them since;
// the rest is named in one box and the device keeps its own.
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "devmgr/tseditors/EditorFingerprint.h"
#include "platform/TreeView.h"

#include <algorithm>
#include <set>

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

QByteArray TForm_Ipm128::PieceContent(const TReadBackArea& area, int key) const {
    const bool output = key >= 0 && key < TOutputPrograms::Outputs;
    if (&area == &OutPsiItems && output) {
        QByteArray out = PatListsFingerprint(Outputs.OutPatLists[size_t(key)]);
        for (const uint32_t id : Outputs.OutTsIds[size_t(key)])
            out.append(reinterpret_cast<const char*>(&id), sizeof id);
        return out + SdtListsFingerprint(Outputs.OutSdts[size_t(key)]);
    }
    if (&area == &OutNitItems && output)
        return NitListsFingerprint(Outputs.OutNits[size_t(key)]);
    if (&area == &RoutingBlocks)
        return PackOutPidRouting().join(QString()).toLatin1();
    if (&area == &ProgramMapBlocks) {
        QStringList commands;
        PackOutProgramMap(commands);
        return commands.join(QString()).toLatin1();
    }
    if (&area == &GroupBlocks)
        return GroupContent(key);
    if (&area == &RemapBlocks) {
        std::vector<TPIDS> maps;
        for (int o = 0; o < TOutputPrograms::Outputs; ++o)
            maps.push_back(PlannedPidMap(o, {}));
        QByteArray out;
        for (const psi::TPidPair& p : RemapBlockPairs(key / 8, key % 8, maps))
            out.append(char(p.input >> 8)).append(char(p.input)).append(char(p.output >> 8)).append(char(p.output));
        return out;
    }
    return QByteArray();
}

void TForm_Ipm128::NoteNotRead(TReadBackArea& area, int key) {
    area.NoteContent(key, PieceContent(area, key));
}

void TForm_Ipm128::NoteOutputsNotRead(const std::vector<int>& outputs) {
    // The read rebuilt the lists and maps the other pieces are made of.
    // The routing and remap blocks count as come whole only with the
    // device's whole input types and switches.
    const bool layout = ChannelLayoutWhole();
    for (TReadBackArea* area : {&RoutingBlocks, &ProgramMapBlocks})
        if (!area->CameWhole(0) || (!layout && area == &RoutingBlocks))
            NoteNotRead(*area, 0);
    for (int key = 0; key < 4 * 8; ++key)
        if (!RemapBlocks.CameWhole(key) || !layout)
            NoteNotRead(RemapBlocks, key);
    for (const int o : outputs)
        for (TReadBackArea* area : {&OutPsiItems, &OutNitItems})
            if (!area->CameWhole(o))
                NoteNotRead(*area, o);
    // The outputs' PMTs are now what the channels that came gave them.
    for (int k = 0; k < 4; ++k)
        if (!GroupBlocks.CameWhole(k))
            NoteNotRead(GroupBlocks, k);
}

std::set<int> TForm_Ipm128::GroupsLeftOut() const {
    std::set<int> kept;
    // The channels the configuration read reads back.
    for (int k = 0; k < std::min(EnabledOutputChannels, 4); ++k)
        if (!GroupBlocks.Sendable(k, GroupContent(k)))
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
        TReadBackArea& area = areaOf(p >> 8);
        const QByteArray content = PieceContent(area, p & 0xFF);
        // What the remap blocks and routing read may not be all the device
        // holds while its input types or switches did not come whole.
        const bool ofLayout = (p >> 8) == kRemapPiece || (p >> 8) == kRoutingPiece;
        if (ofLayout && !layout ? area.Changed(p & 0xFF, content) : area.Sendable(p & 0xFF, content))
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
            QString name = hd::ToHex(quint64(id), 4);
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
    const bool mapGoes = ProgramMapBlocks.Sendable(0, PieceContent(ProgramMapBlocks, 0));
    ClearInput(input);
    if (mapGoes) {
        QueueOutProgramMap();
        return;
    }
    NoteNotRead(ProgramMapBlocks, 0);
    if (SearchAllIndex <= 0)
        SendableItems({kProgramMapPiece}, [](int) { return false; }, [](int id) { return hd::ToHex(quint64(id), 4); });
}
