#pragma once
// The standalone scrambler console shown in the "jrj" tab, and the
// access-criteria grid of the scrambling multiplexer page.
#include "hubdesk/Subsystem.h"

class ScramblerConsole : public Subsystem {
public:
    using Subsystem::Subsystem;

    // Opens the standalone scrambler console in the "jrj" tab.
    void ShowScramblerConsole();
    // Fills the scrambling multiplexer's AC grid from AcListText.
    void ShowAcTable();
};
