#include "devmgr/devices/QAM_One.h"

#include "devmgr/tseditors/NITForm.h"
#include "platform/Controls.h"

TFormQAM_One::TFormQAM_One(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({{"TabSheet2", QString::fromUtf8("NIT 替换"), "NIT Replacement"}});
}

void TFormQAM_One::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    // The send button does nothing here: the NIT goes with the parameters.
    NitEditor = CreateNitEditor(TabSheet2, 1, [this] { ReadNitReplacement(); }, [] {});
    NitEditor->Button6->setVisible(false);
    NitEditor->Button2->setVisible(false);
}

void TFormQAM_One::ReadNitReplacement() {}
