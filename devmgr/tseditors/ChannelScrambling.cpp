// The channel editors' scrambling: ticks on output streams and the stream
// page's CA selectors, AC indexes and ECM PIDs kept as CA associations, and
// the access criteria the device window hands over.
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/ChannelTsForm.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "platform/Controls.h"

#include <QLabel>

#include <algorithm>
#include <functional>

using namespace tsindex;

namespace {

// The first ECM PID tried for each CA set.
constexpr uint16_t kFirstEcmPid[4] = {0x1A01, 0x1B01, 0x1C01, 0x1D01};

std::optional<QByteArray> criteriaBytes(const QString& hexText) {
    // A last odd digit carries no byte.
    const QString even = hexText.left(hexText.size() & ~1);
    const QByteArray bytes = QByteArray::fromHex(even.toLatin1());
    // A longer value is turned down because AddAccessCriteria stores the length in one byte. An
    // empty text is no failure: it gives an empty value.
    if (bytes.size() * 2 != even.size() || bytes.size() > 255)
        return std::nullopt;
    return bytes;
}

} // namespace

// Connects the tree's boxes and the four sets' controls to their handlers. Both ways of scrambling
// a stream, ticking its box and switching a selector, end in ApplyCaSet.
void TChannelTsForm::hookScrambling() {
    // The ON/OFF selectors of CA sets 1-4.
    static constexpr void (TChannelTsForm::*kSelectorChange[4])() = {
        &TChannelTsForm::CheckBox5Change, &TChannelTsForm::CheckBox6Change, &TChannelTsForm::CheckBox7Change,
        &TChannelTsForm::CheckBox8Change};
    siLang_Encoder2644in1Form.add({
        {"NOCA", "在CA设置中并没有打开任意CA，不能完成加扰操作。",
         "Set in CA and did not open any CA, scrambling operation can not be completed."},
        {"NOAC", "在AC和节目关联中没有设置AC信息，不能完成加扰操作。",
         "The AC and AC is not set in the program related information, scrambling operation can not be "
         "completed."},
        {"NOStream", "当前PMT下没有传输流，不能完成加扰！",
         "Currently PMT is not currently without a transport stream, can not complete scrambling!"},
        {"ac_index", "AC Index发生变化，如果已经使用的AC Index不存在，系统将AC Index设置为0",
         "AC Index change, if you have to use the AC Index does not exist,  the system will be set AC Index to 0 ."},
    });
    TSTreeView->SetCascade(true);
    // The first callback may refuse a change of a box; the second acts on the new state.
    TSTreeView->OnStateChanging = [this](plat::TTreeNode* node, int state, bool& allow) {
        TSTreeViewStateChanging(node, state, allow);
    };
    TSTreeView->OnStateChange = [this](plat::TTreeNode* node) { TSTreeViewStateChange(node); };
    for (int k = 0; k < 4; ++k) {
        // Handler, index and edit are captured by value, since the callbacks run after the loop's
        // variables are gone.
        CaSelectors[k]->OnChange = [this, handler = kSelectorChange[k]] { (this->*handler)(); };
        AcIndexLists[k]->OnChange = [this, k] { ComboBox35Change(AcIndexLists[k]); };
        plat::TEdit* edit = EcmPidEdits[k];
        edit->OnExit = [this, edit] { Edit15Exit(edit); };
        edit->OnKeyPress = [this, edit](QChar& key) { Hex_KeyPress(edit, key); };
        // The ECM PID can be typed once applyCaSet has found the set switched on for a stream.
        edit->setEnabled(false);
    }
}

void TChannelTsForm::scramblingMessage(const QString& key) {
    ShowMessage(key, plat::MsgIcon::Information);
}

