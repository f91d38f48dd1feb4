#pragma once
// TForm18 "系统设置" (Chinese only): the H.264 HD encoder's version number and
// extension-board MAC address, or the stream MAC address of the low-rate
// encoder or the scrambling multiplexer, which it sends with the page's
// network settings to the device it was opened for.
#include "hubdesk/PageServices.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

class QLabel;

class TForm18 : public TDialogForm {
public:
    TForm18(const PageServices& frm, const QString& device, DeviceKind kind);

    // Fills the boxes by the device's kind.
    void FormShow();
    // "确定": checks, stores or sends, closes; a refused value is said and the
    // stored one put back, the dialog staying open (the H.264 encoder's
    // closes after a refused MAC, its version kept).
    void Button1Click();
    // "返回": closes.
    void Button2Click();
    // Keys of the version box: 1, 3, 5, 7, Backspace, Enter.
    static void Edit1KeyPress(QChar& key);

    QLabel* Label1 = nullptr;             // "版本号(1;3;5;7)"
    QLabel* Label2 = nullptr;             // "扩展板MAC 地址"
    plat::TEdit* Edit1 = nullptr;         // version number
    plat::TMaskEdit* MaskEdit1 = nullptr; // MAC address
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    // Its device's name; a rename moves it along, a delete empties it
    // (TFrmMain::FollowDeviceName).
    QString Device;
    const DeviceKind Code;

private:
    void SayChinese(const QString& text);
    PageServices frm;
};
