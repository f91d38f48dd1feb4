/*
 * Builds the transport-stream editor: a tree of input and output channels with their PSI/SI tables
 * on one side, and a panel that shows one page for the selected node on the other. Records live in
 * per-channel lists numbered inputs first, then outputs, and a node finds its record through its
 * path of indexes and its table's caption. Selecting a node shows a page and fills it from the
 * record. BuildChannelTree must run before tables are shown, because it sizes the lists and
 * creates the channel nodes. The Show functions add nodes for the records, the Remove ones drop
 * nodes, and the Clear ones drop nodes and list entries.
 */
#include "devmgr/tseditors/TSForm_Unit.h"

#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSTreeIndex.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace tsindex;

namespace {

// Three decimals even for whole numbers, so 38 reads "38.000". The value is narrowed because
// QString::number takes a double.
QString rateText(long double rate) {
    return QString::number(double(rate), 'f', 3);
}

// Program number 0 marks the entry that holds the network PID instead of a program's PMT PID. Null
// when the list is empty or has none.
TPatInfo* networkEntry(TPatInfo* list) {
    for (; list; list = list->next)
        if (PsiGet16(list->program_number) == 0)
            return list;
    return nullptr;
}

// Uses the first descriptor with tag 0x48 and ignores later ones. An empty result can mean a blank
// name or no descriptor, so callers ask hasServiceDescriptor when the difference matters.
QString serviceNameIn(const TServiceInfo* service) {
    for (const TDescriptorInfo* d = service->descriptors; d; d = d->next)
        if (d->descriptor_tag == 0x48) {
            QString name, provider;
            int type = 0;
            psi::DecodeServiceDescriptor(d, name, provider, type);
            return name;
        }
    return {};
}

bool hasServiceDescriptor(const TServiceInfo* service) {
    for (const TDescriptorInfo* d = service->descriptors; d; d = d->next)
        if (d->descriptor_tag == 0x48)
            return true;
    return false;
}

// Icons are drawn at run time on a transparent 16 by 16 pixmap. The half-pixel offsets put the
// one-pixel outline on whole pixels, which keeps it sharp under antialiasing.
QIcon treeImage(const QColor& fill, bool round) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    if (round)
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    else
        p.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 1.5, 1.5);
    return QIcon(pm);
}

// Ties a table kind to the key of its caption. The same rows are searched in both directions, by
// TableKindOf from a node's text and by TableKey from the kind.
struct TableKeyEntry {
    TTableKind kind;
    const char* key;
};
// A table node stores no kind, so its caption is all that identifies it. The captions of two rows
// must therefore differ in each language, also when case is ignored.
const TableKeyEntry kTableKeys[] = {
    {TTableKind::Pat, "PAT"},
    {TTableKind::Cat, "CAT"},
    {TTableKind::Pmt, "PMT"},
    {TTableKind::SdtActual, "SDT_ACTUAL"},
    {TTableKind::SdtOther, "SDT_OTHER"},
    {TTableKind::NitActual, "NIT_ACTUAL"},
    {TTableKind::NitOther, "NIT_OTHER"},
    {TTableKind::EitActual, "EIT_ACTUAL"},
    {TTableKind::EitActualSchedule, "EIT_ACTUAL_Schedule"},
    {TTableKind::EitOther, "EIT_OTHER"},
    {TTableKind::EitOtherSchedule, "EIT_OTHER_Schedule"},
    {TTableKind::PidList, "PIDList"},
};

// Clears a per-channel array element: the records are dropped, not freed
// (they belong to whoever parsed or copied them).
template <class V>
void dropAll(V& arrays, int channel) {
    // A channel outside the array is ignored, so clearing before the channel tree is built does
    // nothing.
    if (channel >= 0 && channel < int(arrays.size()))
        arrays[channel].clear();
}

} // namespace

const std::vector<plat::TranslatedText>& TSFormTexts() {
    // Each row is a key, the Chinese text and the English text, in the order of language numbers 1
    // and 2. The list is built at the first call and shared after that. The %d in a text is
    // replaced by the code that uses it, so a translation must keep it.
    static const std::vector<plat::TranslatedText> texts = {
        {"TSIN", "输入", "Input"},
        {"TSOUT", "输出", "Out"},
        {"int", "%d", "%d"},
        {"PAT", "PAT", "PAT"},
        {"CAT", "CAT", "CAT"},
        {"PMT", "PMT", "PMT"},
        {"SDT_ACTUAL", "SDT当前", "SDT_ACTUAL"},
        {"SDT_OTHER", "SDT其它", "SDT_OTHER"},
        {"NIT_ACTUAL", "NIT当前", "NIT_ACTUAL"},
        {"NIT_OTHER", "NIT其它", "NIT_OTHER"},
        {"EIT_ACTUAL", "EIT_ACTUAL", "EIT_ACTUAL"},
        {"EIT_ACTUAL_Schedule", "EIT_ACTUAL_Schedule", "EIT_ACTUAL_Schedule"},
        {"EIT_OTHER", "EIT_OTHER", "EIT_OTHER"},
        {"EIT_OTHER_Schedule", "EIT_OTHER_Schedule", "EIT_OTHER_Schedule"},
        {"PIDList", "PID 列表", "PID List"},
        {"Service_Id", "节目号:", "Program_No.:"},
        {"addto", "添加到输出&%d通道", "Add to &%d Out"},
        {"isinteger", "请输入正确的Pid！", "Please enter the correct Pid!"},
        {"isint", "请输入正确的整数 ！", "Please enter the correct integer !"},
        {"ishave", "您输入的Pid已经重复！", "Pid you entered has been repeated!"},
        {"ProHave", "您输入的节目号已经重复！", "Program No you entered has been repeated!"},
        {"input", "请输入正确的数值！", "please input correct value !"},
        {"NIT_Re", "该操作会替换现有输出NIT信息，是否继续？",
         "The operation will replace the exisiting output info of NIT, will it continue?"},
        {"RateCaption", "输入/输出 码率", "Input/Output Bitrates"},
        {"AutoSortCaption", "复用节目自动排序", "Multiplexing programs automatically sorted"},
        {"SendSdtCaption", "发送SDT", "Send SDT"},
        {"SendNitCaption", "发送NIT", "Send NIT"},
        {"SendPmtCaption", "发送PMT", "Send PMT"},
        {"ReadCaption", "读取节目", "Read Programs"},
        {"SearchCaption", "搜索节目", "Search Programs"},
        {"ReadAllCaption", "全部读取", "Read All"},
        {"SearchAllCaption", "全部搜索", "Search All"},
        {"SaveCaption", "保存", "Save"},
        {"SaveAllCaption", "全部保存", "Save All"},
        {"InputChannel", "输入", "Input"},
        {"PATNIL", "在PAT中找不到当前节目信息，无法输出。", "Could not find programs info in PAT, fail to output."},
        {"PMTNIL", "在PMT中找不到当前节目信息，无法输出。", "Could not find programs info in PMT, fail to output."},
        {"ProgramMapFull", "输出通道已有100个节目，无法再添加。",
         "The output already carries 100 programs; no more can be added."},
        {"NoProgramNumber", "输出通道没有空闲的节目号，未添加节目。",
         "No program number is free on the output; nothing was added."},
        {"NoOutputPid", "输出通道没有空闲的PID（0020-1FFE），未添加。",
         "No PID is free on the output (0020-1FFE); nothing was added."},
        {"MenuDelete", "删除(&D)", "Del(&D)"},
        {"MenuPrivateDescriptor", "添加 Private Descriptor (&A)", "Add Private Descriptor (&A)"},
        {"MenuServiceDescriptor", "添加 Service_Descriptor(&S)", "Add Service_Descriptor(&S)"},
        {"MenuAddNit", "添加 NIT (&A)", "Add NIT (&A)"},
        {"MenuAddTs", "添加 TS (&A)", "Add TS (&A)"},
        {"MenuNetworkName", "添加 Network Name (&N)", "Add Network Name (&N)"},
        {"MenuCable", "添加 Cable Delivery System Descriptor (&C)", "Add Cable Delivery System Descriptor (&C)"},
        {"MenuSatellite", "添加 Satellite Delivery System Descriptor (&S)",
         "Add Satellite Delivery System Descriptor (&S)"},
        {"MenuTerrestrial", "添加 Terrestrial Delivery System Descriptor (&T)",
         "Add Terrestrial Delivery System Descriptor (&T)"},
        {"MenuServiceList", "添加 Service List Descriptor (&E)", "Add Service List Descriptor (&E)"},
        {"MenuLogicalChannel", "添加 Logical Channel Descriptor Add Logical Channel Descriptor (&L)",
         "Add Logical Channel Descriptor Add Logical Channel Descriptor (&L)"},
        {"MenuAddPid", "添自定义PID透传(&A)", "Add  user-defined PID for transparent transmission (&A)"},
        {"ScrambleHint", "注意:需要加扰的节目请在输出通道的PMT信息勾选",
         "Note: tick the programs to scramble in the output channel's PMT"},
    };
    return texts;
}