bool TChannelTsForm::outputStreamOfNode(plat::TTreeNode* node, int& channel, TPmtInfo*& pmt,
                                        TStreamInfo*& stream) const {
    if (!node)
        return false;
    // A stream lies five levels deep: level 2 is the table, level 3 the PMT, level 4 one of its
    // children. The output arguments may be partly filled when the result is false, so callers use
    // them on true alone.
    const NodeLists path = NodePath(node);
    if (path.size() != 5 || TableKindOf(path[2]->Text()) != TTableKind::Pmt)
        return false;
    channel = channelOfPath(path);
    if (!IsOutputChannel(channel) || channel >= int(PmtLists.size()))
        return false;
    pmt = presentElement(PmtLists[channel], path[3]->Index());
    if (!pmt)
        return false;
    // A PMT's children are its descriptors first, then its streams. With two descriptors, child 3
    // is stream 1, while child 1 gives -1 and is no stream.
    const int at = path[4]->Index() - countOf(pmt->descriptors);
    stream = at >= 0 ? nth(pmt->streams, at) : nullptr;
    return stream != nullptr;
}

// ---- the tree's boxes ----

void TChannelTsForm::TSTreeViewStateChanging(plat::TTreeNode* node, int, bool& allow) {
    // Refused until every condition holds: the node has a box, some CA set is switched on and
    // there are access criteria for an association to point at. At most one message appears, that
    // of the first of the last two that fails.
    allow = false;
    if (!node || !plat::TCheckTree::HasBox(node))
        return;
    if (std::none_of(CaSwitches.begin(), CaSwitches.end(), [](bool on) { return on; })) {
        scramblingMessage("NOCA");
        return;
    }
    if (AccessCriteriaList.empty()) {
        scramblingMessage("NOAC");
        return;
    }
    allow = !DeletingPmtChild;
}

void TChannelTsForm::TSTreeViewStateChange(plat::TTreeNode* node) {
    const NodeLists path = node ? NodePath(node) : NodeLists{};
    if (path.size() < 4 || TableKindOf(path[2]->Text()) != TTableKind::Pmt)
        return;
    const int ch = channelOfPath(path);
    // A program's own box makes no associations; they belong to its streams. It is just unticked
    // again when the program has no streams.
    if (path.size() == 4) {
        const TPmtInfo* pmt = ch >= 0 && ch < int(PmtLists.size()) ? presentElement(PmtLists[ch], path[3]->Index())
                                                                    : nullptr;
        if (pmt && !pmt->streams) {
            scramblingMessage("NOStream");
            node->SetStateIndex(plat::csUnchecked);
        }
        return;
    }
    int channel = -1;
    TPmtInfo* pmt = nullptr;
    TStreamInfo* stream = nullptr;
    if (!outputStreamOfNode(node, channel, pmt, stream))
        return;
    // Read before the sets are applied, because applyCaSet may itself set the node's state.
    const bool ticked = node->StateIndex() == plat::csChecked;
    ResetScramblingSelectors(ticked);
    for (int k = 0; k < 4; ++k)
        if (runsCaSet(k)) {
            // The selector has to be set first: applyCaSet reads it to decide between adding and
            // removing.
            CaSelectors[k]->SetItemIndex(ticked ? 1 : 0);
            ApplyCaSet(k, node);
        }
    // Ticked only when a set took it (no ECM PID may have been free).
    node->SetStateIndex(IsStreamScrambled(hex4(pmt->program_number), hex4(stream->elementary_pid),
                                          channel - InputCount)
                            ? plat::csChecked
                            : plat::csUnchecked);
    streamNodeChanged(node);
}

void TChannelTsForm::ApplyCaSet(int set, plat::TTreeNode* node) {
    static constexpr void (TChannelTsForm::*kApply[4])(plat::TTreeNode*) = {
        &TChannelTsForm::ApplyCaSet1, &TChannelTsForm::ApplyCaSet2, &TChannelTsForm::ApplyCaSet3,
        &TChannelTsForm::ApplyCaSet4};
    // A set outside 0..3 is ignored, as it would index past the table.
    if (set >= 0 && set < 4)
        (this->*kApply[set])(node);
}

