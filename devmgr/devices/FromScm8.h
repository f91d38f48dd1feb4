#pragma once
// Device window: Scrambling multiplexer (all-in-one platform, model 3). Its
// outputs, PID tables and scrambling are edited in the channel editor on
// "Multiplexing And Scrambler Settings", made at the window's first show.
#include "devmgr/core/Base_Form.h"

namespace plat {
class TPageControl;
}
class TTS_ClassScm8;

class TFrom_Scm8 : public TBaseForm {
    Q_OBJECT
public:
    explicit TFrom_Scm8(QWidget* parent = nullptr);
    // FormDestroy: frees the editor's owner, and with it the editor.
    ~TFrom_Scm8() override;

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet4 = nullptr; // "复用加扰设置"
    QWidget* ScrollBox3 = nullptr;
    TTS_ClassScm8* TsClass = nullptr;
    // The enabled inputs; 8 until the device tells.
    int InputCount = 8;

    // Behind the editor's "读取节目".
    void EditorReadClick() {}

protected:
    // The page and the channel editor, made at the first show.
    void CreateContent() override;
};
