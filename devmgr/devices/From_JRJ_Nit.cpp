// The multiplexer-scrambler's NITs: the subtree under each channel's "NIT"
// node (the inputs' as read, the output's edited from the menu and the NIT
// pages), the copy of an input NIT to the output and the output NIT's
// SetNit command. The subtree's records belong to the window: the output's
// are put in tree order after every change, and a record no node carries
// any more is freed then.
#include "devmgr/devices/From_JRJ_unit.h"
#include "devmgr/devices/FieldKeys.h"

#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/NitSubtree.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace scrambler;

namespace {

// Image index given to the nodes built here for a NIT, whether from a read record or added from
// the menu.
constexpr int kJrjNitImage = 4;
// Caption prefix of a transport stream entry. AddTSA1Click builds the caption with it and
// Edit70Change hands the same word to the commit, so both have to keep using this one constant.
const QString kJrjTsIdWord = QStringLiteral("transport_stream_id:");

// Any other channel byte stands for input 1.
int jrjNitIndex(int channelByte) {
    // The result indexes m_nits and m_nitCopies: 0 and 1 are the inputs, 2 is the output. The
    // edits below address the output's record as m_nits[2] directly, so this mapping and those
    // literals must change together.
    return channelByte == Input2 ? 1 : channelByte == Output ? 2 : 0;
}

// Reverse of jrjNitIndex for 0 to 2. Index 1 gives Input1 + 1, so the round trip holds only while
// Input2 directly follows Input1.
int jrjChannelByte(int index) {
    return index == 2 ? Output : Input1 + index;
}

} // namespace

