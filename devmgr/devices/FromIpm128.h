#pragma once
// Device window: IP-output multiplexer (all-in-one platform, model 4): eight
// inputs, four internal output channels, up to 128 IP outputs. Built on the
// register frame; its pages are made at the first show.
#include "devmgr/devices/RegisterFrame.h"

class QLabel;
namespace plat {
class TProgressBar;
}

class TForm_Ipm128 : public TRegisterFrame {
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
    bool IpTableChanged = false;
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

    // ---- network page ----
    void Button23Click() { ReadManagementNetwork(); }
    void Button16Click() { WriteManagementNetwork(); }
    void Button21Click();
    void Button14Click();
    // The port check; false (after its box, "8192" back) when refused.
    bool Edit23Exit();
    void ShowGigabitPort();

    // ---- steps the output pages fill ----
    void ReadOutputGroup(int channel);
    void ReadOutputSelection();

protected:
    void CreateContent() override;

private:
    void CreateNetworkPage();
    void ShowProgress();
    void HideProgress();
};
