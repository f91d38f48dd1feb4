// The IP-output multiplexer's "IP输出节目编辑" page: every IP output's PAT,
// PMTs, CAT, NIT and SDT as a tree, and the page of the selected node, whose
// fields write back into the output tables. A number or PID changes
// wherever the device carries it; a PMT edited on one output is copied to
// the other outputs that carry the program.
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/PidDialog.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "platform/Controls.h"
#include "platform/Modal.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace tsindex;

namespace {

// The output number is stored in the root node's Data pointer as a plain integer, not as an
// address. Callers check the result against TOutputPrograms::Outputs before they index with it; an
// empty path gives -1, which fails that check.
int outputOfPath(const NodePath& path) {
    return path.empty() ? -1 : int(reinterpret_cast<intptr_t>(path[0]->Data()));
}

// Pads and uppercases but never cuts: "1f" becomes "001F", an empty text becomes "0000", and five
// characters stay five. The result has the same form as hex4 gives, so the two can be compared as
// strings.
QString padHex4(const QString& text) {
    return text.trimmed().toUpper().rightJustified(4, QLatin1Char('0'));
}

// The id fields pad what is typed to four digits: an emptied field is 0000.
std::optional<uint16_t> paddedHexNumber(const QString& text) {
    return hexNumber(padHex4(text));
}

} // namespace

TForm_Ipm128::~TForm_Ipm128() {
    // Nothing that runs while the trees go may reach the pages.
    if (TSTreeView) {
        // TSTreeViewChange and TSTreeViewChanging use the page control and the tree's focus, so
        // both hooks are cut before the base class and the child widgets are torn down.
        TSTreeView->OnChange = nullptr;
        TSTreeView->OnChanging = nullptr;
    }
    // There are four table groups, and each is released by its own index.
    for (int k = 0; k < 4; ++k)
        FreeGroupTables(k);
}

// Each entry is a key, the Chinese text and the English text. The keys are what Tell and
// WindowTexts.text look up, so a key changed here must change at its callers too, odd spellings
// included. The "%d" in InputNit is a place for the channel number and must stay in both
// languages.
void TForm_Ipm128::AddEditorTexts() {
    WindowTexts.add({
        {"isinteger", QString::fromUtf8("请输入正确的Pid！"), "Please enter the correct Pid!"},
        {"ishave", QString::fromUtf8("您输入的Pid已经重复！"), "Pid you entered has been repeated!"},
        {"ProHave", QString::fromUtf8("您输入的节目号已经重复！"), "Program No you entered has been repeated!"},
        {"NIT_Re", QString::fromUtf8("该操作会替换现有输出NIT信息，是否继续？"),
         "The operation will replace the exisiting output info of NIT, will it continue?"},
        {"PrivateDescriptorA", QString::fromUtf8("添加 Private Descriptor (&A)"), "Add Private Descriptor (&A)"},
        {"A1", QString::fromUtf8("添加 Service_Descriptor(&S)"), "Add Service_Descriptor(&S)"},
        {"DeleteItem", QString::fromUtf8("删除(&D)"), "Delete(&D)"},
        {"MenuAddPid", QString::fromUtf8("添自定义PID透传(&A)"),
         "Add  user-defined PID for transparent transmission (&A)"},
        {"NITA1", QString::fromUtf8("添加 NIT (&A)"), "Add NIT (&A)"},
        {"SA1", QString::fromUtf8("添加 TS (&A)"), "Add TS (&A)"},
        {"NetworkNameN1", QString::fromUtf8("添加 Network Name (&N)"), "Add Network Name (&N)"},
        {"CableDeliverySystemDescriptorC1", QString::fromUtf8("添加 Cable Delivery System Descriptor (&C)"),
         "Add Cable Delivery System Descriptor (&C)"},
        {"SatelliteDeliverySystemDescriptorS1", QString::fromUtf8("添加 Satellite Delivery System Descriptor (&S)"),
         "Add Satellite Delivery System Descriptor (&S)"},
        {"errestrialDeliverySystemDescriptorT1",
         QString::fromUtf8("添加 Terrestrial Delivery System Descriptor (&T)"),
         "Add Terrestrial Delivery System Descriptor (&T)"},
        {"ServiceListDescriptorE1", QString::fromUtf8("添加 Service List Descriptor (&E)"),
         "Add Service List Descriptor (&E)"},
        {"LogicalChannelDescriptorAddLogicalChannelDescriptorL1",
         QString::fromUtf8("添加 Logical Channel Descriptor Add Logical Channel Descriptor (&L)"),
         "Add Logical Channel Descriptor Add Logical Channel Descriptor (&L)"},
        {"InputNit", QString::fromUtf8("添加输入(&%d)通道NIT"), "Add Input (&%d) NIT"},
        {"Button17", QString::fromUtf8("添加"), "Add"},
        {"Button18", QString::fromUtf8("删除"), "Del"},
    });
}

// The name serves both as object name and as tab caption. It is not translated, because
// CreateEditorPages hides the tabs of all the pages.
QWidget* TForm_Ipm128::addEditorPage(QWidget* page, const char* name) {
    page->setObjectName(name);
    ASIPageControl->addTab(page, QString::fromLatin1(name));
    return page;
}