void TForm_JRJ::CreateNitPages() {
    // The texts are registered first because the pages created further down are constructed over
    // WindowTexts, and the messages of this part are later looked up there by key.
    WindowTexts.add(psi::NitMenuTexts("Delete(&D)", QString::fromUtf8("添加 Logical Channel Descriptor (&L)"),
                                      "Add Logical Channel Descriptor (&L)"));
    WindowTexts.add({
        {"DeleteNIT", QString::fromUtf8("复用当前NIT会删除已经复用的NI信息，是否复用？"),
         "Reuse this NIT will delete reuse NI whether reuse?"},
        {"NITLENGTH", QString::fromUtf8("NIT信息不能超过1024个字节！"),
         "The NIT information should not be more than 1024 bytes!"},
        {"NITBuild", QString::fromUtf8("无法生成NIT！"), "The NIT could not be built!"},
        {"NITError", QString::fromUtf8("解析NIT失败"), "NIT Error."},
        {"Repeat", QString::fromUtf8("重复，请输入其他数值！"), "Repeat,please set other value !"},
        {"input", QString::fromUtf8("请输入正确的数值！"), "please input correct value !"},
        {"Label67", "Network_id", "Network_id"},
    });
    NITTab = AddTabSheet(PageControl3, "NIT");
    NITTab->setObjectName("NITTab");
    auto* grid = new QGridLayout(NITTab);
    Edit62 = NewEdit(NITTab, "Edit62", QString(), 4);
    // The network id is only mirrored here: ShowNitNode fills the field from Edit2, and the
    // section is built from Edit2 as well, so an edit made in this field would have no effect.
    Edit62->setEnabled(false);
    Edit62->setReadOnly(true);
    grid->addWidget(NewLabel(NITTab, "Label67", "Label67"), 0, 0);
    grid->addWidget(Edit62, 0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);

    NitPages = std::make_unique<psi::TNitDescriptorPages>(WindowTexts, PageControl3);
    // The pages hold no descriptor of their own; they ask for the selected one through this
    // callback. It answers null when the selection is not a descriptor node.
    NitPages->Descriptor = [this] { return NitPageDescriptor(); };
    NitPages->Message = [this](const QString& key) { Tell(key, plat::MsgIcon::Error); };
    NitPages->ServiceList->OutOfRangeKeepsFocus = true;
    NitPages->ServiceList->DeleteSelectsFirst = true;
    // Matches the rest of the window: the tree caption and ShowNitNode both write the transport
    // stream id in decimal.
    NitPages->TsId->ShowTsIdInDecimal();

    // The pages' controls under this window's names, each run by its own handler.
    plat::TEdit* Edit67 = NitPages->NetworkName->NameEdit;
    plat::TEdit* Edit68 = NitPages->User->DataEdit;
    plat::TEdit* Edit69 = NitPages->User->TagEdit;
    plat::TEdit* Edit70 = NitPages->TsId->TsIdEdit;
    plat::TEdit* Edit71 = NitPages->TsId->OriginalNetworkIdEdit;
    const psi::TCableDeliveryPage* cable = NitPages->Cable;
    const psi::TSatelliteDeliveryPage* satellite = NitPages->Satellite;
    const psi::TTerrestrialDeliveryPage* terrestrial = NitPages->Terrestrial;
    psi::TServiceListPage* services = NitPages->ServiceList;
    psi::TLogicalChannelPage* channels = NitPages->LogicalChannels;
    const std::pair<QWidget*, const char*> names[] = {
        {Edit67, "Edit67"},          {Edit68, "Edit68"},
        {Edit69, "Edit69"},          {Edit70, "Edit70"},
        {Edit71, "Edit71"},          {cable->FrequencyEdit, "Edit72"},
        {cable->SymbolRateEdit, "Edit73"}, {satellite->FrequencyEdit, "Edit74"},
        {satellite->SymbolRateEdit, "Edit75"}, {satellite->OrbitalPositionEdit, "Edit76"},
        {terrestrial->CentreFrequencyEdit, "Edit77"}, {services->ServiceList, "ServiceList"},
        {services->ServiceIdEdit, "Edit78"}, {services->ServiceTypeCombo, "ComboBox34"},
        {services->AddButton, "Button18"},   {services->DelButton, "Button19"},
        {channels->ServiceIdEdit, "Edit79"}, {channels->NumberEdit, "Edit80"},
        {channels->AddButton, "Button20"},   {channels->DelButton, "Button21"},
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QString::fromLatin1(name));
    // The network name is committed on every change, while most other fields wait for Enter or for
    // the focus to leave.
    Edit67->OnChange = [this] { Edit67Change(); };
    Edit68->OnChange = [this] { Edit68Change(); };
    Edit68->OnKeyPress = [this](QChar& key) { Edit68KeyPress(key); };
    Edit68->OnExit = [this] { Edit68Exit(); };
    Edit69->OnKeyPress = [this](QChar& key) { Edit69KeyPress(key); };
    Edit69->OnExit = [this] { Edit69Exit(); };
    Edit70->OnKeyPress = [this](QChar& key) { Edit70KeyPress(key); };
    Edit70->OnExit = [this] { Edit70Exit(); };
    Edit71->OnKeyPress = [this](QChar& key) { Edit71KeyPress(key); };
    Edit71->OnExit = [this] { Edit71Exit(); };
    cable->FrequencyEdit->OnKeyPress = [this](QChar& key) { Edit72KeyPress(key); };
    cable->SymbolRateEdit->OnKeyPress = [this](QChar& key) { Edit73KeyPress(key); };
    // Both edits and the three combo boxes below end in the same handler, since CommitCable takes
    // no field argument and serves the page as a whole. The satellite and terrestrial pages are
    // wired the same way.
    for (plat::TEdit* e : {cable->FrequencyEdit, cable->SymbolRateEdit})
        e->OnExit = [this] { Edit72Exit(); };
    for (plat::TComboBox* c : {cable->FecOuterCombo, cable->ModulationCombo, cable->FecInnerCombo})
        c->OnChange = [this] { Edit72Exit(); };
    for (plat::TEdit* e : {satellite->FrequencyEdit, satellite->OrbitalPositionEdit, satellite->SymbolRateEdit}) {
        e->OnKeyPress = [this](QChar& key) { Edit74KeyPress(key); };
        e->OnExit = [this] { Edit74Exit(); };
    }
    for (plat::TComboBox* c : {satellite->WestEastCombo, satellite->PolarizationCombo, satellite->ModulationCombo,
                               satellite->FecInnerCombo})
        c->OnChange = [this] { Edit74Exit(); };
    terrestrial->CentreFrequencyEdit->OnKeyPress = [this](QChar& key) { Edit77KeyPress(key); };
    terrestrial->CentreFrequencyEdit->OnExit = [this] { Edit77Exit(); };
    for (plat::TComboBox* c : {terrestrial->BandwidthCombo, terrestrial->ConstellationCombo,
                               terrestrial->HierarchyCombo, terrestrial->CodeRateHpCombo, terrestrial->CodeRateLpCombo,
                               terrestrial->GuardIntervalCombo, terrestrial->TransmissionModeCombo,
                               terrestrial->OtherFrequencyCombo})
        c->OnChange = [this] { Edit77Exit(); };
    services->ServiceList->OnChange = [this](plat::TTreeNode* node) { ServiceListChange(node); };
    services->ServiceList->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                                     plat::TNodeDraw& d) { ServiceListCustomDrawItem(node, state, d); };
    services->ServiceIdEdit->OnKeyPress = [this](QChar& key) { Edit78KeyPress(key); };
    services->ServiceTypeCombo->OnChange = [this] { ComboBox34Change(); };
    services->AddButton->OnClick = [this] { Button18Click(); };
    services->DelButton->OnClick = [this] { Button19Click(); };
    for (plat::TEdit* e : {channels->ServiceIdEdit, channels->NumberEdit})
        e->OnKeyPress = [this](QChar& key) { Edit79KeyPress(key); };
    channels->AddButton->OnClick = [this] { Button20Click(); };
    channels->DelButton->OnClick = [this] { Button21Click(); };
    // Has to stay last: it walks the child controls the pages have at this moment, and a control
    // created afterwards would not be watched.
    WatchOutputNitTyped();
}

