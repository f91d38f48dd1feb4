/*
 * Adds to the common TTSForm what a channel editor needs: controls for scrambling output streams,
 * its own page and button states, and text-based steps for program and PID edits. Channels count
 * from 0 with the inputs first, so channel - InputCount is the output number that the CA
 * associations carry. ShowPmt marks streams by those associations and takes their generated CA
 * descriptors out of the records, while the chsect builders add them again to copies for the
 * upload. Fields, tree and methods exchange PIDs as hex text, and Transfer works with the numbers,
 * so many methods here convert, delegate and convert back. The Build methods hand this object to
 * chsect as its data and report through buildDone what was left out.
 */
#include "devmgr/tseditors/ChannelTsForm.h"

#include <algorithm>
#include <cstring>

#include "common/SectionLimit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/ChannelRenames.h"
#include "devmgr/tseditors/OutputPidRules.h"
#include "devmgr/tseditors/TSTreeIndex.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace tsindex;

namespace {

// Checked when every boxed child is, unchecked when none is, partly
// checked otherwise; a node without boxed children keeps its state.
void settleFromChildren(plat::TTreeNode* node) {
    // The three values are gathered in one pass over the direct children only; deeper levels must
    // have been settled before their parent is.
    int boxed = 0, checked = 0;
    bool mixed = false;
    for (int i = 0; i < node->Count(); ++i) {
        const int s = node->Item(i)->StateIndex();
        if (s == plat::csNoBox)
            continue;
        ++boxed;
        if (s == plat::csChecked)
            ++checked;
        else if (s == plat::csPartlyChecked)
            mixed = true;
    }
    if (boxed == 0)
        return;
    // With three boxed children, two checked gives partly checked, three checked and none
    // unchecked. One partly checked child is enough for the mixed state, even when no child is
    // fully checked and the counts alone would give unchecked.
    node->SetStateIndex(mixed || (checked > 0 && checked < boxed) ? plat::csPartlyChecked
                        : checked == boxed                        ? plat::csChecked
                                                                  : plat::csUnchecked);
}

// The bytes of a name without blanks and control characters at its ends.
QByteArray trimmedName(const uint8_t* bytes, int count) {
    // Bytes are compared unsigned, so characters from 0x80 up are kept. A name made only of bytes
    // up to 0x20 ends with from == to and comes back empty.
    int from = 0, to = count;
    while (from < to && bytes[from] <= 0x20)
        ++from;
    while (to > from && bytes[to - 1] <= 0x20)
        --to;
    // This constructor copies the bytes, so the callers may overwrite the payload they came from
    // while still using the result.
    return QByteArray(reinterpret_cast<const char*>(bytes) + from, to - from);
}

// A service descriptor rebuilt from its type and trimmed names; one whose
// lengths do not fit its payload is left as it is.
void trimServiceNames(TDescriptorInfo* d) {
    const int length = d->descriptor_length;
    const uint8_t* p = d->payload;
    // p[1] is the provider name's length and p[2 + p[1]] the service name's. The order matters:
    // the second test proves that the second length byte lies inside the payload before the third
    // reads it. With length 10 and p[1] = 3, the name's length is p[5] and may be at most 4.
    if (length < 3 || 3 + p[1] > length || 3 + p[1] + p[2 + p[1]] > length)
        return;
    // Both names are copied out before the first write, because out and p are the same buffer and
    // a shorter provider name moves everything behind it forward.
    const QByteArray provider = trimmedName(p + 2, p[1]);
    const QByteArray name = trimmedName(p + 3 + p[1], p[2 + p[1]]);
    uint8_t* out = d->payload;
    out[1] = uint8_t(provider.size());
    std::memcpy(out + 2, provider.constData(), size_t(provider.size()));
    out[2 + provider.size()] = uint8_t(name.size());
    std::memcpy(out + 3 + provider.size(), name.constData(), size_t(name.size()));
    // Trimming never lengthens a name, so the rebuilt payload fits where the old one was. A 4-byte
    // provider trimmed to 2 and a 5-byte name trimmed to 4 take the length from 12 to 3 + 2 + 4 =
    // 9; bytes behind the service name are dropped.
    d->descriptor_length = uint8_t(3 + provider.size() + name.size());
}

// The payload of this descriptor is the name alone, without a length byte of its own, so the
// trimmed size is the new descriptor length, 0 for a blank name.
void trimNetworkName(TDescriptorInfo* d) {
    const QByteArray name = trimmedName(d->payload, d->descriptor_length);
    std::memmove(d->payload, name.constData(), size_t(name.size()));
    d->descriptor_length = uint8_t(name.size());
}

} // namespace

TChannelTsForm::TChannelTsForm(const TTsEditorLayout& layout, QWidget* parent) : TTSForm(parent) {
    // The caller's layout is copied first and then two options are forced on, whatever the caller
    // passed for them.
    Layout = layout;
    Layout.ExpandWhatMenusAdd = true;
    Layout.ProgramNumberTakesHexForm = true;
    for (plat::TButton* b : {ReadAllButton, SearchAllButton, SaveButton, SaveAllButton})
        b->setVisible(true);
    // The rate field and its two labels are never shown here.
    if (auto* grid = qobject_cast<QGridLayout*>(ASITab->layout()))
        for (int column = 0; column < 3; ++column)
            if (QLayoutItem* item = grid->itemAtPosition(1, column); item && item->widget())
                item->widget()->setVisible(false);
    service_list_descriptor->DeleteSelectsFirst = true;
    Logical_Channel_Descriptor->NumbersTakeHexForm = true;
    // Here a selected line does not fill the id and type fields.
    ServiceList->OnChange = {};
    // The free-PID test and the prune ask this editor's tables test.
    Transfer.PidInChannelTables = [this](int channel, uint16_t pid, std::optional<uint16_t> caSystemId) {
        // A missing CA system travels as an empty text, which IsPidInChannelTables turns back into
        // "none"; the two conversions must stay in step.
        return IsPidInChannelTables(channel, hex4(pid), caSystemId ? hex4(*caSystemId) : QString());
    };
    // A program copy takes the number this editor chooses.
    Transfer.OutputProgramNumberChoice = [this](uint16_t inputNumber, int output) {
        // Transfer works with numbers and the chooser with hex text, so the number is converted on
        // the way in and back again on the way out.
        return hexNumber(ChooseOutputProgramNumber(hex4(inputNumber), output));
    };
    createScramblingControls();
    hookScrambling();
}

