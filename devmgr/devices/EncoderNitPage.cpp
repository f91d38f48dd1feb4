// The encoder windows' NIT page: the subtree under "NIT" of the
// transport-stream tree, its context menu that adds and deletes NIT nodes,
// and the pages of the selected NIT node (the NIT editors' shared descriptor
// pages and commits). The upload sends the NIT as the subtree shows it.
#include "devmgr/devices/EncoderForm.h"
#include "devmgr/devices/FieldKeys.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/PopupMenu.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>

using namespace enc;

namespace {

// Image index of the nodes the menu adds. AddTreeChild sets it for the normal and the selected
// state alike.
constexpr int kNitImage = 4;
// A transport-stream entry's node text is this word with the id in decimal behind it, for example
// "transport_stream_id:1". AddTSA1Click writes it and Edit32Change hands it to the commit, so both
// must use the same word.
const QString kTsIdWord = QStringLiteral("transport_stream_id:");

} // namespace

// Builds the tab in a fixed order: NitPages has to exist before the handlers are set, because they
// are set on its controls. The menu comes last and is bound to TSTreeView, so the tree must have
// been created before this runs.
void TEncoderForm::CreateNitPage() {
    auto* grid = new QGridLayout(NITTab);
    Edit18 = NewEdit(NITTab, "Edit18", "", 4);
    Edit19 = NewEdit(NITTab, "Edit19", "", 4);
    grid->addWidget(NewLabel(NITTab, "NetworkIdLabel", "NetworkIdLabel"), 0, 0);
    grid->addWidget(Edit18, 0, 1);
    grid->addWidget(NewLabel(NITTab, "OnidLabel", "OnidLabel"), 1, 0);
    grid->addWidget(Edit19, 1, 1);
    grid->setRowStretch(2, 1);
    // Both fields only display values: ShowNitNode fills them, and no handler reads them back.
    for (plat::TEdit* e : {Edit18, Edit19})
        e->setEnabled(false);

    NitPages = std::make_unique<psi::TNitDescriptorPages>(WindowTexts, PageControl4);
    // The pages get no descriptor pointer to keep. They ask through this callback, so what they
    // act on follows the tree's selection and is null when no descriptor node is selected.
    NitPages->Descriptor = [this] { return NitPageDescriptor(); };
    NitPages->Message = [this](const QString& key) { TellKey(key); };
    NitPages->ServiceList->OutOfRangeKeepsFocus = true;
    // The window model decides this field's object name, and the same model entry picks the
    // field's key handler further down.
    NitPages->LogicalChannels->ServiceIdEdit->setObjectName(QString::fromLatin1(Model.logicalChannelIdEdit));
    // Matches the node text and ShowNitNode, which both write the transport stream id in decimal.
    NitPages->TsId->ShowTsIdInDecimal();

    // The pages' controls, each run by the handler of its name.
    psi::TNitDescriptorPages& p = *NitPages;
    p.NetworkName->NameEdit->OnChange = [this] { Edit22Change(); };
    p.User->TagEdit->OnKeyPress = [this](QChar& key) { Edit44KeyPress(key); };
    p.User->TagEdit->OnExit = [this] { Edit44Exit(); };
    p.User->DataEdit->OnKeyPress = [this](QChar& key) { Edit31KeyPress(key); };
    p.User->DataEdit->OnExit = [this] { Edit31Exit(); };
    p.TsId->TsIdEdit->OnKeyPress = [this](QChar& key) { Edit32KeyPress(key); };
    p.TsId->TsIdEdit->OnExit = [this] { Edit32Exit(); };
    p.TsId->OriginalNetworkIdEdit->OnKeyPress = [this](QChar& key) { Edit33KeyPress(key); };
    p.TsId->OriginalNetworkIdEdit->OnExit = [this] { Edit33Exit(); };
    p.Cable->FrequencyEdit->OnKeyPress = [this](QChar& key) { Edit34KeyPress(key); };
    p.Cable->SymbolRateEdit->OnKeyPress = [this](QChar& key) { Edit35KeyPress(key); };
    // The edits on leaving and the combo boxes on changing end in the same handler, so a change to
    // one cable field commits through CommitCable. The satellite and terrestrial pages below
    // follow the same pattern.
    for (plat::TEdit* e : {p.Cable->FrequencyEdit, p.Cable->SymbolRateEdit})
        e->OnExit = [this] { Edit34Exit(); };
    for (plat::TComboBox* c : {p.Cable->FecOuterCombo, p.Cable->ModulationCombo, p.Cable->FecInnerCombo})
        c->OnChange = [this] { Edit34Exit(); };
    for (plat::TEdit* e : {p.Satellite->FrequencyEdit, p.Satellite->OrbitalPositionEdit, p.Satellite->SymbolRateEdit}) {
        e->OnKeyPress = [this](QChar& key) { Edit36KeyPress(key); };
        e->OnExit = [this] { Edit36Exit(); };
    }
    for (plat::TComboBox* c : {p.Satellite->WestEastCombo, p.Satellite->PolarizationCombo,
                               p.Satellite->ModulationCombo, p.Satellite->FecInnerCombo})
        c->OnChange = [this] { Edit36Exit(); };
    p.Terrestrial->CentreFrequencyEdit->OnKeyPress = [this](QChar& key) { Edit42KeyPress(key); };
    p.Terrestrial->CentreFrequencyEdit->OnExit = [this] { Edit42Exit(); };
    for (plat::TComboBox* c : {p.Terrestrial->BandwidthCombo, p.Terrestrial->ConstellationCombo,
                               p.Terrestrial->HierarchyCombo, p.Terrestrial->CodeRateHpCombo,
                               p.Terrestrial->CodeRateLpCombo, p.Terrestrial->GuardIntervalCombo,
                               p.Terrestrial->TransmissionModeCombo, p.Terrestrial->OtherFrequencyCombo})
        c->OnChange = [this] { Edit42Exit(); };
    p.ServiceList->ServiceList->OnChange = [this](plat::TTreeNode* node) { ServiceListChange(node); };
    p.ServiceList->ServiceList->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                                          plat::TNodeDraw& draw) {
        ChanelListCustomDrawItem(node, state, draw);
    };
    // Only the keys are filtered here. No exit handler is set, so leaving the field commits
    // nothing; AddButton runs the step that adds a service.
    p.ServiceList->ServiceIdEdit->OnKeyPress = [this](QChar& key) { Edit43KeyPress(key); };
    p.ServiceList->ServiceTypeCombo->OnChange = [this] { ComboBox28Change(); };
    p.ServiceList->AddButton->OnClick = [this] { Button4Click(); };
    p.ServiceList->DelButton->OnClick = [this] { Button5Click(); };
    // Decided once, here, and captured by value, so the key handler does not compare names at each
    // key press.
    const bool twin = QLatin1String(Model.logicalChannelIdEdit) == QLatin1String("Edit51");
    for (plat::TEdit* e : {p.LogicalChannels->ServiceIdEdit, p.LogicalChannels->NumberEdit})
        e->OnKeyPress = [this, twin](QChar& key) {
            if (twin)
                Edit52KeyPress(key);
            else
                Edit28KeyPress(key);
        };
    p.LogicalChannels->AddButton->OnClick = [this] { Button9Click(); };
    p.LogicalChannels->DelButton->OnClick = [this] { Button10Click(); };
    p.LogicalChannels->ChannelList->OnChange = [this](plat::TListItem* item) {
        Logical_Channel_Number_ListViewChange(item);
    };

    PopupMenu1 = new QMenu(this);
    // Fills NitMenu with the items, which PopupMenu1Popup later shows or hides by index. The
    // descriptor items share one callback and differ by the tag it receives.
    psi::AddNitMenuItems(PopupMenu1, WindowTexts, NitMenu, this,
                         {[this] { N1Click(); }, [this] { AddTSA1Click(); },
                          [this](int tag) { RunNitDescriptorItem(tag); }, [this] { N3Click(); }});
    plat::SetPopupMenu(TSTreeView, PopupMenu1, [this](const QPoint& p) { PopupMenu1Popup(p); });
}

