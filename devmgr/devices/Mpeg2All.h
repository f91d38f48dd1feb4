#pragma once
// Device window: MPEG-2 full-function encoder (encoder, model 6).
#include "devmgr/core/Base_Form.h"

class TForm_Mpeg2 : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_Mpeg2(QWidget* parent = nullptr);
};
