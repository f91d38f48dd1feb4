#pragma once
// What the six-channel and seven-in-one pages' handlers share.
class PageHost;
namespace plat {
class TEdit;
}

namespace demod {

struct TunerPanel;

// "If Continue,All Setting will be Clear(Y/N)?" answered Yes.
bool SearchConfirmed(PageHost& frm);
// The tuner edits within their ranges; else the first range message.
bool TunerRangesFit(PageHost& frm, const TunerPanel& panel);

// The TS data edits before a set: empty ones become "0", the rate must be
// a whole number from 1000 to 150000 ("scope 1000 - 150000" otherwise).
bool TsDataChecked(PageHost& frm, plat::TEdit* tsid, plat::TEdit* onid, plat::TEdit* rate);
// "Finish!" ("完成！") when the device answered, else the failure message.
void SayFinished(PageHost& frm, bool ok);

} // namespace demod
