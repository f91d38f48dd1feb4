#pragma once
// The H.264 HD encoder's page (TabSheet46): its own tabs ("System
// parameter", the video, audio and network tabs, "IP In/Out"), "Read
// Setting" from the encoder's parameter block and "Send Setting" as its two
// frames, and the commands behind them.
#include "hubdesk/devpages/DevicePage.h"
#include "platform/MaskEdit.h"

#include <array>

class QGroupBox;
class QLabel;
class QWidget;
class TIPEdit;
namespace plat {
class TCheckBox;
class TComboBox;
class TEdit;
class TPageControl;
class TRadioButton;
}

class H264EncoderPage : public DevicePage {
public:
    // The parameter fields a choice shows, by their place in the block's text.
    enum Field { kInput = 1, kAudioChoice = 2, kVideoMode = 3, kVideoRate = 4, kAudioRate = 5, kSdt = 11 };

    // Puts PageControl46 with the page's tabs on TabSheet46.
    explicit H264EncoderPage(const PageServices& frm);

    // Another device selected: no choice, value, address or MAC of the last
    // device left on the page (a send refuses the empty choices), the tabs
    // as for a device of no version.
    void ResetForNewDevice();
    void ReadH264EncoderSettings();
    // Both frames go out; true when the device took both.
    bool SendH264EncoderSettings();
    // "Send Setting" of the encoder: connected, both frames, two seconds
    // for the encoder to take them, then "Finish" (else "send Error!").
    void SendH264Encoder(const QString& name);
    // "IP In/Out" and the SDI choice by the version number's bits.
    void ApplyH264Visibility();
    // The inputs "CVBS", "YPbPr", "HDMI", "SDI": the analogue ones enable
    // the audio choice, the digital ones disable it (the choice is kept).
    void h26411Click();
    void h26412Click();
    void h26413Click();
    void h26414Click();
    // Set routines build their whole frame first: a value that does not fit
    // sends nothing, shows which value it was and gives 1. 0 done; 1
    // without greeting, or without completion ("Error!").
    int SendH264EncoderParameters(const QString& text);
    int SendH264EncoderNetwork(const QString& text);
    int SendH264EncoderMac(const QString& mac);
    // No text unless the header is 01 06 00 00; a reply that never comes
    // throws plat::SocketError.
    void ReadH264EncoderBlock(QString& text, QChar macSeparator = QLatin1Char('-'));

    int H264VersionNumber = 0;
    plat::TPageControl* PageControl46 = nullptr;
    QWidget* IpInOutTab = nullptr;        // TabSheet51
    plat::TMaskEdit* MaskEdit1 = nullptr; // extension-board (stream) MAC, on "IP In/Out"
    plat::TMaskEdit* MaskEdit3 = nullptr; // target MAC
    // Video mode: CBR, VBR.
    plat::TRadioButton *h26481 = nullptr, *h26482 = nullptr;
    plat::TEdit *h2649 = nullptr, *h264B = nullptr, *h264C = nullptr, *h264D = nullptr, *h264E = nullptr,
                *h264G = nullptr, *h264H = nullptr, *h264F = nullptr, *h2643 = nullptr, *h2644 = nullptr,
                *h2645 = nullptr, *h264udp = nullptr;
    plat::TComboBox* h264A = nullptr; // audio bit rate
    plat::TCheckBox* h2646 = nullptr; // "Insert SDT Table"
    // Stream IP, netmask, gateway; destination IP.
    TIPEdit *IPEdit1 = nullptr, *IPEdit2 = nullptr, *IPEdit3 = nullptr, *IPEdit4 = nullptr;
    QLabel* Label306 = nullptr; // "SDI"
    // "System parameter": the inputs h26411..h26414 and the audio choice
    // h26421, h26422 in auch264.
    QWidget* SystemParameterTab = nullptr;
    std::array<plat::TRadioButton*, 4> h2641{};
    std::array<plat::TRadioButton*, 2> h2642{};
    QGroupBox* auch264 = nullptr;

private:
    void BuildH264SystemTab();
    void SetAudioChoiceEnabled(bool on);
    void BuildH264EncoderPage();
};
