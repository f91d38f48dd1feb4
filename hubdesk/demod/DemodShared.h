#pragma once
// What the six-channel and seven-in-one pages' handlers share.
#include <array>

class DeviceValues;
struct PageServices;
namespace plat {
class TEdit;
class TListView;
class TProgressBar;
class TTreeView;
}

namespace demod {

struct RealTimeTab;
struct TunerPanel;

// What the six-channel and seven-in-one pages show of a device outside its
// keys: the tuner, the program trees (below their channel nodes), the TS
// data, the EMM and pass-through lists, the progress bars and the rates.
struct DeviceViews {
    const TunerPanel& tuner;
    plat::TTreeView *inputs, *outputs;
    std::array<plat::TEdit*, 3> tsData;
    std::array<plat::TListView*, 3> lists;
    std::array<plat::TProgressBar*, 2> bars;
    const RealTimeTab& realTime;
};
// Every one of them emptied, the tuner as the page opens.
void ClearDeviceViews(const DeviceViews& v);

// "If Continue,All Setting will be Clear(Y/N)?" answered Yes.
bool SearchConfirmed(const PageServices& frm);
// The tuner edits within their ranges; else the first range message.
bool TunerRangesFit(const PageServices& frm, const TunerPanel& panel, const DeviceValues& values);

// The TS data edits before a set: empty ones become "0", a rate the
// operator typed must be a whole number from 1000 to 150000 ("scope 1000 -
// 150000" otherwise); the device's own goes back unjudged.
bool TsDataChecked(const PageServices& frm, plat::TEdit* tsid, plat::TEdit* onid, plat::TEdit* rate, bool rateTyped);

} // namespace demod