// Builds the pages first, then points the form's own members at the widgets inside them, then
// attaches the handlers, and last sets the tree beside the pages. The handlers need those members
// filled, and the loop that hides the tabs must come after the last page has been added.
void TForm_Ipm128::CreateEditorPages() {
    plat::Translator& t = WindowTexts;
    const auto page = [this](const char* name) { return addEditorPage(new QWidget, name); };
    {
        psi::TPageRows r(PATtab = page("PATtab"));
        Edit7 = r.edit("Program No.", 5, "1-65535");
        Edit12 = r.edit("Program_Map_PID", 4, "0020---1FFE", true);
        r.finish();
    }
    {
        psi::TPageRows r(PMTTab = page("PMTTab"));
        Edit14 = r.edit("Program No.", 5, "1-65535");
        Edit16 = r.edit("PCR_PID", 4, "0020---1FFE", true);
        r.finish();
    }
    {
        psi::TPageRows r(Stream_ID = page("Stream_ID"));
        Edit20 = r.edit("Stream_Type", 2);
        // The stream type is shown only; no commit handler is attached to this field.
        Edit20->setEnabled(false);
        Edit15 = r.edit("Elem_PID", 4, "0020---1FFE", true);
        r.finish();
    }
    CA_Descriptor = new psi::TCaDescriptorPage(t);
    addEditorPage(CA_Descriptor, "CA_Descriptor");
    // The page object creates these fields; the members are second pointers to them, so that the
    // handlers can tell by pointer which field was left.
    Edit10 = CA_Descriptor->SystemIdEdit;
    Edit9 = CA_Descriptor->PidEdit;
    Edit11 = CA_Descriptor->PrivateDataEdit;
    {
        psi::TPageRows r(CATTab = page("CATTab"));
        Edit57 = r.edit("Ca_System_id", 4, {}, true);
        Edit57->setEnabled(false);
        Edit58 = r.edit("EMM_PID", 4, "0020---1FFE", true);
        Edit13 = r.edit("CA_Data", 4, {}, true);
        r.finish();
    }
    {
        psi::TPageRows r(NITTab = page("NITTab"));
        Edit19 = r.edit("NetWork_id", 4, {}, true);
        r.finish();
    }
    {
        psi::TPageRows r(Transport_Stream_ID = page("Transport_Stream_ID"));
        Edit17 = r.edit("Transport_Stream_ID", 4, {}, true);
        Edit18 = r.edit("Network_PID", 4, {}, true);
        Edit18->setEnabled(false);
        r.finish();
    }
    {
        psi::TPageRows r(SDTtab = page("SDTtab"));
        Edit8 = r.edit("Program No.", 5, "1-65535");
        ComboBox17 = r.combo("EIT_schedule_flag", {"No", "Yes"});
        ComboBox18 = r.combo("EIT_present_following_flag", {"No", "Yes"});
        ComboBox19 = r.combo("Running_status", {"Stop", "Run after a moment", "PauseRunning", "Running"});
        ComboBox20 = r.combo("Free_CA_mode", {"Free", "Scramble"});
        r.finish();
    }
    {
        psi::TPageRows r(SDT_Descriptor = page("SDT_Descriptor"));
        ComboBox21 = r.combo("Service_Type", psi::NamedServiceTypeItems());
        Edit54 = r.edit("Program Nname", 20);
        Edit55 = r.edit("Program provider", 20);
        r.finish();
    }
    NitPages = std::make_unique<psi::TNitDescriptorPages>(t, ASIPageControl);
    psi::TNitDescriptorPages& pages = *NitPages;
    // Looks the descriptor up anew on each call instead of keeping a pointer, so the pages never
    // hold one to a record that has since been replaced. It gives null while a page is being
    // filled, outside the NIT, and on a transport stream node, which is also at level 4 but is no
    // descriptor.
    pages.Descriptor = [this]() -> TDescriptorInfo* {
        NodePath path;
        if (!selectedPath(path, 4) || TableOf(path) != TOutTable::NitActual)
            return nullptr;
        return descriptorOf(path);
    };
    pages.Message = [this](const QString& key) { Tell(key, plat::MsgIcon::Error); };
    Network_Name = pages.NetworkName;
    Edit22 = Network_Name->NameEdit;
    Edit22->SetMaxLength(40);
    User_Descriptor = pages.User;
    Edit21 = User_Descriptor->TagEdit;
    Edit31 = User_Descriptor->DataEdit;
    TS_ID_Tab = pages.TsId;
    Edit32 = TS_ID_Tab->TsIdEdit;
    Edit33 = TS_ID_Tab->OriginalNetworkIdEdit;
    Edit32->SetMaxLength(4);
    cable_delivery_system_descriptor = pages.Cable;
    Edit34 = cable_delivery_system_descriptor->FrequencyEdit;
    Edit35 = cable_delivery_system_descriptor->SymbolRateEdit;
    ComboBox22 = cable_delivery_system_descriptor->FecOuterCombo;
    ComboBox23 = cable_delivery_system_descriptor->ModulationCombo;
    ComboBox24 = cable_delivery_system_descriptor->FecInnerCombo;
    satellite_delivery_system_descriptor = pages.Satellite;
    Edit36 = satellite_delivery_system_descriptor->FrequencyEdit;
    Edit37 = satellite_delivery_system_descriptor->SymbolRateEdit;
    Edit41 = satellite_delivery_system_descriptor->OrbitalPositionEdit;
    ComboBox25 = satellite_delivery_system_descriptor->PolarizationCombo;
    ComboBox26 = satellite_delivery_system_descriptor->ModulationCombo;
    ComboBox27 = satellite_delivery_system_descriptor->FecInnerCombo;
    ComboBox28 = satellite_delivery_system_descriptor->WestEastCombo;
    terrestrial_delivery_system_descriptor = pages.Terrestrial;
    Edit42 = terrestrial_delivery_system_descriptor->CentreFrequencyEdit;
    service_list_descriptor = pages.ServiceList;
    ServiceList = service_list_descriptor->ServiceList;
    ServiceList->SetImages(&SharedTreeImages());
    Edit43 = service_list_descriptor->ServiceIdEdit;
    ComboBox37 = service_list_descriptor->ServiceTypeCombo;
    Button17 = service_list_descriptor->AddButton;
    Button18 = service_list_descriptor->DelButton;
    Logical_Channel_Descriptor = pages.LogicalChannels;
    Logical_Channel_Number_ListView = Logical_Channel_Descriptor->ChannelList;
    Edit28 = Logical_Channel_Descriptor->ServiceIdEdit;
    Edit52 = Logical_Channel_Descriptor->NumberEdit;
    ComboBox38 = Logical_Channel_Descriptor->VisibleCombo;
    Button19 = Logical_Channel_Descriptor->AddButton;
    Button22 = Logical_Channel_Descriptor->DelButton;
    Edit52->SetMaxLength(512);
    service_list_descriptor->DeleteSelectsFirst = true;
    // Must follow the assignments above, since it attaches handlers through those same members.
    HookNitDescriptorPages();

    // Key filters; Enter or leaving the field commits it.
    using psi::TKeyFilter;
    // The three program number fields share one handler. The field passes itself along, because
    // ApplyProgramNumber accepts it only when it belongs to the kind of node that is selected.
    for (plat::TEdit* e : {Edit7, Edit14, Edit8}) {
        e->OnKeyPress = [this, e](QChar& key) { Int_KeyPress(e, key); };
        e->OnExit = [this, e] { Int_Exit(e); };
    }
    // These five hold PIDs, which can occur in several tables, so they go through the rename in
    // ApplyPid and not through a commit of a single record.
    for (plat::TEdit* e : {Edit12, Edit16, Edit15, Edit9, Edit58})
        e->OnExit = [this, e] { HEXExit(e); };
    // Fields that share a commit, such as Edit21 with Edit31, belong to one record and are checked
    // and stored together, whichever of them was left.
    const std::pair<plat::TEdit*, void (TForm_Ipm128::*)()> hexCommits[] = {
        {Edit10, &TForm_Ipm128::Edit10Exit}, {Edit11, &TForm_Ipm128::Edit10Exit}, {Edit13, &TForm_Ipm128::Edit13Exit},
        {Edit17, &TForm_Ipm128::Edit17Exit}, {Edit19, &TForm_Ipm128::Edit19Exit}, {Edit21, &TForm_Ipm128::Edit21Exit},
        {Edit31, &TForm_Ipm128::Edit21Exit}, {Edit32, &TForm_Ipm128::Edit32Exit}, {Edit33, &TForm_Ipm128::Edit32Exit},
    };
    // The init-capture is needed because a lambda in C++17 cannot capture a structured binding by
    // its name.
    for (const auto& [edit, commit] : hexCommits)
        edit->OnExit = [this, commit = commit] { (this->*commit)(); };
    for (plat::TEdit* e : {Edit12, Edit16, Edit15, Edit9, Edit58, Edit10, Edit11, Edit13, Edit17, Edit19, Edit21,
                           Edit31, Edit32, Edit33})
        e->OnKeyPress = [this, e](QChar& key) { HEXKeyPress(e, key); };
    // A combo box has nothing to finish typing, so it commits at once. ShowNodePage also sets
    // these boxes; the commit then stops in selectedPath because m_editorFilling is set.
    for (plat::TComboBox* c : {ComboBox17, ComboBox18, ComboBox19, ComboBox20})
        c->OnChange = [this] { PROG_INFOChange(); };
    // The service descriptor is rewritten at each change of the type or of either text, not on
    // leaving the field.
    ComboBox21->OnChange = [this] { Program_Nname_Pdes(); };
    Edit54->OnChange = [this] { Program_Nname_Pdes(); };
    Edit55->OnChange = [this] { Program_Nname_Pdes(); };

    // The page control is taken out of the sheet's vertical layout and put to the right of the
    // tree in a new row. This relies on TabSheet4 having a QVBoxLayout; with another layout the
    // cast gives null.
    auto* editor = qobject_cast<QVBoxLayout*>(TabSheet4->layout());
    editor->removeWidget(ASIPageControl);
    auto* row = new QHBoxLayout;
    editor->addLayout(row, 1);
    TSTreeView = new plat::TTreeView(TabSheet4);
    TSTreeView->setObjectName("TSTreeView");
    TSTreeView->setHeaderHidden(true);
    TSTreeView->SetImages(&SharedTreeImages());
    TSTreeView->OnChanging = [this](plat::TTreeNode* node, bool& allow) { TSTreeViewChanging(node, allow); };
    TSTreeView->OnChange = [this](plat::TTreeNode* node) { TSTreeViewChange(node); };
    row->addWidget(TSTreeView, 1);
    row->addWidget(ASIPageControl, 1);
    // A page is reached through its node only.
    for (int i = 0; i < ASIPageControl->PageCount(); ++i)
        ASIPageControl->SetTabVisible(ASIPageControl->Pages(i), false);
    // ASITab is the neutral page, which TSTreeViewChange also shows for output and table nodes.
    ASIPageControl->SetActivePage(ASITab);
    CreateEditorMenus();
}

