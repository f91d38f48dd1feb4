#pragma once
// TForm6 "PID": a pass-through PID of the two-output multiplexer, one PID
// per output.
#include "hubdesk/mux/PidDialogs.h"

class TForm6 : public TPidDialogForm {
public:
    explicit TForm6(const PageServices& frm);
    plat::TEdit* Edit1 = nullptr; // "CH No:" input channel 1-8
    plat::TEdit* Edit2 = nullptr; // "Old PID:"
    plat::TEdit* Edit3 = nullptr; // "New PID1:" PID in output 1, FFFF not passed
    plat::TEdit* Edit4 = nullptr; // "New PID2:" PID in output 2, FFFF not passed

protected:
    void Button1Click() override;
};
