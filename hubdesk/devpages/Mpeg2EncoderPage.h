#pragma once
// The MPEG-2 encoder pages: the four-channel encoder's "public Parameters"
// and channel sheets "CH1".."CH4", and the single encoder's page (one
// routine builds both, channel 0 the single page), their status block read
// and stored, and "Send Setting" as parameter frames and register batches.
#include "hubdesk/devpages/DevicePage.h"
#include "platform/Controls.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QFrame;
class QGroupBox;
class QWidget;

// The controls of one channel of the MPEG-2 encoder pages: a channel sheet
// ("CH1".."CH4") of the four-channel page, or the single-channel page.
struct EncoderChannel {
    QWidget* Sheet = nullptr;
    // Video, audio and system views and the buttons that choose them.
    std::array<QFrame*, 3> Panels{};
    std::array<plat::TRadioButton*, 3> Views{};
    // Each value is a scroll bar coupled to an edit.
    plat::TScrollBar *RateBar = nullptr, *LuminanceBar = nullptr, *ContrastBar = nullptr, *ChromaBar = nullptr,
                     *HueBar = nullptr;
    plat::TEdit *chan__ts_rate = nullptr, *luminance = nullptr, *contrast = nullptr, *chroma = nullptr, *hue = nullptr;
    // The bars and their edits by value: bit rate, brightness, contrast,
    // saturation, hue.
    std::array<plat::TScrollBar*, 5> Bars() const { return {RateBar, LuminanceBar, ContrastBar, ChromaBar, HueBar}; }
    std::array<plat::TEdit*, 5> ValueEdits() const { return {chan__ts_rate, luminance, contrast, chroma, hue}; }
    plat::TTrackBar* resolution = nullptr;
    std::array<plat::TRadioButton*, 4> v_standard{};
    std::array<plat::TRadioButton*, 2> v_r{}; // four-channel page only
    std::array<plat::TRadioButton*, 4> gop{};
    std::array<plat::TRadioButton*, 2> aud_lay{};
    std::array<plat::TRadioButton*, 3> audio_samp_rate{};
    std::array<plat::TRadioButton*, 3> audio_rate{};
    // "Single Audio", "Dual Audio", "Stereo", "Combine Stereo": the device's
    // codes 3, 2, 0, 1.
    std::array<plat::TRadioButton*, 4> audio_mode{};
    plat::TEdit *pmt_pid = nullptr, *v_pid = nullptr, *au_pid = nullptr, *pcr_pid = nullptr;
    plat::TEdit *provide = nullptr, *p_name = nullptr, *Program_id = nullptr;
};

class Mpeg2EncoderPage : public DevicePage {
public:
    // Builds the channel sheets and the single page on their tabs.
    explicit Mpeg2EncoderPage(const PageServices& frm);

    // The MPEG-2 encoders' branches: the four-channel page, or the single
    // encoder's page (EncoderSendSetting.cpp).
    void SendMpeg2Encoder(const QString& name, bool single);

    // ===== MPEG-2 encoder parameter send (EncoderParameterSend.cpp) =====
    // One set frame with every flagged parameter (85 flags, 243 values;
    // shorter arrays count as unset beyond their end), then the waits the
    // hardware version asks for. 0 when sent and completed or nothing was
    // flagged; 1 after "Error!" (SendButton enabled again).
    int SendEncoderParameters(const std::vector<int32_t>& flags, const std::vector<int32_t>& values);
    // The SDT insertion switch alone; 1 when its send failed.
    int SendSdtInsertFlag();
    // Code page 936 bytes into the fixed fields below, never half a
    // two-byte character: the name blank-filled, the provider 0xFF-filled.
    void PutProgramName(const QString& text);
    void PutProviderName(const QString& text);
    // False, field unchanged, for a text of more than 300 bytes.
    [[nodiscard]] bool PutLongText(const QString& text);

    // ===== MPEG-2 encoder register batch (EncoderRegisterBatch.cpp) =====
    // Entries "channel\value\"; 0 done, 1 failed ("Error!", SendButton enabled).
    int SendEncoderRegisterBatch(const QStringList& entries);

    // ===== Encoder status block (EncoderStatus.cpp) =====
    // The connected encoder's block into EncoderStatus; its byte count.
    int ReadEncoderStatus();
    // A field of the cached block; the block is fetched first unless the
    // cache holds one of the encoder the link is connected to now. A fetch
    // answered with another head throws plat::SocketError, whatever came
    // behind that head dropped from the link.
    void GetEncoderStatusField(int channel, int field, QString& text);
    // The device's value of a status field as a number (names: 0); the
    // channel as GetEncoderStatusField takes it.
    qint64 EncoderStatusValue(int channel, int field) const;
    // The record the field steps fill.
    DeviceValues& FieldValues() { return Values; }
    // Status read with the version steps, then the field steps.
    int StoreEncoder4Status(int mode, const QString& name);
    int StoreEncoderStatus(int mode, const QString& name);
    // Reads the block afresh and takes the hardware version from `field`
    // when the block holds at least `minimumCount` bytes (from the block
    // just read, unless the stored one no longer counts as valid).
    void ReadEncoderStatusVersion(int field, int minimumCount);
    // The field steps alone: every field from the stored block into its
    // control, then the control's text under its key of section `name`.
    // The block is fetched before the first step: a fetch that fails
    // changes no control and no key.
    void StoreEncoder4Fields(const QString& name);
    void StoreEncoderFields(const QString& name);
    // Another device selected: the page (the single one, else the
    // four-channel one) shows what the keys of section `name` hold, as its
    // last read stored them, and no value of the last device; the PIDs of
    // the last send are forgotten. A send then finds nothing changed.
    void ResetForNewDevice(const QString& name, bool single);
    // Sets OrgNetIdEnabled and shows the "Original_Network_Id" groups.
    void EnableOrgNetId();