// Every field of a delivery page runs the same commit for the whole descriptor, since its values
// are packed together. Text fields commit on leaving or on Enter, combo boxes on each change.
void TForm_Ipm128::HookNitDescriptorPages() {
    for (plat::TEdit* e : {Edit34, Edit35}) {
        e->OnKeyPress = [this](QChar& key) { Edit34KeyPress(key); };
        e->OnExit = [this] { Edit34Exit(); };
    }
    for (plat::TComboBox* c : {ComboBox22, ComboBox23, ComboBox24})
        c->OnChange = [this] { Edit34Exit(); };
    for (plat::TEdit* e : {Edit36, Edit37, Edit41}) {
        e->OnKeyPress = [this](QChar& key) { Edit36KeyPress(key); };
        e->OnExit = [this] { Edit36Exit(); };
    }
    for (plat::TComboBox* c : {ComboBox25, ComboBox26, ComboBox27, ComboBox28})
        c->OnChange = [this] { Edit36Exit(); };
    Edit42->OnKeyPress = [this](QChar& key) { Edit42KeyPress(key); };
    Edit42->OnExit = [this] { Edit42Exit(); };
    // These combo boxes have no members in the form, unlike those of the cable and satellite
    // pages, so they are reached through the page.
    const psi::TTerrestrialDeliveryPage* t = terrestrial_delivery_system_descriptor;
    for (plat::TComboBox* c : {t->BandwidthCombo, t->ConstellationCombo, t->HierarchyCombo, t->CodeRateHpCombo,
                               t->CodeRateLpCombo, t->GuardIntervalCombo, t->TransmissionModeCombo,
                               t->OtherFrequencyCombo})
        c->OnChange = [this] { Edit42Exit(); };
    Button17->OnClick = [this] { Button17Click(); };
    Button18->OnClick = [this] { Button18Click(); };
    Button19->OnClick = [this] { Button19Click(); };
    Button22->OnClick = [this] { Button22Click(); };
}

void TForm_Ipm128::Edit34Exit() {
    NitPages->CommitCable();
}

void TForm_Ipm128::Edit36Exit() {
    NitPages->CommitSatellite();
}

void TForm_Ipm128::Edit42Exit() {
    NitPages->CommitTerrestrial();
}

// Edit35 uses this handler as well. Passing Edit34 for both is enough, because the OnExit of
// either field runs the same Edit34Exit.
void TForm_Ipm128::Edit34KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit34, key, psi::TKeyFilter::DigitsDot);
}

// Edit36 stands in for Edit37 and Edit41 too, as all three have Edit36Exit as their OnExit.
void TForm_Ipm128::Edit36KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit36, key, psi::TKeyFilter::DigitsDot);
}

void TForm_Ipm128::Edit42KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit42, key, psi::TKeyFilter::DigitsDot);
}

void TForm_Ipm128::Button17Click() {
    NitPages->AddService();
}

void TForm_Ipm128::Button18Click() {
    NitPages->DeleteService();
}

void TForm_Ipm128::Button19Click() {
    NitPages->AddLogicalChannel();
}

void TForm_Ipm128::Button22Click() {
    NitPages->DeleteLogicalChannel();
}

// Null means that no page is on show. isHidden asks whether the control itself was hidden, so the
// answer does not change when only the surrounding window is out of sight. The combo box commits
// compare the result with their own page.
QWidget* TForm_Ipm128::EditorPage() const {
    return ASIPageControl && !ASIPageControl->isHidden() ? ASIPageControl->currentWidget() : nullptr;
}

// A null page hides the whole control, since a tab control cannot have no current page while it
// still has tabs.
void TForm_Ipm128::showEditorPage(QWidget* page) {
    ASIPageControl->setVisible(page != nullptr);
    if (page)
        ASIPageControl->SetActivePage(page);
}

// ---- the tree ----

NodePath TForm_Ipm128::GetNodePath(plat::TTreeNode* node) const {
    // Climbs from the node to its root and puts each parent in front, so path[0] is the output,
    // path[1] the table and path[2] the list or section. A node's level is the path's size less
    // one; a null node gives an empty path.
    NodePath path;
    for (; node; node = node->Parent())
        path.insert(path.begin(), node);
    return path;
}

// The table is recognised by the text of the level 1 node, not by its position, so a table that an
// output lacks shifts nothing. The node must carry exactly the text that the lookup returns now;
// any other text gives None, and the lookups and commits that depend on the table then do nothing.
TOutTable TForm_Ipm128::TableOf(const NodePath& path) const {
    if (path.size() < 2)
        return TOutTable::None;
    const QString text = path[1]->Text();
    const std::pair<QString, TOutTable> tables[] = {
        {psi::PsiTreeText("PAT"), TOutTable::Pat},
        {psi::PsiTreeText("PMT"), TOutTable::Pmt},
        {psi::PsiTreeText("CAT"), TOutTable::Cat},
        {psi::PsiTreeText("NIT_Actual"), TOutTable::NitActual},
        {psi::PsiTreeText("SDT_Actual"), TOutTable::SdtActual},
        {psi::PsiTreeText("SDT_OTHER"), TOutTable::SdtOther},
        {WindowTexts.text("PIDList"), TOutTable::PidList},
    };
    for (const auto& [name, table] : tables)
        if (text == name)
            return table;
    return TOutTable::None;
}

// The gate that the commit handlers pass first. It refuses while m_editorFilling is set, so that
// filling a page does not write back into the tables, and it makes sure the output number can be
// used as an index. minLevel counts from 0: 3 demands at least four nodes in the path. The path
// may be filled even when the result is false.
bool TForm_Ipm128::selectedPath(NodePath& path, int minLevel) const {
    plat::TTreeNode* node = TSTreeView ? TSTreeView->Selected() : nullptr;
    if (!node || m_editorFilling)
        return false;
    path = GetNodePath(node);
    const int o = outputOfPath(path);
    return int(path.size()) - 1 >= minLevel && o >= 0 && o < TOutputPrograms::Outputs;
}

// The allow flag is left alone, so a refused value does not keep the user from going to another
// node.
void TForm_Ipm128::TSTreeViewChanging(plat::TTreeNode*, bool&) {
    // The field being edited loses the focus and commits while its node is
    // still the selected one.
    if (!TSTreeView->hasFocus() && TSTreeView->isVisible())
        TSTreeView->setFocus();
}

