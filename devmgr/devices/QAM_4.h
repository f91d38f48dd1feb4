#pragma once
// Device window: Four-channel QAM modulator (modulator, model 5).
#include "devmgr/core/Base_Form.h"

class TForm4QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm4QAM(QWidget* parent = nullptr);
};