// Marks the output NIT as the operator's when something is typed or picked on a NIT page. The same
// pages also show the inputs' descriptors, so being on a page is not enough: the selected node
// must lie under the output's NIT.
void TForm_JRJ::WatchOutputNitTyped() {
    // The selection is looked up when the control is used, not when it is wired, because one
    // control serves whichever node is selected at the time.
    const auto typed = [this] {
        if (NitNodeAbove(InPutList->Selected()) == NitNodeOf(Output))
            OutputNitTyped();
    };
    // The search goes through all nested children of each page, but only line edits, combo boxes
    // and buttons are hooked. A new page, or another kind of input control, has to be added here
    // or its edits will not mark the output NIT.
    for (QWidget* page : std::initializer_list<QWidget*>{NitPages->NetworkName, NitPages->User, NitPages->TsId,
                                                         NitPages->Cable, NitPages->Satellite, NitPages->Terrestrial,
                                                         NitPages->ServiceList, NitPages->LogicalChannels})
        for (QWidget* control : page->findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                qobject_cast<QAbstractButton*>(control))
                TypedInto(control, typed);
}

// ---- the NIT pages' handlers ----

void TForm_JRJ::Edit67Change() {
    NitPages->CommitName();
}

void TForm_JRJ::Edit68Change() {
    // Stored as typed: the toolbar's save takes no focus from the field.
    NitPages->StorePayload();
}

void TForm_JRJ::Edit68Exit() {
    // Left or Enter: stored, and the field shows the normalised digits.
    NitPages->CommitPayload();
}

void TForm_JRJ::Edit68KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit68Exit(); });
}

void TForm_JRJ::Edit69KeyPress(QChar& key) {
    psi::EnterRunsExit(NitPages->User->TagEdit, key, psi::TKeyFilter::Hex);
}

void TForm_JRJ::Edit70KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit70Change(); });
}

void TForm_JRJ::Edit71KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit71Change(); });
}

void TForm_JRJ::Edit72KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit72Exit(); });
}

void TForm_JRJ::Edit73KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit72Exit(); });
}

void TForm_JRJ::Edit74KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit74Exit(); });
}

void TForm_JRJ::Edit77KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit77Exit(); });
}

// No commit is passed for this field: a service id takes effect only through Button18Click, which
// adds the service.
void TForm_JRJ::Edit78KeyPress(QChar& key) {
    RefuseLetters(key, u'A', nullptr);
}

// Serves both the service id and the channel number field. Digits and backspace pass; any other
// key, Enter included, is replaced by a null character, so '7' stays and 'a' is dropped.
void TForm_JRJ::Edit79KeyPress(QChar& key) {
    if (key != u'\b' && !(key >= u'0' && key <= u'9'))
        key = QChar();
}

void TForm_JRJ::Edit72Exit() {
    NitPages->CommitCable();
}

void TForm_JRJ::Edit74Exit() {
    NitPages->CommitSatellite();
}

void TForm_JRJ::Edit77Exit() {
    NitPages->CommitTerrestrial();
}

void TForm_JRJ::ServiceListChange(plat::TTreeNode*) {
    NitPages->ShowServiceSelection();
}

