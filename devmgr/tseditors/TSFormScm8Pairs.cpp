// The scrambling multiplexer's editor keeps the two outputs of a pair
// scrambled alike: a change of a stream reaches the same stream of the same
// source program in the partner once, and never comes back.
#include "devmgr/core/Glob.h"
#include "devmgr/tseditors/TSForm_UnitScm8.h"
#include "devmgr/tseditors/TSTreeIndex.h"

#include <algorithm>

using namespace tsindex;

// Outputs count from zero and pair as 0 with 1, 2 with 3 and so on; applied twice it gives the
// output back. The partner of a last, even-numbered output may not exist, which
// FindPairedStreamNode checks for.
int TTSFormScm8::OutputPairPartner(int output) const {
    return output % 2 == 0 ? output + 1 : output - 1;
}

// Goes from the program number in this output to its source in the program map, from the source to
// the number it has in the partner, and from there to the PMT node and the stream with the same
// elementary PID. Null means that some step has no match, and callers then leave the partner
// alone.
plat::TTreeNode* TTSFormScm8::FindPairedStreamNode(const QString& esPid, const QString& program, int channel) const {
    const std::optional<uint16_t> pid = hexNumber(esPid);
    const std::optional<uint16_t> number = hexNumber(program);
    const int output = channel - InputCount;
    const int partnerOutput = OutputPairPartner(output);
    const int partner = InputCount + partnerOutput;
    if (!pid || !number || !IsOutputChannel(channel) || !IsOutputChannel(partner) ||
        partnerOutput >= int(ProgramMaps.size()))
        return nullptr;
    // Reads a map into a vector, capped at ProgramMapEntries so that a larger stored count does
    // not run past the table.
    auto entries = [](const TProgramMap& map) {
        std::vector<TProgramMapEntry> out;
        const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
        for (int i = 0; i < count; ++i)
            out.push_back(ProgramMapEntry(map, i));
        return out;
    };
    const std::vector<TProgramMapEntry> mine = entries(ProgramMaps[output]);
    const auto source = std::find_if(mine.begin(), mine.end(),
                                     [&](const TProgramMapEntry& e) { return e.OutputNumber == *number; });
    if (source == mine.end())
        return nullptr;
    const std::vector<TProgramMapEntry> theirs = entries(ProgramMaps[partnerOutput]);
    // Input channel and input number identify the program, since its output numbers may differ. If
    // program 5 of input 0 leaves as 100 here and as 200 in the partner, 100 leads to 5 and 5 to
    // 200.
    const auto paired = std::find_if(theirs.begin(), theirs.end(), [&](const TProgramMapEntry& e) {
        return e.InputChannel == source->InputChannel && e.InputNumber == source->InputNumber;
    });
    if (paired == theirs.end())
        return nullptr;
    plat::TTreeNode* pmtNode = ChildByText(ChannelNode(partner), TableText(TTableKind::Pmt));
    if (!pmtNode)
        return nullptr;
    for (int i = 0; i < pmtNode->Count(); ++i) {
        const TPmtInfo* pmt = presentElement(PmtLists[partner], i);
        if (!pmt || PsiGet16(pmt->program_number) != paired->OutputNumber)
            continue;
        // In the tree the streams follow the program's descriptors. With two descriptors, the
        // second stream (k = 1) is child 3.
        const int descriptors = countOf(pmt->descriptors);
        int k = 0;
        for (const TStreamInfo* s = pmt->streams; s; s = s->next, ++k)
            if (PsiGet16(s->elementary_pid) == *pid)
                return pmtNode->Item(i)->Item(descriptors + k);
        // The program was found but does not carry this PID, so no further PMT is searched.
        return nullptr;
    }
    return nullptr;
}

// ---- mirroring ----

