#pragma once
// The channel editor of the scrambling multiplexer: eight inputs, eight
// outputs in PID-sharing pairs, a 16-bit AC index in its CA associations,
// per-output TDT and TOT insertion, and the flags of paired scrambling.
#include "devmgr/tseditors/ChannelTsForm.h"

class TTSFormScm8 : public TChannelTsForm {
public:
    explicit TTSFormScm8(QWidget* parent = nullptr);

    static TTsEditorLayout EditorLayout();

    // Per output, false at every build.
    std::vector<bool> InsertTdtFlags;
    std::vector<bool> InsertTotFlags;
    // Paired-output scrambling.
    std::array<bool, 4> PairingInProgress{};
    bool SkipOtherCaSets = false;
    std::array<bool, 4> ChangeFromCaSelector{};

    plat::TCheckBox* CheckBox10 = nullptr; // "插入 TDT"
    plat::TCheckBox* CheckBox9 = nullptr;  // "插入 TOT"
    plat::TButton* Button1 = nullptr;      // paired scrambling, hidden

    void CheckBox10Click();
    void CheckBox9Click();
    // The CA record is one the CA sets make (switched on or not): the
    // window drops those from a CAT it reads back.
    bool IsConfiguredCaDescriptor(const TCatInfo* record) const;
    // After the window read an output back from the device.
    void CompactOutputPrograms(int channel) { Transfer.CompactOutputPrograms(channel); }

protected:
    void ChannelTreeBuilt() override;
    void AsiPageShown(plat::TTreeNode* node, int level, int channel) override;
};