void TForm_Ipm128::TSTreeViewChange(plat::TTreeNode* node) {
    // Hidden first, so that a node whose record cannot be found ends with no page instead of the
    // previous node's page.
    showEditorPage(nullptr);
    if (!node)
        return;
    const NodePath path = GetNodePath(node);
    const int level = int(path.size()) - 1;
    if (level >= 2)
        ShowNodePage(path, level);
    else
        showEditorPage(ASITab);
}

// ---- records behind the nodes ----

TPatInfo* TForm_Ipm128::patEntryOf(const NodePath& path) const {
    // Four nodes are the least for an entry: output, table, list, program. A longer path is
    // accepted too, so callers that mean the entry itself check the level.
    if (path.size() < 4 || TableOf(path) != TOutTable::Pat)
        return nullptr;
    TPatInfo* list = presentElement(Outputs.OutPatLists[outputOfPath(path)], path[2]->Index());
    return nthProgram(list, path[3]->Index());
}

TPmtInfo* TForm_Ipm128::pmtOf(const NodePath& path) const {
    // Takes the path of the PMT node or of anything below it, which lets the stream and descriptor
    // lookups, and the copy to other outputs, start from the node that is selected.
    if (path.size() < 3 || TableOf(path) != TOutTable::Pmt)
        return nullptr;
    return presentElement(Outputs.OutPmts[outputOfPath(path)], path[2]->Index());
}

TStreamInfo* TForm_Ipm128::streamOf(const NodePath& path) const {
    TPmtInfo* pmt = path.size() >= 4 ? pmtOf(path) : nullptr;
    if (!pmt)
        return nullptr;
    // Below a PMT node the program's descriptors come first and its streams after them, in one run
    // of children. With two descriptors, child 3 is stream 1, while child 1 gives -1, which means
    // a descriptor and returns null.
    const int n = path[3]->Index() - countOf(pmt->descriptors);
    return n < 0 ? nullptr : nth(pmt->streams, n);
}

TCatInfo* TForm_Ipm128::catEntryOf(const NodePath& path) const {
    // Exactly four nodes, unlike the other lookups: a node below a nested CAT node has a longer
    // path and gives null.
    if (path.size() != 4 || TableOf(path) != TOutTable::Cat)
        return nullptr;
    return nth(presentElement(Outputs.OutCatLists[outputOfPath(path)], path[2]->Index()), path[3]->Index());
}

TNitInfo* TForm_Ipm128::nitOf(const NodePath& path) const {
    if (path.size() < 3 || TableOf(path) != TOutTable::NitActual)
        return nullptr;
    return presentElement(Outputs.OutNits[outputOfPath(path)], path[2]->Index());
}

TTsInfo* TForm_Ipm128::tsEntryOf(const NodePath& path) const {
    TNitInfo* nit = path.size() >= 5 ? nitOf(path) : nullptr;
    // A NIT node has two fixed children: index 0 groups the network's descriptors and index 1 the
    // transport streams. The entry's own place is therefore path[4], one level deeper than in the
    // other tables.
    return nit && path[3]->Index() == 1 ? nth(nit->transport_streams, path[4]->Index()) : nullptr;
}

TSdtInfo* TForm_Ipm128::sdtOf(const NodePath& path) const {
    // Only the actual SDT is looked up. Nodes under SDT_OTHER have no record here, so they show no
    // page and cannot be edited.
    if (path.size() < 3 || TableOf(path) != TOutTable::SdtActual)
        return nullptr;
    return presentElement(Outputs.OutSdts[outputOfPath(path)], path[2]->Index());
}

TServiceInfo* TForm_Ipm128::serviceOf(const NodePath& path) const {
    TSdtInfo* sdt = path.size() >= 4 ? sdtOf(path) : nullptr;
    return sdt ? nth(sdt->services, path[3]->Index()) : nullptr;
}