// Builds four rows, one for each CA set: row k belongs to set k in CaSets and CaSwitches and to
// the set number an association carries in its byte 5. Changing the row order would show one set's
// values under another.
void TChannelTsForm::createScramblingControls() {
    // Where the channel editors word it otherwise.
    siLang_Encoder2644in1Form.add({
        {"ScrambleGroup", "AC and Programs Associated", "AC and Programs Associated"},
        {"AcIndexCaption", "AC Index", "AC Index"},
        {"EcmPidCaption", "ECM Pid", "ECM Pid"},
        {"addto", "添加到输出(&%d)通道", "Add to (&%d) Out"},
        {"EIT_ACTUAL", "EIT当前", "EIT_ACTUAL"},
        {"EIT_ACTUAL_Schedule", "EIT当前明细表", "EIT_ACTUAL_Schedule"},
        {"EIT_OTHER", "EIT其它", "EIT_OTHER"},
        {"EIT_OTHER_Schedule", "EIT其它明细表", "EIT_OTHER_Schedule"},
        {"ReadCaption", "读取节目", "Reading Program"},
        {"SearchCaption", "搜索节目", "Search Program"},
        {"ScrambleHint", "注意:需要加扰的节目请在输出通道的PMT信息勾选",
         "Notice: the scrambled program is required to be marked in the output channel of PMT."},
        {"PIDOver", "已超过系统最大值！", "More than the system maximum!"},
        {"BuildPmtWithoutPat", "输出%1的节目 %2 在PAT中没有条目，其PMT未发送。",
         "Programs %2 of output %1 have no entry in its PAT: their PMTs were left out."},
        {"BuildCaTooLong",
         "输出%1节目 %2 的流 %3 的CA描述符超过255字节。请缩短其AC数据或ECM私有数据。",
         "The CA descriptor of stream %3 of program %2 on output %1 would pass 255 bytes. Shorten its AC data "
         "or ECM private data."},
        {"BuildAcPastList", "输出%1节目 %2 的流 %3 使用的AC索引 %4 不在AC列表中。请重新选择AC索引。",
         "Stream %3 of program %2 on output %1 uses AC index %4, which the AC list does not hold. Choose its AC "
         "index again."},
        {"BuildCatTooLong", "输出%1的CAT超过5个包。请删除一些CA条目。",
         "The CAT of output %1 needs more than five packets. Delete some of its CA entries."},
    });
    siLang_Encoder2644in1Form.setLanguage(siLang_Encoder2644in1Form.language());
    plat::Translator& t = siLang_Encoder2644in1Form;
    GroupBox1 = new QGroupBox(Stream_ID);
    GroupBox1->setObjectName("GroupBox1");
    t.bind(GroupBox1, "ScrambleGroup");
    auto* grid = new QGridLayout(GroupBox1);
    // The three name lists run in row order, not in the order of their numbers: row 0 is
    // CheckBox5, ComboBox35 and Edit15, row 3 is CheckBox8, ComboBox42 and Edit7.
    const char* selectorNames[] = {"CheckBox5", "CheckBox6", "CheckBox7", "CheckBox8"};
    const char* listNames[] = {"ComboBox35", "ComboBox38", "ComboBox40", "ComboBox42"};
    const char* ecmNames[] = {"Edit15", "Edit10", "Edit9", "Edit7"};
    for (int k = 0; k < 4; ++k) {
        grid->addWidget(new QLabel(QStringLiteral("CA%1").arg(k + 1), GroupBox1), k, 0);
        CaSelectors[k] = new plat::TComboBox(GroupBox1);
        CaSelectors[k]->setObjectName(selectorNames[k]);
        // The order of the two items is a rule: index 0 is OFF and index 1 is ON, and
        // StreamPageShown sets and tests these indices rather than the texts.
        CaSelectors[k]->Items.Add("OFF");
        CaSelectors[k]->Items.Add("ON");
        CaSelectors[k]->SetItemIndex(0);
        grid->addWidget(CaSelectors[k], k, 1);
        AcIndexLabels[k] = new QLabel(GroupBox1);
        t.bind(AcIndexLabels[k], "AcIndexCaption");
        grid->addWidget(AcIndexLabels[k], k, 2);
        AcIndexLists[k] = new plat::TComboBox(GroupBox1);
        AcIndexLists[k]->setObjectName(listNames[k]);
        grid->addWidget(AcIndexLists[k], k, 3);
        EcmPidLabels[k] = new QLabel(GroupBox1);
        t.bind(EcmPidLabels[k], "EcmPidCaption");
        grid->addWidget(EcmPidLabels[k], k, 4);
        EcmPidEdits[k] = new plat::TEdit(GroupBox1);
        EcmPidEdits[k]->setObjectName(ecmNames[k]);
        // Four hex digits are enough for any 13-bit PID. The hint only tells the user the range;
        // nothing in this method enforces it.
        EcmPidEdits[k]->SetHint("0020~1FFE");
        EcmPidEdits[k]->SetMaxLength(4);
        grid->addWidget(EcmPidEdits[k], k, 5);
    }
    // The single names point at the same widgets as the arrays, so a change made through one is
    // seen through the other. They must be assigned in row order, after the loop has created the
    // widgets.
    CheckBox5 = CaSelectors[0];
    CheckBox6 = CaSelectors[1];
    CheckBox7 = CaSelectors[2];
    CheckBox8 = CaSelectors[3];
    ComboBox35 = AcIndexLists[0];
    ComboBox38 = AcIndexLists[1];
    ComboBox40 = AcIndexLists[2];
    ComboBox42 = AcIndexLists[3];
    Edit15 = EcmPidEdits[0];
    Edit10 = EcmPidEdits[1];
    Edit9 = EcmPidEdits[2];
    Edit7 = EcmPidEdits[3];
    // Below the stream's rows.
    if (auto* rows = qobject_cast<QGridLayout*>(Stream_ID->layout()))
        rows->addWidget(GroupBox1, rows->rowCount(), 0, 1, -1);
    // Hidden until the tree is built; ChannelTreeBuilt then shows the box if ScrambleSelect is
    // set.
    GroupBox1->setVisible(false);
}

