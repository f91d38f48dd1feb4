/*
 * Runs the window of a QAM modulator that comes in two kinds, told apart by the answer to register
 * 0x03FF: data in it means the second kind, an empty answer the standard one. Replies land in
 * RegisterImage, whose rows call the Show methods to fill the controls; edits are marked as typed
 * on the register's bytes, and a save composes typed and device values into queued commands.
 * CreateContent has to build the controls before a Show method can use them. Reads and saves
 * started here first ask Busy, so OutstandingCount has to match the number of commands queued.
 */
#include "devmgr/devices/QAM_One.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TSendTThread.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The standard kind's polls: input rate, output rate, alarms.
const QStringList kPolls = {"010200028023", "010200028025", "010200028031"};
// Constellation codes of ComboBox2 and of ComboBox6.
constexpr int kStandardCodes[] = {0x01, 0x02, 0x04, 0x08, 0x10};
// A code's place in its array is the item index of its combo, for showing and for writing, so the
// entries have to keep the combos' order: in this array 0x0040 stands at 3, where ComboBox6 has
// 64QAM; in the one above 0x04 stands at 2, where ComboBox2 has it.
constexpr int kSecondCodes[] = {0x0004, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100};

// Returns -1 for a code not in the table; the Show methods then leave the combo at its former
// choice.
template <size_t N>
int indexOf(const int (&codes)[N], quint64 code) {
    for (size_t i = 0; i < N; ++i)
        if (quint64(codes[i]) == code)
            return int(i);
    return -1;
}

} // namespace

// Registers the texts and the register rows only. The callbacks capture `this` and look up
// controls such as ComboBox4 when they run, which is why they can be given here, before
// CreateContent has made those controls.
TFormQAM_One::TFormQAM_One(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"TabSheet1", QString::fromUtf8("参数设置"), "Parameter Setting"},
        {"TabSheet4", QString::fromUtf8("参数设置"), "Parameter Setting"},
        {"TabSheet2", QString::fromUtf8("NIT 替换"), "NIT Replacement"},
        {"TabSheet3", QString::fromUtf8("PID 过滤"), "PID Filter"},
        {"Label103", QString::fromUtf8("节目号"), "Program No."},
        {"Button8", QString::fromUtf8("读取节目信息"), "Read The Current Channel"},
        {"Label30", QString::fromUtf8("频率"), "Frequency"},
        {"Label8", "kHz", "kHz"},
        {"Label31", QString::fromUtf8("星座"), "Constellation"},
        {"Label32", QString::fromUtf8("符号率"), "Symbol Rate"},
        {"Label6", "K/s", "K/s"},
        {"Label4", QString::fromUtf8("衰减电平"), "Attenuate level"},
        {"Label12", QString::fromUtf8("输入有效码流"), "Input bit stream"},
        {"Label15", "kBps", "kBps"},
        {"Label13", QString::fromUtf8("输出有效码流"), "Output stream"},
        {"Label14", "kBps", "kBps"},
        {"Label41", QString::fromUtf8("TS流锁定"), "TS stream lock"},
        {"Label40", QString::fromUtf8("溢出报警器"), "Overflow alarm"},
        {"Button4", QString::fromUtf8("读取"), "Read"},
        {"Button3", QString::fromUtf8("保存"), "Save"},
        {"Label1", QString::fromUtf8("频谱反转"), QString::fromUtf8("频谱反转")},
        {"Label2", QString::fromUtf8("QAM模式开关"), QString::fromUtf8("QAM模式开关")},
        {"Label3", QString::fromUtf8("QAM模式"), QString::fromUtf8("QAM模式")},
        {"Label21", QString::fromUtf8("星座"), "Constellation"},
        {"Label24", QString::fromUtf8("中频"), "IF"},
        {"Label22", QString::fromUtf8("衰减电平"), "Attenuate level"},
        {"Label26", QString::fromUtf8("端口选择"), "Port Set"},
        {"Label10", QString::fromUtf8("符号率"), "Symbol Rate"},
        {"Label20", "K/s  (100--7000)", "K/s  (100--7000)"},
        {"Label7", QString::fromUtf8("频率"), "Frequency"},
        {"Label9", "MHz  (110---860)", "MHz  (110---860)"},
        {"Label19", QString::fromUtf8("输入有效码流"), "Input bit stream"},
        {"Label11", "MBps", "MBps"},
        {"Button2", QString::fromUtf8("读取"), "Read"},
        {"Button5", QString::fromUtf8("保存"), "Save"},
        {"GroupBox21", "PID", "PID"},
        {"Label86", "Hex", "Hex"},
        {"PIDADD", QString::fromUtf8("添加"), "Add"},
        {"PIDDELL", QString::fromUtf8("删除"), "Del"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"selectno", QString::fromUtf8("请选择通道后再操作！"), "Please select the channel after the operation!"},
        {"ReadPrograms", QString::fromUtf8("读取参数..."), "Read Programs..."},
        {"readok", QString::fromUtf8("读取完成!"), "Read Complete!"},
        {"IPASI1", "TS 1:", "TS 1:"},
        {"ReadYes", QString::fromUtf8("读取完成！"), "Read Complete!"},
        {"ReadNo", QString::fromUtf8("读取失败！"), "Read Failed!"},
        {"SearchCount", QString::fromUtf8("共有%d套节目"), "Total %d TV Programs."},
        {"Program", QString::fromUtf8("搜索节目%d/%d完成 。"), "Searching Program  %d/%d  Finished ."},
        {"NITRepeat", QString::fromUtf8("如果不替换NIT，现有NIT信息将不保存在设备中。"),
         "If don't replace NIT, the present NIT info will not be saved in device."},
        {"PidFull", QString::fromUtf8("PID 过滤表已满，请先删除一个PID。"),
         "The PID filter table is full, please delete a PID first."},
    });
    // Any reply to the second kind's write completes it.
    ReplyRules.anyReplyCompletesAfter = "0101000F03FF000B";
    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    // The standard kind answers the second kind's item with no data.
    const TWhole kind = TWhole::By([](const QByteArray& data, int keptSize) {
        // An empty answer counts as whole because it is how the standard kind replies. Anything
        // from 1 to 15 bytes is short of the row's 16 and is not whole, which KindSwitch uses to
        // choose its log text.
        return data.isEmpty() || data.size() >= keptSize;
    });
    // Each row gives the register, its size in bytes, the rule for a complete answer and up to two
    // callbacks. Where a row has both, the first updates the controls made by CreateContent and
    // the second the window's mode or the state tile.
    RegisterImage.AddRows({
        Row{0x03FF, 16, kind, [this] { ShowKind(); }, [this] { KindSwitch(); }},
        Row{0x8000, 4, kept, [this] { ShowFrequency(); }},
        Row{0x8001, 1, kept, [this] { ShowConstellation(); }},
        Row{0x8002, 4, kept, [this] { ShowSymbolRate(); }},
        Row{0x8003, 1, kept},
        Row{0x8004, 1, kept, [this] { ComboBox4->SetItemIndex(int(RegisterImage.Value(0x8004, 0, 1))); }},
        Row{0x8005, 1, kept, [this] { ComboBox5->SetItemIndex(int(RegisterImage.Value(0x8005, 0, 1))); }},
        Row{0x8006, 1, kept, [this] { ShowAttenuation(); }},
        Row{0x8007, 1, kept, [this] { ShowNitReplacement(); }},
        Row{0x8010, kPsiBlockSize, kept, [this] { CollectPsiBlock(); }, {}},
        Row{0x8022, 1029, TWhole::SectionLength(0), [this] { ParseProgramSection(); }, {}}.WhenMissed([this] {
            // A missing section ends something only while a program read is under way; outside one
            // there is no read to carry on.
            if (ProgramReadRunning)
                TableNotRead();
        }),
        Row{0x8023, 4, kept, [this] { ShowInputRate(); }},
        Row{0x8024, 512, kept, [this] { ShowPidFilter(); }},
        Row{0x8025, 4, kept, [this] { ShowOutputRate(); }, [this] { ShowOutputRateOnTile(); }},
        Row{0x8031, 2, kept, [this] { ShowAlarms(); }, [this] { ShowAlarmsOnTile(); }},
        Row{0x09D2, 1, kept, [this] { ProgramReadStatus(); }, {}}.WhenMissed([this] { ProgramReadStatus(); }),
        Row{0xFFF0, 4, kept, {}, [this] { ShowVersion(); }},
        Row{0xFFF5, 65, kept, {}, [this] { CheckDeviceModel(); }},
        Row{0xFFF6, 65, kept},
    });
    // Entries a short table does not carry are unused ones, not PID 0.
    RegisterImage.Seed(0x8024, QByteArray(4, char(0)) + QByteArray(512, char(0xFF)));
}