// ---- creation ----

TTSForm::TTSForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("TSClass"));
    // The texts must be registered before any control is made, since CreateControls and
    // createMenus bind captions by key.
    siLang_Encoder2644in1Form.add(TSFormTexts());
    // Language 1 selects the Chinese column, and any other value English. Without Glob the
    // translator keeps its own default.
    if (Glob)
        siLang_Encoder2644in1Form.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    // The order counts: createMenus attaches handlers to edits that CreateControls makes.
    CreateControls();
    createMenus();
    hookFieldEdits();
    createPopupMenu();
    AutoSort = Glob && Glob->GetOrderByServiceId();
    // The box is set before its click handler exists, so loading the stored setting cannot write
    // it back through CheckBox1Click.
    CheckBox1->SetChecked(AutoSort);
    CheckBox1->OnClick = [this] { CheckBox1Click(); };
    ScrambleSelect = false;
}

TTSForm::~TTSForm() {
    // FormDestroy: the kept copies go with TTsEditorData, after the tree
    // (whose nodes carry no records).
    // Nothing that runs while the tree goes may reach the editor.
    TSTreeView->OnChange = nullptr;
    TSTreeView->OnChanging = nullptr;
}

QWidget* TTSForm::addPage(QWidget* page, const QString& caption) {
    // The untranslated caption also becomes the object name. The tabs are hidden, so users do not
    // see it.
    page->setObjectName(caption);
    ASIPageControl->addTab(page, caption);
    return page;
}

// Creates the whole form once, from the constructor. The numbered Edit and ComboBox members are
// either made here or point at fields inside the descriptor pages, so code elsewhere can reach
// every field the same way.
void TTSForm::CreateControls() {
    plat::Translator& t = siLang_Encoder2644in1Form;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    layout->addWidget(split);

    // The position in this list is the image index given to nodes through the TsImage constants
    // and SetChannelImage. Adding an image in the middle would shift the icons after it.
    PngImageList1 = plat::TImageList({treeImage(QColor(90, 150, 230), false), treeImage(QColor(230, 150, 60), false),
                                      treeImage(QColor(160, 160, 160), false), treeImage(QColor(240, 210, 90), false),
                                      treeImage(QColor(230, 150, 60), true), treeImage(QColor(90, 150, 230), true),
                                      treeImage(QColor(40, 90, 190), false), treeImage(QColor(190, 90, 30), false)});
    TSTreeView = new plat::TCheckTree(split);
    TSTreeView->setObjectName("TSTreeView");
    // The tree gets the address of the member list, not of a temporary, and the service list page
    // below uses the same one.
    TSTreeView->SetImages(&PngImageList1);
    // OnChanging runs before the selection moves and OnChange after it. The first lets the edit in
    // use commit to the old node, the second fills the page for the new one.
    TSTreeView->OnChanging = [this](plat::TTreeNode* node, bool& allow) { TSTreeViewChanging(node, allow); };
    TSTreeView->OnChange = [this](plat::TTreeNode* node) { TSTreeViewChange(node); };
    TSTreeView->OnStateChanging = [this](plat::TTreeNode* node, int state, bool& allow) {
        TSTreeViewStateChanging(node, state, allow);
    };

    ASIPageControl = new plat::TPageControl(split);
    ASIPageControl->setObjectName("ASIPageControl");
    split->setStretchFactor(1, 1);
    // Left empty here. BuildChannelTree adds one entry for each output.
    AddTO = new QMenu(this);

    // ASI
    ASITab = addPage(new QWidget, "ASI");
    {
        auto* grid = new QGridLayout(ASITab);
        Label27 = new plat::TControl<QLabel>(ASITab);
        static_cast<plat::TControl<QLabel>*>(Label27)->OnDblClick = [this] { Label27DblClick(); };
        // The label has no text, so without a minimum size there would be no area to double-click.
        Label27->setMinimumSize(12, 12);
        grid->addWidget(Label27, 0, 0);
        auto* rateLabel = new QLabel(ASITab);
        t.bind(rateLabel, "RateCaption");
        grid->addWidget(rateLabel, 1, 0);
        Edit2 = new plat::TEdit(ASITab);
        // A starting value only: ASITabShow replaces it whenever the page is shown with a node
        // selected. Seven characters leave room for three digits, the point and three decimals.
        Edit2->SetText("38.000");
        Edit2->SetHint("0.000");
        Edit2->SetMaxLength(7);
        Edit2->OnExit = [this] { Edit2Exit(); };
        grid->addWidget(Edit2, 1, 1);
        grid->addWidget(new QLabel("Mbps", ASITab), 1, 2);
        CheckBox1 = new plat::TCheckBox(ASITab);
        t.bind(CheckBox1, "AutoSortCaption");
        grid->addWidget(CheckBox1, 2, 0, 1, 3);
        CheckBox2 = new plat::TCheckBox(ASITab);
        t.bind(CheckBox2, "SendSdtCaption");
        CheckBox2->OnClick = [this] { CheckBox2Click(); };
        grid->addWidget(CheckBox2, 3, 0);
        CheckBox3 = new plat::TCheckBox(ASITab);
        t.bind(CheckBox3, "SendNitCaption");
        CheckBox3->OnClick = [this] { CheckBox3Click(); };
        grid->addWidget(CheckBox3, 3, 1);
        CheckBox4 = new plat::TCheckBox(ASITab);
        t.bind(CheckBox4, "SendPmtCaption");
        // Checked until an input's page shows that input's flag: the
        // single-channel multiplexer's PMT map words read it as it stands.
        CheckBox4->SetChecked(true);
        CheckBox4->OnClick = [this] { CheckBox4Click(); };
        // Stays hidden until Label27DblClick shows it. Its checked state counts even while it is
        // hidden.
        CheckBox4->setVisible(false);
        grid->addWidget(CheckBox4, 3, 2);
        ReadButton = new plat::TButton(ASITab);
        t.bind(ReadButton, "ReadCaption");
        ReadButton->OnClick = [this] { ReadButtonClick(); };
        grid->addWidget(ReadButton, 4, 0);
        SearchButton = new plat::TButton(ASITab);
        t.bind(SearchButton, "SearchCaption");
        SearchButton->OnClick = [this] { SearchButtonClick(); };
        grid->addWidget(SearchButton, 4, 1);
        // Makes a button that is bound and placed but not visible. No click handler is attached
        // here; whoever shows the button must see to that.
        auto hiddenButton = [&](plat::TButton*& button, const char* name, const char* key, int row, int column) {
            button = new plat::TButton(ASITab);
            button->setObjectName(name);
            t.bind(button, key);
            button->setVisible(false);
            grid->addWidget(button, row, column);
        };
        hiddenButton(ReadAllButton, "ReadAllButton", "ReadAllCaption", 4, 2);
        hiddenButton(SearchAllButton, "SearchAllButton", "SearchAllCaption", 7, 0);
        hiddenButton(SaveButton, "SaveButton", "SaveCaption", 7, 1);
        hiddenButton(SaveAllButton, "SaveAllButton", "SaveAllCaption", 7, 2);
        ReadButton->setObjectName("ReadButton");
        SearchButton->setObjectName("SearchButton");
        Label23 = new QLabel(ASITab);
        t.bind(Label23, "ScrambleHint");
        QPalette pal = Label23->palette();
        pal.setColor(QPalette::WindowText, Qt::darkGreen);
        Label23->setPalette(pal);
        Label23->setVisible(false);
        grid->addWidget(Label23, 5, 0, 1, 4);
        // The empty row 6 takes the spare height and column 3 the spare width, which keeps the
        // controls together at the top left and puts the row 7 buttons at the bottom.
        grid->setRowStretch(6, 1);
        grid->setColumnStretch(3, 1);
    }

    auto page = [this](const QString& caption) {
        auto* w = new QWidget;
        addPage(w, caption);
        return w;
    };
    {
        psi::TPageRows r(PATtab = page("PAT"));
        Edit4 = r.edit("Program No.", 5, "1-65535");
        Edit12 = r.edit("Program_Map_PID", 4, "0020---1FFE", true);
        r.finish();
    }
    {
        psi::TPageRows r(PMTTab = page("PMT"));
        Edit14 = r.edit("Program No.", 5);
        Edit16 = r.edit("PCR_PID", 4, {}, true);
        r.finish();
    }
    {
        psi::TPageRows r(Stream_ID = page("Stream"));
        Edit20 = r.edit("Stream_Type", 4);
        // Read-only for good: ShowNodeDetails enables Edit6 alone on this page, so the stream type
        // is shown but not edited.
        Edit20->setEnabled(false);
        Edit6 = r.edit("Elem_PID", 4, {}, true);
        r.finish();
    }
    CA_Descriptor = new psi::TCaDescriptorPage(t);
    addPage(CA_Descriptor, "CA_Descriptor");
    // These members point into the page, which owns the fields. They must not be deleted
    // separately.
    Edit8 = CA_Descriptor->SystemIdEdit;
    Edit5 = CA_Descriptor->PidEdit;
    Edit11 = CA_Descriptor->PrivateDataEdit;
    {
        psi::TPageRows r(CATTab = page("CAT"));
        Edit57 = r.edit("Ca_System_id", 4, {}, true);
        // Also read-only: ShowNodeDetails leaves this field out of the ones it enables for a CAT
        // record.
        Edit57->setEnabled(false);
        Edit58 = r.edit("EMM_PID", 4, {}, true);
        Edit50 = r.edit("CA_Data", 4, {}, true);
        r.finish();
    }
    {
        psi::TPageRows r(NITTab = page("NIT"));
        Edit19 = r.edit("NetWork_id", 4, {}, true);
        r.finish();
    }
    {
        psi::TPageRows r(Transport_Stream_ID = page("Transport_Stream_ID"));
        Edit13 = r.edit("Transport_Stream_ID", 4, {}, true);
        Edit3 = r.edit("Network_PID", 4, {}, true);
        r.finish();
    }
    Network_Name = new psi::TNetworkNamePage(t);
    addPage(Network_Name, "Network_Name");
    Edit22 = Network_Name->NameEdit;
    User_Descriptor = new psi::TUserDescriptorPage(t);
    addPage(User_Descriptor, "User_Descriptor");
    Edit44 = User_Descriptor->TagEdit;
    Edit31 = User_Descriptor->DataEdit;
    TS_ID_Tab = new psi::TTsIdPage(t);
    addPage(TS_ID_Tab, "TS_ID_Tab");
    Edit32 = TS_ID_Tab->TsIdEdit;
    Edit33 = TS_ID_Tab->OriginalNetworkIdEdit;
    {
        // The order of the choices in each combo is the stored value's meaning for
        // ShowNodeDetails: the flags use 0 and 1 directly, while Running_status is shifted down by
        // one.
        psi::TPageRows r(SDTtab = page("SDT"));
        Edit1 = r.edit("Program No.", 5);
        ComboBox14 = r.combo("EIT_schedule_flag", {"No", "Yes"});
        ComboBox15 = r.combo("EIT_present_following_flag", {"No", "Yes"});
        ComboBox16 = r.combo("Running_status", {"Stop", "Run after a moment", "PauseRunning", "Running"});
        ComboBox17 = r.combo("Free_CA_mode", {"Free", "Scramble"});
        r.finish();
    }
    {
        psi::TPageRows r(SDT_Descriptor = page("SDT_Descriptor"));
        ComboBox18 = r.combo("Service_Type", psi::NamedServiceTypeItems());
        Edit54 = r.edit("Program Nname", 20);
        Edit55 = r.edit("Program provider", 20);
        r.finish();
    }
    cable_delivery_system_descriptor = new psi::TCableDeliveryPage(t);
    addPage(cable_delivery_system_descriptor, "Cable_delivery_system_descriptor");
    satellite_delivery_system_descriptor = new psi::TSatelliteDeliveryPage(t);
    addPage(satellite_delivery_system_descriptor, "satellite_delivery_system_descriptor");
    terrestrial_delivery_system_descriptor = new psi::TTerrestrialDeliveryPage(t);
    addPage(terrestrial_delivery_system_descriptor, "terrestrial_delivery_system_descriptor");
    service_list_descriptor = new psi::TServiceListPage(t);
    addPage(service_list_descriptor, "Service_list_descriptor");
    // Uses the tree's image list, so entries here can show the same icons.
    service_list_descriptor->ServiceList->SetImages(&PngImageList1);
    Logical_Channel_Descriptor = new psi::TLogicalChannelPage(t);
    addPage(Logical_Channel_Descriptor, "Logical_Channel_Descriptor");
    {
        // The locals only shorten the block. Each numbered member becomes a second name for a
        // field of a descriptor page, so it follows that page's content when Show fills it.
        psi::TCableDeliveryPage* c = cable_delivery_system_descriptor;
        Edit34 = c->FrequencyEdit;
        Edit35 = c->SymbolRateEdit;
        ComboBox3 = c->FecOuterCombo;
        ComboBox4 = c->ModulationCombo;
        ComboBox5 = c->FecInnerCombo;
        psi::TSatelliteDeliveryPage* s = satellite_delivery_system_descriptor;
        Edit36 = s->FrequencyEdit;
        Edit37 = s->SymbolRateEdit;
        Edit41 = s->OrbitalPositionEdit;
        ComboBox6 = s->PolarizationCombo;
        ComboBox7 = s->ModulationCombo;
        ComboBox8 = s->FecInnerCombo;
        ComboBox19 = s->WestEastCombo;
        psi::TTerrestrialDeliveryPage* r = terrestrial_delivery_system_descriptor;
        Edit42 = r->CentreFrequencyEdit;
        ComboBox20 = r->BandwidthCombo;
        ComboBox21 = r->ConstellationCombo;
        ComboBox22 = r->HierarchyCombo;
        ComboBox23 = r->CodeRateHpCombo;
        ComboBox24 = r->CodeRateLpCombo;
        ComboBox25 = r->GuardIntervalCombo;
        ComboBox26 = r->TransmissionModeCombo;
        ComboBox27 = r->OtherFrequencyCombo;
        psi::TServiceListPage* l = service_list_descriptor;
        ServiceList = l->ServiceList;
        Edit43 = l->ServiceIdEdit;
        ComboBox28 = l->ServiceTypeCombo;
        Button4 = l->AddButton;
        Button5 = l->DelButton;
        psi::TLogicalChannelPage* n = Logical_Channel_Descriptor;
        Edit28 = n->ServiceIdEdit;
        Edit52 = n->NumberEdit;
        ComboBox37 = n->VisibleCombo;
        Button13 = n->AddButton;
        Button14 = n->DelButton;
    }

    // The panel shows its active page alone, without a tab strip.
    for (QWidget* p : Pages())
        ASIPageControl->SetTabVisible(p, false);
    // Nothing is selected yet, so the panel starts hidden.
    SetActivePage(nullptr);
}

