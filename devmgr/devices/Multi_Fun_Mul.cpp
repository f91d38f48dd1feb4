/*
 * Runs the window of a multiplexer with up to eight inputs and four outputs: replies land in
 * RegisterImage, whose rows call the Show methods that fill the input tree, the output editors and
 * the PID grid. A read goes version, input kinds, output enables, status and selection block,
 * after which LastCompletion chains the inputs and then the outputs. The enables item makes the
 * output editors, so parameters, PID maps and selections can be shown only after it. On a send,
 * SendOutputClick builds the upload and drops what the device never sent whole and the user did
 * not change; PsiBlocks, SlotsSet, SelectionCame and PidMapsRead carry that knowledge between
 * reading and sending.
 */
#include "devmgr/devices/Multi_Fun_Mul.h"

#include "common/DecimalText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "common/HexText.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/StringGrid.h"
#include "platform/TreeView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Walks the list past service descriptors that fail to decode, so the first decodable one gives
// the name. A service without one gets an empty name.
QString serviceName(const TServiceInfo* s) {
    for (const TDescriptorInfo* d = s->descriptors; d; d = d->next)
        if (d->descriptor_tag == 0x48) {
            QString name, provider;
            int type = 0;
            if (psi::DecodeServiceDescriptor(d, name, provider, type))
                return name;
        }
    return {};
}

// The output's PSI memory, named by its packet blocks' register.
constexpr int kPsiMemory = 0x1110;

// Counts n down along the list: n = 2 gives the third record. A list that ends earlier gives null,
// whether or not n has reached 0 by then.
template <class T>
T* nth(T* list, int n) {
    for (; list && n > 0; --n)
        list = list->next;
    return n == 0 ? list : nullptr;
}

// One child per descriptor, named by its tag.
void addDescriptorNodes(TTS_TFrom* editor, plat::TTreeNode* parent, const TDescriptorInfo* list) {
    for (; list; list = list->next)
        editor->AddChildNode(parent, psi::DescriptorTagName(list->descriptor_tag));
}

} // namespace

// Sets up what must stand before the first reply: the texts, the selection block, the register
// rows with their handlers and the status poll. The controls come later, in CreateContent and
// CreateOutputEditors, which is why handlers that can run earlier test for them.
TForm_Multi_Fun_MuL::TForm_Multi_Fun_MuL(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"MultiFunCaption", QString::fromUtf8("多功能复用器"), "Multi-Function Multiplexer"},
        {"TabSheet1", QString::fromUtf8("输入通道"), "Input Channel"},
        {"TabSheet45", QString::fromUtf8("PID 透传"), "PID Map"},
        {"OutStr", QString::fromUtf8("输出通道 %d "), "Output Channel %d"},
        {"OutChannel", QString::fromUtf8("输出通道"), "Output Channel"},
        {"oldpid", QString::fromUtf8("旧PID(HEX 格式(0001-1FFE))"), "Old   PID( HEX Format( 0001-1FFE))"},
        {"newpid", QString::fromUtf8("新PID(HEX 格式(0001-1FFE))"), "New PID( HEX Format( 0001-1FFE))"},
        {"Label89", QString::fromUtf8("注意:PID映射会在发送复用信息时一起发送 ."),
         "Note: PID mapping Send reuse information ."},
        {"PIDADD", QString::fromUtf8("添加"), "Add"},
        {"PIDDELL", QString::fromUtf8("删除"), "Del"},
        {"SendIng1", QString::fromUtf8("正在发送 通道%d 配置..."), "Sending Channel %d Config..."},
        {"InsertON", QString::fromUtf8("开启TDT,TOT插入"), "Open of TDT, TOT, insert"},
        {"InsertOFF", QString::fromUtf8("关闭TDT,TOT插入"), "Close of TDT, TOT, insert"},
        {"insertTDTTOR", QString::fromUtf8("插入TDT,TOT...."), "Insert TDT,TOT ...."},
        {"closernet", QString::fromUtf8("此时请不要退出程序。"), "Please do not exit the program."},
        {"InStr", "输入%d:", "Enter%d:"},
        {"ReadOutChs", "读取输出%d通道参数...", "Read Output %d Channel Programs."},
        {"selectno", "请选择通道后再操作！", "Please select the channel after the operation!"},
        {"isint", "请输入正确的整数 ！", "Please enter the correct integer !"},
        {"SaveChs", "保存%d通道参数...", "Save %d Channel Programs."},
        {"selecttongdao", "参数设置", "Parameter settings"},
        {"GroupBox1", "接口类型", "Interface Type"},
        {"Label22", "有效码流", "Effective stream"},
        {"Kbps", "Kbps", "Kbps"},
        {"MHz", "MHz", "MHz"},
        {"Label103", "节目号", "Program No."},
        {"Label1", "22K开关", "22K"},
        {"Label2", "极化方式", "Polarization"},
        {"Label3", "本振频率", "Local Frequency"},
        {"Label4", "下行频率", "Downlink Frequency"},
        {"Label6", "本振频率和下行频率差值需设置为 950-2150 之间  ",
         "Local frequency and the downlink frequency difference must be set between 950-2150"},
        {"Label5", "符号率", "Symbol Rate"},
        {"Label21", "DVB模式", "DVB Mode"},
        {"Button8", "刷新状态", "Refresh Status"},
        {"Button3", "保存参数", "Save"},
        {"Button2", "搜索", "Search"},
        {"Button6", "全部搜索", "Search All"},
        {"Button1", "读取节目信息", "Read Program"},
        {"CheckBox1", "搜索或读取完成后PID参加固定运算", "after searching or reading, PID is running operation."},
        {"waitforclear", "等待清理节目信息...", "Wait for Clear Info..."},
        {"Clear", "清除就节目信息...", "Clear Info..."},
        {"SearchYes", "搜索完成！", "Searching Complete!"},
        {"SearchNo", "搜索失败！", "Search failed!"},
        {"SearchCount", "共有%d套节目", "Total %d TV Programs."},
        {"Program", "搜索节目%d/%d完成 。", "Searching Program  %d/%d  Finished ."},
        {"ReadProgress", "读取节目%d/%d完成 。", "Reading Program  %d/%d  Finished ."},
        {"ReadYes", "读取完成！", "Read Complete!"},
        {"ReadNo", "读取失败！", "Read Failed!"},
        {"ReadChs", "读取%d通道参数...", "Read %d Channel Programs."},
        {"Searchchanel", "正在搜索 %d 通道...", "Search Channel %d  ..."},
        {"PIDCount",
         "PID固定运算会根据计算机配置耗时可能会几分钟到几十分钟，确定需要在读取或者搜索节目完成后进行PID运算吗？",
         "The PID fixed operation is determined by the configuration of your computer, the time-consuming may take "
         "from a few minutes to tens of minutes, Are you sure to run PID operation after reading or searching "
         "programs?"},
    });
    WindowTexts.bindWindowTitle(this, "MultiFunCaption");
    // The block is a 4-byte header and 1316 data bytes: 200 programme selections per output from
    // 0, three time bytes per output from 800, 50 CAT selections per output from 812. Bytes nobody
    // has set go out as FF.
    OutputSelectionBlock.fill(0xFF);
    // The header is the register and the data length, high byte first: 0x1140 and 0x0524, which is
    // 1316.
    const uint8_t header[4] = {0x11, 0x40, 0x05, 0x24};
    std::copy(header, header + 4, OutputSelectionBlock.begin());
    // The time bytes start at 0 instead of FF, so an output never read has both insertions off and
    // an hour value of 0. For output index 2 these are data bytes 806 to 808.
    for (int o = 0; o < 4; ++o)
        std::fill_n(OutputSelectionBlock.begin() + 4 + 800 + 3 * o, 3, uint8_t(0));

    // Every item at its block's size; the status zeroed until it comes.
    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    std::vector<Row> rows = {
        Row{0xFFF0, 6, kept, {}, [this] { ShowVersion(); }},
        Row{0xFFF5, 65, kept, {}, [this] { CheckDeviceModel(); }},
        Row{0x1350, 8, kept, [this] { ShowInputKinds(); }},
        Row{0x1360, 4, kept, [this] { ShowOutputEnables(); }},
        Row{0x1320, 6, kept, {}, [this] { ShowVersionDotted(); }},
        Row{0x1310, 60, kept, [this] { ShowStatus(); }, [this] { ShowStatus(); }},
        Row{0x1220, 1, kept, [this] { SearchStatus(); }},
        Row{0x1230, 1030, TWhole::SectionLength(0), [this] { ParseSection(); }},
        Row{0x1200, 1, kept},
        // A block read carries its 1316 packet bytes; a write adds the index.
        Row{0x1110, 1317, TWhole::By([](const QByteArray& data, int) { return data.size() >= 7 * 188; }),
            [this] { StorePsiBlock(); }},
        Row{0x1380, 8, kept},
        Row{0x12A0, 1026, kept, [this] { ShowPidMap(); }, {}, 0xFF},
        Row{0x1140, 1316, kept, [this] { ShowTimeInsertion(); }},
    };
    // One row for each of the eight inputs, 0x1000 to 0x1007. The handler captures n by value,
    // since it runs long after the loop has ended.
    for (int n = 0; n < 8; ++n)
        rows.push_back(Row{0x1000 + n, 15, kept, [this, n] { ShowTunerParameters(n); }});
    // Each output takes three registers in a row, and the middle one is the 4-byte rate: 0x1304 is
    // offset 4, 4 % 3 = 1, so 4 bytes, while 0x1303 and 0x1305 hold 2.
    for (int id = 0x1300; id <= 0x130B; ++id)
        rows.push_back(Row{id, (id - 0x1300) % 3 == 1 ? 4 : 2, kept, [this, id] { ShowOutputParameter(id); }});
    RegisterImage.AddRows(std::move(rows));
    // The rule's argument is ignored: which read has just ended is told by the Reading and
    // OutputPsiReading flags.
    ReplyRules.lastCompletion = [this](int) { return LastCompletion(); };
    // The poll reads register 0x1310, so its replies keep ShowStatus running while the window is
    // idle.
    PollList.Add(QStringLiteral("010200021310"));
}