// ---- channels and tree ----

void TChannelTsForm::SetChannelCaption(int number, const QString& text, int image) {
    // The number is the one shown to the user, counted from 1, while ChannelNode counts from 0:
    // number 3 with text "ASI" makes node 2 read "3--->ASI".
    plat::TTreeNode* node = ChannelNode(number - 1);
    if (!node)
        return;
    node->SetText(QString::number(number) + "--->" + text);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
}

// Switches the four sets off and gives them distinct starting contents, so that no two defaults
// are alike.
void TChannelTsForm::SetDefaultCaSets() {
    SetCaSwitch4(false);
    SetCaSwitch3(false);
    SetCaSwitch2(false);
    SetCaSwitch1(false);
    for (int k = 0; k < 4; ++k) {
        // Zeroing first also clears byte 4, the private data length that IsConfiguredCaDescriptor
        // reads, so a default set has no private data. Bytes 2 and 3 then become 1E 01 for set 0
        // up to 1E 04 for set 3.
        CaSets[k].fill(0);
        CaSets[k][2] = 0x1E;
        CaSets[k][3] = uint8_t(k + 1);
    }
}

void TChannelTsForm::ChannelTreeBuilt() {
    GroupBox1->setVisible(ScrambleSelect);
}

// ---- table nodes ----

void TChannelTsForm::ShowCat(int channel) {
    if (channel < 0 || channel >= int(CatLists.size()) || CatLists[channel].empty())
        return;
    // Every CA record of the channel in one list, each list in its order.
    PCAT_INFOS& lists = CatLists[channel];
    // tail points at the link to be filled next, first head itself and then the next field of the
    // last record joined. Appending therefore needs no special case for the first list, and no
    // record is copied.
    TCatInfo* head = nullptr;
    TCatInfo** tail = &head;
    for (TCatInfo* list : lists) {
        if (!list)
            continue;
        *tail = list;
        while (*tail)
            tail = &(*tail)->next;
    }
    // The channel is left with a single list. Keeping the old entries as well would make the
    // joined records reachable from several lists at once; DeleteCatDescriptor also counts its
    // positions in list 0. If no list held a record, head is null and the one list is empty.
    lists.assign(1, head);
    TTSForm::ShowCat(channel);
}

// The output and program number are compared as well as the PID, since two programs may share a
// stream PID and only one of them be scrambled.
bool TChannelTsForm::IsScrambledStream(const TStreamInfo* stream, int output, uint16_t programNumber) const {
    const uint16_t pid = PsiGet16(stream->elementary_pid);
    for (const TCaAssociation& a : CaAssociations)
        if (AssociationEsPid(a) == pid && a[4] == output && AssociationProgramNumber(a) == programNumber)
            return true;
    return false;
}