// The tables are held by plain pointers, so nothing but this call would release them with the
// window.
TFormQAM_One::~TFormQAM_One() {
    FreeTables();
}

// The PMT list is emptied after its records are freed, so no pointer to a freed record stays in it
// for a later read to find.
void TFormQAM_One::FreeTables() {
    FreePatList(PatList);
    FreeSdt(SdtRecord);
    FreeCatList(CatList);
    FreeNit(NitRecord);
    for (TPmtInfo*& p : PmtRecords)
        FreePmt(p);
    PmtRecords.clear();
}

// ---- content ----

void TFormQAM_One::CreateContent() {
    // The four pages come first because the calls below build their controls with these pages as
    // parents.
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    CreateParameterSheet();
    CreateSecondSheet();
    // The send button does nothing here: the NIT goes with the parameters.
    NitEditor = CreateNitEditor(TabSheet2, 1, [this] { ReadNitReplacement(); }, [] {});
    // The NIT goes with the parameters: only the editor's reads are offered.
    NitEditor->Button6->setVisible(false);
    NitEditor->Button2->setVisible(false);
    // The switch has no control tied to its register by TypedInto, so it is marked by hand.
    // WriteConfig depends on the mark to tell a switch the operator set from one that only came
    // from the device.
    NitEditor->OnSwitchClicked = [this](int) { RegisterImage.MarkTyped(0x8007); };
    CreatePidSheet();
    PageControl1->SetActivePageIndex(0);
    // Hooked up after the first page is chosen, so that this choice does not run the handler.
    PageControl1->OnChange = [this] { PageControl1Change(); };
}