// ---- where a node stands ----

TEncoderForm::TNitPlace TEncoderForm::NitPlaceOf(plat::TTreeNode* node) const {
    return psi::NitPlaceOf(node, PsiGroup(QStringLiteral("NIT")));
}

// Gives the record of the selected descriptor node, or null when the tree does not exist yet or
// another kind of node is selected. Callers have to check for null.
TDescriptorInfo* TEncoderForm::NitPageDescriptor() const {
    plat::TTreeNode* node = TSTreeView ? TSTreeView->Selected() : nullptr;
    const TNitPlace place = NitPlaceOf(node);
    // Node data is an untyped pointer: other NIT nodes carry a TNitInfo or a TTsInfo. The place
    // has to be checked before the cast, or a record would be read as the wrong type.
    if (place != TNitPlace::NetworkDescriptor && place != TNitPlace::TsDescriptor)
        return nullptr;
    return static_cast<TDescriptorInfo*>(node->Data());
}

// ---- the menu ----

void TEncoderForm::PopupMenu1Popup(const QPoint& viewportPos) {
    // All items are hidden first, so a click on empty space, where no node is found, leaves none
    // of them visible.
    for (QAction* a : NitMenu)
        a->setVisible(false);
    plat::TTreeNode* node = TSTreeView->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    // The click handlers work on the selected node, not on the clicked position, so the node under
    // the mouse has to become the selection before an item can run.
    TSTreeView->SetSelected(node);
    for (int i : psi::NitMenuItemsFor(node, NitPlaceOf(node)))
        NitMenu[size_t(i)]->setVisible(true);
}

