// The small editing rules of the modulator pages and of the H.264 HD
// encoder's system tab: spin buttons that step a frequency or an attenuation
// within its range, digit-only edits, and the input choice that switches the
// audio choice on and off. Nothing here talks to a device.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceFrames.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace {

// The QPSK modulators' output ranges in whole Hz, by kind; no bounds for
// any other kind.
using Bounds = std::pair<std::optional<qint64>, std::optional<qint64>>;
// The lookup turns a found pair into two set limits and a missing kind into two empty ones, which
// StepEdit takes as no limit. The values need 64 bits: 2'150'000'000 is already beyond a signed
// 32-bit integer.
Bounds qpskBand(DeviceKind kind) {
    using K = DeviceKind;
    static const std::map<DeviceKind, std::pair<qint64, qint64>> bands = {
        {K::QpskModulator250, {250'000'000, 750'000'000}},   {K::QpskModulator450, {450'000'000, 1'000'000'000}},
        {K::QpskModulator950, {950'000'000, 2'150'000'000}}, {K::QpskModulator67, {67'000'000, 73'000'000}},
        {K::QpskModulator1700, {950'000'000, 1'700'000'000}},
    };
    const auto it = bands.find(kind);
    if (it == bands.end())
        return {};
    return {it->second.first, it->second.second};
}

} // namespace

void DeviceParameterPages::BuildQpskModulatorPage() {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    qpsk1 = Named(new plat::TEdit, "qpsk1");
    qpsk1->SetText(QStringLiteral("450"));
    qpsk2 = Named(new plat::TEdit, "qpsk2");
    qpsk2->SetText(QStringLiteral("1000"));
    qpsk3 = Named(new plat::TEdit, "qpsk3");
    qpsk3->SetText(QStringLiteral("0"));
    // The handler captures nothing, so qpskKeyPress has to stay a static member; one that needed
    // the page object would not compile here.
    for (plat::TEdit* e : {qpsk1, qpsk2, qpsk3})
        e->OnKeyPress = [](QChar& key) { qpskKeyPress(key); };
    qpsk4 = Named(new plat::TComboBox, "qpsk4");
    qpsk4->Items.AddStrings({"1/2", "2/3", "3/4", "5/6", "7/8"});
    qpsk5 = Named(new plat::TComboBox, "qpsk5");
    qpsk5->Items.AddStrings({"ON", "OFF"});
    SpinButton3 = Named(new plat::TSpinButton, "SpinButton3");
    SpinButton3->OnDownClick = [this] { SpinButton3DownClick(); };
    SpinButton3->OnUpClick = [this] { SpinButton3UpClick(); };
    SpinButton4 = Named(new plat::TSpinButton, "SpinButton4");
    SpinButton4->OnDownClick = [this] { SpinButton4DownClick(); };
    SpinButton4->OnUpClick = [this] { SpinButton4UpClick(); };
    Label10M = Named(new QLabel, "Label10M");
    frm.Lang.add(QStringLiteral("Label10M"), QStringLiteral("10M IO State"), QStringLiteral("10M IO State"));
    frm.Lang.bind(Label10M, QStringLiteral("Label10M"));
    ComboBoxIO = Named(new plat::TComboBox, "ComboBoxIO");
    ComboBoxIO->Items.AddStrings({"Output", "Input"});
    ComboBoxIO->SetItemIndex(1);

    int row = 0;
    // A call fills the next grid row: caption in column 0, control in column 1, spin button and
    // range text in columns 2 and 3 when given. It advances row by reference, so the order of the
    // calls is the order on the page.
    auto line = [&](const char* caption, QWidget* control, QWidget* spin = nullptr, const char* scope = nullptr) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        grid->addWidget(control, row, 1);
        if (spin)
            grid->addWidget(spin, row, 2);
        if (scope)
            grid->addWidget(new QLabel(QString::fromLatin1(scope)), row, 3);
        ++row;
    };
    line("RF rate(Mhz)", qpsk1, SpinButton3);
    line("Symbol rate(Kbps)", qpsk2, nullptr, "(Scope:1000-45000)");
    line("Level Attenuator(db)", qpsk3, SpinButton4, "(Scope:0-20)");
    line("ConvCode Coefficient", qpsk4);
    line("RF OUT", qpsk5);
    // This row is laid by hand because its label is a member bound to the language texts, where
    // the helper would make a caption of its own. After five calls row is 5.
    grid->addWidget(Label10M, row, 0);
    grid->addWidget(ComboBoxIO, row, 1);
    // Column 4 holds no control; it takes the spare width so that the others stay together at the
    // left.
    grid->setColumnStretch(4, 1);
    // The pair is already in the grid, so showing it later needs no change to the layout. Label
    // and box are hidden separately, so code that shows one has to show the other too.
    Label10M->hide();
    ComboBoxIO->hide();

    QBoxLayout* page = frm.PageLayout(QStringLiteral("TabSheet4"));
    page->addWidget(panel);
    page->addStretch(1);
}

void DeviceParameterPages::BuildH264SystemTab() {
    SystemParameterTab = new QWidget;
    // PageControl46 must exist by now. Going in at index 0 moves its present tabs one place to the
    // right, so code that selects them by number has to count this one.
    PageControl46->insertTab(0, SystemParameterTab, QStringLiteral("System parameter"));
    PageControl46->SetActivePageIndex(0);
    auto* column = new QVBoxLayout(SystemParameterTab);

    auto* inputs = new QGroupBox(QStringLiteral("Input signal chunnel"));
    auto* inputRow = new QHBoxLayout(inputs);
    const char* const inputCaptions[4] = {"CVBS", "YPbPr", "HDMI", "SDI"};
    for (int i = 0; i < 4; ++i) {
        plat::TRadioButton*& b = h2641[std::size_t(i)];
        b = new plat::TRadioButton(QString::fromLatin1(inputCaptions[i]));
        b->setObjectName(QStringLiteral("h2641%1").arg(i + 1));
        // i is captured by value since the loop variable is gone by the time of a click. Inputs
        // count from 1: CVBS is 1, SDI is 4.
        b->OnClick = [this, i] { h2641Click(i + 1); };
        inputRow->addWidget(b);
    }
    column->addWidget(inputs);

    auch264 = Named(new QGroupBox(QStringLiteral("Audio signal chunnel")), "auch264");
    auto* audioRow = new QHBoxLayout(auch264);
    const char* const audioCaptions[2] = {"balance", "inbalance"};
    for (int i = 0; i < 2; ++i) {
        plat::TRadioButton*& b = h2642[std::size_t(i)];
        b = new plat::TRadioButton(QString::fromLatin1(audioCaptions[i]));
        b->setObjectName(QStringLiteral("h2642%1").arg(i + 1));
        audioRow->addWidget(b);
    }
    column->addWidget(auch264);
    column->addStretch(1);
}

// Inputs 1 and 2, CVBS and YPbPr, leave the audio choice usable; 3 and 4, HDMI and SDI, disable
// it. Nothing here changes which audio button is chosen. The h2642 buttons must have been built
// before the first call.
void DeviceParameterPages::h2641Click(int input) {
    const bool analogue = input == 1 || input == 2;
    for (plat::TRadioButton* b : h2642)
        b->SetEnabled(analogue);
}

void DeviceParameterPages::qpskKeyPress(QChar& key) {
    DecimalKeyPress(key, false);
}

// The text is handled as an integer scaled by 10 to the power of decimals, so steps add up without
// floating-point rounding: "450" with 6 decimals is 450'000'000, and a step of 5 up gives
// 450'000'005, written "450.000005". Either limit may be missing, which leaves that direction
// open.
void DeviceParameterPages::StepEdit(plat::TEdit* edit, int decimals, bool fixed, qint64 step, bool up,
                                    std::optional<qint64> low, std::optional<qint64> high) {
    const std::optional<qint64> value = ScaledDecimal(edit->Text(), decimals);
    if (!value)
        return; // not a number of this kind: the edit keeps its text
    qint64 next = *value;
    if (up) {
        // Up looks at the upper limit alone. A value at or above it stays as typed, one close
        // below lands on it: 43950 + 125 would be 44075 and becomes 44000. A value under the lower
        // limit moves by one plain step and is not lifted into the range.
        if (high && *value >= *high)
            return;
        next = high ? std::min(*value + step, *high) : *value + step;
    } else {
        // The mirror case: 35050 - 125 would be 34925 and becomes 35000, while a value above the
        // upper limit comes down one step at a time.
        if (low && *value <= *low)
            return;
        next = low ? std::max(*value - step, *low) : *value - step;
    }
    edit->SetText(fixed ? FixedDecimal(next, decimals) : ShortestDecimal(next, decimals));
}

// The IF in kHz, 35000 to 44000 in steps of 125.
void DeviceParameterPages::SpinButton1DownClick() {
    StepEdit(WRFEdit, 0, false, 125, false, 35000, 44000);
}
void DeviceParameterPages::SpinButton1UpClick() {
    StepEdit(WRFEdit, 0, false, 125, true, 35000, 44000);
}

// The QAM attenuation in tenths of a dB, 0 to 20 dB in steps of 0.5.
void DeviceParameterPages::SpinButton2DownClick() {
    StepEdit(WATEdit, 1, false, 5, false, 0, 200);
}
void DeviceParameterPages::SpinButton2UpClick() {
    // 19.8 dB is 198; a step of 5 would give 203, so the edit stops at 200, which is 20 dB.
    StepEdit(WATEdit, 1, false, 5, true, 0, 200);
}

// The QPSK frequency in whole Hz, 5 Hz a step, within the device's band.
void DeviceParameterPages::SpinButton3DownClick() {
    // The band is looked up at the click, so it follows the device type set at that moment, not
    // the one the page was built for.
    const auto [low, high] = qpskBand(frm.DeviceTypeCode);
    StepEdit(qpsk1, 6, true, 5, false, low, high);
}
void DeviceParameterPages::SpinButton3UpClick() {
    const auto [low, high] = qpskBand(frm.DeviceTypeCode);
    StepEdit(qpsk1, 6, true, 5, true, low, high);
}

// The QPSK attenuation in tenths of a dB, written with one decimal.
void DeviceParameterPages::SpinButton4DownClick() {
    StepEdit(qpsk3, 1, true, 5, false, 0, 200);
}
void DeviceParameterPages::SpinButton4UpClick() {
    StepEdit(qpsk3, 1, true, 5, true, 0, 200);
}
