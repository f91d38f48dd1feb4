#pragma once
// The DVB-T modulator's "Parameters" tab (TabSheet87 of PageControl21 on
// TabSheet76): the modulation parameters, the input lamps and bit rates
// read from the device, and the settable values sent back in one
// checksummed frame. The device is the store of these values; nothing goes
// to the settings file.
#include "hubdesk/devpages/DevicePage.h"

class QWidget;
namespace plat {
class TComboBox;
class TEdit;
class TPageControl;
class TShape;
}

class DvbtModulatorPage : public DevicePage {
public:
    // Puts PageControl21 with the "Parameters" tab on TabSheet76.
    explicit DvbtModulatorPage(PageHost& frm);

    // The "Parameters" tab, the version text and the information panel from
    // the device; a device value outside a list leaves its control.
    void ReadDvbtParameters();
    // The tab to the device, TT7 and TT8 corrected on the page first; 0 when
    // acknowledged. A value the frame cannot carry throws frames::BadValue
    // before anything is written.
    int SendDvbtParameters();
    // One set exchange of the nine-field text; 0 when acknowledged.
    int SetDvbtParameterValues(const QString& text);
    // "Send Setting" of the page: the parameters, then "Finish".
    void SendDvbtModulator(const QString& name);
    // Data byte 5 of the status reply: 1 input locked.
    int ReadDvbtModulatorStatus();
    // The numeric edits of the page: digits only.
    static void TT7KeyPress(QChar& key);

    plat::TPageControl* PageControl21 = nullptr;
    QWidget* TabSheet87 = nullptr;
    // constellation, alpha (disabled), code rate, guard interval, carrier
    // mode, bandwidth; out gain.
    plat::TComboBox *TT1 = nullptr, *TT2 = nullptr, *TT3 = nullptr, *TT4 = nullptr, *TT5 = nullptr, *TT6 = nullptr,
                    *TT9 = nullptr;
    // Centre frequency (hidden) and RF out frequency, kHz.
    plat::TEdit *TT7 = nullptr, *TT8 = nullptr;
    plat::TShape *TT20 = nullptr, *TT21 = nullptr; // "Overflow", "TS_locked"
    plat::TEdit *TT22 = nullptr, *TT23 = nullptr;  // input and output bit rate
    // Hidden register and scan edits.
    plat::TEdit *TT103 = nullptr, *TT11 = nullptr, *TT12 = nullptr, *TT13 = nullptr, *TT15 = nullptr,
                *TT16 = nullptr, *TT17 = nullptr, *TT18 = nullptr;
};