void TEncoderForm::N1Click() {
    // A NIT is added only to an empty root, so the subtree holds one at most. After N3Click has
    // emptied the root, another can be added.
    plat::TTreeNode* root = TSTreeView->Selected();
    if (NitPlaceOf(root) != TNitPlace::Root || root->HasChildren())
        return;
    auto* nit = new TNitInfo{};
    PsiSet16(nit->network_id, OutputOnid);
    // The form keeps the record in this list and the node holds only a plain pointer to it.
    // FreeMadeRecords frees it later, so the node must be gone by then.
    MadeNits.push_back(nit);
    AddTreeChild(root, QStringLiteral("Network_id:") + hd::ToHex(OutputOnid, 4), kNitImage)->SetData(nit);
    // The two group nodes get no record. Network descriptors are added below the first and
    // transport-stream entries below the second.
    AddTreeChild(root, QStringLiteral("Network_Descriptors"), kNitImage);
    AddTreeChild(root, QStringLiteral("Transport_Stream_Descriptors"), kNitImage);
    root->Expand(false);
}

void TEncoderForm::AddTSA1Click() {
    plat::TTreeNode* group = TSTreeView->Selected();
    if (NitPlaceOf(group) != TNitPlace::TsGroup)
        return;
    // NewTsEntry gets the group node and may return null; then neither the list nor the tree
    // changes.
    TTsInfo* ts = psi::NewTsEntry(group);
    if (!ts)
        return;
    MadeTsEntries.push_back(ts);
    AddTreeChild(group, kTsIdWord + QString::number(PsiGet16(ts->transport_stream_id)), kNitImage)->SetData(ts);
    group->Expand(false);
}