TForm_Multi_Fun_MuL::~TForm_Multi_Fun_MuL() {
    // The tree outlives this part of the window (the base frees its
    // children): a paint or focus change meanwhile reaches no handler here.
    if (ChanelList) {
        ChanelList->OnChange = {};
        ChanelList->OnChanging = {};
        ChanelList->OnCustomDrawItem = {};
    }
    // Goes by the records held and not by InputCount, so the result does not depend on how many
    // inputs the device last reported.
    for (int i = 0; i < int(InputRecords.size()); ++i)
        ClearInput(i);
}



// Makes the pages that every device has. The output pages are missing here because their number is
// known only from the enables item; CreateOutputEditors adds them behind these two.
void TForm_Multi_Fun_MuL::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet45 = AddTabSheet(PageControl1, "TabSheet45");
    Button7 = new plat::TButton(TabSheet1);
    Button7->setObjectName("Button7");
    // The caption doubles as the state: Button7Click compares it with this text to tell whether a
    // click turns insertion on or off. Any other caption counts as on.
    Button7->setText(WindowTexts.text("InsertOn"));
    Button7->OnClick = [this] { Button7Click(); };
    CreateInputPage();

    auto* gridPage = new QVBoxLayout(TabSheet45);
    Label89 = new QLabel(TabSheet45);
    WindowTexts.bind(Label89, "Label89");
    gridPage->addWidget(Label89);
    // Two rows are the empty grid: the heading in row 0 and one blank row at the end. All the grid
    // code counts on that blank last row, so the data rows are 1 to RowCount - 2.
    StringGrid1 = new plat::TStringGrid(4, 2, TabSheet45);
    StringGrid1->setObjectName("StringGrid1");
    const int widths[4] = {120, 120, 220, 219};
    for (int c = 0; c < 4; ++c)
        StringGrid1->SetColWidth(c, widths[c]);
    StringGrid1->setRowHeight(0, 22);
    // Four digits are enough for a 13-bit PID in hex.
    StringGrid1->MaxEditLength = 4;
    StringGrid1->SetCells(0, 0, WindowTexts.text("OutChannel"));
    StringGrid1->SetCells(1, 0, WindowTexts.text("TabSheet1"));
    StringGrid1->SetCells(2, 0, WindowTexts.text("oldpid"));
    StringGrid1->SetCells(3, 0, WindowTexts.text("newpid"));
    StringGrid1->OnCanEditCell = [this](int col, int row) { return StringGrid1CanEditCell(col, row); };
    StringGrid1->OnGetPickList = [this](int col, int row) { return StringGrid1GetEditorType(col, row); };
    StringGrid1->OnCellKeyPress = [this](QChar& key) { StringGrid1KeyPress(key); };
    StringGrid1->OnGetCellColor = [this](int col, int row, QColor& colour) {
        StringGrid1GetCellColor(col, row, colour);
    };
    StringGrid1->OnGridHint = [this](int col, int row) { return StringGrid1GridHint(col, row); };
    StringGrid1->OnGetAlignment = [this](int col, int row) { return StringGrid1GetAlignment(col, row); };
    gridPage->addWidget(StringGrid1);
    auto* buttons = new QHBoxLayout;
    PIDADD = new plat::TButton(TabSheet45);
    PIDADD->setObjectName("PIDADD");
    WindowTexts.bind(PIDADD, "PIDADD");
    PIDADD->OnClick = [this] { PIDADDClick(); };
    PIDDELL = new plat::TButton(TabSheet45);
    PIDDELL->setObjectName("PIDDELL");
    WindowTexts.bind(PIDDELL, "PIDDELL");
    PIDDELL->OnClick = [this] { PIDDELLClick(); };
    buttons->addWidget(PIDADD);
    buttons->addWidget(PIDDELL);
    buttons->addStretch();
    gridPage->addLayout(buttons);
}