// Takes out only CA descriptors that an association of this stream would produce byte for byte. A
// CA descriptor that came with the stream and differs in system, PID or data stays, so it is
// neither lost nor mistaken for a generated one.
void TChannelTsForm::StripGeneratedCaDescriptors(TStreamInfo* stream) {
    if (!stream)
        return;
    const uint16_t esPid = PsiGet16(stream->elementary_pid);
    auto generated = [&](const TDescriptorInfo* d) {
        // The CA system and PID take the first four payload bytes, so a shorter descriptor cannot
        // be a generated one, and testing that first keeps the reads below in range.
        if (d->descriptor_tag != 0x09 || d->descriptor_length < 4 || !d->payload)
            return false;
        const uint16_t system = uint16_t((d->payload[0] << 8) | d->payload[1]);
        // The upper three bits of this field are not part of the PID. A payload starting 06 04 E1
        // 23 gives system 0x0604 and PID 0xE123 & 0x1FFF = 0x0123.
        const uint16_t caPid = uint16_t(((d->payload[2] << 8) | d->payload[3]) & 0x1FFF);
        const QByteArray data(reinterpret_cast<const char*>(d->payload) + 4, d->descriptor_length - 4);
        for (const TCaAssociation& a : CaAssociations) {
            const int set = a[5];
            const int ac = AssociationAcIndex(a);
            // The set and AC index are range-checked before they are used as indices: set > 3 is
            // tested ahead of CaSetSystemId, and an AC index past the list is skipped before the
            // list is read.
            if (AssociationEsPid(a) != esPid || AssociationEcmPid(a) != caPid || set > 3 ||
                CaSetSystemId(set) != system || ac >= int(AccessCriteriaList.size()))
                continue;
            const TAccessCriteria& criteria = AccessCriteriaList[ac];
            // An access criteria record holds two counted blocks: the AC data with its length at 0
            // and bytes from 1, and the ECM private data with its length at 257 and bytes from
            // 258. With lengths 4 and 2 the expected data is 6 bytes, so only a descriptor of
            // length 10 can match.
            const QByteArray expected =
                QByteArray(reinterpret_cast<const char*>(&criteria[1]), criteria[0]) +
                QByteArray(reinterpret_cast<const char*>(&criteria[258]), criteria[257]);
            if (expected == data)
                return true;
        }
        return false;
    };
    // link is the address of the pointer that leads to the current descriptor, so the first one is
    // unlinked like the others. After a removal link stays where it is, because it already leads
    // to the next descriptor.
    TDescriptorInfo** link = &stream->descriptors;
    while (*link) {
        TDescriptorInfo* d = *link;
        if (generated(d)) {
            *link = d->next;
            d->next = nullptr;
            // The unlinked descriptor is handed to KeptCopies rather than freed here. Its next
            // pointer is cleared first, so it no longer leads into the stream's remaining list.
            KeptCopies.Descriptors.push_back(d);
        } else {
            link = &d->next;
        }
    }
}

void TChannelTsForm::ShowPmt(int channel) {
    if (channel < 0 || channel >= int(PmtLists.size()))
        return;
    // Boxes belong to outputs only, and only while scrambling is selected; otherwise no stream is
    // tested, stripped or checked.
    const bool boxes = ScrambleSelect && IsOutputChannel(channel);
    const int output = channel - InputCount;
    for (TPmtInfo* pmt : PmtLists[channel]) {
        if (!pmt)
            continue;
        plat::TTreeNode* table = TableNode(channel, TTableKind::Pmt, true);
        if (!table)
            return;
        const uint16_t number = PsiGet16(pmt->program_number);
        std::vector<bool> scrambled;
        for (TStreamInfo* s = pmt->streams; s; s = s->next) {
            scrambled.push_back(boxes && IsScrambledStream(s, output, number));
            // Stripping must come before AddPmtNode, or the generated descriptors would get tree
            // nodes. It also keeps them out of the records, to which the PMT builder's copies
            // would otherwise add them a second time.
            if (scrambled.back())
                StripGeneratedCaDescriptors(s);
        }
        plat::TTreeNode* program =
            psi::AddPmtNode(TSTreeView, table, pmt, Text("Service_Id"), itemImage(channel), programBox(channel));
        if (boxes) {
            // Under a program node its own descriptors come first and the streams after them. With
            // 2 program descriptors, stream 1 is therefore item 3.
            const int first = countOf(pmt->descriptors);
            for (int i = 0; i < int(scrambled.size()); ++i)
                if (scrambled[i])
                    if (plat::TTreeNode* node = program->Item(first + i))
                        node->SetStateIndex(plat::csChecked);
            // Runs after the stream boxes are set, since the program's box is worked out from
            // them.
            settleFromChildren(program);
        }
        if (Layout.ExpandPmtGroup)
            table->Expand(false);
    }
}

void TChannelTsForm::RemoveOutputCaAssociations(int channel) {
    if (!IsOutputChannel(channel))
        return;
    const int output = channel - InputCount;
    // Byte 4 of an association is the output counted from 0, not the channel index, hence the
    // subtraction above.
    std::erase_if(CaAssociations, [output](const TCaAssociation& a) { return a[4] == output; });
}

void TChannelTsForm::ShowNitActualNode(int channel, bool expand) {
    showNit(channel, expand, TTableKind::NitActual, NitActual);
}

void TChannelTsForm::ShowNitOtherNode(int channel, bool expand) {
    showNit(channel, expand, TTableKind::NitOther, NitOther);
}

QString TChannelTsForm::ActualServiceName(int channel, const QString& serviceId) const {
    return sdtActualServiceName(channel, serviceId);
}

QString TChannelTsForm::OtherServiceName(int channel, const QString& serviceId, const QString& tsId) const {
    return sdtOtherServiceName(channel, serviceId, tsId);
}

plat::TTreeNode* TChannelTsForm::FindChildByText(plat::TTreeNode* node, const QString& text) const {
    return childWithText(node, text);
}

bool TChannelTsForm::IsOutputRoot(int rootIndex) const {
    return rootIsOutput(rootIndex);
}

// The tree is updated as one batch, so BeginUpdate and EndUpdate must stay paired; an early return
// added between them would leave the batch open. The node texts are refreshed only once the table
// nodes are there.
void TChannelTsForm::ShowChannelTables(int channel) {
    TSTreeView->Items.BeginUpdate();
    ShowPatNode(channel);
    ShowCatNode(channel);
    ShowPmtNode(channel);
    ShowSdtActualNode(channel);
    ShowNitActualNode(channel, false);
    RefreshTableNodeTexts(channel);
    ShowPidList(channel);
    TSTreeView->Items.EndUpdate();
}