// Handed on to the input tree's drawing routine, so the service list and that tree are painted by
// the same rules.
void TForm_JRJ::ServiceListCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                          plat::TNodeDraw& draw) {
    InPutListCustomDrawItem(node, state, draw);
}

void TForm_JRJ::ComboBox34Change() {
    plat::TComboBox* types = NitPages->ServiceList->ServiceTypeCombo;
    types->SetHint(types->Text());
}

void TForm_JRJ::Button18Click() {
    NitPages->AddService();
}

void TForm_JRJ::Button19Click() {
    NitPages->DeleteService();
}

void TForm_JRJ::Button20Click() {
    NitPages->AddLogicalChannel();
}

void TForm_JRJ::Button21Click() {
    NitPages->DeleteLogicalChannel();
}

// ---- where a node stands ----

plat::TTreeNode* TForm_JRJ::NitNodeOf(int channelByte) const {
    // The node is found by its caption, ignoring case, so the text "NIT" in the tree is part of
    // the lookup. The result is null when the channel has no root or the root has no such child,
    // and callers have to allow for that.
    plat::TTreeNode* root = ChannelRoot(channelByte);
    return root ? psi::FindChildNoCase(InPutList, root, QStringLiteral("NIT")) : nullptr;
}

// Climbs from any depth to the ancestor at level 1 and returns it only if its caption is "NIT". A
// descriptor at level 4 ends at its channel's NIT node, a NIT node returns itself, and a channel
// root, a null node or a node of another branch gives null. Comparing the result with
// NitNodeOf(Output) tells whether a node is editable.
plat::TTreeNode* TForm_JRJ::NitNodeAbove(plat::TTreeNode* node) const {
    while (node && node->Level() > 1)
        node = node->Parent();
    return node && node->Level() == 1 && node->Text().compare(QLatin1String("NIT"), Qt::CaseInsensitive) == 0
               ? node
               : nullptr;
}

psi::TNitPlace TForm_JRJ::NitPlaceOf(plat::TTreeNode* node) const {
    return psi::NitPlaceOf(node, NitNodeAbove(node));
}

TDescriptorInfo* TForm_JRJ::NitPageDescriptor() const {
    plat::TTreeNode* node = InPutList ? InPutList->Selected() : nullptr;
    const psi::TNitPlace place = NitPlaceOf(node);
    // A node's data is an untyped pointer whose real type depends on its place: a transport stream
    // entry carries a TTsInfo, the NIT node a TNitInfo. The cast below is valid for these two
    // places only.
    if (place != psi::TNitPlace::NetworkDescriptor && place != psi::TNitPlace::TsDescriptor)
        return nullptr;
    return static_cast<TDescriptorInfo*>(node->Data());
}

// ---- the read ----

void TForm_JRJ::ShowNitRecord(int index, TNitInfo* nit) {
    // The slot takes ownership of the new record, and null empties the subtree. The old record is
    // freed last, because the nodes still point into it until ShowInputNit has rebuilt them;
    // showing the same record again must not free it.
    TNitInfo* old = m_nits[size_t(index)];
    m_nits[size_t(index)] = nit;
    psi::ShowInputNit(InPutList, ChannelRoot(jrjChannelByte(index)), nit, kJrjNitImage);
    if (old != nit)
        ::FreeNit(old);
}

void TForm_JRJ::ShowNit() {
    // Byte 6 of the block names the channel. It is set by the device's reply or, for a local file,
    // by LoadLocalLine, which sets it to the output.
    const int index = jrjNitIndex(NitBlock.U8(6));
    plat::TTreeNode* nitNode = NitNodeOf(jrjChannelByte(index));
    if (!nitNode)
        return;
    try {
        TNitInfo* nit = nullptr;
        // The section starts at byte 8 and 0x40 is the table id of a NIT for the actual network.
        // With any other value the record stays null, and ShowNitRecord below then clears the
        // channel's subtree.
        if (NitBlock.U8(8) == 0x40) {
            const std::vector<uint8_t> section = psi::SectionWithParseRoom(NitBlock.Bytes(), 8);
            int32_t version = NitVersion;
            if (ParseNIT(&version, section.data(), &nit) && nit) {
                // Taken over only after a successful parse and cut to the five bits of a section's
                // version number. One counter serves all channels, and NitWriteCommand counts on
                // from it.
                NitVersion = version & 0x1F;
                ::FreeNit(m_nitCopies[size_t(index)]);
                // Two records are kept per channel: the one in m_nits, whose parts the subtree's
                // nodes carry, and this separate copy, which stays as it was read.
                m_nitCopies[size_t(index)] = CopyNit(nit, false);
                // CopyNitToOutput takes the record from this pointer, so it has to be renewed
                // whenever the copy is replaced; the previous one has just been freed.
                nitNode->SetData(m_nitCopies[size_t(index)]);
            } else {
                ::FreeNit(nit);
            }
        }
        ShowNitRecord(index, nit);
    } catch (const std::exception&) {
        LogKey("NITError");
    }
    nitNode->SetExpanded(true);
}

