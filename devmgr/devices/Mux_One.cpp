#include "devmgr/devices/Mux_One.h"

#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/Controls.h"

#include <QVBoxLayout>

TFromMux_One::TFromMux_One(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"MuxOneCaption", QString::fromUtf8("单路复用器"), "Single Channel Mux"},
        {"TabSheet1", QString::fromUtf8("ASI参数"), "ASI Parameter"},
    });
    WindowTexts.bindWindowTitle(this, "MuxOneCaption");
}

TFromMux_One::~TFromMux_One() {
    delete std::exchange(TsClass, nullptr);
}

void TFromMux_One::CreateContent() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new plat::TPageControl(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, QString());
    WindowTexts.bindTab(PageControl1, TabSheet1, "TabSheet1");
    TsClass = new TTS_Class(TabSheet1, TreeNode, TreeDate);
    TTSForm* editor = TsClass->Editor();
    editor->InputCount = 8;
    editor->OutputCount = 1;
    editor->ReadButton->OnClick = [this] { ReadProgramsClick(); };
    editor->SearchButton->OnClick = [this] { SearchProgramsClick(); };
    editor->ScrambleSelect = false;
    TsClass->BuildChannelTree();
}

void TFromMux_One::ReadProgramsClick() {}

void TFromMux_One::SearchProgramsClick() {}
