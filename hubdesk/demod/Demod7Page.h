#pragma once
// The seven-in-one demodulator's page (TabSheet25, PageControl5): the
// six-channel page's tabs under names of its own, with six tuner channels
// and seven input channels. Its device routines are the empty twins, so
// what takes effect is what stays in the settings and the window: the key
// resets, the pass-through list of seven channels and the displays.
#include "hubdesk/demod/DemodNitTab.h"
#include "hubdesk/demod/DemodRealTime.h"
#include "hubdesk/demod/DemodTunerPanel.h"
#include "hubdesk/devpages/DevicePage.h"

#include <array>

class QBoxLayout;
namespace plat {
class TButton;
class TEdit;
class TListView;
class TProgressBar;
class TRadioButton;
class TTimer;
class TTreeNode;
class TTreeView;
}

class Demod7Page : public DevicePage {
public:
    // Builds the controls into the six tabs' layouts.
    Demod7Page(const PageServices& frm, const std::array<QBoxLayout*, 6>& tabs);

    void ChannelClick(int n); // ch71Click .. ch76Click
    // Another device clicked: the tuner, TS data, program trees and lists,
    // pass-through list and rate chart emptied before its channel read.
    void ResetForNewDevice();
    void ch71Click() { ChannelClick(1); }
    void ch72Click() { ChannelClick(2); }
    void ch73Click() { ChannelClick(3); }
    void ch74Click() { ChannelClick(4); }
    void ch75Click() { ChannelClick(5); }
    void ch76Click() { ChannelClick(6); }
    void BitBtn51Click(); // Get
    void BitBtn52Click(); // Set
    void BitBtn54Click() {} // Select: nothing on this page
    void BitBtn55Click(); // Read Out
    void BitBtn56Click(); // Send
    void BitBtn57Click(); // Delete
    void BitBtn58Click(); // Search
    void TreeView271Click();
    void BitBtn59Click(); // TS Data: Read
    void BitBtn60Click(); // TS Data: Set
    void BitBtn68Click(); // PID: Delete
    void BitBtn69Click(); // PID: Clear
    void BitBtn71Click(); // PID: FreeSend
    void PageControl5Change();
    void Timer8Timer();

    std::array<plat::TRadioButton*, 6> ch7{}; // ch71 .. ch76
    plat::TEdit *Frequency7 = nullptr, *rate7 = nullptr, *Local7 = nullptr, *quality7 = nullptr, *Power7 = nullptr;
    plat::TComboBox *mode7 = nullptr, *LBN7 = nullptr;
    plat::TShape* Shape17 = nullptr;
    plat::TButton *BitBtn51 = nullptr, *BitBtn52 = nullptr;
    plat::TTreeView *TreeView271 = nullptr, *TreeView371 = nullptr;
    plat::TListView *ListView571 = nullptr, *ListView671 = nullptr;
    plat::TButton *BitBtn53 = nullptr, *BitBtn54 = nullptr, *BitBtn55 = nullptr, *BitBtn56 = nullptr,
                  *BitBtn57 = nullptr, *BitBtn58 = nullptr;
    plat::TProgressBar *ProgressBar5 = nullptr, *ProgressBar6 = nullptr;
    plat::TEdit *Edit44 = nullptr, *Edit45 = nullptr, *Edit46 = nullptr;
    plat::TButton *BitBtn59 = nullptr, *BitBtn60 = nullptr;
    plat::TButton *BitBtn68 = nullptr, *BitBtn69 = nullptr, *BitBtn70 = nullptr, *BitBtn71 = nullptr;
    plat::TTimer* Timer8 = nullptr;
    // "NIT": net_id_71, net_name_71, Listview371, Listview471, BitBtn61 /
    // BitBtn65 (Add), BitBtn62 Edit, BitBtn63 Delete, BitBtn64 Clear,
    // BitBtn66 Send.
    demod::NitTab Nit;
    void BitBtn61Click();
    void BitBtn65Click();
    void BitBtn62Click();
    void BitBtn63Click();
    void BitBtn64Click();
    void BitBtn66Click();
    // "Real Time Data": Chart3 with FastLineSeries2, Edit49 current, Edit50
    // maximum, Edit51 set rate.
    demod::RealTimeTab RealTime;

private:
    int CheckedChannel() const;
    demod::TunerPanel Panel() const;
};