// Brings the associations of one stream in one CA set into line with the set's selector, and the
// set's controls with them. The node must be a stream of an output; otherwise nothing happens.
void TChannelTsForm::applyCaSet(int set, plat::TTreeNode* node) {
    int channel = -1;
    TPmtInfo* pmt = nullptr;
    TStreamInfo* stream = nullptr;
    if (set < 0 || set > 3 || !outputStreamOfNode(node, channel, pmt, stream))
        return;
    const int output = channel - InputCount;
    const bool on = CaSelectors[set]->ItemIndex() == 1;
    for (QWidget* w :
         std::initializer_list<QWidget*>{AcIndexLabels[set], AcIndexLists[set], EcmPidLabels[set], EcmPidEdits[set]})
        w->setEnabled(on);
    const QString pid = hex4(stream->elementary_pid);
    const QString program = hex4(pmt->program_number);
    caSetApplying(set);
    if (on) {
        QString ecm;
        // The streams of a program share one ECM PID within a set and output, so a PID already in
        // use there is taken over. Without one, a free PID is sought from the set's first: for set
        // 1 from 1B01.
        FindProgramEcmPid(program, output, set, ecm);
        if (ecm.isEmpty())
            ecm = AllocateOutputPid("0000", hex4(kFirstEcmPid[set]), channel, -1);
        if (ecm.isEmpty()) {
            // Every PID of the output is taken.
            ShowMessage("ishave");
        } else {
            // A list with nothing chosen gives -1, which AddCaAssociation would refuse; it counts
            // as index 0.
            AddCaAssociation(pid, ecm, std::max(0, AcIndexLists[set]->ItemIndex()), set, output, program);
            EcmPidEdits[set]->SetText(ecm);
        }
    } else {
        RemoveStreamCaAssociation(pid, program, output, set);
        EcmPidEdits[set]->SetText({});
        // Another CA set may still scramble the stream, and then its box must stay ticked though
        // this set let it go.
        if (IsStreamScrambled(program, pid, output)) {
            node->SetStateIndex(plat::csChecked);
            UpdateParentCheckState(node);
        }
    }
    caSetApplied(set, pid, program, channel, on);
}

// ---- the stream page's controls ----

void TChannelTsForm::CaSelectorChange(int set) {
    TSelectedStream selected;
    applySelectorToSelected(set, selected, {});
}

// Returns the node, or null when there are no access criteria or no output stream is selected.
// `selected` is filled before beforeApply runs, so the hook can use it; an empty hook is passed
// over.
plat::TTreeNode* TChannelTsForm::applySelectorToSelected(int set, TSelectedStream& selected,
                                                         const std::function<void()>& beforeApply) {
    if (AccessCriteriaList.empty()) {
        scramblingMessage("NOAC");
        return nullptr;
    }
    if (!selectedStreamOfSet(set, selected))
        return nullptr;
    plat::TTreeNode* node = TSTreeView->Selected();
    if (beforeApply)
        beforeApply();
    ApplyCaSet(set, node);
    // The box follows the associations and not the selector, since switching on adds none when no
    // ECM PID is free.
    node->SetStateIndex(IsStreamScrambled(hex4(selected.program), hex4(selected.pid), selected.output)
                            ? plat::csChecked
                            : plat::csUnchecked);
    UpdateParentCheckState(node);
    return node;
}

bool TChannelTsForm::selectedStreamOfSet(int set, TSelectedStream& s) const {
    TPmtInfo* pmt = nullptr;
    TStreamInfo* stream = nullptr;
    if (set < 0 || set > 3 || !outputStreamOfNode(TSTreeView->Selected(), s.channel, pmt, stream))
        return false;
    s.output = s.channel - InputCount;
    s.pid = PsiGet16(stream->elementary_pid);
    s.program = PsiGet16(pmt->program_number);
    return true;
}