// Builds the program tree on the left and the parameter grid on the right, then ties the editable
// controls to the register bytes they stand for. Those ties are what WriteConfig later asks to
// know which values the operator typed.
void TFormQAM_One::CreateParameterSheet() {
    auto* sheet = new QHBoxLayout(TabSheet1);
    Panel2 = new QWidget(TabSheet1);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(232);
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    IN_TS_TreeView = new plat::TCheckTree(Panel2);
    IN_TS_TreeView->setObjectName("IN_TS_TreeView");
    IN_TS_TreeView->SetImages(&SharedTreeImages());
    // A right click selects the node under the cursor (the tree has no menu).
    IN_TS_TreeView->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        if (button == Qt::RightButton)
            if (plat::TTreeNode* node = IN_TS_TreeView->GetNodeAt(x, y))
                IN_TS_TreeView->SetSelected(node);
    };
    left->addWidget(IN_TS_TreeView);
    Label103 = NewLabel(Panel2, "Label103", "Label103");
    Label103->hide();
    Button8 = NewButton(Panel2, "Button8", "Button8", [this] { Button8Click(); });
    left->addWidget(Button8);
    sheet->addWidget(Panel2);

    plat::TTreeNode* root =
        psi::AddTreeNode(IN_TS_TreeView, nullptr, WindowTexts.text("IPASI1"), 0, 0);
    // The three groups hang under the input's root node, the one whose text and image are changed
    // later by ShowInputRate and ShowAlarms.
    for (const char* group : {"CAT", "PMT", "NIT"})
        psi::AddTreeNode(IN_TS_TreeView, root, QString::fromLatin1(group), 3, 0);
    IN_TS_TreeView->SetSelected(root);

    QWidget* p = new QWidget(TabSheet1);
    auto* grid = new QGridLayout(p);
    sheet->addWidget(p, 1);
    // The frequency is split over two controls: whole MHz here and the kHz remainder in ComboBox1
    // in steps of 125, so 506.125 MHz is "506" with item 1.
    Edit3 = NewEdit(p, "Edit3", "500", 3, "48-880");
    Edit3->OnKeyPress = [this](QChar& key) { Edit3KeyPress(Edit3, key); };
    Edit3->OnExit = [this] { Edit3Exit(); };
    ComboBox1 = NewComboBox(p, "ComboBox1", {"000", "125", "250", "375", "500", "625", "750", "875"}, {}, 0);
    const QStringList qams = {"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"};
    ComboBox2 = NewComboBox(p, "ComboBox2", qams, {}, 2);
    Edit1 = NewEdit(p, "Edit1", "6875", 4, "2500-7000");
    // Shares the key handler of Edit3; the edit is passed along so that Enter runs the check of
    // the edit it was pressed in.
    Edit1->OnKeyPress = [this](QChar& key) { Edit3KeyPress(Edit1, key); };
    Edit1->OnExit = [this] { Edit1Exit(); };
    ScrollBar1 = NewScrollBar(p, "ScrollBar1", 40, [this] { ScrollBar1Change(); });
    Label5 = new QLabel(QStringLiteral("0 dB"), p);
    Label5->setObjectName("Label5");
    Label16 = new QLabel(QStringLiteral("0"), p);
    Label16->setObjectName("Label16");
    Label17 = new QLabel(QStringLiteral("0"), p);
    Label17->setObjectName("Label17");
    for (QLabel* l : {Label16, Label17})
        l->setStyleSheet(QStringLiteral("color: green"));
    Shape2 = new plat::TShape(p);
    Shape2->setObjectName("Shape2");
    Shape1 = new plat::TShape(p);
    Shape1->setObjectName("Shape1");
    // Until the first alarm reply the lamps have the window's button colour, so they show neither
    // a good nor a bad state.
    for (plat::TShape* s : {Shape1, Shape2})
        s->SetBrushColor(palette().color(QPalette::Button));
    Button4 = NewButton(p, "Button4", "Button4", [this] { Button4Click(); });
    // Hidden and without a handler: this sheet's values are sent by WriteConfig.
    Button3 = NewButton(p, "Button3", "Button3");
    Button3->hide();
    ComboBox3 = NewComboBox(p, "ComboBox3", {QString::fromUtf8("不反转"), QString::fromUtf8("反转")}, {}, -1);
    ComboBox4 = NewComboBox(p, "ComboBox4",
                            {QString::fromUtf8("不放开"), QString::fromUtf8("放开AC"), QString::fromUtf8("放开ABC")}, {},
                            -1);
    ComboBox5 = NewComboBox(p, "ComboBox5", {"J83.A", "J83.B", "J83.C"}, {}, -1);

    int row = 0;
    const auto line = [&](const char* label, QWidget* a, QWidget* b = nullptr) {
        grid->addWidget(NewLabel(p, label, label), row, 0);
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        ++row;
    };
    line("Label30", Edit3, ComboBox1);
    // `line` has already moved on to the next row, so the unit goes back by one, into column 3
    // beyond the edit and the combo.
    grid->addWidget(NewLabel(p, "Label8", "Label8"), row - 1, 3);
    line("Label31", ComboBox2);
    line("Label32", Edit1, NewLabel(p, "Label6", "Label6"));
    line("Label4", ScrollBar1, Label5);
    line("Label12", Label16, NewLabel(p, "Label15", "Label15"));
    line("Label13", Label17, NewLabel(p, "Label14", "Label14"));
    line("Label41", Shape2);
    line("Label40", Shape1);
    grid->addWidget(Button4, row, 1);
    grid->addWidget(Button3, row++, 2);
    // Id, first byte and width have to agree with what ParameterBytes composes for the register;
    // the frequency is left out because two controls share its four bytes.
    for (const auto& [control, id, width] :
         {std::tuple<QWidget*, int, int>{ComboBox2, 0x8001, 1}, {Edit1, 0x8002, 4}, {ScrollBar1, 0x8006, 1}})
        TypedInto(control, id, 0, width);
    // The frequency is its MHz and its kHz: typed once both were set.
    TypedPartInto(Edit3, 0x8000, 0, 4, 0, 2);
    // Part 1 of 2 is the kHz and part 0 the MHz. ParameterBytes asks PartTyped with the same part
    // numbers, so the two places have to change together.
    TypedPartInto(ComboBox1, 0x8000, 0, 4, 1, 2);
    // Hidden and disabled: kept for their items only.
    for (auto [label, combo] : {std::pair{"Label1", ComboBox3}, {"Label2", ComboBox4}, {"Label3", ComboBox5}}) {
        QLabel* l = NewLabel(p, label, label);
        l->hide();
        combo->hide();
        combo->SetEnabled(false);
        l->setEnabled(false);
    }
    grid->setRowStretch(row, 1);
}