// Makes the output pages anew for the current OutputCount, each with an editor wired to its
// output's registers, buttons and grid. InputCount must be known by now, because every editor gets
// its input nodes here.
void TForm_Multi_Fun_MuL::CreateOutputEditors() {
    // The loop hangs its sheets on PageControl1 and hands StringGrid1 to the editors, both made in
    // CreateContent, so the content has to exist first.
    BuildContent();
    // Each editor made lets events run: the window is not removed under
    // the loop, which ends with its removal or a later call's editors.
    const THandlerHold hold(this);
    // A call that comes in through processMessages below raises the number again. The outer loop
    // then finds its own number outdated and stops, leaving the sheets and editors to the newer
    // call.
    const int generation = ++m_editorsGeneration;
    // Each editor is a child of its sheet and is deleted with it, so both lists must be emptied
    // before anything walks them again.
    for (QWidget* sheet : OutputSheets)
        delete sheet;
    OutputSheets.clear();
    OutputEditors.clear();
    // The same numbers as 0x1300 + 3 * k, written out as the text the editors want: network id,
    // rate and TS id of output k.
    static const char* const kRegisters[4][3] = {
        {"1300", "1301", "1302"}, {"1303", "1304", "1305"}, {"1306", "1307", "1308"}, {"1309", "130A", "130B"}};
    for (int k = 0; k < OutputCount && k < 4; ++k) {
        QWidget* sheet = AddTabSheet(PageControl1, "OutStr", k + 1);
        sheet->setObjectName(QStringLiteral("OutputSheet%1").arg(k + 1));
        // The tab is looked up by its sheet whenever the language changes, so the text lands on
        // the right tab even if its position has moved.
        WindowTexts.bind([this, sheet, k](const QString& text) {
            PageControl1->setTabText(PageControl1->indexOf(sheet), QString(text).replace("%d", QString::number(k + 1)));
        }, "OutStr", sheet);
        auto* editor = new TTS_TFrom(sheet);
        editor->setObjectName(QStringLiteral("TTS_TFrame%1").arg(k + 1));
        (new QVBoxLayout(sheet))->addWidget(editor);
        // The editor has texts of its own, so it is told the language separately: 1 stays 1,
        // anything else becomes 2.
        if (Glob)
            editor->siLang_TS_TFrom.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
        editor->OutputIndex = k;
        editor->AddOutputNode(InputCount);
        editor->BlockRegister = "1110";
        editor->SlotTableRegister = "1120";
        editor->BitmapRegister = "1130";
        editor->PidTableRegister = "12A0";
        editor->OnidRegister = kRegisters[k][0];
        editor->RateRegister = kRegisters[k][1];
        editor->TsIdRegister = kRegisters[k][2];
        editor->DeviceRecord = TreeDate;
        editor->Button1->OnClick = [this, k] { ReadOutputClick(k); };
        editor->Button2->OnClick = [this, k] { SendOutputClick(k); };
        editor->Button12->OnClick = [this, k] { SendTimeTablesClick(k); };
        // Ties each edit to its register's bytes, so that typing a value makes the register
        // sendable even when the device never sent it whole.
        TypedInto(editor->Edit10, 0x1300 + 3 * k, 0, 2);
        TypedInto(editor->Edit15, 0x1301 + 3 * k, 0, 4);
        TypedInto(editor->Edit9, 0x1302 + 3 * k, 0, 2);
        // The selection block takes no typed marks: a send makes this
        // output's bytes anew from the editor, and the other outputs' bytes
        // go only while they are the device's (SelectionCame).
        const auto treeStateChange = editor->TSTreeView->OnStateChange;
        // The editor's own handler was saved above and is called at the end; replacing it outright
        // would lose what the editor does on a tick. The marks set here are read by
        // OutputSlotsSendable.
        editor->TSTreeView->OnStateChange = [this, k, editor, treeStateChange](plat::TTreeNode* node) {
            const TOutNode kind = node ? editor->KindOf(node) : TOutNode::None;
            // A tick of the user's is his choice of that kind of what the
            // output's slots carry, not of the others.
            if (kind == TOutNode::Program)
                SlotsSet[k].ticked[SlotPrograms] = true;
            else if (kind == TOutNode::CatEntry)
                SlotsSet[k].ticked[SlotCat] = true;
            else if (kind == TOutNode::NitEntry)
                SlotsSet[k].ticked[SlotNit] = true;
            if (treeStateChange)
                treeStateChange(node);
        };
        editor->show();
        editor->RemapGrid = StringGrid1;
        OutputSheets.push_back(sheet);
        OutputEditors.push_back(editor);
        // The new editor holds nothing of the device's until the output is
        // read back whole in this read.
        PsiBlocks.Forget(k);
        // Drops the ticks of the previous editor, then notes the new editor's content as the one
        // to compare with. Without the fresh note, old ticks or old content could pass as the
        // user's choice for this editor.
        SlotsSet.erase(k);
        NoteOutputSlots(k);
        // Nothing after this call may touch members before the test: the events may have closed
        // the window or started another round of editors.
        plat::processMessages();
        if (hold.Leaving() || generation != m_editorsGeneration)
            return;
    }
    PageControl1->SetActivePageIndex(0);
}

// The PAT goes first because it creates the programme nodes that the SDT and the PMTs look up by
// number; in another order they would find nothing to fill.
void TForm_Multi_Fun_MuL::ShowInputInEditor(TTS_TFrom* editor, int input, const TPatInfo* pat,
                                            const TSdtInfo* sdt, const std::vector<const TPmtInfo*>& pmts,
                                            const TCatInfo* cat) {
    ShowInputPat(editor, input, pat);
    ShowInputSdt(editor, input, sdt);
    for (const TPmtInfo* pmt : pmts)
        ShowInputPmt(editor, input, pmt);
    ShowInputCat(editor, input, cat);
}

// Adds one unticked node per programme of the PAT under the input's node. Does nothing when the
// editor or the input node is missing, and an empty PAT adds nothing.
void TForm_Multi_Fun_MuL::ShowInputPat(TTS_TFrom* editor, int input, const TPatInfo* pat) {
    plat::TTreeNode* inputNode = editor ? editor->InputNode(input) : nullptr;
    if (!inputNode)
        return;
    for (const TPatInfo* entry = pat; entry; entry = entry->next) {
        const uint16_t number = PsiGet16(entry->program_number);
        if (number == 0)
            continue; // the network entry
        plat::TTreeNode* node = editor->AddChildNode(inputNode, QString::number(number), OutImageNotInUse);
        node->SetStateIndex(plat::csUnchecked);
        // The input and output sides start from the same entry. InputProgramNumber later matches
        // the SDT and PMT by this node data, not by the node's text.
        auto data = std::make_unique<ProgramNodeData>();
        data->InputPat = CopyPatList(entry, true);
        data->OutputPat = CopyPatList(entry, true);
        // The tree node's data is handed over here; the local pointer is empty afterwards.
        editor->SetNodeData(node, std::move(data));
    }
}

// Fills in the names and service descriptors of programmes already in the tree. A service without
// a programme node of the same number is passed over, and so is a programme without a service.
void TForm_Multi_Fun_MuL::ShowInputSdt(TTS_TFrom* editor, int input, const TSdtInfo* sdt) {
    plat::TTreeNode* inputNode = editor ? editor->InputNode(input) : nullptr;
    if (!inputNode || !sdt)
        return;
    for (int i = 0; i < inputNode->Count(); ++i) {
        plat::TTreeNode* program = inputNode->Item(i);
        ProgramNodeData* data = editor->ProgramDataOf(program);
        if (!data)
            continue;
        // A service belongs to the programme whose number equals its service_id. The first match
        // ends the search, so a duplicate service_id later in the list has no effect.
        for (const TServiceInfo* s = sdt->services; s; s = s->next) {
            if (PsiGet16(s->service_id) != InputProgramNumber(*data))
                continue;
            // The group is added as first child below, so an earlier one can only be in that
            // place; removing it keeps a repeated SDT from stacking groups.
            if (program->Count() > 0 && editor->KindOf(program->Item(0)) == TOutNode::SdtGroup)
                editor->DeleteNode(program->Item(0));
            plat::TTreeNode* group = editor->TSTreeView->Items.AddChildFirst(program, "SDT_Descriptors");
            group->SetStateIndex(0);
            group->SetImageIndex(program->ImageIndex());
            group->SetSelectedIndex(program->ImageIndex());
            addDescriptorNodes(editor, group, s->descriptors);
            program->SetText(program->Text() + " " + serviceName(s));
            // The earlier copies are released before the pointers are overwritten, since nothing
            // else here would free them.
            FreeServiceList(data->InputService);
            FreeServiceList(data->OutputService);
            data->InputService = CopyServiceList(s, true, 0, 0);
            data->OutputService = CopyServiceList(s, true, 0, 0);
            break;
        }
    }
}