QList<QWidget*> TTSForm::Pages() const {
    QList<QWidget*> pages;
    for (int i = 0; i < ASIPageControl->PageCount(); ++i)
        pages << ASIPageControl->Pages(i);
    return pages;
}

// The page is remembered in m_activePage, which SetRates and ShowSendFlags test before touching
// the ASI controls. Null hides the panel and leaves its last page set in the page control, so that
// control is not the place to ask what is shown.
void TTSForm::SetActivePage(QWidget* page) {
    m_activePage = page;
    if (!page) {
        ASIPageControl->setVisible(false);
        return;
    }
    // The page is switched before the panel appears, so the previous page does not flash up.
    ASIPageControl->SetActivePage(page);
    ASIPageControl->setVisible(true);
    // The rate depends on the selected node, not on the page, so it is read again each time this
    // page is activated.
    if (page == ASITab)
        ASITabShow();
}

// ---- tree and index rules ----

NodeLists TTSForm::NodePath(plat::TTreeNode* node) const {
    // Collected from the node upwards and then reversed, so path[0] is the root, path[1] the
    // channel, path[2] the table and path[3] the section. The size less one is the node's level. A
    // null node gives an empty path.
    NodeLists path;
    for (plat::TTreeNode* n = node; n; n = n->Parent())
        path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
}

// Turns a node directly under a root into the channel number used by the lists: inputs from 0,
// then outputs from InputCount. Gives -1 for null, for a root and for a node under anything but a
// known root.
int TTSForm::ChannelIndexOf(plat::TTreeNode* channelNode) const {
    if (!channelNode || !channelNode->Parent())
        return -1;
    // By the root the node is under, not by the root's position: an editor
    // without inputs has its output root first, one without outputs ends in
    // an input root.
    plat::TTreeNode* root = channelNode->Parent();
    const int index = channelNode->Index();
    // With 8 inputs, the third output has index 2 and becomes channel 10.
    if (root == m_outputRoot)
        return index + InputCount;
    const auto at = std::find(m_inputRoots.begin(), m_inputRoots.end(), root);
    if (at == m_inputRoots.end())
        return -1;
    // Full groups before this root count inputGroupSize channels each. With groups of 4, the node
    // at index 3 of the second root is 1*4+3 = 7.
    return int(at - m_inputRoots.begin()) * inputGroupSize() + index;
}

