// What the MPEG-2 encoder pages' controls do while the operator edits them:
// the view buttons, scroll bars coupled to edits, key filters, the
// program-number check and the audio interlocks. None of it talks to the
// device; only the program-number check reads the settings file.
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/EncoderSendPlan.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <QMainWindow>
#include "hubdesk/MyIniFiles.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFrame>

#include <climits>

namespace {

using EditRule = DevicePage::EditBarRule;

// Serves value 0 of every channel, the single page included, because EncoderEditChange tests the
// value before the channel.
constexpr EditRule kRate{"1000", 15000, "15000"};
// For values 1 to 3 of channel 0, the single page; the same values of channels 1 to 4 take
// kChannelPicture.
constexpr EditRule kSinglePicture{"0", 255, "255"};
// For value 4 of channel 0 only, whose limit of 128 differs from the 255 of the other picture
// values.
constexpr EditRule kSingleHue{"0", 128, "128"};
// The four-channel page keeps what was typed and the bar stops at its
// ends; Send Setting refuses what its register cannot hold.
constexpr EditRule kChannelPicture{"0", INT_MAX, ""};

} // namespace

// Channel 0 is the single page and 1 to 4 are CH1 to CH4; view is 0 to 2. Neither is checked, so
// callers must stay in range. View 1 shows Panels[1], then hides Panels[0] and Panels[2], whatever
// was shown before.
void Mpeg2EncoderPage::ChannelViewClick(int channel, int view) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    ch.Panels[std::size_t(view)]->setVisible(true);
    for (int v = 0; v < 3; ++v)
        if (v != view)
            ch.Panels[std::size_t(v)]->setVisible(false);
}

// The button numbers give no channel by rule: each block of three is tied to its channel here by
// hand, with the views in the order 0, 1, 2.
void Mpeg2EncoderPage::RadioButton30Click() { ChannelViewClick(1, 0); }
void Mpeg2EncoderPage::RadioButton31Click() { ChannelViewClick(1, 1); }
void Mpeg2EncoderPage::RadioButton32Click() { ChannelViewClick(1, 2); }
void Mpeg2EncoderPage::RadioButton44Click() { ChannelViewClick(2, 0); }
void Mpeg2EncoderPage::RadioButton45Click() { ChannelViewClick(2, 1); }
void Mpeg2EncoderPage::RadioButton46Click() { ChannelViewClick(2, 2); }
void Mpeg2EncoderPage::RadioButton63Click() { ChannelViewClick(3, 0); }
void Mpeg2EncoderPage::RadioButton64Click() { ChannelViewClick(3, 1); }
void Mpeg2EncoderPage::RadioButton65Click() { ChannelViewClick(3, 2); }
void Mpeg2EncoderPage::RadioButton82Click() { ChannelViewClick(4, 0); }
void Mpeg2EncoderPage::RadioButton83Click() { ChannelViewClick(4, 1); }
void Mpeg2EncoderPage::RadioButton84Click() { ChannelViewClick(4, 2); }
// These three belong to the single page, channel 0, although their numbers lie between those of
// CH1 and CH2.
void Mpeg2EncoderPage::RadioButton41Click() { ChannelViewClick(0, 0); }
void Mpeg2EncoderPage::RadioButton42Click() { ChannelViewClick(0, 1); }
void Mpeg2EncoderPage::RadioButton43Click() { ChannelViewClick(0, 2); }

// Values are numbered 0 bit rate, 1 brightness, 2 contrast, 3 saturation and 4 hue. ValueEdits()
// and Bars() must both keep this order, since one index picks the edit and its bar.
void Mpeg2EncoderPage::ScrollBarScroll(int channel, int value) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    const auto v = std::size_t(value);
    ch.ValueEdits()[v]->SetText(QString::number(ch.Bars()[v]->Position()));
}

// The opposite direction of ScrollBarScroll, with the same channel and value numbers. The order of
// the tests matters: (3, 0) takes kRate, (3, 4) takes kChannelPicture, (0, 3) takes kSinglePicture
// and (0, 4) takes kSingleHue. With the channel tested first, the bit rates of CH1 to CH4 would
// fall under the picture rule.
void Mpeg2EncoderPage::EncoderEditChange(int channel, int value) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    const EditRule& rule = value == 0     ? kRate
                           : channel != 0 ? kChannelPicture
                           : value < 4    ? kSinglePicture
                                          : kSingleHue;
    const auto v = std::size_t(value);
    EditToBar(ch.ValueEdits()[v], ch.Bars()[v], rule);
}