// Finds the programme node by the PMT's number and rebuilds its streams. It returns after that
// node; a PMT whose programme is not in the tree changes nothing.
void TForm_Multi_Fun_MuL::ShowInputPmt(TTS_TFrom* editor, int input, const TPmtInfo* pmt) {
    plat::TTreeNode* inputNode = editor ? editor->InputNode(input) : nullptr;
    if (!inputNode || !pmt)
        return;
    for (int i = 0; i < inputNode->Count(); ++i) {
        plat::TTreeNode* program = inputNode->Item(i);
        ProgramNodeData* data = editor->ProgramDataOf(program);
        if (!data || InputProgramNumber(*data) != PsiGet16(pmt->program_number))
            continue;
        // A PMT read again replaces the streams shown before.
        for (int c = program->Count() - 1; c >= 0; --c) {
            // The loop runs backwards because a deletion shifts the children after it: going
            // forwards would skip the sibling of each deleted node. The SDT group is of another
            // kind and stays.
            const TOutNode kind = editor->KindOf(program->Item(c));
            if (kind == TOutNode::Stream || kind == TOutNode::PmtGroup)
                editor->DeleteNode(program->Item(c));
        }
        // The stream nodes must be gone by now, since their data points into these two PMTs.
        // Freeing first would leave those pointers hanging while the nodes still exist.
        FreePmt(data->InputPmt);
        FreePmt(data->OutputPmt);
        data->InputPmt = CopyPmt(pmt, false);
        data->OutputPmt = CopyPmt(pmt, false);
        // n ties a node to the record at the same place in both copies: the third stream, n = 2,
        // gets the third record of InputPmt and of OutputPmt. The node points at records which the
        // programme's data holds.
        int n = 0;
        for (const TStreamInfo* s = pmt->streams; s; s = s->next, ++n) {
            plat::TTreeNode* node = editor->AddChildNode(program, psi::StreamTypeName(s->stream_type));
            auto stream = std::make_unique<StreamNodeData>();
            stream->Input = nth(data->InputPmt->streams, n);
            stream->Output = nth(data->OutputPmt->streams, n);
            editor->SetNodeData(node, std::move(stream));
            addDescriptorNodes(editor, node, s->descriptors);
        }
        addDescriptorNodes(editor, editor->AddChildNode(program, "PMT_Descriptors"), pmt->descriptors);
        return;
    }
}

// Adds the input's CAT entries to the one CAT group that all inputs of the output share, which is
// why the node's text carries the input number.
void TForm_Multi_Fun_MuL::ShowInputCat(TTS_TFrom* editor, int input, const TCatInfo* cat) {
    plat::TTreeNode* group = editor ? editor->GroupNode("CAT") : nullptr;
    if (!group)
        return;
    // Numbers the entries from 1 within this input: the second entry of input index 0 is shown as
    // "1___CA:2".
    int m = 1;
    for (const TCatInfo* record = cat; record; record = record->next, ++m) {
        plat::TTreeNode* node =
            editor->AddChildNode(group, QStringLiteral("%1___CA:%2").arg(input + 1).arg(m), OutImageNotInUse);
        node->SetStateIndex(plat::csUnchecked);
        auto data = std::make_unique<CatNodeData>();
        data->Input = CopyCatList(record, true);
        data->Output = CopyCatList(record, true);
        editor->SetNodeData(node, std::move(data));
    }
}

void TForm_Multi_Fun_MuL::ReadOutputClick(int output) {
    if (!RefuseWhileBusy(OutstandingCount))
        ReadOutput(output);
}

void TForm_Multi_Fun_MuL::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

// Sends one output: first it judges what may go, then the editor builds the upload, then the
// selection block is brought up to date, and last the commands are filtered by that judgement and
// queued. An output without an editor, or a busy window, ends it before anything has changed.
void TForm_Multi_Fun_MuL::SendOutputClick(int output) {
    TTS_TFrom* editor = output >= 0 && output < int(OutputEditors.size()) ? OutputEditors[output] : nullptr;
    if (!editor || RefuseWhileBusy(OutstandingCount))
        return;
    Log(WindowTexts.text("SendIng1").replace("%d", QString::number(output + 1)));
    // Judged before the build, which moves the version on.
    const int parameters = 0x1300 + 3 * output;
    const bool slotsGo = OutputSlotsSendable(output);
    // An input's table that stays out keeps the device's pairs: a programme
    // of that input goes only as the output's tables carried it when read
    // back (its PAT and PMT entries then stay the device's).
    editor->PidTableGoes = [this, output, slotsGo](int input) {
        // Answers yes when the slots stay out, as the programmes then do not go either, and for an
        // input number beyond those the device has. Otherwise the answer is that of the PID map
        // itself.
        return !slotsGo || input >= InputCount || PidMapSendable(output, input);
    };
    // True only when every pair asked about is among those held for this output and input. An
    // output and input with nothing held gives false, even for an empty list; with something held,
    // an empty list gives true.
    editor->DeviceHoldsPairs = [this, output](int input, const std::vector<psi::TPidPair>& pairs) {
        const auto held = HeldPairs.find(8 * output + input);
        return held != HeldPairs.end() &&
               std::all_of(pairs.begin(), pairs.end(),
                           [&](const psi::TPidPair& p) { return held->second.count({p.input, p.output}) > 0; });
    };
    // What the build leaves out goes in the one box with what was not read whole.
    QStringList told;
    // A failed build returns here, before the selection block or the queue has been touched.
    if (!editor->BuildPsiUpload(&told))
        return;
    // Skips the 4-byte header, so the offsets below are those of the device's item, the same as in
    // ShowTimeInsertion.
    uint8_t* data = OutputSelectionBlock.data() + 4;
    // Slots left out leave the device's tables, and so their selection bytes.
    if (slotsGo)
        std::copy(editor->ProgramSelections.begin(), editor->ProgramSelections.end(), data + 200 * output);
    bool ok = false;
    // Text that is not a number is sent as 0. For output index 1 the three time bytes are 803, 804
    // and 805; they are written even when the slots stay out.
    const int hours = editor->Edit4->Text().trimmed().toInt(&ok);
    data[800 + 3 * output] = editor->CheckBox1->Checked() ? 1 : 0;
    data[801 + 3 * output] = editor->CheckBox2->Checked() ? 1 : 0;
    data[802 + 3 * output] = uint8_t(ok ? hours : 0);
    // Output index 3 ends at 812 + 50 * 3 + 49 = 1011; the data bytes after that are left as they
    // are.
    if (slotsGo)
        std::copy(editor->CatSelections.begin(), editor->CatSelections.end(), data + 812 + 50 * output);

    // The selection block carries every output's bytes as read, and the
    // output's parameters their registers; the output's PSI memory (packet
    // blocks, slot table and bitmap) and each input's PID map what came whole
    // or the user changed (a PID map also its programmes' pairs, which the
    // slots' selection gives): what the device has not sent whole and the
    // user has not set stays out. The block goes only while the other
    // outputs' bytes in it are the device's (this output's own are the
    // send's, or the device's when its slots stay out).
    bool othersCame = true;
    // This output's own bytes count as good when the slots go, because they were just copied in.
    // For the other outputs only a selection read whole, or sent earlier from here, will do.
    for (size_t p = 0; p < SelectionCame.size(); ++p)
        othersCame = othersCame && (int(p) == output ? slotsGo || SelectionCame[p] : SelectionCame[p]);
    // An input's PID map as an item of the box: past every register id.
    constexpr int kPidMapItem = 0x10000;
    // The slots, slot table and bitmap share the single entry kPsiMemory, so they go together or
    // not at all; a part of them alone would not fit what the device holds.
    std::vector<int> ids = {0x1140, parameters, parameters + 1, parameters + 2, kPsiMemory};
    for (int i = 0; i < InputCount; ++i)
        ids.push_back(kPidMapItem + i);
    // Gives back the items that may go and names the others in one box, together with what the
    // build has put into `told`. PID maps are named by output and input, since they all share
    // register 12A0.
    const std::vector<int> sendable = SendableItems(
        ids,
        [&](int id) {
            if (id >= kPidMapItem)
                return slotsGo && PidMapSendable(output, id - kPidMapItem);
            if (id == kPsiMemory)
                return slotsGo;
            // The selection block needs both tests: it is one item for all outputs, so sending it
            // with unknown bytes would overwrite the selections of the other outputs.
            return RegisterImage.Sendable(id) && (id != 0x1140 || othersCame);
        },
        [this, output](int id) {
            return id >= kPidMapItem ? QStringLiteral("12A0 (%1 %2, %3 %4)")
                                           .arg(WindowTexts.text("OutChannel"))
                                           .arg(output + 1)
                                           .arg(WindowTexts.text("TabSheet1"))
                                           .arg(id - kPidMapItem + 1)
                                     : hd::ToHex(quint64(id), 4);
        },
        told);
    const auto sends = [&sendable](int id) { return std::find(sendable.begin(), sendable.end(), id) != sendable.end(); };
    QStringList commands;
    if (sends(0x1140)) {
        // The length 0x0528 is 1320: the 4 header bytes and the 1316 data bytes, all held in the
        // array.
        commands << QStringLiteral("01010528") +
                        hd::BytesToHex(QByteArrayView(OutputSelectionBlock.data(), OutputSelectionBlock.size()));
        // The bytes just sent are what this output has from now on, so a later send of another
        // output is not held back by them.
        SelectionCame[size_t(output)] = true;
    }
    // Writes the output's number to register 0x1100 ahead of the upload. It goes even when
    // everything judged has been left out.
    commands << QStringLiteral("0101000511000001") + QStringLiteral("0") + QString::number(output);
    for (const QString& command : editor->UploadCommands) {
        // Characters 0 to 7 are the operation and the length, 8 to 11 the register, 12 to 15 the
        // item length, and the data starts at 16. In "0101040612A004020103..." the register is
        // 0x12A0 and characters 18 and 19 give input 3, so the item is 0x10003.
        const int id = command.mid(8, 4).toInt(nullptr, 16);
        const bool psiMemory = id == kPsiMemory || id == 0x1120 || id == 0x1130;
        // A PID map's input is its second data byte.
        const int item = id == 0x12A0 ? kPidMapItem + command.mid(18, 2).toInt(nullptr, 16) : id;
        // Only registers that were put to SendableItems can be dropped here. A command for any
        // other register goes out as the editor built it.
        const bool judged = psiMemory || id == 0x12A0 || (id >= parameters && id <= parameters + 2);
        if (!judged || sends(psiMemory ? kPsiMemory : item))
            commands << command;
    }
    // The count is set and not added to, because RefuseWhileBusy has already turned away a send
    // behind other counted commands. It is the number left after the filter, so dropped commands
    // are not waited for.
    OutstandingCount = int(commands.size());
    CommandQueue.AddStrings(commands);
}

