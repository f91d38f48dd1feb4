#pragma once
// The tuner rows both demodulator pages show: lock lamp, frequency, symbol
// rate, local oscillator, polarisation, LNB, 22K switch, power and quality;
// the range checks of "Set" and the tuner text it sends.
#include <QString>

#include <array>
#include <functional>
#include <QStringList>

class QBoxLayout;
class QGridLayout;
class QLabel;
class DeviceValues;
namespace plat {
class TRadioButton;
class TComboBox;
class TEdit;
class TShape;
}

namespace demod {

struct TunerPanel {
    plat::TShape* lamp = nullptr;
    plat::TEdit *frequency = nullptr, *rate = nullptr, *local = nullptr, *power = nullptr, *quality = nullptr;
    plat::TComboBox *mode = nullptr, *lnb = nullptr, *tone = nullptr;
    QLabel* toneLabel = nullptr;
};

// The rows from `row` on; names: lamp, frequency, rate, local, mode, LNB,
// 22K list, 22K label (null for a page without the switch), power,
// quality; the polarisation items.
struct TunerNames {
    const char *lamp, *frequency, *rate, *local, *mode, *lnb, *tone, *toneLabel, *power, *quality;
    QStringList modes;
    bool qualityFirst; // the six-channel page lists quality above power
    const char* lnbCaption = "voltage for LNB";
};
TunerPanel BuildTunerPanel(QGridLayout* grid, int& row, const TunerNames& names);
// The first range message of the three edits; empty when all fit.
// The panel's fields in its page's record of the device's values.
enum TunerField { kTunerFrequency = 100, kTunerRate, kTunerLocal, kTunerMode, kTunerLnb, kTunerTone };
void WatchTunerPanel(DeviceValues& values, const TunerPanel& p);
// Only a field the operator changed is judged: the device's own goes back
// as it came.
QString TunerRangeMessage(const TunerPanel& p, const DeviceValues& values);
// Frequency; rate; local; polarisation; LNB; and the 22K index when with22k.
// An untouched field is the device's value, whatever its control shows (a
// polarisation, LNB or 22K value no item holds).
QString TunerText(const TunerPanel& p, bool with22k, const DeviceValues& values);
// Radio buttons "CH1".."CH6" named prefix + 1..6 into the row, the first
// checked; a click on channel n calls onClick(n).
std::array<plat::TRadioButton*, 6> ChannelRadios(QBoxLayout* row, const char* prefix,
                                                 const std::function<void(int)>& onClick);
// Frequency, rate, local, polarisation and LNB from a status text.
void ShowTunerFields(const TunerPanel& p, const QString& status, DeviceValues& values);
// The 22K switch from field 9 of a status text.
void ShowTunerTone(const TunerPanel& p, const QString& status, DeviceValues& values);
// The panel as the page opens, its lamp lit neither way: nothing of a device
// (a Set refuses the frequency until a read fills it).
void ClearTunerPanel(const TunerPanel& p);

} // namespace demod
