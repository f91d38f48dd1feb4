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
#include <vector>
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
    // The name is used twice in BuildEncoderChannel, as the key into the frame's Pages and as the
    // argument of PageLayout, so both must know it.
    const char* sheet;
    int panels[3];      // video, audio, system
    int viewButtons[3]; // video, audio, system
    int bars[5];        // rate, brightness, contrast, saturation, hue
};

// Indexed by channel: row 0 is the single encoder's page, rows 1 to 4 are CH1 to CH4. The numbers
// become object names, so ScrollBar14 is CH1's rate bar. Panel numbers do not follow the view
// order everywhere: on CH2 the audio view is Panel9 and the system view Panel8, so keep the video,
// audio, system order of the columns rather than sorting them.
const ChannelLayout kChannels[5] = {
    {"TabSheet5", {27, 28, 29}, {41, 42, 43}, {34, 30, 31, 32, 33}},
    {"TabSheet6", {4, 5, 6}, {30, 31, 32}, {14, 10, 11, 12, 13}},
    {"TabSheet7", {7, 9, 8}, {44, 45, 46}, {19, 15, 16, 17, 18}},
    {"TabSheet8", {10, 12, 11}, {63, 64, 65}, {24, 20, 21, 22, 23}},
    {"TabSheet9", {14, 13, 15}, {82, 83, 84}, {29, 25, 26, 27, 28}},
};

// The handlers each channel's controls run: the single page, then CH1..CH4.
using P = Mpeg2EncoderPage;
using Handler = void (P::*)();
using KeyHandler = void (P::*)(QChar&);
// One row holds what WireEncoderChannel attaches to one channel. The entries are member pointers
// without an object, which lets the table be constant; the page is bound in when the row is wired.
// The position inside each array is the link to the control, so a new entry must keep the order
// given beside the field. The audio rates have two entries for three buttons because 128Kbps runs
// no handler.
struct ChannelHandlers {
    Handler views[3];     // video, audio, system
    Handler scroll[5];    // bars of: rate, brightness, contrast, saturation, hue
    Handler change[5];    // edits of the same
    KeyHandler pids[4];   // PMT, video, audio, PCR
    KeyHandler programId;
    Handler audLay[2];    // Layer1, Layer2
    Handler audioRate[2]; // 256Kbps, 384Kbps
    Handler audioMode[4]; // Single Audio, Dual Audio, Stereo, Combine Stereo
};

