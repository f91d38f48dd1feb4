#pragma once
// Device window: scrambling multiplexer (all-in-one platform, model 3): eight
// inputs, eight scrambled QAM outputs, four CA systems. Built on the
// register frame; its outputs, PID tables and scrambling are edited in the
// channel editor on "Multiplexing And Scrambler Settings". Pages and editor
// are made at the first show.
#include "devmgr/devices/InputMuxFrame.h"

class TTS_ClassScm8;
namespace plat {
class TTimer;
}

class TFrom_Scm8 : public TInputMuxFrame {
    Q_OBJECT
public:
    // FormCreate.
    explicit TFrom_Scm8(QWidget* parent = nullptr);
    // FormDestroy: frees the editor's owner, and with it the editor.
    ~TFrom_Scm8() override;

    // ---- frame state ----
    // The configuration write runs; its end enables the operation controls.
    bool WriteRunning = false;
    // The final output table reads of the configuration read run.
    bool OutputTablesReading = false;
    // The enabled inputs; 8 until the device tells.
    int InputCount = 8;

    // ---- pages (made at the first show) ----
    QWidget* TabSheet1 = nullptr; // input channel
    QWidget* TabSheet2 = nullptr; // CA settings
    QWidget* TabSheet3 = nullptr; // AC setting
    QWidget* TabSheet4 = nullptr; // multiplexing and scrambling
    QWidget* TabSheet6 = nullptr; // QAM parameters
    QWidget* TabSheet5 = nullptr; // IP parameters
    QWidget* ScrollBox3 = nullptr;
    TTS_ClassScm8* TsClass = nullptr;
    plat::TButton* Button21 = nullptr; // hidden
    plat::TButton* Button7 = nullptr;  // maintenance, hidden
    plat::TEdit* Edit30 = nullptr;
    plat::TButton* Button20 = nullptr;
    plat::TButton* Button9 = nullptr;
    TCaTabFields CaTabs;
    // Time-table insertion, off at creation.
    plat::TTimer* Timer1 = nullptr;

    void Button20Click() { ReadManagementNetwork(); }
    void Button9Click() { WriteManagementNetwork(); }

    // ---- steps the output, CA and time-table pages fill ----
    void SetTimeTableInsertion(bool on);
    // Also clears the input in the channel editor and takes its programs
    // off the editor's outputs.
    void ClearInput(int input) override;
    // Behind the editor's "读取节目".
    void RequestOutputTables();
    // The editor's CA associations as 0x1033 blocks (the last filled with
    // 0xFF entries; an empty list one block of them), for the output upload.
    QStringList SendCaAssociations() const;
    // A 0x1033 block read back into the editor's associations.
    void ShowCaAssociations();
    // The remap entries read back (0x12A0), for the pair tables of 0x1036.
    TPIDS PidMapReadBack;
    void ShowPidRemapBlock() override;

protected:
    // The pages and the channel editor, made at the first show.
    void CreateContent() override;
    void showEvent(QShowEvent* e) override;

private:
    // The refusal: only while the device is connected, and then while
    // commands are outstanding or a program read runs.
    bool Refuses() const;
    // The window shows itself again at a connection event only when its
    // device is the one the user looks at.
    void ShowIfSelected();
    void EmptyAccessCriteria();
    // The section parsed a second time into the editor's lists of the input.
    void ParseIntoEditor(int input, const QByteArray& section);
    // Frees the records the editor's lists of the input hold (parsed here).
    void FreeEditorInput(int input);
};
