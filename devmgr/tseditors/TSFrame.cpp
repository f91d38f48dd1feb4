/*
 * Builds and runs the editor of one output's stream tables: a tree of CAT, PMT and NIT nodes
 * beside a page of fields for the selected node. Selecting a node makes TSTreeViewChange keep it
 * in m_pageNode and fill a page while m_filling is set; the commit handlers later use m_pageNode
 * to find the record they write. Records are held in m_data by node, while descriptors and
 * transport streams are found by the node's index, so tree and lists must change together. PID and
 * program number checks work on a TOutputView gathered from the tree.
 */
#include "devmgr/tseditors/TSFrame.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "platform/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>

namespace {

const QString kSdtDescriptors = QStringLiteral("SDT_Descriptors");
const QString kPmtDescriptors = QStringLiteral("PMT_Descriptors");
const QString kNetworkDescriptors = QStringLiteral("Network_Descriptors");
const QString kTsDescriptors = QStringLiteral("Transport_Stream_Descriptors");
const QString kTsIdPrefix = QStringLiteral("transport_stream_id:");

QString hex2(int v) {
    return hd::ToHex(uint8_t(v), 2);
}
QString hex4(uint16_t v) {
    return hd::ToHex(v, 4);
}
QString hex4(const uint8_t (&b)[2]) {
    return hex4(PsiGet16(b));
}

// Counts from 0. A position past the end gives null, and so does a negative n, which skips the
// loop and fails the last test. With three records, n = 2 gives the last one and n = 3 gives null.
template <class T>
T* nth(T* list, int n) {
    for (; list && n > 0; --n)
        list = list->next;
    return n == 0 ? list : nullptr;
}

// Unlinks the n-th record of a list; null when there is none.
template <class T>
T* unlinkNth(T*& head, int n) {
    // at points to the link itself, first the head and then a next field, so taking out the first
    // record needs no special case. n must not be negative: the loop would not run and the first
    // record would be taken.
    T** at = &head;
    for (; *at && n > 0; --n)
        at = &(*at)->next;
    T* found = *at;
    if (found) {
        *at = found->next;
        // The record leaves as a list of one. N3Click passes it to list-freeing calls, and a link
        // left in place would lead them to records still in use.
        found->next = nullptr;
    }
    return found;
}

// Walks the links to the null one at the end, so an empty list simply gets the record as its head.
// The record's own next should be null, or its followers join the list too.
template <class T>
void append(T*& head, T* record) {
    T** at = &head;
    while (*at)
        at = &(*at)->next;
    *at = record;
}

// Finds the first descriptor with tag 0x48, the DVB service descriptor, which carries the type and
// both names. A null service gives null as well.
const TDescriptorInfo* serviceDescriptor(const TServiceInfo* s) {
    for (const TDescriptorInfo* d = s ? s->descriptors : nullptr; d; d = d->next)
        if (d->descriptor_tag == 0x48)
            return d;
    return nullptr;
}

// True as soon as one record carries one of the tags; an empty list gives false.
bool hasTag(const TDescriptorInfo* list, std::initializer_list<int> tags) {
    for (; list; list = list->next)
        for (int t : tags)
            if (list->descriptor_tag == t)
                return true;
    return false;
}

QIcon squareImage(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(colour);
    return QIcon(pm);
}

} // namespace

const std::vector<plat::TranslatedText>& TSFrameTexts() {
    // Built on the first call and shared by later ones. Controls and messages name these entries
    // by key, so a renamed key must change at its users too. The %d in Node1 is swapped by a text
    // replace in AddOutputNode, not by a format call.
    static const std::vector<plat::TranslatedText> texts = {
        {"OutStr", "输出通道 ", "Output Channel "},
        {"Node1", "输入%d:", "Enter%d:"},
        {"isint", "请输入正确的整数 ！", "Please enter the correct integer !"},
        {"isinteger", "请输入正确的Pid！", "Please enter the correct Pid!"},
        {"ishave", "您输入的Pid已经重复！", "Pid you entered has been repeated!"},
        {"ProHave", "您输入的节目号已经重复！", "Program No you entered has been repeated!"},
        {"Repeat", "重复，请输入其他数值！", "Repeat,please set other value !"},
        {"input", "请输入正确的数值！", "please input correct value !"},
        {"change_tag", "除非码流特殊，一般情况下请不要修改这个值！", "Chang this value when special TS only!"},
        {"ReadProgram", "读取节目", "Read Program"},
        {"SendProgram", "发送节目信息", "Send Program Info"},
        {"InsertTdt", "插入TDT", "Insert TDT"},
        {"InsertTot", "插入TOT", "Insert TOT"},
        {"AllowEdit", "允许编辑", "Allow to edit"},
        {"N1", "添加 NIT (&A)", "Add NIT (&A)"},
        {"AddTSA1", "添加 TS (&A)", "Add TS (&A)"},
        {"Add2", "添加 Network Name (&N)", "Add Network Name (&N)"},
        {"Add1", "添加 Private Descriptor (&A)", "Add Private Descriptor (&A)"},
        {"AddCable", "添加 Cable Delivery System Descriptor (&C)", "Add Cable Delivery System Descriptor (&C)"},
        {"AddSatellite", "添加 Satellite Delivery System Descriptor (&S)",
         "Add Satellite Delivery System Descriptor (&S)"},
        {"AddTerrestrial", "添加 Terrestrial Delivery System Descriptor (&T)",
         "Add Terrestrial Delivery System Descriptor (&T)"},
        {"AddServiceList", "添加 Service List Descriptor (&E)", "Add Service List Descriptor (&E)"},
        {"AddLogical", "添加 Logical Channel Descriptor Add Logical Channel Descriptor (&L)",
         "Add Logical Channel Descriptor Add Logical Channel Descriptor (&L)"},
        {"N3", "删除(&D)", "Delete (&D)"},
    };
    return texts;
}

// ---- progress strip ----

TFormMuxProgressBar::TFormMuxProgressBar(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FormMuxProgressBar");
    setFixedSize(600, 49);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    Label1 = new QLabel(this);
    Panel2 = new QLabel(this);
    Panel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(pal);
    Panel2->setPalette(pal);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Panel2, 0, 1);
    grid->addWidget(ProgressBar1, 1, 0, 1, 2, Qt::AlignBottom);
}

void TFormMuxProgressBar::ShowProgress(int maximum, int minimum, const QString& text, int position) {
    // The strip is placed only when it comes out of hiding, over the main window, else over its
    // parent, else on the primary screen. Later steps leave it where it is.
    if (isHidden()) {
        QWidget* main = Glob && Glob->Main() ? static_cast<QWidget*>(Glob->Main()) : parentWidget();
        const QRect area = main ? QRect(main->mapToGlobal(QPoint(0, 0)), main->size())
                                : (QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect());
        // Half the strip's fixed size is taken off the centre point, 300 across and 24 down, so
        // the strip itself is centred and not its corner.
        move(area.center() - QPoint(width() / 2, height() / 2));
        show();
    }
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setMinimum(minimum);
    ProgressBar1->setValue(position);
    Panel2->setText(QStringLiteral("%1/%2").arg(position).arg(maximum));
    Label1->setText(text);
    repaint();
    // Events run here, so the editor and this strip may be gone when the call returns. Nothing may
    // touch a member after it; AllocateOutputPids tests its own pointer before going on.
    plat::processMessages();
}

// ---- creation ----

TTS_TFrom::TTS_TFrom(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Mux 4 Out"));
    siLang_TS_TFrom.add(TSFrameTexts());
    siLang_TS_TFrom.add(TSFrameUploadTexts());
    // Language 1 keeps its number and all others become 2. Without Glob the translator stays as it
    // was created.
    if (Glob)
        siLang_TS_TFrom.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    ProgramSelections.fill(0xFF);
    CatSelections.fill(0xFF);
    // Held by a raw pointer from here to the destructor, which frees it.
    OutputSdt = new TSdtInfo{};
    PsiSet16(OutputSdt->transport_stream_id, TransportStreamId);
    CreateControls();
    ProgressWindow = std::make_unique<TFormMuxProgressBar>(this);
    Timer1 = new plat::TTimer(this, 30000, false);
    Timer1->OnTimer = [this] { Timer1Timer(); };
}

TTS_TFrom::~TTS_TFrom() {
    // The tree is a child widget and is deleted only after this body, when the editor's members
    // are already gone. With the handlers cleared, a change it reports while being torn down
    // cannot call into them.
    TSTreeView->OnChange = nullptr;
    TSTreeView->OnChanging = nullptr;
    TSTreeView->OnStateChange = nullptr;
    FreeSdt(OutputSdt);
}

QWidget* TTS_TFrom::addPage(QWidget* page, const QString& name) {
    page->setObjectName(name);
    PageControl4->addTab(page, name);
    return page;
}

QList<QWidget*> TTS_TFrom::Pages() const {
    QList<QWidget*> pages;
    for (int i = 0; i < PageControl4->PageCount(); ++i)
        pages << PageControl4->Pages(i);
    return pages;
}

QWidget* TTS_TFrom::ActivePage() const {
    return m_activePage;
}

void TTS_TFrom::setActivePage(QWidget* page) {
    // ActivePage answers from this field, so page changes must go through here; switching the page
    // control alone would leave the field behind.
    m_activePage = page;
    PageControl4->SetActivePage(page);
}

void TTS_TFrom::filterKeys(plat::TEdit* edit, Keys keys, std::function<void()> commit) {
    psi::FilterKeys(edit, keys, std::move(commit));
}