// The single page's PID edits share channel 2's filters.
const ChannelHandlers kHandlers[5] = {
    {{&P::RadioButton41Click, &P::RadioButton42Click, &P::RadioButton43Click},
     {&P::ScrollBar34Scroll, &P::ScrollBar30Scroll, &P::ScrollBar31Scroll, &P::ScrollBar32Scroll, &P::ScrollBar33Scroll},
     {&P::chan__ts_rateChange, &P::luminanceChange, &P::contrastChange, &P::chromaChange, &P::hueChange},
     {&P::pmt_pid2KeyPress, &P::v_pid2KeyPress, &P::au_pid2KeyPress, &P::pcr_pid2KeyPress},
     &P::Program_idKeyPress,
     {&P::aud_lay0Click, &P::aud_lay1Click},
     {&P::audio_rate1Click, &P::audio_rate2Click},
     {&P::audio_mode0Click, &P::audio_mode1Click, &P::audio_mode2Click, &P::audio_mode3Click}},
    {{&P::RadioButton30Click, &P::RadioButton31Click, &P::RadioButton32Click},
     {&P::ScrollBar14Scroll, &P::ScrollBar10Scroll, &P::ScrollBar11Scroll, &P::ScrollBar12Scroll, &P::ScrollBar13Scroll},
     {&P::chan__ts_rate1Change, &P::luminance1Change, &P::contrast1Change, &P::chroma1Change, &P::hue1Change},
     {&P::pmt_pid1KeyPress, &P::v_pid1KeyPress, &P::au_pid1KeyPress, &P::pcr_pid1KeyPress},
     &P::Program_id1KeyPress,
     {&P::aud_lay10Click, &P::aud_lay11Click},
     {&P::audio_rate11Click, &P::audio_rate12Click},
     {&P::audio_mode10Click, &P::audio_mode11Click, &P::audio_mode12Click, &P::audio_mode13Click}},
    {{&P::RadioButton44Click, &P::RadioButton45Click, &P::RadioButton46Click},
     {&P::ScrollBar19Scroll, &P::ScrollBar15Scroll, &P::ScrollBar16Scroll, &P::ScrollBar17Scroll, &P::ScrollBar18Scroll},
     {&P::chan__ts_rate2Change, &P::luminance2Change, &P::contrast2Change, &P::chroma2Change, &P::hue2Change},
     {&P::pmt_pid2KeyPress, &P::v_pid2KeyPress, &P::au_pid2KeyPress, &P::pcr_pid2KeyPress},
     &P::Program_id2KeyPress,
     {&P::aud_lay20Click, &P::aud_lay21Click},
     {&P::audio_rate21Click, &P::audio_rate22Click},
     {&P::audio_mode20Click, &P::audio_mode21Click, &P::audio_mode22Click, &P::audio_mode23Click}},
    {{&P::RadioButton63Click, &P::RadioButton64Click, &P::RadioButton65Click},
     {&P::ScrollBar24Scroll, &P::ScrollBar20Scroll, &P::ScrollBar21Scroll, &P::ScrollBar22Scroll, &P::ScrollBar23Scroll},
     {&P::chan__ts_rate3Change, &P::luminance3Change, &P::contrast3Change, &P::chroma3Change, &P::hue3Change},
     {&P::pmt_pid3KeyPress, &P::v_pid3KeyPress, &P::au_pid3KeyPress, &P::pcr_pid3KeyPress},
     &P::Program_id3KeyPress,
     {&P::aud_lay30Click, &P::aud_lay31Click},
     {&P::audio_rate31Click, &P::audio_rate32Click},
     {&P::audio_mode30Click, &P::audio_mode31Click, &P::audio_mode32Click, &P::audio_mode33Click}},
    {{&P::RadioButton82Click, &P::RadioButton83Click, &P::RadioButton84Click},
     {&P::ScrollBar29Scroll, &P::ScrollBar25Scroll, &P::ScrollBar26Scroll, &P::ScrollBar27Scroll, &P::ScrollBar28Scroll},
     {&P::chan__ts_rate4Change, &P::luminance4Change, &P::contrast4Change, &P::chroma4Change, &P::hue4Change},
     {&P::pmt_pid4KeyPress, &P::v_pid4KeyPress, &P::au_pid4KeyPress, &P::pcr_pid4KeyPress},
     &P::Program_id4KeyPress,
     {&P::aud_lay40Click, &P::aud_lay41Click},
     {&P::audio_rate41Click, &P::audio_rate42Click},
     {&P::audio_mode40Click, &P::audio_mode41Click, &P::audio_mode42Click, &P::audio_mode43Click}},
};

// The single page's decimal filters, in the order of ChannelHandlers::change.
const KeyHandler kSingleValueKeys[5] = {&P::chan__ts_rateKeyPress, &P::luminanceKeyPress, &P::contrastKeyPress,
                                        &P::chromaKeyPress, &P::hueKeyPress};

// Returns the pointer it was given, with its concrete type, so that a control can be created,
// named and stored in one expression.
template <class W>
W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// The label is created without a parent; it gets one, and with it an owner, through the layout it
// is added to.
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
        // The index follows whatever the prefix ends with, so a channel digit comes before it: for
        // channel 4 the prefix "aud_lay4" gives aud_lay40 and aud_lay41, which match the handlers
        // aud_lay40Click and aud_lay41Click.
        out[i] = named(new plat::TRadioButton(QString::fromUtf8(captions[i])), prefix + QString::number(i));
        row->addWidget(out[i]);
    }
    // Every group starts on its first option, so the order of the captions also decides the
    // starting value. No click handler is attached yet at this point.
    out[0]->setChecked(true);
    into->addWidget(box);
    return out;
}