// The reverse of ChannelIndexOf. Null for a number out of range, and for outputs also when no
// output root was made, so callers have to test the result.
plat::TTreeNode* TTSForm::ChannelNode(int channel) const {
    if (channel < 0 || channel >= ChannelCount())
        return nullptr;
    if (channel < InputCount) {
        // Division gives the root and the remainder the place in it: with groups of 4, channel 6
        // is item 2 of root 1.
        const int group = channel / inputGroupSize();
        return group < int(m_inputRoots.size()) ? m_inputRoots[group]->Item(channel % inputGroupSize()) : nullptr;
    }
    return m_outputRoot ? m_outputRoot->Item(channel - InputCount) : nullptr;
}

int TTSForm::inputGroupSize() const {
    // Without grouping all inputs share one root. The result is at least 1 even with no inputs,
    // because callers divide by it.
    return Layout.InputGroupSize > 0 ? Layout.InputGroupSize : std::max(InputCount, 1);
}

bool TTSForm::IsInputRoot(const plat::TTreeNode* node) const {
    return node && std::find(m_inputRoots.begin(), m_inputRoots.end(), node) != m_inputRoots.end();
}

void TTSForm::BuildChannelTree() {
    // Inputs and outputs together; each per-channel list below gets this many elements.
    const int n = ChannelCount();
    // Versions, TS ids and rates stay where they still name the same
    // channels; the lists' records belong to who made them and are dropped.
    const bool keep = Layout.KeepChannelValues && int(Versions.size()) == n && int(SendPmt.size()) == InputCount &&
                      int(PidMaps.size()) == OutputCount;
    if (!keep) {
        Versions.assign(n, 0);
        Rates.assign(n, 0);
        PatTsIds.assign(n, {});
    }
    // The lists are emptied whether or not values are kept, since the tree that showed them is
    // about to be cleared too. They must all keep the common size n, because other code tests a
    // channel against just one of them.
    PatLists.assign(n, {});
    CatLists.assign(n, {});
    SdtActual.assign(n, {});
    SdtOther.assign(n, {});
    PmtLists.assign(n, {});
    NitActual.assign(n, {});
    NitOther.assign(n, {});
    EitActual.assign(n, {});
    EitActualSchedule.assign(n, {});
    EitOther.assign(n, {});
    EitOtherSchedule.assign(n, {});
    PidLists.assign(n, {});

    plat::TTreeView* tree = TSTreeView;
    tree->Items.BeginUpdate();
    tree->Items.Clear();
    // Clearing the tree invalidates these pointers, so they are reset along with it, before new
    // roots are made.
    m_inputRoots.clear();
    m_outputRoot = nullptr;
    auto add = [&](plat::TTreeNode* parent, const QString& text, int image) {
        plat::TTreeNode* node = tree->Items.AddChild(parent, text);
        node->SetStateIndex(0);
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        return node;
    };
    const QString channelFormat = Text("int");
    const int groupSize = inputGroupSize();
    for (int k = 1; k <= InputCount; ++k) {
        // A new root starts at every groupSize-th input, so with groups of 4 inputs 1, 5 and 9
        // open one. The first input does so in any case, which makes the back() below valid.
        if ((k - 1) % groupSize == 0)
            m_inputRoots.push_back(add(nullptr, Text("TSIN"), TsImageInputRoot));
        plat::TTreeNode* root = m_inputRoots.back();
        add(root, QString(channelFormat).replace("%d", QString::number(k)), TsImageInputChannel);
        // The range is rewritten for each input added and ends right at the last. With groups of
        // 4, input 6 gives 6-1 = 5 and the text "5---6", and input 8 leaves it at "5---8".
        if (Layout.InputGroupSize > 0)
            root->SetText(Text("TSIN") + ": " + QString::number(k - (k - 1) % groupSize) + "---" + QString::number(k));
    }
    // Without this root ChannelNode gives null for every output and the menu below stays empty.
    if (OutputCount > 0 && (InputCount > 0 || !Layout.OutputRootNeedsInputs))
        m_outputRoot = add(nullptr, Text("TSOUT"), TsImageOutputRoot);

    AddTO->clear();
    if (m_outputRoot) {
        // The tables an output has from the start, in display order. Kinds that are not listed get
        // a node through TableNode when they are first shown.
        const TTableKind tables[] = {TTableKind::Pat,       TTableKind::Cat,       TTableKind::Pmt,
                                     TTableKind::SdtActual, TTableKind::NitActual, TTableKind::PidList};
        for (int k = 1; k <= OutputCount; ++k) {
            // The entries follow the outputs in order, so the position of an entry is the output's
            // number from 0.
            AddTO->addAction(QString(Text("addto")).replace("%d", QString::number(k)));
            plat::TTreeNode* channel =
                add(m_outputRoot, QString(channelFormat).replace("%d", QString::number(k)), TsImageOutputChannel);
            for (TTableKind kind : tables)
                add(channel, TableText(kind), TsImageTable);
        }
    }
    tree->Items.EndUpdate();

    TProgramMap empty{};
    // The maps survive only if the channels are the same and the layout does not ask for empty
    // outputs on each build.
    if (!keep || Layout.EmptyOutputsOnBuild) {
        ProgramMaps.assign(OutputCount, empty);
        PidMaps.assign(OutputCount, {});
    }
    // The send flags start as on at every build, even when other values are kept. SDT and NIT
    // flags are counted by output and PMT flags by input, so the indexes differ between them.
    SendSdt.assign(OutputCount, true);
    SendNit.assign(OutputCount, true);
    SendPmt.assign(InputCount, true);
    Label23->setVisible(ScrambleSelect);
    // Called once nodes, lists, maps and flags are all in place, so code hooked in here can use
    // any of them.
    ChannelTreeBuilt();

    show();
    // The roots are opened by one level, which shows the channels and leaves their tables closed.
    if (m_outputRoot)
        m_outputRoot->Expand(false);
    for (plat::TTreeNode* root : m_inputRoots)
        root->Expand(false);
}

// Case is ignored and the first match wins. Only direct children are compared, and a null node
// gives null.
plat::TTreeNode* TTSForm::childWithText(plat::TTreeNode* node, const QString& text) const {
    if (!node)
        return nullptr;
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text().compare(text, Qt::CaseInsensitive) == 0)
            return node->Item(i);
    return nullptr;
}

bool TTSForm::rootIsOutput(int rootIndex) const {
    // Walks the top-level nodes to the given position. False when there are fewer roots, and when
    // no output root exists.
    plat::TTreeNode* root = TSTreeView->Items.GetFirstNode();
    for (int i = 0; root && i < rootIndex; ++i)
        root = root->getNextSibling();
    return root && root == m_outputRoot;
}

// Compares with the captions of the current language, so a node is recognised only while its text
// is in that language. Node texts that are not table captions give None.
TTableKind TTSForm::TableKindOf(const QString& tableNodeText) const {
    for (const TableKeyEntry& k : kTableKeys)
        if (tableNodeText.compare(Text(k.key), Qt::CaseInsensitive) == 0)
            return k.kind;
    return TTableKind::None;
}

QString TTSForm::TableKey(TTableKind kind) const {
    for (const TableKeyEntry& k : kTableKeys)
        if (k.kind == kind)
            return QString::fromLatin1(k.key);
    return {};
}

QString TTSForm::TableText(TTableKind kind) const {
    return Text(TableKey(kind));
}

// With create set, a missing table node is added at the end of the channel, which is how inputs
// get their tables. Null means that the channel has no node, or that the table is absent and
// create was not set.
plat::TTreeNode* TTSForm::TableNode(int channel, TTableKind kind, bool create) {
    plat::TTreeNode* channelNode = ChannelNode(channel);
    if (!channelNode)
        return nullptr;
    const QString text = TableText(kind);
    plat::TTreeNode* node = ChildByText(channelNode, text);
    if (!node && create) {
        node = TSTreeView->Items.AddChild(channelNode, text);
        node->SetStateIndex(0);
        node->SetImageIndex(TsImageTable);
        node->SetSelectedIndex(TsImageTable);
    }
    return node;
}

int TTSForm::channelOfPath(const NodeLists& path) const {
    // Needs a path that reaches the channel node; a root alone gives -1.
    return path.size() >= 2 ? ChannelIndexOf(path[1]) : -1;
}

int TTSForm::selectedNodeChannel() const {
    plat::TTreeNode* node = TSTreeView->Selected();
    return node ? channelOfPath(NodePath(node)) : -1;
}

