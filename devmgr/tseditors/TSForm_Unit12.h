#pragma once
// The channel editor of the IP-to-QAM unit: 128 inputs in roots of eight,
// twelve outputs, an 8-bit AC index in its CA associations, and node texts
// drawn blue on grey selection backgrounds.
#include "devmgr/tseditors/ChannelTsForm.h"

class TTSForm12 : public TChannelTsForm {
public:
    explicit TTSForm12(QWidget* parent = nullptr);

    static TTsEditorLayout EditorLayout();
    using TChannelTsForm::SetChannelCaption;
    // The window's call: the rate text is shown, the IP text is not.
    void SetChannelCaption(int number, const QString& ipText, const QString& rateText, int image) {
        (void)ipText;
        SetChannelCaption(number, rateText, image);
    }
    // Blue text; focused RGB 234,234,234, selected RGB 194,194,194.
    void TSTreeViewCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
};