// Bar to edit: brightness, contrast, saturation, hue and bit rate of CH1
// to CH4, then of the single page.

void Mpeg2EncoderPage::ScrollBar10Scroll() { ScrollBarScroll(1, 1); }
void Mpeg2EncoderPage::ScrollBar11Scroll() { ScrollBarScroll(1, 2); }
void Mpeg2EncoderPage::ScrollBar12Scroll() { ScrollBarScroll(1, 3); }
void Mpeg2EncoderPage::ScrollBar13Scroll() { ScrollBarScroll(1, 4); }
// The bit rate has the last bar of each group of five but is value 0, so the second argument runs
// 1, 2, 3, 4, 0 within a group.
void Mpeg2EncoderPage::ScrollBar14Scroll() { ScrollBarScroll(1, 0); }
void Mpeg2EncoderPage::ScrollBar15Scroll() { ScrollBarScroll(2, 1); }
void Mpeg2EncoderPage::ScrollBar16Scroll() { ScrollBarScroll(2, 2); }
void Mpeg2EncoderPage::ScrollBar17Scroll() { ScrollBarScroll(2, 3); }
void Mpeg2EncoderPage::ScrollBar18Scroll() { ScrollBarScroll(2, 4); }
void Mpeg2EncoderPage::ScrollBar19Scroll() { ScrollBarScroll(2, 0); }
void Mpeg2EncoderPage::ScrollBar20Scroll() { ScrollBarScroll(3, 1); }
void Mpeg2EncoderPage::ScrollBar21Scroll() { ScrollBarScroll(3, 2); }
void Mpeg2EncoderPage::ScrollBar22Scroll() { ScrollBarScroll(3, 3); }
void Mpeg2EncoderPage::ScrollBar23Scroll() { ScrollBarScroll(3, 4); }
void Mpeg2EncoderPage::ScrollBar24Scroll() { ScrollBarScroll(3, 0); }
void Mpeg2EncoderPage::ScrollBar25Scroll() { ScrollBarScroll(4, 1); }
void Mpeg2EncoderPage::ScrollBar26Scroll() { ScrollBarScroll(4, 2); }
void Mpeg2EncoderPage::ScrollBar27Scroll() { ScrollBarScroll(4, 3); }
void Mpeg2EncoderPage::ScrollBar28Scroll() { ScrollBarScroll(4, 4); }
void Mpeg2EncoderPage::ScrollBar29Scroll() { ScrollBarScroll(4, 0); }
// The last group, bars 30 to 34, drives the single page and so passes channel 0.
void Mpeg2EncoderPage::ScrollBar30Scroll() { ScrollBarScroll(0, 1); }
void Mpeg2EncoderPage::ScrollBar31Scroll() { ScrollBarScroll(0, 2); }
void Mpeg2EncoderPage::ScrollBar32Scroll() { ScrollBarScroll(0, 3); }
void Mpeg2EncoderPage::ScrollBar33Scroll() { ScrollBarScroll(0, 4); }
void Mpeg2EncoderPage::ScrollBar34Scroll() { ScrollBarScroll(0, 0); }

// Edit to bar.
void Mpeg2EncoderPage::chan__ts_rate1Change() { EncoderEditChange(1, 0); }
void Mpeg2EncoderPage::chan__ts_rate2Change() { EncoderEditChange(2, 0); }
void Mpeg2EncoderPage::chan__ts_rate3Change() { EncoderEditChange(3, 0); }
void Mpeg2EncoderPage::chan__ts_rate4Change() { EncoderEditChange(4, 0); }
// The number that ends the name is the channel; the value comes from the name's stem: luminance 1,
// contrast 2, chroma 3, hue 4.
void Mpeg2EncoderPage::luminance1Change() { EncoderEditChange(1, 1); }
void Mpeg2EncoderPage::luminance2Change() { EncoderEditChange(2, 1); }
void Mpeg2EncoderPage::luminance3Change() { EncoderEditChange(3, 1); }
void Mpeg2EncoderPage::luminance4Change() { EncoderEditChange(4, 1); }
void Mpeg2EncoderPage::contrast1Change() { EncoderEditChange(1, 2); }
void Mpeg2EncoderPage::contrast2Change() { EncoderEditChange(2, 2); }
void Mpeg2EncoderPage::contrast3Change() { EncoderEditChange(3, 2); }
void Mpeg2EncoderPage::contrast4Change() { EncoderEditChange(4, 2); }
void Mpeg2EncoderPage::chroma1Change() { EncoderEditChange(1, 3); }
void Mpeg2EncoderPage::chroma2Change() { EncoderEditChange(2, 3); }
void Mpeg2EncoderPage::chroma3Change() { EncoderEditChange(3, 3); }
void Mpeg2EncoderPage::chroma4Change() { EncoderEditChange(4, 3); }
void Mpeg2EncoderPage::hue1Change() { EncoderEditChange(1, 4); }
void Mpeg2EncoderPage::hue2Change() { EncoderEditChange(2, 4); }
void Mpeg2EncoderPage::hue3Change() { EncoderEditChange(3, 4); }
void Mpeg2EncoderPage::hue4Change() { EncoderEditChange(4, 4); }
// Names without a number are the single page's edits, channel 0, and so come under the single
// page's rules for the picture values.
void Mpeg2EncoderPage::chan__ts_rateChange() { EncoderEditChange(0, 0); }
void Mpeg2EncoderPage::luminanceChange() { EncoderEditChange(0, 1); }
void Mpeg2EncoderPage::contrastChange() { EncoderEditChange(0, 2); }
void Mpeg2EncoderPage::chromaChange() { EncoderEditChange(0, 3); }
void Mpeg2EncoderPage::hueChange() { EncoderEditChange(0, 4); }

