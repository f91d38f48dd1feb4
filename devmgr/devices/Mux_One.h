#pragma once
// Device window: Single-channel multiplexer, served over UDP (multiplexer, model 2).
#include "devmgr/core/Base_Form.h"

namespace plat {
class TPageControl;
}
class TTS_Class;

class TFromMux_One : public TBaseForm {
    Q_OBJECT
public:
    explicit TFromMux_One(QWidget* parent = nullptr);
    // FormDestroy: frees the editor's owner, and with it the editor.
    ~TFromMux_One() override;

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "ASI参数"
    // Owner of the embedded transport-stream editor.
    TTS_Class* TsClass = nullptr;

    // Behind the editor's "读取节目" and "搜索节目" buttons.
    void ReadProgramsClick();
    void SearchProgramsClick();

protected:
    // The page and the editor: 8 inputs, 1 output (channel 8).
    void CreateContent() override;
};