// Builds the second kind's only page. Unlike the standard sheet, where each value has its own
// register, this one reads and writes all its values in the single register 0x03FF.
void TFormQAM_One::CreateSecondSheet() {
    QWidget* p = TabSheet4;
    auto* grid = new QGridLayout(p);
    ComboBox6 = NewComboBox(p, "ComboBox6", {"4QAM", "16QAM", "32QAM", "64QAM", "128QAM", "256QAM"}, {}, 5);
    // One step is 125 kHz counted from 35000, so position 8 stands for 36000 kHz.
    ScrollBar3 = NewScrollBar(p, "ScrollBar3", 72, [this] { ScrollBar3Change(); });
    Label25 = new QLabel(QStringLiteral("35000 KHz"), p);
    Label25->setObjectName("Label25");
    ScrollBar2 = NewScrollBar(p, "ScrollBar2", 40, [this] { ScrollBar2Change(); });
    Label23 = new QLabel(QStringLiteral("0 dB"), p);
    Label23->setObjectName("Label23");
    ComboBox7 = NewComboBox(p, "ComboBox7", {"ASI", "SDI"}, {}, 0);
    Edit4 = NewEdit(p, "Edit4", "6875", 4, "5000-7000");
    Edit4->OnKeyPress = [this](QChar& key) { Edit4KeyPress(key); };
    Edit4->OnExit = [this] { Edit4Exit(); };
    Edit2 = NewEdit(p, "Edit2", "470", 3, "110-860");
    Edit2->OnKeyPress = [this](QChar& key) { Edit2KeyPress(key); };
    Edit2->OnExit = [this] { Edit2Exit(); };
    Label18 = new QLabel(QStringLiteral("0"), p);
    Label18->setObjectName("Label18");
    Label18->setStyleSheet(QStringLiteral("color: green"));
    Button2 = NewButton(p, "Button2", "Button2", [this] { Button2Click(); });
    Button5 = NewButton(p, "Button5", "Button5", [this] { Button5Click(); });
    int row = 0;
    const auto line = [&](const char* label, QWidget* a, QWidget* b = nullptr) {
        grid->addWidget(NewLabel(p, label, label), row, 0);
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        ++row;
    };
    line("Label21", ComboBox6);
    line("Label24", ScrollBar3, Label25);
    line("Label22", ScrollBar2, Label23);
    line("Label26", ComboBox7);
    line("Label10", Edit4, NewLabel(p, "Label20", "Label20"));
    line("Label7", Edit2, NewLabel(p, "Label9", "Label9"));
    line("Label19", Label18, NewLabel(p, "Label11", "Label11"));
    grid->addWidget(Button2, row, 1);
    grid->addWidget(Button5, row++, 2);
    grid->setRowStretch(row, 1);
    // One register holds all of this sheet's values, each in its own bytes;
    // the rate after them is the device's alone.
    RegisterImage.NotSent(0x03FF, 11, 5);
    // The fields follow each other without a gap: 2 + 2 + 2 + 1 + 3 + 1 = 11 bytes.
    // SecondKindBytes writes and ShowSecondSheet reads the same offsets, so a change to one
    // field's place or width has to be made in all three.
    for (const auto& [control, at, width] :
         {std::tuple<QWidget*, int, int>{ComboBox6, 0, 2}, {Edit4, 2, 2}, {ScrollBar3, 4, 2}, {ComboBox7, 6, 1},
          {Edit2, 7, 3}, {ScrollBar2, 10, 1}})
        TypedInto(control, 0x03FF, at, width);
}

// Lays out the PID list with the hex entry and its two buttons below. No control is tied to a
// register here; the list belongs to the table in 0x8024.
void TFormQAM_One::CreatePidSheet() {
    auto* sheet = new QHBoxLayout(TabSheet3);
    auto* panel1 = new QWidget(TabSheet3);
    panel1->setObjectName("Panel1");
    panel1->setFixedWidth(325);
    auto* column = new QVBoxLayout(panel1);
    column->setContentsMargins(0, 0, 0, 0);
    ListView1 = new plat::TListView(panel1);
    ListView1->setObjectName("ListView1");
    ListView1->Columns.Add(QStringLiteral("PID"), 200);
    column->addWidget(ListView1, 1);
    GroupBox21 = new QGroupBox(panel1);
    GroupBox21->setObjectName("GroupBox21");
    GroupBox21->setFixedHeight(89);
    WindowTexts.bind(GroupBox21, "GroupBox21");
    auto* group = new QHBoxLayout(GroupBox21);
    Edit14 = NewEdit(GroupBox21, "Edit14", QString(), 4);
    Edit14->OnKeyPress = [this](QChar& key) { Edit14KeyPress(key); };
    QLabel* hexLabel = NewLabel(GroupBox21, "Label86", "Label86");
    hexLabel->setStyleSheet(QStringLiteral("color: blue"));
    PIDADD = NewButton(GroupBox21, "PIDADD", "PIDADD", [this] { PIDADDClick(); });
    PIDDELL = NewButton(GroupBox21, "PIDDELL", "PIDDELL", [this] { PIDDELLClick(); });
    group->addWidget(Edit14);
    group->addWidget(hexLabel);
    group->addWidget(PIDADD);
    group->addWidget(PIDDELL);
    column->addWidget(GroupBox21);
    sheet->addWidget(panel1);
    sheet->addStretch(1);
}

// ---- reads and writes ----