// Sends the editor's prepared time table commands for one output. It does nothing while a search
// runs.
void TForm_Multi_Fun_MuL::SendTimeTablesClick(int output) {
    TTS_TFrom* editor = output >= 0 && output < int(OutputEditors.size()) ? OutputEditors[output] : nullptr;
    // The refresh rewrites the slots: not over tables the window never read
    // whole and the user left as they were (named when insertion went on).
    if (!editor || Searching || !OutputSlotsSendable(output))
        return;
    // Time tables go out even behind other commands.
    OutstandingCount = std::max(OutstandingCount, 0) + int(editor->TimeRefreshCommands.size()) + 1;
    Log(WindowTexts.text("OutStr").replace("%d", QString::number(output + 1)) + " " +
        WindowTexts.text("insertTDTTOR") + " " + WindowTexts.text("closernet"));
    QStringList commands;
    // Writes the output's number to register 0x1200, ahead of the tables; this is the extra 1 in
    // the count above.
    commands << QStringLiteral("0101000512000001") + QStringLiteral("0") + QString::number(output);
    commands << editor->TimeRefreshCommands;
    CommandQueue.AddStrings(commands);
}

// Switches time table insertion for all editors together and turns the button's caption to the
// opposite action.
void TForm_Multi_Fun_MuL::SetTimeInsertion(bool on) {
    if (on) {
        std::vector<int> outputs;
        for (int o = 0; o < int(OutputEditors.size()); ++o)
            outputs.push_back(o);
        // Called only for its box, which names the outputs whose slots may not be sent; the result
        // is not used. Those editors are switched on as well, and SendTimeTablesClick then holds
        // their tables back.
        SendableItems(outputs, [this](int o) { return OutputSlotsSendable(o); },
                      [this](int o) { return WindowTexts.text("OutStr").replace("%d", QString::number(o + 1)).trimmed(); });
    }
    for (TTS_TFrom* editor : OutputEditors)
        editor->TimeInsertionOn(on);
    Log(WindowTexts.text(on ? "InsertOn" : "InsertOFF"));
    // A disconnection can come before the content was built, when there is no button yet.
    if (Button7)
        Button7->setText(WindowTexts.text(on ? "InsertOFF" : "InsertOn"));
}

void TForm_Multi_Fun_MuL::Button7Click() {
    SetTimeInsertion(Button7->text() == WindowTexts.text("InsertOn"));
}

// Writes into the blank last row and adds a new blank one below it. With RowCount 2, the entry
// goes to row 1 and the grid grows to 3 rows. Output and input are 0-based here and shown from 1.
void TForm_Multi_Fun_MuL::AddGridRow(int output, int input, const QString& oldPid, const QString& newPid) {
    const int row = StringGrid1->RowCount() - 1;
    StringGrid1->SetRowCount(row + 2);
    StringGrid1->SetCells(0, row, QString::number(output + 1));
    StringGrid1->SetCells(1, row, QString::number(input + 1));
    StringGrid1->SetCells(2, row, oldPid);
    StringGrid1->SetCells(3, row, newPid);
    StringGrid1->setCurrentCell(row, 0);
}

// Keeps the heading and the blank last row: with RowCount 4, rows 1 and 2 can be deleted, rows 0
// and 3 cannot.
void TForm_Multi_Fun_MuL::DeleteGridRow(int row) {
    const int rows = StringGrid1->RowCount();
    if (row <= 0 || rows <= 2 || row >= rows - 1)
        return;
    StringGrid1->removeRow(row);
}

// Starts with the first output and input and 0020 for both PIDs, the lowest value that the cell
// colour accepts, so the new row is not red before the user edits it.
void TForm_Multi_Fun_MuL::PIDADDClick() {
    AddGridRow(0, 0, QStringLiteral("0020"), QStringLiteral("0020"));
}

void TForm_Multi_Fun_MuL::PIDDELLClick() {
    DeleteGridRow(StringGrid1->Row());
}

// Both limits belong to the range: with 0020 to 1FFE, "1FFE" passes and "1FFF" does not. Text that
// is not hex gives false.
bool TForm_Multi_Fun_MuL::IsHexInRange(const QString& text, int low, int high) {
    const auto value = hd::ParseHex(text, 8);
    return value && qint64(*value) >= low && qint64(*value) <= high;
}

// ---- reads and replies ----

void TForm_Multi_Fun_MuL::FormShow() {
    TBaseForm::FormShow();
}

