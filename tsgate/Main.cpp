/*
 * Runs the settings window of the IP output board: edits, combo boxes and lists show the fields of
 * Block, and their handlers write the operator's entries back into it. SelectList picks the output
 * on show; CommitAll stores the edits before the selection moves, and ShowOutput refills them for
 * the new output. Tags on the edits tell the shared exit handlers which field to write. ChanelList
 * rows and ProgramPids run in parallel, and checking a program adds its PIDs to the selected
 * output. FillOutputList must be followed by ReloadFromBlock, which sets Loaded and so lets
 * selection changes commit.
 */
#include "tsgate/Main.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "tsgate/OutputForms.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

using namespace tsgate;

namespace {

// Each row is a key, the Chinese text and the English text. A key that names a control must equal
// its object name, because BindTexts looks the text up by that name; others, such as "par" or
// "pidfull", are fetched when needed. The %d in "label9" is replaced by ShowPidCount.
const std::vector<plat::TranslatedText>& mainTexts() {
    // Language 1 Chinese, language 2 English.
    static const std::vector<plat::TranslatedText> texts = {
        {"Label3", "本机IP地址", "IP address of the machine"},
        {"Label37", "子网掩码", "Subnet mask"},
        {"Label36", "网关地址", "Gateway address"},
        {"Label40", "源的MAC地址", "Source MAC address"},
        {"Label7", "应用协议", "Application Protocol"},
        {"Label4", "制式", "Standard"},
        {"Button3", "发送", "Send"},
        {"Label34", "目标IP地址", "Destination IP address"},
        {"Label6", "目标端口", "Destination port"},
        {"Label5", "目标MAC地址", "Destination MAC address"},
        {"GroupBox1", "输出", "Output"},
        {"Label1", "输出数量", "Number of Outputs"},
        {"GroupBox3", "参数", "Parameter"},
        {"CheckBox1", "开启", "Open"},
        {"Label35", "目标IP", "Destination IP"},
        {"Label39", "目标MAC地址", "Destination MAC address"},
        {"Label38", "目标端口", "Destination port"},
        {"Button1", "添加", "Add"},
        {"Button2", "删除", "Delete"},
        {"Button4", "全部删除", "Clear All"},
        {"GroupBox2", "TS 输出参数", "TS output parameters"},
        {"par", "参数", "Parameter"},
        {"label9", "当前 %d/ 最多 100", "Current %d/ MAX 100"},
        {"SelfCaption", "设备管理软件", "Device Management Software"},
        {"input", "请输入正确的数值！", "please input correct value !"},
        {"isinteger", "请输入正确的Pid！", "Please enter the correct Pid!"},
        {"Mac", "请输入合法的MAC地址!", " Please enter a valid MAC address!"},
        // The output's 100 slots are full.
        {"pidfull", "每个输出最多100个PID！", "An output holds at most 100 PIDs!"},
        {"badip", "请输入正确的IP地址！", "Please enter a valid IP address!"},
    };
    return texts;
}

const QString MacMask = QStringLiteral("!AA-AA-AA-AA-AA-AA;");
// The test values of the double click on the spot in the corner.
const IpAddress TestIp{239, 1, 1, 1};
const MacAddress TestMac{0x01, 0x00, 0x5E, 0x01, 0x01, 0x01};

// The window created last takes what every window of the library raises.
QPointer<TTS_Main> g_exceptionOwner;

bool canFocus(const QWidget* w) {
    return w && w->isEnabled() && w->isVisible();
}

// The focus goes back once the move that left the control has ended: a
// focus change made inside another one does not hold.
void focusBack(QWidget* w) {
    // With w as the context the call is dropped if the control is destroyed first. Whether it can
    // take the focus is tested when the call runs, not when it is queued.
    QTimer::singleShot(0, w, [w] {
        if (canFocus(w))
            w->setFocus(Qt::OtherFocusReason);
    });
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

bool isLetter(QChar c, char16_t from) {
    const char16_t u = c.unicode();
    // from is a lower-case letter and its capital lies 32 below: u'g' (103) gives 'G' (71), so
    // g..z and G..Z match while a..f and A..F do not.
    return (u >= from && u <= u'z') || (u >= char16_t(from - 32) && u <= u'Z');
}

// Hands the pointer back with its own type, so a control can be named in the expression that
// creates it. The name also serves BindTexts as the key of the control's text.
template <class T>
T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TTS_Main::TTS_Main(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TS_Main"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(841, 428);
    // The controls must exist before texts are bound to their names and handlers are attached. The
    // starting texts are also set while no handler of this window is in place.
    CreateControls();
    BindTexts();
    BindHandlers();
    SetLanguage(2);
    // FormCreate: tabs hidden, and this window's handler becomes the one of
    // all the library's windows; the host keeps its own.
    PageControl1->SetTabVisible(TabSheet2, false);
    PageControl1->SetTabVisible(TabSheet1, false);
    g_exceptionOwner = this;
    plat::bindExceptionHandler(this, [this](std::exception_ptr error) {
        (g_exceptionOwner ? g_exceptionOwner.data() : this)->AppException(error);
    });
}

TTS_Main::~TTS_Main() {
    // The bound lambda captures this, so it is taken away before the object goes.
    plat::bindExceptionHandler(this, {});
    // The controls outlive this object's own members while they go: no
    // handler of theirs may run then (a focus move would commit an edit).
    for (TIPEdit* e : {IPEdit1, IPEdit2, IPEdit3, IPEdit4, IPEdit5})
        e->OnExit = nullptr;
    for (plat::TEdit* e : {static_cast<plat::TEdit*>(MaskEdit1), static_cast<plat::TEdit*>(MaskEdit2),
                           static_cast<plat::TEdit*>(MaskEdit3), Edit2, Edit30, Edit1})
        e->OnExit = nullptr;
    for (plat::TTreeView* list : {SelectList, PIDList, static_cast<plat::TTreeView*>(ChanelList)}) {
        list->OnChanging = nullptr;
        list->OnChange = nullptr;
    }
    ChanelList->OnStateChange = nullptr;
    CheckBox1->OnClick = nullptr;
}

void TTS_Main::CreateControls() {
    auto label = [](QWidget* parent, const char* name, int x, int y, const QString& text = {}) {
        auto* l = named(new QLabel(text, parent), name);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    // The tag decides which field IPEdit1Exit writes: 0 local address, 1 subnet mask, 2 gateway, 3
    // DVB address, 4 the selected output's address.
    auto ipEdit = [](QWidget* parent, const char* name, int x, int y, int tag, const char* initial) {
        auto* e = named(new TIPEdit(parent), name);
        e->setGeometry(x, y, 150, 21);
        e->setProperty("Tag", tag);
        e->SetIPString(QString::fromLatin1(initial));
        return e;
    };
    // Tags as read by MaskEdit2Exit: 0 source MAC, 1 DVB MAC, 2 the selected output's MAC.
    auto macEdit = [](QWidget* parent, const char* name, int x, int y, int tag, const char* initial) {
        auto* e = named(new plat::TMaskEdit(parent), name);
        e->setGeometry(x, y, 150, 21);
        e->Tag = tag;
        e->SetEditMask(MacMask);
        e->SetText(QString::fromLatin1(initial));
        return e;
    };
    auto portEdit = [](QWidget* parent, const char* name, int x, int y, int tag) {
        auto* e = named(new plat::TEdit(parent), name);
        e->setGeometry(x, y, 80, 21);
        e->Tag = tag;
        // Five characters hold the largest port, 65535. In Edit30Exit tag 1 means the selected
        // output's port and tag 0 the DVB port.
        e->SetMaxLength(5);
        e->SetText(QStringLiteral("3000"));
        return e;
    };
    auto button = [](QWidget* parent, const char* name, int x, int y) {
        auto* b = named(new plat::TButton(parent), name);
        b->setGeometry(x, y, 75, 25);
        b->setAutoDefault(false);
        return b;
    };
    auto group = [](QWidget* parent, const char* name, const QRect& r) {
        auto* g = named(new QGroupBox(parent), name);
        g->setGeometry(r);
        return g;
    };

    GroupBox5 = group(this, "GroupBox5", QRect(8, 8, 250, 412));
    Label3 = label(GroupBox5, "Label3", 12, 20);
    IPEdit1 = ipEdit(GroupBox5, "IPEdit1", 12, 38, 0, "0.0.0.0");
    Label37 = label(GroupBox5, "Label37", 12, 72);
    IPEdit3 = ipEdit(GroupBox5, "IPEdit3", 12, 90, 1, "0.0.0.0");
    Label36 = label(GroupBox5, "Label36", 12, 124);
    IPEdit4 = ipEdit(GroupBox5, "IPEdit4", 12, 142, 2, "0.0.0.0");
    Label40 = label(GroupBox5, "Label40", 12, 176);
    MaskEdit2 = macEdit(GroupBox5, "MaskEdit2", 12, 194, 0, "01-02-03-04-05-06");
    // The operator cannot change this address, yet CommitAll still writes its text back to the
    // block.
    MaskEdit2->SetEnabled(false);
    Label7 = label(GroupBox5, "Label7", 12, 228);
    ComboBox3 = named(new plat::TComboBox(GroupBox5), "ComboBox3");
    ComboBox3->setGeometry(12, 246, 150, 22);
    ComboBox3->SetStyle(plat::TComboBox::csDropDownList);
    // The row number is the value stored in the protocol byte, UDP 0 and RTP 1, so reordering the
    // rows would change what is written.
    ComboBox3->Items.Assign({QStringLiteral("UDP"), QStringLiteral("RTP")});
    ComboBox3->SetItemIndex(1);
    Label4 = label(GroupBox5, "Label4", 12, 280);
    ComboBox2 = named(new plat::TComboBox(GroupBox5), "ComboBox2");
    ComboBox2->setGeometry(12, 298, 150, 22);
    ComboBox2->SetStyle(plat::TComboBox::csDropDownList);
    ComboBox2->Items.Assign({QStringLiteral("DVB"), QStringLiteral("IPTV")});
    ComboBox2->SetItemIndex(1);
    Button3 = button(GroupBox5, "Button3", 12, 360);

    PageControl1 = named(new plat::TPageControl(this), "PageControl1");
    PageControl1->setGeometry(264, 8, 569, 412);
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet1 = named(new QWidget, "TabSheet1");
    // The page order must follow the rows of ComboBox2, DVB 0 and IPTV 1, because one index serves
    // as row, page and stored standard byte.
    PageControl1->addTab(TabSheet2, QStringLiteral("DTV"));
    PageControl1->addTab(TabSheet1, QStringLiteral("IPTV"));

    Label34 = label(TabSheet2, "Label34", 16, 16);
    IPEdit5 = ipEdit(TabSheet2, "IPEdit5", 16, 34, 3, "0.0.0.0");
    Label6 = label(TabSheet2, "Label6", 16, 68);
    Edit2 = portEdit(TabSheet2, "Edit2", 16, 86, 0);
    Label5 = label(TabSheet2, "Label5", 16, 120);
    MaskEdit3 = macEdit(TabSheet2, "MaskEdit3", 16, 138, 1, "00-00-00-00-00-00");

    GroupBox1 = group(TabSheet1, "GroupBox1", QRect(4, 4, 150, 376));
    Label1 = label(GroupBox1, "Label1", 8, 20);
    Label8 = label(GroupBox1, "Label8", 136, 20, QStringLiteral("6"));
    setTextColor(Label8, Qt::darkGreen);
    SelectList = named(new plat::TTreeView(GroupBox1), "SelectList");
    SelectList->setGeometry(8, 42, 134, 326);
    SelectList->setRootIsDecorated(false);

    GroupBox3 = group(TabSheet1, "GroupBox3", QRect(160, 4, 252, 376));
    CheckBox1 = named(new plat::TCheckBox(GroupBox3), "CheckBox1");
    CheckBox1->setGeometry(10, 18, 80, 20);
    Label2 = label(GroupBox3, "Label2", 96, 20, QStringLiteral("OFF"));
    setTextColor(Label2, Qt::red);
    Label10 = named(new plat::TControl<QLabel>(GroupBox3), "Label10");
    Label10->setGeometry(239, 4, 9, 13);
    Label35 = label(GroupBox3, "Label35", 10, 42);
    IPEdit2 = ipEdit(GroupBox3, "IPEdit2", 10, 58, 4, "1.1.1.1");
    Label39 = label(GroupBox3, "Label39", 10, 84);
    MaskEdit1 = macEdit(GroupBox3, "MaskEdit1", 10, 100, 2, "");
    Label38 = label(GroupBox3, "Label38", 10, 126);
    Edit30 = portEdit(GroupBox3, "Edit30", 10, 142, 1);
    GroupBox4 = group(GroupBox3, "GroupBox4", QRect(6, 170, 240, 200));
    GroupBox4->setTitle(QStringLiteral("PID"));
    PIDList = named(new plat::TTreeView(GroupBox4), "PIDList");
    PIDList->setGeometry(8, 20, 100, 172);
    PIDList->setRootIsDecorated(false);
    PIDList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Edit1 = named(new plat::TEdit(GroupBox4), "Edit1");
    Edit1->setGeometry(116, 20, 60, 21);
    Edit1->SetMaxLength(4);
    Button1 = button(GroupBox4, "Button1", 116, 48);
    Button2 = button(GroupBox4, "Button2", 116, 78);
    Button4 = button(GroupBox4, "Button4", 116, 108);
    Label9 = label(GroupBox4, "Label9", 112, 144, QStringLiteral("Up to 100 / Current 0"));

    GroupBox2 = group(TabSheet1, "GroupBox2", QRect(418, 4, 142, 376));
    ChanelList = named(new plat::TCheckTree(GroupBox2), "ChanelList");
    ChanelList->setGeometry(8, 20, 126, 348);
    ChanelList->setRootIsDecorated(false);
}

void TTS_Main::BindTexts() {
    auto& t = siLang_TS_Main;
    t.add(mainTexts());
    for (QLabel* l : {Label3, Label37, Label36, Label40, Label7, Label4, Label34, Label6, Label5, Label1, Label35,
                      Label39, Label38})
        t.bind(l, l->objectName());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{Button3, Button1, Button2, Button4, CheckBox1})
        t.bind(b, b->objectName());
    for (QGroupBox* g : {GroupBox1, GroupBox3, GroupBox2})
        t.bind(g, g->objectName());
    // Labels fit their texts in either language.
    t.bind([this](const QString&) {
        // The text passed in is not used; the binding to "Label3" serves to get this called.
        // Label10 is left out because it has no text and would lose its fixed 9 by 13 double-click
        // area.
        for (QLabel* l : findChildren<QLabel*>())
            if (l != Label10)
                l->adjustSize();
    }, QStringLiteral("Label3"), this);
}

void TTS_Main::SetLanguage(int language) {
    siLang_TS_Main.setLanguage(language == 1 ? 1 : 2);
}

void TTS_Main::BindHandlers() {
    Button3->OnClick = [this] { Button3Click(); };
    for (TIPEdit* e : {IPEdit1, IPEdit2, IPEdit3, IPEdit4, IPEdit5})
        e->OnExit = [this, e] { IPEdit1Exit(e); };
    for (plat::TMaskEdit* e : {MaskEdit1, MaskEdit2, MaskEdit3}) {
        e->OnExit = [this, e] { MaskEdit2Exit(e); };
        e->OnKeyPress = [this](QChar& key) { MaskEdit1KeyPress(key); };
    }
    for (plat::TEdit* e : {Edit2, Edit30})
        e->OnExit = [this, e] { Edit30Exit(e); };
    Edit2->OnKeyPress = [this](QChar& key) { Edit2KeyPress(key); };
    Edit30->OnKeyPress = [this](QChar& key) { Edit30KeyPress(key); };
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    SelectList->OnChanging = [this](plat::TTreeNode* node, bool& allow) { SelectListChanging(node, allow); };
    SelectList->OnChange = [this](plat::TTreeNode* node) { SelectListChange(node); };
    CheckBox1->OnClick = [this] {
        // ShowOutput sets the box and then calls CheckBox1Click itself; the flag keeps a click
        // event raised by that load from running it as well.
        if (!m_loadingOpen)
            CheckBox1Click();
    };
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    ComboBox3->OnChange = [this] { ComboBox3Change(); };
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button4->OnClick = [this] { Button4Click(); };
    PIDList->OnChange = [this](plat::TTreeNode* node) { PIDListChange(node); };
    ChanelList->OnStateChange = [this](plat::TTreeNode* node) { ChanelListStateChange(node); };
    Label10->OnDblClick = [this] { Label10DblClick(); };
}

void TTS_Main::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (ComboBox2->ItemIndex() >= 0)
        PageControl1->SetActivePageIndex(ComboBox2->ItemIndex());
}

int TTS_Main::SelectedOutput() const {
    // The row number is also the output number in the block, 0 for "IP 1". Callers must test for
    // -1, no selection, before they compute an offset.
    const plat::TTreeNode* node = SelectList->Selected();
    return node ? node->Index() : -1;
}

void TTS_Main::ShowError(const QString& key) {
    plat::messageBox(siLang_TS_Main.text(key), siLang_TS_Main.text("SelfCaption"), plat::MsgIcon::Error,
                     plat::MsgButtons::OK, this);
}

// ---- operations of the library ----

void TTS_Main::FillOutputList(int count) {
    // From here until ReloadFromBlock a selection change commits nothing, so clearing the list
    // cannot write edits into the block. count must not pass OutputCount: a row 6 would have its
    // base at 6 + 213 * 6 = 1284, where the open flags begin.
    Loaded = false;
    SelectList->Items.Clear();
    for (int i = 1; i <= count; ++i)
        SelectList->Items.Add(nullptr, QStringLiteral("IP %1").arg(i));
}

void TTS_Main::ReloadFromBlock() {
    // With a row selected the window is refilled directly. Otherwise selecting the first row leads
    // through SelectListChange to ShowOutput. Loaded is set last, so after FillOutputList that
    // first move does not store the edits' old texts over the block.
    if (SelectList->Selected())
        ShowOutput(SelectedOutput());
    else if (plat::TTreeNode* first = SelectList->Items.GetFirstNode())
        SelectList->SetSelected(first);
    Loaded = true;
}

void TTS_Main::LoadProgramList(const QStringList& lines, bool clear) {
    if (clear) {
        ChanelList->Items.Clear();
        ProgramPids.clear();
    }
    for (const QString& line : lines) {
        const auto program = ParseProgramLine(line);
        if (!program)
            continue;
        // Row and PID list are added together, so a node's Index finds its PIDs in ProgramPids; a
        // line without fields adds neither.
        ChanelList->Items.Add(nullptr, program->name)->SetStateIndex(plat::csUnchecked);
        ProgramPids.push_back(program->pids);
    }
    UpdateProgramChecks();
}

// Works out each check again from the PIDs stored for the selected output and leaves the block
// alone. Without a selection all programs are shown unchecked.
void TTS_Main::UpdateProgramChecks() {
    const int output = SelectedOutput();
    const QStringList stored = output >= 0 ? Block.PidTexts(output) : QStringList();
    int i = 0;
    for (plat::TTreeNode* node = ChanelList->Items.GetFirstNode(); node; node = node->getNextSibling(), ++i) {
        const bool checked = output >= 0 && std::size_t(i) < ProgramPids.size() &&
                             ProgramChecked(ProgramPids[std::size_t(i)], stored);
        node->SetStateIndex(checked ? plat::csChecked : plat::csUnchecked);
    }
}

// ---- handlers ----

void TTS_Main::Button3Click() {
    CallOnSend();
}

void TTS_Main::IPEdit1Exit(TIPEdit* edit) {
    edit->SetIPString(edit->IPString());
    const QString text = edit->IPString();
    int offset = 0;
    switch (edit->property("Tag").toInt()) {
    case 0: offset = off::LocalIp; break;
    case 1: offset = off::SubnetMask; break;
    case 2: offset = off::Gateway; break;
    case 3: offset = off::DvbIp; break;
    // The remaining edit belongs to whichever output is selected; with none selected there is no
    // place for the address and nothing is stored.
    default: {
        const int output = SelectedOutput();
        if (output < 0)
            return;
        offset = IpOutputBlock::OutputBase(output) + off::OutIp;
    }
    }
    // The whole address or nothing.
    const auto ip = ParseDottedIp(text);
    // Throwing instead of showing a box lets SelectListChanging catch the error during CommitAll
    // and stop the move; when the edit is simply left, the error is meant for the bound exception
    // handler.
    if (!ip)
        throw std::runtime_error(siLang_TS_Main.text("badip").toStdString());
    Block.SetIp(offset, *ip);
}

void TTS_Main::MaskEdit2Exit(plat::TMaskEdit* edit) {
    int offset = 0;
    switch (edit->Tag) {
    case 0: offset = off::SourceMac; break;
    case 1: offset = off::DvbMac; break;
    default: {
        const int output = SelectedOutput();
        if (output < 0)
            return;
        offset = IpOutputBlock::OutputBase(output) + off::OutMac;
    }
    }
    const auto mac = ParseMac(edit->Text());
    // The exception carries the edit so that AppException can bring the focus back to it. The
    // operator sees the "Mac" text there, not this message.
    if (!mac)
        throw plat::EMaskEditError("Invalid MAC address in " + edit->objectName().toStdString(), edit);
    Block.SetMac(offset, *mac);
}

void TTS_Main::Edit30Exit(plat::TEdit* edit) {
    const PortEntry port = ParsePort(edit->Text());
    // Neither an empty nor an invalid text is written to the block in this call. The edit is set
    // to 3000, which the next commit reads unless ShowOutput refills the edit first.
    if (port.kind == PortEntry::Empty) {
        edit->SetText(QStringLiteral("3000"));
        return;
    }
    if (port.kind == PortEntry::Invalid) {
        ShowError(QStringLiteral("input"));
        focusBack(edit);
        edit->SetText(QStringLiteral("3000"));
        return;
    }
    int offset = off::DvbPort;
    if (edit->Tag == 1) {
        const int output = SelectedOutput();
        if (output < 0)
            return;
        offset = IpOutputBlock::OutputBase(output) + off::OutPort;
    }
    Block.SetPort(offset, port.value);
}

// Runs the exit handlers one after another without moving the focus. The first exception ends it:
// fields before that point are already in the block, later ones are not. The per-output fields go
// to the output selected at that moment, so this has to run before the selection moves.
void TTS_Main::CommitAll() {
    for (TIPEdit* e : {IPEdit1, IPEdit2, IPEdit3, IPEdit4, IPEdit5})
        IPEdit1Exit(e);
    for (plat::TMaskEdit* e : {MaskEdit2, MaskEdit1, MaskEdit3})
        MaskEdit2Exit(e);
    for (plat::TEdit* e : {Edit30, Edit2})
        Edit30Exit(e);
}

void TTS_Main::SelectListChanging(plat::TTreeNode*, bool& allowChange) {
    if (!Loaded)
        return;
    try {
        CommitAll();
    } catch (const std::exception&) {
        // The output keeps its selection; the entry shows what is wrong.
        allowChange = false;
    }
}

void TTS_Main::SelectListChange(plat::TTreeNode* node) {
    if (node)
        ShowOutput(node->Index());
}

// Refills both the shared fields and the output's own, so a text not yet committed is lost.
// SelectList must already stand on this output, because CheckBox1Click and UpdateProgramChecks ask
// SelectedOutput and do not see the argument.
void TTS_Main::ShowOutput(int output) {
    plat::TTreeNode* node = SelectList->Items.GetFirstNode();
    for (int i = 0; node && i < output; ++i)
        node = node->getNextSibling();
    if (!node)
        return;
    GroupBox3->setTitle(node->Text() + QStringLiteral(": ") + siLang_TS_Main.text("par"));
    IPEdit1->SetIPString(DottedIp(Block.Ip(off::LocalIp)));
    IPEdit3->SetIPString(DottedIp(Block.Ip(off::SubnetMask)));
    IPEdit4->SetIPString(DottedIp(Block.Ip(off::Gateway)));
    MaskEdit2->SetText(MacText(Block.Mac(off::SourceMac)));
    const uint8_t protocol = Block.Bytes[off::Protocol];
    // The list has two rows, so a protocol byte of 5 gives -1, no choice. ComboBox3Change ignores
    // -1, and the byte stays in the block.
    ComboBox3->SetItemIndex(protocol < ComboBox3->Items.Count() ? protocol : -1);
    const uint8_t standard = Block.Bytes[off::Standard];
    ComboBox2->SetItemIndex(standard < ComboBox2->Items.Count() ? standard : -1);
    // A standard the list does not know stays in the block as it came.
    if (ComboBox2->ItemIndex() >= 0) {
        PageControl1->SetActivePageIndex(ComboBox2->ItemIndex());
        Block.Bytes[off::Standard] = uint8_t(ComboBox2->ItemIndex());
    }
    IPEdit5->SetIPString(DottedIp(Block.Ip(off::DvbIp)));
    MaskEdit3->SetText(MacText(Block.Mac(off::DvbMac)));
    Edit2->SetText(QString::number(Block.Port(off::DvbPort)));
    const int base = IpOutputBlock::OutputBase(output);
    IPEdit2->SetIPString(DottedIp(Block.Ip(base + off::OutIp)));
    MaskEdit1->SetText(MacText(Block.Mac(base + off::OutMac)));
    Edit30->SetText(QString::number(Block.Port(base + off::OutPort)));
    // The box only shows the flag: a flag other than 0 or 1 stays in the
    // block until the operator clicks the box.
    m_loadingOpen = true;
    CheckBox1->SetChecked(Block.Open(output));
    // Called directly so that Label2 and the enabled states are right even when the box already
    // had this value.
    CheckBox1Click();
    m_loadingOpen = false;
    PIDList->Items.Clear();
    PIDListDeletion();
    // Inserting at the top turns the order round: slots 0100, 0101 show as 0101, 0100. A row's
    // position therefore does not give its slot, and removal goes by text.
    for (const QString& pid : Block.PidTexts(output))
        InsertPidEntry(0, pid);
    UpdateProgramChecks();
}

void TTS_Main::CheckBox1Click() {
    const int output = SelectedOutput();
    if (output < 0)
        return;
    const bool on = CheckBox1->Checked();
    Label2->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    setTextColor(Label2, on ? Qt::darkGreen : Qt::red);
    if (!m_loadingOpen)
        Block.SetOpen(output, on);
    // The box itself is not in this list, or an output switched off could not be opened again. The
    // disabled controls keep their contents, and the block keeps its PIDs and addresses.
    for (QWidget* w : std::initializer_list<QWidget*>{ChanelList, PIDList, IPEdit2, MaskEdit1, Edit30, Edit1, Button1,
                                                      Button2, Button4})
        w->setEnabled(on);
}

void TTS_Main::ComboBox2Change() {
    const int index = ComboBox2->ItemIndex();
    if (index < 0)
        return;
    PageControl1->SetActivePageIndex(index);
    Block.Bytes[off::Standard] = uint8_t(index);
}

void TTS_Main::ComboBox3Change() {
    const int index = ComboBox3->ItemIndex();
    if (index >= 0)
        Block.Bytes[off::Protocol] = uint8_t(index);
}

// A key set to the null character is swallowed. Just g to z and the two separators are stopped
// here; other wrong characters are caught by ParsePidToAdd when the PID is added.
void TTS_Main::Edit1KeyPress(QChar& key) {
    if (isLetter(key, u'g') || key == QLatin1Char('-') || key == QLatin1Char('.'))
        key = QChar();
}

// The two port edits: Enter moves on, letters and separators are swallowed.
void TTS_Main::Edit2KeyPress(QChar& key) {
    // Moving the focus on makes the edit's exit handler, Edit30Exit, store the port.
    if (key == QChar(u'\r')) {
        key = QChar();
        focusNextChild();
    } else if (isLetter(key, u'a') || key == QLatin1Char('-') || key == QLatin1Char('.')) {
        key = QChar();
    }
}

void TTS_Main::Edit30KeyPress(QChar& key) {
    Edit2KeyPress(key);
}

void TTS_Main::MaskEdit1KeyPress(QChar& key) {
    // The letters a to f stay, as they are hex digits; ParseMac makes the full check on exit.
    if (isLetter(key, u'g'))
        key = QChar();
}

void TTS_Main::PIDListAddition() {
    ShowPidCount();
}

void TTS_Main::PIDListDeletion() {
    ShowPidCount();
}

void TTS_Main::ShowPidCount() {
    // The number comes from the rows, not from the block's count byte, so the list has to be
    // changed before PIDListAddition or PIDListDeletion is called.
    Label9->setText(siLang_TS_Main.text("label9").replace(QStringLiteral("%d"),
                                                          QString::number(PIDList->Items.Count())));
    Label9->adjustSize();
}

// Places the text before the row at index. An index equal to the number of rows finds no row and
// appends, which Button1Click relies on.
void TTS_Main::InsertPidEntry(int index, const QString& text) {
    plat::TTreeNode* at = PIDList->Items.GetFirstNode();
    for (int i = 0; at && i < index; ++i)
        at = at->getNextSibling();
    if (at)
        PIDList->Items.Insert(at, text);
    else
        PIDList->Items.Add(nullptr, text);
    PIDListAddition();
}

void TTS_Main::RemovePidEntry(const QString& text) {
    for (plat::TTreeNode* node = PIDList->Items.GetFirstNode(); node; node = node->getNextSibling()) {
        if (node->Text() == text) {
            // The node is gone after Delete, so the loop must end here and not ask it for its next
            // sibling. One row goes per call, matching the single PID that RemovePid takes out.
            node->Delete();
            PIDListDeletion();
            return;
        }
    }
}

void TTS_Main::Button1Click() {
    const int output = SelectedOutput();
    if (output < 0)
        return;
    const QString padded = PadPidText(Edit1->Text());
    Edit1->SetText(padded);
    const auto pid = ParsePidToAdd(padded);
    if (!pid) {
        ShowError(QStringLiteral("isinteger"));
        Edit1->SetText(QString());
        return;
    }
    // The block is tried first, so a full output leaves rows and stored PIDs in step.
    if (!Block.AddPid(output, *pid)) {
        ShowError(QStringLiteral("pidfull"));
        return;
    }
    // Typing "1f0" adds the row "01F0". Upper case is needed because RemovePid compares a row's
    // text with PidText, and a lower-case row would find no match.
    InsertPidEntry(PIDList->Items.Count(), padded.toUpper());
}

void TTS_Main::Button2Click() {
    const int output = SelectedOutput();
    plat::TTreeNode* node = PIDList->Selected();
    if (output < 0 || !node)
        return;
    // The text is copied out before its node is deleted. If the PID is stored twice, RemovePid
    // takes the first copy whichever row was selected; the values left are the same.
    const QString text = node->Text();
    node->Delete();
    PIDListDeletion();
    Block.RemovePid(output, text);
}

void TTS_Main::Button4Click() {
    const int output = SelectedOutput();
    if (output < 0)
        return;
    PIDList->Items.Clear();
    PIDListDeletion();
    Block.ClearPids(output);
    // The states are set directly because UpdateProgramChecks would check a program that has no
    // PIDs.
    for (plat::TTreeNode* node = ChanelList->Items.GetFirstNode(); node; node = node->getNextSibling())
        node->SetStateIndex(plat::csUnchecked);
}

void TTS_Main::PIDListChange(plat::TTreeNode* node) {
    if (node)
        Edit1->SetText(node->Text());
}

// The row already has its new state when this runs, so a refused check has to be taken back here.
// The size test stops a row without an entry in ProgramPids from reading past the end.
void TTS_Main::ChanelListStateChange(plat::TTreeNode* node) {
    if (SelectedOutput() < 0 || !node)
        return;
    const int program = node->Index();
    if (std::size_t(program) >= ProgramPids.size())
        return;
    if (node->StateIndex() == plat::csChecked) {
        if (!CheckProgram(program))
            node->SetStateIndex(plat::csUnchecked);
    } else {
        UncheckProgram(program);
    }
}

bool TTS_Main::CheckProgram(int program) {
    const int output = SelectedOutput();
    // All of the program's PIDs go in, or none.
    const auto pids = ParseProgramPids(ProgramPids[std::size_t(program)]);
    if (!pids) {
        ShowError(QStringLiteral("isinteger"));
        return false;
    }
    // Both tests come before the first AddPid, so its result need not be looked at below: 97
    // stored plus 3 new fills the 100 slots, while 98 plus 3 is refused with nothing added.
    if (Block.PidCount(output) + int(pids->size()) > MaxPids) {
        ShowError(QStringLiteral("pidfull"));
        return false;
    }
    // A PID that is already stored goes in again, so when two checked programs share one,
    // unchecking the first leaves the second's copy.
    for (uint16_t pid : *pids) {
        Block.AddPid(output, pid);
        InsertPidEntry(0, PidText(pid));
    }
    return true;
}

void TTS_Main::UncheckProgram(int program) {
    const int output = SelectedOutput();
    for (const QString& text : ProgramPids[std::size_t(program)]) {
        // Stored PIDs are compared in upper case, so the program's text is brought to that form.
        // The row goes only if the block held the PID, which keeps list and block in step.
        const QString pid = text.toUpper();
        if (Block.RemovePid(output, pid))
            RemovePidEntry(pid);
    }
}

// Fills the gateway, the mask and all destinations with test values. The local address, source
// MAC, PIDs and open flags stay as they are.
void TTS_Main::Label10DblClick() {
    Block.SetIp(off::Gateway, {255, 255, 255, 255});
    Block.SetIp(off::SubnetMask, {255, 255, 255, 0});
    Block.SetIp(off::DvbIp, TestIp);
    Block.SetMac(off::DvbMac, TestMac);
    Block.SetPort(off::DvbPort, 3000);
    for (int i = 0; i < OutputCount; ++i) {
        const int base = IpOutputBlock::OutputBase(i);
        Block.SetIp(base + off::OutIp, TestIp);
        Block.SetMac(base + off::OutMac, TestMac);
        // Outputs 0 to 5 get the ports 4000, 5000 and so on up to 9000.
        Block.SetPort(base + off::OutPort, uint16_t(4000 + 1000 * i));
    }
    const int output = SelectedOutput();
    // Without this the edits would keep their old texts, and the next CommitAll would write them
    // over the test values.
    if (output >= 0)
        ShowOutput(output);
}

void TTS_Main::AppException(std::exception_ptr error) {
    try {
        // Rethrowing is how the type is recovered from the pointer. Errors other than a mask
        // edit's, such as the one from IPEdit1Exit, go on to the default box.
        std::rethrow_exception(error);
    } catch (const plat::EMaskEditError& e) {
        ShowError(QStringLiteral("Mac"));
        if (e.Edit)
            focusBack(e.Edit);
    } catch (...) {
        plat::showDefaultExceptionBox(error);
    }
}
