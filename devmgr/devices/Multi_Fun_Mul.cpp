#include "devmgr/devices/Multi_Fun_Mul.h"

#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "common/HexText.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/StringGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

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
    });
    WindowTexts.bindWindowTitle(this, "MultiFunCaption");
    OutputSelectionBlock.fill(0xFF);
    const uint8_t header[4] = {0x11, 0x40, 0x05, 0x24};
    std::copy(header, header + 4, OutputSelectionBlock.begin());
    for (int o = 0; o < 4; ++o)
        std::fill_n(OutputSelectionBlock.begin() + 4 + 800 + 3 * o, 3, uint8_t(0));
}

void TForm_Multi_Fun_MuL::CreateContent() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new plat::TPageControl(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, QString());
    WindowTexts.bindTab(PageControl1, TabSheet1, "TabSheet1");
    TabSheet45 = new QWidget;
    TabSheet45->setObjectName("TabSheet45");
    PageControl1->addTab(TabSheet45, QString());
    WindowTexts.bindTab(PageControl1, TabSheet45, "TabSheet45");
    Button7 = new plat::TButton(TabSheet1);
    Button7->setObjectName("Button7");
    Button7->setText(WindowTexts.text("InsertOn"));
    Button7->OnClick = [this] { Button7Click(); };
    (new QVBoxLayout(TabSheet1))->addWidget(Button7, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* gridPage = new QVBoxLayout(TabSheet45);
    Label89 = new QLabel(TabSheet45);
    WindowTexts.bind(Label89, "Label89");
    gridPage->addWidget(Label89);
    StringGrid1 = new plat::TStringGrid(4, 2, TabSheet45);
    StringGrid1->setObjectName("StringGrid1");
    const int widths[4] = {120, 120, 220, 219};
    for (int c = 0; c < 4; ++c)
        StringGrid1->SetColWidth(c, widths[c]);
    StringGrid1->setRowHeight(0, 22);
    StringGrid1->MaxEditLength = 4;
    StringGrid1->SetCells(0, 0, WindowTexts.text("OutChannel"));
    StringGrid1->SetCells(1, 0, WindowTexts.text("TabSheet1"));
    StringGrid1->SetCells(2, 0, WindowTexts.text("oldpid"));
    StringGrid1->SetCells(3, 0, WindowTexts.text("newpid"));
    StringGrid1->OnCanEditCell = [this](int, int row) {
        return row != StringGrid1->RowCount() - 1 && InputCount > 0 && OutputCount > 0;
    };
    StringGrid1->OnCellKeyPress = [](QChar& key) {
        // Hex digits; Backspace, Enter and Escape still edit and end the cell.
        const bool hex = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
        if (!hex && key.unicode() >= 0x20)
            key = QChar();
    };
    StringGrid1->OnGetCellColor = [this](int col, int row, QColor& colour) {
        if ((col == 2 || col == 3) && row < StringGrid1->RowCount() - 1) {
            const QString text = StringGrid1->Cells(col, row).rightJustified(4, '0').toUpper();
            colour = IsHexInRange(text, 0x0020, 0x1FFE) ? palette().color(QPalette::Base) : QColor(Qt::red);
        }
    };
    StringGrid1->OnGridHint = [this](int col, int row) {
        return (col == 2 || col == 3) && row > 0 && row < StringGrid1->RowCount() - 1 ? QStringLiteral("0020---1FFE")
                                                                                      : QString();
    };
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

void TForm_Multi_Fun_MuL::CreateOutputEditors() {
    BuildContent();
    for (QWidget* sheet : OutputSheets)
        delete sheet;
    OutputSheets.clear();
    OutputEditors.clear();
    static const char* const kRegisters[4][3] = {
        {"1300", "1301", "1302"}, {"1303", "1304", "1305"}, {"1306", "1307", "1308"}, {"1309", "130A", "130B"}};
    for (int k = 0; k < OutputCount && k < 4; ++k) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("OutputSheet%1").arg(k + 1));
        PageControl1->insertTab(k + 1, sheet, WindowTexts.text("OutStr").replace("%d", QString::number(k + 1)));
        auto* editor = new TTS_TFrom(sheet);
        editor->setObjectName(QStringLiteral("TTS_TFrame%1").arg(k + 1));
        (new QVBoxLayout(sheet))->addWidget(editor);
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
        editor->show();
        editor->RemapGrid = StringGrid1;
        OutputSheets.push_back(sheet);
        OutputEditors.push_back(editor);
        plat::processMessages();
    }
    PageControl1->SetActivePageIndex(0);
}

