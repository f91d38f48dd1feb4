#include "devmgr/devices/DVB_T.h"

#include "devmgr/tseditors/NITForm.h"

TFromDVB_T::TFromDVB_T(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({{"TabSheet2", QString::fromUtf8("NIT 替换"), "NIT replacement"}});
}

void TFromDVB_T::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    NitEditor = CreateNitEditor(TabSheet2, 1, [this] { ReadNitReplacement(); }, [this] { SendNitReplacement(); });
}

void TFromDVB_T::ReadNitReplacement() {}

void TFromDVB_T::SendNitReplacement() {}