// A maxLength of 0 means that no limit is set here, which the numeric edits use. The text is put
// in before WireEncoderChannel attaches OnChange, so filling in the starting value runs none of
// the page's handlers.
plat::TEdit* edit(const QString& name, int maxLength, const QString& text = QString()) {
    auto* e = named(new plat::TEdit, name);
    if (maxLength > 0)
        e->SetMaxLength(maxLength);
    e->SetText(text);
    return e;
}

// The "Original_Network_Id" group, hidden until a newer encoder is known.
QGroupBox* orgNetIdGroup(const QString& groupName, const QString& editName, plat::TEdit*& into) {
    // The caller gets two results: the group as the return value, for showing it later, and the
    // edit through the reference, for its key filter and its value. EnableOrgNetId shows the group
    // again.
    auto* group = named(new QGroupBox(QStringLiteral("Original_Network_Id")), groupName);
    into = edit(editName, 4, QStringLiteral("0"));
    (new QHBoxLayout(group))->addWidget(into);
    group->hide();
    return group;
}

plat::TScrollBar* bar(int number, int min, int max, int position) {
    auto* b = named(new plat::TScrollBar(Qt::Horizontal), QStringLiteral("ScrollBar%1").arg(number));
    // The range goes first so that the position is set against the final limits; the rate bar
    // starts at 1000, the low end of its own range.
    b->SetRange(min, max);
    b->SetPosition(position);
    return b;
}

} // namespace

