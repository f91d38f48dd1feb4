#pragma once
// Device window: Eight-channel DVB-C QAM modulator (all-in-one platform,
// model 1). Eight IP inputs (the network front end the gigabit gateway
// shares, GatewayPorts.h), eight QAM outputs in two groups of four with a
// frequency plan each, and a replacement NIT per output. The inputs'
// programs and the NIT tab are the modulator windows' shared engine
// (ModulatorInputs.h), over frames that carry neither module byte nor CRC.
// Every tab reads and saves on its own; the toolbar's save writes nothing.
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/GatewayPorts.h"
#include "devmgr/devices/ModulatorInputs.h"

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QScrollArea;
class TForm_NIT;
namespace plat {
class TCheckTree;
class TListView;
class TPageControl;
class TShape;
} // namespace plat

class TForm_DVB_C8QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_DVB_C8QAM(QWidget* parent = nullptr);
    ~TForm_DVB_C8QAM() override;

    static constexpr int Channels = 8;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    // A tab's read runs; its last completion logs "readok".
    bool PartReading = false;
    // The NIT editor's read runs; its last completion logs "saveok", or the
    // failure text when a piece did not come whole.
    bool NitReading = false;
    // The inputs' programs and the replacement NIT.
    std::unique_ptr<TModulatorInputs> Inputs;
    // Ports, input rows and their codec; IpChangePending there.
    std::unique_ptr<TGatewayPorts> Ports;

    // ---- controls, made at the first show ----
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "IP ASI 参数"
    QWidget* TabSheet2 = nullptr; // "QAM 参数"
    QWidget* TabSheet3 = nullptr; // "网络参数设置"
    plat::TPageControl* PageControl2 = nullptr;
    QWidget* TabSheet4 = nullptr; // "输入"
    QWidget* TabSheet5 = nullptr; // "NIT"
    TForm_NIT* NitEditor = nullptr;
    plat::TCheckTree* IN_TS_TreeView = nullptr;
    plat::TButton* Button8 = nullptr;
    plat::TButton* Button7 = nullptr;
    plat::TButton* Button4 = nullptr; // inputs "Read"
    plat::TButton* Button3 = nullptr; // inputs "Save"

    // The QAM tab: two groups of common parameters, CH 1-4 and CH 5-8.
    QGroupBox* GroupBox5 = nullptr;
    struct QamGroup {
        QGroupBox* Box = nullptr;
        plat::TEdit* Frequency = nullptr;       // Edit1 / Edit4
        plat::TComboBox* Constellation = nullptr; // ComboBox1 / ComboBox7
        plat::TEdit* SymbolRate = nullptr;      // Edit3 / Edit2
        plat::TComboBox* Bandwidth = nullptr;   // ComboBox2 / ComboBox6
        plat::TComboBox* Attenuation = nullptr; // ComboBox3 / ComboBox8
        plat::TComboBox* Mode = nullptr;        // ComboBox4 / ComboBox5
        plat::TListView* Plan = nullptr;        // ListView1 / ListView2
    };
    std::array<QamGroup, 2> Groups{};
    // The outputs' own parameters, one column an output.
    QGroupBox* GroupBox6 = nullptr;
    struct OutputControls {
        plat::TComboBox* Switch = nullptr;      // ComboBox9, 12, ... 30
        plat::TComboBox* Attenuation = nullptr; // ComboBox10, 13, ... 31
        plat::TShape* Overflow = nullptr;       // Shape1, 3, ... 15
        plat::TShape* Lock = nullptr;           // Shape2, 4, ... 16 (hidden)
        QLabel* InputRate = nullptr;            // Label12, 14, ... 26
        QLabel* OutputRate = nullptr;           // Label13, 15, ... 27
    };
    std::array<OutputControls, Channels> Outputs{};
    plat::TButton* Button5 = nullptr; // QAM "Read"
    plat::TButton* Button6 = nullptr; // QAM "Save"
    // The network tab.
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    plat::TButton* Button9 = nullptr;
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button10 = nullptr;
    plat::TButton* Button2 = nullptr;

    // ---- operations ----
    void ReadConfig() override;
    // Only refuses while busy: every tab saves on its own.
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    void Button4Click();
    void Button3Click();
    void Button5Click();
    void Button6Click();
    void Button9Click();
    void Button10Click();
    void Button1Click();
    void Button2Click();

    // The frequency plan of the sender's group ("ComboBox4": CH 1-4, any
    // other CH 5-8).
    void ComboBox4Change(const QObject* sender);
    void ComboBox2Change();
    void ComboBox6Change();
    bool Edit1Exit(plat::TEdit* edit);
    bool Edit3Exit(plat::TEdit* edit);
    void Edit1KeyPress(plat::TEdit* edit, QChar& key);
    void Edit3KeyPress(plat::TEdit* edit, QChar& key);
    // The four frequencies of a group's list, in thousandths of a MHz.
    std::vector<qint64> FrequencyPlan(int group) const;

    void PageControl1Change();
    void TabSheet2Resize();
    // The address and MAC edits (the front end's shared rules).
    void ServiceIPExit(TIPEdit* edit) { Ports->ServiceIPExit(edit); }
    void MaskEdit1KeyPress(QChar& key) { TGatewayPorts::MaskEdit1KeyPress(key); }
    // The input rows' port fields (the front end's shared rules).
    // Only backspace and digits pass.
    void Port1KeyPress(plat::TEdit* edit, QChar& key);
    bool Port1Exit(plat::TEdit* edit) { return Ports->PortExit(edit); }
    // A channel row's box (channel = its tag): its fields follow the tick.
    void CheckBox1Click(plat::TCheckBox* sender);
    void IN_TS_TreeViewStateChange(plat::TTreeNode* node);
    // Part of the shared engine, under the window's names.
    void Button8Click();
    void Button7Click();
    void ReadNitReplacement();
    void SendNitReplacement(bool withSender = true);

    // ---- register display, one routine a register kind ----
    void ShowFrequency(int group);
    void ShowConstellation(int group);
    void ShowSymbolRate(int group);
    void ShowBandwidth(int group);
    void ShowTotalAttenuation(int group);
    void ShowFrequencyMode(int group);
    void ShowSwitch(int output);
    void ShowAttenuation(int output);
    void ShowOverflow(int output);
    void ShowLock(int output);
    void ShowInputRate(int output);
    void ShowOutputRate(int output);
    void ShowInputLocks();
    void ShowVersion();
    // The tile from the eight overflow lamps (after output 8's item).
    void ShowTileStatus();

protected:
    void CreateContent() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;
    // The first show reads the device; the ports' MACs are never edited.
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // An input's section read may be answered by its read status.
    bool AnsweredBy(int askedId, int cameId) const override;

private:
    void CreateInputSheet();
    void CreateQamSheet();
    void CreateQamGroup(int group, QWidget* parent);
    void CreateNetworkSheet();
    // A checked edit: rewritten, or the "input" box and `reset`.
    bool CheckEdit(plat::TEdit* edit, qint64 low, qint64 high, const char* reset, bool padded);
    // Last completion of a count: the window's cases in their order.
    bool LastCompletion(int firstItemId);

    // The overflow lamps' colours, kept before the content exists.
    std::array<bool, Channels> m_overflowRed{};
};
