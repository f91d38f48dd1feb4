#pragma once
// TForm13 "PID": a pass-through PID of the six-channel and seven-in-one
// demodulators.
#include "hubdesk/mux/PidDialogs.h"

class TForm13 : public TPidDialogForm {
public:
    explicit TForm13(const PageServices& frm);
    // 1: six-channel demodulator, any other: seven-in-one; the page sets it.
    int Mode = 1;
    plat::TComboBox* Edit1 = nullptr; // "CH No:" input channel
    plat::TEdit* Edit2 = nullptr;     // "Old PID 0x:"
    plat::TEdit* Edit3 = nullptr;     // "New PID 0x:", empty: 0000

protected:
    void Button1Click() override;
};