bool TFormQAM_One::Busy() {
    // Counts of zero and below are idle, which lets KindSwitch use -1. When busy this also tells
    // the user, so callers that may run before the first show test FirstShowPending first and
    // return without a message.
    if (OutstandingCount <= 0 && !ProgramReadRunning)
        return false;
    Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
    return true;
}

// Both limits are allowed values. Text that is no integer takes the same path as a number out of
// range: the message and false.
bool TFormQAM_One::CheckRange(const QString& text, int low, int high) {
    if (const std::optional<qint64> v = TGlobClass::IntegerValue(text); v && *v >= low && *v <= high)
        return true;
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    return false;
}

// Focus is only asked for while the edit can be seen; the text is selected either way, so that
// typing replaces the default.
void TFormQAM_One::ResetEdit(plat::TEdit* edit, const QString& text) {
    edit->SetText(text);
    if (edit->isVisible())
        edit->SetFocus();
    edit->SelectAll();
}

void TFormQAM_One::FormShow() {
    TBaseForm::FormShow();
}

// Reads everything the window shows. The kind is asked first because the answer decides about the
// rest: for the second kind KindSwitch clears the commands still queued.
void TFormQAM_One::ReadConfig() {
    TBaseForm::ReadConfig();
    if (FirstShowPending || Busy())
        return;
    // Twelve single reads plus one for each PSI block make up this number, so it depends on
    // kPsiBlocks and has to change with the lists below.
    OutstandingCount = 19;
    Reading = true;
    Log(WindowTexts.text("ReadPrograms"));
    CommandQueue.AddStrings({"0102000403FF0000", "01020002FFF5", "01020002FFF0", "010200028000", "010200028001",
                             "010200028002", "010200028006", "010200028023", "010200028025", "010200028031"});
    // The block collection starts afresh before its reads are queued, so blocks of an earlier read
    // do not count towards this one.
    PsiBlockCount = 0;
    PsiBlocks.Begin(0);
    CommandQueue.Add(QStringLiteral("010200028007"));
    // The block number is the command's last byte: block 3 is asked with 010200058010000103.
    for (int b = 0; b < kPsiBlocks; ++b)
        CommandQueue.Add(QStringLiteral("0102000580100001") + hd::ToHex(quint64(b), 2));
    CommandQueue.Add(QStringLiteral("010200028024"));
}

// The sheet's own read leaves out the kind and the PSI blocks. The count is the number of commands
// in the list below.
void TFormQAM_One::Button4Click() {
    if (Busy())
        return;
    Reading = true;
    OutstandingCount = 10;
    CommandQueue.AddStrings({"01020002FFF5", "010200028000", "010200028001", "010200028002", "010200028006",
                             "010200028007", "010200028023", "010200028024", "010200028025", "010200028031"});
}

// One register holds the whole second sheet, so one command reads it.
void TFormQAM_One::Button2Click() {
    if (Busy())
        return;
    OutstandingCount = 1;
    Reading = true;
    CommandQueue.Add(QStringLiteral("0102000403FF0000"));
}

// Empty or non-numeric text gives 0, and a negative number would wrap to a huge one. The callers
// that build bytes therefore mask the result to the field's width, and the range checks run before
// a typed value is sent.
quint64 TFormQAM_One::EditValue(const plat::TEdit* edit) {
    return quint64(TGlobClass::IntegerValue(edit->Text().trimmed()).value_or(0));
}

// Joins the fields as fixed-width hex, since a field of another length would shift all those after
// it. 64QAM, 6875, IF position 8, ASI, 470 MHz and attenuation position 4 give 0040 1ADB 8CA0 05
// 072BF0 14: the frequency goes in kHz, the attenuation in tenths of a dB.
QByteArray TFormQAM_One::SecondKindBytes() const {
    const int order = ComboBox6->ItemIndex();
    return QByteArray::fromHex(
        (hd::ToHex(quint64(order >= 0 ? kSecondCodes[order] : 0), 4) + hd::ToHex(EditValue(Edit4) & 0xFFFF, 4) +
         hd::ToHex(quint64(35000 + 125 * ScrollBar3->Position()), 4) +
         (ComboBox7->ItemIndex() == 1 ? QStringLiteral("0A") : QStringLiteral("05")) +
         hd::ToHex((EditValue(Edit2) * 1000) & 0xFFFFFF, 6) + hd::ToHex(quint64(ScrollBar2->Position() * 5), 2))
            .toLatin1());
}

// The head's last two bytes, 000B, are the 11 data bytes; 000F is those plus two bytes each for
// register and length. Both have to follow if the layout changes. The five bytes of the register
// beyond these are not part of the write.
QString TFormQAM_One::SecondKindWrite() {
    return QStringLiteral("0101000F03FF000B") + hd::BytesToHex(ComposedData(0x03FF, SecondKindBytes()));
}

// Gives the controls' value of one register, high byte first. Registers without a control on the
// sheet, such as the NIT switch and the PSI memory, give no bytes.
QByteArray TFormQAM_One::ParameterBytes(int id) const {
    const auto bytes = [](quint64 v, int width) { return QByteArray::fromHex(hd::ToHex(v, 2 * width).toLatin1()); };
    switch (id) {
    case 0x8000: {
        // The part of the frequency not set goes as the device sent it.
        const quint64 device = RegisterImage.Value(0x8000, 0, 4);
        // With 506125 from the device and only the MHz typed as 514, the result is 514 × 1000 +
        // 125 = 514125, sent as 0007D84D. Taking the kHz from the combo instead would lose a
        // device value that is no multiple of 125.
        const quint64 mhz = PartTyped(0x8000, 0, 4, 0) ? EditValue(Edit3) : device / 1000;
        const quint64 khz =
            PartTyped(0x8000, 0, 4, 1) ? quint64(qMax(ComboBox1->ItemIndex(), 0)) * 125 : device % 1000;
        return bytes((mhz * 1000 + khz) & 0xFFFFFFFFu, 4);
    }
    case 0x8001: {
        const int order = ComboBox2->ItemIndex();
        return bytes(quint64(order >= 0 ? kStandardCodes[order] : 0), 1);
    }
    case 0x8002: return bytes(EditValue(Edit1) & 0xFFFFFFFFu, 4);
    // The register counts tenths of a dB and the bar half dBs, so position 7 is sent as 35.
    case 0x8006: return bytes(quint64(ScrollBar1->Position() * 5) & 0xFF, 1);
    default: return {};
    }
}

