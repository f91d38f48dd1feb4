#pragma once
// How the device windows draw their trees' nodes: blue text, a light grey
// background for the focused node and a darker one for the selected. Which
// of the two a node that is both gets is each window's own.
#include "platform/TreeView.h"

enum class TNodeShade { FocusedWins, SelectedWins };

inline void DrawBlueNode(const plat::TCustomDrawState& state, plat::TNodeDraw& draw, TNodeShade shade) {
    draw.FontColor = QColor(0, 0, 0xFF);
    const QColor focused(0xEA, 0xEA, 0xEA), selected(0xC2, 0xC2, 0xC2);
    if (shade == TNodeShade::FocusedWins) {
        if (state.Focused)
            draw.BrushColor = focused;
        else if (state.Selected)
            draw.BrushColor = selected;
        return;
    }
    if (state.Selected)
        draw.BrushColor = selected;
    else if (state.Focused)
        draw.BrushColor = focused;
}