// Key filters.
void Mpeg2EncoderPage::chan__ts_rateKeyPress(QChar& key) { DecimalKeyPress(key, false); }
void Mpeg2EncoderPage::luminanceKeyPress(QChar& key) { DecimalKeyPress(key, false); }
void Mpeg2EncoderPage::contrastKeyPress(QChar& key) { DecimalKeyPress(key, false); }
void Mpeg2EncoderPage::chromaKeyPress(QChar& key) { DecimalKeyPress(key, false); }
// Hue is the one decimal filter that passes true, so it cannot share a handler with the other
// four.
void Mpeg2EncoderPage::hueKeyPress(QChar& key) { DecimalKeyPress(key, true); }
// The PID edits are typed in hexadecimal, unlike the rate and picture values, so they go through
// the other filter.
void Mpeg2EncoderPage::pmt_pid1KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pmt_pid2KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pmt_pid3KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pmt_pid4KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::v_pid1KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::v_pid2KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::v_pid3KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::v_pid4KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::au_pid1KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::au_pid2KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::au_pid3KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::au_pid4KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pcr_pid1KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pcr_pid2KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pcr_pid3KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::pcr_pid4KeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::org_net_idKeyPress(QChar& key) { HexKeyPress(key); }
void Mpeg2EncoderPage::d_org_net_idKeyPress(QChar& key) { HexKeyPress(key); }

void Mpeg2EncoderPage::Program_id1KeyPress(QChar& key) { ProgramNumberKeyPress(1, key); }
void Mpeg2EncoderPage::Program_id2KeyPress(QChar& key) { ProgramNumberKeyPress(2, key); }
void Mpeg2EncoderPage::Program_id3KeyPress(QChar& key) { ProgramNumberKeyPress(3, key); }
void Mpeg2EncoderPage::Program_id4KeyPress(QChar& key) { ProgramNumberKeyPress(4, key); }
// Channel 0 reads its own number from "Program_id" without a digit and is not compared with the
// other channels.
void Mpeg2EncoderPage::Program_idKeyPress(QChar& key) { ProgramNumberKeyPress(0, key); }

