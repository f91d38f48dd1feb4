#pragma once
// Device window: IP-to-QAM unit (all-in-one platform, model 2). Its
// programs, PID maps and scrambling are edited in the channel editor on
// "ASI Parameter", made at the window's first show.
#include "devmgr/core/Base_Form.h"

namespace plat {
class TPageControl;
}
class TTS_Class12;

class TForm_12_IP_QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_12_IP_QAM(QWidget* parent = nullptr);
    // Frees the editor's owner, and with it the editor.
    ~TForm_12_IP_QAM() override;

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet3 = nullptr; // "ASI Parameter"
    QWidget* ScrollBox3 = nullptr;
    TTS_Class12* TsClass = nullptr;
    int InputCount = 128;

    // Nothing is read or written as a whole: the pages' buttons do it.
    void ReadConfig() override {}
    void WriteConfig() override {}

    // Behind the editor's read, search and save buttons (single and all).
    void EditorReadClick() {}
    void EditorSearchClick() {}
    void EditorSaveClick() {}

protected:
    // The page and the channel editor, made at the first show.
    void CreateContent() override;
};