namespace {

// Input and output field side by side on one row of a page.
struct PairRows {
    QGridLayout* grid;
    int row = 0;
    explicit PairRows(QWidget* page) : grid(new QGridLayout(page)) {}
    // Creates both fields and hands them back through the references. The input side is disabled
    // because it only shows what was read; the output side starts enabled. The row advances with
    // the last widget, so caption and both fields share one row.
    void pair(const QString& caption, plat::TEdit*& in, plat::TEdit*& out, int maxLength) {
        grid->addWidget(new QLabel(caption, grid->parentWidget()), row, 0);
        in = new plat::TEdit(grid->parentWidget());
        in->SetMaxLength(maxLength);
        in->setEnabled(false);
        out = new plat::TEdit(grid->parentWidget());
        out->SetMaxLength(maxLength);
        grid->addWidget(in, row, 1);
        grid->addWidget(out, row++, 2);
    }
    void pair(const QString& caption, plat::TComboBox*& in, plat::TComboBox*& out, const QStringList& items) {
        grid->addWidget(new QLabel(caption, grid->parentWidget()), row, 0);
        in = new plat::TComboBox(grid->parentWidget());
        out = new plat::TComboBox(grid->parentWidget());
        for (plat::TComboBox* c : {in, out}) {
            c->SetStyle(plat::TComboBox::csDropDownList);
            c->Items.Assign(items);
        }
        in->setEnabled(false);
        grid->addWidget(in, row, 1);
        grid->addWidget(out, row++, 2);
    }
    void heading(const QString& text) {
        grid->addWidget(new QLabel(text, grid->parentWidget()), row++, 0, 1, 3);
    }
    void finish() {
        // row already points to the next free line, so the stretch falls below the last pair and
        // keeps the fields together at the top.
        grid->setRowStretch(row + 1, 1);
        grid->setColumnStretch(3, 1);
    }
};

} // namespace

// The order matters in places: the tree's draw handler must exist before the service list takes it
// over, the ASI page's buttons before other pages forward to them, and all pages before their tabs
// are hidden at the end.
void TTS_TFrom::CreateControls() {
    plat::Translator& t = siLang_TS_TFrom;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    layout->addWidget(split);

    PngImageList1 = plat::TImageList({squareImage(QColor(200, 200, 200)), squareImage(QColor(150, 150, 150)),
                                      squareImage(QColor(60, 110, 200)), squareImage(QColor(240, 200, 80)),
                                      squareImage(QColor(60, 170, 80)), squareImage(QColor(200, 70, 60))});
    TSTreeView = new plat::TCheckTree(split);
    TSTreeView->setObjectName("TSTreeView");
    TSTreeView->SetImages(&PngImageList1);
    TSTreeView->OnChanging = [this](plat::TTreeNode* node, bool& allow) { TSTreeViewChanging(node, allow); };
    TSTreeView->OnChange = [this](plat::TTreeNode* node) { TSTreeViewChange(node); };
    TSTreeView->OnStateChange = [this](plat::TTreeNode* node) { TSTreeViewStateChange(node); };
    TSTreeView->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                          plat::TNodeDraw& draw) { TSTreeViewCustomDrawItem(node, state, draw); };
    TSTreeView->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    auto item = [&](QAction*& action, const char* key, std::function<void()> click) {
        action = PopupMenu1->addAction(QString());
        action->setObjectName(key);
        t.bind(action, key);
        // The handler keeps its own copy of click, because the parameter ends when this helper
        // returns.
        QObject::connect(action, &QAction::triggered, this, [click] { click(); });
    };
    item(N1, "N1", [this] { N1Click(); });
    item(AddTSA1, "AddTSA1", [this] { AddTSA1Click(); });
    item(Add2, "Add2", [this] { Add2Click(); });
    item(Add1, "Add1", [this] { Add1Click(); });
    item(AddCabledeliverysystemdescriptor1, "AddCable", [this] { AddDescriptorClick(0x44); });
    item(AddSatelliteDeliverySystemDescriptor1, "AddSatellite", [this] { AddDescriptorClick(0x43); });
    item(AddSatelliteDeliverySystemDescriptorS1, "AddTerrestrial", [this] { AddDescriptorClick(0x5A); });
    item(AddServicelistdescriptor1, "AddServiceList", [this] { AddDescriptorClick(0x41); });
    item(AddLogical_Channel_Descriptor, "AddLogical", [this] { AddDescriptorClick(0x83); });
    item(N3, "N3", [this] { N3Click(); });
    // PopupMenu1Popup first decides which actions fit the node under the mouse. If none is left
    // visible, as on empty ground, no menu opens at all.
    QObject::connect(TSTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu1Popup(p);
        bool any = false;
        for (QAction* a : PopupMenu1->actions())
            any = any || a->isVisible();
        if (any)
            PopupMenu1->popup(TSTreeView->viewport()->mapToGlobal(p));
    });

    PageControl4 = new plat::TPageControl(split);
    PageControl4->setObjectName("PageControl4");
    split->setStretchFactor(1, 1);

    // Puts both buttons in one row and returns them through the references. The caller passes
    // r.row++, so the page goes on in the next row.
    auto readSend = [&](QWidget* page, QGridLayout* grid, int row, plat::TButton*& read, plat::TButton*& send) {
        read = new plat::TButton(page);
        t.bind(read, "ReadProgram");
        send = new plat::TButton(page);
        t.bind(send, "SendProgram");
        grid->addWidget(read, row, 1);
        grid->addWidget(send, row, 2);
    };

    // ASI
    {
        ASITab = addPage(new QWidget, "ASITab");
        psi::TPageRows r(ASITab);
        Edit10 = r.edit("Original_Network_ID", 4, {}, true);
        Edit10->SetText("0000");
        Edit9 = r.edit("Transport_Stream_ID", 4, {}, true);
        Edit9->SetText("0001");
        Edit15 = r.edit("Rate", 10);
        Edit15->SetText("38014");
        r.label("Kbps", 2);
        CheckBox1 = new plat::TCheckBox(ASITab);
        t.bind(CheckBox1, "InsertTdt");
        CheckBox2 = new plat::TCheckBox(ASITab);
        t.bind(CheckBox2, "InsertTot");
        r.grid->addWidget(CheckBox1, r.row, 0);
        r.grid->addWidget(CheckBox2, r.row++, 1);
        Edit4 = r.edit("Time difference(h)", 3, "-24--24");
        Edit4->SetText(QString::number(Glob ? Glob->GetDateDif() : 0));
        readSend(ASITab, r.grid, r.row++, Button1, Button2);
        Button12 = new plat::TButton(ASITab);
        Button12->setVisible(false);
        r.finish();
        // The same commit goes to the key filter and to OnExit, so it can run twice for one edit.
        // A commit must therefore stand a second run, in which it meets the text it has just
        // stored.
        filterKeys(Edit10, Keys::Hex, [this] { Edit10Commit(); });
        Edit10->OnExit = [this] { Edit10Commit(); };
        filterKeys(Edit9, Keys::Hex, [this] { Edit9Commit(); });
        Edit9->OnExit = [this] { Edit9Commit(); };
        // This field gets no commit in its key filter; the rate is stored only when the field is
        // left.
        filterKeys(Edit15, Keys::Digits, nullptr);
        Edit15->OnExit = [this] { Edit15Exit(); };
        filterKeys(Edit4, Keys::DigitsMinus, [this] { Edit4Commit(); });
        Edit4->OnExit = [this] { Edit4Commit(); };
    }
    // PMT
    {
        PMTTab = addPage(new QWidget, "PMTTab");
        PairRows r(PMTTab);
        r.heading("PAT");
        r.pair("Program No.", Edit38, Edit47, 5);
        r.pair("Program_Map_PID", Edit39, Edit48, 4);
        r.heading("PMT");
        r.pair("PCR_PID", Edit40, Edit49, 4);
        r.heading("SDT");
        r.pair("EIT_schedule_flag", ComboBox9, ComboBox14, {"No", "Yes"});
        r.pair("EIT_present_following_flag", ComboBox10, ComboBox15, {"No", "Yes"});
        // The order of the items is part of the data: showService takes 1 from running_status to
        // get the index and SdtFieldChange adds it again. Stop is index 0 and status 1, Running is
        // index 3 and status 4.
        r.pair("Running_status", ComboBox11, ComboBox16, {"Stop", "Run after a moment", "PauseRunning", "Running"});
        r.pair("Free_CA_mode", ComboBox12, ComboBox17, {"Free", "Scramble"});
        r.pair("Service_Type", ComboBox13, ComboBox18, psi::NamedServiceTypeItems());
        r.pair("Service_Name", Edit45, Edit54, 20);
        r.pair("Provider_Name", Edit46, Edit55, 20);
        readSend(PMTTab, r.grid, r.row++, Button15, Button11);
        r.finish();
        filterKeys(Edit47, Keys::Digits, [this] { Edit47Commit(); });
        Edit47->OnExit = [this] { Edit47Commit(); };
        filterKeys(Edit48, Keys::Hex, [this] { Edit48Commit(); });
        Edit48->OnExit = [this] { Edit48Commit(); };
        filterKeys(Edit49, Keys::Hex, [this] { Edit49Commit(); });
        Edit49->OnExit = [this] { Edit49Commit(); };
        for (plat::TComboBox* c : {ComboBox14, ComboBox15, ComboBox16, ComboBox17, ComboBox18})
            c->OnChange = [this, c] { SdtFieldChange(c); };
        Edit54->OnChange = [this] { ServiceNamesChange(); };
        Edit55->OnChange = [this] { ServiceNamesChange(); };
    }
    // CAT
    {
        CATTab = addPage(new QWidget, "CATTab");
        PairRows r(CATTab);
        r.pair("CA_System_ID", Edit57, Edit1, 4);
        // pair() leaves the output side enabled, but no commit stores this field, so it is shown
        // only.
        Edit1->setEnabled(false);
        r.pair("EMM_PID", Edit58, Edit2, 4);
        // 510 hex digits are 255 bytes, the limit Edit3Commit checks and the most a one-byte
        // length can hold.
        r.pair("Private_Data", Edit50, Edit3, 510);
        readSend(CATTab, r.grid, r.row++, Button3, Button6);
        r.finish();
        filterKeys(Edit2, Keys::Hex, [this] { Edit2Commit(); });
        Edit2->OnExit = [this] { Edit2Commit(); };
        filterKeys(Edit3, Keys::Hex, [this] { Edit3Commit(); });
        Edit3->OnExit = [this] { Edit3Commit(); };
    }
    // NIT
    {
        NITTab = addPage(new QWidget, "NITTab");
        psi::TPageRows r(NITTab);
        Edit18 = r.edit("Network_ID", 4, {}, true);
        Edit19 = r.edit("Original_Network_ID", 4, {}, true);
        Edit18->SetReadOnly(true);
        Edit19->SetReadOnly(true);
        readSend(NITTab, r.grid, r.row++, Button7, Button8);
        r.finish();
    }
    // Stream
    {
        Stream_ID = addPage(new QWidget, "Stream_ID");
        PairRows r(Stream_ID);
        r.pair("Stream_Type", Edit20, Edit21, 2);
        Edit21->SetReadOnly(true);
        r.pair("Elementary_PID", Edit6, Edit7, 4);
        readSend(Stream_ID, r.grid, r.row++, Button9, Button10);
        r.finish();
        filterKeys(Edit7, Keys::Hex, [this] { Edit7Commit(); });
        Edit7->OnExit = [this] { Edit7Commit(); };
    }
    // The shared descriptor pages.
    DescriptorPages = std::make_unique<psi::TNitDescriptorPages>(t, PageControl4,
                                                                 psi::TNitDescriptorPages::TServiceTypes::EveryCode);
    // Looks the descriptor up from m_pageNode at each call. A stored pointer would dangle once
    // N3Click frees the record.
    DescriptorPages->Descriptor = [this] { return selectedDescriptor(); };
    DescriptorPages->Message = [this](const QString& key) { ShowMessage(key); };
    Network_Name = DescriptorPages->NetworkName;
    Edit22 = Network_Name->NameEdit;
    User_Descriptor = DescriptorPages->User;
    Edit44 = User_Descriptor->TagEdit;
    Edit31 = User_Descriptor->DataEdit;
    filterKeys(Edit44, Keys::Hex, [this] { TagCommit(Edit44); });
    Edit44->OnExit = [this] { TagCommit(Edit44); };
    TS_ID_Tab = DescriptorPages->TsId;
    Edit32 = TS_ID_Tab->TsIdEdit;
    Edit33 = TS_ID_Tab->OriginalNetworkIdEdit;
    filterKeys(Edit32, Keys::Hex, [this] { Edit32Commit(); });
    Edit32->OnExit = [this] { Edit32Commit(); };
    filterKeys(Edit33, Keys::Hex, [this] { Edit33Commit(); });
    Edit33->OnExit = [this] { Edit33Commit(); };
    cable_delivery_system_descriptor = DescriptorPages->Cable;
    satellite_delivery_system_descriptor = DescriptorPages->Satellite;
    terrestrial_delivery_system_descriptor = DescriptorPages->Terrestrial;
    service_list_descriptor = DescriptorPages->ServiceList;
    service_list_descriptor->ServiceList->SetImages(&PngImageList1);
    // Takes the tree's draw handler as it is now, so it must already have been set above. Both
    // trees then look alike.
    service_list_descriptor->ServiceList->OnCustomDrawItem = TSTreeView->OnCustomDrawItem;
    Logical_Channel_Descriptor = DescriptorPages->LogicalChannels;
    // The pages' controls run this editor's handlers.
    Edit22->OnChange = [this] { Edit22Change(); };
    service_list_descriptor->AddButton->OnClick = [this] { Button4Click(); };
    service_list_descriptor->DelButton->OnClick = [this] { Button5Click(); };
    service_list_descriptor->ServiceList->OnChange = [this](plat::TTreeNode*) { ServiceListChange(); };
    Logical_Channel_Descriptor->AddButton->OnClick = [this] { Button13Click(); };
    Logical_Channel_Descriptor->DelButton->OnClick = [this] { Button14Click(); };
    CA_Descriptor = new psi::TCaDescriptorPage(t);
    addPage(CA_Descriptor, "CA_Descriptor");
    {
        Edit8 = CA_Descriptor->SystemIdEdit;
        Edit5 = CA_Descriptor->PidEdit;
        Edit11 = CA_Descriptor->PrivateDataEdit;
        auto* grid = static_cast<QGridLayout*>(CA_Descriptor->layout());
        // The first free row, read once before adding, since each widget put there could raise the
        // count.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel("Descriptor_Tag", CA_Descriptor), row, 0);
        Edit12 = new plat::TEdit(CA_Descriptor);
        Edit12->SetMaxLength(2);
        // Starts locked. The tag opens for editing only when the page is editable and CheckBox3 is
        // ticked, as TSTreeViewChange and CheckBox3Click arrange.
        Edit12->setEnabled(false);
        grid->addWidget(Edit12, row, 1);
        CheckBox3 = new plat::TCheckBox(CA_Descriptor);
        t.bind(CheckBox3, "AllowEdit");
        grid->addWidget(CheckBox3, row, 2);
        CheckBox3->OnClick = [this] { CheckBox3Click(); };
        filterKeys(Edit12, Keys::Hex, [this] { TagCommit(Edit12); });
        Edit12->OnExit = [this] { TagCommit(Edit12); };
        // The three fields share one commit because system id, PID and private data are written to
        // the descriptor in one go.
        for (plat::TEdit* e : {Edit8, Edit5, Edit11}) {
            filterKeys(e, Keys::Hex, [this] { CaDescriptorCommit(); });
            e->OnExit = [this] { CaDescriptorCommit(); };
        }
    }

    // The other pages' read and send buttons stand for the ASI page's.
    for (plat::TButton* b : {Button15, Button3, Button7, Button9})
        b->OnClick = [this] { Button1->Click(); };
    for (plat::TButton* b : {Button11, Button6, Button8, Button10})
        b->OnClick = [this] { Button2->Click(); };

    // The tabs are hidden because the selected tree node decides the page. A page added after this
    // loop would keep its tab visible.
    for (QWidget* p : Pages())
        PageControl4->SetTabVisible(p, false);
    setActivePage(ASITab);
}