bool TTSFormScm8::isPairedStreamScrambled(plat::TTreeNode* paired, const QString& esPid, int partner) const {
    // path[3] of a stream node is its program node. The program number is read from the partner's
    // own PMT because it can differ from the number on this side. Here partner is an output
    // counted from zero, hence the added InputCount.
    const TPmtInfo* pmt = presentElement(PmtLists[InputCount + partner], NodePath(paired)[3]->Index());
    return pmt && IsStreamScrambled(hex4(pmt->program_number), esPid, partner);
}

// Turns a change armed through ChangeFromCaSelector into one already in progress. caSetApplied
// then takes it for the second half of a pair and does not mirror it.
void TTSFormScm8::caSetApplying(int set) {
    if (ChangeFromCaSelector[set]) {
        ChangeFromCaSelector[set] = false;
        PairingInProgress[set] = true;
    }
}

// The flag of the set tells the two halves apart. The first application finds it clear, sets it
// and carries the change to the partner; an application that finds it set clears it and stops,
// which is what keeps a change from bouncing back.
void TTSFormScm8::caSetApplied(int set, const QString& esPid, const QString& program, int channel, bool on) {
    if (PairingInProgress[set]) {
        PairingInProgress[set] = false;
        // From here runsCaSet answers false for every set until the flag is cleared again.
        SkipOtherCaSets = true;
        return;
    }
    // Has to be set before the call below, since ApplyToPairedStream returns at once when no set
    // is in progress.
    PairingInProgress[set] = true;
    SkipOtherCaSets = false;
    ApplyToPairedStream(esPid, program, on, channel);
}

// A set may run if it is switched on, nothing asks to skip, and no other set is in the middle of a
// pairing. While set 1 is being mirrored, sets 0, 2 and 3 are held back but set 1 itself may run
// on the partner.
bool TTSFormScm8::runsCaSet(int set) const {
    if (!CaSwitches[set] || SkipOtherCaSets)
        return false;
    for (int other = 0; other < 4; ++other)
        if (other != set && PairingInProgress[other])
            return false;
    return true;
}

void TTSFormScm8::streamNodeChanged(plat::TTreeNode* node) {
    UpdateParentCheckState(node);
    TSTreeViewChange(TSTreeView->Selected());
    // Cleared at the end of a change, as otherwise the next one would find every set held back.
    SkipOtherCaSets = false;
}

void TTSFormScm8::ApplyToPairedStream(const QString& esPid, const QString& program, bool on, int channel) {
    if (std::none_of(PairingInProgress.begin(), PairingInProgress.end(), [](bool b) { return b; }))
        return;
    plat::TTreeNode* node = FindPairedStreamNode(esPid, program, channel);
    if (!node) {
        // Without a partner stream no second half will come to clear the flag. Left set, it would
        // make the next change look like a mirrored one and stop it from reaching its own partner.
        PairingInProgress.fill(false);
        SkipOtherCaSets = false;
        return;
    }
    // The handler is called directly on the partner's node, with the new state already in place.
    node->SetStateIndex(on ? plat::csChecked : plat::csUnchecked);
    TSTreeViewStateChange(node);
}

// Applies each switched-on set to one node without mirroring: the flag is armed again before each
// set so that the change stays on this node.
void TTSFormScm8::applyEverySet(plat::TTreeNode* node) {
    for (int set = 0; set < 4; ++set) {
        if (!CaSwitches[set])
            continue;
        ChangeFromCaSelector[set] = true;
        ApplyCaSet(set, node);
        UpdateParentCheckState(node);
        // Reset within the loop, because a finished set can leave the flag on and runsCaSet would
        // then refuse the next one.
        SkipOtherCaSets = false;
    }
}

