/*
 * Edits a device's MAC address and, for the H.264 encoder, its version number, on one of two
 * routes picked by Code. The constructor builds both rows; FormShow then fills them and hides what
 * the kind doesn't use, so it has to run before the boxes mean anything. For the H.264 encoder,
 * Button1Click only stores the values in the encoder's page and sends nothing. For the other two
 * kinds it puts the MAC into the mux's box and has the device page send its network settings while
 * the link's busy flag is held.
 */
#include "hubdesk/mainwin/SystemSettingDialog.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "platform/Controls.h"
#include "common/HexText.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TForm18::TForm18(const PageServices& f, const QString& device, DeviceKind kind)
    : TDialogForm(QStringLiteral("Form18"), kNoSystemButtons), Device(device), Code(kind), frm(f) {
    setWindowTitle(QStringLiteral("系统设置"));
    Label1 = new QLabel(QStringLiteral("版本号(1;3;5;7)"));
    Label2 = new QLabel(QStringLiteral("扩展板MAC 地址"));
    Edit1 = new plat::TEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->OnKeyPress = [](QChar& key) { Edit1KeyPress(key); };
    MaskEdit1 = new plat::TMaskEdit;
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // The dashes of the mask have to match the '-' that Button1Click hands to IsMacText as
    // separator.
    MaskEdit1->SetEditMask(QStringLiteral("AA-AA-AA-AA-AA-AA;1;_"));
    MaskEdit1->SetText(QStringLiteral("00-00-00-00-00-00"));
    Button1 = new plat::TButton(QStringLiteral("确定"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new plat::TButton(QStringLiteral("返回"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2->OnClick = [this] { Button2Click(); };
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(MaskEdit1, 1, 1);
    LayOutWithButtons(grid, Button1, Button2);
}

// Sees one key at a time, so "13" gets through here; Button1Click checks the number as a whole.
void TForm18::Edit1KeyPress(QChar& key) {
    if (!QStringLiteral("1357\b\r").contains(key))
        key = QChar();
}

void TForm18::FormShow() {
    DeviceParameterPages& pages = frm.parts.devPages();
    if (Code == DeviceKind::H264Encoder) {
        MaskEdit1->SetText(frm.state.MacAddressText2);
        Edit1->SetText(QString::number(pages.h264Page().H264VersionNumber));
        const H264EncoderPage& h264 = pages.h264Page();
        const bool ipTab = h264.PageControl46->isTabVisible(h264.PageControl46->indexOf(h264.IpInOutTab));
        // Only the visibility follows the page's IP tab. The text is filled in either case,
        // because Button1Click checks and stores it even while the box is hidden.
        MaskEdit1->setVisible(ipTab);
        Label2->setVisible(ipTab);
    } else {
        // Code is const, so these boxes never need to be shown again.
        Label1->setVisible(false);
        Edit1->setVisible(false);
        MaskEdit1->SetText(frm.state.MacAddressText1);
        MaskEdit1->setVisible(true);
        Label2->setVisible(true);
    }
}

void TForm18::SayChinese(const QString& text) {
    plat::messageBox(text, QStringLiteral("提示"), plat::MsgIcon::Information, plat::MsgButtons::OK, this);
}

void TForm18::Button1Click() {
    DeviceParameterPages& pages = frm.parts.devPages();
    const QString mac = MaskEdit1->Text();
    const bool macFits = hd::IsMacText(mac, QLatin1Char('-'));
    if (Code == DeviceKind::H264Encoder) {
        bool isNumber = false;
        const int version = Edit1->Text().trimmed().toInt(&isNumber);
        // Empty text fails the conversion and is refused like a wrong number; "13" converts but is
        // none of the four.
        if (!isNumber || (version != 1 && version != 3 && version != 5 && version != 7)) {
            SayChinese(QStringLiteral("版本错误！"));
            Edit1->SetText(QString::number(pages.h264Page().H264VersionNumber));
            return;
        }
        pages.h264Page().H264VersionNumber = version;
        // The version is kept either way; a bad MAC leaves the page's as it
        // was, and the dialog closes all the same.
        if (!macFits) {
            SayChinese(QStringLiteral("MAC地址错误！"));
            MaskEdit1->SetText(frm.state.MacAddressText2);
        } else {
            // "Send Setting" of the page sends both.
            pages.h264Page().MaskEdit1->SetText(mac);
        }
        close();
        return;
    }
    const bool encoder = Code == DeviceKind::LowRateEncoderMux;
    // Any other kind ends here, with nothing sent and the dialog left open.
    if (!encoder && Code != DeviceKind::ScramblerMux)
        return;
    if (!macFits) {
        SayChinese(QStringLiteral("MAC地址错误！"));
        MaskEdit1->SetText(frm.state.MacAddressText1);
        return;
    }
    // The box is set before the busy flag is asked for, so the MAC stays in it even if the link
    // then fails.
    MuxPrograms& mux = frm.parts.mux();
    (encoder ? mux.EncoderNet : mux.ScramblerNet).streamMac->SetText(mac);
    // Once ended() is true, neither the send nor close() may be reached.
    const Running running(*this);
    {
        // The hold lives only to the end of this block, so the flag is given back before close().
        const BusyHold link(frm.link.DeviceBusy);
        // The whole handler is handed over to be run again, so a later turn reads and checks the
        // MAC afresh.
        if (!link.held())
            return frm.link.WaitDialogTurn(this, [this] { Button1Click(); }, QStringLiteral("TForm18.Button1Click"));
        frm.link.WorkOn(Device);
        // The dialog sends to its own device; without it the handler ends.
        if (frm.link.KeepLinkTo(Device) != 0 || running.ended())
            return;
        if (encoder)
            frm.parts.devPages().encoderMuxPage().SendEncoderNetSettings();
        else
            frm.parts.devPages().scramblerMuxPage().SendScramblerNetSettings();
    }
    if (!running.ended())
        close();
}

void TForm18::Button2Click() {
    close();
}