// Starts the whole read. Nothing is cleared while the first show is pending or commands are
// outstanding, since replies still on their way would then meet emptied records.
void TForm_Multi_Fun_MuL::ReadConfig() {
    TBaseForm::ReadConfig();
    if (FirstShowPending || RefuseWhileBusy(OutstandingCount))
        return;
    for (int i = 0; i < int(InputRecords.size()); ++i)
        ClearInput(i);
    // The order matters: 1350 sets the inputs before 1360 makes the editors, and 1140 comes last
    // because it fills their check boxes. The selections stop counting as the device's only if the
    // read was really queued.
    if (QueueRead({"01020002FFF0", "010200021350", "010200021360", "010200021310", "010200021140"},
                  OutstandingCount))
        SelectionCame.fill(false);
}

// Decides what follows when the last counted command has completed. True means a read has ended
// and is logged here; false leaves the completion to be logged as a save.
bool TForm_Multi_Fun_MuL::LastCompletion() {
    if (Reading) {
        LogReadDone(QStringLiteral("readok"));
        Reading = false;
        // The read chain: every input's programs, then every output's PSI.
        if (InputCount > 0)
            ReadNextInput(0);
        else
            readOutputs(false);
        return true;
    }
    // The flag is cleared before ReadOutput is called below, so clearing it cannot undo anything
    // the next output's read sets.
    if (std::exchange(OutputPsiReading, false)) {
        // An output whose blocks did not all come whole, or whose selection
        // is not the device's, ends "ReadNo"; the next output is read all
        // the same.
        LogReadDone(std::exchange(OutputSelectionMissing, false) ? QStringLiteral("ReadNo") : QStringLiteral("readok"));
        PsiBlocksReceived = 0;
        // With three outputs the index goes 0, 1, 2 and then to -1, and only then are the controls
        // enabled again. An index of -1 means that no chain is running, so nothing follows.
        if (OutputReadIndex >= 0 && OutputReadIndex < OutputCount - 1) {
            ReadOutput(++OutputReadIndex);
        } else {
            OutputReadIndex = -1;
            EnableOperations(true);
        }
        return true;
    }
    return false; // "saveok"
}

// Puts the search and read chains back to their idle state, as a lost connection may have ended
// them halfway.
void TForm_Multi_Fun_MuL::DeviceLoggedInDone() {
    Searching = false;
    ReadingAllInputs = false;
    if (PageControl1)
        PageControl1->show();
    EnableOperations(true);
    OutputReadIndex = -1;
    OutputPsiReading = false;
    SearchAllIndex = -1;
    // Asks for the version outside the counted commands, so it does not make the window busy.
    // While the first show is pending it is left out.
    if (!FirstShowPending)
        QueueUncounted({QStringLiteral("01020002FFF0")});
}

// Ends everything that waited for a reply, since none will come: the flags and chain indexes go to
// idle, the controls are disabled and time insertion is turned off.
void TForm_Multi_Fun_MuL::DeviceDisconnectedDone() {
    if (PageControl1)
        PageControl1->hide();
    ReadingAllInputs = false;
    Searching = false;
    Reading = false;
    OutputReadIndex = -1;
    OutputPsiReading = false;
    SearchAllIndex = -1;
    EnableOperations(false);
    SetTimeInsertion(false);
}

namespace {

QString hex2(quint64 v) {
    return hd::ToHex(v, 2);
}

// kbit/s as "0.00" Mbit/s, rounded.
QString megabits(quint32 kbits) {
    // Adding 5 before dividing by 10 rounds to hundredths: 12345 gives 1235 and so "12.35", 12344
    // gives "12.34". The 64-bit sum keeps the largest 32-bit rate from wrapping.
    return FixedDecimal((qint64(kbits) + 5) / 10, 2);
}

} // namespace

void TForm_Multi_Fun_MuL::ShowVersion() {
    // A short version item fails the read; the hardware number it lacks
    // decides the model read, the tuner write and the search's clear, so
    // nothing of it is taken.
    if (!RegisterImage.Whole(0xFFF0))
        return;
    const auto d = [this](int i) { return RegisterImage.Value(0xFFF0, i, 1); };
    // Byte 2 is the hardware number. Below 4 the version is shown dotted as bytes 2, 3, 4, 0, 1:
    // the bytes 01 05 03 02 07 read "03.02.07.01.05". From 4 on, byte 5 is shown too and the model
    // is checked.
    HardwareVersion = int(d(2));
    if (HardwareVersion < 4) {
        Label79->setText(QStringList{hex2(d(2)), hex2(d(3)), hex2(d(4)), hex2(d(0)), hex2(d(1))}.join('.'));
    } else {
        Label79->setText("HW:" + hex2(d(2)) + "." + hex2(d(3)) + "." + hex2(d(4)) + "(" + hex2(d(5)) + ")   SW:" +
                         hex2(d(0)) + "." + hex2(d(1)));
        // The model is asked next, before what waits.
        if (OutstandingCount > 0)
            ++OutstandingCount;
        else
            ++UncountedPending;
        // It is added to the count that is active now: to the outstanding ones during a counted
        // read, else to the uncounted ones, as after the login. Otherwise its reply would be taken
        // off a count it was never part of.
        CommandQueue.Insert(0, QStringLiteral("01020002FFF5"));
    }
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

void TForm_Multi_Fun_MuL::ShowVersionDotted() {
    if (!RegisterImage.Whole(0xFFF0))
        return;
    const auto d = [this](int i) { return RegisterImage.Value(0xFFF0, i, 1); };
    Label79->setText(QStringList{hex2(d(2)), hex2(d(3)), hex2(d(4)), hex2(d(0)), hex2(d(1))}.join('.'));
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

// Accepts the type pairs 3/3, 2/3 and 2/4. Any other pair is reported and the device disconnected,
// so that no command of this window reaches a device of another kind.
void TForm_Multi_Fun_MuL::CheckDeviceModel() {
    // A short model item is a failed read (the read's own judgement), not a
    // wrong model: its numbers may be bytes it never carried.
    if (!RegisterImage.Whole(0xFFF5))
        return;
    const int c = int(RegisterImage.Value(0xFFF5, 1, 1));
    const int m = int(RegisterImage.Value(0xFFF5, 2, 1));
    if ((c == 3 && m == 3) || (c == 2 && m == 3) || (c == 2 && m == 4))
        return;
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    QString model;
    if (c == 0 && m == 0) {
        model = chinese ? QString::fromUtf8("未知") : QStringLiteral("UnKnow ");
    } else {
        // The name takes up to 20 bytes from byte 15 and ends at the first zero byte, if there is
        // one.
        QByteArray name = RegisterImage.Data(0xFFF5).mid(15, 20);
        if (const qsizetype zero = name.indexOf('\0'); zero >= 0)
            name.truncate(zero);
        model = "\"" + QString::fromLocal8Bit(name) + "---" + (Glob ? Glob->GetTypeText(c, m) : QString()) + "\"";
    }
    Tell(QStringLiteral("vererror"), plat::MsgIcon::Error, model);
    DisconnectChannel();
    // Commands still waiting were meant for the connection just closed, and the uncounted replies
    // will not come either, so both are dropped.
    CommandQueue.Clear();
    UncountedPending = 0;
}

// The status item holds four output flags at 0, eight input rates at 4, four output rates at 36
// and eight input lamps at 52, 60 bytes in all. The rate of input index 2 is at 12.
quint32 TForm_Multi_Fun_MuL::InputRate(int input) const {
    return quint32(RegisterImage.Value(0x1310, 4 + 4 * input, 4));
}

quint32 TForm_Multi_Fun_MuL::OutputRateOf(int output) const {
    return quint32(RegisterImage.Value(0x1310, 36 + 4 * output, 4));
}

// Runs for every poll reply. The tree and the editors are updated only once the content exists;
// the state tile is handled apart from that.
void TForm_Multi_Fun_MuL::ShowStatus() {
    // A short status item leaves the lamps, rates and tile as they were.
    if (!RegisterImage.Whole(0x1310))
        return;
    if (ContentBuilt()) {
        // Bounded by both the device's count and the nodes made, because a status can arrive
        // before the tree has its inputs. A lamp byte of 1 gives image 0, anything else image 1.
        for (int i = 0; i < InputCount && i < int(InputNodes.size()); ++i) {
            plat::TTreeNode* root = InputNodes[size_t(i)];
            const int image = RegisterImage.Value(0x1310, 52 + i, 1) == 1 ? 0 : 1;
            root->SetImageIndex(image);
            root->SetSelectedIndex(image);
            Label24->setText(QString::number(InputRate(i)));
            root->SetText(WindowTexts.text("InStr").replace("%d", QString::number(i + 1)) + megabits(InputRate(i)) +
                          "/Mbps");
        }
        // The loop has left the last input's rate in the label, so the selected input's rate is
        // written over it here.
        const int selected = SelectedInput();
        if (selected >= 0)
            Label24->setText(QString::number(InputRate(selected)));
        for (int o = 0; o < OutputCount && o < int(OutputEditors.size()); ++o)
            if (plat::TTreeNode* root = OutputEditors[size_t(o)]->RootNode())
                root->SetText(WindowTexts.text("OutStr").replace("%d", QString::number(o + 1)) + "___" +
                              megabits(OutputRateOf(o)) + "/Mbps");
    }
    if (!StateTile)
        return;
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    QStringList over;
    bool any = false;
    // Any flag other than 0 raises the alarm, while only outputs with flag 1 are listed: the flags
    // 1, 0, 1, 0 give "TS 1,3".
    for (int o = 0; o < 4; ++o) {
        const quint64 flag = RegisterImage.Value(0x1310, o, 1);
        any = any || flag != 0;
        if (flag == 1)
            over << QString::number(o + 1);
    }
    if (any) {
        StateTile->SetStatusColour(TFormStates::AlarmColour);
        StateTile->SetStatusText("TS " + over.join(',') +
                                 (chinese ? QString::fromUtf8(" 码流溢出 ") : QStringLiteral(" Stream Overflow ")));
    } else {
        StateTile->SetStatusColour(TFormStates::LampOnline);
        StateTile->SetStatusText(chinese ? QString::fromUtf8("状态正常") : QStringLiteral("Status:Normal"));
    }
}

// Each control is tested for null, as this runs on login and disconnection, possibly before the
// content is made. Editors made later are not covered by an earlier call.
void TForm_Multi_Fun_MuL::EnableOperations(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button6),
                       static_cast<QWidget*>(Button7), static_cast<QWidget*>(ChanelList)})
        if (w)
            w->setEnabled(on);
    for (TTS_TFrom* editor : OutputEditors) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 editor->Button1, editor->Button2, editor->Button3, editor->Button6, editor->Button7,
                 editor->Button8, editor->Button9, editor->Button10, editor->Button11, editor->Button15,
                 editor->TSTreeView})
            if (w)
                w->setEnabled(on);
    }
}

