// The low-rate encoder's channel tabs: the 70-byte channel blocks read into
// the controls and sent back, and the encoder's program nodes of the
// multiplexer tree.
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "common/DecimalText.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <array>
#include <exception>
#include <QBoxLayout>

#include <functional>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/LowRateEncoderValues.h"
#include "common/IPEdit.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/MaskEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// List position p is standard code p + 1, so PAL_M at position 3 is code 4. Code 0 is Auto and has
// no entry; a new name in the middle would shift the codes after it.
const QStringList kStandards{"NTSC_M", "NTSC_M_J", "NTSC_4_43", "PAL_M",  "PAL_B",  "PAL_D",
                             "PAL_G",  "PAL_H",    "PAL_I",     "PAL_N",  "PAL_60", "PAL_NC"};
// List position p is resolution code 7 - p.
const QStringList kResolutions{"176*144", "176*288", "320*288", "352*288", "640*576", "704*576", "720*576"};
// In both aspect lists position p is code p + 1, but a code means something different in each: 3
// is 16:9 for MPEG2 and 10:1 for MPEG4. The list must therefore fit the coding format before an
// entry is selected.
const QStringList kMpeg2Aspects{"1:1", "4:3", "16:9", "2.21:1"};
const QStringList kMpeg4Aspects{"1:1", "12:1", "10:1", "16:1", "40:33"};
// The position is the code itself, without an offset: 128kps is code 7. The loops over the audio
// rates count to 14, the length of this table.
const char* const kAudioRates[] = {"32kps",  "48kps",  "56kps",  "64kps",  "80kps",  "96kps",  "112kps",
                                   "128kps", "160kps", "192kps", "224kps", "256kps", "320kps", "384kps"};
// One name character per entry of kAudioRates, in the same order. The last is the digit 0, so
// channel 2's 384kps button is named g4e20.
const char kAudioRateNames[] = "NOPQRSTUVWXYZ0";
// The codes of MP2, AC3 and AAC, in the order of their buttons. They are not consecutive, so
// reading searches the table for the code and sending looks it up by button.
constexpr int kAudioFormats[] = {2, 4, 8};
// Subtracting from 7 converts both ways: code 7 is position 0 (176*144), and position 6 (720*576)
// is code 1.
constexpr int kResolutionCodes = 7;
// By channel, [n - 1]. The numbers follow no even step, so they are listed rather than computed.
const char* const kGopGroups[] = {"GroupBox115", "GroupBox126", "GroupBox134", "GroupBox142"};
// Channel n's picture bars are ScrollBar35 + 4 (n - 1) .. + 3.
constexpr int kFirstPictureBar = 35;

// The index of the checked button, -1 for none.
template <std::size_t N>
int checkedIndex(const std::array<plat::TRadioButton*, N>& group) {
    // The first checked button wins; the pointers are followed unchecked, so the whole group must
    // have been built.
    for (std::size_t i = 0; i < N; ++i)
        if (group[i]->Checked())
            return int(i);
    // Callers pass this through a check before they add an offset or index a table with it.
    return -1;
}

// A position outside the list leaves the box as it was, so a device code with no entry does not
// clear the selection. The code itself is kept in Values and still goes back unchanged.
void selectItem(plat::TComboBox* box, int item) {
    if (item >= 0 && item < box->Items.Count())
        box->SetItemIndex(item);
}

} // namespace