// Applies the selector to the selected stream and then brings the partner into line, but only if
// the two sides now differ in the direction the selector was moved.
void TTSFormScm8::CaSelectorChange(int set) {
    TSelectedStream selected;
    if (!applySelectorToSelected(set, selected, [this, set] { ChangeFromCaSelector[set] = true; }))
        return;
    SkipOtherCaSets = false;
    // Item 1 of a selector means on and item 0 off.
    const bool on = CaSelectors[set]->ItemIndex() == 1;
    const QString pid = hex4(selected.pid);
    const QString program = hex4(selected.program);
    const int output = selected.output;
    const int channel = selected.channel;
    plat::TTreeNode* paired = FindPairedStreamNode(pid, program, channel);
    if (!paired)
        return;
    const bool here = IsStreamScrambled(program, pid, output);
    const bool there = isPairedStreamScrambled(paired, pid, OutputPairPartner(output));
    // The partner follows a change of the overall state, not of each set. If the selector goes off
    // while the stream here still counts as scrambled, neither branch fits and the partner is left
    // alone.
    if (here && !there && on) {
        paired->SetStateIndex(plat::csChecked);
        applyEverySet(paired);
    } else if (!here && there && !on) {
        paired->SetStateIndex(plat::csUnchecked);
        applyEverySet(paired);
        // Set again after the sets have run, so the node ends up unticked whatever they did to its
        // state.
        paired->SetStateIndex(plat::csUnchecked);
    } else {
        return;
    }
    UpdateParentCheckState(paired);
    TSTreeViewChange(TSTreeView->Selected());
}

// Clears one stream in every switched-on set. The selectors are moved to off before ApplyCaSet
// runs and stay there, so they no longer show the selected stream's state by themselves.
void TTSFormScm8::unscrambleNode(plat::TTreeNode* node) {
    node->SetStateIndex(plat::csUnchecked);
    for (int set = 0; set < 4; ++set) {
        if (!CaSwitches[set])
            continue;
        CaSelectors[set]->SetItemIndex(0);
        ChangeFromCaSelector[set] = true;
        ApplyCaSet(set, node);
        UpdateParentCheckState(node);
        SkipOtherCaSets = false;
    }
}

// Compares every stream of every output with its partner. Where the two differ the scrambled side
// is cleared; the clear side is never scrambled to match. Streams without a partner stay as they
// are.
void TTSFormScm8::SyncPairedOutputScrambling() {
    for (int channel = InputCount; channel < ChannelCount(); ++channel) {
        const int output = channel - InputCount;
        const int partner = OutputPairPartner(output);
        plat::TTreeNode* pmtNode = TableNode(channel, TTableKind::Pmt, false);
        if (!pmtNode)
            continue;
        for (int i = 0; i < pmtNode->Count(); ++i) {
            const TPmtInfo* pmt = presentElement(PmtLists[channel], i);
            if (!pmt)
                continue;
            const QString program = hex4(pmt->program_number);
            const int descriptors = countOf(pmt->descriptors);
            int k = 0;
            // k advances with every stream, including those skipped with continue, so that
            // descriptors + k always points at the node of s.
            for (const TStreamInfo* s = pmt->streams; s; s = s->next, ++k) {
                const QString pid = hex4(s->elementary_pid);
                plat::TTreeNode* paired = FindPairedStreamNode(pid, program, channel);
                if (!paired)
                    continue;
                const bool here = IsStreamScrambled(program, pid, output);
                const bool there = isPairedStreamScrambled(paired, pid, partner);
                if (here == there)
                    continue;
                // The scrambled side: this output's own node, or the partner's.
                unscrambleNode(here ? pmtNode->Item(i)->Item(descriptors + k) : paired);
            }
        }
    }
    // Runs once after all the outputs, since single nodes were changed on both sides of the pairs.
    RefreshScrambledTicks();
}