// The results are cleared first, so empty means that the node stands for no program. The number is
// decimal and the transport stream id, set for SDT services only, is four hex digits.
void TTSForm::ProgramNumberOfNode(const NodeLists& path, QString& programNumber, QString& tsId) const {
    programNumber.clear();
    tsId.clear();
    const int ch = channelOfPath(path);
    if (ch < 0 || ch >= ChannelCount() || ch >= int(SdtOther.size()) || path.size() < 4)
        return;
    // For PAT and SDT this node is a section that holds many programs, so one more level is
    // needed. In the PMT table it is the program itself, so any node below it resolves to the same
    // number.
    const int section = path[3]->Index();
    switch (TableKindOf(path[2]->Text())) {
    case TTableKind::Pat:
        if (path.size() >= 5)
            if (TPatInfo* list = presentElement(PatLists[ch], section))
                if (TPatInfo* entry = nthProgram(list, path[4]->Index()))
                    programNumber = dec(entry->program_number);
        break;
    case TTableKind::Pmt:
        if (TPmtInfo* pmt = presentElement(PmtLists[ch], section))
            programNumber = dec(pmt->program_number);
        break;
    case TTableKind::SdtActual:
    case TTableKind::SdtOther: {
        const auto& sections = TableKindOf(path[2]->Text()) == TTableKind::SdtActual ? SdtActual : SdtOther;
        if (path.size() >= 5)
            if (TSdtInfo* sdt = presentElement(sections[ch], section))
                if (TServiceInfo* service = nth(sdt->services, path[4]->Index())) {
                    programNumber = dec(service->service_id);
                    tsId = hex4(sdt->transport_stream_id);
                }
        break;
    }
    default:
        break;
    }
}

// ---- service names and texts ----

QString TTSForm::sdtActualServiceName(int channel, const QString& serviceId) const {
    if (channel < 0 || channel >= int(SdtActual.size()))
        return {};
    // Sections are searched in order. A service with the right id but no service descriptor is
    // skipped, so a later section can still supply the name; a blank name in a descriptor ends the
    // search.
    for (const TSdtInfo* sdt : SdtActual[channel]) {
        if (!sdt)
            continue;
        for (const TServiceInfo* s = sdt->services; s; s = s->next)
            if (dec(s->service_id) == serviceId && hasServiceDescriptor(s))
                return serviceNameIn(s);
    }
    return {};
}

QString TTSForm::sdtOtherServiceName(int channel, const QString& serviceId, const QString& tsId) const {
    if (channel < 0 || channel >= int(SdtOther.size()))
        return {};
    for (const TSdtInfo* sdt : SdtOther[channel]) {
        // Service ids are unique only within one transport stream, so for other streams the stream
        // id must match as well. It is compared in decimal, and RefreshChannelTexts passes it that
        // way.
        if (!sdt || dec(sdt->transport_stream_id) != tsId)
            continue;
        for (const TServiceInfo* s = sdt->services; s; s = s->next)
            if (dec(s->service_id) == serviceId && hasServiceDescriptor(s))
                return serviceNameIn(s);
    }
    return {};
}

// Makes the captions of PAT, PMT and SDT nodes again from the records and the service names. Run
// it after a change to names, numbers or transport stream ids. It adds and removes no nodes, so
// these must already match the lists.
void TTSForm::RefreshChannelTexts(int channel) {
    plat::TTreeNode* channelNode = ChannelNode(channel);
    if (!channelNode || channel >= int(PatTsIds.size()) || channel >= int(SdtOther.size()))
        return;
    const QString word = Text("Service_Id");
    const auto& tsIds = PatTsIds[channel];

    if (plat::TTreeNode* pat = ChildByText(channelNode, TableText(TTableKind::Pat)))
        for (int i = 0; i < pat->Count(); ++i) {
            plat::TTreeNode* sectionNode = pat->Item(i);
            // Null elements have no node, so a node's index is turned into a list position first.
            // For a list of null, A, B, node 1 is B at position 2, and PatTsIds is indexed by that
            // position.
            const int at = presentIndex(PatLists[channel], i);
            if (at >= 0 && at < int(tsIds.size()))
                sectionNode->SetText("PAT:Transport_Stream_ID:" + hex4(tsIds[at]));
            TPatInfo* list = at >= 0 ? PatLists[channel][at] : nullptr;
            for (int n = 0; n < sectionNode->Count(); ++n)
                if (TPatInfo* entry = nthProgram(list, n)) {
                    const QString number = dec(entry->program_number);
                    sectionNode->Item(n)->SetText(word + number + " " + ServiceNameOf(channel, number));
                }
        }

    if (plat::TTreeNode* pmtNode = ChildByText(channelNode, TableText(TTableKind::Pmt))) {
        // Counts only the PMTs that are present, which keeps it in step with the nodes made by
        // ShowPmt.
        int n = 0;
        for (const TPmtInfo* pmt : PmtLists[channel]) {
            if (!pmt)
                continue;
            if (plat::TTreeNode* node = pmtNode->Item(n++)) {
                const QString number = dec(pmt->program_number);
                node->SetText(word + number + " " + ServiceNameOf(channel, number));
            }
        }
    }

    if (plat::TTreeNode* sdtNode = ChildByText(channelNode, TableText(TTableKind::SdtActual)))
        for (int i = 0; i < sdtNode->Count(); ++i) {
            plat::TTreeNode* sectionNode = sdtNode->Item(i);
            // This part changes records as well as captions: the PAT's transport stream id at the
            // same position is written into the SDT section, so the two tables agree.
            const int at = presentIndex(SdtActual[channel], i);
            TSdtInfo* sdt = at >= 0 ? SdtActual[channel][at] : nullptr;
            // A section without a PAT TS id of its index keeps its own.
            if (at >= 0 && at < int(tsIds.size()))
                PsiSet16(sdt->transport_stream_id, uint16_t(tsIds[at]));
            if (sdt)
                sectionNode->SetText("SDT:Transport_Stream_ID:" + hex4(sdt->transport_stream_id));
            const TServiceInfo* s = sdt ? sdt->services : nullptr;
            // Stops at the shorter of nodes and services, so a difference between them leaves some
            // captions old instead of running past an end.
            for (int n = 0; n < sectionNode->Count() && s; ++n, s = s->next) {
                const QString number = dec(s->service_id);
                sectionNode->Item(n)->SetText(word + number + " " + ServiceNameOf(channel, number));
            }
        }

    if (plat::TTreeNode* sdtNode = ChildByText(channelNode, TableText(TTableKind::SdtOther)))
        for (int i = 0; i < sdtNode->Count(); ++i) {
            // Here the stream id is only read. These sections describe other streams, so the
            // channel's own PAT id does not apply to them.
            const TSdtInfo* sdt = presentElement(SdtOther[channel], i);
            if (!sdt)
                continue;
            const QString tsId = dec(sdt->transport_stream_id);
            const TServiceInfo* s = sdt->services;
            for (int n = 0; n < sdtNode->Item(i)->Count() && s; ++n, s = s->next) {
                const QString number = dec(s->service_id);
                sdtNode->Item(i)->Item(n)->SetText(word + number + " " + OtherServiceNameOf(channel, number, tsId));
            }
        }
}

// ---- selection ----

void TTSForm::TSTreeViewChanging(plat::TTreeNode*, bool&) {
    // The edit being typed in loses the focus first, so its exit handler
    // commits against the node that is still selected.
    if (!TSTreeView->hasFocus() && TSTreeView->isEnabled() && TSTreeView->isVisible())
        TSTreeView->SetFocus();
}

void TTSForm::TSTreeViewStateChanging(plat::TTreeNode* node, int, bool& allow) {
    // Allows a click only on nodes that have a box, and blocks changes while D1Click is deleting a
    // PMT child.
    allow = node && plat::TCheckTree::HasBox(node) && !DeletingPmtChild;
}

void TTSForm::TSTreeViewChange(plat::TTreeNode* node) {
    // Hidden first, so a node without a page, or one whose record is missing, leaves the panel
    // empty instead of showing the last node's values.
    SetActivePage(nullptr);
    if (!node)
        return;
    const NodeLists path = NodePath(node);
    const int level = int(path.size()) - 1;
    if (level >= 3) {
        // Edits fire their change events as they are filled: nothing is stored.
        m_filling = true;
        // Levels 0 to 2 are root, channel and table, which share the ASI page. From level 3 on
        // there is a record to show.
        ShowNodeDetails(path, level);
        m_filling = false;
        // Called after the filling flag is down again, so whatever it does to the fields counts as
        // a real edit.
        RecordPageShown(path);
    } else
        showAsiPageFor(node, level);
}