void TForm_Multi_Fun_MuL::ShowInputInEditor(TTS_TFrom* editor, int input, const TPatInfo* pat,
                                            const TSdtInfo* sdt, const std::vector<const TPmtInfo*>& pmts,
                                            const TCatInfo* cat) {
    ShowInputPat(editor, input, pat);
    ShowInputSdt(editor, input, sdt);
    for (const TPmtInfo* pmt : pmts)
        ShowInputPmt(editor, input, pmt);
    ShowInputCat(editor, input, cat);
}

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
        auto data = std::make_unique<ProgramNodeData>();
        data->InputPat = CopyPatList(entry, true);
        data->OutputPat = CopyPatList(entry, true);
        editor->SetNodeData(node, std::move(data));
    }
}

void TForm_Multi_Fun_MuL::ShowInputSdt(TTS_TFrom* editor, int input, const TSdtInfo* sdt) {
    plat::TTreeNode* inputNode = editor ? editor->InputNode(input) : nullptr;
    if (!inputNode || !sdt)
        return;
    for (int i = 0; i < inputNode->Count(); ++i) {
        plat::TTreeNode* program = inputNode->Item(i);
        ProgramNodeData* data = editor->ProgramDataOf(program);
        if (!data)
            continue;
        for (const TServiceInfo* s = sdt->services; s; s = s->next) {
            if (PsiGet16(s->service_id) != InputProgramNumber(*data))
                continue;
            if (program->Count() > 0 && editor->KindOf(program->Item(0)) == TOutNode::SdtGroup)
                editor->DeleteNode(program->Item(0));
            plat::TTreeNode* group = editor->TSTreeView->Items.AddChildFirst(program, "SDT_Descriptors");
            group->SetStateIndex(0);
            group->SetImageIndex(program->ImageIndex());
            group->SetSelectedIndex(program->ImageIndex());
            addDescriptorNodes(editor, group, s->descriptors);
            program->SetText(program->Text() + " " + serviceName(s));
            FreeServiceList(data->InputService);
            FreeServiceList(data->OutputService);
            data->InputService = CopyServiceList(s, true, 0, 0);
            data->OutputService = CopyServiceList(s, true, 0, 0);
            break;
        }
    }
}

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
            const TOutNode kind = editor->KindOf(program->Item(c));
            if (kind == TOutNode::Stream || kind == TOutNode::PmtGroup)
                editor->DeleteNode(program->Item(c));
        }
        FreePmt(data->InputPmt);
        FreePmt(data->OutputPmt);
        data->InputPmt = CopyPmt(pmt, false);
        data->OutputPmt = CopyPmt(pmt, false);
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