// ---- the tree ----

void TTS_TFrom::AddOutputNode(int inputCount) {
    plat::TTreeNode* root = TSTreeView->Items.AddChild(nullptr, Text("OutStr") + QString::number(OutputIndex + 1));
    root->SetStateIndex(0);
    root->SetImageIndex(OutImageRoot);
    root->SetSelectedIndex(OutImageRoot);
    for (const char* group : {"CAT", "PMT", "NIT"})
        AddChildNode(root, QString::fromLatin1(group), OutImageGroup);
    // GroupNode searches the tree's first root, so this finds the new group only if the tree was
    // empty before the call.
    plat::TTreeNode* pmt = GroupNode("PMT");
    for (int i = 0; i < inputCount; ++i) {
        // The numbers shown start at 1, the indexes at 0: input 0 is captioned "Enter1:" in
        // English.
        plat::TTreeNode* input = AddChildNode(pmt, Text("Node1").replace("%d", QString::number(i + 1)), OutImageRoot);
        // Data carries the index itself in the shape of a pointer. It must not be followed or
        // freed.
        input->SetData(reinterpret_cast<void*>(intptr_t(i)));
    }
    root->SetExpanded(true);
}

plat::TTreeNode* TTS_TFrom::RootNode() const {
    return TSTreeView->Items.GetFirstNode();
}

// Groups are found by caption. That works in both languages because AddOutputNode writes CAT, PMT
// and NIT untranslated, and it must stay so. Null before the root exists.
plat::TTreeNode* TTS_TFrom::GroupNode(const QString& text) const {
    plat::TTreeNode* root = RootNode();
    for (int i = 0; root && i < root->Count(); ++i)
        if (root->Item(i)->Text() == text)
            return root->Item(i);
    return nullptr;
}

plat::TTreeNode* TTS_TFrom::InputNode(int input) const {
    plat::TTreeNode* pmt = GroupNode("PMT");
    return pmt ? pmt->Item(input) : nullptr;
}

plat::TTreeNode* TTS_TFrom::AddChildNode(plat::TTreeNode* parent, const QString& text, int image) {
    plat::TTreeNode* node = TSTreeView->Items.AddChild(parent, text);
    // A negative image takes the parent's, so a new node matches the used or unused look of its
    // branch. Without a parent it starts as not in use.
    const int i = image >= 0 ? image : (parent ? parent->ImageIndex() : OutImageNotInUse);
    node->SetStateIndex(0);
    node->SetImageIndex(i);
    node->SetSelectedIndex(i);
    return node;
}

void TTS_TFrom::SetNodeData(plat::TTreeNode* node, std::unique_ptr<TOutputNodeData> data) {
    // The node gets the bare pointer and m_data the ownership. The node's pointer is switched
    // first, so it does not point at an earlier record when the map frees that one.
    node->SetData(data.get());
    m_data[node] = std::move(data);
}

void TTS_TFrom::DeleteNode(plat::TTreeNode* node) {
    if (!node)
        return;
    // The whole branch is listed while it still stands, because the nodes' addresses are the keys
    // of m_data and Delete takes the nodes away.
    std::vector<const plat::TTreeNode*> gone;
    std::function<void(const plat::TTreeNode*)> walk = [&](const plat::TTreeNode* n) {
        gone.push_back(n);
        for (int i = 0; i < n->Count(); ++i)
            walk(n->Item(i));
    };
    walk(node);
    // With the page's node gone, KindOf answers None and the commits find no record, so a field
    // left during or after the deletion stores nothing.
    if (m_pageNode && std::find(gone.begin(), gone.end(), m_pageNode) != gone.end())
        m_pageNode = nullptr;
    // The nodes go before their data, so nothing they fire reaches freed records.
    std::vector<std::unique_ptr<TOutputNodeData>> data;
    // The records move out of the map but stay alive until this method returns. During Delete,
    // lookups such as ProgramDataOf already give null for these nodes, while pointers held by the
    // nodes still lead to live records.
    for (const plat::TTreeNode* n : gone) {
        auto it = m_data.find(n);
        if (it != m_data.end()) {
            data.push_back(std::move(it->second));
            m_data.erase(it);
        }
    }
    node->Delete();
}

void TTS_TFrom::SetImageDeep(plat::TTreeNode* node, int image) {
    if (!node)
        return;
    // Both indexes are set; otherwise the node would change its picture whenever it is selected.
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    for (int i = 0; i < node->Count(); ++i)
        SetImageDeep(node->Item(i), image);
}

