#include "devmgr/devices/IP_QAM.h"

#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"

#include <QVBoxLayout>

TForm_12_IP_QAM::TForm_12_IP_QAM(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"IpQamCaption", "IP QAM", "IP QAM"},
        {"TabSheet3", "ASI Parameter", "ASI Parameter"},
    });
    WindowTexts.bindWindowTitle(this, "IpQamCaption");
}

TForm_12_IP_QAM::~TForm_12_IP_QAM() {
    delete std::exchange(TsClass, nullptr);
}

void TForm_12_IP_QAM::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    ScrollBox3 = new QWidget(TabSheet3);
    ScrollBox3->setObjectName("ScrollBox3");
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox3);
    TsClass = new TTS_Class12(ScrollBox3, TreeNode, TreeDate);
    TTSForm12* editor = TsClass->Editor();
    editor->InputCount = 128;
    InputCount = 128;
    editor->OutputCount = 12;
    editor->ReadButton->OnClick = [this] { EditorReadClick(); };
    editor->ReadAllButton->OnClick = [this] { EditorReadClick(); };
    editor->SearchButton->OnClick = [this] { EditorSearchClick(); };
    editor->SearchAllButton->OnClick = [this] { EditorSearchClick(); };
    editor->SaveButton->OnClick = [this] { EditorSaveClick(); };
    editor->SaveAllButton->OnClick = [this] { EditorSaveClick(); };
    editor->ScrambleSelect = true;
    editor->CheckBox2->setVisible(false);
    editor->CheckBox3->setVisible(false);
    TsClass->BuildChannelTree();
    // The CA tabs' defaults until the window has them.
    editor->SetDefaultCaSets();
}
