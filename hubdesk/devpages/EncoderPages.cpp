// The MPEG-2 encoder pages: "public Parameters" and the channel sheets
// "CH1".."CH4" of the four-channel encoder, and the single encoder's page.
// The channel sheets and the single page are built by one routine; only
// the names differ (a channel digit, or none) and the single page's system
// view carries the device-wide values too.
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <array>
#include <QBoxLayout>
#include <QWidget>

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Where each channel's sheet, panels, view buttons and scroll bars are.
struct ChannelLayout {
    const char* sheet;
    int panels[3];      // video, audio, system
    int viewButtons[3]; // video, audio, system
    int bars[5];        // rate, brightness, contrast, saturation, hue
};

const ChannelLayout kChannels[5] = {
    {"TabSheet5", {27, 28, 29}, {41, 42, 43}, {34, 30, 31, 32, 33}},
    {"TabSheet6", {4, 5, 6}, {30, 31, 32}, {14, 10, 11, 12, 13}},
    {"TabSheet7", {7, 9, 8}, {44, 45, 46}, {19, 15, 16, 17, 18}},
    {"TabSheet8", {10, 12, 11}, {63, 64, 65}, {24, 20, 21, 22, 23}},
    {"TabSheet9", {14, 13, 15}, {82, 83, 84}, {29, 25, 26, 27, 28}},
};

template <class W>
W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

QLabel* label(const QString& text) {
    return new QLabel(text);
}

// A group box of option buttons named prefix + index.
template <std::size_t N>
std::array<plat::TRadioButton*, N> options(QBoxLayout* into, const QString& caption, const QString& prefix,
                                           const std::array<const char*, N>& captions) {
    auto* box = new QGroupBox(caption);
    auto* row = new QHBoxLayout(box);
    std::array<plat::TRadioButton*, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = named(new plat::TRadioButton(QString::fromUtf8(captions[i])), prefix + QString::number(i));
        row->addWidget(out[i]);
    }
    out[0]->setChecked(true);
    into->addWidget(box);
    return out;
}

plat::TEdit* edit(const QString& name, int maxLength, const QString& text = QString()) {
    auto* e = named(new plat::TEdit, name);
    if (maxLength > 0)
        e->SetMaxLength(maxLength);
    e->SetText(text);
    return e;
}

// The "Original_Network_Id" group, hidden until a newer encoder is known.
QGroupBox* orgNetIdGroup(const QString& groupName, const QString& editName, plat::TEdit*& into) {
    auto* group = named(new QGroupBox(QStringLiteral("Original_Network_Id")), groupName);
    into = edit(editName, 4, QStringLiteral("0"));
    (new QHBoxLayout(group))->addWidget(into);
    group->hide();
    return group;
}

plat::TScrollBar* bar(int number, int min, int max, int position) {
    auto* b = named(new plat::TScrollBar(Qt::Horizontal), QStringLiteral("ScrollBar%1").arg(number));
    b->SetRange(min, max);
    b->SetPosition(position);
    return b;
}

} // namespace

