// What the MPEG-2 encoder pages' controls do while the operator edits them:
// the view buttons, scroll bars coupled to edits, key filters, the
// program-number check and the audio interlocks. None of it talks to the
// device; only the program-number check reads the settings file.
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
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

constexpr EditRule kRate{"1000", 15000, "15000"};
// One-byte registers: 256 would arrive as 0, 300 as 44.
constexpr EditRule kPicture{"0", 255, "255"};
constexpr EditRule kSingleHue{"0", 128, "128"};
// A 4-byte register: the bar stops at its ends, the text stays as typed.
constexpr EditRule kChannelHue{"0", INT_MAX, ""};

} // namespace

void Mpeg2EncoderPage::ChannelViewClick(int channel, int view) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    ch.Panels[std::size_t(view)]->setVisible(true);
    for (int v = 0; v < 3; ++v)
        if (v != view)
            ch.Panels[std::size_t(v)]->setVisible(false);
}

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

void Mpeg2EncoderPage::ScrollBarScroll(int channel, plat::TScrollBar* bar) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    plat::TEdit* edit = bar == ch.RateBar         ? ch.chan__ts_rate
                        : bar == ch.LuminanceBar ? ch.luminance
                        : bar == ch.ContrastBar  ? ch.contrast
                        : bar == ch.ChromaBar    ? ch.chroma
                                                 : ch.hue;
    edit->SetText(QString::number(bar->Position()));
}

void Mpeg2EncoderPage::chan__ts_rateChange(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    EditToBar(ch.chan__ts_rate, ch.RateBar, kRate);
}

void Mpeg2EncoderPage::luminanceChange(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    EditToBar(ch.luminance, ch.LuminanceBar, kPicture);
}

void Mpeg2EncoderPage::contrastChange(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    EditToBar(ch.contrast, ch.ContrastBar, kPicture);
}

void Mpeg2EncoderPage::chromaChange(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    EditToBar(ch.chroma, ch.ChromaBar, kPicture);
}

void Mpeg2EncoderPage::hueChange(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    EditToBar(ch.hue, ch.HueBar, channel == 0 ? kSingleHue : kChannelHue);
}

void Mpeg2EncoderPage::Program_idKeyPress(int channel, QChar& key) {
    HexKeyPress(key);
    plat::TEdit* edit = EncoderChannels[std::size_t(channel)].Program_id;
    if (edit->Text().size() != 3)
        return;
    // The key always goes at the end, wherever the caret stands; a dropped
    // key adds a character no stored number holds.
    const QString candidate = edit->Text() + key.toUpper();
    TMyIniFile& ini = frm.store.OpenSettings();
    const QString section = frm.tree.SelectedNodeText();
    const QString own = channel == 0 ? QStringLiteral("Program_id") : QStringLiteral("Program_id%1").arg(channel);
    auto restore = [&](const char* message) {
        plat::messageBox(QString::fromLatin1(message), QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm.window);
        key = QChar();
        edit->SetText(ini.ReadString(section, own, QString()));
    };
    if (channel != 0) {
        for (int other = 1; other <= 4; ++other) {
            if (other != channel &&
                ini.ReadString(section, QStringLiteral("Program_id%1").arg(other), QString()) == candidate) {
                restore("Program No Repeat!");
                break;
            }
        }
    }
    if (candidate == QLatin1String("0000"))
        restore("Program No cannot equal zero!");
}

// Audio interlocks. Checking a button from code runs its click handler, so
// one choice can lead to the next (384Kbps with Single Audio picks Dual
// Audio, which with Layer1 moves the rate off 128Kbps).
void Mpeg2EncoderPage::aud_layClick(int channel, int index) {
    if (ShowingDeviceValues)
        return;
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    if (index == 1) {
        ch.audio_rate[0]->SetEnabled(true);
        return;
    }
    if (!ch.audio_mode[0]->Checked()) {
        ch.audio_rate[0]->SetChecked(false);
        ch.audio_rate[0]->SetEnabled(false);
        ch.audio_rate[1]->SetChecked(true);
    }
}

void Mpeg2EncoderPage::audio_rateClick(int channel, int index) {
    if (ShowingDeviceValues)
        return;
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    if (index > 0 && ch.audio_mode[0]->Checked())
        ch.audio_mode[1]->SetChecked(true);
}

void Mpeg2EncoderPage::audio_modeClick(int channel, int index) {
    if (ShowingDeviceValues)
        return;
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    if (index == 0) {
        ch.audio_rate[0]->SetChecked(true);
        return;
    }
    if (ch.aud_lay[0]->Checked()) {
        ch.audio_rate[0]->SetChecked(false);
        ch.audio_rate[0]->SetEnabled(false);
        ch.audio_rate[1]->SetChecked(true);
    }
}

void Mpeg2EncoderPage::UpdateAudioRateEnabled(int channel) {
    const EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    ch.audio_rate[0]->SetEnabled(!ch.aud_lay[0]->Checked() || ch.audio_mode[0]->Checked());
}