// ---- the menu ----

void TForm_JRJ::PopupMenu1Popup(const QPoint& viewportPos) {
    // Everything is hidden first and ShowPopupFor then shows what suits the node. A click beside
    // the nodes returns early and leaves no action visible.
    for (QAction* a : PopupMenu1->actions())
        a->setVisible(false);
    plat::TTreeNode* node = InPutList->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    // The menu handlers act on the selected node, so the node under the pointer has to become the
    // selection before the menu opens.
    InPutList->SetSelected(node);
    ShowPopupFor(node);
}

// Starts an empty output NIT, and only when there is none yet: a NIT node with children is left
// alone, since ShowNitRecord would free the existing record.
void TForm_JRJ::N1Click() {
    plat::TTreeNode* nitNode = NitNodeOf(Output);
    if (!nitNode || nitNode->HasChildren())
        return;
    QString id = Edit2->Text().trimmed();
    if (id.isEmpty())
        id = QStringLiteral("0001");
    auto* nit = new TNitInfo{};
    // The id is padded to four digits before parsing: "1f" becomes "001F" and is stored as 0x001F.
    // An empty field counts as "0001", and text that does not parse gives 0.
    PsiSet16(nit->network_id, uint16_t(hd::ParseHex(id.rightJustified(4, QLatin1Char('0')).toUpper(), 4).value_or(0)));
    ShowNitRecord(2, nit);
    OutputNitTyped();
}

void TForm_JRJ::AddTSA1Click() {
    plat::TTreeNode* group = InPutList->Selected();
    // Adding is allowed only on the transport stream group of the output; the inputs' NITs stay as
    // read.
    if (NitPlaceOf(group) != psi::TNitPlace::TsGroup || NitNodeAbove(group) != NitNodeOf(Output))
        return;
    TTsInfo* ts = psi::NewTsEntry(group);
    if (!ts)
        return;
    psi::AddCheckTreeNode(InPutList, group, kJrjTsIdWord + QString::number(PsiGet16(ts->transport_stream_id)),
                          kJrjNitImage, plat::csNoBox)
        ->SetData(ts);
    // Until this call the new entry hangs on its tree node alone. Relinking ties it into the
    // output's record, so the node must already carry its data.
    psi::RelinkNit(m_nits[2], NitNodeOf(Output));
    OutputNitTyped();
    group->SetExpanded(true);
}

void TForm_JRJ::AddNitDescriptorClick(int tag) {
    plat::TTreeNode* parent = InPutList->Selected();
    const psi::TNitPlace place = NitPlaceOf(parent);
    // A descriptor belongs either to the network loop or to a single transport stream entry, so
    // just these two places can be its parent, again under the output only.
    if ((place != psi::TNitPlace::NetworkGroup && place != psi::TNitPlace::TsEntry) ||
        NitNodeAbove(parent) != NitNodeOf(Output))
        return;
    TDescriptorInfo* d = psi::NewMenuDescriptor(uint8_t(tag));
    psi::AddCheckTreeNode(InPutList, parent, psi::DescriptorTagName(tag), kJrjNitImage, plat::csNoBox)->SetData(d);
    psi::RelinkNit(m_nits[2], NitNodeOf(Output));
    OutputNitTyped();
    parent->SetExpanded(true);
}