    // Keys of the device's values: the status field number of a channel's
    // controls (channel 0 the single page, 1..4 CH1..CH4), or of the
    // encoder-wide controls of the single page or the four-channel one;
    // the multiplexing bit of CH1..CH4 and the bits above them, which no
    // control shows.
    static int ChannelField(int channel, int field) { return channel * 100 + field; }
    static int EncoderField(bool single, int field) { return (single ? 600 : 500) + field; }
    static int MuxBit(int channel) { return 530 + channel; }
    static constexpr int kMuxOtherBits = 540;

    // ===== MPEG-2 encoder pages (EncoderPages.cpp) =====
    // Channel 0 is the single-channel page, 1 to 4 the channel sheets.
    // View 0 video, 1 audio, 2 system: its panel shown, the two others hidden.
    void ChannelViewClick(int channel, int view);
    // The view buttons of the channel sheets CH1 to CH4 (video, audio,
    // system).
    void RadioButton30Click();
    void RadioButton31Click();
    void RadioButton32Click();
    void RadioButton44Click();
    void RadioButton45Click();
    void RadioButton46Click();
    void RadioButton63Click();
    void RadioButton64Click();
    void RadioButton65Click();
    void RadioButton82Click();
    void RadioButton83Click();
    void RadioButton84Click();
    // The shared pieces of the handlers below. `value` 0 is the output bit
    // rate, 1 brightness, 2 contrast, 3 saturation, 4 hue.
    void ScrollBarScroll(int channel, int value);
    void EncoderEditChange(int channel, int value);
    void ProgramNumberKeyPress(int channel, QChar& key);
    // The audio interlocks follow the operator's choices only: while the
    // field steps show a device's values (ShowingDeviceValues) they change
    // nothing, and the page shows what the device holds.
    void aud_layClick(int channel, int index);
    void audio_rateClick(int channel, int index);
    void audio_modeClick(int channel, int index);
    // "128Kbps" usable unless Layer1 goes with another mode than Single Audio.
    void UpdateAudioRateEnabled(int channel);