// Checks a program number as its fourth character is typed. The hex filter runs first because it
// takes the key by reference and may change it, and the candidate number is built from what it
// leaves.
void Mpeg2EncoderPage::ProgramNumberKeyPress(int channel, QChar& key) {
    HexKeyPress(key);
    plat::TEdit* edit = EncoderChannels[std::size_t(channel)].Program_id;
    // Only a key typed after exactly three characters can complete a four-character number; with
    // fewer or more there is nothing to check. With "010" in the edit, the key 1 gives the
    // candidate "0101".
    if (edit->Text().size() != 3)
        return;
    // The key always goes at the end, wherever the caret stands; a dropped
    // key adds a character no stored number holds.
    const QString candidate = edit->Text() + key.toUpper();
    TMyIniFile& ini = frm.store.OpenSettings();
    // The shown encoder's numbers, not those of a node keys moved to.
    const QString section = frm.link.DeviceSection();
    // The settings key of the edit's own number: channel 3 gives "Program_id3", channel 0 gives
    // "Program_id".
    const QString own = channel == 0 ? QStringLiteral("Program_id") : QStringLiteral("Program_id%1").arg(channel);
    // Refuses the number: after the message the key is emptied, so that the typed character is not
    // added to the text put back. That text is the stored number, or empty when none is stored;
    // the three characters typed so far are lost.
    auto restore = [&](const char* message) {
        plat::messageBox(QString::fromLatin1(message), QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm.window);
        key = QChar();
        edit->SetText(ini.ReadString(section, own, QString()));
    };
    // The single page has no sibling channels to repeat, so only the zero check below applies to
    // it.
    if (channel != 0) {
        // The candidate is compared with the numbers stored in the settings, not with the text of
        // the other edits, so a number changed on another channel counts once it is stored. The
        // channel's own number is left out, or typing it again would be refused.
        for (int other = 1; other <= 4; ++other) {
            if (other != channel && encodersend::SameProgramNumber(
                                        ini.ReadString(section, QStringLiteral("Program_id%1").arg(other), QString()),
                                        candidate)) {
                // The first match ends the loop, so one message is shown even when several
                // channels hold the number.
                restore("Program No Repeat!");
                break;
            }
        }
    }
    // Tests the candidate and not the edit, because restore may already have changed the edit's
    // text. "000" and the key 0 make "0000", which is refused on every channel, the single page
    // included.
    if (candidate == QLatin1String("0000"))
        restore("Program No cannot equal zero!");
}

// Audio interlocks. Checking a button from code runs its click handler, so
// one choice can lead to the next (384Kbps with Single Audio picks Dual
// Audio, which with Layer1 moves the rate off 128Kbps).
void Mpeg2EncoderPage::aud_layClick(int channel, int index) {
    // While device values are being shown, buttons are checked from code, and the interlock would
    // replace the values just read with its own choices. The other two audio handlers return for
    // the same reason.
    if (ShowingDeviceValues)
        return;
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    // Layer 1 sets no limit on the rate, so rate 0 becomes available again; the rate chosen stays
    // as it is.
    if (index == 1) {
        ch.audio_rate[0]->SetEnabled(true);
        return;
    }
    // Layer 0 allows rate 0 only together with mode 0. With another mode, rate 0 is switched off
    // and rate 1 is chosen, whatever rate was set before; with mode 0 nothing changes.
    if (!ch.audio_mode[0]->Checked()) {
        ch.audio_rate[0]->SetChecked(false);
        ch.audio_rate[0]->SetEnabled(false);
        // Checking this button runs audio_rateClick with index 1, which finds mode 0 unchecked and
        // does nothing more, so the chain ends here.
        ch.audio_rate[1]->SetChecked(true);
    }
}

// A rate above 0 does not go with mode 0, so mode 1 is chosen instead. For example, rate 1 clicked
// with layer 0 and mode 0 checks mode 1; audio_modeClick then disables rate 0 and checks rate 1,
// and no further rule applies.
void Mpeg2EncoderPage::audio_rateClick(int channel, int index) {
    if (ShowingDeviceValues)
        return;
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    if (index > 0 && ch.audio_mode[0]->Checked())
        ch.audio_mode[1]->SetChecked(true);
}

// The third side of the interlock: mode 0 calls for rate 0, and any other mode rules rate 0 out
// under layer 0.
void Mpeg2EncoderPage::audio_modeClick(int channel, int index) {
    if (ShowingDeviceValues)
        return;
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    if (index == 0) {
        // Rate 0 is the only rate that audio_rateClick lets stand beside mode 0; a higher one
        // would move the mode to 1 again.
        ch.audio_rate[0]->SetChecked(true);
        return;
    }
    // Reached for modes 1 to 3. This is the same combination that aud_layClick guards, met from
    // the other side, so the two blocks must be changed together. Under layer 1 the rate is left
    // alone.
    if (ch.aud_lay[0]->Checked()) {
        ch.audio_rate[0]->SetChecked(false);
        ch.audio_rate[0]->SetEnabled(false);
        ch.audio_rate[1]->SetChecked(true);
    }
}

