#pragma once
// Device window: Eight-channel DVB-C QAM modulator (all-in-one platform, model 1).
#include "devmgr/core/Base_Form.h"

class TForm_DVB_C8QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_DVB_C8QAM(QWidget* parent = nullptr);
};
