#pragma once
// The QPSK demodulator pages (4, 6/6B and 7 in 1): channel reads, program
// trees and program keys.
#include "hubdesk/Subsystem.h"
#include "platform/Controls.h"

#include <QString>

class DemodPages : public Subsystem {
public:
    // Puts the channel selectors on their pages.
    explicit DemodPages(PageHost& frm);

    void CH1Click();
    void ch61Click();
    void ch71Click();
    void ReadDemodTsData(QString& text);
    void ReadDemod7TsData(QString& text);
    void ShowDemodPrograms();
    void BitBtn37Click();
    void ShowDemod7Programs();
    void BitBtn55Click();
    // Empty program keys of a six- or seven-channel demodulator.
    void ResetDemodProgramKeys(const QString& name, int channels);

    // The device whose programs the pages show.
    QString DemodDeviceName;
    int DemodProgramLimit = 29;

    plat::TRadioButton* CH1 = nullptr;  // four-channel demodulator, channel 1
    plat::TRadioButton* ch61 = nullptr; // six-channel demodulator, channel 1
    plat::TRadioButton* ch71 = nullptr; // seven-channel demodulator, channel 1
};