// ---- outputs ----

void TForm_Multi_Fun_MuL::ShowOutputEnables() {
    // A short item leaves the output pages as they were.
    if (!RegisterImage.Whole(0x1360))
        return;
    // Counts the enabled outputs and does not keep which ones they are: the bytes 1, 1, 1, 0 give
    // 3, and the pages stand for output indexes 0 to 2.
    OutputCount = 0;
    for (int o = 0; o < 4; ++o)
        if (RegisterImage.Value(0x1360, o, 1) != 0)
            ++OutputCount;
    // The editors must stand before the reads below are answered, because ShowOutputParameter
    // drops a value whose output has no editor.
    CreateOutputEditors();
    QStringList reads;
    for (int o = 0; o < OutputCount; ++o) {
        for (int r = 0; r < 3; ++r)
            reads << "01020002" + hd::ToHex(quint64(0x1300 + 3 * o + r), 4);
        // Asks for the map of one output and input, named by the two data bytes: output index 1
        // and input index 3 give "0102000612A000020103". The numbers stay below 10, so decimal and
        // hex digits are the same.
        for (int i = 0; i < InputCount; ++i)
            reads << "0102000612A00002" + QStringLiteral("%1%2").arg(o, 2, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0'));
    }
    // These reads join the read that is running, so its completion waits for them too. A negative
    // count is left as it is.
    if (OutstandingCount >= 0)
        OutstandingCount += int(reads.size());
    CommandQueue.AddStrings(reads);
}

// The register gives both the output and the kind of value: 0x1307 is offset 7, so output index 2
// and remainder 1, the rate.
void TForm_Multi_Fun_MuL::ShowOutputParameter(int id) {
    const int o = (id - 0x1300) / 3;
    if (o < 0 || o >= int(OutputEditors.size()))
        return;
    // A value the item did not carry whole is not the device's.
    if (!RegisterImage.Whole(id))
        return;
    TTS_TFrom* editor = OutputEditors[size_t(o)];
    switch ((id - 0x1300) % 3) {
    case 0:
        editor->OriginalNetworkId = uint16_t(RegisterImage.Value(id, 0, 2));
        break;
    case 1:
        editor->OutputRate = uint32_t(RegisterImage.Value(id, 0, 4));
        break;
    default:
        editor->TransportStreamId = uint16_t(RegisterImage.Value(id, 0, 2));
        // The TS id is the last of the three registers asked for, so the page of the selected node
        // is refreshed here, once for all three values.
        editor->TSTreeViewChange(editor->TSTreeView->Selected());
        break;
    }
}

// Takes over the selection block: its bytes go to OutputSelectionBlock for later sends, and the
// time bytes to the editors.
void TForm_Multi_Fun_MuL::ShowTimeInsertion() {
    // Only the bytes the item carried; an output's selection is the
    // device's only when the whole item came.
    const QByteArray data = CarriedBytes(RegisterImage, 0x1140);
    // A short item replaces just the bytes it carried, and a longer one is cut at 1316, the room
    // behind the header.
    std::copy_n(data.constData(), std::min<qsizetype>(data.size(), 1316),
                reinterpret_cast<char*>(OutputSelectionBlock.data() + 4));
    // One item serves all outputs, so they all become known or unknown together.
    SelectionCame.fill(RegisterImage.Whole(0x1140));
    const auto byte = [&](int at) { return uint8_t(data[at]); };
    // The last test ends the loop at the first output whose three bytes did not all come: with 804
    // bytes, output index 0 is shown (802 < 804) and index 1 is not (805).
    for (int o = 0; o < OutputCount && o < int(OutputEditors.size()) && 802 + 3 * o < data.size(); ++o) {
        TTS_TFrom* editor = OutputEditors[size_t(o)];
        const bool tdt = byte(800 + 3 * o) == 1;
        const bool tot = byte(801 + 3 * o) == 1;
        if (tdt)
            editor->CheckBox1->SetChecked(true);
        editor->TdtInserted = tdt;
        if (tot)
            editor->CheckBox2->SetChecked(true);
        editor->TotInserted = tot;
        // FF stands for no value and is shown as 0, both in the edit and in the editor's own
        // number.
        const uint8_t hours = byte(802 + 3 * o);
        editor->Edit4->SetText(QString::number(hours == 0xFF ? 0 : hours));
        editor->TimeDifference = hours == 0xFF ? 0 : hours;
    }
}

// Adds the rows of one map to the grid and notes what the grid then holds for that output and
// input, so that PidMapSendable can later tell a change by the user. The first two bytes say which
// map it is.
void TForm_Multi_Fun_MuL::ShowPidMap() {
    const QByteArray data = RegisterImage.Data(0x12A0);
    const int output = uint8_t(data[0]);
    const int input = uint8_t(data[1]);
    // Only the outputs and inputs this window has.
    if (output >= OutputCount || input >= InputCount)
        return;
    // A map cut short is not the device's: none of its rows is shown, and
    // the rows the grid holds of it are the user's.
    const bool whole = RegisterImage.Whole(0x12A0);
    if (!whole) {
        // The key is 8 * output + input, unique as there are at most eight inputs: output index 2
        // and input index 3 give 19. HeldPairs is keyed the same way.
        PidMapsRead[8 * output + input] = {false, PidMapRows(output, input)};
        return;
    }
    // 256 entries of 4 bytes behind the two number bytes make up the item's 1026 bytes.
    for (int m = 0; m < 256; ++m) {
        const int at = 2 + 4 * m;
        const int first = (uint8_t(data[at]) << 8) | uint8_t(data[at + 1]);
        const int last = (uint8_t(data[at + 2]) << 8) | uint8_t(data[at + 3]);
        // An entry is in use when the top three bits of its first word are 101; the low 13 bits
        // are the PID. A0 20 A1 00 maps 0020 to 0100, while FF FF has the bits 111 and is skipped.
        if ((first >> 13) != 0b101)
            continue;
        AddGridRow(output, input, hd::ToHex(quint64(first & 0x1FFF), 4), hd::ToHex(quint64(last & 0x1FFF), 4));
    }
    // Noted after the rows were added, since these rows are the state against which later edits
    // are compared.
    PidMapsRead[8 * output + input] = {true, PidMapRows(output, input)};
}

// Collects the pairs the grid shows for one output and input, in grid order. Trimming and upper
// case keep "00a0" and "00A0" from counting as a change; a different order does count.
QStringList TForm_Multi_Fun_MuL::PidMapRows(int output, int input) const {
    QStringList rows;
    for (int row = 1; row <= StringGrid1->RowCount() - 2; ++row)
        if (StringGrid1->Cells(0, row).trimmed() == QString::number(output + 1) &&
            StringGrid1->Cells(1, row).trimmed() == QString::number(input + 1))
            rows << StringGrid1->Cells(2, row).trimmed().toUpper() + " " + StringGrid1->Cells(3, row).trimmed().toUpper();
    return rows;
}

bool TForm_Multi_Fun_MuL::PidMapSendable(int output, int input) const {
    const auto it = PidMapsRead.find(8 * output + input);
    const QStringList rows = PidMapRows(output, input);
    // Never read (or emptied since): the device's map is not the grid's.
    if (it == PidMapsRead.end())
        return !rows.isEmpty();
    // A map read whole may go as it stands. One cut short may go only after its rows differ from
    // those noted when it came.
    return it->second.whole || rows != it->second.rows;
}

// Sorts the editor's slot content into programmes, CAT and NIT, so that a change in one kind does
// not pass for a change in the others. The caller must have checked that the output has an editor.
std::array<QByteArray, TForm_Multi_Fun_MuL::SlotKinds> TForm_Multi_Fun_MuL::SlotContentByKind(int output) {
    std::array<QByteArray, SlotKinds> kinds;
    const QList<QByteArray> parts = OutputEditors[size_t(output)]->SlotContent().split('|');
    // The first part is what refused the build: the programmes' doing.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The table_id is the sixth byte of a packet in hex, after four header bytes and the
        // pointer byte, so characters 10 and 11. 01 is the CAT, 40 the NIT; the rest, PAT and PMT
        // included, counts as programmes.
        const QByteArray table = i == 0 ? QByteArray() : parts[i].mid(10, 2).toUpper();
        const TSlotKind kind = table == "01" ? SlotCat : table == "40" ? SlotNit : SlotPrograms;
        kinds[kind] += parts[i] + '|';
    }
    return kinds;
}