// Builds the four channel tabs, then the common tab, then the multiplexer and network tabs. The
// order matters: WatchChannelFields needs the channel, input interface and common controls, the
// network tab needs the boxes of MuxPrograms, and ConnectControlHandlers comes last, when the
// controls it wires exist.
LowRateEncoderPage::LowRateEncoderPage(const PageServices& f) : DevicePage(f) {
    PageControl10 = Named(new plat::TPageControl, "PageControl10");
    auto* encoderTabs = new plat::TPageControl;
    for (int n = 1; n <= 4; ++n) {
        LowRateChannel& ch = Channels[std::size_t(n - 1)];
        const auto name = [n](const char* prefix, const char* suffix) {
            return QStringLiteral("%1%2%3").arg(QString::fromLatin1(prefix)).arg(n).arg(QString::fromLatin1(suffix));
        };
        // The boxes, edits and buttons are made without a parent; adding them to a layout hands
        // them to the widget that layout belongs to.
        const auto list = [&](const char* suffix, const QStringList& items) {
            auto* box = new plat::TComboBox;
            box->setObjectName(name("g4e", suffix));
            box->Items.AddStrings(items);
            box->SetStyle(plat::TComboBox::csDropDownList);
            return box;
        };
        // With n = 1 and suffix A the name is g4e1A, the stem the handler names use too.
        const auto edit = [&](const char* suffix) {
            auto* e = new plat::TEdit;
            e->setObjectName(name("g4e", suffix));
            return e;
        };
        // A radio group in a box of its own, so its buttons exclude each other only.
        const auto group = [&](const QString& caption, QGridLayout* grid, int row) {
            // Only the layout is returned; a caller that needs the box gets it back through
            // parentWidget().
            auto* box = new QGroupBox(caption);
            auto* layout = new QHBoxLayout(box);
            grid->addWidget(box, row, 0, 1, 2);
            return layout;
        };
        const auto radio = [&](QHBoxLayout* layout, const char* prefix, const char* suffix, const QString& caption) {
            auto* b = new plat::TRadioButton(caption);
            b->setObjectName(name(prefix, suffix));
            layout->addWidget(b);
            return b;
        };

        auto* tab = new QWidget;
        auto* columns = new QHBoxLayout(tab);
        auto* video = new QGroupBox(QStringLiteral("Video"));
        auto* v = new QGridLayout(video);
        ch.standard = list("1", kStandards);
        ch.autoStandard = new plat::TCheckBox(QStringLiteral("Auto"));
        ch.autoStandard->setObjectName(name("g4e", "2"));
        // Hidden, yet still in use: it holds standard code 0, which the list cannot show, from
        // reading to sending.
        ch.autoStandard->setVisible(false);
        ch.resolution = list("5", kResolutions);
        ch.rate = list("8", lowrate::RateItems());
        // Starts with the MPEG-2 aspects; FillAspectList swaps the contents when the format
        // changes.
        ch.aspect = list("9", kMpeg2Aspects);
        int row = 0;
        for (auto [caption, control] : {std::pair{"Video type", static_cast<QWidget*>(ch.standard)},
                                        {"distinguishability", ch.resolution},
                                        {"Output BitRate", ch.rate},
                                        {"aspect ratio", ch.aspect}}) {
            v->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
            v->addWidget(control, row++, 1);
        }
        // The hidden box keeps a grid row of its own, so the rows below do not depend on whether
        // it shows.
        v->addWidget(ch.autoStandard, row++, 1);
        QHBoxLayout* coding = group(QStringLiteral("Coding format"), v, row++);
        ch.mpeg2 = radio(coding, "g4e", "3", QStringLiteral("MPEG2"));
        ch.mpeg4 = radio(coding, "g4e", "4", QStringLiteral("MPEG4"));
        QHBoxLayout* mode = group(QStringLiteral("Bit mode"), v, row++);
        ch.cbr = radio(mode, "g4e", "6", QStringLiteral("CBR"));
        ch.vbr = radio(mode, "g4e", "7", QStringLiteral("VBR"));
        QHBoxLayout* gop = group(QStringLiteral("GOP Stuctute"), v, row++);
        // The box is kept because CodingFormatClick disables the whole GOP choice for MPEG4.
        ch.gopGroup = Named(static_cast<QGroupBox*>(gop->parentWidget()), kGopGroups[n - 1]);
        // Button i stands for GOP code i + 1, so IBBP is code 3.
        const char* const gopNames[] = {"E", "F", "G", "GOP"};
        const char* const gopCaptions[] = {"IP", "IBP", "IBBP", "IBBBP"};
        for (int i = 0; i < 4; ++i)
            ch.gop[std::size_t(i)] = radio(gop, "g4e", gopNames[i], QString::fromLatin1(gopCaptions[i]));
        // The picture values, each an edit with its scroll bar.
        ch.pictureGroup = new QGroupBox(QStringLiteral("Picture"));
        // Channel 4's group alone gets a name. It is the one scvbsClick and ssdiClick switch on
        // and off.
        if (n == 4)
            Named(ch.pictureGroup, "GroupBox143");
        auto* pictureGrid = new QGridLayout(ch.pictureGroup);
        const char* const pictureNames[] = {"A", "B", "C", "D"};
        const char* const pictureCaptions[] = {"Brightness", "Contrast", "Saturation", "Video Hue"};
        for (int i = 0; i < 4; ++i) {
            ch.picture[std::size_t(i)] = edit(pictureNames[i]);
            auto* bar = new plat::TScrollBar(Qt::Horizontal);
            // Channel 3's saturation bar is 35 + 4 * 2 + 2 = 45, matching ScrollBar45Scroll, which
            // passes (3, 2).
            bar->setObjectName(QStringLiteral("ScrollBar%1").arg(kFirstPictureBar + 4 * (n - 1) + i));
            // The hue runs on both sides of 0, the other three from 0 to 255. Both ranges have 256
            // steps, as many as one byte can hold.
            if (i == 3)
                bar->SetRange(-127, 128);
            else
                bar->SetRange(0, 255);
            ch.pictureBar[std::size_t(i)] = bar;
            pictureGrid->addWidget(new QLabel(QString::fromLatin1(pictureCaptions[i])), i, 0);
            pictureGrid->addWidget(bar, i, 1);
            pictureGrid->addWidget(ch.picture[std::size_t(i)], i, 2);
        }
        v->addWidget(ch.pictureGroup, row++, 0, 1, 2);
        columns->addWidget(video);

        auto* audio = new QGroupBox(QStringLiteral("Audio"));
        auto* a = new QGridLayout(audio);
        QHBoxLayout* format = group(QStringLiteral("Audio format"), a, 0);
        const char* const formatNames[] = {"H", "I", "J"};
        const char* const formatCaptions[] = {"MP2", "AC3", "AAC"};
        // The button order must stay that of kAudioFormats, which turns the button's index into
        // the code.
        for (int i = 0; i < 3; ++i)
            ch.audioFormat[std::size_t(i)] = radio(format, "g4e", formatNames[i], QString::fromLatin1(formatCaptions[i]));
        auto* rates = new QGroupBox(QStringLiteral("Audio bit rate"));
        auto* rateGrid = new QGridLayout(rates);
        // Rows of four: the last button, i = 13, lands in row 3, column 1.
        for (int i = 0; i < 14; ++i) {
            auto* b = new plat::TRadioButton(QString::fromLatin1(kAudioRates[i]));
            // The one-character QByteArray supplies the terminating zero that a bare character
            // lacks. It lives until the end of the statement, long enough for name() to copy it.
            b->setObjectName(name("g4e", QByteArray(1, kAudioRateNames[i]).constData()));
            rateGrid->addWidget(b, i / 4, i % 4);
            ch.audioRate[std::size_t(i)] = b;
        }
        a->addWidget(rates, 1, 0, 1, 2);
        a->setRowStretch(2, 1);
        columns->addWidget(audio);

        auto* system = new QGroupBox(QStringLiteral("System"));
        auto* s = new QGridLayout(system);
        ch.name = edit("name");
        ch.provide = edit("provide");
        ch.no = edit("no");
        ch.pmt = edit("pmt");
        ch.video = edit("video");
        ch.pcr = edit("pcr");
        ch.audio = edit("audio");
        // The counter starts again, as the System box has a grid of its own.
        row = 0;
        // The rows follow fields 14 to 20 of the channel text, PCR before audio.
        for (auto [caption, control] : {std::pair{"Program name", ch.name},
                                        {"Provide", ch.provide},
                                        {"Program number", ch.no},
                                        {"PMT PID", ch.pmt},
                                        {"Video PID", ch.video},
                                        {"PCR PID", ch.pcr},
                                        {"Audio PID", ch.audio}}) {
            s->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
            s->addWidget(control, row++, 1);
        }
        QHBoxLayout* output = group(QStringLiteral("Output"), s, row++);
        // The output buttons carry the prefix p4e instead of g4e, the reason radio() takes the
        // prefix as an argument.
        ch.outputOn = radio(output, "p4e", "ena_out1", QStringLiteral("enable"));
        ch.outputOff = radio(output, "p4e", "ena_out2", QStringLiteral("disable"));
        s->setRowStretch(row, 1);
        columns->addWidget(system);
        // The input choice belongs to channel 4 alone. It starts disabled and is enabled when a
        // read finds hardware version 30 or above.
        if (n == 4) {
            GroupBox166 = Named(new QGroupBox(QStringLiteral("input interface")), "GroupBox166");
            auto* inputs = new QHBoxLayout(GroupBox166);
            scvbs = Named(new plat::TRadioButton(QStringLiteral("CVBS")), "scvbs");
            ssdi = Named(new plat::TRadioButton(QStringLiteral("SDI")), "ssdi");
            inputs->addWidget(scvbs);
            inputs->addWidget(ssdi);
            GroupBox166->setEnabled(false);
            // Below the picture values, on a row of the video column's own.
            v->addWidget(GroupBox166, v->rowCount(), 0, 1, 2);
        }
        encoderTabs->addTab(tab, QStringLiteral("Encoder CH%1").arg(n));
    }
    PageControl10->OnChange = [this] { frm.text.Guarded([this] { PageControl10Change(); }); };

    // "Common": the settings of the whole output stream.
    TabSheet59 = Named(new QWidget, "TabSheet59");
    auto* common = new QGridLayout(TabSheet59);
    g4ertsid = Named(new plat::TEdit, "g4ertsid");
    g4enetid = Named(new plat::TEdit, "g4enetid");
    g4eraten = Named(new plat::TEdit, "g4eraten");
    g4erate = Named(new plat::TComboBox, "g4erate");
    // Entry p is (p + 1) * 54000, which the read relies on when it divides the rate by 54000 to
    // find the entry.
    g4erate->Items.AddStrings({"54000", "108000"});
    g4erate->SetStyle(plat::TComboBox::csDropDownList);
    int commonRow = 0;
    // The cast in the first pair sets the common type to QWidget*, as edits and a combo box share
    // this list. The two rows named Rate are alternatives: the hardware version decides which
    // control shows.
    for (auto [caption, control] : {std::pair{"TS ID", static_cast<QWidget*>(g4ertsid)},
                                    {"Org net ID", g4enetid},
                                    {"Rate", g4erate},
                                    {"Rate", g4eraten}}) {
        common->addWidget(new QLabel(QString::fromLatin1(caption)), commonRow, 0);
        common->addWidget(control, commonRow++, 1);
    }
    GroupBox117 = Named(new QGroupBox(QStringLiteral("SamplingFreq")), "GroupBox117");
    auto* samplingRow = new QHBoxLayout(GroupBox117);
    g4eK = Named(new plat::TRadioButton(QStringLiteral("32KHz")), "g4eK");
    g4eL = Named(new plat::TRadioButton(QStringLiteral("44.1KHz")), "g4eL");
    g4eM = Named(new plat::TRadioButton(QStringLiteral("48KHz")), "g4eM");
    for (plat::TRadioButton* b : {g4eK, g4eL, g4eM})
        samplingRow->addWidget(b);
    g4eM->SetChecked(true);
    common->addWidget(GroupBox117, commonRow++, 0, 1, 2);
    common->setRowStretch(commonRow, 1);
    encoderTabs->addTab(TabSheet59, QStringLiteral("Common"));
    PageControl10->addTab(encoderTabs, QStringLiteral("Encoder"));
    // Called only now because the watch list includes the common controls and channel 4's input
    // buttons as well as the channel fields.
    WatchChannelFields();

    // "Multiplexer" (its tabs are the multiplexer page's) and "TS over
    // IP": the network settings, made by their subsystem, moved in.
    MuxPrograms& mux = frm.parts.mux();
    TabSheet54 = Named(new QWidget, "TabSheet54");
    new QVBoxLayout(TabSheet54);
    PageControl10->addTab(TabSheet54, QStringLiteral("Multiplexer"));
    TabSheet75 = Named(new QWidget, "TabSheet75");
    auto* netColumn = new QVBoxLayout(TabSheet75);
    // Moves the whole box around the IP control, with everything in it. MuxPrograms must have
    // built it by now, since the pointer is followed without a test.
    netColumn->addWidget(mux.EncoderNet.ip->parentWidget());
    netColumn->addStretch(1);
    PageControl10->addTab(TabSheet75, QStringLiteral("TS over IP"));
    frm.frame.PageLayout(QStringLiteral("TabSheet52"))->insertWidget(0, PageControl10);
    // Last, so that each control the handlers are hung on has been made.
    ConnectControlHandlers();
}

