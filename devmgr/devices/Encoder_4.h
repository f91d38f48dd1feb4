#pragma once
// Device window: Four-channel encoder (encoder, model 1).
#include "devmgr/core/Base_Form.h"

class TEncoder_4_Form : public TBaseForm {
    Q_OBJECT
public:
    explicit TEncoder_4_Form(QWidget* parent = nullptr);
};
