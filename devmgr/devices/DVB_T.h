#pragma once
// Device window: DVB-T modulator (modulator, model 6).
#include "devmgr/core/Base_Form.h"

class TForm_NIT;
namespace plat {
class TPageControl;
}

class TFromDVB_T : public TBaseForm {
    Q_OBJECT
public:
    explicit TFromDVB_T(QWidget* parent = nullptr);

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet2 = nullptr; // "NIT 替换"
    // The NIT editor, one root per output channel.
    TForm_NIT* NitEditor = nullptr;

    // Behind the editor's read and send buttons.
    void ReadNitReplacement();
    void SendNitReplacement();

protected:
    void CreateContent() override;
};