// ---- Exchanges

void LowRateEncoderPage::ReadLowRateEncoderChannelText(int channel, QString& text) {
    // Besides the decoded text it keeps the raw block, from which ApplyChannelText later takes the
    // bytes of the two names.
    const QByteArray block =
        Exchange(lowrate::ChannelReadRequest(channel), lowrate::kChannelBlockBytes, true, DataRead::Plain);
    ChannelBlocks[std::size_t(channel - 1)] = block;
    text = lowrate::ChannelText(block);
}

// Returns 0 when the encoder replied and 1 when it did not. The reply's contents are not looked
// at.
int LowRateEncoderPage::WriteLowRateEncoderChannel(int channel, const QString& text) {
    // The device's own name bytes go along with the text, so that a name left alone need not pass
    // through an edit's text.
    SendFrame(lowrate::ChannelSetFrame(channel, text, DeviceNames(channel)));
    DeviceLink::DeviceBlock block;
    return frm.link.ReadDeviceReplyLong(0, 8, block) ? 0 : 1;
}

// ---- The tabs from the device

void LowRateEncoderPage::FillAspectList(LowRateChannel& ch, bool mpeg4) {
    // Refilling does not choose an entry; the callers do that next, CodingFormatClick the first
    // one and ApplyChannelText the device's.
    ch.aspect->Items.Clear();
    ch.aspect->Items.AddStrings(mpeg4 ? kMpeg4Aspects : kMpeg2Aspects);
}