// Sends the second kind's single register or the standard kind's separate ones. All checks come
// before the first command is queued, so a refused value leaves nothing half sent.
void TFormQAM_One::WriteConfig() {
    TBaseForm::WriteConfig();
    if (FirstShowPending || Busy())
        return;
    if (SecondSheetMode) {
        // The exit checks rewrite a bad edit with its default, so they stand behind the Typed
        // tests and do not run for a value the operator left alone.
        Reading = false;
        // Only what was typed is checked: the rest goes as the device sent it.
        if (SendableRegisters({0x03FF}).empty() || (RegisterImage.Typed(0x03FF, 2, 2) && !Edit4Exit()) ||
            (RegisterImage.Typed(0x03FF, 7, 3) && !Edit2Exit()))
            return;
        CommandQueue.Add(SecondKindWrite());
        OutstandingCount = 1;
        return;
    }
    // A register the device has not sent whole and the user has not set
    // stays out (its value is not checked), the NIT switch, the PID filter
    // table and the PSI memory (blocks, slot table, bitmap) too.
    const std::vector<int> psiMemory = {0x8010, 0x8012, 0x8013};
    // The switch, the PID filter's NIT entry and the NIT in the PSI memory
    // hold true only together: the filter and the memory are built from the
    // switch, so they stay while it stays, and a switch the operator set
    // stays while either of them does (the device's own goes as it came).
    const bool memoryWhole = PsiMemorySendable();
    const bool filterWhole = RegisterImage.Sendable(0x8024);
    // If the operator flips the switch while the PSI memory is not whole, this is false, and the
    // switch, the filter and the memory all stay behind; frequency, constellation, symbol rate and
    // attenuation can still go.
    const bool switchGoes =
        RegisterImage.Sendable(0x8007) && (!RegisterImage.Typed(0x8007) || (memoryWhole && filterWhole));
    const TComposedWrite write = ComposeRegisters(
        {0x8000, 0x8001, 0x8002, 0x8006, 0x8007, 0x8010, 0x8012, 0x8013, 0x8024},
        [this](int id) { return ParameterBytes(id); },
        [&](int id) {
            if (id == 0x8007)
                return switchGoes;
            if (id == 0x8024)
                return filterWhole && switchGoes;
            return std::find(psiMemory.begin(), psiMemory.end(), id) != psiMemory.end() ? memoryWhole && switchGoes
                                                                                         : RegisterImage.Sendable(id);
        });
    const auto sent = [&write](int id) { return write.Goes(id); };
    // Only a value typed is checked; the rest goes as the device sent it.
    const auto typed = [this](int id) {
        // Asked only for the frequency and the symbol rate, both four bytes long, so it looks at
        // the first and the last byte.
        const std::optional<TTypedFields> marks = RegisterImage.TypedMarks(id);
        return marks && (marks->TypedAt(0) | marks->TypedAt(3)) != 0;
    };
    // The first bad edit ends the save, so the user gets one message at a time and finds the
    // default in the edit that was wrong.
    if ((sent(0x8000) && typed(0x8000) && !Edit3Exit()) || (sent(0x8002) && typed(0x8002) && !Edit1Exit()))
        return;
    // Each head carries its lengths: for four data bytes 0004, and 0008 with register and length
    // field added; for one byte 0001 and 0005.
    const std::pair<int, const char*> writes[] = {
        {0x8000, "0101000880000004"},
        {0x8001, "0101000580010001"},
        {0x8002, "0101000880020004"},
        {0x8006, "0101000580060001"},
    };
    QStringList commands = {"01020002FFF5"};
    for (const auto& [id, head] : writes)
        if (sent(id))
            commands << QString::fromLatin1(head) + hd::BytesToHex(ComposedData(id, ParameterBytes(id)));
    // One of the three PSI registers is enough to ask, as the condition above gives the same
    // answer for all of them.
    const bool withPsiMemory = sent(0x8010);
    // The identity read, the writes, the switch, the PID filter and the
    // nine PSI memory commands.
    OutstandingCount = int(commands.size()) + (sent(0x8007) ? 1 : 0) + (sent(0x8024) ? 1 : 0) + (withPsiMemory ? 9 : 0);
    // With everything sendable the count is 5 + 1 + 1 + 9 = 16; with only frequency and symbol
    // rate it is 3. The NIT commands follow the plain parameters, and the same three conditions
    // decide the count and what is queued.
    CommandQueue.AddStrings(commands);
    QueueNitReplacement(sent(0x8007), sent(0x8024), withPsiMemory);
}

