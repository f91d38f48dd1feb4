#pragma once
// TForm9 " Multiplexer MAC Address Revising": the MAC address of a
// two-output multiplexer or demodulator in six two-digit fields, written
// to the device it was opened for. Closing frees it.
#include "hubdesk/PageServices.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <array>


class TForm9 : public TDialogForm {
public:
    // device: the device whose MAC it shows (its section's name).
    TForm9(const PageServices& frm, const QString& device);

    // The six bytes, leftmost first, as two upper-case hex digits each.
    void ShowMac(const QByteArray& six);
    // "OK": every field two hex digits, else nothing happens. The set frame
    // goes to the device; its answer 01 07 00 00 says "MAC address revising!".
    void Button1Click();
    // Keys the fields take: hex digits, Backspace, Enter.
    static void EditKeyPress(QChar& key);

    std::array<plat::TEdit*, 6> Edits{}; // Edit1..Edit6
    plat::TButton* Button1 = nullptr;    // "&OK"
    plat::TButton* Button2 = nullptr;    // "&Cancel"
    // Its device's name; a rename moves it along, a delete empties it
    // (TFrmMain::FollowDeviceName).
    QString Device;

private:
    PageServices frm;
};