// No kind is stored with a node. It follows from the level, the parent's kind, some captions and,
// below a NIT entry, the position. A program's PMT_Descriptors node sits at level 4 under root,
// PMT, input and program, and its children at level 5 are ProgramDescriptor. Changing captions or
// the order of nodes can therefore change what the handlers do.
TOutNode TTS_TFrom::KindOf(const plat::TTreeNode* node) const {
    if (!node)
        return TOutNode::None;
    const int level = node->Level();
    if (level == 0)
        return TOutNode::Root;
    if (level == 1)
        return TOutNode::Group;
    const TOutNode parent = KindOf(node->Parent());
    const QString text = node->Text();
    switch (parent) {
    case TOutNode::Group: {
        // Whatever stands under a group other than PMT or CAT counts as a NIT entry.
        const QString group = node->Parent()->Text();
        return group == "PMT" ? TOutNode::Input : group == "CAT" ? TOutNode::CatEntry : TOutNode::NitEntry;
    }
    case TOutNode::Input: return TOutNode::Program;
    case TOutNode::Program:
        // Only the two exact captions mark descriptor groups; a child with other text is taken for
        // a stream. A new kind of child under a program needs its own test here.
        return text == kSdtDescriptors ? TOutNode::SdtGroup
               : text == kPmtDescriptors ? TOutNode::PmtGroup
                                         : TOutNode::Stream;
    case TOutNode::SdtGroup: return TOutNode::ServiceDescriptor;
    case TOutNode::PmtGroup: return TOutNode::ProgramDescriptor;
    case TOutNode::Stream: return TOutNode::StreamDescriptor;
    // N1Click adds the network descriptors first and the transport streams second, and this test
    // depends on that order.
    case TOutNode::NitEntry: return node->Index() == 0 ? TOutNode::NetworkGroup : TOutNode::TsGroup;
    case TOutNode::NetworkGroup: return TOutNode::NetworkDescriptor;
    case TOutNode::TsGroup: return TOutNode::TsEntry;
    case TOutNode::TsEntry: return TOutNode::TsDescriptor;
    default: return TOutNode::None;
    }
}

// The search starts with the node itself, so a program node finds itself and anything below it
// finds its program. CAT and NIT nodes end in null.
plat::TTreeNode* TTS_TFrom::ProgramNodeOf(plat::TTreeNode* node) const {
    for (plat::TTreeNode* n = node; n; n = n->Parent())
        if (KindOf(n) == TOutNode::Program)
            return n;
    return nullptr;
}

// Gives the 0-based input, or -1 when there is none. CAT entries have no input node above them, so
// their number comes from the caption before the first underscore: a caption starting "2_" gives
// 1. A missing number or one below 1 gives -1.
int TTS_TFrom::InputIndexOf(const plat::TTreeNode* node) const {
    if (KindOf(node) == TOutNode::CatEntry) {
        bool ok = false;
        const int n = node->Text().section('_', 0, 0).toInt(&ok);
        return ok && n >= 1 ? n - 1 : -1;
    }
    // The cast only satisfies ProgramNodeOf's parameter; the node is read, not changed.
    const plat::TTreeNode* program = ProgramNodeOf(const_cast<plat::TTreeNode*>(node));
    return program ? program->Parent()->Index() : -1;
}

ProgramNodeData* TTS_TFrom::ProgramDataOf(const plat::TTreeNode* node) const {
    // Climbing to the program first lets a stream or descriptor node ask for its program's record.
    const plat::TTreeNode* program = ProgramNodeOf(const_cast<plat::TTreeNode*>(node));
    auto it = program ? m_data.find(program) : m_data.end();
    // A node without a record, or with a record of another type, gives null, which the callers
    // test for.
    return it == m_data.end() ? nullptr : dynamic_cast<ProgramNodeData*>(it->second.get());
}

// Works from the stream node or from a descriptor below it. The search stops at the first stream
// node even if that has no record.
StreamNodeData* TTS_TFrom::StreamDataOf(const plat::TTreeNode* node) const {
    for (const plat::TTreeNode* n = node; n; n = n->Parent())
        if (KindOf(n) == TOutNode::Stream) {
            auto it = m_data.find(n);
            return it == m_data.end() ? nullptr : dynamic_cast<StreamNodeData*>(it->second.get());
        }
    return nullptr;
}

CatNodeData* TTS_TFrom::CatDataOf(const plat::TTreeNode* node) const {
    // Unlike the program, stream and NIT lookups this one does not climb, so the node must be the
    // CAT entry itself.
    auto it = node ? m_data.find(node) : m_data.end();
    return it == m_data.end() ? nullptr : dynamic_cast<CatNodeData*>(it->second.get());
}

NitNodeData* TTS_TFrom::NitDataOf(const plat::TTreeNode* node) const {
    for (const plat::TTreeNode* n = node; n; n = n->Parent())
        if (KindOf(n) == TOutNode::NitEntry) {
            auto it = m_data.find(n);
            return it == m_data.end() ? nullptr : dynamic_cast<NitNodeData*>(it->second.get());
        }
    return nullptr;
}

// Returns the address of the list's head, not the first record, so that N3Click can take out the
// first record too. It answers for descriptor nodes only, not for the groups above them, and gives
// null when the record that owns the list is missing.
TDescriptorInfo** TTS_TFrom::descriptorListOf(const plat::TTreeNode* node) const {
    switch (KindOf(node)) {
    case TOutNode::ServiceDescriptor:
        if (ProgramNodeData* p = ProgramDataOf(node))
            return p->OutputService ? &p->OutputService->descriptors : nullptr;
        return nullptr;
    case TOutNode::ProgramDescriptor:
        if (ProgramNodeData* p = ProgramDataOf(node))
            return p->OutputPmt ? &p->OutputPmt->descriptors : nullptr;
        return nullptr;
    case TOutNode::StreamDescriptor:
        if (StreamNodeData* s = StreamDataOf(node))
            return s->Output ? &s->Output->descriptors : nullptr;
        return nullptr;
    case TOutNode::NetworkDescriptor:
        if (NitNodeData* n = NitDataOf(node))
            return n->Nit ? &n->Nit->descriptors : nullptr;
        return nullptr;
    case TOutNode::TsDescriptor:
        // The transport stream is found by the position of the parent node, the descriptor later
        // by the position of the node itself.
        if (NitNodeData* n = NitDataOf(node))
            if (TTsInfo* ts = n->Nit ? nth(n->Nit->transport_streams, node->Parent()->Index()) : nullptr)
                return &ts->descriptors;
        return nullptr;
    default: return nullptr;
    }
}

TDescriptorInfo* TTS_TFrom::DescriptorOf(const plat::TTreeNode* node) const {
    TDescriptorInfo** list = descriptorListOf(node);
    // The n-th child node stands for the n-th record, so index 2 is the third descriptor. Whoever
    // adds or removes one side must do the same to the other at the same place.
    return list ? nth(*list, node->Index()) : nullptr;
}

// Gathers programs and CAT entries in tree order. The ticks are copied as they stand now, while
// the records are pointed to, so a view is to be built afresh after the tree changes and not kept.
TOutputView TTS_TFrom::View() const {
    TOutputView view;
    if (plat::TTreeNode* pmt = GroupNode("PMT"))
        for (int i = 0; i < pmt->Count(); ++i) {
            plat::TTreeNode* input = pmt->Item(i);
            for (int j = 0; j < input->Count(); ++j) {
                plat::TTreeNode* program = input->Item(j);
                TOutputProgram p;
                p.Input = i;
                p.Checked = program->StateIndex() == plat::csChecked;
                p.Data = ProgramDataOf(program);
                // Children also include the descriptor groups, which carry no PID of their own
                // here; only stream nodes with a record are taken.
                for (int k = 0; k < program->Count(); ++k)
                    if (KindOf(program->Item(k)) == TOutNode::Stream)
                        if (StreamNodeData* s = StreamDataOf(program->Item(k)))
                            p.Streams.push_back(s);
                view.Programs.push_back(std::move(p));
            }
        }
    if (plat::TTreeNode* cat = GroupNode("CAT"))
        for (int i = 0; i < cat->Count(); ++i) {
            plat::TTreeNode* entry = cat->Item(i);
            // The input may be -1 here, when the caption carries no usable number.
            view.Cats.push_back({InputIndexOf(entry), entry->StateIndex() == plat::csChecked, CatDataOf(entry)});
        }
    return view;
}

bool TTS_TFrom::IsOutputPidTaken(uint16_t pid, const TPidElement& element) const {
    return View().IsOutputPidTaken(pid, element);
}

void TTS_TFrom::ApplyPidRemap(uint16_t inputPid, uint16_t outputPid, const TPidElement& element) {
    View().ApplyPidRemap(inputPid, outputPid, element);
}

bool TTS_TFrom::IsProgramNumberTaken(uint16_t number, const ProgramNodeData* program) const {
    return View().IsProgramNumberTaken(number, program);
}

void TTS_TFrom::AllocateOutputPids() {
    // The strip lets the window's events run: its device is not removed
    // under it, and the renumbering ends where it stands when the device is
    // to be removed or the editor went away.
    const THandlerHold hold(this);
    // Turns null if the editor is destroyed while events run, which a plain this could not show.
    const QPointer<TTS_TFrom> self(this);
    // Thrown by step to leave the view's renumbering from inside its callback; the catch below
    // ends it, along with any other exception.
    struct Stopped {};
    try {
        TOutputView view = View();
        const int maximum = view.AllocationSteps();
        // The output is shown counted from 1, so OutputIndex 0 reads "1/4".
        const QString text = QStringLiteral("%1/4").arg(OutputIndex + 1);
        int position = 0;
        const auto step = [&] {
            ProgressWindow->ShowProgress(maximum, 0, text, position);
            // Tested after the strip has let events run and before anything more is touched.
            // Leaving() is asked only while the editor still exists.
            if (!self || hold.Leaving())
                throw Stopped{};
        };
        // Shows the strip at 0 before the first renumbering. The callback then raises the position
        // before showing it, so the count follows the work done.
        step();
        view.AllocateOutputPids([&] {
            ++position;
            step();
        });
    } catch (...) {
        // What was renumbered stays; the rest keeps its numbers.
    }
    // If the editor is gone, ProgressWindow went with it, so the method may not even hide the
    // strip.
    if (!self)
        return;
    ProgressWindow->hide();
    plat::processMessages();
}

bool TTS_TFrom::CheckHexRange(const QString& text, int low, int high) {
    // Both ends count as inside. The compare is done in 64 bits, so a large value such as FFFFFFFF
    // is 4294967295 and fails the upper limit instead of turning into -1. Empty text fails.
    const auto v = hd::ParseHex(text.trimmed(), 8);
    return v && !text.trimmed().isEmpty() && qint64(*v) >= low && qint64(*v) <= high;
}

