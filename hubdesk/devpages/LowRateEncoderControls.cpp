// What the low-rate encoder's channel controls do while the operator edits
// them: picture bars coupled to their edits, the coding format's aspect
// list and GOP choice, channel 4's input interface, the key filters, and
// the bookkeeping handlers of the PID and program-number edits bound.
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"

#include <QGroupBox>

namespace {

// One-byte registers: 256 would arrive as 0.
constexpr DevicePage::EditBarRule kPicture{"0", 255, "255"};
constexpr DevicePage::EditBarRule kHue{"0", 128, "128"};

} // namespace

void LowRateEncoderPage::ConnectControlHandlers() {
    for (int n = 1; n <= 4; ++n) {
        LowRateChannel& ch = Channels[std::size_t(n - 1)];
        for (int i = 0; i < 4; ++i) {
            ch.pictureBar[std::size_t(i)]->OnScroll = [this, n, i] {
                frm.text.Guarded([this, n, i] { ScrollBarScroll(n, i); });
            };
            ch.picture[std::size_t(i)]->OnChange = [this, n, i] { frm.text.Guarded([this, n, i] { PictureChange(n, i); }); };
        }
        ch.mpeg2->OnClick = [this, n] { frm.text.Guarded([this, n] { CodingFormatClick(n, false); }); };
        ch.mpeg4->OnClick = [this, n] { frm.text.Guarded([this, n] { CodingFormatClick(n, true); }); };
        for (plat::TEdit* pid : {ch.pmt, ch.video, ch.pcr, ch.audio, ch.no}) {
            pid->SetMaxLength(4);
            pid->OnKeyPress = [](QChar& key) { HexKeyPress(key); };
        }
        for (plat::TEdit* pid : PidEdits(n))
            pid->OnExit = [this, n, pid] { frm.text.Guarded([this, n, pid] { PidEditExit(n, pid); }); };
        ch.no->OnEnter = [this, n] { ProgramNumberEnter(n); };
        ch.no->OnExit = [this, n] { frm.text.Guarded([this, n] { ProgramNumberExit(n); }); };
        ch.mpeg2->SetChecked(true);
    }
    scvbs->OnClick = [this] { frm.text.Guarded([this] { scvbsClick(); }); };
    ssdi->OnClick = [this] { frm.text.Guarded([this] { ssdiClick(); }); };
    scvbs->SetChecked(true);
    g4eraten->OnKeyPress = [](QChar& key) { DecimalKeyPress(key, false); };
}

void LowRateEncoderPage::ScrollBarScroll(int channel, int picture) {
    const LowRateChannel& ch = Channels[std::size_t(channel - 1)];
    ch.picture[std::size_t(picture)]->SetText(QString::number(ch.pictureBar[std::size_t(picture)]->Position()));
}

void LowRateEncoderPage::PictureChange(int channel, int picture) {
    const LowRateChannel& ch = Channels[std::size_t(channel - 1)];
    EditToBar(ch.picture[std::size_t(picture)], ch.pictureBar[std::size_t(picture)], picture == 3 ? kHue : kPicture);
}

void LowRateEncoderPage::CodingFormatClick(int channel, bool mpeg4) {
    LowRateChannel& ch = Channels[std::size_t(channel - 1)];
    FillAspectList(ch, mpeg4);
    ch.aspect->SetItemIndex(0);
    ch.gopGroup->setEnabled(!mpeg4);
    if (mpeg4)
        ch.gop[0]->SetChecked(true);
}

void LowRateEncoderPage::scvbsClick() {
    Channels[3].pictureGroup->setEnabled(true);
    GroupBox117->setEnabled(true);
}

void LowRateEncoderPage::ssdiClick() {
    Channels[3].pictureGroup->setEnabled(false);
    GroupBox117->setEnabled(false);
    g4eM->SetChecked(true);
}