void TForm_JRJ::N3Click() {
    plat::TTreeNode* node = InPutList->Selected();
    plat::TTreeNode* nitNode = NitNodeOf(Output);
    if (!node || NitNodeAbove(node) != nitNode)
        return;
    switch (NitPlaceOf(node)) {
    case psi::TNitPlace::Root:
        // Deleting the NIT node's content drops the whole record; the "NIT" node itself remains,
        // ready for N1Click or a copy.
        ShowNitRecord(2, nullptr);
        OutputNitTyped();
        break;
    case psi::TNitPlace::NetworkDescriptor:
    case psi::TNitPlace::TsEntry:
    case psi::TNitPlace::TsDescriptor:
        // The node goes first and the relink follows, because the relink follows the tree: the
        // record of the deleted node, which no node carries now, is released there. The group
        // nodes and the network id fall to the default and cannot be deleted.
        node->Delete();
        psi::RelinkNit(m_nits[2], nitNode);
        OutputNitTyped();
        break;
    default: break;
    }
}

void TForm_JRJ::N2Click() {
    plat::TTreeNode* node = InPutList->Selected();
    const plat::TTreeNode* nitNode = NitNodeAbove(node);
    // One menu action with two meanings: on an input's NIT node it copies that NIT to the output,
    // on any other node it goes to SetMultiplexed.
    if (!nitNode || node != nitNode) {
        SetMultiplexed(node, 4);
        return;
    }
    if (node == NitNodeOf(Output) || !node->HasChildren())
        return;
    if (plat::messageBox(WindowTexts.text("DeleteNIT"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Question, plat::MsgButtons::YesNo, this) != plat::MsgResult::Yes)
        return;
    // The output's present NIT is dropped before the copy is made, so if copying fails the output
    // is left without a NIT rather than with the old one.
    ShowNitRecord(2, nullptr);
    OutputNitTyped();
    CopyNitToOutput(node);
}

void TForm_JRJ::CopyNitToOutput(plat::TTreeNode* inputNit) {
    // The source is the copy ShowNit left on the NIT node. It is copied once more, so later edits
    // of the output cannot reach the input's record.
    const auto* read = inputNit ? static_cast<const TNitInfo*>(inputNit->Data()) : nullptr;
    if (!read)
        return;
    try {
        // CopyNit runs before ShowNitRecord is entered, so an exception while copying leaves the
        // output's slot and subtree untouched.
        ShowNitRecord(2, CopyNit(read, false));
    } catch (const std::exception&) {
        // What was built stays.
    }
    if (plat::TTreeNode* out = NitNodeOf(Output))
        out->SetExpanded(true);
}

// ---- the pages ----

void TForm_JRJ::ShowNitNode(plat::TTreeNode* node) {
    QWidget* page = nullptr;
    switch (const psi::TNitPlace place = NitPlaceOf(node)) {
    case psi::TNitPlace::NetworkId:
        Edit62->SetText(Edit2->Text().trimmed().rightJustified(4, QLatin1Char('0')).toUpper());
        page = NITTab;
        break;
    case psi::TNitPlace::NetworkDescriptor:
    case psi::TNitPlace::TsDescriptor:
        page = NitPages->Show(static_cast<const TDescriptorInfo*>(node->Data()),
                              place == psi::TNitPlace::NetworkDescriptor);
        break;
    case psi::TNitPlace::TsEntry:
        if (const auto* ts = static_cast<const TTsInfo*>(node->Data())) {
            // The two ids are shown in different bases: the transport stream id in decimal, the
            // original network id as four hex digits. A value of 0x0101 reads "257" in the first
            // field and "0101" in the second.
            NitPages->TsId->TsIdEdit->SetText(QString::number(PsiGet16(ts->transport_stream_id)));
            NitPages->TsId->OriginalNetworkIdEdit->SetText(hd::ToHex(PsiGet16(ts->original_network_id), 4));
        }
        page = NitPages->TsId;
        break;
    default:
        // "Network_Descriptors" and "Transport_Stream_Descriptors" keep the page shown.
        return;
    }
    PageControl3->SetActivePage(page);
}

void TForm_JRJ::Edit69Exit() {
    TDescriptorInfo* d = NitPageDescriptor();
    // The tag is committed only while the User page is in front; otherwise the field's text need
    // not belong to the selected descriptor.
    if (!d || PageControl3->ActivePage() != NitPages->User)
        return;
    bool stored = false;
    // The commit functions return a message key, and an empty one means there is nothing to tell
    // the operator.
    const QString key = psi::CommitDescriptorTag(NitPages->User->TagEdit, d, stored);
    if (!key.isEmpty())
        Tell(key, plat::MsgIcon::Error);
}

void TForm_JRJ::Edit70Exit() {
    Edit70Change();
}

void TForm_JRJ::Edit70Change() {
    plat::TTreeNode* node = InPutList->Selected();
    if (NitPlaceOf(node) != psi::TNitPlace::TsEntry || PageControl3->ActivePage() != NitPages->TsId)
        return;
    // The commit gets the node and the caption prefix, not just the record, because the id is also
    // part of the node's caption.
    const QString key = psi::CommitTsIdText(NitPages->TsId->TsIdEdit, node, kJrjTsIdWord);
    if (!key.isEmpty())
        Tell(key, plat::MsgIcon::Error);
}

void TForm_JRJ::Edit71Exit() {
    Edit71Change();
}

void TForm_JRJ::Edit71Change() {
    plat::TTreeNode* node = InPutList->Selected();
    if (NitPlaceOf(node) != psi::TNitPlace::TsEntry || PageControl3->ActivePage() != NitPages->TsId)
        return;
    // The original network id does not appear in the caption, so the record alone is enough here.
    const QString key =
        psi::CommitOriginalNetworkIdText(NitPages->TsId->OriginalNetworkIdEdit, static_cast<TTsInfo*>(node->Data()));
    if (!key.isEmpty())
        Tell(key, plat::MsgIcon::Error);
}

// ---- the write ----

QString TForm_JRJ::NitWriteCommand() {
    plat::TTreeNode* nitNode = NitNodeOf(Output);
    // The record is taken from the first child node. Without children or data the output has no
    // NIT, and the command is built from NoNitPayload instead of a section; this is not treated as
    // a failure and shows no message.
    if (!nitNode || !nitNode->HasChildren() || !nitNode->Item(0)->Data())
        return NitCommand(NoNitPayload());
    auto* nit = static_cast<TNitInfo*>(nitNode->Item(0)->Data());
    psi::RelinkNit(nit, nitNode);
    // The section is built from a copy, so clearing the word below does not alter the record
    // behind the tree.
    TNitInfo* copy = CopyNit(nit, false);
    copy->word = 0;
    // The version runs from 0 to 31 and wraps: 5 becomes 6, 31 becomes 0. It advances on each
    // build, also when the build then fails or the command goes to a file.
    NitVersion = NitVersion >= 31 ? 0 : NitVersion + 1;
    // The network id comes from Edit2 at the time of writing, not from the record, so a change
    // there reaches the section without touching the tree. Text that does not parse gives 0.
    const auto networkId = hd::ParseHex(Edit2->Text().trimmed(), 4);
    const QString packets = psi::CreateNitHex(copy, NitVersion, int(networkId.value_or(0)));
    // Read directly after CreateNitHex, since it reports on the last section built; another build
    // in between would replace the value used for the length check below.
    const int size = LastSectionSize();
    ::FreeNit(copy);
    const TNitPayload payload = NitPayloadOf(QByteArray::fromHex(packets.toLatin1()));
    if (payload.fault == TNitPayload::None)
        return NitCommand(payload.bytes);
    // A section the library refused for its length is a NIT over 1024 bytes too.
    const bool tooLong = payload.fault == TNitPayload::TooLong || size > hd::kMaxSectionBytes;
    plat::messageBox(WindowTexts.text(tooLong ? "NITLENGTH" : "NITBuild"), Glob ? Glob->GetSelfCaption() : QString(),
                     plat::MsgIcon::Information, plat::MsgButtons::OK, this);
    // An empty command tells both callers to leave the NIT out.
    return {};
}

void TForm_JRJ::QueueNitWrite() {
    // A NIT that could not be built is left out; the write goes on.
    const QString command = NitWriteCommand();
    if (command.isEmpty())
        return;
    // The count goes up only together with a queued command. LoadFromLocalFile refuses to run
    // while replies are outstanding, so counting a command that was never queued would keep it
    // blocked.
    ++OutstandingCount;
    CommandQueue.Add(command);
}

// The file gets the same command a device write would, so saving also advances NitVersion and can
// bring up the message box.
void TForm_JRJ::AddNitWrite(QStringList& list) {
    const QString command = NitWriteCommand();
    if (!command.isEmpty())
        list << command;
}

void TForm_JRJ::FreeNits() {
    // Both sets are owned separately and have to be freed separately. The tree nodes keep their
    // pointers into these records, so the NIT subtrees must not be used after this.
    for (TNitInfo*& nit : m_nits)
        ::FreeNit(nit);
    for (TNitInfo*& nit : m_nitCopies)
        ::FreeNit(nit);
}