// Builds a text dump of the CA associations and then, for each output, its program map and PID
// map. Stored indexes count from zero and are printed from one, so output 0 appears as CH:1.
QStringList TTSFormScm8::PairDumpLines() const {
    QStringList lines;
    lines << QString::number(CaAssociations.size());
    for (const TCaAssociation& a : CaAssociations)
        lines << "Stream_PID:" + hex4(AssociationEsPid(a)) + " ECM_PID:" + hex4(AssociationEcmPid(a)) +
                     " Out_ind:" + QString::number(a[4] + 1) + " CA_ID:" + QString::number(a[5] + 1) +
                     " AC_Index:" + QString::number(AssociationAcIndex(a) + 1) +
                     " Pro:" + QString::number(AssociationProgramNumber(a));
    const QString rule(46, '=');
    lines << rule;
    for (int o = 0; o < OutputCount && o < int(ProgramMaps.size()); ++o) {
        const TProgramMap& map = ProgramMaps[o];
        // The count is printed as stored, but the loop below stops at ProgramMapEntries, so the
        // heading can name more programs than are listed.
        const int count = ProgramMapCount(map);
        lines << "CH:" + QString::number(o + 1) + "Pro_Count=" + QString::number(count);
        for (int i = 0; i < std::min(count, ProgramMapEntries); ++i) {
            const TProgramMapEntry e = ProgramMapEntry(map, i);
            lines << "In_Channel=" + QString::number(e.InputChannel + 1) +
                         " Channel_Service_I_Old=" + QString::number(e.InputNumber) +
                         " Channel_Service_I_New=" + QString::number(e.OutputNumber);
        }
        if (o < int(PidMaps.size()))
            for (const TPID& e : PidMaps[o])
                lines << "In_Channel=" + QString::number(e.InputChannel + 1) + " OldPID=" + hex4(PsiGet16(e.InputPid)) +
                             " NewPID=" + hex4(PsiGet16(e.OutputPid));
        lines << rule;
    }
    return lines;
}

void TTSFormScm8::Button1Click() {
    // Comes before the test for Glob, so the button lifts a held-back state even when there is no
    // log to write to.
    SkipOtherCaSets = false;
    if (!Glob)
        return;
    for (const QString& line : PairDumpLines())
        Glob->AddLog(line);
}

// Called once a program has been added and its nodes exist. Each new stream whose partner is
// already scrambled gets ticked and scrambled too; streams with a clear partner or none are not
// touched.
void TTSFormScm8::programCopied(int output) {
    if (!IsOutputChannel(output) || PmtLists[output].empty() || !PmtLists[output].back())
        return;
    plat::TTreeNode* pmtNode = TableNode(output, TTableKind::Pmt, false);
    if (!pmtNode || pmtNode->Count() == 0)
        return;
    const TPmtInfo* pmt = PmtLists[output].back();
    // The new program is the last element of the array and the last node of the table. The check
    // above that the last element is not null is what makes the two belong together.
    plat::TTreeNode* programNode = pmtNode->Item(pmtNode->Count() - 1);
    const QString program = hex4(pmt->program_number);
    const int partner = OutputPairPartner(output - InputCount);
    const int descriptors = countOf(pmt->descriptors);
    int k = 0;
    bool ticked = false;
    for (const TStreamInfo* s = pmt->streams; s; s = s->next, ++k) {
        const QString pid = hex4(s->elementary_pid);
        plat::TTreeNode* paired = FindPairedStreamNode(pid, program, output);
        if (!paired)
            continue;
        if (!isPairedStreamScrambled(paired, pid, partner))
            continue;
        plat::TTreeNode* node = programNode->Item(descriptors + k);
        node->SetStateIndex(plat::csChecked);
        // Every switched-on set, as the selectors would show it on.
        for (int set = 0; set < 4; ++set)
            if (CaSwitches[set])
                CaSelectors[set]->SetItemIndex(1);
        // Must follow the loop that moves the selectors to on. The sets are applied to this node
        // only, as the partner is scrambled already.
        applyEverySet(node);
        UpdateParentCheckState(node);
        ticked = true;
    }
    // The view is refreshed once after all the streams, and not at all if none was ticked.
    if (ticked)
        TSTreeViewChange(TSTreeView->Selected());
}