void TEncoderForm::AddNitDescriptorClick(int tag) {
    // Descriptors go below the network group or directly below a transport-stream entry; with
    // other selections nothing is created.
    plat::TTreeNode* parent = TSTreeView->Selected();
    const TNitPlace place = NitPlaceOf(parent);
    if (place != TNitPlace::NetworkGroup && place != TNitPlace::TsEntry)
        return;
    TDescriptorInfo* d = psi::NewMenuDescriptor(uint8_t(tag));
    MadeNitDescriptors.push_back(d);
    AddTreeChild(parent, psi::DescriptorTagName(tag), kNitImage)->SetData(d);
    parent->Expand(false);
}

// Deleting the root's content keeps the root itself, so N1Click can fill it again. Group nodes and
// the network id node fall to the default and stay. The records remain in the Made lists until
// FreeMadeRecords runs.
void TEncoderForm::N3Click() {
    plat::TTreeNode* node = TSTreeView->Selected();
    switch (NitPlaceOf(node)) {
    case TNitPlace::Root:
        node->DeleteChildren();
        break;
    case TNitPlace::NetworkDescriptor:
    case TNitPlace::TsEntry:
    case TNitPlace::TsDescriptor:
        node->Delete();
        break;
    default:
        break;
    }
}

// ---- the pages ----

void TEncoderForm::ShowNitNode(plat::TTreeNode* node, TNitPlace place) {
    // Fills the fields from the node's record before bringing the page to the front. A node
    // without a record leaves the id fields as they were.
    switch (place) {
    case TNitPlace::NetworkId:
        if (const auto* nit = static_cast<const TNitInfo*>(node->Data()))
            Edit18->SetText(hd::ToHex(PsiGet16(nit->network_id), 4));
        // This value comes from the form's OutputOnid, not from the selected NIT record.
        Edit19->SetText(hd::ToHex(OutputOnid, 4));
        PageControl4->SetActivePage(NITTab);
        break;
    case TNitPlace::NetworkDescriptor:
    case TNitPlace::TsDescriptor:
        PageControl4->SetActivePage(NitPages->Show(static_cast<const TDescriptorInfo*>(node->Data()),
                                                   place == TNitPlace::NetworkDescriptor));
        break;
    case TNitPlace::TsEntry:
        if (const auto* ts = static_cast<const TTsInfo*>(node->Data())) {
            // The two ids use different notations: this one is decimal, the original network id
            // below is hexadecimal with four digits. An id of 16 shows as 16 here and as 0010
            // there.
            NitPages->TsId->TsIdEdit->SetText(QString::number(PsiGet16(ts->transport_stream_id)));
            NitPages->TsId->OriginalNetworkIdEdit->SetText(hd::ToHex(PsiGet16(ts->original_network_id), 4));
        }
        PageControl4->SetActivePage(NitPages->TsId);
        break;
    default:
        break;
    }
}

// Commits nothing while m_showingNode is set, because the field texts are then being written by
// the form and not by the user. The commit gets the node too, since the id is also part of its
// text. An empty key means there is nothing to tell.
void TEncoderForm::Edit32Change() {
    plat::TTreeNode* node = TSTreeView->Selected();
    if (m_showingNode || NitPlaceOf(node) != TNitPlace::TsEntry)
        return;
    const QString key = psi::CommitTsIdText(NitPages->TsId->TsIdEdit, node, kTsIdWord);
    if (!key.isEmpty())
        TellKey(key);
}

// Same guards as Edit32Change, but the record alone is enough here: the original network id does
// not appear in the node's text.
void TEncoderForm::Edit33Change() {
    plat::TTreeNode* node = TSTreeView->Selected();
    if (m_showingNode || NitPlaceOf(node) != TNitPlace::TsEntry)
        return;
    const QString key =
        psi::CommitOriginalNetworkIdText(NitPages->TsId->OriginalNetworkIdEdit, static_cast<TTsInfo*>(node->Data()));
    if (!key.isEmpty())
        TellKey(key);
}

