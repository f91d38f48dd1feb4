#pragma once
// What the six-channel and seven-in-one pages' handlers share.
struct PageServices;
namespace plat {
class TEdit;
}

namespace demod {

struct TunerPanel;

// "If Continue,All Setting will be Clear(Y/N)?" answered Yes.
bool SearchConfirmed(const PageServices& frm);
// The tuner edits within their ranges; else the first range message.
bool TunerRangesFit(const PageServices& frm, const TunerPanel& panel);

// The TS data edits before a set: empty ones become "0", the rate must be
// a whole number from 1000 to 150000 ("scope 1000 - 150000" otherwise).
bool TsDataChecked(const PageServices& frm, plat::TEdit* tsid, plat::TEdit* onid, plat::TEdit* rate);

} // namespace demod
