#include "devmgr/devices/FromScm8.h"

#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"

#include <QVBoxLayout>

TFrom_Scm8::TFrom_Scm8(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"Scm8Caption", "加扰复用器", "Scrambling Multiplexer"},
        {"TabSheet4", "复用加扰设置", "Multiplexing And Scrambler Settings"},
    });
    WindowTexts.bindWindowTitle(this, "Scm8Caption");
}

TFrom_Scm8::~TFrom_Scm8() {
    delete std::exchange(TsClass, nullptr);
}

void TFrom_Scm8::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    ScrollBox3 = new QWidget(TabSheet4);
    ScrollBox3->setObjectName("ScrollBox3");
    auto* layout = new QVBoxLayout(TabSheet4);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox3);
    TsClass = new TTS_ClassScm8(ScrollBox3, TreeNode, TreeDate);
    TTSFormScm8* editor = TsClass->Editor();
    editor->InputCount = InputCount;
    editor->OutputCount = 8;
    editor->ReadButton->setVisible(true);
    for (plat::TButton* b : {editor->ReadAllButton, editor->SearchButton, editor->SearchAllButton,
                             editor->SaveButton, editor->SaveAllButton})
        b->setVisible(false);
    editor->ReadButton->OnClick = [this] { EditorReadClick(); };
    editor->ScrambleSelect = true;
    editor->CheckBox2->setVisible(false);
    editor->CheckBox3->setVisible(false);
    editor->CheckBox4->setVisible(false);
    // The CA tabs' defaults until the window has them.
    editor->SetDefaultCaSets();
    TsClass->BuildChannelTree();
}
