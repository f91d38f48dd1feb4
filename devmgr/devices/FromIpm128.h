#pragma once
// Device window: IP-output multiplexer (all-in-one platform, model 4): eight
// inputs, four internal output channels, up to 128 IP outputs. Built on the
// register frame; its pages are made at the first show.
#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/devices/IpStreamTable.h"
#include "devmgr/devices/OutputPrograms.h"

class QAction;
class QLabel;
class QMenu;
namespace plat {
class TCheckBox;
class TProgressBar;
}

class TForm_Ipm128 : public TInputMuxFrame {
    Q_OBJECT
public:
    // FormCreate.
    explicit TForm_Ipm128(QWidget* parent = nullptr);

    // ---- frame state ----
    // Output channel (0-3) of the chained read-back; -1 when none runs.
    int ReadBackChannel = -1;
    // Version (0-31) of the sections the window builds.
    int TableVersion = 0;
    bool OutputSelectionReading = false;
    // PSI blocks of an output channel arrived so far.
    int BlockArrivals = 0;
    // Output channels the device has enabled.
    int EnabledOutputChannels = 4;

    // ---- pages (made at the first show) ----
    QWidget* TabSheet1 = nullptr; // input channel
    QWidget* TabSheet5 = nullptr; // IP output settings
    QWidget* TabSheet3 = nullptr; // IP output channel selection
    QWidget* TabSheet4 = nullptr; // IP output channel edit
    QWidget* TabSheet2 = nullptr; // tab hidden
    QWidget* TabSheet6 = nullptr; // PID pass-through
    QWidget* TabSheet7 = nullptr; // IP parameters
    // The output editor's detail pages, switched from code.
    plat::TPageControl* ASIPageControl = nullptr;
    QWidget* ASITab = nullptr;
    plat::TProgressBar* ProgressBar1 = nullptr;
    QLabel* Label7 = nullptr;
    // Gigabit data port.
    QGroupBox* GroupBox3 = nullptr;
    TIPEdit* GigabitIP = nullptr;
    TIPEdit* GigabitSub = nullptr;
    TIPEdit* GigabitGateway = nullptr;
    plat::TEdit* Edit23 = nullptr; // port
    plat::TButton* Button21 = nullptr;
    plat::TButton* Button14 = nullptr;
    plat::TButton* Button23 = nullptr;
    plat::TButton* Button16 = nullptr;
    // The hidden service page: the input types and output switches as
    // lists, written back as they stand.
    std::array<plat::TComboBox*, 8> InputTypeLists{};     // ComboBox3..ComboBox10
    std::array<plat::TComboBox*, 4> OutputSwitchLists{};  // ComboBox11..ComboBox14
    plat::TButton* Button5 = nullptr;
    // The pass-through page's input list.
    plat::TComboBox* ComboBox39 = nullptr;

    void Button5Click();

    // ---- network page ----
    void Button23Click() { ReadManagementNetwork(); }
    void Button16Click() { WriteManagementNetwork(); }
    void Button21Click();
    void Button14Click();
    // The port check; false (after its box, "8192" back) when refused.
    bool Edit23Exit();
    void ShowGigabitPort();

    // ---- the IP output table (page TabSheet5) ----
    TIpStreamTable IpTable;
    // The output rows' nodes in the program selection and editor trees; the
    // pass-through page's output selector.
    plat::TTreeView* ChanelList_Out = nullptr;
    plat::TTreeView* TSTreeView = nullptr;
    plat::TComboBox* ComboBox40 = nullptr;
    void Button13Click() { IpTable.Add(); }
    void Button12Click() { IpTable.Modify(); }
    void Button20Click() { IpTable.Delete(); }
    void Button11Click() { IpTable.Save(); }
    void Button10Click() { IpTable.Read(); }
    void Button9Click() { IpTable.Refresh(); }
    std::optional<QStringList> PackIpOutTable() { return IpTable.Pack(); }
    void ShowIpOutTable();
    void ShowIpOutStatus();

    // ---- the programs of the IP outputs (page TabSheet3) ----
    TOutputPrograms Outputs{{&InPatLists, &InPmts, &InSdts, &InCatLists}};
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* N2 = nullptr;
    plat::TCheckBox* CheckBox2 = nullptr;
    void ChanelList_InDblClick();
    void N1Click();
    void N2Click();
    void PopupMenu1Popup();
    void PopupMenu2Popup();
    void ChanelList_OutChange(plat::TTreeNode* node);
    // The program node onto the output node; false after the refusal's box.
    bool AddProgramToOutput(plat::TTreeNode* program, plat::TTreeNode* output);
    void RemoveProgramFromOutput(int output, int number);
    void MarkInputProgramsOfOutput(int output);
    void RefreshOutputTableNodes(int output);
    void RefreshOutputNodeTexts(int output);
    void ShowPidListNode(int output);
    void ShowLastPidListLine(int output, const QString& line);
    // "1_Program No.:2 <service name>".
    QString OutputProgramText(int input, int number) const;

    // ---- what the other pages call ----
    void ClearOutputTables(int output);
    void MoveOutputTables(int from, int to);
    virtual void DropStalePassThroughRows() {}
    // The input's programs taken off one IP output.
    void RemoveInputFromOutput(int input, int output);
    // The output program map packed and queued, each command counted.
    virtual void QueueOutProgramMap() {}
    // Also takes the input's programs off all 128 IP outputs.
    void ClearInput(int input) override;
    void ReadOutputGroup(int channel);
    void ReadOutputSelection();

protected:
    void CreateContent() override;

private:
    void CreateNetworkPage();
    void CreateServicePage();
    void CreateOutputPage();
    void AddOutputSelectionTexts();
    void CreateOutputSelectionPage();
    void PutProgramOn(plat::TTreeNode* program);
    void RebuildOutputProgramNodes(int output);
    plat::TTreeNode* PidListNode(int output, bool make);
    TIpTableRules OutputTableRules();
    void ShowProgress();
    void HideProgress();
};