// The audio buttons of CH1 to CH4, then of the single page.
void Mpeg2EncoderPage::aud_lay10Click() { aud_layClick(1, 0); }
// In the names for CH1 to CH4 the first digit is the channel and the second the button's index:
// aud_lay21 is channel 2, index 1.
void Mpeg2EncoderPage::aud_lay11Click() { aud_layClick(1, 1); }
void Mpeg2EncoderPage::audio_mode10Click() { audio_modeClick(1, 0); }
void Mpeg2EncoderPage::audio_mode11Click() { audio_modeClick(1, 1); }
void Mpeg2EncoderPage::audio_mode12Click() { audio_modeClick(1, 2); }
void Mpeg2EncoderPage::audio_mode13Click() { audio_modeClick(1, 3); }
// Rate 0 has no click handler among these: audio_rateClick acts only on an index above 0, so a
// call for rate 0 would do nothing.
void Mpeg2EncoderPage::audio_rate11Click() { audio_rateClick(1, 1); }
void Mpeg2EncoderPage::audio_rate12Click() { audio_rateClick(1, 2); }
void Mpeg2EncoderPage::aud_lay20Click() { aud_layClick(2, 0); }
void Mpeg2EncoderPage::aud_lay21Click() { aud_layClick(2, 1); }
void Mpeg2EncoderPage::audio_mode20Click() { audio_modeClick(2, 0); }
void Mpeg2EncoderPage::audio_mode21Click() { audio_modeClick(2, 1); }
void Mpeg2EncoderPage::audio_mode22Click() { audio_modeClick(2, 2); }
void Mpeg2EncoderPage::audio_mode23Click() { audio_modeClick(2, 3); }
void Mpeg2EncoderPage::audio_rate21Click() { audio_rateClick(2, 1); }
void Mpeg2EncoderPage::audio_rate22Click() { audio_rateClick(2, 2); }
void Mpeg2EncoderPage::aud_lay30Click() { aud_layClick(3, 0); }
void Mpeg2EncoderPage::aud_lay31Click() { aud_layClick(3, 1); }
void Mpeg2EncoderPage::audio_mode30Click() { audio_modeClick(3, 0); }
void Mpeg2EncoderPage::audio_mode31Click() { audio_modeClick(3, 1); }
void Mpeg2EncoderPage::audio_mode32Click() { audio_modeClick(3, 2); }
void Mpeg2EncoderPage::audio_mode33Click() { audio_modeClick(3, 3); }
void Mpeg2EncoderPage::audio_rate31Click() { audio_rateClick(3, 1); }
void Mpeg2EncoderPage::audio_rate32Click() { audio_rateClick(3, 2); }
void Mpeg2EncoderPage::aud_lay40Click() { aud_layClick(4, 0); }
void Mpeg2EncoderPage::aud_lay41Click() { aud_layClick(4, 1); }
void Mpeg2EncoderPage::audio_mode40Click() { audio_modeClick(4, 0); }
void Mpeg2EncoderPage::audio_mode41Click() { audio_modeClick(4, 1); }
void Mpeg2EncoderPage::audio_mode42Click() { audio_modeClick(4, 2); }
void Mpeg2EncoderPage::audio_mode43Click() { audio_modeClick(4, 3); }
void Mpeg2EncoderPage::audio_rate41Click() { audio_rateClick(4, 1); }
void Mpeg2EncoderPage::audio_rate42Click() { audio_rateClick(4, 2); }
// The single page's names carry the index alone, so audio_mode3 is channel 0, index 3, not a
// button of CH3.
void Mpeg2EncoderPage::aud_lay0Click() { aud_layClick(0, 0); }
void Mpeg2EncoderPage::aud_lay1Click() { aud_layClick(0, 1); }
void Mpeg2EncoderPage::audio_mode0Click() { audio_modeClick(0, 0); }
void Mpeg2EncoderPage::audio_mode1Click() { audio_modeClick(0, 1); }
void Mpeg2EncoderPage::audio_mode2Click() { audio_modeClick(0, 2); }
void Mpeg2EncoderPage::audio_mode3Click() { audio_modeClick(0, 3); }
void Mpeg2EncoderPage::audio_rate1Click() { audio_rateClick(0, 1); }
void Mpeg2EncoderPage::audio_rate2Click() { audio_rateClick(0, 2); }

// Sets only whether rate 0 can be chosen and leaves the checked buttons alone. It does not look at
// ShowingDeviceValues, so it also works while the click handlers above stand aside.
void Mpeg2EncoderPage::UpdateAudioRateEnabled(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    // The same rule as in the click handlers, in one expression: layer 1 gives enabled with any
    // mode, layer 0 with mode 0 gives enabled, and layer 0 with mode 2 gives disabled.
    ch.audio_rate[0]->SetEnabled(!ch.aud_lay[0]->Checked() || ch.audio_mode[0]->Checked());
}