// Builds one channel's sheet and stores each control in the channel's EncoderChannel record, where
// the wiring and the field watching find them. It attaches no handlers. Channel 0 also fills the
// page's own d_ members, so it has to run before anything touches those.
void Mpeg2EncoderPage::BuildEncoderChannel(int channel) {
    // The channel must be 0 to 4, since it indexes this table, the handler table and
    // EncoderChannels alike.
    const ChannelLayout& at = kChannels[channel];
    EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    // Names carry the channel digit on the four-channel page, none on the single page.
    const QString n = channel == 0 ? QString() : QString::number(channel);
    // Holds n by reference, so it may be used inside this function but must not be stored in a
    // handler that outlives it.
    auto name = [&n](const char* stem) { return QString::fromLatin1(stem) + n; };

    // The sheet is looked up here, not created, so the frame must have its pages ready before this
    // page is constructed.
    ch.Sheet = frm.frame.Pages.at(QString::fromLatin1(at.sheet));
    QBoxLayout* page = frm.frame.PageLayout(QString::fromLatin1(at.sheet));

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    const char* viewCaptions[3] = {"Video Parameters", "Audio Parameters", "System Patameters"};
    for (int v = 0; v < 3; ++v) {
        // The number comes from the same channel row as in kHandlers: channel 1 makes
        // RadioButton30 to RadioButton32, whose clicks are wired to RadioButton30Click to
        // RadioButton32Click. Change both tables together.
        ch.Views[std::size_t(v)] = named(new plat::TRadioButton(QString::fromLatin1(viewCaptions[v])),
                                         QStringLiteral("RadioButton%1").arg(at.viewButtons[v]));
        buttonRow->addWidget(ch.Views[std::size_t(v)]);
    }
    buttonRow->addStretch(1);
    // Matches the panel left visible below: video is checked here and panel 0 is the one not
    // hidden.
    ch.Views[0]->setChecked(true);
    page->addWidget(buttons);

    // The three views lie at the same place; one shows at a time.
    auto* views = new QWidget;
    auto* stack = new QGridLayout(views);
    for (int v = 0; v < 3; ++v) {
        ch.Panels[std::size_t(v)] = named(new QFrame, QStringLiteral("Panel%1").arg(at.panels[v]));
        ch.Panels[std::size_t(v)]->setFrameShape(QFrame::StyledPanel);
        // All three panels share cell 0, 0, so switching views means hiding one panel and showing
        // another. With two visible they would be drawn over each other.
        stack->addWidget(ch.Panels[std::size_t(v)], 0, 0);
        if (v > 0)
            ch.Panels[std::size_t(v)]->hide();
    }
    page->addWidget(views);
    page->addStretch(1);

    // Video view.
    auto* video = new QVBoxLayout(ch.Panels[0]);
    auto* picture = new QGridLayout;
    // The pointers to members let one loop fill differently named fields of the channel record.
    // barIndex counts in ChannelLayout::bars, where 0 is the rate bar of the system view, so the
    // picture bars start at 1.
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
        // The edit's text "0" and the bar's position 0 agree at the start. For hue that lies
        // inside the range of -127 to 128; for the other three it is the lowest value.
        ch.*p.bar = bar(at.bars[p.barIndex], p.min, p.max, 0);
        picture->addWidget(label(QString::fromLatin1(p.caption)), row, 0);
        picture->addWidget(ch.*p.bar, row, 1);
        picture->addWidget(ch.*p.edit, row, 2);
        ++row;
    }
    picture->addWidget(label(QStringLiteral("Video Resolution")), row, 0);
    // The positions 0 to 4 correspond to the five marks below, from D1 at 0 to 3/4D1 at 4. The
    // loop has left row at 4, so the bar goes into row 4 and the marks into row 5 of the same
    // column.
    ch.resolution = named(new plat::TTrackBar, name("resolution"));
    ch.resolution->SetMin(0);
    ch.resolution->SetMax(4);
    picture->addWidget(ch.resolution, row, 1);
    auto* marks = new QHBoxLayout;
    for (const char* mark : {"D1", "HD1", "SIF", "2/3D1", "3/4D1"})
        marks->addWidget(label(QString::fromLatin1(mark)));
    picture->addLayout(marks, row + 1, 1);
    video->addLayout(picture);
    // Here the digit sits inside the name, so name() cannot build it: channel 3 gives
    // "v3_standard", and options() then makes v3_standard0 to v3_standard3.
    const QString standard = channel == 0 ? QStringLiteral("v_standard") : QStringLiteral("v%1_standard").arg(channel);
    ch.v_standard = options<4>(video, QStringLiteral("Video File Mode"), standard, {"Auto", "PAL", "NTSC", "SECAM"});
    // The single page has no such group, and its v_r entries are not assigned here. Code that goes
    // through all five channels must leave channel 0 out before using them.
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
    // The order of the captions matters to WireEncoderChannel, which skips the first button and
    // gives the other two their handlers by position.
    ch.audio_rate = options<3>(audio, QStringLiteral("Audio BitRate"), name("audio_rate"), {"128Kbps", "256Kbps", "384Kbps"});
    ch.audio_mode = options<4>(audio, QStringLiteral("Audio ESMode"), name("audio_mode"),
                               {"Single Audio", "Dual Audio", "Stereo", "Combine Stereo"});
    audio->addStretch(1);

    // System view.
    auto* system = new QGridLayout(ch.Panels[2]);
    // The counter starts again because the system view has a grid of its own.
    row = 0;
    // The starting text equals the bar's minimum and starting position of 1000, so edit and bar
    // agree before either has a handler.
    ch.chan__ts_rate = edit(name("chan__ts_rate"), 0, QStringLiteral("1000"));
    ch.RateBar = bar(at.bars[0], 1000, 15000, 1000);
    system->addWidget(label(QStringLiteral("Output BitRate")), row, 0);
    auto* rate = new QHBoxLayout;
    rate->addWidget(label(QStringLiteral("1000")));
    rate->addWidget(ch.RateBar, 1);
    rate->addWidget(label(QStringLiteral("15000kbps")));
    system->addLayout(rate, row, 1);
    // The increment stands in the last call for the row, so label, bar and edit share it. The rows
    // below follow the same pattern; moving an increment to an earlier call would split a label
    // from its control.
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
        // The captions announce hexadecimal, so four characters reach at most FFFF. Which keys are
        // accepted is decided by the filters that WireEncoderChannel attaches.
        ch.*p.edit = edit(name(p.stem), 4, QStringLiteral("0"));
        system->addWidget(label(QString::fromLatin1(p.caption)), row, 0);
        system->addWidget(ch.*p.edit, row++, 1);
    }
    auto* program = new QGroupBox(QStringLiteral("Add Program Name"));
    auto* programGrid = new QGridLayout(program);
    // The limit of 15 applies to typing and does not settle the length in a frame. PutProgramName
    // and PutProviderName cut by bytes of code page 936, where a Chinese character takes two.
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

    // These controls go into members of the page instead of the channel record, because the device
    // has one of each. Their counterparts for the four-channel encoder are built in
    // BuildEncoderPages, and SendSdtInsertFlag picks between the two sets by the device type.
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
    // row is now the first unused one, 6 on a channel sheet and 10 on the single page, so the
    // spare height gathers below the last control.
    system->setRowStretch(row, 1);
}