// Differs from the second-sheet branch of WriteConfig in the lower limit of the symbol rate: a
// typed 3000 passes there, while here it is put back to 6875 and nothing is sent.
void TFormQAM_One::Button5Click() {
    if (Busy())
        return;
    Reading = false;
    if (SendableRegisters({0x03FF}).empty())
        return;
    // The sheet's own Save asks 5000 where the edit and the toolbar take 100;
    // only what was typed is checked.
    if ((RegisterImage.Typed(0x03FF, 2, 2) && !CheckEdit(Edit4, 5000, 7000, "6875")) ||
        (RegisterImage.Typed(0x03FF, 7, 3) && !Edit2Exit()))
        return;
    CommandQueue.Add(SecondKindWrite());
    OutstandingCount = 1;
}

// ---- the channel's events ----

void TFormQAM_One::HandleDeviceMessage(TMessage& message) {
    // The base sees the message first; then the shared handling gets this window's own two
    // counters.
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

// A program read of the former connection is dropped, since its flag would keep Busy refusing
// commands. Kind and identity are asked again only if the window has been shown before.
void TFormQAM_One::DeviceLoggedInDone() {
    ProgramReadRunning = false;
    if (!FirstShowPending)
        CommandQueue.AddStrings({"0102000403FF0000", "01020002FFF5"});
    // The device can log in before the first show, when there are no pages yet.
    if (PageControl1)
        PageControl1->show();
}

// Hides the pages while there is no device and ends a running program read, so that Busy does not
// go on reporting it.
void TFormQAM_One::DeviceDisconnectedDone() {
    if (PageControl1)
        PageControl1->hide();
    ProgramReadRunning = false;
}

// ---- items ----

void TFormQAM_One::KindSwitch() {
    // Emptied on each answer before the kind is judged: a repeated standard answer would otherwise
    // add the same polls again, and the second kind is left with none of them.
    PollList.Clear();
    SecondSheetMode = RegisterImage.Length(0x03FF) > 0;
    if (SecondSheetMode) {
        CommandQueue.Clear();
        // The PSI memory is not asked of this kind.
        PsiBlocks.CallOff();
        // The reads still waiting were just cleared, so no count of them may remain; -1 is idle to
        // Busy. The send thread is then marked ready for the next command.
        OutstandingCount = -1;
        if (SendThread)
            SendThread->ReadyToSend = true;
        // A block short of its bytes is no complete read, counted or not.
        const QByteArray came = RegisterImage.Data(0x03FF).left(RegisterImage.Length(0x03FF));
        // The data is cut to the length received, so the rule judges only what came: 16 bytes log
        // "readok", 10 bytes "ReadNo". The second sheet is used in both cases.
        LogReadDone(RegisterImage.ItemWhole(0x03FF, came) ? QStringLiteral("readok") : QStringLiteral("ReadNo"));
    } else {
        PollList.AddStrings(kPolls);
    }
}

// Relies on SecondSheetMode as KindSwitch sets it. Going back to the standard pages happens only
// if they were hidden, so a repeated answer does not take the user away from the page in use.
void TFormQAM_One::ShowKind() {
    ShowTabSheet(PageControl1, TabSheet4, SecondSheetMode);
    if (SecondSheetMode) {
        for (QWidget* sheet : {TabSheet1, TabSheet2, TabSheet3})
            ShowTabSheet(PageControl1, sheet, false);
        PageControl1->SetActivePage(TabSheet4);
        TabSheet4->show();
        ShowSecondSheet();
    } else if (!PageControl1->TabVisible(TabSheet1)) {
        for (QWidget* sheet : {TabSheet1, TabSheet2, TabSheet3})
            ShowTabSheet(PageControl1, sheet, true);
        PageControl1->SetActivePage(TabSheet1);
    }
}

// 506125 shows as 506 and item 1 (125). A remainder between two steps shows as the lower one,
// 506200 also as 125; ParameterBytes still sends the device's own remainder unless the combo was
// set.
void TFormQAM_One::ShowFrequency() {
    const quint64 khz = RegisterImage.Value(0x8000, 0, 4);
    Edit3->SetText(QString::number(khz / 1000));
    ComboBox1->SetItemIndex(int((khz % 1000) / 125));
}

void TFormQAM_One::ShowConstellation() {
    const int index = indexOf(kStandardCodes, RegisterImage.Value(0x8001, 0, 1));
    if (index >= 0)
        ComboBox2->SetItemIndex(index);
}

void TFormQAM_One::ShowSymbolRate() {
    Edit1->SetText(QString::number(RegisterImage.Value(0x8002, 0, 4)));
}

// The division drops what is below half a dB: 35 and 37 both give position 7, shown as 3.5 dB.
void TFormQAM_One::ShowAttenuation() {
    ScrollBar1->SetPosition(int(RegisterImage.Value(0x8006, 0, 1) / 5));
    ScrollBar1Change();
}

// The same number appears twice: as it came in the label, and with three decimals in the tree,
// where 38015 becomes 38.015. The tree part is skipped if the input has no root node.
void TFormQAM_One::ShowInputRate() {
    const quint64 rate = RegisterImage.Value(0x8023, 0, 4);
    if (plat::TTreeNode* root = InputRoot(0))
        root->SetText(WindowTexts.text("IPASI1") + ShortestDecimal(qint64(rate), 3) + "/Mbps");
    Label16->setText(QString::number(rate));
}

void TFormQAM_One::ShowOutputRate() {
    Label17->setText(QString::number(RegisterImage.Value(0x8025, 0, 4)));
}

// Writes the same tile text and colour as ShowAlarmsOnTile, so the later of the two replies
// decides what stands there.
void TFormQAM_One::ShowOutputRateOnTile() {
    if (!StateTile)
        return;
    StateTile->SetStatusColour(TFormStates::LampOnline);
    StateTile->SetStatusText(ShortestDecimal(qint64(RegisterImage.Value(0x8025, 0, 4)), 3) + "/Mbps");
}

void TFormQAM_One::ShowAlarmsOnTile() {
    if (!StateTile)
        return;
    const bool overflow = RegisterImage.Value(0x8031, 0, 1) == 1;
    StateTile->SetStatusColour(overflow ? TFormStates::AlarmColour : TFormStates::LampOnline);
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    StateTile->SetStatusText(overflow ? (chinese ? QString::fromUtf8("有数据溢出! ") : QStringLiteral("Data Overflow!"))
                                      : QString());
}

// In byte 0 only the value 1 is an overflow, and the lamp is good when there is none; in byte 1
// any value but 0 is a lock. The bytes 00 01 therefore light both lamps as good.
void TFormQAM_One::ShowAlarms() {
    Shape1->SetState(RegisterImage.Value(0x8031, 0, 1) != 1);
    const bool locked = RegisterImage.Value(0x8031, 1, 1) != 0;
    Shape2->SetState(locked);
    if (plat::TTreeNode* root = InputRoot(0)) {
        // Both images are set so that the node shows the lock in the same way whether or not it is
        // selected.
        root->SetImageIndex(locked ? 1 : 0);
        root->SetSelectedIndex(locked ? 1 : 0);
    }
    IN_TS_TreeView->viewport()->update();
}

// Each byte is read as two decimal digits, the second and fourth keeping a leading zero: 01 02 03
// 04 shows as 1.02.3.04. A byte such as 1A has no decimal reading and ends the method before the
// label is touched.
void TFormQAM_One::ShowVersion() {
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        const QString digits = hd::ToHex(RegisterImage.Value(0xFFF0, i, 1), 2);
        bool ok = false;
        const int value = digits.toInt(&ok, 10);
        if (!ok)
            return; // not binary-coded decimal: the label stays
        parts << (i % 2 == 1 ? QString::number(value).rightJustified(2, '0') : QString::number(value));
    }
    Label79->setText(parts.join('.'));
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

void TFormQAM_One::CheckDeviceModel() {
    CheckDeviceIdentity(int(RegisterImage.Value(0xFFF5, 1, 1)), int(RegisterImage.Value(0xFFF5, 2, 1)));
}

// Takes the fields from the offsets at which SecondKindBytes writes them. An unknown constellation
// or port code leaves its combo as it was.
void TFormQAM_One::ShowSecondSheet() {
    const int order = indexOf(kSecondCodes, RegisterImage.Value(0x03FF, 0, 2));
    if (order >= 0)
        ComboBox6->SetItemIndex(order);
    Edit4->SetText(QString::number(RegisterImage.Value(0x03FF, 2, 2)));
    // Subtracting as a signed number keeps a value below 35000 negative, where an unsigned one
    // would wrap; 36000 gives position 8.
    ScrollBar3->SetPosition(int((qint64(RegisterImage.Value(0x03FF, 4, 2)) - 35000) / 125));
    const quint64 port = RegisterImage.Value(0x03FF, 6, 1);
    if (port == 5 || port == 10)
        ComboBox7->SetItemIndex(port == 5 ? 0 : 1);
    // The register holds kHz and the edit whole MHz, so 470000 shows as 470 and a remainder is not
    // shown.
    Edit2->SetText(QString::number(RegisterImage.Value(0x03FF, 7, 3) / 1000));
    ScrollBar2->SetPosition(int(RegisterImage.Value(0x03FF, 10, 1) / 5));
    // rate / 125000 = rate × 8 / 10^6, exact.
    Label18->setText(ShortestDecimal(qint64(RegisterImage.Value(0x03FF, 11, 3)) * 8, 6));
}

// ---- edits ----

void TFormQAM_One::Edit3KeyPress(plat::TEdit* edit, QChar& key) {
    // Enter runs the same check as leaving the edit, so a wrong value is caught without moving the
    // focus. An edit without an exit handler is passed over.
    if (psi::IsEnterKey(key, psi::TKeyFilter::Digits) && edit->OnExit)
        edit->OnExit();
}

// Returns false even though the edit now holds a valid default: the save that asked is given up,
// and the user sees the replaced value before it can be sent.
bool TFormQAM_One::CheckEdit(plat::TEdit* edit, int low, int high, const char* defaultText) {
    if (CheckRange(edit->Text().trimmed(), low, high))
        return true;
    ResetEdit(edit, QString::fromLatin1(defaultText));
    return false;
}

// Checks the MHz alone; the kHz come from a fixed list and need no check.
bool TFormQAM_One::Edit3Exit() {
    return CheckEdit(Edit3, 48, 880, "500");
}

bool TFormQAM_One::Edit1Exit() {
    return CheckEdit(Edit1, 2500, 7000, "6875");
}

bool TFormQAM_One::Edit2Exit() {
    return CheckEdit(Edit2, 110, 860, "470");
}

bool TFormQAM_One::Edit4Exit() {
    return CheckEdit(Edit4, 100, 7000, "6875");
}

// A position is half a dB, turned into tenths for the text: 7 × 5 = 35 shows as 3.5 dB.
// ParameterBytes sends the same product.
void TFormQAM_One::ScrollBar1Change() {
    Label5->setText(ShortestDecimal(ScrollBar1->Position() * 5, 1) + " dB");
}

void TFormQAM_One::ScrollBar2Change() {
    Label23->setText(ShortestDecimal(ScrollBar2->Position() * 5, 1) + " db");
}

// Uses the step and base of SecondKindBytes and ShowSecondSheet; if one changes alone, the label
// no longer tells the frequency that is sent.
void TFormQAM_One::ScrollBar3Change() {
    Label25->setText(QString::number(ScrollBar3->Position() * 125 + 35000) + " KHz");
}
