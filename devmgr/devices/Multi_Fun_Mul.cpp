#include "devmgr/devices/Multi_Fun_Mul.h"

#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"

#include <QTableWidget>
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
    });
    WindowTexts.bindWindowTitle(this, "MultiFunCaption");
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
    StringGrid1 = new QTableWidget(2, 4, TabSheet45);
    StringGrid1->setObjectName("StringGrid1");
    (new QVBoxLayout(TabSheet45))->addWidget(StringGrid1);
}

void TForm_Multi_Fun_MuL::CreateOutputEditors() {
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

// Reading an output back, sending its PSI and its time tables come with the
// window's output transfers.
void TForm_Multi_Fun_MuL::ReadOutputClick(int) {}
void TForm_Multi_Fun_MuL::SendOutputClick(int) {}
void TForm_Multi_Fun_MuL::SendTimeTablesClick(int) {}