bool TTS_TFrom::CheckIntRange(const QString& text, int low, int high) {
    bool ok = false;
    // Read as a 64-bit number, so a value too big for int is still compared properly: 70000
    // against 65535 is refused, as is text that is not a number.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v >= low && v <= high;
}

bool TTS_TFrom::IsTsIdUsed(const TNitInfo* nit, int id, const TTsInfo* except) const {
    // except lets a record keep its own id while it is being edited. Without a NIT there is
    // nothing to clash with and the answer is false.
    for (const TTsInfo* ts = nit ? nit->transport_streams : nullptr; ts; ts = ts->next)
        if (ts != except && PsiGet16(ts->transport_stream_id) == id)
            return true;
    return false;
}

// ---- tree handlers ----

void TTS_TFrom::TSTreeViewChanging(plat::TTreeNode*, bool&) {
    // A field being edited stores its value before the page changes.
    TSTreeView->setFocus(Qt::OtherFocusReason);
}

void TTS_TFrom::TSTreeViewCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                         plat::TNodeDraw& draw) {
    draw.FontColor = Qt::blue;
    // Selected is tested first, so a node that is selected and focused gets the darker grey. In
    // neither state the brush is left as it came.
    if (state.Selected)
        draw.BrushColor = QColor(194, 194, 194);
    else if (state.Focused)
        draw.BrushColor = QColor(234, 234, 234);
}

void TTS_TFrom::showAsi() {
    // While m_filling is set, the commit handlers that test it return at once, so text written
    // here is not taken for an edit and stored back.
    m_filling = true;
    Edit9->SetText(hex4(TransportStreamId));
    Edit10->SetText(hex4(OriginalNetworkId));
    Edit15->SetText(QString::number(OutputRate));
    m_filling = false;
    setActivePage(ASITab);
}

// Fills the page that fits the node's kind and brings it to the front. A null node stands for the
// tree's first one, and an empty tree shows the ASI page. It is also called directly to refresh a
// page after its records or ticks changed, so it must not depend on the selection having moved.
void TTS_TFrom::TSTreeViewChange(plat::TTreeNode* node) {
    if (!node)
        node = TSTreeView->Items.GetFirstNode();
    // Set before any field is filled, because the commits and the descriptor pages find their
    // record through it.
    m_pageNode = node;
    if (!node) {
        showAsi();
        return;
    }
    m_filling = true;
    const TOutNode kind = KindOf(node);
    switch (kind) {
    case TOutNode::CatEntry: {
        const CatNodeData* c = CatDataOf(node);
        const TCatInfo* in = c ? c->Input : nullptr;
        const TCatInfo* out = c ? c->Output : nullptr;
        // A missing input or output record leaves its fields blank, so no value of the node shown
        // before stays behind.
        Edit57->SetText(in ? hex4(in->ca_system_id) : QString());
        Edit58->SetText(in ? hex4(in->ca_pid) : QString());
        Edit50->SetText(in ? hd::BytesToHex(QByteArrayView(in->private_data, in->private_length)) : QString());
        Edit1->SetText(out ? hex4(out->ca_system_id) : QString());
        Edit2->SetText(out ? hex4(out->ca_pid) : QString());
        Edit3->SetText(out ? hd::BytesToHex(QByteArrayView(out->private_data, out->private_length)) : QString());
        // Output values can be edited only while the entry is ticked. The same rule holds for
        // programs and, through their program, for streams and descriptors.
        enableCatFields(node->StateIndex() == plat::csChecked);
        setActivePage(CATTab);
        break;
    }
    case TOutNode::NitEntry: {
        const NitNodeData* n = NitDataOf(node);
        Edit18->SetText(n && n->Nit ? hex4(n->Nit->network_id) : QString());
        // This is the editor's own OriginalNetworkId, the same for each entry, and not a value
        // read from the entry's NIT.
        Edit19->SetText(hex4(OriginalNetworkId));
        setActivePage(NITTab);
        break;
    }
    case TOutNode::Program:
        // showProgram sets and clears the flag itself, so it is released here before the early
        // return.
        m_filling = false;
        showProgram(node);
        return;
    case TOutNode::Stream: {
        const StreamNodeData* s = StreamDataOf(node);
        Edit20->SetText(s && s->Input ? hex2(s->Input->stream_type) : QString());
        Edit6->SetText(s && s->Input ? hex4(s->Input->elementary_pid) : QString());
        Edit21->SetText(s && s->Output ? hex2(s->Output->stream_type) : QString());
        Edit7->SetText(s && s->Output ? hex4(s->Output->elementary_pid) : QString());
        // A stream has no tick box of its own; the tick of its program decides whether the PID can
        // be edited.
        const plat::TTreeNode* program = ProgramNodeOf(node);
        enableStreamFields(program && program->StateIndex() == plat::csChecked);
        setActivePage(Stream_ID);
        break;
    }
    case TOutNode::TsEntry: {
        const NitNodeData* n = NitDataOf(node);
        const TTsInfo* ts = n && n->Nit ? nth(n->Nit->transport_streams, node->Index()) : nullptr;
        TS_ID_Tab->Show(ts ? PsiGet16(ts->transport_stream_id) : 0, ts ? PsiGet16(ts->original_network_id) : 0);
        // Written over what Show put there, in decimal, because Edit32Commit reads this field as
        // decimal: id 0x0100 appears as 256. The original network id beside it is read as hex.
        Edit32->SetText(ts ? QString::number(PsiGet16(ts->transport_stream_id)) : QString());
        TS_ID_Tab->SetEditable(true);
        setActivePage(TS_ID_Tab);
        break;
    }
    case TOutNode::NetworkDescriptor:
    case TOutNode::TsDescriptor: {
        psi::TDescriptorPage* page =
            DescriptorPages->Show(DescriptorOf(node), kind == TOutNode::NetworkDescriptor);
        page->SetEditable(true);
        setActivePage(page);
        break;
    }
    case TOutNode::ServiceDescriptor:
    case TOutNode::ProgramDescriptor:
    case TOutNode::StreamDescriptor: {
        const TDescriptorInfo* d = DescriptorOf(node);
        const plat::TTreeNode* program = ProgramNodeOf(node);
        const bool editable = program && program->StateIndex() == plat::csChecked;
        // A service descriptor is edited through the fields of the program page, so the selection
        // moves up to the program. m_filling is cleared first, since the new selection can enter
        // this method again and fill that page.
        if (d && d->descriptor_tag == 0x48) {
            m_filling = false;
            TSTreeView->SetSelected(ProgramNodeOf(node));
            return;
        }
        // Tag 0x09 is the CA descriptor, with its own page for system id, PID and data. Other tags
        // in these three places get the page with raw tag and data.
        if (d && d->descriptor_tag == 0x09) {
            CA_Descriptor->Show(d);
            Edit12->SetText(hex2(d->descriptor_tag));
            CA_Descriptor->SetEditable(editable);
            CheckBox3->setEnabled(editable);
            // The tag needs both conditions: the program ticked and editing allowed by CheckBox3.
            Edit12->setEnabled(editable && CheckBox3->Checked());
            setActivePage(CA_Descriptor);
        } else {
            User_Descriptor->Show(d);
            User_Descriptor->SetEditable(editable);
            setActivePage(User_Descriptor);
        }
        break;
    }
    // The root, the groups, the inputs and the descriptor group nodes have no page of their own
    // and fall back to the ASI page.
    default:
        m_filling = false;
        showAsi();
        return;
    }
    m_filling = false;
}

void TTS_TFrom::showService(const TServiceInfo* service, plat::TComboBox* eitSchedule, plat::TComboBox* eitPf,
                            plat::TComboBox* running, plat::TComboBox* freeCa, plat::TComboBox* type,
                            plat::TEdit* name, plat::TEdit* provider) {
    // Flags and names are shown only when the service has its 0x48 descriptor; without one the
    // fields are not touched.
    const TDescriptorInfo* d = serviceDescriptor(service);
    if (!d)
        return;
    eitSchedule->SetItemIndex(service->eit_schedule_flag ? 1 : 0);
    eitPf->SetItemIndex(service->eit_present_following_flag ? 1 : 0);
    // Status 1 to 4 becomes item 0 to 3. Status 0 gives -1, which stands for no item.
    running->SetItemIndex(int(service->running_status) - 1);
    freeCa->SetItemIndex(service->free_ca_mode ? 1 : 0);
    QString serviceName, providerName;
    int serviceType = 0;
    if (psi::DecodeServiceDescriptor(d, serviceName, providerName, serviceType)) {
        // The type is found in the list by its code, as the position of an item does not equal the
        // code.
        type->SetItemIndex(TGlobClass::FindComboIndexByCode(serviceType, type));
        name->SetText(serviceName);
        provider->SetText(providerName);
    }
}

void TTS_TFrom::showProgram(plat::TTreeNode* node) {
    ProgramNodeData* p = ProgramDataOf(node);
    if (!p)
        return;
    // Both services exist from here on.
    if (!p->InputService) {
        // The number is handed over as high and low byte: program 258 is 0x0102 and goes in as 1
        // and 2.
        const uint16_t number = InputProgramNumber(*p);
        p->InputService = CopyServiceList(nullptr, true, uint8_t(number >> 8), uint8_t(number & 0xFF));
    }
    // Must follow the step above, because the output service is made from the input service.
    if (!p->OutputService)
        p->OutputService = CopyServiceList(p->InputService, true, 0, 0);
    m_filling = true;
    // Program numbers are shown in decimal and PIDs in hex, matching how Edit47Commit and
    // commitOutputPid read them.
    Edit38->SetText(p->InputPat ? QString::number(PsiGet16(p->InputPat->program_number)) : QString());
    Edit47->SetText(p->OutputPat ? QString::number(PsiGet16(p->OutputPat->program_number)) : QString());
    Edit39->SetText(p->InputPat ? hex4(p->InputPat->pid) : QString());
    Edit48->SetText(p->OutputPat ? hex4(p->OutputPat->pid) : QString());
    Edit40->SetText(p->InputPmt ? hex4(p->InputPmt->pcr_pid) : QString());
    Edit49->SetText(p->OutputPmt ? hex4(p->OutputPmt->pcr_pid) : QString());
    showService(p->InputService, ComboBox9, ComboBox10, ComboBox11, ComboBox12, ComboBox13, Edit45, Edit46);
    showService(p->OutputService, ComboBox14, ComboBox15, ComboBox16, ComboBox17, ComboBox18, Edit54, Edit55);
    m_filling = false;
    enableProgramFields(node->StateIndex() == plat::csChecked);
    setActivePage(PMTTab);
}