// The depth of a descriptor node depends on its table: 3 or 4 in a PMT, 4 in the SDT, 4 or 5 in
// the NIT. Null also serves as the answer that the node is something else, and ShowNodePage and
// CurrentPid go on to try other records then.
TDescriptorInfo* TForm_Ipm128::descriptorOf(const NodePath& path) const {
    const int level = int(path.size()) - 1;
    switch (TableOf(path)) {
    case TOutTable::Pmt:
        // Program descriptors are the first children of the PMT node, so the child index is used
        // as it is. For a stream node the index lies past their end and no descriptor is found.
        if (level == 3) {
            TPmtInfo* pmt = pmtOf(path);
            return pmt ? nth(pmt->descriptors, path[3]->Index()) : nullptr;
        }
        if (level == 4) {
            TStreamInfo* stream = streamOf(path);
            return stream ? nth(stream->descriptors, path[4]->Index()) : nullptr;
        }
        return nullptr;
    case TOutTable::SdtActual: {
        TServiceInfo* service = level == 4 ? serviceOf(path) : nullptr;
        return service ? nth(service->descriptors, path[4]->Index()) : nullptr;
    }
    case TOutTable::NitActual:
        // Level 4 under child 0 is a descriptor of the network itself. Level 4 under child 1 is a
        // transport stream, whose descriptors follow at level 5.
        if (level == 4 && path[3]->Index() == 0) {
            TNitInfo* nit = nitOf(path);
            return nit ? nth(nit->descriptors, path[4]->Index()) : nullptr;
        }
        if (level == 5) {
            TTsInfo* ts = tsEntryOf(path);
            return ts ? nth(ts->descriptors, path[5]->Index()) : nullptr;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// ---- showing a node ----

void TForm_Ipm128::ShowNodePage(const NodePath& path, int level) {
    const int o = outputOfPath(path);
    if (o < 0 || o >= TOutputPrograms::Outputs)
        return;
    // Setting texts and items can fire the same OnChange handlers as the user does. Without the
    // flag, a half-filled page could be stored over the record it is being read from.
    m_editorFilling = true;
    QWidget* page = nullptr;
    const int k = path[2]->Index();
    switch (TableOf(path)) {
    case TOutTable::Pat:
        if (level == 2) {
            // The list node stands for the k-th list there is: an empty
            // list before it has an id but no node.
            const auto& ids = Outputs.OutTsIds[o];
            // With lists {empty, A, B}, node 1 stands for B: presentIndex turns 1 into 2 and
            // ids[2] is the id shown. Using k directly would show the id of A. An id not stored
            // yet shows as 0000.
            const int at = presentIndex(Outputs.OutPatLists[o], k);
            Edit17->SetText(hex4(at >= 0 && size_t(at) < ids.size() ? ids[size_t(at)] : 0));
            QString networkPid;
            // In a PAT, program number 0 gives the network PID, not a PMT. Without such an entry
            // the field stays empty. The mask keeps the 13 bits of the PID and drops the three
            // reserved bits above it: E010 becomes 0010.
            for (TPatInfo* p = presentElement(Outputs.OutPatLists[o], k); p; p = p->next)
                if (PsiGet16(p->program_number) == 0)
                    networkPid = hex4(PsiGet16(p->pid) & 0x1FFF);
            Edit18->SetText(networkPid);
            page = Transport_Stream_ID;
        } else if (const TPatInfo* entry = level == 3 ? patEntryOf(path) : nullptr) {
            Edit7->SetText(dec(entry->program_number));
            Edit12->SetText(hex4(PsiGet16(entry->pid) & 0x1FFF));
            page = PATtab;
        }
        break;
    case TOutTable::Pmt:
        if (const TPmtInfo* pmt = pmtOf(path); pmt && level == 2) {
            Edit14->SetText(dec(pmt->program_number));
            Edit16->SetText(hex4(PsiGet16(pmt->pcr_pid) & 0x1FFF));
            page = PMTTab;
        } else if (const TDescriptorInfo* d = level >= 3 ? descriptorOf(path) : nullptr) {
            // Tag 0x09 is the CA descriptor, which has fields of its own; other tags get the page
            // with the raw tag and data. Descriptors are tried before streams here, and since each
            // lookup finds only its own kind at level 3, a node matches just one.
            if (d->descriptor_tag == 0x09) {
                CA_Descriptor->Show(d);
                page = CA_Descriptor;
            } else {
                User_Descriptor->Show(d);
                page = User_Descriptor;
            }
        } else if (const TStreamInfo* s = level == 3 ? streamOf(path) : nullptr) {
            Edit20->SetText(hex2(s->stream_type));
            Edit15->SetText(hex4(PsiGet16(s->elementary_pid) & 0x1FFF));
            page = Stream_ID;
        }
        break;
    case TOutTable::Cat:
        if (const TCatInfo* c = catEntryOf(path)) {
            Edit57->SetText(hex4(c->ca_system_id));
            // A missing data block counts as length 0 and shows an empty field.
            Edit58->SetText(hex4(PsiGet16(c->ca_pid) & 0x1FFF));
            Edit13->SetText(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(c->private_data),
                                                           c->private_data ? c->private_length : 0)
                                                    .toHex())
                                .toUpper());
            page = CATTab;
        }
        break;
    case TOutTable::NitActual:
        // At level 4 the transport stream lookup comes first. It gives null under child 0, so a
        // network descriptor falls through to the last branch.
        if (const TNitInfo* nit = nitOf(path); nit && level == 2) {
            Edit19->SetText(hex4(nit->network_id));
            page = NITTab;
        } else if (const TTsInfo* ts = level == 4 ? tsEntryOf(path) : nullptr) {
            TS_ID_Tab->Show(PsiGet16(ts->transport_stream_id), PsiGet16(ts->original_network_id));
            page = TS_ID_Tab;
        } else if (const TDescriptorInfo* d = level >= 4 ? descriptorOf(path) : nullptr) {
            // The second argument tells the pages whether the descriptor belongs to the network
            // (level 4) or to a transport stream (level 5).
            page = NitPages->Show(d, level == 4);
        }
        break;
    case TOutTable::SdtActual:
        if (const TSdtInfo* sdt = sdtOf(path); sdt && level == 2) {
            // The page is shared with the NIT's transport stream entries. Edit32Exit decides from
            // the selected path which of the two it writes.
            TS_ID_Tab->Show(PsiGet16(sdt->transport_stream_id), PsiGet16(sdt->original_network_id));
            page = TS_ID_Tab;
        } else if (const TServiceInfo* s = level == 3 ? serviceOf(path) : nullptr) {
            Edit8->SetText(dec(s->service_id));
            ComboBox17->SetItemIndex(s->eit_schedule_flag ? 1 : 0);
            ComboBox18->SetItemIndex(s->eit_present_following_flag ? 1 : 0);
            // Item 0 stands for status 1, so 4 selects item 3, "Running". Status 0 and values
            // above 4 have no item and leave the box empty. PROG_INFOChange adds the 1 back.
            ComboBox19->SetItemIndex(s->running_status >= 1 && s->running_status <= 4 ? s->running_status - 1 : -1);
            ComboBox20->SetItemIndex(s->free_ca_mode ? 1 : 0);
            page = SDTtab;
        } else if (const TDescriptorInfo* d = level == 4 ? descriptorOf(path) : nullptr) {
            // Tag 0x48 is the DVB service descriptor, with type, provider and name; other
            // descriptors of a service are shown raw.
            if (d->descriptor_tag == 0x48) {
                QString name, provider;
                int type = 0;
                psi::DecodeServiceDescriptor(d, name, provider, type);
                // A type without a name shows its code, so a change of the
                // names keeps it.
                QStringList items = psi::NamedServiceTypeItems();
                int at = psi::ItemIndexByCode(items, type, QStringLiteral("0x"));
                if (at < 0) {
                    // An unnamed type 9F is added as "0x9F=". Program_Nname_Pdes reads the two
                    // digits after "0x" back, so editing only the name leaves the type unchanged.
                    items << "0x" + hex2(type) + "=";
                    at = int(items.size()) - 1;
                }
                // The whole list is set anew for each descriptor, so an item added for one
                // service's unnamed type does not stay for the next.
                ComboBox21->Items.Assign(items);
                ComboBox21->SetItemIndex(at);
                Edit54->SetText(name);
                Edit55->SetText(provider);
                page = SDT_Descriptor;
            } else {
                User_Descriptor->Show(d);
                page = User_Descriptor;
            }
        }
        break;
    default:
        break;
    }
    if (page) {
        // The plain tab pages are ordinary widgets and are passed over by the cast; only the
        // descriptor pages have an editable state to set.
        if (auto* descriptorPage = dynamic_cast<psi::TDescriptorPage*>(page))
            descriptorPage->SetEditable(true);
        showEditorPage(page);
    }
    m_editorFilling = false;
}

// ---- checks ----

// The focus stays where the user took it: a refused value left on leaving
// the field must not pull the user back into it.
void TForm_Ipm128::putBack(plat::TEdit* edit, const QString& stored) {
    edit->SetText(stored);
    edit->SelectAll();
}

// Both bounds are allowed values. An empty or unreadable text fails like a number out of range,
// and the message has been shown by the time false is returned, so the caller only restores its
// field.
bool TForm_Ipm128::CheckIntRange(const QString& text, qint64 low, qint64 high) {
    // Read as the integer check reads it: "$1F4" is 500.
    const std::optional<qint64> v = TGlobClass::IntegerValue(text.trimmed());
    if (v && *v >= low && *v <= high)
        return true;
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    return false;
}

// Reads the text as hexadecimal and allows both bounds themselves. The bounds are hex texts too.
// With show false the check is silent.
bool TForm_Ipm128::CheckHexRange(const QString& text, const QString& low, bool show, const QString& high) {
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok, 16);
    if (ok && !text.trimmed().isEmpty() && v >= low.toUInt(nullptr, 16) && v <= high.toUInt(nullptr, 16))
        return true;
    if (show)
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
    return false;
}

// ---- program numbers ----

void TForm_Ipm128::Int_Exit(plat::TEdit* edit) {
    if (plat::TTreeNode* node = TSTreeView->Selected())
        ApplyProgramNumber(node, edit->Text(), edit);
}

// The number held by the record behind the node, in decimal. Empty means that the node has no
// program number, which ApplyProgramNumber takes as a sign to do nothing.
QString TForm_Ipm128::CurrentProgramNumber(const NodePath& path) const {
    const int level = int(path.size()) - 1;
    switch (TableOf(path)) {
    case TOutTable::Pat:
        if (const TPatInfo* p = level == 3 ? patEntryOf(path) : nullptr)
            return dec(p->program_number);
        break;
    case TOutTable::Pmt:
        if (const TPmtInfo* pmt = level == 2 ? pmtOf(path) : nullptr)
            return dec(pmt->program_number);
        break;
    case TOutTable::SdtActual:
        if (const TServiceInfo* s = level == 3 ? serviceOf(path) : nullptr)
            return dec(s->service_id);
        break;
    default:
        break;
    }
    return {};
}

// The path plays no part: the number is checked against the output tables as a whole, because a
// rename is not limited to the selected output either.
bool TForm_Ipm128::IsProgramNumberUsed(const NodePath&, const QString& number) const {
    return Outputs.IsProgramNumberUsed(number.toInt());
}