    // Each scroll bar shows its position in its edit: CH1 to CH4 take
    // 10..14, 15..19, 20..24, 25..29 (brightness, contrast, saturation,
    // hue, bit rate), the single page 30..34.
    void ScrollBar10Scroll();
    void ScrollBar11Scroll();
    void ScrollBar12Scroll();
    void ScrollBar13Scroll();
    void ScrollBar14Scroll();
    void ScrollBar15Scroll();
    void ScrollBar16Scroll();
    void ScrollBar17Scroll();
    void ScrollBar18Scroll();
    void ScrollBar19Scroll();
    void ScrollBar20Scroll();
    void ScrollBar21Scroll();
    void ScrollBar22Scroll();
    void ScrollBar23Scroll();
    void ScrollBar24Scroll();
    void ScrollBar25Scroll();
    void ScrollBar26Scroll();
    void ScrollBar27Scroll();
    void ScrollBar28Scroll();
    void ScrollBar29Scroll();
    void ScrollBar30Scroll();
    void ScrollBar31Scroll();
    void ScrollBar32Scroll();
    void ScrollBar33Scroll();
    void ScrollBar34Scroll();
    // Each edit moves its scroll bar.
    void chan__ts_rate1Change(); void chan__ts_rate2Change(); void chan__ts_rate3Change(); void chan__ts_rate4Change();
    void luminance1Change(); void luminance2Change(); void luminance3Change(); void luminance4Change();
    void contrast1Change(); void contrast2Change(); void contrast3Change(); void contrast4Change();
    void chroma1Change(); void chroma2Change(); void chroma3Change(); void chroma4Change();
    void hue1Change(); void hue2Change(); void hue3Change(); void hue4Change();
    void chan__ts_rateChange();
    void luminanceChange();
    void contrastChange();
    void chromaChange();
    void hueChange();
    // Key filters: the single page's decimal edits; the hexadecimal PID
    // edits (the single page's share channel 2's) and network ids.
    void chan__ts_rateKeyPress(QChar& key);
    void luminanceKeyPress(QChar& key);
    void contrastKeyPress(QChar& key);
    void chromaKeyPress(QChar& key);
    void hueKeyPress(QChar& key);
    void pmt_pid1KeyPress(QChar& key); void pmt_pid2KeyPress(QChar& key);
    void pmt_pid3KeyPress(QChar& key); void pmt_pid4KeyPress(QChar& key);
    void v_pid1KeyPress(QChar& key); void v_pid2KeyPress(QChar& key);
    void v_pid3KeyPress(QChar& key); void v_pid4KeyPress(QChar& key);
    void au_pid1KeyPress(QChar& key); void au_pid2KeyPress(QChar& key);
    void au_pid3KeyPress(QChar& key); void au_pid4KeyPress(QChar& key);
    void pcr_pid1KeyPress(QChar& key); void pcr_pid2KeyPress(QChar& key);
    void pcr_pid3KeyPress(QChar& key); void pcr_pid4KeyPress(QChar& key);
    void org_net_idKeyPress(QChar& key);
    void d_org_net_idKeyPress(QChar& key);
    // The program number check of CH1 to CH4 and of the single page.
    void Program_id1KeyPress(QChar& key); void Program_id2KeyPress(QChar& key);
    void Program_id3KeyPress(QChar& key); void Program_id4KeyPress(QChar& key);
    void Program_idKeyPress(QChar& key);
    // Audio interlocks of CH1 to CH4, then of the single page.
    void aud_lay10Click(); void aud_lay11Click();
    void audio_mode10Click(); void audio_mode11Click(); void audio_mode12Click(); void audio_mode13Click();
    void audio_rate11Click(); void audio_rate12Click();
    void aud_lay20Click(); void aud_lay21Click();
    void audio_mode20Click(); void audio_mode21Click(); void audio_mode22Click(); void audio_mode23Click();
    void audio_rate21Click(); void audio_rate22Click();
    void aud_lay30Click(); void aud_lay31Click();
    void audio_mode30Click(); void audio_mode31Click(); void audio_mode32Click(); void audio_mode33Click();
    void audio_rate31Click(); void audio_rate32Click();
    void aud_lay40Click(); void aud_lay41Click();
    void audio_mode40Click(); void audio_mode41Click(); void audio_mode42Click(); void audio_mode43Click();
    void audio_rate41Click(); void audio_rate42Click();
    void aud_lay0Click(); void aud_lay1Click();
    void audio_mode0Click(); void audio_mode1Click(); void audio_mode2Click(); void audio_mode3Click();
    void audio_rate1Click(); void audio_rate2Click();
    // The single page's views: video, audio, system.
    void RadioButton41Click();
    void RadioButton42Click();
    void RadioButton43Click();
    bool ShowingDeviceValues = false;

    // Encoder status block.
    std::array<uint8_t, 336> EncoderStatus{};
    std::array<uint8_t, 4> ReplyHeaderCache{};
    int EncoderStatusCached = 0;
    int StatusByteCount = 0;
    // The PIDs of the last read: PMT, video, audio, PCR of CH1, then CH2..CH4.
    std::array<QString, 16> EncoderPidsRead;
    // The page PIDs of the last encoder send, and the PIDs counted in use
    // while its batch picks temporary PIDs (read, sent, then temporaries).
    std::array<QString, 16> EncoderPidsSent;
    QStringList EncoderPidsInUse;
    // 1 once an encoder reports hardware version 125 or above; never reset.
    int OrgNetIdEnabled = 0;

    // MPEG-2 encoder pages.
    std::array<EncoderChannel, 5> EncoderChannels;
    plat::TEdit *TS_ID = nullptr, *org_net_id = nullptr, *mux_ts_rate = nullptr;
    std::array<plat::TRadioButton*, 2> std_in{};
    // "YES" and "NO" of CH1..CH4: mux_select10/11 .. mux_select40/41.
    std::array<std::array<plat::TRadioButton*, 2>, 4> mux_select{};
    plat::TEdit *d_TS_ID = nullptr, *d_org_net_id = nullptr, *d_mux_ts_rate = nullptr;
    std::array<plat::TRadioButton*, 2> d_std_in{};
    // The "Original_Network_Id" groups of both pages.
    QGroupBox *OrgNetIdGroup = nullptr, *DOrgNetIdGroup = nullptr;

    // Item bytes of the last encoder parameter frame, 0 when none was sent.
    int EncoderParameterBytes = 0;
    std::array<uint8_t, 20> ProgramNameField{};
    std::array<uint8_t, 30> ProviderField{};
    std::array<uint8_t, 300> LongTextField{};

private:
    // The link's end ("address:port") whose block EncoderStatus holds: a
    // block of another encoder is never served as this one's.
    QString m_statusSource;
    QString LinkEnd() const;
    // The version text an encoder send paces itself by; empty becomes "0",
    // anything else not a number throws.
    int EncoderVersionForSend();
    void BuildEncoderPages();
    void BuildEncoderChannel(int channel);
    void WireEncoderChannel(int channel);
    void WatchEncoderFields();
};
