#pragma once
// The four-channel QPSK demodulator's page (TabSheet17): the tuner of one
// of four channels read and set, its lock lamp, the refresh of lock, power
// and quality every 2 s, and the programs the device finds on a channel.
#include "hubdesk/demod/DemodTunerPanel.h"
#include "hubdesk/devpages/DevicePage.h"

#include <QString>

class QLabel;
namespace plat {
class TButton;
class TComboBox;
class TEdit;
class TListView;
class TRadioButton;
class TShape;
class TTimer;
}

class Demod4Page : public DevicePage {
public:
    explicit Demod4Page(const PageServices& frm);

    // Channel read of channel n (CH1Click .. CH4Click).
    void ChannelClick(int n);
    void CH1Click() { ChannelClick(1); }
    void CH2Click() { ChannelClick(2); }
    void CH3Click() { ChannelClick(3); }
    void CH4Click() { ChannelClick(4); }
    void BitBtn5Click();  // Get
    void BitBtn4Click();  // Set
    void BitBtn29Click(); // Program Info
    void autoClick();     // Refurbish ON / OFF
    void Timer5Timer();
    void ListView8Click();
    // Any change of the list: the click handler.
    void ListView8Change() { ListView8Click(); }

    // Another device clicked: the tuner values, lamp, power, quality and the
    // program lists emptied before its channel read.
    void ResetForNewDevice();

    // The checked channel, 1..4.
    int CheckedChannel() const;
    // The refresh runs while the caption names the switching off.
    bool RefreshOn() const;

    plat::TShape* Shape1 = nullptr;
    plat::TEdit *Frequency = nullptr, *rate = nullptr, *Local = nullptr, *Power = nullptr, *quality = nullptr;
    plat::TComboBox *mode = nullptr, *LBN = nullptr, *sw22 = nullptr;
    QLabel* Label422 = nullptr;
    plat::TListView *ListView8 = nullptr, *ListView9 = nullptr;
    plat::TRadioButton *CH1 = nullptr, *CH2 = nullptr, *CH3 = nullptr, *CH4 = nullptr;
    plat::TButton *BitBtn4 = nullptr, *BitBtn5 = nullptr, *auto_ = nullptr, *BitBtn29 = nullptr;
    plat::TTimer* Timer5 = nullptr;

private:
    demod::TunerPanel Panel() const;
    // "Please turn off Refurbish" while the refresh runs.
    bool RefusedWhileRefreshing();
    // Lamp and fields from a status text (all of them, or lamp, power and
    // quality only).
    void ShowStatus(const QString& status, bool all);
    // ListView8 from entry n of iprogram_name, and program 1's PIDs.
    void FillProgramList(int n);
    QStringList ProgramKeyEntry(const QString& key, int n) const;
};
