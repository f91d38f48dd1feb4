#pragma once
// The low-rate encoder's channel tabs ("Encoder CH1" .. "Encoder CH4" of
// PageControl10 on TabSheet52): each channel's video, audio and program
// values read from the device's 70-byte channel block and sent back in one
// set frame a channel, and the encoder's program nodes of the multiplexer
// tree. The device is the store of these values; nothing goes to the
// settings file.
#include "hubdesk/devpages/DevicePage.h"

#include <QString>

#include <array>
#include <optional>

class QGroupBox;
class QWidget;
namespace plat {
class TCheckBox;
class TComboBox;
class TEdit;
class TPageControl;
class TRadioButton;
class TScrollBar;
}

// One channel's controls, named g4e<n>.. and p4e<n>.. for channel n.
struct LowRateChannel {
    plat::TComboBox* standard = nullptr;        // g4e<n>1
    plat::TCheckBox* autoStandard = nullptr;    // g4e<n>2, hidden
    plat::TRadioButton *mpeg2 = nullptr, *mpeg4 = nullptr; // g4e<n>3, g4e<n>4
    plat::TComboBox* resolution = nullptr;      // g4e<n>5
    plat::TRadioButton *cbr = nullptr, *vbr = nullptr;     // g4e<n>6, g4e<n>7
    plat::TComboBox* rate = nullptr;            // g4e<n>8
    plat::TComboBox* aspect = nullptr;          // g4e<n>9
    std::array<plat::TEdit*, 4> picture{};      // g4e<n>A .. D: brightness, contrast, saturation, hue
    std::array<plat::TScrollBar*, 4> pictureBar{}; // ScrollBar35 + 4 (n - 1) + i, beside picture[i]
    QGroupBox* pictureGroup = nullptr;          // channel 4: GroupBox143
    QGroupBox* gopGroup = nullptr;              // GroupBox115, 126, 134, 142
    std::array<plat::TRadioButton*, 4> gop{};   // g4e<n>E, F, G, GOP: codes 1 .. 4
    std::array<plat::TRadioButton*, 3> audioFormat{}; // g4e<n>H, I, J: codes 2, 4, 8
    std::array<plat::TRadioButton*, 14> audioRate{};  // g4e<n>N .. Z, 0: codes 0 .. 13
    plat::TEdit *name = nullptr, *provide = nullptr, *no = nullptr, *pmt = nullptr, *video = nullptr,
                *pcr = nullptr, *audio = nullptr;
    plat::TRadioButton *outputOn = nullptr, *outputOff = nullptr; // p4e<n>ena_out1, 2
};

class LowRateEncoderPage : public DevicePage {
public:
    // Puts PageControl10 with the channel tabs on TabSheet52.
    explicit LowRateEncoderPage(const PageServices& frm);

    // Channel 1..4's text of 21 ";"-ended fields. A reply without the data
    // header throws plat::SocketError (nothing is taken from it).
    void ReadLowRateEncoderChannelText(int channel, QString& text);
    // The set frame of a channel text and its replies; 0 when both came.
    // A field that does not fit throws frames::BadValue before anything is
    // written.
    int WriteLowRateEncoderChannel(int channel, const QString& text);
    // The four channels into their tabs, their program numbers into the
    // shell's slots and their PIDs into the output PID lists. A channel that
    // cannot be read ends the read before any tab, slot or list changes.
    void ReadLowRateEncoderChannel();
    // Its two halves: the four texts read (throws as the text read does),
    // then shown and booked.
    void ReadLowRateEncoderChannelTexts(std::array<QString, 4>& texts);
    void ApplyLowRateEncoderChannels(const std::array<QString, 4>& texts);
    // Every PID and every channel's values checked first; then the four
    // frames, a channel whose reply did not come noted in Unanswered. False
    // after a message (no channel frame sent); a text that is no number
    // raises before any.
    bool SendLowRateEncoderChannels();
    // "Send Setting" of the page: connects, sends the transport-stream
    // settings, the channels, command 0B, the network settings and (version
    // 30 on) the input interface, then "Finish". A step whose values are
    // too large for their fields says why and sends nothing of its own; a
    // step whose reply does not come leaves its "Read error!" row; either
    // way the send goes on, and the log names the unanswered steps. A reply
    // header that does not come, or a text that is no number, ends it with
    // "send Error!".
    void SendLowRateEncoder(const QString& name);
    // "Read Setting" of the page: the channels, the transport-stream
    // settings (which set the version and the controls it decides) and the
    // network settings.
    void ReadLowRateEncoderPage();
    // Another device selected (LowRateEncoderSwitch.cpp): what the page and
    // its multiplexer tab hold of the last device outside its keys emptied
    // (channel and common values, TS over IP, the encoder's program nodes,
    // rates, EMM lists, PID map), the NIT tree built from the selected
    // device's keys.
    void ResetForNewDevice();
    // The record's key of a channel's numbered field (1-based, as the
    // channel text counts them), and the numbered fields a send writes.
    static int ChannelFieldKey(int channel, int field);
    // Each channel's block as the last read brought it: the names go back
    // as its bytes while their edits are left alone.
    std::array<QByteArray, 4> ChannelBlocks{};
    // The program name and provider the device sent, while not edited.
    std::array<std::optional<QByteArray>, 2> DeviceNames(int channel) const;
    static constexpr int kNumberFields[] = {1, 2, 3, 4, 5, 6, 7, 12, 13, 21};
    void WatchChannelFields();
    // The record's keys of the "Common" tab's fields and the input
    // interface (below the channels' keys).
    enum TsField { kTsId = 1, kNetworkId, kTsRate, kSampling, kInputInterface };

