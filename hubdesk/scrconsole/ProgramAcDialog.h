#pragma once
// TForm16 "节目AC关联": the AC index and ECM PID of one output program under
// each of the four CA systems. The main window fills it; what it stores
// comes with the association editing of the scrambling multiplexer page.
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <array>

class QLabel;

class TForm16 : public TDialogForm {
public:
    explicit TForm16(bool chinese);

    QLabel* name = nullptr; // the program's name
    std::array<plat::TComboBox*, 4> ac{};  // ac1..ac4
    std::array<plat::TComboBox*, 4> ecm{}; // ecm1..ecm4
    plat::TButton* Button1 = nullptr;      // closes
};
