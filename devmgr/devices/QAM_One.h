#pragma once
// Device window: Single QAM modulator (modulator, model 1).
#include "devmgr/core/Base_Form.h"

class TForm_NIT;
namespace plat {
class TPageControl;
}

class TFormQAM_One : public TBaseForm {
    Q_OBJECT
public:
    explicit TFormQAM_One(QWidget* parent = nullptr);

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet2 = nullptr; // "NIT 替换"
    // The NIT editor of the one channel; only its read button shows.
    TForm_NIT* NitEditor = nullptr;

    // Behind the editor's read button.
    void ReadNitReplacement();

protected:
    void CreateContent() override;
};
