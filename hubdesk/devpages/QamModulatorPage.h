#pragma once
// The QAM modulator's page (TabSheet3): its one parameter block read from
// the device into the page and the page checked and written back. The
// device is the only store of these values; nothing goes to the settings
// file.
#include "hubdesk/devpages/DevicePage.h"

class QFrame;
class QLabel;
namespace plat {
class TComboBox;
class TEdit;
class TSpinButton;
}

class QamModulatorPage : public DevicePage {
public:
    // The fields of the set frame, as the device's block holds them.
    enum Field { kOrder, kSymbolRate, kIf, kPort, kRf, kAttenuation };

    // Puts the page's controls on TabSheet3.
    explicit QamModulatorPage(const PageServices& frm);

    // Another device selected: the last device's values gone from the page.
    void ResetForNewDevice();
    // Reads the parameter block into the page and refills the information
    // panel; a read the device does not answer within the link's read
    // time-out throws to the caller.
    void GetQAMSetinfo(const QString& name);
    // Checks the page and sends its set frame on the connected link; a
    // page value that is not a whole number where one is needed throws
    // frames::BadValue before anything is sent.
    void SetQAMSetinfo(const QString& name);
    static void WSREditKeyPress(QChar& key); // digits and "."
    static void WRFEditKeyPress(QChar& key); // WRFEdit and WATEdit: digits and "."
    static void WATEditKeyPress(QChar& key); // Edit35: digits
    // The IF (kHz, 35000 to 44000 in steps of 125) and the attenuation
    // (0 to 20 dB in steps of 0.5); each step stops on its end.
    void SpinButton1DownClick();
    void SpinButton1UpClick();
    void SpinButton2DownClick();
    void SpinButton2UpClick();

    QFrame* Panel18 = nullptr;
    plat::TComboBox* WQABox = nullptr;
    plat::TEdit *WSREdit = nullptr, *WRFEdit = nullptr, *WATEdit = nullptr, *Edit33 = nullptr, *Edit35 = nullptr;
    plat::TComboBox* ComboBox1 = nullptr;
    QLabel* Label210 = nullptr;
    plat::TSpinButton *SpinButton1 = nullptr, *SpinButton2 = nullptr;
};