// Disabling does more than grey the fields: Edit47Commit and commitOutputPid return for a disabled
// field, so the output numbers of an unticked program cannot be changed from the page.
void TTS_TFrom::enableProgramFields(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{Edit47, Edit48, Edit49, ComboBox14, ComboBox15, ComboBox16,
                                                      ComboBox17, ComboBox18, Edit54, Edit55})
        w->setEnabled(on);
}

void TTS_TFrom::enableCatFields(bool on) {
    Edit2->setEnabled(on);
    Edit3->setEnabled(on);
}

void TTS_TFrom::enableStreamFields(bool on) {
    Edit7->setEnabled(on);
}

// Applies a tick to the branch it belongs to. A NIT entry excludes its neighbours, a CAT entry
// looks for a free PID, and a program looks for a free number and free PIDs. Nodes of other kinds
// lose their box.
void TTS_TFrom::TSTreeViewStateChange(plat::TTreeNode* node) {
    if (!node)
        return;
    const bool checked = node->StateIndex() == plat::csChecked;
    switch (KindOf(node)) {
    case TOutNode::NitEntry:
        SetImageDeep(node, checked ? OutImageInUse : OutImageNotInUse);
        // At most one NIT entry stays ticked: ticking one clears the others. Unticking touches
        // only the entry itself, so none may be ticked.
        if (checked)
            for (int i = 0; i < node->Parent()->Count(); ++i) {
                plat::TTreeNode* other = node->Parent()->Item(i);
                if (other == node)
                    continue;
                SetImageDeep(other, OutImageNotInUse);
                // If the tree reports this change too, the handler runs again with an unticked
                // entry, which only sets its pictures, so it cannot go round in circles.
                other->SetStateIndex(plat::csUnchecked);
            }
        break;
    case TOutNode::CatEntry:
        if (checked) {
            // The view is built after the tick, so it already counts this entry as ticked. A
            // failed search only brings the message; the entry stays ticked and is still marked as
            // in use.
            TOutputView view = View();
            if (!view.FindFreePid(view.ElementOf(CatDataOf(node), TPidKind::Emm)))
                ShowMessage("ishave");
            node->SetImageIndex(OutImageInUse);
            node->SetSelectedIndex(OutImageInUse);
            // Shows the selected node's page again, since its PID and what may be edited can have
            // changed.
            TSTreeViewChange(TSTreeView->Selected());
        } else {
            node->SetImageIndex(OutImageNotInUse);
            node->SetSelectedIndex(OutImageNotInUse);
            // The fields belong to whichever node is shown, so they are locked only when that node
            // is the one unticked.
            if (TSTreeView->Selected() == node)
                enableCatFields(false);
        }
        break;
    case TOutNode::Program: {
        // Unlike a CAT entry, a program has streams and descriptors below it, and their pictures
        // follow its tick.
        SetImageDeep(node, checked ? OutImageInUse : OutImageNotInUse);
        if (!checked) {
            if (TSTreeView->Selected() == node)
                enableProgramFields(false);
            break;
        }
        ProgramNodeData* data = ProgramDataOf(node);
        TOutputView view = View();
        // The view's entry for this record is needed because it lists the program's streams, which
        // ElementsOf goes through. Without it, or without a record, the tick changes pictures
        // only.
        const TOutputProgram* program = view.ProgramOf(data);
        if (!data || !program)
            break;
        // A failure is reported but does not stop the work: the PIDs below are still looked after,
        // and the program stays ticked.
        if (!view.AssignProgramNumber(*data))
            ShowMessage("ProHave");
        bool allFree = true;
        // The call stands left of &&, so each element is tried even after an earlier one failed.
        // Turned round, the first failure would skip all that follow. However many fail, one
        // message is shown.
        for (const TPidElement& e : TOutputView::ElementsOf(*program))
            allFree = view.FindFreePid(e) && allFree;
        if (!allFree)
            ShowMessage("ishave");
        // The page shown again, with the fields its programme allows.
        TSTreeViewChange(TSTreeView->Selected());
        break;
    }
    default:
        // Takes the box away, so a click cannot leave a tick on a node that has no use for one.
        node->SetStateIndex(plat::csNoBox);
        break;
    }
}

// ---- pages ----

void TTS_TFrom::ShowMessage(const QString& key, plat::MsgIcon icon) {
    // Takes a key of the text table, not the text itself, so messages follow the chosen language.
    // The caption is empty without Glob.
    plat::messageBox(Text(key), Glob ? Glob->GetSelfCaption() : QString(), icon, plat::MsgButtons::OK, this);
}

void TTS_TFrom::failField(plat::TEdit* edit, const QString& key, const QString& restore) {
    // The stored value goes back before the box opens. If the change of focus runs the exit
    // commit, that finds nothing new and does not complain a second time.
    edit->SetText(restore);
    ShowMessage(key);
    edit->SelectAll();
}

// Shared by the PMT, PCR, stream and EMM fields. It checks range, then change, then clash, and
// only then renumbers; a refused value puts the stored one back. The first test also covers fields
// being filled, fields that are locked and elements without a place to write to.
void TTS_TFrom::commitOutputPid(plat::TEdit* edit, const TPidElement& element) {
    if (m_filling || !element.OutputField || !edit->isEnabled())
        return;
    // Padding to four digits gives the same form as hex4, so the text compare below can tell
    // whether anything changed: 65 becomes 0065.
    const QString text = TGlobClass::ZeroPadHex(edit->Text().trimmed(), 4, false);
    const QString old = hex4(element.OutputPid());
    // PIDs below 0x20 are kept for the tables of MPEG and DVB, and 0x1FFF marks null packets, so
    // 0x1FFE is the highest allowed.
    if (!CheckHexRange(text, 0x0020, 0x1FFE)) {
        ShowMessage("isinteger");
        edit->SetText(old);
        edit->SelectAll();
        return;
    }
    if (text == old)
        return;
    TOutputView view = View();
    const uint16_t pid = uint16_t(text.toUInt(nullptr, 16));
    if (view.IsOutputPidTaken(pid, element)) {
        failField(edit, "ishave", old);
        return;
    }
    // The change goes through the view by input PID instead of writing this element's field alone.
    // The text is set afterwards so the field shows the padded form.
    view.ApplyPidRemap(element.InputPid, pid, element);
    edit->SetText(text);
}

void TTS_TFrom::Edit48Commit() {
    commitOutputPid(Edit48, View().ElementOf(ProgramDataOf(m_pageNode), TPidKind::Pmt));
}

void TTS_TFrom::Edit49Commit() {
    commitOutputPid(Edit49, View().ElementOf(ProgramDataOf(m_pageNode), TPidKind::Pcr));
}

void TTS_TFrom::Edit7Commit() {
    // StreamDataOf also answers for a descriptor below a stream. The test keeps this field from
    // acting while such a node is the current one.
    if (KindOf(m_pageNode) == TOutNode::Stream)
        commitOutputPid(Edit7, View().ElementOf(StreamDataOf(m_pageNode), TPidKind::Stream));
}

void TTS_TFrom::Edit2Commit() {
    // CAT records are looked up without climbing, so only the entry itself has one to change.
    if (KindOf(m_pageNode) == TOutNode::CatEntry)
        commitOutputPid(Edit2, View().ElementOf(CatDataOf(m_pageNode), TPidKind::Emm));
}

void TTS_TFrom::Edit47Commit() {
    ProgramNodeData* p = KindOf(m_pageNode) == TOutNode::Program ? ProgramDataOf(m_pageNode) : nullptr;
    if (m_filling || !p || !Edit47->isEnabled())
        return;
    // Number 0 is not a program: in the PAT it points to the network information, so the range
    // starts at 1.
    if (!CheckIntRange(Edit47->Text(), 1, 65535)) {
        ShowMessage("isint");
        Edit47->SetText(QString::number(OutputProgramNumber(*p)));
        return;
    }
    const uint16_t number = uint16_t(Edit47->Text().trimmed().toInt());
    // An unchanged number returns here, before the search for a clash.
    if (number == OutputProgramNumber(*p))
        return;
    if (IsProgramNumberTaken(number, p)) {
        failField(Edit47, "ProHave", QString::number(p->OutputPmt ? PsiGet16(p->OutputPmt->program_number)
                                                                   : OutputProgramNumber(*p)));
        return;
    }
    // Goes through the setter because the number stands in more than one table; the PAT and PMT
    // records each have a field for it.
    SetOutputProgramNumber(*p, number);
}

void TTS_TFrom::SdtFieldChange(plat::TComboBox* combo) {
    ProgramNodeData* p = ProgramDataOf(m_pageNode);
    if (m_filling || !p || !p->OutputService)
        return;
    TServiceInfo* s = p->OutputService;
    // The index is the value for most boxes: item 1 is a set flag, and running status is the index
    // plus one. The service type is instead read from characters 2 and 3 of the item's text as
    // hex, so a text starting "0x19" gives 25, and the items must keep that form.
    const int item = combo->ItemIndex();
    if (combo == ComboBox14)
        s->eit_schedule_flag = item == 1 ? 1 : 0;
    else if (combo == ComboBox15)
        s->eit_present_following_flag = item == 1 ? 1 : 0;
    else if (combo == ComboBox16)
        s->running_status = uint8_t(item + 1);
    else if (combo == ComboBox17)
        s->free_ca_mode = item == 1 ? 1 : 0;
    else if (combo == ComboBox18 && item >= 0)
        psi::SetServiceType(s, combo->Text().mid(2, 2).toInt(nullptr, 16));
}