    // ===== Transport-stream settings, input interface, network
    // The five-field text; a reply without the data header leaves the text
    // as it was.
    void ReadEncoderMuxTsConfig(QString& text);
    // The set frame and its replies (read, not examined).
    void SendEncoderMuxTsConfig(const QString& text);
    // The "Common" tab and the version from the device, then the
    // information panel; a version that is no number (a refused read)
    // throws after the two id edits.
    void ReadLowRateEncoderTsParameters();
    // The "Common" tab's TS id, original network id, output rate and
    // sampling frequency.
    void SendLowRateEncoderTsParameters();
    void ReadEncoderInputInterface();
    // Channel 4's input interface (0 CVBS, 1 SDI); 0 when the 8-byte reply
    // came.
    int SendEncoderInputInterface();
    // The seven-field text; a reply without the data header leaves the
    // text as it was.
    void ReadEncoderMuxNetConfig(QString& text);
    void ReadLowRateEncoderNetwork();
    // The text the set frame takes from the "Common" tab; a version that is
    // no number throws.
    QString TsParametersText() const;

    // "Common": TS id, original network id, the rate as list (up to version
    // 22) or edit, the sampling frequency.
    plat::TEdit *g4ertsid = nullptr, *g4enetid = nullptr, *g4eraten = nullptr;
    plat::TComboBox* g4erate = nullptr;
    plat::TRadioButton *g4eK = nullptr, *g4eL = nullptr, *g4eM = nullptr;
    QGroupBox* GroupBox117 = nullptr; // "SamplingFreq", g4eK .. g4eM
    // "input interface" on the channel 4 tab.
    QGroupBox* GroupBox166 = nullptr;
    plat::TRadioButton *scvbs = nullptr, *ssdi = nullptr;
    QWidget *TabSheet59 = nullptr, *TabSheet54 = nullptr, *TabSheet75 = nullptr;
    // The program nodes under "Encoder" of TreeView9: one for each channel
    // whose output is on.
    void RefreshLowRateMuxTree();
    // The channel's text from its controls; a group without a checked
    // button or a list without a choice throws frames::BadValue.
    QString LowRateChannelText(int channel) const;

    // ===== PID edits (LowRatePidEdits.cpp)
    // The text a PID or program-number edit held when it took the focus.
    QString EditEntryText;
    // What entering any of the sixteen PID edits (g4e<n>pmt, video, audio,
    // pcr) does.
    void PidEditEnter(plat::TEdit* edit);
    // The PID edits of a channel (1..4) in the order pmt, video, audio, pcr.
    std::array<plat::TEdit*, 4> PidEdits(int channel) const;
    // Before "Send Setting": the focused PID edit, when its text changed
    // since it took the focus, must not hold a PID in use on the device
    // ("PID repeat!", its old text back, 1). 0 when nothing objects.
    int CheckEncoderPidEdit();
    // The user chose a tab: "Multiplexer" shows the encoder channels'
    // programs in the output tree and takes "Read Setting" and "Send
    // Setting" off the tool bar (the page's own buttons serve there); the
    // other tabs give them back. LowRatePageTabs.cpp.
    void PageControl10Change();

    plat::TPageControl* PageControl10 = nullptr;
    std::array<LowRateChannel, 4> Channels{};

    // ===== What the controls do while the operator edits them
    // (LowRateEncoderControls.cpp); none of it talks to the device.
    // Picture i (0 brightness, 1 contrast, 2 saturation, 3 hue) of channel
    // 1..4: the user's scroll shows in the edit; the edit's text moves the
    // bar (empty "0", brightness to saturation at most "255", hue "128").
    void ScrollBarScroll(int channel, int picture);
    void PictureChange(int channel, int picture);
    // The coding format's aspect list, first entry chosen; MPEG4 takes the
    // GOP choice away and leaves "IP".
    void CodingFormatClick(int channel, bool mpeg4);
    // Channel 4's input: SDI takes its picture values and the sampling
    // choice away, at 48KHz.
    void scvbsClick();
    void ssdiClick();

