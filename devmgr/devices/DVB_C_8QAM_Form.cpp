#include "devmgr/devices/DVB_C_8QAM_Form.h"

#include "devmgr/tseditors/NITForm.h"
#include "platform/Controls.h"

namespace {

TModulatorInputRules inputRules() {
    TModulatorInputRules rules;
    rules.channels = TForm_DVB_C8QAM::Channels;
    // Frames without module byte and CRC.
    rules.module = -1;
    rules.keepNitVersions = true;
    rules.lockEnablesRead = false;
    return rules;
}

} // namespace

TForm_DVB_C8QAM::TForm_DVB_C8QAM(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"TabSheet1", QString::fromUtf8("IP ASI 参数"), "IP ASI Parameter"},
        {"TabSheet5", "NIT", "Nit"},
        {"Button4", QString::fromUtf8("读取"), "Read"},
        {"Button3", QString::fromUtf8("保存"), "Save"},
        {"readok", QString::fromUtf8("参数读取完成!"), "Read Complete!"},
        {"input", QString::fromUtf8("请输入正确的数值！"), "please input correct value !"},
    });
    Inputs = std::make_unique<TModulatorInputs>(*this, OutstandingCount, inputRules());
    Inputs->SetReplyRules(ReplyRules);
    RegisterImage.AddRows(Inputs->Rows());
}

TForm_DVB_C8QAM::~TForm_DVB_C8QAM() = default;

void TForm_DVB_C8QAM::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    PageControl2 = AddPageControl("PageControl2", TabSheet1);
    TabSheet5 = AddTabSheet(PageControl2, "TabSheet5");
    Inputs->CreateNitEditor(TabSheet5);
    Inputs->Pages = PageControl2;
    NitEditor = Inputs->NitEditor;
}

void TForm_DVB_C8QAM::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TForm_DVB_C8QAM::DeviceLoggedInDone() {
    // Completions log nothing until an operation sets the count again.
    OutstandingCount = -1;
    Inputs->EndRead();
}

void TForm_DVB_C8QAM::DeviceDisconnectedDone() {
    Inputs->EndRead();
}

void TForm_DVB_C8QAM::ReadNitReplacement() {
    Inputs->ReadNitReplacement();
}

void TForm_DVB_C8QAM::SendNitReplacement(bool withSender) {
    Inputs->SendNitReplacement(withSender);
}

bool TForm_DVB_C8QAM::LoadNitPackets(int channel) {
    return Inputs->LoadNitPackets(channel);
}