void TChannelTsForm::ComboBox35Change(plat::TComboBox* sender) {
    // A sender that is not among the lists gives the array's length, which selectedStreamOfSet
    // turns down as a set above 3.
    const int set = int(std::find(AcIndexLists.begin(), AcIndexLists.end(), sender) - AcIndexLists.begin());
    TSelectedStream selected;
    if (!selectedStreamOfSet(set, selected))
        return;
    const auto [channel, output, pid, program] = selected;
    auto mine = [&](const TCaAssociation& a) {
        return a[4] == output && a[5] == set && AssociationProgramNumber(a) == program;
    };
    const auto first = std::find_if(CaAssociations.begin(), CaAssociations.end(),
                                    [&](const TCaAssociation& a) { return mine(a) && AssociationEsPid(a) == pid; });
    // A stream without an association counts as having index 0, so choosing 0 for it changes
    // nothing.
    const int old = first == CaAssociations.end() ? 0 : AssociationAcIndex(*first);
    const int index = sender->ItemIndex();
    if (index < 0 || index == old)
        return;
    const uint16_t ecm = first == CaAssociations.end() ? 0 : AssociationEcmPid(*first);
    for (TCaAssociation& a : CaAssociations) {
        // With AcIndexByEcmPid, all streams of the program on the same ECM PID change together: if
        // 0100 and 0101 both use 1A01, a new index for 0100 also goes to 0101. Otherwise just the
        // selected stream changes.
        if (!mine(a) || (Layout.AcIndexByEcmPid ? AssociationEcmPid(a) != ecm : AssociationEsPid(a) != pid))
            continue;
        // Index 300 is stored as 01 2C. In the narrow layout byte 7 is the high byte of the
        // program number and must not be written here.
        if (Layout.WideAcIndex) {
            a[6] = uint8_t(index >> 8);
            a[7] = uint8_t(index);
        } else {
            a[6] = uint8_t(index);
        }
    }
}

void TChannelTsForm::Edit15Exit(plat::TEdit* sender) {
    const int set = int(std::find(EcmPidEdits.begin(), EcmPidEdits.end(), sender) - EcmPidEdits.begin());
    TSelectedStream selected;
    if (!selectedStreamOfSet(set, selected))
        return;
    const auto [channel, output, pid, program] = selected;
    // Stays empty when the stream has no association in this set, which the steps below tell apart
    // from a real PID.
    QString current;
    for (const TCaAssociation& a : CaAssociations)
        if (a[4] == output && a[5] == set && AssociationProgramNumber(a) == program && AssociationEsPid(a) == pid) {
            current = hex4(AssociationEcmPid(a));
            break;
        }
    // Padded and in upper case so that it can be compared as text with the stored PID: "1a5"
    // becomes "01A5".
    const QString typed = TGlobClass::ZeroPadHex(sender->Text().trimmed(), 4, false).toUpper();
    sender->SetText(typed);
    if (typed == current)
        return;
    auto restore = [&] { showStoredValue(sender, current); };
    // PIDs below 0020 are kept for MPEG and DVB tables, and 1FFF for null packets.
    if (!CheckHexRange(typed, "0020", "1FFE", true)) {
        restore();
        return;
    }
    QString candidate = typed;
    if (IsOutputPidTaken(current.isEmpty() ? QStringLiteral("0000") : current, candidate, channel, -1)) {
        ShowMessage("ishave");
        restore();
        return;
    }
    const uint16_t from = uint16_t(current.toUInt(nullptr, 16));
    const uint16_t to = uint16_t(typed.toUInt(nullptr, 16));
    // Each stream of the program that shared the old ECM PID moves along, so they keep sharing
    // one. An empty `current` reads as 0 in `from`; the last test keeps that 0 from matching an
    // entry.
    for (TCaAssociation& a : CaAssociations)
        if (a[4] == output && a[5] == set && AssociationProgramNumber(a) == program && AssociationEcmPid(a) == from &&
            !current.isEmpty()) {
            a[2] = uint8_t(to >> 8);
            a[3] = uint8_t(to);
        }
}