void TTSForm::showAsiPageFor(plat::TTreeNode* node, int level) {
    SetActivePage(ASITab);
    // A root stands for no single channel, so the rate and the SDT and NIT flags are locked and
    // the hook gets -1.
    if (level == 0) {
        Edit2->setEnabled(false);
        CheckBox2->setEnabled(false);
        CheckBox3->setEnabled(false);
        AsiPageShown(node, level, -1);
        return;
    }
    const int ch = channelOfPath(NodePath(node));
    // Outputs can change their rate and the SDT and NIT flags, inputs only the PMT flag. The
    // output flags are indexed from the first output, the input flag by the channel itself.
    if (IsOutputChannel(ch)) {
        Edit2->setEnabled(true);
        CheckBox2->setEnabled(true);
        CheckBox3->setEnabled(true);
        CheckBox2->SetChecked(SendSdt[ch - InputCount]);
        CheckBox3->SetChecked(SendNit[ch - InputCount]);
        CheckBox4->setEnabled(false);
    } else if (ch >= 0 && ch < InputCount) {
        Edit2->setEnabled(false);
        CheckBox2->setEnabled(false);
        CheckBox3->setEnabled(false);
        CheckBox4->setEnabled(true);
        CheckBox4->SetChecked(SendPmt[ch]);
    }
    AsiPageShown(node, level, ch);
}

// Finds the record by the path's indexes, fills its page and activates it. A missing record
// returns early and leaves the panel hidden, as TSTreeViewChange set it.
void TTSForm::ShowNodeDetails(const NodeLists& path, int level) {
    if (level < 3 || int(path.size()) <= level)
        return;
    const int ch = channelOfPath(path);
    if (ch < 0 || ch >= ChannelCount() || ch >= int(SdtOther.size()))
        return;
    // Decided once by the root the node is under, then applied to each page below.
    const bool editable = IsEditableRoot(path[0]->Index());
    const int section = path[3]->Index();
    // Enables or disables just the fields listed. A field left out keeps its state, which is how
    // the stream type and the CAT system id stay locked.
    auto show = [&](QWidget* page, std::initializer_list<QWidget*> editables) {
        SetActivePage(page);
        for (QWidget* w : editables)
            w->setEnabled(editable);
    };
    // A descriptor of a PMT or an SDT service: the CA page or the user page.
    auto showDescriptor = [&](const TDescriptorInfo* d, bool caPage) {
        if (!d)
            return;
        // The CA page is used when the caller allows it, which the PMT branches do. NIT and SDT
        // descriptors pass false and go to the general page whatever their tag.
        if (caPage && d->descriptor_tag == 0x09) {
            CA_Descriptor->Show(d);
            SetActivePage(CA_Descriptor);
            CA_Descriptor->SetEditable(editable);
        } else {
            User_Descriptor->Show(d);
            SetActivePage(User_Descriptor);
            User_Descriptor->SetEditable(editable);
        }
    };

    switch (TableKindOf(path[2]->Text())) {
    case TTableKind::Pat: {
        const int at = presentIndex(PatLists[ch], section);
        if (at < 0)
            return;
        TPatInfo* list = PatLists[ch][at];
        if (level == 3) {
            // The transport stream id is kept in a separate list by section position. If that list
            // is shorter, the field is left blank.
            Edit13->SetText(at < int(PatTsIds[ch].size()) ? hex4(PatTsIds[ch][at]) : QString());
            const TPatInfo* network = networkEntry(list);
            // The layout's default PID is only displayed when there is no program-0 entry.
            // Edit3Exit does not add one, so leaving the field stores nothing.
            Edit3->SetText(network ? hex4(network->pid) : Layout.DefaultNetworkPid);
            show(Transport_Stream_ID, {Edit13, Edit3});
        } else if (level == 4) {
            if (TPatInfo* entry = nthProgram(list, path[4]->Index())) {
                Edit4->SetText(dec(entry->program_number));
                Edit12->SetText(hex4(entry->pid));
                show(PATtab, {Edit4, Edit12});
            }
        }
        break;
    }
    case TTableKind::Pmt: {
        TPmtInfo* pmt = presentElement(PmtLists[ch], section);
        if (!pmt)
            return;
        if (level == 3) {
            Edit14->SetText(dec(pmt->program_number));
            Edit16->SetText(hex4(pmt->pcr_pid));
            show(PMTTab, {Edit14, Edit16});
            return;
        }
        // Children of a program are its descriptors followed by its streams. With 2 descriptors,
        // child 1 is a descriptor and child 3 is stream 1.
        const int descriptors = countOf(pmt->descriptors);
        const int child = path[4]->Index();
        if (level == 4 && child < descriptors) {
            showDescriptor(nth(pmt->descriptors, child), true);
        } else if (TStreamInfo* stream = nth(pmt->streams, child - descriptors)) {
            if (level == 4) {
                Edit20->SetText(hex2(stream->stream_type));
                Edit6->SetText(hex4(stream->elementary_pid));
                show(Stream_ID, {Edit6});
                // The hook runs with the page already filled and active, and gets the stream
                // record itself.
                StreamPageShown(stream, ch);
            } else if (level == 5) {
                showDescriptor(nth(stream->descriptors, path[5]->Index()), true);
            }
        }
        break;
    }
    case TTableKind::Cat:
        if (level == 4)
            if (TCatInfo* record = nth(presentElement(CatLists[ch], section), path[4]->Index())) {
                Edit57->SetText(hex4(record->ca_system_id));
                Edit58->SetText(hex4(record->ca_pid));
                QString data;
                // The data is written as two hex digits for each byte, without blanks. The pointer
                // is tested too, so a record with a length but no data gives an empty text.
                for (int i = 0; i < record->private_length && record->private_data; ++i)
                    data += hex2(record->private_data[i]);
                Edit50->SetText(data);
                show(CATTab, {Edit58, Edit50});
            }
        break;
    case TTableKind::NitActual:
    case TTableKind::NitOther: {
        const auto& sections = TableKindOf(path[2]->Text()) == TTableKind::NitActual ? NitActual : NitOther;
        TNitInfo* nit = presentElement(sections[ch], section);
        if (!nit)
            return;
        if (level == 3) {
            Edit19->SetText(hex4(nit->network_id));
            show(NITTab, {Edit19});
            return;
        }
        // The two group nodes at level 4 hold no record of their own and have no page.
        if (level < 5)
            return;
        const int group = path[4]->Index();
        // Group 0 holds the network descriptors. Tag 0x40, the network name, has its own page and
        // all others go to the general one.
        if (level == 5 && group == 0) {
            const TDescriptorInfo* d = nth(nit->descriptors, path[5]->Index());
            if (d && d->descriptor_tag == 0x40) {
                Network_Name->Show(d);
                SetActivePage(Network_Name);
                Network_Name->SetEditable(editable);
            } else {
                showDescriptor(d, false);
            }
        } else if (group == 1) {
            TTsInfo* ts = nth(nit->transport_streams, path[5]->Index());
            if (!ts)
                return;
            // Level 5 is the stream entry itself. Anything deeper is one of its descriptors.
            if (level == 5) {
                TS_ID_Tab->Show(PsiGet16(ts->transport_stream_id), PsiGet16(ts->original_network_id));
                SetActivePage(TS_ID_Tab);
                TS_ID_Tab->SetEditable(editable);
                return;
            }
            const TDescriptorInfo* d = nth(ts->descriptors, path[6]->Index());
            if (!d)
                return;
            // The pages are of different types with the same Show and SetEditable calls, so a
            // generic lambda serves them all. Show comes first, so the page is filled before it
            // appears.
            auto showPage = [&](auto* page) {
                page->Show(d);
                SetActivePage(page);
                page->SetEditable(editable);
            };
            // A delivery descriptor of another length than its 11 bytes (read
            // from a device) is shown as it is, never re-encoded.
            const bool delivery = d->descriptor_tag == 0x43 || d->descriptor_tag == 0x44 || d->descriptor_tag == 0x5A;
            // A delivery descriptor of the wrong length is switched as 0, which matches no case
            // and falls to the general page. A satellite descriptor with 9 bytes, for example, is
            // shown there and not on the satellite page.
            switch (delivery && d->descriptor_length != 11 ? 0 : d->descriptor_tag) {
            case 0x41:
                showPage(service_list_descriptor);
                break;
            case 0x43:
                showPage(satellite_delivery_system_descriptor);
                break;
            case 0x44:
                showPage(cable_delivery_system_descriptor);
                break;
            case 0x5A:
                showPage(terrestrial_delivery_system_descriptor);
                break;
            case 0x83:
                showPage(Logical_Channel_Descriptor);
                break;
            default:
                showDescriptor(d, false);
            }
        }
        break;
    }
    case TTableKind::SdtActual:
    case TTableKind::SdtOther: {
        const auto& sections = TableKindOf(path[2]->Text()) == TTableKind::SdtActual ? SdtActual : SdtOther;
        TSdtInfo* sdt = presentElement(sections[ch], section);
        if (!sdt)
            return;
        if (level == 3) {
            // The same page serves SDT sections and the stream entries of a NIT, since both
            // consist of a stream id and an original network id.
            TS_ID_Tab->Show(PsiGet16(sdt->transport_stream_id), PsiGet16(sdt->original_network_id));
            SetActivePage(TS_ID_Tab);
            TS_ID_Tab->SetEditable(editable);
            return;
        }
        TServiceInfo* service = nth(sdt->services, path[4]->Index());
        if (!service)
            return;
        if (level == 4) {
            Edit1->SetText(dec(service->service_id));
            ComboBox14->SetItemIndex(service->eit_schedule_flag ? 1 : 0);
            ComboBox15->SetItemIndex(service->eit_present_following_flag ? 1 : 0);
            // The stored values 1 to 4 become items 0 to 3, so 4 selects "Running". 0 and values
            // above 4 have no item and leave the combo without a selection.
            const int running = service->running_status - 1;
            ComboBox16->SetItemIndex(running >= 0 && running < ComboBox16->Items.Count() ? running : -1);
            ComboBox17->SetItemIndex(service->free_ca_mode ? 1 : 0);
            show(SDTtab, {Edit1, ComboBox14, ComboBox15, ComboBox16, ComboBox17});
        } else if (level == 5) {
            const TDescriptorInfo* d = nth(service->descriptors, path[5]->Index());
            // Only the service descriptor is split into type, name and provider. The others are
            // shown on the general page.
            if (d && d->descriptor_tag == 0x48) {
                QString name, provider;
                int type = -1;
                psi::DecodeServiceDescriptor(d, name, provider, type);
                ComboBox18->SetItemIndex(psi::ItemIndexByCode(psi::NamedServiceTypeItems(), type, "0x"));
                Edit54->SetText(name);
                Edit55->SetText(provider);
                show(SDT_Descriptor, {ComboBox18, Edit54, Edit55});
            } else {
                showDescriptor(d, false);
            }
        }
        break;
    }
    default:
        break;
    }
}