// Keeps the present content as the one that is not the user's doing. OutputSlotsSendable compares
// with it later, so it must be noted before the user can edit.
void TForm_Multi_Fun_MuL::NoteOutputSlots(int output) {
    if (output < 0 || output >= int(OutputEditors.size()))
        return;
    TSlotsSet& set = SlotsSet[output];
    set.noted = true;
    set.content = SlotContentByKind(output);
}

// Slots read back whole may go at once. Otherwise the user must have set every kind of their
// content, as a send replaces them all.
bool TForm_Multi_Fun_MuL::OutputSlotsSendable(int output) {
    if (output < 0 || output >= int(OutputEditors.size()))
        return false;
    // The tables carry the output's network and TS ids: while either is the
    // window's, the slots stay as the device holds them.
    const int parameters = 0x1300 + 3 * output;
    if (!RegisterImage.Sendable(parameters) || !RegisterImage.Sendable(parameters + 2))
        return false;
    if (PsiBlocks.CameWhole(output))
        return true;
    const auto it = SlotsSet.find(output);
    if (it == SlotsSet.end())
        return false;
    // Each kind must have been ticked or differ from its noted content. If the user ticked a
    // programme and a NIT entry but the CAT is as noted, the answer is no.
    const std::array<QByteArray, SlotKinds> content = SlotContentByKind(output);
    for (int kind = 0; kind < SlotKinds; ++kind)
        if (!it->second.ticked[size_t(kind)] && !(it->second.noted && content[size_t(kind)] != it->second.content[size_t(kind)]))
            return false;
    return true;
}

// ---- the PID grid's rules ----

bool TForm_Multi_Fun_MuL::StringGrid1CanEditCell(int, int row) const {
    // The blank last row is not data until AddGridRow fills it. Without inputs and outputs there
    // is nothing a row could refer to.
    return row != StringGrid1->RowCount() - 1 && InputCount > 0 && OutputCount > 0;
}

QStringList TForm_Multi_Fun_MuL::StringGrid1GetEditorType(int col, int) const {
    // The output and input columns offer the numbers the device has; the
    // PID columns are edited as text.
    QStringList items;
    // A count of 0 gives the empty list, which leaves the PID columns without choices.
    const int count = col == 0 ? OutputCount : col == 1 ? InputCount : 0;
    for (int n = 1; n <= count; ++n)
        items << QString::number(n);
    return items;
}

void TForm_Multi_Fun_MuL::StringGrid1KeyPress(QChar& key) {
    // Hex digits; Backspace, Enter and Escape still edit and end the cell.
    const bool hex = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
    // A null character swallows the key. Codes below 0x20 are control keys and pass through.
    if (!hex && key.unicode() >= 0x20)
        key = QChar();
}

void TForm_Multi_Fun_MuL::StringGrid1GetCellColor(int col, int row, QColor& colour) const {
    // Short text is judged as if filled with zeros on the left: "20" counts as 0020 and is
    // accepted, "1F" as 001F and turns red. This only marks the cell and leaves its text alone.
    if ((col == 2 || col == 3) && row < StringGrid1->RowCount() - 1) {
        const QString text = StringGrid1->Cells(col, row).rightJustified(4, '0').toUpper();
        colour = IsHexInRange(text, 0x0020, 0x1FFE) ? palette().color(QPalette::Base) : QColor(Qt::red);
    }
}

QString TForm_Multi_Fun_MuL::StringGrid1GridHint(int col, int row) const {
    return (col == 2 || col == 3) && row > 0 && row < StringGrid1->RowCount() - 1 ? QStringLiteral("0020---1FFE")
                                                                                  : QString();
}

Qt::Alignment TForm_Multi_Fun_MuL::StringGrid1GetAlignment(int, int row) {
    return row == 0 ? Qt::Alignment(Qt::AlignCenter) : Qt::Alignment();
}