// ---- access criteria ----

bool TChannelTsForm::AddAccessCriteria(const QString& acHex, const QString& ecmHex) {
    // Both texts are converted before anything is stored, so a bad one leaves the list as it was.
    const std::optional<QByteArray> ac = criteriaBytes(acHex);
    const std::optional<QByteArray> ecm = criteriaBytes(ecmHex);
    if (!ac || !ecm)
        return false;
    // The entry starts as zeros. Byte 0 is the length of the first value, its bytes from 1; byte
    // 257 the length of the second, its bytes from 258. "A1B2C3" gives 3 in byte 0 and A1 B2 C3 in
    // bytes 1-3.
    TAccessCriteria entry{};
    entry[0] = uint8_t(ac->size());
    std::copy(ac->begin(), ac->end(), entry.begin() + 1);
    entry[257] = uint8_t(ecm->size());
    std::copy(ecm->begin(), ecm->end(), entry.begin() + 258);
    // An association's AC index is a place in this list, so new entries go to the end and leave
    // the existing indexes valid.
    AccessCriteriaList.push_back(entry);
    return true;
}

// Run this after the criteria list has changed, so that no association points past its end.
// However many are reset, one message is shown.
void TChannelTsForm::CheckAcIndexes() {
    bool reset = false;
    for (TCaAssociation& a : CaAssociations)
        if (AssociationAcIndex(a) > int(AccessCriteriaList.size()) - 1) {
            reset = true;
            a[6] = 0;
            if (Layout.WideAcIndex)
                a[7] = 0;
        }
    if (reset)
        scramblingMessage("ac_index");
}

// ---- associations ----

void TChannelTsForm::AddCaAssociation(const QString& esPid, const QString& ecmPid, int acIndex, int set, int output,
                                      const QString& program) {
    const std::optional<uint16_t> pid = hexNumber(esPid);
    const std::optional<uint16_t> ecm = hexNumber(ecmPid);
    const std::optional<uint16_t> number = hexNumber(program);
    // Text that is no number, or a value out of range, adds nothing, and the caller is not told.
    if (!pid || !ecm || !number || set < 0 || set > 3 || output < 0 || acIndex < 0)
        return;
    TCaAssociation a{};
    a[0] = uint8_t(*pid >> 8);
    a[1] = uint8_t(*pid);
    a[2] = uint8_t(*ecm >> 8);
    a[3] = uint8_t(*ecm);
    a[4] = uint8_t(output);
    a[5] = uint8_t(set);
    // Stream 0100, ECM 1A01, index 0, set 0, output 1 and program 5 give 01 00 1A 01 01 00 00 00
    // 00 05 in the wide layout, and 01 00 1A 01 01 00 00 00 05 00 in the narrow one.
    const int at = Layout.WideAcIndex ? 8 : 7;
    if (Layout.WideAcIndex) {
        a[6] = uint8_t(acIndex >> 8);
        a[7] = uint8_t(acIndex);
    } else {
        a[6] = uint8_t(acIndex);
    }
    a[at] = uint8_t(*number >> 8);
    a[at + 1] = uint8_t(*number);
    // Applying a set again with the same values finds its equal entry here and does not store a
    // second one.
    const bool known = std::any_of(CaAssociations.begin(), CaAssociations.end(), [&](const TCaAssociation& e) {
        return AssociationEsPid(e) == *pid && AssociationEcmPid(e) == *ecm && e[4] == a[4] && e[5] == a[5] &&
               AssociationAcIndex(e) == AssociationAcIndex(a) && AssociationProgramNumber(e) == *number;
    });
    if (!known)
        CaAssociations.push_back(a);
}

// Drops the set on every output. A stream that another set still scrambles keeps its tick.
void TChannelTsForm::RemoveCaAssociations(int set) {
    std::erase_if(CaAssociations, [set](const TCaAssociation& a) { return a[5] == set; });
    RefreshScrambledTicks();
}

