#pragma once
// Device window: Four-channel QAM modulator (modulator, model 5). Four
// channels share start frequency, constellation, symbol rate and bandwidth,
// their frequencies following one of five modes; each has its RF switch,
// attenuation, overflow and lock lamps and rates. Frames carry the module
// byte 0x0E and a CRC. The inputs' programs and the replacement NIT are the
// modulator windows' shared engine (ModulatorInputs.h).
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/ModulatorInputs.h"

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class TForm_NIT;
namespace plat {
class TCheckTree;
class TListView;
class TShape;
} // namespace plat

class TForm4QAM : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate: the poll commands into the poll list.
    explicit TForm4QAM(QWidget* parent = nullptr);
    ~TForm4QAM() override;

    static constexpr int Channels = 4;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    // The program read and the replacement NIT.
    std::unique_ptr<TModulatorInputs> Inputs;

    // ---- controls, made at the first show ----
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // parameters
    QWidget* TabSheet2 = nullptr; // "NIT 替换"
    TForm_NIT* NitEditor = nullptr;
    plat::TCheckTree* IN_TS_TreeView = nullptr;
    plat::TButton* Button8 = nullptr;
    plat::TButton* Button7 = nullptr;

    QGroupBox* GroupBox1 = nullptr;
    plat::TEdit* Edit1 = nullptr;         // start frequency, MHz
    plat::TComboBox* ComboBox1 = nullptr; // constellation
    plat::TEdit* Edit3 = nullptr;         // symbol rate, Msymbol/s
    plat::TComboBox* ComboBox2 = nullptr; // bandwidth
    plat::TComboBox* ComboBox3 = nullptr; // total attenuation
    plat::TComboBox* ComboBox4 = nullptr; // frequency mode
    plat::TListView* ListView1 = nullptr; // channel frequencies
    QGroupBox* GroupBox6 = nullptr;
    // The independent parameters, one column a channel.
    struct ChannelControls {
        plat::TComboBox* RfSwitch = nullptr;    // ComboBox9, 12, 15, 18
        plat::TComboBox* Attenuation = nullptr; // ComboBox10, 13, 16, 19
        plat::TShape* Overflow = nullptr;       // Shape1, 3, 5, 7
        plat::TShape* Lock = nullptr;           // Shape2, 4, 6, 8
        QLabel* InputRate = nullptr;            // Label12, 14, 16, 18
        QLabel* OutputRate = nullptr;           // Label13, 15, 17, 19
    };
    std::array<ChannelControls, Channels> ChannelColumns{};
    plat::TButton* Button4 = nullptr;
    plat::TButton* Button3 = nullptr;

    // ---- operations ----
    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    void Button4Click();
    // With a sender (the tab's button) the parameters alone; without one
    // (the toolbar) the replacement NIT follows.
    void Button3Click(bool withSender = true);
    void ComboBox4Change();
    void ComboBox2Change();
    bool Edit1Exit();
    bool Edit3Exit();
    void Edit1KeyPress(QChar& key);
    void Edit3KeyPress(QChar& key);
    // The channel frequencies of the mode, in thousandths of a MHz.
    std::vector<qint64> ChannelFrequencyPlan() const;

    // Part of the shared engine, under the window's names.
    void Button8Click();
    void Button7Click();
    void IN_TS_TreeViewChange(plat::TTreeNode* node);
    plat::TTreeNode* InputRoot(int n) const;
    void ReadNitReplacement();
    // Without a sender the save gives the NIT registers that go.
    void SendNitReplacement(bool withSender = true, std::optional<std::vector<int>> sendable = std::nullopt);

    // ---- register display, one routine a register kind ----
    void ShowStartFrequency();
    void ShowConstellation();
    void ShowSymbolRate();
    void ShowBandwidth();
    void ShowTotalAttenuation();
    void ShowFrequencyMode();
    void ShowVersion();
    void ShowRfSwitch(int channel);
    void ShowChannelAttenuation(int channel);
    void ShowOverflow(int channel);
    void ShowLock(int channel);
    void ShowInputRate(int channel);
    void ShowOutputRate(int channel);
    // The tile from the four overflow bytes (with channel 4's report).
    void ShowTileStatus();

protected:
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;

private:
    void CreateParameterSheet();
    // The edit's value in thousandths within low..high MHz (inclusive).
    std::optional<qint64> EditValue(const plat::TEdit* edit, qint64 low, qint64 high) const;
    // A checked edit: rewritten "0.000", or the "input" box and `reset`.
    bool CheckEdit(plat::TEdit* edit, qint64 low, qint64 high, const char* reset);
};