// ---- showing tables ----

int TTSForm::itemImage(int channel) const {
    // Items of outputs and inputs have different icons, so every Show function takes its image
    // from here.
    return IsOutputChannel(channel) ? TsImageOutputItem : TsImageInputItem;
}

plat::TTreeNode* TTSForm::addItem(plat::TTreeNode* parent, const QString& text, int channel) {
    return psi::AddTreeNode(TSTreeView, parent, text, itemImage(channel), 0);
}

// Adds one section node for each PAT list that is present. Nodes from before are not removed, so
// the caller clears them first.
void TTSForm::ShowPat(int channel) {
    if (channel < 0 || channel >= int(PatLists.size()))
        return;
    for (int i = 0; i < int(PatLists[channel].size()); ++i) {
        TPatInfo* list = PatLists[channel][i];
        if (!list)
            continue;
        // Asked for inside the loop, so an input without a PAT does not get an empty table node.
        plat::TTreeNode* table = TableNode(channel, TTableKind::Pat, true);
        if (!table)
            return;
        // A section without a stored transport stream id is shown with 0.
        const uint32_t tsId = i < int(PatTsIds[channel].size()) ? PatTsIds[channel][i] : 0;
        psi::AddPatListNode(TSTreeView, table, list, tsId, Text("Service_Id"), itemImage(channel));
    }
}

void TTSForm::ShowCat(int channel) {
    if (channel < 0 || channel >= int(CatLists.size()))
        return;
    for (TCatInfo* list : CatLists[channel]) {
        if (!list)
            continue;
        // Found or created at the first list that is present, and simply found again for the next
        // ones.
        plat::TTreeNode* table = TableNode(channel, TTableKind::Cat, true);
        if (!table)
            return;
        psi::AddCatListNode(TSTreeView, table, list, itemImage(channel));
    }
}

int TTSForm::programBox(int channel) const {
    // Output programs and streams get a box when scrambling is chosen per program.
    return ScrambleSelect && IsOutputChannel(channel) ? plat::csUnchecked : plat::csNoBox;
}

void TTSForm::ShowPmt(int channel) {
    if (channel < 0 || channel >= int(PmtLists.size()))
        return;
    for (TPmtInfo* pmt : PmtLists[channel]) {
        if (!pmt)
            continue;
        plat::TTreeNode* table = TableNode(channel, TTableKind::Pmt, true);
        if (!table)
            return;
        // The box state goes in with the node, so a change of ScrambleSelect shows only after the
        // PMT nodes are made again.
        psi::AddPmtNode(TSTreeView, table, pmt, Text("Service_Id"), itemImage(channel), programBox(channel));
    }
}

void TTSForm::ShowSdtActual(int channel) {
    // The same steps as for the PMT: channels outside the list are ignored and null sections get
    // no node.
    if (channel < 0 || channel >= int(SdtActual.size()))
        return;
    for (TSdtInfo* sdt : SdtActual[channel]) {
        if (!sdt)
            continue;
        plat::TTreeNode* table = TableNode(channel, TTableKind::SdtActual, true);
        if (!table)
            return;
        psi::AddSdtNode(TSTreeView, table, sdt, Text("Service_Id"), itemImage(channel));
    }
}

// Shared by both NIT tables; the kind chooses the table node and must belong to the array passed
// in. The expand flag opens the section nodes that were just added.
void TTSForm::showNit(int channel, bool expand, TTableKind kind, const std::vector<PNIT_INFOS>& arrays) {
    if (channel < 0 || channel >= int(arrays.size()))
        return;
    for (TNitInfo* nit : arrays[channel]) {
        if (!nit)
            continue;
        plat::TTreeNode* table = TableNode(channel, kind, true);
        if (!table)
            return;
        plat::TTreeNode* sectionNode = psi::AddNitNode(TSTreeView, table, nit, itemImage(channel));
        if (expand)
            sectionNode->SetExpanded(true);
    }
}

void TTSForm::ShowNitActual(int channel, bool expand) {
    showNit(channel, expand, TTableKind::NitActual, NitActual);
}

void TTSForm::ShowNitOther(int channel, bool expand) {
    showNit(channel, expand, TTableKind::NitOther, NitOther);
}

// Shows the tables in one tree update to avoid repeated redraws. No step removes nodes that are
// there already. SDT_OTHER, NIT_OTHER and the EIT tables are not part of this.
void TTSForm::ShowChannelTables(int channel) {
    TSTreeView->Items.BeginUpdate();
    ShowPat(channel);
    ShowCat(channel);
    ShowPmt(channel);
    ShowSdtActual(channel);
    ShowNitActual(channel, false);
    // Has to follow the PAT, PMT and SDT nodes, whose captions it completes with names found in
    // the SDT.
    RefreshChannelTexts(channel);
    ShowPidList(channel);
    TSTreeView->Items.EndUpdate();
}

// ---- removing and clearing ----

void TTSForm::removeTableNode(int channel, TTableKind kind) {
    // Touches nodes only; the record lists stay as they are. A table that has no node is left at
    // that and is not created for the purpose.
    plat::TTreeNode* node = TableNode(channel, kind, false);
    if (!node)
        return;
    // An output keeps its table nodes.
    if (IsOutputChannel(channel))
        node->DeleteChildren();
    else
        node->Delete();
}

// Each of these fixes the table kind for removeTableNode. To drop the list entries as well, use
// the Clear function of the same table.
void TTSForm::RemovePatNode(int channel) { removeTableNode(channel, TTableKind::Pat); }
void TTSForm::RemovePmtNode(int channel) { removeTableNode(channel, TTableKind::Pmt); }
void TTSForm::RemoveCatNode(int channel) { removeTableNode(channel, TTableKind::Cat); }
void TTSForm::RemoveSdtActualNode(int channel) { removeTableNode(channel, TTableKind::SdtActual); }
void TTSForm::RemoveSdtOtherNode(int channel) { removeTableNode(channel, TTableKind::SdtOther); }
void TTSForm::RemoveNitActualNode(int channel) { removeTableNode(channel, TTableKind::NitActual); }
void TTSForm::RemoveNitOtherNode(int channel) { removeTableNode(channel, TTableKind::NitOther); }
void TTSForm::RemoveEitActualNode(int channel) { removeTableNode(channel, TTableKind::EitActual); }
void TTSForm::RemoveEitActualScheduleNode(int channel) { removeTableNode(channel, TTableKind::EitActualSchedule); }
void TTSForm::RemoveEitOtherNode(int channel) { removeTableNode(channel, TTableKind::EitOther); }
void TTSForm::RemoveEitOtherScheduleNode(int channel) { removeTableNode(channel, TTableKind::EitOtherSchedule); }
void TTSForm::RemovePidListNode(int channel) { removeTableNode(channel, TTableKind::PidList); }

