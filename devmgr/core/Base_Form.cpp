#include "devmgr/core/Base_Form.h"

#include "devmgr/core/Glob.h"

#include <QLabel>

TBaseForm::TBaseForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("原始窗体"));
    resize(808, 431);
    Label79 = new QLabel(QStringLiteral("1.0.0.0"), this);
    Label79->setObjectName("Label79");
    Label79->hide();
    if (Glob)
        setFont(Glob->AppFont);
    // The channel thread is made here once it exists (the window owns it).
}

TBaseForm::~TBaseForm() = default;

void TBaseForm::HandleDeviceMessage(TMessage&) {}
void TBaseForm::WriteConfig() {}
void TBaseForm::ReadConfig() {}
void TBaseForm::ConnectUdp() {}
void TBaseForm::AfterCreate() {}
void TBaseForm::SaveToLocalFile() {}
void TBaseForm::LoadFromLocalFile() {}

bool TBaseForm::ChannelConnected() const {
    return false; // no channel yet
}

void TBaseForm::ConnectChannel() {}
void TBaseForm::DisconnectChannel() {}
void TBaseForm::StartChannel() {}