// Covers more tables than ShowChannelTables puts up: the SDT and NIT of other streams and the four
// EIT kinds are removed here too.
void TChannelTsForm::RemoveChannelTableNodes(int channel) {
    DeleteCatNode(channel);
    DeletePatNode(channel);
    DeleteSdtActualNode(channel);
    DeleteSdtOtherNode(channel);
    DeletePmtNode(channel);
    DeleteNitActualNode(channel);
    DeleteNitOtherNode(channel);
    DeleteEitActualNode(channel);
    DeleteEitActualScheduleNode(channel);
    DeleteEitOtherNode(channel);
    DeleteEitOtherScheduleNode(channel);
    DeletePidListNode(channel);
}

void TChannelTsForm::ClearChannelTables(int channel) {
    ClearCatTable(channel);
    ClearPatTable(channel);
    ClearSdtActualTable(channel);
    ClearSdtOtherTable(channel);
    ClearPmtTable(channel);
    ClearNitActualTable(channel);
    ClearNitOtherTable(channel);
    ClearEitActualTable(channel);
    ClearEitActualScheduleTable(channel);
    ClearEitOtherTable(channel);
    ClearEitOtherScheduleTable(channel);
    ClearOutputPrograms(channel);
    ClearChannelTsIds(channel);
    // The lines go, and the nodes that show them.
    if (plat::TTreeNode* node = TableNode(channel, TTableKind::PidList, false))
        node->DeleteChildren();
    // The list is emptied but keeps its place in PidLists, because that vector is indexed by
    // channel.
    if (channel >= 0 && channel < int(PidLists.size()))
        PidLists[channel].clear();
    // Associations left behind would match streams read later with the same PID and program
    // number, and ShowPmt would show those as scrambled. For an input the call does nothing.
    if (ScrambleSelect)
        RemoveOutputCaAssociations(channel);
}

// ---- pages ----

void TChannelTsForm::AsiPageShown(plat::TTreeNode* node, int level, int channel) {
    // Read, read all, search, search all, save, save all.
    std::array<bool, 6> on{};
    // Saving is offered on outputs only and searching on inputs only, while the two reading
    // buttons follow the level: the "all" buttons work on a root node, not on a single channel.
    if (level == 0 && node == OutputRoot())
        on = {true, true, false, false, true, true};
    else if (level == 0)
        on = {true, true, true, true, false, false};
    else if (IsOutputChannel(channel))
        on = {true, false, false, false, true, false};
    else
        on = {true, false, true, false, false, false};
    // The order here must match the six flags of on, which are paired with the buttons by index.
    const std::array<plat::TButton*, 6> buttons = {ReadButton,      ReadAllButton, SearchButton,
                                                   SearchAllButton, SaveButton,    SaveAllButton};
    for (int i = 0; i < 6; ++i)
        buttons[i]->setEnabled(on[i]);
}

// Puts the four selectors to OFF and opens only those whose CA set is switched on. The AC and ECM
// fields need enable as well. The ECM text is cleared here only for sets that are switched off; a
// caller that wants the others empty must clear them itself.
void TChannelTsForm::ResetScramblingSelectors(bool enable) {
    for (int k = 0; k < 4; ++k) {
        CaSelectors[k]->SetItemIndex(0);
        const bool on = CaSwitches[k];
        CaSelectors[k]->setEnabled(on);
        for (QWidget* w : std::initializer_list<QWidget*>{AcIndexLabels[k], AcIndexLists[k], EcmPidLabels[k],
                                                           EcmPidEdits[k]})
            w->setEnabled(on && enable);
        if (!on)
            EcmPidEdits[k]->SetText({});
    }
}

void TChannelTsForm::FillAcIndexLists() {
    for (plat::TComboBox* list : AcIndexLists) {
        list->Items.Clear();
        // The items are the plain indices 0, 1, 2 and so on, so an item's position is the AC index
        // itself. StreamPageShown relies on this when it selects by AssociationAcIndex.
        for (int i = 0; i < int(AccessCriteriaList.size()); ++i)
            list->Items.Add(QString::number(i));
        list->SetItemIndex(0);
    }
}

// Fills the four CA rows from the associations of the stream whose PID stands in Edit6. The rows
// are reset first, so nothing of the stream shown before remains in a set this one does not use.
void TChannelTsForm::StreamPageShown(const TStreamInfo*, int channel) {
    if (!ScrambleSelect)
        return;
    const bool anySwitch = std::find(CaSwitches.begin(), CaSwitches.end(), true) != CaSwitches.end();
    // Without a switched-on set or without any access criteria there is nothing to choose, so the
    // AC and ECM fields start out disabled.
    ResetScramblingSelectors(anySwitch && !AccessCriteriaList.empty());
    for (plat::TEdit* e : EcmPidEdits)
        e->SetText({});
    if (!IsOutputChannel(channel)) {
        // No association may name an input: its streams show "OFF" only.
        for (plat::TComboBox* c : CaSelectors)
            c->setEnabled(false);
        for (int k = 0; k < 4; ++k)
            for (QWidget* w : std::initializer_list<QWidget*>{AcIndexLabels[k], AcIndexLists[k], EcmPidLabels[k],
                                                               EcmPidEdits[k]})
                w->setEnabled(false);
        return;
    }
    const int output = channel - InputCount;
    // The comparison below is between texts, so Edit6 must already hold this stream's PID in the
    // form hex4 writes.
    const QString pid = Edit6->Text();
    for (const TCaAssociation& a : CaAssociations) {
        const int set = a[5];
        if (set > 3 || a[4] != output || hex4(AssociationEsPid(a)) != pid)
            continue;
        CaSelectors[set]->SetItemIndex(1);
        EcmPidEdits[set]->SetText(hex4(AssociationEcmPid(a)));
        // An association may still name an AC index the list no longer holds. Index 5 with three
        // criteria then selects nothing (-1) instead of showing another entry as if it were the
        // stream's.
        AcIndexLists[set]->SetItemIndex(AssociationAcIndex(a) < AcIndexLists[set]->Items.Count()
                                            ? AssociationAcIndex(a)
                                            : -1);
    }
    // This last pass overrides the field states set by the reset: the AC and ECM fields are open
    // only in rows that now read ON.
    for (int k = 0; k < 4; ++k) {
        const bool on = CaSelectors[k]->ItemIndex() == 1;
        for (QWidget* w : std::initializer_list<QWidget*>{AcIndexLabels[k], AcIndexLists[k], EcmPidLabels[k],
                                                           EcmPidEdits[k]})
            w->setEnabled(on);
    }
}

