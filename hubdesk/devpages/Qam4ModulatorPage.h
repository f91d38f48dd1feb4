#pragma once
// The QAM modulator 4 in 1's page (TabSheet78): its nested tabs, the
// "Output" tab's common values and channel rows read from the device over
// class 0x0E frames and sent back, the "Freq Mode" channel list, the input
// channels' programs, and the NIT of each channel read back and sent as
// packets. The device is the store of the parameters; the NIT lives in the
// settings keys, one section a channel.
#include "hubdesk/devpages/ModulatorPage.h"
#include "hubdesk/devpages/Qam4Values.h"

#include <QString>

#include <array>

class QWidget;
namespace plat {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TListView;
class TPageControl;
class TProgressBar;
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

class Qam4ModulatorPage : public ModulatorPage {
public:
    // Puts the page's tabs on TabSheet78, the NIT editors' trees under "NIT".
    explicit Qam4ModulatorPage(const PageServices& frm);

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
    void qam4o61Click();
    void qam4o62Click();
    void qam4o63Click();
    void qam4o64Click();
    void qam4o65Click();
    void qam4o1Exit();

    // A device clicked other than the one whose tables the page holds: the
    // page controls on their first pages, the program lists, the NIT trees
    // and their counters emptied, and the "Output" tab's values too (no item
    // chosen, so nothing is sent before a read).
    void ResetForNewDevice(const QString& name);
    // Channel 1..4's program lists, bar and texts emptied.
    void ClearChannelPrograms(int channel);

    // ===== Programs of the input channels 1..4 (on the connected link)
    int RequestTableQam4(int channel, const modtables::TableRequest& request);
    int ReadTableDataQam4(int channel, QByteArray& block);
    bool ReadQam4Programs(int channel);
    void ShowQam4ProgramPids(int channel);
    // A click on or a move in channel 1..4's program list.
    void ListView15Click();
    void ListView15Change();
    void ListView17Click();
    void ListView17Change();
    void ListView19Click();
    void ListView19Change();
    void ListView21Click();
    void ListView21Change();
    // "Program INFO" of channels 1..4.
    void BitBtn82Click();
    void BitBtn83Click();
    void BitBtn84Click();
    void BitBtn85Click();
    void PageControl18Change();
    void PageControl19Change();

    // ===== NIT of the channels 1..4
    // Command 0x09 or 0x0A: half of the channel's NIT packet area.
    std::optional<QByteArray> ReadNitChunkQam4(int channel, uint8_t command);
    // The output NIT into section `channel` of the output keys and
    // TreeView12; the input NIT (locked channels only) into the in_ keys and
    // TreeView11. A read that fails changes nothing.
    bool ReadQam4OutputNit(int channel);
    bool ReadQam4InputNit(int channel);
    // The channel's output NIT in two halves and the closing frame; false
    // after a message. A NIT key that is no number throws.
    bool SendNitPacketsQam4(int channel);
    int SendNitChunkQam4(int channel, uint8_t command, const QByteArray& data);
    int CloseNitDownloadQam4(int channel, int packets);

    plat::TPageControl* PageControl17 = nullptr;
    plat::TPageControl* PageControl18 = nullptr;
    plat::TPageControl* PageControl19 = nullptr;
    std::array<plat::TListView*, 8> ListView15_22{}; // ListView15..ListView22
    std::array<plat::TProgressBar*, 4> ProgressBarq4{}; // ProgressBarq41..44
    std::array<plat::TButton*, 4> ProgramInfoButtons{}; // BitBtn82..BitBtn85
    // The programs read of each channel; set 1 is the DVB-T page's too.
    std::array<modtables::ProgramListTexts, 4> ProgramTexts;
    // "Output": start frequency (MHz), constellation, symbol rate (Mbaud),
    // bandwidth, out gain; the frequency modes mode1..mode5; the channel list.
    plat::TEdit *qam4o1 = nullptr, *qam4o3 = nullptr;
    plat::TComboBox *qam4o2 = nullptr, *qam4o4 = nullptr, *qam4o5 = nullptr;
    std::array<plat::TRadioButton*, 5> qam4o6{}; // qam4o61 .. qam4o65
    plat::TListView* ListView23 = nullptr;
    std::array<Qam4OutputChannel, 4> Qam4Channels{};

private:
    int PageRequestTable(uint8_t channel, const modtables::TableRequest& request) override;
    int PageReadTableData(uint8_t channel, QByteArray& block) override;
    std::optional<QByteArray> PageReadNitChunk(uint8_t channel, uint8_t command) override;
    int PageSendNitChunk(uint8_t channel, uint8_t command, const QByteArray& data) override;
    int PageCloseNitDownload(uint8_t channel, int packets) override;
    QWidget* BuildQam4OutputTab();
    // "Program INFO" of channel 1..4: the state read on a fresh connection,
    // then the programs when the channel's input is locked.
    void ProgramInfoClick(int channel);
    ProgramView ChannelView(int channel) const;
    // After the channel states were read: the shown channel's button on
    // when its input is locked.
    void EnableShownProgramButton();
    // The value texts of the two set frames from the page; no item chosen
    // in a list throws frames::BadValue.
    QString Qam4OutputText() const;
    QString Qam4ChannelText() const;
    // The record's keys: the output fields in the order of the set frame,
    // then per channel (kChannelFields + 3 × channel) on, gain, NIT output.
    enum Field { kStart, kConstellation, kSymbolRate, kBandwidth, kGain, kMode, kChannelFields = 10 };
    void WatchQam4Fields();
    // The fields the device's own bytes fill, for those left alone.
    qam4::OutputKept KeptOutputValues() const;
    qam4::ChannelKept KeptChannelValues() const;
    // The numbers of the last get of each kind, its bytes as they came.
    qam4::OutputRaw m_outputRaw{};
    qam4::ChannelRaw m_channelRaw{};
};
