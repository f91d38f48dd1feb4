#pragma once
// Device window: H.264 encoder (encoder, model 4).
#include "devmgr/core/Base_Form.h"

class TEncoder2644in1Form : public TBaseForm {
    Q_OBJECT
public:
    explicit TEncoder2644in1Form(QWidget* parent = nullptr);
};