// Unticks streams that have lost their last association; it does not tick any. Input channels are
// left out, as associations belong to outputs.
void TChannelTsForm::RefreshScrambledTicks() {
    for (int ch = InputCount; ch < ChannelCount(); ++ch) {
        plat::TTreeNode* pmtNode = TableNode(ch, TTableKind::Pmt, false);
        if (!pmtNode)
            continue;
        for (int i = 0; i < pmtNode->Count(); ++i) {
            plat::TTreeNode* program = pmtNode->Item(i);
            const TPmtInfo* pmt = presentElement(PmtLists[ch], i);
            const int state = program->StateIndex();
            // A program that is neither ticked nor partly ticked is taken to have no ticked
            // streams.
            if (!pmt || (state != plat::csChecked && state != plat::csPartlyChecked))
                continue;
            const int descriptors = countOf(pmt->descriptors);
            for (int c = 0; c < program->Count(); ++c) {
                plat::TTreeNode* child = program->Item(c);
                const TStreamInfo* stream = c >= descriptors ? nth(pmt->streams, c - descriptors) : nullptr;
                if (child->StateIndex() == plat::csChecked && stream &&
                    !HasProgramStreamCaAssociation(hex4(stream->elementary_pid), hex4(pmt->program_number),
                                                   ch - InputCount))
                    child->SetStateIndex(plat::csUnchecked);
            }
            // The first child is enough to reach the parent, whose state is worked out again after
            // its streams were unticked.
            if (program->Count() > 0)
                UpdateParentCheckState(program->Item(0));
        }
    }
}

// The first match wins. Without one, ecmPid is left as it came in, so the caller passes an empty
// text to recognise that case.
void TChannelTsForm::FindProgramEcmPid(const QString& program, int output, int set, QString& ecmPid) const {
    const std::optional<uint16_t> number = hexNumber(program);
    for (const TCaAssociation& a : CaAssociations)
        if (number && a[4] == output && a[5] == set && AssociationProgramNumber(a) == *number) {
            ecmPid = hex4(AssociationEcmPid(a));
            return;
        }
}

void TChannelTsForm::RemoveStreamCaAssociation(const QString& esPid, const QString& program, int output, int set) {
    const std::optional<uint16_t> pid = hexNumber(esPid);
    const std::optional<uint16_t> number = hexNumber(program);
    if (!pid || !number)
        return;
    // ECM PID and AC index are not compared, so each entry the stream has in this set goes,
    // whatever values it was added with.
    std::erase_if(CaAssociations, [&](const TCaAssociation& a) {
        return AssociationEsPid(a) == *pid && AssociationProgramNumber(a) == *number && a[4] == output && a[5] == set;
    });
}

bool TChannelTsForm::IsStreamScrambled(const QString& program, const QString& esPid, int output) const {
    (void)program; // a stream PID belongs to one program of an output
    const std::optional<uint16_t> pid = hexNumber(esPid);
    // Any CA set will do: one association is enough to count as scrambled.
    return pid && std::any_of(CaAssociations.begin(), CaAssociations.end(), [&](const TCaAssociation& a) {
               return a[4] == output && AssociationEsPid(a) == *pid;
           });
}

// Stricter than IsStreamScrambled: the program number must agree too, so an association left under
// another number does not hold the tick in RefreshScrambledTicks.
bool TChannelTsForm::HasProgramStreamCaAssociation(const QString& esPid, const QString& program, int output) const {
    const std::optional<uint16_t> pid = hexNumber(esPid);
    const std::optional<uint16_t> number = hexNumber(program);
    return pid && number && std::any_of(CaAssociations.begin(), CaAssociations.end(), [&](const TCaAssociation& a) {
               return a[4] == output && AssociationEsPid(a) == *pid && AssociationProgramNumber(a) == *number;
           });
}