// Needs the channel's controls to exist, so BuildEncoderChannel must have run for it. Controls and
// handlers are paired purely by index.
void Mpeg2EncoderPage::WireEncoderChannel(int channel) {
    EncoderChannel& ch = EncoderChannels[std::size_t(channel)];
    const ChannelHandlers& h = kHandlers[channel];
    // The closure keeps the page pointer and a copy of the member pointer, so the page must
    // outlive any control that can still call it.
    auto wire = [this](Handler handler) { return [this, handler] { (this->*handler)(); }; };
    // The key is passed on by reference, so a change the filter makes to it reaches the control
    // that called.
    auto wireKey = [this](KeyHandler handler) { return [this, handler](QChar& key) { (this->*handler)(key); }; };
    for (std::size_t v = 0; v < 3; ++v)
        ch.Views[v]->OnClick = wire(h.views[v]);
    // Both lists must come in the order rate, brightness, contrast, saturation, hue, the order of
    // ChannelHandlers::scroll and change. A different order would connect a bar to another value's
    // handler.
    const auto bars = ch.Bars();
    const auto values = ch.ValueEdits();
    for (std::size_t v = 0; v < 5; ++v) {
        bars[v]->OnScroll = wire(h.scroll[v]);
        values[v]->OnChange = wire(h.change[v]);
        // The four-channel page's picture and rate edits take any key.
        if (channel == 0)
            values[v]->OnKeyPress = wireKey(kSingleValueKeys[v]);
    }
    // Same order as ChannelHandlers::pids. On channel 0 these are the filters of CH2, so a change
    // to pmt_pid2KeyPress, for example, shows on both pages.
    const std::array<plat::TEdit*, 4> pids{ch.pmt_pid, ch.v_pid, ch.au_pid, ch.pcr_pid};
    for (std::size_t k = 0; k < 4; ++k)
        pids[k]->OnKeyPress = wireKey(h.pids[k]);
    ch.Program_id->OnKeyPress = wireKey(h.programId);
    for (std::size_t i = 0; i < 2; ++i)
        ch.aud_lay[i]->OnClick = wire(h.audLay[i]);
    // Starts at 1 because 128Kbps has no handler. The table is therefore one behind the buttons:
    // button 1, 256Kbps, takes entry 0, and button 2, 384Kbps, takes entry 1.
    for (std::size_t i = 1; i < 3; ++i)
        ch.audio_rate[i]->OnClick = wire(h.audioRate[i - 1]);
    for (std::size_t i = 0; i < 4; ++i)
        ch.audio_mode[i]->OnClick = wire(h.audioMode[i]);
}

Mpeg2EncoderPage::Mpeg2EncoderPage(const PageServices& f) : DevicePage(f) {
    BuildEncoderPages();
}