// Field numbers stay below 100, so channels cannot collide: channel 3, field 14 is 314.
int LowRateEncoderPage::ChannelFieldKey(int channel, int field) {
    return 100 * channel + field;
}

// Ties each value key to the controls that can change it. Picture values (8 to 11) and the program
// number (16) are not watched: they go out as their edits show them.
void LowRateEncoderPage::WatchChannelFields() {
    for (int channel = 1; channel <= 4; ++channel) {
        const LowRateChannel& ch = Channels[std::size_t(channel - 1)];
        const auto key = [channel](int field) { return ChannelFieldKey(channel, field); };
        // One value, two controls: Auto is code 0 and the list gives the other codes, so a change
        // in either counts as a change of field 1.
        Values.Watch(key(1), {ch.autoStandard, ch.standard});
        Values.Watch(key(2), {ch.mpeg2, ch.mpeg4});
        Values.Watch(key(3), {ch.rate});
        Values.Watch(key(4), {ch.resolution});
        Values.Watch(key(5), {ch.vbr, ch.cbr});
        Values.Watch(key(6), {ch.gop[0], ch.gop[1], ch.gop[2], ch.gop[3]});
        Values.Watch(key(7), {ch.aspect});
        Values.Watch(key(12), {ch.audioFormat[0], ch.audioFormat[1], ch.audioFormat[2]});
        // The fourteen buttons are passed one at a time, all under the channel's one key for field
        // 13.
        for (plat::TRadioButton* b : ch.audioRate)
            Values.Watch(key(13), {b});
        Values.Watch(key(21), {ch.outputOn, ch.outputOff});
        Values.Watch(key(14), {ch.name});
        Values.Watch(key(15), {ch.provide});
        // The PIDs: the edits show them whole; the record keeps only
        // whether the operator typed them, for the range check.
        Values.Watch(key(17), {ch.pmt});
        Values.Watch(key(18), {ch.video});
        Values.Watch(key(19), {ch.pcr});
        Values.Watch(key(20), {ch.audio});
    }
    Values.Watch(kTsId, {g4ertsid});
    Values.Watch(kNetworkId, {g4enetid});
    // Only one of the two rate controls shows at a time, but both stand for the same value.
    Values.Watch(kTsRate, {g4erate, g4eraten});
    Values.Watch(kSampling, {g4eK, g4eL, g4eM});
    Values.Watch(kInputInterface, {scvbs, ssdi});
}

