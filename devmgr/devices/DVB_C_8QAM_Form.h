#pragma once
// Device window: Eight-channel DVB-C QAM modulator (all-in-one platform,
// model 1). Its NIT tab reads and sends the eight outputs' replacement NITs
// through the modulator windows' shared engine (ModulatorInputs.h), with
// frames that carry neither module byte nor CRC.
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/ModulatorInputs.h"

#include <memory>

class TForm_NIT;
namespace plat {
class TPageControl;
}

class TForm_DVB_C8QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_DVB_C8QAM(QWidget* parent = nullptr);
    ~TForm_DVB_C8QAM() override;

    static constexpr int Channels = 8;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    // The replacement NIT (and, later, the inputs' programs).
    std::unique_ptr<TModulatorInputs> Inputs;

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "IP ASI 参数"
    plat::TPageControl* PageControl2 = nullptr;
    QWidget* TabSheet5 = nullptr; // "NIT"
    // The NIT editor, one root per output channel.
    TForm_NIT* NitEditor = nullptr;

    void HandleDeviceMessage(TMessage& message) override;

    // Behind the editor's read and send buttons.
    void ReadNitReplacement();
    void SendNitReplacement(bool withSender = true);
    bool LoadNitPackets(int channel);

protected:
    void CreateContent() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;
};
