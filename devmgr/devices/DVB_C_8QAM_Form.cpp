#include "devmgr/devices/DVB_C_8QAM_Form.h"

#include "devmgr/tseditors/NITForm.h"

TForm_DVB_C8QAM::TForm_DVB_C8QAM(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"TabSheet1", QString::fromUtf8("IP ASI 参数"), "IP ASI Parameter"},
        {"TabSheet5", "NIT", "Nit"},
    });
}

void TForm_DVB_C8QAM::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    PageControl2 = AddPageControl("PageControl2", TabSheet1);
    TabSheet5 = AddTabSheet(PageControl2, "TabSheet5");
    NitEditor = CreateNitEditor(TabSheet5, 8, [this] { ReadNitReplacement(); }, [this] { SendNitReplacement(); });
}

void TForm_DVB_C8QAM::ReadNitReplacement() {}

void TForm_DVB_C8QAM::SendNitReplacement() {}
