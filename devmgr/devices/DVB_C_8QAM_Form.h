#pragma once
// Device window: Eight-channel DVB-C QAM modulator (all-in-one platform, model 1).
#include "devmgr/core/Base_Form.h"

class TForm_NIT;
namespace plat {
class TPageControl;
}

class TForm_DVB_C8QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_DVB_C8QAM(QWidget* parent = nullptr);

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "IP ASI 参数"
    plat::TPageControl* PageControl2 = nullptr;
    QWidget* TabSheet5 = nullptr; // "NIT"
    // The NIT editor, one root per output channel.
    TForm_NIT* NitEditor = nullptr;

    // Behind the editor's read and send buttons.
    void ReadNitReplacement();
    void SendNitReplacement();

protected:
    void CreateContent() override;
};