void TTS_TFrom::ServiceNamesChange() {
    ProgramNodeData* p = ProgramDataOf(m_pageNode);
    if (m_filling || !p || !p->OutputService)
        return;
    // Runs at each change of either name and passes both. An empty answer means they were taken;
    // otherwise it is the key of the message to show.
    const QString key = psi::SetServiceNames(p->OutputService, Edit54->Text(), Edit55->Text());
    if (key.isEmpty())
        return;
    ShowMessage(key);
    // Puts the stored names back under m_filling, so that setting the text does not start this
    // handler again.
    m_filling = true;
    showService(p->OutputService, ComboBox14, ComboBox15, ComboBox16, ComboBox17, ComboBox18, Edit54, Edit55);
    m_filling = false;
}

void TTS_TFrom::Edit3Commit() {
    CatNodeData* c = KindOf(m_pageNode) == TOutNode::CatEntry ? CatDataOf(m_pageNode) : nullptr;
    if (m_filling || !c || !c->Output || !Edit3->isEnabled())
        return;
    QString text = Edit3->Text().trimmed().toUpper();
    // Two digits make a byte, so an odd count gets a leading zero: "ABC" is stored as 0A BC.
    if (text.size() % 2)
        text.prepend('0');
    const auto bytes = hd::HexToByteArray(text);
    // The length is kept in one byte, so more than 255 bytes must be refused before the copy. A
    // refusal shows the stored data again.
    if (!bytes || bytes->size() > 255) {
        failField(Edit3, "isinteger",
                  hd::BytesToHex(QByteArrayView(c->Output->private_data, c->Output->private_length)));
        return;
    }
    std::memcpy(c->Output->private_data, bytes->constData(), bytes->size());
    c->Output->private_length = uint8_t(bytes->size());
    Edit3->SetText(text);
}

void TTS_TFrom::Edit9Commit() {
    if (m_filling)
        return;
    QString text = Edit9->Text().trimmed();
    // An emptied field counts as no edit and quietly gets the stored id back; only wrong text
    // brings a message.
    if (text.isEmpty()) {
        Edit9->SetText(hex4(TransportStreamId));
        return;
    }
    // Short input is padded, so 1 is stored as 1 and shown as 0001. The length test after it
    // catches input that was longer than four digits.
    text = TGlobClass::ZeroPadHex(text, 4, false);
    if (!TGlobClass::IsHex(text) || text.size() > 4) {
        ShowMessage("isinteger");
        Edit9->SetText(hex4(TransportStreamId));
        return;
    }
    TransportStreamId = uint16_t(text.toUInt(nullptr, 16));
    Edit9->SetText(text);
}

void TTS_TFrom::Edit10Commit() {
    if (m_filling)
        return;
    QString text = Edit10->Text().trimmed();
    // Same rules as for the transport stream id: empty restores, wrong text restores with a
    // message, and short text is padded.
    if (text.isEmpty()) {
        Edit10->SetText(hex4(OriginalNetworkId));
        return;
    }
    text = TGlobClass::ZeroPadHex(text, 4, false);
    if (!TGlobClass::IsHex(text) || text.size() > 4) {
        ShowMessage("isinteger");
        Edit10->SetText(hex4(OriginalNetworkId));
        return;
    }
    OriginalNetworkId = uint16_t(text.toUInt(nullptr, 16));
    Edit10->SetText(text);
}

void TTS_TFrom::Edit15Exit() {
    if (m_filling)
        return;
    const QString text = Edit15->Text().trimmed();
    if (text.isEmpty()) {
        Edit15->SetText("38014");
        return;
    }
    // The limit is the largest 32-bit number, 4294967295, so the cast to uint32_t below loses
    // nothing.
    const auto rate = hd::ParseDecimal(text, 0xFFFFFFFFull);
    if (!rate) {
        Edit15->SetText("38014");
        Edit15->SelectAll();
        ShowMessage("isint");
        OutputRate = 38014;
        return;
    }
    OutputRate = uint32_t(*rate);
}

void TTS_TFrom::Edit4Commit() {
    if (m_filling)
        return;
    // The setting is held by Glob, outside this editor. The stored value is read first, because
    // both ways of refusing put it back.
    const int stored = Glob ? Glob->GetDateDif() : TimeDifference;
    const QString text = Edit4->Text().trimmed();
    if (text.isEmpty()) {
        Edit4->SetText(QString::number(stored));
        return;
    }
    // Both ends are allowed: -24 and 24 pass, 25 is refused and the stored hours return.
    if (!CheckIntRange(text, -24, 24)) {
        ShowMessage("isint");
        Edit4->SetText(QString::number(stored));
        return;
    }
    if (Glob)
        Glob->SetDateDif(text.toInt());
}

void TTS_TFrom::Edit22Change() {
    DescriptorPages->CommitName();
}

void TTS_TFrom::Edit32Commit() {
    if (m_filling || KindOf(m_pageNode) != TOutNode::TsEntry)
        return;
    NitNodeData* n = NitDataOf(m_pageNode);
    // The record is the one at the node's position among the transport streams, so the list order
    // must match the tree.
    TTsInfo* ts = n && n->Nit ? nth(n->Nit->transport_streams, m_pageNode->Index()) : nullptr;
    const QString text = Edit32->Text().trimmed();
    if (!ts || text.isEmpty())
        return;
    if (!CheckIntRange(text, 0, 65535)) {
        ShowMessage("isint");
        return;
    }
    const int id = text.toInt();
    // Passing ts leaves this record out of the search, so typing its present id again is not
    // reported as a repeat.
    if (IsTsIdUsed(n->Nit, id, ts)) {
        ShowMessage("Repeat");
        Edit32->SetText(QString::number(PsiGet16(ts->transport_stream_id)));
        return;
    }
    PsiSet16(ts->transport_stream_id, uint16_t(id));
    // The caption repeats the id and has to follow it. KindOf knows this node by its parent, so a
    // new caption does not change its kind.
    m_pageNode->SetText(kTsIdPrefix + text);
}

void TTS_TFrom::Edit33Commit() {
    if (m_filling || KindOf(m_pageNode) != TOutNode::TsEntry)
        return;
    NitNodeData* n = NitDataOf(m_pageNode);
    TTsInfo* ts = n && n->Nit ? nth(n->Nit->transport_streams, m_pageNode->Index()) : nullptr;
    QString text = Edit33->Text().trimmed();
    if (!ts || text.isEmpty())
        return;
    // This id is hex, unlike the decimal transport stream id on the same page: 10 typed here is
    // stored as 16.
    text = TGlobClass::ZeroPadHex(text, 4, false);
    if (!TGlobClass::IsHex(text) || text.size() > 4) {
        ShowMessage("isinteger");
        Edit33->SetText(hex4(ts->original_network_id));
        return;
    }
    PsiSet16(ts->original_network_id, uint16_t(text.toUInt(nullptr, 16)));
    Edit33->SetText(text);
}

TDescriptorInfo* TTS_TFrom::selectedDescriptor() const {
    // Null unless the page's node stands for a descriptor, which is how the tag commit knows there
    // is nothing to change.
    return DescriptorOf(m_pageNode);
}

void TTS_TFrom::TagCommit(plat::TEdit* edit) {
    TDescriptorInfo* d = selectedDescriptor();
    if (m_filling || !d || !edit->isEnabled())
        return;
    // Leaving the field without a change must not reach the reload below, which would fill the
    // page anew.
    if (edit->Text().trimmed().toUpper() == hex2(d->descriptor_tag))
        return;
    bool stored = false;
    const QString key = psi::CommitDescriptorTag(edit, d, stored);
    if (!key.isEmpty()) {
        ShowMessage(key);
        return;
    }
    // The page that fits the new tag.
    plat::TTreeNode* node = m_pageNode;
    // A changed tag can need another page: from 0x09 to a private tag, the CA page gives way to
    // the raw one. node was copied beforehand because each of these calls moves m_pageNode, the
    // first one to the parent.
    TSTreeViewChange(node->Parent());
    TSTreeViewChange(node);
}

void TTS_TFrom::Button4Click() {
    DescriptorPages->AddService();
}

void TTS_TFrom::Button5Click() {
    DescriptorPages->DeleteService();
}

void TTS_TFrom::ServiceListChange() {
    DescriptorPages->ShowServiceSelection();
}

void TTS_TFrom::Button13Click() {
    DescriptorPages->AddLogicalChannel();
}

void TTS_TFrom::Button14Click() {
    DescriptorPages->DeleteLogicalChannel();
}

// Stores the three fields of a CA descriptor together. Each is checked in turn, and a bad one
// returns with the descriptor unchanged, so nothing is written until system id, PID and data have
// passed. The text of fields already checked may by then have been padded.
void TTS_TFrom::CaDescriptorCommit() {
    const TOutNode kind = KindOf(m_pageNode);
    if (m_filling || (kind != TOutNode::ProgramDescriptor && kind != TOutNode::StreamDescriptor) ||
        !Edit5->isEnabled())
        return;
    const QString system = TGlobClass::ZeroPadHex(Edit8->Text().trimmed().toUpper(), 4, false);
    if (!TGlobClass::IsHex(system) || system.size() > 4) {
        ShowMessage("isinteger");
        Edit8->SelectAll();
        return;
    }
    Edit8->SetText(system);
    const QString pidText = TGlobClass::ZeroPadHex(Edit5->Text().trimmed().toUpper(), 4, false);
    // The whole 13-bit range is taken here, wider than the 0020 to 1FFE that commitOutputPid
    // allows.
    if (!CheckHexRange(pidText, 0, 0x1FFF) || pidText.size() > 4) {
        ShowMessage("isinteger");
        Edit5->SelectAll();
        return;
    }
    // The input and output descriptors at the node's position.
    ProgramNodeData* p = ProgramDataOf(m_pageNode);
    TDescriptorInfo* out = DescriptorOf(m_pageNode);
    const TDescriptorInfo* inList = nullptr;
    if (kind == TOutNode::ProgramDescriptor)
        inList = p && p->InputPmt ? p->InputPmt->descriptors : nullptr;
    else if (StreamNodeData* s = StreamDataOf(m_pageNode))
        inList = s->Input ? s->Input->descriptors : nullptr;
    // Input and output descriptors are paired by position. The input may have none at this index,
    // and in is then null while the output can still be edited.
    const TDescriptorInfo* in = nth(inList, m_pageNode->Index());
    if (!p || !out)
        return;
    const QString oldPid = psi::CaDescriptorPidHex(in);
    // The PID stands after the two bytes of system id in a CA descriptor, so the element's output
    // field is payload + 2. Its input PID comes from the paired input descriptor, and empty text
    // there turns into 0.
    TPidElement ecm{TPidKind::Ecm, p, p, InputIndexOf(m_pageNode), uint16_t(oldPid.toUInt(nullptr, 16)),
                    out->payload + 2};
    const uint16_t pid = uint16_t(pidText.toUInt(nullptr, 16));
    // Asked before the descriptor is written. On a clash the field returns to the PID the output
    // descriptor still holds.
    if (IsOutputPidTaken(pid, ecm)) {
        failField(Edit5, "ishave", psi::CaDescriptorPidHex(out));
        return;
    }
    Edit5->SetText(pidText);
    // Odd input gets a leading zero, as in Edit3Commit: "F12" becomes 0F 12.
    QString data = Edit11->Text().trimmed().toUpper();
    if (data.size() % 2)
        data.prepend('0');
    const auto bytes = hd::HexToByteArray(data);
    // A descriptor's length is one byte, at most 255, and system id and PID use four of them. That
    // leaves 251 for the private data.
    if (!bytes || bytes->size() > 251) {
        ShowMessage("isinteger");
        Edit11->SelectAll();
        return;
    }
    // Only a PID that came from the input can be remapped; without one the 0 in ecm would name a
    // PID that was not read.
    if (!oldPid.isEmpty())
        ApplyPidRemap(ecm.InputPid, pid, ecm);
    // Last, when nothing can be refused any more. It writes all three values, so the descriptor
    // changes as a whole.
    psi::SetCaDescriptorData(out, system, pidText, data);
    Edit11->SetText(data);
}