    // ===== Leaving a PID or program-number edit (LowRateBookkeeping.cpp)
    // Both do nothing when the edit was entered empty or at 0.
    // A changed PID ("0000" changes nothing) used on any channel, this one
    // included, is refused ("PID repeat!", the entry text back); else it is
    // booked in the channel's entry of the output PID list and the entry
    // text leaves it, unless another PID edit of the channel still shows
    // that PID.
    void PidEditExit(int channel, plat::TEdit* edit);
    // The program number's text on entry; on leaving, a changed number that
    // four hex digits cannot hold, or one whose value a slot has (0 matches
    // a free slot, so an emptied edit too), is refused (its message, the
    // entry text back), else it takes the first free slot and the entry's
    // number frees its slot.
    void ProgramNumberEnter(int channel);
    void ProgramNumberExit(int channel);

    // ===== The controls' own handlers (LowRateEncoderHandlers.cpp), each
    // the shared routine above for its channel and control.
    void ScrollBar35Scroll(); void ScrollBar36Scroll(); void ScrollBar37Scroll(); void ScrollBar38Scroll();
    void ScrollBar39Scroll(); void ScrollBar40Scroll(); void ScrollBar41Scroll(); void ScrollBar42Scroll();
    void ScrollBar43Scroll(); void ScrollBar44Scroll(); void ScrollBar45Scroll(); void ScrollBar46Scroll();
    void ScrollBar47Scroll(); void ScrollBar48Scroll(); void ScrollBar49Scroll(); void ScrollBar50Scroll();
    void g4e1AChange(); void g4e1BChange(); void g4e1CChange(); void g4e1DChange();
    void g4e2AChange(); void g4e2BChange(); void g4e2CChange(); void g4e2DChange();
    void g4e3AChange(); void g4e3BChange(); void g4e3CChange(); void g4e3DChange();
    void g4e4AChange(); void g4e4BChange(); void g4e4CChange(); void g4e4DChange();
    // Coding format MPEG2 (g4e<n>3) and MPEG4 (g4e<n>4).
    void g4e13Click(); void g4e23Click(); void g4e33Click(); void g4e43Click();
    void g4e14Click(); void g4e24Click(); void g4e34Click(); void g4e44Click();
    // The PID edits' hexadecimal key filter.
    void g4e1pmtKeyPress(QChar& key); void g4e1videoKeyPress(QChar& key);
    void g4e1audioKeyPress(QChar& key); void g4e1pcrKeyPress(QChar& key);
    void g4e2pmtKeyPress(QChar& key); void g4e2videoKeyPress(QChar& key);
    void g4e2audioKeyPress(QChar& key); void g4e2pcrKeyPress(QChar& key);
    void g4e3pmtKeyPress(QChar& key); void g4e3videoKeyPress(QChar& key);
    void g4e3audioKeyPress(QChar& key); void g4e3pcrKeyPress(QChar& key);
    void g4e4pmtKeyPress(QChar& key); void g4e4videoKeyPress(QChar& key);
    void g4e4audioKeyPress(QChar& key); void g4e4pcrKeyPress(QChar& key);
    void g4e1pmtEnter(); void g4e1videoEnter(); void g4e1audioEnter(); void g4e1pcrEnter();
    void g4e2pmtEnter(); void g4e2videoEnter(); void g4e2audioEnter(); void g4e2pcrEnter();
    void g4e3pmtEnter(); void g4e3videoEnter(); void g4e3audioEnter(); void g4e3pcrEnter();
    void g4e4pmtEnter(); void g4e4videoEnter(); void g4e4audioEnter(); void g4e4pcrEnter();
    void g4e1pmtExit(); void g4e1videoExit(); void g4e1audioExit(); void g4e1pcrExit();
    void g4e2pmtExit(); void g4e2videoExit(); void g4e2audioExit(); void g4e2pcrExit();
    void g4e3pmtExit(); void g4e3videoExit(); void g4e3audioExit(); void g4e3pcrExit();
    void g4e4pmtExit(); void g4e4videoExit(); void g4e4audioExit(); void g4e4pcrExit();
    void g4e1noEnter(); void g4e2noEnter(); void g4e3noEnter(); void g4e4noEnter();
    void g4e1noExit(); void g4e2noExit(); void g4e3noExit(); void g4e4noExit();
    // The output bit edit's decimal key filter.
    void g4eratenKeyPress(QChar& key);

private:
    // o_pid's entries of the encoder channels and of the multiplexer.
    static constexpr int kPidKind = 5;
    void ConnectControlHandlers();
    void ApplyChannelText(int channel, const QString& text);
    void FillAspectList(LowRateChannel& ch, bool mpeg4);
};