// Besides the usual guards, the User page must be the active one. Otherwise leaving the tag field
// late could write its text into a descriptor that is shown on another page.
void TEncoderForm::Edit44Exit() {
    TDescriptorInfo* d = NitPageDescriptor();
    if (!d || m_showingNode || PageControl4->ActivePage() != NitPages->User)
        return;
    bool stored = false;
    const QString key = psi::CommitDescriptorTag(NitPages->User->TagEdit, d, stored);
    if (!key.isEmpty())
        TellKey(key);
}

// ---- the upload's NIT ----

TNitInfo* TEncoderForm::NitFromTree() const {
    return psi::NitFromTree(PsiGroup(QStringLiteral("NIT")));
}

// ---- the NIT pages' handlers ----

void TEncoderForm::Edit22Change() {
    // The name is committed at each change of the text, while the edits of the other descriptor
    // pages commit on exit or through their key handler.
    NitPages->CommitName();
}

// The key handlers hand RefuseLetters the same commit that leaving the field runs, so both ways of
// finishing an entry end in one place.
void TEncoderForm::Edit44KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit44Exit(); });
}

void TEncoderForm::Edit31KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit31Change(); });
}

void TEncoderForm::Edit31Exit() {
    Edit31Change();
}

void TEncoderForm::Edit31Change() {
    NitPages->CommitPayload();
}

void TEncoderForm::Edit32KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit32Change(); });
}

void TEncoderForm::Edit32Exit() {
    Edit32Change();
}

void TEncoderForm::Edit33KeyPress(QChar& key) {
    RefuseLetters(key, u'G', [this] { Edit33Change(); });
}

void TEncoderForm::Edit33Exit() {
    Edit33Change();
}

void TEncoderForm::Edit34KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit34Exit(); });
}

// Symbol rate and frequency belong to one descriptor, so this handler names the commit of Edit34
// as well.
void TEncoderForm::Edit35KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit34Exit(); });
}

void TEncoderForm::Edit34Exit() {
    NitPages->CommitCable();
}

void TEncoderForm::Edit36KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit36Exit(); });
}

void TEncoderForm::Edit36Exit() {
    NitPages->CommitSatellite();
}

void TEncoderForm::Edit42KeyPress(QChar& key) {
    RefuseLetters(key, u'A', [this] { Edit42Exit(); });
}

void TEncoderForm::Edit42Exit() {
    NitPages->CommitTerrestrial();
}

void TEncoderForm::ServiceListChange(plat::TTreeNode*) {
    NitPages->ShowServiceSelection();
}

// The null callback means that no key in this field triggers a commit.
void TEncoderForm::Edit43KeyPress(QChar& key) {
    RefuseLetters(key, u'A', nullptr);
}

// Repeats the chosen type as the hint, so the two stay the same after each change.
void TEncoderForm::ComboBox28Change() {
    plat::TComboBox* types = NitPages->ServiceList->ServiceTypeCombo;
    types->SetHint(types->Text());
}

void TEncoderForm::Button4Click() {
    NitPages->AddService();
}

void TEncoderForm::Button5Click() {
    NitPages->DeleteService();
}

void TEncoderForm::Button9Click() {
    NitPages->AddLogicalChannel();
}

void TEncoderForm::Button10Click() {
    NitPages->DeleteLogicalChannel();
}

// Digits and backspace pass; any other key is replaced by the null character. Enter is among
// those, so it commits nothing here.
void TEncoderForm::Edit28KeyPress(QChar& key) {
    if (key != u'\b' && !(key >= u'0' && key <= u'9'))
        key = QChar();
}

// Same rule as Edit28KeyPress; which of the two names runs depends on the window model, as chosen
// in CreateNitPage.
void TEncoderForm::Edit52KeyPress(QChar& key) {
    Edit28KeyPress(key);
}

// Selecting a row in the logical channel list changes nothing on the page.
void TEncoderForm::Logical_Channel_Number_ListViewChange(plat::TListItem*) {}