// Stores the device's values first and then fills the controls, all within the life of one
// Filling. Fields are numbered from 1, so field n is f[n - 1].
void LowRateEncoderPage::ApplyChannelText(int channel, const QString& text) {
    LowRateChannel& ch = Channels[std::size_t(channel - 1)];
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    // Tested before anything is stored or shown, so a short text leaves this channel's tab as it
    // was.
    if (f.size() < lowrate::kChannelFields)
        throw plat::SocketError(plat::SocketError::Kind::Other, "channel values incomplete");
    // toInt() gives 0 for a text that is no number, so such a field takes the path of code 0
    // below.
    const auto number = [&f](int field) { return f[field - 1].toInt(); };
    // The device's numbers, each sent back as they came while its control
    // is left alone, whatever the control can show of it.
    const DeviceValues::Filling fill(Values);
    // A field whose text does not parse is not taken over, so no made-up 0 is recorded as the
    // device's value.
    for (int field : kNumberFields) {
        bool ok = false;
        qint64 v = f[field - 1].toLongLong(&ok);
        // The rate comes as Mbit/s, its code times 0.125.
        if (field == 3) {
            // For 1.125 Mbit/s the thousandths are 1125, and 1125 / 125 gives code 9. A rate of
            // 1.1 leaves 1100 % 125 = 100, matches no code and is not taken.
            const std::optional<qint64> thousandths = ScaledDecimal(f[2], 3);
            ok = thousandths && *thousandths % 125 == 0;
            v = ok ? *thousandths / 125 : 0;
        }
        if (ok)
            Values.Take(ChannelFieldKey(channel, field), v);
    }
    // The names as bytes: no text of the edits holds every byte a device
    // may send. Only a text made from the block read is the device's.
    const QByteArray& block = ChannelBlocks[std::size_t(channel - 1)];
    // Decoding the kept block again and comparing proves that it belongs to this text. Otherwise
    // the names of an earlier read could be sent as the device's own.
    const bool fromBlock = block.size() == lowrate::kChannelBlockBytes && lowrate::ChannelText(block) == text;
    // Without a matching block the old bytes are dropped, and sending uses the names in the edits.
    for (auto [field, at] : {std::pair{14, lowrate::kNameAt}, std::pair{15, lowrate::kProviderAt}}) {
        if (fromBlock)
            Values.TakeBytes(ChannelFieldKey(channel, field), block.mid(at, lowrate::kNameBytes));
        else
            Values.Forget(ChannelFieldKey(channel, field));
    }
    // Fields 17 to 20 are PIDs in hex: 0100 is taken as 256. An unreadable one is forgotten, so
    // that no PID of an earlier read stands in for it.
    for (int field = 17; field <= 20; ++field) {
        bool ok = false;
        const qint64 pid = f[field - 1].toLongLong(&ok, 16);
        if (ok)
            Values.Take(ChannelFieldKey(channel, field), pid);
        else
            Values.Forget(ChannelFieldKey(channel, field));
    }
    // Code 0 checks Auto and leaves the list where it was; code 4 unchecks it and selects position
    // 3, PAL_M.
    const int standard = number(1);
    ch.autoStandard->SetChecked(standard == 0);
    if (standard > 0)
        selectItem(ch.standard, standard - 1);
    // Any code other than 0 shows as MPEG4.
    const bool mpeg4 = number(2) != 0;
    (mpeg4 ? ch.mpeg4 : ch.mpeg2)->SetChecked(true);
    // Must come before the aspect is selected below, since the same code means another ratio in
    // the other format's list.
    FillAspectList(ch, mpeg4);
    selectItem(ch.rate, lowrate::RatePosition(f[2]));
    // Code 0 would give position 7, one past the list, and selectItem leaves the box alone.
    selectItem(ch.resolution, kResolutionCodes - number(4));
    (number(5) == 0 ? ch.vbr : ch.cbr)->SetChecked(true);
    // Code 0 becomes -1 here, which selectItem ignores.
    selectItem(ch.aspect, number(7) - 1);
    // A code outside 1 to 4 has no button, so the group keeps its state.
    if (const int gop = number(6); gop >= 1 && gop <= 4)
        ch.gop[std::size_t(gop - 1)]->SetChecked(true);
    // Fields 8 to 11, in the order brightness, contrast, saturation, hue.
    for (int i = 0; i < 4; ++i)
        ch.picture[std::size_t(i)]->SetText(f[7 + i]);
    // A code other than 2, 4 or 8 matches no button and changes nothing on the tab.
    for (int i = 0; i < 3; ++i)
        if (number(12) == kAudioFormats[i])
            ch.audioFormat[std::size_t(i)]->SetChecked(true);
    if (const int rate = number(13); rate >= 0 && rate < 14)
        ch.audioRate[std::size_t(rate)]->SetChecked(true);
    ch.name->SetText(f[13]);
    ch.provide->SetText(f[14]);
    ch.no->SetText(f[15]);
    // Books the number so that a later edit cannot choose it for another program. The slots were
    // emptied once, before channel 1, so the four numbers add up.
    frm.parts.mux().TakeOutputProgramNumber(f[15]);
    ch.pmt->SetText(f[16]);
    ch.video->SetText(f[17]);
    ch.pcr->SetText(f[18]);
    ch.audio->SetText(f[19]);
    // Takes fields 17 to 20 in one step, as the channel's output PIDs; PidEditExit later adds and
    // removes single ones.
    frm.parts.mux().AddOutputPids(channel, f.mid(16, 4));
    (number(21) == 1 ? ch.outputOn : ch.outputOff)->SetChecked(true);
}

// Only exchanges, no controls: the tabs are not touched until all four texts are in.
void LowRateEncoderPage::ReadLowRateEncoderChannelTexts(std::array<QString, 4>& texts) {
    for (int channel = 1; channel <= 4; ++channel)
        ReadLowRateEncoderChannelText(channel, texts[std::size_t(channel - 1)]);
}

// Starts the program-number slots afresh and then applies the channels in order, each booking its
// own number and PIDs.
void LowRateEncoderPage::ApplyLowRateEncoderChannels(const std::array<QString, 4>& texts) {
    // All forty slots go back to the free mark 0. Without this, numbers from an earlier read would
    // still count as taken and refuse the operator's choice.
    frm.state.OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));
    // Lives to the end of the function, so one batch spans the settings writes of all four
    // channels.
    const plat::IniBatch batch(frm.store.SettingsPath);
    for (int channel = 1; channel <= 4; ++channel)
        ApplyChannelText(channel, texts[std::size_t(channel - 1)]);
}

// Reading is finished before applying begins, so an exchange that throws halfway leaves the tabs
// with their old values.
void LowRateEncoderPage::ReadLowRateEncoderChannel() {
    std::array<QString, 4> texts;
    ReadLowRateEncoderChannelTexts(texts);
    ApplyLowRateEncoderChannels(texts);
}

// ---- The tabs to the device

std::array<std::optional<QByteArray>, 2> LowRateEncoderPage::DeviceNames(int channel) const {
    // A name has no bytes here once the operator has changed it, or when the read could not match
    // its block; the frame then has only the text to go by.
    return {Values.UntouchedBytes(ChannelFieldKey(channel, 14)), Values.UntouchedBytes(ChannelFieldKey(channel, 15))};
}