void Mpeg2EncoderPage::BuildEncoderChannel(int channel) {
    const ChannelLayout& at = kChannels[channel];
    EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    // Names carry the channel digit on the four-channel page, none on the single page.
    const QString n = channel == 0 ? QString() : QString::number(channel);
    auto name = [&n](const char* stem) { return QString::fromLatin1(stem) + n; };

    ch.Sheet = frm.frame.Pages.at(QString::fromLatin1(at.sheet));
    QBoxLayout* page = frm.frame.PageLayout(QString::fromLatin1(at.sheet));

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    const char* viewCaptions[3] = {"Video Parameters", "Audio Parameters", "System Patameters"};
    for (int v = 0; v < 3; ++v) {
        ch.Views[std::size_t(v)] = named(new plat::TRadioButton(QString::fromLatin1(viewCaptions[v])),
                                         QStringLiteral("RadioButton%1").arg(at.viewButtons[v]));
        buttonRow->addWidget(ch.Views[std::size_t(v)]);
    }
    buttonRow->addStretch(1);
    ch.Views[0]->setChecked(true);
    page->addWidget(buttons);

    // The three views lie at the same place; one shows at a time.
    auto* views = new QWidget;
    auto* stack = new QGridLayout(views);
    for (int v = 0; v < 3; ++v) {
        ch.Panels[std::size_t(v)] = named(new QFrame, QStringLiteral("Panel%1").arg(at.panels[v]));
        ch.Panels[std::size_t(v)]->setFrameShape(QFrame::StyledPanel);
        stack->addWidget(ch.Panels[std::size_t(v)], 0, 0);
        if (v > 0)
            ch.Panels[std::size_t(v)]->hide();
    }
    page->addWidget(views);
    page->addStretch(1);

    // Video view.
    auto* video = new QVBoxLayout(ch.Panels[0]);
    auto* picture = new QGridLayout;
    struct Picture {
        const char* caption;
        const char* stem;
        plat::TEdit* EncoderChannel::*edit;
        plat::TScrollBar* EncoderChannel::*bar;
        int barIndex;
        int min, max;
    } pictures[] = {
        {"Video Brightness", "luminance", &EncoderChannel::luminance, &EncoderChannel::LuminanceBar, 1, 0, 255},
        {"Video Contrast", "contrast", &EncoderChannel::contrast, &EncoderChannel::ContrastBar, 2, 0, 255},
        {"Video Saturation", "chroma", &EncoderChannel::chroma, &EncoderChannel::ChromaBar, 3, 0, 255},
        {"Video Hue", "hue", &EncoderChannel::hue, &EncoderChannel::HueBar, 4, -127, 128},
    };
    int row = 0;
    for (const Picture& p : pictures) {
        ch.*p.edit = edit(name(p.stem), 0, QStringLiteral("0"));
        ch.*p.bar = bar(at.bars[p.barIndex], p.min, p.max, 0);
        picture->addWidget(label(QString::fromLatin1(p.caption)), row, 0);
        picture->addWidget(ch.*p.bar, row, 1);
        picture->addWidget(ch.*p.edit, row, 2);
        ++row;
    }
    picture->addWidget(label(QStringLiteral("Video Resolution")), row, 0);
    ch.resolution = named(new plat::TTrackBar, name("resolution"));
    ch.resolution->SetMin(0);
    ch.resolution->SetMax(4);
    picture->addWidget(ch.resolution, row, 1);
    auto* marks = new QHBoxLayout;
    for (const char* mark : {"D1", "HD1", "SIF", "2/3D1", "3/4D1"})
        marks->addWidget(label(QString::fromLatin1(mark)));
    picture->addLayout(marks, row + 1, 1);
    video->addLayout(picture);
    const QString standard = channel == 0 ? QStringLiteral("v_standard") : QStringLiteral("v%1_standard").arg(channel);
    ch.v_standard = options<4>(video, QStringLiteral("Video File Mode"), standard, {"Auto", "PAL", "NTSC", "SECAM"});
    if (channel != 0)
        ch.v_r = options<2>(video, QStringLiteral("Broadcast"), name("v_r"), {"Video", "Broadcast"});
    ch.gop = options<4>(video, channel == 2 ? QStringLiteral("GOP Structute") : QStringLiteral("GOP Stuctute"), name("gop"),
                        {"I", "IP", "IBP", "IBBP"});
    video->addStretch(1);

    // Audio view.
    auto* audio = new QVBoxLayout(ch.Panels[1]);
    ch.aud_lay = options<2>(audio, QStringLiteral("Audio Layer"), name("aud_lay"), {"Layer1", "Layer2"});
    ch.audio_samp_rate =
        options<3>(audio, QStringLiteral("Audio SamplingFreq"), name("audio_samp_rate"), {"32K", "44.1K", "48K"});
    ch.audio_rate = options<3>(audio, QStringLiteral("Audio BitRate"), name("audio_rate"), {"128Kbps", "256Kbps", "384Kbps"});
    ch.audio_mode = options<4>(audio, QStringLiteral("Audio ESMode"), name("audio_mode"),
                               {"Single Audio", "Dual Audio", "Stereo", "Combine Stereo"});
    audio->addStretch(1);

    // System view.
    auto* system = new QGridLayout(ch.Panels[2]);
    row = 0;
    ch.chan__ts_rate = edit(name("chan__ts_rate"), 0, QStringLiteral("1000"));
    ch.RateBar = bar(at.bars[0], 1000, 15000, 1000);
    system->addWidget(label(QStringLiteral("Output BitRate")), row, 0);
    auto* rate = new QHBoxLayout;
    rate->addWidget(label(QStringLiteral("1000")));
    rate->addWidget(ch.RateBar, 1);
    rate->addWidget(label(QStringLiteral("15000kbps")));
    system->addLayout(rate, row, 1);
    system->addWidget(ch.chan__ts_rate, row++, 2);
    struct Pid {
        const char* caption;
        const char* stem;
        plat::TEdit* EncoderChannel::*edit;
    } pids[] = {
        {"PMT PID 0x:", "pmt_pid", &EncoderChannel::pmt_pid},
        {"Video PID 0x:", "v_pid", &EncoderChannel::v_pid},
        {"Audio PID 0x:", "au_pid", &EncoderChannel::au_pid},
        {"PCR PID 0x:", "pcr_pid", &EncoderChannel::pcr_pid},
    };
    for (const Pid& p : pids) {
        ch.*p.edit = edit(name(p.stem), 4, QStringLiteral("0"));
        system->addWidget(label(QString::fromLatin1(p.caption)), row, 0);
        system->addWidget(ch.*p.edit, row++, 1);
    }
    auto* program = new QGroupBox(QStringLiteral("Add Program Name"));
    auto* programGrid = new QGridLayout(program);
    ch.p_name = edit(name("p_name"), 15);
    ch.provide = edit(name("provide"), 15);
    ch.Program_id = edit(name("Program_id"), 4);
    programGrid->addWidget(label(QStringLiteral("Program Name:")), 0, 0);
    programGrid->addWidget(ch.p_name, 0, 1);
    programGrid->addWidget(label(QStringLiteral("Program Provider:")), 1, 0);
    programGrid->addWidget(ch.provide, 1, 1);
    programGrid->addWidget(label(QStringLiteral("Program No 0x:")), 2, 0);
    programGrid->addWidget(ch.Program_id, 2, 1);
    system->addWidget(program, row++, 0, 1, 3);

    if (channel == 0) {
        auto* sdt = new QVBoxLayout;
        d_std_in = options<2>(sdt, QStringLiteral("SDT"), QStringLiteral("d_std_in"), {"Insert", "No Insert"});
        system->addLayout(sdt, row++, 0, 1, 3);
        d_mux_ts_rate = edit(QStringLiteral("d_mux_ts_rate"), 0, QStringLiteral("0"));
        system->addWidget(label(QStringLiteral("Total BitRate(kbps)")), row, 0);
        system->addWidget(d_mux_ts_rate, row++, 1);
        d_TS_ID = edit(QStringLiteral("d_TS_ID"), 4, QStringLiteral("0"));
        system->addWidget(label(QStringLiteral("TS_ID 0x:")), row, 0);
        system->addWidget(d_TS_ID, row++, 1);
        DOrgNetIdGroup = orgNetIdGroup(QStringLiteral("DOrgNetIdGroup"), QStringLiteral("d_org_net_id"), d_org_net_id);
        system->addWidget(DOrgNetIdGroup, row++, 0, 1, 3);
    }
    system->setRowStretch(row, 1);
}

