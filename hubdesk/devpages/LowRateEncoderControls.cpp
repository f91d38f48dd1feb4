// What the low-rate encoder's channel controls do while the operator edits
// them: picture bars coupled to their edits, the coding format's aspect
// list and GOP choice, channel 4's input interface.
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"

#include <QGroupBox>

namespace {

// One-byte registers: 256 would arrive as 0.
constexpr DevicePage::EditBarRule kPicture{"0", 255, "255"};
constexpr DevicePage::EditBarRule kHue{"0", 128, "128"};

} // namespace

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