// The order counts: first all controls, then the handlers, and last the watching of the fields,
// which reads the control pointers stored by the first step.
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
    // c is the number shown to the operator and the array counts from 0, so CH1 is mux_select[0].
    // Its buttons are named mux_select10 for YES and mux_select11 for NO.
    for (int c = 1; c <= 4; ++c)
        mux_select[std::size_t(c - 1)] =
            options<2>(muxRow, QStringLiteral("CH%1").arg(c), QStringLiteral("mux_select%1").arg(c), {"YES", "NO"});
    grid->addLayout(muxRow, row++, 0, 1, 2);
    mux_ts_rate = edit(QStringLiteral("mux_ts_rate"), 0, QStringLiteral("0"));
    grid->addWidget(label(QStringLiteral("Total BitRate(kbps)")), row, 0);
    grid->addWidget(mux_ts_rate, row++, 1);
    grid->setRowStretch(row, 1);
    frm.frame.PageLayout(QStringLiteral("TabSheet1"))->addWidget(pub);
    // org_net_id was set through the reference argument of orgNetIdGroup above; this line cannot
    // move ahead of that call.
    org_net_id->OnKeyPress = [this](QChar& key) { org_net_idKeyPress(key); };

    for (int channel = 1; channel <= 4; ++channel)
        BuildEncoderChannel(channel);
    // This call creates d_org_net_id, which the next line needs.
    BuildEncoderChannel(0);
    d_org_net_id->OnKeyPress = [this](QChar& key) { d_org_net_idKeyPress(key); };
    // Initial values first, handlers afterwards, so the starting choices
    // (Layer1, 128Kbps, Single Audio) do not run the interlocks.
    for (int channel = 0; channel <= 4; ++channel)
        WireEncoderChannel(channel);
    WatchEncoderFields();
}

// Tells Values which controls belong to which field number. Senders ask for a value by the same
// number, as SendSdtInsertFlag does with 17, so a number changed here must be changed there too.
void Mpeg2EncoderPage::WatchEncoderFields() {
    // Turns a group of any size into a list of plain widgets, so that groups of two, three or four
    // buttons and single edits fit the same table.
    auto buttons = [](const auto& group) {
        std::vector<QWidget*> out(group.begin(), group.end());
        return out;
    };
    for (int c = 0; c <= 4; ++c) {
        const EncoderChannel& ch = EncoderChannels[std::size_t(c)];
        // The gaps in the numbering are deliberate to keep: 17, 18, 20 and 25 belong to the whole
        // device and are registered in the loop below, while 19, 22 and 23 are not registered in
        // this method.
        const std::pair<int, std::vector<QWidget*>> fields[] = {
            {0, buttons(ch.v_standard)},      {1, buttons(ch.audio_samp_rate)}, {2, buttons(ch.gop)},
            {3, {ch.luminance}},              {4, {ch.contrast}},               {5, {ch.chroma}},
            {6, {ch.hue}},                    {7, {ch.resolution}},             {8, buttons(ch.aud_lay)},
            {9, buttons(ch.audio_rate)},      {10, {ch.chan__ts_rate}},         {11, buttons(ch.audio_mode)},
            {12, {ch.pmt_pid}},               {13, {ch.v_pid}},                 {14, {ch.au_pid}},
            {15, {ch.pcr_pid}},               {16, {ch.p_name}},                {21, {ch.provide}},
            {24, {ch.Program_id}},
        };
        // A group is registered button by button, each under the same field number; gop, for
        // instance, makes four calls with field 2.
        for (const auto& [field, controls] : fields)
            for (QWidget* control : controls)
                Values.Watch(ChannelField(c, field), {control});
    }
    // false registers the controls of the public page, true those of the single page. The flag is
    // part of the field's key, so the two devices' values stay apart although the numbers are the
    // same.
    for (const bool single : {false, true}) {
        const auto& sdt = single ? d_std_in : std_in;
        Values.Watch(EncoderField(single, 17), {sdt[0], sdt[1]});
        Values.Watch(EncoderField(single, 18), {single ? d_mux_ts_rate : mux_ts_rate});
        Values.Watch(EncoderField(single, 20), {single ? d_TS_ID : TS_ID});
        Values.Watch(EncoderField(single, 25), {single ? d_org_net_id : org_net_id});
    }
    // MuxBit takes the channel number from 1, while the array index is one lower. Both buttons are
    // registered, since choosing NO is as much a choice as YES.
    for (int c = 1; c <= 4; ++c)
        Values.Watch(MuxBit(c), {mux_select[std::size_t(c - 1)][0], mux_select[std::size_t(c - 1)][1]});
}

// Shows the group on both pages, whichever encoder is connected, so the controls must have been
// built. Calling it again changes nothing further.
void Mpeg2EncoderPage::EnableOrgNetId() {
    OrgNetIdEnabled = 1;
    OrgNetIdGroup->show();
    DOrgNetIdGroup->show();
}
