#pragma once
// TForm4 "System Setting": the MAC address of an MPEG-2 encoder, a QPSK
// modulator or the H.264 HD encoder. It keeps the device it was opened for
// (name and kind code) and sends there, connecting again when the link has
// moved to another device meanwhile.
#include "hubdesk/PageServices.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

class QLabel;

class TForm4 : public TDialogForm {
public:
    TForm4(const PageServices& frm, const QString& device, DeviceKind kind);

    // Connects to the device; an MPEG-2 encoder's MAC from its status block.
    void FormCreate();
    // "Confirm": the MAC ("0A-1B-2C-3D-4E-5F", either case) sent by the
    // device's kind; the dialog stays open.
    void Button1Click();
    // "Cancel": closes.
    void Button2Click();

    QLabel* Label1 = nullptr;
    plat::TEdit* Edit1 = nullptr;
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    // Its device's name; a rename moves it along, a delete empties it
    // (TFrmMain::FollowDeviceName).
    QString Device;
    const DeviceKind Code;

private:
    PageServices frm;
};
