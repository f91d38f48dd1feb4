#include "hubdesk/mainwin/MacSettingDialog.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "platform/Controls.h"
#include <cstdint>
#include "common/HexText.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <vector>

TForm4::TForm4(const PageServices& f, const QString& device, DeviceKind kind)
    : TDialogForm(QStringLiteral("Form4")), Device(device), Code(kind), frm(f) {
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("System Setting"), QStringLiteral("系统设置")},
        {QStringLiteral("Mac"), QStringLiteral("MAC Address:"), QStringLiteral("MAC地址：")},
        {QStringLiteral("Confirm"), QStringLiteral("&Confirm"), QStringLiteral("确定(&C)")},
        {QStringLiteral("Cancel"), QStringLiteral("&Cancel"), QStringLiteral("取消(&C)")},
    });
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Label1 = new QLabel;
    Lang.bind(Label1, QStringLiteral("Mac"));
    Edit1 = new plat::TEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bind(Button1, QStringLiteral("Confirm"));
    Lang.bind(Button2, QStringLiteral("Cancel"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2->OnClick = [this] { Button2Click(); };
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Edit1, 1);
    LayOutWithButtons(row, Button1, Button2);
    Lang.setChinese(frm.text.Chinese());
}

void TForm4::FormCreate() {
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held()) {
        frm.link.SayLinkBusy(this);
        return;
    }
    if (frm.link.ConnectTcpDevice(Device) != 0) {
        frm.text.Say(QStringLiteral("Equipment Connecting failed!"), QStringLiteral("设备连接失败！"), this);
        return;
    }
    if (Code == DeviceKind::Mpeg2Encoder4 || Code == DeviceKind::Mpeg2Encoder) {
        QString mac;
        frm.parts.devPages().mpeg2Page().GetEncoderStatusField(0, 23, mac);
        Edit1->SetText(mac);
    }
}

void TForm4::Button1Click() {
    const QString text = Edit1->Text();
    if (!hd::IsMacText(text, QLatin1Char('-'))) {
        frm.text.Say(QStringLiteral("MAC Address format error"), QStringLiteral("MAC地址格式错误！"), this);
        return;
    }
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held()) {
        frm.link.SayLinkBusy(this);
        return;
    }
    if (frm.link.KeepLinkTo(Device) != 0) {
        frm.text.Say(QStringLiteral("Equipment Connecting failed!"), QStringLiteral("设备连接失败！"), this);
        return;
    }
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    DeviceParameterPages& pages = frm.parts.devPages();
    if (devkind::IsQpskModulator(Code)) {
        pages.qpskPage().SendQpskModulatorMac(digits);
    } else if (Code == DeviceKind::Mpeg2Encoder4 || Code == DeviceKind::Mpeg2Encoder) {
        // Only the MAC item: flag 76, values 228 to 233.
        std::vector<int32_t> flags(77, 0), values(234, 0);
        flags[76] = 1;
        for (int i = 0; i < 6; ++i)
            values[std::size_t(228 + i)] = int32_t(*hd::ParseHex(QStringView(digits).mid(2 * i, 2), 2));
        pages.mpeg2Page().SendEncoderParameters(flags, values);
    } else if (Code == DeviceKind::H264Encoder) {
        if (pages.h264Page().SendH264EncoderMac(text) != 0)
            frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误!"), this);
    }
    show();
}

void TForm4::Button2Click() {
    close();
}
