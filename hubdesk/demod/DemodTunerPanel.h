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
QString TunerRangeMessage(const TunerPanel& p);
// Frequency; rate; local; polarisation; LNB; and the 22K index when with22k.
QString TunerText(const TunerPanel& p, bool with22k);
// Radio buttons "CH1".."CH6" named prefix + 1..6 into the row, the first
// checked; a click on channel n calls onClick(n).
std::array<plat::TRadioButton*, 6> ChannelRadios(QBoxLayout* row, const char* prefix,
                                                 const std::function<void(int)>& onClick);
// Frequency, rate, local, polarisation and LNB from a status text.
void ShowTunerFields(const TunerPanel& p, const QString& status);
// The panel as the page opens, its lamp lit neither way: nothing of a device
// (a Set refuses the frequency until a read fills it).
void ClearTunerPanel(const TunerPanel& p);

} // namespace demod
