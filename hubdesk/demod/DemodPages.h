#pragma once
// The QPSK demodulator pages (4, 6/6B and 7 in 1): channel reads, program
// trees and program keys.
#include "hubdesk/Subsystem.h"
#include "platform/Controls.h"

#include <QString>

#include <array>

class QBoxLayout;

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

    // ===== "PID" tabs (DemodPassPids.cpp) =====
    // The list of the page with that many channels (6: ListView261, 7:
    // ListView271) refilled from pass_pid: one row per whole 8-digit entry.
    void ShowPassPids(int channels);
    // "Add": the pass-through dialog TForm13 in six- or seven-channel mode,
    // the main window disabled until it closes.
    void BitBtn44Click();
    void BitBtn67Click();

    // The device whose programs the pages show.
    QString DemodDeviceName;
    int DemodProgramLimit = 29;

    plat::TRadioButton* CH1 = nullptr;  // four-channel demodulator, channel 1
    plat::TRadioButton* ch61 = nullptr; // six-channel demodulator, channel 1
    plat::TRadioButton* ch71 = nullptr; // seven-channel demodulator, channel 1
    // The six-channel and seven-in-one pages' tabs: 0 "Tuner Parameter",
    // 1 "Program", 2 "TS Data", 3 "NIT", 4 "PID", 5 "Real Time Data".
    plat::TPageControl* PageControl4 = nullptr;
    plat::TPageControl* PageControl5 = nullptr;
    plat::TListView* ListView261 = nullptr;
    plat::TButton* BitBtn44 = nullptr; // "Add"
    plat::TListView* ListView271 = nullptr;
    plat::TButton* BitBtn67 = nullptr; // "Add"

private:
    // The page's tab control with its six tabs on the page; their layouts.
    std::array<QBoxLayout*, 6> BuildTabs(plat::TPageControl*& tabs, const char* name, const char* page,
                                         const std::array<const char*, 6>& sheets);
    // The "PID" tab's list and "Add" button.
    void BuildPidTab(QBoxLayout* tab, plat::TListView*& list, const char* listName, plat::TButton*& add,
                     const char* addName, int channels);
};