void Mpeg2EncoderPage::WireEncoderChannel(int channel) {
    EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    // The channel sheets' buttons run their own handlers; the single
    // encoder page's views switch the same way.
    using Handler = void (Mpeg2EncoderPage::*)();
    static constexpr Handler kViewHandlers[4][3] = {
        {&Mpeg2EncoderPage::RadioButton30Click, &Mpeg2EncoderPage::RadioButton31Click, &Mpeg2EncoderPage::RadioButton32Click},
        {&Mpeg2EncoderPage::RadioButton44Click, &Mpeg2EncoderPage::RadioButton45Click, &Mpeg2EncoderPage::RadioButton46Click},
        {&Mpeg2EncoderPage::RadioButton63Click, &Mpeg2EncoderPage::RadioButton64Click, &Mpeg2EncoderPage::RadioButton65Click},
        {&Mpeg2EncoderPage::RadioButton82Click, &Mpeg2EncoderPage::RadioButton83Click, &Mpeg2EncoderPage::RadioButton84Click}};
    for (int v = 0; v < 3; ++v) {
        if (channel >= 1 && channel <= 4) {
            const Handler h = kViewHandlers[channel - 1][v];
            ch.Views[std::size_t(v)]->OnClick = [this, h] { (this->*h)(); };
        } else {
            ch.Views[std::size_t(v)]->OnClick = [this, channel, v] { ChannelViewClick(channel, v); };
        }
    }
    for (plat::TScrollBar* b : {ch.RateBar, ch.LuminanceBar, ch.ContrastBar, ch.ChromaBar, ch.HueBar})
        b->OnScroll = [this, channel, b] { ScrollBarScroll(channel, b); };
    ch.chan__ts_rate->OnChange = [this, channel] { chan__ts_rateChange(channel); };
    ch.luminance->OnChange = [this, channel] { luminanceChange(channel); };
    ch.contrast->OnChange = [this, channel] { contrastChange(channel); };
    ch.chroma->OnChange = [this, channel] { chromaChange(channel); };
    ch.hue->OnChange = [this, channel] { hueChange(channel); };
    // The four-channel page's picture and rate edits take any key.
    if (channel == 0) {
        for (plat::TEdit* e : {ch.chan__ts_rate, ch.luminance, ch.contrast, ch.chroma})
            e->OnKeyPress = [](QChar& key) { DecimalKeyPress(key, false); };
        ch.hue->OnKeyPress = [](QChar& key) { DecimalKeyPress(key, true); };
    }
    for (plat::TEdit* e : {ch.pmt_pid, ch.v_pid, ch.au_pid, ch.pcr_pid})
        e->OnKeyPress = [](QChar& key) { HexKeyPress(key); };
    ch.Program_id->OnKeyPress = [this, channel](QChar& key) { Program_idKeyPress(channel, key); };
    for (int i = 0; i < 2; ++i)
        ch.aud_lay[std::size_t(i)]->OnClick = [this, channel, i] { aud_layClick(channel, i); };
    for (int i = 1; i < 3; ++i)
        ch.audio_rate[std::size_t(i)]->OnClick = [this, channel, i] { audio_rateClick(channel, i); };
    for (int i = 0; i < 4; ++i)
        ch.audio_mode[std::size_t(i)]->OnClick = [this, channel, i] { audio_modeClick(channel, i); };
}