// Showing the page changes the record: the names of the selected descriptor are trimmed in place,
// not just on screen. Only a service descriptor (0x48) or network name descriptor (0x40) on its
// own page is touched.
void TChannelTsForm::RecordPageShown(const NodeLists& path) {
    const int channel = channelOfPath(path);
    TDescriptorInfo* d = descriptorOfPath(path, channel);
    if (!d || !d->payload)
        return;
    if (ActivePage() == SDT_Descriptor && d->descriptor_tag == 0x48) {
        trimServiceNames(d);
        // Tree texts can contain service names, so they are refreshed after the trim; the network
        // name branch does not do this.
        RefreshTableNodeTexts(channel);
    } else if (ActivePage() == Network_Name && d->descriptor_tag == 0x40) {
        trimNetworkName(d);
    }
}

// ---- copies into outputs ----

void TChannelTsForm::ShowTransferResult(TTransferResult result) {
    if (result == TTransferResult::ProgramMapFull)
        ShowMessage("PIDOver", plat::MsgIcon::Information);
    else
        TTSForm::ShowTransferResult(result);
}

void TChannelTsForm::AddOutputMenuItems(QMenu* menu, const NodeLists& path) {
    AddCopyMenuItems(menu, path);
}

void TChannelTsForm::AddCopyMenuItems(QMenu* menu, const NodeLists& path) {
    // The TTSForm:: prefix is needed: without it the call would find this class's
    // AddOutputMenuItems, which calls AddCopyMenuItems again without end. The program, record and
    // CAT entry copies below are built in the same way.
    TTSForm::AddOutputMenuItems(menu, path);
}

void TChannelTsForm::AddProgramByNumber(const NodeLists& path, const QString& programNumberHex, int output,
                                        int input) {
    CopyProgramToOutput(path, programNumberHex, output, input);
}

void TChannelTsForm::CopyProgramToOutput(const NodeLists& path, const QString& programNumberHex, int output,
                                         int input) {
    TTSForm::AddProgramByNumber(path, programNumberHex, output, input);
}

void TChannelTsForm::AddProgramToOutput(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                                        const TServiceInfo* service) {
    CopyProgramRecords(patEntry, pmt, output, input, service);
}

void TChannelTsForm::CopyProgramRecords(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                                        const TServiceInfo* service) {
    TTSForm::AddProgramToOutput(patEntry, pmt, output, input, service);
}

// The search starts at 1 when AutoSort is set and at the input's own number otherwise, so without
// AutoSort a program keeps its number if it is free on the output. An empty text means the input
// number was unreadable or no number was free.
QString TChannelTsForm::ChooseOutputProgramNumber(const QString& inputNumberHex, int output) const {
    const std::optional<uint16_t> input = hexNumber(inputNumberHex);
    if (!input)
        return {};
    const std::optional<uint16_t> number = FirstFreeProgramNumber(
        AutoSort ? uint16_t(0x0001) : *input, [&](uint16_t& n) { return IsProgramNumberUsed(output, hex4(n)); });
    return number ? hex4(*number) : QString();
}

bool TChannelTsForm::IsProgramNumberUsed(int channel, const QString& numberHex) const {
    const std::optional<uint16_t> number = hexNumber(numberHex);
    // A text that is not a number counts as not used, the opposite of IsOutputPidUsed, which
    // reports unreadable PIDs as used.
    return number && tsedit::IsProgramNumberUsed(*this, channel, tsedit::TNumberScope::Actual, *number);
}

void TChannelTsForm::PassCaSystem(TCatInfo* record, int input, int output) {
    CopyCatEntryToOutput(record, input, output);
}

void TChannelTsForm::CopyCatEntryToOutput(TCatInfo* record, int input, int output) {
    TTSForm::PassCaSystem(record, input, output);
}

// ---- deleting programs ----

void TChannelTsForm::DeleteProgram(int channel, const QString& programNumber) {
    // The number is read as decimal text, while RemoveCaAssociationsOfProgram takes hex, so it is
    // converted with hex4 below: "256" is passed on as 0100. Text that is no number, a value above
    // 65535 or an input channel leaves everything unchanged.
    bool ok = false;
    const uint number = programNumber.trimmed().toUInt(&ok);
    if (!ok || number > 0xFFFF || !IsOutputChannel(channel))
        return;
    // The nodes first, while the records they stand for can still be matched.
    DeleteProgramNodes(channel, uint16_t(number));
    RemovePatEntriesOfProgram(channel, uint16_t(number));
    RemovePmtOfProgram(channel, uint16_t(number));
    RemoveServicesOfProgram(channel, uint16_t(number));
    RemoveOutputProgramEntries(channel, uint16_t(number));
    // Pruning comes after the PAT, PMT and program entries are gone, because it asks the tables
    // which PIDs are still in use; run earlier, it would still find the deleted program's PIDs
    // there.
    PrunePidMappings(channel);
    if (ScrambleSelect)
        RemoveCaAssociationsOfProgram(hex4(uint16_t(number)), channel - InputCount);
}

