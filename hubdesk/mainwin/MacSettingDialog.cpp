/*
 * Shows a device's MAC address for editing and sends the edited one back by the command that fits
 * the device's kind. FormCreate connects and, for the MPEG-2 kinds, fills the edit; Button1Click
 * turns the text into six bytes with MacBytes before it touches the link. Both handlers hold
 * DeviceBusy for their whole run, or hand themselves to WaitDialogTurn to be started again from
 * the top. A wait on the link can end the dialog, so they ask running.ended() after it before they
 * use the dialog's controls.
 */
#include "hubdesk/mainwin/MacSettingDialog.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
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

#include <array>
#include <optional>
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
    // A dialog let go of during a wait (F1 again) ends here after it.
    const Running running(*this);
    // Nothing has been done yet when the link is taken by other work, so the repeated call can
    // simply start from the beginning.
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held())
        return frm.link.WaitDialogTurn(this, [this] { FormCreate(); }, QStringLiteral("TForm4.FormCreate"));
    frm.link.WorkOn(Device);
    // 0 means connected. The check for an ended dialog comes before the result is looked at,
    // because the failure message uses this dialog as its parent.
    const int connected = frm.link.ConnectTcpDevice(Device);
    if (running.ended())
        return;
    if (connected != 0) {
        frm.text.Say(QStringLiteral("Equipment Connecting failed!"), QStringLiteral("设备连接失败！"), this);
        return;
    }
    // For the other kinds the edit stays empty and the user types the whole address.
    if (Code == DeviceKind::Mpeg2Encoder4 || Code == DeviceKind::Mpeg2Encoder) {
        QString mac;
        frm.parts.devPages().mpeg2Page().GetEncoderStatusField(0, 23, mac);
        if (!running.ended())
            Edit1->SetText(mac);
    }
}

namespace {

// Characters 3, 6, 9, 12 and 15 must be "-" and the twelve others hex
// digits, each read alone: a position past the end reads as 0 and passes,
// so a text that stops after its fifth "-" still counts. The six bytes, or
// nothing when the text fails.
std::optional<std::array<uint8_t, 6>> MacBytes(const QString& text) {
    // Positions count from 1 while mid counts from 0: position 3, the first "-", is mid(2, 1).
    auto at = [&text](int position) { return text.mid(position - 1, 1); };
    std::array<uint8_t, 6> bytes{};
    for (int g = 0; g < 6; ++g) {
        // Each group takes three characters, so the groups start at positions 1, 4, 7, 10, 13 and
        // 16; the last one has no "-" after it.
        const int first = 3 * g + 1;
        if (SettingsStore::HexToInt(at(first)) == -1 || SettingsStore::HexToInt(at(first + 1)) == -1)
            return std::nullopt;
        if (g < 5 && at(first + 2) != QLatin1String("-"))
            return std::nullopt;
        // For "0A-1B-2C-3D-4E-5F" and g = 1, first is 4 and mid(3, 2) gives "1B", stored as 27.
        // Two digits reach at most 255, so the cast loses nothing.
        bytes[std::size_t(g)] = uint8_t(SettingsStore::HexToInt(text.mid(first - 1, 2)));
    }
    return bytes;
}

} // namespace

// A malformed text is reported before the link is claimed. When the call has to wait its turn, the
// repeat reads the edit again, so what the user typed meanwhile is what gets sent.
void TForm4::Button1Click() {
    const std::optional<std::array<uint8_t, 6>> mac = MacBytes(Edit1->Text());
    if (!mac) {
        frm.text.Say(QStringLiteral("MAC Address format error"), QStringLiteral("MAC Address format error"), this);
        return;
    }
    const Running running(*this);
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held())
        return frm.link.WaitDialogTurn(this, [this] { Button1Click(); }, QStringLiteral("TForm4.Button1Click"));
    frm.link.WorkOn(Device);
    // The dialog sends to its own device; without it the handler ends.
    if (frm.link.KeepLinkTo(Device) != 0 || running.ended())
        return;
    // Two digits a byte, with leading zeros: bytes 1 to 6 go to a QPSK modulator as "010203040506"
    // and to the H.264 encoder as "01-02-03-04-05-06".
    QStringList groups;
    for (const uint8_t b : *mac)
        groups << hd::ToHex(b, 2);
    DeviceParameterPages& pages = frm.parts.devPages();
    if (devkind::IsQpskModulator(Code)) {
        pages.qpskPage().SendQpskModulatorMac(groups.join(QString()));
    } else if (Code == DeviceKind::Mpeg2Encoder4 || Code == DeviceKind::Mpeg2Encoder) {
        // Only the MAC item: flag 76, values 228 to 233.
        std::vector<int32_t> flags(77, 0), values(234, 0);
        // The vectors are just long enough for the last index used, 76 and 233; the other flags
        // and values stay 0.
        flags[76] = 1;
        for (int i = 0; i < 6; ++i)
            values[std::size_t(228 + i)] = (*mac)[std::size_t(i)];
        pages.mpeg2Page().SendEncoderParameters(flags, values);
    } else if (Code == DeviceKind::H264Encoder) {
        // Of the three sends, this one's result is checked here; anything but 0 brings up the
        // error message.
        const int failed = pages.h264Page().SendH264EncoderMac(groups.join(QLatin1Char('-')));
        if (running.ended())
            return;
        if (failed != 0)
            frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误!"), this);
    }
    // A dialog that ended during the send must not be shown again.
    if (!running.ended())
        show();
}

void TForm4::Button2Click() {
    close();
}
