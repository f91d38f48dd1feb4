// The scrambling multiplexer's outputs and CA associations as the device
// sent them: which of their items came whole in their last read, and what a
// write may therefore send. What did not come whole stays as the device
// holds it, named in the write's one box, whatever the editor shows of it.
#include "devmgr/devices/FromScm8.h"

#include "common/HexText.h"
#include "devmgr/tseditors/TSClassScm8.h"

#include <algorithm>

namespace {

// The parts of a write that are not registers of the image.
constexpr int kAssociationsPart = 0x1033;
constexpr int kPairPart = 0x10000;      // + pair
constexpr int kPairWordsPart = 0x20000; // + item of 0x1038
// The QAM parameters of the two groups and eight channels.
constexpr int kQamParameters = 0x1050;

} // namespace

void TFrom_Scm8::OutputTablesAsked(const std::vector<int>& outputs, bool tables) {
    if (!tables)
        return;
    for (const int o : outputs) {
        ProgramTablesWhole[size_t(o)] = false;
        PairTablesWhole[size_t(o / 2)] = false;
    }
}

bool TFrom_Scm8::OutputCameWhole(int output) const {
    const int p = output / 2;
    // Without the device's whole input types and switches the blocks read
    // may not be all the pair holds.
    if (!ChannelLayoutWhole())
        return false;
    // Its sections' blocks too: all of them in one read.
    if (!ProgramTablesWhole[size_t(output)] || !PairTablesWhole[size_t(p)] || !OutReadBack.CameWhole(output))
        return false;
    // The remap blocks the read asked for: every input on, when the pair is on.
    if (OutputSwitch(p) != 0)
        for (int j = 0; j < 8; ++j)
            if (InputType(j) != 0 && !RemapBlocksWhole.count(p * 8 + j))
                return false;
    return true;
}

std::vector<int> TFrom_Scm8::SendableWriteParts() {
    std::vector<int> parts{TCaSettingsPage::Register, TAccessCriteriaPage::Register, kQamParameters};
    std::array<bool, 4> pairGoes{};
    if (TsClass) {
        parts.push_back(kAssociationsPart);
        // The outputs' PMTs and PID words carry the associations, their CA
        // sets and access criteria, and the CAT the sets' EMMs: without the
        // device's of all three none of them can be built as it holds them.
        // A write of the list left unanswered keeps out only the programs
        // whose associations the device may not hold (PlanScmOutputs).
        const bool scrambling = CaAssociationBlocks.ReadWhole() && RegisterImage.Sendable(TCaSettingsPage::Register) &&
                                AcPage.RowsRead.Sendable();
        for (int p = 0; p < 4; ++p) {
            pairGoes[size_t(p)] = scrambling;
            for (const int o : {2 * p, 2 * p + 1})
                pairGoes[size_t(p)] = pairGoes[size_t(p)] && OutputCameWhole(o);
            parts.push_back(kPairPart + p);
        }
        // An item of the pairs' PID words is named of its own when one of
        // its pairs goes and the other stays.
        for (int m = 0; m < 2; ++m)
            if (pairGoes[size_t(2 * m)] != pairGoes[size_t(2 * m + 1)])
                parts.push_back(kPairWordsPart + m);
    }
    const auto sendable = [&](int part) {
        if (part == TAccessCriteriaPage::Register)
            return AcPage.RowsRead.Sendable();
        if (part == kAssociationsPart)
            return CaAssociationBlocks.Sendable();
        if (part >= kPairWordsPart)
            return false;
        if (part >= kPairPart)
            return pairGoes[size_t(part - kPairPart)];
        return RegisterImage.Sendable(part);
    };
    const auto name = [this](int part) {
        if (part >= kPairWordsPart)
            return QStringLiteral("1038");
        if (part >= kPairPart) {
            const int p = part - kPairPart;
            return WindowTexts.text(QStringLiteral("OutPair")).arg(2 * p + 1).arg(2 * p + 2);
        }
        return hd::ToHex(quint64(part), 4);
    };
    const std::vector<int> out = SendableItems(parts, sendable, name);
    const auto goes = [&out](int part) { return std::find(out.begin(), out.end(), part) != out.end(); };
    for (int p = 0; p < 4; ++p)
        PairsLeftOut[size_t(p)] = !goes(kPairPart + p);
    AssociationsLeftOut = !goes(kAssociationsPart);
    return out;
}