// The inverse of ApplyChannelText: 21 fields in the same order, each ended by a semicolon. Moving
// one here means moving it there, and in the field numbers of the watch list.
QString LowRateEncoderPage::LowRateChannelText(int channel) const {
    const LowRateChannel& ch = Channels[std::size_t(channel - 1)];
    const QString prefix = QStringLiteral("channel %1 ").arg(channel);
    const auto item = [&](plat::TComboBox* box, const char* what) {
        // A list without a selection is refused with its channel and field named, rather than
        // letting position -1 turn into a code.
        if (box->ItemIndex() < 0)
            throw frames::BadValue(prefix + QString::fromLatin1(what), box->Text());
        return box->ItemIndex();
    };
    // A group without a checked button gives no field: no number.
    const auto checked = [&](int index, const char* what) {
        // The last argument marks the case as no number. SendLowRateEncoderChannels treats it
        // differently from a list without a choice: the channels before it are still sent.
        if (index < 0)
            throw frames::BadValue(prefix + QString::fromLatin1(what), QString(), true);
        return index;
    };
    // A field left alone goes as the device sent it; only a changed one is
    // taken from its control, and refused when the control holds no choice.
    const auto sent = [&](int field, const std::function<qint64()>& fromControl) {
        return QString::number(Values.Sent(ChannelFieldKey(channel, field), fromControl));
    };
    QStringList f;
    // Auto goes before the list, whose selection may be left over from another standard.
    f << sent(1, [&] { return ch.autoStandard->Checked() ? 0 : item(ch.standard, "video standard") + 1; });
    f << sent(2, [&] { return checked(ch.mpeg2->Checked() ? 0 : ch.mpeg4->Checked() ? 1 : -1, "coding format"); });
    // List position 0 is code 8, which at 0.125 Mbit/s a step is 1 Mbit/s.
    f << sent(3, [&] { return item(ch.rate, "bit rate") + 8; });
    f << sent(4, [&] { return kResolutionCodes - item(ch.resolution, "resolution"); });
    f << sent(5, [&] { return checked(ch.vbr->Checked() ? 0 : ch.cbr->Checked() ? 1 : -1, "bit mode"); });
    // The check comes before the + 1; the other way round, no checked button (-1) would go out as
    // code 0.
    f << sent(6, [&] { return checked(checkedIndex(ch.gop), "GOP") + 1; });
    f << sent(7, [&] { return item(ch.aspect, "aspect ratio") + 1; });
    for (plat::TEdit* e : ch.picture)
        f << e->Text();
    // checked() throws before the table is indexed, so -1 never reaches kAudioFormats. AC3, button
    // 1, gives code 4.
    f << sent(12, [&] { return kAudioFormats[checked(checkedIndex(ch.audioFormat), "audio format")]; });
    f << sent(13, [&] { return checked(checkedIndex(ch.audioRate), "audio bit rate"); });
    // Fields 14 to 20 as the edits show them, PCR before audio as in the read.
    for (plat::TEdit* e : {ch.name, ch.provide, ch.no, ch.pmt, ch.video, ch.pcr, ch.audio})
        f << e->Text();
    f << sent(21, [&] { return checked(ch.outputOn->Checked() ? 1 : ch.outputOff->Checked() ? 0 : -1, "output"); });
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

// Three passes: the PID range of all channels, a trial build of their frames, then the sending.
// Returns false when a check refused the settings and nothing was sent; an unanswered channel is
// only noted.
bool LowRateEncoderPage::SendLowRateEncoderChannels() {
    // The range is the operator's to keep: a PID the device sent goes back
    // as it came.
    for (int channel = 1; channel <= 4; ++channel) {
        const LowRateChannel& ch = Channels[std::size_t(channel - 1)];
        // In field order, so that 17 + i is the key of the edit at i. PidEdits has audio before
        // PCR and would not fit here.
        const plat::TEdit* const pids[] = {ch.pmt, ch.video, ch.pcr, ch.audio};
        for (int i = 0; i < 4; ++i)
            if (Values.Typed(ChannelFieldKey(channel, 17 + i)) && IsPidOutOfRange(pids[i]->Text())) {
                frm.text.Say(QStringLiteral("PID scope(from 0x0020 to 0x1FFE)"),
                        QStringLiteral("PID 取值范围：0x0020至0x1FFE！"));
                return false;
            }
    }
    // Every channel's frame made before the first goes out: a value too large
    // for its field refuses all four. A text that is no number ends the
    // send on its exception path after the channels before it have gone
    // out. The TS parameters have gone out before, and the steps after go on.
    std::array<QString, 4> texts;
    // How many channels may go out. If channel 3 has no GOP button checked this stays 2: channels
    // 1 and 2 are sent, and then the exception goes on.
    int channels = 0;
    // Kept aside so that the build ends normally and the sending below can still run before it is
    // thrown again.
    std::exception_ptr noNumber;
    // The returned array is empty on purpose: what counts is whether there is a result, not what
    // it holds.
    const std::optional<QByteArray> checkedAll = BuiltFitting(
        [&] {
            for (int channel = 1; channel <= 4 && !noNumber; ++channel) {
                try {
                    texts[std::size_t(channel - 1)] = LowRateChannelText(channel);
                    // Built for its checks alone and dropped; WriteLowRateEncoderChannel makes the
                    // frame again from the same text.
                    lowrate::ChannelSetFrame(channel, texts[std::size_t(channel - 1)], DeviceNames(channel));
                    // Set only after the frame was built, so it covers nothing but channels that
                    // passed.
                    channels = channel;
                } catch (const frames::BadValue& e) {
                    // A value that does not fit goes on to BuiltFitting, which then gives no
                    // result, and no channel is sent.
                    if (!e.notNumber)
                        throw;
                    noNumber = std::current_exception();
                }
            }
            return QByteArray();
        },
        LeftOut(QStringLiteral("The channel settings were not sent."), QStringLiteral("通道设置未发送。")));
    if (!checkedAll)
        return false;
    // An unanswered channel does not hold up the next one; its name is collected for the end.
    for (int channel = 1; channel <= channels; ++channel)
        if (WriteLowRateEncoderChannel(channel, texts[std::size_t(channel - 1)]) != 0)
            Unanswered.Note(QStringLiteral("CH%1").arg(channel));
    // Thrown only after the good channels are out. It leaves SendLowRateEncoder as well, so its
    // later steps do not run.
    if (noNumber)
        std::rethrow_exception(noNumber);
    return true;
}

// Checks the PID edits, connects and then sends the settings in a fixed order: TS parameters,
// channels, command 0B, network, input interface. The PID check comes before connecting, so a
// refusal there costs no exchange.
void LowRateEncoderPage::SendLowRateEncoder(const QString& name) {
    if (CheckEncoderPidEdit() != 0)
        return;
    DisableSendButtons(false);
    // Without a connection no step is tried and no closing message is given.
    if (frm.link.ConnectTcpDevice(name) != 0)
        return;
    // A step the encoder leaves unanswered, or whose values are refused
    // with their message, does not stop the others.
    Unanswered.Clear();
    // First, as it reads the hardware version before it builds a frame: with no version known the
    // send ends before anything has gone out.
    SendLowRateEncoderTsParameters();
    SendLowRateEncoderChannels();
    if (frm.parts.devPages().encoderMuxPage().SendEncoderCommand0B() != 0)
        Unanswered.Note(QStringLiteral("command 0B"));
    frm.parts.devPages().encoderMuxPage().SendEncoderNetSettings();
    // A version that is no number (none read yet) ends the send on its
    // exception path.
    if (DecimalOrThrow(frm.tree.HardwareVersionText) >= 30 && SendEncoderInputInterface() != 0)
        Unanswered.Note(QStringLiteral("input interface"));
    // By now each step that went unanswered has left its name in Unanswered.
    SayFinish();
}

// Reads the channels, then the TS parameters, then the network, and puts EditEntryText in step
// with what the edits now show.
void LowRateEncoderPage::ReadLowRateEncoderPage() {
    // What an edit held before the read is no longer what it shows.
    EditEntryText.clear();
    // The channels come first; the TS parameters may end the read with an exception when no
    // version was received, and the channel tabs are filled by then.
    ReadLowRateEncoderChannel();
    ReadLowRateEncoderTsParameters();
    ReadLowRateEncoderNetwork();
    // The read booked what it put in the edit that still has the focus:
    // leaving that edit unchanged must not find its own PID or number taken.
    for (int channel = 1; channel <= 4; ++channel) {
        // PidEditExit and ProgramNumberExit treat EditEntryText as the booked value, so for the
        // focused edit it must be the text just read.
        plat::TEdit* number = Channels[std::size_t(channel - 1)].no;
        if (number->Focused())
            EditEntryText = number->Text();
        for (plat::TEdit* edit : PidEdits(channel))
            if (edit->Focused())
                EditEntryText = edit->Text();
    }
}

// ---- Transport-stream settings, input interface, network

void LowRateEncoderPage::ReadEncoderMuxTsConfig(QString& text) {
    // A refused header leaves the text as it was.
    if (const std::optional<QByteArray> data =
            RefusableExchange(lowrate::TsConfigRequest(), lowrate::kTsConfigBytes, DataRead::Plain))
        text = lowrate::TsConfigText(*data);
}

// Sends the frame and clears its answer from the connection.
void LowRateEncoderPage::SendEncoderMuxTsConfig(const QString& text) {
    SendFrame(lowrate::TsConfigFrame(text));
    frm.link.WaitMs(600);
    // The eight reply bytes are taken in two reads of four and not looked at. Left on the
    // connection, they would be read as the start of the next reply.
    frm.link.IdTCPClient.read(4);
    frm.link.IdTCPClient.read(4);
}

// The text has the TS ID, network ID, rate, sampling code and version as fields 1 to 5. The
// version is settled before the controls that depend on it.
void LowRateEncoderPage::ReadLowRateEncoderTsParameters() {
    QString text;
    ReadEncoderMuxTsConfig(text);
    // Fields past the text's end are empty: after a refused read the edits
    // show nothing and the version, no number, ends the read.
    auto f = [&text](int n) { return SettingsStore::GetField(text, QLatin1Char(';'), n); };
    // The device's values go back as they came while their controls are
    // left alone, a rate the list lacks and a sampling code no button
    // shows too; a refused read holds none.
    const DeviceValues::Filling fill(Values);
    // The keys serve as field numbers too, as f(key) shows, so their values are tied to the order
    // of the text. The two IDs are hex, the rate and the sampling code decimal.
    for (auto [key, base] : {std::pair{kTsId, 16}, {kNetworkId, 16}, {kTsRate, 10}, {kSampling, 10}}) {
        bool ok = false;
        const qint64 v = f(key).toLongLong(&ok, base);
        if (ok)
            Values.Take(key, v);
        else
            Values.Forget(key);
    }
    // The interface byte is read only from version 30 on. Dropping the old one first keeps a byte
    // of an earlier read from being sent back as this device's.
    Values.Forget(kInputInterface);
    g4ertsid->SetText(f(1));
    g4enetid->SetText(f(2));
    // The first two characters of the version field. The text is kept for the send, which picks
    // the rate control and the input interface step by it.
    frm.tree.HardwareVersionText = f(5).left(2);
    // Throws for an empty or unreadable version, so nothing below runs with a guessed one.
    const qint64 version = DecimalOrThrow(frm.tree.HardwareVersionText);
    // The two conditions are opposites, so exactly one rate control is made visible.
    g4eraten->setVisible(version > 22);
    g4erate->setVisible(version <= 22);
    // In the list, 108000 / 54000 - 1 selects entry 1. A rate below 54000 gives -1 and leaves the
    // selection alone; the exact rate stays in Values either way.
    if (version > 22)
        g4eraten->SetText(f(3));
    else
        selectItem(g4erate, f(3).toInt() / 54000 - 1);
    // Version 24 is the one for which the Multiplexer tab is hidden; later versions show it again.
    PageControl10->SetTabVisible(TabSheet54, version != 24);
    GroupBox166->setEnabled(version >= 30);
    if (version >= 30)
        ReadEncoderInputInterface();
    // Codes 7, 8 and 9 are the indexes 0, 1 and 2 of the three buttons. Any other code leaves them
    // unchanged.
    const int sampling = f(4).toInt();
    if (sampling >= 7 && sampling <= 9)
        std::array{g4eK, g4eL, g4eM}[std::size_t(sampling - 7)]->SetChecked(true);
    const QString name = frm.link.DeviceSection();
    frm.frame.FillInfoPanel(frm.tree.DeviceKindText(name),
                            frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString()),
                            QStringLiteral("  硬件版本:V "));
}

