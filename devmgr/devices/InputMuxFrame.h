#pragma once
// The frame of the two all-in-one multiplexers with eight satellite or ASI
// inputs (the IP-output and the scrambling multiplexer): the input page
// ("输入通道") with its input tree, the tuner parameters of the selected
// input, the status refresh and the device tile's overflow state, and the
// input-type and output-switch registers that decide which inputs and
// output channels exist. What the two windows do differently is their
// TInputPanelRules.
#include "devmgr/devices/RegisterFrame.h"

class QLabel;
namespace plat {
class TCheckTree;
class TRadioButton;
class TTreeView;
}

struct TInputPanelRules {
    // The reads the input types and output switches call for go right
    // behind the queue's head (else to its end).
    bool readsBehindHead = false;
    // No enabled input, or no enabled output channel: the device is
    // dropped, its queue emptied and the window hidden.
    bool dropWhenNothingEnabled = false;
    // The programs of every input are cleared when the types arrive (else
    // those of the enabled count only).
    bool clearEveryInput = true;
    // Before anything else when the input types arrive.
    std::function<void()> inputTypesArriving;
    // With the enabled input count: before the programs are cleared, and
    // once they are.
    std::function<void(int enabled)> inputsCounted;
    std::function<void(int enabled)> inputsCleared;
    // Before the remap reads when the output switches arrive.
    std::function<void()> outputSwitchesArriving;
    // An input's signal flag was shown (0 no signal, 1 signal).
    std::function<void(int input, bool signal)> signalShown;
    // Another source of the device's overflow besides the four TS flags.
    std::function<bool()> extraOverflow;
};

class TInputMuxFrame : public TRegisterFrame {
    Q_OBJECT
public:
    explicit TInputMuxFrame(QWidget* parent = nullptr);

    static constexpr int InputTypeRegister = 0x1350;
    static constexpr int OutputSwitchRegister = 0x1360;
    static constexpr int InputTunerRegister = 0x1000;
    static constexpr int StreamStatusRegister = 0x1310;

    TInputPanelRules InputRules;
    // Inputs whose type is not 0, as the last input types gave them.
    int EnabledInputs = 0;

    // ---- the input page (made at the first show) ----
    plat::TCheckTree* ChanelList = nullptr;
    // The program selection page's input tree, rebuilt with ChanelList
    // (the IP-output multiplexer only).
    plat::TTreeView* ChanelList_In = nullptr;
    plat::TRadioButton* RadioButton1 = nullptr; // ASI
    plat::TRadioButton* RadioButton2 = nullptr; // tuner
    QLabel* Label24 = nullptr;                  // effective rate
    QGroupBox* GroupBox78 = nullptr;
    plat::TComboBox* ComboBox1 = nullptr;  // 22 kHz
    plat::TComboBox* ComboBox2 = nullptr;  // polarisation
    plat::TComboBox* ComboBox15 = nullptr; // DVB mode, never visible
    plat::TEdit* Edit1 = nullptr;          // local oscillator
    plat::TEdit* Edit2 = nullptr;          // downlink
    plat::TEdit* Edit3 = nullptr;          // symbol rate
    plat::TEdit* Edit4 = nullptr;          // their difference
    QLabel* Label6 = nullptr;              // the difference's hint
    plat::TButton* Button8 = nullptr;      // refresh status
    plat::TButton* Button3 = nullptr;      // save parameters
    plat::TButton* Button1 = nullptr;      // read the input's programs
    plat::TButton* Button2 = nullptr;      // search the input
    plat::TButton* Button6 = nullptr;      // search every input

    // The type of input i (0 off, 1 ASI, 2 tuner); the switch of output
    // channel j.
    int InputType(int input) const;
    int OutputSwitch(int channel) const;

    // ---- register arrivals ----
    void ApplyInputTypes();
    void ApplyOutputSwitches();
    void RefreshSelectedInput(int input);
    void ApplyStreamStatus();

    void RebuildInputTree();
    // The data of the selected node's top-level ancestor; -1 for none.
    static int SelectedInputIndex(plat::TTreeView* tree);
    void SaveInputParams(int input);

    // ---- handlers of the page ----
    void ChanelListChange(plat::TTreeNode* node);
    void ChanelListChanging();
    void RadioButton1Click();
    void RadioButton2Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox15Change();
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    void Button8Click();
    void Button3Click();

    // ---- the inputs' programs ----
    // Empties the input's lists and table nodes.
    virtual void ClearInput(int input);

protected:
    // The input page on `page`; English captions of the refresh button and
    // the parameter group as the window words them.
    void CreateInputPage(QWidget* page);
    // The input registers with their handlers.
    void AddInputPanelRows();
    // Queues a read the input registers call for, counted, where the rules
    // put it; `behind` counts the reads put behind the head so far.
    void QueueFollowingRead(const QString& command, int& behind);
    // The window's own caption of the parameter group before an input is
    // shown.
    void ShowGroupCaption();

private:
    // Writes the edit's value into four bytes of the input's tuner item;
    // false after "isint".
    bool StoreTunerValue(plat::TEdit* edit, int at);
    void StoreTunerByte(int at, int value);
    void ShowDifference();
    void SetGroupEnabled(bool on);
    QString InputText(int input) const;
};
