/*
 * Hands the shared channel editor a filled layout record through the base constructor, then points
 * the tree's draw hook at this class's own handler.
 */
#include "devmgr/tseditors/TSForm_Unit12.h"

TTsEditorLayout TTSForm12::EditorLayout() {
    TTsEditorLayout l;
    l.InputGroupSize = 8;
    l.OutputRootNeedsInputs = true;
    l.KeepChannelValues = true;
    l.DefaultNetworkPid = QStringLiteral("0010");
    return l;
}

TTSForm12::TTSForm12(QWidget* parent) : TChannelTsForm(EditorLayout(), parent) {
    TSTreeView->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                          plat::TNodeDraw& draw) { TSTreeViewCustomDrawItem(node, state, draw); };
}

void TTSForm12::TSTreeViewCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                         plat::TNodeDraw& draw) {
    draw.FontColor = QColor(0, 0, 255);
    // Selection is tested first, so a node both selected and focused gets 194 grey, and one that
    // is neither keeps its brush.
    if (state.Selected)
        draw.BrushColor = QColor(194, 194, 194);
    else if (state.Focused)
        draw.BrushColor = QColor(234, 234, 234);
}
