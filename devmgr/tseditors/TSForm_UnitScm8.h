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
    plat::TButton* Button1 = nullptr;      // the paired scrambling's dump

    void CheckBox10Click();
    void CheckBox9Click();
    // After the window read an output back from the device.
    void CompactOutputPrograms(int channel) { Transfer.CompactOutputPrograms(channel); }

    // ---- paired outputs ----
    // The other output of the pair (0-based output indexes).
    int OutputPairPartner(int output) const;
    // The node of the same stream of the same source program in the
    // partner of the channel's output; null without one.
    plat::TTreeNode* FindPairedStreamNode(const QString& esPid, const QString& program, int channel) const;
    void ApplyToPairedStream(const QString& esPid, const QString& program, bool on, int channel);
    void CaSelectorChange(int set) override;
    // Wherever the two sides of a pair differ, both end unscrambled.
    void SyncPairedOutputScrambling();
    // The associations, program tables and PID maps, as Button1 logs them.
    QStringList PairDumpLines() const;
    void Button1Click();

protected:
    void ChannelTreeBuilt() override;
    void AsiPageShown(plat::TTreeNode* node, int level, int channel) override;
    void caSetApplying(int set) override;
    void caSetApplied(int set, const QString& esPid, const QString& program, int channel, bool on) override;
    bool runsCaSet(int set) const override;
    void streamNodeChanged(plat::TTreeNode* node) override;
    void programCopied(int output) override;

private:
    // Every switched-on set applied to the node as its selector shows,
    // without mirroring.
    void applyEverySet(plat::TTreeNode* node);
    void unscrambleNode(plat::TTreeNode* node);
    // The stream of a node FindPairedStreamNode gave is scrambled there.
    bool isPairedStreamScrambled(plat::TTreeNode* paired, const QString& esPid, int partner) const;
};
