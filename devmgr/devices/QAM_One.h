#pragma once
// Device window: Single QAM modulator (modulator, model 1).
#include "devmgr/core/Base_Form.h"

class TFormQAM_One : public TBaseForm {
    Q_OBJECT
public:
    explicit TFormQAM_One(QWidget* parent = nullptr);
};