void TTS_TFrom::CheckBox3Click() {
    // The tick alone is not enough: the box is disabled on a page that may not be edited, and the
    // tag then stays locked.
    Edit12->setEnabled(CheckBox3->Checked() && CheckBox3->isEnabled());
    if (CheckBox3->Checked())
        ShowMessage("change_tag", plat::MsgIcon::Warning);
}

// ---- pop-up menu ----

void TTS_TFrom::PopupMenu1Popup(const QPoint& viewportPos) {
    // Each opening starts with all actions hidden, so nothing stays from the node clicked before.
    // On empty ground it ends like that, and the caller opens no menu.
    for (QAction* a : PopupMenu1->actions())
        a->setVisible(false);
    plat::TTreeNode* node = TSTreeView->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    // The menu's handlers work on the selected node, not on the clicked point, so the
    // right-clicked node must be selected first.
    TSTreeView->SetSelected(node);
    const TOutNode kind = KindOf(node);
    switch (kind) {
    case TOutNode::Group:
        // Of the three groups only NIT can be added to from the menu.
        N1->setVisible(node->Text() == "NIT");
        break;
    case TOutNode::TsGroup:
        AddTSA1->setVisible(true);
        break;
    case TOutNode::NetworkGroup: {
        const NitNodeData* n = NitDataOf(node);
        // A network has one name, tag 0x40, so the action disappears once the list holds it.
        // Private descriptors can be added repeatedly.
        Add2->setVisible(!(n && n->Nit && hasTag(n->Nit->descriptors, {0x40})));
        Add1->setVisible(true);
        break;
    }
    case TOutNode::SdtGroup:
        Add1->setVisible(true);
        break;
    case TOutNode::TsEntry: {
        const NitNodeData* n = NitDataOf(node);
        const TTsInfo* ts = n && n->Nit ? nth(n->Nit->transport_streams, node->Index()) : nullptr;
        const TDescriptorInfo* list = ts ? ts->descriptors : nullptr;
        Add1->setVisible(true);
        // Cable, satellite and terrestrial exclude each other: with a 0x44 in the list, none of
        // the three is offered.
        const bool delivery = hasTag(list, {0x43, 0x44, 0x5A});
        AddCabledeliverysystemdescriptor1->setVisible(!delivery);
        AddSatelliteDeliverySystemDescriptor1->setVisible(!delivery);
        AddSatelliteDeliverySystemDescriptorS1->setVisible(!delivery);
        AddServicelistdescriptor1->setVisible(!hasTag(list, {0x41}));
        bool logical = false;
        // Looks for the caption, not the tag in the record, so it relies on addDescriptor naming
        // its nodes with the same DescriptorTagName.
        for (int i = 0; i < node->Count(); ++i)
            logical = logical || node->Item(i)->Text() == psi::DescriptorTagName(0x83);
        AddLogical_Channel_Descriptor->setVisible(!logical);
        N3->setVisible(true);
        break;
    }
    case TOutNode::NetworkDescriptor:
    case TOutNode::TsDescriptor:
        N3->setVisible(true);
        break;
    default:
        break;
    }
}

void TTS_TFrom::N1Click() {
    plat::TTreeNode* group = TSTreeView->Selected();
    // Acts only on the NIT group itself, which the pop-up selected before showing this action.
    if (!group || KindOf(group) != TOutNode::Group || group->Text() != "NIT")
        return;
    plat::TTreeNode* entry = AddChildNode(group, QStringLiteral("9___Network_id:") + hex4(OriginalNetworkId),
                                          OutImageNotInUse);
    // A new entry starts with an empty box. Ticking it later makes it the one in use and clears
    // the others.
    entry->SetStateIndex(plat::csUnchecked);
    auto data = std::make_unique<NitNodeData>();
    data->Nit = new TNitInfo{};
    // The id is taken over once. Changing OriginalNetworkId afterwards does not alter this entry.
    PsiSet16(data->Nit->network_id, OriginalNetworkId);
    SetNodeData(entry, std::move(data));
    // The order of these two is needed: KindOf takes the first child for the network descriptors
    // and the other for the transport streams.
    AddChildNode(entry, kNetworkDescriptors, OutImageNotInUse);
    AddChildNode(entry, kTsDescriptors, OutImageNotInUse);
    group->SetExpanded(true);
}

void TTS_TFrom::AddTSA1Click() {
    plat::TTreeNode* group = TSTreeView->Selected();
    NitNodeData* n = NitDataOf(group);
    if (KindOf(group) != TOutNode::TsGroup || !n || !n->Nit)
        return;
    int id = 1;
    // Finds the lowest free id, counting from 1: with 1, 2 and 4 in use the new one is 3.
    while (IsTsIdUsed(n->Nit, id))
        ++id;
    // Ids have 16 bits. When 1 to 65535 are all taken the count reaches 65536, and nothing is
    // added.
    if (id > 0xFFFF)
        return;
    auto* ts = new TTsInfo{};
    PsiSet16(ts->transport_stream_id, uint16_t(id));
    // Record and node both go to the end, which keeps the node's index equal to the record's
    // position.
    append(n->Nit->transport_streams, ts);
    AddChildNode(group, kTsIdPrefix + QString::number(id));
    group->SetExpanded(true);
}

void TTS_TFrom::addDescriptor(int tag) {
    plat::TTreeNode* parent = TSTreeView->Selected();
    if (!parent)
        return;
    // The list is looked up from the group or transport stream node that will hold the descriptor.
    // descriptorListOf cannot help here, since it answers only for nodes that are descriptors
    // themselves.
    TDescriptorInfo** list = nullptr;
    switch (KindOf(parent)) {
    case TOutNode::NetworkGroup:
        if (NitNodeData* n = NitDataOf(parent))
            list = n->Nit ? &n->Nit->descriptors : nullptr;
        break;
    case TOutNode::TsEntry:
        if (NitNodeData* n = NitDataOf(parent))
            if (TTsInfo* ts = n->Nit ? nth(n->Nit->transport_streams, parent->Index()) : nullptr)
                list = &ts->descriptors;
        break;
    case TOutNode::SdtGroup:
        if (ProgramNodeData* p = ProgramDataOf(parent)) {
            plat::TTreeNode* program = ProgramNodeOf(parent);
            // Selecting the program moves the selection off the SDT group. parent was taken before
            // that, so the new node still goes under the group.
            TSTreeView->SetSelected(program);
            TSTreeViewChange(program); // makes sure the output service exists
            list = p->OutputService ? &p->OutputService->descriptors : nullptr;
        }
        break;
    default: break;
    }
    // Without a record to hold the list, no node is added either, so a node cannot appear that has
    // no descriptor behind it.
    if (!list)
        return;
    // Added at the end, as is the node below, so both have the same index and DescriptorOf finds
    // the new record.
    append(*list, psi::NewMenuDescriptor(uint8_t(tag)));
    const int image = tag == 0x83 && parent->Parent() ? parent->Parent()->ImageIndex() : parent->ImageIndex();
    AddChildNode(parent, psi::DescriptorTagName(tag), image);
    parent->SetExpanded(true);
}

void TTS_TFrom::Add2Click() {
    addDescriptor(0x40);
}

void TTS_TFrom::Add1Click() {
    addDescriptor(0xFE);
}

void TTS_TFrom::AddDescriptorClick(int tag) {
    addDescriptor(tag);
}

void TTS_TFrom::N3Click() {
    plat::TTreeNode* node = TSTreeView->Selected();
    const TOutNode kind = KindOf(node);
    if (kind == TOutNode::TsEntry) {
        NitNodeData* n = NitDataOf(node);
        // Unlinked while the node still exists, because its index tells which record to take. From
        // here the NIT no longer contains the stream.
        TTsInfo* ts = n && n->Nit ? unlinkNth(n->Nit->transport_streams, node->Index()) : nullptr;
        DeleteNode(node);
        // Freed only after the node is gone, so nothing the deletion sets off can reach freed
        // memory. null is passed on if no record was found.
        FreeStreamList(ts);
    } else if (kind == TOutNode::NetworkDescriptor || kind == TOutNode::TsDescriptor) {
        // The list must be found before DeleteNode, as it is worked out from the node and its
        // parents. The order after that is the same as above: unlink, delete the node, free the
        // record.
        TDescriptorInfo** list = descriptorListOf(node);
        TDescriptorInfo* d = list ? unlinkNth(*list, node->Index()) : nullptr;
        DeleteNode(node);
        FreeDescriptorList(d);
    }
}
