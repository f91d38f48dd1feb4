// The tuner rows of the demodulator pages.
#include "hubdesk/demod/DemodTunerPanel.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/devpages/DevicePage.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QLabel>

namespace demod {

// Lays the rows downward from `row` and leaves it just past the last one, so the page can go on
// below: nine rows with the 22K switch, eight without. When the names give no 22K list, `tone` and
// `toneLabel` stay null, and code that handles both pages has to test `tone` first.
TunerPanel BuildTunerPanel(QGridLayout* grid, int& row, const TunerNames& n) {
    TunerPanel p;
    auto named = [](auto* control, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        return control;
    };
    p.lamp = named(new plat::TShape, n.lamp);
    p.frequency = named(new plat::TEdit, n.frequency);
    p.rate = named(new plat::TEdit, n.rate);
    p.local = named(new plat::TEdit, n.local);
    auto list = [&](const char* name, const QStringList& texts) {
        auto* c = named(new plat::TComboBox, name);
        c->Items.AddStrings(texts);
        return c;
    };
    p.mode = list(n.mode, n.modes);
    p.lnb = list(n.lnb, {"OFF", "ON"});
    if (n.tone) {
        p.tone = list(n.tone, {"OFF", "ON"});
        p.toneLabel = named(new QLabel(QStringLiteral("22K switch")), n.toneLabel);
    }
    p.power = named(new plat::TEdit, n.power);
    p.quality = named(new plat::TEdit, n.quality);
    p.power->SetReadOnly(true);
    p.quality->SetReadOnly(true);
    // The values a reset gives back; only the lamp starts lit.
    ClearTunerPanel(p);
    // Has to follow ClearTunerPanel, which paints the lamp white. That call in turn needs every
    // control except the 22K list to exist already.
    p.lamp->SetState(true);

    // Captures `row` by reference, so each call moves the caller's counter on by one. The third
    // column is filled only for rows that show a permitted range.
    auto line = [&](const char* caption, QWidget* control, const char* scope = nullptr) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        grid->addWidget(control, row, 1);
        if (scope)
            grid->addWidget(new QLabel(QString::fromLatin1(scope)), row, 2);
        ++row;
    };
    line("Lock", p.lamp);
    line("Down Frequency", p.frequency, "(Scope 3000MHz-20000MHz)");
    line("Symbol rate", p.rate, "(Scope 1000K/S-45000K/S)");
    line("Local Frequency", p.local, "(Scope 1000MHz-15000MHz)");
    line("Polarize mode", p.mode);
    line(n.lnbCaption, p.lnb);
    if (p.tone) {
        // Placed by hand because `line` would make a new label, while this one is kept in the
        // panel. Both cells share a row, so `row` advances only with the second.
        grid->addWidget(p.toneLabel, row, 0);
        grid->addWidget(p.tone, row++, 1);
    }
    if (n.qualityFirst) {
        line("Receiving quality", p.quality);
        line("Receiving Power", p.power);
    } else {
        line("Receiving Power", p.power);
        line("Receiving quality", p.quality);
    }
    return p;
}

std::array<plat::TRadioButton*, 6> ChannelRadios(QBoxLayout* row, const char* prefix,
                                                 const std::function<void(int)>& onClick) {
    std::array<plat::TRadioButton*, 6> out{};
    for (int n = 1; n <= 6; ++n) {
        auto* b = new plat::TRadioButton(QStringLiteral("CH%1").arg(n));
        b->setObjectName(QString::fromLatin1(prefix) + QString::number(n));
        if (n == 1)
            b->SetChecked(true); // before the handler: no read while the page is made
        // `onClick` is captured by copy: the reference parameter is gone once this function
        // returns, but the buttons go on calling it.
        b->OnClick = [onClick, n] { onClick(n); };
        row->addWidget(b);
        out[n - 1] = b;
    }
    return out;
}

// Lamp, power and quality are left out because they only display readings and are never part of
// the text a Set sends.
void WatchTunerPanel(DeviceValues& values, const TunerPanel& p) {
    values.Watch(kTunerFrequency, {p.frequency});
    values.Watch(kTunerRate, {p.rate});
    values.Watch(kTunerLocal, {p.local});
    values.Watch(kTunerMode, {p.mode});
    values.Watch(kTunerLnb, {p.lnb});
    if (p.tone)
        values.Watch(kTunerTone, {p.tone});
}

