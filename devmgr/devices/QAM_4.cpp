#include "devmgr/devices/QAM_4.h"

#include "devmgr/tseditors/NITForm.h"

TForm4QAM::TForm4QAM(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("4 QAM"));
    WindowTexts.add({{"TabSheet2", QString::fromUtf8("NIT 替换"), "NIT Replacement"}});
}

void TForm4QAM::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    NitEditor = CreateNitEditor(TabSheet2, 4, [this] { ReadNitReplacement(); }, [this] { SendNitReplacement(); });
}

void TForm4QAM::ReadNitReplacement() {}

void TForm4QAM::SendNitReplacement() {}