void TTSForm::RemoveChannelTableNodes(int channel) {
    // Covers all twelve table kinds. An output keeps its empty table nodes, while an input is left
    // with the bare channel node.
    RemoveCatNode(channel);
    RemovePatNode(channel);
    RemoveSdtActualNode(channel);
    RemoveSdtOtherNode(channel);
    RemovePmtNode(channel);
    RemoveNitActualNode(channel);
    RemoveNitOtherNode(channel);
    RemoveEitActualNode(channel);
    RemoveEitActualScheduleNode(channel);
    RemoveEitOtherNode(channel);
    RemoveEitOtherScheduleNode(channel);
    RemovePidListNode(channel);
}

namespace {
template <class V>
void clearTable(TTSForm& form, int channel, TTableKind kind, V& arrays) {
    // Unlike removeTableNode this keeps the table node for inputs too and deletes just its
    // children. The nodes go before the entries they stand for.
    if (plat::TTreeNode* node = form.TableNode(channel, kind, false))
        node->DeleteChildren();
    dropAll(arrays, channel);
}
} // namespace

// Each one pairs a table kind with the list of the same table. A wrong pair would empty one table
// on screen and another in memory.
void TTSForm::ClearPat(int channel) { clearTable(*this, channel, TTableKind::Pat, PatLists); }
void TTSForm::ClearCat(int channel) { clearTable(*this, channel, TTableKind::Cat, CatLists); }
void TTSForm::ClearPmt(int channel) { clearTable(*this, channel, TTableKind::Pmt, PmtLists); }
void TTSForm::ClearSdtActual(int channel) { clearTable(*this, channel, TTableKind::SdtActual, SdtActual); }
void TTSForm::ClearSdtOther(int channel) { clearTable(*this, channel, TTableKind::SdtOther, SdtOther); }
void TTSForm::ClearNitActual(int channel) { clearTable(*this, channel, TTableKind::NitActual, NitActual); }
void TTSForm::ClearNitOther(int channel) { clearTable(*this, channel, TTableKind::NitOther, NitOther); }
void TTSForm::ClearEitActual(int channel) { clearTable(*this, channel, TTableKind::EitActual, EitActual); }
void TTSForm::ClearEitActualSchedule(int channel) {
    clearTable(*this, channel, TTableKind::EitActualSchedule, EitActualSchedule);
}
void TTSForm::ClearEitOther(int channel) { clearTable(*this, channel, TTableKind::EitOther, EitOther); }
void TTSForm::ClearEitOtherSchedule(int channel) {
    clearTable(*this, channel, TTableKind::EitOtherSchedule, EitOtherSchedule);
}

void TTSForm::ClearOutputMaps(int channel) {
    // Inputs have no maps. They are indexed by output, so the channel number is reduced by
    // InputCount first.
    if (!IsOutputChannel(channel))
        return;
    const int ordinal = channel - InputCount;
    // The program map has a fixed number of places and is set to zeros, while the PID map is a
    // list and is emptied.
    if (ordinal < int(ProgramMaps.size()))
        ProgramMaps[ordinal].fill(0);
    if (ordinal < int(PidMaps.size()))
        PidMaps[ordinal].clear();
}

void TTSForm::ClearPatTsIds(int channel) {
    // The stream ids are separate from the PAT lists and belong to them by position, so
    // ClearChannelTables drops both.
    dropAll(PatTsIds, channel);
}

// Returns a channel to the state after a build, except for its rate, version and send flags, which
// are not touched. For an input the emptied table nodes stay; RemoveChannelTableNodes takes those
// away.
void TTSForm::ClearChannelTables(int channel) {
    ClearCat(channel);
    ClearPat(channel);
    ClearSdtActual(channel);
    ClearSdtOther(channel);
    ClearPmt(channel);
    ClearNitActual(channel);
    ClearNitOther(channel);
    ClearEitActual(channel);
    ClearEitActualSchedule(channel);
    ClearEitOther(channel);
    ClearEitOtherSchedule(channel);
    ClearOutputMaps(channel);
    ClearPatTsIds(channel);
    // The lines go, and the nodes that show them.
    clearTable(*this, channel, TTableKind::PidList, PidLists);
}

// ---- for the device window ----

void TTSForm::SetRates(const TRateS& rates) {
    // Replaces all rates at once, with whatever size the caller sends. That is why a channel is
    // tested against Rates.size() wherever one is read.
    Rates = rates;
    plat::TTreeNode* node = TSTreeView->Selected();
    if (!node)
        return;
    const int ch = channelOfPath(NodePath(node));
    // Only a channel or table node on the ASI page has a rate to show. In other cases the field is
    // set to "0.000".
    const bool showRate = m_activePage == ASITab && node->Level() >= 1 && ch >= 0 && ch < int(Rates.size());
    Edit2->SetText(showRate ? rateText(Rates[ch]) : QStringLiteral("0.000"));
}

// Both indexes are set, because the tree uses a separate image for a selected node and the icon
// would otherwise change on selection.
void TTSForm::SetChannelImage(int channel, int image) {
    if (plat::TTreeNode* node = ChannelNode(channel)) {
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
    }
}

// Gives the channel number, or a negative code: -1 for no selection, -2 for an input root and -3
// for the output root. Callers must test for these before using the result as an index.
int TTSForm::GetSelectedChannel() const {
    plat::TTreeNode* node = TSTreeView->Selected();
    if (!node)
        return -1;
    if (IsInputRoot(node))
        return -2;
    if (node == m_outputRoot)
        return -3;
    return channelOfPath(NodePath(node));
}

int TTSForm::GetSelectedChannel(int& group) const {
    const int channel = GetSelectedChannel();
    // The group is written for an input root only. In all other cases the caller's variable keeps
    // its value, so it should be set beforehand.
    if (channel == -2) {
        plat::TTreeNode* node = TSTreeView->Selected();
        group = int(std::find(m_inputRoots.begin(), m_inputRoots.end(), node) - m_inputRoots.begin());
    }
    return channel;
}

void TTSForm::ShowSendFlags() {
    plat::TTreeNode* node = TSTreeView->Selected();
    // Without this test the boxes would be changed while another page is shown or while a root,
    // which has no flags, is selected.
    if (m_activePage != ASITab || !node || node->Level() < 1)
        return;
    const int ch = channelOfPath(NodePath(node));
    if (!IsOutputChannel(ch))
        return;
    CheckBox2->SetChecked(SendSdt[ch - InputCount]);
    CheckBox3->SetChecked(SendNit[ch - InputCount]);
}

// ---- ASI page ----

void TTSForm::ASITabShow() {
    // Called from SetActivePage each time the page is activated. With no selection the field keeps
    // its text.
    plat::TTreeNode* node = TSTreeView->Selected();
    if (!node)
        return;
    // A root has no rate of its own and gets -1, which leads to "0.000".
    const int ch = node->Level() == 0 ? -1 : channelOfPath(NodePath(node));
    Edit2->SetText(ch >= 0 && ch < int(Rates.size()) ? rateText(Rates[ch]) : QStringLiteral("0.000"));
}

void TTSForm::Edit2Exit() {
    // The rate goes to the channel that is selected now. TSTreeViewChanging moves the focus before
    // the selection changes, so this still is the channel whose rate was edited.
    const int ch = selectedNodeChannel();
    if (ch < 0 || ch >= int(Rates.size()))
        return;
    bool ok = false;
    // Blanks around the number are accepted. The untrimmed text is kept for the error message, so
    // it shows just what was typed.
    const QString text = Edit2->Text();
    const double value = text.trimmed().toDouble(&ok);
    // The conversion error reaches the application's exception handler; the
    // stored rate stays.
    if (!ok)
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid floating point value");
    Rates[ch] = value;
}

void TTSForm::CheckBox1Click() {
    // The member is updated even without Glob, so the setting works for this session and is merely
    // not passed on.
    AutoSort = CheckBox1->Checked();
    if (Glob)
        Glob->SetOrderByServiceId(AutoSort);
}

void TTSForm::CheckBox2Click() {
    // The flag is stored for the output under the selected node. If an input, a root or nothing is
    // selected, the click changes no flag.
    const int ch = selectedNodeChannel();
    if (IsOutputChannel(ch))
        SendSdt[ch - InputCount] = CheckBox2->Checked();
}

void TTSForm::CheckBox3Click() {
    // Works like the SDT flag above, in a list of its own that is also counted from the first
    // output.
    const int ch = selectedNodeChannel();
    if (IsOutputChannel(ch))
        SendNit[ch - InputCount] = CheckBox3->Checked();
}

void TTSForm::CheckBox4Click() {
    // PMT flags belong to inputs and are indexed by the channel directly, without subtracting
    // InputCount.
    const int ch = selectedNodeChannel();
    if (ch >= 0 && ch < InputCount && ch < int(SendPmt.size()))
        SendPmt[ch] = CheckBox4->Checked();
}

void TTSForm::Label27DblClick() {
    // Works only in layouts that allow it. The box is not hidden again here, so it stays visible
    // once shown.
    if (Layout.SendPmtLabel)
        CheckBox4->setVisible(true);
}
