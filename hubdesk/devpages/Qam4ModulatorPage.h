#pragma once
// The QAM modulator 4 in 1's page (TabSheet78): its nested tabs, the
// "Output" tab's common values and channel rows read from the device over
// class 0x0E frames and sent back, and the "Freq Mode" channel list. The
// device is the store of these values; nothing goes to the settings file.
#include "hubdesk/devpages/DevicePage.h"

#include <QString>

#include <array>

class QWidget;
namespace plat {
class TCheckBox;
class TComboBox;
class TEdit;
class TListView;
class TPageControl;
class TRadioButton;
class TShape;
}

// One output channel's row of the QAM modulator 4 in 1 page, named
// qam4ch<n>1 .. qam4ch<n>7 by column.
struct Qam4OutputChannel {
    plat::TCheckBox* enable = nullptr;   // 1 channel on
    plat::TComboBox* gain = nullptr;     // 2 "0" .. "10" dB in 0.5 steps
    plat::TShape* overflow = nullptr;    // 3 red on overflow
    plat::TShape* locked = nullptr;      // 4 green when the input is locked
    plat::TEdit *rate1 = nullptr, *rate2 = nullptr; // 5, 6 read only
    plat::TCheckBox* nitEnable = nullptr; // 7 NIT output on
};

class Qam4ModulatorPage : public DevicePage {
public:
    // Puts the page's tabs on TabSheet78, the NIT editors' trees under "NIT".
    explicit Qam4ModulatorPage(PageHost& frm);

    // One get exchange each on the connected link, the values as the texts
    // of qam4::OutputValuesText / ChannelValuesText; a bad CRC or a short
    // reply throws plat::SocketError, so nothing is filled from it.
    void GetQam4OutputValues(QString& text);
    void GetQam4ChannelValues(QString& text);
    // One set exchange each: 0 when acknowledged, 1 when not. A value that
    // does not fit throws frames::BadValue before anything is written.
    int SetQam4OutputValues(const QString& text);
    int SetQam4ChannelValues(const QString& text);
    // The common values into the "Output" tab, the version text and the
    // information panel; a device code outside a list leaves its control.
    void ReadQam4Parameters();
    // The channel rows and their lamps.
    void ReadQam4Channels();
    // The page's values to the device; 0 when acknowledged.
    int SendQam4Parameters();
    int SendQam4Channels();
    // The five channel frequencies less the one the mode leaves out, into
    // ListView23; a start or bandwidth that is not a number throws.
    void FillChannelList();
    // "Send Setting"'s corrections of the output edits, in their order.
    void CorrectQam4OutputEdits();
    // "Read Setting" and "Send Setting" of the page, on the tab shown.
    void ReadQam4Page();
    void SendQam4Modulator(const QString& name);
    void qam4o4Change();
    void qam4o6Click(int mode); // qam4o61Click .. qam4o65Click
    void qam4o1Exit();

    plat::TPageControl* PageControl17 = nullptr;
    plat::TPageControl* PageControl18 = nullptr;
    plat::TPageControl* PageControl19 = nullptr;
    std::array<plat::TListView*, 8> ListView15_22{}; // ListView15..ListView22
    // "Output": start frequency (MHz), constellation, symbol rate (Mbaud),
    // bandwidth, out gain; the frequency modes mode1..mode5; the channel list.
    plat::TEdit *qam4o1 = nullptr, *qam4o3 = nullptr;
    plat::TComboBox *qam4o2 = nullptr, *qam4o4 = nullptr, *qam4o5 = nullptr;
    std::array<plat::TRadioButton*, 5> qam4o6{}; // qam4o61 .. qam4o65
    plat::TListView* ListView23 = nullptr;
    std::array<Qam4OutputChannel, 4> Qam4Channels{};

private:
    QWidget* BuildQam4OutputTab();
    // The value texts of the two set frames from the page; no item chosen
    // in a list throws frames::BadValue.
    QString Qam4OutputText() const;
    QString Qam4ChannelText() const;
};