// Puts the TS ID, network ID, rate and sampling code together in the order in which they are read.
QString LowRateEncoderPage::TsParametersText() const {
    // A version that is no number (none read) ends the send before its
    // first frame.
    const bool rateEdit = DecimalOrThrow(frm.tree.HardwareVersionText) > 22;
    // An untouched field goes as the device sent it; a typed one as its
    // control shows it, through the frame's checks.
    const auto field = [this](int key, const std::function<QString(qint64)>& device,
                              const std::function<QString()>& control) {
        // The control is asked only when the device's value is not held, so a rate or code that no
        // control can show still goes back whole.
        const std::optional<qint64> held = Values.Untouched(key);
        return held ? device(*held) : control();
    };
    // The IDs go out as four hex digits, so 1 becomes 0001.
    const auto hex = [](qint64 v) { return frames::Hex4(uint32_t(v)); };
    const auto decimal = [](qint64 v) { return QString::number(v); };
    const QString tsid = field(kTsId, hex, [this] { return g4ertsid->Text(); });
    const QString netid = field(kNetworkId, hex, [this] { return g4enetid->Text(); });
    // Reads the control that is visible for this version; the hidden one may still hold the rate
    // of another device.
    const QString rate = field(kTsRate, decimal, [&] { return rateEdit ? g4eraten->Text() : g4erate->Text(); });
    // With no button checked the field stays empty, instead of passing off a default as the
    // operator's choice.
    const QString sampling = field(kSampling, decimal, [this] {
        return g4eK->Checked()   ? QStringLiteral("7")
               : g4eL->Checked() ? QStringLiteral("8")
               : g4eM->Checked() ? QStringLiteral("9")
                                 : QString();
    });
    return tsid + u';' + netid + u';' + rate + u';' + sampling + u';';
}

