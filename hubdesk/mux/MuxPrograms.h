#pragma once
// Programs and PID remapping of the scrambling multiplexer and low-rate
// encoder multiplexer pages: program trees and program keys.
#include "hubdesk/Subsystem.h"
#include "platform/Controls.h"

#include <QStringList>

class MuxPrograms : public Subsystem {
public:
    // Puts the scrambling multiplexer's page controls on its page.
    explicit MuxPrograms(TFrmMain& frm);

    // ===== Program trees (MuxTrees.cpp) =====
    void BuildInputTreeScrambler(int channel);
    void BuildPmtCatTreeScrambler();
    void ClearEncoderMuxTrees();
    void SetChannelNodeImages(int channel);

    // ===== Program keys (ScramblerReset.cpp) =====
    void ResetScramblerSettings();
    // The per-program keys of a scrambling multiplexer, both channels.
    static const QStringList& ScramblerProgramKeys();

    plat::TPageControl* PageControl7 = nullptr;
    plat::TPageControl* PageControl8 = nullptr;
};