// Checks the number, then hands it on to the rename, which reaches the other tables. A refused
// value is replaced by the stored number. The record itself is not written here.
void TForm_Ipm128::ApplyProgramNumber(plat::TTreeNode* node, const QString& text, plat::TEdit* edit) {
    if (m_editorFilling)
        return;
    const NodePath path = GetNodePath(node);
    const int level = int(path.size()) - 1;
    const TOutTable table = TableOf(path);
    // A field counts only when it belongs to the selected kind of node. A field left after the
    // selection has moved to another kind of node would otherwise write its number there.
    const bool fits = (edit == Edit7 && table == TOutTable::Pat && level == 3) ||
                      (edit == Edit14 && table == TOutTable::Pmt && level == 2) ||
                      (edit == Edit8 && table == TOutTable::SdtActual && level == 3);
    const QString current = fits ? CurrentProgramNumber(path) : QString();
    if (current.isEmpty())
        return;
    if (!CheckIntRange(text, 1, 65535)) {
        putBack(edit, current);
        return;
    }
    // Brings the typed text into one form, so that "$1F4" becomes "500" and can be compared with
    // the stored number as a string.
    const QString number = QString::number(TGlobClass::IntegerValue(text.trimmed()).value_or(0));
    // Must come before the check for duplicates: the unchanged number is in use by this very
    // program and would be refused.
    if (number == current) {
        edit->SetText(current);
        return;
    }
    if (IsProgramNumberUsed(path, number)) {
        Tell(QStringLiteral("ProHave"), plat::MsgIcon::Error);
        putBack(edit, current);
        return;
    }
    edit->SetText(number);
    // The old number goes over in decimal and the new one in hex, as RenameProgramNumber reads
    // them: 500 is passed as "01F4". The path is not used after this, since the rename rebuilds
    // program nodes.
    RenameProgramNumber(current, hex4(number.toUInt()));
}

void TForm_Ipm128::RenameProgramNumber(const QString& oldNumber, const QString& newHex) {
    // The call changes the records and returns the numbers of the outputs to redraw, so only those
    // parts of the tree are touched.
    for (const int o : Outputs.RenameProgramNumber(oldNumber.toInt(), newHex.toInt(nullptr, 16))) {
        RefreshOutputNodeTexts(o);
        RebuildOutputProgramNodes(o);
    }
}

// ---- PIDs ----

void TForm_Ipm128::HEXExit(plat::TEdit* edit) {
    if (plat::TTreeNode* node = TSTreeView->Selected())
        ApplyPid(node, edit->Text(), edit);
}

// The PID of the record behind the node as four hex digits, without the reserved bits. Empty means
// that the node has none, and ApplyPid then does nothing.
QString TForm_Ipm128::CurrentPid(const NodePath& path) const {
    const int level = int(path.size()) - 1;
    const auto pid = [](const uint8_t(&b)[2]) { return hex4(PsiGet16(b) & 0x1FFF); };
    switch (TableOf(path)) {
    case TOutTable::Pat:
        if (const TPatInfo* p = level == 3 ? patEntryOf(path) : nullptr)
            return pid(p->pid);
        break;
    case TOutTable::Cat:
        if (const TCatInfo* c = catEntryOf(path))
            return pid(c->ca_pid);
        break;
    case TOutTable::Pmt:
        if (level == 2) {
            if (const TPmtInfo* pmt = pmtOf(path))
                return pid(pmt->pcr_pid);
        } else if (const TDescriptorInfo* d = descriptorOf(path)) {
            // Of the descriptors only the CA descriptor carries a PID this page can rename. For
            // other tags the text stays empty, and the stream lookup is not tried.
            return d->descriptor_tag == 0x09 ? psi::CaDescriptorPidHex(d) : QString();
        } else if (const TStreamInfo* s = level == 3 ? streamOf(path) : nullptr) {
            return pid(s->elementary_pid);
        }
        break;
    default:
        break;
    }
    return {};
}

// Works like ApplyProgramNumber: the field must fit the node, the value must be in range and free,
// and a refused value is replaced by the stored PID. The change itself is left to RenamePid.
void TForm_Ipm128::ApplyPid(plat::TTreeNode* node, const QString& text, plat::TEdit* edit) {
    if (m_editorFilling)
        return;
    const NodePath path = GetNodePath(node);
    const int level = int(path.size()) - 1;
    const TOutTable table = TableOf(path);
    // Edit9 fits from level 3 down, because a CA descriptor can belong to the program (level 3) or
    // to one of its streams (level 4).
    const bool fits = (edit == Edit12 && table == TOutTable::Pat && level == 3) ||
                      (edit == Edit16 && table == TOutTable::Pmt && level == 2) ||
                      (edit == Edit15 && table == TOutTable::Pmt && level == 3) ||
                      (edit == Edit9 && table == TOutTable::Pmt && level >= 3) ||
                      (edit == Edit58 && table == TOutTable::Cat && level == 3);
    const QString current = fits ? CurrentPid(path) : QString();
    if (current.isEmpty())
        return;
    // PIDs below 0020 are reserved for the PSI and SI tables, and 1FFF marks null packets, so
    // neither may be given to a stream.
    if (!CheckHexRange(text, QStringLiteral("0020"), true, QStringLiteral("1FFE"))) {
        putBack(edit, current);
        return;
    }
    // Padded before the comparison, so that "100" counts as the stored "0100" and starts no
    // rename.
    const QString pid = padHex4(text);
    if (pid == current)
        return;
    const int output = outputOfPath(path);
    // Asked with the old PID as well as the new one, and for the selected output; when the answer
    // is yes, no table has been changed yet.
    if (Outputs.IsPidRenameTaken(output, current.toInt(nullptr, 16), pid.toInt(nullptr, 16))) {
        Tell(QStringLiteral("ishave"), plat::MsgIcon::Error);
        putBack(edit, current);
        return;
    }
    edit->SetText(pid);
    RenamePid(current, pid);
}

void TForm_Ipm128::RenamePid(const QString& oldPid, const QString& newPid) {
    // The null PID is never renamed.
    if (oldPid == QLatin1String("1FFF"))
        return;
    // Both texts are hex and become numbers for the tables; the node texts below are then built
    // from the numbers with hex4, which fixes their case and width.
    const int from = oldPid.toInt(nullptr, 16);
    const int to = newPid.toInt(nullptr, 16);
    // The end of an entry node's text as the tree shows it, 13 characters for a PID of four
    // digits, such as " EMM_PID:0100".
    const QString oldTail = " EMM_PID:" + hex4(from);
    for (const int o : Outputs.RenamePid(from, to)) {
        plat::TTreeNode* root = psi::FindChannelNode(TSTreeView, o);
        // The CA entry nodes show the EMM PID.
        if (plat::TTreeNode* cat = root ? psi::FindChildNoCase(TSTreeView, root, psi::PsiTreeText("CAT")) : nullptr)
            for (plat::TTreeNode* chain = cat->Count() ? cat->Item(0) : nullptr; chain;) {
                // CAT nodes can be nested, each one a child named "CAT" of the one before. The
                // loop goes down one node at a time and ends when none of the children has that
                // name.
                plat::TTreeNode* next = nullptr;
                for (int c = 0; c < chain->Count(); ++c) {
                    plat::TTreeNode* entry = chain->Item(c);
                    // Other children are entries. One is changed only if it is 15 characters
                    // followed by the old PID's tail; those 15 are kept and a new tail is put on,
                    // so 0100 renamed to 0200 ends in " EMM_PID:0200". The length check leaves
                    // nodes of another form alone.
                    if (entry->Text() == QLatin1String("CAT"))
                        next = entry;
                    else if (entry->Text().endsWith(oldTail) && entry->Text().size() == 15 + oldTail.size())
                        entry->SetText(entry->Text().left(15) + " EMM_PID:" + hex4(to));
                }
                chain = next;
            }
        // The old rows go before the list is shown again, so no row with the old PID is left
        // behind.
        ClearPidListNode(o);
        ShowPidListNode(o);
    }
}