void LowRateEncoderPage::SendLowRateEncoderTsParameters() {
    // A value its frame cannot carry: said, and nothing of these settings
    // sent (the steps after go on); a text that is no number ends the send
    // on its exception path.
    if (BuiltFitting([this] { return lowrate::TsConfigFrame(TsParametersText()); },
                     LeftOut(QStringLiteral("The TS parameters were not sent."), QStringLiteral("TS参数未发送。"))))
        SendEncoderMuxTsConfig(TsParametersText());
}

void LowRateEncoderPage::ReadEncoderInputInterface() {
    const std::optional<QByteArray> data = RefusableExchange(lowrate::InputInterfaceRequest(), 1, DataRead::Plain);
    if (!data)
        return; // the buttons stay as they were
    // Taken as unsigned: a byte of 0xFF is kept as 255, not as -1 where char is signed. The
    // buttons tell only zero from nonzero, but the full byte is what goes back.
    Values.Take(kInputInterface, uint8_t(data->at(0)));
    (data->at(0) == 0 ? scvbs : ssdi)->SetChecked(true);
}

// Returns 0 for a reply and 1 for none, like the channel write.
int LowRateEncoderPage::SendEncoderInputInterface() {
    // The device's own byte while neither button was clicked.
    SendFrame(lowrate::InputInterfaceFrame(
        quint8(Values.Sent(kInputInterface, [this] { return scvbs->Checked() ? 0 : 1; }))));
    DeviceLink::DeviceBlock block;
    return frm.link.ReadDeviceReplyLong(0, 8, block) ? 0 : 1;
}

void LowRateEncoderPage::ReadEncoderMuxNetConfig(QString& text) {
    const MuxPrograms::NetworkBoxes& boxes = frm.parts.mux().EncoderNet;
    const QString shown = boxes.streamMac->Text();
    // The MAC text is built with the separator the box shows now, its third character: a colon for
    // 00:11:22. With fewer than three characters shown it is a hyphen.
    const QChar separator = shown.size() > 2 ? shown[2] : QLatin1Char('-');
    // A refused header leaves the text as it was.
    if (const std::optional<QByteArray> data =
            RefusableExchange(lowrate::NetConfigRequest(), lowrate::kNetConfigBytes, DataRead::Plain))
        text = lowrate::NetConfigText(*data, separator);
}

// Reads into a local text first, which stays empty when the device refuses.
void LowRateEncoderPage::ReadLowRateEncoderNetwork() {
    QString text;
    ReadEncoderMuxNetConfig(text);
    // After a refused read the fields are empty, and the boxes are filled
    // from them all the same.
    frm.parts.mux().FillNetworkBoxes(frm.parts.mux().EncoderNet, text);
}

// Builds the fixed nodes once, when the tree is empty. Later calls replace only what hangs below
// the four channel nodes.
void LowRateEncoderPage::RefreshLowRateMuxTree() {
    plat::TTreeView* tree = frm.parts.mux().TreeView9;
    if (tree->Items.Count() == 0) {
        plat::TTreeNode* root = tree->Items.Add(nullptr, QStringLiteral("Output Programs Information"));
        plat::TTreeNode* group = tree->Items.AddChild(root, QStringLiteral("Encoder"));
        for (int n = 1; n <= 4; ++n)
            tree->Items.AddChild(group, QStringLiteral("CH%1").arg(n));
        tree->Items.AddChild(root, QStringLiteral("TS"));
    }
    // The nodes are found by position, not by caption: Encoder must stay the first child of the
    // root, before TS.
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    plat::TTreeNode* encoder = root ? root->getFirstChild() : nullptr;
    if (!encoder)
        return;
    // Counts along with the nodes and ends the loop at four, so a further node cannot index past
    // Channels.
    int channel = 0;
    for (plat::TTreeNode* node = encoder->getFirstChild(); node && channel < 4; node = node->getNextSibling()) {
        // Cleared before the output test, so a channel switched off since the last call loses its
        // program node.
        node->DeleteChildren();
        const LowRateChannel& ch = Channels[std::size_t(channel++)];
        if (ch.outputOn->Checked())
            tree->Items.AddChild(node, frm.text.ProgramNameCaption + QLatin1Char(':') + ch.name->Text());
    }
}
