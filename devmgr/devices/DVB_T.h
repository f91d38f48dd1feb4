#pragma once
// Device window: DVB-T modulator (modulator, model 6). Modulation
// parameters, RF frequency and level, spectrum inversion (firmware above
// 63), rates and lamps; frames carry the module byte 0x0D and a CRC. The
// input's programs and the replacement NIT in 43 PSI packet slots are the
// modulator windows' shared engine (ModulatorInputs.h).
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/ModulatorInputs.h"

#include <deque>
#include <functional>
#include <memory>

class QLabel;
class TForm_NIT;
namespace plat {
class TCheckTree;
class TShape;
} // namespace plat

class TFromDVB_T : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate: the poll command into the poll list.
    explicit TFromDVB_T(QWidget* parent = nullptr);
    ~TFromDVB_T() override;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    // The program read and the replacement NIT.
    std::unique_ptr<TModulatorInputs> Inputs;
    // The data byte of item 0x000C.
    uint8_t FirmwareVersion() const;

    // ---- controls, made at the first show ----
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // parameters
    QWidget* TabSheet2 = nullptr; // "NIT 替换"
    TForm_NIT* NitEditor = nullptr;
    plat::TCheckTree* IN_TS_TreeView = nullptr;
    plat::TButton* Button8 = nullptr;
    plat::TComboBox* ComboBox1 = nullptr; // constellation
    plat::TComboBox* ComboBox2 = nullptr; // guard interval
    plat::TComboBox* ComboBox3 = nullptr; // alpha (disabled)
    plat::TComboBox* ComboBox4 = nullptr; // carrier mode
    plat::TComboBox* ComboBox5 = nullptr; // code rate
    plat::TComboBox* ComboBox6 = nullptr; // bandwidth
    plat::TEdit* Edit1 = nullptr;         // IF kHz (hidden)
    plat::TEdit* Edit2 = nullptr;         // RF MHz
    plat::TComboBox* ComboBox9 = nullptr; // RF kHz in steps of 250
    plat::TComboBox* ComboBox7 = nullptr; // RF level
    plat::TComboBox* ComboBox8 = nullptr; // spectrum inversion
    QLabel* Label16 = nullptr;            // input rate
    QLabel* Label17 = nullptr;            // output rate
    plat::TShape* Shape2 = nullptr;       // lock
    plat::TShape* Shape1 = nullptr;       // overflow
    plat::TButton* Button4 = nullptr;
    plat::TButton* Button3 = nullptr; // hidden: its caption names the NIT send

    // ---- operations ----
    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    void Button4Click();
    void Edit1KeyPress(QChar& key);
    void Edit2KeyPress(QChar& key);
    bool Edit1Exit();
    bool Edit2Exit();
    // The data bytes of a parameter register as the controls show it; the
    // parameter frame of the registers of a composed write that go (empty
    // when none does).
    QByteArray ParameterBytes(int id) const;
    static QString ParameterFrame(const TComposedWrite& write);

    // Part of the shared engine, under the window's names.
    void Button8Click();
    plat::TTreeNode* InputRoot(int n) const;
    void ReadNitReplacement();
    // Without a sender the save gives the NIT registers that go.
    void SendNitReplacement(bool withSender = true, std::optional<std::vector<int>> sendable = std::nullopt);

    // ---- items ----
    void ShowVersion();
    void ReadSpectrumInversion();
    void ShowSpectrumInversion();
    // The user changed the spectrum inversion and has not saved it.
    bool InversionEdited = false;
    // Per spectrum-inversion read in flight, oldest first: a poll's.
    std::deque<bool> InversionReads;
    void ShowOverflow();
    void ShowOverflowOnTile();
    void ShowLock();
    void ShowRfFrequency();
    void ShowRfLevel();

protected:
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;

private:
    void CreateParameterSheet();
    // A refused entry: "isint", the last value read back, the focus.
    bool Refuse(plat::TEdit* edit, const std::function<void()>& restore);
};
