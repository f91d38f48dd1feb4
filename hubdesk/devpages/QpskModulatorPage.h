#pragma once
// The QPSK modulator's page (TabSheet4): its registers read into the page
// and written back, one range a variant (codes 61 to 65), and its MAC.
#include "hubdesk/devpages/DevicePage.h"

#include <array>
#include <cstdint>

class QLabel;
namespace plat {
class TComboBox;
class TEdit;
class TSpinButton;
}

class QpskModulatorPage : public DevicePage {
public:
    // Puts the page's controls on TabSheet4.
    explicit QpskModulatorPage(const PageServices& frm);

    // Another device selected: its registers not read yet, the page shows
    // none of the last device's values (a send refuses the empty fields).
    void ResetForNewDevice();
    // The page's fields from the device's registers.
    void FillQpskModulatorPage();
    // Register 6 as the hardware version text; from version 185 on the
    // "10M IO State" selector is shown and set from register 7.
    void ReadQpskVersionAndIo();
    // The registers into the page, with the version row ("Read Setting").
    void ReadQpskModulator(const QString& typeText, const QString& ip);
    // "Send Setting": the page checked against the variant's ranges and
    // written into the registers.
    void SendQpskModulator(const QString& name);
    int WriteModulatorRegisters(int mode, const std::array<int32_t, 5>& values);
    // One register read; field 0..7 as text.
    void ReadModulatorRegister(int field, QString& text);
    int SendQpskModulatorMac(const QString& twelveHexDigits);
    // The frequency in whole Hz, 5 Hz a step within the band of the selected
    // kind; the attenuation in tenths of a dB, written with one decimal.
    void SpinButton3DownClick();
    void SpinButton3UpClick();
    void SpinButton4DownClick();
    void SpinButton4UpClick();
    // Frequency, symbol rate and attenuation edits: digits only.
    void qpsk1KeyPress(QChar& key);
    void qpsk2KeyPress(QChar& key);
    void qpsk3KeyPress(QChar& key);

    plat::TEdit *qpsk1 = nullptr, *qpsk2 = nullptr, *qpsk3 = nullptr;
    plat::TComboBox *qpsk4 = nullptr, *qpsk5 = nullptr;
    QLabel* Label10M = nullptr;
    plat::TComboBox* ComboBoxIO = nullptr;
    plat::TSpinButton *SpinButton3 = nullptr, *SpinButton4 = nullptr;
    // The fields the send writes, by register position; the 10M interface.
    enum Field { kRf, kSymbolRate, kAttenuation, kCodeRate, kRfOut, kInterface = 7 };

    // The frequency range of the selected QPSK modulator (1..5 for codes
    // "61".."65").
    int QpskModulatorBand = 0;
};