// ---- descriptors and the other fields ----

std::pair<QString, QString> TForm_Ipm128::CurrentDescriptorHex(const NodePath& path) const {
    // Tag and payload as hex, read before Edit21Exit changes anything, so that a refused edit can
    // be undone on the page.
    const TDescriptorInfo* d = descriptorOf(path);
    if (!d)
        return {};
    return {hex2(d->descriptor_tag), psi::DescriptorToHex(d)};
}

void TForm_Ipm128::copyPmtToOtherOutputs(const NodePath& path, bool rebuild) {
    // The path may end at any depth below the PMT, since pmtOf uses only its first three nodes.
    const TPmtInfo* pmt = pmtOf(path);
    for (const int o : Outputs.CopyPmtToOtherOutputs(outputOfPath(path), pmt)) {
        // The streams of the receiving output have just been replaced, so its PID mappings are
        // gone through before its nodes are rebuilt from the tables.
        Outputs.PrunePidMappings(o);
        if (rebuild)
            RefreshOutputTableNodes(o);
    }
}

// Commits the CA system id and the private data as one. Both are checked before the descriptor is
// touched, so a bad value in either leaves it as it was. An emptied id counts as 0000.
void TForm_Ipm128::Edit10Exit() {
    NodePath path;
    if (!selectedPath(path, 3) || TableOf(path) != TOutTable::Pmt)
        return;
    TDescriptorInfo* d = descriptorOf(path);
    if (!d || d->descriptor_tag != 0x09)
        return;
    const QString system = padHex4(Edit10->Text());
    if (!hd::ParseHex(system, 4)) {
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        Edit10->SetFocus();
        Edit10->SelectAll();
        return;
    }
    Edit10->SetText(system);
    // Two digits make a byte, so an odd count gets a zero in front: "ABC" is stored as 0A BC.
    QString data = Edit11->Text().trimmed().toUpper();
    if (data.size() % 2)
        data.prepend('0');
    // A CA descriptor holds 251 bytes of private data beside its id and PID.
    const bool hex = std::all_of(data.begin(), data.end(), [](QChar c) { return isxdigit(c.toLatin1()); });
    // A descriptor's length is one byte, so 255 at most; the id and the PID take 4 of these,
    // leaving 251 bytes or 502 digits. Empty data passes and means no private data.
    if (!hex || data.size() > 2 * 251) {
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        Edit11->SetFocus();
        Edit11->SelectAll();
        return;
    }
    Edit11->SetText(data);
    // The PID is read back from the descriptor and not from Edit9, because a typed PID may enter
    // the tables only through the checks and the rename in ApplyPid.
    psi::SetCaDescriptorData(d, system, psi::CaDescriptorPidHex(d), data);
    copyPmtToOtherOutputs(path, true);
}

void TForm_Ipm128::Edit13Exit() {
    NodePath path;
    if (!selectedPath(path, 3))
        return;
    TCatInfo* entry = catEntryOf(path);
    if (!entry)
        return;
    // A copy that the parser gets and that is written back to the field only when the value is
    // accepted.
    QString text = Edit13->Text();
    const std::optional<QByteArray> bytes = psi::DescriptorPayloadValue(text);
    if (!bytes) {
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        putBack(Edit13, QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(entry->private_data),
                                                        entry->private_length)
                                                 .toHex())
                            .toUpper());
        return;
    }
    Edit13->SetText(text);
    // An emptied field stores length 0 and skips the copy; ShowNodePage reads only as many bytes
    // as the length says.
    entry->private_length = uint8_t(bytes->size());
    if (!bytes->isEmpty())
        std::memcpy(entry->private_data, bytes->constData(), size_t(bytes->size()));
    // The entry goes along after it has been changed, so that the other outputs receive the new
    // data.
    Outputs.CopyCaDataToOtherOutputs(outputOfPath(path), entry);
}

// Stores the transport stream id of one PAT list. Only the list node itself qualifies, hence
// exactly three nodes in the path; a program node below it shows another page.
void TForm_Ipm128::Edit17Exit() {
    NodePath path;
    if (!selectedPath(path, 2) || path.size() != 3 || TableOf(path) != TOutTable::Pat)
        return;
    const int o = outputOfPath(path);
    // The same step from node to list as in ShowNodePage. Without it, an empty list ahead of this
    // one would make the id land in the wrong place.
    const int at = presentIndex(Outputs.OutPatLists[o], path[2]->Index());
    if (at < 0)
        return;
    const size_t k = size_t(at);
    const std::optional<uint16_t> id = paddedHexNumber(Edit17->Text());
    auto& ids = Outputs.OutTsIds[o];
    if (!id) {
        putBack(Edit17, hex4(k < ids.size() ? ids[k] : 0));
        return;
    }
    Edit17->SetText(hex4(*id));
    // The ids may be fewer than the lists. Writing to index 2 with one id stored grows the vector
    // to three, and index 1 gets 0.
    if (ids.size() <= k)
        ids.resize(k + 1, 0);
    ids[k] = *id;
    RefreshOutputNodeTexts(o);
}

void TForm_Ipm128::Edit19Exit() {
    NodePath path;
    if (!selectedPath(path, 2) || path.size() != 3)
        return;
    TNitInfo* nit = nitOf(path);
    if (!nit)
        return;
    const std::optional<uint16_t> id = paddedHexNumber(Edit19->Text());
    if (!id) {
        putBack(Edit19, hex4(nit->network_id));
        return;
    }
    Edit19->SetText(hex4(*id));
    // Goes through Outputs with the output's number instead of writing the record directly; only
    // the text of this one node is then set here.
    Outputs.SetNetworkId(outputOfPath(path), nit, *id);
    path[2]->SetText("NIT:NetWork_ID:" + hex4(*id));
}

// Commits the raw tag and data of a descriptor in the PMT, SDT or NIT. Both are parsed before
// either is stored, so a bad tag or bad data leaves the descriptor whole and brings back both old
// texts.
void TForm_Ipm128::Edit21Exit() {
    NodePath path;
    if (!selectedPath(path, 3))
        return;
    TDescriptorInfo* d = descriptorOf(path);
    if (!d)
        return;
    const auto [currentTag, currentPayload] = CurrentDescriptorHex(path);
    // Brought to the two-digit form of currentTag: "9" becomes "09". Otherwise the comparison
    // below would take an unchanged tag for a new one.
    QString tagText = Edit21->Text().trimmed().toUpper();
    if (tagText.size() % 2)
        tagText.prepend('0');
    QString payloadText = Edit31->Text();
    const std::optional<uint8_t> tag = psi::DescriptorTagValue(tagText);
    const std::optional<QByteArray> payload = psi::DescriptorPayloadValue(payloadText);
    if (!tag || !payload) {
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        Edit21->SetText(currentTag);
        Edit31->SetText(currentPayload);
        return;
    }
    d->descriptor_tag = *tag;
    d->descriptor_length = uint8_t(payload->size());
    if (!payload->isEmpty())
        std::memcpy(d->payload, payload->constData(), size_t(payload->size()));
    Edit21->SetText(tagText);
    Edit31->SetText(payloadText);
    // The node's text is made from the descriptor and renewed only for a new tag. It is set before
    // the copy below, which rebuilds nodes on other outputs.
    if (tagText != currentTag)
        path.back()->SetText(psi::DescriptorNodeText(d));
    // Only PMTs are copied to the other outputs; a raw edit in the SDT or NIT stays where it was
    // made.
    if (TableOf(path) == TOutTable::Pmt)
        copyPmtToOtherOutputs(path, true);
}