void TChannelTsForm::RemoveCaAssociationsOfProgram(const QString& program, int output) {
    if (const std::optional<uint16_t> number = hexNumber(program))
        Transfer.RemoveCaAssociationsOfProgram(*number, output);
}

// ---- PID remap list ----

bool TChannelTsForm::IsPidInChannelTables(int channel, const QString& pid, const QString& caSystemId) const {
    // An unreadable PID is reported as in no table. An empty CA system text means the question is
    // asked without one.
    const std::optional<uint16_t> p = hexNumber(pid);
    if (!p)
        return false;
    return Transfer.TablesUsePid(channel, *p, caSystemId.isEmpty() ? std::nullopt : hexNumber(caSystemId));
}

QString TChannelTsForm::DescribeInputPid(const QString& pid, int channel) const {
    return inputPidRoles(pid, channel);
}

void TChannelTsForm::GetSelectedDescriptorHex(const NodeLists& path, QString& tag, QString& payload) const {
    descriptorHexOf(path, tag, payload);
}

// ---- sections ----

QStringList TChannelTsForm::buildTexts(int channel, const chsect::TBuildResult& r) const {
    // Messages count outputs from 1, so channel InputCount is named output 1. Program numbers are
    // shown in decimal and PIDs in hex.
    const QString output = QString::number(channel - InputCount + 1);
    QStringList programs;
    for (uint16_t n : r.Programs)
        programs << QString::number(n);
    QStringList texts;
    switch (r.Fault) {
    // Neither case adds a text here: programs without a PAT entry are listed in r.Programs and
    // named after the switch, also when the result carries another fault. One result can therefore
    // give two texts.
    case chsect::TBuildFault::None:
    case chsect::TBuildFault::PmtWithoutPatEntry:
        break;
    case chsect::TBuildFault::CaDescriptorTooLong:
        texts << Text("BuildCaTooLong").arg(output, QString::number(r.Program), hex4(r.Pid));
        break;
    case chsect::TBuildFault::AcIndexPastList:
        texts << Text("BuildAcPastList").arg(output, QString::number(r.Program), hex4(r.Pid), QString::number(r.AcIndex));
        break;
    case chsect::TBuildFault::CatTooLong:
        texts << Text("BuildCatTooLong").arg(output);
        break;
    case chsect::TBuildFault::SectionTooLong:
        texts << hd::SectionTooLongMessage(r.Table, r.Size).text(siLang_Encoder2644in1Form.isChinese());
        break;
    }
    // PMTs no PAT entry gives a PID are named once.
    if (!programs.isEmpty())
        texts << Text("BuildPmtWithoutPat").arg(output, programs.join(QStringLiteral(", ")));
    return texts;
}

// Clears the failure text of the previous build, then shows a message for each text of this
// result. The return value is true even when something was left out, so a caller that needs to
// know must look at m_buildFailure.
bool TChannelTsForm::buildDone(int channel, const chsect::TBuildResult& r) {
    m_buildFailure.clear();
    // What could not be built is left out alone; the rest of the output goes.
    for (const QString& text : buildTexts(channel, r)) {
        // With two texts the second replaces the first, so the text about missing PAT entries is
        // the one that remains.
        m_buildFailure = text;
        plat::messageBox(text, Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Information,
                         plat::MsgButtons::OK, this);
    }
    return true;
}

// Only collects the texts for the programs a plan leaves out; unlike buildDone it shows no message
// and leaves m_buildFailure alone.
QStringList TChannelTsForm::PlanTexts(int channel, const chsect::TChannelPlan& plan) const {
    QStringList texts;
    for (const chsect::TBuildResult& r : plan.Unbuilt)
        texts << buildTexts(channel, r);
    return texts;
}

// The builder runs before buildDone is entered, so out is already filled when a message box waits
// for the user. A null plan is passed on as it is, and the builder then works out its own; the
// CAT, PMT and SDT methods below do the same.
bool TChannelTsForm::BuildPatSection(int channel, QString& out, const chsect::TChannelPlan* plan) {
    return buildDone(channel, chsect::BuildPatSection(*this, channel, out, plan));
}

bool TChannelTsForm::BuildCatSections(int channel, QStringList& lines, const chsect::TChannelPlan* plan) {
    return buildDone(channel, chsect::BuildCatSections(*this, channel, lines, plan));
}

bool TChannelTsForm::BuildPmtSections(int channel, QStringList& lines, const chsect::TChannelPlan* plan) {
    return buildDone(channel, chsect::BuildPmtSections(*this, channel, lines, plan));
}

bool TChannelTsForm::BuildSdtSection(int channel, QString& out, const chsect::TChannelPlan* plan) {
    return buildDone(channel, chsect::BuildSdtSection(*this, channel, out, plan));
}

bool TChannelTsForm::BuildNitSections(int channel, QString& out) {
    return buildDone(channel, chsect::BuildNitSections(*this, channel, out));
}

// ---- editing PAT, PMT, SDT and CAT entries ----

void TChannelTsForm::Int_Exit(plat::TEdit* edit) {
    // With no node selected there is no record the field could belong to, so the typed text is
    // ignored.
    if (plat::TTreeNode* node = TSTreeView->Selected())
        ChangeProgramNumber(node, edit->Text(), edit);
}

void TChannelTsForm::Hex_Exit(plat::TEdit* edit) {
    if (plat::TTreeNode* node = TSTreeView->Selected())
        ChangePid(node, edit->Text(), edit);
}