// Checks run in the order frequency, symbol rate, local, and the first failure hides the later
// ones. Limits are inclusive: a typed 3000 passes, while 2999, an empty box or letters give the
// frequency message.
QString TunerRangeMessage(const TunerPanel& p, const DeviceValues& values) {
    if (values.Typed(kTunerFrequency) && !InRange(p.frequency->Text(), 3000, 20000))
        return QStringLiteral("Down Frequency Overflow!");
    if (values.Typed(kTunerRate) && !InRange(p.rate->Text(), 1000, 45000))
        return QStringLiteral("Symbol rate Overflow!");
    if (values.Typed(kTunerLocal) && !InRange(p.local->Text(), 1000, 15000))
        return QStringLiteral("Local Frequency Overflow!");
    return QString();
}

// Each field ends in ";", so typed values 11300, 27500 and 10600 with list indexes 1 and 0 give
// "11300;27500;10600;1;0;". Typed text is trimmed because InRange also accepts surrounding spaces.
QString TunerText(const TunerPanel& p, bool with22k, const DeviceValues& values) {
    const auto field = [&values](TunerField key, const QString& typed) {
        const std::optional<qint64> device = values.Untouched(key);
        return (device ? QString::number(*device) : typed) + QLatin1Char(';');
    };
    QString text = field(kTunerFrequency, p.frequency->Text().trimmed()) + field(kTunerRate, p.rate->Text().trimmed()) +
                   field(kTunerLocal, p.local->Text().trimmed()) +
                   field(kTunerMode, QString::number(p.mode->ItemIndex())) +
                   field(kTunerLnb, QString::number(p.lnb->ItemIndex()));
    // A panel without the switch sends five fields even when the caller asks for the 22K one.
    if (with22k && p.tone)
        text += field(kTunerTone, QString::number(p.tone->ItemIndex()));
    return text;
}

namespace {

// A whole number of the status text taken as the device's value of `key`.
void takeField(DeviceValues& values, TunerField key, const QString& status, int field) {
    bool whole = false;
    // An empty or non-numeric field leaves the record for `key` as it was, so no made-up zero is
    // stored as a device value.
    if (const qint64 value = Field(status, field).toLongLong(&whole); whole)
        values.Take(key, value);
}

} // namespace

// Needs a panel built with the 22K list, as `tone` is used untested. `fill` is created first and
// lives to the return, so the record and the control both change within it.
void ShowTunerTone(const TunerPanel& p, const QString& status, DeviceValues& values) {
    const DeviceValues::Filling fill(values);
    takeField(values, kTunerTone, status, 9);
    p.tone->SetItemIndex(Field(status, 9).toInt());
}

void ShowTunerFields(const TunerPanel& p, const QString& status, DeviceValues& values) {
    const DeviceValues::Filling fill(values);
    for (const auto& [key, field] : {std::pair{kTunerFrequency, 1}, {kTunerRate, 2}, {kTunerLocal, 3},
                                     {kTunerMode, 4}, {kTunerLnb, 5}})
        takeField(values, key, status, field);
    p.frequency->SetText(Field(status, 1));
    p.rate->SetText(Field(status, 2));
    p.local->SetText(Field(status, 3));
    // Text that is no number selects index 0 here, although takeField recorded nothing for it.
    p.mode->SetItemIndex(Field(status, 4).toInt());
    p.lnb->SetItemIndex(Field(status, 5).toInt());
}

// Touches only the controls. The DeviceValues record is not passed in, so resetting it is left to
// the caller.
void ClearTunerPanel(const TunerPanel& p) {
    p.lamp->SetBrushColor(Qt::white);
    for (plat::TEdit* e : {p.frequency, p.rate, p.local})
        e->SetText(QStringLiteral("0"));
    p.power->SetText(QString());
    p.quality->SetText(QString());
    p.mode->SetItemIndex(1);
    p.lnb->SetItemIndex(0);
    if (p.tone)
        p.tone->SetItemIndex(0);
}

} // namespace demod