Mpeg2EncoderPage::Mpeg2EncoderPage(const PageServices& f) : DevicePage(f) {
    BuildEncoderPages();
}

void Mpeg2EncoderPage::BuildEncoderPages() {
    // "public Parameters": the values of the whole four-channel encoder.
    QWidget* pub = new QWidget;
    auto* grid = new QGridLayout(pub);
    int row = 0;
    TS_ID = edit(QStringLiteral("TS_ID"), 4, QStringLiteral("0"));
    grid->addWidget(label(QStringLiteral("TS_ID 0x:")), row, 0);
    grid->addWidget(TS_ID, row++, 1);
    OrgNetIdGroup = orgNetIdGroup(QStringLiteral("OrgNetIdGroup"), QStringLiteral("org_net_id"), org_net_id);
    grid->addWidget(OrgNetIdGroup, row++, 0, 1, 2);
    auto* sdt = new QVBoxLayout;
    std_in = options<2>(sdt, QStringLiteral("SDT"), QStringLiteral("std_in"), {"Insert", "No Insert"});
    grid->addLayout(sdt, row++, 0, 1, 2);
    auto* muxRow = new QHBoxLayout;
    for (int c = 1; c <= 4; ++c)
        mux_select[std::size_t(c - 1)] =
            options<2>(muxRow, QStringLiteral("CH%1").arg(c), QStringLiteral("mux_select%1").arg(c), {"YES", "NO"});
    grid->addLayout(muxRow, row++, 0, 1, 2);
    mux_ts_rate = edit(QStringLiteral("mux_ts_rate"), 0, QStringLiteral("0"));
    grid->addWidget(label(QStringLiteral("Total BitRate(kbps)")), row, 0);
    grid->addWidget(mux_ts_rate, row++, 1);
    grid->setRowStretch(row, 1);
    frm.frame.PageLayout(QStringLiteral("TabSheet1"))->addWidget(pub);
    org_net_id->OnKeyPress = [](QChar& key) { HexKeyPress(key); };

    for (int channel = 1; channel <= 4; ++channel)
        BuildEncoderChannel(channel);
    BuildEncoderChannel(0);
    d_org_net_id->OnKeyPress = [](QChar& key) { HexKeyPress(key); };
    // Initial values first, handlers afterwards, so the starting choices
    // (Layer1, 128Kbps, Single Audio) do not run the interlocks.
    for (int channel = 0; channel <= 4; ++channel)
        WireEncoderChannel(channel);
}

void Mpeg2EncoderPage::EnableOrgNetId() {
    OrgNetIdEnabled = 1;
    OrgNetIdGroup->show();
    DOrgNetIdGroup->show();
}