// Commits the two ids of TS_ID_Tab, which serves both a transport stream entry of the NIT and an
// SDT node. At most one of entry and sdt is set, and with neither the fields are ignored. Both ids
// must be readable, or both are shown again as stored.
void TForm_Ipm128::Edit32Exit() {
    NodePath path;
    if (!selectedPath(path, 2))
        return;
    const int o = outputOfPath(path);
    const std::optional<uint16_t> ts = paddedHexNumber(Edit32->Text());
    const std::optional<uint16_t> onid = paddedHexNumber(Edit33->Text());
    const int level = int(path.size()) - 1;
    const TOutTable table = TableOf(path);
    TTsInfo* entry = table == TOutTable::NitActual && level == 4 ? tsEntryOf(path) : nullptr;
    TSdtInfo* sdt = table == TOutTable::SdtActual && level == 2 ? sdtOf(path) : nullptr;
    if (!entry && !sdt)
        return;
    if (!ts || !onid) {
        // Putting the stored ids back is filling, not editing, so the commits are shut off while
        // it happens.
        m_editorFilling = true;
        if (entry)
            TS_ID_Tab->Show(PsiGet16(entry->transport_stream_id), PsiGet16(entry->original_network_id));
        else
            TS_ID_Tab->Show(PsiGet16(sdt->transport_stream_id), PsiGet16(sdt->original_network_id));
        m_editorFilling = false;
        return;
    }
    Edit32->SetText(hex4(*ts));
    Edit33->SetText(hex4(*onid));
    // An entry of the NIT takes the ids for itself alone. The ids of an SDT belong to the output
    // and go through Outputs below.
    if (entry) {
        PsiSet16(entry->transport_stream_id, *ts);
        PsiSet16(entry->original_network_id, *onid);
        return;
    }
    Outputs.SetOutputTsIds(o, *ts, *onid);
    // The original network id typed for the SDT is also shown as the network id on all the NIT
    // nodes of this output. Those nodes are looked up by table name, as an output may have none.
    if (plat::TTreeNode* nits = psi::FindChildNoCase(TSTreeView, path[0], psi::PsiTreeText("NIT_Actual")))
        for (int c = 0; c < nits->Count(); ++c)
            nits->Item(c)->SetText("NIT:NetWork_ID:" + hex4(*onid));
    RefreshOutputNodeTexts(o);
}

void TForm_Ipm128::PROG_INFOChange() {
    NodePath path;
    // The boxes may write only while their own page is on show, so a change event from a hidden
    // page does not reach the selected service.
    if (!selectedPath(path, 3) || path.size() != 4 || EditorPage() != SDTtab)
        return;
    TServiceInfo* s = serviceOf(path);
    if (!s)
        return;
    s->eit_schedule_flag = ComboBox17->Text() == QLatin1String("Yes") ? 1 : 0;
    s->eit_present_following_flag = ComboBox18->Text() == QLatin1String("Yes") ? 1 : 0;
    // No item (a status past 4) stores 0.
    s->running_status = uint8_t(ComboBox19->ItemIndex() + 1);
    s->free_ca_mode = ComboBox20->Text() == QLatin1String("Scramble") ? 1 : 0;
}

// Rewrites type, name and provider together on each change. The tag is checked again, because a
// descriptor on the raw page can be given another tag.
void TForm_Ipm128::Program_Nname_Pdes() {
    NodePath path;
    if (!selectedPath(path, 4) || TableOf(path) != TOutTable::SdtActual || EditorPage() != SDT_Descriptor)
        return;
    TDescriptorInfo* d = descriptorOf(path);
    if (!d || d->descriptor_tag != 0x48)
        return;
    // Takes the two hex digits after "0x" of the item: "0x9F=" gives 9F. The items must therefore
    // begin with the code in that form.
    const int type = ComboBox21->Text().mid(2, 2).toInt(nullptr, 16);
    const QString key = psi::SetServiceDescriptor(d, type, Edit54->Text(), Edit55->Text());
    // An empty key means success; otherwise it is the key of the message to show, and the tree
    // texts are not refreshed.
    if (!key.isEmpty()) {
        Tell(key, plat::MsgIcon::Error);
        return;
    }
    RefreshOutputNodeTexts(outputOfPath(path));
}

// ---- the PID list ----

void TForm_Ipm128::ClearPidListNode(int o) {
    // Only the rows go; the list node itself stays in its place in the tree.
    if (plat::TTreeNode* list = PidListNode(o, false))
        list->DeleteChildren();
}

// ---- the custom pass-through ----

void TForm_Ipm128::ShowCustomPidDialog() {
    // The output is taken from the selected node when OK is pressed, so without a selection there
    // is nothing to add the PID to.
    if (!TSTreeView->Selected())
        return;
    // Made at the first use and kept, so the handlers are attached once and the fields keep what
    // was entered last.
    if (!PidDialog) {
        PidDialog = new TPID_Form(this);
        PidDialog->Button1->OnClick = [this] { CustomPidOkClick(); };
        PidDialog->Button2->OnClick = [this] { PidDialog->reject(); };
    }
    // At least one channel is offered, also when the channel box is missing or empty.
    PidDialog->SetChannelCount(qMax(1, ComboBox39 ? ComboBox39->Items.Count() : 1));
    // The dialog is the window's: the device is not removed while it is open.
    const THandlerHold hold(this);
    plat::execModal(*PidDialog);
}

void TForm_Ipm128::CustomPidOkClick() {
    NodePath path;
    // Any node of an output will do, even its root, because only the output number is needed. If
    // the selection is gone, the dialog closes without adding anything.
    if (!selectedPath(path, 0)) {
        PidDialog->reject();
        return;
    }
    const int o = outputOfPath(path);
    const int input = PidDialog->ComboBox1->ItemIndex();
    const int inputPid = PidDialog->Edit1->Text().trimmed().toInt(nullptr, 16);
    int outputPid = PidDialog->Edit2->Text().trimmed().toInt(nullptr, 16);
    // Looked up at each OK, before the PID is added, so the word is in the language now in use.
    Outputs.InputWord = WindowTexts.text("InputChannel");
    // On a refused pair the dialog stays open with the cursor in the output PID, so the user can
    // correct it; only success closes it with accept.
    if (!Outputs.AddCustomPid(o, input, inputPid, outputPid)) {
        plat::messageBox(PidDialog->siLang_PID.text("ishave"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Error, plat::MsgButtons::OK, PidDialog);
        PidDialog->Edit2->SetFocus();
        return;
    }
    PidDialog->accept();
}

// Filters typed keys only. The value is checked in full when it is committed, since text can also
// get into the field without passing here, for example by pasting.
void TForm_Ipm128::Int_KeyPress(plat::TEdit* edit, QChar& key) {
    psi::EnterRunsExit(edit, key, psi::TKeyFilter::Digits);
}

void TForm_Ipm128::HEXKeyPress(plat::TEdit* edit, QChar& key) {
    psi::EnterRunsExit(edit, key, psi::TKeyFilter::Hex);
}
