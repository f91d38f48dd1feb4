#pragma once
// Device window: Gigabit gateway (other, model 1). Twelve IP channels
// between IP and ASI (the direction the version item tells), the
// management and gigabit ports; the codec and handlers are the network
// front end's (GatewayPorts.h), shared with the eight-channel QAM.
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/GatewayPorts.h"

#include <memory>

class QGroupBox;
class QLabel;
class QScrollArea;

class TFrom_Net_GateWay : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate: the status poll into the poll list.
    explicit TFrom_Net_GateWay(QWidget* parent = nullptr);
    ~TFrom_Net_GateWay() override;

    static constexpr int Channels = 12;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    // The ports, the channel rows and their codec; IpChangePending there.
    std::unique_ptr<TGatewayPorts> Ports;

    // ---- controls, made at the first show ----
    QGroupBox* GroupBox12 = nullptr;
    QScrollArea* GroupBox1 = nullptr;
    QWidget* Rows = nullptr; // the scroll box's content: the channel rows
    QLabel* Label4 = nullptr;
    QWidget* Panel1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    plat::TButton* GetButton = nullptr;
    plat::TButton* SendButton = nullptr;

    // A control of the channel rows by name ("CheckBox3", "mac12", ...),
    // without regard to case; null when none.
    // Test seam: only the tests use it.
    QWidget* ChannelControl(const QString& name) const;

    // ---- operations ----
    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    void GetButtonClick();
    // The address and MAC edits of the form, the channel rows' address and
    // port fields (the front end's shared rules).
    void ServiceIPExit(TIPEdit* edit) { Ports->ServiceIPExit(edit); }
    void MaskEdit1KeyPress(QChar& key) { TGatewayPorts::MaskEdit1KeyPress(key); }
    void ChannelIPExit(TIPEdit* edit) { Ports->ServiceIPExit(edit); }
    // Letters, "-" and "." are dropped; Enter moves the focus on.
    void PortKeyPress(plat::TEdit* edit, QChar& key);
    bool PortExit(plat::TEdit* edit) { return Ports->PortExit(edit); }
    // A channel row's box (channel = its tag): its fields follow the tick,
    // its lamps the last status while ticked.
    void ChannelCheckClick(plat::TCheckBox* sender);
    void SendButtonClick();
    void Button1Click();
    void Button2Click();

    // ---- items ----
    void ShowVersion();
    void ShowDirection();
    void ShowStatus();

protected:
    void CreateContent() override;
    void DeviceLoggedInDone() override;
    // The first show reads the device; the ports' MACs are never edited.
    void FormShow() override;

private:
    void CreateChannelRows();
    void CreatePortPanel();
};