void TForm_Multi_Fun_MuL::ShowInputCat(TTS_TFrom* editor, int input, const TCatInfo* cat) {
    plat::TTreeNode* group = editor ? editor->GroupNode("CAT") : nullptr;
    if (!group)
        return;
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

// Reading an output back comes with the window's read chain.
void TForm_Multi_Fun_MuL::ReadOutputClick(int) {}

void TForm_Multi_Fun_MuL::HandleDeviceMessage(TMessage& message) {
    HandleConvention(message, OutstandingCount, PollsPending);
}

void TForm_Multi_Fun_MuL::SendOutputClick(int output) {
    TTS_TFrom* editor = output >= 0 && output < int(OutputEditors.size()) ? OutputEditors[output] : nullptr;
    if (!editor || RefuseWhileBusy(OutstandingCount))
        return;
    Log(WindowTexts.text("SendIng1").replace("%d", QString::number(output + 1)));
    if (!editor->BuildPsiUpload())
        return;
    uint8_t* data = OutputSelectionBlock.data() + 4;
    std::copy(editor->ProgramSelections.begin(), editor->ProgramSelections.end(), data + 200 * output);
    bool ok = false;
    const int hours = editor->Edit4->Text().trimmed().toInt(&ok);
    data[800 + 3 * output] = editor->CheckBox1->Checked() ? 1 : 0;
    data[801 + 3 * output] = editor->CheckBox2->Checked() ? 1 : 0;
    data[802 + 3 * output] = uint8_t(ok ? hours : 0);
    std::copy(editor->CatSelections.begin(), editor->CatSelections.end(), data + 812 + 50 * output);

    OutstandingCount = int(editor->UploadCommands.size()) + 2;
    QStringList commands;
    commands << QStringLiteral("01010528") +
                    hd::BytesToHex(QByteArrayView(OutputSelectionBlock.data(), OutputSelectionBlock.size()));
    commands << QStringLiteral("0101000511000001") + QStringLiteral("0") + QString::number(output);
    commands << editor->UploadCommands;
    CommandQueue.AddStrings(commands);
}

void TForm_Multi_Fun_MuL::SendTimeTablesClick(int output) {
    TTS_TFrom* editor = output >= 0 && output < int(OutputEditors.size()) ? OutputEditors[output] : nullptr;
    if (!editor || Searching)
        return;
    // Time tables go out even behind other commands.
    OutstandingCount = std::max(OutstandingCount, 0) + int(editor->TimeRefreshCommands.size()) + 1;
    Log(WindowTexts.text("OutStr").replace("%d", QString::number(output + 1)) + " " +
        WindowTexts.text("insertTDTTOR") + " " + WindowTexts.text("closernet"));
    QStringList commands;
    commands << QStringLiteral("0101000512000001") + QStringLiteral("0") + QString::number(output);
    commands << editor->TimeRefreshCommands;
    CommandQueue.AddStrings(commands);
}

void TForm_Multi_Fun_MuL::SetTimeInsertion(bool on) {
    for (TTS_TFrom* editor : OutputEditors)
        editor->TimeInsertionOn(on);
    Log(WindowTexts.text(on ? "InsertOn" : "InsertOFF"));
    Button7->setText(WindowTexts.text(on ? "InsertOFF" : "InsertOn"));
}

void TForm_Multi_Fun_MuL::Button7Click() {
    SetTimeInsertion(Button7->text() == WindowTexts.text("InsertOn"));
}

void TForm_Multi_Fun_MuL::AddGridRow(int output, int input, const QString& oldPid, const QString& newPid) {
    const int row = StringGrid1->RowCount() - 1;
    StringGrid1->SetRowCount(row + 2);
    StringGrid1->SetCells(0, row, QString::number(output + 1));
    StringGrid1->SetCells(1, row, QString::number(input + 1));
    StringGrid1->SetCells(2, row, oldPid);
    StringGrid1->SetCells(3, row, newPid);
    StringGrid1->setCurrentCell(row, 0);
}

void TForm_Multi_Fun_MuL::DeleteGridRow(int row) {
    const int rows = StringGrid1->RowCount();
    if (row <= 0 || rows <= 2 || row >= rows - 1)
        return;
    StringGrid1->removeRow(row);
}

void TForm_Multi_Fun_MuL::PIDADDClick() {
    AddGridRow(0, 0, QStringLiteral("0020"), QStringLiteral("0020"));
}

void TForm_Multi_Fun_MuL::PIDDELLClick() {
    DeleteGridRow(StringGrid1->Row());
}

bool TForm_Multi_Fun_MuL::IsHexInRange(const QString& text, int low, int high) {
    const auto value = hd::ParseHex(text, 8);
    return value && qint64(*value) >= low && qint64(*value) <= high;
}