void TChannelTsForm::ChangeProgramNumber(plat::TTreeNode* node, const QString& text, plat::TEdit* edit) {
    TFieldSteps steps;
    // The TS id is filled in through the reference together with the current number, and replace
    // takes it as a parameter, so the change is applied to the same program that was looked up.
    steps.current = [this](const NodeLists& path, QString& tsId) {
        QString number;
        SelectedProgramNumber(path, number, tsId);
        return number;
    };
    steps.taken = [this](const NodeLists& path, const QString&, const QString& number) {
        return ProgramNumberExists(path, number);
    };
    // The new number arrives as hex text, although the field itself can be typed in decimal.
    steps.replace = [this](const NodeLists& path, const QString& old, int channel, const QString& tsId,
                           const QString& newHex) { ReplaceProgramNumber(path, old, channel, tsId, newHex); };
    steps.keepsTypedWhenSame = true;
    commitProgramNumberField(node, text, edit, steps);
}

void TChannelTsForm::SelectedProgramNumber(const NodeLists& path, QString& number, QString& tsId) const {
    ProgramNumberOfNode(path, number, tsId);
}

bool TChannelTsForm::ProgramNumberExists(const NodeLists& path, const QString& number) const {
    return IsProgramNumberUsed(path, number);
}

void TChannelTsForm::ReplaceProgramNumber(const NodeLists& path, const QString& oldNumber, int channel,
                                          const QString& tsId, const QString& newNumberHex) {
    RenumberProgram(path, oldNumber, channel, tsId, newNumberHex);
}

void TChannelTsForm::ChangePid(plat::TTreeNode* node, const QString& text, plat::TEdit* edit) {
    TFieldSteps steps;
    steps.current = [this](const NodeLists& path, QString&) { return SelectedPid(path); };
    steps.taken = [this](const NodeLists& path, const QString& old, const QString& pid) {
        // IsOutputPidTaken takes its candidate by non-const reference, so it gets a copy and the
        // typed PID passed in stays as it is.
        QString candidate = pid;
        return IsOutputPidTaken(old, candidate, channelOfPath(path), -1);
    };
    steps.replace = [this](const NodeLists&, const QString& old, int channel, const QString&, const QString& pid) {
        ReplacePid(old, pid, channel);
    };
    // The PID list node is deleted before the list is shown again, so its lines are built afresh
    // with the changed PID instead of being added to the old ones.
    steps.listChanged = [this](int output) {
        DeletePidListNode(output);
        ShowPidList(output);
    };
    steps.keepsTypedWhenSame = true;
    commitPidField(node, text, edit, steps);
}

QString TChannelTsForm::SelectedPid(const NodeLists& path) const {
    return PidOfNode(path);
}

void TChannelTsForm::ReplacePid(const QString& oldPid, const QString& newPid, int channel) {
    RenamePid(oldPid, newPid, channel);
}

// ---- deletes ----

void TChannelTsForm::DeleteCatDescriptor(int channel, int position) {
    // The position is counted in list 0, into which ShowCat joins the channel's CA records; a
    // negative position or one past its end is refused before anything is deleted.
    if (channel < 0 || channel >= int(CatLists.size()) || CatLists[channel].empty() || position < 0 ||
        position >= countOf(CatLists[channel][0]))
        return;
    DeleteCaRecord(channel, position);
}

// ---- PID remapping ----

QString TChannelTsForm::AllocateOutputPid(const QString& inputPid, const QString& start, int output, int input) {
    // Both texts must be readable. An empty result stands for an unreadable text as well as for no
    // PID being available, and callers cannot tell the two apart.
    const std::optional<uint16_t> in = hexNumber(inputPid);
    const std::optional<uint16_t> from = hexNumber(start);
    if (!in || !from)
        return {};
    const std::optional<uint16_t> pid = Transfer.AllocateOutputPid(*in, *from, output, input);
    return pid ? hex4(*pid) : QString();
}

bool TChannelTsForm::IsOutputPidUsed(const QString& inputPid, QString& candidate, int, int input) {
    const std::optional<uint16_t> in = hexNumber(inputPid);
    const std::optional<uint16_t> out = hexNumber(candidate);
    // Unreadable input counts as used, so a caller looking for a free PID does not settle on it;
    // candidate is then left unchanged.
    if (!in || !out)
        return true;
    uint16_t c = *out;
    const bool used = Transfer.IsOutputPidUsed(*in, c, input);
    // The candidate is written back from c, which the test received as a variable, so the caller
    // sees the value in hex4 form after the test. The output argument is not used.
    candidate = hex4(c);
    return used;
}

// Tells whether a CAT record equals one of the four CA sets in system, PID, private data length
// and private data. The set's on/off switch is not looked at, so a set that is switched off can
// match too.
bool TChannelTsForm::IsConfiguredCaDescriptor(const TCatInfo* record) const {
    if (!record)
        return false;
    for (int set = 0; set < 4; ++set) {
        const TCaSet& ca = CaSets[set];
        if (PsiGet16(record->ca_system_id) != CaSetSystemId(set) || PsiGet16(record->ca_pid) != CaSetEmmPid(set) ||
            record->private_length != ca[4])
            continue;
        // Byte 4 of a set is its private data length and the data starts at byte 5: with length 3,
        // bytes 5 to 7 are compared. Length 0 matches without reading any data, and a record that
        // claims data but has a null pointer does not match.
        if (ca[4] == 0 || (record->private_data && std::equal(ca.begin() + 5, ca.begin() + 5 + ca[4], record->private_data)))
            return true;
    }
    return false;
}
